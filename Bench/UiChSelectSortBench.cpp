// UiChSelectSortBench.cpp: the character select list's name order of 254 characters beside libstdc++'s
// std::stable_sort ordering the same items by the same rule (both start from the same shuffled copy, and
// their orders are checked equal), the list's whole build from 254 entries with summaries in the saved slot
// order and in the summary order, and the select screen's whole rebuild of 254 characters over the frame
// toolkit on the recording back end: the list, 254 slots handed to the parent and the selector, the
// selection and its info panel (target: 2 ms; no standard component builds this screen, so no peer).
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Net/Cli/GcLocal.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Char/UiChSelect.h"
#include "Vq/Ui/Char/UiChSelectList.h"
#include "Vq/Ui/Char/UiChSummary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// 254 characters with names of 3 to 19 letters (a few sharing a long prefix), PvP and campaign summaries,
// some outdated; the list holds them shuffled; the saved order is a shuffle of the slots.
struct UiChSortBenchData {
    std::vector<GcCharacterEntry> entries;
    std::unique_ptr<UiChSelectList> shuffled = std::make_unique<UiChSelectList>();
    std::vector<wchar> order;

    UiChSortBenchData() {
        std::mt19937 random(29);
        UiChSummary summary;
        for (unsigned i = 0; i < UI_CH_SELECT_MAX_SLOTS; ++i) {
            GcCharacterEntry entry = {};
            const unsigned letters = 3 + random() % 17;
            const unsigned shared = i % 5 == 0 ? std::min(letters, 8u) : 0;
            for (unsigned k = 0; k < letters; ++k)
                entry.name[k] = k < shared ? (wchar)(u'A' + k) : (wchar)(u'a' + random() % 26);
            memset(entry.id, (int)i, sizeof(entry.id));
            summary.Init();
            summary.pvp = random() % 3 == 0;
            summary.level = random() % 21;
            TArray<uint8_t> bytes;
            summary.Write(&bytes);
            entry.summaryBytes = bytes.Count();
            memcpy(entry.summary, bytes.Ptr(), bytes.Count());
            if (random() % 10 == 0) entry.summary[0] = 7; // outdated
            entries.push_back(entry);
        }
        UiChSelectListClear(shuffled.get());
        for (const GcCharacterEntry& entry : entries) UiChSelectListAppend(shuffled.get(), entry);
        std::vector<uint8_t> slots(UI_CH_SELECT_MAX_SLOTS);
        for (unsigned i = 0; i < slots.size(); ++i) slots[i] = (uint8_t)(i + 1);
        std::shuffle(slots.begin(), slots.end(), random);
        order.assign(UI_CH_SELECT_ORDER_CHARS, 0);
        for (unsigned i = 0; i < slots.size(); ++i) order[i / 2] |= (wchar)(i % 2 ? slots[i] << 8 : slots[i]);
    }
};

UiChSortBenchData& UiChSortBench() {
    static UiChSortBenchData s_data;
    return s_data;
}

bool UiChSortBenchBefore(const UiChSelectItem& a, const UiChSelectItem& b) {
    for (unsigned i = 0; i < UI_CH_SELECT_NAME_CHARS; ++i) {
        if (a.entry.name[i] != b.entry.name[i]) return (uint16_t)a.entry.name[i] < (uint16_t)b.entry.name[i];
        if (!a.entry.name[i]) return false;
    }
    return false;
}

// Both sorts give the same order, or the program stops.
void UiChSortBenchCheck() {
    UiChSortBenchData& data = UiChSortBench();
    auto ours = std::make_unique<UiChSelectList>(*data.shuffled);
    auto peer = std::make_unique<UiChSelectList>(*data.shuffled);
    UiChSelectListSortByName(ours.get());
    std::stable_sort(peer->items, peer->items + peer->count, UiChSortBenchBefore);
    if (memcmp(ours->items, peer->items, ours->count * sizeof(UiChSelectItem))) abort();
}

void BM_UiChSelectNameSort(benchmark::State& state) {
    UiChSortBenchCheck();
    UiChSortBenchData& data = UiChSortBench();
    auto list = std::make_unique<UiChSelectList>();
    for (auto _ : state) {
        *list = *data.shuffled;
        UiChSelectListSortByName(list.get());
        benchmark::DoNotOptimize(list->items[0].entry.name[0]);
    }
}
BENCHMARK(BM_UiChSelectNameSort);

void BM_StdStableSortNames(benchmark::State& state) {
    UiChSortBenchCheck();
    UiChSortBenchData& data = UiChSortBench();
    auto list = std::make_unique<UiChSelectList>();
    for (auto _ : state) {
        *list = *data.shuffled;
        std::stable_sort(list->items, list->items + list->count, UiChSortBenchBefore);
        benchmark::DoNotOptimize(list->items[0].entry.name[0]);
    }
}
BENCHMARK(BM_StdStableSortNames);

// The whole build of the list from the account's entries: mode 0 (the saved order) and 2 (every summary
// read).
void BM_UiChSelectRebuild(benchmark::State& state) {
    UiChSortBenchData& data = UiChSortBench();
    auto list = std::make_unique<UiChSelectList>();
    wchar rewrite[UI_CH_SELECT_ORDER_CHARS];
    for (auto _ : state) {
        const bool rewritten =
            UiChSelectListBuild(list.get(), data.entries.data(), (unsigned)data.entries.size(),
                                UI_CH_SELECT_MAX_SLOTS, (int32_t)state.range(0), data.order.data(), rewrite);
        if (rewritten) abort(); // the saved order is whole and valid
        benchmark::DoNotOptimize(list->items[0].slot);
    }
}
BENCHMARK(BM_UiChSelectRebuild)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

unsigned s_uiChSortBenchSlots = 0;

// The pregame scene's stand-in: counts the slots the screen hands it.
int32_t UiChSortBenchParentProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)msg;
        if (note.notifyId == CHAR_SELECT_NOTIFY_LIST_RESET) s_uiChSortBenchSlots = 0;
        if (note.notifyId == CHAR_SELECT_NOTIFY_SLOT_ADDED) ++s_uiChSortBenchSlots;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Record 36 (a character entry changed) makes the screen rebuild with its sort mode.
void BM_UiCharSelectRebuild(benchmark::State& state) {
    UiChSortBenchData& data = UiChSortBench();
    CBenchArtArchive archive{"UiChSelectSortBench"}; // empty: where the preference store keeps its local copy
    CBenchFrameSystem system;
    // The store without broadcasts, timers or playback checks: the benchmark drives no event pass.
    static const PrefSeams s_seams = PrefQuietSeams();
    PrefResetForTest();
    PrefSetSeams(&s_seams);
    PrInitialize();
    PrSetEnum(PREF_ENUM_CHAR_SORT_ORDER, (int32_t)state.range(0));
    PrSetString(PREF_STRING_SLOT_ORDER, data.order.data());
    for (const GcCharacterEntry& entry : data.entries) *GcCharacterFindOrAdd(entry.name) = entry;
    const uint32_t features[] = {(uint32_t)(UI_CH_SELECT_MAX_SLOTS - 2) << 16 | UI_CH_SELECT_UNLOCK_SLOTS};
    GcLoginOnRightsUpdate(0, 0, features, 1);
    GcLoginSetCurrent(data.entries[0].name, data.entries[0].id);
    const uint32_t parent = FrameCreate(0, 0, 5, UiChSortBenchParentProc, 0, nullptr);
    FrameCreate(parent, UI_CH_SELECT_STYLE, UI_CH_SELECT_CHILD_CODE, UiCharSelectProc, 0, nullptr);
    const uint32_t result = 0;
    const FrameMsgPosted posted = {UI_CH_SELECT_REC_CHARACTER_UPDATE, 0, sizeof(result), &result};
    for (auto _ : state) {
        s_uiChSortBenchSlots = 0;
        // As the toolkit hands a posted record to its subscribers.
        FrameMsgBroadcast(FRAME_MSG_POSTED, (uintptr_t)&posted, nullptr);
        if (s_uiChSortBenchSlots != UI_CH_SELECT_MAX_SLOTS) return state.SkipWithError("a slot went missing");
    }
    state.counters["target_us"] = 2000;
    GcLoginShutdown();
    PrefResetForTest();
    PrefSetSeams(nullptr);
}
BENCHMARK(BM_UiCharSelectRebuild)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

const BenchPair UI_CH_SORT_BENCH_PAIRS[] = {{"BM_UiChSelectNameSort", "BM_StdStableSortNames"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(UI_CH_SORT_BENCH_PAIRS)
