// SmxDspPitchShift.h: "SMX Pitch Shifter", a phase vocoder that changes each channel's pitch without
// changing its speed. Every quarter frame it windows the last frame of input, transforms it, moves each
// bin's magnitude and true frequency to the scaled frequency's bin, resynthesises and overlap-adds.
// Output is delayed by the transform size (1,024 samples with the defaults): a sample's last frame ends
// a whole frame after it.
#pragma once

#include "Smx/src/SmxDsp.h"

namespace Smx {

const DSPDescriptor* dspPitchShiftDescriptor();

// The transform, in place on n complex values (2n interleaved floats), unscaled; sign -1 forward, +1
// inverse; n a power of two from 4 to 4096. Twiddles come from the quarter-wave cosine table; scratch holds
// 2n floats of them.
void pitchShiftTransform(float* data, int n, int sign, float* scratch);

} // namespace Smx
