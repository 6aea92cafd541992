// TrnLight.h: the light intensity of the terrain's vertices from its heights and the sun's direction.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

// Appends w x h intensity bytes (255 = full light) for w x h heights, both in 32 x 32-cell block order
// (w and h multiples of 32, asserted). The light direction's y is 0 (asserted).
void TrnComputeIntensity(unsigned w, unsigned h, const MathVec3& lightDir, const float* heights,
                         TArray<uint8_t>* out);
