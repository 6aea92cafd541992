// EventBench.cpp: the event loop's frame pacing on the worker pool beside a plain sleep_until loop, posting
// and draining records beside a std::deque under a mutex (a producer thread, and the same thread), and
// dispatch to 1, 8 and 34 handlers.
//
// The pacing benchmarks run ten seconds per frame-rate limit (at 60 fps a shorter run has too few periods
// for a 99th percentile); "--pacing_seconds=20" runs them for 20 s each, a smoke run for 1 s.
// Their time is the 99th percentile of the deviation of a frame's period from the target, so the ratio
// compares pacing precision; the counters give the mean period, its error, and the pacing thread's CPU.
#include "Base/Os/Win32/Exe/ExeLocal.h"
#include "Base/Rtl/Prop.h"
#include "Bench/BenchRatio.h"
#include "Engine/Event/EventLocal.h"
#include "Platform/Clock/PlatClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <time.h>

namespace {

unsigned s_pacingSeconds = 10;

uint64_t NowUs() {
    return PlatClockCounter() / 1000; // the counter counts nanoseconds
}

uint64_t ThreadCpuUs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000;
}

// Frame starts of one run and the pacing thread's CPU time over them.
struct PacingRun {
    std::vector<uint64_t> startsUs;
    uint64_t cpuFirstUs = 0;
    uint64_t cpuLastUs = 0;
    unsigned frames = 0;
};

void Report(benchmark::State& state, const PacingRun& run, double targetUs) {
    std::vector<double> deviations;
    unsigned late = 0;
    for (size_t i = 1; i < run.startsUs.size(); ++i) {
        const double period = (double)(run.startsUs[i] - run.startsUs[i - 1]);
        deviations.push_back(std::fabs(period - targetUs));
        late += period > targetUs + 250;
    }
    std::sort(deviations.begin(), deviations.end());
    const double p99 = deviations.empty() ? 0 : deviations[deviations.size() * 99 / 100];
    const double spanUs = (double)(run.startsUs.back() - run.startsUs.front());
    const double meanUs = spanUs / (double)(run.startsUs.size() - 1);
    state.SetIterationTime(p99 / 1e6);
    state.counters["target_us"] = targetUs;
    state.counters["mean_us"] = meanUs;
    state.counters["mean_err_pct"] = 100.0 * (meanUs - targetUs) / targetUs;
    state.counters["p99_dev_us"] = p99;
    state.counters["cpu_pct"] = 100.0 * (double)(run.cpuLastUs - run.cpuFirstUs) / spanUs;
    state.counters["frames"] = (double)run.startsUs.size();
    state.counters["late_pct"] = 100.0 * late / (double)deviations.size(); // periods over 250 us long
}

// ---- Frame pacing ----

PacingRun* s_run = nullptr;

void PacedFrame(const EventHdr*, const void*) {
    PacingRun& run = *s_run;
    run.startsUs.push_back(NowUs());
    if (run.startsUs.size() == 1) run.cpuFirstUs = ThreadCpuUs();
    if (run.startsUs.size() == run.frames) {
        run.cpuLastUs = ThreadCpuUs();
        EventContextQuit();
    }
}

void BM_EventPacing(benchmark::State& state) {
    const unsigned limit = (unsigned)state.range(0);
    for (auto _ : state) {
        PacingRun run;
        run.frames = limit * s_pacingSeconds + 1;
        run.startsUs.reserve(run.frames);
        s_run = &run;
        EvtTestReset();
        EventSetFrameRateLimit(limit);
        EventContextCreate(
            [](const EventHdr*, const void*) { EventRegisterHandler(EVENT_TIME_STEP, PacedFrame, 0); }, 0,
            nullptr, nullptr);
        ExeRun(); // until the context quit after its last frame
        s_api.shutdown(EXE_WAIT_INFINITE);
        Report(state, run, 1e6 / limit);
    }
}

// The peer: a thread that sleeps until each frame's start, the usual way to pace a loop.
void BM_SleepUntilPacing(benchmark::State& state) {
    const unsigned limit = (unsigned)state.range(0);
    for (auto _ : state) {
        PacingRun run;
        run.frames = limit * s_pacingSeconds + 1;
        run.startsUs.reserve(run.frames);
        std::thread thread([&run, limit] {
            const auto period = std::chrono::nanoseconds(1000000000 / limit);
            auto next = std::chrono::steady_clock::now();
            run.cpuFirstUs = ThreadCpuUs();
            for (unsigned frame = 0; frame < run.frames; ++frame) {
                std::this_thread::sleep_until(next);
                run.startsUs.push_back(NowUs());
                next += period;
            }
            run.cpuLastUs = ThreadCpuUs();
        });
        thread.join();
        Report(state, run, 1e6 / limit);
    }
}

BENCHMARK(BM_EventPacing)
    ->Arg(60)
    ->Arg(144)
    ->Arg(400)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SleepUntilPacing)
    ->Arg(60)
    ->Arg(144)
    ->Arg(400)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// ---- Post and drain ----

constexpr unsigned RECORDS = 100000; // records posted per iteration by the producer thread
constexpr unsigned RECORD_BYTES = 64;
constexpr unsigned DRAIN_EVERY = 2000; // records; the consumer drains once this many more were posted, as
                                       // a pass drains its queue once a frame

// A producer thread that posts RECORDS records each time it is released, and tells how far it got.
class CProducer {
public:
    template <class F>
    explicit CProducer(F post)
        : m_thread([this, post] {
              for (;;) {
                  m_go.wait(0);
                  if (m_go.load() == 2) return;
                  m_go.store(0);
                  uint8_t record[RECORD_BYTES] = {};
                  for (uint32_t i = 0; i < RECORDS;) {
                      memcpy(record, &i, sizeof(i));
                      post(record);
                      if (++i % DRAIN_EVERY == 0 || i == RECORDS)
                          m_posted.store(i, std::memory_order_release);
                  }
              }
          }) {}
    ~CProducer() {
        m_go.store(2);
        m_go.notify_one();
        m_thread.join();
    }
    void Release() {
        m_posted.store(0);
        m_go.store(1);
        m_go.notify_one();
    }
    // Spins until the producer posted at least count records (or all of them).
    void WaitFor(unsigned count) {
        if (count > RECORDS) count = RECORDS;
        while (m_posted.load(std::memory_order_acquire) < count) {
        }
    }

private:
    // Why: on lines of their own, so that the consumer's spinning does not slow the producer's lock.
    alignas(64) std::atomic<int> m_go{0};
    alignas(64) std::atomic<unsigned> m_posted{0};
    alignas(64) std::thread m_thread;
};

void BM_EventPostDrain(benchmark::State& state) {
    CEvtQueue queue;
    CProducer producer([&queue](const uint8_t* record) { queue.Post(1, 2, record, RECORD_BYTES); });
    uint64_t sum = 0;
    for (auto _ : state) {
        producer.Release();
        for (unsigned read = 0; read < RECORDS;) {
            producer.WaitFor(read + DRAIN_EVERY);
            CEvtQueueReader reader(queue);
            EvtQueueRecord record;
            while (reader.Next(&record)) {
                sum += static_cast<const uint8_t*>(record.data)[sizeof(EventPostHead)];
                ++read;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * RECORDS);
}

void BM_DequeMutexPostDrain(benchmark::State& state) {
    typedef std::array<uint8_t, sizeof(EventPostHead) + RECORD_BYTES> Record;
    std::mutex lock;
    std::deque<Record> records;
    CProducer producer([&](const uint8_t* data) {
        Record record;
        const EventPostHead head = {2, 1, RECORD_BYTES};
        memcpy(record.data(), &head, sizeof(head));
        memcpy(record.data() + sizeof(head), data, RECORD_BYTES);
        std::lock_guard<std::mutex> guard(lock);
        records.push_back(record);
    });
    uint64_t sum = 0;
    std::deque<Record> taken;
    for (auto _ : state) {
        producer.Release();
        for (unsigned read = 0; read < RECORDS;) {
            producer.WaitFor(read + DRAIN_EVERY);
            // Like the queue's reader: everything in one step under the lock, then read without it.
            {
                std::lock_guard<std::mutex> guard(lock);
                taken.swap(records);
            }
            for (const Record& record : taken) {
                sum += record[sizeof(EventPostHead)];
                ++read;
            }
            taken.clear();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * RECORDS);
}

BENCHMARK(BM_EventPostDrain)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DequeMutexPostDrain)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same with the producer on the consumer's thread: the queue's own cost, without cache lines crossing
// between cores.
void BM_EventPostDrainSameThread(benchmark::State& state) {
    CEvtQueue queue;
    uint8_t data[RECORD_BYTES] = {};
    uint64_t sum = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < RECORDS; ++i) {
            memcpy(data, &i, sizeof(i));
            queue.Post(1, 2, data, RECORD_BYTES);
        }
        CEvtQueueReader reader(queue);
        EvtQueueRecord record;
        while (reader.Next(&record)) sum += static_cast<const uint8_t*>(record.data)[sizeof(EventPostHead)];
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * RECORDS);
}
void BM_DequeMutexPostDrainSameThread(benchmark::State& state) {
    typedef std::array<uint8_t, sizeof(EventPostHead) + RECORD_BYTES> Record;
    std::mutex lock;
    std::deque<Record> records;
    std::deque<Record> taken;
    uint8_t data[RECORD_BYTES] = {};
    uint64_t sum = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < RECORDS; ++i) {
            memcpy(data, &i, sizeof(i));
            Record record;
            const EventPostHead head = {2, 1, RECORD_BYTES};
            memcpy(record.data(), &head, sizeof(head));
            memcpy(record.data() + sizeof(head), data, RECORD_BYTES);
            std::lock_guard<std::mutex> guard(lock);
            records.push_back(record);
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            taken.swap(records);
        }
        for (const Record& record : taken) sum += record[sizeof(EventPostHead)];
        taken.clear();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * RECORDS);
}

BENCHMARK(BM_EventPostDrainSameThread)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DequeMutexPostDrainSameThread)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- Dispatch ----

unsigned s_calls = 0;
void Count(const EventHdr*, const void*) {
    ++s_calls;
}

void NoIdle(FExeIdleProc) {}
void NoQuit() {}
void NoSleep(unsigned) {}
uint64_t Counter() {
    return NowUs();
}
EventContext* s_context = nullptr;
void Started(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
}

void BM_EventDispatch(benchmark::State& state) {
    // A context driven by hand, outside the pool.
    static const EvtHooks hooks = {NoIdle, NoIdle, NoQuit, NoSleep, Counter};
    EvtTestReset();
    EvtTestSetHooks(&hooks);
    EventContextCreate(Started, 0, nullptr, nullptr);
    EventScheduler(ExeGetMs(), 1);
    PropContextSet(s_context->property);
    for (int64_t i = 0; i < state.range(0); ++i) EventRegisterHandler(EVENT_POSTED, Count, 0);
    for (auto _ : state) EvtDispatch(s_context, EVENT_MODE_LIVE_SOURCE, EVENT_POSTED, 0, nullptr, nullptr);
    benchmark::DoNotOptimize(s_calls);
    state.SetItemsProcessed(state.iterations());
    PropContextSet(nullptr);
    EventPostQuit();
    EventScheduler(ExeGetMs(), 1);
    EvtTestSetHooks(nullptr);
    EvtTestReset();
}

BENCHMARK(BM_EventDispatch)->Arg(1)->Arg(8)->Arg(34);

const BenchPair s_pairs[] = {
    {"BM_EventPacing/60/iterations:1/manual_time", "BM_SleepUntilPacing/60/iterations:1/manual_time"},
    {"BM_EventPacing/144/iterations:1/manual_time", "BM_SleepUntilPacing/144/iterations:1/manual_time"},
    {"BM_EventPacing/400/iterations:1/manual_time", "BM_SleepUntilPacing/400/iterations:1/manual_time"},
    {"BM_EventPostDrain/real_time", "BM_DequeMutexPostDrain/real_time"},
    {"BM_EventPostDrainSameThread/real_time", "BM_DequeMutexPostDrainSameThread/real_time"},
};

} // namespace

int main(int argc, char** argv) {
    if (BenchSmoke()) s_pacingSeconds = 1;
    // Our own flag, taken out before the benchmark library sees the arguments.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (!strncmp(argv[i], "--pacing_seconds=", 17)) {
            s_pacingSeconds = (unsigned)atoi(argv[i] + 17);
            if (!s_pacingSeconds) s_pacingSeconds = 1;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argv[kept] = nullptr;
    return BenchMainWithRatios(kept, argv, s_pairs, sizeof(s_pairs) / sizeof(s_pairs[0]));
}
