// SmxDriverOutputBench.cpp: the ASIO buffer step's conversion of a float mix of 8 channels and 1,024 frames
// into the driver's 16-, 24-, 32-bit and float channel buffers, beside a plain scalar loop that converts the
// same mix with the same scaling and clamping (byte for byte the same, checked at set-up); and the wave-out
// and DirectSound outputs' mixer passes filling one block. No other component does a pass's work ("no
// peer"): each pass's target is at most 1.05 times the mix entry mixing the same block, which is measured
// for scale beside them ("ours, for scale"), not as a peer; each pass prints its time as a percentage of the
// mix entry's beside the target of 105 and whether it is met.
#include "Bench/BenchRatio.h"
#include "Bench/BenchScale.h"
#include "Bench/SmxCardGraph.h"
#include "Smx/src/SmxOutputAsio.h"
#include "Smx/src/SmxOutputDSound.h"
#include "Smx/src/SmxOutputWinmm.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSoundCard.h"
#include "Smx/src/SmxSystem.h"

#include "Platform/Audio/PlatDsoundFake.h"
#include "Platform/Audio/PlatWinmmFake.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Smx;

namespace {

constexpr unsigned FRAMES = 1024;
constexpr int CHANNELS = 8;

std::vector<float> Mix() {
    std::vector<float> mix(FRAMES * CHANNELS);
    for (unsigned i = 0; i < mix.size(); ++i)
        mix[i] = 1.2f * sinf(float(i) * 0.013f); // some beyond full scale
    return mix;
}

unsigned BytesOf(int type) {
    return type == PLAT_ASIO_INT16_LSB ? 2 : type == PLAT_ASIO_INT24_LSB ? 3 : 4;
}

// The plain loop: channel by channel, frame by frame, scale, clamp, truncate, store little-endian.
void PlainConvert(int type, const float* mix, uint8_t* const* out) {
    for (int c = 0; c < CHANNELS; ++c)
        for (unsigned f = 0; f < FRAMES; ++f) {
            const float v = mix[f * CHANNELS + c];
            if (type == PLAT_ASIO_FLOAT32_LSB) {
                const float s = std::clamp(v, -1.0f, 1.0f); // full scale, as the library clamps
                memcpy(out[c] + f * 4, &s, 4);
            } else if (type == PLAT_ASIO_INT16_LSB) {
                const float s = std::clamp(v * 32768.0f, -32768.0f, 32767.0f);
                const int16_t i = int16_t(s);
                memcpy(out[c] + f * 2, &i, 2);
            } else if (type == PLAT_ASIO_INT24_LSB) {
                const float s = std::clamp(v * 8388608.0f, -8388608.0f, 8388607.0f);
                const int32_t i = int32_t(s);
                memcpy(out[c] + f * 3, &i, 3);
            } else {
                // The library's rule: below the range gives -2147483647, exactly -1.0 the lowest value.
                const double s = double(v) * 2147483648.0;
                const int32_t i = s < -2147483648.0   ? -2147483647
                                  : s >= 2147483647.0 ? 2147483647
                                                      : int32_t(s);
                memcpy(out[c] + f * 4, &i, 4);
            }
        }
}

struct Buffers {
    std::vector<std::vector<uint8_t>> storage;
    uint8_t* out[CHANNELS];
    explicit Buffers(int type) : storage(CHANNELS, std::vector<uint8_t>(FRAMES * BytesOf(type))) {
        for (int c = 0; c < CHANNELS; ++c) out[c] = storage[size_t(c)].data();
    }
};

// The two agree byte for byte, else the comparison would be of different work.
void CheckSame(int type) {
    const std::vector<float> mix = Mix();
    Buffers ours(type), plain(type);
    for (int c = 0; c < CHANNELS; ++c) asioWriteChannel(ours.out[c], type, mix.data() + c, CHANNELS, FRAMES);
    PlainConvert(type, mix.data(), plain.out);
    for (int c = 0; c < CHANNELS; ++c)
        if (ours.storage[size_t(c)] != plain.storage[size_t(c)]) {
            fprintf(stderr, "SmxDriverOutputBench: type %d channel %d differs from the plain loop\n", type,
                    c);
            abort();
        }
}

void BM_AsioBufferStep(benchmark::State& state) {
    const int type = int(state.range(0));
    CheckSame(type);
    const std::vector<float> mix = Mix();
    Buffers buffers(type);
    for (auto _ : state) {
        for (int c = 0; c < CHANNELS; ++c)
            asioWriteChannel(buffers.out[c], type, mix.data() + c, CHANNELS, FRAMES);
        benchmark::DoNotOptimize(buffers.out[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES * CHANNELS);
}

void BM_PlainConvertLoop(benchmark::State& state) {
    const int type = int(state.range(0));
    const std::vector<float> mix = Mix();
    Buffers buffers(type);
    for (auto _ : state) {
        PlainConvert(type, mix.data(), buffers.out);
        benchmark::DoNotOptimize(buffers.out[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES * CHANNELS);
}

// Gives the iteration begun at start its manual time; the seconds given.
double DriverBenchSetTime(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    return seconds;
}

// A mix graph of one source into the sound card unit, as the polled outputs' mixer passes read it; the
// benchmark runs every pass itself.
struct MixGraph : SmxCardGraph {
    PluginFactory factory;
    Output* output = nullptr;
    std::vector<int16_t> block = std::vector<int16_t>(FRAMES * 2);

    MixGraph() : SmxCardGraph(FRAMES, INIT_MIX_ON_UPDATE) { factory.setSystem(&system); }
    void closeOutput() {
        output->descriptor.stop(&output->state);
        output->descriptor.close(&output->state);
        output->release();
    }
};

struct WaveOutGraph : MixGraph {
    WaveOutGraph() {
        PlatWinmmFakeInstall(Machine());
        int rate = 48000, format = SAMPLEFORMAT_INT16;
        if (factory.createOutput(outputWinmmDescriptor(), &output) != RESULT_OK ||
            output->descriptor.init(&output->state, 0, 0, &rate, 2, &format, int(FRAMES), 4, nullptr) !=
                RESULT_OK ||
            output->descriptor.start(&output->state) != RESULT_OK)
            abort();
    }
    ~WaveOutGraph() {
        closeOutput();
        PlatWinmmFakeUninstall();
    }
    static PlatWinmmFakeMachine Machine() {
        PlatWinmmFakeMachine machine;
        machine.outputs.resize(1);
        return machine;
    }
};

// The DirectSound output on the scripted device: a looping mixing buffer of 22 blocks whose cursors the
// benchmark moves one block a pass.
struct DSoundGraph : MixGraph {
    static constexpr unsigned BLOCK_BYTES = FRAMES * 4;
    static constexpr unsigned RING_BYTES = BLOCK_BYTES * 22;
    DSoundGraph() {
        PlatDsFakeMachine machine;
        machine.devices = {{"Card", PlatGuid{}}};
        machine.devices[0].guid.data1 = 1;
        PlatDsFakeInstall(machine);
        int rate = 48000, format = SAMPLEFORMAT_INT16, mode = SPEAKERS_2;
        if (factory.createOutput(outputDSoundDescriptor(), &output) != RESULT_OK ||
            output->descriptor.initEx(&output->state, 0, 0, &rate, 2, &format, &mode, int(FRAMES), 4, 0, 0,
                                      nullptr) != RESULT_OK ||
            output->descriptor.start(&output->state) != RESULT_OK)
            abort();
    }
    ~DSoundGraph() {
        closeOutput();
        PlatDsFakeUninstall();
    }
};

// Registered before the passes, whose targets it scales.
void BM_ReadFromMixerBlock(benchmark::State& state) {
    WaveOutGraph graph;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Output::readFromMixer(&graph.output->state, graph.block.data(), FRAMES);
        benchmark::DoNotOptimize(graph.block.data());
        seconds += DriverBenchSetTime(state, start);
    }
    BenchScaleRecord(state, "mix entry", seconds);
    state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES);
    state.SetLabel("ours, for scale");
}

void BM_WaveOutMixerPass(benchmark::State& state) {
    WaveOutGraph graph;
    OutputPolled* polled = static_cast<OutputPolled*>(graph.output);
    unsigned passes = 0;
    double seconds = 0;
    for (auto _ : state) {
        // The device plays one block (not measured); the pass then mixes it into the ring.
        if (++passes % 1024 == 0) PlatWinmmFakeInstall(WaveOutGraph::Machine()); // forgets what was played
        PlatWinmmFakePlay(FRAMES * 4);
        const auto start = std::chrono::steady_clock::now();
        if (polled->mixerPass() != RESULT_OK) abort();
        seconds += DriverBenchSetTime(state, start);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES);
    BenchScalePercent(state, "mix entry", seconds, "pct_of_mix_entry", 105);
    state.SetLabel("no peer");
}

void BM_DSoundMixerPass(benchmark::State& state) {
    DSoundGraph graph;
    OutputPolled* polled = static_cast<OutputPolled*>(graph.output);
    unsigned play = 0;
    double seconds = 0;
    for (auto _ : state) {
        // The device plays one block (not measured); the pass then mixes it into the buffer.
        play = (play + DSoundGraph::BLOCK_BYTES) % DSoundGraph::RING_BYTES;
        PlatDsFakeSetCursors(play, (play + 2 * DSoundGraph::BLOCK_BYTES) % DSoundGraph::RING_BYTES);
        const auto start = std::chrono::steady_clock::now();
        if (polled->mixerPass() != RESULT_OK) abort();
        seconds += DriverBenchSetTime(state, start);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES);
    BenchScalePercent(state, "mix entry", seconds, "pct_of_mix_entry", 105);
    state.SetLabel("no peer");
}

void Types(benchmark::internal::Benchmark* b) {
    for (int type : {PLAT_ASIO_INT16_LSB, PLAT_ASIO_INT24_LSB, PLAT_ASIO_INT32_LSB, PLAT_ASIO_FLOAT32_LSB})
        b->Arg(type);
}

BENCHMARK(BM_AsioBufferStep)->Apply(Types);
BENCHMARK(BM_PlainConvertLoop)->Apply(Types);
BENCHMARK(BM_ReadFromMixerBlock)->UseManualTime();
BENCHMARK(BM_WaveOutMixerPass)->UseManualTime();
BENCHMARK(BM_DSoundMixerPass)->UseManualTime();

const BenchPair s_pairs[] = {
    {"BM_AsioBufferStep/16", "BM_PlainConvertLoop/16"},
    {"BM_AsioBufferStep/17", "BM_PlainConvertLoop/17"},
    {"BM_AsioBufferStep/18", "BM_PlainConvertLoop/18"},
    {"BM_AsioBufferStep/19", "BM_PlainConvertLoop/19"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
