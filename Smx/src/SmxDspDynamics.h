// SmxDspDynamics.h: the level-shaping effects, which need no memory outside their object: "SMX Compressor"
// (one linked gain for all channels, SmxDspCompressor.cpp), "SMX Normalize" (raises quiet material by a
// decaying peak level, SmxDspNormalize.cpp) and "SMX Distortion" (a memoryless soft clip,
// SmxDspDistortion.cpp).
#pragma once

#include "Smx/src/SmxDsp.h"

namespace Smx {

const DSPDescriptor* dspCompressorDescriptor();
const DSPDescriptor* dspNormalizeDescriptor();
const DSPDescriptor* dspDistortionDescriptor();

// Chooses the distortion unit's vector path (with the approximate reciprocal) or its exact scalar one, so
// both can be checked on one processor; create takes the vector path where the processor offers it.
void distortionUseVector(DSPI* unit, bool vector);

// The distortion's curve hardness for a level: 2 level / (1 - level) below 1, else 19994.682.
float distortionHardness(float level);

} // namespace Smx
