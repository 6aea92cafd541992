// SmxSfxReverb.h: the "SFX Reverb" effect: a room reverb set by fifteen room properties (millibels,
// seconds, percent, hertz) that it converts into its engine's gains, filters, delays and mixing angle.
// Changes wait for the next block, so the engine only ever sees a consistent set.
#pragma once

#include "Smx/src/SmxDsp.h"

namespace Smx {

enum : int {
    SFXREVERB_DRYLEVEL = 0,
    SFXREVERB_ROOM,
    SFXREVERB_ROOMHF,
    SFXREVERB_ROOMROLLOFFFACTOR,
    SFXREVERB_DECAYTIME,
    SFXREVERB_DECAYHFRATIO,
    SFXREVERB_REFLECTIONSLEVEL,
    SFXREVERB_REFLECTIONSDELAY,
    SFXREVERB_REVERBLEVEL,
    SFXREVERB_REVERBDELAY,
    SFXREVERB_DIFFUSION,
    SFXREVERB_DENSITY,
    SFXREVERB_HFREFERENCE,
    SFXREVERB_ROOMLF,
    SFXREVERB_LFREFERENCE,
    SFXREVERB_PARAMETERS,
};

const DSPDescriptor* dspSfxReverbDescriptor(); // "SFX Reverb"

// The pole of a one-pole low-pass whose gain at frequency is gain (0 for a gain of 1 or more), 0 to 0.99.
float sfxOnePoleCoefficient(float gain, float frequency, float rate);

struct SfxReverbEngine;
// The engine inside a unit the descriptor made; for the tests and the reverb objects that read it.
SfxReverbEngine* sfxReverbEngine(DSPI* unit);

} // namespace Smx
