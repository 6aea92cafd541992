// SmxDspCompressor.cpp: a peak compressor. Each channel's peak falls by 10 a second unless a louder sample
// lifts it; the loudest peak over the threshold drives one envelope, with attack and release, for all.
#include "Smx/src/SmxDspDynamics.h"

#include "Smx/src/SmxDspEffect.h"

#include <cmath>

namespace Smx {

namespace {

// Levels loud samples by dividing them by a smoothed overshoot, using one unit's settings and
// running state. CompressorSet turns each setting into the factor the sample loop needs and keeps
// the original number beside it for CompressorGet. CompressorCreate must run first, because
// CompressorRead carries peak and envelope over from one block to the next. threshold is linear
// and divides the loudest peak, so an envelope of 1 means exactly at the threshold.
struct Compressor {
    float peakFall, attackMs, attack, releaseMs, release, thresholdDb, threshold, makeUpDb, makeUp, envelope;
    float peak[EFFECT_MASK_CHANNELS];
};

Result CompressorSet(DSPState* state, int index, float value) {
    Compressor& f = effectFields<Compressor>(state);
    int rate = 0;
    const Result result = effectOutputFormat(state, &rate, nullptr);
    if (result != RESULT_OK) return result;
    // Fall per frame: at 48000 Hz it is 10 / 48000, so a peak of 1 would reach 0 in 4800 frames.
    // It is refreshed whichever index is set.
    f.peakFall = 10.0f / float(rate);
    switch (index) {
    case 0:
        f.thresholdDb = value, f.threshold = powf(10.0f, value / 20.0f);
        break;
    case 1:
        // Share of the gap left after one frame: 50 ms at 48000 Hz gives exp(-1/2400), so about
        // 37% is left after 2400 frames. value must be above 0.
        f.attackMs = value, f.attack = expf(-1000.0f / (value * float(rate)));
        break;
    case 2:
        f.releaseMs = value, f.release = expf(-1000.0f / (value * float(rate)));
        break;
    case 3:
        f.makeUpDb = value, f.makeUp = powf(10.0f, value / 20.0f);
        break;
    default:
        break;
    }
    return RESULT_OK;
}

Result CompressorGet(DSPState* state, int index, float* value, char* text) {
    Compressor& f = effectFields<Compressor>(state);
    const float values[] = {f.thresholdDb, f.attackMs, f.releaseMs, f.makeUpDb};
    // An index outside 0..3 answers RESULT_OK and leaves value and text untouched.
    if (index < 0 || index >= 4) return RESULT_OK;
    return effectPrint(values[index], "%.02f", value, text);
}

Result CompressorRead(DSPState* state, float* in, float* out, unsigned length, int inChannels, int) {
    if (!in || inChannels <= 0) return RESULT_OK;
    Compressor& f = effectFields<Compressor>(state);
    const uint16_t mask = state->channelMask;
    if (!effectAnyChannelOn(mask, inChannels)) {
        effectCopy(in, out, length, inChannels);
        return RESULT_OK;
    }
    // Why: peaks are kept for 16 channels; channels past them pass through.
    const int kept = inChannels < EFFECT_MASK_CHANNELS ? inChannels : EFFECT_MASK_CHANNELS;
    const unsigned all = (1u << kept) - 1;
    const uint16_t included =
        inChannels <= EFFECT_MASK_CHANNELS && (mask & all) == all ? uint16_t(all) : uint16_t(mask & all);
    const unsigned stride = unsigned(inChannels);
    for (unsigned i = 0; i < length; ++i) {
        const float* x = in + size_t(i) * stride;
        float* y = out + size_t(i) * stride;
        float m = 0;
        for (int c = 0; c < kept; ++c) {
            if (!(included & (1u << c))) continue;
            const float fallen = f.peak[c] - f.peakFall, a = fabsf(x[c]);
            f.peak[c] = a > fallen ? a : fallen;
            if (f.peak[c] > m) m = f.peak[c];
        }
        // With threshold 0.1 and a peak of 0.4, l is 4; once the envelope settles there, samples
        // are divided by 4 and the peak comes out at 0.1 before make-up.
        const float l = m / f.threshold;
        const float q = l > 1 ? f.attack : f.release;
        f.envelope = l + q * (f.envelope - l);
        const bool under = f.envelope <= 1;
        // Output is written only after the peak pass has read the frame, and y[c] needs only x[c],
        // so out may be the same buffer as in.
        for (int c = 0; c < inChannels; ++c) {
            if (c >= kept || !(included & (1u << c)))
                y[c] = x[c];
            else
                y[c] = under ? x[c] * f.makeUp : x[c] * f.makeUp / f.envelope;
        }
    }
    return RESULT_OK;
}

Result CompressorCreate(DSPState* state) {
    const Result result = effectSetDefaults(state);
    if (result != RESULT_OK) return result;
    Compressor& f = effectFields<Compressor>(state);
    for (float& p : f.peak) p = 0;
    f.envelope = 1.0f;
    return RESULT_OK;
}

// The row order is the index that CompressorSet and CompressorGet go by.
const DSPParameterDesc s_compressorParameters[] = {
    {-60, 0, 0, "Threshold", "dB", "Compressor threshold [-60dB, 0dB]  Default = 0dB."},
    {10, 200, 50, "Attack", "ms", "Compressor attack time. [10ms,200ms]  Default = 50ms."},
    {20, 1000, 50, "Release", "ms", "Compressor release time. [10ms,1000ms]  Default = 50ms."},
    {0, 30, 0, "Make up gain", "dB", "Compressor make up gain [0dB, 30dB]  Default = 0dB."},
};

const DSPDescriptor s_compressor =
    effectDescriptor("SMX Compressor", DSPTYPE_COMPRESSOR, s_compressorParameters, 4, sizeof(Compressor),
                     CompressorCreate, nullptr, nullptr, CompressorRead, CompressorSet, CompressorGet);

} // namespace

const DSPDescriptor* dspCompressorDescriptor() {
    return &s_compressor;
}

} // namespace Smx
