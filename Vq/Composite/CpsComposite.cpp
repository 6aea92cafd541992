// CpsComposite.cpp: the base of every composite (equipment slots, costume substitutions, link models, the
// module's lists) and the creature composites with their hue-shifted skins.
#include "Vq/Composite/CpsLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTexture.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Composite/CpsCache.h"
#include "Vq/Composite/Data/CpsData.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Mission/Cli/MissionCli.h"

namespace {

// The action points the links hang at, link 0 to 3.
const uint32_t s_cpsActionPoint[CPS_LINKS] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};

// Indexed by slot, giving the part for ConstCostumeGetBodyFile. SetSlotItem reads the entries of
// slots 2, 3, 5 and 6 alone, so the zero of slot 5 is a real part and the other zeros are filler.
constexpr unsigned CPS_COSTUME_PART_OF_SLOT[CPS_EQUIP_SLOTS] = {0, 0, 3, 1, 0, 0, 2, 0, 0};
constexpr uint32_t CPS_LINK_SCALE_MIN_HEIGHT = 48, CPS_LINK_SCALE_MAX_HEIGHT = 96;
constexpr float CPS_LINK_SCALE_HEIGHT = 72.0f;

constexpr uint32_t CPS_CLASS_FLAG_COMPOSITES = 0x4;
constexpr uint32_t CPS_CLASS_FLAG_OUTPOST_MODEL = 0x8000;
constexpr uint32_t CPS_ANIM_PARAM_CREATURE = 0xD0997AE3;
constexpr unsigned CPS_AGENT_COMPOSITES = 8;

} // namespace

CpsAllList& CpsGetAllList() {
    static CpsAllList s_all;
    return s_all;
}

CpsPendingList& CpsGetPendingList() {
    static CpsPendingList s_pending;
    return s_pending;
}

void CpsFilePath(uint32_t fileId, wchar* path) {
    CpsDataFileIdToPath(fileId, path, FILE_ID_MAX_PATH);
}

bool CpsDataHasRecord(uint32_t id) {
    return id && id < CpsDataGetRecordCount();
}

// ---- Construction and the lists ------------------------------------------------------------------------

CIComposite::CIComposite() {
    // The lists chain CpsLinks nodes, not composites. The owner pointer is the way back, and
    // OnItemDataChanged follows it for every node it visits.
    m_links.owner = this;
    CpsGetAllList().LinkTail(&m_links);
}

CIComposite::~CIComposite() {
    HandleCloseIfValid(m_model);
    for (HModel& link : m_linkModels) {
        HandleCloseIfValid(link);
        link = nullptr;
    }
    m_links.all.Unlink();
    m_links.pending.Unlink();
    // This composite has just left the list, so an empty list means it was the last one, and both
    // texture caches are emptied with it. Tested before the Unlink, the list would still hold this
    // composite.
    if (CpsGetAllList().Empty()) CpsCacheFlush();
}

void CIComposite::Queue() {
    CpsGetPendingList().LinkTail(&m_links);
}

// ---- Slots ----------------------------------------------------------------------------------------------

unsigned CIComposite::LinksOfType(unsigned type) {
    // The result is a mask with bit i for link i. Type 32 fills links 0 and 1 together, and a type
    // not listed hangs on none, so the callers treat 0 as nothing to do.
    switch (type) {
    case 5:
    case 12:
    case 15:
    case 35:
        return 0x1;
    case 1:
    case 2:
    case 6:
    case 22:
    case 26:
    case 27:
    case 28:
    case 36:
    case 42:
        return 0x2;
    case 16:
        return 0x4;
    case 24:
        return 0x8;
    case 32:
        return 0x3;
    default:
        return 0;
    }
}

uint32_t CIComposite::GetSlotItem(unsigned slot) const {
    ASSERT(slot < CPS_EQUIP_SLOTS);
    return m_slotItemId[slot];
}

HModel CIComposite::GetLinkModel(unsigned slot, uint32_t second) const {
    ASSERT(slot < CPS_EQUIP_SLOTS);
    if (!m_slotItemId[slot] || !m_slotItemData[slot].fileId) return nullptr;
    unsigned links = LinksOfType(m_slotItemData[slot].type);
    if (!links) return nullptr;
    // An item on two links has two models, and second picks link 1 over link 0. A single bit is
    // left after this, and its position is the index: 0x4 gives m_linkModels[2].
    if (links == 0x3) links = second ? 0x2 : 0x1;
    const HModel model = m_linkModels[MathLowBitPos(links)];
    return model ? HandleCast<HModel>(HandleDuplicate(model)) : nullptr;
}

uint32_t CIComposite::GetItemClassFlags(unsigned slot) {
    ASSERT(slot < CPS_EQUIP_SLOTS);
    if (!m_slotItemId[slot]) return 0;
    const unsigned links = LinksOfType(m_slotItemData[slot].type);
    if (!links || links == 0x3) return 0;
    const HModel model = m_linkModels[MathLowBitPos(links)];
    return model ? ModelGetFileFlags(model) : 0;
}

void CIComposite::BaseApplySlot(unsigned slot, uint8_t linkSlot) {
    // Why: slot data with no file comes from the servers' item records; it shows nothing rather than
    // stopping the client.
    if (!m_slotItemData[slot].fileId) return;
    // The links come from the type stored in the slot at this moment, so RemoveItem has to run
    // before the slot's data is replaced and ApplySlot after it. No model is built here: the links
    // are marked, and Update builds them.
    const unsigned links = LinksOfType(m_slotItemData[slot].type);
    if (!links) return;
    for (unsigned i = 0; i < CPS_LINKS; ++i) {
        if (!(links & (1u << i))) continue;
        m_linkSlot[i] = linkSlot;
        m_linkInvalid |= 1u << i;
    }
    Queue();
}

void CIComposite::ApplySlot(unsigned slot) {
    BaseApplySlot(slot, (uint8_t)slot);
}

void CIComposite::RemoveItem(unsigned slot) {
    BaseApplySlot(slot, CPS_LINK_NO_SLOT);
}

void CIComposite::RefreshSlot(unsigned slot) {
    // Links are found by the slot they already show, not by the item's type, so m_linkSlot stays
    // as it is and just a rebuild is requested.
    for (unsigned i = 0; i < CPS_LINKS; ++i)
        if (m_linkSlot[i] == slot) m_linkInvalid |= 1u << i;
    Queue();
}

uint32_t CIComposite::AcceptLinkModel(HModel) {
    return 1;
}

unsigned CIComposite::GetProfession() {
    return CPS_NO_PROFESSION;
}

void CIComposite::SetSlotItem(unsigned slot, uint32_t itemId, uint32_t dye) {
    if (slot >= CPS_EQUIP_SLOTS) ASSERT_TEXT("slot < arrsize(m_slotItemId)");
    if (slot >= CPS_EQUIP_SLOTS) return;
    // Why: item ids come from the servers; one the item module does not hold is refused, not asserted.
    if (itemId && !ItemCliValidate(itemId)) {
        LogMsg(LOG_ERROR, "CIComposite::SetSlotItem(): item %u is unknown; slot %u is left as it was", itemId,
               slot);
        return;
    }

    // 1. and 2. The costume override of the slot.
    const unsigned profession = GetProfession();
    uint32_t over = 0;
    bool changed = false;
    // The costume tables are indexed by profession less one, so 1 to 10 become 0 to 9. Any other
    // value skips the lookup, and over stays 0.
    if (profession >= 1 && profession <= 10) {
        const unsigned index = profession - 1;
        if (slot == CPS_SLOT_COSTUME_BODY || slot == CPS_SLOT_COSTUME_HEAD) {
            over = itemId ? ItemCliGetData(itemId)->fileId : 0;
        } else if ((slot == 2 || slot == 3 || slot == 5 || slot == 6) &&
                   m_slotItemId[CPS_SLOT_COSTUME_BODY]) {
            const unsigned set = ConstCostumeFindBodySet(m_slotItemData[CPS_SLOT_COSTUME_BODY].fileId, 0);
            // For slot 3 and profession 5 this asks for part 1 at index 4. A costume file that
            // belongs to no set leaves over at 0, and the armour keeps its own file.
            if (set) over = ConstCostumeGetBodyFile(set, CPS_COSTUME_PART_OF_SLOT[slot], index);
        } else if (slot == 4 && m_slotItemId[CPS_SLOT_COSTUME_HEAD]) {
            const unsigned set = ConstCostumeFindHatSet(m_slotItemData[CPS_SLOT_COSTUME_HEAD].fileId, 0);
            if (set) over = ConstCostumeGetHatFile(set, index);
        }
        changed = over != m_slotOverride[slot];
        m_slotOverride[slot] = over;
        // Any override counts as a change, even the same file again. Armour under a costume takes
        // its dye from the costume slot, so it has to be applied again when that dye alone
        // differs.
        if (over) changed = true;
    }

    // 3. The new data.
    ItemCliData data = {};
    // With no item but an override, data stays zeroed here and gets the costume's file in step 4,
    // so an empty armour slot still carries the costume piece.
    if (itemId) {
        data = *ItemCliGetData(itemId);
    } else if (!m_slotOverride[slot]) {
        if (!m_slotItemId[slot] && !changed) return;
        // RemoveItem reads the old type to find the links, so it runs before the data is cleared.
        // The id has to be 0 before CostumeRefresh, whose nested calls look at it to see whether
        // the costume is still worn.
        RemoveItem(slot);
        m_slotItemData[slot] = {};
        m_slotItemId[slot] = 0;
        if (changed) CostumeRefresh(slot);
        return;
    }

    // 4. The override's file and dye, or the caller's dye.
    if (over) {
        data.flags |= CPS_ITEM_FLAG_COSTUME_PIECE;
        data.fileId = over;
        if (slot == CPS_SLOT_COSTUME_BODY || slot == CPS_SLOT_COSTUME_HEAD) {
            if (dye) data.dyeColor = (uint16_t)dye;
        } else {
            // Slot 4 follows the head costume and the other armour slots the body costume, so the
            // pieces of a costume share its colour. The caller's dye is not used for them.
            const ItemCliData& from =
                m_slotItemData[slot == 4 ? CPS_SLOT_COSTUME_HEAD : CPS_SLOT_COSTUME_BODY];
            data.dyeColor = from.dyeColor;
            data.dyeByte = from.dyeByte;
        }
    } else if (dye) {
        data.flags |= CPS_ITEM_FLAG_DYED;
        data.dyeColor = (uint16_t)dye;
    }

    // 5. What changed decides between nothing, a refresh and a new item.
    const ItemCliData& old = m_slotItemData[slot];
    const bool colorChanged =
        ((old.flags ^ data.flags) & CPS_ITEM_FLAG_DYED) || old.dyeColor != data.dyeColor;
    if (itemId == m_slotItemId[slot] && !colorChanged && !changed) return;
    if (itemId == m_slotItemId[slot] && colorChanged && !changed) {
        m_slotItemData[slot] = data;
        RefreshSlot(slot);
        return;
    }
    // The old item goes first because its type may use other links: a change from type 16 to type
    // 24 empties link 2 and fills link 3. Without this step link 2 would keep the old model.
    if (m_slotItemId[slot]) RemoveItem(slot);
    m_slotItemId[slot] = itemId;
    m_slotItemData[slot] = data;
    ApplySlot(slot);

    // 6.
    if (changed) CostumeRefresh(slot);
}

void CIComposite::CostumeRefresh(unsigned slot) {
    // The nested SetSlotItem calls may come back here with an armour slot, which matches neither
    // branch, so the recursion stops after one level.
    if (slot == CPS_SLOT_COSTUME_HEAD) {
        SetSlotItem(4, m_slotItemId[4], 0);
    } else if (slot == CPS_SLOT_COSTUME_BODY) {
        for (const unsigned armour : {5u, 3u, 6u, 2u}) SetSlotItem(armour, m_slotItemId[armour], 0);
        if (MissionCliConfigGetInt("CostumeRefreshFix", 1)) SetSlotItem(4, m_slotItemId[4], 0);
    }
}

void CIComposite::OnItemDataChanged(uint32_t itemId) {
    ASSERT(itemId);
    if (!ItemCliValidate(itemId)) return;
    const ItemCliData& current = *ItemCliGetData(itemId);
    for (CpsLinks* links = CpsGetAllList().Head(); links; links = CpsGetAllList().Next(links)) {
        CIComposite* composite = links->owner;
        for (unsigned slot = 0; slot < CPS_EQUIP_SLOTS; ++slot) {
            if (composite->m_slotItemId[slot] != itemId) continue;
            ItemCliData& data = composite->m_slotItemData[slot];
            // data refers to the slot itself, so this copy also wipes the costume file and its
            // flag. Both are put back from m_slotOverride just below.
            data = current;
            if (const uint32_t over = composite->m_slotOverride[slot]) {
                data.fileId = over;
                data.flags |= CPS_ITEM_FLAG_COSTUME_PIECE;
                if (slot == CPS_SLOT_COSTUME_BODY) {
                    // The armour pieces copied their dye from the costume when they were set, so a
                    // new costume dye has to be copied to them as well.
                    for (const unsigned armour : {5u, 3u, 6u, 2u}) {
                        composite->m_slotItemData[armour].dyeColor = data.dyeColor;
                        composite->m_slotItemData[armour].dyeByte = data.dyeByte;
                        composite->RefreshSlot(armour);
                    }
                } else if (slot == CPS_SLOT_COSTUME_HEAD) {
                    composite->m_slotItemData[4].dyeColor = data.dyeColor;
                    composite->m_slotItemData[4].dyeByte = data.dyeByte;
                    composite->RefreshSlot(4);
                } else {
                    const ItemCliData& from =
                        composite->m_slotItemData[slot == 4 ? CPS_SLOT_COSTUME_HEAD : CPS_SLOT_COSTUME_BODY];
                    data.dyeColor = from.dyeColor;
                    data.dyeByte = from.dyeByte;
                }
            }
            composite->RefreshSlot(slot);
        }
    }
}

// ---- Links ----------------------------------------------------------------------------------------------

uint32_t CIComposite::Update() {
    for (unsigned link = 0; link < CPS_LINKS; ++link) {
        if (!(m_linkInvalid & (1u << link))) continue;
        // The bit is cleared whatever BuildLink achieves. A link left empty, because its file is
        // missing for instance, is not tried again until something marks it.
        m_linkInvalid &= ~(1u << link);
        BuildLink(link);
    }
    if (m_linkInvalid) ASSERT_TEXT("!m_linkInvalid");
    return 1;
}

void CIComposite::BuildLink(unsigned link) {
    if (m_linkModels[link]) {
        ModelUnlink(m_model, s_cpsActionPoint[link], m_linkModels[link]);
        HandleClose(m_linkModels[link]);
        m_linkModels[link] = nullptr;
    }
    if (m_linkSlot[link] == CPS_LINK_NO_SLOT) return;
    const ItemCliData& data = m_slotItemData[m_linkSlot[link]];
    if (!data.fileId || (data.fileId & FILE_ID_RESERVED_BIT)) return;
    wchar path[FILE_ID_MAX_PATH];
    CpsFilePath(data.fileId, path);
    if (!FileExists(nullptr, path)) return; // the link stays empty until the file arrives and it is rebuilt

    const MathVec3 origin = {0, 0, 0};
    HModel model = ModelCreate(path, &origin, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    if (!model) ASSERT_TEXT("*modelPtr");
    if (!model) return;
    if (!AcceptLinkModel(model)) {
        HandleClose(model);
        return;
    }

    // A link takes the composite file's scale; without one, a figure far from the usual height scales its
    // links a little towards it.
    float scale = ModelGetFileScale(m_model);
    if (scale == 1.0f) {
        float radius = 0, maximum = 0, minimum = 0;
        ModelGetBounds(m_model, 0, &radius, &maximum, &minimum);
        const float height = (maximum - minimum) * ModelGetScale(m_model);
        if (height < CPS_LINK_SCALE_MIN_HEIGHT || height > CPS_LINK_SCALE_MAX_HEIGHT) {
            // A height of 40 gives 0.56, raised to 0.8; a height of 100 gives 1.39, lowered to
            // 1.2. Heights outside 48 to 96 always land beyond the clamp, so the outcome is one of
            // those two scales, and 1 inside the range.
            scale = height / CPS_LINK_SCALE_HEIGHT;
            scale = scale < 0.8f ? 0.8f : scale > 1.2f ? 1.2f : scale;
        }
    }
    ModelSetScale(model, scale);
    ModelLink(m_model, s_cpsActionPoint[link], model, 0);
    m_linkModels[link] = model;

    // The model is already linked, so the returns from here on leave it in place without its
    // custom colour.
    if (ConstItemColorIsDefault(data.dyeColor, data.flags)) return;
    HGrTexture texture = nullptr, mask = nullptr;
    ModelGetTexture(model, 1, &texture, &mask);
    if (!texture) {
        LogMsg(LOG_ERROR,
               "Linked item specifies a custom color but uses a model file %x that does not define an armor "
               "texture.",
               data.fileId);
        HandleCloseIfValid(mask);
        return;
    }
    float values[5];
    ConstItemColorDecode(data.dyeColor, data.flags, data.dyeByte, values);
    // With a mask the colour goes on a clone, so the original pixels are still there when the
    // masked result is copied back. Without one, work is the same handle as texture, which is why
    // work is closed in the masked branch alone and texture once at the end.
    HGrTexture work = mask ? GrTextureClone(texture) : texture;
    GrTextureAdjustColor(work, values[0], values[1], values[2], values[3], values[4]);
    if (mask) {
        const GrPixel origin2d = {0, 0};
        GrTextureCopy(work, &origin2d, mask, 4);
        GrTextureCopy(texture, &origin2d, work, 3);
        HandleClose(work);
        HandleClose(mask);
    }
    HandleClose(texture);
}

// ---- Creatures ------------------------------------------------------------------------------------------

HModel CpsCreateCreatureModel(uint32_t modelFileId, uint32_t geometryFileId, const MathVec3* position) {
    // Why: the file ids come from the servers' records; one that names no file gives the empty model.
    if (!modelFileId || (modelFileId & FILE_ID_RESERVED_BIT)) {
        LogMsg(LOG_ERROR,
               "CpsCreateCreatureModel(): model file 0x%x names no file; the empty model stands in",
               modelFileId);
        return ModelCreateSimple(u"", position);
    }
    wchar path[FILE_ID_MAX_PATH];
    CpsFilePath(modelFileId, path);
    HModel model = nullptr;
    // A geometry id asks for the skeleton with that one geometry file put on it. Without a usable
    // id, or when that creation fails, the plain ModelCreate below takes over.
    if (geometryFileId && !(geometryFileId & FILE_ID_RESERVED_BIT)) {
        model = ModelCreateFromSkeleton(path, position, 0, nullptr);
        if (model) ModelSetGeometryIds(model, 1, &geometryFileId, nullptr);
    }
    if (!model) model = ModelCreate(path, position, 0, nullptr);
    if (model) ModelSetDrawGroup(model, 1);
    return model;
}

unsigned CpsEnumAgentComposites(uint32_t agentId, uint32_t ids[CPS_AGENT_COMPOSITES]) {
    unsigned count = 0, iterator = 0;
    uint32_t id = 0;
    while (CharCliCharacterEnumCompositeData(agentId, &iterator, &id)) {
        ids[count++] = id;
        // Tested right after the store, so the loop ends with the buffer full and nothing is
        // written past ids[7]. The parameter is just a pointer, so the caller's array must hold
        // all 8.
        if (count == CPS_AGENT_COMPOSITES) {
            LogMsg(LOG_PERF,
                   "CharCliCharacterEnumCompositeData() returned more than %u composite ids and the model "
                   "geometry was truncated.",
                   CPS_AGENT_COMPOSITES - 1);
            break;
        }
    }
    return count;
}

HModel CpsCacheGetMonsterModel(uint32_t agentId, uint32_t classId, const MathVec3* position) {
    // 1. The adjustment and the class's files.
    const uint32_t adjust = CharCliAgentGetModelAdjust(agentId);
    // The low 24 bits carry the shift, one signed byte each for hue, saturation and value; the top
    // byte is ignored.
    const bool hueShift = (adjust & 0xFFFFFF) != 0;
    const uint32_t* record = CharCliClassGetData(classId);
    if (!record) {
        LogMsg(LOG_ERROR, "CpsCacheGetMonsterModel(): class %u is unknown; the empty model stands in",
               classId);
        return ModelCreateSimple(u"", position);
    }
    const uint32_t modelFileId = record[0], skinFileId = record[1];
    const uint32_t* classData = CharCliAgentGetClassData(agentId);
    const uint32_t classFlags = classData ? classData[4] : 0;

    // 2. The skin: the cached one of the class, or the class's skin file.
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    HGrTexture cached = CpsCacheFindSkin(classId);
    if (cached) {
        // blits[0] takes over the duplicate from the cache, so the single close after the model is
        // created covers both the cached and the loaded skin.
        blits[0] = cached;
    } else if (skinFileId && !(skinFileId & FILE_ID_RESERVED_BIT)) {
        wchar skinPath[FILE_ID_MAX_PATH];
        CpsFilePath(skinFileId, skinPath);
        blits[0] = GrTextureCreateFromFile(skinPath, GR_TEXTURE_ENABLE_MODIFICATION);
    }

    // 3. and 4. The model, from the class's composite ids when it has them.
    const uint32_t modelFlags =
        (classFlags & CPS_CLASS_FLAG_OUTPOST_MODEL) && MissionCliGetMap() == MISSION_MAP_OUTPOST ? 4 : 0;
    wchar path[FILE_ID_MAX_PATH] = {};
    if (modelFileId && !(modelFileId & FILE_ID_RESERVED_BIT)) CpsFilePath(modelFileId, path);
    HModel model = nullptr;
    if (classFlags & CPS_CLASS_FLAG_COMPOSITES) {
        uint32_t ids[CPS_AGENT_COMPOSITES];
        if (const unsigned count = CpsEnumAgentComposites(agentId, ids)) {
            model = ModelCreateFromSkeleton(path, position, modelFlags, blits);
            if (model) ModelSetGeometryIds(model, count, ids, nullptr);
        }
    }
    if (!model) model = ModelCreate(path, position, modelFlags, blits);
    // Why: a class that names no model file, or whose files are missing or broken, is drawn as the model
    // engine's stand-in; the line says which class and file, which the stand-in alone does not.
    if (model && !ModelIsLoaded(model))
        LogMsg(LOG_ERROR, "CpsCacheGetMonsterModel(): model file 0x%x of class %u %s; the stand-in shows",
               modelFileId, classId, path[0] ? "did not load" : "names no file");

    // 5.
    if (classFlags & CPS_CLASS_FLAG_OUTPOST_MODEL) ModelSetAnimParam(model, CPS_ANIM_PARAM_CREATURE, 1);
    ModelSetDrawGroup(model, 1);
    HandleCloseIfValid(blits[0]);

    // 6. A new class's skin is hue-shifted once and kept for the next creature of the class.
    if (cached || (!hueShift && !skinFileId)) return model;
    HGrTexture skin = nullptr;
    ModelGetTexture(model, 0, &skin, nullptr);
    if (hueShift && skin) {
        // An adjust of 0xF60A05 gives hue 5, saturation 10 and value -10, so the call gets 0.314,
        // 1.1 and 0.9. The int8_t casts keep the low byte and its sign.
        const int8_t hue = (int8_t)(adjust & 0xFF), saturation = (int8_t)(adjust >> 8),
                     value = (int8_t)(adjust >> 16);
        GrTextureAdjustColor(skin, 0, 1, hue * 0.0628f, 1 + saturation * 0.01f, 1 + value * 0.01f);
    } else if (hueShift) {
        LogMsg(LOG_ERROR,
               "Monster class %u specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN.  "
               "FileId=%x.",
               classId, modelFileId);
    }
    // A skin from the class's file is kept even when it was not shifted. The cache takes its own
    // duplicate, so this handle still has to be closed.
    if (skin) {
        CpsCacheAddSkin(classId, skin);
        HandleClose(skin);
    }
    return model;
}
