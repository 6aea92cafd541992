// BookBench.cpp: the book reader's hot paths on the recording back end, which no standard component does (each
// figure stands beside its target): one time step of the page-turning book while a sheet curls over the
// resting one (both sheets laid out and shaded; target 20 us), and the table of contents of an 18-page book
// filled into its two halves (target 1 ms).
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Game/Book/Bk.h"
#include "Vq/Ui/Game/Book/BkBook.h"
#include "Vq/Ui/Game/Book/BkLocal.h"
#include "Vq/Ui/Game/Book/BkToc.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t BK_BENCH_BOOK_ITEM = 11, BK_BENCH_PAGES = 18;

// An 18-page book with every other page in it, each page's item carried.
BkCalls BkBenchCalls() {
    BkCalls calls = BkDefaultCalls();
    calls.itemBook = [](uint32_t item) { return item == BK_BENCH_BOOK_ITEM ? 2u : BK_BOOK_NONE; };
    calls.itemBookPages = [](uint32_t) { return 0x15555u; };
    calls.itemKind = [](uint32_t item, uint32_t* kind) {
        *kind = item;
        return true;
    };
    calls.findItemOfKind = [](uint32_t kind, uint32_t previous) { return previous ? 0u : kind; };
    calls.pageTexts = [](uint32_t, uint32_t, const wchar* texts[BK_PAGE_TEXTS]) {
        for (unsigned i = 0; i < BK_PAGE_TEXTS; ++i) texts[i] = nullptr;
    };
    calls.itemName = [](uint32_t) -> const wchar* { return nullptr; };
    calls.bookRecord = [](uint32_t book, BkBookRecord* out) {
        *out = {};
        out->book = book;
        out->bookType = 0;
        out->tocText = BK_NO_TEXT;
        out->pageRecords = BK_BENCH_PAGES;
        for (uint32_t i = 0; i < BK_BENCH_PAGES; ++i) out->pages[i] = {1000 + i, i, BK_PAGE_FLAG_REMOVABLE, 0};
        return true;
    };
    calls.playCharacterSound = [](uint32_t) {};
    calls.playUiSound = [](uint32_t) {};
    calls.missionMap = [] { return 0u; };
    calls.registerCloseKeys = [](uint32_t) {};
    return calls;
}

// The book window with the book open under a host frame; returns the window.
uint32_t BkBenchOpen(uint32_t host) {
    const uint32_t window = FrameCreate(host, 0x20, 10, BkMainProc, 0, nullptr);
    FrameSetRect(window, {0, 0}, {512, 450});
    const uint32_t record[2] = {BK_BENCH_BOOK_ITEM, 0};
    FrameSendMsg(window, BK_MSG_OPEN, (uintptr_t)record, nullptr);
    return window;
}

void BM_BkTurnerStep(benchmark::State& state) {
    CBenchArtArchive art("BookBench");
    CBenchFrameSystem system;
    const BkCalls calls = BkBenchCalls();
    BkSetCallsForTest(&calls);
    const uint32_t host = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
    FrameSetRect(host, {0, 0}, {1280, 720});
    const uint32_t window = BkBenchOpen(host);
    const uint32_t content = FrameGetChild(window, BK_CHILD_CONTENT);
    const uint32_t sheet = FrameGetChild(content, BK_BOOK_CHILD_SHEET0);
    const FrameMsgTimeStep step = {0.004f, 0.004f};
    uint32_t page = 3, curled = 0;
    for (auto _ : state) {
        const BkTurner* turner = BkBookGetState(content).turner;
        if (turner->pageFront == turner->pageTarget) {
            // Why: a new turn whenever the last one settled, so that every step curls a sheet.
            state.PauseTiming();
            FrameNotify(sheet, BK_SHEET_NOTIFY_TOC_GOTO, page, 0);
            page = page == 3 ? 1 : 3;
            state.ResumeTiming();
        }
        FrameMsgSend(FrameFromId(content), FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr);
        curled += BkBookGetState(content).turner->pageInMotion >= 0;
    }
    if (!curled) state.SkipWithError("no sheet curled");
    FrameDestroy(host);
    state.counters["target_us"] = 20;
    BkSetCallsForTest(nullptr);
}
BENCHMARK(BM_BkTurnerStep)->Unit(benchmark::kMicrosecond);

void BM_BkContentsFill(benchmark::State& state) {
    CBenchArtArchive art("BookBench");
    CBenchFrameSystem system;
    const BkCalls calls = BkBenchCalls();
    BkSetCallsForTest(&calls);
    const uint32_t host = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
    FrameSetRect(host, {0, 0}, {1280, 720});
    BkBenchOpen(host);
    const uint32_t left = FrameCreate(host, 0, 2, BkTocProc, 0, nullptr);
    const uint32_t right = FrameCreate(host, 0, 3, BkTocProc, 0, nullptr);
    const BkTocRange leftRange = {1, 10, 0}, rightRange = {10, 19, 1};
    uint32_t listed = 0;
    for (auto _ : state) {
        FrameSendMsg(left, BK_TOC_MSG_FILL, (uintptr_t)&leftRange, nullptr);
        FrameSendMsg(right, BK_TOC_MSG_FILL, (uintptr_t)&rightRange, nullptr);
        uint32_t last = 0;
        FrameSendMsg(BkTocGetList(right), CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, BK_BENCH_PAGES, &last);
        listed += last != 0;
    }
    if (listed != state.iterations()) state.SkipWithError("the right half did not list page 18");
    FrameDestroy(host);
    state.counters["pages"] = BK_BENCH_PAGES;
    state.counters["target_ms"] = 1;
    BkSetCallsForTest(nullptr);
}
BENCHMARK(BM_BkContentsFill)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
