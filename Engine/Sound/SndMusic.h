// SndMusic.h: music streams (engine-internal). One stream plays at a time: the first of the music list;
// a new stream fades the current one out and waits behind it. A stream plays the music plug-in's music when
// one is loaded, else its file. Game thread only.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Engine/Sound/SndEnvelope.h"

#include <cstdint>

HANDLE_DECLARE(HMusic);

constexpr uint32_t SND_MUSIC_FADE_MS = 1000;
constexpr uint32_t SND_MUSIC_MAX_FADE_MS = 3500;
constexpr uint32_t SND_FLAG_MUSIC_KEEP = 0x8000;     // not cut off by the next stream, which waits
constexpr uint32_t SND_FLAG_MUSIC_FILE = 0x10000000; // plays the file even with the plug-in loaded

// With the null device the handle has no stream. Closing the handle stops its stream.
HMusic SndMusicPlay(const wchar* fileName, const SndPlayInfo& info);
int SndMusicIsValid(HMusic music);
void SndMusicSetVolume(HMusic music, float volume);
void SndMusicStop();               // drops the waiting streams and stops the current one
void SndMusicFadeOut(uint32_t ms); // the same, fading over ms (at most 3,500)
void SndMusicDestroyAll();
void SndMusicUpdate();
void SndMusicTypeVolumeChanged(unsigned type);
void SndMusicSetValues(int32_t x, int32_t y, int32_t z);
// The engine's value table hands music values A and C here.
void SndMusicOnValue(uint32_t key, int32_t value);
int32_t SndGetMusicParam2();

// Tests: the streams in the music list and the current one's state (-1 without one).
unsigned SndMusicCountForTest();
int SndMusicStateForTest();
uint32_t SndMusicFadeMsForTest();
