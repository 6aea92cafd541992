/*
 * Implements the behaviour voices share, and the emulated voice, which advances a position through
 * its sound by elapsed time. The base turns the channel's speaker mix or level matrix into a
 * volume and a pan, keeps the position in samples and adjusts the pool's inUse when it is
 * allocated or stopped. The emulated voice adds a DSP head that feeds its group's unit. Its update
 * derives the step from frequency and doppler pitch, applies the loops and clears VOICE_PLAYING at
 * the end, which is how others learn that playback finished.
 */
#include "Smx/src/SmxChannelReal.h"
#include "Smx/src/SmxSpectrum.h"

#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Smx {

namespace {

// A NaN fails both comparisons and is returned unchanged.
float ClampPan(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

// ---- The base every voice inherits -------------------------------------------------------------------

Result ChannelReal::init(int newIndex, SystemI* newSystem, void* newOutput, DSPI*) {
    // A count of -1 loops without end: the emulated update lowers only positive counts and stops
    // at 0.
    loopsLeft = -1;
    sound = nullptr;
    voiceFlags = 0;
    mode = 0;
    position = 0;
    direction = 0;
    output = newOutput;
    system = newSystem;
    index = newIndex;
    subVoiceCount = 1;
    return RESULT_OK;
}

void ChannelReal::addInUse(int delta) {
    if (pool) pool->inUse += delta;
}

int ChannelReal::sourceChannels() const {
    // The sound being played takes precedence over the one that holds it, and a sound over a unit.
    // With neither the result is 0, which setSpeakerMix treats like mono.
    if (sound) return sound->playedSound ? sound->playedSound->channels : sound->channels;
    if (dsp) return dsp->description.channels;
    return 0;
}

Result ChannelReal::close() {
    return stopVoice(true, true);
}

Result ChannelReal::allocForDsp(DSPI*) {
    position = 0;
    addInUse(1);
    return RESULT_OK;
}

Result ChannelReal::allocForSound() {
    position = 0;
    addInUse(1);
    return RESULT_OK;
}

Result ChannelReal::stop(bool a, bool reset, bool) {
    return stopVoice(a, reset);
}

// The in-use count drops on every call, while the flags change only with reset. VOICE_TAKEN is
// left as it is, and the pool's search passes over voices that carry it.
Result ChannelReal::stopVoice(bool, bool reset) {
    addInUse(-1);
    if (reset) voiceFlags = (voiceFlags & ~(VOICE_ALLOCATED | VOICE_PAUSED | VOICE_PLAYING)) | VOICE_STOPPED;
    return RESULT_OK;
}

Result ChannelReal::setPaused(bool paused) {
    voiceFlags = paused ? voiceFlags | VOICE_PAUSED : voiceFlags & ~VOICE_PAUSED;
    return RESULT_OK;
}

Result ChannelReal::getPaused(bool* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = (voiceFlags & VOICE_PAUSED) != 0;
    return RESULT_OK;
}

Result ChannelReal::setSpeakerMix(float fl, float fr, float c, float lfe, float bl, float br, float sl,
                                  float sr) {
    // A single voice carries the whole source, so eight speaker levels are reduced to one volume
    // and two pans. Front left 0.2 and front right 0.6 give volume 0.8 before the channel's
    // volume, pan 0.4 and front-back 0.8.
    if (sourceChannels() < 2) {
        const float parentVolume = parent ? parent->volume : 1.0f;
        const float volume = std::min(fl + fr + c + lfe + bl + br + sl + sr, 1.0f) * parentVolume;
        const float pan = ClampPan((fr + br + sr) - (fl + bl + sl), -1.0f, 1.0f);
        const float frontBack = ClampPan((fl + fr + c) - (bl + br), -1.0f, 1.0f);
        const Result r = setVolume(volume);
        if (r != RESULT_OK) return r;
        return setPan(pan, frontBack);
    }
    // With more source channels each voice carries one of them, chosen by inputIndex, and takes
    // just that level. Beyond the eight levels there is nothing to apply.
    if (inputIndex < 0 || inputIndex > 7) return RESULT_OK;
    const float levels[8] = {fl, fr, c, lfe, bl, br, sl, sr};
    const Result r = setPan(inputIndex % 2 == 0 ? -1.0f : 1.0f, 1.0f);
    if (r != RESULT_OK) return r;
    return setVolume(levels[inputIndex]);
}

Result ChannelReal::setSpeakerLevels(int, const float*, int) {
    return parent ? setVolumeFromLevels(parent->volume) : RESULT_OK;
}

Result ChannelReal::setVolumeFromLevels(float volume) {
    if (!parent || !parent->levels || !system) return RESULT_OK;
    float a = 0.0f, pan = 0.0f;
    for (int i = 0; i < system->outputChannels; ++i) {
        // The matrix has one row per output speaker, maxInputChannels wide, and this voice reads
        // its own column. The absolute value lets an inverted level count by its loudness.
        const float level = std::fabs(parent->levels[i * system->maxInputChannels + inputIndex]);
        a += level;
        // Left and right speakers pull the pan to either side; the others add to the volume only.
        // Levels of 0.3 on the left and 0.5 on the right give a sum of 0.8 and a pan of 0.2.
        if (i == SPK_FL || i == SPK_BL || i == SPK_SL) pan -= level;
        if (i == SPK_FR || i == SPK_BR || i == SPK_SR) pan += level;
    }
    const Result r = setVolume(std::min(a, 1.0f) * volume);
    if (r != RESULT_OK) return r;
    return setPan(ClampPan(pan, -1.0f, 1.0f), 1.0f);
}

Result ChannelReal::setPosition(unsigned newPosition, unsigned unit) {
    if (unit != UNIT_MILLISECONDS && unit != UNIT_SAMPLES && unit != UNIT_PCM_BYTES) return RESULT_BAD_FORMAT;
    // Without a sound the request is accepted and ignored, but only after the unit has been
    // checked.
    if (!sound) return RESULT_OK;
    unsigned samples = 0;
    const Result r = sound->toSamples(newPosition, unit, &samples);
    if (r != RESULT_OK) return r;
    // A position past the end is set to the length, not refused.
    position = std::min(samples, sound->lengthPcm);
    return RESULT_OK;
}

Result ChannelReal::getPosition(unsigned* out, unsigned unit) {
    if (!out || !sound) return RESULT_BAD_ARGUMENT;
    // The buffered bit makes no difference here, so it is removed before the unit is compared.
    unit &= ~UNIT_BUFFERED;
    const unsigned listUnits = UNIT_LIST_MILLISECONDS | UNIT_LIST_SAMPLES | UNIT_LIST_PCM_BYTES |
                               UNIT_LIST_ENTRY | UNIT_LIST_SUBSOUND;
    if (!(unit & listUnits)) return sound->fromSamples(position, unit, out);
    if (!sound->playList || sound->playListLength <= 0) return RESULT_BAD_ARGUMENT;
    // The entry holding the position: entries are passed while the position is at least their length; an
    // empty slot ends the walk.
    unsigned within = position;
    int entry = 0;
    // With entry lengths 100, 50 and 200, position 120 ends in entry 1 with 20 samples left over.
    // The last entry is never passed, so a position beyond the list still falls in it.
    for (; entry < sound->playListLength - 1; ++entry) {
        const PlayListEntry& e = sound->playList[entry];
        const bool empty = !sound->subSounds || e.subSound < 0 || e.subSound >= sound->subSoundCount ||
                           !sound->subSounds[e.subSound];
        if (empty || within < e.length) break;
        within -= e.length;
    }
    if (unit == UNIT_LIST_ENTRY || unit == UNIT_LIST_SUBSOUND) return *out = unsigned(entry), RESULT_OK;
    const unsigned plain = unit == UNIT_LIST_MILLISECONDS ? unsigned(UNIT_MILLISECONDS)
                           : unit == UNIT_LIST_SAMPLES    ? unsigned(UNIT_SAMPLES)
                           : unit == UNIT_LIST_PCM_BYTES  ? unsigned(UNIT_PCM_BYTES)
                                                          : 0u;
    return sound->fromSamples(within, plain, out);
}

Result ChannelReal::setLoopRange(unsigned start, unsigned newLength) {
    if (!sound) return RESULT_BAD_ARGUMENT;
    // The sum is formed in 64 bits because in 32 bits a start of 10 and a length of 0xFFFFFFFF
    // would wrap to 9 and be accepted. A length of 0 is allowed; a sound of zero length has no
    // valid range.
    if (start >= sound->lengthPcm || uint64_t(start) + newLength > sound->lengthPcm)
        return RESULT_BAD_ARGUMENT;
    loopStart = start;
    loopLength = newLength;
    return RESULT_OK;
}

Result ChannelReal::setLoopCount(int count) {
    loopsLeft = count;
    return RESULT_OK;
}

Result ChannelReal::set3DOcclusion(float, float) {
    // The base does nothing with the two values themselves; it sets the channel's volume again.
    return parent ? setVolume(parent->volume) : RESULT_OK;
}

Result ChannelReal::setReverbMix(const ChannelReverbProperties* properties) {
    if (!properties) return RESULT_BAD_ARGUMENT;
    if (!parent || !system) return RESULT_OK;
    // The send is held by the system under the channel's index, not in the voice, and the flags
    // choose the reverb instance.
    return system->reverbGlobal.setChannelSend(reverbInstanceOf(properties->flags), parent->index, properties,
                                               nullptr);
}

Result ChannelReal::getReverbMix(ChannelReverbProperties* properties) {
    if (!properties) return RESULT_BAD_ARGUMENT;
    if (!parent || !system) return RESULT_OK;
    return system->reverbGlobal.getChannelSend(reverbInstanceOf(properties->flags), parent->index, properties,
                                               nullptr);
}

Result ChannelReal::isPlaying(bool* out) {
    // An allocated voice counts as playing even before it starts, so one that has been handed out
    // is not mistaken for free.
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = (voiceFlags & (VOICE_ALLOCATED | VOICE_PLAYING)) != 0;
    return RESULT_OK;
}

Result ChannelReal::isVirtual(bool* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = false;
    return RESULT_OK;
}

Result ChannelReal::getDspHead(DSPI** out) {
    if (out) *out = nullptr;
    return RESULT_NO_SOFTWARE_MIXER;
}

Result ChannelReal::getSpectrum(float*, int, int, int) {
    return RESULT_NO_SOFTWARE_MIXER;
}

Result ChannelReal::getWaveData(float*, int, int) {
    return RESULT_NO_SOFTWARE_MIXER;
}

Result ChannelReal::spectrumOfHead(DSPFilter* head, float* out, int numValues, int channel, int window) {
    // A voice with neither sound nor unit has nothing to analyse and no channel count to pass on.
    if (!sound && !dsp) return RESULT_BAD_HANDLE;
    return headSpectrum(head, sourceChannels(), out, numValues, channel, window);
}

Result ChannelReal::waveDataOfHead(DSPFilter* head, float* out, int count, int channel) {
    if (!sound && !dsp) return RESULT_BAD_HANDLE;
    return headWaveData(head, sourceChannels(), out, count, channel);
}

Result ChannelReal::setModeBits(unsigned bits) {
    mode = applyModeRules(mode, bits);
    // Device voices keep what applyModeRules decided; the switch between 2D and 3D below is not
    // made for them.
    if (mode & MODE_DEVICE_VOICES) return RESULT_OK;
    // 2D wins when both bits are given. The channel's 3D gains and pitch return to 1, since
    // otherwise the last placement would go on colouring a 2D sound.
    if (bits & MODE_2D_SOUND) {
        mode = (mode | MODE_2D_SOUND) & ~MODE_3D_SOUND;
        if (parent)
            parent->distanceGain = parent->occlusionGain = parent->coneGain = parent->dopplerPitch = 1.0f;
    } else if (bits & MODE_3D_SOUND) {
        mode = (mode | MODE_3D_SOUND) & ~MODE_2D_SOUND;
    }
    return RESULT_OK;
}

// ---- The emulated voice --------------------------------------------------------------------------------

Result ChannelEmulated::init(int newIndex, SystemI* newSystem, void* newOutput, DSPI* groupUnit) {
    Result r = ChannelReal::init(newIndex, newSystem, newOutput, groupUnit);
    if (r != RESULT_OK) return r;
    // The head is built only if the system has a mixer and the voice has none yet, so a second
    // init keeps the existing one. dspHead is set only after the description succeeded, so the
    // other methods can take a non-null head as ready.
    if (!(system->initFlags & INIT_NO_MIXER) && !dspHead) {
        DSPDescriptor d = {};
        std::strcpy(d.name, "EmulatedChannel DSPHead Unit");
        d.version = 0x00010100;
        d.format = SAMPLEFORMAT_FLOAT32;
        headStorage.system = system;
        r = headStorage.setDescription(&d);
        if (r != RESULT_OK) return r;
        dspHead = &headStorage;
    }
    // A range symmetrical about zero lets negative frequencies through the clamp in update, and
    // these move the position backwards.
    minFrequency = -maxFrequency;
    return RESULT_OK;
}

Result ChannelEmulated::allocForSound() {
    Result r = ChannelReal::allocForSound();
    // Without a mixer there is no head, and counting the voice as in use is all that is needed.
    if (r != RESULT_OK || !dspHead) return r;
    // Connections from an earlier use are removed first, so the head feeds only the current
    // channel's group.
    r = dspHead->queueDisconnectAll(false, true);
    if (r == RESULT_OK && parent && parent->groupUnit) r = parent->groupUnit->addInput(dspHead, nullptr);
    return r;
}

Result ChannelEmulated::moveToGroup(DSPI* oldGroup, DSPI* newGroup) {
    // Returning early for the same group avoids a needless disconnect and reconnect. Either group
    // may be null, and its half is then skipped.
    if (oldGroup == newGroup || !dspHead) return RESULT_OK;
    Result r = oldGroup ? oldGroup->queueDisconnectFrom(dspHead) : RESULT_OK;
    if (r == RESULT_OK && newGroup) r = newGroup->addInput(dspHead, nullptr);
    return r;
}

Result ChannelEmulated::stop(bool a, bool, bool) {
    if (dspHead) {
        // The head is made inactive before it is disconnected, and marked idle only once the
        // disconnect was accepted.
        dspHead->clearFlag(DSP_FLAG_ACTIVE);
        const Result r = dspHead->queueDisconnectAll(false, true);
        if (r != RESULT_OK) return r;
        dspHead->clearFlag(DSP_FLAG_EXECUTED | DSP_FLAG_REQUEST_WAITING);
        dspHead->setFlag(DSP_FLAG_IDLE);
    }
    // The reset argument is ignored: an emulated voice always clears its playing flags when
    // stopped.
    return stopVoice(a, true);
}

Result ChannelEmulated::close() {
    const Result r = stopVoice(true, true);
    // The head lives inside the voice as headStorage, so it is released with false, where channel
    // groups pass true for their units.
    if (dspHead) dspHead->release(false);
    dspHead = nullptr;
    return r;
}

Result ChannelEmulated::isVirtual(bool* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = true;
    return RESULT_OK;
}

Result ChannelEmulated::getDspHead(DSPI** out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = dspHead;
    return RESULT_OK;
}

Result ChannelEmulated::update(int deltaMs) {
    if (!(voiceFlags & VOICE_PLAYING) || (voiceFlags & VOICE_PAUSED) || !parent) return RESULT_OK;
    if ((parent->flags & CHANNEL_FLAG_VIRTUAL_BEFORE_START) || (mode & MODE_VIRTUAL_HOLD)) return RESULT_OK;
    // The channel has a start time on the system's DSP clock; until then the position stands
    // still.
    if (system && system->dspClock.load() < parent->startClock) return RESULT_OK;
    const float frequency = parent->frequency;
    // Why: extreme 3D settings can make the doppler pitch infinite (or the product NaN); the voice keeps
    // time no faster than its own frequency range allows.
    double rate = double(parent->dopplerPitch) * double(frequency);
    rate = std::isnan(rate) ? 0.0 : std::clamp(rate, double(minFrequency), double(maxFrequency));
    // The rate is cut to a whole number and the step to whole samples: 44100 over 20 ms moves 882,
    // and over 1 ms 44, not 44.1.
    int64_t step = int64_t(double(int64_t(rate)) * deltaMs / 1000.0);
    if (direction == 1) step = -step;
    const unsigned before = position;
    // The signed 64-bit sum lets a backward step fall below zero, where it is held at 0, and keeps
    // a large forward step from wrapping round.
    const int64_t moved = int64_t(position) + step;
    position = moved > 0 ? unsigned(std::min<int64_t>(moved, UINT32_MAX)) : 0;
    if (!sound) return RESULT_OK;

    const bool pingPong = (mode & MODE_LOOP_PINGPONG) != 0;
    // A forward loop enters even with no loops left, because it must then stop at the loop's end.
    // A purely ping-pong voice with none left runs on to the sound's end instead.
    const bool looping = (mode & MODE_LOOP_FORWARD) || (pingPong && loopsLeft != 0);
    const uint64_t loopEnd = uint64_t(loopStart) + loopLength;
    if (looping) {
        for (;;) {
            // Why: a ping-pong voice moving against its frequency's sign turns at the loop start, so the
            // boundary follows the way it actually moves.
            const bool forward = pingPong ? (frequency >= 0) == (direction == 0) : frequency > 0;
            // One step can cross the loop several times, hence the repetition: with start 100 and
            // length 50, position 260 goes to 210, 160 and 110, using three loops.
            const bool beyond = forward ? position >= loopEnd : position <= loopStart;
            if (!beyond) break;
            // With no loops left the voice comes to rest on the boundary it reached and stops
            // playing.
            if (loopsLeft == 0) {
                position = forward && frequency > 0 ? unsigned(loopEnd) : loopStart;
                voiceFlags &= ~VOICE_PLAYING;
                break;
            }
            if (pingPong) {
                // The step is taken back: the voice turns where it stood, never below 0.
                direction ^= 1;
                position = before;
            } else if (loopLength == 0) {
                // A loop of zero length pins the voice to its start. Subtracting 0 would never
                // bring it below the end, so the loop below is also left after one turn.
                position = loopStart;
            } else {
                position = forward ? position - loopLength : position + loopLength;
            }
            if (loopsLeft > 0) --loopsLeft;
            if (pingPong || loopLength == 0) break;
        }
        return RESULT_OK;
    }
    // Outside a loop the position rests exactly on the length, and the cleared flag makes the next
    // update return at once.
    if (position >= sound->lengthPcm) {
        position = sound->lengthPcm;
        voiceFlags &= ~VOICE_PLAYING;
    }
    return RESULT_OK;
}

} // namespace Smx
