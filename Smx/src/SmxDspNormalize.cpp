// SmxDspNormalize.cpp: divides by a peak level that falls over the fade time and never below the lowest
// volume, so quiet material rises towards full scale, by at most the maximum amplification.
#include "Smx/src/SmxDspDynamics.h"

#include "Smx/src/SmxDspEffect.h"

#include <cmath>

namespace Smx {

namespace {

// Applies one shared gain to the enabled channels of each frame: the smaller of the maximum
// amplification and the reciprocal of a tracked peak level. NormalizeSet turns the fade time into
// a fall per frame; NormalizeRead lowers the level by it, holds it at the lowest volume and lifts
// it at once to a louder sample. The level carries over between blocks until NormalizeReset puts
// it back to 1.
struct Normalize {
    float lowest, maximumAmp, fadeMs, fall, level;
    int32_t rate;
};

Result NormalizeReset(DSPState* state) {
    effectFields<Normalize>(state).level = 1.0f;
    return RESULT_OK;
}

// Every call recomputes the fall per frame: 5000 ms at 48000 Hz gives 1/240000, five seconds from
// 1 to 0. A fade time of 0 gives 1, which takes a level of 1 or less to the floor in one frame.
Result NormalizeSet(DSPState* state, int index, float value) {
    Normalize& f = effectFields<Normalize>(state);
    switch (index) {
    case 0:
        f.fadeMs = value;
        break;
    case 1:
        f.lowest = value;
        break;
    case 2:
        f.maximumAmp = value;
        break;
    default:
        break;
    }
    // The fade time is taken in milliseconds.
    f.fall = f.fadeMs == 0 ? 1.0f : 1.0f / (f.fadeMs * float(f.rate) * 0.001f);
    return RESULT_OK;
}

Result NormalizeGet(DSPState* state, int index, float* value, char* text) {
    Normalize& f = effectFields<Normalize>(state);
    const float values[] = {f.fadeMs, f.lowest, f.maximumAmp};
    if (index < 0 || index >= 3) return RESULT_OK;
    return effectPrint(values[index], "%.02f", value, text);
}

Result NormalizeRead(DSPState* state, float* in, float* out, unsigned length, int inChannels, int) {
    if (!in || inChannels <= 0) return RESULT_OK;
    Normalize& f = effectFields<Normalize>(state);
    const uint16_t mask = state->channelMask;
    // With no channel enabled the level stays where it was.
    if (!effectAnyChannelOn(mask, inChannels)) {
        effectCopy(in, out, length, inChannels);
        return RESULT_OK;
    }
    const unsigned stride = unsigned(inChannels);
    for (unsigned i = 0; i < length; ++i) {
        const float* x = in + size_t(i) * stride;
        float* y = out + size_t(i) * stride;
        f.level -= f.fall;
        // The floor also bounds the gain: at 0.1 it cannot pass 10, even with a maximum
        // amplification of 20.
        if (f.lowest > f.level) f.level = f.lowest;
        for (int c = 0; c < inChannels; ++c)
            if (effectChannelOn(mask, c) && fabsf(x[c]) > f.level) f.level = fabsf(x[c]);
        // With a lowest volume of 0, silence can bring the level to 0; the infinite reciprocal
        // then loses to maximumAmp below.
        const float inverse = 1.0f / f.level;
        const float gain = f.maximumAmp < inverse ? f.maximumAmp : inverse;
        for (int c = 0; c < inChannels; ++c) y[c] = effectChannelOn(mask, c) ? x[c] * gain : x[c];
    }
    return RESULT_OK;
}

Result NormalizeCreate(DSPState* state) {
    Normalize& f = effectFields<Normalize>(state);
    f.level = 1.0f;
    int rate = 0;
    const Result result = effectOutputFormat(state, &rate, nullptr);
    if (result != RESULT_OK) return result;
    // NormalizeSet divides by the rate, so it is stored before the defaults are applied.
    f.rate = rate;
    return effectSetDefaults(state);
}

const DSPParameterDesc s_normalizeParameters[] = {
    {0, 20000, 5000, "Fade in time", "seconds",
     "Time to ramp the silence to full in ms.  0.0 to 20000.0. Default = 5000.0."},
    {0, 1, 0.1f, "Lowest volume", "",
     "Lower volume range threshold to ignore.  0.0 to 1.0.  Default = 0.1.  Raise higher to stop "
     "amplification "
     "of very quiet signals."},
    {0, 100000, 20, "Maximum amp", "x",
     "Maximum amplification allowed.  1.0 to 100000.0.  Default = 20.0.  1.0 = no amplifaction, higher "
     "values "
     "allow more boost."},
};

const DSPDescriptor s_normalize =
    effectDescriptor("SMX Normalize", DSPTYPE_NORMALIZE, s_normalizeParameters, 3, sizeof(Normalize),
                     NormalizeCreate, dspNoOp, NormalizeReset, NormalizeRead, NormalizeSet, NormalizeGet);

} // namespace

const DSPDescriptor* dspNormalizeDescriptor() {
    return &s_normalize;
}

} // namespace Smx
