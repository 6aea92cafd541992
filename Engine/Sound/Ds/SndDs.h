// SndDs.h: the output device on DirectSound 8, with hardware voices where the card has them and the
// listener reverb and per-sound occlusion through EAX property sets (engine-internal; the engine picks it
// by its device setting, or by default when it mixes in hardware).
#pragma once

#include "Engine/Sound/SndDevice.h"

CSoundDevice* SndGetDsDevice();
