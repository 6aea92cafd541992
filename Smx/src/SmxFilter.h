// SmxFilter.h: the recursive filter effects: resonant high-pass, parametric equaliser, simple low-pass,
// the resonant low-pass of tracker music and the four-pole resonant low-pass. Built through the registry's
// createDSP from these descriptions; each keeps its own state in the unit's object.
#pragma once

#include "Smx/src/SmxDsp.h"

namespace Smx {

// Channels whose filter state is kept; channels past these pass through unchanged.
constexpr int FILTER_MAX_CHANNELS = 16;

const DSPDescriptor* dspHighPassDescriptor();      // "SMX Highpass"
const DSPDescriptor* dspParamEQDescriptor();       // "SMX ParamEQ"
const DSPDescriptor* dspLowPassSimpleDescriptor(); // "SMX Lowpass Simple"
const DSPDescriptor* dspITLowPassDescriptor();     // "SMX IT Lowpass"
const DSPDescriptor* dspLowPassDescriptor();       // "SMX Lowpass"

} // namespace Smx
