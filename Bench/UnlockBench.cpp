// UnlockBench.cpp: the crafter's and unlock pages' hot paths on the recording back end, which no standard
// component does (each figure stands beside its target): the crafter's 100 entries refreshed after a material
// changed (target 2 ms), a stock of 200 items grouped and listed on the item unlock page (target 5 ms), and the
// account features summary's text rebuilt over three credit kinds (target 50 us).
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/Vendor/VnCraft.h"
#include "Vq/Ui/Game/Vendor/VnCredit.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/Game/Vendor/VnUnlockItem.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <benchmark/benchmark.h>

namespace {

// Items 1..100 are the crafter's offers and the item page's first stock half; 101..200 the rest of the stock;
// 500..539 the carried materials, ten of each of elements 0 to 3.
constexpr uint32_t UB_OFFERS = 100, UB_STOCK = 200, UB_MATERIAL_FIRST = 500, UB_MATERIALS = 40;
// Stack sizes of the carried materials, indexed by item id minus UB_MATERIAL_FIRST. The
// capture-free calls in UbCalls read it, UbScope fills it, and the crafter benchmark changes it
// while it runs.
uint32_t s_ubQuantity[UB_MATERIALS];

VnCalls UbCalls() {
    VnCalls calls = {};
    calls.itemValid = [](uint32_t item) { return item != 0; };
    calls.itemType = [](uint32_t item) { return item >= UB_MATERIAL_FIRST ? 11u : 8u; };
    // Only ids 500 to 539 have an entry in the array: 539 reads entry 39, while 540 and the stock
    // items answer 1 without indexing it.
    calls.itemQuantity = [](uint32_t item) {
        return item >= UB_MATERIAL_FIRST && item < UB_MATERIAL_FIRST + UB_MATERIALS ? s_ubQuantity[item - UB_MATERIAL_FIRST] : 1u;
    };
    // Materials cycle through four elements: 500 answers 0, 503 answers 3 and 504 answers 0 again.
    // Other items answer 41, which no material uses.
    calls.itemElement = [](uint32_t item) { return item >= UB_MATERIAL_FIRST ? (item - UB_MATERIAL_FIRST) % 4 : 41u; };
    calls.itemInInventory = [](uint32_t) { return true; };
    calls.inventoryItems = [](TArray<uint32_t>* out) {
        out->Clear();
        for (uint32_t i = 0; i < UB_MATERIALS; ++i) out->Add(UB_MATERIAL_FIRST + i);
    };
    calls.itemEquipSetMask = [](uint32_t) { return 0u; };
    calls.itemEquipSlot = [](uint32_t) { return 9u; };
    calls.itemText = [](uint32_t, uint32_t, uint32_t, const wchar** name, const wchar** description) {
        *name = nullptr;
        *description = nullptr;
    };
    calls.itemName = [](uint32_t, uint32_t) -> const wchar* { return nullptr; };
    calls.itemFlags = [](uint32_t) { return 0u; };
    calls.gold = [] { return 100000u; };
    calls.stat = [](uint32_t) { return 5000u; };
    calls.itemProfession = [](uint32_t item) { return item % 11; };
    calls.itemProperty603 = [](uint32_t item) { return item % 5 ? 0u : 5u; };
    calls.primaryProfession = [] { return 3u; };
    calls.controlledAgent = [] { return 9u; };
    calls.learnSkill = [](uint32_t) { return true; };
    return calls;
}

VnUnlockCalls UbUnlockCalls() {
    VnUnlockCalls calls = {};
    // Kind 0 holds 1 credit, kind 1 none and kind 2 three, so a walk over these kinds meets both
    // empty and filled ones.
    calls.creditCount = [](unsigned kind) { return kind % 2 ? 0u : kind + 1; };
    calls.creditName = [](unsigned kind) { return 2074u + kind; };
    // Multiples of 7 cost nothing, which is 28 of the 200 stock items.
    calls.itemUnlockCost = [](uint32_t item) { return item % 7 ? 3000u : 0u; };
    calls.itemTypeText = [](uint32_t, uint32_t) { return 100298u; };
    // The third value runs from 1 to 4, so it does not exceed the four pairs listed. Item 5, for
    // example, gets 100, 2, 2; the pairs' first numbers, 0 to 3, are the elements the materials
    // carry.
    calls.itemFormula = [](uint32_t item, VnCraftFormula* formula, uint32_t* multiplier) {
        *formula = {100, item % 3, 1 + item % 4, {{0, 1}, {1, 2}, {2, 1}, {3, 3}}};
        *multiplier = 1;
        return true;
    };
    calls.elementName = [](uint32_t) { return 100298u; };
    return calls;
}

// The calls every page here shares, installed for one benchmark.
class UbScope {
public:
    // The setters in the body are given the addresses of these members, so the scope has to live
    // as long as the pages that use the calls.
    UbScope() : m_calls(UbCalls()), m_unlock(UbUnlockCalls()), m_image(GmCtlItemImageQuietCalls()) {
        // The array outlives the scope and the crafter benchmark rewrites it, so a new scope puts
        // the stacks back to 10.
        for (uint32_t i = 0; i < UB_MATERIALS; ++i) s_ubQuantity[i] = 10;
        // The defaults come first: this assigns the whole table and would wipe out the three
        // answers set after it.
        m_gold = GmGoldDefaultCalls();
        m_gold.gold = [] { return 100000u; };
        m_gold.storageGold = [] { return 0u; };
        m_gold.quantity = [](uint32_t) { return 1u; };
        VnSetCallsForTest(&m_calls);
        VnUnlockSetCallsForTest(&m_unlock);
        GmCtlItemImageSetCallsForTest(&m_image);
        GmGoldSetCallsForTest(&m_gold);
    }
    // Withdraws the tables before the members holding them die. A benchmark must destroy its page
    // by hand before this: the scope is declared after the frame system, so it ends first.
    ~UbScope() {
        GmGoldSetCallsForTest(nullptr);
        GmCtlItemImageSetCallsForTest(nullptr);
        VnUnlockSetCallsForTest(nullptr);
        VnSetCallsForTest(nullptr);
    }

private:
    VnCalls m_calls;
    VnUnlockCalls m_unlock;
    GmCtlItemImageCalls m_image;
    GmGoldCalls m_gold;
};

void BM_VnCraftEntriesRefresh(benchmark::State& state) {
    CBenchArtArchive art("UnlockBench");
    CBenchFrameSystem system;
    UbScope scope;
    uint32_t offers[UB_OFFERS];
    for (uint32_t i = 0; i < UB_OFFERS; ++i) offers[i] = 1 + i;
    const CharUiDialogueChoice record = {{3, 5, 0, 1}, 1.0f, UB_OFFERS, offers, nullptr, 0};
    // The page is made outside the timed loop and receives the record by address; the record and
    // the offers array both last until the function returns, after the page is gone.
    const uint32_t page = FrameCreate(0, 0, 1, VnCraftProc, (uintptr_t)&record, nullptr);
    FrameSetRect(page, {0, 0}, {800, 600});
    uint32_t step = 0;
    for (auto _ : state) {
        // One carried stack changes its size: every entry using its element is re-evaluated.
        const uint32_t material = step++ % UB_MATERIALS;
        // The line above has already advanced step, so material 0 first gets 1 + 1 % 30 = 2 and,
        // forty steps later, 1 + 41 % 30 = 12. A revisited stack therefore gets a different size
        // from its last one, and sizes stay within 1 to 30.
        s_ubQuantity[material] = 1 + step % 30;
        const uint32_t changed[1] = {UB_MATERIAL_FIRST + material};
        // Sent after the array is written, so a handler that asks itemQuantity gets the new size.
        FrameBroadcastMsg(UI_MSG_ITEM_106, (uintptr_t)changed, nullptr);
    }
    FrameDestroy(page);
    state.counters["entries"] = UB_OFFERS;
    state.counters["target_ms"] = 2;
}
BENCHMARK(BM_VnCraftEntriesRefresh)->Unit(benchmark::kMillisecond);

void BM_VnUnlockItemStock(benchmark::State& state) {
    CBenchArtArchive art("UnlockBench");
    CBenchFrameSystem system;
    UbScope scope;
    const VnServiceRecord record = {15, {}, 0, 0, nullptr};
    const uint32_t page = FrameCreate(0, 0, 1, VnUnlockItemProc, (uintptr_t)&record, nullptr);
    FrameSetRect(page, {0, 0}, {800, 600});
    uint32_t ids[UB_STOCK];
    for (uint32_t i = 0; i < UB_STOCK; ++i) ids[i] = 1 + i;
    const CharUiIntList stock = {15, UB_STOCK, ids};
    // The same full stock goes out on each pass, so passes after the first reach a page that has
    // already been sent it. Making the page is not timed.
    for (auto _ : state) FrameBroadcastMsg(UI_MSG_CHAR_0B8, (uintptr_t)&stock, nullptr);
    FrameDestroy(page);
    state.counters["items"] = UB_STOCK;
    state.counters["target_ms"] = 5;
}
BENCHMARK(BM_VnUnlockItemStock)->Unit(benchmark::kMillisecond);

void BM_VnCreditSummaryRebuild(benchmark::State& state) {
    CBenchFrameSystem system;
    UbScope scope;
    // Kept outside the loop, so later passes start with the array the previous one filled. No page
    // is made here; only the text is built.
    TArray<wchar> text;
    for (auto _ : state) {
        VnCreditSummaryText(VN_PURCHASE_TYPE_UPGRADE, &text);
        benchmark::DoNotOptimize(text.Ptr());
    }
    state.counters["target_us"] = 50;
}
BENCHMARK(BM_VnCreditSummaryRebuild)->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
