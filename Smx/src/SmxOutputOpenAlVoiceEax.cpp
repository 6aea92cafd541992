// SmxOutputOpenAlVoiceEax.cpp: an OpenAL voice's reverb mix, speaker placement and occlusion through the
// EAX properties of its sources, for the extension level the output found.
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxOutputDSoundEax.h"
#include "Smx/src/SmxOutputOpenAlVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Smx {

namespace {

constexpr ALuint ID_SOURCE_ALL = 1, ID_FLAGS = 22, ID_ACTIVE_SLOTS = 27, ID_SPEAKER_LEVELS = 29;
// Indexed in step with the FX slot GUID tables: bit i of a record's flags selects slot i. Bit 0x20
// has the same value as FLAG_SPEAKERS_3D, so device flags must be masked before slot bits are
// added to them.
constexpr unsigned SLOT_BITS[4] = {0x08, 0x10, 0x20, 0x40};
constexpr unsigned PASSED_FLAGS = 0x7;      // the record's flags the device takes
constexpr uint32_t FLAG_SPEAKERS_3D = 0x20; // the fifth extension pans the source itself
constexpr unsigned EAX5_ALL_BYTES = 76;
constexpr int32_t LEVEL_OFF = -10000;
const EaxGuid NULL_GUID = {};

// Converts linear gain to hundredths of a decibel: 1.0 gives 0 and 0.5 gives -602. The floor of
// 0.00001 keeps zero or negative gain out of the logarithm and ends at -10000, the value of
// LEVEL_OFF.
int Millibels(float gain) {
    return int(2000.0f * std::log10(std::max(gain, 0.00001f)));
}

bool SameGuid(const EaxGuid& a, const EaxGuid& b) {
    return memcmp(&a, &b, sizeof(a)) == 0;
}

// The variant's own property set for a source's reverb mix.
const EaxGuid& SourceSet(int eaxLevel) {
    // Level numbers run against the extension numbers: 1 is the fifth extension and 4 the second,
    // so "level <= 2" below means the extensions with FX slots.
    return eaxLevel == 1   ? EAX5_SOURCE
           : eaxLevel == 2 ? EAX4_SOURCE_AL
           : eaxLevel == 3 ? EAX3_BUFFER_AL
                           : EAX2_BUFFER_AL;
}

// The record's 17 values with the given flags, and for the fifth extension the trailing 1.0.
void AllBlock(const ChannelReverbProperties& p, unsigned flags, bool fifth, uint8_t* block) {
    // Works on a copy, so the caller's record keeps its own flags. For the fifth extension the
    // block needs room for four bytes beyond EAX3_VOICE_BYTES.
    ChannelReverbProperties sent = p;
    sent.flags = flags;
    eax3VoiceBlock(sent, block);
    if (fifth) {
        const float one = 1.0f;
        memcpy(block + EAX3_VOICE_BYTES, &one, 4);
    }
}

} // namespace

// One property call on one source, with the library's error state after it.
static bool EaxCall(OutputOpenAL& o, bool set, const EaxGuid& guid, ALuint id, ALuint source, void* value,
                    ALuint bytes) {
    const ALenum e =
        set ? o.eaxSet(&guid, id, source, value, bytes) : o.eaxGet(&guid, id, source, value, bytes);
    // alGetError also clears the stored error, so it is called even when the property call has
    // already failed; otherwise the error would be blamed on the next call.
    const ALenum after = o.al.alGetError();
    return e == AL_NO_ERROR && after == AL_NO_ERROR;
}

Result ChannelOpenAL::resetReverbMix() {
    // Having no extension is not an error here, unlike in setReverbMix, because there is simply
    // nothing to reset.
    if (!al || al->eaxLevel < 1 || al->eaxLevel > 4) return RESULT_OK;
    const int level = al->eaxLevel;
    const EaxGuid& set = SourceSet(level);
    ChannelReverbProperties p = {};
    p.occlusionLFRatio = 0.25f;
    p.airAbsorptionFactor = 0.0f;
    uint8_t all[EAX5_ALL_BYTES] = {};
    ALuint allBytes = EAX3_VOICE_BYTES;
    if (level == 4) {
        p.occlusionRoomRatio = 0.5f;
        p.airAbsorptionFactor = 1.0f;
        p.flags = 7;
        eax2VoiceBlock(p, all);
        allBytes = EAX2_VOICE_BYTES;
    } else {
        p.occlusionRoomRatio = 1.5f;
        p.occlusionDirectRatio = 1.0f;
        p.exclusionLFRatio = 1.0f;
        p.dopplerFactor = level == 3 ? 0.0f : 1.0f;
        p.airAbsorptionFactor = level == 3 ? 1.0f : 0.0f;
        AllBlock(p, level == 1 ? 0x17 : 7, level == 1, all);
        if (level == 1) allBytes = EAX5_ALL_BYTES;
    }
    // Only the first slot starts active. A GUID takes 16 bytes, so the fifth extension receives
    // all four entries (64 bytes) and the fourth only the first two (32).
    EaxGuid slots[4] = {level == 1 ? EAX5_FXSLOTS[0] : EAX4_FXSLOTS[0], NULL_GUID, NULL_GUID, NULL_GUID};
    const ALuint slotBytes = level == 1 ? 64 : 32;
    int32_t speakers[16];
    static const int32_t ids[8] = {1, 2, 3, 4, 5, 7, 8, 9};
    // Builds id and level pairs that silence each listed speaker id; 6 is not in the list. The 16
    // integers make the 64 bytes sent below.
    for (int i = 0; i < 8; ++i) speakers[2 * i] = ids[i], speakers[2 * i + 1] = LEVEL_OFF;
    for (int i = 0; i < sourceCount; ++i) {
        const ALuint s = sources[i]->source;
        bool ok = true;
        if (level == 1) ok = EaxCall(*al, true, set, ID_SPEAKER_LEVELS, s, speakers, sizeof(speakers));
        if (ok && level <= 2) ok = EaxCall(*al, true, set, ID_ACTIVE_SLOTS, s, slots, slotBytes);
        if (ok) ok = EaxCall(*al, true, set, ID_SOURCE_ALL, s, all, allBytes);
        // Stops at the first refusal, so sources earlier in the list keep the new mix while later
        // ones keep their old one.
        if (!ok) {
            logError("ChannelOpenAL::resetReverbMix: the library refused voice %d's reverb mix", index);
            return RESULT_DEVICE_CALL_FAILED;
        }
    }
    return RESULT_OK;
}

Result ChannelOpenAL::setReverbMix(const ChannelReverbProperties* properties) {
    if (!al) return RESULT_NOT_STARTED;
    const int level = al->eaxLevel;
    // Checked before the null test, so without an extension a null record still gets the code that
    // says the mix is unsupported.
    if (level < 1 || level > 4) return (mode & MODE_2D_SOUND) ? RESULT_NOT_3D : RESULT_NO_PLUGIN_CALLBACK;
    if (!properties) return RESULT_BAD_ARGUMENT;
    if (sourceCount == 0) return RESULT_OK;
    const EaxGuid& set = SourceSet(level);
    uint8_t all[EAX5_ALL_BYTES] = {};
    // These two levels have no FX slots, so the record goes out as one block and its slot bits are
    // not examined.
    if (level >= 3) {
        if (level == 4)
            eax2VoiceBlock(*properties, all);
        else
            eax3VoiceBlock(*properties, all);
        const ALuint bytes = level == 4 ? EAX2_VOICE_BYTES : EAX3_VOICE_BYTES;
        for (int i = 0; i < sourceCount; ++i)
            if (!EaxCall(*al, true, set, ID_SOURCE_ALL, sources[i]->source, all, bytes)) {
                logError("ChannelOpenAL::setReverbMix: the library refused voice %d's reverb mix", index);
                return RESULT_DEVICE_CALL_FAILED;
            }
        return RESULT_OK;
    }
    // With the fourth extension only three slots are looked at, so bit 0x40 is ignored there.
    const int slotCount = level == 1 ? 4 : 3;
    const EaxGuid* slotGuids = level == 1 ? EAX5_FXSLOTS : EAX4_FXSLOTS;
    EaxGuid active[4] = {NULL_GUID, NULL_GUID, NULL_GUID, NULL_GUID};
    int n = 0;
    for (int i = 0; i < slotCount; ++i) {
        if (!(properties->flags & SLOT_BITS[i])) continue;
        // The limit is tested before any device call, so a refused record changes nothing. Flags
        // 0x18 pick slots 0 and 1; 0x38 fails on the third bit.
        if (n == 2) {
            logError("ChannelOpenAL::setReverbMix: voice %d asked for more than two FX slots", index);
            return RESULT_NO_PLUGIN_CALLBACK;
        }
        active[n++] = slotGuids[i];
    }
    // A record naming no slot gets the first one, and getReverbMix falls back the same way.
    if (n == 0) active[0] = slotGuids[0];
    uint32_t flags = 0;
    // The block written below replaces the whole flags field, so the current flags are read first
    // to preserve bits the record does not own, such as FLAG_SPEAKERS_3D. The first source stands
    // for all of them.
    if (!EaxCall(*al, false, set, ID_FLAGS, sources[0]->source, &flags, sizeof(flags))) {
        logError("ChannelOpenAL::setReverbMix: the library refused voice %d's source flags", index);
        return RESULT_DEVICE_CALL_FAILED;
    }
    // For example, device flags 0x27 and record flags 0x09 give 0x20 | 0x01 = 0x21: the slot bit
    // 0x08 stays out, since slots travel separately as GUIDs.
    flags = (flags & ~PASSED_FLAGS) | (properties->flags & PASSED_FLAGS);
    AllBlock(*properties, flags, level == 1, all);
    const ALuint slotBytes = level == 1 ? 64 : 32;
    const ALuint allBytes = level == 1 ? EAX5_ALL_BYTES : EAX3_VOICE_BYTES;
    for (int i = 0; i < sourceCount; ++i) {
        const ALuint s = sources[i]->source;
        if (!EaxCall(*al, true, set, ID_ACTIVE_SLOTS, s, active, slotBytes) ||
            !EaxCall(*al, true, set, ID_SOURCE_ALL, s, all, allBytes)) {
            logError("ChannelOpenAL::setReverbMix: the library refused voice %d's reverb mix", index);
            return RESULT_DEVICE_CALL_FAILED;
        }
    }
    return RESULT_OK;
}

Result ChannelOpenAL::getReverbMix(ChannelReverbProperties* properties) {
    if (!al) return RESULT_NOT_STARTED;
    const int level = al->eaxLevel;
    if (level < 1 || level > 4) return (mode & MODE_2D_SOUND) ? RESULT_NOT_3D : RESULT_NO_PLUGIN_CALLBACK;
    if (!properties) return RESULT_BAD_ARGUMENT;
    if (sourceCount == 0) {
        // A voice the source table left without sources holds nothing the device could report.
        *properties = channelReverbDefaults(level <= 2 ? SLOT_BITS[0] : 0);
        return RESULT_OK;
    }
    const EaxGuid& set = SourceSet(level);
    const ALuint s = sources[0]->source;
    uint8_t all[EAX5_ALL_BYTES] = {};
    if (!EaxCall(*al, false, set, ID_SOURCE_ALL, s, all,
                 level == 4   ? EAX2_VOICE_BYTES
                 : level == 1 ? EAX5_ALL_BYTES
                              : EAX3_VOICE_BYTES)) {
        logError("ChannelOpenAL::getReverbMix: the library refused voice %d's reverb mix", index);
        return RESULT_DEVICE_CALL_FAILED;
    }
    if (level == 4) {
        eax2ReadVoiceBlock(all, properties);
        return RESULT_OK;
    }
    // Relies on the record beginning with the same layout as the device block. The fifth
    // extension's trailing float lies past this size and is not copied.
    memcpy(properties, all, EAX3_VOICE_BYTES);
    // Drops the device's own bits; a set FLAG_SPEAKERS_3D would otherwise read as the third slot's
    // bit.
    properties->flags &= PASSED_FLAGS;
    if (level == 3) return RESULT_OK;
    EaxGuid active[4] = {};
    if (!EaxCall(*al, false, set, ID_ACTIVE_SLOTS, s, active, level == 1 ? 64 : 32)) {
        logError("ChannelOpenAL::getReverbMix: the library refused voice %d's FX slots", index);
        return RESULT_DEVICE_CALL_FAILED;
    }
    const EaxGuid* slotGuids = level == 1 ? EAX5_FXSLOTS : EAX4_FXSLOTS;
    const int slotCount = level == 1 ? 4 : 3;
    unsigned selection = 0;
    // Two entries are enough, because setReverbMix fills at most two. Null GUIDs are meant to
    // match no slot and add no bit.
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < slotCount; ++i)
            if (SameGuid(active[g], slotGuids[i])) selection |= SLOT_BITS[i];
    properties->flags |= selection ? selection : SLOT_BITS[0];
    return RESULT_OK;
}

// The fifth extension's speaker flag follows how far the channel is placed in 3D.
static Result WriteSpeakerPairs(ChannelOpenAL& v, const int32_t* pairs, int pairCount, int sourceLimit) {
    // Callers must have checked that the output is set and that at least one source is held, as
    // sources[0] is read without a test. sourceLimit must not exceed sourceCount.
    OutputOpenAL& o = *v.al;
    uint32_t flags = 0;
    if (!EaxCall(o, false, EAX5_SOURCE, ID_FLAGS, v.sources[0]->source, &flags, sizeof(flags))) {
        logError("ChannelOpenAL: the library refused voice %d's source flags", v.index);
        return RESULT_DEVICE_CALL_FAILED;
    }
    // A voice without a parent channel counts as 2D and has the flag cleared.
    if (v.parent && v.parent->panLevel3D >= 0.5f)
        flags |= FLAG_SPEAKERS_3D;
    else
        flags &= ~FLAG_SPEAKERS_3D;
    for (int i = 0; i < sourceLimit; ++i) {
        const ALuint s = v.sources[i]->source;
        // One pair per source when each source is its own speaker; the whole set otherwise.
        const int32_t* own = pairCount == 1 ? pairs + 2 * i : pairs;
        // A pair is two 32-bit integers, so 8 bytes; the full set of eight pairs is 64.
        const ALuint bytes = ALuint(pairCount == 1 ? 8 : 8 * pairCount);
        if (!EaxCall(o, true, EAX5_SOURCE, ID_FLAGS, s, &flags, sizeof(flags)) ||
            !EaxCall(o, true, EAX5_SOURCE, ID_SPEAKER_LEVELS, s, const_cast<int32_t*>(own), bytes)) {
            logError("ChannelOpenAL: the library refused voice %d's speaker levels", v.index);
            return RESULT_DEVICE_CALL_FAILED;
        }
    }
    return RESULT_OK;
}

Result ChannelOpenAL::setSpeakerMix(float fl, float fr, float c, float lfe, float bl, float br, float sl,
                                    float sr) {
    if (!al || al->eaxLevel != 1) return ChannelReal::setSpeakerMix(fl, fr, c, lfe, bl, br, sl, sr);
    if (sourceCount == 0) return RESULT_OK;
    // Pairs follow the device's speaker ids, not the parameter order: centre is 2 and front right
    // is 3. Every source receives the whole set.
    const int32_t pairs[16] = {1, Millibels(fl), 2, Millibels(c),  3, Millibels(fr), 4, Millibels(sr),
                               5, Millibels(br), 7, Millibels(bl), 8, Millibels(sl), 9, Millibels(lfe)};
    return WriteSpeakerPairs(*this, pairs, 8, sourceCount);
}

Result ChannelOpenAL::setSpeakerLevels(int speaker, const float* levels, int count) {
    if (!al || al->eaxLevel != 1) return ChannelReal::setSpeakerLevels(speaker, levels, count);
    // Maps the speaker index to the device's id, in the parameter order of setSpeakerMix for 0 to
    // 7. Indexes 8 and 9 share id 1 with index 0.
    static const int32_t ids[11] = {1, 3, 2, 9, 7, 5, 8, 4, 1, 1, 6};
    if (speaker < 0 || speaker > 10 || (!levels && count > 0)) return RESULT_BAD_ARGUMENT;
    // Levels beyond the held sources are dropped, which also keeps the writes inside the pairs
    // array.
    count = std::min(count, sourceCount);
    if (count <= 0) return RESULT_OK;
    int32_t pairs[2 * OPENAL_VOICE_MAX_SOURCES];
    // Level j belongs to source j. Speaker 1 with levels 1.0 and 0.5 gives the pairs (3, 0) and
    // (3, -602), one for each source.
    for (int j = 0; j < count; ++j) pairs[2 * j] = ids[speaker], pairs[2 * j + 1] = Millibels(levels[j]);
    return WriteSpeakerPairs(*this, pairs, 1, count);
}

Result ChannelOpenAL::set3DOcclusion(float direct, float reverb) {
    if (!al || al->eaxLevel < 1 || al->eaxLevel > 4) return parent ? setVolume(parent->volume) : RESULT_OK;
    const float directGain = parent ? parent->groupDirectGain : 1.0f;
    const float reverbGain = parent ? parent->groupReverbGain : 1.0f;
    // Occlusion 0 leaves the group's gain as it is, and 1 brings the path down to the -10000
    // floor.
    const int d = Millibels((1.0f - direct) * directGain);
    const int r = Millibels((1.0f - reverb) * reverbGain);
    ChannelReverbProperties mix = {};
    // Reads the current mix first so that only the three path levels change and the other settings
    // and slots are written back.
    if (const Result result = getReverbMix(&mix); result != RESULT_OK) return result;
    // The direct path takes a quarter of the loss and its high frequencies all of it, so occlusion
    // muffles more than it quietens: direct 0.5 at gain 1 gives -151 and -602.
    mix.direct = d >> 2;
    mix.directHF = d;
    mix.room = r;
    return setReverbMix(&mix);
}

} // namespace Smx
