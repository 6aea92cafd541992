// PlatOpenAl.cpp: the EAX property call on the EFX extension, and loopback rendering.
#include "Platform/OpenAl/PlatOpenAl.h"

#include "Platform/Audio/PlatEax.h"

#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

// Turns whole EAX property records into EFX state on an OpenAL context, and opens and renders a
// loopback device. A property call is checked first, then the EFX entry points are looked up, and
// under one lock the context's effect, slot and filter are fetched or made and a copy of the
// record is applied to them. The reverb and source paths meet in the slot: the first loads the
// effect into it, the second routes a source's send to it. The context passed in must also be the
// current one, because the AL calls act on the current context while the objects are found by the
// argument.
const PlatAlGuid PLAT_EAX40_FX_SLOT0 = {
    0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}};
const PlatAlGuid PLAT_EAX40_SOURCE = {
    0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}};

namespace {

// Bit of the reverb record's flags that SetReverb passes on as the effect's decay limit switch.
constexpr uint32_t EAX_DECAY_HF_LIMIT = 0x20;

// EFX entry points, looked up at run time because they belong to an extension. Each property call
// fills its own copy on the stack.
struct Efx {
    LPALGENEFFECTS genEffects;
    LPALEFFECTI effecti;
    LPALEFFECTF effectf;
    LPALEFFECTFV effectfv;
    LPALGENAUXILIARYEFFECTSLOTS genSlots;
    LPALAUXILIARYEFFECTSLOTI sloti;
    LPALGENFILTERS genFilters;
    LPALFILTERI filteri;
    LPALFILTERF filterf;
};

// The EFX objects of one context.
struct ContextObjects {
    // Zero means not made yet; Objects tests slot alone to decide.
    ALuint effect = 0, slot = 0, filter = 0;
};

// Held for the whole update, not just the map lookup: the shared filter is rewritten for each
// path, so two threads mixing their steps could attach each other's values.
std::mutex s_lock;
// Keyed by context because an auxiliary slot belongs to the context it was made in.
std::unordered_map<ALCcontext*, ContextObjects> s_objects;

bool Bind(Efx* efx) {
    efx->genEffects = reinterpret_cast<LPALGENEFFECTS>(alGetProcAddress("alGenEffects"));
    efx->effecti = reinterpret_cast<LPALEFFECTI>(alGetProcAddress("alEffecti"));
    efx->effectf = reinterpret_cast<LPALEFFECTF>(alGetProcAddress("alEffectf"));
    efx->effectfv = reinterpret_cast<LPALEFFECTFV>(alGetProcAddress("alEffectfv"));
    efx->genSlots =
        reinterpret_cast<LPALGENAUXILIARYEFFECTSLOTS>(alGetProcAddress("alGenAuxiliaryEffectSlots"));
    efx->sloti = reinterpret_cast<LPALAUXILIARYEFFECTSLOTI>(alGetProcAddress("alAuxiliaryEffectSloti"));
    efx->genFilters = reinterpret_cast<LPALGENFILTERS>(alGetProcAddress("alGenFilters"));
    efx->filteri = reinterpret_cast<LPALFILTERI>(alGetProcAddress("alFilteri"));
    efx->filterf = reinterpret_cast<LPALFILTERF>(alGetProcAddress("alFilterf"));
    // One missing entry point fails the whole lookup, so later code calls them without testing for
    // null.
    return efx->genEffects && efx->effecti && efx->effectf && efx->effectfv && efx->genSlots && efx->sloti &&
           efx->genFilters && efx->filteri && efx->filterf;
}

// The context's effect, slot and filter, made on first use (the context must be current).
bool Objects(ALCcontext* context, const Efx& efx, ContextObjects* out) {
    // A context seen for the first time gets a zeroed entry here, which leads into the creation
    // branch.
    ContextObjects& objects = s_objects[context];
    if (!objects.slot) {
        // Clears an older error, which would otherwise make the check below fail a good creation.
        alGetError();
        efx.genEffects(1, &objects.effect);
        efx.effecti(objects.effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
        efx.genSlots(1, &objects.slot);
        efx.sloti(objects.slot, AL_EFFECTSLOT_EFFECT, ALint(objects.effect));
        efx.genFilters(1, &objects.filter);
        efx.filteri(objects.filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        // AL keeps the first error until it is read, so one check covers all the calls above.
        if (alGetError() != AL_NO_ERROR) {
            // Dropping the entry lets the next call try again instead of finding a half-made set.
            // The reference is dead from here on.
            s_objects.erase(context);
            return false;
        }
    }
    *out = objects;
    return true;
}

float Gain(float mb) {
    return std::pow(10.0f, mb / 2000.0f);
}

void SetReverb(const Efx& efx, const ContextObjects& o, const PlatEaxReverb& r) {
    // EFX rejects a value outside its range and keeps the old one, so values are limited first.
    // The comparison is written so that a NaN fails it and becomes lo.
    auto f = [&](ALenum parameter, float value, float lo, float hi) {
        efx.effectf(o.effect, parameter, value >= lo ? std::min(value, hi) : lo);
    };
    auto v = [&](ALenum parameter, const float pan[3]) {
        const float values[3] = {std::clamp(pan[0], -1.0f, 1.0f), std::clamp(pan[1], -1.0f, 1.0f),
                                 std::clamp(pan[2], -1.0f, 1.0f)};
        efx.effectfv(o.effect, parameter, values);
    };
    const float size = r.environmentSize;
    // Density grows with the cube of the size: size 2 gives 8 / 16 = 0.5, and from about 2.52
    // upwards the result is held at 1.
    f(AL_EAXREVERB_DENSITY, size * size * size / 16.0f, AL_EAXREVERB_MIN_DENSITY, AL_EAXREVERB_MAX_DENSITY);
    f(AL_EAXREVERB_DIFFUSION, r.environmentDiffusion, AL_EAXREVERB_MIN_DIFFUSION, AL_EAXREVERB_MAX_DIFFUSION);
    f(AL_EAXREVERB_GAIN, Gain(float(r.room)), AL_EAXREVERB_MIN_GAIN, AL_EAXREVERB_MAX_GAIN);
    f(AL_EAXREVERB_GAINHF, Gain(float(r.roomHF)), AL_EAXREVERB_MIN_GAINHF, AL_EAXREVERB_MAX_GAINHF);
    f(AL_EAXREVERB_GAINLF, Gain(float(r.roomLF)), AL_EAXREVERB_MIN_GAINLF, AL_EAXREVERB_MAX_GAINLF);
    f(AL_EAXREVERB_DECAY_TIME, r.decayTime, AL_EAXREVERB_MIN_DECAY_TIME, AL_EAXREVERB_MAX_DECAY_TIME);
    f(AL_EAXREVERB_DECAY_HFRATIO, r.decayHFRatio, AL_EAXREVERB_MIN_DECAY_HFRATIO,
      AL_EAXREVERB_MAX_DECAY_HFRATIO);
    f(AL_EAXREVERB_DECAY_LFRATIO, r.decayLFRatio, AL_EAXREVERB_MIN_DECAY_LFRATIO,
      AL_EAXREVERB_MAX_DECAY_LFRATIO);
    // Unlike the room gain, which stops at 1, this one may amplify: its limit of 3.16 is about
    // +1000 mB. The late reverb's limit of 10 is +2000 mB.
    f(AL_EAXREVERB_REFLECTIONS_GAIN, Gain(float(r.reflections)), AL_EAXREVERB_MIN_REFLECTIONS_GAIN,
      AL_EAXREVERB_MAX_REFLECTIONS_GAIN);
    f(AL_EAXREVERB_REFLECTIONS_DELAY, r.reflectionsDelay, AL_EAXREVERB_MIN_REFLECTIONS_DELAY,
      AL_EAXREVERB_MAX_REFLECTIONS_DELAY);
    v(AL_EAXREVERB_REFLECTIONS_PAN, r.reflectionsPan);
    f(AL_EAXREVERB_LATE_REVERB_GAIN, Gain(float(r.reverb)), AL_EAXREVERB_MIN_LATE_REVERB_GAIN,
      AL_EAXREVERB_MAX_LATE_REVERB_GAIN);
    f(AL_EAXREVERB_LATE_REVERB_DELAY, r.reverbDelay, AL_EAXREVERB_MIN_LATE_REVERB_DELAY,
      AL_EAXREVERB_MAX_LATE_REVERB_DELAY);
    v(AL_EAXREVERB_LATE_REVERB_PAN, r.reverbPan);
    f(AL_EAXREVERB_ECHO_TIME, r.echoTime, AL_EAXREVERB_MIN_ECHO_TIME, AL_EAXREVERB_MAX_ECHO_TIME);
    f(AL_EAXREVERB_ECHO_DEPTH, r.echoDepth, AL_EAXREVERB_MIN_ECHO_DEPTH, AL_EAXREVERB_MAX_ECHO_DEPTH);
    f(AL_EAXREVERB_MODULATION_TIME, r.modulationTime, AL_EAXREVERB_MIN_MODULATION_TIME,
      AL_EAXREVERB_MAX_MODULATION_TIME);
    f(AL_EAXREVERB_MODULATION_DEPTH, r.modulationDepth, AL_EAXREVERB_MIN_MODULATION_DEPTH,
      AL_EAXREVERB_MAX_MODULATION_DEPTH);
    f(AL_EAXREVERB_AIR_ABSORPTION_GAINHF, Gain(r.airAbsorptionHF), AL_EAXREVERB_MIN_AIR_ABSORPTION_GAINHF,
      AL_EAXREVERB_MAX_AIR_ABSORPTION_GAINHF);
    f(AL_EAXREVERB_HFREFERENCE, r.hfReference, AL_EAXREVERB_MIN_HFREFERENCE, AL_EAXREVERB_MAX_HFREFERENCE);
    f(AL_EAXREVERB_LFREFERENCE, r.lfReference, AL_EAXREVERB_MIN_LFREFERENCE, AL_EAXREVERB_MAX_LFREFERENCE);
    f(AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, r.roomRolloffFactor, AL_EAXREVERB_MIN_ROOM_ROLLOFF_FACTOR,
      AL_EAXREVERB_MAX_ROOM_ROLLOFF_FACTOR);
    efx.effecti(o.effect, AL_EAXREVERB_DECAY_HFLIMIT, (r.flags & EAX_DECAY_HF_LIMIT) ? AL_TRUE : AL_FALSE);
    // The slot takes the effect's values when the effect is attached again.
    efx.sloti(o.slot, AL_EFFECTSLOT_EFFECT, ALint(o.effect));
}

// Low-pass filter values from a level and a high-band level, in millibels.
void Filter(const Efx& efx, ALuint filter, float mb, float hfMb) {
    // A low-pass filter cannot amplify, so levels above 0 mB end at 1. GAINHF multiplies GAIN, so
    // hfMb is relative to mb.
    efx.filterf(filter, AL_LOWPASS_GAIN, std::clamp(Gain(mb), 0.0f, 1.0f));
    efx.filterf(filter, AL_LOWPASS_GAINHF, std::clamp(Gain(hfMb), 0.0f, 1.0f));
}

// The direct path takes the record's direct levels less obstruction and occlusion (the low band by their
// ratios), the room path its room levels less occlusion and exclusion; the filter's values are copied into
// the source when it is attached, so one filter serves every source.
void SetSource(const Efx& efx, const ContextObjects& o, ALuint source, const PlatEaxSource& s) {
    const float occlusion = float(s.occlusion);
    // The levels are added, so negative ones attenuate.
    const float directLow =
        float(s.obstruction) * s.obstructionLFRatio + occlusion * s.occlusionLFRatio * s.occlusionDirectRatio;
    const float directHigh = float(s.obstruction) + occlusion * s.occlusionDirectRatio;
    // The low-band loss already lowers the high band through GAIN, so it is subtracted here. With
    // obstruction -2000, ratio 0.25 and the rest 0, low is -500 and the high-band value -1500,
    // together the full -2000.
    Filter(efx, o.filter, float(s.direct) + directLow, float(s.directHF) + directHigh - directLow);
    // Must come before the filter is refilled for the room path below.
    alSourcei(source, AL_DIRECT_FILTER, ALint(o.filter));
    // Obstruction has no part in the room path; exclusion takes its place.
    const float roomLow =
        occlusion * s.occlusionLFRatio * s.occlusionRoomRatio + float(s.exclusion) * s.exclusionLFRatio;
    const float roomHigh = occlusion * s.occlusionRoomRatio + float(s.exclusion);
    Filter(efx, o.filter, float(s.room) + roomLow, float(s.roomHF) + roomHigh - roomLow);
    // Uses the source's send 0.
    alSource3i(source, AL_AUXILIARY_SEND_FILTER, ALint(o.slot), 0, ALint(o.filter));
}

} // namespace

ALenum PlatOpenAlEaxSetDirect(ALCcontext* context, const PlatAlGuid* set, ALuint property, ALuint source,
                              ALvoid* value, ALuint size) {
    if (!context || !set || !value || property != PLAT_EAX_ALL_PARAMETERS) return AL_INVALID_VALUE;
    const bool reverb = std::memcmp(set, &PLAT_EAX40_FX_SLOT0, sizeof(PlatAlGuid)) == 0;
    const bool sourceSet = std::memcmp(set, &PLAT_EAX40_SOURCE, sizeof(PlatAlGuid)) == 0;
    if (!reverb && !sourceSet) return AL_INVALID_ENUM;
    // The size must match exactly, since the record is copied whole below.
    if (size != (reverb ? sizeof(PlatEaxReverb) : sizeof(PlatEaxSource))) return AL_INVALID_VALUE;
    Efx efx{};
    if (!alcIsExtensionPresent(alcGetContextsDevice(context), "ALC_EXT_EFX") || !Bind(&efx))
        return AL_INVALID_OPERATION;
    std::lock_guard<std::mutex> lock(s_lock);
    ContextObjects objects;
    if (!Objects(context, efx, &objects)) return AL_INVALID_OPERATION;
    // Discards errors left by earlier calls, so the result concerns this record alone.
    alGetError();
    if (reverb) {
        PlatEaxReverb record;
        // Copying avoids relying on the alignment of the caller's pointer.
        std::memcpy(&record, value, sizeof(record));
        SetReverb(efx, objects, record);
    } else {
        PlatEaxSource record;
        std::memcpy(&record, value, sizeof(record));
        SetSource(efx, objects, source, record);
    }
    // The first error of the sequence, such as an unknown source name; calls that succeeded stay
    // in effect.
    return alGetError();
}

ALCdevice* PlatOpenAlOpenLoopback() {
    // The null device asks about the library itself, as no device is open yet.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    return open ? open(nullptr) : nullptr;
}

void PlatOpenAlLoopbackAttributes(unsigned rate, ALCint attributes[7]) {
    // Key and value pairs ended by 0. Stereo and short must agree with the int16_t buffer that
    // PlatOpenAlRender fills.
    const ALCint values[7] = {ALC_FORMAT_CHANNELS_SOFT,
                              ALC_STEREO_SOFT,
                              ALC_FORMAT_TYPE_SOFT,
                              ALC_SHORT_SOFT,
                              ALC_FREQUENCY,
                              ALCint(rate),
                              0};
    std::memcpy(attributes, values, sizeof(values));
}

bool PlatOpenAlRender(ALCdevice* device, int16_t* out, unsigned frames) {
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device, "alcRenderSamplesSOFT"));
    // On failure out is left untouched.
    if (!render) return false;
    render(device, out, ALCsizei(frames));
    return true;
}
