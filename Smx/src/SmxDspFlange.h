// SmxDspFlange.h: the modulated delays. "SMX Flange": one tap sweeping a ring of up to 10 ms, no feedback;
// "SMX Chorus": three taps a quarter cycle apart around a centre delay of up to 100 ms, with feedback.
// Both keep 16-bit interleaved rings with a guard frame repeating frame 0 for the interpolation.
#pragma once

#include "Smx/src/SmxDsp.h"

#include <cstdint>

namespace Smx {

const DSPDescriptor* dspFlangeDescriptor();
const DSPDescriptor* dspChorusDescriptor();

// A float already in 16-bit units, whole part limited to -32768..32767 (NaN gives -32768).
int16_t flangeLimited(float v);

} // namespace Smx
