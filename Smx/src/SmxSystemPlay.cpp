// SmxSystemPlay.cpp: playing a sound on a channel with voices from the output, the software output or,
// when none are free, the emulated output; stopping the channels of a sound or unit; and the channel pass,
// which advances the channels and gives virtual channels real voices by importance.
#include "Smx/src/SmxSystem.h"

#include "Smx/src/SmxChannel.h"
#include "Smx/src/SmxChannelGroup.h"
#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxOutputVoices.h"
#include "Smx/src/SmxSample.h"
#include "Smx/src/SmxStream.h"
#include "Smx/src/SmxSystemList.h"

#include <algorithm>

namespace Smx {

namespace {

// Starts, stops and advances sounds on an array of channels that move between freeChannels and
// playingChannels, while priorityList orders them by importance. playSound settles the handle and
// the group limit, has findChannel choose a channel and bind voices to it, then starts it. When
// real voices run short, the channel gets one emulated voice instead and still counts as playing.
// updateChannels needs repeated calls: it takes back channels that have ended and then has
// updateVirtualVoices trade voices between important emulated channels and less important real
// ones.
constexpr int MAX_VICTIMS = 16;

// Stop flags by the situation that stops a channel.
constexpr ChannelStop STOP_FAILED_PLAY = {false, true, true, true, false, true, false, false};
// For a channel that findChannel starts again in place; the channel keeps its position in
// playingChannels, since the relinking there is skipped.
constexpr ChannelStop STOP_RESTART = {false, false, false, true, true, true, false, false};
// For the channel at the back of priorityList when no free one is left; differs from
// STOP_TAKEN_SLOT in the second flag alone.
constexpr ChannelStop STOP_STOLEN = {true, false, true, true, true, true, false, false};
constexpr ChannelStop STOP_TAKEN_SLOT = {true, true, true, true, true, true, false, false};
// Differs from STOP_TAKEN_SLOT in the last flag alone, which marks a stop that follows the sound's
// own end.
constexpr ChannelStop STOP_ENDED = {true, true, true, true, true, true, false, true};
constexpr ChannelStop STOP_VICTIM = {false, false, false, true, false, false, false, false};
// Differs from STOP_VICTIM in the seventh flag alone: a swap up to real voices against a swap down
// to an emulated one.
constexpr ChannelStop STOP_TO_REAL = {false, false, false, true, false, false, true, false};

ChannelI* ChannelOf(ListNode* node) {
    return static_cast<ChannelI*>(node->data);
}

// Per-channel samples a sound needs a voice each for; at least 1.
int VoicesNeeded(SoundI* sound) {
    // A stream is measured by its ring sample, since that is what the real voices loop over. A
    // null sample or a sampleCount of 0 falls back to 1, and larger counts are cut to
    // CHANNEL_MAX_VOICES, the size of the voice arrays filled later.
    const Sample* split = sound->isStream() ? static_cast<Stream*>(sound)->ringSample : sound->asSample();
    return split && split->sampleCount > 0 ? std::min(split->sampleCount, CHANNEL_MAX_VOICES) : 1;
}

bool IsEmulatedVoice(const ChannelReal* voice) {
    bool emulated = false;
    return voice && voice->isVirtual(&emulated) == RESULT_OK && emulated;
}

// The first voice speaks for the whole channel. No voice, or a failing isVirtual, counts as not
// emulated.
bool IsEmulated(const ChannelI* channel) {
    bool emulated = false;
    return channel->voices[0] && channel->voices[0]->isVirtual(&emulated) == RESULT_OK && emulated;
}

// A channel left in the playing list without a voice would never be found by the pass that frees ended
// channels.
void Abandon(ChannelI* channel) {
    channel->stop(STOP_FAILED_PLAY);
    // A voice already marked VOICE_STOPPED makes stop do nothing, so the channel is unlinked by
    // hand. The voice pointers are cleared first, so that a free channel holds none from its last
    // use.
    if (!channel->voices[0] || (channel->voices[0]->voiceFlags & VOICE_STOPPED)) {
        std::fill(std::begin(channel->voices), std::end(channel->voices), nullptr);
        channel->voiceCount = 0;
        channel->returnToFreeList();
    }
}

} // namespace

// Builds a handle with generation 0, which reaches whatever use the slot has. The system index
// sits above 12 bits of slot, and the low 16 bits stay 0: system 1, slot 5 gives (0x1000 | 5) <<
// 16 = 0x10050000. It does not ask whether the channel is playing.
Result SystemI::getChannel(int slot, unsigned* out) const {
    if (!out || slot < 0 || slot >= channelCount) return RESULT_BAD_ARGUMENT;
    *out = ((unsigned(systemIndex) << 12) | (unsigned(slot) & 0xFFF)) << 16;
    return RESULT_OK;
}

Result SystemI::playSound(int index, SoundI* sound, bool paused, unsigned* handle) {
    ChannelI* channel = nullptr;
    // Why: without a handle there is no channel to reuse; the play picks one and reports none.
    if (index == CHANNEL_SAME && !handle) index = CHANNEL_PICK;
    // Kept before anything writes to *handle, because both the lookup below and the choice of the
    // final handle need the caller's value.
    const unsigned given = handle ? *handle : 0;
    // The result is not looked at; what counts is the pointer. With channel null, findChannel
    // picks a channel as if CHANNEL_PICK had been asked for.
    if (index == CHANNEL_SAME) validateChannel(given, &channel);
    // Why: a handle of another system's channel must not restart that channel in this system's lists.
    if (channel && channel->system != this) channel = nullptr;
    // Failures that go through here zero the caller's handle. The list-sound and full-group
    // returns below do not, so *handle keeps its old value there and callers have to go by the
    // result.
    auto clear = [&](Result r) {
        if (handle) *handle = 0;
        return r;
    };
    if (!sound) return clear(RESULT_BAD_ARGUMENT);
    if (sound->openState != OPEN_DONE) return clear(RESULT_STILL_OPENING);
    if (sound->soundKind == SOUNDKIND_LIST) return RESULT_BAD_FORMAT;
    if (!channels && channelCount == 0 && !initialized) return clear(RESULT_NOT_STARTED);

    bool startMuted = false;
    // A negative maxAudible means no limit, while 0 makes every play meet a full group, since 0
    // playing is already >= 0.
    if (SoundGroupI* group = sound->soundGroup; group && group->maxAudible >= 0) {
        int playing = 0;
        group->getPlayingCount(&playing);
        if (playing >= group->maxAudible) {
            // Behaviour 0 refuses the play, 1 lets it start muted, and 2 replaces a member of the
            // group.
            if (group->behaviour == 0) return RESULT_GROUP_FULL;
            if (group->behaviour == 1) startMuted = true;
            if (group->behaviour == 2)
                for (ListNode* n = priorityList.prev; n != &priorityList; n = n->prev) {
                    // The walk starts at the least important end, so the first member found is the
                    // one to give way. Its index replaces the request, and findChannel then stops
                    // that channel as a taken slot. With no member found, the request stands as it
                    // was.
                    SoundI* played = ChannelOf(n)->currentSound();
                    if (played && played->soundGroup == group) {
                        index = ChannelOf(n)->index;
                        break;
                    }
                }
        }
    }

    Result r = findChannel(index, sound, &channel);
    if (r != RESULT_OK) return clear(r);
    // By now the channel is in playingChannels with voices bound, so a failed start has to go
    // through Abandon to give it back.
    if ((r = channel->play(sound, paused, true, startMuted)) != RESULT_OK) {
        Abandon(channel);
        return clear(r);
    }
    if ((r = channel->updateSortKey()) != RESULT_OK) return clear(r);
    // A reuse with a nonzero handle puts issuedHandle back, so no new handle is drawn; other plays
    // get a new one. The test reads this method's own index, which findChannel's changes to its
    // copy do not touch.
    if (index == CHANNEL_SAME && given != 0)
        channel->handle = channel->issuedHandle;
    else
        channel->newHandle(true);
    if (handle) *handle = channel->handle;
    return RESULT_OK;
}

// On entry *out carries the channel to reuse for CHANNEL_SAME, on success the channel with its
// voices bound. Unless it is a restart, the channel is linked into playingChannels before voices
// are sought, so a failure after that has to unlink it again.
Result SystemI::findChannel(int index, SoundI* sound, ChannelI** out) {
    if (!out || !sound) return RESULT_BAD_ARGUMENT;
    // Comes before the channel is examined: if this stops the very channel to be reused, the test
    // below finds its voice stopped and takes the slot route instead of a restart.
    if (sound->mode & MODE_SINGLE_INSTANCE) stopSound(sound);
    ChannelI* channel = *out;
    bool restart = false;
    if (index == CHANNEL_SAME) {
        if (channel && channel->voices[0] && !(channel->voices[0]->voiceFlags & VOICE_STOPPED)) {
            channel->stop(STOP_RESTART);
            restart = true;
        } else {
            // A channel that no longer plays is taken by its slot number, so the sound still lands
            // on the same channel.
            index = channel ? channel->index : CHANNEL_PICK;
        }
    }
    if (!restart) {
        *out = channel = nullptr;
        if (index == CHANNEL_PICK) {
            // A free channel is preferred; failing that, the least important one is stopped and
            // taken. With both lists empty, as with zero channels, there is nothing to give.
            if (!freeChannels.empty()) {
                channel = ChannelOf(freeChannels.next);
            } else if (priorityList.empty()) {
                return RESULT_NO_FREE_CHANNEL;
            } else {
                channel = ChannelOf(priorityList.prev);
                channel->stop(STOP_STOLEN);
            }
        } else {
            if (index < 0 || index >= channelCount || !channels) return RESULT_BAD_ARGUMENT;
            channel = &channels[index];
            channel->stop(STOP_TAKEN_SLOT);
        }
        // A stop may have moved the channel to another list, and a link can sit in one list at a
        // time, so it is detached before it joins the playing ones.
        channel->listLink.detach();
        playingChannels.pushBack(&channel->listLink);
    }

    int needed = VoicesNeeded(sound);
    Output* source = nullptr;
    const bool software = (sound->mode & MODE_SOFTWARE_MIX) != 0;
    // The output serves sounds without MODE_SOFTWARE_MIX if it can create samples; otherwise the
    // software output does. The exception is MODE_KEEP_COMPRESSED combined with a software mix or
    // with OUTPUT_OPENAL: source stays null and the sound starts on an emulated voice.
    if (!software && output && output->descriptor.createSample)
        source = output;
    else if (!((sound->mode & MODE_KEEP_COMPRESSED) && (software || outputType == OUTPUT_OPENAL)))
        source = softwareOutput;
    ChannelReal* voices[CHANNEL_MAX_VOICES] = {};
    int got = 0;
    Result r = source ? source->getFreeChannel(sound->mode, voices, needed, &got) : RESULT_NO_FREE_CHANNEL;
    // Too few voices is treated like none: a sound needing 2 that gets 1 goes emulated as a whole.
    // One emulated voice stands for all its samples, so needed drops to 1 and the binding below
    // reads voices[0] alone.
    if (r != RESULT_OK || got < needed) {
        r = emulatedOutput ? emulatedOutput->getFreeChannel(sound->mode, voices, 1, &got)
                           : RESULT_NO_FREE_CHANNEL;
        if (r != RESULT_OK) {
            // A restarted channel is left in playingChannels with its stopped voices;
            // updateChannels finds it there and returns it by hand.
            if (!restart) Abandon(channel);
            return r;
        }
        needed = 1;
    }
    std::fill(std::begin(channel->voices), std::end(channel->voices), nullptr);
    ChannelStream* streamVoice = sound->isStream() ? static_cast<Stream*>(sound)->streamChannel : nullptr;
    // With an emulated voice the stream voice is bypassed and the emulated one is bound to the
    // channel directly.
    if (streamVoice && !IsEmulatedVoice(voices[0])) {
        // The stream voice drives the real voices, which loop over its ring.
        channel->voiceCount = 1;
        channel->voices[0] = streamVoice;
        streamVoice->subVoiceCount = needed;
        for (int i = 0; i < needed; ++i) {
            streamVoice->subVoices[i] = voices[i];
            voices[i]->subVoiceCount = 1;
        }
    } else {
        channel->voiceCount = needed;
        for (int i = 0; i < needed; ++i) {
            channel->voices[i] = voices[i];
            voices[i]->subVoiceCount = 1;
        }
    }
    // Marks a play that began without real voices. updateVirtualVoices clears the mark once it has
    // passed the channel over or swapped it.
    if (IsEmulated(channel)) channel->flags |= CHANNEL_FLAG_VIRTUAL_BEFORE_START;
    *out = channel;
    return RESULT_OK;
}

// What a stream channel's stream does with sound: plays it (as itself, as one of its sub-sounds, for a
// play list as the current entry's, or through the ring it shares: 1), holds it in its play list's table
// without playing it now (2), or neither (0).
static int StreamUse(const Stream* owner, const SoundI* sound) {
    if (owner == sound) return 1;
    if (owner->subSounds && owner->playList && owner->playListLength > 0 && owner->streamChannel) {
        // The current entry leads to a slot in the sub-sound table: entry 2 with
        // playList[2].subSound == 5 means subSounds[5] is playing. It is tested before the table
        // scan, so a sound both current and held elsewhere in the table gives 1. An entry out of
        // range matches nothing here.
        const int entry = owner->streamChannel->playListEntry;
        const int slot = entry >= 0 && entry < owner->playListLength ? owner->playList[entry].subSound : -1;
        if (slot >= 0 && slot < owner->subSoundCount && owner->subSounds[slot] == sound) return 1;
        for (int i = 0; i < owner->subSoundCount; ++i)
            if (owner->subSounds[i] == sound) return 2;
        return 0;
    }
    // Without a play list, any sub-sound of the stream counts as playing, since no current entry
    // tells them apart.
    if (owner->subSounds) {
        for (int i = 0; i < owner->subSoundCount; ++i)
            if (owner->subSounds[i] == sound) return 1;
        return 0;
    }
    const Sample* ring = sound->isStream() ? static_cast<const Stream*>(sound)->ringSample : nullptr;
    return ring && ring == owner->ringSample ? 1 : 0;
}

// Works in two stages. Streams are found through their feeds, as a channel can be playing the
// sound as a sub-sound or through a shared ring; if that stops any channel, the work ends there.
// Otherwise playingChannels is searched for channels whose current sound is this one.
Result SystemI::stopSound(SoundI* sound) {
    if (!sound) return RESULT_BAD_ARGUMENT;
    if (sound->isStream() && streamListLock && channels) {
        // Why the stops and table changes outside the list lock: both take the stream update lock, which
        // the stream pass holds while it takes the list lock. A full batch is followed by another scan: the
        // channels stopped have left the list and the sub-sounds taken out no longer match.
        constexpr int BATCH = 64;
        // passes bounds the rescans in case full batches keep matching: with 100 channels the
        // limit is 100 / 64 + 1 = 2, so at most three scans run.
        int stopped = 0, found = 0, passes = 0;
        do {
            ChannelStream* seen[BATCH];
            int use[BATCH];
            found = 0;
            osCritEnter(streamListLock);
            for (ListNode* n = streamChannels.next; n != &streamChannels && found < BATCH; n = n->next) {
                // The node holds a StreamFeed pointer as void*, so it must be cast back to that
                // type before going down to ChannelStream; a direct cast could give a wrong
                // address.
                ChannelStream* feed = static_cast<ChannelStream*>(static_cast<StreamFeed*>(n->data));
                const int u = feed->owner && feed->parent ? StreamUse(feed->owner, sound) : 0;
                if (u) seen[found] = feed, use[found++] = u;
            }
            osCritLeave(streamListLock);
            for (int i = 0; i < found; ++i) {
                ChannelI* channel = static_cast<ChannelI*>(seen[i]->parent);
                if (!channel || channel->voices[0] != seen[i]) continue; // it has stopped meanwhile
                if (use[i] == 1) {
                    channel->stop(STOP_TAKEN_SLOT);
                    ++stopped;
                    continue;
                }
                Stream* owner = seen[i]->owner;
                // Clears every slot that holds the sound, and tests the table again on each turn
                // because setSubSoundAt may change it. The channel itself plays on, as its current
                // entry is another sound.
                for (int k = 0; owner->subSounds && k < owner->subSoundCount; ++k)
                    if (owner->subSounds[k] == sound) owner->setSubSoundAt(k, nullptr);
            }
        } while (found == BATCH && ++passes <= channelCount / BATCH + 1);
        if (stopped > 0) return RESULT_OK;
    }
    // dspLock is taken for software-mixed sounds and held across the walk, so the mixer stays out
    // while their channels are stopped.
    const bool lock = (sound->mode & MODE_SOFTWARE_MIX) && dspLock;
    if (lock) osCritEnter(dspLock);
    for (ListNode* n = playingChannels.next; n != &playingChannels;) {
        // Read before the stop, which can move the channel's node to another list and so change
        // n->next.
        ListNode* next = n->next;
        ChannelI* channel = ChannelOf(n);
        if (channel->currentSound() == sound) channel->stop(STOP_TAKEN_SLOT);
        n = next;
    }
    if (lock) osCritLeave(dspLock);
    return RESULT_OK;
}

Result SystemI::stopDSP(DSPI* unit) {
    if (!unit) return RESULT_BAD_ARGUMENT;
    for (ListNode* n = playingChannels.next; n != &playingChannels;) {
        ListNode* next = n->next;
        ChannelI* channel = ChannelOf(n);
        if (channel->voices[0] && channel->voices[0]->dsp == unit) channel->stop(STOP_TAKEN_SLOT);
        n = next;
    }
    return RESULT_OK;
}

// One step of the channel pass. Ended channels are dealt with before updateVirtualVoices runs, so
// voices they release can go to virtual channels in the same call.
Result SystemI::updateChannels(int elapsedMs) {
    for (ListNode* n = playingChannels.next; n != &playingChannels;) {
        ListNode* next = n->next;
        ChannelI* channel = ChannelOf(n);
        bool playing = false;
        if (channel->isPlaying(&playing) == RESULT_OK && playing) {
            channel->update(elapsedMs);
            // Asked again because the update itself may have ended the channel; it is then given
            // back now and not one pass later.
            channel->isPlaying(&playing);
        }
        if (!playing) {
            // A channel whose voices were already stopped (a failed restart) is given back by hand: its
            // stop would do nothing.
            ChannelReal* first = channel->voices[0];
            if (first && !(first->voiceFlags & VOICE_STOPPED)) {
                channel->stop(STOP_ENDED);
            } else {
                channel->returnToFreeList();
                channel->newHandle(false);
                std::fill(std::begin(channel->voices), std::end(channel->voices), nullptr);
                channel->voiceCount = 0;
            }
        }
        n = next;
    }
    return updateVirtualVoices();
}

namespace {

// 0: the output's 3D voices (all of them with one pool), 1: its 2D voices, 2: software voices.
int VoiceClass(const Output* output, unsigned mode) {
    // Tested first, so a software-mixed 3D sound is class 2, not 0.
    if (mode & MODE_SOFTWARE_MIX) return 2;
    if (!output || output->channelPool == output->channelPool3D) return 0;
    return (mode & MODE_3D_SOUND) ? 0 : 1;
}

} // namespace

// Walks priorityList from the front for emulated channels and tries to give each real voices. If
// none are free, it walks from the back for less important channels of the same voice class and
// makes those emulated. The pass ends when the two walks meet or the victims do not suffice.
Result SystemI::updateVirtualVoices() {
    if (!emulatedOutput || !emulatedOutput->channelPool) return RESULT_OK;
    int inUse = 0;
    emulatedOutput->channelPool->getInUse(&inUse);
    if (inUse == 0) return RESULT_OK;

    // For each voice class, where the walk from the back stopped. The next search in that class
    // resumes there, so channels already examined are not looked at twice.
    ListNode* takeOver[3] = {};
    ListNode* search = priorityList.next;
    for (;;) {
        while (search != &priorityList &&
               !(IsEmulated(ChannelOf(search)) && !(ChannelOf(search)->flags & CHANNEL_FLAG_FORCED_VIRTUAL)))
            search = search->next;
        if (search == &priorityList) return RESULT_OK;
        // From this node to the back the channels have already been examined as victims, so no
        // less important voice is left to gain.
        if (search == takeOver[0] || search == takeOver[1] || search == takeOver[2]) return RESULT_OK;
        ChannelI* candidate = ChannelOf(search);
        ChannelReal* first = candidate->voices[0];
        SoundI* sound = candidate->currentSound();
        const unsigned mode = first->mode;
        int needed = 0;
        if (sound)
            needed = VoicesNeeded(sound);
        else if (first->dsp)
            needed = 1;
        else
            return RESULT_NOT_CREATED;

        ChannelReal* voices[CHANNEL_MAX_VOICES] = {};
        int got = 0;
        // A compressed sound without MODE_DEVICE_VOICES has no source here, so got stays 0 and it
        // has to find victims of its own kind.
        Output* source = (mode & MODE_DEVICE_VOICES)      ? output
                         : !(mode & MODE_KEEP_COMPRESSED) ? softwareOutput
                                                          : nullptr;
        if (!source || source->getFreeChannel(mode, voices, needed, &got) != RESULT_OK) got = 0;

        if (got < needed) {
            const int cls = VoiceClass(output, mode);
            ChannelI* victims[MAX_VICTIMS] = {};
            int victimCount = 0, collected = 0;
            ListNode* p = takeOver[cls] ? takeOver[cls] : priorityList.prev;
            // Stopping at search keeps a candidate from taking voices from a channel more
            // important than itself. A candidate needing 2 voices goes on past a victim with 1
            // until the sum reaches 2.
            for (; p != search && p != &priorityList && collected < needed && victimCount < MAX_VICTIMS;
                 p = p->prev) {
                ChannelI* other = ChannelOf(p);
                if (!other->voices[0]) continue;
                if (IsEmulated(other)) {
                    other->flags &= ~CHANNEL_FLAG_VIRTUAL_BEFORE_START;
                    continue;
                }
                const unsigned otherMode = other->voices[0]->mode;
                if (VoiceClass(output, otherMode) != cls) continue;
                // A compressed software sound can replace only another compressed one of the same
                // format; other voices are passed over.
                if (cls == 2 && (mode & MODE_KEEP_COMPRESSED)) {
                    SoundI* otherSound = other->currentSound();
                    if (!(otherMode & MODE_KEEP_COMPRESSED) || !otherSound || !sound ||
                        otherSound->format != sound->format)
                        continue;
                }
                collected += other->voiceCount;
                victims[victimCount++] = other;
            }
            takeOver[cls] = p;
            // Nothing has been swapped at this point, so the victims collected so far keep their
            // voices and the candidate stays emulated.
            if (collected < needed) {
                candidate->flags &= ~CHANNEL_FLAG_VIRTUAL_BEFORE_START;
                return RESULT_OK;
            }
            // The victims go virtual; their voices come free for the candidate's turn in a later pass.
            for (int v = 0; v < victimCount; ++v) {
                ChannelI* victim = victims[v];
                ChannelReal* emulated = nullptr;
                int one = 0;
                // Without an emulated voice to move to, this victim keeps its real one and the
                // others are still tried.
                if (emulatedOutput->getFreeChannel(victim->voices[0]->mode, &emulated, 1, &one) != RESULT_OK)
                    continue;
                ChannelState state;
                victim->captureState(&state);
                victim->swapVoices(state, &emulated, 1, STOP_VICTIM, victim->channelGroup, false);
                // Once a victim is swapped, search leaves the candidate, which waits for a later
                // pass. If none could be swapped, search stays and the next round looks further
                // from takeOver[cls].
                if (search != &priorityList) search = search->next;
            }
            continue;
        }
        // The state is read before the swap, because swapVoices stops the old voices and needs it
        // to set up the new ones.
        ChannelState state;
        candidate->captureState(&state);
        candidate->swapVoices(state, voices, needed, STOP_TO_REAL, candidate->channelGroup, false);
        candidate->flags &= ~CHANNEL_FLAG_VIRTUAL_BEFORE_START;
        if (IsEmulated(candidate)) search = search->next; // a failed swap is not tried again in this pass
    }
}

} // namespace Smx
