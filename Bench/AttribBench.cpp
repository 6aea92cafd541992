// AttribBench.cpp: the attribute list rebuilt for a character with two professions' attributes (12 rows with
// their level numbers, buttons and tooltips), as the professions-changed broadcast makes it, on the recording
// back end (target 1 ms). No peer: no standard component keeps the toolkit's frames.
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Vq/Ui/Game/Attributes/Attrib.h"
#include "Vq/Ui/Game/Attributes/AttribLocal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times how long an attribute list takes to rebuild and measure itself when fed from a fixed
// in-memory table instead of live character data. The benchmark fills s_records, installs a call
// table whose lookups read it, creates the list and gives it the agent. Each timed pass then
// broadcasts the rebuild message and measures the list. The row frames are counted after timing,
// so a list that came out wrong reports an error instead of a figure.
constexpr uint32_t ATTRIB_BENCH_AGENT = 7;
constexpr unsigned ATTRIB_BENCH_ROWS = 12;

// Shared by the captureless lambdas below, which hand out pointers into it; it must not grow or be
// cleared while a list may still hold one.
std::vector<ChCliAttribRecord> s_records;

// Starts from the default calls, so whatever is not replaced here keeps its default behaviour.
AttribCalls AttribBenchCalls() {
    AttribCalls calls = AttribDefaultCalls();
    calls.record = [](uint32_t agent, uint32_t attribute) -> const ChCliAttribRecord* {
        if (agent != ATTRIB_BENCH_AGENT) return nullptr;
        for (const ChCliAttribRecord& record : s_records)
            if ((uint32_t)record.attribId == attribute) return &record;
        return nullptr;
    };
    calls.enumerate = [](uint32_t agent, unsigned* iterator) -> const ChCliAttribRecord* {
        // The caller's iterator is the next index: 0 to 11 yield records, and at 12 it stays put
        // and the answer remains null.
        return agent == ATTRIB_BENCH_AGENT && *iterator < s_records.size() ? &s_records[(*iterator)++] : nullptr;
    };
    calls.points = [](uint32_t) { return 30; };
    calls.mapKind = [] { return 0u; };
    calls.pvpMode = [] { return 0u; };
    calls.missionFlags = [] { return 0u; };
    calls.nameText = [](uint32_t attribute) { return 1000 + attribute; };
    calls.descText = [](uint32_t attribute) { return 2000 + attribute; };
    return calls;
}

// Walks the sibling chain of the rows' parent frame; a list without that frame counts as 0 and so
// fails the final check.
unsigned AttribBenchRows(uint32_t list) {
    unsigned rows = 0;
    const uint32_t items = AttribListGetRows(list);
    for (uint32_t child = items ? FrameGetRelated(items, FRAME_REL_CHILD_FIRST, 0) : 0; child;
         child = FrameGetRelated(items, FRAME_REL_CHILD_NEXT, child))
        ++rows;
    return rows;
}

void BM_AttribListRebuild(benchmark::State& state) {
    // The buttons' art is absent, as before its download.
    CBenchArtArchive archive("AttribBench");
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    s_records.clear();
    // Attribute ids run 0, 4, ... 44. With 12 rows the modulo never wraps: the last record is {44,
    // 11, 12, 11, 12}.
    for (unsigned i = 0; i < ATTRIB_BENCH_ROWS; ++i)
        s_records.push_back({(int32_t)(i * 4), (int32_t)(i % 13), (int32_t)(i % 13) + 1, (int32_t)i, (int32_t)i + 1});
    const AttribCalls calls = AttribBenchCalls();
    AttribSetCallsForTest(&calls);
    const uint32_t list = FrameCreate(0, 0x300, 1, AttribListProc, 0, nullptr);
    FrameSetRect(list, {0, 0}, {280, 600});
    FrameSendMsg(list, ATTRIB_LIST_MSG_SET_AGENT, ATTRIB_BENCH_AGENT, nullptr);
    for (auto _ : state) {
        const uint32_t agent = ATTRIB_BENCH_AGENT;
        // Passes the address of the agent id, whereas the set-agent message above takes the id
        // itself.
        FrameBroadcastMsg(ATTRIB_UI_MSG_REBUILD, (uintptr_t)&agent, nullptr);
        MathVec2 size = {0, 0};
        FrameMeasure(&size, list, {280, 0});
        benchmark::DoNotOptimize(size);
    }
    // Counted while the list still exists; the error is raised only after the cleanup, so a
    // failure leaves no frame or test calls behind.
    const unsigned rows = AttribBenchRows(list);
    FrameDestroy(list);
    // Reset after the list is destroyed and before the local call table goes out of scope.
    AttribSetCallsForTest(nullptr);
    if (rows != ATTRIB_BENCH_ROWS) state.SkipWithError("the list does not hold the character's 12 attributes");
    state.counters["target_us"] = 1000;
}
BENCHMARK(BM_AttribListRebuild)->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
