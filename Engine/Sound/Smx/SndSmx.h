// SndSmx.h: the output device on the sound mixing library (engine-internal; the engine picks it by its
// device setting, or by default when it mixes in software). It mixes in software only: every sound is raw
// 16-bit PCM handed to the library from memory, with volume, pan, pitch and 3D position; no reverb or
// occlusion.
#pragma once

#include "Engine/Sound/SndDevice.h"
#include "Smx/SmxApi.h"

CSoundDevice* SndGetSmxDevice();

// The library's calls the device makes, in one table so that tests can record them; the default table
// calls the library itself.
struct SndSmxCalls {
    Smx::Result (*systemCreate)(HSmxSystem* system);
    Smx::Result (*systemRelease)(HSmxSystem system);
    Smx::Result (*systemSetOutput)(HSmxSystem system, int outputType);
    Smx::Result (*systemGetNumDrivers)(HSmxSystem system, int* count);
    Smx::Result (*systemGetDriverInfo)(HSmxSystem system, int driver, char* name, int nameLength,
                                       Smx::Guid* guid);
    Smx::Result (*systemGetDriverCaps)(HSmxSystem system, int driver, unsigned* caps, int* minRate,
                                       int* maxRate, int* speakerMode);
    Smx::Result (*systemSetSoftwareChannels)(HSmxSystem system, int count);
    Smx::Result (*systemSetDSPBufferSize)(HSmxSystem system, int length, int count);
    Smx::Result (*systemSetSpeakerMode)(HSmxSystem system, int speakerMode);
    Smx::Result (*systemInit)(HSmxSystem system, int channels, unsigned flags, void* driverData);
    Smx::Result (*systemUpdate)(HSmxSystem system);
    Smx::Result (*systemSet3DSettings)(HSmxSystem system, float dopplerScale, float distanceFactor,
                                       float rolloffScale);
    Smx::Result (*systemSet3DListener)(HSmxSystem system, int listener, const float* position,
                                       const float* velocity, const float* forward, const float* up);
    Smx::Result (*systemGetHardwareChannels)(HSmxSystem system, int* hw2D, int* hw3D, int* total);
    Smx::Result (*systemCreateSound)(HSmxSystem system, const void* name, unsigned mode,
                                     Smx::CreateSoundInfo* info, HSmxSound* sound);
    Smx::Result (*systemPlaySound)(HSmxSystem system, int index, HSmxSound sound, bool paused,
                                   HSmxChannel* channel);
    Smx::Result (*soundRelease)(HSmxSound sound);
    Smx::Result (*soundLock)(HSmxSound sound, unsigned offset, unsigned length, void** region1,
                             void** region2, unsigned* length1, unsigned* length2);
    Smx::Result (*soundUnlock)(HSmxSound sound, void* region1, void* region2, unsigned length1,
                               unsigned length2);
    Smx::Result (*channelStop)(HSmxChannel channel);
    Smx::Result (*channelSetPaused)(HSmxChannel channel, bool paused);
    Smx::Result (*channelSetVolume)(HSmxChannel channel, float volume);
    Smx::Result (*channelSetFrequency)(HSmxChannel channel, float frequency);
    Smx::Result (*channelSetPan)(HSmxChannel channel, float pan);
    Smx::Result (*channelGetPosition)(HSmxChannel channel, unsigned* position, unsigned unit);
    Smx::Result (*channelSet3DAttributes)(HSmxChannel channel, const float* position, const float* velocity);
    Smx::Result (*channelSet3DMinMaxDistance)(HSmxChannel channel, float minDistance, float maxDistance);
    Smx::Result (*channelIsPlaying)(HSmxChannel channel, bool* playing);
    Smx::Result (*channelSetLoopCount)(HSmxChannel channel, int count);
};

const SndSmxCalls& SndSmxLibraryCalls();
// Tests: the table the device uses from its next call on; null: the library's.
void SndSmxSetCallsForTest(const SndSmxCalls* calls);
