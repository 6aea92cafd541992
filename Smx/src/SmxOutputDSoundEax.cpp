// SmxOutputDSoundEax.cpp: environmental reverb on DirectSound devices that expose the EAX property sets:
// the probe buffer whose property-set view carries the listener properties, its teardown, and the
// output's setReverb.
#include "Smx/src/SmxOutputDSoundEax.h"

#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxReverbProperties.h"

#include <atomic>
#include <cstring>

namespace Smx {

// Drives the reverb hardware of DirectSound devices through their EAX property sets. Detection
// tries EAX 4, then 3, then 2, each time making a small hardware 3D buffer whose property-set view
// is used to query the device. When init asks to keep it, that view stays open in OutputDSound and
// DSoundSetReverb later writes the reverb through it. Each write packs the properties into the
// block layout of the level found. Teardown must run before the device is released, and between
// two probes.
const PlatGuid EAX2_LISTENER = {0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
const PlatGuid EAX3_LISTENER = {0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
const PlatGuid EAX4_CONTEXT = {0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}};
const PlatGuid EAX4_FXSLOT0 = {0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}};
// ProbeEax4 requires support for this set as well, though DSoundSetReverb writes only to the other
// three slots.
const PlatGuid EAX4_FXSLOT_PROBED = {
    0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}};
const PlatGuid EAX4_FXSLOT1 = {0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}};
const PlatGuid EAX4_FXSLOT2 = {0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}};
const PlatGuid EAX4_SOURCE = {0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}};
const PlatGuid EAX4_REVERB_EFFECT = {
    0x0CF95C8F, 0xA3CC, 0x4849, {0xB0, 0xB6, 0x83, 0x2E, 0xCC, 0x18, 0x22, 0xDF}};
const PlatGuid EAX3_BUFFER = {0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
const PlatGuid EAX2_BUFFER = {0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};

namespace {

// Bit 0 means a property can be read and bit 1 that it can be written; both are required.
constexpr uint32_t EAX_SUPPORT_GET_SET = 0x3;
// Room levels are in hundredths of a decibel, so this is -100 dB, in effect silence.
constexpr int32_t EAX_ROOM_OFF = -10000;
constexpr unsigned EAX2_ID_ALL = 1, EAX2_ID_ROOM = 2, EAX3_ID_ALL = 1, EAX3_ID_ROOM = 5;
constexpr unsigned EAX4_ID_SLOT_SETUP = 0x10001, EAX4_ID_SLOT_EFFECT = 0x10002;
constexpr unsigned EAX4_ID_REVERB_ALL = 1, EAX4_ID_REVERB_ROOM = 5;
// The order matters because ProbeListener stops at the first unsupported id: the ids after it are
// never asked about and their bits stay clear.
const unsigned EAX2_PROBE_ORDER[] = {0, 1, 11, 12, 13, 2, 3, 5, 6, 7, 8, 9, 10, 14, 4, 15};

// Whether FX slots 1 and 2 have had the reverb effect loaded; the device keeps it for the process.
std::atomic<bool> s_slotLoaded[2];

bool Supported(CPlatKsPropertySet* set, const PlatGuid& guid, uint32_t id) {
    uint32_t support = 0;
    return set->QuerySupport(guid, id, &support) == PLAT_DS_OK &&
           (support & EAX_SUPPORT_GET_SET) == EAX_SUPPORT_GET_SET;
}

bool SetRoomOff(CPlatKsPropertySet* set, const PlatGuid& guid, uint32_t id) {
    const int32_t room = EAX_ROOM_OFF;
    return set->Set(guid, id, &room, sizeof(room)) == PLAT_DS_OK;
}

// The probe buffer and its property-set view.
bool SetUpProbe(Output* output, OutputDSound& o) {
    if (o.eaxPropertySet) o.eaxPropertySet->Release();
    o.eaxPropertySet = nullptr;
    WaveFormat wave = {};
    wave.format = SAMPLEFORMAT_INT16;
    wave.channels = 1;
    wave.frequency = 44100;
    wave.lengthPcm = 1024;
    SampleDSound* probe = nullptr;
    if (dsoundCreateSample(output, MODE_3D_SOUND | MODE_SINGLE_INSTANCE, &wave, &probe) != RESULT_OK ||
        !probe)
        return false;
    probe->system = output->system;
    // Stored before the view is queried, so that the teardown after a failed probe still finds the
    // buffer and releases it.
    o.eaxProbeSample = probe;
    if (!probe->buffer3D || probe->buffer3D->QueryPropertySet(&o.eaxPropertySet) != PLAT_DS_OK) {
        o.eaxPropertySet = nullptr;
        return false;
    }
    return true;
}

// Succeeds when at least the first id is supported, and records each supported id as a bit. For
// EAX 2, if 0, 1 and 11 are supported but 12 is not, the bits are 0x803 and the room, id 2, is
// left alone as it was not reached.
bool ProbeListener(Output* output, OutputDSound& o, const PlatGuid& set, const unsigned* ids, int count,
                   unsigned roomId) {
    if (!SetUpProbe(output, o)) return false;
    o.eaxSupportBits = 0;
    for (int i = 0; i < count && Supported(o.eaxPropertySet, set, ids[i]); ++i)
        o.eaxSupportBits |= 1u << ids[i];
    if (o.eaxSupportBits == 0) return false;
    // Silences the reverb until DSoundSetReverb is called, so that detection alone does not change
    // the sound.
    if (o.eaxSupportBits & (1u << roomId)) SetRoomOff(o.eaxPropertySet, set, roomId);
    return true;
}

// All six sets must be supported; a device with only some of them is left for the lower levels.
// The support bits stay 0 at this level, and DSoundSetReverb does not consult them for it.
bool ProbeEax4(Output* output, OutputDSound& o) {
    if (!SetUpProbe(output, o)) return false;
    struct Probe {
        const PlatGuid* set;
        uint32_t id;
    } const probes[] = {{&EAX4_CONTEXT, 1},
                        {&EAX4_FXSLOT0, EAX4_ID_SLOT_SETUP},
                        {&EAX4_FXSLOT_PROBED, EAX4_ID_SLOT_SETUP},
                        {&EAX4_FXSLOT1, EAX4_ID_SLOT_SETUP},
                        {&EAX4_FXSLOT2, EAX4_ID_SLOT_SETUP},
                        {&EAX4_SOURCE, 1}};
    for (const Probe& p : probes)
        if (!Supported(o.eaxPropertySet, *p.set, p.id)) return false;
    return SetRoomOff(o.eaxPropertySet, EAX4_FXSLOT0, EAX4_ID_REVERB_ROOM);
}

// The view goes before the sample it came from. Both pointers may be null, so this can run after
// any stage of a probe.
void ReleaseEaxProbe(OutputDSound& o) {
    if (o.eaxPropertySet) o.eaxPropertySet->Release();
    o.eaxPropertySet = nullptr;
    if (o.eaxProbeSample) o.eaxProbeSample->release(true);
    o.eaxProbeSample = nullptr;
}

// Index counts 4-byte words, so index 3 fills bytes 12 to 15. The argument's type picks the bit
// pattern: 1 is stored as 0x00000001 but 1.0f as 0x3F800000, which is why callers cast whole
// numbers to int32_t. Copying avoids any need for alignment.
void PutWord(uint8_t* block, int index, int32_t value) {
    memcpy(block + 4 * index, &value, 4);
}
void PutWord(uint8_t* block, int index, float value) {
    memcpy(block + 4 * index, &value, 4);
}

// FX slot 1 or 2 gets the reverb effect once per process; false when it holds something else.
bool LoadSlot(CPlatKsPropertySet* set, int slot) {
    if (s_slotLoaded[slot - 1]) return true;
    const PlatGuid& guid = slot == 1 ? EAX4_FXSLOT1 : EAX4_FXSLOT2;
    // The effect's GUID fills the first 16 bytes, words 0 to 3, and three whole numbers follow as
    // words 4 to 6, making 28 bytes.
    uint8_t setup[28] = {};
    memcpy(setup, &EAX4_REVERB_EFFECT, 16);
    PutWord(setup, 4, int32_t(0));
    PutWord(setup, 5, int32_t(1));
    PutWord(setup, 6, int32_t(1));
    // A refusal is not final: the slot may already hold the effect and be locked. It is read back
    // and accepted if it contains the same reverb.
    if (set->Set(guid, EAX4_ID_SLOT_SETUP, setup, sizeof(setup)) != PLAT_DS_OK) {
        PlatGuid loaded = {};
        uint32_t returned = 0;
        if (set->Get(guid, EAX4_ID_SLOT_EFFECT, &loaded, sizeof(loaded), &returned) != PLAT_DS_OK ||
            !PlatGuidEqual(loaded, EAX4_REVERB_EFFECT))
            return false;
    }
    s_slotLoaded[slot - 1] = true;
    return true;
}

Result WriteListener(OutputDSound& o, const PlatGuid& set, unsigned id, const void* block, unsigned bytes) {
    if (o.eaxPropertySet->Set(set, id, block, bytes) != PLAT_DS_OK) {
        logError("DirectSound output: the device refused the reverb properties");
        return RESULT_BAD_ARGUMENT;
    }
    return RESULT_OK;
}

// Writes one set of reverb properties in the form of the detected level. Without EAX it reports
// success and does nothing, so callers need not know whether the device has reverb.
Result DSoundSetReverb(OutputState* state, const ReverbProperties* properties) {
    OutputDSound& o = dsoundOf(state->output);
    if (o.eaxLevel == DSOUND_EAX_NONE) return RESULT_OK;
    if (!properties || !o.eaxPropertySet) return RESULT_BAD_ARGUMENT;
    // Sized for the EAX 3 layout, the longer of the two, so the EAX 2 block fits as well.
    uint8_t block[EAX3_LISTENER_BYTES];
    if (o.eaxLevel == DSOUND_EAX2) {
        if (!(o.eaxSupportBits & (1u << EAX2_ID_ALL))) return RESULT_NO_PLUGIN_CALLBACK;
        eax2ListenerBlock(*properties, block);
        return WriteListener(o, EAX2_LISTENER, EAX2_ID_ALL, block, EAX2_LISTENER_BYTES);
    }
    eax3ListenerBlock(*properties, block);
    if (o.eaxLevel == DSOUND_EAX3) {
        if (!(o.eaxSupportBits & (1u << EAX3_ID_ALL))) return RESULT_NO_PLUGIN_CALLBACK;
        return WriteListener(o, EAX3_LISTENER, EAX3_ID_ALL, block, EAX3_LISTENER_BYTES);
    }
    // An instance other than 1 or 2 goes to slot 0, which is written without a load step; 1 and 2
    // first need the effect loaded. EAX 4 takes the same block as EAX 3.
    const int slot = properties->instance == 1 || properties->instance == 2 ? properties->instance : 0;
    if (slot != 0 && !LoadSlot(o.eaxPropertySet, slot)) {
        logError("DirectSound output: FX slot %d cannot hold the reverb", slot);
        return RESULT_BAD_REVERB_SLOT;
    }
    const PlatGuid& guid = slot == 1 ? EAX4_FXSLOT1 : slot == 2 ? EAX4_FXSLOT2 : EAX4_FXSLOT0;
    return WriteListener(o, guid, EAX4_ID_REVERB_ALL, block, EAX3_LISTENER_BYTES);
}

} // namespace

// The word order is fixed by the EAX 2 listener structure, 14 words or 56 bytes, and differs from
// the EAX 3 order: here the room comes first and the environment is word 9.
void eax2ListenerBlock(const ReverbProperties& p, uint8_t* block) {
    PutWord(block, 0, int32_t(p.room));
    PutWord(block, 1, int32_t(p.roomHF));
    PutWord(block, 2, p.roomRolloffFactor);
    PutWord(block, 3, p.decayTime);
    PutWord(block, 4, p.decayHFRatio);
    PutWord(block, 5, int32_t(p.reflections));
    PutWord(block, 6, p.reflectionsDelay);
    PutWord(block, 7, int32_t(p.reverb));
    PutWord(block, 8, p.reverbDelay);
    // A negative environment has no counterpart on the device and is sent as 0.
    PutWord(block, 9, int32_t(p.environment < 0 ? 0 : p.environment));
    PutWord(block, 10, p.environmentSize);
    PutWord(block, 11, p.environmentDiffusion);
    PutWord(block, 12, p.airAbsorptionHF);
    PutWord(block, 13, int32_t(p.flags & 0xFF));
}

// The counter gives each value the next word, so the order of these calls is the layout itself;
// adding or moving one shifts all that follow. The pans take one word per element.
void eax3ListenerBlock(const ReverbProperties& p, uint8_t* block) {
    int i = 0;
    auto put = [&](auto value) { PutWord(block, i++, value); };
    put(int32_t(p.environment < 0 ? 0 : p.environment));
    put(p.environmentSize);
    put(p.environmentDiffusion);
    put(int32_t(p.room));
    put(int32_t(p.roomHF));
    put(int32_t(p.roomLF));
    put(p.decayTime);
    put(p.decayHFRatio);
    put(p.decayLFRatio);
    put(int32_t(p.reflections));
    put(p.reflectionsDelay);
    for (float v : p.reflectionsPan) put(v);
    put(int32_t(p.reverb));
    put(p.reverbDelay);
    for (float v : p.reverbPan) put(v);
    put(p.echoTime);
    put(p.echoDepth);
    put(p.modulationTime);
    put(p.modulationDepth);
    put(p.airAbsorptionHF);
    put(p.hfReference);
    put(p.lfReference);
    put(p.roomRolloffFactor);
    put(int32_t(p.flags & 0xFF));
}

bool dsoundProbeEax(Output* output, OutputDSound& o, int level) {
    static const unsigned eax3Ids[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                       13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
    switch (level) {
    case DSOUND_EAX4:
        return ProbeEax4(output, o);
    case DSOUND_EAX3:
        return ProbeListener(output, o, EAX3_LISTENER, eax3Ids, 26, EAX3_ID_ROOM);
    case DSOUND_EAX2:
        return ProbeListener(output, o, EAX2_LISTENER, EAX2_PROBE_ORDER, 16, EAX2_ID_ROOM);
    default:
        return false;
    }
}

// The level must be the one that was probed, as the ids of one level mean something else at
// another. The room is turned off while the view is still open, and only if the probe found that
// property supported.
void dsoundTeardownEax(OutputDSound& o, int level) {
    if (o.eaxPropertySet) {
        if (level == DSOUND_EAX4) {
            const int32_t zero = 0;
            o.eaxPropertySet->Set(EAX4_FXSLOT1, EAX4_ID_REVERB_ALL, &zero, sizeof(zero));
            o.eaxPropertySet->Set(EAX4_FXSLOT2, EAX4_ID_REVERB_ALL, &zero, sizeof(zero));
        } else if (level == DSOUND_EAX3 && (o.eaxSupportBits & (1u << EAX3_ID_ROOM))) {
            SetRoomOff(o.eaxPropertySet, EAX3_LISTENER, EAX3_ID_ROOM);
        } else if (level == DSOUND_EAX2 && (o.eaxSupportBits & (1u << EAX2_ID_ROOM))) {
            SetRoomOff(o.eaxPropertySet, EAX2_LISTENER, EAX2_ID_ROOM);
        }
    }
    ReleaseEaxProbe(o);
}

// Tries the highest level first, so a device with several reports the best. With keep the
// successful probe stays open for DSoundSetReverb; without it only the level is returned and the
// probe is released.
int dsoundDetectEax(Output* output, OutputDSound& o, bool keep) {
    for (int level : {DSOUND_EAX4, DSOUND_EAX3, DSOUND_EAX2}) {
        o.eaxSupportBits = 0;
        const bool found = dsoundProbeEax(output, o, level);
        if (found && keep) return level;
        // Each failed attempt is cleaned up before the next, because SetUpProbe overwrites the
        // sample pointer without releasing the old one.
        dsoundTeardownEax(o, level);
        if (found) return level;
    }
    o.eaxSupportBits = 0;
    return DSOUND_EAX_NONE;
}

// Makes LoadSlot write the effect again the next time slot 1 or 2 is used.
void dsoundForgetEaxSlots() {
    s_slotLoaded[0] = s_slotLoaded[1] = false;
}

void dsoundEaxCallbacks(OutputDescriptor& d) {
    d.setReverb = DSoundSetReverb;
}

} // namespace Smx
