// SmxOutputNoSound.h: the outputs that play to no device: the silent output, which the mixer thread
// feeds in real time against the clock, and the offline silent output, which mixes one block per system
// update; and the choice of the automatic output type.
#pragma once

#include "Smx/src/SmxOutput.h"

namespace Smx {

// "SMX NoSound Output", OUTPUT_SILENT, polled: a ring that the play position sweeps at the system's rate.
const OutputDescriptor* outputNoSoundDescriptor();
// "SMX NoSound Output - Non real-time", OUTPUT_SILENT_OFFLINE: one block mixed and dropped per update.
const OutputDescriptor* outputNoSoundOfflineDescriptor();

// The output OUTPUT_AUTO stands for: DirectSound below system version 6, WASAPI from 6 on.
Result defaultOutputType(int* type);

} // namespace Smx
