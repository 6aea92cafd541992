// SndSound.h: a playing sound and what the cache does with it (engine-internal).
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/PriQ.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndDevice.h"
#include "Engine/Sound/SndEnvelope.h"
#include "Engine/Sound/SndReverb.h"
#include "Engine/Sound/SndScript.h"

struct CSndCacheImp;
struct CSndCategory;
struct CSoundHandle;

// Script values set on a sound before its file has loaded wait here for the script to start: a key set again
// keeps its latest value, and a sound holds at most this many keys.
constexpr unsigned SND_EARLY_SCRIPT_VALUES = 16;
struct SndScriptValue {
    uint32_t key;
    int32_t value;
};

struct CSoundImp {
    TLink<CSoundImp> cacheLink; // the cache entry's list of sounds
    CPriority voicePriority;    // the voice queue: least important at the root
    TLink<CSoundImp> checkLink; // started one-shots, for the reaper
    TLink<CSoundImp> envLink;   // level measurement
    TLink<CSoundImp> loop3dLink;
    TLink<CSoundImp> reverbLink; // a source of the reverb blend
    SndInfo info;
    SndEnvelope volumeEnvelope, frequencyEnvelope, panEnvelope;
    float distSq;
    CSoundHandle* handle;
    CDeviceSound* buffer;
    CSndCacheImp* cache;
    uint32_t startMs;
    uint32_t lastEnvMs;
    uint32_t lastLevelMs;
    uint32_t loadStep; // the cache's load step that last looked at it
    HDecodeTask streamTask;
    bool isVirtual;
    CSndCategory* category;
    HSndScriptContext context;
    SndScriptValue earlyValues[SND_EARLY_SCRIPT_VALUES];
    unsigned earlyValueCount;
    uint32_t wakeMs; // the next script step
    bool inScriptQueue;
    SndOcclusion occlusion;
    SndOcclusionState occlusionState;
};

// The effective volume of a request: type, own volume, offset and category, silent without focus.
int32_t SndCalcVolume(const SndInfo* info);

CSoundImp* SndCreateSound(CSndCacheImp* cache, CSoundHandle* handle, const SndPlayInfo* info);
// Requests a sound as SndPlay and SndPlay3d do, with the request's envelopes (sound scripts' children).
HSound SndRequestSound(const wchar* fileName, SndPlayInfo* info);
// Runs the sound as a script, which gets the values set on the sound before it loaded: it leaves the voice
// queue for the script queue, due at once.
void SndSoundStartScript(CSoundImp* sound, HSndScriptCode code);
int SndSoundPlay(CSoundImp* sound); // 1 when it started (or waits virtual for a voice)
// A sound of a streaming file: the first call asks for its stream and returns 0; later calls return 1 once the
// stream's ring is ready (or failed, which leaves the sound without a device sound and the file unusable).
int SndSoundPrepareStream(CSoundImp* sound);
void SndSoundDestroy(CSoundImp* sound);
void SndSoundOnTypeVolumeChanged(CSoundImp* sound, unsigned type);

// The cache entry's side.
void SndCacheRequest(const wchar* path, CSoundHandle* handle, const SndPlayInfo* info);
void SndCacheAddSound(CSndCacheImp* cache, CSoundImp* sound);
void SndCacheRemoveSound(CSndCacheImp* cache, CSoundImp* sound);
const SndWaveFormat* SndCacheGetFormat(const CSndCacheImp* cache);
CDeviceSound* SndCacheCreateBuffer(CSndCacheImp* cache);
bool SndCacheStreams(const CSndCacheImp* cache);
HDecodeTask SndCacheCreateStreamTask(CSndCacheImp* cache);
// 0 while the stream is not ready; then 1 with its device sound (null when it failed), the entry taking the
// ring's size and format.
int SndCachePollStream(CSndCacheImp* cache, HDecodeTask* task, CDeviceSound** buffer);
void SndCacheMarkInvalid(CSndCacheImp* cache);
uint32_t SndCacheAddStreamBytes(CSndCacheImp* cache);
uint32_t SndCacheReleaseStreamBytes(CSndCacheImp* cache);
void SndCacheAdvanceLevel(CSndCacheImp* cache, uint32_t ms);
float SndCacheGetLevel(const CSndCacheImp* cache);
unsigned SndCacheEntryCount();
uint32_t SndCacheBytes();
unsigned SndCachePendingCount(); // entries whose load step runs again

