// SmxSoundSubSounds.cpp: a sound's sub-sounds and the play list that plays them in order.
#include "Smx/src/SmxChannel.h"
#include "Smx/src/SmxChannelReal.h"
#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxOpenThread.h"
#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxStream.h"
#include "Smx/src/SmxSystem.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace Smx {

namespace {

// Why a sub-sound cannot join a play list: RESULT_OK when it can.
Result Mismatch(const SoundI* sound, bool stream, unsigned compressed, int format, int channels) {
    if (sound->isStream() != stream || (sound->mode & MODE_KEEP_COMPRESSED) != compressed)
        return RESULT_SUBSOUND_MISMATCH;
    if (sound->format != format || sound->channels != channels) return RESULT_BAD_FORMAT;
    if (!sound->isStream() && !(sound->mode & MODE_SOFTWARE_MIX)) return RESULT_NO_SOFTWARE_MIXER;
    return RESULT_OK;
}

// The channels playing a parent whose sub-sound at index changed length by delta: each voice loops over
// the new whole, and one playing a later entry keeps its place in the sound by moving with the change.
void FollowChange(SoundI* parent, int index, long long delta) {
    SystemI* system = parent->system;
    if (!system) return;
    // Why the mixer's lock: it reads the voices' positions and loop ranges for every block.
    if (system->dspLock) osCritEnter(system->dspLock);
    for (ListNode* n = system->playingChannels.next; n != &system->playingChannels; n = n->next) {
        ChannelI* channel = static_cast<ChannelI*>(n->data);
        if (channel->currentSound() != parent) continue;
        for (int i = 0; i < channel->voiceCount; ++i) {
            ChannelReal* voice = channel->voices[i];
            if (!voice) continue;
            voice->length = parent->lengthPcm;
            if (parent->loopLength > 0) voice->setLoopRange(0, parent->loopLength);
            if (voice->playListEntry <= index || delta == 0) continue;
            unsigned position = 0;
            if (voice->getPosition(&position, UNIT_SAMPLES) != RESULT_OK) continue;
            const long long moved = (long long)position + delta;
            voice->setPosition(unsigned(moved < 0 ? 0 : moved), UNIT_SAMPLES);
        }
    }
    if (system->dspLock) osCritLeave(system->dspLock);
}

// A play-list entry's length: a sub-sound living in a shared block reads its own from the codec.
unsigned EntryLength(const SoundI* sub, int slot) {
    if (!sub->subSoundBlock || !sub->codec) return sub->lengthPcm;
    WaveFormat wave = {};
    return sub->codec->waveFormatOf(slot, &wave) == RESULT_OK ? wave.lengthPcm : 0;
}

} // namespace

Result SoundI::setSubSoundAt(int index, SoundI* sound) {
    if (index < 0 || index >= subSoundCount || !subSounds) return RESULT_BAD_ARGUMENT;
    if (sound && sound->parent) return RESULT_SUBSOUND_OWNED;
    if (subSoundBlock && !parent) return RESULT_SUBSOUND_LIST;
    if (playList && sound) {
        const Result r = Mismatch(sound, isStream(), mode & MODE_KEEP_COMPRESSED, format, channels);
        if (r != RESULT_OK) return r;
    }
    // Why the stream lock: the stream pass decodes through the slots and reads the list's lengths.
    const bool fed = isStream() && (soundFlags & SOUNDFLAG_FED) && !(soundFlags & SOUNDFLAG_ENDED);
    OsCrit* streamLock = fed && system ? system->streamUpdateLock : nullptr;
    if (streamLock) osCritEnter(streamLock);
    OsCrit* lock = (mode & MODE_SOFTWARE_MIX) && system ? system->dspConnectionLock : nullptr;
    if (lock) osCritEnter(lock);
    SoundI* old = subSounds[index];
    const unsigned oldLength = old ? old->lengthPcm : 0;
    unsigned newLength = 0;
    if (sound) {
        sound->subSoundIndex = index;
        sound->parent = this;
        newLength = sound->lengthPcm;
    }
    if (old) {
        if (old->codec == codec) old->codec = nullptr; // the parent's, released by the parent
        old->parent = nullptr;
        if (!sound) --subSoundsSet;
    } else if (sound) {
        ++subSoundsSet;
    }
    subSounds[index] = sound;
    if (playList) {
        for (int i = 0; i < playListLength; ++i)
            if (playList[i].subSound == index) {
                playList[i].length = newLength;
                lengthPcm = lengthPcm - oldLength + newLength;
            }
    }
    loopStart = 0;
    loopLength = lengthPcm;
    if (lock) osCritLeave(lock);
    if (streamLock) osCritLeave(streamLock);
    if ((mode & MODE_SOFTWARE_MIX) && !isStream() && format >= SAMPLEFORMAT_INT8 &&
        format <= SAMPLEFORMAT_FLOAT32)
        FollowChange(this, index, (long long)newLength - (long long)oldLength);
    if (isStream() && sound) soundFlags |= SOUNDFLAG_CHANGE_PENDING;
    return RESULT_OK;
}

Result SoundI::selectSubSound(int index, bool fromStreamThread) {
    if (!codec) return RESULT_NOT_CREATED;
    Stream* stream = isStream() ? static_cast<Stream*>(this) : nullptr;
    if (!fromStreamThread) {
        uint32_t self = 0;
        osThreadId(&self);
        if (system && system->mainThreadId != 0 && self == system->mainThreadId) {
            subSoundIndex = index;
            system->stopSound(this);
            // Its open thread positions a background-opened stream; the index is what it reads.
            if (stream && (mode & MODE_ASYNC_OPEN)) return RESULT_OK;
        }
    }
    // Why the stream lock: the stream pass decodes through the same codec and reads the ring's layout.
    const bool fed = (soundFlags & SOUNDFLAG_FED) && !(soundFlags & SOUNDFLAG_ENDED);
    OsCrit* lock = stream && fed && system ? system->streamUpdateLock : nullptr;
    if (lock) osCritEnter(lock);
    // The format is fetched first so that an index the codec does not have leaves the sound as it was.
    WaveFormat wave = {};
    const Result r = codec->waveFormatOf(index, &wave);
    if (r == RESULT_OK) {
        if (lock && stream->streamChannel) stream->streamChannel->isFinished = false;
        soundFlags &= ~(SOUNDFLAG_FED | SOUNDFLAG_ENDED);
        subSoundIndex = index;
        if (name) {
            std::memcpy(name.get(), wave.name, SOUND_NAME_LENGTH);
            name[SOUND_NAME_LENGTH - 1] = 0;
        }
        format = wave.format;
        channels = wave.channels;
        channelMask = wave.channelMask;
        defaultFrequency = float(wave.frequency);
        lengthPcm = wave.lengthPcm;
        // A format without a loop end loops over the whole sub-sound.
        const unsigned end = wave.loopEnd ? wave.loopEnd : (wave.lengthPcm ? wave.lengthPcm - 1 : 0);
        loopStart = wave.loopStart;
        loopLength = end >= wave.loopStart ? end - wave.loopStart + 1 : 0;
        if (wave.lengthPcm) setLoopRange(wave.loopStart, UNIT_SAMPLES, end, UNIT_SAMPLES);
        if (stream && stream->ringSample) stream->ringSample->channelMask = wave.channelMask;
    }
    if (lock) osCritLeave(lock);
    return r;
}

Result SoundI::getSubSoundAt(int index, SoundI** out) {
    if (!out || index < 0 || index >= subSoundCount || !subSounds) return RESULT_BAD_ARGUMENT;
    SoundI* sub = subSounds[index];
    const bool background = isStream() && (mode & MODE_ASYNC_OPEN) && sub && sub->isStream();
    if (background &&
        sub->openState.load(std::memory_order_acquire) == OPEN_REPOSITIONING)
        return RESULT_STILL_OPENING;
    if (sub && sub->subSoundBlock) {
        const Result r = sub->selectSubSound(index, false);
        if (r != RESULT_OK) return r;
    }
    *out = sub;
    if (!background) return RESULT_OK;
    // Fresh: the ring holds this sub-sound from its start, as the open or the last switch left it.
    const Stream* stream = static_cast<const Stream*>(sub);
    const unsigned ring = stream->ringSample ? stream->ringSample->lengthPcm : 0;
    const unsigned fresh = static_cast<const Stream*>(this)->startPosition + std::min(ring, sub->lengthPcm);
    if (sub->readPosition == fresh && !(sub->soundFlags & SOUNDFLAG_CHANGE_PENDING) &&
        sub->subSoundIndex == index)
        return RESULT_OK;
    sub->openState.store(OPEN_REPOSITIONING, std::memory_order_release);
    openState.store(OPEN_REPOSITIONING, std::memory_order_release);
    const Result r = asyncReposition(sub);
    if (r != RESULT_OK) {
        logError("getSubSoundAt: the sub-sound switch could not be queued (result %d)", r);
        sub->openState.store(OPEN_FAILED, std::memory_order_release);
        openState.store(OPEN_FAILED, std::memory_order_release);
    }
    return r;
}

Result SoundI::setPlayList(const int* indices, int count) {
    // Why the stream lock: the stream pass decodes entry by entry from the list being replaced.
    OsCrit* streamLock = isStream() && system ? system->streamUpdateLock : nullptr;
    if (streamLock) osCritEnter(streamLock);
    const Result r = replacePlayList(indices, count);
    if (streamLock) osCritLeave(streamLock);
    return r;
}

Result SoundI::replacePlayList(const int* indices, int count) {
    if (subSoundCount == 0 || !subSounds || count < 0 || (indices && count == 0)) return RESULT_BAD_ARGUMENT;
    if (!(mode & MODE_SOFTWARE_MIX) && !isStream()) return RESULT_NO_SOFTWARE_MIXER;
    // Every entry is checked against the first present sub-sound before the sound changes, so a refused list
    // leaves format, channels and the old list as they were.
    int listFormat = format, listChannels = channels;
    bool typed = !indices || isStream();
    for (int i = 0; i < count; ++i) {
        const int slot = indices ? indices[i] : i;
        if (slot < 0 || slot >= subSoundCount) return RESULT_BAD_ARGUMENT;
        const SoundI* sub = subSounds[slot];
        if (!sub || !indices) continue;
        if (!typed) {
            listFormat = sub->format;
            listChannels = sub->channels;
            typed = true;
        }
        const Result r = Mismatch(sub, isStream(), mode & MODE_KEEP_COMPRESSED, listFormat, listChannels);
        if (r != RESULT_OK) return r;
    }
    PlayListEntry* list = nullptr;
    if (count > 0 && !(list = static_cast<PlayListEntry*>(SMX_CALLOC(size_t(count) * sizeof(PlayListEntry)))))
        return RESULT_OUT_OF_MEMORY;
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        list[i].subSound = indices ? indices[i] : i;
        const SoundI* sub = subSounds[list[i].subSound];
        list[i].length = sub ? EntryLength(sub, list[i].subSound) : 0;
        total += list[i].length;
    }
    SMX_FREE(playList);
    playList = list;
    playListLength = count;
    format = listFormat;
    channels = listChannels;
    lengthPcm = total > 0xFFFFFFFEu ? 0xFFFFFFFEu : unsigned(total);
    loopStart = 0;
    loopLength = lengthPcm;
    if (isStream() && count > 0 && subSounds[playList[0].subSound]) {
        // The ring decodes through the first entry's codec.
        Sample* ring = static_cast<Stream*>(this)->ringSample;
        if (ring) ring->codec = subSounds[playList[0].subSound]->codec;
        soundFlags |= SOUNDFLAG_CHANGE_PENDING;
    }
    return RESULT_OK;
}

} // namespace Smx
