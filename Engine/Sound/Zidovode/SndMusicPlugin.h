// SndMusicPlugin.h: the optional music plug-in, which makes adaptive music from the engine's music values,
// and the engine's wrappers around its eight calls (engine-internal).
//
// The plug-in's folder is registered as the string "MusicPath" of "Software\Zidovode" (local machine, then
// current user). That value is writable by the user, so nothing is ever loaded from it: a registered plug-in
// shows as state 1 and the music plays from its files. Tests hand in a plug-in of their own.
#pragma once

#include "Engine/Sound/SndDevice.h"

#include <cstdint>

// The eight calls in the order they are resolved; a null entry is a missing call.
struct SndMusicPluginCalls {
    int (*initialize)();
    void (*destroy)();
    void (*setLogging)(int on); // resolved, never called
    int (*start)(const int32_t* params);
    void (*stop)();
    int (*getFormat)(SndWaveFormat* format);
    uint32_t (*getData)(void* buffer, uint32_t bytes);
    int32_t (*getVolume)(uint32_t playNumber);
};

enum : int {
    SND_MUSIC_PLUGIN_NONE = 0,
    SND_MUSIC_PLUGIN_REGISTERED = 1, // registered but not loaded
    SND_MUSIC_PLUGIN_LOADED = 2,
    SND_MUSIC_PLUGIN_PLAYING = 3,
};

constexpr unsigned SND_MUSIC_PARAMS = 6;

bool SndMusicPluginLoad();   // with the decode thread's start
void SndMusicPluginUnload(); // with the decode thread's stop
// Every call that takes a play number does nothing and returns 0 unless the number is the current one.
uint32_t SndMusicPluginStart(const int32_t* params); // the play number, 0 when no music starts
void SndMusicPluginStop(uint32_t playNumber);
bool SndMusicPluginGetFormat(uint32_t playNumber, SndWaveFormat* format);
uint32_t SndMusicPluginGetData(uint32_t playNumber, void* buffer, uint32_t bytes); // until full or dry
int32_t SndMusicPluginGetVolume(uint32_t playNumber);                              // millibels

// Tests: the plug-in that a load finds in place of a registered library (null: none).
void SndMusicPluginSetForTest(const SndMusicPluginCalls* calls);
