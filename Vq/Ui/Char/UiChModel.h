// UiChModel.h: one player character shown outside the game (the pregame scene's slots, the selector's cards,
// character creation): a player composite built from an appearance word, its model, an optional model linked
// at an action point, an opacity fade and a table of idle animations it picks from at random. Reference
// counted: holders take and release references; the last release deletes it. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Model/ModelApi.h"
#include "Vq/Composite/CpsApi.h"

#include <cstdint>

constexpr unsigned UI_CH_MODEL_KINDS = 7;       // idle animation kinds 0 to 6
constexpr unsigned UI_CH_MODEL_SLOTS = 9;       // equipment slots
constexpr uint32_t UI_CH_MODEL_IDLE = 0x8985FC38; // kind 1's default: the plain standing idle
constexpr unsigned UI_CH_MODEL_RENDER_MODE_HIGHLIGHT = 4;

class UiChModel : public CRefObject {
public:
    UiChModel(); // no composite or model until the first SetAppearance
    ~UiChModel() override;

    // Builds the composite for the word, or keeps it when the composite takes the word in place. A word no
    // composite can be built from leaves the object without a model (Error line).
    void SetAppearance(uint32_t appearance);
    // Items on the composite; nothing without one.
    void SetItem(uint32_t compositeId, uint32_t colour, uint32_t extra);
    void ClearItems();
    // Stores item in equipment slot (< UI_CH_MODEL_SLOTS) and puts that slot on the composite and model.
    void SetEquipment(uint32_t item, unsigned slot);
    // The starter outfit of chapter (1 to 5) for the appearance's primary profession, in colour preset (a
    // preset the constant table does not list is replaced by a random listed one).
    void DressStarter(unsigned chapter, unsigned preset);
    // Opens model file fileId and links it at the action point its file names; nothing when a model is
    // linked already or the file does not load.
    void LinkModel(uint32_t fileId);
    void SetPlacement(const MathVec3& position, const MathVec3& forward);
    // Nonzero adds the highlight render mode to the model, zero removes it.
    void SetHighlight(uint32_t highlight);
    // The next Update starts the idle animation at a random point in its first half.
    void RequestRestart() { m_state |= STATE_RESTART; }
    // Registers the composite as the controlled player; this object is the controlled preview until it
    // dies or another takes its place.
    void MakeControlledPreview();
    // Replaces the animation ids of kind (< UI_CH_MODEL_KINDS); count ids (ids may be null when count is 0).
    void SetAnimations(unsigned kind, unsigned count, const uint32_t* ids);
    // Plays a random animation of kind (kind 1's first id when the kind has none) with sequence flags.
    void PlayRandomAnimation(unsigned kind, uint32_t flags);
    // The fade's target (0 to 1); the opacity moves there at 4 per second.
    void SetOpacity(float target) { m_targetOpacity = target; }
    // Once a frame: the fade, the animation and the render list (appended to list when it is not null).
    void Update(float elapsed, TArray<HGrModel>* list);
    // Appends the render list of the last update to list (not null).
    void CollectRenderList(TArray<HGrModel>* list) const;
    // The model's action points with id; nothing while the model is not loaded.
    void GetActionPoints(uint32_t id, TArray<MathVec3>* positions, TArray<MathVec3>* orientations) const;
    float GetScale() const; // 1 without a model
    // The two reference heights (the composite's size at the smallest and the largest body) and the model's
    // height; zeros without a loaded, drawn model.
    void GetHeightRange(float range[2], float* height);

    HModel Model() const { return m_model; }
    HComposite Composite() const { return m_composite; }
    uint32_t Appearance() const { return m_appearance; }
    float AnimationTime() const { return m_animTime; }
    float Opacity() const { return m_opacity; }
    unsigned RenderCount() const { return m_renderList.Count(); }
    static UiChModel* ControlledPreview();

private:
    static constexpr uint32_t STATE_RESTART = 0x1;
    void ClearRenderList();

    uint32_t m_appearance = 0;
    HComposite m_composite = nullptr;
    uint32_t m_state = 0;
    MathVec3 m_forward = {0, 0, 1};
    TArray<HGrModel> m_renderList;
    uint32_t m_highlight = 0;
    uint32_t m_equipment[UI_CH_MODEL_SLOTS] = {};
    HModel m_linked = nullptr;
    HModel m_model = nullptr;
    float m_targetOpacity = 1.0f;
    float m_opacity = 1.0f;
    MathVec3 m_position = {0, 0, 0};
    TArray<uint32_t> m_animations[UI_CH_MODEL_KINDS];
    float m_animTime = 0;
    float m_sequenceSeconds = 0;
    unsigned m_sequence = 0;
};
