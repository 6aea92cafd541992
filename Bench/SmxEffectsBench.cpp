// SmxEffectsBench.cpp: each built-in effect (reverb, echo, IT echo, flange, chorus, compressor, distortion)
// on blocks of 1,024 frames of 2 and 8 channels beside a plain per-sample loop of the same algorithm on the
// same input (the outputs agree within 1e-5 over 8 blocks, checked at set-up; the distortion's check runs
// its exact path, and its vector path within the approximate reciprocal's error); and the pitch shifter's
// transform at 1,024 and 4,096 points beside FFTW's complex transform (estimated plan) of the same data.
#include "Bench/BenchRatio.h"
#include "Smx/src/SmxDspDynamics.h"
#include "Smx/src/SmxDspEcho.h"
#include "Smx/src/SmxDspPitchShift.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSystem.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Smx;

namespace {

// Times effect units against Plain, a per-sample version of the same algorithms, and the library's
// transform against FFTW. The units are made on one shared system and driven straight through
// their read callback, without a mix graph. Before an effect is timed, CheckSame runs a new unit
// and a new Plain over the same blocks and aborts if they differ too much. Plain keeps its delay
// lines and envelope between blocks, so successive blocks form one continuous signal.
constexpr unsigned BLOCK = 1024;
// The shared system gets this rate too. The fixed delay lengths in Plain, such as 24000 frames for
// half a second, assume it and would have to change with it.
constexpr int RATE = 48000;

// The order matters: a value indexes TYPES, is the first benchmark argument and appears in the
// names in s_pairs.
enum Kind { REVERB, ECHO, IT_ECHO, FLANGE, CHORUS, COMPRESSOR, DISTORTION, KINDS };
const int TYPES[KINDS] = {DSPTYPE_REVERB, DSPTYPE_ECHO,       DSPTYPE_ITECHO,    DSPTYPE_FLANGE,
                          DSPTYPE_CHORUS, DSPTYPE_COMPRESSOR, DSPTYPE_DISTORTION};

std::vector<float> Input(int channels) {
    std::vector<float> in(BLOCK * size_t(channels));
    for (unsigned i = 0; i < BLOCK; ++i)
        for (int c = 0; c < channels; ++c)
            in[i * channels + c] =
                0.5f * sinf(float(i) * 0.05f * float(c + 1)) + 0.2f * sinf(float(i) * 1.3f);
    return in;
}

// The quarter-wave cosine lookup the modulated effects use, so both sides sweep their taps alike.
struct Cosine {
    // A quarter turn in 8192 steps, so a full turn is 32768 steps.
    float t[8192];
    Cosine() {
        for (int i = 0; i < 8192; ++i) t[i] = float(cos(double(i) * M_PI / 16384.0));
    }
    float operator()(float x) const {
        // x counts turns. Whole turns are dropped, and the sign can go as well because cosine is
        // even.
        const float f = x - truncf(x);
        int b = int(f * 32768.0f);
        b = (b < 0 ? -b : b) & 32767;
        const int q = b >> 13;
        // The other quarters are mirrored or negated reads of the first. For x = -0.25, b is 8192
        // and q is 1, giving -t[8191], about -0.0002. Mirroring from 16383 rather than 16384 keeps
        // the index below 8192.
        return q == 0 ? t[b] : q == 1 ? -t[16383 - b] : q == 2 ? -t[b - 16384] : t[32767 - b];
    }
};

// Samples with all exponent bits zero are taken as 0, as the reverberator's algorithm says.
float Flush(float v) {
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7F800000u) == 0 ? 0.0f : v;
}

int16_t Clamp16(float v) {
    return v > 32767 ? 32767 : v < -32768 ? -32768 : int16_t(v);
}

// The plain loops: frame by frame, channel by channel, the algorithm as written, default parameters.
struct Plain {
    int kind, channels;
    Cosine cosine;
    // reverb
    std::vector<float> ring[2][12];
    size_t at[2][12] = {};
    float store[2][8] = {};
    // delay lines
    std::vector<int16_t> memory;
    std::vector<float> side[2];
    size_t position = 0, sidePosition[2] = {};
    unsigned length = 0;
    // distance and taps are read offsets in frames, worked out at the end of one frame for the
    // next, so the first frame uses 0. phase is in turns.
    float distance = 0, taps[3] = {}, phase = 0;
    // compressor
    float peak[16] = {}, envelope = 1;

    Plain(int kind, int channels) : kind(kind), channels(channels) {
        // The first eight delays run side by side, the last four in series. The second side's are
        // each 23 samples longer, so the two outputs differ although both sides get the same
        // input.
        const int sizes[12] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617, 556, 441, 341, 225};
        if (kind == REVERB)
            for (int s = 0; s < 2; ++s)
                for (int i = 0; i < 12; ++i) ring[s][i].assign(size_t(sizes[i] + 23 * s), 0.0f);
        if (kind == ECHO) length = 24000, memory.assign(size_t(length) * unsigned(channels), 0);
        if (kind == IT_ECHO) length = 24000, side[0].assign(length, 0.0f), side[1].assign(length, 0.0f);
        // The spare frame at the end repeats frame 0, so an interpolated read of frame r + 1 needs
        // no wrap when r is the last frame.
        if (kind == FLANGE) length = 480, memory.assign(size_t(length + 1) * unsigned(channels), 0);
        if (kind == CHORUS) length = 3840, memory.assign(size_t(length + 1) * unsigned(channels), 0);
    }

    // Takes one sample through one side: eight damped feedback delays are summed, then four
    // all-pass delays follow. The constants come to a feedback of 0.84 and a damping of 0.2
    // against 0.8.
    float reverbSide(int s, float x) {
        const float feedback = 0.5f * 0.28f + 0.7f, damp1 = 0.5f * 0.4f, damp2 = 1 - damp1;
        float y = 0;
        for (int i = 0; i < 8; ++i) {
            float& v = ring[s][i][at[s][i]];
            const float out = Flush(v);
            store[s][i] = Flush(out * damp2 + store[s][i] * damp1);
            v = x + store[s][i] * feedback;
            at[s][i] = at[s][i] + 1 == ring[s][i].size() ? 0 : at[s][i] + 1;
            y += out;
        }
        for (int i = 8; i < 12; ++i) {
            float& v = ring[s][i][at[s][i]];
            const float b = Flush(v);
            // Uses y before it is replaced below; in the other order the stage would store its own
            // output instead of its input.
            v = y + b * 0.5f;
            at[s][i] = at[s][i] + 1 == ring[s][i].size() ? 0 : at[s][i] + 1;
            y = b - y;
        }
        return y;
    }

    // in and out must be separate buffers, as both echoes write y[c] and then read x[c] again.
    void run(const float* in, float* out) {
        const unsigned n = unsigned(channels);
        for (unsigned i = 0; i < BLOCK; ++i) {
            const float* x = in + i * n;
            float* y = out + i * n;
            switch (kind) {
            case REVERB: {
                const float wet1 = 0.33f * 3 * 1.0f, dry = 0.66f * 2;
                // Both sides are fed the sum of the first two channels, so at least two are
                // needed.
                const float s = (x[0] + x[1]) * 0.015f;
                const float l = reverbSide(0, s), r = reverbSide(1, s);
                y[0] = l * wet1 + r * 0.0f + x[0] * dry;
                y[1] = r * wet1 + l * 0.0f + x[1] * dry;
                for (unsigned c = 2; c < n; ++c) y[c] = x[c];
                break;
            }
            case ECHO:
                for (unsigned c = 0; c < n; ++c) {
                    int16_t& m = memory[position * n + c];
                    const float d = float(m) / 32767.0f;
                    y[c] = d * 1.0f + x[c] * 1.0f;
                    // Stored through the library's own 16-bit conversion, so both sides round
                    // alike. With x = 0.5 and a delayed 0.2, the output is 0.7 and 0.6 returns
                    // 24000 frames later.
                    m = echoStoredSample(x[c] + d * 0.5f);
                }
                position = position + 1 == length ? 0 : position + 1;
                break;
            case IT_ECHO:
                for (unsigned c = 0; c < n; ++c) {
                    if (c >= 2) {
                        y[c] = x[c];
                        continue;
                    }
                    float& d = side[c][sidePosition[c]];
                    // The output is taken before d is replaced. A single 1 comes out as 0.5 at
                    // once, then as 0.5, 0.25 and 0.125 at intervals of 24000 frames.
                    y[c] = x[c] * 0.5f + 0.5f * d;
                    d = x[c] + d * 0.5f;
                    sidePosition[c] = sidePosition[c] + 1 == length ? 0 : sidePosition[c] + 1;
                }
                break;
            case FLANGE: {
                const unsigned d = unsigned(distance);
                const float f = distance - float(d);
                // The slot at position is the oldest, so reading distance frames ahead of it gives
                // a delay of length minus distance. At distance 0 it is the very slot written
                // below, so the read has to come first.
                const size_t r = (d + position) % length;
                for (unsigned c = 0; c < n; ++c) {
                    const float a = memory[r * n + c], b = memory[(r + 1) * n + c];
                    memory[position * n + c] = Clamp16(x[c] * 32768.0f);
                    y[c] = 0.55f * (a / 32768.0f * (1 - f) + f * b / 32768.0f) + 0.45f * x[c];
                }
                // Refreshes the spare frame once frame 0 has been rewritten, before position moves
                // on.
                if (position == 0) memcpy(&memory[length * n], &memory[0], n * 2);
                position = position + 1 == length ? 0 : position + 1;
                // Swings between 0 and 479, so r + 1 reaches the spare frame at most. Phase 0
                // gives about 239.5, the middle of the sweep.
                distance = (cosine(phase - 0.25f) + 1) * float(length - 1) * 1.0f * 0.5f;
                phase += 0.1f / RATE;
                if (phase >= 1) phase -= 1;
                break;
            }
            case CHORUS: {
                size_t r[3];
                float f[3];
                for (int k = 0; k < 3; ++k) {
                    const unsigned whole = unsigned(taps[k]);
                    f[k] = taps[k] - float(whole);
                    r[k] = (whole + position) % length;
                }
                for (unsigned c = 0; c < n; ++c) {
                    float t[3];
                    for (int k = 0; k < 3; ++k)
                        t[k] = float(memory[r[k] * n + c]) * (1 - f[k]) +
                               f[k] * float(memory[(r[k] + 1) * n + c]);
                    // The sum is in 16-bit units, as the delay line holds 16-bit samples, and is
                    // scaled back when y is written.
                    const float a = 0.5f * t[0] + 0.5f * x[c] * 32768.0f + 0.5f * t[1] + 0.5f * t[2];
                    memory[position * n + c] = Clamp16(0.0f * a + x[c] * 32767.0f);
                    y[c] = a / 32767.0f;
                }
                if (position == 0) memcpy(&memory[length * n], &memory[0], n * 2);
                position = position + 1 == length ? 0 : position + 1;
                // span is 3840 * 0.015 = 57.6, so the taps move between 1920 and 2035.2, each a
                // quarter turn from the next.
                const float h = 0.03f * 0.5f, half = float(length / 2), span = float(length) * h;
                taps[0] = half + span * (cosine(phase - 0.25f) + 1);
                taps[1] = half + span * (cosine(phase) + 1);
                taps[2] = half + span * (cosine(phase + 0.25f) + 1);
                phase += 0.8f / RATE;
                if (phase >= 1) phase -= 1;
                break;
            }
            case COMPRESSOR: {
                const float threshold = powf(10, -12 / 20.0f), attack = expf(-1000 / (50.0f * RATE));
                const float release = expf(-1000 / (50.0f * RATE));
                float m = 0;
                for (unsigned c = 0; c < n; ++c) {
                    // A peak rises at once and falls by about 0.0002 a sample. The loudest channel
                    // sets one gain for all, which keeps their balance.
                    peak[c] = fmaxf(fabsf(x[c]), peak[c] - 10.0f / RATE);
                    m = fmaxf(m, peak[c]);
                }
                const float l = m / threshold;
                // Moves a small part of the way towards l. A steady peak of 0.5 over a threshold
                // near 0.251 gives an l of about 1.99; once settled, dividing by it brings the
                // peak down to the threshold.
                envelope = l + (l > 1 ? attack : release) * (envelope - l);
                for (unsigned c = 0; c < n; ++c) y[c] = envelope <= 1 ? x[c] * 1.0f : x[c] * 1.0f / envelope;
                break;
            }
            default: {
                // k is 2, so y is 3x / (1 + 2|x|): 0.5 becomes 0.75, while 1 and -1 stay as they
                // are.
                const float k = 2 * 0.5f / (1 - 0.5f);
                for (unsigned c = 0; c < n; ++c) y[c] = (1 + k) * x[c] / (1 + k * fabsf(x[c]));
                break;
            }
            }
        }
    }
};

struct Effects {
    SystemI* system = nullptr;
    Effects() {
        system = memNew<SystemI>(__FILE__, __LINE__, 0);
        if (!system || system->createPluginFactory() != RESULT_OK) abort();
        system->outputRate = RATE;
        system->outputChannels = 8;
        system->maxInputChannels = 8;
    }
    ~Effects() { memDelete(system, __FILE__, __LINE__); }
    DSPI* make(int kind) {
        DSPI* unit = nullptr;
        if (system->createDSPByType(TYPES[kind], &unit) != RESULT_OK) abort();
        // The same -12 from which the plain loop works out its threshold.
        if (kind == COMPRESSOR) unit->setParameter(0, -12);
        return unit;
    }
};

Effects& Shared() {
    static Effects effects;
    return effects;
}

void Release(DSPI* unit) {
    // The callback is optional and has to run before the delete, since the state it is given is
    // part of the unit.
    if (unit->description.release) unit->description.release(&unit->state);
    memDelete(unit, __FILE__, __LINE__);
}

// Both sides over the same 8 blocks must agree; a mismatch makes the comparison meaningless.
void CheckSame(int kind, int channels) {
    for (bool vector : {false, true}) {
        if (vector && kind != DISTORTION) continue;
        DSPI* ours = Shared().make(kind);
        if (kind == DISTORTION) distortionUseVector(ours, vector);
        Plain plain(kind, channels);
        std::vector<float> in = Input(channels), a(in.size()), b(in.size());
        float worst = 0;
        for (int block = 0; block < 8; ++block) {
            ours->description.read(&ours->state, in.data(), a.data(), BLOCK, channels, channels);
            plain.run(in.data(), b.data());
            // The exact path is judged by absolute difference. The vector path's difference is
            // divided by 40 times the expected value, so the limit of 1e-5 allows a relative error
            // of 4e-4; the floor of 1e-3 keeps values near zero from inflating the ratio.
            for (size_t i = 0; i < in.size(); ++i)
                worst = fmaxf(worst, fabsf(a[i] - b[i]) / (vector ? fmaxf(fabsf(b[i]), 1e-3f) * 40 : 1.0f));
        }
        Release(ours);
        if (worst > 1e-5f) {
            fprintf(stderr, "SmxEffectsBench: effect %d on %d channels differs from its plain loop by %g\n",
                    kind, channels, double(worst));
            abort();
        }
    }
}

void BM_SmxEffect(benchmark::State& state) {
    const int kind = int(state.range(0)), channels = int(state.range(1));
    CheckSame(kind, channels);
    DSPI* ours = Shared().make(kind);
    std::vector<float> in = Input(channels), out(in.size());
    for (auto _ : state) {
        ours->description.read(&ours->state, in.data(), out.data(), BLOCK, channels, channels);
        benchmark::DoNotOptimize(out.data());
    }
    Release(ours);
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK * channels);
}

void BM_PlainEffect(benchmark::State& state) {
    const int kind = int(state.range(0)), channels = int(state.range(1));
    Plain plain(kind, channels);
    std::vector<float> in = Input(channels), out(in.size());
    for (auto _ : state) {
        plain.run(in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK * channels);
}

std::vector<float> TransformInput(int n) {
    std::vector<float> data(size_t(2 * n));
    for (int i = 0; i < n; ++i) data[size_t(2 * i)] = sinf(float(i) * 0.37f) * 0.5f;
    return data;
}

void BM_SmxTransform(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::vector<float> source = TransformInput(n);
    std::vector<float> data = source, scratch(source.size());
    for (auto _ : state) {
        // The data is transformed in place, so each iteration needs a new copy; the FFTW loop
        // times the same copy.
        memcpy(data.data(), source.data(), source.size() * sizeof(float));
        pitchShiftTransform(data.data(), n, -1, scratch.data());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_FftwTransform(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::vector<float> source = TransformInput(n);
    fftwf_complex* data = fftwf_alloc_complex(size_t(n));
    // The plan works in place and is bound to this buffer, so it is destroyed before the buffer is
    // freed. FFTW_FORWARD is the same -1 that the library's transform is given.
    fftwf_plan plan = fftwf_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
    for (auto _ : state) {
        memcpy(data, source.data(), source.size() * sizeof(float));
        fftwf_execute(plan);
        benchmark::DoNotOptimize(data);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(data);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void Kinds(benchmark::internal::Benchmark* b) {
    for (int kind = 0; kind < KINDS; ++kind)
        for (int channels : {2, 8}) b->Args({kind, channels});
}

BENCHMARK(BM_SmxEffect)->Apply(Kinds);
BENCHMARK(BM_PlainEffect)->Apply(Kinds);
BENCHMARK(BM_SmxTransform)->Arg(1024)->Arg(4096);
BENCHMARK(BM_FftwTransform)->Arg(1024)->Arg(4096);

// The numbers are the Kind value and the channel count, or the transform's size, so a new effect
// or size needs its own entries here.
const BenchPair s_pairs[] = {
    {"BM_SmxEffect/0/2", "BM_PlainEffect/0/2"},        {"BM_SmxEffect/0/8", "BM_PlainEffect/0/8"},
    {"BM_SmxEffect/1/2", "BM_PlainEffect/1/2"},        {"BM_SmxEffect/1/8", "BM_PlainEffect/1/8"},
    {"BM_SmxEffect/2/2", "BM_PlainEffect/2/2"},        {"BM_SmxEffect/2/8", "BM_PlainEffect/2/8"},
    {"BM_SmxEffect/3/2", "BM_PlainEffect/3/2"},        {"BM_SmxEffect/3/8", "BM_PlainEffect/3/8"},
    {"BM_SmxEffect/4/2", "BM_PlainEffect/4/2"},        {"BM_SmxEffect/4/8", "BM_PlainEffect/4/8"},
    {"BM_SmxEffect/5/2", "BM_PlainEffect/5/2"},        {"BM_SmxEffect/5/8", "BM_PlainEffect/5/8"},
    {"BM_SmxEffect/6/2", "BM_PlainEffect/6/2"},        {"BM_SmxEffect/6/8", "BM_PlainEffect/6/8"},
    {"BM_SmxTransform/1024", "BM_FftwTransform/1024"}, {"BM_SmxTransform/4096", "BM_FftwTransform/4096"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
