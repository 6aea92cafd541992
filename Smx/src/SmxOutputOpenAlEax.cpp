// SmxOutputOpenAlEax.cpp: environmental reverb on an OpenAL device that offers the EAX extensions: the
// property sets, the FX slots loaded with the reverb effect once per process, and the output's setReverb.
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxOutputDSoundEax.h"
#include "Smx/src/SmxOutputOpenAlLocal.h"
#include "Smx/src/SmxReverbProperties.h"

#include <atomic>
#include <cstring>

namespace Smx {

// A const at namespace scope is private to its source file by default; the extern declarations in
// the local header are what let the voices link to these sets.
const EaxGuid EAX5_SOURCE = {0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}};
const EaxGuid EAX4_SOURCE_AL = {0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}};
const EaxGuid EAX3_BUFFER_AL = {0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
const EaxGuid EAX2_BUFFER_AL = {0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
// Indexed directly by the slot number that openAlSetReverb derives from the reverb instance, so
// the order of the entries is the slot order.
const EaxGuid EAX5_FXSLOTS[4] = {
    {0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}},
    {0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}},
    {0x3C0F5252, 0x9834, 0x46F0, {0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30}},
    {0xE2EB0EAA, 0xE806, 0x45E7, {0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3}}};
const EaxGuid EAX4_FXSLOTS[3] = {
    {0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}},
    {0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}},
    {0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}}};

namespace {

const EaxGuid REVERB_EFFECT = {0x0CF95C8F, 0xA3CC, 0x4849, {0xB0, 0xB6, 0x83, 0x2E, 0xCC, 0x18, 0x22, 0xDF}};
// Differs from the buffer set of the same extension only in the last digit of the first field, so
// the two are easy to confuse.
const EaxGuid EAX3_LISTENER_AL = {
    0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
const EaxGuid EAX2_LISTENER_AL = {
    0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};

constexpr ALuint ID_ALL = 1, ID_SLOT_SETUP = 0x10001, ID_SLOT_EFFECT = 0x10002, ID_SLOT_LOCKED = 0x10004;
constexpr int32_t ROOM_OFF = -10000;

// Whether each FX slot holds the reverb effect; the device keeps it for the process.
std::atomic<bool> s_eax5Slot[4];
// Static storage starts these flags at false. They belong to the process and not to one output, so
// a second output finds the slots already marked as loaded.
std::atomic<bool> s_eax4Slot[3];

// One property call and the library's error state after it.
bool Call(OutputOpenAL& o, bool set, const EaxGuid& guid, ALuint id, ALuint source, void* value,
          ALuint bytes) {
    // A call succeeds only if both its own return value and the library's error state are clear.
    const ALenum e =
        set ? o.eaxSet(&guid, id, source, value, bytes) : o.eaxGet(&guid, id, source, value, bytes);
    // Read even when the call itself has already reported a failure; otherwise that error would
    // stay pending and be blamed on the next call.
    const ALenum after = o.al.alGetError();
    return e == AL_NO_ERROR && after == AL_NO_ERROR;
}

// The output sources carry the finished mix: their own reverb sends are switched off.
Result MuteOutputSources(OutputOpenAL& o) {
    // Levels count down from the newest extension, so level 1 uses the fifth set and level 4 the
    // second.
    const EaxGuid* set = o.eaxLevel == 1   ? &EAX5_SOURCE
                         : o.eaxLevel == 2 ? &EAX4_SOURCE_AL
                         : o.eaxLevel == 3 ? &EAX3_BUFFER_AL
                                           : &EAX2_BUFFER_AL;
    // The room property has number 4 in the level 4 set and 7 in the other three.
    const ALuint roomId = o.eaxLevel == 4 ? 4 : 7;
    // Sources below firstOutputSource are the ones voices claim, and they are left alone here.
    for (int i = o.firstOutputSource; i < o.sourceCount; ++i) {
        int32_t room = ROOM_OFF;
        if (!Call(o, true, *set, roomId, o.sources[i].source, &room, sizeof(room))) {
            logError("openAlSetReverb: the library refused to switch off an output source's reverb");
            return RESULT_NOT_CREATED;
        }
    }
    // Set only after the whole loop, so a refusal halfway makes the next setReverb start again
    // from the first output source.
    o.reverbSourcesMuted = true;
    return RESULT_OK;
}

// Loads the reverb effect into an FX slot unless the slot is locked, in which case it must already hold it.
bool SetUpSlot(OutputOpenAL& o, const EaxGuid& slot, std::atomic<bool>& loaded, bool fifth) {
    // A slot marked as loaded costs no further library calls.
    if (loaded) return true;
    uint32_t locked = 0;
    if (!Call(o, false, slot, ID_SLOT_LOCKED, 0, &locked, sizeof(locked))) return false;
    if (locked) {
        EaxGuid effect = {};
        if (!Call(o, false, slot, ID_SLOT_EFFECT, 0, &effect, sizeof(effect)) ||
            memcmp(&effect, &REVERB_EFFECT, sizeof(effect)) != 0)
            return false;
    } else {
        // The block is the effect's 16 identifier bytes followed by 32-bit values. The fifth
        // extension takes 16 + 16 + 4 = 36 bytes with a closing float, the fourth 16 + 12 = 28
        // bytes without the last word and the float.
        uint8_t setup[36] = {};
        memcpy(setup, &REVERB_EFFECT, 16);
        const int32_t words[4] = {0, 1, fifth ? 3 : 1, 0};
        memcpy(setup + 16, words, fifth ? 16 : 12);
        const float lock = 0.25f;
        if (fifth) memcpy(setup + 32, &lock, 4);
        if (!Call(o, true, slot, ID_SLOT_SETUP, 0, setup, fifth ? 36 : 28)) return false;
    }
    // Reached only on success, so a slot that failed is tried again at the next call.
    loaded = true;
    return true;
}

} // namespace

Result openAlSetReverb(OutputOpenAL& o, const ReverbProperties* properties) {
    if (!properties) return RESULT_BAD_ARGUMENT;
    // A device without the extension is no error: the call reports success and changes nothing.
    if (o.eaxLevel < 1 || o.eaxLevel > 4 || !o.eaxSet || !o.eaxGet) return RESULT_OK;
    if (!o.reverbSourcesMuted)
        if (const Result r = MuteOutputSources(o); r != RESULT_OK) return r;
    uint8_t block[EAX3_LISTENER_BYTES];
    const EaxGuid* target = nullptr;
    ALuint bytes = EAX3_LISTENER_BYTES;
    if (o.eaxLevel == 1 || o.eaxLevel == 2) {
        const bool fifth = o.eaxLevel == 1;
        // An instance outside the slot range falls back to slot 0. Instance 3, for example,
        // selects slot 3 at level 1 but slot 0 at level 2, where only three slots exist.
        const int instance = properties->instance;
        int slot = 0;
        if (fifth)
            slot = instance >= 1 && instance <= 3 ? instance : 0;
        else
            slot = instance == 1 || instance == 2 ? instance : 0;
        target = fifth ? &EAX5_FXSLOTS[slot] : &EAX4_FXSLOTS[slot];
        // Slot 0 at level 2 is written without being loaded or checked first.
        if ((fifth || slot != 0) &&
            !SetUpSlot(o, *target, fifth ? s_eax5Slot[slot] : s_eax4Slot[slot], fifth)) {
            logError("openAlSetReverb: FX slot %d cannot hold the reverb", slot);
            return RESULT_BAD_REVERB_SLOT;
        }
        // The FX slots of levels 1 and 2 take the same property layout as the level 3 listener.
        eax3ListenerBlock(*properties, block);
    } else if (o.eaxLevel == 3) {
        target = &EAX3_LISTENER_AL;
        eax3ListenerBlock(*properties, block);
    } else {
        target = &EAX2_LISTENER_AL;
        bytes = EAX2_LISTENER_BYTES;
        eax2ListenerBlock(*properties, block);
    }
    // The whole block goes over in one call, with source 0 because the target is a slot or the
    // listener.
    if (!Call(o, true, *target, ID_ALL, 0, block, bytes)) {
        logError("openAlSetReverb: the library refused the reverb properties");
        return RESULT_DEVICE_CALL_FAILED;
    }
    return RESULT_OK;
}

void openAlForgetEaxSlots() {
    // Only the process's memory of the slots is cleared, not the device: the next set-up asks the
    // library for the lock state again.
    for (std::atomic<bool>& s : s_eax5Slot) s = false;
    for (std::atomic<bool>& s : s_eax4Slot) s = false;
}

} // namespace Smx
