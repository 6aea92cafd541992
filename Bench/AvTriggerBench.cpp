// AvTriggerBench.cpp: the agent view's trigger queue with 50,000 triggers on its float clock, created in a
// shuffled order and fired by advancing the clock in 100 steps, beside std::priority_queue holding the same
// fire times and calling the same callback; both must fire the triggers in the same order.
#include "Bench/BenchRatio.h"
#include "Vq/AgentView/AvTrigger.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <queue>
#include <random>
#include <vector>

namespace {

constexpr unsigned TRIGGER_BENCH_COUNT = 50000, TRIGGER_BENCH_STEPS = 100;
constexpr float TRIGGER_BENCH_SPAN = 10; // seconds over which the triggers are due

unsigned TriggerBenchCount() {
    return BenchSmoke() ? 1000 : TRIGGER_BENCH_COUNT;
}

// Distinct delays in a shuffled order, so the order of firing is defined.
const std::vector<float>& TriggerBenchDelays() {
    static const std::vector<float> s_delays = [] {
        const unsigned count = TriggerBenchCount();
        std::vector<float> delays(count);
        for (unsigned i = 0; i < count; ++i) delays[i] = TRIGGER_BENCH_SPAN * (float)(i + 1) / (float)count;
        std::shuffle(delays.begin(), delays.end(), std::mt19937(7));
        return delays;
    }();
    return s_delays;
}

// The order-sensitive sum of the data of the triggers fired.
uint64_t s_checksum = 0, s_fired = 0;
void TriggerBenchFire(uintptr_t data) {
    s_checksum = s_checksum * 1000003 + data;
    ++s_fired;
}
void TriggerBenchOurs(IAgentView::CTrigger* trigger) {
    TriggerBenchFire(trigger->m_data);
}

uint64_t s_oursChecksum = 0, s_peerChecksum = 0;

void BM_AvTriggerQueue(benchmark::State& state) {
    const std::vector<float>& delays = TriggerBenchDelays();
    for (auto _ : state) {
        s_checksum = s_fired = 0;
        AvTriggerResetClock();
        for (unsigned i = 0; i < delays.size(); ++i)
            AvTriggerCreate(50, delays[i], i, nullptr, TriggerBenchOurs);
        for (unsigned step = 0; step < TRIGGER_BENCH_STEPS; ++step)
            AvTriggerAdvance(TRIGGER_BENCH_SPAN / TRIGGER_BENCH_STEPS * 1.001);
        benchmark::DoNotOptimize(s_checksum);
    }
    s_oursChecksum = s_checksum;
    if (s_fired != delays.size() || AvTriggerQueueCount()) state.SkipWithError("not every trigger fired");
    AvTriggerShutdown();
}

struct PeerTrigger {
    float fireTime;
    uintptr_t data;
    void (*callback)(uintptr_t data);
    bool operator>(const PeerTrigger& other) const { return fireTime > other.fireTime; }
};

void BM_StdPriorityQueue(benchmark::State& state) {
    const std::vector<float>& delays = TriggerBenchDelays();
    for (auto _ : state) {
        s_checksum = s_fired = 0;
        std::priority_queue<PeerTrigger, std::vector<PeerTrigger>, std::greater<PeerTrigger>> queue;
        double clock = 0;
        for (unsigned i = 0; i < delays.size(); ++i)
            queue.push({(float)clock + delays[i], i, TriggerBenchFire});
        for (unsigned step = 0; step < TRIGGER_BENCH_STEPS; ++step) {
            clock += TRIGGER_BENCH_SPAN / TRIGGER_BENCH_STEPS * 1.001;
            const float now = (float)clock;
            while (!queue.empty() && queue.top().fireTime <= now) {
                const PeerTrigger top = queue.top();
                queue.pop();
                top.callback(top.data);
            }
        }
        benchmark::DoNotOptimize(s_checksum);
    }
    s_peerChecksum = s_checksum;
    if (s_fired != delays.size()) state.SkipWithError("not every trigger fired");
    if (s_oursChecksum && s_peerChecksum != s_oursChecksum) state.SkipWithError("the two fired in other orders");
}

BENCHMARK(BM_AvTriggerQueue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdPriorityQueue)->Unit(benchmark::kMillisecond);

constexpr BenchPair kPairs[] = {{"BM_AvTriggerQueue", "BM_StdPriorityQueue"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(kPairs)
