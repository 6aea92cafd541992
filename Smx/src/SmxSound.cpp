/*
 * Keeps a sound's playback defaults, 3D settings, mode and loop, and its ties to subsounds, codec,
 * group and system. Loop points are held in samples; setLoopRange and getLoopRange convert them
 * through toSamples and fromSamples, which rest on the default frequency, channels and format.
 * Mode changes pass through applyModeRules, which leaves one bit set in each exclusive group it
 * touches. release takes the sound apart in a fixed order, and forgetSystem marks a sound and its
 * subsounds so that a later release is refused.
 */
#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxOpenThread.h"

#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Smx {

namespace {

float ClampSetting(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Keeps the first of the given bits (in the order listed) and clears the others of the set.
unsigned FirstOf(unsigned mode, unsigned given, std::initializer_list<unsigned> bits) {
    // All the bits are cleared before one is put back, so the group comes out empty when none is
    // given; callers therefore check first or pass a default.
    for (unsigned b : bits) mode &= ~b;
    for (unsigned b : bits)
        if (given & b) return mode | b;
    return mode;
}

} // namespace

Result SoundI::setReadPosition(unsigned pcm) {
    readPosition = pcm;
    return RESULT_OK;
}

Result SoundI::getReadPosition(unsigned* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = readPosition;
    return RESULT_OK;
}

// Asked before anything is freed, both here and in SampleSoftware::release. The released flag
// catches a second release of a sound whose memory was kept.
Result SoundI::releasable() const {
    if (soundFlags & SOUNDFLAG_RELEASED) return RESULT_BAD_HANDLE;
    if (systemGone) {
        // Why refused: what release stops and leaves (channels, lists, the split scratch) went with the
        // system, so going on would touch freed memory.
        logError("sound \"%s\" released after its sound system was destroyed", name ? name.get() : "(null)");
        return RESULT_NOT_STARTED;
    }
    return RESULT_OK;
}

void SoundI::forgetSystem() {
    system = nullptr;
    // Tells a sound that lost its system from one that has a null system for another reason, which
    // release still accepts.
    systemGone = true;
    for (int i = 0; subSounds && i < subSoundCount; ++i)
        if (subSounds[i]) subSounds[i]->forgetSystem();
}

Result SoundI::release(bool freeMemory) {
    asyncForget(this); // out of the open queue, after an open of it in progress
    if (const Result refused = releasable(); refused != RESULT_OK) return refused;
    // Set early, so that another release of this sound from here on ends in releasable.
    soundFlags |= SOUNDFLAG_RELEASED;
    // Why: a channel still playing the sound would read it after it is freed.
    if (system) system->stopSound(this);
    while (markerHead && markerHead->next != markerTail) removeMarker(markerHead->next);
    // The two end nodes are not markers: the loop removes only what lies between them, and they
    // are freed once the list is empty.
    SMX_FREE(markerHead);
    SMX_FREE(markerTail);
    markerHead = markerTail = nullptr;
    for (int i = 0; subSounds && i < subSoundCount; ++i) {
        SoundI* sub = subSounds[i];
        if (!sub) continue;
        // Slot and parent link are cut before the subsound's release, which would otherwise call
        // setSubSoundAt on this sound while it walks the array.
        subSounds[i] = nullptr;
        if (sub->codec == codec) sub->codec = nullptr; // shared with this sound, released below
        sub->parent = nullptr;
        // A subsound with subSoundBlock set is taken apart, but its memory is not freed on its
        // own.
        sub->release(!sub->subSoundBlock);
    }
    SMX_FREE(subSounds);
    subSounds = nullptr;
    subSoundsSet = 0;
    // A subsound released by itself leaves its parent's array. The identity check spares a slot
    // that holds another sound by now.
    if (parent && parent->subSounds && subSoundIndex >= 0 && subSoundIndex < parent->subSoundCount &&
        parent->subSounds[subSoundIndex] == this)
        parent->setSubSoundAt(subSoundIndex, nullptr);
    // A codec shared with the parent is left for the parent to release.
    if (codec && (!parent || parent->codec != codec)) codec->release();
    codec = nullptr;
    SMX_FREE(playList);
    playList = nullptr;
    playListLength = 0;
    name.reset();
    groupLink.detach();
    soundGroup = nullptr;
    // Detaching changes the neighbours in the system's list, so it is done under the list's lock
    // when there is one.
    OsCrit* listLock = system ? system->soundListLock : nullptr;
    if (listLock) osCritEnter(listLock);
    systemLink.detach();
    if (listLock) osCritLeave(listLock);
    // Has to come last, as no member may be touched afterwards.
    if (freeMemory) memDelete(this, __FILE__, __LINE__);
    return RESULT_OK;
}

Result SoundI::getSystem(SystemI** out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = system;
    return RESULT_OK;
}

Result SoundI::lock(unsigned, unsigned, void**, void**, unsigned*, unsigned*) {
    return RESULT_UNSUPPORTED_OPERATION;
}

Result SoundI::unlock(void*, void*, unsigned, unsigned) {
    return RESULT_UNSUPPORTED_OPERATION;
}

Result SoundI::setPlaybackDefaults(float frequency, float volume, float pan, int priority) {
    // The frequency is stored unclamped; the time conversions give 0 samples or 0 ms when it is
    // not positive.
    defaultFrequency = frequency;
    defaultVolume = ClampSetting(volume, 0.0f, 1.0f);
    defaultPan = ClampSetting(pan, -1.0f, 1.0f);
    defaultPriority = std::clamp(priority, 0, 256);
    return RESULT_OK;
}

Result SoundI::getPlaybackDefaults(float* frequency, float* volume, float* pan, int* priority) const {
    if (frequency) *frequency = defaultFrequency;
    if (volume) *volume = defaultVolume;
    if (pan) *pan = defaultPan;
    if (priority) *priority = defaultPriority;
    return RESULT_OK;
}

Result SoundI::setRandomVariation(float frequency, float volume, float pan) {
    // A negative argument leaves its setting as it was, so one variation can be changed alone.
    if (frequency >= 0.0f) frequencyVariation = frequency;
    if (volume >= 0.0f) volumeVariation = volume;
    if (pan >= 0.0f) panVariation = pan;
    return RESULT_OK;
}

Result SoundI::getRandomVariation(float* frequency, float* volume, float* pan) const {
    if (!frequency || !volume || !pan) return RESULT_BAD_ARGUMENT;
    *frequency = frequencyVariation;
    *volume = volumeVariation;
    *pan = panVariation;
    return RESULT_OK;
}

Result SoundI::setDistanceRange(float min, float max) {
    // Written as a negated condition so that a NaN in either distance is refused as well.
    if (!(min >= 0.0f && min <= max)) return RESULT_BAD_ARGUMENT;
    minDistance = min;
    maxDistance = max;
    return RESULT_OK;
}

Result SoundI::getDistanceRange(float* min, float* max) const {
    if (!min || !max) return RESULT_BAD_ARGUMENT;
    *min = minDistance;
    *max = maxDistance;
    return RESULT_OK;
}

Result SoundI::setConeShape(float insideAngle, float outsideAngle, float outsideVolume) {
    coneInsideAngle = ClampSetting(insideAngle, 0.0f, 360.0f);
    coneOutsideAngle = ClampSetting(outsideAngle, 0.0f, 360.0f);
    coneOutsideVolume = ClampSetting(outsideVolume, 0.0f, 1.0f);
    return RESULT_OK;
}

Result SoundI::getConeShape(float* insideAngle, float* outsideAngle, float* outsideVolume) const {
    if (!insideAngle || !outsideAngle || !outsideVolume) return RESULT_BAD_ARGUMENT;
    *insideAngle = coneInsideAngle;
    *outsideAngle = coneOutsideAngle;
    *outsideVolume = coneOutsideVolume;
    return RESULT_OK;
}

Result SoundI::setRolloffCurve(const RolloffPoint* points, int count) {
    if (count < 0 || (count > 0 && !points)) return RESULT_BAD_ARGUMENT;
    for (int i = 1; i < count; ++i) {
        if (!(points[i].distance > points[i - 1].distance)) return RESULT_BAD_ARGUMENT;
        if (!(points[i].volume >= 0.0f && points[i].volume <= 1.0f)) return RESULT_BAD_ARGUMENT;
    }
    // Only the pointer is kept, so the caller's array must outlive its use here. A count of 0
    // removes the curve.
    rolloffPoints = points;
    rolloffPointCount = count;
    return RESULT_OK;
}

Result SoundI::getRolloffCurve(const RolloffPoint** points, int* count) const {
    if (!points || !count) return RESULT_BAD_ARGUMENT;
    *points = rolloffPoints;
    *count = rolloffPointCount;
    return RESULT_OK;
}

Result SoundI::getName(char* buffer, int length) const {
    if (!buffer) return RESULT_BAD_ARGUMENT;
    const int limit = std::min(length, SOUND_NAME_LENGTH);
    // With no room for even the terminator, nothing is written and the call still succeeds.
    if (limit <= 0) return RESULT_OK;
    const char* text = name ? name.get() : "(null)";
    // Why: a name that fills its whole buffer still ends inside the caller's limit.
    const size_t n = std::min(strnlen(text, size_t(SOUND_NAME_LENGTH)), size_t(limit - 1));
    // n leaves room for the terminator: "drums" with a length of 5 is copied as "drum".
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return RESULT_OK;
}

Result SoundI::toSamples(unsigned value, unsigned unit, unsigned* samples) const {
    switch (unit) {
    case UNIT_MILLISECONDS: {
        // At 44100 Hz, 500 ms gives 22050 samples. The result is capped at the largest 32-bit
        // value before the cast.
        const double v = double(value) * double(defaultFrequency) * 0.001;
        *samples = v > 0.0 ? unsigned(uint64_t(std::min(v, 4294967295.0))) : 0; // no frequency, no samples
        return RESULT_OK;
    }
    case UNIT_SAMPLES:
        *samples = value;
        return RESULT_OK;
    case UNIT_PCM_BYTES:
        return bytesToSamples(value, samples, channels, format);
    default:
        return RESULT_BAD_FORMAT;
    }
}

Result SoundI::fromSamples(unsigned samples, unsigned unit, unsigned* value) const {
    switch (unit) {
    case UNIT_MILLISECONDS:
        *value = defaultFrequency > 0.0f
                     ? unsigned(uint64_t(double(samples) * 1000.0 / double(defaultFrequency)))
                     : 0;
        return RESULT_OK;
    case UNIT_SAMPLES:
        *value = samples;
        return RESULT_OK;
    case UNIT_PCM_BYTES:
        return samplesToBytes(samples, value, channels, format);
    default:
        return RESULT_BAD_FORMAT;
    }
}

Result SoundI::getLength(unsigned* out, unsigned unit) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    // An unknown length is passed on as the marker value instead of being converted into a
    // meaningless time or size.
    const bool known = lengthPcm != SOUND_LENGTH_UNKNOWN;
    switch (unit) {
    case UNIT_LIST_ENTRY:
        *out = unsigned(playListLength);
        return RESULT_OK;
    case UNIT_SAMPLES:
        *out = lengthPcm;
        return RESULT_OK;
    case UNIT_MILLISECONDS:
        *out = known && defaultFrequency != 0.0f
                   ? unsigned(uint64_t(double(lengthPcm) * 1000.0 / defaultFrequency))
                   : SOUND_LENGTH_UNKNOWN;
        return RESULT_OK;
    case UNIT_PCM_BYTES:
        if (!known) {
            *out = SOUND_LENGTH_UNKNOWN;
            return RESULT_OK;
        }
        // Data kept compressed is measured as 16-bit PCM, two bytes per channel: 1000 stereo
        // samples count as 4000 bytes.
        if (mode & MODE_KEEP_COMPRESSED) {
            *out = lengthPcm * unsigned(channels) * 2;
            return RESULT_OK;
        }
        return samplesToBytes(lengthPcm, out, channels, format);
    default:
        // Other units (file bytes, play-list sums) are the codec's to answer.
        if (!codec) return RESULT_BAD_ARGUMENT;
        if (!codec->description.getLength) return RESULT_NO_PLUGIN_CALLBACK;
        return codec->description.getLength(&codec->state, out, unit);
    }
}

Result SoundI::getFormatInfo(int* kind, int* sampleFormat, int* channelCount, int* bits) const {
    if (!kind || !sampleFormat || !channelCount || !bits) return RESULT_BAD_ARGUMENT;
    *kind = soundKind;
    *sampleFormat = format;
    *channelCount = channels;
    return bitsFromFormat(format, bits);
}

Result SoundI::getSubSoundCount(int* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = subSoundCount;
    return RESULT_OK;
}

// The loop group changes only when bits names a loop mode. Position and roll-off are set on each
// call and fall back to world position and the table when bits names neither alternative. Where
// several of a group are given, the first listed wins: no loop beats ping-pong.
unsigned applyModeRules(unsigned mode, unsigned bits) {
    unsigned m = mode;
    if (bits & (MODE_NO_LOOP | MODE_LOOP_FORWARD | MODE_LOOP_PINGPONG))
        m = FirstOf(m, bits, {MODE_NO_LOOP, MODE_LOOP_FORWARD, MODE_LOOP_PINGPONG});
    m = FirstOf(m, bits & MODE_LISTENER_RELATIVE ? MODE_LISTENER_RELATIVE : MODE_WORLD_POSITION,
                {MODE_LISTENER_RELATIVE, MODE_WORLD_POSITION});
    const unsigned rolloff = bits & MODE_ROLLOFF_INVERSE
                                 ? MODE_ROLLOFF_INVERSE
                                 : (bits & MODE_ROLLOFF_LINEAR ? MODE_ROLLOFF_LINEAR : MODE_ROLLOFF_TABLE);
    m = FirstOf(m, rolloff, {MODE_ROLLOFF_INVERSE, MODE_ROLLOFF_LINEAR, MODE_ROLLOFF_TABLE});
    // These two flags are copied from bits as they are, so leaving one out clears it.
    return (m & ~(MODE_NO_OCCLUSION | MODE_VIRTUAL_HOLD)) | (bits & (MODE_NO_OCCLUSION | MODE_VIRTUAL_HOLD));
}

Result SoundI::setModeBits(unsigned bits) {
    // A stream given a looping mode no longer counts as ended.
    if (isStream() && (bits & (MODE_LOOP_FORWARD | MODE_LOOP_PINGPONG))) soundFlags &= ~SOUNDFLAG_ENDED;
    unsigned m = applyModeRules(mode, bits);
    // With device voices the choice between 2D and 3D stays as it is. Otherwise 2D wins when both
    // are given, and neither bit leaves the choice alone.
    if (!(mode & MODE_DEVICE_VOICES)) {
        if (bits & MODE_2D_SOUND)
            m = (m | MODE_2D_SOUND) & ~MODE_3D_SOUND;
        else if (bits & MODE_3D_SOUND)
            m = (m | MODE_3D_SOUND) & ~MODE_2D_SOUND;
    }
    mode = m;
    return RESULT_OK;
}

Result SoundI::getModeBits(unsigned* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = mode;
    return RESULT_OK;
}

Result SoundI::setLoopCount(int count) {
    // The call is virtual, so a software sample also renews its loop-end patch. Any count but 0,
    // negative ones included, selects the forward loop, even for a sound that was ping-pong.
    const Result r = setModeBits(count != 0 ? MODE_LOOP_FORWARD : MODE_NO_LOOP);
    if (r == RESULT_OK) loopCount = count;
    return r;
}

Result SoundI::getLoopCount(int* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = loopCount;
    return RESULT_OK;
}

Result SoundI::setLoopRange(unsigned start, unsigned startUnit, unsigned end, unsigned endUnit) {
    unsigned s = 0, e = 0;
    Result r = toSamples(start, startUnit, &s);
    if (r == RESULT_OK) r = toSamples(end, endUnit, &e);
    if (r != RESULT_OK) return r;
    // An empty sound has no sample to loop; its end would wrap to the largest length.
    if (lengthPcm == 0) return RESULT_BAD_ARGUMENT;
    // A start past the end falls back to 0, and an end of 0 or past the sound means the last
    // sample. For 1000 samples, the range 0 to 0 becomes 0 to 999.
    if (s >= lengthPcm) s = 0;
    if (e >= lengthPcm || e == 0) e = lengthPcm - 1;
    // Also refuses a loop of a single sample.
    if (s >= e) return RESULT_BAD_ARGUMENT;
    loopStart = s;
    // The end is inclusive: 100 to 199 makes a length of 100.
    loopLength = e - s + 1;
    return RESULT_OK;
}

Result SoundI::getLoopRange(unsigned* start, unsigned startUnit, unsigned* end, unsigned endUnit) const {
    if (!start || !end) return RESULT_BAD_ARGUMENT;
    unsigned s = 0, e = 0;
    Result r = fromSamples(loopStart, startUnit, &s);
    // Gives back the inclusive end: start 100 and length 100 yield 199. Working in locals leaves
    // both outputs untouched when a unit is refused.
    if (r == RESULT_OK) r = fromSamples(loopStart + loopLength - 1, endUnit, &e);
    if (r != RESULT_OK) return r;
    *start = s;
    *end = e;
    return RESULT_OK;
}

Result SoundI::setUserData(void* value) {
    userData = value;
    return RESULT_OK;
}

Result SoundI::getUserData(void** out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = userData;
    return RESULT_OK;
}

} // namespace Smx
