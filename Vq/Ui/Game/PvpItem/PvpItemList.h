// PvpItemList.h: the PvP item creation window's list state: the PvP items that fit one equipment slot of a
// character (an item list) or the account's PvP unlocks that fit one upgrade kind of the chosen item (an
// unlock list), filtered from the constant tables, sorted usable first, each row's look (colours, enabled,
// placeholder icon, closed-chapter tip), the one selection and its fallback to the first shown row. The frames
// that show it read this state. The game thread.
#pragma once

#include "Base/Rtl/BitArray.h"

#include <cstdint>
#include <vector>

constexpr uint32_t PVP_ITEM_PAGES = 8;            // pages 0-7 of the creation window
constexpr uint32_t PVP_ITEM_SLOT_NONE = 9;        // no equipment slot
constexpr uint32_t PVP_ITEM_PROFESSION_ANY = 11;  // table rows: any profession; list state: none yet
constexpr uint32_t PVP_ITEM_TYPE_ANY = 46;        // the chosen item's type when none is chosen
constexpr uint32_t PVP_ITEM_TEXT_CHAPTER_TIP = 373; // a closed chapter's tooltip (with the chapter's third text)
constexpr uint32_t PVP_ITEM_ATTRIBUTES = 51;      // attribute ids below this name an attribute

// Row colours.
enum : uint32_t {
    PVP_ITEM_COLOR_TITLE = 0xFFFFEAB8,
    PVP_ITEM_COLOR_BODY = 0xFFF0F0F0,
    PVP_ITEM_COLOR_BODY_UNMET = 0xFFACACAC, // the attribute requirement is above the agent's rank
    PVP_ITEM_COLOR_TITLE_GREY = 0xFFB4B4B4,
    PVP_ITEM_COLOR_BODY_GREY = 0xFFA0A0A0,
};
// Image flags of a row.
enum : uint32_t { PVP_ITEM_IMAGE_NO_BACKGROUND = 0x2, PVP_ITEM_IMAGE_PLACEHOLDER = 0x200 };

// Nonzero when the page (0-7) offers items of itemType; 0 for any page above 7.
uint32_t PvpItemPageHasItemType(uint32_t page, uint32_t itemType);
// The equipment slot of a page; PVP_ITEM_SLOT_NONE above 7.
uint32_t PvpItemPageSlot(uint32_t page);
// Nonzero when an unlock of unlockType may go on an item of listType (PVP_ITEM_TYPE_ANY takes every unlock;
// 0 and 37-41 are groups of types).
uint32_t PvpItemUnlockTypeFits(uint32_t listType, uint32_t unlockType);

// What the list asks of the modules around it, one table tests replace.
struct PvpItemListCalls {
    uint32_t (*controlledAgent)();                          // CharCliAgentGetControlled
    uint32_t (*chapterMaskPvp)();                           // MissionCliGetChapterMaskPvp
    const TBitArray* (*unlockBits)();                       // the account's unlock bits; null with none
    uint32_t (*agentInventory)(uint32_t agent);             // GmItemGetAgentInventory
    uint32_t (*equipped)(uint32_t inventory, uint32_t slot); // ItemCliGetEquipped
    uint32_t (*itemFlags)(uint32_t item);                   // ItemCliGetData's flags; 0 for no item
    // ItemCliGetPvpItemRequirement: nonzero with *attribute and *level when the PvP item has a requirement.
    uint32_t (*requirement)(uint32_t pvpItem, uint32_t* attribute, uint32_t* level);
    uint32_t (*attributeRank)(uint32_t agent, uint32_t attribute); // the rank with bonuses; 0 without one
};
PvpItemListCalls PvpItemListDefaultCalls();
// Replaces the table; null restores the real calls.
void PvpItemListSetCallsForTest(const PvpItemListCalls* calls);
const PvpItemListCalls& PvpItemListGetCalls();

// 1 when the account lacks unlock unlockIndex (< ITEM_PVP_UNLOCK_COUNT, asserts): its bit is clear or lies
// beyond the account's words.
uint32_t PvpItemUnlockIsLocked(uint32_t unlockIndex);
// 1 when the PvP item has an attribute requirement above the agent's rank. A requirement naming attribute 51
// or more counts as none.
uint32_t PvpItemRequirementUnmet(uint32_t agent, uint32_t pvpItem);
// 1 when the PvP item has an attribute requirement the agent's rank reaches (such rows sort first).
uint32_t PvpItemRequirementMet(uint32_t agent, uint32_t pvpItem);

struct PvpItemListFilter {
    uint32_t agent;
    uint32_t page;       // 0-7
    uint32_t itemType;   // the chosen item's type; PVP_ITEM_TYPE_ANY for any
    uint32_t profession; // 0-10
    uint32_t slot;       // 0-8
};

// How a row looks: colours, whether it may be clicked, the tooltip's chapter (-1 none).
struct PvpItemRowLook {
    uint32_t titleColor;
    uint32_t bodyColor;
    bool enabled;
    int32_t tipChapter;
    bool operator==(const PvpItemRowLook&) const = default;
};
// The look of a row: isUnlock, its index (0 the special row), locked (unlock rows), requirementUnmet (item
// rows), the row's chapter and the chapters open to PvP characters.
PvpItemRowLook PvpItemRowLookFor(bool isUnlock, uint32_t index, bool locked, bool requirementUnmet,
                                 uint32_t chapter, uint32_t chapterMask);

struct PvpItemListRow {
    uint32_t code;         // the table index; 0 the special row (the equipped item / no upgrade)
    uint32_t itemId;       // row 0 of an item list: the equipped item shown, 0 none
    bool shown;            // row 0 of an item list follows the equipped item; other rows are shown
    bool selected;
    bool locked;           // unlock rows: the account lacks the unlock (never for row 0)
    bool requirementUnmet; // item rows
    bool requirementMet;   // item rows: a requirement the agent's rank reaches (sorts first)
    uint32_t imageFlags;
    PvpItemRowLook look;
};

class PvpItemList {
public:
    // notify(owner, code) tells the owner the selection changed through the player or a fallback.
    using Notify = void (*)(void* owner, int32_t code);
    PvpItemList(uint32_t agent, uint32_t mask, bool isUnlock, Notify notify = nullptr, void* owner = nullptr);

    // Filters and refills. A slot above 8 or a profession above 10 is refused (false, Error line, rows kept).
    // The same slot, profession and agent (and item type for an unlock list) keep the rows and the selection.
    bool Filter(const PvpItemListFilter& filter);
    // Selects a row without notifying, falling back as Select does.
    void SelectQuiet(int32_t code) { Select(code, false); }
    // The player clicked a row: selected with notification; disabled and missing rows ignore it.
    void Click(uint32_t code);
    int32_t Selection() const { return m_selection; }
    bool HasRows() const { return !m_rows.empty(); }
    // The rows in their shown order.
    const std::vector<PvpItemListRow>& Rows() const { return m_rows; }
    const PvpItemListRow* Row(uint32_t code) const;

    // Every row's look again (unlock bits, chapter mask, requirements), then sorted again.
    void Refresh();
    // The agent's attributes changed: the requirements again, sorted again (item lists).
    void OnAttribChanged();
    // The account's unlocks changed: the rows' looks again, sorted again.
    void OnUnlockChanged();
    // Row 0 of an item list follows the equipped item of its slot.
    void OnItemEquipped(uint32_t inventory, uint32_t item, uint32_t slot);
    void OnItemRemoved(uint32_t inventory, uint32_t item);
    void OnItemUnequipped(uint32_t inventory, uint32_t item, uint32_t slot);

    uint32_t Agent() const { return m_agent; }
    bool IsUnlock() const { return m_isUnlock; }
    uint32_t Slot() const { return m_slot; }
    uint32_t ItemType() const { return m_itemType; }
    uint32_t Mask() const { return m_mask; }
    // Counts the filters that rebuilt the rows (a filter that changed nothing does not count).
    uint32_t Generation() const { return m_generation; }

private:
    void Select(int32_t code, bool notify);
    void AddRow(uint32_t code, uint32_t itemId);
    void Fill();
    void UpdateRow0();
    void LookRow(PvpItemListRow& row);
    void Sort();
    PvpItemListRow* FindRow(uint32_t code);
    void Tell(int32_t code);

    uint32_t m_agent;
    uint32_t m_page = PVP_ITEM_PAGES;
    uint32_t m_mask;
    uint32_t m_itemType = PVP_ITEM_TYPE_ANY;
    uint32_t m_profession = PVP_ITEM_PROFESSION_ANY;
    int32_t m_selection = -1;
    bool m_isUnlock;
    uint32_t m_slot = PVP_ITEM_SLOT_NONE;
    uint32_t m_generation = 0;
    Notify m_notify;
    void* m_owner;
    std::vector<PvpItemListRow> m_rows;
};
