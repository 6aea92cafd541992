// ModelSound.h: the sound calls the model engine makes. The sound engine stands above the model engine, so it
// registers its calls here at start-up; until then (and in tools) every call does nothing and starts no
// sound. The game thread.
#pragma once

#include "Base/Rtl/Handle.h"

#include <cstdint>

// A playing sound as the sound engine hands it out; closed with HandleClose.
typedef HHandle HModelSound;

struct ModelSoundCalls {
    // Starts a positioned sound; null when it cannot play.
    HModelSound (*play3d)(const wchar* fileName, uint32_t flags, const float position[3], float value);
    // Sets a variable of the sound's script.
    void (*setScriptValue)(HModelSound sound, uint32_t key, int32_t value);
    // Moves a playing sound; 0 when it has ended (its handle is then closed and forgotten).
    int (*setPosition)(HModelSound sound, const float position[3]);
};

// Ambient model sounds started by the build.
constexpr uint32_t MODEL_SOUND_AMBIENT = 0x811;

// Registers the calls (copied); null goes back to the calls that do nothing.
void ModelSetSoundCalls(const ModelSoundCalls* calls);
// The registered calls; never null.
const ModelSoundCalls* ModelGetSoundCalls();
