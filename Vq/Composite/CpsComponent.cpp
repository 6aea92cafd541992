// CpsComponent.cpp: a composite part in use (its record's files for one sex, its textures from the texture
// cache, its colour adjusters) and the colour adjustment of hair and skin colour records.
#include "Vq/Composite/CpsComponent.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrTexture.h"
#include "Vq/Composite/CpsCache.h"
#include "Vq/Composite/Data/CpsData.h"
#include "Vq/Const/ConstItem.h"

#include <cstring>

CompositeColorAdjust::CompositeColorAdjust(const ConstAppearanceColor& color) {
    ConstColorMakeAdjust(color.bytes, m_values);
}

CompositeColorAdjust::CompositeColorAdjust(const float values[5]) {
    // The size is taken from the member because values is a plain pointer here, whose own sizeof
    // would be that of an address.
    memcpy(m_values, values, sizeof(m_values));
}

void CompositeColorAdjust::Apply(HGrTexture texture) const {
    GrTextureAdjustColor(texture, m_values[0], m_values[1], m_values[2], m_values[3], m_values[4]);
}

void CompositeComponent::Clear() {
    m_flags = 0;
    m_fileBase = 0;
    m_id = 0;
    m_geometry = 0;
    // Handles and pointers go back to null as they are released, so the destructor's Clear after
    // an explicit one finds nothing left to close or delete.
    for (HGrTexture& texture : m_texture) {
        HandleCloseIfValid(texture);
        texture = nullptr;
    }
    delete m_adjustA;
    delete m_adjustB;
    m_adjustA = nullptr;
    m_adjustB = nullptr;
}

void CompositeComponent::Set(uint32_t id, unsigned sex, unsigned mode, uint32_t* pending) {
    if (!id) ASSERT_TEXT("id");
    const CompositeRecord& record = CpsDataGetRecord(id);
    // record.file holds one group per sex, the geometry first and then the four textures. With a
    // base of 5, texture 2 of sex 1 is file[5 + 1 + 2], which is file[8].
    m_fileBase = sex ? COMPOSITE_SEX_FILES : 0;
    uint32_t flags = (record.type & COMPOSITE_TYPE_OVERLAY) ? COMPOSITE_COMPONENT_OVERLAY : 0;
    if (mode == CPS_CACHE_REDUCED) flags |= COMPOSITE_COMPONENT_REDUCED;
    // A type below COMPOSITE_TYPE_ITEM gets both mask flags without a look at its files. For the
    // others, offset 2 is texture 1 and offset 4 is texture 3.
    if (CpsRecordType(record) < COMPOSITE_TYPE_ITEM) {
        flags |= COMPOSITE_COMPONENT_MASK0 | COMPOSITE_COMPONENT_MASK2;
    } else {
        if (record.file[m_fileBase + 2]) flags |= COMPOSITE_COMPONENT_MASK0;
        if (record.file[m_fileBase + 4] || (record.type & COMPOSITE_TYPE_COLOR2)) flags |= COMPOSITE_COMPONENT_MASK2;
    }
    m_id = id;
    m_geometry = record.file[m_fileBase];
    for (unsigned i = 0; i < COMPOSITE_TEXTURES; ++i) {
        HandleCloseIfValid(m_texture[i]);
        m_texture[i] = nullptr;
        const uint32_t file = record.file[m_fileBase + 1 + i];
        if (!file) continue;
        uint32_t interim = 0;
        m_texture[i] = CpsCacheGetTexture(file, (flags & COMPOSITE_COMPONENT_REDUCED) ? CPS_CACHE_REDUCED : CPS_CACHE_INTERIM,
                                          &interim);
        // Texture 2, for example, sets bit 5 + 2, the value 0x80, which Refresh tests to know
        // which textures to ask for again.
        if (interim) flags |= 1u << (COMPOSITE_COMPONENT_INTERIM_SHIFT + i);
    }
    m_flags = flags;
    if (pending) *pending = (flags & COMPOSITE_COMPONENT_INTERIM_MASK) ? 1 : 0;
}

void CompositeComponent::SetAdjustA(const ConstAppearanceColor& color) {
    delete m_adjustA;
    m_adjustA = new CompositeColorAdjust(color);
}

void CompositeComponent::SetAdjustB(const ConstAppearanceColor& color) {
    delete m_adjustB;
    m_adjustB = new CompositeColorAdjust(color);
}

void CompositeComponent::SetAdjust(const float values[5]) {
    delete m_adjustA;
    delete m_adjustB;
    // Each adjuster gets its own object although the values are equal, because Clear and the
    // setters delete the two separately.
    m_adjustA = new CompositeColorAdjust(values);
    m_adjustB = new CompositeColorAdjust(values);
}

uint32_t CompositeComponent::Geometry(uint32_t* overlay) const {
    if (!m_id) ASSERT_TEXT("m_id");
    if (!overlay) ASSERT_TEXT("overlay");
    *overlay = (m_flags & COMPOSITE_COMPONENT_OVERLAY) ? 1 : 0;
    return m_geometry;
}

void CompositeComponent::Refresh(uint32_t* pending) {
    if (!pending) ASSERT_TEXT("scaled");
    if (!(m_flags & COMPOSITE_COMPONENT_INTERIM_MASK)) {
        *pending = 0;
        return;
    }
    if (!m_id) ASSERT_TEXT("m_id");
    const CompositeRecord& record = CpsDataGetRecord(m_id);
    const unsigned mode = (m_flags & COMPOSITE_COMPONENT_REDUCED) ? CPS_CACHE_REDUCED : CPS_CACHE_FULL;
    for (unsigned i = 0; i < COMPOSITE_TEXTURES; ++i) {
        const uint32_t bit = 1u << (COMPOSITE_COMPONENT_INTERIM_SHIFT + i);
        if (!(m_flags & bit)) continue;
        uint32_t interim = 0;
        // The first component to ask after the full file arrives makes the cache replace its
        // interim entry; later ones get that finished texture. Each component holds its own
        // handle, so each has to swap for itself.
        HGrTexture texture = CpsCacheGetTexture(record.file[m_fileBase + 1 + i], mode, &interim);
        if (interim) {
            // The cache handed out another handle to an interim texture. It is closed, while the
            // held texture and its bit stay for the next Refresh.
            HandleClose(texture);
            continue;
        }
        if (!m_texture[i]) ASSERT_TEXT("m_texture[index]");
        HandleClose(m_texture[i]);
        m_texture[i] = texture;
        m_flags &= ~bit;
    }
    *pending = (m_flags & COMPOSITE_COMPONENT_INTERIM_MASK) ? 1 : 0;
}
