// SmxOutputWasapi.h: the automatic output on system version 6 and later: plays the mix through the core
// audio interfaces, fed by the timer feed, and records through their capture side on a timer of its own.
#pragma once

#include "Smx/src/SmxOutput.h"

namespace Smx {

// "SMX WASAPI Output", OUTPUT_WASAPI.
const OutputDescriptor* outputWasapiDescriptor();

// The endpoint GUID carried at characters 18 to 53 of a device's id text; false when the text is too short
// or not hexadecimal there.
bool wasapiGuidFromId(const char* id, Guid* guid);

} // namespace Smx
