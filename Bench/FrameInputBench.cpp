// FrameInputBench.cpp: operating-system input records turned into queued events, and an input event's
// dispatch (the input state that follows it, then 1, 8 or 34 handlers). No standard peer keeps the input
// state, checks the records and queues them, so the figures stand alone beside their targets.
//
// The translation runs over 1,000,000 records per iteration (moves, key presses and releases, button
// presses and releases, wheel turns and touches, in a fixed mix); "ns_per_record" is the figure to hold
// to "target_ns".
#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Prop.h"
#include "Bench/BenchRatio.h"
#include "Engine/Event/EventLocal.h"
#include "Platform/Clock/PlatClock.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr unsigned RECORDS = 1000000;

// The mix a player's hands make: mostly moves, with the presses and releases between them.
std::vector<OsMsg> MakeRecords() {
    std::vector<OsMsg> records;
    records.reserve(RECORDS);
    for (unsigned i = 0; records.size() < RECORDS; ++i) {
        const int32_t x = (int32_t)(i * 7 % 1024), y = (int32_t)(i * 13 % 768);
        switch (i % 16) {
        case 3:
            records.push_back({OS_MSG_KEY_DOWN, 0, 0, 65 + i % 26, 0, nullptr});
            break;
        case 4:
            records.push_back({OS_MSG_KEY_UP, 0, 0, 65 + (i - 1) % 26, 0x4000, nullptr});
            break;
        case 7:
            records.push_back({OS_MSG_MOUSE_DOWN, x, y, 0, 0, nullptr});
            break;
        case 9:
            records.push_back({OS_MSG_MOUSE_UP, x, y, 0, 0, nullptr});
            break;
        case 11:
            records.push_back({OS_MSG_MOUSE_WHEEL, x, y, 120, 0, nullptr});
            break;
        case 13:
            records.push_back({OS_MSG_TOUCH_DOWN, x, y, 1, 0, nullptr});
            break;
        case 14:
            records.push_back({OS_MSG_TOUCH_UP, x, y, 1, 0, nullptr});
            break;
        default:
            records.push_back({OS_MSG_MOUSE_MOVE, x, y, 0, 0, nullptr});
            break;
        }
    }
    return records;
}

const std::vector<OsMsg>& Records() {
    static const std::vector<OsMsg> s_records = MakeRecords();
    return s_records;
}

void Drain(EventContext* context) {
    CEvtQueueReader reader(context->postQueue);
    EvtQueueRecord record;
    while (reader.Next(&record)) benchmark::DoNotOptimize(record.data);
}

// A context driven by hand, outside the worker pool.
void NoIdle(FExeIdleProc) {}
void NoQuit() {}
void NoSleep(unsigned) {}
uint64_t Counter() {
    return PlatClockCounter() / 1000;
}
EventContext* s_context = nullptr;
void Started(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
}

EventContext* StartContext() {
    static const EvtHooks hooks = {NoIdle, NoIdle, NoQuit, NoSleep, Counter};
    EvtTestReset();
    EvtTestSetHooks(&hooks);
    EventContextCreate(Started, 0, nullptr, nullptr);
    EventScheduler(ExeGetMs(), 1);
    return s_context;
}

void EndContext() {
    PropContextSet(nullptr);
    EventPostQuit();
    EventScheduler(ExeGetMs(), 1);
    EvtTestSetHooks(nullptr);
    EvtTestReset();
    EvtOsTestReset();
}

// ---- Records into events ----

void BM_OsMsgToEvent(benchmark::State& state) {
    const std::vector<OsMsg>& records = Records();
    EventContext* context = StartContext();
    EvtOsDispatchMsg(OsMsg{OS_MSG_SIZE, 1024, 768, 0, 0, nullptr}, context);
    for (auto _ : state) {
        for (const OsMsg& msg : records) EvtOsDispatchMsg(msg, context);
        state.PauseTiming();
        Drain(context);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * RECORDS);
    state.counters["ns_per_record"] = benchmark::Counter(
        (double)state.iterations() * RECORDS, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["target_ns"] = 50;
    EndContext();
}

BENCHMARK(BM_OsMsgToEvent)->Unit(benchmark::kMillisecond);

// ---- Dispatch of an input event ----

unsigned s_calls = 0;
void Count(const EventHdr*, const void*) {
    ++s_calls;
}

void BM_InputEventDispatch(benchmark::State& state) {
    EventContext* context = StartContext();
    PropContextSet(context->property);
    for (int64_t i = 0; i < state.range(0); ++i) EventRegisterHandler(EVENT_MOUSE_MOVE, Count, 0);
    EventMouseData move = {};
    move.button = EVENT_NO_BUTTON;
    move.x = 0.5f;
    move.y = 0.25f;
    const EvtQueueRecord record = {EVENT_MOUSE_MOVE, sizeof(move), &move, true};
    for (auto _ : state) EvtHandleRecord(context, record, 0);
    benchmark::DoNotOptimize(s_calls);
    state.SetItemsProcessed(state.iterations());
    EndContext();
}

BENCHMARK(BM_InputEventDispatch)->Arg(1)->Arg(8)->Arg(34);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
