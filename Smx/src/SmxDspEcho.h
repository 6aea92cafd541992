// SmxDspEcho.h: the delay-line echoes. "SMX Echo": one delay for every channel with decay, dry and wet
// levels over 16-bit interleaved delay memory; "SMX IT Echo": separate left and right float rings with a
// feedback percentage and one wet/dry mix, echoing the first two channels only.
#pragma once

#include "Smx/src/SmxDsp.h"

#include <cstdint>

namespace Smx {

const DSPDescriptor* dspEchoDescriptor();
const DSPDescriptor* dspITEchoDescriptor();

// The echo's stored form of a sample: 32767 above 1, -32768 below -1 (and for NaN), else the whole part
// of v x 32767.
int16_t echoStoredSample(float v);

} // namespace Smx
