// SmxOutputDSoundVoiceEax.cpp: a DirectSound voice's reverb mix written to and read from the EAX
// properties of its 3D buffer, for the generation the output found.
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxOutputDSoundEax.h"
#include "Smx/src/SmxOutputDSoundVoice.h"
#include "Smx/src/SmxReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Smx {

namespace {

// Turns a voice's reverb mix into blocks of 4-byte words and exchanges them with the device
// through one cached property set. setReverbMix and getReverbMix branch on reverbVariant: EAX 2
// has its own word layout, EAX 3 takes the record as it lies in memory, and EAX 4 takes the same
// block plus a separate list of active slots. set3DOcclusion builds on both: it reads the current
// mix, changes three fields and writes it back.
constexpr unsigned EAX_VOICE_ID_ALL = 1;
constexpr unsigned EAX4_ID_ACTIVE_SLOTS = 27;
constexpr unsigned EAX_HW_LOCATION = 2;
// Entry i here and entry i of EAX4_SLOTS name the same slot, so the two arrays must keep the same
// order.
constexpr unsigned EAX4_SLOT_BITS[3] = {0x08, 0x10, 0x20};
const PlatGuid* const EAX4_SLOTS[3] = {&EAX4_FXSLOT0, &EAX4_FXSLOT1, &EAX4_FXSLOT2};

void PutInt(uint8_t* block, int index, int32_t value) {
    memcpy(block + 4 * index, &value, 4);
}
void PutFloat(uint8_t* block, int index, float value) {
    memcpy(block + 4 * index, &value, 4);
}
int32_t GetInt(const uint8_t* block, int index) {
    int32_t v;
    memcpy(&v, block + 4 * index, 4);
    return v;
}
float GetFloat(const uint8_t* block, int index) {
    float v;
    memcpy(&v, block + 4 * index, 4);
    return v;
}

// The floor of 0.00001 keeps log10 away from zero and negative input and limits the result to
// about -10,000; a gain of 0.5 gives -602.
int GainToMillibels(float gain) {
    return int(2000.0f * std::log10(std::max(gain, 0.00001f)));
}

} // namespace

// Writes 13 words, so the block needs at least 52 bytes; record fields without a word here are
// dropped. The indexes must match those in eax2ReadVoiceBlock.
void eax2VoiceBlock(const ChannelReverbProperties& p, uint8_t* block) {
    PutInt(block, 0, p.direct);
    PutInt(block, 1, p.directHF);
    PutInt(block, 2, p.room);
    PutInt(block, 3, p.roomHF);
    PutFloat(block, 4, p.roomRolloffFactor);
    PutInt(block, 5, p.obstruction);
    PutFloat(block, 6, p.obstructionLFRatio);
    PutInt(block, 7, p.occlusion);
    PutFloat(block, 8, p.occlusionLFRatio);
    PutFloat(block, 9, p.occlusionRoomRatio);
    PutInt(block, 10, p.outsideVolumeHF);
    PutFloat(block, 11, p.airAbsorptionFactor);
    PutInt(block, 12, int32_t(p.flags));
}

void eax3VoiceBlock(const ChannelReverbProperties& p, uint8_t* block) {
    // The record's own layout is the device's: 17 words of values and the flags.
    static_assert(sizeof(ChannelReverbProperties) == EAX3_VOICE_BYTES);
    // The assertion checks the size alone; the order of the record's fields also has to stay as it
    // is, because the bytes are copied unconverted here and in getReverbMix.
    memcpy(block, &p, EAX3_VOICE_BYTES);
}

void eax2ReadVoiceBlock(const uint8_t* block, ChannelReverbProperties* p) {
    *p = {};
    p->direct = GetInt(block, 0);
    p->directHF = GetInt(block, 1);
    p->room = GetInt(block, 2);
    p->roomHF = GetInt(block, 3);
    p->roomRolloffFactor = GetFloat(block, 4);
    p->obstruction = GetInt(block, 5);
    p->obstructionLFRatio = GetFloat(block, 6);
    p->occlusion = GetInt(block, 7);
    p->occlusionLFRatio = GetFloat(block, 8);
    p->occlusionRoomRatio = GetFloat(block, 9);
    p->outsideVolumeHF = GetInt(block, 10);
    p->airAbsorptionFactor = GetFloat(block, 11);
    p->flags = unsigned(GetInt(block, 12));
}

// The property-set view of the voice's 3D buffer, fetched on first use.
Result ChannelDSound::eaxPropertySet(CPlatKsPropertySet** out) {
    if (!ds) return RESULT_NOT_STARTED;
    if (!buffer3D) return RESULT_NO_PLUGIN_CALLBACK;
    if (!propertySet) {
        // A paused voice gets its buffer resources before the query. AcquireResources came with
        // DirectSound 8 buffers, hence the version test, and its result is ignored because the
        // query below decides.
        if ((voiceFlags & VOICE_PAUSED) && ds->dsoundVersion > 7 && buffer)
            buffer->AcquireResources(EAX_HW_LOCATION, 0, nullptr);
        if (buffer3D->QueryPropertySet(&propertySet) != PLAT_DS_OK) {
            propertySet = nullptr;
            return RESULT_NO_PLUGIN_CALLBACK;
        }
    }
    *out = propertySet;
    return RESULT_OK;
}

Result ChannelDSound::setReverbMix(const ChannelReverbProperties* properties) {
    if (reverbVariant == DSOUND_EAX_NONE) return ChannelReal::setReverbMix(properties);
    if (!ds) return RESULT_NOT_STARTED;
    if (!properties) return RESULT_BAD_ARGUMENT;
    CPlatKsPropertySet* set = nullptr;
    Result result = eaxPropertySet(&set);
    if (result != RESULT_OK) return result;
    uint8_t block[EAX3_VOICE_BYTES];
    if (reverbVariant == DSOUND_EAX2) {
        eax2VoiceBlock(*properties, block);
        return set->Set(EAX2_BUFFER, EAX_VOICE_ID_ALL, block, EAX2_VOICE_BYTES) == PLAT_DS_OK
                   ? RESULT_OK
                   : RESULT_BAD_ARGUMENT;
    }
    if (reverbVariant == DSOUND_EAX3) {
        eax3VoiceBlock(*properties, block);
        return set->Set(EAX3_BUFFER, EAX_VOICE_ID_ALL, block, EAX3_VOICE_BYTES) == PLAT_DS_OK
                   ? RESULT_OK
                   : RESULT_BAD_ARGUMENT;
    }
    // A variant that is neither EAX 2 nor EAX 3 is handled as EAX 4. Flags of 0x1B select 0x18,
    // the first two slots.
    unsigned selection = 0;
    for (unsigned bit : EAX4_SLOT_BITS) selection |= properties->flags & bit;
    if (selection == (EAX4_SLOT_BITS[0] | EAX4_SLOT_BITS[1] | EAX4_SLOT_BITS[2])) {
        logError("DirectSound voice %d: a voice feeds at most two FX slots", index);
        return RESULT_NO_PLUGIN_CALLBACK;
    }
    // Two entries are enough because a selection of three was refused above. A selection of 0x20
    // puts the third slot in the first entry and leaves the second zeroed.
    PlatGuid active[2] = {};
    int n = 0;
    for (int i = 0; i < 3; ++i)
        if (selection & EAX4_SLOT_BITS[i]) active[n++] = *EAX4_SLOTS[i];
    // Without a slot bit the voice feeds the first slot.
    if (n == 0) active[0] = EAX4_FXSLOT0;
    if (set->Set(EAX4_SOURCE, EAX4_ID_ACTIVE_SLOTS, active, sizeof(active)) != PLAT_DS_OK)
        return RESULT_BAD_REVERB_SLOT;
    // The selection has gone out as GUIDs, so its bits are removed from a copy of the flags: 0x1B
    // becomes 0x03. The caller's record stays unchanged.
    ChannelReverbProperties sent = *properties;
    sent.flags &= ~selection;
    eax3VoiceBlock(sent, block);
    return set->Set(EAX4_SOURCE, EAX_VOICE_ID_ALL, block, EAX3_VOICE_BYTES) == PLAT_DS_OK
               ? RESULT_OK
               : RESULT_BAD_ARGUMENT;
}

Result ChannelDSound::getReverbMix(ChannelReverbProperties* properties) {
    if (reverbVariant == DSOUND_EAX_NONE) return ChannelReal::getReverbMix(properties);
    if (!ds) return RESULT_NOT_STARTED;
    if (!properties) return RESULT_BAD_ARGUMENT;
    CPlatKsPropertySet* set = nullptr;
    Result result = eaxPropertySet(&set);
    if (result != RESULT_OK) return result;
    uint8_t block[EAX3_VOICE_BYTES] = {};
    uint32_t returned = 0;
    if (reverbVariant == DSOUND_EAX2) {
        if (set->Get(EAX2_BUFFER, EAX_VOICE_ID_ALL, block, EAX2_VOICE_BYTES, &returned) != PLAT_DS_OK)
            return RESULT_NO_PLUGIN_CALLBACK;
        eax2ReadVoiceBlock(block, properties);
        return RESULT_OK;
    }
    const PlatGuid& source = reverbVariant == DSOUND_EAX3 ? EAX3_BUFFER : EAX4_SOURCE;
    if (set->Get(source, EAX_VOICE_ID_ALL, block, EAX3_VOICE_BYTES, &returned) != PLAT_DS_OK)
        return RESULT_NO_PLUGIN_CALLBACK;
    memcpy(properties, block, EAX3_VOICE_BYTES);
    if (reverbVariant == DSOUND_EAX3) return RESULT_OK;
    PlatGuid active[2] = {};
    if (set->Get(EAX4_SOURCE, EAX4_ID_ACTIVE_SLOTS, active, sizeof(active), &returned) != PLAT_DS_OK)
        return RESULT_NO_PLUGIN_CALLBACK;
    unsigned selection = 0;
    for (const PlatGuid& g : active)
        for (int i = 0; i < 3; ++i)
            if (PlatGuidEqual(g, *EAX4_SLOTS[i])) selection |= EAX4_SLOT_BITS[i];
    // With no known slot reported the first slot's bit is set, matching the default that
    // setReverbMix uses.
    properties->flags |= selection ? selection : EAX4_SLOT_BITS[0];
    return RESULT_OK;
}

Result ChannelDSound::set3DOcclusion(float direct, float reverb) {
    if (!ds || ds->eaxLevel == DSOUND_EAX_NONE || reverbVariant == DSOUND_EAX_NONE)
        return parent ? setVolume(parent->volume) : RESULT_OK;
    const float directGain = parent ? parent->groupDirectGain : 1.0f;
    const float reverbGain = parent ? parent->groupReverbGain : 1.0f;
    const int d = GainToMillibels((1.0f - direct) * directGain);
    const int r = GainToMillibels((1.0f - reverb) * reverbGain);
    ChannelReverbProperties mix = {};
    // Starts from the device's current mix so that the other fields and the slot selection survive
    // the write.
    Result result = getReverbMix(&mix);
    if (result != RESULT_OK) return result;
    // High frequencies take the full loss and the direct level a quarter of it: -602 gives -151,
    // since the shift rounds down.
    mix.direct = d >> 2;
    mix.directHF = d;
    mix.room = r;
    return setReverbMix(&mix);
}

} // namespace Smx
