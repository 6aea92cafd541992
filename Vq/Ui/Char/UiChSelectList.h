// UiChSelectList.h: the character select screen's list: the account's characters and empty slots in the
// order the screen shows them (by name, by summary, or by the player's saved slot order), and the saved slot
// order's stored form. Pure functions over the caller's list: any thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Net/Cli/Gc.h"

#include <cstdint>

// Why 254: the saved order keeps each slot as one byte holding slot + 1, so more slots could not be saved.
constexpr unsigned UI_CH_SELECT_MAX_SLOTS = 254;
// The saved order's wide characters: 2 bytes each, the last one zero.
constexpr unsigned UI_CH_SELECT_ORDER_CHARS = UI_CH_SELECT_MAX_SLOTS / 2 + 1;
constexpr unsigned UI_CH_SELECT_NAME_CHARS = 20;

// Sort modes (the enum preference "CharSortOrder").
enum : int32_t {
    UI_CH_SELECT_SORT_SLOTS = 0,   // the saved slot order
    UI_CH_SELECT_SORT_NAME = 1,    // by name
    UI_CH_SELECT_SORT_SUMMARY = 2, // playable summaries first, PvP characters first among them, then by name
};

// One place of the list: a character, or an empty slot (an entry all zero, no name).
struct UiChSelectItem {
    int32_t slot; // -1 until placed
    GcCharacterEntry entry;
};

struct UiChSelectList {
    unsigned count;     // items in list order, at most UI_CH_SELECT_MAX_SLOTS
    unsigned charCount; // items with a name
    unsigned dropped;   // characters past UI_CH_SELECT_MAX_SLOTS left out
    UiChSelectItem items[UI_CH_SELECT_MAX_SLOTS];
};

// The list emptied.
void UiChSelectListClear(UiChSelectList* list);
// Appends entry when it is not marked deleted (its status word); returns true when it was appended. An entry
// without a name is dropped with an Error line, and so are those past UI_CH_SELECT_MAX_SLOTS (one line for
// the first of them). The name is kept terminated within its 20 characters.
bool UiChSelectListAppend(UiChSelectList* list, const GcCharacterEntry& entry);
// Orders the items by name, comparing code units as unsigned 16-bit values, empty slots last; items of equal
// names keep their order.
void UiChSelectListSortByName(UiChSelectList* list);
// Appends empty items up to slotCount (at most UI_CH_SELECT_MAX_SLOTS); never drops one.
void UiChSelectListPad(UiChSelectList* list, unsigned slotCount);
// Gives every item of a list in name order a slot from the saved order (below), then orders the items by
// slot. Returns true when the saved order was invalid (a repeated slot, or one outside the list): rewrite
// then receives the corrected order, else it is left as it was. order may be null (nothing saved).
bool UiChSelectListApplyOrder(UiChSelectList* list, const wchar* order,
                              wchar rewrite[UI_CH_SELECT_ORDER_CHARS]);
// The saved order of a list whose items have their slots, in name order: one byte of slot + 1 for each item
// up to the first without a name, two bytes to a wide character (the first in the low byte), zero-filled to
// a whole zero character.
void UiChSelectListWriteOrder(const UiChSelectList* list, wchar order[UI_CH_SELECT_ORDER_CHARS]);
// Orders a list in name order by summary: characters whose summary reads and is not outdated first, PvP
// characters before the others among them; then the others; empty slots last; by name within each group.
void UiChSelectListSortBySummary(UiChSelectList* list);
// Removes item index, keeping the order of the others.
void UiChSelectListRemove(UiChSelectList* list, unsigned index);
// The name order: code units compared as unsigned 16-bit values, within 20 characters; <0, 0 or >0.
int UiChSelectListCompareNames(const wchar* a, const wchar* b);
// The index of the item named name, or -1.
int32_t UiChSelectListFind(const UiChSelectList* list, const wchar* name);

// The whole build from the account's entries (deleted ones skipped): name order, padding to slotCount, then
// the order of mode (any mode other than 1 and 2 takes the saved order). Every item ends with its slot (its
// place in list order for modes 1 and 2). Returns true when rewrite holds a corrected saved order to store.
bool UiChSelectListBuild(UiChSelectList* list, const GcCharacterEntry* entries, unsigned entryCount,
                         unsigned slotCount, int32_t mode, const wchar* order,
                         wchar rewrite[UI_CH_SELECT_ORDER_CHARS]);
