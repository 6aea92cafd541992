// SmxApi.cpp: the public functions: each checks its handle, turns it into the library's object and calls
// one operation of it.
#include "Smx/SmxApi.h"

#include "Smx/src/SmxChannel.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxSystem.h"
#include "Smx/src/SmxSystemList.h"

using namespace Smx;

namespace {

// Turns a public handle into its SystemI and runs the given call on it. When validation fails the
// call is not made and the validation code goes back unchanged, so an output pointer passed to
// such a function keeps whatever the caller had in it. The callable runs before this returns,
// which is why the functions below can capture their arguments by reference.
template <typename F> Result OnSystem(HSmxSystem handle, F f) {
    SystemI* system = nullptr;
    const Result r = validateSystem(handle, &system);
    return r == RESULT_OK ? f(system) : r;
}

// The channel counterpart of OnSystem. A channel handle is a number with a generation in it, built
// by ChannelI::construct and newHandle, so it has to be resolved again on each call instead of
// being kept as a pointer.
template <typename F> Result OnChannel(HSmxChannel handle, F f) {
    ChannelI* channel = nullptr;
    const Result r = validateChannel(handle, &channel);
    return r == RESULT_OK ? f(channel) : r;
}

} // namespace

// Allocates the system and enters it in the system list before the caller sees it. The output is
// set to null first, so after an allocation or list failure the caller holds null and not an old
// value.
Result SmxSystemCreate(HSmxSystem* out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = nullptr;
    SystemI* system = memNew<SystemI>(__FILE__, __LINE__, 0);
    if (!system) return RESULT_OUT_OF_MEMORY;
    if (systemListAdd(system) != RESULT_OK) {
        // The caller gets no handle on this path, so the object has to be deleted here. A list
        // failure of whatever kind is reported as out of memory.
        memDelete(system, __FILE__, __LINE__);
        return RESULT_OUT_OF_MEMORY;
    }
    *out = system;
    return RESULT_OK;
}

Result SmxSystemRelease(HSmxSystem handle) {
    return OnSystem(handle, [](SystemI* s) { return s->release(); });
}

Result SmxSystemSetOutput(HSmxSystem handle, int type) {
    return OnSystem(handle, [&](SystemI* s) { return s->setOutput(type); });
}

Result SmxSystemGetNumDrivers(HSmxSystem handle, int* count) {
    return OnSystem(handle, [&](SystemI* s) { return s->getNumDrivers(count); });
}

Result SmxSystemGetDriverInfo(HSmxSystem handle, int driver, char* name, int nameLength, Guid* guid) {
    return OnSystem(handle, [&](SystemI* s) { return s->getDriverInfo(driver, name, nameLength, guid); });
}

Result SmxSystemGetDriverCaps(HSmxSystem handle, int driver, unsigned* caps, int* minRate, int* maxRate,
                              int* speakerMode) {
    return OnSystem(
        handle, [&](SystemI* s) { return s->getDriverCaps(driver, caps, minRate, maxRate, speakerMode); });
}

Result SmxSystemGetOutputValue(HSmxSystem handle, int* driver) {
    return OnSystem(handle, [&](SystemI* s) { return s->getDriver(driver); });
}

Result SmxSystemSetSoftwareChannels(HSmxSystem handle, int count) {
    return OnSystem(handle, [&](SystemI* s) { return s->setSoftwareChannels(count); });
}

Result SmxSystemSetDSPBufferSize(HSmxSystem handle, int length, int count) {
    return OnSystem(handle, [&](SystemI* s) { return s->setDSPBufferSize(length, count); });
}

Result SmxSystemSetSpeakerMode(HSmxSystem handle, int mode) {
    return OnSystem(handle, [&](SystemI* s) { return s->setSpeakerMode(mode); });
}

Result SmxSystemInit(HSmxSystem handle, int channels, unsigned flags, void* driverData) {
    return OnSystem(handle, [&](SystemI* s) { return s->init(channels, flags, driverData); });
}

Result SmxSystemUpdate(HSmxSystem handle) {
    return OnSystem(handle, [](SystemI* s) { return s->update(); });
}

Result SmxSystemSet3DSettings(HSmxSystem handle, float doppler, float distance, float rolloff) {
    return OnSystem(handle, [&](SystemI* s) { return s->set3DSettings(doppler, distance, rolloff); });
}

Result SmxSystemSet3DListener(HSmxSystem handle, int listener, const float* position, const float* velocity,
                              const float* forward, const float* up) {
    return OnSystem(handle, [&](SystemI* s) {
        return s->set3DListenerAttributes(listener, position, velocity, forward, up);
    });
}

Result SmxSystemGetHardwareChannels(HSmxSystem handle, int* hw2D, int* hw3D, int* total) {
    return OnSystem(handle, [&](SystemI* s) { return s->getHardwareChannels(hw2D, hw3D, total); });
}

Result SmxSystemCreateSound(HSmxSystem handle, const void* name, unsigned mode, CreateSoundInfo* info,
                            HSmxSound* sound) {
    return OnSystem(handle, [&](SystemI* s) { return s->createSound(name, mode, info, sound); });
}

Result SmxSystemPlaySound(HSmxSystem handle, int index, HSmxSound sound, bool paused, HSmxChannel* channel) {
    // The sound handle is checked inside the callable, after the system handle, so a bad system
    // handle is the error reported when both are bad.
    return OnSystem(handle, [&](SystemI* s) {
        // Why: a released sound is freed; playing it would read freed memory. Null stays the play's own
        // refusal.
        if (sound && validateSound(sound, nullptr) != RESULT_OK) {
            // The channel output is zeroed on this refusal, so the caller cannot go on using a
            // channel number left from an earlier play. The output is optional and may be null.
            if (channel) *channel = 0;
            return RESULT_BAD_HANDLE;
        }
        return s->playSound(index, sound, paused, channel);
    });
}

Result SmxSystemGetChannel(HSmxSystem handle, int slot, HSmxChannel* channel) {
    return OnSystem(handle, [&](SystemI* s) { return s->getChannel(slot, channel); });
}

Result SmxSoundRelease(HSmxSound handle) {
    SoundI* sound = nullptr;
    const Result r = validateSound(handle, &sound);
    return r == RESULT_OK ? sound->release(true) : r;
}

Result SmxSoundLock(HSmxSound handle, unsigned offset, unsigned length, void** region1, void** region2,
                    unsigned* length1, unsigned* length2) {
    SoundI* sound = nullptr;
    const Result r = validateSound(handle, &sound);
    if (r != RESULT_OK) return r;
    // A sound that is still opening is a valid handle with no finished data behind it, so it gets
    // its own code and the caller can try again later. The handle test must come first, as this
    // reads the object.
    if (sound->openState != OPEN_DONE) return RESULT_STILL_OPENING;
    return sound->lock(offset, length, region1, region2, length1, length2);
}

Result SmxSoundUnlock(HSmxSound handle, void* region1, void* region2, unsigned length1, unsigned length2) {
    SoundI* sound = nullptr;
    const Result r = validateSound(handle, &sound);
    if (r != RESULT_OK) return r;
    // Same gate as in the lock: the regions are passed on just for a sound whose open has
    // finished.
    if (sound->openState != OPEN_DONE) return RESULT_STILL_OPENING;
    return sound->unlock(region1, region2, length1, length2);
}

Result SmxChannelStop(HSmxChannel handle) {
    return OnChannel(handle, [](ChannelI* c) { return c->stop(); });
}

Result SmxChannelSetPaused(HSmxChannel handle, bool paused) {
    return OnChannel(handle, [&](ChannelI* c) { return c->setPaused(paused); });
}

Result SmxChannelSetVolume(HSmxChannel handle, float volume) {
    // The false leaves the sort key alone when the clamped volume equals the stored one; a real
    // change still sorts the channel again.
    return OnChannel(handle, [&](ChannelI* c) { return c->setVolume(volume, false); });
}

Result SmxChannelSetFrequency(HSmxChannel handle, float frequency) {
    return OnChannel(handle, [&](ChannelI* c) { return c->setFrequency(frequency); });
}

Result SmxChannelSetPan(HSmxChannel handle, float pan) {
    // The true sends the pan to the voices at once. A 3D channel stores the value and leaves its
    // voices as they are.
    return OnChannel(handle, [&](ChannelI* c) { return c->setPan(pan, true); });
}

// Written out instead of going through OnChannel because a failed validation must also write the
// output: a caller polling with an outdated handle reads position 0 and gets the error code.
Result SmxChannelGetPosition(HSmxChannel handle, unsigned* position, unsigned unit) {
    ChannelI* channel = nullptr;
    const Result r = validateChannel(handle, &channel);
    if (r != RESULT_OK) {
        if (position) *position = 0;
        return r;
    }
    return channel->getPosition(position, unit);
}

Result SmxChannelSet3DAttributes(HSmxChannel handle, const float* position, const float* velocity) {
    return OnChannel(handle, [&](ChannelI* c) { return c->set3DAttributes(position, velocity); });
}

Result SmxChannelSet3DMinMaxDistance(HSmxChannel handle, float minDistance, float maxDistance) {
    return OnChannel(handle, [&](ChannelI* c) { return c->set3DMinMaxDistance(minDistance, maxDistance); });
}

// As with the position, a handle that no longer validates writes false, so a loop that tests the
// flag alone still ends. For a valid handle the query can change state: ChannelI::isPlaying may
// note a deferred stop or move a finished channel in the priority list.
Result SmxChannelIsPlaying(HSmxChannel handle, bool* playing) {
    ChannelI* channel = nullptr;
    const Result r = validateChannel(handle, &channel);
    if (r != RESULT_OK) {
        if (playing) *playing = false;
        return r;
    }
    return channel->isPlaying(playing);
}

Result SmxChannelSetLoopCount(HSmxChannel handle, int count) {
    return OnChannel(handle, [&](ChannelI* c) { return c->setLoopCount(count); });
}
