// SmxBench.cpp: the mixing library's connection mix for (2, 1), (2, 2), (6, 6) and (8, 8), steady and
// ramping, and the float to 16- and 24-bit conversion, each beside a plain scalar loop doing the same work
// on the same buffers.
#include "Bench/BenchRatio.h"
#include "Smx/src/SmxConvert.h"
#include "Smx/src/SmxDspConnection.h"
#include "Smx/src/SmxSystem.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace Smx;

namespace {

// Times the library's mix and sample conversion against scalar loops, with the results paired by
// benchmark name. Both mix benchmarks build a MixSetup from a fixed seed, so they get equal levels
// and input; a run's three arguments are the output count, the input count and whether the volume
// changes on each iteration. Samples are interleaved, and the mix sums are added to the
// destination. The conversion benchmarks also share one source generator and take the target
// format as argument.
constexpr unsigned FRAMES = 1024;

struct MixSetup {
    SystemI system;
    DSPConnection* connection = nullptr;
    std::vector<float> src, dst, levels;
    int rows, columns;

    // The channel limits cover the largest shape registered, 8 by 8, and are set before initDSP
    // runs. The connection comes from the system's own pool, so it must not be used once this
    // object is gone.
    MixSetup(int r, int k) : rows(r), columns(k) {
        system.outputChannels = 8;
        system.maxInputChannels = 8;
        system.softwareChannelCount = 8;
        if (system.initDSP() != RESULT_OK || system.dspConnectionPool.alloc(&connection, false) != RESULT_OK)
            abort();
        connection->initialise();
        std::mt19937 random(47);
        std::uniform_real_distribution<float> value(-1, 1);
        levels.resize(size_t(r) * k);
        for (float& x : levels) x = value(random);
        connection->setLevels(levels.data(), k);
        src.resize(FRAMES * k);
        for (float& x : src) x = value(random);
        dst.assign(FRAMES * r, 0.0f);
        // The set-up ramp runs out here, so the steady runs start with constant levels.
        connection->mix(dst.data(), src.data(), r, k, FRAMES);
    }
};

void BM_SmxMix(benchmark::State& state) {
    const int r = int(state.range(0)), k = int(state.range(1));
    const bool ramping = state.range(2) != 0;
    MixSetup s(r, k);
    float volume = 1.0f;
    for (auto _ : state) {
        // Swaps between 1 and 0.5, so that each iteration hands over a volume other than the last
        // one.
        if (ramping) s.connection->setVolume(volume = volume == 1.0f ? 0.5f : 1.0f);
        s.connection->mix(s.dst.data(), s.src.data(), r, k, FRAMES);
        benchmark::DoNotOptimize(s.dst.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES);
}

// The same sums written the plain way: a 64-sample ramp with per-sample increments, then the table.
void BM_ScalarMix(benchmark::State& state) {
    const int r = int(state.range(0)), k = int(state.range(1));
    const bool ramping = state.range(2) != 0;
    MixSetup s(r, k);
    // current holds the levels in force and carries over between iterations; target keeps the
    // levels at full volume.
    std::vector<float> current(s.levels), increment(s.levels.size()), target(s.levels);
    float volume = 1.0f;
    for (auto _ : state) {
        unsigned f = 0;
        if (ramping) {
            volume = volume == 1.0f ? 0.5f : 1.0f;
            // The step starts from the level in force, so the ramp begins without a jump. A level
            // of 0.8 going to volume 0.5 has the goal 0.4 and a step of (0.4 - 0.8) / 64 =
            // -0.00625.
            for (size_t i = 0; i < current.size(); ++i) increment[i] = (volume * target[i] - current[i]) / 64;
            for (; f < 64; ++f)
                for (int o = 0; o < r; ++o) {
                    float sum = 0;
                    for (int c = 0; c < k; ++c) {
                        sum += s.src[f * k + c] * current[o * k + c];
                        current[o * k + c] += increment[o * k + c];
                    }
                    s.dst[f * r + o] += sum;
                }
            // Sets the exact goal, because 64 rounded additions may end slightly off it.
            for (size_t i = 0; i < current.size(); ++i) current[i] = volume * target[i];
        }
        // Goes on from f: a ramping run does 960 frames here, a steady one all 1024.
        for (; f < FRAMES; ++f)
            for (int o = 0; o < r; ++o) {
                float sum = 0;
                for (int c = 0; c < k; ++c) sum += s.src[f * k + c] * current[o * k + c];
                s.dst[f * r + o] += sum;
            }
        benchmark::DoNotOptimize(s.dst.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES);
}

void MixArgs(benchmark::internal::Benchmark* b) {
    for (auto shape : {std::pair{2, 1}, std::pair{2, 2}, std::pair{6, 6}, std::pair{8, 8}})
        for (int ramping : {0, 1}) b->Args({shape.first, shape.second, ramping});
}
BENCHMARK(BM_SmxMix)->Apply(MixArgs);
BENCHMARK(BM_ScalarMix)->Apply(MixArgs);

constexpr unsigned SAMPLES = 2 * 4096;

std::vector<float> ConvertSource() {
    std::mt19937 random(47);
    // The range passes full scale on both sides, so about one sample in six has to be clamped.
    std::uniform_real_distribution<float> value(-1.2f, 1.2f);
    std::vector<float> src(SAMPLES);
    for (float& x : src) x = value(random);
    return src;
}

void BM_SmxConvert(benchmark::State& state) {
    const int format = int(state.range(0));
    const std::vector<float> src = ConvertSource();
    std::vector<uint8_t> dst(SAMPLES * 4);
    for (auto _ : state) {
        convertSamples(dst.data(), src.data(), format, SAMPLEFORMAT_FLOAT32, SAMPLES, 1, 1, 1.0f);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SAMPLES);
}

// Clamp, then truncate, one sample at a time.
void BM_ScalarConvert(benchmark::State& state) {
    const int format = int(state.range(0));
    const std::vector<float> src = ConvertSource();
    std::vector<uint8_t> dst(SAMPLES * 4);
    for (auto _ : state) {
        if (format == SAMPLEFORMAT_INT16) {
            int16_t* d = (int16_t*)dst.data();
            for (unsigned i = 0; i < SAMPLES; ++i) {
                float v = src[i] * 32768.0f;
                // v != v holds just for NaN, which becomes 0. The limits are tested before the
                // cast, as casting a float outside the integer's range is undefined. So 0.5 gives
                // 16384, while 1.1 scales to about 36045 and gives 32767.
                d[i] = int16_t(v != v ? 0 : v <= -32768.0f ? -32768 : v >= 32767.0f ? 32767 : int(v));
            }
        } else {
            uint8_t* d = dst.data();
            for (unsigned i = 0; i < SAMPLES; ++i, d += 3) {
                float v = src[i] * 8388608.0f;
                int32_t x = v != v ? 0 : v <= -8388608.0f ? -8388608 : v >= 8388607.0f ? 8388607 : int32_t(v);
                // Lowest byte first, with the sign in the top one: -0.5 becomes -4194304 and is
                // stored as 00 00 C0.
                d[0] = uint8_t(x), d[1] = uint8_t(x >> 8), d[2] = uint8_t(x >> 16);
            }
        }
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SAMPLES);
}

BENCHMARK(BM_SmxConvert)->Arg(SAMPLEFORMAT_INT16)->Arg(SAMPLEFORMAT_INT24);
BENCHMARK(BM_ScalarConvert)->Arg(SAMPLEFORMAT_INT16)->Arg(SAMPLEFORMAT_INT24);

// The numbers after a name are the run's arguments in order, so these entries must change along
// with MixArgs and the formats registered above.
const BenchPair s_pairs[] = {
    {"BM_SmxMix/2/1/0", "BM_ScalarMix/2/1/0"}, {"BM_SmxMix/2/1/1", "BM_ScalarMix/2/1/1"},
    {"BM_SmxMix/2/2/0", "BM_ScalarMix/2/2/0"}, {"BM_SmxMix/2/2/1", "BM_ScalarMix/2/2/1"},
    {"BM_SmxMix/6/6/0", "BM_ScalarMix/6/6/0"}, {"BM_SmxMix/6/6/1", "BM_ScalarMix/6/6/1"},
    {"BM_SmxMix/8/8/0", "BM_ScalarMix/8/8/0"}, {"BM_SmxMix/8/8/1", "BM_ScalarMix/8/8/1"},
    {"BM_SmxConvert/2", "BM_ScalarConvert/2"}, {"BM_SmxConvert/3", "BM_ScalarConvert/3"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
