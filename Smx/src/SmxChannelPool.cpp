/*
 * Hands out an output's voices to channels and maintains the lists that tie sounds to sound
 * groups. A pool is filled in order: init makes an array of null slots, setVoice puts a voice in
 * its slot and initialises it, and allocate then marks voices as taken through their flags. A
 * sound belongs to a group through a link in the group's list and a pointer back, and setGroup and
 * the group's release change both together.
 */
#include "Smx/src/SmxChannelPool.h"

#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxSystem.h"

#include <cstring>

namespace Smx {

ChannelPool::~ChannelPool() {
    // Frees only the array of pointers, not the voices it points to.
    SMX_FREE(voices);
}

Result ChannelPool::init(SystemI* newSystem, void* newOutput, int count) {
    if (count < 0) return RESULT_BAD_ARGUMENT;
    if (count > 0) {
        // The new array is obtained before the old one is freed, so a failure leaves the pool as
        // it was. Zeroed memory matters: a slot stays null until setVoice fills it, and the other
        // methods test for that.
        ChannelReal** array = (ChannelReal**)SMX_CALLOC(size_t(count) * sizeof(ChannelReal*));
        if (!array) return RESULT_BAD_ARGUMENT;
        SMX_FREE(voices);
        voices = array;
    }
    voiceCount = count;
    system = newSystem;
    output = newOutput;
    return RESULT_OK;
}

Result ChannelPool::setVoice(int index, ChannelReal* voice, DSPI* poolData) {
    if (!voice || index < 0 || index >= voiceCount) return RESULT_BAD_ARGUMENT;
    voices[index] = voice;
    voice->pool = this;
    return voice->init(index, system, output, poolData);
}

Result ChannelPool::getVoice(int index, ChannelReal** out) const {
    if (!out || index < 0 || index >= voiceCount) return RESULT_BAD_ARGUMENT;
    *out = voices[index];
    return RESULT_OK;
}

Result ChannelPool::getVoiceCount(int* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = voiceCount;
    return RESULT_OK;
}

Result ChannelPool::getInUse(int* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = inUse;
    return RESULT_OK;
}

Result ChannelPool::allocate(ChannelReal** out, int index, int count, int* got, bool allowReserved) {
    if (!out) {
        if (got) *got = 0;
        return RESULT_BAD_ARGUMENT;
    }
    if (index >= 0 && index < voiceCount) {
        if (count > 1) return RESULT_NO_FREE_CHANNEL;
        ChannelReal* voice = voices[index];
        if (!voice) return RESULT_NO_FREE_CHANNEL;
        // No flag is tested here, so a voice already in use is handed over as well.
        voice->voiceFlags = (voice->voiceFlags | VOICE_ALLOCATED | VOICE_TAKEN) & ~VOICE_STOPPED;
        out[0] = voice;
        if (got) *got = 1;
        return RESULT_OK;
    }
    int found = 0;
    // Any other index outside the pool, or a count below 1, falls through to the failure with zero
    // voices got.
    if (index == -1 && count > 0) {
        for (int i = 0; i < voiceCount && found < count; ++i) {
            ChannelReal* voice = voices[i];
            if (!voice || (voice->voiceFlags & (VOICE_ALLOCATED | VOICE_TAKEN))) continue;
            if ((voice->voiceFlags & VOICE_RESERVED) && !allowReserved) continue;
            bool playing = false;
            // The flags alone do not settle it: the voice is also asked, and one that still
            // reports playing is passed over.
            voice->isPlaying(&playing);
            if (playing) continue;
            voice->voiceFlags =
                (voice->voiceFlags | VOICE_ALLOCATED | VOICE_TAKEN) & ~(VOICE_STOPPED | VOICE_RESERVED);
            out[found++] = voice;
        }
        if (found == count) {
            if (got) *got = count;
            return RESULT_OK;
        }
    }
    for (int i = 0; i < found; ++i)
        out[i]->voiceFlags = (out[i]->voiceFlags & ~(VOICE_ALLOCATED | VOICE_TAKEN)) | VOICE_STOPPED;
    // The number tells how many could have been had, although they were given back: asking for 4
    // with 3 free gives 3.
    if (got) *got = found;
    return RESULT_NO_FREE_CHANNEL;
}

Result ChannelPool::release() {
    for (int i = 0; i < voiceCount; ++i)
        if (voices && voices[i]) voices[i]->close();
    memDelete(this, __FILE__, __LINE__);
    return RESULT_OK;
}

SoundGroupI::~SoundGroupI() {
    SMX_FREE(name);
}

Result SoundGroupI::setName(const char* newName) {
    char* copy = nullptr;
    if (newName) {
        const size_t n = std::strlen(newName) + 1;
        // The copy is made before the old name is freed, so running out of memory keeps the old
        // name, and passing the group's current name works.
        if (!(copy = (char*)SMX_ALLOC(n))) return RESULT_OUT_OF_MEMORY;
        std::memcpy(copy, newName, n);
    }
    SMX_FREE(name);
    name = copy;
    return RESULT_OK;
}

Result SoundGroupI::release() {
    SMX_FREE(name);
    // Cleared because the destructor frees the name too.
    name = nullptr;
    groupListLink.detach();
    // Why: the member sounds outlive the group; their links must not point into freed memory.
    while (!sounds.empty()) {
        ListNode* node = sounds.next;
        static_cast<SoundI*>(node->data)->soundGroup = nullptr;
        node->detach();
    }
    memDelete(this, __FILE__, __LINE__);
    return RESULT_OK;
}

Result SoundI::setGroup(SoundGroupI* group) {
    if (!system) return RESULT_NOT_STARTED;
    // A null group means the master sound group, so this is also how a sound leaves a group.
    if (!group) group = system->masterSoundGroup;
    if (!group) return RESULT_NOT_STARTED;
    // The lock covers both list changes, so other holders never see the sound between groups. It
    // is optional and skipped when the system has none.
    if (system->soundListLock) osCritEnter(system->soundListLock);
    groupLink.detach();
    group->sounds.pushFront(&groupLink);
    soundGroup = group;
    // Moves the group to the front of the system's soundGroups, whichever list held it before.
    group->groupListLink.detach();
    system->soundGroups.pushFront(&group->groupListLink);
    if (system->soundListLock) osCritLeave(system->soundListLock);
    return RESULT_OK;
}

Result SoundI::getGroup(SoundGroupI** out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = soundGroup;
    return RESULT_OK;
}

Result SoundGroupI::getPlayingCount(int* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    int count = 0;
    // Summed afresh from the members on each call; an empty group gives 0.
    for (const ListNode* node = sounds.next; node != &sounds; node = node->next)
        count += static_cast<const SoundI*>(node->data)->playingCount;
    *out = count;
    return RESULT_OK;
}

} // namespace Smx
