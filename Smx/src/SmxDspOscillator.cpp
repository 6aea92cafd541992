// SmxDspOscillator.cpp: the waveforms. The phase persists across blocks and parameter changes; every change
// restarts the square and the triangle with sign +1. The square and the triangle flip once per phase cycle,
// so they repeat at half the set frequency.
#include "Smx/src/SmxDspOscillator.h"

#include "Smx/src/SmxDspEffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Smx {

namespace {

// Generates one waveform sample per frame from a running phase, or from a random generator for
// noise. OscillatorSet stores the type and turns the frequency into a phase step in cycles per
// sample, which OscillatorRead adds after each output. The single phase field has a unit per
// waveform: radians for the sine, cycles for the square and saws, and the output value itself for
// the triangle.
constexpr float CYCLE_RADIANS = 6.28318530717958647692f;
constexpr int TYPES = 6;
// Indexed by type, so the order has to match the cases in OscillatorRead.
const char* const TYPE_NAMES[TYPES] = {"sine", "square", "saw up", "saw down", "triangle", "noise"};

struct Oscillator {
    float phaseStep;
    int32_t type;
    float frequency;
    int32_t sign;
    float phase;
    // Why a generator per unit: mixer threads of several systems would race on a shared one.
    uint32_t noiseSeed;
};

// Uniform in 0..32767.
int NextNoise(uint32_t& seed) {
    // The state wraps modulo 2^32 and only bits 16 to 30 are returned; from a seed of 1 the first
    // result is 41.
    seed = seed * 214013u + 2531011u;
    return int((seed >> 16) & 0x7FFF);
}

Result OscillatorSet(DSPState* state, int index, float value) {
    Oscillator& f = effectFields<Oscillator>(state);
    // Fractions are cut, so 2.7 selects type 2; a value outside the range becomes -1, which
    // matches no waveform.
    if (index == 0) f.type = value >= 0 && value < TYPES ? int32_t(value) : -1;
    if (index == 1) f.frequency = value;
    f.sign = 1;
    int rate = 0;
    const Result result = effectOutputFormat(state, &rate, nullptr);
    // On failure the new type or frequency is already stored, but the old phase step stays in use.
    if (result != RESULT_OK) return result;
    f.phaseStep = f.frequency / float(rate);
    return RESULT_OK;
}

Result OscillatorGet(DSPState* state, int index, float* value, char* text) {
    Oscillator& f = effectFields<Oscillator>(state);
    if (index == 0) {
        if (value) *value = float(f.type);
        if (text && f.type >= 0 && f.type < TYPES) snprintf(text, 16, "%s", TYPE_NAMES[f.type]);
        return RESULT_OK;
    }
    if (index == 1) return effectPrint(f.frequency, "%.02f", value, text);
    return RESULT_OK;
}

Result OscillatorRead(DSPState* state, float* in, float* out, unsigned length, int, int) {
    if (!in) return RESULT_OK;
    Oscillator& f = effectFields<Oscillator>(state);
    const float s = f.phaseStep;
    switch (f.type) {
    case 0:
        for (unsigned i = 0; i < length; ++i) {
            out[i] = sinf(f.phase);
            f.phase += CYCLE_RADIANS * s;
            if (f.phase >= CYCLE_RADIANS) f.phase -= CYCLE_RADIANS;
        }
        break;
    case 1:
        for (unsigned i = 0; i < length; ++i) {
            out[i] = float(f.sign);
            f.phase += s;
            // At 220 Hz and 44100 Hz the step is about 0.005, so the sign flips about every 200
            // samples.
            if (f.phase >= 1) f.sign = -f.sign, f.phase -= 1;
        }
        break;
    case 2:
    case 3: {
        // Maps a phase of 0..1 to -1..1 for saw up and to 1..-1 for saw down.
        const float slope = f.type == 2 ? 2.0f : -2.0f, offset = f.type == 2 ? -1.0f : 1.0f;
        for (unsigned i = 0; i < length; ++i) {
            out[i] = slope * f.phase + offset;
            f.phase += s;
            if (f.phase >= 1) f.phase -= 1;
        }
        break;
    }
    case 4:
        for (unsigned i = 0; i < length; ++i) {
            out[i] = f.phase;
            const float p = f.phase + 2 * float(f.sign) * s;
            if (p > 1 || p < -1) {
                f.sign = -f.sign;
                // Undoes the step that overshot, so the turning value is output twice: from 0.9
                // with s = 0.1, p is 1.1 and the phase returns to 0.9.
                f.phase = p + 2 * float(f.sign) * s;
            } else {
                f.phase = p;
            }
        }
        break;
    case 5:
        // 0..32767 maps to -1 up to just under 1.
        for (unsigned i = 0; i < length; ++i) out[i] = float(NextNoise(f.noiseSeed)) / 16384.0f - 1.0f;
        break;
    default:
        break;
    }
    return RESULT_OK;
}

Result OscillatorCreate(DSPState* state) {
    effectFields<Oscillator>(state).noiseSeed = 1;
    return effectSetDefaults(state);
}

const DSPParameterDesc s_oscillatorParameters[] = {
    {0, 5, 0, "Oscillator type", "", "Select a waveform type"},
    {1, 22000, 220, "Frequency", "hz",
     "Playback frequency of tone, for example music note A above middle C is 440.0."},
};

DSPDescriptor DescribedOscillator() {
    DSPDescriptor d =
        effectDescriptor("SMX Oscillator", DSPTYPE_OSCILLATOR, s_oscillatorParameters, 2, sizeof(Oscillator),
                         OscillatorCreate, dspNoOp, nullptr, OscillatorRead, OscillatorSet, OscillatorGet);
    // OscillatorRead writes out[i] without a channel stride, which needs a one-channel output.
    d.channels = 1;
    return d;
}

const DSPDescriptor s_oscillator = DescribedOscillator();

} // namespace

const DSPDescriptor* dspOscillatorDescriptor() {
    return &s_oscillator;
}

} // namespace Smx
