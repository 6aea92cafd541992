// SmxFilterBench.cpp: each filter effect on blocks of 1,024 frames of 2 and 8 channels beside a plain
// direct-form loop of the same recursion on the same input (their outputs agree within 1e-6, checked at
// set-up); and a timer-feed tick that mixes one block. No other component does the tick's work ("no
// peer"): its target is at most 1.05 times the mix entry mixing the same block, which is measured for
// scale beside it ("ours, for scale"), not as a peer; the tick prints its time as a percentage of the mix
// entry's beside the target of 105 and whether it is met.
#include "Bench/BenchRatio.h"
#include "Bench/BenchScale.h"
#include "Bench/SmxCardGraph.h"
#include "Smx/src/SmxFilter.h"
#include "Smx/src/SmxOutputTimer.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSoundCard.h"
#include "Smx/src/SmxSystem.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Smx;

namespace {

constexpr unsigned BLOCK = 1024;
constexpr int RATE = 48000;
constexpr float PI = 3.14159265358979f;

enum Kind { HIGHPASS, PARAMEQ, LOWPASS_SIMPLE, IT_LOWPASS, LOWPASS, KINDS };

const DSPDescriptor* DescriptorOf(int kind) {
    switch (kind) {
    case HIGHPASS:
        return dspHighPassDescriptor();
    case PARAMEQ:
        return dspParamEQDescriptor();
    case LOWPASS_SIMPLE:
        return dspLowPassSimpleDescriptor();
    case IT_LOWPASS:
        return dspITLowPassDescriptor();
    default:
        return dspLowPassDescriptor();
    }
}

std::vector<float> Input(int channels) {
    std::vector<float> in(BLOCK * size_t(channels));
    for (unsigned i = 0; i < BLOCK; ++i)
        for (int c = 0; c < channels; ++c)
            in[i * channels + c] =
                0.5f * sinf(float(i) * 0.05f * float(c + 1)) + 0.2f * sinf(float(i) * 1.3f);
    return in;
}

// The plain loops: frame by frame, channel by channel, state in arrays, the recursion as written.
struct Plain {
    int kind, channels;
    float b[3] = {}, a[3] = {}; // biquads: y = (b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2) / a0
    float k = 0;                // simple low-pass
    float g[3] = {};            // tracker low-pass
    float gain = 1, c[2][4] = {};
    std::vector<float> s; // 4 values of state per channel (the four-pole one: two sections of two)

    Plain(int kind, int channels) : kind(kind), channels(channels), s(size_t(channels) * 4) {
        const float w = 2 * PI * 5000.0f / RATE;
        if (kind == HIGHPASS) {
            b[0] = b[2] = (1 + cosf(w)) / 2, b[1] = -(1 + cosf(w));
            a[0] = 1 + sinf(w) / 2, a[1] = -2 * cosf(w), a[2] = 1 - sinf(w) / 2;
        } else if (kind == PARAMEQ) {
            const float cw = 2 * PI * 8000.0f / RATE, alpha = sinf(cw) / 2, gq = 2.0f;
            b[0] = 1 + alpha * gq, b[1] = -2 * cosf(cw), b[2] = 1 - alpha * gq;
            a[0] = 1 + alpha / gq, a[1] = -2 * cosf(cw), a[2] = 1 - alpha / gq;
        } else if (kind == LOWPASS_SIMPLE) {
            k = (1.0f / RATE) / (1.0f / RATE + 1.0f / (2 * PI * 5000.0f));
        } else if (kind == IT_LOWPASS) {
            const float d = 2 * powf(10.0f, 1 * 0.1875f * -0.05f), fc = w;
            const float e = (1 - d) * fc, l = (d - e) / fc, h = (1 / fc) * (1 / fc), m = h + l + 1;
            g[0] = 1 / m, g[1] = (2 * h + l) / m, g[2] = -h / m;
        } else {
            const float fs = RATE, p = 2 * fs * tanf(PI * 5000.0f / fs);
            const float b1s[2] = {0.7653669f, 1.8477590f};
            for (int sct = 0; sct < 2; ++sct) {
                const float b1 = b1s[sct] / p, b2 = 1 / (p * p);
                const float bd = 4 * b2 * fs * fs + 2 * b1 * fs + 1;
                gain *= 1 / bd;
                c[sct][0] = (2 - 8 * b2 * fs * fs) / bd,
                c[sct][1] = (4 * b2 * fs * fs - 2 * b1 * fs + 1) / bd;
                c[sct][2] = 2, c[sct][3] = 1;
            }
        }
    }
    void run(const float* in, float* out) {
        for (unsigned i = 0; i < BLOCK; ++i)
            for (int ch = 0; ch < channels; ++ch) {
                const float x = in[i * channels + ch];
                float* st = &s[size_t(ch) * 4];
                float y;
                if (kind == HIGHPASS || kind == PARAMEQ) {
                    y = (b[0] * x + b[1] * st[0] + b[2] * st[1] - a[1] * st[2] - a[2] * st[3]) / a[0];
                    st[1] = st[0], st[0] = x, st[3] = st[2], st[2] = y;
                } else if (kind == LOWPASS_SIMPLE) {
                    st[0] = k * x + (1 - k) * st[0];
                    st[1] = st[1] * (1 - k) + k * st[0];
                    y = st[1];
                } else if (kind == IT_LOWPASS) {
                    y = g[0] * x + g[1] * st[0] + g[2] * st[1];
                    st[1] = st[0], st[0] = y;
                } else {
                    float v = x * gain;
                    for (int sct = 0; sct < 2; ++sct) {
                        float& h1 = st[sct * 2];
                        float& h2 = st[sct * 2 + 1];
                        const float n = v - h1 * c[sct][0] - h2 * c[sct][1];
                        v = n + h1 * c[sct][2] + h2 * c[sct][3];
                        h2 = h1, h1 = n;
                    }
                    y = v;
                }
                out[i * channels + ch] = y;
            }
    }
};

struct FilterUnit {
    SystemI system;
    PluginFactory factory;
    DSPI* unit = nullptr;

    explicit FilterUnit(int kind) {
        system.outputRate = RATE;
        factory.setSystem(&system);
        if (factory.createDSP(DescriptorOf(kind), &unit) != RESULT_OK) abort();
        if (kind == PARAMEQ) unit->setParameter(2, 2.0f);
    }
    ~FilterUnit() { memDelete(unit, __FILE__, __LINE__); }
    void run(float* in, float* out, int channels) {
        unit->description.read(&unit->state, in, out, BLOCK, channels, channels);
    }
};

// Both sides over the same 8 blocks must agree; a mismatch makes the comparison meaningless.
void CheckSame(int kind, int channels) {
    FilterUnit ours(kind);
    Plain plain(kind, channels);
    std::vector<float> in = Input(channels), a(in.size()), b(in.size());
    float worst = 0;
    for (int block = 0; block < 8; ++block) {
        ours.run(in.data(), a.data(), channels);
        plain.run(in.data(), b.data());
        for (size_t i = 0; i < in.size(); ++i) worst = fmaxf(worst, fabsf(a[i] - b[i]));
    }
    if (worst > 1e-6f) {
        fprintf(stderr, "SmxFilterBench: filter %d on %d channels differs from its plain loop by %g\n", kind,
                channels, double(worst));
        abort();
    }
}

void BM_SmxFilter(benchmark::State& state) {
    const int kind = int(state.range(0)), channels = int(state.range(1));
    CheckSame(kind, channels);
    FilterUnit ours(kind);
    std::vector<float> in = Input(channels), out(in.size());
    for (auto _ : state) {
        ours.run(in.data(), out.data(), channels);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK * channels);
}

void BM_PlainFilter(benchmark::State& state) {
    const int kind = int(state.range(0)), channels = int(state.range(1));
    Plain plain(kind, channels);
    std::vector<float> in = Input(channels), out(in.size());
    for (auto _ : state) {
        plain.run(in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK * channels);
}

// A graph of a 16-bit stereo sound card over one source, and a device whose position moves one block each
// time it is asked, so that every tick mixes exactly one block.
struct FeedGraph : SmxCardGraph {
    Output output;
    OutputTimer feed;
    std::vector<int16_t> ring;
    unsigned position = 0;

    static Result Position(OutputState* state, unsigned* samples) {
        FeedGraph* g = (FeedGraph*)state->pluginData;
        g->position += BLOCK;
        *samples = g->position;
        return RESULT_OK;
    }
    static Result Lock(OutputState* state, unsigned offset, unsigned length, void** p1, void** p2,
                       unsigned* l1, unsigned* l2) {
        FeedGraph* g = (FeedGraph*)state->pluginData;
        *p1 = (char*)g->ring.data() + offset;
        *l1 = length;
        *p2 = nullptr;
        *l2 = 0;
        return RESULT_OK;
    }
    FeedGraph() : SmxCardGraph(BLOCK, 0), ring(BLOCK * 2 * 4) {
        output.system = &system;
        output.state.pluginData = this;
        output.state.readFromMixer = Output::readFromMixer;
        output.descriptor.getPlayPosition = Position;
        output.descriptor.lockBuffer = Lock;
        feed.output = &output;
        feed.running = true;
        feed.threadRaised = true;
        if (osCritCreate(&feed.lock, false) != RESULT_OK) abort();
    }
    ~FeedGraph() {
        osCritFree(feed.lock);
        feed.lock = nullptr;
    }
};

// Registered before the tick, whose target it scales.
void BM_ReadFromMixer(benchmark::State& state) {
    FeedGraph graph;
    const CBenchCpuClock clock;
    for (auto _ : state) {
        Output::readFromMixer(&graph.output.state, graph.ring.data(), BLOCK);
        benchmark::DoNotOptimize(graph.ring.data());
    }
    BenchScaleRecord(state, "mix entry", clock.Seconds());
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK);
    state.SetLabel("ours, for scale");
}

void BM_SmxFeedTick(benchmark::State& state) {
    FeedGraph graph;
    const CBenchCpuClock clock;
    for (auto _ : state) OutputTimer::tick(&graph.feed);
    BenchScalePercent(state, "mix entry", clock.Seconds(), "pct_of_mix_entry", 105);
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK);
    state.SetLabel("no peer");
}

void Kinds(benchmark::internal::Benchmark* b) {
    for (int kind = 0; kind < KINDS; ++kind)
        for (int channels : {2, 8}) b->Args({kind, channels});
}

BENCHMARK(BM_SmxFilter)->Apply(Kinds);
BENCHMARK(BM_PlainFilter)->Apply(Kinds);
BENCHMARK(BM_ReadFromMixer);
BENCHMARK(BM_SmxFeedTick);

const BenchPair s_pairs[] = {
    {"BM_SmxFilter/0/2", "BM_PlainFilter/0/2"}, {"BM_SmxFilter/0/8", "BM_PlainFilter/0/8"},
    {"BM_SmxFilter/1/2", "BM_PlainFilter/1/2"}, {"BM_SmxFilter/1/8", "BM_PlainFilter/1/8"},
    {"BM_SmxFilter/2/2", "BM_PlainFilter/2/2"}, {"BM_SmxFilter/2/8", "BM_PlainFilter/2/8"},
    {"BM_SmxFilter/3/2", "BM_PlainFilter/3/2"}, {"BM_SmxFilter/3/8", "BM_PlainFilter/3/8"},
    {"BM_SmxFilter/4/2", "BM_PlainFilter/4/2"}, {"BM_SmxFilter/4/8", "BM_PlainFilter/4/8"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
