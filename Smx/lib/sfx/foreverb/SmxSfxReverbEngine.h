// SmxSfxReverbEngine.h: the signal engine of the SFX room reverb: the mono sum of a block filtered, early
// reflections through two allpass diffusers and seven taps, a late tail from eight delay lines mixed by
// three butterfly stages, all added back into every enabled channel. The unit writes the targets in
// plain units (gains, weights, delays); every changed target crossfades in a straight line over the next
// block. Plain data: the unit's zero-filled object holds it, and init sets every field.
#pragma once

#include "Smx/Smx.h"

#include <cstdint>

namespace Smx {

constexpr int SFX_LINES = 8;
constexpr int SFX_EARLY_TAPS = 7;
constexpr int SFX_INPUT_TAPS = 9; // reflections, late base, seven late taps

// Failures of init, the ring that could not be had.
enum : int {
    SFX_FAILED_ALLPASS = 4500,
    SFX_FAILED_INPUT = 4501,
    SFX_FAILED_EARLY = 4502,
    SFX_FAILED_LINE = 4503,
};

// A value the unit sets and the engine ramps to over one block.
struct SfxRamp {
    float target;
    bool ramp;
    float current;
    float previous;
    float last;

    void set(float v) {
        target = current = previous = last = v;
        ramp = false;
    }
    // At the start of a block: current takes the target; a change ramps from the last value.
    void step();
    // The value at frame j of a block of n.
    float at(int j, int n) const {
        return ramp ? (float(n - j) * previous + float(j) * current) / float(n) : current;
    }
};

struct SfxReverbEngine {
    float* mono;
    int monoLength;
    SfxRamp roomHF;
    float lowPass1, lowPass2;
    float shelfB0, shelfB1, shelfB2, shelfNegA1, shelfNegA2;
    float roomLFdB; // 0: no shelf
    float shelfZ1, shelfZ2;

    // The late lines' high-frequency damping and decay gains.
    float hfTarget[SFX_LINES];
    bool hfRamp[SFX_LINES];
    float hfCurrent[SFX_LINES];
    float hfOneMinus[SFX_LINES];
    float hfPrevious[SFX_LINES];
    float hfLast[SFX_LINES];
    float lineLowPass[SFX_LINES];
    float gainTarget[SFX_LINES];
    float gainCurrent[SFX_LINES];
    float gainLast[SFX_LINES];
    float gainPrevious[SFX_LINES];

    SfxRamp diffusionTangent;
    float reflectionsGainTarget;
    float reverbGainTarget;
    SfxRamp reverbGain;
    SfxRamp reflectionsGain;
    SfxRamp diffusionScale;
    float allpassCoefficient;
    int lineCount;

    float* line[SFX_LINES];
    float lineTime[SFX_LINES];
    int lineDelay[SFX_LINES];
    int linePreviousDelay[SFX_LINES];
    int outputTapDelay[SFX_LINES];
    int lineLength[SFX_LINES];
    bool lineChanged[SFX_LINES];
    int lineMask[SFX_LINES];
    int lineWrite[SFX_LINES];
    int lineRead[SFX_LINES];
    int linePreviousRead[SFX_LINES];
    int outputTapRead[SFX_LINES];

    float* input;
    int inputLength;
    float reflectionsDelay; // seconds
    float lateBase;         // seconds
    float lateTime[SFX_EARLY_TAPS];
    int tapDelay[SFX_INPUT_TAPS];
    int tapPreviousDelay[SFX_INPUT_TAPS];
    bool tapChanged[SFX_INPUT_TAPS];
    int inputMask;
    int inputWrite;
    int tapRead[SFX_INPUT_TAPS];
    int tapPreviousRead[SFX_INPUT_TAPS];

    float* early;
    float earlyTime[SFX_EARLY_TAPS];
    int earlyDelay[SFX_EARLY_TAPS];
    int earlyLength;
    int earlyMask;
    int earlyWrite;
    int earlyRead[SFX_EARLY_TAPS];

    float* allpass[2];
    float allpassTime[2];
    int allpassDelay[2];
    int allpassLength[2];
    int allpassMask[2];
    int allpassWrite[2];
    int allpassRead[2];

    // 0, or the ring that failed (SFX_FAILED_*); what was allocated before stays for release.
    int init(float rate);
    void release();
    // Reallocates the mono buffer when the length changes; false when it could not be had (the engine
    // then passes blocks through).
    bool setBufferLength(int samples);
    void clear();
    void process(const float* in, float* out, int channels, int length, float rate, float dryGain,
                 uint16_t channelMask);

    void setEarlyTaps(float first, float ratio, float rate);
    void setAllpassDelays(float rate);
    void setLineDelays(float first, float ratio, float tapFirst, float tapRatio, float rate);
    void setLateTaps(float base, float first, float ratio, float rate);
    // The reflections tap: seconds, and at least one sample.
    void setReflectionsDelay(float seconds, float rate);
};

} // namespace Smx
