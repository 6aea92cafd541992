// MapSound.h: the map's ambient loops and music: emitters placed by the map designer, weighed at the camera
// target every map update and mixed in two channels (ambient, music) of at most four voices each, plus the
// default ambient sound and music for places no emitter covers. Every call: the game thread.
#pragma once

#include "Engine/Sound/Snd.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

#include <cstdint>

constexpr uint32_t MAP_SOUND_SIGNATURE = 0x6d736e64; // "dnsm"
constexpr uint32_t MAP_SOUND_VERSION = 2;
constexpr uint16_t MAP_SOUND_NO_NAME = 0xffff;
constexpr unsigned MAP_SOUND_VOICES = 4;           // voices a channel keeps playing
constexpr uint32_t MAP_SOUND_PLAY_AMBIENT = 0;     // play flags of the ambient channel
constexpr uint32_t MAP_SOUND_PLAY_MUSIC = 3;       // and of the music channel
constexpr uint32_t MAP_SOUND_DROP_FADE_MS = 1000;  // a voice dropped by an update
constexpr uint32_t MAP_SOUND_SWITCH_FADE_MS = 500; // a channel switched off

// The sound engine calls the layer makes; they start as the engine's own. Tests replace them.
struct MapSoundCalls {
    HSound (*play)(const wchar* fileName, uint32_t flags); // null when the sound cannot start
    void (*setVolume)(HSound sound, float volume);
    void (*stop)(HSound sound, uint32_t fadeMs);
    void (*close)(HSound sound);
};
extern MapSoundCalls g_mapSoundCalls;

// Names are copies from the environment's name pool (EnvNameAcquire), one reference each.
struct MapSoundEmitter {
    const wchar* ambient; // or null
    const wchar* music;   // or null
    float x, y;
    float inner2, mid2, outer2; // squared radii, inner <= mid <= outer
};

struct MapSoundVoice {
    uint32_t failed; // its start failed: never tried again while the voice exists
    uint32_t stamp;  // of the last update that set it
    int32_t key;     // the emitter index, or -1 for the default sound
    const wchar* name;
    HSound sound; // or null
    float weight;
};

struct MapSoundChannel {
    uint32_t enabled; // 1 at creation
    uint32_t stamp;   // increased by every update
    TArray<MapSoundVoice> voices;
};

struct MapSound {
    MapSoundEmitter defaults; // only the two names are used
    TArray<MapSoundEmitter> emitters;
    MapSoundChannel ambient, music;
};

// A layer without emitters or default sounds. Never null.
MapSound* MapSoundCreate();
// The layer of a "Sound" chunk payload (bytes at data; its records carry a tag byte and no size) whose name
// indices point into fileNames (may be null). Null with an Error line when the payload is short, has another
// signature or version, a missing record or a name index past the names. Emitters whose inner radius is 0
// or whose radii are out of order are skipped.
MapSound* MapSoundLoad(unsigned bytes, const void* data, const TArray<wchar>* fileNames);
// Stops and closes every voice, releases every name, frees the layer. Null is ignored.
void MapSoundDestroy(MapSound* layer);
// Switches the music and the ambient channel (0 stops their voices with a 500 ms fade).
void MapSoundEnable(MapSound* layer, unsigned musicOn, unsigned ambientOn);
// Weighs the emitters at the listener (the camera target; z is not used) and plays, fades and stops the
// voices of both channels.
void MapSoundUpdate(MapSound* layer, const MathVec3& listener);

// The channel operations the update is made of. Set adds weight to the voice of key for this update (a
// new voice when the key has none); ignored while the channel is off. Update keeps the four heaviest voices
// of this update, starts those without a sound with playFlags, stops the rest (1000 ms fade), and sets each
// volume to weight / max(1, total weight).
void MapSoundChannelSet(MapSoundChannel* channel, int32_t key, const wchar* name, float weight);
void MapSoundChannelUpdate(MapSoundChannel* channel, uint32_t playFlags);
void MapSoundChannelEnable(MapSoundChannel* channel, unsigned on);
void MapSoundChannelClear(MapSoundChannel* channel); // stops and closes every voice (500 ms fade)
