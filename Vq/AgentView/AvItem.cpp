// AvItem.cpp: the item-on-ground view (its model, glow, sounds, name tag, reveal and pick-up) and the item
// lists shared by all item views, with the API's item operations.
#include "Vq/AgentView/AvItem.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvCharAction.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/AgentView/AvPending.h"
#include "Vq/AgentView/AvSeq.h"
#include "Vq/AgentView/AvUtil.h"
#include "Vq/Const/ConstItem.h"

#include <cstdint>

using IAgentView::CAgent;
using IAgentView::CItem;
using IAgentView::CTrigger;

namespace {

// Shows an item lying in the world and takes it away when it is picked up. The constructor builds
// the model, then finishes the appearance at once or, if AvItemDrop listed the item beforehand,
// leaves it hidden until AvItemReveal. The reveal plays an effect whose timed trigger reaches
// OnTrigger, which adds glow, sound and reserved flag. A pick-up by a character with a view is
// queued, and the item stays until AvItemCompletePickUps removes it. The static lists name agents
// by id, so entries can exist without a view and lookups must expect null.
constexpr uint32_t ITEM_TAG_GREY = 0xFF808080;
constexpr uint32_t ITEM_TEXT_OWNER = 2502;
constexpr uint32_t ITEM_NAME_STYLE_TAKE = 255, ITEM_NAME_STYLE_RESERVED = 254;
constexpr uint32_t ITEM_CUTSCENE_TYPES[] = {6, 21}; // the only types drawn while a cut-scene runs
constexpr float ITEM_HIT_RADIUS_SCALE = 1.5f, ITEM_HIT_MIN_HEIGHT = 25;
constexpr uint32_t ITEM_MODEL_FLAGS = 2;

struct ItemPair {
    uint32_t item, other;
};

struct ItemLists {
    TArray<uint32_t> awaiting;   // item agents a dropper will reveal
    TArray<ItemPair> pickUps;    // {item agent, picker}
    TArray<ItemPair> gadgetDrops; // {item agent, gadget agent}
};
ItemLists s_items;

// Removes entry index, the last entry taking its place.
void ItemPairRemoveAt(TArray<ItemPair>* pairs, unsigned index) {
    (*pairs)[index] = (*pairs)[pairs->Count() - 1];
    // Order is lost: removing index 0 from a, b, c leaves c, b. A caller looping forwards has to
    // look at the same index again. The index must be valid, as it is not checked.
    pairs->Trim(pairs->Count() - 1);
}

// Asks and consumes in one step. Stopping at the first match is enough because AvItemAwaitReveal
// refuses duplicates.
bool ItemTakeAwaiting(uint32_t agent) {
    for (unsigned i = 0; i < s_items.awaiting.Count(); ++i) {
        if (s_items.awaiting[i] != agent) continue;
        s_items.awaiting[i] = s_items.awaiting[s_items.awaiting.Count() - 1];
        s_items.awaiting.Trim(s_items.awaiting.Count() - 1);
        return true;
    }
    return false;
}

CItem* ItemFind(uint32_t agent) {
    return static_cast<CItem*>(AvManagerFindItem(agent));
}

// A living agent: one the engine still has whose record is not dead.
bool ItemAgentLives(uint32_t agent) {
    return agent && AgentExists(agent) && !(AvGetCharFlags(agent) & AV_STATUS_DEAD_BIT);
}

// The handle returned belongs to the caller, who has to close it.
HModel ItemModelFromFile(uint32_t fileId, const MathVec3* position) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return ModelCreate(path, position, ITEM_MODEL_FLAGS, nullptr);
}

} // namespace

// Grouped cases share one pair of sounds; types 2, 15, 16 and 24 get the same. A type not listed
// takes the default pair.
AvItemSounds AvItemGetSounds(uint32_t itemType) {
    switch (itemType) {
    case 0:
    case 19: return {91602, 91603};
    case 2:
    case 15:
    case 16:
    case 24: return {91612, 91613};
    case 4:
    case 13:
    case 27:
    case 32: return {91617, 91618};
    case 5:
    case 26: return {91626, 91627};
    case 7: return {91604, 91605};
    case 10: return {91619, 91620};
    case 20: return {91606, 91611};
    default: return {91607, 91614};
    }
}

namespace IAgentView {

// ---- Life

CItem::CItem(uint32_t agentId, uint32_t itemId) : CAgent(agentId, AV_VIEW_ITEM), m_itemId(itemId) {
    // Built even for an item that stays hidden, so that a reveal has its model ready. Render holds
    // it back by testing AV_ITEM_SHOWN.
    BuildModel();
    if (ItemTakeAwaiting(agentId)) return; // hidden until its dropper reveals it
    m_flags |= AV_ITEM_SHOWN;
    FinishAppearance();
}

CItem::~CItem() {
    // Drops a queued pick-up of this item, which would otherwise name an agent whose view is gone.
    for (unsigned i = 0; i < s_items.pickUps.Count(); ++i)
        if (s_items.pickUps[i].item == m_agentId) {
            ItemPairRemoveAt(&s_items.pickUps, i);
            break;
        }
    HandleCloseIfValid(m_revealModel);
    HandleCloseIfValid(m_glowModel);
}

void CItem::BuildModel() {
    AvItemData data;
    if (!AvModItemGetData(m_itemId, &data)) {
        LogMsg(LOG_ERROR, "CItem::BuildModel: item %u of agent %u is unknown; no model", m_itemId, m_agentId);
        return;
    }
    HModel model = nullptr;
    // A composite item's model comes from its module and skips the dye step, which applies to
    // models loaded from a file.
    if (data.flags & AV_ITEM_DATA_COMPOSITE) {
        model = AvModCpsCreateItemModel(m_itemId, &m_position);
    } else {
        model = ItemModelFromFile(data.fileId, &m_position);
        // Why the stand-in stays: the item can still be seen, pointed at and picked up; the line says which
        // file is at fault, which the stand-in alone does not.
        if (model && !ModelIsLoaded(model))
            LogMsg(LOG_ERROR,
                   "CItem::BuildModel: item %u of agent %u: model file 0x%x did not load; the stand-in shows",
                   m_itemId, m_agentId, data.fileId);
        // The dye colour, flags and dye byte decode into five adjustment values for texture 1. A
        // default colour skips the work, and a model without that texture keeps its look.
        if (model && !ConstItemColorIsDefault(data.dyeColor, data.flags)) {
            float values[5];
            ConstItemColorDecode(data.dyeColor, data.flags, data.dyeByte, values);
            HGrTexture texture = nullptr;
            ModelGetTexture(model, 1, &texture, nullptr);
            if (texture) {
                GrTextureAdjustColor(texture, values[0], values[1], values[2], values[3], values[4]);
                HandleClose(texture);
            }
        }
    }
    if (!model) return;
    SetModel(model);
    // Closes the local handle from creation; from here on the view works through m_model.
    HandleClose(model);
    ModelPlaySequence(m_model, AV_ITEM_IDLE_SEQUENCE, 3);
}

// The last step of becoming visible, reached from the constructor, Reveal and OnTrigger. An
// existing glow is kept, while the drop sound plays on each call.
void CItem::FinishAppearance() {
    AvItemData data;
    AvModItemGetData(m_itemId, &data);
    if (!m_glowModel && !(data.flags & AV_ITEM_DATA_NO_GLOW))
        m_glowModel = ItemModelFromFile(AV_ITEM_GLOW_FILE, &m_position);
    AvSoundPlayFile(AvItemGetSounds(AvModItemGetType(m_itemId)).drop, &m_position, 0);
    RefreshReserved();
}

// ---- Operations

void CItem::Rebuild() {
    // Released first because BuildModel can return without setting a model, and the old one would
    // then go on showing. The shown flag and the glow are left alone, so a hidden item stays
    // hidden.
    if (m_model) ReleaseModel();
    BuildModel();
}

void CItem::SetOwner(uint32_t owner) {
    if (owner == m_owner) return;
    m_owner = owner;
    AvSelectRefreshAgent(m_agentId);
    // A hidden item catches up later, since FinishAppearance refreshes the reserved flag too.
    if (m_flags & AV_ITEM_SHOWN) RefreshReserved();
}

void CItem::Reveal(bool effect) {
    m_flags |= AV_ITEM_SHOWN;
    // A call that arrives while the effect is running changes nothing more; OnTrigger will finish
    // the appearance. Without an effect it is finished here.
    if (!effect || m_revealModel) {
        if (!m_revealModel) FinishAppearance();
        return;
    }
    m_revealModel = ItemModelFromFile(AV_ITEM_REVEAL_FILE, &m_position);
    const int sequence = m_revealModel ? AvSeqChoose(m_revealModel, 0, 0) : SEQ_INDEX_UNDEFINED;
    // With no model or no sequence there would be no end trigger to wait for, so the item is
    // finished as if no effect had been asked for.
    if (sequence == SEQ_INDEX_UNDEFINED) {
        HandleCloseIfValid(m_revealModel);
        m_revealModel = nullptr;
        FinishAppearance();
        return;
    }
    ModelPlaySequenceIndex(m_revealModel, (unsigned)sequence, 0);
    // Render animates the reveal model in place of m_model while it exists; this link is what ties
    // the item's model to it.
    if (m_model) ModelLink(m_model, AV_ITEM_REVEAL_LINK, m_revealModel, 0);
    // The chosen sequence sets the time: one of 1.2 seconds brings OnTrigger after 1.2.
    AvTriggerCreateForAgent(AV_ITEM_TRIGGER_REVEAL_END, AvSeqGetDuration(m_revealModel, sequence), 0, nullptr,
                            m_agentId);
}

// The link is undone while the reveal model's handle is still open. Clearing the field then makes
// Render go back to m_model.
void CItem::OnTrigger(CTrigger* trigger) {
    if (trigger->GetType() != AV_ITEM_TRIGGER_REVEAL_END || !m_revealModel) return;
    if (m_model) ModelUnlink(m_model, AV_ITEM_REVEAL_LINK, m_revealModel);
    HandleClose(m_revealModel);
    m_revealModel = nullptr;
    FinishAppearance();
}

// With focus agent 3, an owner of 0 or 3 leaves the item unreserved unless its data says
// otherwise, and owner 7 reserves it. Data flags are read only when the lookup succeeds.
void CItem::RefreshReserved() {
    AvItemData data;
    const bool reservedItem = AvModItemGetData(m_itemId, &data) && (data.flags & AV_ITEM_DATA_RESERVED);
    const bool otherOwner = m_owner && m_owner != AvManagerGetFocusAgent();
    SetFlags(AV_FLAG_RESERVED, reservedItem || otherOwner);
}

// The flag stops Update, hides the item from Filter and makes RemoveUnlessPicking keep the view,
// while Render goes on drawing it. The list entry is what later lets AvItemCompletePickUps find
// it.
void CItem::QueuePickUp(uint32_t picker) {
    s_items.pickUps.Add({m_agentId, picker});
    m_flags |= AV_ITEM_PICKING;
}

void CItem::RemoveUnlessPicking() {
    if (!(m_flags & AV_ITEM_PICKING)) AvManagerRemove(this);
}

// An owner of 0, one that is gone and one that is dead all leave the item free, as ItemAgentLives
// is false for each. A living owner other than the focus agent blocks it.
bool CItem::MayBeTaken() const {
    return !ItemAgentLives(m_owner) || m_owner == AvManagerGetFocusAgent();
}

// ---- What the view answers

int CItem::GetRingStyle(bool highlighted, AvRingStyle* style) {
    // The two colours differ in their top byte alone, 0xFF when highlighted and 0x60 when not.
    style->color = highlighted ? 0xFF00FF00 : 0x6000FF00;
    style->kind = 1;
    return 1;
}

// The second tag is optional and may be null. For an unknown item the tags are left cleared, so no
// text from an earlier call remains.
void CItem::GetNameTag(AvNameTag* first, AvNameTag* second) {
    *first = {};
    if (second) *second = {};
    AvItemData data;
    if (!AvModItemGetData(m_itemId, &data)) return;
    const bool take = MayBeTaken();
    first->text = AvModItemGetName(m_itemId, take ? ITEM_NAME_STYLE_TAKE : ITEM_NAME_STYLE_RESERVED);
    first->alwaysShow = 1;
    first->color = first->proximityColor = take ? 0 : ITEM_TAG_GREY;
    if (!second) return;
    const wchar* line = AvModItemGetDescription(m_itemId);
    // This query changes state: an owner the engine no longer has is forgotten, without the
    // refreshes that SetOwner makes.
    if (m_owner && !AgentExists(m_owner)) m_owner = 0;
    uint32_t def = 0;
    void* object = nullptr;
    // The owner is named only when it is a character; otherwise the second tag carries the
    // description alone.
    if (m_owner && AgentGetDefObject(m_owner, &def, &object) && def == VQ_AGENTDEF_CHAR) {
        const wchar* name = AvModCharAgentGetName(m_owner);
        // Why: the owner's name may be a player's own text; it enters the line only as a whole parameter.
        if (name && TextValidateCoded(name)) {
            const wchar* owner = TextFormat(ITEM_TEXT_OWNER, TEXT_PARAM_SEGMENT1, name);
            line = line ? TextConcat(line, owner) : owner;
        }
    }
    second->text = line;
}

void CItem::Update(float elapsed) {
    if (m_flags & AV_ITEM_PICKING) return;
    CAgent::Update(elapsed);
}

// Small items get a larger target than their model: height 10 counts as 25, and radius 8 as 12. Up
// is negative z, so the cylinder reaches from z minus the height down to z. A fully faded item
// cannot be hit.
unsigned CItem::HitTest(const MathVec3& origin, const MathVec3& direction, float* distance) {
    if (!m_opacity) return 0;
    const float height = Height() < ITEM_HIT_MIN_HEIGHT ? ITEM_HIT_MIN_HEIGHT : Height();
    const AvCylinder cylinder = {m_position.x, m_position.y, ITEM_HIT_RADIUS_SCALE * Radius(),
                                 m_position.z - height, m_position.z};
    return AvRayCylinderTest(cylinder, origin, direction, distance);
}

unsigned CItem::Render(bool notVisible, float elapsed, TArray<HGrModel>* models) {
    if (notVisible) return 0;
    if (AvManagerTestState(AV_STATE_CUTSCENE)) {
        const uint32_t type = AvModItemGetType(m_itemId);
        if (type != ITEM_CUTSCENE_TYPES[0] && type != ITEM_CUTSCENE_TYPES[1]) return 0;
    }
    // Runs before the shown test, so the fade advances for a hidden item too, but not on the early
    // returns above.
    UpdateFade();
    if (!(m_flags & AV_ITEM_SHOWN) || !m_opacity) return 0;
    if (HModel shown = m_revealModel ? m_revealModel : m_model) ModelAnimate(shown, elapsed, models, 0);
    if (m_glowModel) ModelAnimate(m_glowModel, elapsed, models, 0);
    // Set once the models have been animated; AvGhostPlaceAtAgent uses action points only on views
    // that carry this flag.
    SetFlags(AV_FLAG_ANIMATED, true);
    return 1;
}

uint32_t CItem::Filter(uint32_t mask, unsigned* priority) {
    *priority = 0;
    if (!(mask & AV_VIEW_ITEM) || (m_flags & AV_ITEM_PICKING)) return 0;
    // The exact opposite of MayBeTaken: with this mask bit, an item held for another living agent
    // drops out.
    if ((mask & AV_FILTER_TAKEABLE) && ItemAgentLives(m_owner) && m_owner != AvManagerGetFocusAgent()) return 0;
    return AV_VIEW_ITEM;
}

} // namespace IAgentView

// ---- The lists

void AvItemAwaitReveal(uint32_t itemAgent) {
    // One entry per item matters, because the constructor takes out just one.
    for (unsigned i = 0; i < s_items.awaiting.Count(); ++i)
        if (s_items.awaiting[i] == itemAgent) return;
    s_items.awaiting.Add(itemAgent);
}

void AvGadgetAddDrop(uint32_t itemAgent, uint32_t gadgetAgent) {
    s_items.gadgetDrops.Add({itemAgent, gadgetAgent});
}

void AvGadgetRevealDrops(uint32_t gadgetAgent) {
    // For gadget 9 and pairs {5,9}, {6,8}, {7,9}: removing the first moves {7,9} into slot 0,
    // where it matches next, and then {6,8} moves there and stays. Items 5 and 7 are revealed.
    for (unsigned i = 0; i < s_items.gadgetDrops.Count();) {
        if (s_items.gadgetDrops[i].other != gadgetAgent) {
            ++i;
            continue;
        }
        const uint32_t item = s_items.gadgetDrops[i].item;
        ItemPairRemoveAt(&s_items.gadgetDrops, i); // the last pair is examined next
        AvItemReveal(item);
    }
}

void AvItemReveal(uint32_t itemAgent) {
    if (CItem* view = ItemFind(itemAgent)) view->Reveal(true);
}

void AvItemCompletePickUps(uint32_t picker) {
    // Sound and message accompany only the focus agent's own pick-ups. The test for a nonzero
    // picker keeps 0 from matching when there is no focus agent.
    const bool focus = picker && picker == AvManagerGetFocusAgent();
    for (unsigned i = 0; i < s_items.pickUps.Count();) {
        // Copied, because the removal below overwrites or trims this slot.
        const ItemPair entry = s_items.pickUps[i];
        if (entry.other != picker) {
            ++i;
            continue;
        }
        ItemPairRemoveAt(&s_items.pickUps, i);
        // Why: the view's removal below takes its other entries out of the list too; start over.
        i = 0;
        CItem* view = ItemFind(entry.item);
        if (!view) continue;
        if (focus) {
            // Sound and message come before the removal because they read the view's item and
            // position.
            AvSoundPlayFile(AvItemGetSounds(AvModItemGetType(view->m_itemId)).pickUp, &view->m_position, 0);
            AvMsgAgent msg = {view->m_itemId};
            FrameBroadcastMsg(AV_MSG_ITEM_PICKED_UP, (uintptr_t)&msg, nullptr);
        }
        view->m_flags &= ~AV_ITEM_PICKING;
        AvManagerRemove(view);
    }
}

// Empties the pending work and leaves the item views themselves alone.
void AvItemListsShutdown() {
    s_items.awaiting.Clear();
    s_items.pickUps.Clear();
    s_items.gadgetDrops.Clear();
}

// ---- The API

void AvItemRebuild(uint32_t agent) {
    if (CItem* view = ItemFind(agent)) view->Rebuild();
}

void AvItemSetOwner(uint32_t agent, uint32_t owner) {
    if (CItem* view = ItemFind(agent)) view->SetOwner(owner);
}

// A picker with a character view keeps the item in place until AvItemCompletePickUps is called for
// it. Without such a view the item is removed at once.
void AvItemPickUp(uint32_t agent, uint32_t picker) {
    CItem* view = ItemFind(agent);
    if (!view) return;
    if (AvManagerFindChar(picker))
        view->QueuePickUp(picker);
    else
        AvManagerRemove(view);
}

// Has to run before the item's view is constructed, since the constructor is where the awaiting
// entry takes effect. If the dropper has no view nothing is listed, and the item shows as soon as
// it is created.
void AvItemDrop(uint32_t itemAgent, uint32_t dropper) {
    const CAgent* view = ManagerFindAgent(dropper);
    if (!view) return;
    AvItemAwaitReveal(itemAgent);
    if (view->m_type == AV_VIEW_CHAR)
        AvCharAddDrop(itemAgent, dropper);
    else if (view->m_type == AV_VIEW_GADGET)
        AvGadgetAddDrop(itemAgent, dropper);
}
