// SmxDspFlange.cpp: the flange and the chorus. Each ring is sized once at creation from the output format;
// a later depth (flange) or delay (chorus) only changes the used length and clears it.
#include "Smx/src/SmxDspFlange.h"

#include "Smx/src/SmxDspEffect.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Smx {

// Thickens sound by mixing it with copies read from a short 16-bit ring at a slowly swinging
// distance from the write position. Creation fills the cosine table, allocates the ring from the
// output format and then applies the defaults, which set the used length and the phase step. For
// each frame the read functions interpolate between two neighbouring ring frames, write the new
// input, refresh a guard frame after the used length and move the phase on. The setters work under
// the DSP lock, and a block the ring cannot hold is copied through.
int16_t flangeLimited(float v) {
    if (!(v > -32768.0f)) return -32768;
    if (v > 32767.0f) return 32767;
    return int16_t(v);
}

namespace {

// The whole part of a finite non-negative frame count, 0 for anything else.
uint32_t WholeFrames(float v) {
    // NaN fails the first comparison, and the upper bound keeps the cast within 32 bits, where an
    // out-of-range float conversion would be undefined.
    return v >= 0 && v < 2e9f ? uint32_t(v) : 0;
}

// (whole + write) modulo length; the sum is under twice the length but for extreme settings.
uint32_t Wrapped(uint32_t whole, uint32_t write, uint32_t length) {
    // Summed in 64 bits so it cannot overflow. With length 1920, 1000 + 1500 = 2500 takes the
    // single subtraction and gives 580; the slower remainder is left for larger sums.
    const uint64_t r = uint64_t(whole) + write;
    if (r < length) return uint32_t(r);
    if (r < 2 * uint64_t(length)) return uint32_t(r - length);
    return uint32_t(r % length);
}

// Whether a ring of bytes holds length frames of channels samples plus the guard frame.
bool RingHolds(uint32_t bytes, uint32_t length, int channels) {
    // The extra frame is the guard that interpolation reads. A stereo length of 480 needs 481 x 2
    // x 2 = 1924 bytes.
    return uint64_t(length + 1) * unsigned(channels) * 2 <= bytes;
}

// ---- SMX Flange ------------------------------------------------------------------------------------

struct Flange {
    // The ring is interleaved, bytes is its allocated size and length the frames in use, with a
    // copy of frame 0 kept at index length. The distance is counted forward from the write
    // position, so a larger distance means a shorter delay: the sample found there was written
    // length minus distance frames ago.
    float depth, dry, wet, rate;
    int16_t* ring;
    uint32_t length;
    uint32_t bytes;
    uint32_t write;
    float distance;
    float phase, phaseStep;
    int32_t outputRate;
    // Each unit carries its own table, 32768 bytes within its object.
    CosineTable table;
};

// Clears the whole allocation, not just the used part, so a later, longer length finds no old
// sound. The phase is untouched and the sweep carries on from where it was.
Result FlangeReset(DSPState* state) {
    Flange& f = effectFields<Flange>(state);
    f.write = 0;
    if (f.ring) memset(f.ring, 0, f.bytes);
    return RESULT_OK;
}

// With the ring pointer null, FlangeRead copies its input instead of reading freed memory.
Result FlangeRelease(DSPState* state) {
    Flange& f = effectFields<Flange>(state);
    SMX_FREE(f.ring);
    f.ring = nullptr;
    f.bytes = 0;
    return RESULT_OK;
}

Result FlangeSet(DSPState* state, int index, float value) {
    Flange& f = effectFields<Flange>(state);
    effectLock(state);
    const float previousDepth = f.depth;
    switch (index) {
    case 0:
        f.dry = value;
        break;
    case 1:
        f.wet = value;
        break;
    case 2:
        f.depth = value;
        break;
    case 3:
        f.rate = value;
        break;
    default:
        break;
    }
    if (f.depth != previousDepth) {
        // Ten milliseconds at full depth: 48000 at depth 1 gives 480 frames, at depth 0.5 it gives
        // 240. The minimum of 4 keeps the ring usable at tiny depths or a zero rate.
        const uint32_t length = WholeFrames(float(f.outputRate) * f.depth * 10 * 0.001f);
        f.length = length < 4 ? 4 : length;
        // The write position may lie outside a shortened ring and old samples would sit at the
        // wrong delay, so both are cleared with the length.
        FlangeReset(state);
    }
    // Cycles per frame: 0.1 Hz at 48000 is about 0.0000021, one sweep in 480000 frames or ten
    // seconds. The test avoids a division by zero.
    f.phaseStep = f.outputRate > 0 ? f.rate / float(f.outputRate) : 0;
    effectUnlock(state);
    return RESULT_OK;
}

Result FlangeGet(DSPState* state, int index, float* value, char* text) {
    Flange& f = effectFields<Flange>(state);
    switch (index) {
    case 0:
    case 1:
        // The text is a percentage while the value stays the fraction that FlangeSet takes.
        effectPrint((index == 0 ? f.dry : f.wet) * 100, "%.1f", nullptr, text);
        if (value) *value = index == 0 ? f.dry : f.wet;
        return RESULT_OK;
    case 2:
        return effectPrint(f.depth, "%.02f", value, text);
    case 3:
        return effectPrint(f.rate, "%.02f", value, text);
    default:
        return RESULT_OK;
    }
}

Result FlangeRead(DSPState* state, float* in, float* out, unsigned length, int inChannels, int) {
    if (!in || inChannels <= 0) return RESULT_OK;
    Flange& f = effectFields<Flange>(state);
    const uint16_t mask = state->channelMask;
    // Why: the ring was sized for the output's channels; a block of more than it holds passes through.
    if (!effectAnyChannelOn(mask, inChannels) || !f.ring || !RingHolds(f.bytes, f.length, inChannels)) {
        effectCopy(in, out, length, inChannels);
        return RESULT_OK;
    }
    const unsigned stride = unsigned(inChannels);
    const float scale = 1.0f / 32768.0f, wet = f.wet, dry = f.dry;
    // The channel count is tested first so that the shift stays in range; when true, the loop
    // skips the mask test for each channel.
    const bool every =
        inChannels <= EFFECT_MASK_CHANNELS && (mask & ((1u << inChannels) - 1)) == (1u << inChannels) - 1;
    for (unsigned i = 0; i < length; ++i) {
        // Splits the distance into a whole frame and a fraction, the weight of the following frame
        // in the interpolation below.
        const uint32_t d = WholeFrames(f.distance);
        const float frac = f.distance - float(d);
        const uint32_t r = Wrapped(d, f.write, f.length);
        const int16_t* tap = f.ring + size_t(r) * stride;
        int16_t* write = f.ring + size_t(f.write) * stride;
        const float* x = in + size_t(i) * stride;
        float* y = out + size_t(i) * stride;
        for (int c = 0; c < inChannels; ++c) {
            if (!every && !effectChannelOn(mask, c)) {
                y[c] = x[c];
                continue;
            }
            // Both taps are read before the write, because at distance 0 the tap is the very frame
            // about to be overwritten. When the tap is the last used frame, b comes from the guard
            // frame, so no second wrap is needed.
            const float a = float(tap[c]), b = float(tap[stride + unsigned(c)]), v = x[c];
            write[c] = flangeLimited(v * 32768.0f);
            // Blends the neighbours linearly: a = 1000, b = 2000 and frac 0.25 give 1250, scaled
            // to about 0.038 before the wet level.
            y[c] = wet * (a * scale * (1 - frac) + frac * b * scale) + dry * v;
        }
        // Renews the guard each time frame 0 is rewritten; otherwise interpolation across the end
        // would use a sample one trip round the ring too old. The size is one frame, two bytes per
        // channel.
        if (f.write == 0) memcpy(f.ring + size_t(f.length) * stride, f.ring, stride * 2);
        if (++f.write >= f.length) f.write = 0;
        // Computed for the next frame. The cosine plus 1 runs from 0 to 2, so the distance swings
        // between 0 and (length - 1) x depth, which stays inside the ring for depths up to 1. The
        // quarter-cycle shift makes the sweep start from its middle.
        f.distance = (f.table.cosineOf(f.phase - 0.25f) + 1) * float(f.length - 1) * f.depth * 0.5f;
        // Why the wrap: only the fraction counts, and a growing phase would lose its precision.
        f.phase += f.phaseStep;
        if (f.phase >= 1.0f) f.phase -= 1.0f;
    }
    return RESULT_OK;
}

Result FlangeCreate(DSPState* state) {
    Flange& f = effectFields<Flange>(state);
    f.table.fill();
    int rate = 0, channels = 0;
    Result result = effectOutputFormat(state, &rate, &channels);
    if (result != RESULT_OK) return result;
    // Must be set before the defaults are applied, as FlangeSet derives the length and the phase
    // step from it.
    f.outputRate = rate;
    // Forty milliseconds of the output format, four times what full depth uses: at 48000 stereo,
    // 1920 x 2 x 2 + 1024 = 8704 bytes. The added 1024 leaves room for the guard frame and keeps
    // the size above zero.
    const uint64_t bytes = uint64_t(rate * 40 / 1000) * unsigned(channels > 0 ? channels : 0) * 2 + 1024;
    f.ring = bytes <= 0x7FFFFFFFu ? static_cast<int16_t*>(SMX_CALLOC(size_t(bytes))) : nullptr;
    if (!f.ring) {
        logError("SMX Flange: no ring of %llu bytes", (unsigned long long)bytes);
        return RESULT_OUT_OF_MEMORY;
    }
    f.bytes = uint32_t(bytes);
    f.phase = 0;
    result = effectSetDefaults(state);
    // The ring already exists when a default fails, so it is freed here.
    if (result != RESULT_OK) FlangeRelease(state);
    return result;
}

// ---- SMX Chorus ------------------------------------------------------------------------------------

struct Chorus {
    // Three taps read one shared ring laid out as in Flange, guard frame included. Their distances
    // again count forward from the write position, and lastMask lets ChorusRead notice switched
    // channels.
    float depth, dry, level[3], feedback, delay, rate;
    int16_t* ring;
    uint32_t length;
    uint32_t bytes;
    uint32_t write;
    float tap[3];
    float phase, phaseStep;
    int32_t outputRate;
    uint16_t lastMask;
    CosineTable table;
};

// Empties the ring and restarts writing at frame 0; the phase and tap distances are kept.
Result ChorusReset(DSPState* state) {
    Chorus& f = effectFields<Chorus>(state);
    f.write = 0;
    if (f.ring) memset(f.ring, 0, f.bytes);
    return RESULT_OK;
}

Result ChorusRelease(DSPState* state) {
    Chorus& f = effectFields<Chorus>(state);
    SMX_FREE(f.ring);
    f.ring = nullptr;
    f.bytes = 0;
    return RESULT_OK;
}

Result ChorusSet(DSPState* state, int index, float value) {
    Chorus& f = effectFields<Chorus>(state);
    effectLock(state);
    const float previousDelay = f.delay;
    switch (index) {
    case 0:
        f.dry = value;
        break;
    case 1:
    case 2:
    case 3:
        f.level[index - 1] = value;
        break;
    case 4:
        f.delay = value;
        break;
    case 5:
        f.rate = value;
        break;
    case 6:
        f.depth = value;
        break;
    case 7:
        f.feedback = value;
        break;
    default:
        break;
    }
    if (f.delay != previousDelay) {
        // The ring is twice the delay because the taps swing upward from its middle: 40 ms at
        // 48000 is 1920 frames, so the length is 3840 and a tap at distance 1920 hears sound 1920
        // frames old.
        const uint32_t length = 2 * WholeFrames(f.delay * float(f.outputRate) * 0.001f);
        f.length = length < 4 ? 4 : length;
        ChorusReset(state);
    }
    f.phaseStep = f.outputRate > 0 ? f.rate / float(f.outputRate) : 0;
    effectUnlock(state);
    return RESULT_OK;
}

Result ChorusGet(DSPState* state, int index, float* value, char* text) {
    Chorus& f = effectFields<Chorus>(state);
    // The order must follow the indexes of ChorusSet. The levels are printed as fractions here,
    // not as percentages.
    const float values[] = {f.dry, f.level[0], f.level[1], f.level[2], f.delay, f.rate, f.depth, f.feedback};
    if (index < 0 || index >= 8) return RESULT_OK;
    return effectPrint(values[index], "%.02f", value, text);
}

Result ChorusRead(DSPState* state, float* in, float* out, unsigned length, int inChannels, int) {
    if (!in || inChannels <= 0) return RESULT_OK;
    Chorus& f = effectFields<Chorus>(state);
    const uint16_t mask = state->channelMask;
    const unsigned stride = unsigned(inChannels);
    const bool holds = f.ring && RingHolds(f.bytes, f.length, inChannels);
    const uint32_t startLength = f.length;
    // A channel that is off is not written to the ring, so its old samples are wiped when its bit
    // flips, lest they sound again when it returns. The loop runs to k = length inclusive to clear
    // the guard frame too.
    if (mask != f.lastMask) {
        const uint16_t changed = mask ^ f.lastMask;
        if (holds)
            for (int c = 0; c < inChannels && c < EFFECT_MASK_CHANNELS; ++c)
                if (changed & (1u << c))
                    for (uint32_t k = 0; k <= f.length; ++k) f.ring[size_t(k) * stride + unsigned(c)] = 0;
        f.lastMask = mask;
    }
    // Why: the ring was sized for the output's channels; a block of more than it holds passes through.
    if (!effectAnyChannelOn(mask, inChannels) || !holds) {
        effectCopy(in, out, length, inChannels);
        return RESULT_OK;
    }
    const float toFloat = 1.0f / 32767.0f, dry = f.dry, feedback = f.feedback;
    const float level0 = f.level[0], level1 = f.level[1], level2 = f.level[2];
    const bool every =
        inChannels <= EFFECT_MASK_CHANNELS && (mask & ((1u << inChannels) - 1)) == (1u << inChannels) - 1;
    for (unsigned i = 0; i < length; ++i) {
        const int16_t* taps[3];
        float frac[3];
        for (int k = 0; k < 3; ++k) {
            // Depths near 1 push a tap past the ring's length; Wrapped brings the sum back with a
            // remainder if one subtraction is not enough.
            const uint32_t whole = WholeFrames(f.tap[k]);
            frac[k] = f.tap[k] - float(whole);
            taps[k] = f.ring + size_t(Wrapped(whole, f.write, f.length)) * stride;
        }
        int16_t* write = f.ring + size_t(f.write) * stride;
        const float* xs = in + size_t(i) * stride;
        float* ys = out + size_t(i) * stride;
        for (int c = 0; c < inChannels; ++c) {
            const float x = xs[c];
            if (!every && !effectChannelOn(mask, c)) {
                ys[c] = x;
                continue;
            }
            float y[3];
            for (int k = 0; k < 3; ++k)
                y[k] = float(taps[k][c]) * (1 - frac[k]) + frac[k] * float(taps[k][stride + unsigned(c)]);
            // The sum is in 16-bit units, so the dry input is scaled up to match the stored taps.
            // With x = 0.25, dry 0.5 and silent taps, a is 4096 and the output about 0.125.
            const float a = level0 * y[0] + dry * x * 32768.0f + level1 * y[1] + level2 * y[2];
            // Feedback takes the whole mix, dry part included; flangeLimited then clips the sum so
            // that it cannot wrap round in 16 bits.
            const float b = feedback * a + x * 32767.0f;
            write[c] = flangeLimited(b);
            ys[c] = a * toFloat;
        }
        // Refreshes the guard for enabled channels alone, since the others did not write frame 0.
        if (f.write == 0)
            for (int c = 0; c < inChannels; ++c)
                if (effectChannelOn(mask, c)) f.ring[size_t(f.length) * stride + unsigned(c)] = f.ring[c];
        if (++f.write >= f.length) f.write = 0;
        // For 40 ms at 48000 and depth 0.03, half is 1920 and span 3840 x 0.015 = 57.6, so the
        // taps move between 1920 and 2035.2 frames.
        const float h = f.depth * 0.5f, half = float(startLength / 2), span = float(f.length) * h;
        // The taps run a quarter cycle apart. At phase 0 in that example they stand near 1977.6,
        // 2035.2 and 1977.6, and a quarter cycle later near 2035.2, 1977.6 and 1920.
        f.tap[0] = half + span * (f.table.cosineOf(f.phase - 0.25f) + 1);
        f.tap[1] = half + span * (f.table.cosineOf(f.phase) + 1);
        f.tap[2] = half + span * (f.table.cosineOf(f.phase + 0.25f) + 1);
        // Why the wrap: only the fraction counts, and a growing phase would lose its precision.
        f.phase += f.phaseStep;
        // One subtraction is enough while the step is below 1, that is, while the modulation rate
        // is below the sample rate.
        if (f.phase >= 1.0f) f.phase -= 1.0f;
    }
    return RESULT_OK;
}

Result ChorusCreate(DSPState* state) {
    Chorus& f = effectFields<Chorus>(state);
    f.lastMask = 0xFFFF;
    f.table.fill();
    int rate = 0, channels = 0, maxInput = 0;
    Result result = effectOutputFormat(state, &rate, &channels, &maxInput);
    if (result != RESULT_OK) return result;
    f.outputRate = rate;
    // Sized for the wider of output and input, so a block with more channels than the output can
    // still be processed.
    const int widest = std::max(std::max(channels, maxInput), 0);
    // Two hundred milliseconds, as the longest delay of 100 ms needs twice its length; the guard
    // frame then comes out of the added 1024 bytes.
    const uint64_t bytes = uint64_t(rate * 200 / 1000) * unsigned(widest) * 2 + 1024;
    f.ring = bytes <= 0x7FFFFFFFu ? static_cast<int16_t*>(SMX_CALLOC(size_t(bytes))) : nullptr;
    if (!f.ring) {
        logError("SMX Chorus: no ring of %llu bytes", (unsigned long long)bytes);
        return RESULT_OUT_OF_MEMORY;
    }
    f.bytes = uint32_t(bytes);
    f.phase = 0;
    result = effectSetDefaults(state);
    if (result != RESULT_OK) ChorusRelease(state);
    return result;
}

// Rows follow the indexes in FlangeSet and FlangeGet, and defaults are applied in this order.
const DSPParameterDesc s_flangeParameters[] = {
    {0, 1, 0.45f, "Drymix", "%", "Volume of original signal to pass to output.  0.0 to 1.0. Default = 0.45."},
    {0, 1, 0.55f, "Wetmix", "%", "Volume of flange signal to pass to output.  0.0 to 1.0. Default = 0.55."},
    {0.01f, 1, 1.0f, "Depth", "", "Flange depth.  0.01 to 1.0.  Default = 1.0."},
    {0, 20, 0.1f, "Rate", "hz", "Flange speed in hz.  0.0 to 20.0.  Default = 0.1."},
};

const DSPParameterDesc s_chorusParameters[] = {
    {0, 1, 0.5f, "Dry mix", "", "Volume of original signal to pass to output.  0.0 to 1.0. Default = 0.5."},
    {0, 1, 0.5f, "Wet mix tap 1", "", "Volume of 1st chorus tap.  0.0 to 1.0.  Default = 0.5."},
    {0, 1, 0.5f, "Wet mix tap 2", "",
     "Volume of 2nd chorus tap. This tap is 90 degrees out of phase of the first tap.  0.0 to 1.0.  Default "
     "= "
     "0.5."},
    {0, 1, 0.5f, "Wet mix tap 3", "",
     "Volume of 3rd chorus tap. This tap is 90 degrees out of phase of the second tap.  0.0 to 1.0.  Default "
     "= "
     "0.5."},
    {0, 100, 40, "Delay", "ms", "Chorus delay in ms.  0.1 to 100.0.  Default = 40.0 ms."},
    {0, 20, 0.8f, "Rate", "hz", "Chorus modulation rate in hz.  0.0 to 20.0.  Default = 0.8 hz."},
    {0, 1, 0.03f, "Depth", "", "Chorus modulation depth.  0.0 to 1.0.  Default = 0.03."},
    {0, 1, 0, "Feedback", "",
     "Chorus feedback.  Controls how much of the wet signal gets fed back into the chorus buffer.  0.0 to "
     "1.0.  "
     "Default = 0.0."},
};

const DSPDescriptor s_flange =
    effectDescriptor("SMX Flange", DSPTYPE_FLANGE, s_flangeParameters, 4, sizeof(Flange), FlangeCreate,
                     FlangeRelease, FlangeReset, FlangeRead, FlangeSet, FlangeGet);
// The count of 8 covers the rows above and equals the index limit in ChorusGet; a new parameter
// has to change all of these together.
const DSPDescriptor s_chorus =
    effectDescriptor("SMX Chorus", DSPTYPE_CHORUS, s_chorusParameters, 8, sizeof(Chorus), ChorusCreate,
                     ChorusRelease, ChorusReset, ChorusRead, ChorusSet, ChorusGet);

} // namespace

const DSPDescriptor* dspFlangeDescriptor() {
    return &s_flange;
}
const DSPDescriptor* dspChorusDescriptor() {
    return &s_chorus;
}

} // namespace Smx
