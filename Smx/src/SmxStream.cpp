// SmxStream.cpp: the stream's ring fills and seeks, and the stream voice that keeps the ring ahead of the
// real voices looping over it.
#include "Smx/src/SmxStream.h"

#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxOpenThread.h"

#include <algorithm>

namespace Smx {

namespace {

// Holds an optional lock for a scope.
class CritScope {
public:
    // A null lock is accepted and makes the scope do nothing, which lets callers pass a system's
    // lock or nullptr when there is no system.
    explicit CritScope(OsCrit* crit) : m_crit(crit) {
        if (m_crit) osCritEnter(m_crit);
    }
    ~CritScope() {
        if (m_crit) osCritLeave(m_crit);
    }
    CritScope(const CritScope&) = delete;
    CritScope& operator=(const CritScope&) = delete;

private:
    OsCrit* m_crit;
};

// False for a null system and also while mainThreadId is still 0, so no thread counts as the main
// one until an id is recorded.
bool OnMainThread(const SystemI* system) {
    uint32_t self = 0;
    osThreadId(&self);
    return system && system->mainThreadId != 0 && self == system->mainThreadId;
}

// Empties the codec's read-ahead so the next read decodes from the new position.
void ResetReadAhead(Codec* codec) {
    codec->pcmBufferPos = 0;
    codec->pcmBufferFill = 0;
}

} // namespace

// ---- Stream ----------------------------------------------------------------------------------------------

Result Stream::setLoopCount(int count) {
    if (openState != OPEN_DONE) return RESULT_STILL_OPENING;
    // Both the count and the countdown are set, so a new count during playback starts counting
    // afresh.
    loopsLeft = loopCount = count;
    return RESULT_OK;
}

// Order matters here: background work ends first, then the voices stop, then the parts go, and the
// base release comes last. The shared sub-sound stream points to itself through subSoundBlock, so
// the borrowsParts test below keeps it from deleting itself when it is released in turn.
Result Stream::release(bool freeMemory) {
    asyncForget(this); // a background open of it in progress ends first
    if (const Result refused = releasable(); refused != RESULT_OK) return refused;
    if (system) system->stopSound(this);
    // The shared sub-sound stream fills several slots of the table, so the table's release reaches it
    // once with its memory kept (the later slots find it released); the parent frees it after.
    Stream* shared = subSoundBlock && !borrowsParts ? static_cast<Stream*>(subSoundBlock) : nullptr;
    // A sub-sound switch the open thread is carrying out ends before the ring it fills goes.
    for (int i = 0; subSounds && i < subSoundCount; ++i)
        if (subSounds[i]) asyncForget(subSounds[i]);
    dropParts();
    const Result r = SoundI::release(freeMemory);
    if (shared) memDelete(shared, __FILE__, __LINE__);
    return r;
}

// Gives up the ring, the stream voice and the codec. A stream that borrows them only clears its
// pointers, since its parent owns them and frees them.
void Stream::dropParts() {
    if (borrowsParts) {
        ringSample = nullptr;
        streamChannel = nullptr;
        codec = nullptr;
        return;
    }
    // The stream voice leaves its lists before the ring goes, so that a stream pass cannot reach
    // it through them afterwards. It is deleted only further down, outside both locks.
    if (streamChannel) {
        // Why both locks: the stream pass reads the successor of the stream it refilled last under the
        // list lock while it holds the update lock.
        CritScope update(system ? system->streamUpdateLock : nullptr);
        CritScope list(system ? system->streamListLock : nullptr);
        streamChannel->channelLink.detach();
        streamChannel->soundLink.detach();
    }
    if (ringSample) {
        ringSample->codec = nullptr; // the stream's own, released with it
        // The ring's parts carry the codec pointer as well, so each is cleared before the ring is
        // released.
        for (int c = 0; c < ringSample->sampleCount; ++c)
            if (ringSample->samples[c]) ringSample->samples[c]->codec = nullptr;
        ringSample->parent = nullptr;
        ringSample->release(true);
        ringSample = nullptr;
    }
    if (streamChannel) memDelete(streamChannel, __FILE__, __LINE__);
    streamChannel = nullptr;
    // The codec goes last, once nothing that decodes through it is left.
    if (codec) codec->release();
    codec = nullptr;
}

void Stream::forgetSystem() {
    SoundI::forgetSystem();
    if (ringSample) ringSample->forgetSystem();
}

// Decodes length samples into the ring from position, wrapping at the ring's end and going back to
// loopStart at the loop's end. filled counts decoded samples only, not the silence added after
// them. With nested set, the call comes from fillFromList for one entry: loops and the play list
// are ignored, and the end of the data is reported at once without padding.
Result Stream::fillRing(unsigned position, unsigned length, unsigned* filled, bool nested) {
    if (filled) *filled = 0;
    if (!ringSample || !codec) return RESULT_NOT_CREATED;
    const unsigned ringLength = ringSample->lengthPcm;
    if (ringLength == 0 || position >= ringLength) return RESULT_BAD_ARGUMENT;
    if (playList && playListLength > 0 && streamChannel && !nested)
        return fillFromList(position, length, filled);
    const bool known = lengthPcm != SOUND_LENGTH_UNKNOWN;
    if (known && lengthPcm == 0) soundFlags |= SOUNDFLAG_ENDED; // no boundary below the first sample
    unsigned total = 0, remaining = length;
    Result result = RESULT_OK;
    bool restarted = false; // a loop restart that then loads nothing must not spin for ever
    while (remaining > 0 && !(soundFlags & SOUNDFLAG_ENDED)) {
        // boundary is the last sample that may be read, inclusive. A loop from 1000 of length 500
        // gives 1499, so at read position 1400 left is 100. With an unknown length and no loop,
        // only the codec can tell where the end is.
        const bool looping = loopsForward() && !nested;
        const unsigned boundary =
            looping ? loopStart + loopLength - 1 : (known ? lengthPcm - 1 : SOUND_LENGTH_UNKNOWN);
        const unsigned left = readPosition > boundary ? 0 : boundary - readPosition + 1;
        // One load may cross neither the ring's end nor the boundary. With 4096 samples wanted at
        // position 14336 of a 16384-sample ring, the first step is at most 2048 and the next
        // starts at 0.
        const unsigned step = std::min({remaining, ringLength - position, left});
        unsigned loaded = 0;
        if (step > 0) {
            // The end of the data is not an error here: the samples loaded before it still count,
            // and the code below decides between looping and ending.
            result = ringSample->loadFromCodec(position, step, &loaded);
            if (result != RESULT_OK && result != RESULT_END_OF_DATA) return result;
        }
        position += loaded;
        if (position >= ringLength) position = 0;
        total += loaded;
        remaining -= loaded;
        lastPosition = readPosition;
        readPosition += loaded;
        const bool ended = result == RESULT_END_OF_DATA || readPosition > boundary;
        if (!ended) {
            // Nothing came, yet the end was not reached either: leave the loop and let the silence
            // below cover the rest for now.
            if (loaded == 0) break;
            restarted = false;
            continue;
        }
        if (nested) {
            // The list that asked goes on from here with its next entry.
            if (filled) *filled = total;
            return RESULT_END_OF_DATA;
        }
        if (looping && !(restarted && loaded == 0)) {
            // With a known length the codec has to move back too, and its read-ahead is dropped
            // because it holds samples from after the loop's end. With an unknown length only the
            // counter goes back and the codec reads on.
            readPosition = loopStart;
            if (known) {
                ResetReadAhead(codec);
                const Result r = seekCodec(codecSubSound(), loopStart);
                if (r != RESULT_OK) return r;
            }
            // Only a positive count runs down, so a negative one stays as it is.
            if (loopsLeft > 0) --loopsLeft;
            restarted = true;
            result = RESULT_OK;
            continue;
        }
        soundFlags |= SOUNDFLAG_ENDED;
        if (known) readPosition = lengthPcm;
        result = RESULT_END_OF_DATA;
    }
    if (total < length) {
        // What the data did not cover plays as silence, wrapping at the ring's end.
        const unsigned missing = length - total;
        const unsigned first = std::min(missing, ringLength - position);
        Result r = ringSample->zeroFill(position, first);
        if (r == RESULT_OK && missing > first) r = ringSample->zeroFill(0, missing - first);
        if (r != RESULT_OK) return r;
    }
    if (filled) *filled = total;
    return result;
}

// The stream that a list entry plays, or nullptr for an entry out of range, a slot outside the
// table, an empty slot or a sub-sound that is not a stream. Callers take nullptr as an entry to
// pass over.
Stream* Stream::entrySound(int entry) const {
    if (!playList || entry < 0 || entry >= playListLength || !subSounds) return nullptr;
    const int slot = playList[entry].subSound;
    SoundI* sub = slot >= 0 && slot < subSoundCount ? subSounds[slot] : nullptr;
    return sub && sub->isStream() ? static_cast<Stream*>(sub) : nullptr;
}

// The index to give the codec. Sub-sounds may be known to this stream, to its parent or to the
// codec alone; if none of them has any, the index is 0 whatever subSoundIndex holds.
int Stream::codecSubSound() const {
    const bool subs = subSoundCount > 0 || (parent && parent->subSoundCount > 0) ||
                      (codec && codec->state.numSubsounds > 0);
    return subs ? subSoundIndex : 0;
}

// Whether the codec stands on the selected sub-sound. A codec without sub-sounds, or no codec,
// counts as being there. ChannelStream::setPosition asks this before it skips a seek.
bool Stream::codecAtSelection() const {
    return !codec || codec->state.numSubsounds == 0 || codec->currentSubsound == codecSubSound();
}

// Makes an entry current and readies its sub-sound to be read from its first sample. An entry
// without a stream changes nothing and still returns RESULT_OK, so callers look for a usable entry
// themselves.
Result Stream::startEntry(int entry) {
    Stream* sub = entrySound(entry);
    if (!sub) return RESULT_OK;
    streamChannel->playListEntry = entry;
    const int slot = playList[entry].subSound;
    subSoundIndex = slot;
    // Only the shared stream has subSoundBlock set. It stands for several slots, so it must be
    // switched to this one before its codec is used.
    if (sub->subSoundBlock) {
        const Result r = sub->selectSubSound(slot, true);
        if (r != RESULT_OK) return r;
    }
    // The ring decodes through whatever codec it points to, so it is handed the entry's codec
    // before the next fill.
    ringSample->codec = sub->codec;
    ResetReadAhead(sub->codec);
    // A sub-sound on this stream's own codec is named by its slot; one with a codec of its own
    // gets -1.
    const Result r = sub->codec->setPosition(sub->codec == codec ? slot : -1, 0, UNIT_SAMPLES);
    if (r != RESULT_OK && r != RESULT_END_OF_DATA) return r;
    // The same sub-sound may have run to its end earlier in the list. With the flag still set, its
    // fillRing would skip the loading loop and give no samples.
    sub->soundFlags &= ~SOUNDFLAG_ENDED;
    sub->readPosition = sub->lastPosition = 0;
    return RESULT_OK;
}

// Fills the ring from the play list. This stream's readPosition counts over the whole list, while
// each sub-sound counts within itself through a nested fillRing. With entries of 1000 and 500
// samples and 1200 wanted, the first pass gets 1000 and the end of the data, startEntry moves on,
// and the second pass gets the other 200.
Result Stream::fillFromList(unsigned position, unsigned length, unsigned* filled) {
    const unsigned ringLength = ringSample->lengthPcm;
    const bool known = lengthPcm != SOUND_LENGTH_UNKNOWN;
    if (known && lengthPcm == 0) soundFlags |= SOUNDFLAG_ENDED;
    unsigned total = 0, remaining = length;
    Result result = RESULT_OK;
    int idle = 0; // entries left in a row without a sample: a list of empty entries must not spin
    while (remaining > 0 && !(soundFlags & SOUNDFLAG_ENDED)) {
        const bool looping = loopsForward();
        const unsigned boundary =
            looping ? loopStart + loopLength - 1 : (known ? lengthPcm - 1 : SOUND_LENGTH_UNKNOWN);
        const unsigned left = readPosition > boundary ? 0 : boundary - readPosition + 1;
        // The ring's end needs no limit here, since the nested fillRing wraps by itself.
        const unsigned step = std::min(remaining, left);
        Stream* sub = entrySound(streamChannel->playListEntry);
        unsigned got = 0;
        Result r = RESULT_END_OF_DATA;
        if (sub && step > 0) {
            r = sub->fillRing(position, step, &got, true);
            if (r != RESULT_OK && r != RESULT_END_OF_DATA) return r;
        }
        position = (position + got) % ringLength;
        total += got;
        remaining -= got;
        lastPosition = readPosition;
        readPosition += got;
        // Any sample resets the count. Once more passes in a row than the list has entries bring
        // nothing, the looping branches below give up and end the stream.
        idle = got > 0 ? 0 : idle + 1;
        if (readPosition > boundary || step == 0) {
            if (looping && idle <= playListLength) {
                // seek takes its play-list branch here: it finds the entry that holds loopStart
                // and places its sub-sound at the right offset.
                const Result s = seek(loopStart, UNIT_SAMPLES);
                if (s != RESULT_OK) return s;
                if (loopsLeft > 0) --loopsLeft;
                continue;
            }
            soundFlags |= SOUNDFLAG_ENDED;
            if (known) readPosition = lengthPcm;
            result = RESULT_END_OF_DATA;
            break;
        }
        // The entry has more to give, so stay on it. A missing sub-sound leaves r at its initial
        // RESULT_END_OF_DATA and therefore falls through to the next entry.
        if (r != RESULT_END_OF_DATA && got == step) continue;
        // The entry's sub-sound ran out: on to the next entry that has one.
        int next = streamChannel->playListEntry + 1;
        while (next < playListLength && !entrySound(next)) ++next;
        if (next >= playListLength) {
            // The entries can run out before the boundary is reached. A looping list then starts
            // over at its first usable entry with the read position at 0; otherwise the stream
            // ends here.
            if (!looping || idle > playListLength) {
                soundFlags |= SOUNDFLAG_ENDED;
                if (known) readPosition = lengthPcm;
                result = RESULT_END_OF_DATA;
                break;
            }
            next = 0;
            while (next < playListLength && !entrySound(next)) ++next;
            readPosition = 0;
        }
        const Result s = startEntry(next);
        if (s != RESULT_OK) return s;
    }
    if (total < length) {
        const unsigned missing = length - total;
        const unsigned first = std::min(missing, ringLength - position);
        Result r = ringSample->zeroFill(position, first);
        if (r == RESULT_OK && missing > first) r = ringSample->zeroFill(0, missing - first);
        if (r != RESULT_OK) return r;
    }
    if (filled) *filled = total;
    return result;
}

// Fills the whole sub-sound table with one shared stream that borrows this stream's ring, codec
// and voice. selectSubSound switches it from slot to slot, so only one of these sub-sounds can be
// current at a time. The ring, the codec and the stream voice must be in place before the call,
// because their pointers are copied here.
Result Stream::buildSubSounds(int count) {
    subSounds = static_cast<SoundI**>(SMX_CALLOC(size_t(count) * sizeof(SoundI*)));
    Stream* shared = memNew<Stream>(__FILE__, __LINE__, 0);
    if (!subSounds || !shared ||
        (name && !(shared->name.reset(new (std::nothrow) char[SOUND_NAME_LENGTH]()), shared->name))) {
        if (shared) memDelete(shared, __FILE__, __LINE__);
        return RESULT_OUT_OF_MEMORY;
    }
    subSoundCount = count;
    // Marks the parts as the parent's, so that dropParts on the shared stream only clears its
    // pointers.
    shared->borrowsParts = true;
    shared->system = system;
    shared->ringSample = ringSample;
    shared->codec = codec;
    shared->streamChannel = streamChannel;
    shared->mode = mode;
    shared->soundKind = soundKind;
    shared->decodeBlock = decodeBlock;
    shared->minDistance = minDistance;
    shared->maxDistance = maxDistance;
    shared->parent = this;
    shared->openState = OPEN_DONE;
    // Set only when the stream fills two or more slots. release and startEntry both go by this
    // pointer to recognise sharing.
    if (count >= 2) subSoundBlock = shared->subSoundBlock = shared;
    // Each sub-sound is introduced to the codec through the shared stream in turn.
    for (int i = 0; i < count; ++i) {
        subSounds[i] = shared;
        if (i < codec->state.numSubsounds && shared->selectSubSound(i, true) == RESULT_OK &&
            codec->description.soundCreate)
            codec->description.soundCreate(&codec->state, i, shared);
    }
    subSoundsSet = count;
    // The loop leaves the codec on the last sub-sound it selected, so the first is selected again
    // before playback.
    if (codec->state.numSubsounds > 0) return shared->selectSubSound(0, true);
    return RESULT_OK;
}

// Fills the whole ring from offset 0. A sound shorter than the ring reaches its end here, which is
// no failure because the rest is silence. With the change flag cleared, ChannelStream::setPosition
// may take the ring as holding the start of the selection.
Result Stream::prebuffer() {
    Result r = fillRing(0, ringSample ? ringSample->lengthPcm : 0, nullptr, false);
    if (r == RESULT_END_OF_DATA) r = RESULT_OK;
    soundFlags &= ~SOUNDFLAG_CHANGE_PENDING;
    return r;
}

// Moves decoding to a new position without touching the ring, so samples already there stay until
// something refills it. Milliseconds, samples and PCM bytes are checked as samples; any other unit
// goes to the codec as given and leaves the read position at 0.
Result Stream::seek(unsigned position, unsigned unit) {
    unsigned samples = 0;
    const bool plain = unit == UNIT_MILLISECONDS || unit == UNIT_SAMPLES || unit == UNIT_PCM_BYTES;
    if (plain && toSamples(position, unit, &samples) != RESULT_OK) return RESULT_BAD_ARGUMENT;
    if (plain && lengthPcm != SOUND_LENGTH_UNKNOWN) {
        // The last position allowed is the end of the sound, or the end of the loop unless
        // MODE_NO_LOOP is set. With a loop from 1000 of length 500, 1499 is accepted and 1500
        // refused.
        const unsigned end = (mode & MODE_NO_LOOP) ? lengthPcm - 1 : loopStart + loopLength - 1;
        if (samples > end) return RESULT_BAD_ARGUMENT;
    }
    if (!codec) return RESULT_NOT_CREATED;
    soundFlags &= ~SOUNDFLAG_ENDED;
    // A file that cannot seek accepts only a move to the start while lastPosition is still 0, and
    // nothing is repositioned then.
    File* file = codec->state.file;
    if (file && !(file->flags & FILE_SEEKABLE))
        return lastPosition == 0 && samples == 0 ? RESULT_OK : RESULT_SEEK_FAILED;
    if (playList && playListLength > 0 && subSounds && streamChannel && unit == UNIT_SAMPLES) {
        // The entry holding the position becomes current; its sub-sound seeks within itself.
        unsigned before = 0;
        int entry = 0;
        // With entries of 1000 and 500 samples, position 1200 gives entry 1 with before at 1000,
        // and its sub-sound seeks to 200. The last entry takes whatever lies beyond it.
        while (entry < playListLength - 1 && samples - before >= playList[entry].length)
            before += playList[entry++].length;
        Result r = startEntry(entry);
        Stream* sub = entrySound(entry);
        if (r == RESULT_OK && sub) r = sub->seek(samples - before, UNIT_SAMPLES);
        if (r != RESULT_OK) return r;
    } else if (subSoundCount > 0 && subSounds && unit == UNIT_SAMPLES) {
        SoundI* sub =
            subSoundIndex >= 0 && subSoundIndex < subSoundCount ? subSounds[subSoundIndex] : nullptr;
        if (sub && sub != this && sub->isStream()) {
            const Result r = static_cast<Stream*>(sub)->seek(samples, UNIT_SAMPLES);
            if (r != RESULT_OK) return r;
        }
    } else {
        // Samples decoded ahead belong to the old position and would be played first if they were
        // kept.
        ResetReadAhead(codec);
        const Result r = codec->setPosition(codecSubSound(), position, unit);
        if (r != RESULT_OK) return r;
        // A sub-sound that moved the codec becomes the parent's current one, which keeps
        // codecSubSound on the parent in step.
        if (parent) parent->subSoundIndex = subSoundIndex;
    }
    if (ringSample && ringSample->pcmSetPositionCallback)
        ringSample->pcmSetPositionCallback(this, subSoundIndex, position, unit);
    // Why in samples: the read position is compared with loop ends and lengths, which are samples.
    readPosition = lastPosition = plain ? samples : 0;
    return RESULT_OK;
}

Result Stream::getStreamPosition(unsigned* out, unsigned unit) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    if (openState != OPEN_DONE) return RESULT_STILL_OPENING;
    // This is the entry being decoded, which can be ahead of the one being heard by as much as the
    // ring holds. ChannelStream::getPosition works out the heard one.
    if (unit == (UNIT_LIST_SUBSOUND | UNIT_BUFFERED)) {
        *out = streamChannel ? unsigned(streamChannel->playListEntry) : 0;
        return RESULT_OK;
    }
    return codec ? codec->getPosition(out, unit) : RESULT_NOT_CREATED;
}

// ---- Stream voice ----------------------------------------------------------------------------------------

ChannelStream::~ChannelStream() {
    // The lock exists only once create has succeeded.
    if (channelLock) osCritFree(channelLock);
}

// Starts out stopped and without real voices; those must be in subVoices before allocForSound is
// called. The lock made here guards the playback counters that updateStream, setPosition and
// getPosition share.
Result ChannelStream::create(SystemI* newSystem, Stream* stream) {
    system = newSystem;
    owner = stream;
    subVoiceCount = 0;
    voiceFlags = VOICE_STOPPED;
    return osCritCreate(&channelLock, false);
}

Stream* ChannelStream::stream() const {
    return owner;
}

// Calls f on each real voice present and returns the last one's result, so an earlier voice's
// error does not show. Without voices it returns RESULT_OK and does nothing.
template <class F> Result ChannelStream::eachVoice(F f) {
    Result last = RESULT_OK;
    for (int i = 0; i < subVoiceCount; ++i)
        if (subVoices[i]) last = f(subVoices[i]);
    return last;
}

void ChannelStream::pauseVoices() {
    // Why a request: the stream pass runs beside the mixer and may not take its lock (the host takes the
    // DSP lock before the stream locks), so the mixer pauses its own voices before its next block.
    eachVoice([](ChannelReal* v) {
        v->requestPause();
        return RESULT_OK;
    });
}

// The stream voice makes no sound itself, so this and the setters below pass the call on to the
// real voices that play the ring.
Result ChannelStream::update3D() {
    return eachVoice([](ChannelReal* v) { return v->update3D(); });
}

Result ChannelStream::moveToGroup(DSPI* oldGroup, DSPI* newGroup) {
    return eachVoice([&](ChannelReal* v) { return v->moveToGroup(oldGroup, newGroup); });
}

Result ChannelStream::update(int deltaMs) {
    return eachVoice([&](ChannelReal* v) { return v->update(deltaMs); });
}

Result ChannelStream::setPaused(bool paused) {
    ChannelReal::setPaused(paused);
    return eachVoice([&](ChannelReal* v) { return v->setPaused(paused); });
}

Result ChannelStream::setFrequency(float frequency) {
    return eachVoice([&](ChannelReal* v) { return v->setFrequency(frequency); });
}

Result ChannelStream::applyDelay() {
    return eachVoice([](ChannelReal* v) { return v->applyDelay(); });
}

Result ChannelStream::setSpeakerMix(float fl, float fr, float c, float lfe, float bl, float br, float sl,
                                    float sr) {
    return eachVoice([&](ChannelReal* v) { return v->setSpeakerMix(fl, fr, c, lfe, bl, br, sl, sr); });
}

Result ChannelStream::setSpeakerLevels(int speaker, const float* levels, int count) {
    return eachVoice([&](ChannelReal* v) { return v->setSpeakerLevels(speaker, levels, count); });
}

Result ChannelStream::set3DAttributes() {
    return eachVoice([](ChannelReal* v) { return v->set3DAttributes(); });
}

Result ChannelStream::set3DDistanceRange() {
    return eachVoice([](ChannelReal* v) { return v->set3DDistanceRange(); });
}

Result ChannelStream::set3DOcclusion(float direct, float reverb) {
    return eachVoice([&](ChannelReal* v) { return v->set3DOcclusion(direct, reverb); });
}

Result ChannelStream::setReverbMix(const ChannelReverbProperties* properties) {
    return eachVoice([&](ChannelReal* v) { return v->setReverbMix(properties); });
}

// setReverbMix gives all real voices the same properties, so the first can answer for them. The
// base class answers while there are none.
Result ChannelStream::getReverbMix(ChannelReverbProperties* properties) {
    if (subVoiceCount > 0 && subVoices[0]) return subVoices[0]->getReverbMix(properties);
    return ChannelReal::getReverbMix(properties);
}

// Only the first real voice is read. When the stream plays through several voices, the result
// covers that voice's part and not the whole.
Result ChannelStream::getSpectrum(float* out, int numValues, int channel, int window) {
    if (subVoiceCount > 0 && subVoices[0]) return subVoices[0]->getSpectrum(out, numValues, channel, window);
    return ChannelReal::getSpectrum(out, numValues, channel, window);
}

Result ChannelStream::getWaveData(float* out, int count, int channel) {
    if (subVoiceCount > 0 && subVoices[0]) return subVoices[0]->getWaveData(out, count, channel);
    return ChannelReal::getWaveData(out, count, channel);
}

Result ChannelStream::getDspHead(DSPI** out) {
    if (subVoiceCount > 0 && subVoices[0]) return subVoices[0]->getDspHead(out);
    return ChannelReal::getDspHead(out);
}

Result ChannelStream::setVolume(float volume) {
    // The levels path needs both more than one real voice and levels set on the parent; a single
    // voice gets a plain setVolume even when levels exist.
    const bool levels = subVoiceCount > 1 && parent && parent->levels;
    return eachVoice(
        [&](ChannelReal* v) { return levels ? v->setVolumeFromLevels(volume) : v->setVolume(volume); });
}

// When two voices, or the pairs of a CHANNELMASK_STEREO_PAIRS stream, carry the channels, pan is
// ignored and even voices get -1 and odd ones +1, which keeps each pair apart. Four such voices
// get -1, 1, -1, 1. Other layouts give every voice the same pan, and frontBack is passed on in all
// cases.
Result ChannelStream::setPan(float pan, float frontBack) {
    Stream* s = stream();
    const bool spread =
        subVoiceCount > 1 && (subVoiceCount == 2 || (s && s->channelMask == CHANNELMASK_STEREO_PAIRS));
    Result last = RESULT_OK;
    for (int i = 0; i < subVoiceCount; ++i)
        if (subVoices[i]) last = subVoices[i]->setPan(spread ? (i % 2 ? 1.0f : -1.0f) : pan, frontBack);
    return last;
}

// Readies the real voices on the ring and enters the stream voice in the list of the stream pass.
// If one voice fails, the method returns before the list is touched.
Result ChannelStream::allocForSound() {
    Stream* s = stream();
    if (!s || !s->ringSample) return RESULT_NOT_CREATED;
    voiceFlags &= ~VOICE_STOPPED;
    isFinished = false;
    // The counters start at 0 because the real voices begin at the ring's start, while position
    // begins at the stream's own start position.
    lastVoicePosition = writeCursor = playedTotal = decodedTotal = skipCount = 0;
    pendingSeekPosition = STREAM_NO_SEEK;
    position = s->startPosition;
    if (subVoiceCount > 0 && subVoices[0]) {
        minFrequency = std::max(subVoices[0]->minFrequency, 100.0f);
        maxFrequency = subVoices[0]->maxFrequency;
    }
    Sample* ring = s->ringSample;
    for (int i = 0; i < subVoiceCount; ++i) {
        ChannelReal* v = subVoices[i];
        if (!v) continue;
        // A ring split into parts gives each voice its own part; otherwise all voices play the
        // ring sample itself.
        Sample* part = ring->sampleCount > 0 && i < ring->sampleCount ? ring->samples[i] : ring;
        v->sound = part;
        v->inputIndex = i;
        v->dsp = nullptr;
        v->mode = part->mode;
        // The loop is the ring's and has no count, so the real voices go round without end. The
        // stream's own loop is followed in updateStream.
        v->loopStart = part->loopStart;
        v->loopLength = part->loopLength;
        v->length = part->lengthPcm;
        v->loopsLeft = -1;
        v->parent = parent;
        v->playListEntry = 0;
        v->voiceFlags |= VOICE_ATTACHED;
        const Result r = v->allocForSound();
        if (r != RESULT_OK) return r;
    }
    // Detaching first keeps a voice that is already linked from being entered twice.
    CritScope list(system->streamListLock);
    channelLink.detach();
    system->streamChannels.pushBack(&channelLink);
    return RESULT_OK;
}

Result ChannelStream::start() {
    return eachVoice([](ChannelReal* v) {
        const Result r = v->start();
        // The flags change whether or not start succeeded; the result goes back separately.
        v->voiceFlags = (v->voiceFlags | VOICE_PLAYING) & ~(VOICE_STOPPED | VOICE_ALLOCATED);
        return r;
    });
}

// One step of the stream pass for this voice. It applies a waiting seek, asks the first real voice
// how far the ring has played, refills the blocks played so far, and then moves the audible
// position and handles the loop or the end. Decoding runs ahead of what is heard, so the stream's
// readPosition and this voice's position are separate.
Result ChannelStream::updateStream() {
    Stream* s = stream();
    if (!s) return RESULT_OK;
    if (s->openState != OPEN_DONE) return RESULT_STILL_OPENING;
    s->soundFlags |= SOUNDFLAG_FED;
    if (isFinished) {
        markEnded();
        return RESULT_OK;
    }
    osCritEnter(channelLock);
    const unsigned ringLength = s->ringSample ? s->ringSample->lengthPcm : 0;
    if (subVoiceCount < 1 || !subVoices[0] || ringLength == 0) {
        osCritLeave(channelLock);
        return RESULT_OK;
    }
    if (pendingSeekPosition != STREAM_NO_SEEK) {
        if (s->seek(pendingSeekPosition, pendingSeekUnit) == RESULT_OK)
            s->toSamples(pendingSeekPosition, pendingSeekUnit, &position);
        pendingSeekPosition = STREAM_NO_SEEK;
        // The ring may still hold a full length of samples from before the seek, so the position
        // stands still until that many have played.
        skipCount = ringLength;
    }
    Result r = subVoices[0]->updateStream();
    unsigned ringPosition = 0;
    if (r == RESULT_OK) r = subVoices[0]->getPlayedPosition(&ringPosition);
    if (r != RESULT_OK) {
        osCritLeave(channelLock);
        return r;
    }
    // Unsigned difference: the totals wrap, and the decoded one never runs ahead of the played one.
    while (s->decodeBlock > 0 && playedTotal - decodedTotal >= s->decodeBlock) {
        // Whole blocks only, cut at the ring's end. With blocks of 4096, 9000 played and 0
        // decoded, two are refilled and 808 samples wait for a later pass. playedTotal grows at
        // the end of a pass, so this loop covers what earlier passes measured.
        const unsigned n = writeCursor < ringLength ? std::min(s->decodeBlock, ringLength - writeCursor) : 0;
        if (n == 0) break;
        const unsigned at = writeCursor;
        // The voice's lock is let go while decoding, which can be slow, so getPosition and others
        // need not wait for it. The offset was copied beforehand.
        osCritLeave(channelLock);
        r = s->fillRing(at, n, nullptr, false);
        osCritEnter(channelLock);
        if (r != RESULT_OK && r != RESULT_END_OF_DATA) {
            // After a decoding error the failed openState makes later passes return early, so no
            // further fill is tried.
            pauseVoices();
            s->openState = OPEN_FAILED;
            isFinished = true;
            osCritLeave(channelLock);
            logError("stream: decoding failed (result %d); the stream stops", r);
            return r;
        }
        // The ring no longer holds just the start of the sound, so setPosition must do a real seek
        // from now on.
        s->soundFlags |= SOUNDFLAG_CHANGE_PENDING;
        writeCursor = (writeCursor + n) % ringLength;
        decodedTotal += n;
    }
    // The distance played since the last pass, across the ring's end if need be: from 16000 to 500
    // in a ring of 16384 is -15500 + 16384 = 884. A full turn between two passes would read as 0,
    // so passes must come more often than that.
    int played = int(ringPosition) - int(lastVoicePosition);
    if (played < 0) played += int(ringLength);
    if (played < 0) played = 0;

    const unsigned length = s->lengthPcm;
    const bool known = length != SOUND_LENGTH_UNKNOWN;
    unsigned start = loopStart, span = loopLength;
    // The loop is held within the known length: start 8000 and span 4000 in 10000 samples leave a
    // span of 2000. The sum is taken in 64 bits so that it cannot wrap.
    if (known && start >= length) start = 0;
    if (known && uint64_t(start) + span > length) span = length - start;
    const bool looping = (mode & MODE_LOOP_FORWARD) && loopsLeft != 0;
    const unsigned boundary = looping ? start + span - 1 : (known ? length - 1 : SOUND_LENGTH_UNKNOWN);
    if (skipCount > 0)
        skipCount -= std::min(skipCount, unsigned(played));
    else
        position += unsigned(played);
    // An empty stream has nothing to wait for: its end is passed at once.
    if (position > boundary || (known && length == 0)) {
        if ((looping || !known) && span > 0) {
            // Subtracting the span keeps the overshoot: with a loop from 1000 of length 500,
            // position 1510 becomes 1010. This loopsLeft counts loops as they are heard, while the
            // stream's own counts them as they are decoded.
            position -= span;
            if (loopsLeft > 0) --loopsLeft;
        } else if (s->soundFlags & SOUNDFLAG_ENDED) {
            // The voice finishes only when the audible position has passed the end and the fill
            // has flagged it too; until then the ring may hold samples still to be heard.
            position = length;
            pauseVoices();
            isFinished = true;
        }
    }
    playedTotal += unsigned(played);
    lastVoicePosition = ringPosition;
    osCritLeave(channelLock);
    return RESULT_OK;
}

Result ChannelStream::stop(bool a, bool reset, bool now) {
    // Set before any lock is taken, so isPlaying answers false at once and a later pass decodes
    // nothing.
    isFinished = true;
    Result last = RESULT_OK;
    {
        // Locks are taken in the order update, voice, list. The update lock waits for a stream
        // pass in progress, so no refill is running while the voices are taken away; another order
        // could deadlock against setPosition.
        CritScope update(system ? system->streamUpdateLock : nullptr);
        CritScope voices(channelLock);
        for (int i = 0; i < subVoiceCount; ++i) {
            ChannelReal* v = subVoices[i];
            if (!v) continue;
            if (reset)
                v->voiceFlags =
                    (v->voiceFlags & ~(VOICE_TAKEN | VOICE_ALLOCATED | VOICE_PLAYING | VOICE_PAUSED)) |
                    VOICE_STOPPED;
            last = v->stop(a, true, now);
            // The real voice lets go of the ring part and of its parent, so it no longer points at
            // a stream that may be released next.
            v->sound = nullptr;
            v->dsp = nullptr;
            v->parent = nullptr;
            v->voiceFlags &= ~VOICE_ATTACHED;
            subVoices[i] = nullptr;
        }
        // With no voices left, the calls that go through eachVoice do nothing and return
        // RESULT_OK.
        subVoiceCount = 0;
        CritScope list(system ? system->streamListLock : nullptr);
        channelLink.detach();
    }
    voiceFlags = (voiceFlags & ~(VOICE_ALLOCATED | VOICE_PLAYING | VOICE_PAUSED)) | VOICE_STOPPED;
    return last;
}

// Turns the position into samples where it can, then either leaves the seek to the next stream
// pass or does it here and refills the whole ring. A stopped voice is refused.
Result ChannelStream::setPosition(unsigned newPosition, unsigned unit) {
    if (voiceFlags & VOICE_STOPPED) return RESULT_BAD_HANDLE;
    Stream* s = stream();
    if (!s) return RESULT_BAD_ARGUMENT;
    unsigned samples = 0;
    if (unit == UNIT_LIST_ENTRY) {
        // An entry of the list starts where the entries before it end; a seek there makes it current.
        if (!s->playList || newPosition >= unsigned(s->playListLength)) return RESULT_BAD_ARGUMENT;
        // With entries of 1000, 500 and 700 samples, entry 2 starts at 1500.
        for (unsigned e = 0; e < newPosition; ++e) samples += s->playList[e].length;
        newPosition = samples;
        unit = UNIT_SAMPLES;
    }
    if (unit == UNIT_MILLISECONDS || unit == UNIT_PCM_BYTES) {
        if (s->toSamples(newPosition, unit, &samples) != RESULT_OK) return RESULT_BAD_ARGUMENT;
        newPosition = samples;
        unit = UNIT_SAMPLES;
    }
    const bool starting =
        !(voiceFlags & VOICE_PLAYING) || (parent && (parent->flags & CHANNEL_FLAG_VIRTUAL_BEFORE_START));
    // The ring already holds the start of what is selected: nothing to decode again.
    if (unit == UNIT_SAMPLES && s->codecAtSelection() && !(s->soundFlags & SOUNDFLAG_CHANGE_PENDING) &&
        pendingSeekPosition == STREAM_NO_SEEK && starting)
        return RESULT_OK;
    bool paused = false;
    if (subVoiceCount > 0 && subVoices[0]) subVoices[0]->getPaused(&paused);
    // For a stream opened asynchronously, the main thread must not wait for decoding, so it only
    // notes the request and updateStream carries it out.
    if ((s->mode & MODE_ASYNC_OPEN) && OnMainThread(system)) {
        CritScope voices(channelLock);
        pendingSeekPosition = newPosition;
        pendingSeekUnit = unit;
        // A paused voice gets a silent ring, so that resuming before the next pass does not play
        // samples from the old position.
        if (paused && s->ringSample) s->ringSample->zeroFill(0, s->ringSample->lengthPcm);
        return RESULT_OK;
    }
    // Keeps the stream pass from refilling while the ring is rebuilt.
    CritScope update(system->streamUpdateLock);
    bool was[VOICE_MAX_SUB_VOICES] = {};
    for (int i = 0; i < subVoiceCount; ++i)
        if (subVoices[i]) {
            // Each voice's paused state is saved before it is paused for the refill, and put back
            // at the end even when the seek fails.
            subVoices[i]->getPaused(&was[i]);
            subVoices[i]->setPaused(true);
        }
    Result r = s->seek(newPosition, unit);
    if (r == RESULT_OK) {
        // prebuffer writes from ring offset 0, so the real voices and the counters must go back to
        // 0 as well, or played and decoded amounts would no longer match the ring.
        eachVoice([](ChannelReal* v) { return v->setPosition(0, UNIT_SAMPLES); });
        {
            CritScope voices(channelLock);
            lastVoicePosition = writeCursor = playedTotal = decodedTotal = skipCount = 0;
            position = newPosition;
        }
        r = s->prebuffer();
    }
    for (int i = 0; i < subVoiceCount; ++i)
        if (subVoices[i]) subVoices[i]->setPaused(was[i]);
    return r;
}

Result ChannelStream::getPosition(unsigned* out, unsigned unit) {
    Stream* s = stream();
    if (!out || !s) return RESULT_BAD_ARGUMENT;
    // The stream pass moves the position under the voice's lock.
    CritScope voices(channelLock);
    const unsigned plain = unit & ~UNIT_BUFFERED;
    if (plain == UNIT_MILLISECONDS || plain == UNIT_SAMPLES || plain == UNIT_PCM_BYTES)
        return s->fromSamples(position, plain, out);
    const unsigned listUnits = UNIT_LIST_MILLISECONDS | UNIT_LIST_SAMPLES | UNIT_LIST_PCM_BYTES |
                               UNIT_LIST_ENTRY | UNIT_LIST_SUBSOUND;
    // Units outside the list, and the entry being decoded, are answered by the stream and its
    // codec rather than from the audible position.
    if (unit == (UNIT_LIST_SUBSOUND | UNIT_BUFFERED) || !(plain & listUnits))
        return s->getStreamPosition(out, unit);
    if (!s->playList || s->playListLength <= 0) return RESULT_BAD_ARGUMENT;
    // The entry the listener hears, and how far into it.
    unsigned within = position;
    int entry = 0;
    // With entries of 1000 and 500 samples, position 1200 gives entry 1 with 200 left in within.
    // The last entry keeps any excess.
    while (entry < s->playListLength - 1 && within >= s->playList[entry].length)
        within -= s->playList[entry++].length;
    switch (plain) {
    case UNIT_LIST_ENTRY:
        *out = unsigned(entry);
        return RESULT_OK;
    case UNIT_LIST_SUBSOUND:
        *out = unsigned(s->playList[entry].subSound);
        return RESULT_OK;
    case UNIT_LIST_MILLISECONDS:
        return s->fromSamples(within, UNIT_MILLISECONDS, out);
    case UNIT_LIST_SAMPLES:
        *out = within;
        return RESULT_OK;
    case UNIT_LIST_PCM_BYTES:
        return s->fromSamples(within, UNIT_PCM_BYTES, out);
    default:
        return RESULT_BAD_ARGUMENT;
    }
}

Result ChannelStream::setLoopRange(unsigned start, unsigned length) {
    const Result r = ChannelReal::setLoopRange(start, length);
    if (r != RESULT_OK) return r;
    // The fills read the loop from the stream, so it needs the range too. It takes an inclusive
    // end: start 1000 and length 500 become 1000 to 1499.
    stream()->setLoopRange(start, UNIT_SAMPLES, start + length - 1, UNIT_SAMPLES);
    return RESULT_OK;
}

Result ChannelStream::setLoopCount(int count) {
    // The count goes to both sides because each runs its own countdown, the voice for loops heard
    // and the stream for loops decoded.
    ChannelReal::setLoopCount(count);
    if (Stream* s = stream()) s->setLoopCount(count);
    return RESULT_OK;
}

Result ChannelStream::setModeBits(unsigned bits) {
    ChannelReal::setModeBits(bits);
    if (Stream* s = stream()) s->setModeBits(bits);
    // Loop bits are taken out before the real voices see the mode. If nothing else was set, they
    // are not called at all.
    const unsigned loops = MODE_NO_LOOP | MODE_LOOP_FORWARD | MODE_LOOP_PINGPONG;
    // The real voices keep looping over the ring whatever the stream does.
    return eachVoice(
        [&](ChannelReal* v) { return (bits & ~loops) ? v->setModeBits(bits & ~loops) : RESULT_OK; });
}

// Goes by isFinished alone, so a paused stream still counts as playing.
Result ChannelStream::isPlaying(bool* out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = !isFinished;
    return RESULT_OK;
}

// Flags the end on the stream, which makes further fills add silence instead of decoding.
void ChannelStream::markEnded() {
    if (owner) owner->soundFlags |= SOUNDFLAG_ENDED;
}

} // namespace Smx
