// SndOpenAl.h: the output device on OpenAL, with the listener reverb and per-sound occlusion through the
// EAX property call (engine-internal; the engine picks it by its device setting).
#pragma once

#include "Engine/Sound/SndDevice.h"

#include <cstdint>

CSoundDevice* SndGetOpenAlDevice();

// Tests: with a rate, the next Open takes a loopback device of that rate (stereo, 16 bits) in place of the
// system's default output; 0 goes back to the default.
void SndOpenAlUseLoopbackForTest(unsigned rate);
bool SndOpenAlRenderForTest(int16_t* out, unsigned frames);
