// SmxOutputDSoundVoice.cpp: the DirectSound voice and the DirectSound sample's buffer access.
#include "Smx/src/SmxOutputDSoundVoice.h"

#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxOpenThread.h"
#include "Smx/src/SmxSystem.h"

#include <cmath>

namespace Smx {

namespace {

// Plays samples through DirectSound buffers: a voice borrows the sample's own buffer when the
// sample is single-instance and otherwise plays a duplicate it owns. allocForSound has to run
// first, since it chooses the buffer, its 3D view and the frequency limits that the other methods
// rely on; stopVoice gives them up again. Volume, pitch and 3D values come from the voice's parent
// and are converted to DirectSound's units on the way. ChannelReal keeps the shared voice state,
// so several overrides finish by calling it. The sample half owns the original buffer and handles
// locking, lost buffers and the 8-bit sign change.
constexpr unsigned ROLLOFF_OWN = MODE_ROLLOFF_LINEAR | MODE_ROLLOFF_TABLE;
constexpr unsigned UNIT_MS = UNIT_MILLISECONDS, UNIT_BYTES = UNIT_PCM_BYTES;
constexpr uint32_t DS3DMODE_NORMAL = 0, DS3DMODE_HEADRELATIVE = 1;

// Turns a linear gain into hundredths of a decibel: 0.5 gives 2000 * log10(0.5), cut to -602. The
// two limits keep the result within -10000 to 0, even for gains of zero or above 1.
int ConeVolume(float v) {
    if (v < 0.00001f) return -10000;
    if (v > 0.9999f) return 0;
    return int(2000.0f * std::log10(v));
}

} // namespace

// Same scale as ConeVolume, but the caller chooses the value for exact silence. Other tiny gains
// are raised to 0.00001, which keeps the logarithm finite and ends at about -10000.
int dsoundMillibels(float gain, int silentMb) {
    if (gain == 1.0f) return 0;
    if (gain == 0.0f) return silentMb;
    return int(2000.0f * std::log10(std::max(gain, 0.00001f)));
}

// Maps pan from -1..1 to 0..1 and attenuates the side opposite the pan, a negative result lowering
// the right channel. A pan of -0.5 gives p = 0.25 and -602, 0.5 gives 602, the centre 0, and the
// ends about -10000 and 10000.
int dsoundPanMillibels(float pan) {
    const float p = (pan + 1.0f) * 0.5f;
    const float value = p < 0.5f ? 2000.0f * std::log10(std::max(2.0f * p, 0.00001f))
                                 : -2000.0f * std::log10(std::max(2.0f * (1.0f - p), 0.00001f));
    return int(value);
}

// The voice starts with the software frequency range; allocForSound replaces it for a hardware
// sample. Without an output ds stays null, which the methods that need it test for.
Result ChannelDSound::init(int newIndex, SystemI* newSystem, void* newOutput, DSPI* groupUnit) {
    const Result result = ChannelReal::init(newIndex, newSystem, newOutput, groupUnit);
    buffer = nullptr;
    buffer3D = nullptr;
    ds = newOutput ? &dsoundOf(static_cast<Output*>(newOutput)) : nullptr;
    minFrequency = DSOUND_SOFTWARE_MIN_RATE;
    maxFrequency = DSOUND_SOFTWARE_MAX_RATE;
    return result;
}

// The location comes from the sample's mode but looping from the voice's own, hence this->mode
// beside the local of the same name. A looping voice with loopsLeft at 0 plays to the end once.
unsigned ChannelDSound::playFlags() const {
    const unsigned mode = sound ? sound->mode : 0;
    unsigned flags = dsoundPlayLocation(mode, software);
    if ((this->mode & (MODE_LOOP_FORWARD | MODE_LOOP_PINGPONG)) && loopsLeft != 0)
        flags |= PLAT_DSBPLAY_LOOPING;
    return flags;
}

// A voice still waiting to start or paused takes 3D changes at once, so it is in place when it is
// first heard. For a running voice they are deferred, and commitPending records that a commit is
// due. Callers must have checked ds.
uint32_t ChannelDSound::apply3D() const {
    if (voiceFlags & (VOICE_ALLOCATED | VOICE_PAUSED)) return 0;
    ds->commitPending = true;
    return PLAT_DS3D_DEFERRED;
}

Result ChannelDSound::allocForSound() {
    SampleDSound* s = static_cast<SampleDSound*>(sound);
    if (!s || !s->buffer) return RESULT_BAD_ARGUMENT;
    if (!ds) return RESULT_NOT_STARTED;
    const bool single = s->mode & MODE_SINGLE_INSTANCE;
    // Must come before ownsBuffers changes, because it reads the old value to decide whether the
    // old buffers are this voice's to release.
    releaseBuffers(); // what an earlier sound left
    ownsBuffers = !single;
    if (single)
        buffer = s->buffer;
    else if (ds->directSound->DuplicateSoundBuffer(s->buffer, &buffer) != PLAT_DS_OK) {
        buffer = nullptr;
        logError("DirectSound voice %d: no duplicate buffer", index);
        return RESULT_DEVICE_CALL_FAILED;
    }
    software = s->software;
    if (!software) {
        minFrequency = ds->minHardwareRate;
        maxFrequency = ds->maxHardwareRate;
    }
    Output* out = static_cast<Output*>(output);
    // Success here leaves buffer3D null, and that is how the other methods recognise a voice
    // without 3D.
    if (!out->channelPool3D || !(s->mode & MODE_3D_SOUND)) return RESULT_OK;
    if (single)
        buffer3D = s->buffer3D;
    else {
        void* view = nullptr;
        // The query adds a reference, which releaseBuffers gives back; a single-instance sample's
        // view is only borrowed.
        if (buffer->QueryInterface(PLAT_IID_DS3DBUFFER, &view) != PLAT_DS_OK)
            return RESULT_DEVICE_CALL_FAILED;
        buffer3D = static_cast<CPlatDs3DBuffer*>(view);
    }
    if (!buffer3D || !parent) return RESULT_OK;
    // Reads the current parameters first, so that position and velocity, which are not set here,
    // go back unchanged. DirectSound requires the size to be filled in before the call.
    PlatDs3DBuffer p = {};
    p.size = 64;
    if (buffer3D->GetAllParameters(&p) != PLAT_DS_OK) return RESULT_DEVICE_CALL_FAILED;
    const bool flip = system && (system->initFlags & INIT_FLIP_Z);
    p.insideConeAngle = uint32_t(parent->coneInsideAngle);
    p.outsideConeAngle = uint32_t(parent->coneOutsideAngle);
    p.coneOutsideVolume = ConeVolume(parent->coneOutsideVolume);
    p.minDistance = parent->minDistance;
    p.maxDistance = parent->maxDistance;
    p.coneOrientation = {parent->coneOrientation[0], parent->coneOrientation[1],
                         flip ? -parent->coneOrientation[2] : parent->coneOrientation[2]};
    p.mode = (s->mode & MODE_LISTENER_RELATIVE) ? DS3DMODE_HEADRELATIVE : DS3DMODE_NORMAL;
    // Applied immediately, since the voice has not been started yet.
    return buffer3D->SetAllParameters(p, 0) == PLAT_DS_OK ? RESULT_OK : RESULT_DEVICE_CALL_FAILED;
}

// A paused voice reports success without playing; setPaused(false) starts it later.
Result ChannelDSound::start() {
    if (!sound || !buffer) return RESULT_BAD_ARGUMENT;
    if (!ds) return RESULT_NOT_STARTED;
    if (voiceFlags & VOICE_PAUSED) return RESULT_OK;
    return buffer->Play(0, 0, playFlags()) == PLAT_DS_OK ? RESULT_OK : RESULT_DEVICE_CALL_FAILED;
}

// The property set is the voice's own reference in either case. Borrowed buffers are only
// forgotten, because SampleDSound::release releases them, and a release here as well would drop a
// reference the voice never took.
void ChannelDSound::releaseBuffers() {
    if (propertySet) propertySet->Release();
    propertySet = nullptr;
    if (ownsBuffers) {
        if (buffer3D) buffer3D->Release();
        if (buffer) buffer->Release();
    }
    buffer3D = nullptr;
    buffer = nullptr;
    ownsBuffers = false;
}

Result ChannelDSound::stopVoice(bool a, bool reset) {
    // Dropping a borrowed buffer does not silence it, so it is stopped explicitly. Rewinding
    // matters for the same reason: the next voice to use that buffer would otherwise begin where
    // this one ended.
    if (buffer) {
        buffer->Stop();
        buffer->SetCurrentPosition(0);
    }
    releaseBuffers();
    // Why the base too: it keeps the pool's in-use count, which a stopped voice must give back.
    return ChannelReal::stopVoice(a, reset);
}

// Stop keeps the play position, so resuming continues from there. The base is told of a resume
// only after Play succeeded, so a failure leaves its state as it was. A voice that was not paused
// is not played again.
Result ChannelDSound::setPaused(bool paused) {
    if (!buffer || !sound) return RESULT_BAD_ARGUMENT;
    if (!ds) return RESULT_NOT_STARTED;
    if (paused) {
        buffer->Stop();
        return ChannelReal::setPaused(true);
    }
    if (voiceFlags & VOICE_PAUSED) {
        const PlatHresult hr = buffer->Play(0, 0, playFlags());
        if (hr == PLAT_E_OUTOFMEMORY) return RESULT_OUT_OF_MEMORY;
        if (hr != PLAT_DS_OK) return RESULT_DEVICE_CALL_FAILED;
    }
    return ChannelReal::setPaused(false);
}

// Multiplies all gains in linear scale and converts once at the end: a volume of 0.5 in a group at
// 0.5, with the rest at 1, is 0.25 and becomes -1204.
Result ChannelDSound::setVolume(float volume) {
    if (!buffer) return RESULT_OK;
    float v = volume;
    const VoiceParent* p = parent;
    if (p) {
        // Direct and occlusion gains go into the volume only when no EAX generation is set up.
        if (ds && ds->eaxLevel == DSOUND_EAX_NONE) v *= p->groupDirectGain * p->occlusionGain;
        v *= p->groupVolume;
        if (mode & MODE_3D_SOUND) {
            // For these rolloff modes set3DAttributes holds the source at a fixed distance from
            // the listener, so the loss over distance has to come from here.
            if (mode & ROLLOFF_OWN) v *= p->distanceGain;
            v *= p->coneGain;
        }
    }
    if (sound && sound->soundGroup) v *= sound->soundGroup->volume;
    if (p) v *= p->fadeVolume;
    const int silent = sound && sound->format == SAMPLEFORMAT_FLOAT32 ? -8000 : -10000;
    buffer->SetVolume(dsoundMillibels(v, silent)); // a refused volume leaves the previous one playing
    return RESULT_OK;
}

// The group's pitch scales the rate: 44100 Hz at a pitch of 1.5 is sent as 66150. Fractions of a
// hertz are dropped.
Result ChannelDSound::setFrequency(float hz) {
    if (!ds) return RESULT_BAD_ARGUMENT;
    if (!buffer) return RESULT_OK;
    const float pitch = parent ? parent->groupPitch : 1.0f;
    return buffer->SetFrequency(uint32_t(int(hz * pitch))) == PLAT_DS_OK ? RESULT_OK
                                                                         : RESULT_DEVICE_CALL_FAILED;
}

Result ChannelDSound::setPan(float pan, float) {
    // A 3D buffer gets its left-right balance from its position, so a pan is refused.
    if (buffer3D) return RESULT_BAD_FORMAT;
    if (!buffer) return RESULT_OK;
    buffer->SetPan(dsoundPanMillibels(pan));
    return RESULT_OK;
}

// Milliseconds become samples and then bytes, the only unit DirectSound takes: 500 ms at 44100 Hz
// is 22050 samples, or 88200 bytes in 16-bit stereo. Byte positions are passed on as given.
Result ChannelDSound::setPosition(unsigned newPosition, unsigned unit) {
    if (unit != UNIT_MS && unit != UNIT_SAMPLES && unit != UNIT_BYTES) return RESULT_BAD_FORMAT;
    if (!buffer || !sound) return RESULT_BAD_ARGUMENT;
    unsigned bytes = newPosition;
    if (unit != UNIT_BYTES) {
        unsigned samples = newPosition;
        if (unit == UNIT_MS) samples = unsigned(double(newPosition) * sound->defaultFrequency * 0.001);
        const Result result = samplesToBytes(samples, &bytes, sound->channels, sound->format);
        if (result != RESULT_OK) return result;
    }
    return buffer->SetCurrentPosition(bytes) == PLAT_DS_OK ? RESULT_OK : RESULT_DEVICE_CALL_FAILED;
}

Result ChannelDSound::getPosition(unsigned* out, unsigned unit) {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = 0;
    if (unit != UNIT_MS && unit != UNIT_SAMPLES && unit != UNIT_BYTES) return RESULT_BAD_FORMAT;
    if (!buffer || !sound) return RESULT_BAD_ARGUMENT;
    bool playing = false;
    // Called for its side effect: it clears the flags of a voice that has ended. The answer itself
    // is not used.
    isPlaying(&playing);
    uint32_t play = 0;
    if (buffer->GetCurrentPosition(&play, nullptr) != PLAT_DS_OK) return RESULT_DEVICE_CALL_FAILED;
    if (unit == UNIT_BYTES) {
        *out = play;
        return RESULT_OK;
    }
    unsigned samples = 0;
    const Result result = bytesToSamples(play, &samples, sound->channels, sound->format);
    if (result != RESULT_OK) return result;
    *out = unit == UNIT_SAMPLES ? samples : unsigned(double(samples) / sound->defaultFrequency * 1000.0);
    return RESULT_OK;
}

Result ChannelDSound::set3DAttributes() {
    if (!buffer3D) return RESULT_OK;
    if (!ds || !parent || !system) return RESULT_BAD_ARGUMENT;
    PlatDs3DBuffer p = {};
    p.size = 64;
    if (buffer3D->GetAllParameters(&p) != PLAT_DS_OK) return RESULT_DEVICE_CALL_FAILED;
    const bool flip = system->initFlags & INIT_FLIP_Z;
    const Listener& l = system->listeners[0];
    // Unless there is exactly one listener, the voice is put straight ahead at its distance and
    // without motion, since a single DirectSound listener cannot stand for several.
    float pos[3] = {0, 0, parent->distance}, vel[3] = {0, 0, 0};
    if (system->listenerCount == 1) {
        const float level = parent->dopplerLevel;
        for (int i = 0; i < 3; ++i) {
            pos[i] = parent->position[i];
            // Scales the motion relative to the listener. At level 0 the source moves with the
            // listener and there is no Doppler shift; at 0.5, a source at 10 and a listener at
            // rest give 5.
            vel[i] = level == 1.0f ? parent->velocity[i]
                                   : (1.0f - level) * l.velocity[i] + level * parent->velocity[i];
        }
        if (flip) {
            pos[2] = -pos[2];
            vel[2] = -vel[2];
        }
    }
    if (mode & ROLLOFF_OWN) {
        p.minDistance = p.maxDistance = 1.0f;
        // Keeps only the direction to the source. With the listener at the origin and a
        // distanceFactor of 1, a source at (0, 0, 10) is sent as (0, 0, 1). A source exactly at
        // the listener stays there instead of dividing by zero.
        float d[3] = {pos[0] - l.position[0], pos[1] - l.position[1], pos[2] - l.position[2]};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int i = 0; i < 3; ++i)
            pos[i] = l.position[i] + (length > 0.0f ? d[i] / length : 0.0f) * system->distanceFactor;
        // The distance gain changes as the source moves, so the volume is sent again with each
        // update.
        setVolume(parent->volume);
    } else {
        p.minDistance = parent->minDistance;
        p.maxDistance = parent->maxDistance;
        // A cone narrower than a full circle makes the gain depend on direction, so the volume
        // must follow; with both angles at 360 it need not.
        if (parent->coneInsideAngle < 360.0f || parent->coneOutsideAngle < 360.0f) setVolume(parent->volume);
    }
    p.position = {pos[0], pos[1], pos[2]};
    p.velocity = {vel[0], vel[1], vel[2]};
    return buffer3D->SetAllParameters(p, apply3D()) == PLAT_DS_OK ? RESULT_OK : RESULT_DEVICE_CALL_FAILED;
}

Result ChannelDSound::set3DDistanceRange() {
    if (!buffer3D || !ds || !parent) return RESULT_BAD_ARGUMENT;
    // Nothing to send, because set3DAttributes fixes both distances at 1 for these modes.
    if (mode & ROLLOFF_OWN) return RESULT_OK;
    const uint32_t apply = apply3D();
    if (buffer3D->SetMinDistance(parent->minDistance, apply) != PLAT_DS_OK ||
        buffer3D->SetMaxDistance(parent->maxDistance, apply) != PLAT_DS_OK)
        return RESULT_DEVICE_CALL_FAILED;
    return RESULT_OK;
}

// A voice that is allocated but not started, or paused, counts as playing although its buffer is
// silent; otherwise it would look finished. Once the buffer has stopped, the query also clears the
// voice's flags, so it changes state as well as reporting it.
Result ChannelDSound::isPlaying(bool* out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    if (voiceFlags & (VOICE_ALLOCATED | VOICE_PAUSED)) {
        *out = true;
        return RESULT_OK;
    }
    bool playing = false;
    if (buffer) {
        uint32_t status = 0;
        if (buffer->GetStatus(&status) != PLAT_DS_OK) return RESULT_DEVICE_CALL_FAILED;
        playing = status & PLAT_DSBSTATUS_PLAYING;
    }
    if (!playing) voiceFlags &= ~(VOICE_ALLOCATED | VOICE_PLAYING);
    *out = playing;
    return RESULT_OK;
}

Result ChannelDSound::setModeBits(unsigned bits) {
    // The base goes first, because the mode is read below to choose between listener-relative and
    // world positions.
    Result result = ChannelReal::setModeBits(bits);
    if (result != RESULT_OK || !buffer3D) return result;
    if (!ds) return RESULT_BAD_ARGUMENT;
    const uint32_t m = (mode & MODE_LISTENER_RELATIVE) ? DS3DMODE_HEADRELATIVE : DS3DMODE_NORMAL;
    return buffer3D->SetMode(m, apply3D()) == PLAT_DS_OK ? RESULT_OK : RESULT_DEVICE_CALL_FAILED;
}

// The sample.

Result SampleDSound::release(bool freeMemory) {
    asyncForget(this); // a background open of it in progress ends first
    if (const Result refused = releasable(); refused != RESULT_OK) return refused;
    if (!system) return RESULT_NOT_STARTED; // the buffers stay, as the refusal says
    // Must precede Sample::release, as the accounting still needs the sample's output and length.
    // Voices of a single-instance sample hold these same pointers without references of their own,
    // so they must have let go by now.
    if (buffer) {
        buffer->Release();
        if (output) dsoundOf(output).sampleMemory -= int(lengthBytes);
    }
    if (buffer3D) buffer3D->Release();
    buffer = nullptr;
    buffer3D = nullptr;
    return Sample::release(freeMemory);
}

Result SampleDSound::lockBuffer(unsigned offset, unsigned length, void** region1, void** region2,
                                unsigned* length1, unsigned* length2) {
    if (!buffer || !region1 || !region2 || !length1 || !length2) return RESULT_BAD_ARGUMENT;
    *region1 = *region2 = nullptr;
    *length1 = *length2 = 0;
    uint32_t l1 = 0, l2 = 0;
    const PlatHresult hr = buffer->Lock(offset, length, region1, &l1, region2, &l2, 0);
    if (hr == PLAT_E_INVALIDARG) return RESULT_BAD_ARGUMENT;
    if (hr == PLAT_DSERR_BUFFERLOST) {
        // Why the regions stay empty: the lock never happened, so the caller must write nothing.
        *region1 = *region2 = nullptr;
        buffer->Restore();
        // Looping follows the sample's mode here, as no voice and no remaining loop count is known
        // at this point.
        const unsigned loop = (mode & (MODE_LOOP_FORWARD | MODE_LOOP_PINGPONG)) ? PLAT_DSBPLAY_LOOPING : 0;
        buffer->Play(0, 0, dsoundPlayLocation(mode, software) | loop);
        logError("DirectSound sample: buffer lost, restored and played again");
        return RESULT_OK;
    }
    if (hr != PLAT_DS_OK) return RESULT_DEVICE_CALL_FAILED;
    *length1 = l1;
    *length2 = l2;
    return RESULT_OK;
}

// Samples are signed in memory, while DirectSound's 8-bit data is unsigned around 128. Subtracting
// 128 in a byte wraps as needed: -128 becomes 0, 0 becomes 128 and 127 becomes 255. It has to
// happen before Unlock, after which the regions may no longer be written. A null region is
// skipped.
Result SampleDSound::unlockBuffer(void* region1, void* region2, unsigned length1, unsigned length2) {
    if (!buffer) return RESULT_BAD_ARGUMENT;
    if (format == SAMPLEFORMAT_INT8) {
        for (unsigned i = 0; region1 && i < length1; ++i) static_cast<uint8_t*>(region1)[i] -= 128;
        for (unsigned i = 0; region2 && i < length2; ++i) static_cast<uint8_t*>(region2)[i] -= 128;
    }
    return buffer->Unlock(region1, length1, region2, length2) == PLAT_DS_OK ? RESULT_OK
                                                                            : RESULT_DEVICE_CALL_FAILED;
}

} // namespace Smx
