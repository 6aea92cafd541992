// SmxChannel.cpp: a channel's handle generations, play and stop, the settings it passes to its voices, its
// sort key, and the swap of its voices between real and emulated ones.
#include "Smx/src/SmxChannel.h"

#include "Smx/src/SmxChannelGroup.h"
#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxOutputVoices.h"
#include "Smx/src/SmxSample.h"
#include "Smx/src/SmxStream.h"
#include "Smx/src/SmxSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Smx {

namespace {

// Both comparisons are false for a NaN, which therefore comes back unchanged; the setters test
// their input before they call this.
float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// The first error of a loop over the voices.
// Holds the system's DSP lock for a scope: the mixer reads a voice's unit settings (speed, position,
// loop range, clocks) for a whole block under that lock, so the host writes them under it too.
class DspLockScope {
public:
    // The lock pointer is kept in the object, so the destructor leaves the same lock that was
    // entered. With no system or no lock the scope does nothing.
    explicit DspLockScope(SystemI* system) : m_lock(system ? system->dspLock : nullptr) {
        if (m_lock) osCritEnter(m_lock);
    }
    ~DspLockScope() {
        if (m_lock) osCritLeave(m_lock);
    }
    // A copy would leave the lock a second time, so copying is ruled out.
    DspLockScope(const DspLockScope&) = delete;
    DspLockScope& operator=(const DspLockScope&) = delete;

private:
    OsCrit* m_lock;
};

// Runs a call on each voice present, under the DSP lock. An error does not end the loop: the
// remaining voices still get the setting, and the first error is what the caller sees. Functions
// such as play and stop hold the lock already when they get here, so the lock has to admit its own
// thread again.
template <typename F> Result EachVoice(ChannelI* channel, F f) {
    const DspLockScope locked(channel->system);
    Result first = RESULT_OK;
    for (int i = 0; i < channel->voiceCount; ++i) {
        ChannelReal* voice = channel->voices[i];
        if (!voice) continue;
        const Result r = f(voice, i);
        if (r != RESULT_OK && first == RESULT_OK) first = r;
    }
    return first;
}

// Where a speaker's levels live in the level matrix, by speaker mode; -1 when the mode has no such speaker.
int SpeakerRow(int speakerMode, int speaker) {
    // The matrix has rows just for the speakers a mode has, so the speaker number and the row can
    // differ. With SPEAKERS_4, speakers 0 and 1 use rows 0 and 1, speakers 4 and 5 use rows 2 and
    // 3, and speaker 2 gives -1. In the default case the number is the row, and the callers have
    // limited it to 0 to 7.
    switch (speakerMode) {
    case SPEAKERS_1:
        return speaker == 0 ? 0 : -1;
    case SPEAKERS_2:
        return speaker <= 1 ? speaker : -1;
    case SPEAKERS_4:
        return speaker <= 1 ? speaker : speaker == 4 ? 2 : speaker == 5 ? 3 : -1;
    case SPEAKERS_5:
        return speaker <= 2 || speaker == 4 || speaker == 5 ? speaker : -1;
    case SPEAKERS_6:
    case SPEAKERS_2_MATRIX:
        return speaker <= 5 ? speaker : -1;
    default:
        return speaker;
    }
}

// C library random value, as the playback variations have always used.
float Random15() {
    // The remainder keeps the range at 0 to 32767 even where the library's own maximum is larger;
    // applyDefaults builds its scale factors on that range.
    return float(std::rand() % 32768);
}

} // namespace

// The links carry a pointer back to the channel, so a walk over a list can get from a node to its
// owner, as updateSortKey does.
ChannelI::ChannelI() {
    listLink.data = this;
    priorityLink.data = this;
    groupLink.data = this;
    voiceCount = 1;
}

void ChannelI::construct(SystemI* owner, int slot) {
    system = owner;
    index = slot;
    // The handle packs the system index into the top 4 bits, the slot into the next 12 and a
    // generation into the low 16, starting at 1. System 1, slot 3 gives 0x10030001. The mask keeps
    // a large slot number from spilling into the system bits.
    handle = issuedHandle = (unsigned(owner->systemIndex) << 28) | ((unsigned(slot << 16) + 1) & 0x0FFFFFFFu);
}

// With issue set, the new generation becomes the one handed out, and handle and issuedHandle
// agree. Without it just handle moves on, so the two differ and isPlaying answers that the channel
// was reused. Counting from issuedHandle in that case means that a repeated call gives the same
// number again: issued 5 gives 6 both times.
void ChannelI::newHandle(bool issue) {
    unsigned generation = ((issue ? handle : issuedHandle) & 0xFFFF) + 1;
    // The generation wraps from 0xFFFF to 1, so 0 is never given out here.
    if (generation == 0x10000) generation = 1;
    handle = (handle & 0xFFFF0000u) | generation;
    if (issue) issuedHandle = handle;
}

bool ChannelI::is3D() const {
    // The first voice's mode stands for the whole channel; a channel without voices counts as 2D.
    return voices[0] && (voices[0]->mode & MODE_3D_SOUND);
}

void ChannelI::syncGroup() {
    // Refreshes the channel's own copies of the group's values. The volume and frequency setters
    // call this before they touch the voices, so the copies are current by then. Without a group
    // the old copies stay.
    if (!channelGroup) return;
    groupUnit = channelGroup->dspHead;
    groupVolume = channelGroup->effectiveVolume;
    groupPitch = channelGroup->effectivePitch;
    groupDirectGain = channelGroup->directGain;
    groupReverbGain = channelGroup->reverbGain;
}

bool ChannelI::effectiveMute() const {
    // A mute anywhere on the way from the channel's group to the root silences it.
    // CHANNEL_FLAG_OWN_MUTE holds what was asked of this channel itself, while CHANNEL_FLAG_MUTED,
    // set in setMute, records the combined result.
    for (ChannelGroupI* g = channelGroup; g; g = g->parent)
        if (g->mute) return true;
    return (flags & CHANNEL_FLAG_OWN_MUTE) != 0;
}

bool ChannelI::effectivePause() const {
    // Same walk as for the mute: the channel's own flag is kept apart, so resuming a group does
    // not resume a channel that was paused by itself.
    for (ChannelGroupI* g = channelGroup; g; g = g->parent)
        if (g->paused) return true;
    return (flags & CHANNEL_FLAG_PAUSED) != 0;
}

// ---- Play ----------------------------------------------------------------------------------------------

Result ChannelI::attachSound(SoundI* sound, bool fresh) {
    // A sound that is a container of sub-sounds can be played just when a play list with a known
    // total length says in what order.
    if (sound->subSoundCount > 0 && !(sound->playList && sound->playListLength > 0 && sound->lengthPcm))
        return RESULT_SUBSOUND_PLAY;
    // A first play resets the channel to the sound's values. When swapVoices restarts the same
    // sound on other voices, fresh is false and the settings made since the start survive. The
    // group is set without applying it, because the voices are not attached yet.
    if (fresh) {
        Result r = setChannelGroup(system->masterGroup, false);
        if (r != RESULT_OK) return r;
        flags &= ~(CHANNEL_FLAG_PAUSED | CHANNEL_FLAG_OWN_MUTE | CHANNEL_FLAG_MUTED | CHANNEL_FLAG_CHANGED |
                   CHANNEL_FLAG_FORCED_VIRTUAL);
        std::fill(std::begin(inputLevels), std::end(inputLevels), 1.0f);
        endDelayMs = 0;
        endClock = 0;
        startClock = system->dspClock.load();
        distanceGain = coneGain = dopplerPitch = occlusionGain = reverbDirectGain = 1.0f;
        minDistance = sound->minDistance;
        maxDistance = sound->maxDistance;
        coneInsideAngle = sound->coneInsideAngle;
        coneOutsideAngle = sound->coneOutsideAngle;
        coneOutsideVolume = sound->coneOutsideVolume;
        // The rolloff curve is taken over as a pointer and a count; the points themselves are not
        // copied.
        rolloffPoints = sound->rolloffPoints;
        rolloffPointCount = sound->rolloffPointCount;
        distance = 0.0f;
        coneOrientation[0] = coneOrientation[1] = 0.0f;
        coneOrientation[2] = 1.0f;
        panLevel3D = dopplerLevel = 1.0f;
    }
    Sample* split = sound->asSample();
    for (int i = 0; i < voiceCount; ++i) {
        ChannelReal* voice = voices[i];
        SoundI* part = sound;
        // When a plain sound is split over several voices, voice i plays part i if there is one,
        // and otherwise the whole sound. Streams always hand the whole sound to the voice. Mode,
        // loop and length below come from the whole sound in either case.
        if (!sound->isStream() && voiceCount > 1 && split && i < split->sampleCount && split->samples[i])
            part = split->samples[i];
        voice->sound = part;
        voice->inputIndex = i;
        voice->dsp = nullptr;
        voice->mode = sound->mode;
        voice->loopStart = sound->loopStart;
        voice->loopLength = sound->loopLength;
        voice->loopsLeft = sound->loopCount;
        voice->length = sound->lengthPcm;
        voice->parent = this;
        voice->playListEntry = 0;
        // The voice has to know its sound, mode, loop and parent before it is set up by the next
        // call, so these fields are filled first.
        voice->voiceFlags |= VOICE_ATTACHED;
        const Result r = voice->allocForSound();
        if (r != RESULT_OK) return r;
    }
    return RESULT_OK;
}

// The counterpart of attachSound for a voice fed by a DSP unit. There is no sound to take 3D
// values from, so a fresh play uses neutral ones: full volume outside the cone and a 360 degree
// cone.
Result ChannelI::attachDsp(DSPI* unit, bool fresh) {
    if (fresh) {
        Result r = setChannelGroup(system->masterGroup, false);
        if (r != RESULT_OK) return r;
        flags &= ~(CHANNEL_FLAG_PAUSED | CHANNEL_FLAG_OWN_MUTE | CHANNEL_FLAG_MUTED | CHANNEL_FLAG_CHANGED |
                   CHANNEL_FLAG_FORCED_VIRTUAL);
        std::fill(std::begin(inputLevels), std::end(inputLevels), 1.0f);
        endDelayMs = 0;
        endClock = 0;
        startClock = system->dspClock.load();
        distanceGain = coneGain = dopplerPitch = occlusionGain = reverbDirectGain = 1.0f;
        minDistance = 1.0f;
        maxDistance = 10000.0f;
        coneInsideAngle = coneOutsideAngle = 360.0f;
        coneOutsideVolume = 1.0f;
        rolloffPoints = nullptr;
        rolloffPointCount = 0;
        distance = 0.0f;
        coneOrientation[0] = coneOrientation[1] = 0.0f;
        coneOrientation[2] = 1.0f;
        panLevel3D = dopplerLevel = 1.0f;
    }
    for (int i = 0; i < voiceCount; ++i) {
        ChannelReal* voice = voices[i];
        voice->sound = nullptr;
        voice->dsp = unit;
        voice->inputIndex = i;
        // The 2D mode makes is3D false, so pan and speaker settings reach the voices directly.
        voice->mode = MODE_2D_SOUND | MODE_SOFTWARE_MIX;
        voice->loopStart = 0;
        voice->loopLength = 0xFFFFFFFFu;
        voice->loopsLeft = -1;
        voice->parent = this;
        voice->playListEntry = 0;
        voice->voiceFlags |= VOICE_ATTACHED;
        const Result r = voice->allocForDsp(unit);
        if (r != RESULT_OK) return r;
    }
    return RESULT_OK;
}

// Sets the starting frequency, volume and pan or speaker mix of a fresh play, with an optional
// random offset on the first three. The setters clamp the sums, so a variation cannot push a value
// out of its range.
void ChannelI::applyDefaults(float defaultFrequency, float defaultVolume, float defaultPan,
                             float frequencyVariation, float volumeVariation, float panVariation,
                             unsigned channelMask, int channels) {
    directOcclusion = reverbOcclusion = directTarget = reverbTarget = 0.0f;
    float hz = defaultFrequency, v = defaultVolume, p = defaultPan;
    // The scaled draw runs from -1 to just under 1. With a default of 44100 and a variation of
    // 1000, a draw of 0 gives 43100, 16384 gives 44100 and 32767 gives nearly 45100.
    if (frequencyVariation > 0.0f) hz += (Random15() * (1.0f / 16384.0f) - 1.0f) * frequencyVariation;
    if (volumeVariation > 0.0f) v += (Random15() * (1.0f / 16384.0f) - 1.0f) * volumeVariation;
    // Pan spans -1 to 1, twice the width of the volume range, so its factor runs from -2 to just
    // under 2: a variation of 0.25 moves the pan by up to 0.5.
    if (panVariation > 0.0f) p += (Random15() * (1.0f / 8192.0f) - 2.0f) * panVariation;
    setFrequency(hz);
    setVolume(v, false);
    // A mask with one of its low 20 bits set selects a speaker mix in place of the pan.
    if (channelMask & 0xFFFFFu) {
        float list[16] = {};
        int n = 0;
        for (int bit = 0; bit < channels && bit < 32 && n < 16; ++bit)
            if (channelMask & (1u << bit)) list[n++] = 1.0f;
        setSpeakerMix(list, true);
    } else {
        setPan(p, true);
    }
}

Result ChannelI::startVoices(bool fresh, bool startMuted) {
    // While this flag is set, updateSortKey and update return at once, so a half-started channel
    // is neither sorted nor made virtual. The first setPaused(false) clears it. Pausing before the
    // voices start keeps them from sounding until their settings are in place.
    flags |= CHANNEL_FLAG_START_PENDING;
    setPaused(true);
    if (fresh) {
        fadeVolume = fadeTarget = startMuted ? 0.0f : 1.0f;
        SoundI* sound = currentSound();
        DSPI* unit = voices[0]->dsp;
        if (sound)
            applyDefaults(sound->defaultFrequency, sound->defaultVolume, sound->defaultPan,
                          sound->frequencyVariation, sound->volumeVariation, sound->panVariation,
                          sound->channelMask, sound->channels);
        else if (unit)
            applyDefaults(unit->defaultFrequency, unit->volume, unit->pan, 0, 0, 0, 0, 0);
        // The priority comes from the sound, else from the unit, else it is 128.
        priority = sound ? sound->defaultPriority : unit ? unit->priority : 128;
        if (sound) setPosition(0, UNIT_SAMPLES);
    }
    const Result r = EachVoice(this, [](ChannelReal* voice, int) {
        const Result started = voice->start();
        // The flags change whether or not the start succeeded, so a later stop does not take the
        // voice for one already stopped and skip it.
        voice->voiceFlags = (voice->voiceFlags | VOICE_PLAYING) & ~(VOICE_STOPPED | VOICE_ALLOCATED);
        return started;
    });
    if (r != RESULT_OK) return r;
    // A deferred stop left from before would make isPlaying report the new play as over when no
    // end delay is set.
    flags &= ~CHANNEL_FLAG_STOP_DEFERRED;
    return RESULT_OK;
}

// Attaches the sound, starts the voices paused, then unpauses unless the caller asked for a paused
// start. The DSP lock is held throughout, so the mixer does not see voices that are set up in
// part. An early error returns before the sound's playing count is raised.
Result ChannelI::play(SoundI* sound, bool paused, bool fresh, bool startMuted) {
    const DspLockScope locked(system);
    if (!sound) return RESULT_BAD_ARGUMENT;
    if (voiceCount < 1 || !voices[0]) return RESULT_BAD_HANDLE;
    m_sound = sound;
    Result r = attachSound(sound, fresh);
    if (r == RESULT_OK) r = startVoices(fresh, startMuted);
    if (r != RESULT_OK) return r;
    // Raised once per successful play and lowered in stop. A swap of voices runs both, so the
    // count comes out even.
    ++sound->playingCount;
    if (SoundGroupI* group = sound->soundGroup) {
        osCritEnter(system->soundListLock);
        // Detaching first keeps a group that is already in the list from being linked twice. The
        // list has its own lock, taken inside the DSP lock.
        group->groupListLink.detach();
        system->mutingSoundGroups.pushFront(&group->groupListLink);
        osCritLeave(system->soundListLock);
    }
    if (fresh && (sound->mode & MODE_3D_SOUND)) {
        // A fresh 3D channel starts at the first listener's position with no velocity, until the
        // host gives it a place of its own.
        const float zero[3] = {};
        set3DAttributes(system->listeners[0].position, zero);
    }
    // Passing the channel's own mute flag back in leaves that flag as it was, but makes setMute
    // look at the groups again and silence the voices.
    if (system->masterGroup && system->masterGroup->mute) setMute((flags & CHANNEL_FLAG_OWN_MUTE) != 0);
    if (sound->markerCount > 0 && sound->markerHead) {
        // The head of the marker list is a sentinel, so the first real marker is the one after it.
        markerCursor = sound->markerHead->next;
        lastPosition = 0;
    }
    // A paused start returns with the start still pending; the sort key is worked out when the
    // caller unpauses.
    return paused ? RESULT_OK : setPaused(false);
}

// Same order as play, without the steps that need a sound: the playing count, the sound group, the
// 3D start position and the markers.
Result ChannelI::playDsp(DSPI* unit, bool paused, bool fresh, bool startMuted) {
    const DspLockScope locked(system);
    if (!unit) return RESULT_BAD_ARGUMENT;
    if (voiceCount < 1 || !voices[0]) return RESULT_BAD_HANDLE;
    m_sound = nullptr;
    Result r = attachDsp(unit, fresh);
    if (r == RESULT_OK) r = startVoices(fresh, startMuted);
    if (r != RESULT_OK) return r;
    return paused ? RESULT_OK : setPaused(false);
}

// ---- Stop ----------------------------------------------------------------------------------------------

Result ChannelI::stop() {
    return stop({true, true, true, true, true, true, false, true});
}

// Stops the voices in the way the given choices ask for, from a full stop that frees the channel
// to the partial one in forceVirtual that makes room for other voices. The order matters: markers,
// then voices, then the free list, then the end callback, and last the links and the handle that
// the callback may still use.
Result ChannelI::stop(const ChannelStop& how) {
    const DspLockScope locked(system);
    ChannelReal* first = voiceCount > 0 ? voices[0] : nullptr;
    // No voice, or one stopped before, counts as success, so a second stop does nothing. It also
    // ends a stop made again from a callback once the voices are marked below.
    if (!first || (first->voiceFlags & VOICE_STOPPED)) return RESULT_OK;
    // With an end delay left, the stop is just noted. The voices go on, update counts the delay
    // down, and isPlaying treats the channel as over when it reaches 0.
    if (how.honourDelay && endDelayMs > 0) {
        flags |= CHANNEL_FLAG_STOP_DEFERRED;
        return RESULT_OK;
    }
    // Markers passed since the last check are reported now, while the voices still have their
    // sound and position.
    if (how.final) checkMarkers(false);
    if (how.releaseVoices)
        for (int i = 0; i < voiceCount; ++i)
            if (voices[i])
                voices[i]->voiceFlags = (voices[i]->voiceFlags &
                                         ~(VOICE_TAKEN | VOICE_ALLOCATED | VOICE_PLAYING | VOICE_PAUSED)) |
                                        VOICE_STOPPED;
    if (how.toMasterGroup) setChannelGroup(system->masterGroup, false);
    for (int i = 0; i < voiceCount; ++i) {
        ChannelReal* voice = voices[i];
        if (!voice) continue;
        const Result r = voice->stop(false, how.releaseVoices, how.voiceArg);
        if (r != RESULT_OK) return r;
    }
    // Balances the increment in play; the test keeps the unsigned or signed count from going below
    // zero.
    if (m_sound && m_sound->playingCount > 0) --m_sound->playingCount;
    if (how.final) {
        endDelayMs = 0;
        startClock = 0;
        // This also sets the sort key to CHANNEL_KEY_NOT_PLAYING, which the cleanup further down
        // tests.
        returnToFreeList();
        flags &= ~CHANNEL_FLAG_VIRTUAL_BEFORE_START;
    }
    flags &= ~(CHANNEL_FLAG_INPUT_LEVELS | CHANNEL_FLAG_START_PENDING | CHANNEL_FLAG_STOP_DEFERRED);
    // The callback runs before the handle changes and before the sound is dropped, so the host
    // gets the number it knows and can still ask what was playing.
    if (how.callEnd && callbacks[CHANNEL_CALLBACK_END])
        callbacks[CHANNEL_CALLBACK_END](handle, CHANNEL_CALLBACK_END, callbackData[CHANNEL_CALLBACK_END], 0,
                                        0);
    for (int i = 0; i < voiceCount; ++i) {
        ChannelReal* voice = voices[i];
        bool playing = false;
        // A voice that still plays for this channel, for example one started again from the end
        // callback, keeps its links. The others are detached, so that nothing in them points to
        // this channel or its sound.
        if (!voice || (voice->isPlaying(&playing) == RESULT_OK && playing && voice->parent == this)) continue;
        voice->sound = nullptr;
        voice->dsp = nullptr;
        voice->parent = nullptr;
        voice->voiceFlags &= ~VOICE_ATTACHED;
    }
    // The key tells whether the channel is still free at this point. After a partial stop, or when
    // the callback has put it back among the playing ones, its voices, sound and handle have to
    // stay.
    if (sortKey == CHANNEL_KEY_NOT_PLAYING) {
        std::fill(std::begin(voices), std::end(voices), nullptr);
        voiceCount = 0;
        m_sound = nullptr;
        if (how.resetCallbacks) {
            std::fill(std::begin(callbacks), std::end(callbacks), nullptr);
            std::fill(std::begin(callbackData), std::end(callbackData), nullptr);
            markerCursor = nullptr;
        }
        // Makes the handle the host holds outdated, so that later calls with it do not act on the
        // next sound in this slot.
        if (how.newHandle) newHandle(false);
    }
    // The level block goes back to the pool unless swapVoices has asked to keep it, since the
    // saved state then points to the same block. Both pointers are cleared, so setSpeakerLevels
    // allocates anew.
    if (!m_keepLevels && levelBlock) {
        system->speakerLevelsPool.freeLevels(levelBlock);
        levelBlock = nullptr;
        levels = nullptr;
    }
    return RESULT_OK;
}

Result ChannelI::returnToFreeList() {
    // The link leaves its present list before it enters the free one, and the channel leaves the
    // priority order, so a free channel is not found among the playing ones.
    listLink.detach();
    system->freeChannels.pushFront(&listLink);
    priorityLink.detach();
    sortKey = CHANNEL_KEY_NOT_PLAYING;
    return RESULT_OK;
}

// ---- Settings ------------------------------------------------------------------------------------------

Result ChannelI::setPaused(bool paused) {
    // The flag stores the channel's own pause, while the voices get the pause combined with the
    // groups above it. The first unpause after a play also completes the pending start.
    if (paused) {
        flags |= CHANNEL_FLAG_PAUSED;
    } else {
        flags &= ~CHANNEL_FLAG_PAUSED;
        if (flags & CHANNEL_FLAG_START_PENDING) {
            // The flag must go first, since both calls below return at once while it is set. For a
            // 3D channel the update with no elapsed time works out the position's effect before
            // the voices are let go.
            flags &= ~CHANNEL_FLAG_START_PENDING;
            updateSortKey();
            if (is3D()) update(0);
        }
    }
    // Unpausing a channel in a paused group changes the flag but leaves the voices paused.
    const bool effective = effectivePause();
    return EachVoice(this, [&](ChannelReal* voice, int) { return voice->setPaused(effective); });
}

Result ChannelI::getPaused(bool* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = (flags & CHANNEL_FLAG_PAUSED) != 0;
    return RESULT_OK;
}

Result ChannelI::setMute(bool mute) {
    flags = mute ? flags | CHANNEL_FLAG_OWN_MUTE : flags & ~CHANNEL_FLAG_OWN_MUTE;
    // The voices are set to zero directly and the stored volume is left alone, so unmuting can
    // bring it back. Turning off the channel's own mute has no audible effect while a group above
    // is muted.
    if (effectiveMute()) {
        flags |= CHANNEL_FLAG_MUTED;
        return EachVoice(this, [](ChannelReal* voice, int) { return voice->setVolume(0.0f); });
    }
    // Cleared before the call, or setVolume would send zero to the voices again.
    flags &= ~CHANNEL_FLAG_MUTED;
    return setVolume(volume, false);
}

Result ChannelI::getMute(bool* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = (flags & CHANNEL_FLAG_OWN_MUTE) != 0;
    return RESULT_OK;
}

Result ChannelI::setVolume(float v, bool forceSortKey) {
    // Why: a NaN would pass every clamp and reach the mix and the sort key's integer conversion.
    if (std::isnan(v)) return RESULT_BAD_ARGUMENT;
    v = Clamp(v, 0.0f, 1.0f);
    const bool changed = v != volume;
    volume = v;
    syncGroup();
    // On a muted channel the new volume is stored and silence is sent, so the value takes effect
    // at the unmute.
    const float given = (flags & CHANNEL_FLAG_MUTED) ? 0.0f : v;
    // A channel of several voices with a level matrix has its volume worked into the levels of
    // each voice, so the plain volume call would not do here.
    const bool fromLevels = voiceCount > 1 && levels;
    EachVoice(this, [&](ChannelReal* voice, int) {
        return fromLevels ? voice->setVolumeFromLevels(given) : voice->setVolume(given);
    });
    // The sort key depends on audibility and thus on the volume. Sorting is skipped for an
    // unchanged value unless the caller forces it.
    return changed || forceSortKey ? updateSortKey() : RESULT_OK;
}

Result ChannelI::getVolume(float* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = volume;
    return RESULT_OK;
}

Result ChannelI::setFrequency(float hz) {
    if (std::isnan(hz)) return RESULT_BAD_ARGUMENT;
    // The limits are those of the first voice; the same clamped value goes to the others.
    if (voices[0]) hz = Clamp(hz, voices[0]->minFrequency, voices[0]->maxFrequency);
    const bool reversed = (hz < 0.0f) != (frequency < 0.0f);
    frequency = hz;
    syncGroup();
    const Result r = EachVoice(this, [&](ChannelReal* voice, int) { return voice->setFrequency(hz); });
    // A negative frequency plays backwards. When the sign changes, the markers are walked the
    // other way, so the cursor has to be placed again for the new direction.
    if (markerCursor && reversed) checkMarkers(true);
    return r;
}

Result ChannelI::getFrequency(float* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = frequency;
    return RESULT_OK;
}

Result ChannelI::setPan(float value, bool apply) {
    if (std::isnan(value)) return RESULT_BAD_ARGUMENT;
    pan = Clamp(value, -1.0f, 1.0f);
    // Records which of the three settings was made last: 0 for the pan, 1 for the speaker mix, 2
    // for the level matrix. applySpeakers uses it to choose what to send again.
    speakerMode = 0;
    if (is3D() || !apply) return RESULT_OK;
    SoundI* sound = currentSound();
    // A pair of voices is placed hard left and hard right, whatever the pan value, and so are
    // several voices of a sound with this mask: four voices get -1, 1, -1, 1. Otherwise each voice
    // gets the stored pan.
    const bool spread = voiceCount > 1 && (voiceCount == 2 || (sound && sound->channelMask == 0x20000000u));
    return EachVoice(this, [&](ChannelReal* voice, int i) {
        return voice->setPan(spread ? (i % 2 == 0 ? -1.0f : 1.0f) : pan, 1.0f);
    });
}

Result ChannelI::setSpeakerMix(const float given[8], bool apply) {
    // The whole list is tested before anything is stored, so a refused call leaves the old mix
    // intact.
    for (int i = 0; i < 8; ++i) {
        if (std::isnan(given[i])) return RESULT_BAD_ARGUMENT;
    }
    // The mix levels may amplify, up to 5, unlike the volume, which ends at 1.
    for (int i = 0; i < 8; ++i) speakerMix[i] = Clamp(given[i], 0.0f, 5.0f);
    speakerMode = 1;
    if (is3D() || !apply) return RESULT_OK;
    const float* m = speakerMix;
    return EachVoice(this, [&](ChannelReal* voice, int) {
        return voice->setSpeakerMix(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]);
    });
}

// Sets how much of each input channel goes to one speaker. The checks, NaN included, come before
// the allocation and the write, so a refused call changes nothing.
Result ChannelI::setSpeakerLevels(int speaker, const float* given, int count, bool apply) {
    if (!given || count < 0) return RESULT_BAD_ARGUMENT;
    if (count > system->maxInputChannels) return RESULT_CHANNELS_OVER_LIMIT;
    if (speaker < 0 || speaker > 7) return RESULT_BAD_ARGUMENT;
    const int row = SpeakerRow(system->speakerMode, speaker);
    if (row < 0) return RESULT_SPEAKER_ABSENT;
    // In SPEAKERS_2_MATRIX mode the matrix has six rows whatever the number of output channels; in
    // the other modes it has one per output channel.
    const int rows = system->speakerMode == SPEAKERS_2_MATRIX ? 6 : system->outputChannels;
    if (row >= rows) return RESULT_BAD_ARGUMENT;
    for (int i = 0; i < count; ++i)
        if (std::isnan(given[i])) return RESULT_BAD_ARGUMENT;
    // The block is taken from the pool at the first use and kept until stop gives it back, so
    // channels that use pan or mix alone take none.
    if (!levelBlock) {
        const Result r = system->speakerLevelsPool.allocLevels(&levelBlock);
        if (r != RESULT_OK) return r;
        levels = levelBlock;
    }
    // A row is maxInputChannels wide: with 16 inputs, row 2 starts at element 32. Entries past the
    // given count keep their former levels.
    float* stored = levelBlock + row * system->maxInputChannels;
    for (int i = 0; i < count; ++i) stored[i] = Clamp(given[i], 0.0f, 1.0f);
    speakerMode = 2;
    if (is3D() || !apply) return RESULT_OK;
    return EachVoice(this,
                     [&](ChannelReal* voice, int) { return voice->setSpeakerLevels(row, stored, count); });
}

Result ChannelI::getSpeakerLevels(int speaker, float* out, int count) const {
    if (!out || count < 0 || speaker < 0 || speaker > 7) return RESULT_BAD_ARGUMENT;
    const int row = SpeakerRow(system->speakerMode, speaker);
    if (row < 0) return RESULT_SPEAKER_ABSENT;
    // Inputs past the matrix width read as 0, and so does the whole row when no levels were set,
    // so the caller's array is filled to its full count.
    const int n = std::min(count, system->maxInputChannels);
    for (int i = 0; i < count; ++i)
        out[i] = levelBlock && i < n ? levelBlock[row * system->maxInputChannels + i] : 0.0f;
    return RESULT_OK;
}

// Sends the last chosen speaker setting to the voices again, after a change of group, mode or
// voices. The pan also serves when the matrix mode is noted but there is no block.
Result ChannelI::applySpeakers(bool apply) {
    if (speakerMode == 1) return setSpeakerMix(speakerMix, apply);
    if (speakerMode != 2 || !levelBlock) return setPan(pan, apply);
    // The rows are re-applied from a copy, as each set writes the row it reads.
    const int rows = std::min(system->outputChannels, 8);
    const int columns = system->maxInputChannels;
    // The copy holds at most 8 rows of 16 inputs, so rows and columns are capped to that before
    // copying.
    float saved[8 * 16] = {};
    const int kept = std::min(columns, 16);
    for (int r = 0; r < rows; ++r)
        std::memcpy(saved + r * 16, levelBlock + r * columns, sizeof(float) * kept);
    Result first = RESULT_OK;
    for (int r = 0; r < rows; ++r) {
        float* stored = levelBlock + r * columns;
        std::memcpy(stored, saved + r * 16, sizeof(float) * kept);
        speakerMode = 2;
        if (is3D() || !apply) continue;
        const Result result = EachVoice(
            this, [&](ChannelReal* voice, int) { return voice->setSpeakerLevels(r, stored, kept); });
        if (result != RESULT_OK && first == RESULT_OK) first = result;
    }
    return first;
}

Result ChannelI::setDelay(int kind, unsigned value, unsigned low) {
    // Kind 0 is the end delay in milliseconds, which stop and update handle in the channel itself,
    // so the voices need not be told. Kinds 1 and 2 set the start and end clock, which the voices
    // have to apply.
    switch (kind) {
    case 0:
        endDelayMs = value;
        return RESULT_OK;
    case 1:
        // The 64-bit clock arrives in two halves with the high one first: value 1 and low 0 make
        // 4294967296.
        startClock = (uint64_t(value) << 32) | low;
        break;
    case 2:
        endClock = (uint64_t(value) << 32) | low;
        break;
    default:
        return RESULT_BAD_ARGUMENT;
    }
    return EachVoice(this, [](ChannelReal* voice, int) { return voice->applyDelay(); });
}

// Moves the channel to another group, null meaning the master group. With apply off just the
// lists, the counts and the channel's copies change, which suits callers whose voices are not
// attached yet or are being stopped.
Result ChannelI::setChannelGroup(ChannelGroupI* group, bool apply) {
    if (!group) group = system->masterGroup;
    if (channelGroup && groupLink.empty()) return RESULT_OK;
    ChannelGroupI* old = channelGroup;
    if (old) {
        groupLink.detach();
        --old->channelCount;
    }
    // syncGroup overwrites groupUnit, so the old unit is saved here; the voices need both to move
    // their connection.
    DSPI* oldUnit = groupUnit;
    channelGroup = group;
    if (group) {
        group->channels.pushFront(&groupLink);
        ++group->channelCount;
    }
    syncGroup();
    if (!apply) return RESULT_OK;
    Result first =
        EachVoice(this, [&](ChannelReal* voice, int) { return voice->moveToGroup(oldUnit, groupUnit); });
    // The new group brings its own mute, pause, volume and pitch. Passing the channel's own stored
    // values through the setters again combines them with the new group without changing what the
    // host asked for.
    setMute((flags & CHANNEL_FLAG_OWN_MUTE) != 0);
    setPaused((flags & CHANNEL_FLAG_PAUSED) != 0);
    setVolume(volume, false);
    if (!is3D()) applySpeakers(true);
    setFrequency(frequency);
    return first;
}

// ---- Positions and loops -------------------------------------------------------------------------------

Result ChannelI::setPosition(unsigned value, unsigned unit) {
    // Turns the position into a sample count from the start of the whole sound, notes the play
    // list entry it falls in, moves the voices and places the marker cursor. The list units
    // address a play list; the others count from the start of the sound.
    SoundI* sound = currentSound();
    if (!voices[0] || !sound) return voices[0] ? RESULT_BAD_ARGUMENT : RESULT_BAD_HANDLE;
    const unsigned listUnits = UNIT_LIST_MILLISECONDS | UNIT_LIST_SAMPLES | UNIT_LIST_PCM_BYTES |
                               UNIT_LIST_ENTRY | UNIT_LIST_SUBSOUND;
    unsigned samples = 0;
    int entry = -1;
    if (unit & listUnits) {
        if (!sound->playList || sound->playListLength <= 0) return RESULT_BAD_ARGUMENT;
        unsigned within = 0;
        // Here the value is the entry itself and the position is its first sample. The other list
        // units give an offset within the entry now playing, which is why the first voice is asked
        // for it.
        if (unit == UNIT_LIST_SUBSOUND || unit == UNIT_LIST_ENTRY) {
            if (value >= unsigned(sound->playListLength)) return RESULT_BAD_ARGUMENT;
            entry = int(value);
        } else {
            unsigned current = 0;
            const Result r = voices[0]->getPosition(&current, UNIT_LIST_ENTRY);
            if (r != RESULT_OK) return r;
            entry = int(current);
            const unsigned plain = unit == UNIT_LIST_MILLISECONDS ? UNIT_MILLISECONDS
                                   : unit == UNIT_LIST_SAMPLES    ? UNIT_SAMPLES
                                                                  : UNIT_PCM_BYTES;
            const Result c = sound->toSamples(value, plain, &within);
            if (c != RESULT_OK) return c;
            if (within >= sound->playList[entry].length) return RESULT_BAD_ARGUMENT;
        }
        samples = within;
        // The lengths of the entries before are added up. With entries of 1000, 500 and 800
        // samples, offset 100 in entry 2 gives 1600.
        for (int i = 0; i < entry; ++i) samples += sound->playList[i].length;
    } else {
        unsigned length = 0;
        // The length is converted to the caller's unit, so the limit is compared in the same unit
        // as the value. A value equal to the length is refused, and so is 0 for an empty sound.
        Result r = sound->fromSamples(sound->lengthPcm, unit, &length);
        if (r != RESULT_OK) return r;
        if (value >= length) return RESULT_BAD_ARGUMENT;
        if ((r = sound->toSamples(value, unit, &samples)) != RESULT_OK) return r;
    }
    if (sound->playList && sound->playListLength > 0) {
        int holder = 0;
        // Finds the entry that holds the sample. With lengths 1000, 500 and 800, sample 1200 is
        // past entry 0 and below 1500, so entry 1 holds it. The loop stops before the last entry,
        // which takes whatever is left.
        for (unsigned start = 0; holder < sound->playListLength - 1; ++holder) {
            if (samples < start + sound->playList[holder].length) break;
            start += sound->playList[holder].length;
        }
        for (int i = 0; i < voiceCount; ++i)
            if (voices[i]) voices[i]->playListEntry = holder;
    }
    const Result r = EachVoice(this, [&](ChannelReal* voice, int) {
        const Result set = voice->setPosition(samples, UNIT_SAMPLES);
        // A voice that refuses the position as a bad argument does not fail the call; other errors
        // do.
        return set == RESULT_BAD_ARGUMENT ? RESULT_OK : set;
    });
    if (r != RESULT_OK) return r;
    // The cursor is moved without calling back, so markers that were jumped over do not fire.
    return checkMarkers(true);
}

Result ChannelI::getPosition(unsigned* out, unsigned unit) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    if (!voices[0]) return RESULT_BAD_HANDLE;
    return voices[0]->getPosition(out, unit);
}

Result ChannelI::setLoopRange(unsigned start, unsigned startUnit, unsigned end, unsigned endUnit) {
    SoundI* sound = currentSound();
    if (!voices[0]) return RESULT_BAD_HANDLE;
    auto known = [](unsigned unit) {
        return unit == UNIT_MILLISECONDS || unit == UNIT_SAMPLES || unit == UNIT_PCM_BYTES;
    };
    // Loop points can be given in milliseconds, samples or PCM bytes, and the two ends may use
    // different units; both become samples before they are compared.
    if (!known(startUnit) || !known(endUnit)) return RESULT_BAD_FORMAT;
    if (!sound) return RESULT_BAD_ARGUMENT;
    unsigned s = 0, e = 0;
    Result r = sound->toSamples(start, startUnit, &s);
    if (r == RESULT_OK) r = sound->toSamples(end, endUnit, &e);
    if (r != RESULT_OK) return r;
    if (s >= e) return RESULT_BAD_ARGUMENT;
    // The end is inclusive, hence the added 1: 100 to 199 is a loop of 100 samples. getLoopRange
    // takes the 1 off again and reports 199.
    return EachVoice(this, [&](ChannelReal* voice, int) { return voice->setLoopRange(s, e - s + 1); });
}

Result ChannelI::getLoopRange(unsigned* start, unsigned* end) const {
    if (!voices[0]) return RESULT_BAD_HANDLE;
    if (start) *start = voices[0]->loopStart;
    if (end) *end = voices[0]->loopStart + voices[0]->loopLength - 1;
    return RESULT_OK;
}

Result ChannelI::setLoopCount(int count) {
    if (!voices[0]) return RESULT_BAD_HANDLE;
    return EachVoice(this, [&](ChannelReal* voice, int) { return voice->setLoopCount(count); });
}

Result ChannelI::getLoopCount(int* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    if (!voices[0]) return RESULT_BAD_HANDLE;
    *out = voices[0]->loopsLeft;
    return RESULT_OK;
}

// Passes the mode to the voices and handles a change between 2D and 3D, which it detects by
// comparing is3D before and after.
Result ChannelI::setModeBits(unsigned mode) {
    if (!voices[0]) return RESULT_BAD_HANDLE;
    const bool was3D = is3D();
    const Result r = EachVoice(this, [&](ChannelReal* voice, int) { return voice->setModeBits(mode); });
    if (r != RESULT_OK) return r;
    // While the channel was 3D, the pan and speaker setters stored their values without sending
    // them, so volume and speakers have to be sent now. A sound with a channel mask gets full
    // level on the speakers its mask names instead of the stored setting.
    if (was3D && !is3D()) {
        setVolume(volume, false);
        SoundI* sound = currentSound();
        if (sound && sound->channelMask) {
            float full[16];
            std::fill(std::begin(full), std::end(full), 1.0f);
            const int n = std::min(system->maxInputChannels, 16);
            for (int speaker = 0; speaker < 8; ++speaker)
                if (sound->channelMask & (1u << speaker)) setSpeakerLevels(speaker, full, n, true);
        } else {
            applySpeakers(true);
        }
    } else if (!was3D && is3D()) {
        // Makes the next update work out the sort key again, since the audibility of a 3D channel
        // has more factors.
        flags |= CHANNEL_FLAG_CHANGED;
    }
    return RESULT_OK;
}

Result ChannelI::getModeBits(unsigned* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    if (!voices[0]) return RESULT_BAD_HANDLE;
    *out = voices[0]->mode;
    return RESULT_OK;
}

// ---- Queries -------------------------------------------------------------------------------------------

Result ChannelI::isPlaying(bool* out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = false;
    // The two differ after a stop has called newHandle without issuing, so the question concerns a
    // play that is over.
    if (handle != issuedHandle) return RESULT_CHANNEL_REUSED;
    ChannelReal* first = voiceCount > 0 ? voices[0] : nullptr;
    if (!first || (first->voiceFlags & VOICE_STOPPED)) return RESULT_OK;
    // Why: a deferred stop whose delay has run out ends here, or the channel would never be freed.
    const bool delayOver = (flags & CHANNEL_FLAG_STOP_DEFERRED) && endDelayMs == 0;
    bool any = false;
    // The voices are not asked once a deferred stop has run out, as they may still be sounding and
    // would keep the channel alive.
    for (int i = 0; !delayOver && i < voiceCount; ++i) {
        bool playing = false;
        if (voices[i] && voices[i]->isPlaying(&playing) == RESULT_OK && playing) any = true;
    }
    if (any) return *out = true, RESULT_OK;
    // The voices have ended by themselves but an end delay is left: the channel counts as playing,
    // and the flag makes update start counting the delay down.
    if (!delayOver && endDelayMs > 0) {
        flags |= CHANNEL_FLAG_STOP_DEFERRED;
        return *out = true, RESULT_OK;
    }
    // The channel is over. It goes to the back of the priority order with the key that marks it as
    // not playing; the voices and the handle are left for stop.
    sortKey = CHANNEL_KEY_NOT_PLAYING;
    priorityLink.detach();
    system->priorityList.pushBack(&priorityLink);
    return RESULT_OK;
}

Result ChannelI::isVirtual(bool* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = false;
    if (!voices[0]) return RESULT_BAD_HANDLE;
    return voices[0]->isVirtual(out);
}

Result ChannelI::getAudibility(float* out, bool withFade) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    // Audibility is the product of the gains on the direct path. A 2D channel has fade, group and
    // own volume; a 3D one adds the group's direct gain, cone, distance and occlusion. With
    // volume, group and distance at 0.5 and the rest at 1, a 3D channel gives 0.125. The channel's
    // own mute is not part of it.
    const float fade = withFade ? fadeVolume : 1.0f;
    const float group = channelGroup ? channelGroup->effectiveVolume : 1.0f;
    const float direct = channelGroup ? channelGroup->directGain : 1.0f;
    *out = is3D() ? fade * group * direct * coneGain * distanceGain * occlusionGain * volume
                  : fade * group * volume;
    return RESULT_OK;
}

Result ChannelI::getCurrentSound(SoundI** out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = currentSound();
    return voices[0] ? RESULT_OK : RESULT_BAD_HANDLE;
}

Result ChannelI::getCurrentDsp(DSPI** out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = voices[0] ? voices[0]->dsp : nullptr;
    return voices[0] ? RESULT_OK : RESULT_BAD_HANDLE;
}

Result ChannelI::setReverbMix(const ChannelReverbProperties* properties) {
    if (!properties) return RESULT_BAD_ARGUMENT;
    if (!voices[0]) return RESULT_BAD_HANDLE;
    // Unlike EachVoice, this ends at the first failure, so the voices after it keep their former
    // mix.
    for (int i = 0; i < voiceCount; ++i)
        if (voices[i])
            if (const Result r = voices[i]->setReverbMix(properties); r != RESULT_OK) return r;
    return RESULT_OK;
}

Result ChannelI::getReverbMix(ChannelReverbProperties* properties) const {
    if (!properties) return RESULT_BAD_ARGUMENT;
    if (!voices[0]) return RESULT_BAD_HANDLE;
    return voices[0]->getReverbMix(properties);
}

Result ChannelI::getDspHead(DSPI** out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = nullptr;
    if (!voices[0]) return RESULT_BAD_HANDLE;
    return voices[0]->getDspHead(out);
}

Result ChannelI::getSpectrum(float* out, int numValues, int channel, int window) const {
    if (!voices[0]) return RESULT_BAD_HANDLE;
    return voices[0]->getSpectrum(out, numValues, channel, window);
}

Result ChannelI::getWaveData(float* out, int count, int channel) const {
    if (!voices[0]) return RESULT_BAD_HANDLE;
    return voices[0]->getWaveData(out, count, channel);
}

Result ChannelI::getRealChannels(ChannelReal*** out, int* count) {
    if (!out || !count) return RESULT_BAD_ARGUMENT;
    if (!voices[0]) return RESULT_BAD_HANDLE;
    // A stream's single voice drives sub-voices that do the real output, so those are returned.
    // The caller gets a pointer to the arrays themselves, not a copy, so it must not be kept
    // across a stop or a swap.
    if (voices[0]->isStream()) {
        *out = voices[0]->subVoices;
        *count = voices[0]->subVoiceCount;
    } else {
        *out = voices;
        *count = voiceCount;
    }
    return RESULT_OK;
}

// ---- The system's passes -------------------------------------------------------------------------------

Result ChannelI::update(int deltaMs) {
    // The channel's share of the system's regular pass: occlusion, the end delay, 3D gains,
    // markers, the voices, and last the sort key, which needs the gains worked out before it. A
    // channel whose start is pending is skipped.
    const DspLockScope locked(system);
    if (flags & CHANNEL_FLAG_START_PENDING) return RESULT_OK;
    Result r = updateOcclusion(deltaMs);
    if (r != RESULT_OK) return r;
    // The end delay runs down just after a stop has been deferred. The subtraction is capped
    // because the value is unsigned: 30 ms left and 50 ms passed give 0. A negative time step
    // counts as 0.
    if (flags & CHANNEL_FLAG_STOP_DEFERRED)
        endDelayMs -= std::min(endDelayMs, unsigned(std::max(deltaMs, 0)));
    bool listenerMoved = false;
    for (int i = 0; i < system->listenerCount; ++i)
        listenerMoved = listenerMoved || system->listeners[i].moved;
    if ((r = update3D(deltaMs)) != RESULT_OK) return r;
    for (int i = 0; i < voiceCount; ++i)
        if (voices[i] && (r = voices[i]->update3D()) != RESULT_OK) return r;
    if ((r = checkMarkers(false)) != RESULT_OK) return r;
    // Tested after the markers because a marker callback may have stopped the channel, which
    // clears its voices.
    if (voices[0] && !(voices[0]->voiceFlags & VOICE_STOPPED))
        for (int i = 0; i < voiceCount; ++i)
            if (voices[i] && (r = voices[i]->update(deltaMs)) != RESULT_OK) return r;
    // A moved listener changes the distance of a 3D channel even when nothing in the channel
    // itself has changed.
    if ((flags & CHANNEL_FLAG_CHANGED) || listenerMoved) {
        r = updateSortKey();
        flags &= ~CHANNEL_FLAG_CHANGED;
    }
    return r;
}

Result ChannelI::updateSortKey() {
    // A free channel (reached through a generation-0 handle) has no place among the playing ones.
    if ((flags & CHANNEL_FLAG_START_PENDING) || !voices[0]) return RESULT_OK;
    float audibility = 0.0f;
    getAudibility(&audibility, false);
    // Written as a negated comparison so that a NaN is caught along with negative values; the
    // integer conversion below needs a real number.
    if (!(audibility >= 0.0f)) audibility = 0.0f;
    const float directGain = channelGroup ? channelGroup->directGain : 1.0f;
    const float reverbGain = channelGroup ? channelGroup->reverbGain : 1.0f;
    // When the direct sound is shut off but the reverb is still fed, the channel can be heard
    // although its audibility is 0, so it must not be made virtual for its volume.
    const bool reverbOnly =
        (1.0f - directOcclusion) * directGain == 0.0f && (1.0f - reverbOcclusion) * reverbGain > 0.0f;
    Result r = RESULT_OK;
    if ((system->initFlags & INIT_VIRTUAL_BY_VOLUME) && audibility <= system->virtualVolume && !reverbOnly)
        r = forceVirtual(true);
    else
        r = forceVirtual(false);
    // A smaller key means more important. Priority 128 gives 128128 at full audibility, 128878 at
    // 0.25 and 129128 when silent, while priority 129 starts at 129129. Loudness therefore orders
    // channels within a priority and never across two. The cap at 1 keeps that spacing.
    const unsigned key = unsigned(priority * 1001 - int(std::min(audibility, 1.0f) * 1000.0f) + 1000);
    if (key != sortKey || priorityLink.empty()) {
        sortKey = key;
        priorityLink.detach();
        // The list is a ring whose head is a node too, so an empty list or a place at the end
        // needs no special case: the walk stops at the head and the insertion goes in front of it.
        ListNode* before = system->priorityList.next;
        while (before != &system->priorityList && static_cast<ChannelI*>(before->data)->sortKey <= key)
            before = before->next;
        // Insert in front of `before`: keys equal to this one stay ahead of it.
        priorityLink.next = before;
        priorityLink.prev = before->prev;
        before->prev->next = &priorityLink;
        before->prev = &priorityLink;
    }
    return r;
}

// Saves from the first voice what stop is about to lose, for restoreState to set on the new
// voices. The levels are saved as a pointer to the block, not as values.
Result ChannelI::captureState(ChannelState* record) const {
    if (!record) return RESULT_BAD_ARGUMENT;
    ChannelReal* first = voices[0];
    if (!first) return RESULT_BAD_HANDLE;
    *record = {};
    record->levels = levelBlock;
    record->voice = first;
    record->mode = first->mode;
    record->position = first->position;
    record->loopStart = first->loopStart;
    // The last sample is stored inclusively, as in getLoopRange; restoreState adds the 1 back.
    record->loopEnd = first->loopStart + first->loopLength - 1;
    record->sound = m_sound;
    record->dsp = first->dsp;
    record->loopCount = first->loopsLeft;
    record->mute = (flags & CHANNEL_FLAG_OWN_MUTE) != 0;
    record->paused = (flags & CHANNEL_FLAG_PAUSED) != 0;
    return RESULT_OK;
}

Result ChannelI::restoreState(const ChannelState& record) {
    // The mode goes first, since is3D reads it and the setters below depend on that answer.
    for (int i = 0; i < voiceCount; ++i)
        if (voices[i]) voices[i]->mode = record.mode;
    setVolume(volume, false);
    setFrequency(frequency);
    // Takes the saved matrix back, provided it was the setting in force, before applySpeakers
    // reads it.
    if (record.levels && speakerMode == 2) {
        levelBlock = record.levels;
        levels = levelBlock;
    }
    applySpeakers(true);
    if (is3D()) {
        flags |= CHANNEL_FLAG_CHANGED;
        EachVoice(this, [](ChannelReal* voice, int) { return voice->set3DAttributes(); });
    }
    EachVoice(this, [](ChannelReal* voice, int) { return voice->applyDelay(); });
    EachVoice(this,
              [&](ChannelReal* voice, int) { return voice->setPosition(record.position, UNIT_SAMPLES); });
    if (record.sound && record.loopEnd >= record.loopStart)
        EachVoice(this, [&](ChannelReal* voice, int) {
            return voice->setLoopRange(record.loopStart, record.loopEnd - record.loopStart + 1);
        });
    EachVoice(this, [&](ChannelReal* voice, int) { return voice->setLoopCount(record.loopCount); });
    setMute(record.mute);
    // Tells the host which kind of voice the channel has now, 1 for an emulated one. This comes
    // after the settings are restored, so a query from the callback sees them.
    if (callbacks[CHANNEL_CALLBACK_VIRTUAL]) {
        bool isVirtualNow = false;
        isVirtual(&isVirtualNow);
        callbacks[CHANNEL_CALLBACK_VIRTUAL](handle, CHANNEL_CALLBACK_VIRTUAL,
                                            callbackData[CHANNEL_CALLBACK_VIRTUAL], isVirtualNow ? 1 : 0, 0);
    }
    return update(0);
}

Result ChannelI::forceVirtual(bool on) {
    // Turning it off just drops the flag; no real voice is fetched here.
    if (!on) {
        flags &= ~CHANNEL_FLAG_FORCED_VIRTUAL;
        return RESULT_OK;
    }
    if (flags & CHANNEL_FLAG_FORCED_VIRTUAL) return RESULT_OK;
    // Set before the swap and also when the first voice is already emulated, so later calls return
    // at the test above.
    flags |= CHANNEL_FLAG_FORCED_VIRTUAL;
    bool emulated = false;
    if (!voices[0] || (voices[0]->isVirtual(&emulated) == RESULT_OK && emulated)) return RESULT_OK;
    if (!system->emulatedOutput) return RESULT_NO_FREE_CHANNEL;
    ChannelReal* voice = nullptr;
    int got = 0;
    // The emulated voice is fetched before anything is stopped, so when none is free the channel
    // goes on playing on its present voices.
    Result r = system->emulatedOutput->getFreeChannel(voices[0]->mode, &voice, 1, &got);
    if (r != RESULT_OK) return r;
    ChannelState state;
    // State, pending flag and group are read before the swap, because the stop inside it clears or
    // replaces them.
    captureState(&state);
    const bool wasPending = (flags & CHANNEL_FLAG_START_PENDING) != 0;
    ChannelGroupI* group = channelGroup;
    return swapVoices(state, &voice, 1, {false, false, false, true, false, true, false, false}, group,
                      wasPending);
}

// Replaces the channel's voices while it plays: stop the old ones, put in the given ones, play the
// same sound or unit paused and not fresh, then restore the group and the saved state. The host's
// handle is meant to stay in use, so the choices for the stop come from the caller.
Result ChannelI::swapVoices(const ChannelState& state, ChannelReal** given, int count, const ChannelStop& how,
                            ChannelGroupI* group, bool wasPending) {
    // Keeps stop from returning the level block to the pool, since the saved state still points to
    // it.
    m_keepLevels = true;
    Result r = stop(how);
    m_keepLevels = false;
    if (r != RESULT_OK) return r;
    std::fill(std::begin(voices), std::end(voices), nullptr);
    bool emulated = false;
    // The first given voice decides whether the whole set is real or emulated.
    const bool real = count > 0 && given[0]->isVirtual(&emulated) == RESULT_OK && !emulated;
    Stream* stream = real && state.sound && state.sound->isStream() ? static_cast<Stream*>(state.sound) : nullptr;
    ChannelStream* streamVoice = stream ? stream->streamChannel : nullptr;
    if (streamVoice) {
        // A stream coming back from virtual: its stream voice drives the real voices, as at its first play.
        voiceCount = 1;
        voices[0] = streamVoice;
        // The channel sees one voice, the stream's, and the given voices hang below it as
        // sub-voices; getRealChannels relies on that arrangement.
        streamVoice->subVoiceCount = count;
        for (int i = 0; i < count; ++i) {
            streamVoice->subVoices[i] = given[i];
            given[i]->subVoiceCount = 1;
        }
    } else {
        voiceCount = count;
        for (int i = 0; i < count; ++i) {
            voices[i] = given[i];
            voices[i]->subVoiceCount = 1;
        }
    }
    if (state.levels) {
        levelBlock = state.levels;
        levels = levelBlock;
    }
    // Started paused, so nothing is heard before position, loop and volume are back, and not
    // fresh, so the channel's settings are not reset to the sound's defaults.
    r = state.sound ? play(state.sound, true, false, false) : playDsp(state.dsp, true, false, false);
    if (r != RESULT_OK) return r;
    // Done after the play with apply on, because the new voices have to be moved to the group's
    // unit.
    setChannelGroup(group, true);
    r = restoreState(state);
    // Cleared by hand so that setPaused does not take this for a first start and sort the channel,
    // as the swap may itself be running inside updateSortKey.
    flags &= ~CHANNEL_FLAG_START_PENDING;
    setPaused(state.paused);
    if (wasPending) flags |= CHANNEL_FLAG_VIRTUAL_BEFORE_START;
    return r;
}

// ---- Markers -------------------------------------------------------------------------------------------

Result ChannelI::checkMarkers(bool reposition) {
    // Reports the markers the playback has passed since the last check, or with reposition just
    // places the cursor. The markers form a two-way list between a head and a tail that do not
    // fire themselves. The cursor is the next marker due in the playing direction.
    SoundI* sound = currentSound();
    if (!sound || !voices[0] || sound->markerCount <= 0 || !sound->markerHead || !sound->markerTail)
        return RESULT_OK;
    SoundMarker* head = sound->markerHead;
    SoundMarker* tail = sound->markerTail;
    if (!markerCursor) markerCursor = head->next;
    const unsigned position = voices[0]->position;
    const bool forward = frequency >= 0.0f;
    if (reposition) {
        // Forwards, the cursor goes to the first marker at or after the position. With markers at
        // 100 and 500, position 100 leaves marker 100 due and position 101 leaves 500 due.
        // Backwards it is the mirror image.
        SoundMarker* m = forward ? head->next : tail->previous;
        if (forward)
            while (m != tail && m->position < position) m = m->next;
        else
            while (m != head && m->position > position) m = m->previous;
        markerCursor = m;
        lastPosition = position;
        return RESULT_OK;
    }
    // A position that moved against the playing direction means the sound has looped. With markers
    // at 100 and 900, a last position of 800 and a new one of 150, marker 900 fires for the end of
    // the old pass, the cursor wraps, and marker 100 fires for the new one.
    bool wrap = forward ? position < lastPosition : position > lastPosition;
    // Each marker fires once per pass over it: the walk visits at most every node twice.
    for (int guard = 2 * sound->markerCount + 4; guard > 0; --guard) {
        SoundMarker* m = markerCursor;
        if (m == head || m == tail) {
            if (!wrap) break;
            markerCursor = forward ? head->next : tail->previous;
            // After the turn the plain comparison with the position applies again, so markers
            // still ahead do not fire.
            wrap = false;
            continue;
        }
        const bool passed = forward ? position >= m->position : position <= m->position;
        if (!passed && !wrap) break;
        // Sub-sounds may share one marker list; a marker that belongs to another one is stepped
        // over without a callback.
        const bool ours = !sound->subSoundBlock || m->subSound == sound->subSoundIndex;
        if (ours && callbacks[CHANNEL_CALLBACK_MARKER])
            callbacks[CHANNEL_CALLBACK_MARKER](handle, CHANNEL_CALLBACK_MARKER,
                                               callbackData[CHANNEL_CALLBACK_MARKER], m->index, 0);
        markerCursor = forward ? m->next : m->previous;
    }
    lastPosition = position;
    return RESULT_OK;
}

} // namespace Smx
