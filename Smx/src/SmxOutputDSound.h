// SmxOutputDSound.h: the output that plays the software mix through one looping DirectSound buffer the
// mixer thread fills block by block, and offers the device's own voices.
#pragma once

#include "Smx/src/SmxOutput.h"

namespace Smx {

// "SMX DirectSound Output", OUTPUT_DIRECTSOUND.
const OutputDescriptor* outputDSoundDescriptor();

} // namespace Smx
