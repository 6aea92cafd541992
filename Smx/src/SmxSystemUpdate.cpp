// SmxSystemUpdate.cpp: what the host's once-a-frame update advances beside the mixer (the channels, the
// muting of sound groups with an audible limit, the clocks without a mixer, the output's own work), the
// stream pass and its thread, and the three CPU meters.
#include "Smx/src/SmxSystem.h"

#include "Smx/src/SmxChannel.h"
#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxOutput.h"
#include "Smx/src/SmxProfile.h"
#include "Smx/src/SmxSound.h"

namespace Smx {

namespace {

constexpr float METER_SMOOTHING = 95.0f;
constexpr unsigned STREAM_PERIOD_MS = 10;
constexpr int STREAM_THREAD_PRIORITY = 2;

Result StreamPass(void* system) {
    return static_cast<SystemI*>(system)->updateStreams();
}

} // namespace

bool stepGroupMute(SoundGroupI* group, float* fadeLevel, float* fadeTarget, unsigned elapsedMs) {
    if (group->behaviour == 1 && group->maxAudible >= 0) {
        ++group->audibleCounter;
        *fadeTarget = group->audibleCounter > group->maxAudible ? 0.0f : 1.0f;
    }
    if (*fadeLevel == *fadeTarget) return false;
    if (group->fadeSeconds >= 0.001f) {
        const float step = float(elapsedMs) / (group->fadeSeconds * 1000.0f);
        if (*fadeLevel < *fadeTarget)
            *fadeLevel = *fadeLevel + step < *fadeTarget ? *fadeLevel + step : *fadeTarget;
        else
            *fadeLevel = *fadeLevel - step > *fadeTarget ? *fadeLevel - step : *fadeTarget;
    } else {
        *fadeLevel = *fadeTarget;
    }
    return true;
}

Result SystemI::update() {
    if (!initialized) return RESULT_NOT_STARTED;
    updateTimer.start();
    uint32_t now = 0;
    osTimeMilliseconds(&now);
    if (lastUpdateTime == 0) lastUpdateTime = now;
    // Why the unsigned difference: across a wrap of the 32-bit tick it is still the time that passed.
    const uint32_t elapsed = now - lastUpdateTime;
    lastUpdateTime = now;

    Result result = RESULT_OK;
    if ((result = update3DReverbs()) != RESULT_OK) return result;
    if ((result = updateChannels(int(elapsed))) != RESULT_OK) return result;
    if ((result = updateSoundGroups(elapsed)) != RESULT_OK) return result;
    if (!softwareOutput) {
        Globals* g = globals();
        g->lastMixMs = now;
        g->mixedTime += uint64_t(elapsed) << 32;
        dspClock += uint64_t(unsigned(outputRate)) * elapsed / 1000;
    }
    if (output && output->descriptor.update) {
        updateTimer.pause(true);
        output->state.readFromMixer = &Output::readFromMixer;
        result = output->descriptor.update(&output->state);
        updateTimer.pause(false);
        if (result != RESULT_OK) return result;
    }
    for (int i = 0; i < listenerCount; ++i) listeners[i].moved = listeners[i].turned = false;
    // A profiling client's trouble drops that client; it is no failure of the update.
    if (profiling) updateProfiler(this, elapsed);
    geometry.changed = false;
    updateTimer.stop(METER_SMOOTHING);

    if ((initFlags & INIT_STREAMS_IN_UPDATE) && (result = updateStreams()) != RESULT_OK) return result;
    if ((initFlags & INIT_MIX_ON_UPDATE) && output && output->descriptor.polled)
        static_cast<OutputPolled*>(output)->mixerThread.wake();
    return RESULT_OK;
}

Result SystemI::updateStreams() {
    if (!streamListLock || !streamUpdateLock) return RESULT_NOT_STARTED;
    streamTimer.start();
    // Why the update lock spans the walk: a stream leaves its list holding streamUpdateLock, then
    // streamListLock, so the stream refilled last, whose successor is read next, cannot be freed under
    // the walk. Adding a stream takes only the list lock and never waits for a refill.
    osCritEnter(streamUpdateLock);
    osCritEnter(streamListLock);
    ListNode* node = streamChannels.next;
    osCritLeave(streamListLock);
    while (node != &streamChannels) {
        StreamFeed* feed = static_cast<StreamFeed*>(node->data);
        if (!feed->finished()) feed->updateStream();
        osCritEnter(streamListLock);
        node = node->next;
        osCritLeave(streamListLock);
    }
    osCritLeave(streamUpdateLock);

    osCritEnter(streamListLock);
    for (ListNode* n = streamSounds.next; n != &streamSounds; n = n->next) {
        StreamFeed* feed = static_cast<StreamFeed*>(n->data);
        if (feed->finished()) feed->markEnded();
    }
    streamTimer.stop(METER_SMOOTHING); // under the list lock, which getCPUUsage reads the meter under
    osCritLeave(streamListLock);
    return RESULT_OK;
}

Result SystemI::updateSoundGroups(unsigned elapsedMs) {
    bool active = false;
    if (soundListLock) osCritEnter(soundListLock);
    for (ListNode* node = mutingSoundGroups.next; node != &mutingSoundGroups;) {
        ListNode* next = node->next;
        SoundGroupI* group = static_cast<SoundGroupI*>(node->data);
        group->audibleCounter = 0;
        int playing = 0;
        if (group->behaviour == 1) group->getPlayingCount(&playing);
        if (playing > 0) {
            active = true;
        } else {
            // Nothing left to mute: the group goes back among the plain ones.
            node->detach();
            soundGroups.pushFront(node);
        }
        node = next;
    }
    if (soundListLock) osCritLeave(soundListLock);
    if (!active) return RESULT_OK;
    // Most important first, so the channels a limit keeps audible are the ones that matter most. Applying
    // the volume again leaves the order alone: the volume itself does not change.
    for (ListNode* node = priorityList.next; node != &priorityList; node = node->next) {
        ChannelI* channel = static_cast<ChannelI*>(node->data);
        SoundI* sound = channel->currentSound();
        if (!sound || !sound->soundGroup) continue;
        if (stepGroupMute(sound->soundGroup, &channel->fadeVolume, &channel->fadeTarget, elapsedMs)) {
            const Result result = channel->setVolume(channel->volume, false);
            if (result != RESULT_OK) return result;
        }
    }
    return RESULT_OK;
}

Result SystemI::getCPUUsage(float* dsp, float* stream, float* updateShare, float* total) const {
    float d = 0, s = 0, u = 0;
    // Why under the locks: the mixer thread and the stream thread end their passes by writing these.
    if (dspLock) osCritEnter(dspLock);
    dspTimer.getUsage(&d);
    if (dspLock) osCritLeave(dspLock);
    if (streamListLock) osCritEnter(streamListLock);
    streamTimer.getUsage(&s);
    if (streamListLock) osCritLeave(streamListLock);
    updateTimer.getUsage(&u);
    if (dsp) *dsp = d;
    if (stream) *stream = s;
    if (updateShare) *updateShare = u;
    if (total) *total = d + s + u;
    return RESULT_OK;
}

Result SystemI::startStreamThread() {
    Result result = RESULT_OK;
    if (!streamListLock) result = osCritCreate(&streamListLock, false);
    if (result == RESULT_OK && !streamUpdateLock) result = osCritCreate(&streamUpdateLock, false);
    if (result != RESULT_OK || streamThreadRunning || (initFlags & INIT_STREAMS_IN_UPDATE)) return result;
    result = streamThread.initThread("SMX stream thread", StreamPass, this, STREAM_THREAD_PRIORITY, 0, 0,
                                     false, STREAM_PERIOD_MS);
    streamThreadRunning = result == RESULT_OK;
    return result;
}

void SystemI::stopStreamThread() {
    if (streamThreadRunning) streamThread.closeThread();
    streamThreadRunning = false;
    osCritFree(streamListLock);
    osCritFree(streamUpdateLock);
    streamListLock = streamUpdateLock = nullptr;
}

} // namespace Smx
