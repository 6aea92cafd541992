// SmxOutputWinmm.h: the wave-out output: the mixer thread fills a ring that one looping wave header plays
// for ever; recording keeps a ring of 100 wave-in buffers of 5 ms queued from a record thread.
#pragma once

#include "Smx/src/SmxOutput.h"

namespace Smx {

// "SMX WinMM Output", OUTPUT_WINMM.
const OutputDescriptor* outputWinmmDescriptor();

constexpr int WINMM_RECORD_BLOCKS = 100;

} // namespace Smx
