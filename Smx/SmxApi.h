// SmxApi.h: the library's public functions, one per operation, each taking a handle first and returning a
// result code (Smx.h). A system handle is the system's address, valid while the system lives; a sound handle
// is the sound's address, valid until the sound is released; a channel handle is a number holding the
// system's index (bits 28-31), the channel's slot (16-27) and the generation of the play (0-15). Calls come
// from one host thread at a time.
#pragma once

#include "Smx/Smx.h"

namespace Smx {
class SystemI;
struct SoundI;
struct Guid;
} // namespace Smx

typedef Smx::SystemI* HSmxSystem;
typedef Smx::SoundI* HSmxSound;
typedef unsigned HSmxChannel;

// At most 15 systems live at once (the 16th: RESULT_OUT_OF_MEMORY, *system null).
Smx::Result SmxSystemCreate(HSmxSystem* system);
Smx::Result SmxSystemRelease(HSmxSystem system);
Smx::Result SmxSystemSetOutput(HSmxSystem system, int outputType);
Smx::Result SmxSystemGetNumDrivers(HSmxSystem system, int* count);
Smx::Result SmxSystemGetDriverInfo(HSmxSystem system, int driver, char* name, int nameLength,
                                   Smx::Guid* guid);
Smx::Result SmxSystemGetDriverCaps(HSmxSystem system, int driver, unsigned* caps, int* minRate, int* maxRate,
                                   int* speakerMode);
Smx::Result SmxSystemGetOutputValue(HSmxSystem system, int* driver);
Smx::Result SmxSystemSetSoftwareChannels(HSmxSystem system, int count);
Smx::Result SmxSystemSetDSPBufferSize(HSmxSystem system, int length, int count);
Smx::Result SmxSystemSetSpeakerMode(HSmxSystem system, int speakerMode);
Smx::Result SmxSystemInit(HSmxSystem system, int channels, unsigned flags, void* driverData);
// Once a frame: channels, muting, the clocks without a mixer, the output's own work.
Smx::Result SmxSystemUpdate(HSmxSystem system);
Smx::Result SmxSystemSet3DSettings(HSmxSystem system, float dopplerScale, float distanceFactor,
                                   float rolloffScale);
// Each vector three floats, each optional.
Smx::Result SmxSystemSet3DListener(HSmxSystem system, int listener, const float* position,
                                   const float* velocity, const float* forward, const float* up);
Smx::Result SmxSystemGetHardwareChannels(HSmxSystem system, int* hw2D, int* hw3D, int* total);
// name: a file name, or the data with MODE_FROM_MEMORY (a description with MODE_FROM_DESCRIPTION); info is
// optional unless the mode needs it (its size is sizeof(Smx::CreateSoundInfo)).
Smx::Result SmxSystemCreateSound(HSmxSystem system, const void* name, unsigned mode,
                                 Smx::CreateSoundInfo* info, HSmxSound* sound);
// index: a slot, Smx::CHANNEL_PICK, or Smx::CHANNEL_SAME with the channel of *channel. A sound that is not
// live: RESULT_BAD_HANDLE, *channel 0.
Smx::Result SmxSystemPlaySound(HSmxSystem system, int index, HSmxSound sound, bool paused,
                               HSmxChannel* channel);
Smx::Result SmxSystemGetChannel(HSmxSystem system, int slot, HSmxChannel* channel);

// A sound not among the live sounds of a live system (released, never made): RESULT_BAD_HANDLE.
Smx::Result SmxSoundRelease(HSmxSound sound);
Smx::Result SmxSoundLock(HSmxSound sound, unsigned offset, unsigned length, void** region1, void** region2,
                         unsigned* length1, unsigned* length2);
Smx::Result SmxSoundUnlock(HSmxSound sound, void* region1, void* region2, unsigned length1, unsigned length2);

Smx::Result SmxChannelStop(HSmxChannel channel);
Smx::Result SmxChannelSetPaused(HSmxChannel channel, bool paused);
Smx::Result SmxChannelSetVolume(HSmxChannel channel, float volume);
Smx::Result SmxChannelSetFrequency(HSmxChannel channel, float frequency);
Smx::Result SmxChannelSetPan(HSmxChannel channel, float pan);
// *position is 0 when the handle check fails.
Smx::Result SmxChannelGetPosition(HSmxChannel channel, unsigned* position, unsigned unit);
Smx::Result SmxChannelSet3DAttributes(HSmxChannel channel, const float* position, const float* velocity);
Smx::Result SmxChannelSet3DMinMaxDistance(HSmxChannel channel, float minDistance, float maxDistance);
// *playing is false when the handle check fails.
Smx::Result SmxChannelIsPlaying(HSmxChannel channel, bool* playing);
// -1 for ever, 0 stops looping.
Smx::Result SmxChannelSetLoopCount(HSmxChannel channel, int count);
