/*
 * Plays one sound or one DSP unit on a group of mono OpenAL sources, one per channel. The alloc
 * calls wire a chain under the head unit, either wave table and optional low-pass or a resampler,
 * and claim free sources from the list shared with the output. After start, repeated refills pull
 * float blocks from the head, split them into channels, convert them to 16 bits and queue them;
 * stop hands the sources back. Volume and placement are applied to the sources, and so is a
 * sound's pitch, while a DSP unit's rate is applied in its resampler.
 */
#include "Smx/src/SmxOutputOpenAlVoice.h"

#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxConvert.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSampleSoftware.h"
#include "Smx/src/SmxSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Smx {

namespace {

DSPDescriptor VoiceUnitDescriptor(const char* name) {
    DSPDescriptor d = {};
    // Copies at most one byte less than the field holds; the zeroed descriptor supplies the
    // terminator for a long name.
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    d.version = 0x00010100;
    d.format = SAMPLEFORMAT_FLOAT32;
    return d;
}

// Sources a voice wants in a speaker mode: one per speaker, two for the modes without a fixed layout.
int SourcesFor(int speakerMode) {
    switch (speakerMode) {
    case SPEAKERS_1:
        return 1;
    case SPEAKERS_4:
        return 4;
    case SPEAKERS_6:
        return 6;
    case SPEAKERS_8:
        return 8;
    default:
        return 2;
    }
}

// The speaker mode the head mixes n channels in.
int ModeFor(int n) {
    // Counts such as 3 or 5 come up when fewer sources were free than the voice wanted; they are
    // mixed without a speaker layout.
    switch (n) {
    case 1:
        return SPEAKERS_1;
    case 2:
        return SPEAKERS_2;
    case 4:
        return SPEAKERS_4;
    case 6:
        return SPEAKERS_6;
    case 8:
        return SPEAKERS_8;
    default:
        return SPEAKERS_UNPLACED;
    }
}

// Where the source of channel i of a 2D sound with n channels stands around the listener; false: it
// keeps its place.
bool PlaceOf(int n, int i, float* xyz) {
    // With 0.5 to the side and 0.866 ahead the front places lie 30 degrees off centre at distance
    // 1, as 0.25 + 0.75 = 1. Ahead is negative z in OpenAL.
    static const float front = 0.866f;
    // In channel order: front pair, centre, a channel standing on the listener and so without
    // direction, rear pair, side pair. A stereo sound uses the first two entries.
    static const float places[8][3] = {{-0.5f, 0, -front}, {0.5f, 0, -front}, {0, 0, -1}, {0, 0, 0},
                                       {-0.5f, 0, front},  {0.5f, 0, front},  {-1, 0, 0}, {1, 0, 0}};
    // Four channels need a table of their own, because their third and fourth are the rear pair
    // and not the centre and the undirected channel.
    static const float quad[4][3] = {
        {-0.5f, 0, -front}, {0.5f, 0, -front}, {-0.5f, 0, front}, {0.5f, 0, front}};
    const float* p = nullptr;
    // A mono sound ends in the last branch and stands on the listener. With 3 channels only
    // channel 0 gets a place there, and the others report false.
    if (n == 2 || n == 6 || n == 8)
        p = i < n ? places[i] : nullptr;
    else if (n == 4)
        p = i < 4 ? quad[i] : nullptr;
    else
        p = i == 0 ? places[3] : nullptr;
    if (!p) return false;
    std::memcpy(xyz, p, sizeof(float) * 3);
    return true;
}

} // namespace

ChannelOpenAL::~ChannelOpenAL() {
    // close sets both pointers to null after freeing, so a closed voice does not free its blocks
    // twice.
    SMX_FREE(pcmBlock);
    SMX_FREE(floatBlock);
}

Result ChannelOpenAL::init(int newIndex, SystemI* newSystem, void* newOutput, DSPI* poolData) {
    Result r = ChannelReal::init(newIndex, newSystem, newOutput, poolData);
    if (r != RESULT_OK) return r;
    if (!newOutput) return RESULT_BAD_ARGUMENT;
    // The voice keeps a pointer into the output's state, so the output has to outlive it.
    al = &openAlOf(static_cast<Output*>(newOutput));
    DSPDescriptor d = VoiceUnitDescriptor("SMX Channel DSPHead Unit");
    headStorage.system = system;
    if ((r = headStorage.setDescription(&d)) != RESULT_OK) return r;
    // The pointer is set only once the description is accepted, so close releases no unit that was
    // never set up.
    head = &headStorage;
    head->setFlag(DSP_FLAG_IDLE);

    d = VoiceUnitDescriptor("SMX WaveTable Unit");
    d.channels = 1;
    d.setPosition = DSPWaveTable::positionCallback;
    d.setParameter = DSPWaveTable::setParameterCallback;
    d.getParameter = DSPWaveTable::getParameterCallback;
    d.unitKind = DSP_UNIT_WAVETABLE;
    d.owner = this;
    waveTableStorage.system = system;
    if ((r = waveTableStorage.setDescription(&d)) != RESULT_OK) return r;
    waveTable = &waveTableStorage;
    // Units start out idle. isPlaying reads this flag, so a voice that was never allocated counts
    // as not playing.
    waveTable->setFlag(DSP_FLAG_IDLE);
    waveTable->userData = OPENAL_RATE;

    // An existing low-pass unit is kept, so a repeated init does not create a second one.
    if ((system->initFlags & (INIT_VOICE_LOWPASS | INIT_DIRECTION_LOWPASS)) && !lowPass) {
        if ((r = system->createDSPByType(DSPTYPE_LOWPASS_SIMPLE, &lowPass)) != RESULT_OK) return r;
        // Why: nothing sets a device voice's cutoff, and at its default it would muffle every sound.
        lowPass->setFlag(DSP_FLAG_BYPASS);
    }
    minFrequency = -maxFrequency; // the voice may play backwards
    sourceCount = 0;
    const size_t length = size_t(al->blockLength);
    // One channel is enough, since the sources are mono and refill converts and uploads them one
    // after another.
    pcmBlock = (int16_t*)SMX_CALLOC(length * sizeof(int16_t));
    // The head's work area: the block in as many channels as a sound may have.
    floatBlock = (float*)SMX_CALLOC(length * OPENAL_VOICE_MAX_SOURCES * sizeof(float));
    // If only one block could be had, it stays in its pointer for close or the destructor to free.
    return pcmBlock && floatBlock ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

Result ChannelOpenAL::close() {
    // The base class's result is kept and returned last, so the voice's own units and blocks are
    // released even if that step failed.
    const Result r = ChannelReal::close();
    releaseResampler();
    if (lowPass) lowPass->release(true);
    lowPass = nullptr;
    // The wave table and the head are stored inside the voice and pass false; the separately
    // created low-pass and resampler pass true.
    if (waveTable) waveTable->release(false);
    if (head) head->release(false);
    waveTable = nullptr;
    head = nullptr;
    SMX_FREE(pcmBlock);
    SMX_FREE(floatBlock);
    pcmBlock = nullptr;
    floatBlock = nullptr;
    return r;
}

Result ChannelOpenAL::allocForSound() {
    Result r = ChannelReal::allocForSound();
    if (r != RESULT_OK) return r;
    if (!waveTable) return RESULT_NOT_CREATED;
    // Sounds kept compressed would need a decoding unit; this library has none.
    if (sound && (sound->mode & MODE_KEEP_COMPRESSED)) return RESULT_UNSUPPORTED_OPERATION;
    SampleSoftware* sample = sound ? sound->softwareSample() : nullptr;
    // A null sound also ends here, so the lines below can use sound without another test.
    if (!sample) return RESULT_BAD_ARGUMENT;
    // Connections left from the previous use are dropped before rewiring. The result is head,
    // low-pass if there is one, then wave table, with each unit pulling from the next.
    if ((r = head->disconnectAll(true, false, false)) != RESULT_OK) return r;
    if ((r = waveTable->disconnectAll(true, false, false)) != RESULT_OK) return r;
    if (lowPass) {
        if ((r = lowPass->disconnectAll(true, false, false)) != RESULT_OK) return r;
        if ((r = head->addInputNow(lowPass, false, nullptr, nullptr, false)) != RESULT_OK) return r;
        if ((r = lowPass->addInputNow(waveTable, false, nullptr, nullptr, false)) != RESULT_OK) return r;
    } else if ((r = head->addInputNow(waveTable, false, nullptr, nullptr, false)) != RESULT_OK) {
        return r;
    }
    if ((r = setLoopRange(sound->loopStart, sound->loopLength)) != RESULT_OK) return r;
    minFrequency = -maxFrequency;
    waveTable->channel = this;
    waveTable->sound = sample;
    // The position is fixed point with whole samples in the upper 32 bits, as getPosition reads
    // it; zero is the start of the sound.
    waveTable->position = 0;
    waveTable->direction = 0;
    waveTable->startClock = waveTable->endClock = 0;
    // The units are reset and woken but not yet active. Setting them active is left to start, so
    // nothing plays between allocation and start.
    for (DSPI* unit : {static_cast<DSPI*>(head), lowPass, static_cast<DSPI*>(waveTable)}) {
        if (!unit) continue;
        unit->reset();
        unit->setIdle(false, true);
        unit->clearFlag(DSP_FLAG_ACTIVE);
    }
    if ((r = assignSources()) != RESULT_OK) return r;
    // The wave table stays at the sound's own rate; later changes of frequency go to the sources'
    // pitch in setFrequency.
    return waveTable->setFrequency(sound->defaultFrequency);
}

Result ChannelOpenAL::assignSources() {
    firstFill = true; // the refill may run before start: it must not take buffers the sources never had
    // The smallest limit wins: a stereo sound in six-speaker mode wants min(6, 2) = 2 sources if
    // the maximum allows it.
    const int wanted =
        std::min(SourcesFor(system->speakerMode), std::min(sourceChannels(), OPENAL_VOICE_MAX_SOURCES));
    // Sources of an earlier use must have gone back through stop by now, because the count is
    // cleared without touching their inUse marks.
    sourceCount = 0;
    // The search ends before the output's own sources. Finding too few or none is not an error:
    // the voice then plays fewer channels or stays silent.
    for (int i = 0; i < al->firstOutputSource && sourceCount < wanted; ++i) {
        if (al->sources[i].inUse) continue;
        al->sources[i].inUse = true;
        sources[sourceCount++] = &al->sources[i];
    }
    return resetReverbMix();
}

Result ChannelOpenAL::allocForDsp(DSPI* unit) {
    Result r = ChannelReal::allocForDsp(unit);
    if (r != RESULT_OK) return r;
    if (!unit || !head || !waveTable) return RESULT_BAD_ARGUMENT;
    // A voice used again for another unit drops its old resampler before a new one is made.
    releaseResampler();
    dsp = unit;
    DSPInputResampler* made = memNew<DSPInputResampler>(__FILE__, __LINE__, 0);
    if (!made) return RESULT_OUT_OF_MEMORY;
    made->system = system;
    DSPDescriptor d = VoiceUnitDescriptor("SMX Resampler Unit");
    d.unitKind = DSP_UNIT_RESAMPLER;
    d.owner = this;
    // Why own memory: the voice's chain stands outside the mixer's graph, which hands out block buffers by
    // depth, so the resampler keeps a block buffer of its own.
    if ((r = made->setDescription(&d)) != RESULT_OK || (r = made->takeOwnMemory()) != RESULT_OK) {
        // The new unit is not yet stored in the voice at this point, so this is the only place
        // that can release it.
        made->release(true);
        return r;
    }
    // The resampler's output rate: the group's, which is the rate this voice's blocks are made at.
    made->userData = parent && parent->groupUnit ? int(parent->groupUnit->defaultFrequency) : OPENAL_RATE;
    resampler = made;
    // A DSP unit has no backward playback, unlike a sound, so its rate stops at zero.
    minFrequency = 0.0f;
    // The low-pass and the wave table are unhooked and stay out of this chain: the head pulls from
    // the resampler, and the resampler from the unit.
    for (DSPI* u : {static_cast<DSPI*>(head), lowPass, static_cast<DSPI*>(waveTable)})
        if (u && (r = u->disconnectAll(true, false, false)) != RESULT_OK) return r;
    if ((r = head->addInputNow(resampler, false, nullptr, nullptr, false)) != RESULT_OK) return r;
    if ((r = resampler->addSource(unit)) != RESULT_OK) return r;
    // The resampler keeps its own length and loop settings, so the voice's values are copied over.
    resampler->sourceLength = int(length);
    resampler->loopStart = int(loopStart);
    resampler->loopLength = int(loopLength);
    resampler->loopsLeft = loopsLeft;
    resampler->mode = mode;
    resampler->startClock = resampler->endClock = 0;
    waveTable->sound = nullptr;
    for (DSPI* u : {static_cast<DSPI*>(head), static_cast<DSPI*>(resampler), unit}) {
        u->reset();
        u->setIdle(false, true);
        u->clearFlag(DSP_FLAG_ACTIVE);
    }
    return assignSources();
}

void ChannelOpenAL::releaseResampler() {
    // Makes the call harmless for a voice that has no resampler, so alloc, stop and close can all
    // use it without asking.
    if (!resampler) return;
    resampler->reset();
    resampler->setIdle(true, true);
    resampler->clearFlag(DSP_FLAG_ACTIVE);
    resampler->release(true);
    // setFrequency, setPosition and isPlaying choose their path by this pointer, so clearing it
    // returns the voice to the sound path.
    resampler = nullptr;
}

Result ChannelOpenAL::start() {
    // Why: a voice playing a DSP unit has no sound, and must start as well.
    if (!sound && !dsp) return RESULT_BAD_ARGUMENT;
    // Playback does not begin in this method: the flag makes the next refill fill the whole queue
    // and then start the sources.
    firstFill = true;
    const OpenALFunctions& f = al->al;
    const bool is3D = (mode & MODE_3D_SOUND) != 0;
    for (int i = 0; i < sourceCount; ++i) {
        const ALuint s = sources[i]->source;
        if (is3D) {
            // A 3D source has absolute coordinates, which set3DAttributes supplies.
            f.alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
        } else {
            // A 2D source moves with the listener. With reference and maximum distance both 1 and
            // places no further than 1 away, distance takes nothing off its level.
            f.alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            f.alSourcef(s, AL_REFERENCE_DISTANCE, 1.0f);
            f.alSourcef(s, AL_MAX_DISTANCE, 1.0f);
            float xyz[3];
            if (PlaceOf(sourceChannels(), i, xyz)) f.alSource3f(s, AL_POSITION, xyz[0], xyz[1], xyz[2]);
        }
        // Loops are made in the chain. A looping source would not report its buffers as processed,
        // and refill would wait for them forever.
        f.alSourcei(s, AL_LOOPING, AL_FALSE);
        f.alSourcef(s, AL_PITCH, 1.0f);
    }
    // A voice started while paused keeps its head inactive until setPaused(false).
    if (!(voiceFlags & VOICE_PAUSED)) head->setFlag(DSP_FLAG_ACTIVE);
    if (sound) waveTable->setFlag(DSP_FLAG_ACTIVE);
    for (DSPI* unit : {static_cast<DSPI*>(resampler), lowPass, dsp})
        if (unit) unit->setFlag(DSP_FLAG_ACTIVE);
    voiceFlags = (voiceFlags | VOICE_PLAYING) & ~(VOICE_ALLOCATED | VOICE_STOPPED);
    return RESULT_OK;
}

void ChannelOpenAL::releaseSources() {
    // The DSP lock is held for as long as the list of sources is being taken apart.
    system->lockDSP();
    for (int i = 0; i < sourceCount; ++i) {
        // The stop has to come first, as OpenAL refuses to change the buffer of a playing source.
        al->al.alSourceStop(sources[i]->source);
        // Buffer 0 empties the queue, which frees the source's buffers for the next voice's first
        // fill.
        al->al.alSourcei(sources[i]->source, AL_BUFFER, 0);
        sources[i]->inUse = false;
        sources[i] = nullptr;
    }
    sourceCount = 0;
    system->unlockDSP();
}

Result ChannelOpenAL::stop(bool a, bool, bool) {
    for (DSPI* unit : {static_cast<DSPI*>(head), lowPass, static_cast<DSPI*>(waveTable)}) {
        if (!unit) continue;
        unit->reset();
        unit->setIdle(true, true);
        unit->clearFlag(DSP_FLAG_ACTIVE);
    }
    releaseResampler();
    if (dsp) {
        DSPI* next = nullptr;
        // The index moves on with each pass, so the walk depends on the disconnects being queued:
        // a list that shrank at once would make it skip outputs.
        for (int i = 0; dsp->getOutput(i, &next, nullptr, false) == RESULT_OK; ++i)
            next->queueDisconnectFrom(dsp);
        // The unit is only let go, not released, since the voice did not create it.
        dsp = nullptr;
    }
    if (sourceCount > 0) releaseSources();
    // The qualified call goes straight to the base class; the voice's own stopVoice would lead
    // back into this method.
    return ChannelReal::stopVoice(a, true);
}

Result ChannelOpenAL::stopVoice(bool a, bool reset) {
    // The reset value has no effect, because stop leaves its second parameter unused.
    return stop(a, reset, true);
}

Result ChannelOpenAL::setPaused(bool paused) {
    ALuint names[OPENAL_VOICE_MAX_SOURCES];
    for (int i = 0; i < sourceCount; ++i) names[i] = sources[i]->source;
    // Taken before the base class updates the flag. Without it a repeated unpause would call play
    // on sources already playing, which makes OpenAL restart them from the head of their queue.
    const bool wasPaused = (voiceFlags & VOICE_PAUSED) != 0;
    if (paused) {
        if (head) head->clearFlag(DSP_FLAG_ACTIVE);
        if (!wasPaused && sourceCount > 0) al->al.alSourcePausev(sourceCount, names);
    } else {
        if (head) head->setFlag(DSP_FLAG_ACTIVE);
        if (wasPaused && sourceCount > 0) al->al.alSourcePlayv(sourceCount, names);
    }
    return ChannelReal::setPaused(paused);
}

Result ChannelOpenAL::setVolume(float volume) {
    if (sourceCount == 0) return RESULT_OK;
    // The factors multiply: a volume of 0.5 in a group at 0.5 with a sound group at 0.8 and the
    // other factors at 1 gives a gain of 0.2.
    float gain = volume;
    if (parent) {
        // Without the reverb extension occlusion has no filter to act through: it acts through the volume.
        if (al->eaxLevel == 0) gain *= parent->groupDirectGain * parent->occlusionGain;
        gain *= parent->groupVolume;
        if (mode & MODE_3D_SOUND) {
            // Only these two roll-off modes are computed on this side; for the others the library
            // attenuates by distance, and the factor would count twice.
            if (mode & (MODE_ROLLOFF_LINEAR | MODE_ROLLOFF_TABLE)) gain *= parent->distanceGain;
            gain *= parent->coneGain;
        }
        gain *= parent->fadeVolume;
    }
    if (sound && sound->soundGroup) gain *= sound->soundGroup->volume;
    // The full product is written each time, so a change in any factor takes effect only when this
    // method runs again.
    for (int i = 0; i < sourceCount; ++i) al->al.alSourcef(sources[i]->source, AL_GAIN, gain);
    return RESULT_OK;
}

Result ChannelOpenAL::setFrequency(float hz) {
    // A DSP unit is resampled in the voice's own chain; the sources play at their rate.
    if (resampler)
        return resampler->setFrequency(
            std::clamp(hz * (parent ? parent->groupPitch : 1.0f), 0.0f, maxFrequency));
    if (!sound || sound->defaultFrequency <= 0.0f) return RESULT_OK;
    // Pitch is relative to the sound's own rate: 44100 Hz asked of a 22050 Hz sound in a group
    // with pitch 1 gives 2.0.
    const float pitch = hz * (parent ? parent->groupPitch : 1.0f) / sound->defaultFrequency;
    for (int i = 0; i < sourceCount; ++i) al->al.alSourcef(sources[i]->source, AL_PITCH, pitch);
    return RESULT_OK;
}

Result ChannelOpenAL::setPan(float pan, float) {
    if (mode & MODE_3D_SOUND) return RESULT_BAD_ARGUMENT;
    // A pan of 1 gives sin 0.5 and -cos -0.866, the same point as the front right place in
    // PlaceOf. All the voice's sources move to the one point, replacing the places set by start.
    const float angle = pan * 0.5235988f; // a full pan stands 30 degrees off the front
    for (int i = 0; i < sourceCount; ++i)
        al->al.alSource3f(sources[i]->source, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
    return RESULT_OK;
}

Result ChannelOpenAL::set3DAttributes() {
    if (!(mode & MODE_3D_SOUND) || !al || !parent) return RESULT_BAD_ARGUMENT;
    const Listener& listener = system->listeners[0];
    // Several listeners: the channel stands straight ahead at its distance from the nearest, still.
    float place[3] = {0, 0, parent->distance};
    float velocity[3] = {0, 0, 0};
    if (system->listenerCount <= 1) {
        std::memcpy(place, parent->position, sizeof(place));
        std::memcpy(velocity, parent->velocity, sizeof(velocity));
    }
    float origin[3];
    std::memcpy(origin, listener.position, sizeof(origin));
    // Without the flag z points the other way than in OpenAL, so place, velocity and listener
    // position are all mirrored; mirroring only some would put the sound on the wrong side.
    if (!(system->initFlags & INIT_FLIP_Z))
        place[2] = -place[2], velocity[2] = -velocity[2], origin[2] = -origin[2];
    // A voice playing a DSP unit has no sound to take its distances from and uses 1 and 10000.
    float reference = sound ? sound->minDistance : 1.0f, furthest = sound ? sound->maxDistance : 10000.0f;
    if (mode & (MODE_ROLLOFF_LINEAR | MODE_ROLLOFF_TABLE)) {
        // The library must not attenuate again: one unit from the listener towards the place.
        float d[3] = {place[0] - origin[0], place[1] - origin[1], place[2] - origin[2]};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // With the listener at the origin, a place at (0, 0, -20) becomes (0, 0, -1). A place
        // exactly on the listener stays there, which avoids dividing by zero.
        for (int i = 0; i < 3; ++i) place[i] = origin[i] + (length > 0.0f ? d[i] / length : 0.0f);
        reference = furthest = 1.0f;
        // The distance gain that replaces the library's attenuation enters the volume here.
        setVolume(parent->volume);
    }
    // Row is the number of sources, column the source, and the entry is its share of the spread
    // angle. Zero entries stay at the sound's place, as do all sources when the row is empty.
    static const float spread[9][8] = {{},
                                       {},
                                       {-0.5f, 0.5f},
                                       {},
                                       {-0.5f, 0.5f, 0, 0},
                                       {},
                                       {-0.25f, 0.25f, 0, 0, -0.5f, 0.5f},
                                       {},
                                       {-0.17f, 0.17f, 0, 0, -0.5f, 0.5f, -0.33f, 0.33f}};
    float up[3] = {listener.up[0], listener.up[1], listener.up[2]};
    // The up vector must be mirrored like the positions, or the rotation axis would belong to the
    // other coordinate system.
    if (!(system->initFlags & INIT_FLIP_Z)) up[2] = -up[2];
    const float upLength = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    for (int i = 0; i < sourceCount; ++i) {
        float p[3] = {place[0], place[1], place[2]};
        const float factor = sourceCount <= 8 ? spread[sourceCount][i] : 0.0f;
        // An up vector of length zero gives no axis and would divide by zero, so the sources then
        // stay together.
        if (parent->spreadAngle != 0.0f && factor != 0.0f && upLength > 0.0f) {
            // Rodrigues' rotation about the axis through the listener along its up vector.
            const float angle = parent->spreadAngle * factor * -0.017453292f;
            const float k[3] = {up[0] / upLength, up[1] / upLength, up[2] / upLength};
            // The offset from the listener is rotated, not the absolute place, and the origin is
            // added back at the end.
            const float v[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
            const float c = std::cos(angle), s = std::sin(angle);
            const float dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
            const float cross[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2],
                                    k[0] * v[1] - k[1] * v[0]};
            for (int j = 0; j < 3; ++j) p[j] = origin[j] + v[j] * c + cross[j] * s + k[j] * dot * (1.0f - c);
        }
        const ALuint name = sources[i]->source;
        al->al.alSourcefv(name, AL_POSITION, p);
        al->al.alSourcefv(name, AL_VELOCITY, velocity);
        al->al.alSourcef(name, AL_REFERENCE_DISTANCE, reference);
        al->al.alSourcef(name, AL_MAX_DISTANCE, furthest);
    }
    return RESULT_OK;
}

Result ChannelOpenAL::set3DDistanceRange() {
    // A voice playing a DSP unit is refused, because the two distances come from the sound.
    if (!(mode & MODE_3D_SOUND) || !al || !sound) return RESULT_BAD_ARGUMENT;
    for (int i = 0; i < sourceCount; ++i) {
        al->al.alSourcef(sources[i]->source, AL_REFERENCE_DISTANCE, sound->minDistance);
        al->al.alSourcef(sources[i]->source, AL_MAX_DISTANCE, sound->maxDistance);
    }
    return RESULT_OK;
}

Result ChannelOpenAL::setPosition(unsigned newPosition, unsigned unit) {
    // A voice with an index above 0 accepts the call and changes nothing.
    if (inputIndex > 0) return RESULT_OK;
    if (unit != UNIT_MILLISECONDS && unit != UNIT_SAMPLES && unit != UNIT_PCM_BYTES) return RESULT_BAD_FORMAT;
    if (!sound && resampler) {
        unsigned samples = newPosition;
        if (unit == UNIT_PCM_BYTES) {
            const Result r = bytesToSamples(newPosition, &samples, resampler->channels, SAMPLEFORMAT_FLOAT32);
            if (r != RESULT_OK) return r;
        } else if (unit == UNIT_MILLISECONDS) {
            // At a rate of 48000, 500 ms becomes sample 24000. The clamp keeps the value inside
            // the unsigned range, outside which the conversion is undefined.
            samples = unsigned(
                std::clamp(double(resampler->defaultFrequency) * newPosition * 0.001, 0.0, 4294967295.0));
        }
        return resampler->setPosition(samples, true);
    }
    if (!sound || !waveTable) return RESULT_BAD_HANDLE;
    unsigned samples = newPosition;
    if (unit == UNIT_PCM_BYTES) {
        const Result r = bytesToSamples(newPosition, &samples, sound->channels, sound->format);
        if (r != RESULT_OK) return r;
    } else if (unit == UNIT_MILLISECONDS) {
        samples =
            unsigned(std::clamp(double(sound->defaultFrequency) * newPosition * 0.001, 0.0, 4294967295.0));
    }
    // The last position allowed, inclusive: a loop from 1000 with length 500 gives 1499. The sum
    // is made in 64 bits so that it cannot wrap.
    const uint64_t limit =
        (mode & MODE_NO_LOOP) ? uint64_t(sound->lengthPcm) - 1 : uint64_t(loopStart) + loopLength - 1;
    if (samples > limit) return RESULT_BAD_ARGUMENT;
    return waveTable->setPosition(samples, false);
}

Result ChannelOpenAL::getPosition(unsigned* out, unsigned unit) {
    if (!out) return RESULT_BAD_ARGUMENT;
    if (unit != UNIT_MILLISECONDS && unit != UNIT_SAMPLES && unit != UNIT_PCM_BYTES) return RESULT_BAD_FORMAT;
    if (!sound && resampler) {
        // A DSP voice keeps its stored position, in the resampler's rate and float frames.
        const float rate = resampler->defaultFrequency;
        if (unit == UNIT_SAMPLES) *out = position;
        // The multiplication and division run in double, and a rate of zero reports 0 instead of
        // dividing by it.
        if (unit == UNIT_MILLISECONDS) *out = rate > 0.0f ? unsigned(double(position) / rate * 1000.0) : 0;
        if (unit == UNIT_PCM_BYTES)
            return samplesToBytes(position, out, resampler->channels, SAMPLEFORMAT_FLOAT32);
        return RESULT_OK;
    }
    if (!sound || !waveTable) return RESULT_BAD_HANDLE;
    // Drops the fraction in the lower 32 bits and also refreshes the voice's stored position.
    position = unsigned(waveTable->position >> 32);
    return sound->fromSamples(position, unit, out);
}

Result ChannelOpenAL::isPlaying(bool* out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    // A voice that is allocated but not yet started counts as playing, although nothing is heard.
    if (voiceFlags & VOICE_ALLOCATED) {
        *out = true;
        return RESULT_OK;
    }
    if (resampler) {
        bool any = false;
        DSPI* input = nullptr;
        // One input that is not idle is enough, and the search stops at the first.
        for (int i = 0; !any && resampler->getInput(i, &input, nullptr, false) == RESULT_OK; ++i)
            any = !input->hasFlag(DSP_FLAG_IDLE);
        *out = any;
    } else {
        *out = sound && waveTable && !waveTable->hasFlag(DSP_FLAG_IDLE);
    }
    // Asking has a side effect: a voice found finished loses its playing mark here.
    if (!*out) voiceFlags &= ~(VOICE_ALLOCATED | VOICE_PLAYING);
    return RESULT_OK;
}

Result ChannelOpenAL::getSpectrum(float* out, int numValues, int channel, int window) {
    return spectrumOfHead(head, out, numValues, channel, window);
}

Result ChannelOpenAL::getWaveData(float* out, int count, int channel) {
    return waveDataOfHead(head, out, count, channel);
}

Result ChannelOpenAL::getDspHead(DSPI** out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = head;
    return RESULT_OK;
}

Result ChannelOpenAL::refill() {
    // A voice without sources or in pause skips the mix altogether, so its chain does not advance.
    if (sourceCount < 1 || sourceCount > 15 || (voiceFlags & VOICE_PAUSED) || !head) return RESULT_OK;
    const OpenALFunctions& f = al->al;
    const int n = sourceCount;
    // The first fill makes all the blocks of the queue; later ones only as many as have been
    // played.
    int k = al->blockCount;
    if (!firstFill) {
        for (int j = 0; j < n; ++j) {
            ALint processed = 0;
            f.alGetSourcei(sources[j]->source, AL_BUFFERS_PROCESSED, &processed);
            // The slowest source decides: if one has finished 3 blocks and another 2, both get 2,
            // so each source's queue holds the same stretch of sound.
            k = std::min(k, int(processed));
        }
    }
    const unsigned blockLength = unsigned(al->blockLength);
    for (int b = 0; b < k; ++b) {
        float* data = nullptr;
        unsigned length = blockLength;
        int channels = n;
        // The mixer's selection is put back after the read, so mixing this voice on the side
        // leaves it unchanged.
        const int select = system->mixSelect;
        Result r = head->readBlock(floatBlock, &data, &length, n, &channels, ModeFor(n));
        system->mixSelect = select;
        head->resetExecuted();
        if (r != RESULT_OK) return r;
        // Silence is queued as zeros and not skipped, because a source that runs out of buffers
        // stops.
        const bool silent = !data || head->hasFlag(DSP_FLAG_PRODUCED_NOTHING) || channels <= 0;
        for (int j = 0; j < n; ++j) {
            // Clearing the whole block also covers the tail when the head delivers fewer samples
            // than asked.
            std::memset(pcmBlock, 0, blockLength * sizeof(int16_t));
            // The samples are interleaved: with 2 channels, source 1 reads data[1], data[3],
            // data[5] and so on. Sources beyond the delivered channels keep their zeros.
            if (!silent && j < channels &&
                (r = convertSamples(pcmBlock, data + j, SAMPLEFORMAT_INT16, SAMPLEFORMAT_FLOAT32,
                                    std::min(length, blockLength), 1, channels, 1.0f)) != RESULT_OK)
                return r;
            // On the first fill nothing is queued yet, so the buffers come from the source's own
            // list; later the oldest played buffer is taken off, refilled and put back at the end.
            ALuint buffer = 0;
            if (firstFill)
                buffer = sources[j]->buffers[b];
            else
                f.alSourceUnqueueBuffers(sources[j]->source, 1, &buffer);
            f.alBufferData(buffer, AL_MONO16, pcmBlock, ALsizei(2 * blockLength), OPENAL_RATE);
            f.alSourceQueueBuffers(sources[j]->source, 1, &buffer);
        }
    }
    // True on the first fill and again when the whole queue has run dry, at which point the
    // sources have stopped by themselves. In other cases they are still playing, and play would
    // restart them.
    if (k == al->blockCount) {
        // Every source starts together, so that the channels stay in step.
        ALuint names[OPENAL_VOICE_MAX_SOURCES];
        for (int j = 0; j < n; ++j) names[j] = sources[j]->source;
        f.alSourcePlayv(n, names);
    }
    firstFill = false;
    return RESULT_OK;
}

} // namespace Smx
