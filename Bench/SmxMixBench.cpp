// SmxMixBench.cpp: the software mixer's whole graph (wave tables, heads with their pan levels, the group
// unit and the 16-bit sound card) mixing 32 and 128 looping 16-bit mono voices at 44.1 kHz into 48 kHz
// stereo, beside a straightforward float loop doing the same work on the same sample: linear
// interpolation, two pan gains, the sum and the conversion. Before the run the two blocks are checked to
// agree within one 16-bit step.
#include "Bench/BenchRatio.h"
#include "Smx/src/SmxChannelSoftware.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxOutput.h"
#include "Smx/src/SmxSampleSoftware.h"
#include "Smx/src/SmxSoundCard.h"
#include "Smx/src/SmxSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Smx;

namespace {

// Sets up two mixers with identical voices and times one block of each. MixGraph wires a sound
// card, a group unit and the software channels, then pulls blocks through Output::readFromMixer;
// PlainMix keeps its own positions and gains in arrays. SampleValue, VoicePan and the 997-sample
// stagger of the start positions are shared by both, so a change to one side's voices must be made
// on the other. BM_SmxMixGraph first compares the two through MixBenchWorstStep and times nothing
// if they disagree.
constexpr unsigned BLOCK = 1024;
constexpr unsigned SAMPLE_FRAMES = 44100;
constexpr float SAMPLE_RATE = 44100.0f;

// Aborts on failure, since a half-built graph would give meaningless timings. It is called through
// the CHECK macro so that __LINE__ is the line of the failing call.
void Check(Result r, int line) {
    if (r == RESULT_OK) return;
    fprintf(stderr, "SmxMixBench: set-up failed with %d at line %d\n", int(r), line);
    abort();
}
#define CHECK(call) Check((call), __LINE__)

// The two amplitudes add up to at most 15,000, so the value fits in 16 bits.
int16_t SampleValue(unsigned k) {
    return int16_t(12000.0 * std::sin(k * 0.0627) + 3000.0 * std::sin(k * 0.41));
}

// Spreads the voices from hard left to just short of hard right: with 32 voices, voice 0 gets -1,
// voice 16 gets 0 and voice 31 gets 0.9375.
float VoicePan(int i, int voices) {
    return -1.0f + 2.0f * float(i) / float(voices);
}

// Owns the whole graph. Members are destroyed in reverse order, so the voices go before the
// parents, output and units they point to, and the system goes last. The parents vector gets its
// full size at construction and must not be resized, because each voice keeps a pointer to its
// element.
struct MixGraph {
    SystemI system;
    DSPSoundCard card;
    DSPFilter group;
    Output output;
    SampleSoftware* sample = nullptr;
    std::vector<VoiceParent> parents;
    std::vector<std::unique_ptr<ChannelSoftware>> voices;
    std::vector<int16_t> out;

    explicit MixGraph(int count) : parents(size_t(count)), out(BLOCK * 2) {
        system.outputRate = 48000;
        system.dspBufferLength = BLOCK;
        system.outputChannels = 2;
        system.maxInputChannels = 2;
        system.outputFormat = SAMPLEFORMAT_INT16;
        system.softwareChannelCount = count * 2 + 8;
        CHECK(system.initDSP());
        card.system = group.system = &system;
        DSPDescriptor d = {};
        d.unitKind = DSP_UNIT_SOUNDCARD;
        d.format = SAMPLEFORMAT_INT16;
        d.channels = 2;
        CHECK(card.setDescription(&d));
        d = {};
        CHECK(group.setDescription(&d));
        group.defaultFrequency = 48000;
        card.setFlag(DSP_FLAG_ACTIVE);
        group.setFlag(DSP_FLAG_ACTIVE);
        // Makes the group an input of the card; the voices are later initialised with the group,
        // so their sound passes through it to the card.
        CHECK(card.addInputNow(&group, false, nullptr, nullptr, true));
        system.dspHead = &card;
        output.system = &system;

        WaveFormat wave = {};
        wave.format = SAMPLEFORMAT_INT16;
        wave.channels = 1;
        wave.lengthPcm = SAMPLE_FRAMES;
        CHECK(createSoftwareSample(&system, 0, &wave, &sample));
        int16_t* data = reinterpret_cast<int16_t*>(sample->data);
        for (unsigned k = 0; k < SAMPLE_FRAMES; ++k) data[k] = SampleValue(k);
        CHECK(sample->setLoopRange(0, UNIT_SAMPLES, 0, UNIT_SAMPLES));
        CHECK(sample->setModeBits(MODE_LOOP_FORWARD));

        for (int i = 0; i < count; ++i) {
            parents[size_t(i)].groupUnit = &group;
            auto voice = std::make_unique<ChannelSoftware>();
            CHECK(voice->init(i, &system, &output, &group));
            voice->parent = &parents[size_t(i)];
            voice->sound = sample;
            voice->setModeBits(MODE_LOOP_FORWARD);
            CHECK(voice->allocForSound());
            voice->setFrequency(SAMPLE_RATE);
            voice->setPan(VoicePan(i, count), 0);
            // Dividing by the count keeps the sum of all voices within the peak of a single one,
            // about 15,000, so neither mixer reaches its clamp.
            voice->setVolume(1.0f / float(count));
            // Start positions are whole samples in 32.32 form, 997 apart and wrapped to the
            // sample: voice 1 starts at 997 and voice 45 at 44,865 - 44,100 = 765. PlainMix uses
            // the same formula.
            voice->waveTable->position = uint64_t(unsigned(i) * 997u % SAMPLE_FRAMES) << 32;
            voice->start();
            voices.push_back(std::move(voice));
        }
        mix(); // builds the chains and runs the level ramps out
    }
    // The voices are closed first, then the queued DSP requests are flushed while the units still
    // exist, and the sample is released last because the voices point to it.
    ~MixGraph() {
        for (auto& voice : voices) voice->close();
        system.flushDSPRequests(false);
        sample->release(true);
    }
    void mix() { Output::readFromMixer(&output.state, out.data(), BLOCK); }
};

// The same voices mixed the plain way: per voice a 32.32 position with its loop, linear interpolation and
// two constant-power pan gains into a float block, then clamped and truncated to 16 bits.
struct PlainMix {
    int count;
    // One extra element holds a copy of sample 0, so that interpolating from the last sample,
    // 44,099, can read data[k + 1] without a test for the loop.
    std::vector<int16_t> data = std::vector<int16_t>(SAMPLE_FRAMES + 1);
    // 44,100 / 48,000 is 0.91875 of a sample per output frame, so a block of 1,024 frames advances
    // each voice by 940.8 samples.
    uint64_t speed = uint64_t(double(SAMPLE_RATE) / 48000.0 * 4294967296.0);
    uint64_t end = uint64_t(SAMPLE_FRAMES) << 32;
    std::vector<uint64_t> positions;
    std::vector<float> left, right;
    std::vector<float> sum = std::vector<float>(BLOCK * 2);
    std::vector<int16_t> out = std::vector<int16_t>(BLOCK * 2);

    explicit PlainMix(int count)
        : count(count), positions(size_t(count)), left(size_t(count)), right(size_t(count)) {
        for (unsigned k = 0; k <= SAMPLE_FRAMES; ++k) data[k] = SampleValue(k % SAMPLE_FRAMES);
        for (int i = 0; i < count; ++i) {
            positions[size_t(i)] = uint64_t(unsigned(i) * 997u % SAMPLE_FRAMES) << 32;
            const float b = (VoicePan(i, count) + 1.0f) / 2.0f;
            left[size_t(i)] = std::sqrt(1.0f - b) / float(count);
            right[size_t(i)] = std::sqrt(b) / float(count);
        }
    }
    // Adds a block of each voice to the cleared float sum, then converts it. Positions are saved
    // between calls, so successive calls continue the sound, as they do in the graph.
    void mix() {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (int i = 0; i < count; ++i) {
            uint64_t p = positions[size_t(i)];
            const float l = left[size_t(i)], r = right[size_t(i)];
            for (unsigned f = 0; f < BLOCK; ++f) {
                const unsigned k = unsigned(p >> 32);
                const float t = float(uint32_t(p)) * (1.0f / 4294967296.0f);
                const float v = (data[k] * (1.0f - t) + data[k + 1] * t) * (1.0f / 32768.0f);
                sum[f * 2] += v * l;
                sum[f * 2 + 1] += v * r;
                p += speed;
                // Carries the overshoot into the next pass of the loop, so the pitch does not
                // drift; a step under one sample never needs a second subtraction.
                if (p >= end) p -= end;
            }
            positions[size_t(i)] = p;
        }
        for (unsigned s = 0; s < BLOCK * 2; ++s) {
            const float v = sum[s] * 32768.0f;
            // The limits are tested before the cast, which would be undefined out of range; int(v)
            // then drops the fraction towards zero, so 1.9 gives 1 and -1.9 gives -1.
            out[s] = int16_t(v <= -32768.0f ? -32768 : v >= 32767.0f ? 32767 : int(v));
        }
    }
};

// The graph's second block (its first ran the level ramps out) against the plain loop's second block: the
// largest difference in 16-bit steps.
int MixBenchWorstStep(int count) {
    MixGraph graph(count);
    PlainMix plain(count);
    plain.mix();
    graph.mix();
    plain.mix();
    int worst = 0;
    // The 16-bit values are promoted to int before the subtraction, so even opposite extremes do
    // not overflow.
    for (size_t s = 0; s < graph.out.size(); ++s)
        worst = std::max(worst, std::abs(graph.out[s] - plain.out[s]));
    return worst;
}

// The comparison uses its own graph, and a fresh one is built for timing. Memory counting begins
// after that construction, so set-up allocations stay out of the per-block figure.
void BM_SmxMixGraph(benchmark::State& state) {
    const int count = int(state.range(0));
    if (MixBenchWorstStep(count) > 1)
        return state.SkipWithError("the graph's block differs from the plain loop's");
    MixGraph graph(count);
    MemoryScope memory;
    memory.begin();
    for (auto _ : state) {
        graph.mix();
        benchmark::DoNotOptimize(graph.out.data());
    }
    state.counters["bytes_allocated_per_block"] =
        double(memory.bytesSince()) / double(state.iterations() > 0 ? state.iterations() : 1);
    // An item is one voice-frame: 32 voices count 32,768 items per block, in both benchmarks.
    state.SetItemsProcessed(int64_t(state.iterations()) * count * BLOCK);
}

void BM_PlainFloatMix(benchmark::State& state) {
    const int count = int(state.range(0));
    PlainMix plain(count);
    for (auto _ : state) {
        plain.mix();
        benchmark::DoNotOptimize(plain.out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count * BLOCK);
}

// The arguments become the "/32" and "/128" suffixes that s_pairs refers to, so the two lists must
// change together.
BENCHMARK(BM_SmxMixGraph)->Arg(32)->Arg(128);
BENCHMARK(BM_PlainFloatMix)->Arg(32)->Arg(128);

const BenchPair s_pairs[] = {
    {"BM_SmxMixGraph/32", "BM_PlainFloatMix/32"},
    {"BM_SmxMixGraph/128", "BM_PlainFloatMix/128"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
