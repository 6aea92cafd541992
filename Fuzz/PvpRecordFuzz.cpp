// PvpRecordFuzz.cpp: random PvP equipment record entries (agent, page, slot, profession, item index, item
// type, up to three upgrades) and random unlock bit arrays driven through an item list and an unlock list:
// filters, selections of the record's indexes, clicks, equip messages, unlock and attribute changes. After
// every step the selection names a shown row or nothing, every row's code lies in its table, locked rows are
// disabled and never highlighted, and an unlock list holds a no-upgrade row exactly when it holds others.
#include "Fuzz/FuzzInput.h"
#include "Vq/Ui/Game/PvpItem/PvpItemList.h"
#include "Vq/Ui/Game/PvpItem/Tests/PvpItemTestTables.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Item i: a type of the pages, professions 1-11, chapters 0-3, kind bits 1-3; every seventh unused.
// Unlock i: types 0-46 by steps, chapters 0-3, every fifth hidden, professions 1-11.
bool PvpRecordFuzzLoadRows() {
    static const uint32_t types[] = {5, 15, 26, 32, 35, 2, 22, 27, 28, 36, 12, 24, 39, 16, 7, 13, 19, 4};
    return PvpItemTestLoad(
        [](uint32_t i) {
            return PvpItemTestItemRow{i % 7 != 0, types[i % 18], 1 + i % 11, i % 4, 1 + i % 3};
        },
        [](uint32_t i) {
            return PvpItemTestUnlockRow{i % 9 != 0, (i * 7) % 47, i % 4, 1 + i % 3, i % 5 == 0 ? 1u : i % 3,
                                        1 + i % 11};
        });
}

struct PvpRecordFuzzWorld {
    uint32_t controlled = 1;
    uint32_t chapters = 0xF;
    TBitArray bits;
    uint32_t equipped = 0, flags = 0, rank = 0;
};
PvpRecordFuzzWorld s_pvpFuzz;

void PvpRecordFuzzCalls() {
    PvpItemListCalls calls{};
    calls.controlledAgent = [] { return s_pvpFuzz.controlled; };
    calls.chapterMaskPvp = [] { return s_pvpFuzz.chapters; };
    calls.unlockBits = []() -> const TBitArray* { return &s_pvpFuzz.bits; };
    calls.agentInventory = [](uint32_t agent) { return agent ^ 0x40; };
    calls.equipped = [](uint32_t, uint32_t) { return s_pvpFuzz.equipped; };
    calls.itemFlags = [](uint32_t) { return s_pvpFuzz.flags; };
    calls.requirement = [](uint32_t item, uint32_t* attribute, uint32_t* level) {
        *attribute = item * 13 % 70, *level = item % 16;
        return item % 4 ? 1u : 0u;
    };
    calls.attributeRank = [](uint32_t, uint32_t attribute) { return (s_pvpFuzz.rank + attribute) % 16; };
    PvpItemListSetCallsForTest(&calls);
}

#define PVP_FUZZ_CHECK(cond)                                                                                 \
    do {                                                                                                     \
        if (!(cond)) FuzzCheckFailed("PvpRecordFuzz", #cond, __LINE__, data, size);                          \
    } while (0)

void PvpRecordFuzzCheck(const PvpItemList& list, const uint8_t* data, size_t size) {
    const uint32_t count = list.IsUnlock() ? ITEM_PVP_UNLOCK_COUNT : ITEM_PVP_ITEM_COUNT;
    bool row0 = false;
    unsigned highlighted = 0;
    for (const PvpItemListRow& row : list.Rows()) {
        PVP_FUZZ_CHECK(row.code < count);
        row0 |= row.code == 0;
        if (row.locked) PVP_FUZZ_CHECK(!row.look.enabled && !row.selected);
        highlighted += row.selected;
    }
    PVP_FUZZ_CHECK(highlighted <= 1);
    if (list.IsUnlock()) PVP_FUZZ_CHECK(row0 == (list.Rows().size() > 0));
    if (list.Selection() >= 0) {
        const PvpItemListRow* row = list.Row((uint32_t)list.Selection());
        PVP_FUZZ_CHECK(row && row->shown);
    }
}

void PvpRecordFuzzNotify(void*, int32_t) {}

} // namespace

int PvpRecordFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool loaded = PvpRecordFuzzLoadRows();
    if (!loaded) abort();
    PvpRecordFuzzCalls();
    s_pvpFuzz = PvpRecordFuzzWorld();
    FuzzReader in{data, size, 0};
    // The account's unlock bits: up to 16 words.
    const unsigned words = in.Byte() % 17;
    for (unsigned w = 0; w < words; ++w) {
        const uint32_t word = in.Word();
        for (unsigned b = 0; b < 32; ++b)
            if (word >> b & 1) s_pvpFuzz.bits.SetBit(w * 32 + b);
    }
    static const uint32_t agents[] = {1, 2, 3};
    static const uint32_t masks[] = {1, 2, 3, 4, 0xFFFFFFFF};
    PvpItemList items(1, in.Pick(masks), false, PvpRecordFuzzNotify, nullptr);
    PvpItemList unlocks(1, in.Pick(masks), true, PvpRecordFuzzNotify, nullptr);
    while (in.More()) {
        // One record entry: the agent, its page and slot, its profession, its item and upgrades.
        static const uint32_t small[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        static const uint32_t types[] = {0, 2, 4, 5, 7, 12, 13, 16, 19, 22, 26, 28, 37, 39, 40, 46};
        static const uint32_t indexes[] = {0, 1, 2, 3, 8, 17, 100, 339, 340, 389, 390, 0xFFFFFFFF};
        const uint32_t agent = in.Pick(agents);
        const uint32_t page = in.Pick(small);
        const PvpItemListFilter filter{agent, page, in.Pick(types), in.Pick(small), in.Pick(small)};
        const uint8_t action = in.Byte();
        switch (action % 9) {
        case 0: items.Filter(filter); break;
        case 1: unlocks.Filter(filter); break;
        case 2: items.SelectQuiet((int32_t)in.Pick(indexes)); break;
        case 3: unlocks.SelectQuiet((int32_t)in.Pick(indexes)); break;
        case 4: (action & 0x10 ? items : unlocks).Click(in.Pick(indexes)); break;
        case 5:
            s_pvpFuzz.equipped = in.Pick(indexes), s_pvpFuzz.flags = in.Word();
            items.OnItemEquipped(agent ^ 0x40, s_pvpFuzz.equipped, filter.slot);
            break;
        case 6:
            items.OnItemUnequipped(agent ^ 0x40, s_pvpFuzz.equipped, filter.slot);
            s_pvpFuzz.equipped = 0;
            items.OnItemRemoved(agent ^ 0x40, 0);
            break;
        case 7: {
            const uint32_t bit = in.Pick(indexes) % ITEM_PVP_UNLOCK_COUNT;
            s_pvpFuzz.bits.SetBit(bit);
            s_pvpFuzz.chapters = in.Byte() & 0xF;
            items.OnUnlockChanged();
            unlocks.OnUnlockChanged();
            break;
        }
        default:
            s_pvpFuzz.rank = in.Byte();
            s_pvpFuzz.controlled = in.Pick(agents);
            items.OnAttribChanged();
            break;
        }
        PvpRecordFuzzCheck(items, data, size);
        PvpRecordFuzzCheck(unlocks, data, size);
        for (uint32_t code : {0u, 1u, 389u}) PvpItemUnlockIsLocked(code);
    }
    PvpItemListSetCallsForTest(nullptr);
    return 0;
}
