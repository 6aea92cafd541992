// CpsPlayerItems.cpp: dressing a player composite: composite items on components, the costume rules that
// hide face, headgear and hair, the show masks, the per-frame update that merges the parts' geometry and
// blits their textures, the emblem, the appearance summary and the item previews.
#include "Vq/Composite/CpsLocal.h"

#include "Base/Rtl/Log.h"
#include "Vq/Composite/CpsTex.h"
#include "Vq/Composite/Data/CpsData.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstItem.h"

#include <cstring>

namespace {

// Costume headpieces (file ids of slot 8) that hide the face.
constexpr uint32_t s_cpsFaceHidingHats[] = {2784, 2795, 2804, 3548, 3668};
// Compared with the body set number ConstCostumeFindBodySet returns; an item of this set hides
// face, headgear and hair together.
constexpr unsigned CPS_BODY_SET_HIDES_HEAD = 15;
// Hat set numbers, unlike the file ids above. SetItem tests these, while ApplyFaceRule tests the
// file in slot 8.
constexpr unsigned s_cpsFaceHidingHatSets[] = {10, 12, 13, 16, 17};
// The base list type whose first entry SetEmblem places in component 7.
constexpr unsigned CPS_TYPE_EMBLEM = 9;
constexpr uint16_t CPS_HEAD_COMPONENTS = 0x7; // face, headgear, hair
// Marks a component whose item contributed no geometry, so there is no entry in
// m_geometryClassFlags to read.
constexpr uint8_t CPS_NO_CLASS_INDEX = 0xFF;
// The summary's slots in order, and the dye byte a dyed item without one reports.
constexpr unsigned s_cpsSummarySlots[] = {4, 2, 6, 3, 5};
constexpr uint32_t CPS_SUMMARY_DEFAULT_DYE_BYTE = 43;

// An empty headpiece slot has file id 0, which is not in the list, so it hides nothing.
bool CpsIsFaceHidingHat(uint32_t fileId) {
    for (const uint32_t id : s_cpsFaceHidingHats)
        if (id == fileId) return true;
    return false;
}

// The component a composite item feeds, or COMPOSITE_COMPONENTS with an Error line naming caller.
unsigned CpsItemComponent(uint32_t id, const char* caller) {
    // The id is tested first because the record lookup below needs one that the data holds.
    if (!CpsDataHasRecord(id)) {
        LogMsg(LOG_ERROR, "%s: Composite id %u is not in the composite data.", caller, id);
        return COMPOSITE_COMPONENTS;
    }
    const unsigned component = ConstCompositeGetComponent(CpsRecordType(CpsDataGetRecord(id)));
    if (component == COMPOSITE_COMPONENTS)
        LogMsg(LOG_ERROR, "%s: Undefined component for composite item %u.", caller, id);
    else if (component > COMPOSITE_COMPONENTS)
        ASSERT_TEXT("component < arrsize(m_componentItem)");
    // Callers must compare the result with COMPOSITE_COMPONENTS before using it as an index or a
    // shift.
    return component;
}

} // namespace

// ---- Show masks
// ---------------------------------------------------------------------------------------------

void CICompositePlayer::SetVisibility(uint32_t showBase, uint32_t hideBase, uint32_t showItem,
                                      uint32_t hideItem) {
    // Hiding is applied before showing, so a bit given in both ends up shown. From 0xFFFF, hiding
    // 0x7 gives 0xFFF8, and showing 0x1 after that gives 0xFFF9.
    const uint16_t base = (uint16_t)((m_baseShowMask & ~hideBase) | showBase);
    const uint16_t item = (uint16_t)((m_itemShowMask & ~hideItem) | showItem);
    // Only bits that really flip are marked, so repeating a Hide or Show causes no new merge or
    // blit.
    const uint16_t changed = (uint16_t)((base ^ m_baseShowMask) | (item ^ m_itemShowMask));
    m_baseShowMask = base;
    m_itemShowMask = item;
    m_geometryDirty |= changed;
    m_textureDirty |= changed;
    Queue();
}

// Hides base part and item together. The parts themselves stay loaded, so Show can bring them back
// without setting them again.
void CICompositePlayer::Hide(uint16_t mask) {
    SetVisibility(0, mask, 0, mask);
}

void CICompositePlayer::Show(uint16_t mask) {
    SetVisibility(mask, 0, mask, 0);
}

// Can hide the face but not bring it back, so callers that may need it visible call Show first.
void CICompositePlayer::ApplyFaceRule() {
    if (CpsIsFaceHidingHat(m_slotItemData[CPS_SLOT_COSTUME_HEAD].fileId)) Hide(0x1);
}

// Does not queue the composite: RemoveItem does that itself, and ApplySlot gets it through the
// Hide or Show that follows.
void CICompositePlayer::ClearItemComponent(unsigned component) {
    m_componentItem[component].Clear();
    m_geometryDirty |= 1u << component;
    m_textureDirty |= 1u << component;
}

// Empties the components alone; the slot data and the show masks keep their values, so a hidden
// head stays hidden.
void CICompositePlayer::ClearItems() {
    for (CompositeComponent& component : m_componentItem) component.Clear();
    m_geometryDirty = m_textureDirty = 0xFFFF;
    Queue();
}

// ---- Items
// --------------------------------------------------------------------------------------------------

void CICompositePlayer::SetItem(uint32_t id, uint32_t dyeColor, uint32_t flags, uint32_t dyeByte) {
    if (m_noAssets) return;
    // Why: composite ids come from item data the servers send; one past the data file is refused.
    if (!CpsDataHasRecord(id)) {
        LogMsg(LOG_ERROR, "CICompositePlayer::SetItem(): Composite item %u is not in the composite data.",
               id);
        return;
    }
    // Each refusal below returns before the component is touched, so the figure keeps what it wore
    // there.
    const CompositeRecord& record = CpsDataGetRecord(id);
    // 1. to 3.
    if (CpsRecordProfession(record) != m_profession) {
        LogMsg(LOG_ERROR, "Composite item %u is not compatible with character profession %u", id,
               m_profession);
        return;
    }
    if (record.type & COMPOSITE_TYPE_DEV) {
        LogMsg(LOG_ERROR,
               "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in LIVE build",
               id);
        return;
    }
    const unsigned component = ConstCompositeGetComponent(CpsRecordType(record));
    if (component == COMPOSITE_COMPONENTS) {
        LogMsg(LOG_ERROR, "CICompositePlayer::SetItem(): Undefined component for composite item %u.", id);
        return;
    }
    if (component > COMPOSITE_COMPONENTS) ASSERT_TEXT("component < arrsize(m_componentItem)");
    const uint32_t bit = 1u << component;
    CompositeComponent& item = m_componentItem[component];

    // 4.
    if (item.m_id != id) {
        // Reached only for a new id. Setting the same item again, for instance with another dye,
        // keeps its geometry and loaded textures and just redraws.
        uint32_t pending = 0;
        item.Set(id, m_sex, m_resolution, &pending);
        // The bit is shared with the base part of the same component; Update clears it once
        // neither of the two is waiting.
        if (pending) m_pendingMask |= bit;
        m_geometryDirty |= bit;
    }
    // 5. Why: an undyed item must not keep the dye of the item the component held before.
    if (!ConstItemColorIsDefault(dyeColor, flags)) {
        // The dye is decoded into five values, which SetAdjust turns into the component's
        // adjustments.
        float values[5];
        ConstItemColorDecode(dyeColor, flags, dyeByte, values);
        item.SetAdjust(values);
    } else {
        delete item.m_adjustA;
        delete item.m_adjustB;
        // The pointers must be null after the deletes, or the component would go on using freed
        // adjustments.
        item.m_adjustA = item.m_adjustB = nullptr;
    }
    // 6.
    if (m_profession >= 1 && m_profession < CHAR_PROFESSIONS) {
        // The costume tables count professions from 0, so profession 3 is looked up as 2. The
        // range test above keeps profession 0 from wrapping to a huge index.
        if (ConstCostumeFindBodySet(id, m_profession - 1) == CPS_BODY_SET_HIDES_HEAD)
            Hide(CPS_HEAD_COMPONENTS);
        const unsigned hat = ConstCostumeFindHatSet(id, m_profession - 1);
        for (const unsigned set : s_cpsFaceHidingHatSets)
            if (hat == set) Hide(0x1);
    }
    // 7.
    m_textureDirty |= bit;
    // Reached with the component's texture bit set even when id and dye are unchanged, so each
    // accepted call draws the component again.
    Queue();
}

// The two costume slots only decide here what of the head is visible. Other slots either dress a
// component through SetItem or go to the base class.
void CICompositePlayer::ApplySlot(unsigned slot) {
    ASSERT(slot < CPS_EQUIP_SLOTS);
    const ItemCliData& data = m_slotItemData[slot];
    if (slot == CPS_SLOT_COSTUME_HEAD || slot == CPS_SLOT_COSTUME_BODY) {
        if (slot == CPS_SLOT_COSTUME_HEAD) {
            // A costume headpiece takes the place of headgear and hair items, so both components
            // are emptied.
            ClearItemComponent(1);
            ClearItemComponent(2);
        }
        // The body slot is read whichever costume slot is being applied, because a body that hides
        // the head takes precedence over any headpiece.
        if (m_slotItemData[CPS_SLOT_COSTUME_BODY].fileId == CPS_COSTUME_HIDES_HEAD) {
            Hide(CPS_HEAD_COMPONENTS);
            return;
        }
        // Showing all three first undoes what an earlier costume hid; the face rule then hides
        // again what the headpiece demands. With file 2784 in slot 8, headgear and hair stay
        // visible and the face does not.
        Show(CPS_HEAD_COMPONENTS);
        ApplyFaceRule();
        return;
    }
    // Why: item data without a file comes from the servers; it is refused rather than asserted.
    if (!data.fileId) {
        LogMsg(LOG_ERROR, "CICompositePlayer::ApplySlot(): the item in slot %u has no file", slot);
        return;
    }
    // Composite items become part of the figure's own geometry and textures; anything else is left
    // to the base class.
    if (data.flags & ITEM_FLAG_COMPOSITE)
        SetItem(data.fileId, data.dyeColor, data.flags, data.dyeByte);
    else
        CIComposite::ApplySlot(slot);
}

// The slot data must still describe the item being taken off, since its file id and flags decide
// what is undone.
void CICompositePlayer::RemoveItem(unsigned slot) {
    ASSERT(slot < CPS_EQUIP_SLOTS);
    // For slot 7 this describes the costume that is leaving, for slot 8 the costume body that
    // stays on.
    const bool costumeHidesHead = m_slotItemData[CPS_SLOT_COSTUME_BODY].fileId == CPS_COSTUME_HIDES_HEAD;
    if (slot == CPS_SLOT_COSTUME_BODY) {
        if (costumeHidesHead) Show(CPS_HEAD_COMPONENTS);
        // The headpiece may remain when the body costume goes, so its face rule is applied again
        // after the head is shown.
        ApplyFaceRule();
        return;
    }
    if (slot == CPS_SLOT_COSTUME_HEAD) {
        if (CpsIsFaceHidingHat(m_slotItemData[CPS_SLOT_COSTUME_HEAD].fileId)) Show(0x1);
        // Has to follow the Show above: with a head-hiding body still worn, the face must not
        // reappear when the hat is removed.
        if (costumeHidesHead) Hide(CPS_HEAD_COMPONENTS);
        return;
    }
    const ItemCliData& data = m_slotItemData[slot];
    if (!(data.flags & ITEM_FLAG_COMPOSITE)) {
        CIComposite::RemoveItem(slot);
        return;
    }
    const unsigned component = CpsItemComponent(data.fileId, "CICompositePlayer::RemoveItem()");
    // CpsItemComponent has already logged the reason; without a valid component there is nothing
    // to clear.
    if (component >= COMPOSITE_COMPONENTS) return;
    ClearItemComponent(component);
    // Headgear and hair items leave together, whichever of the two components the item feeds.
    if (component == 2) ClearItemComponent(1);
    if (component == 1) ClearItemComponent(2);
    Queue();
}

// Has no costume branch, unlike ApplySlot: a composite piece in slot 7 or 8 also goes to SetItem,
// which dresses its component and applies the hiding rules of its set.
void CICompositePlayer::RefreshSlot(unsigned slot) {
    ASSERT(slot < CPS_EQUIP_SLOTS);
    const ItemCliData& data = m_slotItemData[slot];
    if (data.flags & ITEM_FLAG_COMPOSITE)
        SetItem(data.fileId, data.dyeColor, data.flags, data.dyeByte);
    else
        CIComposite::RefreshSlot(slot);
}

uint32_t CICompositePlayer::GetItemClassFlags(unsigned slot) {
    ASSERT(slot < CPS_EQUIP_SLOTS);
    const ItemCliData& data = m_slotItemData[slot];
    // A slot counts as empty only when both the item id and the file id are 0.
    if (!m_slotItemId[slot] && !data.fileId) return 0;
    if (!(data.flags & ITEM_FLAG_COMPOSITE)) return CIComposite::GetItemClassFlags(slot);
    const unsigned component = CpsItemComponent(data.fileId, "CICompositePlayer::GetItemClassFlags()");
    if (component >= COMPOSITE_COMPONENTS) return 0;
    // This is the position the item's geometry took in the last merge; ModelSetGeometryIds is
    // given the flags array in that same order.
    const uint8_t index = m_componentClassIndex[component];
    return index == CPS_NO_CLASS_INDEX ? 0 : m_geometryClassFlags[index];
}

// ---- The per-frame update
// -----------------------------------------------------------------------------------

uint32_t CICompositePlayer::Update() {
    // 1. Face, headgear and hair share texture regions: one of them dirty redraws all three.
    if (m_textureDirty & CPS_HEAD_COMPONENTS) m_textureDirty |= CPS_HEAD_COMPONENTS;
    // 2.
    if (!CIComposite::Update()) ASSERT_TEXT("rv");
    // Checked after the base class has done its own update. The dirty bits are dropped, as there
    // are no parts to merge or draw.
    if (m_noAssets) {
        m_geometryDirty = m_textureDirty = 0;
        return 1;
    }
    // 3. Interim textures whose full files have arrived.
    for (unsigned i = 0; i < COMPOSITE_COMPONENTS; ++i) {
        const uint32_t bit = 1u << i;
        if (!(m_pendingMask & bit)) continue;
        uint32_t basePending = 0, itemPending = 0;
        m_componentBase[i].Refresh(&basePending);
        m_componentItem[i].Refresh(&itemPending);
        // Both the base part and the item must have their full textures. Until then the bit stays
        // set and the component is looked at again in the next Update.
        if (basePending || itemPending) continue;
        m_pendingMask &= ~bit;
        // Marking the component dirty is what gets the full textures drawn over the interim ones
        // in the steps below.
        m_geometryDirty |= bit;
        m_textureDirty |= bit;
    }
    // 4.
    if (!m_geometryDirty && !m_textureDirty) return m_pendingMask == 0;

    // 5. The parts shown, in component order; an item replaces its base part unless it is an overlay.
    uint32_t geometry[2 * COMPOSITE_COMPONENTS];
    // A component adds at most two entries, its base part and an overlay item, which is why the
    // array has twice as many places as there are components.
    unsigned count = 0;
    // Positions shift whenever a part appears or goes, so the old indexes are dropped before the
    // list is built again.
    for (uint8_t& index : m_componentClassIndex) index = CPS_NO_CLASS_INDEX;
    for (unsigned i = 0; i < COMPOSITE_COMPONENTS; ++i) {
        const uint32_t bit = 1u << i;
        CompositeComponent& base = m_componentBase[i];
        CompositeComponent& item = m_componentItem[i];
        const bool baseShown = (m_baseShowMask & bit) && base.m_id;
        const bool itemShown = (m_itemShowMask & bit) && item.m_id;
        uint32_t overlay = 0, itemGeometry = 0;
        if (itemShown) itemGeometry = item.Geometry(&overlay);
        if (baseShown) {
            // The base geometry stays when the item is hidden, has no geometry of its own or is an
            // overlay; otherwise the item's geometry stands in its place.
            if (!itemShown || !itemGeometry || overlay) {
                uint32_t baseOverlay = 0;
                if (const uint32_t baseGeometry = base.Geometry(&baseOverlay))
                    geometry[count++] = baseGeometry;
            }
            // The base part is drawn even where an item replaces its geometry. The item's blit
            // comes later in the same pass, so it goes on top.
            if (m_textureDirty & bit) base.Blit(m_model, m_profession, m_sex, i, m_resolution);
        }
        if (itemShown) {
            if (itemGeometry) {
                // Taken before the count rises, so it names the item's own entry. If the face is
                // entry 0 and component 3 adds a base part as 1 and an overlay item as 2, the
                // index stored for component 3 is 2.
                m_componentClassIndex[i] = (uint8_t)count;
                geometry[count++] = itemGeometry;
            }
            if (m_textureDirty & bit) item.Blit(m_model, m_profession, m_sex, i, m_resolution);
        }
    }
    // 6.
    if (count && m_geometryDirty) ModelSetGeometryIds(m_model, count, geometry, m_geometryClassFlags);
    // 7.
    m_geometryDirty = m_textureDirty = 0;
    // Zero means that some component still waits for a full texture, although everything available
    // has been drawn.
    return m_pendingMask == 0;
}

// ---- The emblem
// ---------------------------------------------------------------------------------------------

void CICompositePlayer::SetEmblem(uint32_t teamColorId, const CompositeTabard* tabard) {
    if (m_noAssets) return;
    // 1. and 2.
    unsigned count = 0;
    const uint16_t* list = CpsDataGetBaseList(CPS_TYPE_EMBLEM, m_race, m_profession, &count);
    if (!count) {
        LogMsg(LOG_ERROR, "Composite: no emblems found for profession %u", m_profession);
        return;
    }
    HGrTexture texture = nullptr;
    // Gives a reference to the model's own emblem texture, which is closed below once the emblem
    // has been composed into it.
    ModelGetTexture(m_model, CPS_TEX_BLIT_EMBLEM, &texture, nullptr);
    if (!texture) {
        LogMsg(LOG_ERROR, "Composite: emblem texture not found in model for profession %u", m_profession);
        return;
    }
    // 3.
    CpsTexComposeEmblem(texture, m_resolution, tabard, teamColorId);
    HandleClose(texture);
    // 4. The team colour tints the figure's materials too.
    if (teamColorId) {
        // Team colour 0 does not reach this block and leaves the material parameter as it was.
        const uint32_t argb = ConstColorGetArgb(teamColorId);
        // Red, green and blue are scaled to 0 to 1 and the fourth value is 0: 0xFFFF8000 becomes
        // 1.0, about 0.502, 0.0 and 0.0.
        const float color[4] = {(float)((argb >> 16) & 0xFF) / 255.0f, (float)((argb >> 8) & 0xFF) / 255.0f,
                                (float)(argb & 0xFF) / 255.0f, 0.0f};
        uint32_t words[4];
        // The parameter is passed as raw words, and memcpy moves the float bits without a numeric
        // conversion or an aliasing cast.
        memcpy(words, color, sizeof(words));
        ModelSetMaterialParam(m_model, 3, words);
    }
    // 5. Why: an interim texture is tracked like the other parts', so that it is swapped once its full file
    // arrives.
    const bool changed = m_componentBase[7].m_id != list[0];
    // The comparison above had to come before Set, which replaces the id it looks at.
    uint32_t pending = 0;
    m_componentBase[7].Set(list[0], m_sex, m_resolution, &pending);
    if (pending) m_pendingMask |= 0x80;
    // Redrawn on every call, because tabard or team colour may differ while the list's first entry
    // is the same; the geometry is merged again only for a new id.
    m_textureDirty |= 0x80;
    if (changed) m_geometryDirty |= 0x80;
    Queue();
}

// The emblem sits among the base parts, so ClearItems does not remove it and this call is needed.
void CICompositePlayer::ClearEmblem() {
    m_componentBase[7].Clear();
    m_geometryDirty |= 0x80;
    m_textureDirty |= 0x80;
    Queue();
}

// ---- Summary and previews
// -----------------------------------------------------------------------------------

void CICompositePlayer::GetSummary(CpsSummary* summary) const {
    // Clearing the whole record first leaves the entries past count at 0.
    memset(summary, 0, sizeof(*summary));
    summary->appearance = m_appearance;
    // The profession actually used, which after a substitution can differ from the one inside the
    // appearance word.
    summary->profession = m_profession;
    for (const unsigned slot : s_cpsSummarySlots) {
        const ItemCliData& data = m_slotItemData[slot];
        if (!data.fileId || !(data.flags & ITEM_FLAG_COMPOSITE)) continue;
        // Skipped slots leave no gap: with slot 2 empty, slot 4 gets entry 0 and slot 6 entry 1.
        const unsigned n = summary->count++;
        summary->compositeIds[n] = data.fileId;
        summary->colours[n] = data.dyeColor;
        // The extra value tells dyed from undyed: a dyed item with dye byte 0 reports 43, one
        // without the flag reports 0 whatever its dye byte is.
        summary->extras[n] = (data.flags & CPS_ITEM_FLAG_DYED)
                                 ? (data.dyeByte ? data.dyeByte : CPS_SUMMARY_DEFAULT_DYE_BYTE)
                                 : 0;
    }
}

uint32_t CICompositePlayer::GetCompositeGeometry(uint32_t id, const CICompositePlayer* player) {
    if (!CpsDataHasRecord(id) || CpsRecordType(CpsDataGetRecord(id)) < COMPOSITE_TYPE_ITEM) {
        LogMsg(LOG_ERROR, "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.", id);
        return 0;
    }
    const CompositeRecord& record = CpsDataGetRecord(id);
    uint32_t file = record.file[COMPOSITE_FILE_GEOMETRY_UI];
    // A null player counts as sex 0. The other sex's file is not tried here, unlike in
    // CreateItemModel, so the result can be 0.
    if (!file) file = record.file[player && player->m_sex == 1 ? COMPOSITE_SEX_FILES : 0];
    if (!file)
        LogMsg(LOG_ERROR,
               "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a geometry file.",
               id);
    return file;
}

// The player supplies nothing but the sex and may be null. Failures after the asserts return an
// empty model, and position is used only for the model built on a skeleton; the others stand at
// the origin.
HModel CICompositePlayer::CreateItemModel(const CICompositePlayer* player, uint32_t itemId,
                                          const MathVec3* position) {
    const MathVec3 origin = {0, 0, 0};
    // 1.
    ASSERT(itemId);
    const ItemCliData& data = *ItemCliGetData(itemId);
    if (!(data.flags & ITEM_FLAG_COMPOSITE)) ASSERT_TEXT("data.flags & ITEM_FLAG_COMPOSITE");
    const uint32_t id = data.fileId;
    // 2.
    if (!CpsDataHasRecord(id) || CpsRecordType(CpsDataGetRecord(id)) < COMPOSITE_TYPE_ITEM) {
        LogMsg(LOG_ERROR, "CICompositePlayer::CreateItemModel(): Composite id %u is not an item.", id);
        return ModelCreateSimple(u"", &origin);
    }
    const CompositeRecord& record = CpsDataGetRecord(id);
    wchar path[FILE_ID_MAX_PATH];
    // 3.
    if (const uint32_t picture = record.file[COMPOSITE_FILE_GEOMETRY_UI]) {
        // An item with its own interface geometry needs neither skeleton nor dye, so the preview
        // ends here.
        CpsFilePath(picture, path);
        return ModelCreateSimple(path, &origin);
    }
    // 4.
    unsigned sex = player && player->m_sex == 1 ? 1 : 0;
    uint32_t geometry = record.file[sex * COMPOSITE_SEX_FILES];
    if (!geometry) {
        // The sex itself is switched, not just the file, so that the skeleton and the textures
        // below match the geometry that was found.
        sex ^= 1;
        geometry = record.file[sex * COMPOSITE_SEX_FILES];
    }
    if (!geometry) {
        LogMsg(LOG_ERROR, "CICompositePlayer::CreateItemModel(): No geometry defined for composite id %u.",
               id);
        return ModelCreateSimple(u"", &origin);
    }
    // 5. The skeleton of the item's profession, from the race group of the chapter that introduced it.
    const unsigned profession = CpsRecordProfession(record);
    // Chapters count from 1 and race groups from 0, so chapter 3 reads group 2. An unknown
    // profession or chapter 0 falls to group 0.
    const unsigned chapter = profession < CHAR_PROFESSIONS ? ConstCharGetProfessionChapter(profession) : 0;
    unsigned count = 0;
    const uint16_t* list = CpsDataGetBaseList(1, chapter ? chapter - 1 : 0, profession, &count);
    const uint32_t skeleton = count ? CpsDataGetRecord(list[0]).file[sex * COMPOSITE_SEX_FILES] : 0;
    if (!skeleton) {
        LogMsg(LOG_ERROR, "Composite: Failed to find skeleton for composite item %u", id);
        return ModelCreateSimple(u"", &origin);
    }
    // 6.
    HModel model = CpsCreateSkeletonModel(skeleton, 1, position, MODEL_CREATE_BLITS_ONLY);
    // The item's geometry is the only one put on the skeleton, so the preview shows the piece
    // without a body.
    CpsFilePath(geometry, path);
    const wchar* names[1] = {path};
    ModelSetGeometry(model, 1, names, nullptr);
    // 7. The reduced textures, dyed like the item.
    CompositeComponent component;
    // No pending result is asked for, since the component is gone when the function returns and
    // could not swap an interim texture later.
    component.Set(id, sex, 1, nullptr);
    // The dye must be set before the blit, which draws the textures with the component's
    // adjustments.
    if (!ConstItemColorIsDefault(data.dyeColor, data.flags)) {
        float values[5];
        ConstItemColorDecode(data.dyeColor, data.flags, data.dyeByte, values);
        component.SetAdjust(values);
    }
    component.Blit(model, profession, sex, ConstCompositeGetComponent(CpsRecordType(record)), 1);
    // The textures have been drawn into the model by now, so the temporary component can let go of
    // its own.
    component.Clear();
    return model;
}
