// SmxSfxReverbBench.cpp: the SFX reverb unit on blocks of 1,024 frames of stereo and 5.1 beside a plain
// per-sample form of the same network (a ring class with modulo indexing, one call a frame), which takes
// its delays, gains and weights from the unit; the two outputs agree within 1e-5, checked at set-up.
#include "Bench/BenchRatio.h"
#include "Smx/lib/sfx/foreverb/SmxSfxReverbEngine.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSfxReverb.h"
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

// Channel c carries a sine at c + 1 times the base frequency, so swapped channels would show up in
// CheckSame. The sum stays within ±0.5.
std::vector<float> Input(int channels) {
    std::vector<float> in(BLOCK * size_t(channels));
    for (unsigned i = 0; i < BLOCK; ++i)
        for (int c = 0; c < channels; ++c)
            in[i * channels + c] =
                0.4f * sinf(float(i) * 0.03f * float(c + 1)) + 0.1f * sinf(float(i) * 0.9f);
    return in;
}

struct ReverbUnit {
    SystemI system;
    PluginFactory factory;
    DSPI* unit = nullptr;

    ReverbUnit() {
        system.outputRate = RATE;
        factory.setSystem(&system);
        if (factory.createDSP(dspSfxReverbDescriptor(), &unit) != RESULT_OK) abort();
        unit->setParameter(SFXREVERB_ROOM, -200.0f);
        unit->setParameter(SFXREVERB_REFLECTIONSLEVEL, -500.0f);
        unit->setParameter(SFXREVERB_DECAYTIME, 2.0f);
        unit->setParameter(SFXREVERB_DIFFUSION, 80.0f);
        // One block of silence puts the settings in force and ends every ramp.
        std::vector<float> zero(BLOCK * 8, 0.0f), out(zero.size());
        // Only the first 2 × BLOCK floats are used here. Plain copies the engine's current values,
        // so it must be built after this block, when they no longer move.
        unit->description.read(&unit->state, zero.data(), out.data(), BLOCK, 2, 2);
    }
    ~ReverbUnit() {
        unit->description.release(&unit->state);
        memDelete(unit, __FILE__, __LINE__);
    }
    void run(float* in, float* out, int channels) {
        unit->description.read(&unit->state, in, out, BLOCK, channels, channels);
    }
};

// A delay line: push one value a frame, read the one pushed n frames ago (0: the last).
struct Ring {
    // A circular buffer whose newest value is at index at. The length must be at least 1, as each
    // access takes a remainder by it.
    std::vector<float> data;
    size_t at = 0;
    explicit Ring(size_t length = 1) : data(length, 0.0f) {}
    void push(float v) {
        at = (at + 1) % data.size();
        data[at] = v;
    }
    // Adding the size before subtracting keeps the unsigned index from wrapping below zero: with 5
    // slots, at = 1 and n = 3, (1 + 5 - 3) % 5 reads slot 3.
    float ago(int n) const { return data[(at + data.size() - size_t(n) % data.size()) % data.size()]; }
};

// The same network written out frame by frame.
struct Plain {
    float roomHF, reflections, reverb, tangent, scale, allpass, dryGain;
    float gain[SFX_LINES], hf[SFX_LINES];
    int tap[SFX_INPUT_TAPS], earlyTap[SFX_EARLY_TAPS], allpassDelay[2], lineDelay[SFX_LINES],
        outputTap[SFX_LINES];
    float lp1 = 0, lp2 = 0, lineLp[SFX_LINES] = {};
    Ring input, early, ap[2], line[SFX_LINES];
    int frame = 0;

    // Copies settings and lengths but no signal history: rings and filters start at zero, so the
    // unit it is compared with should have heard nothing but silence.
    explicit Plain(const SfxReverbEngine& e, float dry) : dryGain(dry) {
        roomHF = e.roomHF.current;
        reflections = e.reflectionsGain.current;
        reverb = e.reverbGain.current;
        tangent = e.diffusionTangent.current;
        scale = e.diffusionScale.current;
        allpass = e.allpassCoefficient;
        for (int k = 0; k < SFX_LINES; ++k) {
            gain[k] = e.gainCurrent[k];
            hf[k] = e.hfCurrent[k];
            lineDelay[k] = e.lineDelay[k];
            outputTap[k] = e.outputTapDelay[k];
            line[k] = Ring(size_t(e.lineLength[k]));
        }
        for (int t = 0; t < SFX_INPUT_TAPS; ++t) tap[t] = e.tapDelay[t];
        for (int t = 0; t < SFX_EARLY_TAPS; ++t) earlyTap[t] = e.earlyDelay[t];
        for (int a = 0; a < 2; ++a) {
            allpassDelay[a] = e.allpassDelay[a];
            ap[a] = Ring(size_t(e.allpassLength[a]));
        }
        input = Ring(size_t(e.inputLength));
        early = Ring(size_t(e.earlyLength));
    }

    // A rotation without normalising: the sum of squares grows by 1 + t². With a = 1, b = 2, t =
    // 0.5 the results are 2 and 1.5, and 5 becomes 6.25. The inputs are taken by value, so the
    // outputs may overwrite them.
    static void pair(float a, float b, float t, float& first, float& second) {
        first = a + t * b;
        second = b - t * a;
    }

    void step(const float* in, float* out, int channels) {
        // A tiny offset of alternating sign keeps the recursive filters from sinking into slow
        // denormal numbers during silence, while averaging out to zero.
        const float guard = (frame++ & 1) ? -1e-15f : 1e-15f;
        float x = 0;
        for (int c = 0; c < channels; ++c) x += in[c] + guard;
        // Two one-pole low-passes in series: a roomHF of 1 passes the input unchanged, and smaller
        // values dull it more.
        lp1 = roomHF * x + (1 - roomHF) * lp1;
        lp2 = roomHF * lp1 + (1 - roomHF) * lp2;
        input.push(lp2);
        // A ring read after its push uses delay - 1, and one read before its push uses delay - 2.
        // Both give a value delay - 1 frames old, so moving a push across a read shifts the timing
        // by a frame.
        float e = reflections * input.ago(tap[0] - 1);
        for (int a = 0; a < 2; ++a) {
            // One all-pass stage: the delayed value less a share of the input goes out, and the
            // input plus the same share of that output goes in. The read must come first, since
            // the pushed value depends on it.
            const float v = ap[a].ago(allpassDelay[a] - 2) - allpass * e;
            ap[a].push(e + allpass * v);
            e = v;
        }
        early.push(e);
        float E[SFX_LINES];
        E[0] = e;
        for (int k = 1; k < SFX_LINES; ++k) E[k] = early.ago(earlyTap[k - 1] - 1);
        for (int k = 0; k < SFX_LINES; ++k) {
            // Tap 0 feeds the early reflections, so line k takes tap k + 1.
            const float a = input.ago(tap[k + 1] - 1) * reverb;
            // The line's own delayed output, scaled by its gain, is the feedback that makes the
            // tail decay. The line is pushed only after the mixing below, which needs all eight
            // values.
            const float f = line[k].ago(lineDelay[k] - 2) * gain[k];
            lineLp[k] = hf[k] * (scale * (a + f)) + (1 - hf[k]) * lineLp[k];
        }
        float s[8], u[8], m[8];
        // Three rounds of pairs whose indices differ by 1, then 2, then 4 let every line reach
        // every other in 12 rotations instead of a full 8 × 8 matrix. With a tangent of 0 the
        // values pass through unmixed.
        for (int i = 0; i < 8; i += 2) pair(lineLp[i], lineLp[i + 1], tangent, s[i], s[i + 1]);
        pair(s[0], s[2], tangent, u[0], u[2]);
        pair(s[1], s[3], tangent, u[1], u[3]);
        pair(s[4], s[6], tangent, u[4], u[6]);
        pair(s[5], s[7], tangent, u[5], u[7]);
        for (int i = 0; i < 4; ++i) pair(u[i], u[i + 4], tangent, m[i], m[i + 4]);
        for (int k = 0; k < SFX_LINES - 1; ++k) line[k].push(m[k + 1]);
        line[SFX_LINES - 1].push(m[0]);
        for (int c = 0; c < channels; ++c) {
            float v = 0;
            for (int g = 0; g < SFX_LINES / channels; ++g) {
                const int k = c + g * channels;
                v += line[k].ago(outputTap[k] - 1) + E[k];
            }
            out[c] = v + dryGain * in[c];
        }
    }
    void run(const float* in, float* out, int channels) {
        for (unsigned j = 0; j < BLOCK; ++j)
            step(in + size_t(j) * channels, out + size_t(j) * channels, channels);
    }
};

// Both sides over the same 8 blocks must agree; a mismatch makes the comparison meaningless.
void CheckSame(int channels) {
    ReverbUnit ours;
    // The dry gain is not copied from the engine. The 1.0 has to match the unit's dry level, which
    // ReverbUnit leaves at its default.
    Plain plain(*sfxReverbEngine(ours.unit), 1.0f);
    std::vector<float> in = Input(channels), a(in.size()), b(in.size());
    float worst = 0;
    // State carries over between blocks, so the 8,192 frames (about 0.17 s) also compare delayed
    // and fed-back sound, not just the direct path.
    for (int block = 0; block < 8; ++block) {
        ours.run(in.data(), a.data(), channels);
        plain.run(in.data(), b.data(), channels);
        for (size_t i = 0; i < in.size(); ++i) worst = fmaxf(worst, fabsf(a[i] - b[i]));
    }
    if (worst > 1e-5f) {
        fprintf(stderr, "SmxSfxReverbBench: %d channels differ from the plain form by %g\n", channels,
                double(worst));
        abort();
    }
}

void BM_SmxSfxReverb(benchmark::State& state) {
    const int channels = int(state.range(0));
    // Runs before the timed loop and on its own unit, so the measured one starts fresh.
    CheckSame(channels);
    ReverbUnit ours;
    std::vector<float> in = Input(channels), out(in.size());
    for (auto _ : state) {
        ours.run(in.data(), out.data(), channels);
        benchmark::DoNotOptimize(out.data());
    }
    // An item is a frame whatever the channel count, so the stereo and 5.1 rates are per frame,
    // not per sample.
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK);
}

void BM_PlainSfxReverb(benchmark::State& state) {
    const int channels = int(state.range(0));
    ReverbUnit source;
    // Taking the settings from a prepared unit gives both benchmarks the same delays and gains.
    Plain plain(*sfxReverbEngine(source.unit), 1.0f);
    std::vector<float> in = Input(channels), out(in.size());
    for (auto _ : state) {
        plain.run(in.data(), out.data(), channels);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK);
}

BENCHMARK(BM_SmxSfxReverb)->Arg(2)->Arg(6);
BENCHMARK(BM_PlainSfxReverb)->Arg(2)->Arg(6);

// Each name must equal a registered benchmark with its argument, so a change to the Arg lists
// needs a matching change here.
const BenchPair s_pairs[] = {
    {"BM_SmxSfxReverb/2", "BM_PlainSfxReverb/2"},
    {"BM_SmxSfxReverb/6", "BM_PlainSfxReverb/6"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
