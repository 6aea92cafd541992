// StClockBench.cpp: one update of the HUD clock (the locale's clock flags, the time, the coded text when the
// minute changed) beside glibc's localtime_r and strftime with "%H:%M" (target: at most 1.5 times the peer),
// both checked to show the same hour and minutes, and the clock making its text every time; and the download
// status's time step while nothing changes (no peer: no standard component steps a frame of the toolkit;
// target 1 us).
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Controls/DnStatLocal.h"
#include "Vq/Ui/Controls/StClock.h"

#include "Base/Os/Win32/OsTime.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Platform/Locale/PlatLocaleFake.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The clock's text for the hour and minutes strftime wrote ("HH:MM"), as the 24-hour two-digit form names it.
std::u16string StClockBenchExpected(const char* hhmm) {
    const std::u16string hour = {(char16_t)hhmm[0], (char16_t)hhmm[1]};
    const std::u16string minute = {(char16_t)hhmm[3], (char16_t)hhmm[4]};
    const bool afternoon = (hhmm[0] - '0') * 10 + (hhmm[1] - '0') >= 12;
    return TextFormat(100275, TEXT_PARAM_STR1, (const wchar*)hour.c_str(), TEXT_PARAM_STR1 + 1,
                      (const wchar*)minute.c_str(), TEXT_PARAM_SEGMENT1 + 2,
                      TextGet(afternoon ? 1633 : 1632));
}

// The same hour and minutes as the peer's at this moment (tried again should the minute turn in between).
bool StClockBenchSameAnswer() {
    PlatLocaleSetFakeTimeFormat("%H:%M:%S");
    bool same = false;
    for (int attempt = 0; attempt < 2 && !same; ++attempt) {
        const uint64_t now = TimeGetFileTime();
        const std::u16string ours = StClockText(1, now, 0, OsTimeGetClockFormat());
        const time_t seconds = (time_t)((now - 116444736000000000ull) / TIME_FILETIME_PER_SECOND);
        struct tm local;
        char text[16];
        localtime_r(&seconds, &local);
        strftime(text, sizeof(text), "%H:%M", &local);
        same = ours == StClockBenchExpected(text);
    }
    TextReleaseBuffers();
    PlatLocaleSetFakeTimeFormat(nullptr);
    return same;
}

// The clock's update as the frame runs it every second: the locale's flags, the time, and the text made
// again only when the minute (or the flags) changed.
void BM_StClockUpdate(benchmark::State& state) {
    CBenchFrameSystem system;
    if (!StClockBenchSameAnswer()) return state.SkipWithError("the clock's text differs from strftime's");
    StClockShown shown;
    for (auto _ : state) {
        const unsigned flags = OsTimeGetClockFormat();
        const wchar* text = StClockTextIfChanged(&shown, 1, TimeGetFileTime(), 0, flags);
        benchmark::DoNotOptimize(text);
        if (text) TextReleaseBuffers();
    }
    state.counters["target_ratio"] = 1.5;
}
BENCHMARK(BM_StClockUpdate);

// The same with the text made every time, as the peer formats every time.
void BM_StClockFormatEachTime(benchmark::State& state) {
    CBenchFrameSystem system;
    if (!StClockBenchSameAnswer()) return state.SkipWithError("the clock's text differs from strftime's");
    for (auto _ : state) {
        const unsigned flags = OsTimeGetClockFormat();
        const wchar* text = StClockText(1, TimeGetFileTime(), 0, flags);
        benchmark::DoNotOptimize(text);
        TextReleaseBuffers();
    }
}
BENCHMARK(BM_StClockFormatEachTime);

void BM_LocaltimeStrftime(benchmark::State& state) {
    for (auto _ : state) {
        const time_t now = time(nullptr);
        struct tm local;
        char text[16];
        localtime_r(&now, &local);
        const size_t written = strftime(text, sizeof(text), "%H:%M", &local);
        benchmark::DoNotOptimize(written);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_LocaltimeStrftime);

// A downloader with nothing outstanding and a connection already measured: the step changes nothing.
const DnStatCalls s_quietCalls = {
    [] { return (uint32_t)0; },
    [](uint32_t* bytes) {
        *bytes = 0;
        return (int32_t)0;
    },
    [](uint32_t, uint32_t) { abort(); },
    [] { abort(); },
    [](uint32_t* last, uint32_t* average) { *last = *average = 80; },
    [](uint8_t address[24]) { address[0] = 0; },
    [] { return (uint32_t)16; },
};

void BM_DnStatTimeStepQuiet(benchmark::State& state) {
    CBenchFrameSystem system;
    CBenchArtArchive archive{"StClockBench"}; // empty: the status's pictures are absent, as before a download
    DnStatTestSetCalls(&s_quietCalls);
    const uint32_t frame = FrameCreate(0, 0, 3, DnStatProc, 0, u"DnStat");
    const FrameMsgTimeStep step = {0.016f, 0.016f};
    // As the toolkit delivers the time step: a broadcast to its subscribers, this frame alone.
    for (auto _ : state) FrameMsgBroadcast(FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr);
    if (DnStatTestGetState(frame).shown) state.SkipWithError("the icon showed with nothing downloading");
    FrameDestroy(frame);
    DnStatTestSetCalls(nullptr);
    state.counters["target_us"] = 1;
}
BENCHMARK(BM_DnStatTimeStepQuiet);

const BenchPair s_pairs[] = {
    {"BM_StClockUpdate", "BM_LocaltimeStrftime"},
    {"BM_StClockFormatEachTime", "BM_LocaltimeStrftime"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
