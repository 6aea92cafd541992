// SmxChannelBench.cpp: the channel side of a system update: the channel pass over 128 playing 3D channels
// that move every frame (64 on software voices, 64 virtual), a virtual-voice pass that gives 16 channels
// real voices, and a volume change through the public function with its handle check. No public library
// does this work, so each stands beside its target ("no peer"). Beside each, as a floor and without a
// ratio, the same re-sorts of the channels' keys on a std::multiset: only the ordering part of the work
// (no handle checks, levels, roll-off or voice hand-over), labelled "floor".
#include "Bench/BenchRatio.h"
#include "Smx/SmxApi.h"
#include "Smx/src/SmxChannel.h"
#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxOutputVoices.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSampleSoftware.h"
#include "Smx/src/SmxSystem.h"
#include "Smx/src/SmxSystemList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

using namespace Smx;

namespace {

constexpr int CHANNELS = 128;
constexpr int SOFTWARE_VOICES = 64;
constexpr int SWAPPED = 16;
constexpr int FRAME_MS = 16;

void Check(Result r, int line) {
    if (r == RESULT_OK) return;
    fprintf(stderr, "SmxChannelBench: set-up failed with %d at line %d\n", int(r), line);
    abort();
}
#define CHECK(call) Check((call), __LINE__)

Result QuietInit(OutputState*, int, unsigned, int*, int, int*, int, int, void*) {
    return RESULT_OK;
}

// Where channel i stands in frame f: every channel moves each frame, but by less than the spacing, so the
// channels keep their order of distance (with linear roll-off over 1..1000 each channel's key stays five
// steps from its neighbours') and none trades its voice.
void Place(int i, int frame, float* position) {
    position[0] = 0.5f * std::sin(0.1f * float(frame + i));
    position[1] = 0.0f;
    position[2] = 2.0f + 5.0f * float(i) + 0.5f * std::cos(0.1f * float(frame));
}

// The sort key a channel of priority 128 gets at distance d (linear roll-off over 1..1000).
unsigned KeyAt(float d) {
    const float gain = (1000.0f - std::clamp(d, 1.0f, 1000.0f)) / 999.0f;
    return unsigned(128 * 1001 - int(gain * 1000.0f) + 1000);
}

struct Bed {
    SystemI* system = nullptr;
    SampleSoftware* sample = nullptr;
    std::vector<unsigned> handles;

    Bed(int softwareVoices, int channels, unsigned mode) {
        system = memNew<SystemI>(__FILE__, __LINE__, 0);
        CHECK(systemListAdd(system));
        CHECK(system->createPluginFactory());
        OutputDescriptor d = {};
        d.name = "bench output";
        d.outputType = 1; // a type no built-in output registers
        d.init = QuietInit;
        CHECK(system->pluginFactory->registerOutput(&d, nullptr));
        CHECK(system->setOutput(1));
        CHECK(system->setSoftwareChannels(softwareVoices));
        CHECK(system->init(channels, 0, nullptr));
        WaveFormat w = {};
        w.format = SAMPLEFORMAT_INT16;
        w.channels = 1;
        w.lengthPcm = 1 << 20;
        CHECK(createSoftwareSample(system, mode, &w, &sample));
        sample->loopLength = w.lengthPcm;
        sample->minDistance = 1.0f;
        sample->maxDistance = 1000.0f;
        system->addSound(sample);
    }
    ~Bed() {
        sample->release(true);
        system->release();
    }
    void mix() {
        std::vector<int16_t> block(size_t(system->dspBufferLength) * 2);
        CHECK(Output::readFromMixer(&system->output->state, block.data(), unsigned(system->dspBufferLength)));
    }
};

// 128 moving 3D channels: each frame every channel gets a new position, then the channel pass runs.
void BM_SmxChannelPass(benchmark::State& state) {
    Bed bed(SOFTWARE_VOICES, CHANNELS,
            MODE_SOFTWARE_MIX | MODE_3D_SOUND | MODE_ROLLOFF_LINEAR | MODE_LOOP_FORWARD);
    for (int i = 0; i < CHANNELS; ++i) {
        unsigned handle = 0;
        CHECK(bed.system->playSound(CHANNEL_PICK, bed.sample, false, &handle));
        bed.handles.push_back(handle);
    }
    int frame = 0;
    // The order settles in the first frames (every channel starts at the listener).
    for (; frame < 4; ++frame) {
        for (int i = 0; i < CHANNELS; ++i) {
            float position[3];
            Place(i, frame, position);
            SmxChannelSet3DAttributes(bed.handles[size_t(i)], position, nullptr);
        }
        bed.system->updateChannels(FRAME_MS);
        bed.mix();
    }
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < CHANNELS; ++i) {
            float position[3];
            Place(i, frame, position);
            SmxChannelSet3DAttributes(bed.handles[size_t(i)], position, nullptr);
        }
        bed.system->updateChannels(FRAME_MS);
    }
    int virtualCount = 0;
    for (unsigned handle : bed.handles) {
        ChannelI* c = nullptr;
        bool v = false;
        if (validateChannel(handle, &c) == RESULT_OK && c->isVirtual(&v) == RESULT_OK && v) ++virtualCount;
    }
    state.counters["virtual"] = virtualCount;
    state.SetItemsProcessed(int64_t(state.iterations()) * CHANNELS);
    state.counters["target_us"] = 50;
    state.SetLabel("no peer");
}

// The floor keeps the channels in a multiset by key: each frame every key is recomputed from the new
// distance and the entry moved.
void BM_MultisetResort(benchmark::State& state) {
    std::multiset<std::pair<unsigned, int>> order;
    std::vector<std::multiset<std::pair<unsigned, int>>::iterator> at(CHANNELS);
    for (int i = 0; i < CHANNELS; ++i) at[size_t(i)] = order.insert({KeyAt(2.0f + 5.0f * float(i)), i});
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < CHANNELS; ++i) {
            float p[3];
            Place(i, frame, p);
            const unsigned key = KeyAt(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
            order.erase(at[size_t(i)]);
            at[size_t(i)] = order.insert({key, i});
        }
        benchmark::DoNotOptimize(order.begin()->second);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CHANNELS);
    state.SetLabel("floor: multiset re-sort");
}

// 16 virtual channels and 16 free software voices: one pass gives each channel its voices. Between
// passes (not timed) the channels are sent back to emulated voices and a block is mixed so that the
// software voices come free again.
void BM_SmxVirtualVoicePass(benchmark::State& state) {
    Bed bed(SWAPPED, 2 * SWAPPED, MODE_SOFTWARE_MIX | MODE_2D_SOUND | MODE_LOOP_FORWARD);
    std::vector<ChannelI*> channels;
    for (int i = 0; i < SWAPPED; ++i) {
        unsigned handle = 0;
        CHECK(bed.system->playSound(CHANNEL_PICK, bed.sample, false, &handle));
        ChannelI* c = nullptr;
        CHECK(validateChannel(handle, &c));
        channels.push_back(c);
    }
    int real = 0;
    for (auto _ : state) {
        for (ChannelI* c : channels) {
            c->forceVirtual(true);
            c->forceVirtual(false);
        }
        bed.mix();
        const auto start = std::chrono::steady_clock::now();
        bed.system->updateChannels(0);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        real = 0;
        for (ChannelI* c : channels) {
            bool v = true;
            c->isVirtual(&v);
            real += v ? 0 : 1;
        }
    }
    state.counters["swapped"] = real;
    state.counters["target_us"] = 100;
    state.SetLabel("no peer");
}

void BM_MultisetSwap(benchmark::State& state) {
    std::multiset<std::pair<unsigned, int>> order;
    std::vector<std::multiset<std::pair<unsigned, int>>::iterator> at(2 * SWAPPED);
    for (int i = 0; i < 2 * SWAPPED; ++i) at[size_t(i)] = order.insert({unsigned(1000 + i), i});
    unsigned flip = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        flip ^= 1;
        // The 16 swapped channels trade places with the 16 others.
        for (int i = 0; i < 2 * SWAPPED; ++i) {
            const bool first = i < SWAPPED;
            const unsigned key = unsigned(1000 + ((first != (flip != 0)) ? i : i + 2 * SWAPPED));
            order.erase(at[size_t(i)]);
            at[size_t(i)] = order.insert({key, i});
        }
        benchmark::DoNotOptimize(order.begin()->second);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetLabel("floor: multiset re-sort");
}

void BM_SmxChannelSetVolume(benchmark::State& state) {
    Bed bed(4, 8, MODE_SOFTWARE_MIX | MODE_2D_SOUND | MODE_LOOP_FORWARD);
    unsigned handle = 0;
    CHECK(bed.system->playSound(CHANNEL_PICK, bed.sample, false, &handle));
    float volume = 0.5f;
    for (auto _ : state) {
        volume = volume == 0.5f ? 0.75f : 0.5f;
        benchmark::DoNotOptimize(SmxChannelSetVolume(handle, volume));
    }
    state.counters["target_ns"] = 100;
    state.SetLabel("no peer");
}

// The floor of a volume change: the channel's key recomputed and its entry moved among eight.
void BM_MultisetVolume(benchmark::State& state) {
    std::multiset<std::pair<unsigned, int>> order;
    std::vector<std::multiset<std::pair<unsigned, int>>::iterator> at(8);
    for (int i = 0; i < 8; ++i) at[size_t(i)] = order.insert({KeyAt(1.0f + float(i)), i});
    float volume = 0.5f;
    for (auto _ : state) {
        volume = volume == 0.5f ? 0.75f : 0.5f;
        order.erase(at[0]);
        at[0] = order.insert({unsigned(128 * 1001 - int(volume * 1000.0f) + 1000), 0});
        benchmark::DoNotOptimize(order.begin()->second);
    }
    state.SetLabel("floor: multiset re-sort");
}

BENCHMARK(BM_SmxChannelPass);
BENCHMARK(BM_MultisetResort);
BENCHMARK(BM_SmxVirtualVoicePass)->UseManualTime();
BENCHMARK(BM_MultisetSwap)->UseManualTime();
BENCHMARK(BM_SmxChannelSetVolume);
BENCHMARK(BM_MultisetVolume);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
