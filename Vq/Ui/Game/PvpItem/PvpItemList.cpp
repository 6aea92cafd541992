// PvpItemList.cpp: filtering the PvP item and unlock tables into a list, the rows' looks and order, the
// selection.
#include "Vq/Ui/Game/PvpItem/PvpItemList.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/Account/Cli/AccountCli.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Game/GmItemHelpers.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Turns the constant PvP item table or unlock table into the rows of one list and keeps a single
// selection among them. Filter stores the agent, page, type, profession and slot, drops the old
// rows and lets Fill append the table entries that fit; LookRow then sets how a row appears and
// Sort orders them. Later events run LookRow and Sort again, or UpdateRow0 for the equipped item's
// row, without refilling. Questions about the agent, account and inventory go through s_pvpCalls,
// which the lists share.
constexpr uint32_t kPvpEquipSlots = 9;
constexpr uint32_t kPvpProfessions = 11;
// Row 0 of an item list shows an equipped item that carries both of these flags.
constexpr uint32_t kPvpRow0ItemFlags = 0x10000010;

struct PvpItemPageRow {
    uint32_t slot;
    // An initializer_list only refers to its elements; it stays valid here because kPvpPages lives
    // at namespace scope for the whole run.
    std::initializer_list<uint32_t> types;
};
// Indexed by page, and page and slot numbers differ: page 5 is slot 6. Pages 0 and 1 share slot 0
// and are told apart by their types alone, so Fill has to test both slot and type.
const PvpItemPageRow kPvpPages[PVP_ITEM_PAGES] = {
    {0, {5, 15, 26, 32, 35}}, {0, {2, 22, 27, 28, 36}}, {1, {12, 24, 39}}, {4, {16}},
    {2, {7}},                 {6, {13}},                {3, {19}},         {5, {4}},
};

bool PvpHasType(std::initializer_list<uint32_t> types, uint32_t type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

uint32_t PvpRealItemFlags(uint32_t item) {
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    return data ? data->flags : 0;
}

// A negative value is cut to 0 before the cast; cast as it is, it would become a huge unsigned
// rank and meet the requirements.
uint32_t PvpRealAttributeRank(uint32_t agent, uint32_t attribute) {
    const ChCliAttribRecord* record = CharCliAttribGetRecord(agent, attribute);
    return record && record->value > 0 ? (uint32_t)record->value : 0;
}

// Read afresh at each use, so a replaced table acts on existing lists too, though their rows keep
// the old looks until the next Refresh or Filter.
PvpItemListCalls s_pvpCalls = PvpItemListDefaultCalls();

// A requirement of the PvP item: 0 none, 1 met by the agent's rank, 2 unmet.
unsigned PvpRequirementState(uint32_t agent, uint32_t pvpItem) {
    // Starts at the first id that names no attribute, so a call that reports a requirement but
    // leaves the id untouched ends as "none".
    uint32_t attribute = PVP_ITEM_ATTRIBUTES, level = 0;
    if (!s_pvpCalls.requirement(pvpItem, &attribute, &level)) return 0;
    // Why: the attribute comes from the item's data; an id outside the attributes names none.
    if (attribute >= PVP_ITEM_ATTRIBUTES) return 0;
    // Reaching the level exactly is enough: for level 9, rank 9 gives 1 and rank 8 gives 2.
    return s_pvpCalls.attributeRank(agent, attribute) >= level ? 1 : 2;
}

// Bit n of the mask opens chapter n: mask 5 opens chapters 0 and 2 but not 1. The range check
// comes first because shifting a 32-bit value by 32 or more is undefined.
bool PvpChapterOpen(uint32_t chapter, uint32_t mask) {
    return chapter < 32 && (mask >> chapter & 1);
}

} // namespace

uint32_t PvpItemPageHasItemType(uint32_t page, uint32_t itemType) {
    return page < PVP_ITEM_PAGES && PvpHasType(kPvpPages[page].types, itemType) ? 1 : 0;
}

uint32_t PvpItemPageSlot(uint32_t page) {
    return page < PVP_ITEM_PAGES ? kPvpPages[page].slot : PVP_ITEM_SLOT_NONE;
}

// An equal type fits before the groups are tried, so type 15 takes unlocks of 15, 37, 38 and 40. A
// type in none of the groups, such as 28, takes only its own.
uint32_t PvpItemUnlockTypeFits(uint32_t listType, uint32_t unlockType) {
    if (listType == PVP_ITEM_TYPE_ANY || unlockType == listType) return 1;
    if (PvpHasType({2, 5, 15, 27, 32, 35, 36}, listType)) return PvpHasType({37, 38, 40}, unlockType);
    if (PvpHasType({4, 7, 13, 16, 19}, listType)) return unlockType == 0;
    if (PvpHasType({12, 24, 39}, listType)) return PvpHasType({39, 40}, unlockType);
    if (PvpHasType({22, 26}, listType)) return PvpHasType({37, 40, 41}, unlockType);
    return 0;
}

PvpItemListCalls PvpItemListDefaultCalls() {
    PvpItemListCalls calls{};
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.chapterMaskPvp = MissionCliGetChapterMaskPvp;
    calls.unlockBits = AccountCliGetUnlockedItems;
    calls.agentInventory = GmItemGetAgentInventory;
    // A lambda without captures converts to a plain function pointer, which adapts the
    // three-argument call to the table's two arguments.
    calls.equipped = [](uint32_t inventory, uint32_t slot) { return ItemCliGetEquipped(inventory, slot, nullptr); };
    calls.itemFlags = PvpRealItemFlags;
    calls.requirement = ItemCliGetPvpItemRequirement;
    calls.attributeRank = PvpRealAttributeRank;
    return calls;
}

void PvpItemListSetCallsForTest(const PvpItemListCalls* calls) {
    s_pvpCalls = calls ? *calls : PvpItemListDefaultCalls();
}

const PvpItemListCalls& PvpItemListGetCalls() {
    return s_pvpCalls;
}

uint32_t PvpItemUnlockIsLocked(uint32_t unlockIndex) {
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT);
    const TBitArray* bits = s_pvpCalls.unlockBits();
    // Count is in 32-bit words: index 70 lies in word 2 and needs at least three words. Without
    // bits, all unlocks count as locked.
    if (!bits || unlockIndex / 32 >= bits->Count()) return 1;
    return bits->IsSet(unlockIndex) ? 0 : 1;
}

uint32_t PvpItemRequirementUnmet(uint32_t agent, uint32_t pvpItem) {
    return PvpRequirementState(agent, pvpItem) == 2 ? 1 : 0;
}

uint32_t PvpItemRequirementMet(uint32_t agent, uint32_t pvpItem) {
    return PvpRequirementState(agent, pvpItem) == 1 ? 1 : 0;
}

PvpItemRowLook PvpItemRowLookFor(bool isUnlock, uint32_t index, bool locked, bool requirementUnmet,
                                 uint32_t chapter, uint32_t chapterMask) {
    const PvpItemRowLook grey{PVP_ITEM_COLOR_TITLE_GREY, PVP_ITEM_COLOR_BODY_GREY, false, -1};
    // An unmet requirement dims only the body text; the row stays enabled and can still be chosen.
    const uint32_t body = !isUnlock && requirementUnmet ? PVP_ITEM_COLOR_BODY_UNMET : PVP_ITEM_COLOR_BODY;
    const PvpItemRowLook open{PVP_ITEM_COLOR_TITLE, body, true, -1};
    if (!index) return open;
    // Tested before the chapter, so a locked unlock of a closed chapter is grey without a chapter
    // tip.
    if (isUnlock && locked) return grey;
    // Chapter 0 counts as open for items but needs its mask bit for unlocks. Fill already leaves
    // out closed chapters, so this look appears when the mask changes after filling and the row is
    // looked at again.
    const bool closed = isUnlock ? !PvpChapterOpen(chapter, chapterMask) : chapter && !PvpChapterOpen(chapter, chapterMask);
    if (!closed) return open;
    PvpItemRowLook look = grey;
    look.tipChapter = (int32_t)chapter;
    return look;
}

PvpItemList::PvpItemList(uint32_t agent, uint32_t mask, bool isUnlock, Notify notify, void* owner)
    : m_agent(agent), m_mask(mask), m_isUnlock(isUnlock), m_notify(notify), m_owner(owner) {}

bool PvpItemList::Filter(const PvpItemListFilter& filter) {
    // Why: the filter carries the agent's profession and the page's slot, both from the server's data; one out
    // of the tables' range leaves the list as it is instead of stopping the game.
    if (filter.slot >= kPvpEquipSlots || filter.profession >= kPvpProfessions) {
        LogMsg(LOG_ERROR, "PvpItemList: filter refused (slot %u, profession %u); the list keeps its rows",
               filter.slot, filter.profession);
        return false;
    }
    // The item type matters to unlock lists alone, since Fill does not read it for items. The
    // initial slot 9 fails the range check above, so the first accepted filter cannot match here
    // and does fill the list.
    if (filter.slot == m_slot && filter.profession == m_profession && filter.agent == m_agent &&
        (!m_isUnlock || filter.itemType == m_itemType))
        return true;
    m_agent = filter.agent;
    m_page = filter.page;
    m_itemType = filter.itemType;
    m_profession = filter.profession;
    m_slot = filter.slot;
    ++m_generation;
    // Clears the selection while the old rows still exist, so it cannot name a row of the previous
    // filter. The owner is not told.
    Select(-1, false);
    m_rows.clear();
    if (!m_isUnlock) {
        // Needs m_agent, m_slot and m_page already set. With the selection at -1, UpdateRow0 can
        // hide the row here without starting its fallback.
        AddRow(0, s_pvpCalls.equipped(s_pvpCalls.agentInventory(m_agent), m_slot));
        UpdateRow0();
    }
    const size_t before = m_rows.size();
    Fill();
    // The "no upgrade" row is added only beside real unlocks, so an unlock list where nothing fits
    // stays empty and HasRows gives false. An item list has its row 0 even while that row is
    // hidden.
    if (m_isUnlock && m_rows.size() > before) AddRow(0, 0);
    Sort();
    return true;
}

void PvpItemList::Fill() {
    // For an agent other than the controlled one, pages 3 to 7 offer no table items; such a list
    // holds just the equipped item's row.
    if (!m_isUnlock && m_agent != s_pvpCalls.controlledAgent() && m_page > 2) return;
    const uint32_t chapters = s_pvpCalls.chapterMaskPvp();
    const uint32_t count = m_isUnlock ? ITEM_PVP_UNLOCK_COUNT : ITEM_PVP_ITEM_COUNT;
    // Index 0 is skipped because code 0 marks the special row.
    for (uint32_t index = 1; index < count; ++index) {
        if (m_isUnlock) {
            const ConstItemPvpUnlock* unlock = ConstItemPvpGetUnlock(index);
            if (!PvpChapterOpen(unlock->value, chapters) || !unlock->iconFileId || (unlock->value2 & 1) ||
                !(unlock->flags & m_mask) ||
                (unlock->profession != PVP_ITEM_PROFESSION_ANY && unlock->profession != m_profession) ||
                !PvpItemUnlockTypeFits(m_itemType, unlock->itemType))
                continue;
        } else {
            const ConstItemPvpItem* item = ConstItemPvpGetItem(index);
            if (!PvpChapterOpen(item->value, chapters) || !item->iconFileId || !(item->iconFlags & m_mask) ||
                (item->profession != PVP_ITEM_PROFESSION_ANY && item->profession != m_profession) ||
                ItemCliTypeGetEquipSlot(item->itemType) != m_slot || !PvpItemPageHasItemType(m_page, item->itemType))
                continue;
        }
        AddRow(index, 0);
    }
}

void PvpItemList::AddRow(uint32_t code, uint32_t itemId) {
    PvpItemListRow row{};
    row.code = code;
    row.itemId = itemId;
    row.shown = true;
    LookRow(row);
    m_rows.push_back(row);
}

// Recomputes what depends on outside state and leaves code, itemId and shown alone. The tests of
// row.code keep the special row from being looked up in the tables or locked.
void PvpItemList::LookRow(PvpItemListRow& row) {
    const uint32_t chapters = s_pvpCalls.chapterMaskPvp();
    row.locked = m_isUnlock && row.code && PvpItemUnlockIsLocked(row.code);
    row.imageFlags = PVP_ITEM_IMAGE_NO_BACKGROUND | (row.locked ? uint32_t{PVP_ITEM_IMAGE_PLACEHOLDER} : 0u);
    uint32_t chapter = 0;
    if (m_isUnlock) {
        chapter = row.code ? ConstItemPvpGetUnlock(row.code)->value : 0;
    } else {
        const unsigned state = row.code ? PvpRequirementState(m_agent, row.code) : 0;
        row.requirementUnmet = state == 2;
        row.requirementMet = state == 1;
        chapter = row.code ? ConstItemPvpGetItem(row.code)->value : 0;
    }
    row.look = PvpItemRowLookFor(m_isUnlock, row.code, row.locked, row.requirementUnmet, chapter, chapters);
    // Why: a locked unlock ignores being selected.
    if (row.locked) row.selected = false;
}

void PvpItemList::Sort() {
    if (m_isUnlock) {
        std::stable_sort(m_rows.begin(), m_rows.end(), [](const PvpItemListRow& a, const PvpItemListRow& b) {
            // Unlocks the account owns come first, then the table's sort key decides; the stable
            // sort keeps equal keys in their earlier order.
            if (a.locked != b.locked) return !a.locked;
            return ConstItemPvpGetUnlock(a.code)->unlockKey < ConstItemPvpGetUnlock(b.code)->unlockKey;
        });
    } else {
        std::stable_sort(m_rows.begin(), m_rows.end(), [](const PvpItemListRow& a, const PvpItemListRow& b) {
            if ((a.code == 0) != (b.code == 0)) return a.code == 0;
            // Rows without a requirement and rows with an unmet one form a single group, ordered
            // by code. With 3 free, 4 unmet and 5 met, the order is 0, 5, 3, 4.
            if (a.requirementMet != b.requirementMet) return a.requirementMet;
            return a.code < b.code;
        });
    }
}

PvpItemListRow* PvpItemList::FindRow(uint32_t code) {
    for (PvpItemListRow& row : m_rows)
        if (row.code == code) return &row;
    return nullptr;
}

// The pointer leads into m_rows: refilling can invalidate it, and sorting can put another row in
// its place.
const PvpItemListRow* PvpItemList::Row(uint32_t code) const {
    return const_cast<PvpItemList*>(this)->FindRow(code);
}

void PvpItemList::Tell(int32_t code) {
    if (m_notify) m_notify(m_owner, code);
}

// Choosing the current code again does nothing and tells no one. A negative code clears the
// selection.
void PvpItemList::Select(int32_t code, bool notify) {
    if (code == m_selection) return;
    if (m_selection >= 0)
        if (PvpItemListRow* old = FindRow((uint32_t)m_selection)) old->selected = false;
    if (code < 0) {
        m_selection = -1;
        if (notify) Tell(-1);
        return;
    }
    if (PvpItemListRow* row = FindRow((uint32_t)code); row && row->shown) {
        // A locked row can become m_selection while its selected flag stays false, so the two may
        // differ.
        row->selected = !row->locked;
        m_selection = code;
        if (notify) Tell(code);
        return;
    }
    // Why: the owner asked for a row that is hidden or gone; it learns which row took its place.
    m_selection = -1;
    for (PvpItemListRow& row : m_rows) {
        if (!row.shown) continue;
        row.selected = !row.locked;
        m_selection = (int32_t)row.code;
        // Tells the owner even when notify is false, since the result is not what was asked for.
        // Returning at once means the loop does not go on if the callback changes the rows. With
        // no shown row the selection stays -1 and nothing is told.
        Tell(m_selection);
        return;
    }
}

void PvpItemList::Click(uint32_t code) {
    const PvpItemListRow* row = FindRow(code);
    // Uses look.enabled, so a row with an unmet requirement accepts the click while locked and
    // closed-chapter rows do not.
    if (!row || !row->shown || !row->look.enabled) return;
    Select((int32_t)code, true);
}

void PvpItemList::UpdateRow0() {
    if (m_isUnlock || m_slot == PVP_ITEM_SLOT_NONE) return;
    PvpItemListRow* row = FindRow(0);
    if (!row) return;
    const uint32_t item = s_pvpCalls.equipped(s_pvpCalls.agentInventory(m_agent), m_slot);
    const bool armourPage = m_page >= 3 && m_page <= 7;
    // Both flags must be set: 0x10000000 alone hides the row. On pages 3 to 7 of an agent that is
    // not controlled, an equipped item is enough.
    row->shown = item && ((s_pvpCalls.itemFlags(item) & kPvpRow0ItemFlags) == kPvpRow0ItemFlags ||
                          (m_agent != s_pvpCalls.controlledAgent() && armourPage));
    // Only a selected row 0 needs a replacement; hiding it otherwise leaves the selection as it
    // is.
    if (!row->shown && m_selection == 0) {
        row->selected = false;
        for (PvpItemListRow& other : m_rows) {
            if (!other.shown) continue;
            other.selected = !other.locked;
            m_selection = (int32_t)other.code;
            Tell(m_selection);
            return;
        }
        m_selection = -1;
    }
}

void PvpItemList::Refresh() {
    // Looks come before sorting because the order depends on locked and requirementMet. The
    // selection is kept by code, so moving rows does not disturb it.
    for (PvpItemListRow& row : m_rows) LookRow(row);
    Sort();
}

void PvpItemList::OnAttribChanged() {
    if (!m_isUnlock) Refresh();
}

void PvpItemList::OnUnlockChanged() {
    Refresh();
}

void PvpItemList::OnItemEquipped(uint32_t inventory, uint32_t item, uint32_t slot) {
    if (m_isUnlock) return;
    PvpItemListRow* row = FindRow(0);
    // The id is taken over only for this agent's inventory and slot. UpdateRow0 runs regardless,
    // as it asks for the equipped item itself rather than trusting the event.
    if (row && inventory == s_pvpCalls.agentInventory(m_agent) && slot == m_slot) row->itemId = item;
    UpdateRow0();
}

void PvpItemList::OnItemRemoved(uint32_t /*inventory*/, uint32_t item) {
    if (m_isUnlock) return;
    PvpItemListRow* row = FindRow(0);
    // Matched by item id alone, so removing some other item leaves the row's id as it was.
    if (row && row->itemId == item) row->itemId = 0;
    UpdateRow0();
}

void PvpItemList::OnItemUnequipped(uint32_t inventory, uint32_t item, uint32_t /*slot*/) {
    OnItemRemoved(inventory, item);
}
