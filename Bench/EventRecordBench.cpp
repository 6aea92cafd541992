// EventRecordBench.cpp: recording an event beside appending the same bytes to a std::vector (target: 20 ns),
// and parsing and replaying a recording (checked, queued and dispatched; target: 300 MB/s), whose figure
// stands alone: no standard peer checks, queues and dispatches the records.
#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Prop.h"
#include "Bench/BenchRatio.h"
#include "Engine/Event/EventLocal.h"
#include "Platform/Gamepad/PlatGamepadFake.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>
#include <vector>

namespace {

// The mix of a frame with input: time step, a mouse move, a key pressed and released, a posted record of
// 64 bytes, render and its result.
struct Sample {
    unsigned id;
    unsigned bytes;
};
const Sample MIX[] = {{EVENT_TIME_STEP, 4},    {EVENT_MOUSE_MOVE, 24}, {EVENT_KEY_DOWN, 12},
                      {EVENT_KEY_UP, 12},      {EVENT_POSTED, 76},     {EVENT_RENDER, 4},
                      {EVENT_RENDER_RESULT, 8}};
constexpr unsigned MIX_COUNT = sizeof(MIX) / sizeof(MIX[0]);
// Events recorded before the recording starts over (about 600 KB), so that memory stays bounded.
constexpr unsigned ROUND = 1 << 15;

// Why: freed, the recording's memory would go back to the system and come back as fresh pages, whose first
// touch (a page fault, tens of microseconds on a busy virtual machine) would be most of what is measured.
// With the heap keeping what it frees mapped, both sides append into memory mapped once.
void KeepHeapMapped() {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

// Data for each sample that the replay's checks accept.
void SampleData(unsigned id, uint8_t* data) {
    memset(data, 0, 128);
    const uint32_t sixteen = 16, key = 'A', posted[3] = {9, 5, 64};
    const float half = 0.5f;
    const uint32_t noButton = EVENT_NO_BUTTON;
    switch (id) {
    case EVENT_TIME_STEP:
    case EVENT_RENDER:
        memcpy(data, &sixteen, 4);
        break;
    case EVENT_MOUSE_MOVE:
        memcpy(data, &noButton, 4);
        memcpy(data + 8, &half, 4);
        memcpy(data + 12, &half, 4);
        break;
    case EVENT_KEY_DOWN:
    case EVENT_KEY_UP:
        memcpy(data, &key, 4);
        break;
    case EVENT_POSTED:
        memcpy(data, posted, sizeof(posted));
        break;
    default:
        break;
    }
}

void BM_RecordEvent(benchmark::State& state) {
    KeepHeapMapped();
    EventContext* context = new EventContext;
    context->recordFilename[0] = u'x';
    EvtRecordStart(context, 0xFFFFFFFF);
    uint8_t data[MIX_COUNT][128];
    for (unsigned i = 0; i < MIX_COUNT; ++i) SampleData(MIX[i].id, data[i]);
    unsigned n = 0;
    for (auto _ : state) {
        const Sample& sample = MIX[n % MIX_COUNT];
        EvtRecord(context, sample.id, sample.bytes, data[n % MIX_COUNT], true);
        if (++n == ROUND) {
            state.PauseTiming();
            EvtRecordFree(context);
            EvtRecordStart(context, 0xFFFFFFFF);
            n = 0;
            state.ResumeTiming();
        }
    }
    EvtRecordFree(context);
    delete context;
    state.SetItemsProcessed(state.iterations());
    state.counters["target_ns"] = 20;
}
BENCHMARK(BM_RecordEvent);

void BM_RecordVector(benchmark::State& state) {
    KeepHeapMapped();
    std::vector<uint8_t> recording;
    uint8_t data[MIX_COUNT][128];
    for (unsigned i = 0; i < MIX_COUNT; ++i) SampleData(MIX[i].id, data[i]);
    unsigned n = 0;
    for (auto _ : state) {
        const Sample& sample = MIX[n % MIX_COUNT];
        recording.push_back((uint8_t)(sample.id | EVT_RECORD_SOURCE));
        if (s_recordSizes[sample.id] == EVT_RECORD_VAR) {
            recording.push_back((uint8_t)sample.bytes);
            recording.push_back((uint8_t)(sample.bytes >> 8));
        }
        recording.insert(recording.end(), data[n % MIX_COUNT], data[n % MIX_COUNT] + sample.bytes);
        if (++n == ROUND) {
            state.PauseTiming();
            recording = std::vector<uint8_t>();
            n = 0;
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(recording.data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordVector);

// 1,000 recorded frames of the mix, without header.
std::vector<uint8_t> Frames() {
    std::vector<uint8_t> records;
    uint8_t data[128];
    for (unsigned frame = 0; frame < 1000; ++frame) {
        for (const Sample& sample : MIX) {
            SampleData(sample.id, data);
            records.push_back((uint8_t)(sample.id | EVT_RECORD_SOURCE));
            if (s_recordSizes[sample.id] == EVT_RECORD_VAR) {
                records.push_back((uint8_t)sample.bytes);
                records.push_back((uint8_t)(sample.bytes >> 8));
            }
            records.insert(records.end(), data, data + sample.bytes);
        }
    }
    return records;
}

unsigned s_dispatched = 0;
void CountHandler(const EventHdr*, const void*) {
    ++s_dispatched;
}

EventContext* s_context = nullptr;
void StartHandler(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
    EventSetPlaybackUnpaced();
    for (unsigned id : {1u, 2u, 26u, 27u, 32u, 36u}) EventRegisterHandler(id, CountHandler, 0);
}

// Read from memory, parsed, checked, queued and replayed: one recorded frame per replay step, as the passes
// do (without their polling of the system).
void BM_ReplayParse(benchmark::State& state) {
    // Why: every pass polls the gamepads; the figure must not depend on what is plugged in.
    static CPlatGamepadFake noGamepads;
    PlatGamepadSetFake(&noGamepads);
    EvtTestSetHooks(EvtTestWindowlessHooks());
    std::vector<uint8_t> start = {'r', 't', 'v', 'e'};
    const uint32_t build = ExeGetBuildNumber();
    for (unsigned i = 0; i < 4; ++i) start.push_back((uint8_t)(build >> (8 * i)));
    start.insert(start.end(), {EVENT_START | EVT_RECORD_SOURCE, 16, 0, 0, 0, 0, 0, 0, 0, 0xD0, 1, 0xE8, 3, 0,
                               0, 0, 0, 0, 0});
    s_context = nullptr; // the benchmark runs several times; each run replays into a context of its own
    EvtContextCreatePlayback(StartHandler, EvtReaderCreateMemory(start.data(), (unsigned)start.size()));
    for (unsigned pass = 0; pass < 3 && !s_context; ++pass) EventScheduler(ExeGetMs(), 1);
    if (!s_context) {
        state.SkipWithError("the replay did not start");
        return;
    }
    EventContext* context = s_context;
    std::vector<uint8_t> recording(start.begin(), start.begin() + EVT_RECORD_HEADER_BYTES);
    const std::vector<uint8_t> records = Frames();
    recording.insert(recording.end(), records.begin(), records.end());
    for (auto _ : state) {
        // As a pass replays: a reader over the recording feeds the queue, one recorded frame per step.
        PropContextSet(context->property);
        EventPlaybackFile* reader = EvtReaderCreateMemory(recording.data(), (unsigned)recording.size());
        EvtReaderAttach(reader, context);
        context->reader = reader;
        while (context->reader || !context->streamQueue.IsEmpty()) EvtReplay(context);
        PropContextSet(nullptr);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)records.size());
    state.counters["target_MBps"] = 300;
    EventPostQuit();
    for (unsigned pass = 0; pass < 4 && EvtTestContextCount(); ++pass) EventScheduler(ExeGetMs(), 1);
    EvtTestSetHooks(nullptr);
    EvtTestReset();
    PropContextSet(nullptr);
    PlatGamepadSetFake(nullptr);
}
BENCHMARK(BM_ReplayParse);

const BenchPair PAIRS[] = {
    {"BM_RecordEvent", "BM_RecordVector"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
