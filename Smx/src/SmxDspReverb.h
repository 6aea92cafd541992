// SmxDspReverb.h: "SMX Reverb", a stereo reverberator of eight damped combs and four allpasses a side,
// with a freeze mode that holds the tail. Its rings are fixed arrays inside the unit's object.
#pragma once

#include "Smx/src/SmxDsp.h"

namespace Smx {

const DSPDescriptor* dspReverbDescriptor();

} // namespace Smx
