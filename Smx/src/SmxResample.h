// SmxResample.h: the interpolation kernels that step through source frames at a 32.32 fixed-point speed,
// shared by the resampler units and the wave table.
#pragma once

#include "Smx/Smx.h"

#include <cstdint>

namespace Smx {

// Positions and speeds: the high word counts source frames, the low word is the fraction.
inline constexpr uint64_t RESAMPLE_ONE = uint64_t(1) << 32;

// out: frames × channels interleaved floats. data: interleaved source frames of format 1 to 5 (any other
// format produces nothing); frame p is at data + p × channels × width. The caller keeps the frames the
// kernel looks at around the position readable: none reads p, linear p..p+1, cubic p-1..p+2, spline
// p-2..p+3. position advances by speed for every frame written.
using ResampleKernel = void (*)(float* out, unsigned frames, const void* data, int format, uint64_t& position,
                                uint64_t speed, int channels);

void resampleNone(float* out, unsigned frames, const void* data, int format, uint64_t& position,
                  uint64_t speed, int channels);
void resampleLinear(float* out, unsigned frames, const void* data, int format, uint64_t& position,
                    uint64_t speed, int channels);
void resampleCubic(float* out, unsigned frames, const void* data, int format, uint64_t& position,
                   uint64_t speed, int channels);
void resampleSpline(float* out, unsigned frames, const void* data, int format, uint64_t& position,
                    uint64_t speed, int channels);

// The kernel of a resample method: 0 none, 2 cubic, 3 spline, anything else linear.
ResampleKernel resampleKernel(int method);

// trunc(frequency / outputRate × 2^32), at most 2^63; 0 when the rate is not positive or the frequency is
// not above 0 (the resampler units only step forward).
uint64_t resampleSpeed(float frequency, int outputRate);

} // namespace Smx
