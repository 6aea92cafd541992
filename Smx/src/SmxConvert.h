// SmxConvert.h: interleaved sample data between the mixer's float and the integer formats of devices and
// files, with a gain, stepping through one channel when a stride is the channel count.
#pragma once

#include "Smx/Smx.h"

namespace Smx {

// count samples; strides in samples. To float from formats 1 to 5 (any other source converts nothing);
// from float to 1 to 5, clamped to the destination's range (NaN gives 0) and truncated toward zero.
// Integer to integer: RESULT_DSP_KIND, nothing written.
Result convertSamples(void* dst, const void* src, int dstFormat, int srcFormat, unsigned count, int dstStride,
                      int srcStride, float gain);
// Test seam: true turns the vector loop off so that the scalar one can be compared with it.
void convertForceScalar(bool scalar);

} // namespace Smx
