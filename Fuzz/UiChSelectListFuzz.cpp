// UiChSelectListFuzz.cpp: the character select list built from arbitrary character entries (names, deletion
// marks, summaries, values) and an arbitrary saved slot order in every sort mode: nothing may assert, every
// kept character is placed exactly once, every item's slot is its place, empty slots are all zero, the name
// and summary orders hold, and a corrected slot order, applied again, is taken as it stands and gives the
// same list.
//
// Input: byte 0 the sort mode (any value; 1 and 2 name their orders, the others the saved order); bytes 1
// and 2 the slot count, little-endian; byte 3 the saved order's byte count n; then n bytes of the saved
// order (a zero byte ends it early, as in the stored string); the rest whole 132-byte character entries as
// the account client copies them.
#include "Vq/Ui/Char/UiChSelectList.h"

#include "Vq/Ui/Char/UiChSummary.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void UiChListFuzzCheck(bool holds) {
    if (!holds) abort();
}

std::string UiChListFuzzKey(const GcCharacterEntry& entry) {
    return std::string((const char*)&entry, sizeof(entry));
}

// The summary group the list orders by: 0 PvP, 1 other playable, 2 unreadable or outdated, 3 empty slot.
unsigned UiChListFuzzGroup(const GcCharacterEntry& entry) {
    if (!entry.name[0]) return 3;
    UiChSummary summary;
    uint32_t outdated = 0;
    if (!summary.ReadEntry(entry, &outdated) || outdated) return 2;
    return summary.pvp ? 0 : 1;
}

int UiChListFuzzNameCompare(const wchar* a, const wchar* b) {
    for (unsigned i = 0; i < UI_CH_SELECT_NAME_CHARS; ++i) {
        if (a[i] != b[i]) return (uint16_t)a[i] < (uint16_t)b[i] ? -1 : 1;
        if (!a[i]) return 0;
    }
    return 0;
}

} // namespace

int UiChSelectListFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 4 + 255 + 300 * sizeof(GcCharacterEntry)) return 0;
    const int32_t mode = (int32_t)(int8_t)data[0];
    const unsigned slots = data[1] | (unsigned)data[2] << 8;
    const size_t orderBytes = std::min<size_t>(data[3], size - 4);
    std::vector<uint8_t> order(data + 4, data + 4 + orderBytes);
    order.resize(order.size() + 2, 0);
    std::vector<wchar> orderText(order.size() / 2 + 1, 0);
    for (size_t i = 0; i + 1 < order.size(); i += 2) orderText[i / 2] = (wchar)(order[i] | order[i + 1] << 8);

    std::vector<GcCharacterEntry> entries;
    for (size_t at = 4 + orderBytes; at < size; at += sizeof(GcCharacterEntry)) {
        GcCharacterEntry entry = {};
        memcpy(&entry, data + at, std::min(sizeof(entry), size - at));
        entries.push_back(entry);
    }

    auto list = std::make_unique<UiChSelectList>();
    wchar rewrite[UI_CH_SELECT_ORDER_CHARS];
    const bool rewritten = UiChSelectListBuild(list.get(), entries.data(), (unsigned)entries.size(), slots,
                                               mode, orderText.data(), rewrite);

    // The characters kept: not deleted, named, the first UI_CH_SELECT_MAX_SLOTS of them.
    std::vector<std::string> kept;
    for (GcCharacterEntry entry : entries) {
        if (entry.status || !entry.name[0] || kept.size() == UI_CH_SELECT_MAX_SLOTS) continue;
        entry.name[UI_CH_SELECT_NAME_CHARS - 1] = 0;
        kept.push_back(UiChListFuzzKey(entry));
    }
    const unsigned shown = std::max<unsigned>((unsigned)kept.size(), std::min(slots, UI_CH_SELECT_MAX_SLOTS));
    UiChListFuzzCheck(list->count == shown && list->charCount == kept.size());

    std::vector<std::string> placed;
    static const GcCharacterEntry s_empty = {};
    for (unsigned i = 0; i < list->count; ++i) {
        const UiChSelectItem& item = list->items[i];
        UiChListFuzzCheck(item.slot == (int32_t)i);
        if (item.entry.name[0])
            placed.push_back(UiChListFuzzKey(item.entry));
        else
            UiChListFuzzCheck(!memcmp(&item.entry, &s_empty, sizeof(s_empty)));
    }
    std::sort(kept.begin(), kept.end());
    std::sort(placed.begin(), placed.end());
    UiChListFuzzCheck(placed == kept);

    for (unsigned i = 1; i < list->count; ++i) {
        const GcCharacterEntry& a = list->items[i - 1].entry;
        const GcCharacterEntry& b = list->items[i].entry;
        if (mode == UI_CH_SELECT_SORT_NAME)
            UiChListFuzzCheck(!b.name[0] || (a.name[0] && UiChListFuzzNameCompare(a.name, b.name) <= 0));
        if (mode == UI_CH_SELECT_SORT_SUMMARY)
            UiChListFuzzCheck(UiChListFuzzGroup(a) <= UiChListFuzzGroup(b));
    }

    if (rewritten) {
        UiChListFuzzCheck(mode != UI_CH_SELECT_SORT_NAME && mode != UI_CH_SELECT_SORT_SUMMARY);
        UiChListFuzzCheck(rewrite[UI_CH_SELECT_ORDER_CHARS - 1] == 0);
        auto again = std::make_unique<UiChSelectList>();
        wchar unused[UI_CH_SELECT_ORDER_CHARS];
        UiChListFuzzCheck(!UiChSelectListBuild(again.get(), entries.data(), (unsigned)entries.size(), slots,
                                               mode, rewrite, unused));
        UiChListFuzzCheck(again->count == list->count);
        for (unsigned i = 0; i < list->count; ++i)
            UiChListFuzzCheck(!memcmp(&again->items[i], &list->items[i], sizeof(UiChSelectItem)));
    }
    return 0;
}
