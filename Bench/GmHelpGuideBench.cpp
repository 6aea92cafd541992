// GmHelpGuideBench.cpp: the help guide's search address for a text of 256 characters (UrlBuildSearch: UTF-16 to
// UTF-8, then URL-encoded) beside libcurl's curl_easy_escape of the same UTF-8 text (both decode back to the
// text: a space is "+" in ours and "%20" in curl's); the damage monitor's frame with 10 hits (merges, new rows
// and replacements of the oldest; target 10 us); and the performance display's per-frame sample of the five
// sound counters into its graph (target 2 us).
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Base/Rtl/Handle.h"
#include "Base/Services/Url.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/Gr.h"
#include "Vq/Ui/Game/GmDmgMonitor.h"
#include "Vq/Ui/Game/GmPerf.h"

#include <curl/curl.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr unsigned GM_HELP_BENCH_CHARS = 256;
const char GM_HELP_BENCH_WIKI[] = "https://wiki.site.test";

// 256 characters: words, digits, punctuation that must be escaped, and accented letters (two UTF-8 bytes).
std::u16string GmHelpBenchText() {
    const std::u16string piece = u"Sword & Shield: 12 strikes (fast) +3%, d\u00e9j\u00e0 vu? ";
    std::u16string text;
    while (text.size() < GM_HELP_BENCH_CHARS) text += piece;
    text.resize(GM_HELP_BENCH_CHARS);
    return text;
}

std::string GmHelpBenchUtf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | c >> 6);
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xE0 | c >> 12);
            out += (char)(0x80 | (c >> 6 & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Decodes "%XX" and "+" (a space).
std::string GmHelpBenchDecode(const std::string& encoded) {
    std::string out;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '+') {
            out += ' ';
        } else if (encoded[i] == '%' && i + 2 < encoded.size()) {
            out += (char)std::stoi(encoded.substr(i + 1, 2), nullptr, 16);
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

// The decoded text of an escaped text, a partial escape at its end (the address's page part is cut at 255
// characters) left out.
std::string GmHelpBenchDecodeCut(std::string encoded) {
    const size_t percent = encoded.rfind('%');
    if (percent != std::string::npos && percent + 3 > encoded.size()) encoded.resize(percent);
    return GmHelpBenchDecode(encoded);
}

void BM_UrlBuildSearch(benchmark::State& state) {
    UrlSetSite(URL_SITE_WIKI, GM_HELP_BENCH_WIKI);
    UrlSetLanguage(0);
    const std::u16string text = GmHelpBenchText();
    char url[4096];
    for (auto _ : state) {
        UrlBuildSearch(text.c_str(), sizeof(url), url);
        benchmark::DoNotOptimize(url);
    }
    // The same answer as curl's as far as the address keeps it: a leading part of the text.
    const std::string built = url;
    const size_t at = built.find("search=");
    const std::string decoded = at == std::string::npos ? "" : GmHelpBenchDecodeCut(built.substr(at + 7));
    const std::string utf8 = GmHelpBenchUtf8(text);
    if (decoded.size() < 64 || utf8.compare(0, decoded.size(), decoded) != 0)
        state.SkipWithError("the search address does not decode to the text");
}

void BM_CurlEasyEscape(benchmark::State& state) {
    CURL* curl = curl_easy_init();
    const std::string text = GmHelpBenchUtf8(GmHelpBenchText());
    std::string escaped;
    for (auto _ : state) {
        char* out = curl_easy_escape(curl, text.c_str(), (int)text.size());
        benchmark::DoNotOptimize(out);
        escaped.assign(out);
        curl_free(out);
    }
    curl_easy_cleanup(curl);
    if (GmHelpBenchDecode(escaped) != text) state.SkipWithError("curl's escape does not decode to the text");
}

// The monitor's icons are plain frames: the skill pictures need the art archive, which a benchmark lacks.
const GmDmgMonitorCalls GM_DMG_BENCH_CALLS = {
    [](uint32_t) {},
    [](uint32_t) { return 0u; },
    [] { return false; },
    []() -> HFrameImageList { return nullptr; },
    [](HFrameImageList) {},
    [](uint32_t row, HFrameImageList, unsigned, uint32_t) {
        return FrameCreate(row, 0x100, GM_DMG_ROW_CHILD_ICON, nullptr, 0, nullptr);
    },
};

void BM_GmDmgMonitorTenHits(benchmark::State& state) {
    const uint32_t skills = (uint32_t)state.range(0);
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    GmDmgMonitorSetCallsForTest(&GM_DMG_BENCH_CALLS);
    const uint32_t monitor = FrameCreate(0, 0, 15, GmDmgMonitorProc, 0, nullptr);
    const float h = GmDmgMonitorRowHeight(monitor);
    const FrameMsgLayout layout = {300, 6.5f * h, {0, 0, 300, 6.5f * h}};
    FrameMsgSend(FrameFromId(monitor), FRAME_MSG_LAYOUT, (uintptr_t)&layout, nullptr);
    uint32_t next = 0;
    for (auto _ : state) {
        // Ten hits over the skills: with 2, merges into the rows; with 9, rows replaced (6 rows of room).
        for (unsigned i = 0; i < 10; ++i) {
            const GmDmgRecord record = {25, 100 + next++ % skills};
            FrameSendMsg(monitor, GM_DMG_MSG_DAMAGE, (uintptr_t)&record, nullptr);
        }
    }
    if (!FrameGetChild(FrameGetChild(monitor, GM_DMG_CHILD_LIST), 0)) state.SkipWithError("no row was made");
    FrameDestroy(monitor);
    GmDmgMonitorSetCallsForTest(nullptr);
    state.counters["target_us"] = 10;
}

// What a display does at every rendered frame: the five counters read and added to the shared graph. (The
// display itself needs the event context's timer, which a benchmark thread has none of.)
void BM_GmPerfFrameSample(benchmark::State& state) {
    DdiRecordInstall();
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
    if (!device) return state.SkipWithError("no device on the recording back end");
    CBenchFrameSystem system(device);
    // The samples go to the current device, as in the game loop.
    GrDeviceSetCurrent(device);
    static const wchar* const s_names[GM_PERF_SERIES] = {u"Sounds", u"Streams", u"Scripts", u"Memory",
                                                        u"Cache Misses"};
    static const uint32_t s_colours[GM_PERF_SERIES] = {0xFF00FF00, 0xFFFFFF40, 0xFF8080FF, 0xFFFF0000, 0xFFFF00FF};
    const GrPerfRange range = {0, 100};
    const HGrPerfGraph graph = GrPerfGraphCreate(u"Sounds", GM_PERF_SERIES, s_names, s_colours, &range, 0, nullptr);
    if (!graph) state.SkipWithError("no graph");
    float values[GM_PERF_SERIES];
    unsigned frames = 0;
    for (auto _ : state) {
        GmPerfSample(values);
        GrPerfGraphAddSample(graph, values);
        benchmark::DoNotOptimize(values);
        if (++frames % 1024 == 0) {
            state.PauseTiming();
            GrDeviceFlush(device); // the frame's end, which hands the samples on
            DdiRecordClearCalls();
            state.ResumeTiming();
        }
    }
    HandleClose(graph);
    state.counters["target_us"] = 2;
}

BENCHMARK(BM_UrlBuildSearch);
BENCHMARK(BM_CurlEasyEscape);
BENCHMARK(BM_GmDmgMonitorTenHits)->Arg(2)->Arg(9);
BENCHMARK(BM_GmPerfFrameSample);

const BenchPair s_gmHelpBenchPairs[] = {
    {"BM_UrlBuildSearch", "BM_CurlEasyEscape"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_gmHelpBenchPairs)
