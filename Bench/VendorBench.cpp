// VendorBench.cpp: the vendor pages' hot paths beside a standard peer doing the same work: the element cache
// filled from 89 inventory items (crafting materials over 41 elements) and then updated 1,000 times with new
// quantities, beside one std::multimap per element kept the same way; and the quantity edit's parsing beside
// strtoul over the same numbers; and the inventory panel made over five bags of 40 items each on the recording
// back end, which no standard component does (its figure stands beside its target of 5 ms).
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/Vendor/VnInventory.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnElementCache.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnQuantity.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

namespace {

// 1000 updates over 89 items make 11 full rounds and 21 more steps, so items 1 to 21 are updated
// twelve times and the others eleven.
constexpr uint32_t VN_BENCH_ITEMS = 89, VN_BENCH_UPDATES = 1000;

struct VnBenchItem {
    uint32_t quantity, element;
};
// Item ids start at 1 and index this directly, hence the extra entry; entry 0 is not filled, and
// the calls treat item 0 as invalid.
VnBenchItem s_items[VN_BENCH_ITEMS + 1];

// A linear congruential generator that relies on unsigned wraparound modulo 2^32.
uint32_t VnBenchRandom(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are dropped
    // before callers take a remainder.
    return *state >> 8;
}

// The fixed seed gives the cache and its multimap peer the same starting items on each pass,
// undoing the quantities the last pass wrote.
void VnBenchReset() {
    uint32_t state = 137;
    // Quantities fall in 1 to 250 and elements in 0 to VN_ELEMENTS - 1. A braced list is evaluated
    // left to right, so the quantity is drawn before the element whatever the compiler.
    for (uint32_t item = 1; item <= VN_BENCH_ITEMS; ++item)
        s_items[item] = {1 + VnBenchRandom(&state) % 250, VnBenchRandom(&state) % VN_ELEMENTS};
}

// The quantity an update step gives item i.
uint32_t VnBenchNewQuantity(uint32_t step) {
    // Step 0 gives 1, step 1 gives 38 and step 7 gives 1 + 259 % 250 = 10. An item comes round
    // every 89 steps, which shifts the remainder by 3293 % 250 = 43, so each later update of an
    // item really changes its quantity.
    return 1 + (step * 37u) % 250;
}

VnCalls VnBenchCalls() {
    VnCalls calls = {};
    calls.itemValid = [](uint32_t item) { return item && item <= VN_BENCH_ITEMS; };
    calls.itemType = [](uint32_t item) { return item && item <= VN_BENCH_ITEMS ? VN_ELEMENT_ITEM_TYPE : 0u; };
    // Reads the table at the time of the call, so a quantity written to s_items shows up on the
    // next request.
    calls.itemQuantity = [](uint32_t item) { return s_items[item].quantity; };
    calls.itemElement = [](uint32_t item) { return s_items[item].element; };
    calls.itemInInventory = [](uint32_t item) { return item && item <= VN_BENCH_ITEMS; };
    calls.inventoryItems = [](TArray<uint32_t>* out) {
        out->Clear();
        for (uint32_t item = 1; item <= VN_BENCH_ITEMS; ++item) out->Add(item);
    };
    return calls;
}

// One timed pass covers the reset, the fill, all the updates and the teardown. The peer's pass
// includes the same reset, which keeps the ratio fair.
void BM_VnElementCacheFillUpdate(benchmark::State& state) {
    const VnCalls calls = VnBenchCalls();
    VnSetCallsForTest(&calls);
    for (auto _ : state) {
        VnBenchReset();
        // Must follow the reset, since the fill takes its items from the table.
        VnElementCacheCreate();
        for (uint32_t step = 0; step < VN_BENCH_UPDATES; ++step) {
            const uint32_t item = 1 + step % VN_BENCH_ITEMS;
            // The update is passed only the item id, so the new quantity has to be in the table
            // first.
            s_items[item].quantity = VnBenchNewQuantity(step);
            benchmark::DoNotOptimize(VnElementCacheUpdateItem(item));
        }
        benchmark::DoNotOptimize(VnElementCacheGetTotal(0));
        VnElementCacheDestroy();
    }
    VnSetCallsForTest(nullptr);
}
BENCHMARK(BM_VnElementCacheFillUpdate);

void BM_StdMultimapFillUpdate(benchmark::State& state) {
    for (auto _ : state) {
        VnBenchReset();
        // Keyed by quantity, so each element's list stays sorted by stack size; a multimap because
        // two stacks may be equally large.
        std::multimap<uint32_t, uint32_t> lists[VN_ELEMENTS];
        for (uint32_t item = 1; item <= VN_BENCH_ITEMS; ++item)
            lists[s_items[item].element].insert({s_items[item].quantity, item});
        for (uint32_t step = 0; step < VN_BENCH_UPDATES; ++step) {
            const uint32_t item = 1 + step % VN_BENCH_ITEMS;
            const uint32_t quantity = VnBenchNewQuantity(step);
            auto& list = lists[s_items[item].element];
            // The key is the quantity, not the item, so finding an item means walking its
            // element's list.
            for (auto it = list.begin(); it != list.end(); ++it)
                if (it->second == item) {
                    // A map key cannot be changed in place, so a new quantity takes an erase and
                    // an insert; an equal one leaves the entry alone.
                    if (it->first != quantity) {
                        list.erase(it);
                        list.insert({quantity, item});
                    }
                    // Required after the erase as well: it no longer points to an entry and must
                    // not be advanced.
                    break;
                }
            s_items[item].quantity = quantity;
        }
        benchmark::DoNotOptimize(lists[0].size());
    }
}
BENCHMARK(BM_StdMultimapFillUpdate);

// ---- The inventory panel: bag b's slot s holds item 1000 + 40 b + s; bag items are 10 + b.
constexpr uint32_t VN_BENCH_BAGS = 5, VN_BENCH_SLOTS = 40;

// Starts from the cache benchmark's table and replaces the answers that must suit the panel's ids:
// 10 to 14 for the bags, 1000 to 1199 for their contents.
VnCalls VnBenchPanelCalls() {
    VnCalls calls = VnBenchCalls();
    calls.itemValid = [](uint32_t item) { return item >= 10; };
    calls.itemType = [](uint32_t item) { return item >= 1000 ? 3u : 5u; };
    calls.itemQuantity = [](uint32_t) { return 1u; };
    calls.itemInInventory = [](uint32_t) { return true; };
    calls.itemEquipSetMask = [](uint32_t) { return 0u; };
    calls.itemEquipSlot = [](uint32_t) { return 9u; };
    calls.itemText = [](uint32_t, uint32_t, uint32_t, const wchar** name, const wchar** description) {
        *name = nullptr;
        *description = nullptr;
    };
    calls.inventoryId = [] { return 1u; };
    calls.equipped = [](uint32_t) { return 0u; };
    // The signed range is checked before the cast, so bag -1 and bag 5 answer 0, meaning no bag,
    // while bag 4 answers 14.
    calls.bagItemId = [](int32_t bag) { return bag >= 0 && bag < (int32_t)VN_BENCH_BAGS ? 10u + (uint32_t)bag : 0u; };
    calls.bagItems = [](int32_t bag, TArray<uint32_t>* out) {
        out->Clear();
        // Bag 4, slot 39 gives 1000 + 160 + 39 = 1199, the id the benchmark asks the panel about.
        for (uint32_t slot = 0; slot < VN_BENCH_SLOTS; ++slot) out->Add(1000 + VN_BENCH_SLOTS * (uint32_t)bag + slot);
    };
    calls.itemName = [](uint32_t, uint32_t) -> const wchar* { return nullptr; };
    calls.prefFlag = [](uint32_t) { return 1u; };
    calls.setPrefFlag = [](uint32_t, uint32_t) {};
    return calls;
}

void BM_VnPlayerInventoryFill(benchmark::State& state) {
    CBenchArtArchive art("VendorBench");
    CBenchFrameSystem system;
    const VnCalls calls = VnBenchPanelCalls();
    const GmCtlItemImageCalls image = GmCtlItemImageQuietCalls();
    GmGoldCalls gold = GmGoldDefaultCalls();
    gold.gold = [] { return 0u; };
    gold.storageGold = [] { return 0u; };
    gold.quantity = [](uint32_t) { return 1u; };
    VnSetCallsForTest(&calls);
    GmCtlItemImageSetCallsForTest(&image);
    GmGoldSetCallsForTest(&gold);
    const VnPlayerInventoryCreate create = {VN_BAG_SELECT_STYLE_EQUIPPED, nullptr, 0, VnItemFrameProc};
    const uint32_t host = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
    FrameSetRect(host, {0, 0}, {1280, 720});
    uint32_t listed = 0;
    // Each pass makes and destroys a whole panel under a host that stays, so teardown is part of
    // the figure.
    for (auto _ : state) {
        const uint32_t panel = FrameCreate(host, 0, 2, VnPlayerInventoryProc, (uintptr_t)&create, nullptr);
        // Starts at 0 so that a message left unanswered counts as not shown.
        uint32_t shown = 0;
        FrameSendMsg(panel, VN_INVENTORY_MSG_IS_SHOWN, 1000 + VN_BENCH_BAGS * VN_BENCH_SLOTS - 1, &shown);
        listed += shown;
        FrameDestroy(panel);
    }
    // Each pass should add exactly 1, so a single pass without the item leaves the sum short.
    if (listed != state.iterations()) state.SkipWithError("the panel did not list the last bag's last item");
    // The host goes before the calls are withdrawn below, so no frame of this benchmark outlives
    // them.
    FrameDestroy(host);
    state.counters["items"] = VN_BENCH_BAGS * VN_BENCH_SLOTS;
    state.counters["target_ms"] = 5;
    GmGoldSetCallsForTest(nullptr);
    GmCtlItemImageSetCallsForTest(nullptr);
    VnSetCallsForTest(nullptr);
}
BENCHMARK(BM_VnPlayerInventoryFill)->Unit(benchmark::kMillisecond);

// Texts a player types: short counts mostly, a few long ones and one with blanks in front.
const wchar* const s_wideTexts[8] = {u"1", u"25", u"250", u"7", u"1000", u"  42", u"4294967295", u"99"};
// The same texts in the same order as the wide ones, so both parsers see equal input; strtoul
// skips the leading blanks itself.
const char* const s_narrowTexts[8] = {"1", "25", "250", "7", "1000", "  42", "4294967295", "99"};

void BM_VnQuantityParse(benchmark::State& state) {
    unsigned i = 0;
    for (auto _ : state) {
        // The mask cycles through the eight texts and only works because their number is a power
        // of two.
        benchmark::DoNotOptimize(VnQuantityParse(s_wideTexts[i++ & 7]));
    }
}
BENCHMARK(BM_VnQuantityParse);

void BM_Strtoul(benchmark::State& state) {
    unsigned i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(strtoul(s_narrowTexts[i++ & 7], nullptr, 10));
    }
}
BENCHMARK(BM_Strtoul);

// The measured benchmark comes first, its peer second. The strings repeat the registered function
// names, so renaming a benchmark means changing them here too.
const BenchPair s_pairs[] = {
    {"BM_VnElementCacheFillUpdate", "BM_StdMultimapFillUpdate"},
    {"BM_VnQuantityParse", "BM_Strtoul"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
