// InventoryBench.cpp: the inventory's two hot paths over a scripted item world of five bags of 20 slots: laying
// out the five bag panes (100 item places, continuous style, as the all-bags arrangement does on every
// resize), and one drag query against an item place (what every place under the pointer answers on each
// move of a drag). No standard component lays out item places, so the figures stand beside their targets
// of 100 us and 2 us per place.
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/Inventory/InvBag.h"
#include "Vq/Ui/Game/Inventory/InvLocal.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"

#include <benchmark/benchmark.h>

namespace {

constexpr unsigned INV_BENCH_BAGS = 5, INV_BENCH_SLOTS = 20;

// Item ids: bag b's slot s holds 1000 + 20 b + s (every other slot); bag items are 10 + b.
uint32_t InvBenchItem(int32_t bag, unsigned slot) {
    return slot % 2 ? 0u : 1000u + INV_BENCH_SLOTS * (uint32_t)bag + slot;
}

InvCalls InvBenchCalls() {
    InvCalls c = InvDefaultCalls();
    c.itemValid = [](uint32_t item) { return item >= 10; };
    c.itemInfo = [](uint32_t item, InvItemInfo* out) {
        *out = {item < 1000 ? 3u : 24u, 0, 0};
        return item >= 10;
    };
    c.itemQuantity = [](uint32_t) { return 1u; };
    c.itemEquippable = [](uint32_t item) { return item >= 1000; };
    c.itemEquipMask = [](uint32_t) { return 1u; };
    c.itemEquipSlot = [](uint32_t) { return 9u; };
    c.itemOwnBag = [](uint32_t item, uint32_t* bagSlot, uint32_t* count) {
        *bagSlot = item >= 10 && item < 10 + INV_BENCH_BAGS ? item - 10 : 21;
        *count = 0;
    };
    c.itemEquipSetMask = [](uint32_t) { return 0u; };
    c.bagItemId = [](int32_t bag) { return bag >= 0 && bag < (int32_t)INV_BENCH_BAGS ? 10u + (uint32_t)bag : 0u; };
    c.bagSlotCount = [](int32_t bag) { return bag >= 0 && bag < (int32_t)INV_BENCH_BAGS ? INV_BENCH_SLOTS : 0u; };
    c.bagItems = [](int32_t bag, TArray<uint32_t>* out) {
        out->Clear();
        for (unsigned s = 0; s < INV_BENCH_SLOTS; ++s) out->Add(InvBenchItem(bag, s));
    };
    c.controlledAgent = [] { return 1u; };
    c.altSilhouettes = [] { return false; };
    c.tradeOffered = [](TArray<uint32_t>*) {};
    c.osKeyName = [](uint32_t) -> const wchar* { return nullptr; };
    c.itemName = [](uint32_t, uint32_t) -> const wchar* { return nullptr; };
    c.mobileHud = [] { return false; };
    return c;
}

// The five panes under a host, each continuing the bags before it.
struct InvBenchPanes {
    uint32_t host = 0;
    uint32_t panes[INV_BENCH_BAGS] = {};
    InvBenchPanes() {
        host = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
        FrameSetRect(host, {0, 0}, {1280, 720});
        for (uint32_t b = 0; b < INV_BENCH_BAGS; ++b) {
            panes[b] = FrameCreate(host, INV_BAG_STYLE_CONTINUOUS | INV_BAG_STYLE_NO_TITLE_BAR, b, InvBagProc, b, nullptr);
            FrameSetRect(panes[b], {0, 600.0f - 100.0f * (float)b}, {211, 100});
        }
    }
    ~InvBenchPanes() { FrameDestroy(host); }
    unsigned Places() const {
        unsigned count = 0;
        for (uint32_t pane : panes)
            for (uint32_t code = INV_BAG_CHILD_FIRST_SLOT; FrameGetChild(pane, code); ++code) ++count;
        return count;
    }
};

void BM_InvBagPanesLayout(benchmark::State& state) {
    CBenchArtArchive art("InventoryBench"); // the art files absent, as before their download
    CBenchFrameSystem system;
    const InvCalls calls = InvBenchCalls();
    const GmCtlItemImageCalls image = GmCtlItemImageQuietCalls();
    InvSetCallsForTest(&calls);
    GmCtlItemImageSetCallsForTest(&image);
    {
        InvBenchPanes set;
        if (set.Places() != INV_BENCH_BAGS * INV_BENCH_SLOTS) {
            state.SkipWithError("the panes did not make their places");
        } else {
            const FrameMsgLayout layout = {211, 100, {0, 0, 211, 100}};
            MathVec2 size = {};
            for (auto _ : state) {
                for (uint32_t pane : set.panes) {
                    FrameMeasure(&size, pane, {211, 0});
                    FrameMsgSend(FrameFromId(pane), FRAME_MSG_LAYOUT, (uintptr_t)&layout, nullptr);
                }
                benchmark::DoNotOptimize(size);
            }
            state.counters["places"] = set.Places();
        }
    }
    state.counters["target_us"] = 100;
    GmCtlItemImageSetCallsForTest(nullptr);
    InvSetCallsForTest(nullptr);
}
BENCHMARK(BM_InvBagPanesLayout)->Unit(benchmark::kMicrosecond);

void BM_InvDragQueryPerPlace(benchmark::State& state) {
    CBenchArtArchive art("InventoryBench");
    CBenchFrameSystem system;
    const InvCalls calls = InvBenchCalls();
    const GmCtlItemImageCalls image = GmCtlItemImageQuietCalls();
    InvSetCallsForTest(&calls);
    GmCtlItemImageSetCallsForTest(&image);
    {
        InvBenchPanes set;
        uint32_t places[INV_BENCH_BAGS * INV_BENCH_SLOTS] = {};
        unsigned count = 0;
        for (uint32_t pane : set.panes)
            for (uint32_t code = INV_BAG_CHILD_FIRST_SLOT; const uint32_t place = FrameGetChild(pane, code); ++code)
                if (count < INV_BENCH_BAGS * INV_BENCH_SLOTS) places[count++] = place;
        // An equippable item of bag 0 dragged over every place in turn: moves, equips and refusals mixed.
        const GmDragSource source = {GM_DRAG_SOURCE_ITEM, 1002, 0};
        unsigned next = 0;
        int64_t accepted = 0;
        for (auto _ : state) {
            accepted += InvSlotDragMsg(places[next], FRAME_MSG_DRAG_QUERY, MOUSE_OP_DRAG_ITEM, &source, 0, 0) != 0;
            next = next + 1 == count ? 0 : next + 1;
        }
        benchmark::DoNotOptimize(accepted);
        state.counters["places"] = count;
        // Why: a query that answered nothing for every place would measure a refusal path alone.
        state.counters["accepted_share"] = state.iterations() ? (double)accepted / (double)state.iterations() : 0;
    }
    state.counters["target_us"] = 2;
    GmCtlItemImageSetCallsForTest(nullptr);
    InvSetCallsForTest(nullptr);
}
BENCHMARK(BM_InvDragQueryPerPlace)->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
