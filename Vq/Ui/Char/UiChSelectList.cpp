// UiChSelectList.cpp: the character select screen's list: filling, the name and summary orders, padding,
// and the saved slot order read, applied and written.
#include "Vq/Ui/Char/UiChSelectList.h"

#include "Vq/Ui/Char/UiChSummary.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <algorithm>
#include <cstring>

namespace {

int UiChSelectNameCompare(const wchar* a, const wchar* b) {
    for (unsigned i = 0; i < UI_CH_SELECT_NAME_CHARS; ++i) {
        if (a[i] != b[i]) return (uint16_t)a[i] < (uint16_t)b[i] ? -1 : 1;
        if (!a[i]) return 0;
    }
    return 0;
}

// Moves the items so that position i holds the item that was at from[i] (a permutation of the list), one
// cycle at a time, so that no second copy of the list is needed.
void UiChSelectPermute(UiChSelectList* list, const uint8_t* from) {
    bool done[UI_CH_SELECT_MAX_SLOTS] = {};
    for (unsigned start = 0; start < list->count; ++start) {
        if (done[start] || from[start] == start) continue;
        const UiChSelectItem held = list->items[start];
        unsigned at = start;
        for (;;) {
            done[at] = true;
            const unsigned next = from[at];
            if (next == start) {
                list->items[at] = held;
                break;
            }
            list->items[at] = list->items[next];
            at = next;
        }
    }
}

// The saved order's bytes up to its first zero byte, at most max of them.
unsigned UiChSelectOrderBytes(const wchar* order, uint8_t* bytes, unsigned max) {
    unsigned count = 0;
    for (unsigned i = 0; order && count < max && i < UI_CH_SELECT_ORDER_CHARS; ++i) {
        const uint8_t low = (uint8_t)(order[i] & 0xFF), high = (uint8_t)(order[i] >> 8);
        if (!low) break;
        bytes[count++] = low;
        if (!high || count == max) break;
        bytes[count++] = high;
    }
    return count;
}

// The summary group of an item: 0 playable PvP, 1 playable, 2 summary unreadable or outdated, 3 empty slot.
unsigned UiChSelectSummaryGroup(const UiChSelectItem& item) {
    if (!item.entry.name[0]) return 3;
    UiChSummary summary;
    uint32_t outdated = 0;
    if (!summary.ReadEntry(item.entry, &outdated) || outdated) return 2;
    return summary.pvp ? 0 : 1;
}

} // namespace

void UiChSelectListClear(UiChSelectList* list) {
    list->count = 0;
    list->charCount = 0;
    list->dropped = 0;
}

bool UiChSelectListAppend(UiChSelectList* list, const GcCharacterEntry& entry) {
    if (entry.status) return false;
    if (!entry.name[0]) {
        LogMsg(LOG_ERROR, "UiChSelectListAppend: a character without a name; dropped");
        return false;
    }
    if (list->count >= UI_CH_SELECT_MAX_SLOTS) {
        if (!list->dropped++)
            LogMsg(LOG_ERROR, "UiChSelectListAppend: more than %u characters; the rest are not shown",
                   UI_CH_SELECT_MAX_SLOTS);
        return false;
    }
    UiChSelectItem& item = list->items[list->count++];
    item.slot = -1;
    item.entry = entry;
    // Why: the name comes from the server; every comparison and copy relies on its terminator.
    item.entry.name[UI_CH_SELECT_NAME_CHARS - 1] = 0;
    ++list->charCount;
    return true;
}

void UiChSelectListSortByName(UiChSelectList* list) {
    uint8_t from[UI_CH_SELECT_MAX_SLOTS];
    for (unsigned i = 0; i < list->count; ++i) from[i] = (uint8_t)i;
    // Why: only the one-byte indices move while sorting; each item is moved once afterwards.
    std::stable_sort(from, from + list->count, [list](uint8_t a, uint8_t b) {
        const wchar* nameA = list->items[a].entry.name;
        const wchar* nameB = list->items[b].entry.name;
        // Empty slots go after every character.
        if (!nameA[0] || !nameB[0]) return nameA[0] && !nameB[0];
        return UiChSelectNameCompare(nameA, nameB) < 0;
    });
    UiChSelectPermute(list, from);
}

void UiChSelectListPad(UiChSelectList* list, unsigned slotCount) {
    if (slotCount > UI_CH_SELECT_MAX_SLOTS) slotCount = UI_CH_SELECT_MAX_SLOTS;
    while (list->count < slotCount) {
        UiChSelectItem& item = list->items[list->count++];
        MemZero(&item, sizeof(item));
        item.slot = -1;
    }
}

bool UiChSelectListApplyOrder(UiChSelectList* list, const wchar* order,
                              wchar rewrite[UI_CH_SELECT_ORDER_CHARS]) {
    uint8_t bytes[UI_CH_SELECT_MAX_SLOTS];
    const unsigned saved = UiChSelectOrderBytes(order, bytes, list->count);
    bool taken[UI_CH_SELECT_MAX_SLOTS] = {};
    bool invalid = false;
    for (unsigned i = 0; i < list->count; ++i) list->items[i].slot = -1;
    for (unsigned i = 0; i < saved; ++i) {
        // Why unsigned: a byte holds slot + 1 up to 255; read as signed, slots from 127 on could never be
        // kept and would be rewritten on every rebuild.
        const int32_t slot = (int32_t)bytes[i] - 1;
        if (slot < 0 || slot >= (int32_t)list->count || taken[slot]) {
            invalid = true;
            continue;
        }
        list->items[i].slot = slot;
        taken[slot] = true;
    }
    // The rest take the free slots from the lowest up, in list order.
    unsigned free = 0;
    for (unsigned i = 0; i < list->count; ++i) {
        if (list->items[i].slot >= 0) continue;
        while (taken[free]) ++free;
        list->items[i].slot = (int32_t)free;
        taken[free] = true;
    }
    if (invalid) UiChSelectListWriteOrder(list, rewrite);
    uint8_t from[UI_CH_SELECT_MAX_SLOTS];
    for (unsigned i = 0; i < list->count; ++i) from[list->items[i].slot] = (uint8_t)i;
    UiChSelectPermute(list, from);
    return invalid;
}

void UiChSelectListWriteOrder(const UiChSelectList* list, wchar order[UI_CH_SELECT_ORDER_CHARS]) {
    MemZero(order, UI_CH_SELECT_ORDER_CHARS * sizeof(wchar));
    for (unsigned i = 0; i < list->count && i < UI_CH_SELECT_MAX_SLOTS; ++i) {
        const UiChSelectItem& item = list->items[i];
        if (!item.entry.name[0]) break;
        // A slot past what a byte holds is never made: the list is bounded at UI_CH_SELECT_MAX_SLOTS.
        const wchar byte = (wchar)(uint8_t)(item.slot + 1);
        order[i / 2] = (wchar)(order[i / 2] | (i % 2 ? byte << 8 : byte));
    }
}

void UiChSelectListSortBySummary(UiChSelectList* list) {
    uint8_t group[UI_CH_SELECT_MAX_SLOTS];
    for (unsigned i = 0; i < list->count; ++i) group[i] = (uint8_t)UiChSelectSummaryGroup(list->items[i]);
    // Why groups, not a pairwise rule: a rule that puts every unreadable summary after every other item
    // orders no two unreadable ones, and a sort given such a rule may misplace or repeat items.
    uint8_t from[UI_CH_SELECT_MAX_SLOTS];
    unsigned placed = 0;
    for (uint8_t g = 0; g < 4; ++g)
        for (unsigned i = 0; i < list->count; ++i)
            if (group[i] == g) from[placed++] = (uint8_t)i;
    UiChSelectPermute(list, from);
}

void UiChSelectListRemove(UiChSelectList* list, unsigned index) {
    if (index >= list->count) return;
    if (list->items[index].entry.name[0]) --list->charCount;
    memmove(&list->items[index], &list->items[index + 1], (list->count - index - 1) * sizeof(UiChSelectItem));
    --list->count;
}

int UiChSelectListCompareNames(const wchar* a, const wchar* b) {
    return UiChSelectNameCompare(a, b);
}

int32_t UiChSelectListFind(const UiChSelectList* list, const wchar* name) {
    if (!name || !name[0]) return -1;
    for (unsigned i = 0; i < list->count; ++i)
        if (!UiChSelectNameCompare(list->items[i].entry.name, name)) return (int32_t)i;
    return -1;
}

bool UiChSelectListBuild(UiChSelectList* list, const GcCharacterEntry* entries, unsigned entryCount,
                         unsigned slotCount, int32_t mode, const wchar* order,
                         wchar rewrite[UI_CH_SELECT_ORDER_CHARS]) {
    UiChSelectListClear(list);
    for (unsigned i = 0; i < entryCount; ++i) UiChSelectListAppend(list, entries[i]);
    UiChSelectListSortByName(list);
    UiChSelectListPad(list, slotCount);
    if (mode != UI_CH_SELECT_SORT_NAME && mode != UI_CH_SELECT_SORT_SUMMARY)
        return UiChSelectListApplyOrder(list, order, rewrite);
    if (mode == UI_CH_SELECT_SORT_SUMMARY) UiChSelectListSortBySummary(list);
    for (unsigned i = 0; i < list->count; ++i) list->items[i].slot = (int32_t)i;
    return false;
}
