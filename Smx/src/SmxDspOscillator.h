// SmxDspOscillator.h: "SMX Oscillator", a one-channel test-tone generator (sine, square, saw up, saw down,
// triangle, noise) that ignores its input's content.
#pragma once

#include "Smx/src/SmxDsp.h"

namespace Smx {

const DSPDescriptor* dspOscillatorDescriptor();

} // namespace Smx
