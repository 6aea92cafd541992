// GrPerf.cpp: the core's running counters with the frame records of about the last second, and the
// performance graphs that the back ends draw in their overlay.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrPerfLocal.h"

#include <cstring>

namespace {

// Keeps running totals in s_counter and snapshots them once per frame into a ring, so that a
// figure for a period is the difference of two snapshots. The add functions touch only the totals;
// GrPerfFrameStep closes a frame and trims the window, and GrPerfGetCounter compares totals and
// snapshots. EnsureStarted supplies the baseline snapshot these two need. The graphs are
// independent of the counters: reference-counted objects whose samples travel to the back end as
// queued commands and whose labels it fetches by id.
constexpr uint32_t GR_PERF_GRAPH_KEY = HANDLE_KEY('g', 'r', 'p', 'g');
constexpr uint32_t WINDOW_MS = 1000;
// The toggle states share one uint32_t, m_toggles.
constexpr unsigned MAX_TOGGLES = 32;

// The counters are totals up to tick, not the amounts of one frame.
struct FrameRecord {
    uint32_t counter[GR_COUNTERS];
    uint32_t tick;
};

// The frame records, oldest first, in a ring that only grows: the steady state allocates nothing. The
// game thread's.
uint32_t s_counter[GR_COUNTERS];
TArray<FrameRecord> s_ring;
unsigned s_first;
unsigned s_count;

// Index 0 is the oldest record and s_count - 1 the newest. With 64 slots and s_first 62, index 3
// lands in slot 65 % 64 = 1. The ring must not be empty, or the modulo divides by zero.
FrameRecord& Record(unsigned index) {
    return s_ring[(s_first + index) % s_ring.Count()];
}

void Append(const FrameRecord& record) {
    // Also true at the very first append, when both are 0; capacity then goes 0, 64, 128 and so
    // on.
    if (s_count == s_ring.Count()) {
        // Full: unwrap into a larger ring.
        TArray<FrameRecord> grown;
        grown.SetCount(s_count ? s_count * 2 : 64);
        // Record still wraps by the old size here, so the copy must come before s_ring is
        // replaced. Oldest goes to slot 0, which is why s_first is reset afterwards.
        for (unsigned i = 0; i < s_count; ++i) grown[i] = Record(i);
        s_ring = static_cast<TArray<FrameRecord>&&>(grown);
        s_first = 0;
    }
    Record(s_count++) = record;
}

void EnsureStarted() {
    if (s_count) return;
    // The baseline is zero rather than a copy of s_counter, so amounts added before the first
    // frame step count towards that first frame.
    FrameRecord start = {};
    start.tick = TimeGetMs();
    Append(start);
}

uint32_t Diff(const FrameRecord& newer, const FrameRecord& older, unsigned counter) {
    // Unsigned subtraction stays right when a total wraps once: 5 - 0xFFFFFFFE is 7.
    return newer.counter[counter] - older.counter[counter];
}

} // namespace

void GrPerfAdd(unsigned counter, uint32_t value) {
    if (!(counter < GR_COUNTERS)) ASSERT_TEXT("counter < GR_COUNTERS");
    s_counter[counter] += value;
}

void GrPerfAddCounter(unsigned counter, uint32_t value) {
    // Takes just the counters listed, where GrPerfAdd takes any; GR_COUNTER_FRAMES is refused
    // here.
    switch (counter) {
    case GR_COUNTER_DRAW_CALLS:
    case GR_COUNTER_MATERIALS:
    case GR_COUNTER_MATERIAL_PASSES:
    case GR_COUNTER_VERTICES_HARDWARE_TRANSFORM:
    case GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM:
    case GR_COUNTER_VIDMEM_RESOURCES:
    case GR_COUNTER_VIDMEM_TOTAL:
        s_counter[counter] += value;
        return;
    default:
        ASSERT_TEXT(
            "counter == GR_COUNTER_DRAW_CALLS || counter == GR_COUNTER_MATERIALS || "
            "counter == GR_COUNTER_MATERIAL_PASSES || counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM || "
            "counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM || counter == GR_COUNTER_VIDMEM_RESOURCES || "
            "counter == GR_COUNTER_VIDMEM_TOTAL");
    }
}

uint32_t GrPerfGetCounter(unsigned counter, unsigned period) {
    if (!(counter < GR_COUNTERS)) ASSERT_TEXT("counter < GR_COUNTERS");
    if (!(period < GR_PERIODS)) ASSERT_TEXT("period < GR_PERIODS");
    EnsureStarted();
    const FrameRecord& newest = Record(s_count - 1);
    const FrameRecord& oldest = Record(0);
    switch (period) {
    case 0: {
        const uint32_t frames = Diff(newest, oldest, GR_COUNTER_FRAMES);
        // Right after a reset only the baseline exists, so newest and oldest are the same record
        // and the average asserts until a frame has been stepped.
        if (!frames) ASSERT_TEXT("frames");
        // Adding half the divisor rounds to nearest: 10 over 4 frames is (10 + 2) / 4 = 3, and 9
        // gives 2.
        return (Diff(newest, oldest, counter) + frames / 2) / frames;
    }
    case 1:
        // What has been added since the last frame step, the unfinished frame.
        return s_counter[counter] - newest.counter[counter];
    case 2:
        // The last finished frame; the baseline alone has no predecessor, hence 0.
        return s_count > 1 ? Diff(newest, Record(s_count - 2), counter) : 0;
    case 3:
        return Diff(newest, oldest, counter);
    case 4:
        // The total as of the last frame step, without the unfinished frame's amounts.
        return newest.counter[counter];
    default:
        ASSERT_NO_CASE(period);
    }
}

void GrPerfFrameStep() {
    EnsureStarted();
    s_counter[GR_COUNTER_FRAMES] += 1;
    // Holds only if nothing else advances the frame counter; adding to it through GrPerfAdd would
    // trip this at the next step.
    if (s_counter[GR_COUNTER_FRAMES] != Record(s_count - 1).counter[GR_COUNTER_FRAMES] + 1)
        ASSERT_TEXT("counter[GR_COUNTER_FRAMES] == m_frameList.Tail()->counter[GR_COUNTER_FRAMES] + 1");
    FrameRecord record;
    memcpy(record.counter, s_counter, sizeof(s_counter));
    record.tick = TimeGetMs();
    Append(record);
    // The window keeps the last record at least a second older than the newest one.
    while (s_count > 1 && (int32_t)(record.tick - Record(1).tick) >= (int32_t)WINDOW_MS) {
        // Testing Record(1) keeps one record beyond the window. With ticks 0, 400, 1000 and 1450,
        // 1450 - 400 = 1050 drops tick 0, then 1450 - 1000 = 450 stops, leaving 400 as oldest. The
        // signed difference survives a wrap of the tick.
        s_first = (s_first + 1) % s_ring.Count();
        --s_count;
    }
}

void GrPerfReset() {
    memset(s_counter, 0, sizeof(s_counter));
    // The ring's storage is kept for reuse. The count must be 0 before EnsureStarted, which
    // otherwise returns without adding a new baseline.
    s_first = s_count = 0;
    EnsureStarted();
}

// ---- Graphs -------------------------------------------------------------------------------------------

class CGrPerfGraph : public CDdiObject {
public:
    CGrPerfGraph() : CDdiObject(DDI_PERF_GRAPH) {}
    // The graph owns StrDup copies of its title and names, so callers may free theirs after
    // creation.
    ~CGrPerfGraph() override {
        MemFree(m_title);
        for (unsigned i = 0; i < m_seriesNames.Count(); ++i) MemFree(m_seriesNames[i]);
        for (unsigned i = 0; i < m_toggleNames.Count(); ++i) MemFree(m_toggleNames[i]);
    }

    wchar* m_title = nullptr;
    TArray<wchar*> m_seriesNames;
    TArray<uint32_t> m_seriesColors;
    GrPerfRange m_range = {};
    TArray<wchar*> m_toggleNames;
    uint32_t m_toggles = 0xFFFFFFFF;
    // One float per series, sized at creation and not resized afterwards, because queued commands
    // hold its address.
    TArray<float> m_sample;
};

CGrPerfGraph* GrPerfGraphCreateObject(const wchar* title, unsigned seriesCount,
                                      const wchar* const* seriesNames, const uint32_t* seriesColors,
                                      const GrPerfRange* range, unsigned toggleCount,
                                      const wchar* const* toggleNames) {
    ASSERT(title);
    ASSERT(seriesCount);
    if (!seriesNames) ASSERT_TEXT("seriesName");
    if (!seriesColors) ASSERT_TEXT("seriesColor");
    if (!(toggleCount <= MAX_TOGGLES)) ASSERT_TEXT("toggleCount <= 32");
    ASSERT(range && (toggleNames || !toggleCount));
    CGrPerfGraph* graph = new CGrPerfGraph;
    graph->m_title = StrDup(title);
    for (unsigned i = 0; i < seriesCount; ++i) graph->m_seriesNames.Add(StrDup(seriesNames[i]));
    graph->m_seriesColors.Assign(seriesColors, seriesCount);
    graph->m_range = *range;
    for (unsigned i = 0; i < toggleCount; ++i) graph->m_toggleNames.Add(StrDup(toggleNames[i]));
    graph->m_sample.SetCount(seriesCount);
    memset(graph->m_sample.Ptr(), 0, graph->m_sample.Bytes());
    // This reference belongs to the caller, who gives it back with GrPerfGraphRelease.
    graph->IncRef();
    return graph;
}

void GrPerfGraphRelease(CGrPerfGraph* graph) {
    if (graph) graph->DecRef();
}

void GrPerfGraphAddSampleObject(CGrPerfGraph* graph, const float* values, uint32_t contextId) {
    ASSERT(graph && values);
    // values must hold one float per series; the previous sample is overwritten in place.
    memcpy(graph->m_sample.Ptr(), values, graph->m_sample.Bytes());
    // Why: the sample goes by address, not copied; it stays unchanged until the flush reads it.
    DdiCmdUpdatePerfGraph* cmd =
        (DdiCmdUpdatePerfGraph*)GrDeviceAllocCommandById(contextId, 2, sizeof(DdiCmdUpdatePerfGraph));
    cmd->type = DDI_CMD_UPDATE_PERF_GRAPH;
    cmd->graphId = graph->m_id;
    cmd->values = DdiAddrOf(graph->m_sample.Ptr());
}

HGrPerfGraph GrPerfGraphCreate(const wchar* title, unsigned seriesCount, const wchar* const* seriesNames,
                               const uint32_t* seriesColors, const GrPerfRange* range, unsigned toggleCount,
                               const wchar* const* toggleNames) {
    CGrPerfGraph* graph = GrPerfGraphCreateObject(title, seriesCount, seriesNames, seriesColors, range,
                                                  toggleCount, toggleNames);
    HGrPerfGraph handle =
        HandleCast<HGrPerfGraph>(HandleCreate(graph, "HGrPerfGraph", GR_PERF_GRAPH_KEY, nullptr, nullptr));
    // The handle keeps the graph alive from here on, so the creation reference is dropped.
    graph->DecRef();
    return handle;
}

void GrPerfGraphAddSample(HGrPerfGraph handle, const float* values) {
    // The sample is queued on the current device, so one must be set.
    CIGrDevice* device = GrDeviceGetCurrentObject();
    if (!device) ASSERT_TEXT("ptr");
    GrPerfGraphAddSampleObject(
        static_cast<CGrPerfGraph*>(DdiObjectFromHandle(handle, GR_PERF_GRAPH_KEY, DDI_PERF_GRAPH)), values,
        device->m_id);
}

void DdiPerfGraphGetData(uint32_t graphId, const wchar** title, uint32_t* seriesCount,
                         const wchar* const** seriesNames, const uint32_t** seriesColors,
                         const GrPerfRange** range, uint32_t* toggleCount, const wchar* const** toggleNames,
                         uint32_t* toggles) {
    // Why: the overlay may still hold the id of a graph that is gone; it then draws nothing.
    if (!DdiIdIsValid(DDI_PERF_GRAPH, graphId)) {
        *seriesCount = 0;
        *toggleCount = 0;
        // Only the two counts are written for a missing graph; the caller must check them before
        // using the other outputs.
        return;
    }
    // The pointers handed out refer to the graph's own storage and last only as long as it does.
    const CGrPerfGraph* graph = static_cast<CGrPerfGraph*>(DdiIdGet(DDI_PERF_GRAPH, graphId));
    *title = graph->m_title;
    *seriesCount = graph->m_seriesNames.Count();
    *seriesNames = graph->m_seriesNames.Ptr();
    *seriesColors = graph->m_seriesColors.Ptr();
    *range = &graph->m_range;
    *toggleCount = graph->m_toggleNames.Count();
    *toggleNames = graph->m_toggleNames.Ptr();
    *toggles = graph->m_toggles;
}

void DdiPerfGraphSetToggles(uint32_t graphId, uint32_t toggles) {
    // A late change for a graph already gone is ignored; otherwise the whole set is replaced, not
    // merged.
    if (!DdiIdIsValid(DDI_PERF_GRAPH, graphId)) return;
    static_cast<CGrPerfGraph*>(DdiIdGet(DDI_PERF_GRAPH, graphId))->m_toggles = toggles;
}
