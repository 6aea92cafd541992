// TrnFlightBench.cpp: a camera flight over a generated 2,048 x 2,048-cell map on the recording device. Each
// frame moves the camera and runs one terrain update at budget level 0 (what a frame pays; p99 reported
// beside its target of 2 ms). No other component does this work ("no peer"); the same flight at the
// unlimited level is measured for scale only, without a ratio ("ours, for scale"). Then the jump update
// (the camera lands far away and the terrain makes the ground under it at once), and the time per budget
// unit of each kind of task, which should be alike if the units measure the work.
#include "Bench/BenchRatio.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnImport.h"
#include "Engine/Map/Terrain/TrnTask.h"
#include "Engine/Map/Terrain/TrnUpdate.h"
#include "Tools/Terrain/TwTerrain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr unsigned kDims = 2048;
constexpr float kCell = 96.0f, kSide = kCell * kDims;
constexpr unsigned kFrames = 3000;
constexpr float kStep = 40.0f; // world units a frame: a fast rider at 60 frames a second

const std::vector<uint8_t>& Bloated() {
    static const std::vector<uint8_t> s_bytes = [] {
        TwTerrain t = TwMakeTerrain(kDims, kDims, TwShape::Crater, -500);
        t.heights = TwGenerate(TwShape::Crater, kDims, kDims, -500, true);
        std::vector<uint8_t> out;
        TwWriteBloated(t, &out);
        return out;
    }();
    return s_bytes;
}

HGrDevice Device() {
    static const HGrDevice s_device = [] {
        DdiRecordInstall();
        return GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
    }();
    return s_device;
}

TrnTerrain* Load() {
    Device();
    const std::vector<uint8_t>& bytes = Bloated();
    MsProgress progress;
    const TrnImportContext context = {{0.0f, -kSide, kSide, 0.0f}, 0};
    return TrnImport(context, 0, (unsigned)bytes.size(), bytes.data(), nullptr, &progress);
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The camera's point at frame i: a diagonal across the crater, low over the ground.
MathVec3 At(unsigned i) {
    const float s = 0.2f * kSide + kStep * (float)i * 0.7071f;
    return {s, -s, -2000.0f};
}

void Settle(TrnTerrain* t) {
    for (unsigned i = 0; i < 1000 && t->taskMgr.count; ++i) TrnUpdate(t, 5000000);
}

// arg: the budget level.
void BM_TrnFlight(benchmark::State& state) {
    const unsigned level = (unsigned)state.range(0);
    std::vector<double> frames;
    for (auto _ : state) {
        state.PauseTiming();
        TrnTerrain* t = Load();
        if (!t) {
            state.SkipWithError("import failed");
            return;
        }
        TrnSetBudget(t, level);
        TrnSetCamera(t, At(0), {0.7071f, -0.7071f, 0}, 0);
        Settle(t);
        state.ResumeTiming();
        for (unsigned i = 1; i < kFrames; ++i) {
            TrnSetCamera(t, At(i), {0.7071f, -0.7071f, 0}, 0);
            const auto start = std::chrono::steady_clock::now();
            TrnUpdate(t, 0);
            frames.push_back(Ms(std::chrono::steady_clock::now() - start));
        }
        state.PauseTiming();
        TrnFree(t);
        state.ResumeTiming();
    }
    std::sort(frames.begin(), frames.end());
    state.counters["p50ms"] = frames[frames.size() / 2];
    state.counters["p99ms"] = frames[frames.size() * 99 / 100];
    state.counters["maxms"] = frames.back();
    if (level == 0) state.counters["target_p99ms"] = 2;
    state.SetLabel(level == 0 ? "no peer" : "ours, for scale");
}
BENCHMARK(BM_TrnFlight)->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// The jump: the camera lands a third of the map away and one update makes the ground under it.
void BM_TrnJumpUpdate(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TrnTerrain* t = Load();
        TrnSetBudget(t, 0);
        TrnSetCamera(t, At(0), {1, 0, 0}, 0);
        Settle(t);
        const MathVec3 far = {0.6f * kSide, -0.6f * kSide, -2000.0f};
        const auto start = std::chrono::steady_clock::now();
        TrnSetCamera(t, far, {1, 0, 0}, 1);
        total += Ms(std::chrono::steady_clock::now() - start);
        TrnFree(t);
        state.ResumeTiming();
    }
    state.counters["jumpms"] = total / (double)state.iterations();
}
BENCHMARK(BM_TrnJumpUpdate)->Iterations(3)->Unit(benchmark::kMillisecond);

// Nanoseconds per budget unit of each task kind: the queues' work of a flight, run kind by kind as the
// update runs them, each run timed and charged.
void BM_TrnUnitCost(benchmark::State& state) {
    static const char* const s_names[TASKS] = {"build", "predecimate", "decimate", "light", "texture"};
    double ns[TASKS] = {}, units[TASKS] = {};
    for (auto _ : state) {
        state.PauseTiming();
        TrnTerrain* t = Load();
        TrnSetBudget(t, 0);
        state.ResumeTiming();
        for (unsigned i = 0; i < kFrames; i += 50) {
            TrnSetCamera(t, At(i), {0.7071f, -0.7071f, 0}, 0);
            for (unsigned n = 0; n < 10000 && t->taskMgr.count; ++n) {
                TrnTaskGetActiveKey(&t->taskMgr);
                const unsigned type = t->taskMgr.m_activeTask;
                if (type == TASK_NONE) break;
                int64_t left = 3000000;
                const auto start = std::chrono::steady_clock::now();
                TrnTaskRun(t, type, &left);
                ns[type] += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                                .count();
                units[type] += (double)(3000000 - left);
            }
        }
        state.PauseTiming();
        TrnFree(t);
        state.ResumeTiming();
    }
    for (unsigned k = 0; k < TASKS; ++k)
        if (units[k] > 0) state.counters[std::string("nsPerUnit_") + s_names[k]] = ns[k] / units[k];
}
BENCHMARK(BM_TrnUnitCost)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
