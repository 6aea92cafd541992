// SndLocal.h: what the engine's parts call of each other (not for callers outside the engine).
#pragma once

#include "Engine/Sound/Snd.h"

#include <cstdint>

// Playing sounds.
void SndReapSounds();
void SndRunScripts();
void SndAllocateVoices();
void SndUpdateEnvelopes();
void SndUpdate3d();
struct SndReverbSource;
unsigned SndGetReverbSources(SndReverbSource* sources, unsigned max); // the first max, in list order
void SndRecalcAllVolumes();
void SndReleaseAllSounds();
void SndDestroyAllSounds();
unsigned SndVoiceQueueCount();
unsigned SndStreamCount();
unsigned SndScriptQueueCount();

// The cache.
void SndCacheSetBudget();
uint32_t SndCacheBudgetFor(uint32_t totalPhysMiB, uint32_t deviceSetting);
void SndCacheUpdatePending();
void SndCacheTrim();
void SndCacheNotifyTypeVolume(unsigned type);
void SndCacheFlush();
void SndCacheDestroyAll();
unsigned SndCacheDecodesInFlight();

// The load factor after one frame: moves toward the free share of the sound budget, slowly up, faster down,
// not at all within 0.1 of it.
float SndStepLoadFactor(float factor, float free, float elapsedSeconds);

// Tests: the cache's byte budget and the load factor, set directly.
void SndCacheSetBudgetForTest(uint32_t bytes);
void SndSetLoadFactorForTest(float factor);
