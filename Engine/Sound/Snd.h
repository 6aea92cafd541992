// Snd.h: the sound engine's calls that the client start makes: the output device, its settings, start and
// stop, and the application's focus.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// Output devices of SndSetDevice.
enum : uint32_t { SND_DEVICE_SMX = 1, SND_DEVICE_DSOUND = 2, SND_DEVICE_MUTE = 3, SND_DEVICE_NONE = 4 };
// Keys of SndSetValue that the sound options set.
enum : uint32_t {
    SND_VALUE_ASIO = 0x30027BEA,
    SND_VALUE_WINMM = 0x30311CD0,
    SND_VALUE_FAST_BUFFER = 0x636FFF0F
};

// All calls: the game thread.
void SndSetDevice(uint32_t device);             // before SndInitialize
void SndSetValue(uint32_t key, uint32_t value); // an entry of the engine's key/value table
void SndLoadChannelConfig(const wchar* fileId); // a content file's archive path; empty loads nothing
void SndLoadReverbPresets(const wchar* fileId);
void SndInitialize(uint32_t flags);
void SndShutdown();
void SndSetAppFocus(uint32_t focused);
