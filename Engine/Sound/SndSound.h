// SndSound.h: a playing sound and what the cache does with it (engine-internal).
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/PriQ.h"
#include "Engine/Sound/SndDevice.h"

struct CSndCacheImp;
struct CSndCategory;
struct CSoundHandle;

struct CSoundImp {
    TLink<CSoundImp> cacheLink; // the cache entry's list of sounds
    CPriority voicePriority;    // the voice queue: least important at the root
    TLink<CSoundImp> checkLink; // started one-shots, for the reaper
    TLink<CSoundImp> envLink;   // level measurement
    TLink<CSoundImp> loop3dLink;
    SndInfo info;
    float distSq;
    CSoundHandle* handle;
    CDeviceSound* buffer;
    CSndCacheImp* cache;
    uint32_t startMs;
    uint32_t lastEnvMs;
    uint32_t lastLevelMs;
    bool isVirtual;
    CSndCategory* category;
};

CSoundImp* SndCreateSound(CSndCacheImp* cache, CSoundHandle* handle, const SndInfo* info);
int SndSoundPlay(CSoundImp* sound); // 1 when it started (or waits virtual for a voice)
void SndSoundDestroy(CSoundImp* sound);
void SndSoundOnTypeVolumeChanged(CSoundImp* sound, unsigned type);

// The cache entry's side.
void SndCacheRequest(const wchar* path, CSoundHandle* handle, const SndInfo* info);
void SndCacheAddSound(CSndCacheImp* cache, CSoundImp* sound);
void SndCacheRemoveSound(CSndCacheImp* cache, CSoundImp* sound);
const SndWaveFormat* SndCacheGetFormat(const CSndCacheImp* cache);
CDeviceSound* SndCacheCreateBuffer(CSndCacheImp* cache);
void SndCacheAdvanceLevel(CSndCacheImp* cache, uint32_t ms);
float SndCacheGetLevel(const CSndCacheImp* cache);
unsigned SndCacheEntryCount();
uint32_t SndCacheBytes();

// The decoder the cache hands audio data to. Until the cache queues decode tasks, a source is a wave format
// record followed by 16-bit PCM, decoded at once into one device sound; nothing streams.
CDeviceSound* SndDecodeSource(const void* data, uint32_t bytes, uint32_t flags, struct SndFilter* meter,
                              SndWaveFormat* format, uint32_t* bufferBytes);
