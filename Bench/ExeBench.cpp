// ExeBench.cpp: queued calls through the worker pool beside a plain mutex and condition-variable queue, and
// timer churn beside std::priority_queue of the same records.
#include "Base/Os/Win32/Exe/ExeLocal.h"
#include "Bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <queue>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr unsigned WORKERS = 4;
constexpr unsigned BURST = 10000; // calls posted per iteration before waiting for the last one

// ---- Queued calls ----

// Counts the calls of one iteration; the last one wakes the poster.
struct CallDone {
    std::atomic<uint32_t> left{0};
};

void CountDown(void* param) {
    CallDone* done = (CallDone*)param;
    if (done->left.fetch_sub(1, std::memory_order_acq_rel) == 1) done->left.notify_one();
}

void WaitForZero(CallDone& done) {
    for (uint32_t left = done.left.load(std::memory_order_acquire); left;
         left = done.left.load(std::memory_order_acquire))
        done.left.wait(left, std::memory_order_acquire);
}

void BM_ExeQueueCall(benchmark::State& state) {
    ExeTestSetProcessorCount(WORKERS / 2);
    ExeInitialize();
    CallDone done;
    for (auto _ : state) {
        done.left.store(BURST);
        for (unsigned i = 0; i < BURST; ++i) ExeQueueCall(CountDown, &done);
        WaitForZero(done);
    }
    state.SetItemsProcessed(state.iterations() * BURST);
    s_api.shutdown(EXE_WAIT_INFINITE);
}

// The peer: a deque of calls under one mutex, taken by four threads waiting on a condition variable.
class CPlainQueue {
public:
    CPlainQueue() {
        for (unsigned i = 0; i < WORKERS; ++i) m_threads.emplace_back([this] { Work(); });
    }
    ~CPlainQueue() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads) thread.join();
    }
    void Post(FExeCallProc proc, void* param) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_calls.push_back({proc, param});
        }
        m_wake.notify_one();
    }

private:
    struct Call {
        FExeCallProc proc;
        void* param;
    };
    void Work() {
        for (;;) {
            Call call;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                m_wake.wait(guard, [this] { return m_stop || !m_calls.empty(); });
                if (m_calls.empty()) return;
                call = m_calls.front();
                m_calls.pop_front();
            }
            call.proc(call.param);
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Call> m_calls;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

void BM_MutexCondQueue(benchmark::State& state) {
    CPlainQueue queue;
    CallDone done;
    for (auto _ : state) {
        done.left.store(BURST);
        for (unsigned i = 0; i < BURST; ++i) queue.Post(CountDown, &done);
        WaitForZero(done);
    }
    state.SetItemsProcessed(state.iterations() * BURST);
}

BENCHMARK(BM_ExeQueueCall)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MutexCondQueue)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- Timer churn ----

constexpr unsigned TIMERS = 100000;

// Delays far beyond the run, so that nothing comes due: the same pseudo-random values for both sides.
const std::vector<int32_t>& Delays() {
    static const std::vector<int32_t> delays = [] {
        std::mt19937 random(11);
        std::uniform_int_distribution<int32_t> delay(10000000, 20000000);
        std::vector<int32_t> values(2 * TIMERS);
        for (int32_t& value : values) value = delay(random);
        return values;
    }();
    return delays;
}

int32_t NeverDue(void*) {
    return -1;
}

void BM_ExeTimerChurn(benchmark::State& state) {
    const std::vector<int32_t>& delays = Delays();
    std::vector<HExeTimer> timers(TIMERS);
    for (auto _ : state) {
        for (unsigned i = 0; i < TIMERS; ++i)
            ExeTimerCreate(&timers[i], NeverDue, delays[i], nullptr, nullptr);
        for (unsigned i = 0; i < TIMERS; ++i) ExeTimerSet(timers[i], delays[TIMERS + i], 0);
        for (unsigned i = 0; i < TIMERS; ++i) ExeTimerDelete(timers[i], 0);
        ExeTimerTestSync(); // the timer thread takes them out of the heap and frees them
    }
    state.SetItemsProcessed(state.iterations() * TIMERS);
}

// The peer holds the same records and reschedules by pushing a newer entry; stale and deleted entries are
// dropped when they surface, and whatever is left is drained at the end.
struct PeerTimer {
    uint32_t due;
    uint32_t generation; // of the entry that is current
    uint32_t entries;    // entries in the queue that point here
    bool deleted;
    FExeTimerProc proc;
    void* param;
    PropContext* context;
};
struct PeerEntry {
    uint32_t due;
    uint32_t generation;
    PeerTimer* timer;
};
struct PeerLater {
    bool operator()(const PeerEntry& a, const PeerEntry& b) const { return (int32_t)(a.due - b.due) > 0; }
};

void BM_StdPriorityQueueChurn(benchmark::State& state) {
    const std::vector<int32_t>& delays = Delays();
    std::vector<PeerTimer*> timers(TIMERS);
    std::mutex lock; // the same single lock per call as the timers take
    for (auto _ : state) {
        std::priority_queue<PeerEntry, std::vector<PeerEntry>, PeerLater> queue;
        const uint32_t now = ExeGetMs();
        for (unsigned i = 0; i < TIMERS; ++i) {
            PeerTimer* timer =
                new PeerTimer{now + (uint32_t)delays[i], 0, 1, false, NeverDue, nullptr, nullptr};
            std::lock_guard<std::mutex> guard(lock);
            timers[i] = timer;
            queue.push({timer->due, 0, timer});
        }
        for (unsigned i = 0; i < TIMERS; ++i) {
            std::lock_guard<std::mutex> guard(lock);
            PeerTimer* timer = timers[i];
            timer->due = ExeGetMs() + (uint32_t)delays[TIMERS + i];
            ++timer->entries;
            queue.push({timer->due, ++timer->generation, timer});
        }
        for (unsigned i = 0; i < TIMERS; ++i) {
            std::lock_guard<std::mutex> guard(lock);
            timers[i]->deleted = true;
        }
        std::lock_guard<std::mutex> guard(lock);
        while (!queue.empty()) {
            const PeerEntry entry = queue.top();
            queue.pop();
            if (!--entry.timer->entries && entry.timer->deleted) delete entry.timer;
        }
    }
    state.SetItemsProcessed(state.iterations() * TIMERS);
}

BENCHMARK(BM_ExeTimerChurn)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdPriorityQueueChurn)->UseRealTime()->Unit(benchmark::kMillisecond);

const BenchPair s_pairs[] = {
    {"BM_ExeQueueCall/real_time", "BM_MutexCondQueue/real_time"},
    {"BM_ExeTimerChurn/real_time", "BM_StdPriorityQueueChurn/real_time"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
