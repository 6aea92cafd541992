// SmxSampleOpenAl.h: the OpenAL output's sample: its voices render the sample themselves through a wave
// table, so the data is laid out as for software voices (spare frames around it, the loop end patched).
#pragma once

#include "Smx/src/SmxSampleSoftware.h"

namespace Smx {

struct SampleOpenAL : SampleSoftware {};

// A sample for the format description (none: an empty sample); *sample is used when set, else made.
// RESULT_BAD_FORMAT for a format this library cannot play sample by sample (unknown or compressed).
Result createSampleOpenAl(SystemI* system, unsigned mode, const WaveFormat* format, SampleOpenAL** sample);

} // namespace Smx
