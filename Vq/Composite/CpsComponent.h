// CpsComponent.h: one part of a composite model in use: its composite id, geometry file, up to four textures
// shared through the texture cache, and the colour adjusters of textures 0 and 2. The game thread.
#pragma once

#include "Engine/Gr/Gr.h"
#include "Engine/Model/ModelApi.h"
#include "Vq/Const/ConstAppearance.h"
#include "Vq/Const/ConstItem.h" // COMPOSITE_COMPONENTS

#include <cstdint>

constexpr unsigned COMPOSITE_TEXTURES = 4;

// Bits of CompositeComponent::m_flags.
constexpr uint32_t COMPOSITE_COMPONENT_MASK0 = 0x1;     // texture 1 masks texture 0
constexpr uint32_t COMPOSITE_COMPONENT_MASK2 = 0x2;     // texture 3 (or the type word) colours texture 2
constexpr uint32_t COMPOSITE_COMPONENT_REDUCED = 0x8;   // the reduced textures (item previews)
constexpr uint32_t COMPOSITE_COMPONENT_OVERLAY = 0x10;  // drawn over the base part
constexpr unsigned COMPOSITE_COMPONENT_INTERIM_SHIFT = 5; // bits 5..8: texture i is an interim copy
constexpr uint32_t COMPOSITE_COMPONENT_INTERIM_MASK = 0xF << COMPOSITE_COMPONENT_INTERIM_SHIFT;

// A colour adjustment applied to a modifiable texture: the five values of GrTextureAdjustColor.
class CompositeColorAdjust {
public:
    explicit CompositeColorAdjust(const ConstAppearanceColor& color); // a hair or skin colour record
    explicit CompositeColorAdjust(const float values[5]);             // values already decoded (dyes)
    virtual ~CompositeColorAdjust() = default;
    virtual void Apply(HGrTexture texture) const;

    float m_values[5];
};

class CompositeComponent {
public:
    CompositeComponent() = default;
    ~CompositeComponent() { Clear(); }
    CompositeComponent(const CompositeComponent&) = delete;
    CompositeComponent& operator=(const CompositeComponent&) = delete;

    // Empty: no id, no files; the textures released, the adjusters deleted.
    void Clear();
    // Takes composite id (not 0; a loaded record) for sex (0 or 1); mode 1 takes the reduced textures, any
    // other the full ones or interim copies. *pending (may be null) is 1 when a texture is an interim copy.
    void Set(uint32_t id, unsigned sex, unsigned mode, uint32_t* pending);
    // Adjuster A (texture 0) or B (texture 2) from a hair or skin colour record; both from decoded values.
    void SetAdjustA(const ConstAppearanceColor& color);
    void SetAdjustB(const ConstAppearanceColor& color);
    void SetAdjust(const float values[5]);
    // The geometry file id (0: none); *overlay (not null) gets 1 for an overlay part. Asserts a set id.
    uint32_t Geometry(uint32_t* overlay) const;
    // Swaps in the full textures of the interim ones whose full files have arrived; *pending (not null) is 1
    // while an interim texture is left.
    void Refresh(uint32_t* pending);
    // Blits the textures into the blit textures of model (not null) for (profession, sex, component,
    // resolution): texture 2 into the skin (blit 0), texture 0 into the armour (blit 1), in colour where an
    // adjuster and the mask exist.
    void Blit(HModel model, unsigned profession, unsigned sex, unsigned component, unsigned resolution) const;

    uint32_t m_flags = 0;
    uint32_t m_fileBase = 0; // 0 for sex 0, 5 for sex 1
    uint32_t m_id = 0;       // 0: empty
    uint32_t m_geometry = 0;
    HGrTexture m_texture[COMPOSITE_TEXTURES] = {};
    CompositeColorAdjust* m_adjustA = nullptr; // texture 0
    CompositeColorAdjust* m_adjustB = nullptr; // texture 2
};
