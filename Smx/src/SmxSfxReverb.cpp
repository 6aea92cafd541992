// SmxSfxReverb.cpp: the SFX reverb unit. The host's thread writes the pending properties, the dirty flag
// and the dry level through atomics; the mixer thread alone applies them at the start of a block and
// writes the current record and the engine.
#include "Smx/src/SmxSfxReverb.h"

#include "Smx/lib/sfx/foreverb/SmxSfxReverbEngine.h"
#include "Smx/src/SmxSystem.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Smx {

namespace {

constexpr float SFX_PI = 3.14159265358979f;
constexpr int TEXT_LENGTH = 16;

// Kept as one plain record so that create can copy pending to current in a single assignment.
// Levels are whole millibels, times are seconds, diffusion and density are percent.
struct SfxProperties {
    int32_t room;
    int32_t roomHF;
    float roomRolloff;
    float decayTime;
    float decayHFRatio;
    int32_t reflections;
    float reflectionsDelay;
    int32_t reverb;
    float reverbDelay;
    float diffusion;
    float density;
    float hfReference;
};

// The unit's own state, placed behind the DSPFilter in the same object. SfxSetParameter writes
// pending, the two pending LF fields, the dry pair and dirty; the property setters write current,
// roomLF, lfReference and the engine's targets.
struct SfxFields {
    SfxReverbEngine engine;
    int32_t lateExponent;
    SfxProperties current;
    SfxProperties pending;
    bool dirty;
    float dryLevel;
    float dryGain;
    int32_t roomLF;
    float lfReference;
    int32_t pendingRoomLF;
    float pendingLFReference;
    int32_t rate;
    uint16_t lastMask;
};

// The fields start sizeof(DSPFilter) bytes into the instance, which holds only because objectSize
// in the descriptor covers both. The assertion keeps that offset a multiple of the fields'
// alignment.
SfxFields& SfxFieldsOf(DSPState* state) {
    static_assert(sizeof(DSPFilter) % alignof(SfxFields) == 0);
    return *reinterpret_cast<SfxFields*>(reinterpret_cast<char*>(state->instance) + sizeof(DSPFilter));
}

// Relaxed order is enough for a single value, since the release store of dirty in SfxSetParameter
// is what publishes it together with the others.
template <class T> void Store(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}
template <class T> T Load(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

// The cast truncates towards zero, so the half is added with the value's own sign: -2.5 becomes
// -3.0 and gives -3, while 2.4 becomes 2.9 and gives 2.
int32_t RoundHalfAway(float v) {
    return int32_t(v >= 0.0f ? v + 0.5f : v - 0.5f);
}

template <class T> T ClampToRange(T v, T lo, T hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// A divisor of 2000 turns millibels into an amplitude factor (-2000 gives 0.1); 4000 gives the
// square root of that factor (-2000 gives about 0.316).
float Amplitude(float millibels, float divisor) {
    return std::pow(10.0f, millibels / divisor);
}

// ---- The setters on the current properties, each with the ones it chains to --------------------------

void SetReflections(SfxFields& f);
void SetReverb(SfxFields& f);
void SetReverbDelay(SfxFields& f);
void SetDecayTime(SfxFields& f);
void SetRoomHF(SfxFields& f);
void SetRoomLF(SfxFields& f, int32_t value);

// The room level is added into both the reflections' and the reverb's gain, so both are worked out
// again from the clamped value.
void SetRoom(SfxFields& f) {
    f.current.room = ClampToRange(f.current.room, -10000, 0);
    SetReflections(f);
    SetReverb(f);
}

void SetRoomHF(SfxFields& f) {
    f.current.roomHF = ClampToRange(f.current.roomHF, -10000, 0);
    // The target is one minus the pole: 0 mB is a gain of 1, which has pole 0 and so target 1. The
    // 4000 divisor means -1000 mB asks this filter for a gain of 0.562 rather than 0.316.
    f.engine.roomHF.target = 1.0f - sfxOnePoleCoefficient(Amplitude(float(f.current.roomHF), 4000.0f),
                                                          f.current.hfReference, float(f.rate));
}

void SetDecayTime(SfxFields& f) {
    SfxProperties& p = f.current;
    p.decayTime = ClampToRange(p.decayTime, 0.1f, 10000.0f);
    for (int i = 0; i < SFX_LINES; ++i) {
        const float t = f.engine.lineTime[i];
        // The decay time is how long the tail takes to fall by 60 dB, so one pass through a line
        // of t seconds must lose its share: t = 0.05 with a decay of 1 s gives -3 dB, a gain of
        // about 0.708.
        const float dB = -60.0f * t / p.decayTime;
        f.engine.gainTarget[i] = std::pow(10.0f, dB / 20.0f);
        // The filter supplies only the loss beyond the line's own gain. With a ratio of 0.5 the
        // line above needs -6 dB at the HF reference and already has -3, so the filter is fitted
        // to the other -3. A ratio over 1 asks for a gain above 1, which ends as pole 0.
        const float hfGain = std::pow(10.0f, (-60.0f * t / (p.decayHFRatio * p.decayTime) - dB) / 20.0f);
        f.engine.hfTarget[i] = 1.0f - sfxOnePoleCoefficient(hfGain, p.hfReference, float(f.rate));
    }
    // Has to follow the loop, because SetReverb reads the gainTarget values just written.
    SetReverb(f);
}

void SetDecayHFRatio(SfxFields& f) {
    f.current.decayHFRatio = ClampToRange(f.current.decayHFRatio, 0.1f, 2.0f);
    SetDecayTime(f);
}

void SetReflections(SfxFields& f) {
    f.current.reflections = ClampToRange(f.current.reflections, -10000, 1000);
    // The two levels add in millibels, which multiplies them as gains: room -1000 and reflections
    // -1000 give 0.1, then scaled by the constant of about 0.354.
    f.engine.reflectionsGainTarget =
        std::sqrt(0.125f) * Amplitude(float(f.current.room + f.current.reflections), 2000.0f);
}

void SetReflectionsDelay(SfxFields& f) {
    f.current.reflectionsDelay = ClampToRange(f.current.reflectionsDelay, 0.0f, 0.3f);
    f.engine.setReflectionsDelay(f.current.reflectionsDelay, float(f.rate));
    // The late taps sit at the sum of both delays, so they move along with the reflections.
    SetReverbDelay(f);
}

void SetReverb(SfxFields& f) {
    f.current.reverb = ClampToRange(f.current.reverb, -10000, 2000);
    float e = Amplitude(float(f.current.room + f.current.reverb), 2000.0f);
    float m = 0.0f;
    // m becomes the mean squared feedback gain, and m / (1 - m) + 1 is the sum of the series 1 + m
    // + m*m and so on. For m = 0.75 that is 4, whose root halves e. The test for exactly 1 avoids
    // dividing by zero.
    for (float g : f.engine.gainTarget) m += g * g;
    m /= float(SFX_LINES);
    // Why: the tail's loudness grows with the lines' feedback; this keeps its energy at the level asked.
    if (m != 1.0f) e /= std::sqrt(m / (1.0f - m) + 1.0f);
    f.engine.reverbGainTarget = std::sqrt(0.125f) * e;
}

void SetReverbDelay(SfxFields& f) {
    f.current.reverbDelay = ClampToRange(f.current.reverbDelay, 0.0f, 0.1f);
    f.engine.setLateTaps(f.current.reverbDelay + f.current.reflectionsDelay, 0.0187f, 1.29f, float(f.rate));
}

void SetDiffusion(SfxFields& f) {
    f.current.diffusion = ClampToRange(f.current.diffusion, 0.0f, 100.0f);
    // Maps 0 to 100 percent onto an angle of 0 to a quarter of pi. At 0 the tangent is 0 and the
    // scale 1; at 100 the tangent is 1 and the scale, with an exponent of 3, about 0.354.
    const float theta = f.current.diffusion * 0.01f * SFX_PI / 4.0f;
    f.engine.diffusionTangent.target = std::tan(theta);
    f.engine.diffusionScale.target = std::pow(std::cos(theta), float(f.lateExponent));
}

void SetDensity(SfxFields& f) {
    f.current.density = ClampToRange(f.current.density, 0.0f, 100.0f);
    const float d = f.current.density / 100.0f;
    // The cube keeps the lines short over much of the range: density 50 gives 0.1 + 0.9 * 0.125 =
    // 0.2125, and so a base delay of about 0.013 s against 0.061 s at 100.
    const float s = ClampToRange(0.1f + 0.9f * d * d * d, 0.1f, 1.0f);
    f.engine.setLineDelays(0.061f * s, 1.32f, 0.0015f, 1.47f, float(f.rate));
    // The feedback gains depend on the time of each line, so they are worked out after the delays
    // are set.
    SetDecayTime(f);
}

// Both high-frequency filters are fitted at this frequency, so the room's and the lines'
// coefficients are both renewed.
void SetHFReference(SfxFields& f) {
    f.current.hfReference = ClampToRange(f.current.hfReference, 20.0f, 20000.0f);
    SetRoomHF(f);
    SetDecayTime(f);
}

// Takes the level as an argument and stores it itself, clamped; lfReference and rate must already
// be valid, since the shelf's corner is computed from them.
void SetRoomLF(SfxFields& f, int32_t value) {
    value = ClampToRange(value, -10000, 0);
    f.roomLF = value;
    const float dB = float(value) * 0.01f;
    f.engine.roomLFdB = dB;
    // The low shelf: full gain change at 0 Hz, none at high frequencies.
    const float a = std::exp(dB * 0.057564627f);
    // Here a is 10^(dB / 40), and the gain at 0 Hz is k*k / (e*e), which equals a*a. For -20 dB, a
    // is about 0.316 and the gain 0.1. At 0 dB e equals k, so numerator and denominator match and
    // the shelf changes nothing.
    const float k = std::tan(SFX_PI * f.lfReference / float(f.rate));
    const float e = k / a;
    const float root2 = std::sqrt(2.0f);
    const float g = 1.0f / (e * e + root2 * e + 1.0f);
    f.engine.shelfB0 = g * (k * k + root2 * k + 1.0f);
    f.engine.shelfB1 = 2.0f * g * (k * k - 1.0f);
    f.engine.shelfB2 = g * (k * k - root2 * k + 1.0f);
    // The two feedback coefficients are stored with their signs already turned, as the field names
    // say.
    f.engine.shelfNegA1 = -2.0f * g * (e * e - 1.0f);
    f.engine.shelfNegA2 = -g * (e * e - root2 * e + 1.0f);
}

void SetLFReference(SfxFields& f) {
    f.lfReference = ClampToRange(f.lfReference, 20.0f, 1000.0f);
    // The level is unchanged, but the shelf has to be built again around the new corner.
    SetRoomLF(f, f.roomLF);
}

// Every setter, in the apply order.
void ApplyAll(SfxFields& f) {
    // The order matters: the line times that SetDecayTime reads are set in SetDensity, which
    // therefore runs it again, and SetLFReference comes last to rebuild the shelf with the clamped
    // frequency.
    SetRoom(f);
    SetRoomHF(f);
    SetDecayTime(f);
    SetDecayHFRatio(f);
    SetReflections(f);
    SetReflectionsDelay(f);
    SetReverb(f);
    SetReverbDelay(f);
    SetDiffusion(f);
    SetDensity(f);
    SetHFReference(f);
    SetRoomLF(f, f.roomLF);
    SetLFReference(f);
}

// The pending properties that differ from the current ones, each setter once, in the apply order.
void ApplyPending(SfxFields& f) {
    SfxProperties& c = f.current;
    SfxProperties& p = f.pending;
    auto take = [](auto& current, auto& pending) {
        // The pending value is loaded once, so the value compared is also the one stored, even if
        // the host writes a new one in between.
        const auto value = Load(pending);
        if (value == current) return false;
        current = value;
        return true;
    };
    if (take(c.room, p.room)) SetRoom(f);
    if (take(c.roomHF, p.roomHF)) SetRoomHF(f);
    take(c.roomRolloff, p.roomRolloff); // stored only: the room's roll-off changes nothing heard here
    if (take(c.decayTime, p.decayTime)) SetDecayTime(f);
    if (take(c.decayHFRatio, p.decayHFRatio)) SetDecayHFRatio(f);
    if (take(c.reflections, p.reflections)) SetReflections(f);
    if (take(c.reflectionsDelay, p.reflectionsDelay)) SetReflectionsDelay(f);
    if (take(c.reverb, p.reverb)) SetReverb(f);
    if (take(c.reverbDelay, p.reverbDelay)) SetReverbDelay(f);
    if (take(c.diffusion, p.diffusion)) SetDiffusion(f);
    if (take(c.density, p.density)) SetDensity(f);
    if (take(c.hfReference, p.hfReference)) SetHFReference(f);
    // Not done through take, because SetRoomLF stores the new level in f.roomLF itself.
    const int32_t roomLF = Load(f.pendingRoomLF);
    if (roomLF != f.roomLF) SetRoomLF(f, roomLF);
    if (take(f.lfReference, f.pendingLFReference)) SetLFReference(f);
}

// ---- The callbacks ------------------------------------------------------------------------------------

Result SfxSetParameter(DSPState* state, int index, float value) {
    if (index < 0 || index >= SFXREVERB_PARAMETERS) return RESULT_BAD_ARGUMENT;
    SfxFields& f = SfxFieldsOf(state);
    SfxProperties& p = f.pending;
    switch (index) {
    case SFXREVERB_DRYLEVEL:
        // The dry level skips the pending record and the dirty flag: SfxRead loads dryGain for
        // each block it processes. The factor 0.0005 is 1 / 2000, so -2000 mB gives 0.1.
        Store(f.dryLevel, value);
        Store(f.dryGain, std::pow(10.0f, value * 0.0005f));
        return RESULT_OK;
    case SFXREVERB_ROOM:
        Store(p.room, RoundHalfAway(value));
        break;
    case SFXREVERB_ROOMHF:
        Store(p.roomHF, RoundHalfAway(value));
        break;
    case SFXREVERB_ROOMROLLOFFFACTOR:
        Store(p.roomRolloff, value);
        break;
    case SFXREVERB_DECAYTIME:
        Store(p.decayTime, value);
        break;
    case SFXREVERB_DECAYHFRATIO:
        Store(p.decayHFRatio, value);
        break;
    case SFXREVERB_REFLECTIONSLEVEL:
        Store(p.reflections, RoundHalfAway(value));
        break;
    case SFXREVERB_REFLECTIONSDELAY:
        Store(p.reflectionsDelay, value);
        break;
    case SFXREVERB_REVERBLEVEL:
        Store(p.reverb, RoundHalfAway(value));
        break;
    case SFXREVERB_REVERBDELAY:
        Store(p.reverbDelay, value);
        break;
    case SFXREVERB_DIFFUSION:
        Store(p.diffusion, value);
        break;
    case SFXREVERB_DENSITY:
        Store(p.density, value);
        break;
    case SFXREVERB_HFREFERENCE:
        Store(p.hfReference, value);
        break;
    case SFXREVERB_ROOMLF:
        Store(f.pendingRoomLF, RoundHalfAway(value));
        break;
    case SFXREVERB_LFREFERENCE:
        Store(f.pendingLFReference, value);
        break;
    }
    // Stored after the value, with release order, so that the mixer's acquiring exchange in
    // SfxRead also sees every property written before it.
    std::atomic_ref<bool>(f.dirty).store(true, std::memory_order_release);
    return RESULT_OK;
}

// Apart from the dry level, this reports the applied values: a property just set shows up only
// after a block has taken it over, and then clamped.
Result SfxGetParameter(DSPState* state, int index, float* value, char* text) {
    if (index < 0 || index >= SFXREVERB_PARAMETERS) return RESULT_BAD_ARGUMENT;
    SfxFields& f = SfxFieldsOf(state);
    const SfxProperties& c = f.current;
    bool integer = true;
    float v = 0.0f;
    switch (index) {
    case SFXREVERB_DRYLEVEL:
        v = Load(f.dryLevel);
        integer = false;
        break;
    case SFXREVERB_ROOM:
        v = float(c.room);
        break;
    case SFXREVERB_ROOMHF:
        v = float(c.roomHF);
        break;
    case SFXREVERB_ROOMROLLOFFFACTOR:
        v = c.roomRolloff;
        integer = false;
        break;
    case SFXREVERB_DECAYTIME:
        v = c.decayTime;
        integer = false;
        break;
    case SFXREVERB_DECAYHFRATIO:
        v = c.decayHFRatio;
        integer = false;
        break;
    case SFXREVERB_REFLECTIONSLEVEL:
        v = float(c.reflections);
        break;
    case SFXREVERB_REFLECTIONSDELAY:
        v = c.reflectionsDelay;
        integer = false;
        break;
    case SFXREVERB_REVERBLEVEL:
        v = float(c.reverb);
        break;
    case SFXREVERB_REVERBDELAY:
        v = c.reverbDelay;
        integer = false;
        break;
    case SFXREVERB_DIFFUSION:
        v = c.diffusion;
        integer = false;
        break;
    case SFXREVERB_DENSITY:
        v = c.density;
        integer = false;
        break;
    case SFXREVERB_HFREFERENCE:
        v = c.hfReference;
        integer = false;
        break;
    case SFXREVERB_ROOMLF:
        v = float(f.roomLF);
        break;
    case SFXREVERB_LFREFERENCE:
        v = f.lfReference;
        integer = false;
        break;
    }
    if (value) *value = v;
    // The text is cut to 15 characters and the terminator, so the caller's buffer must hold 16
    // bytes.
    if (text) {
        if (integer)
            snprintf(text, TEXT_LENGTH, "%d", int(v));
        else
            snprintf(text, TEXT_LENGTH, "%f", double(v));
    }
    return RESULT_OK;
}

Result SfxReset(DSPState* state) {
    SfxFields& f = SfxFieldsOf(state);
    SystemI* system = state->instance->system;
    // Why refused rather than left: without its block buffer the engine would have nowhere to mix; the
    // unit then passes blocks through until a later reset gets one.
    const bool ready = system && f.engine.setBufferLength(system->dspBufferLength);
    // Done even when no buffer was had. The properties and the dirty flag are left alone, so a
    // change still waiting survives a reset.
    f.engine.clear();
    return ready ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

Result SfxRelease(DSPState* state) {
    SfxFieldsOf(state).engine.release();
    return RESULT_OK;
}

Result SfxRead(DSPState* state, float* in, float* out, unsigned length, int inChannels, int) {
    if (!in) return RESULT_OK;
    SfxFields& f = SfxFieldsOf(state);
    // One bit for each input channel: 2 channels give 3. From 16 channels on the mask is full,
    // which also avoids a shift past the width of the type.
    const unsigned bits = inChannels >= 16 ? 0xFFFFu : (1u << inChannels) - 1u;
    // With none of the input channels selected the block is copied as it is, without the dry gain,
    // and pending changes stay waiting.
    if (!(state->channelMask & bits)) {
        std::memcpy(out, in, size_t(length) * size_t(inChannels) * sizeof(float));
        // lastMask shows whether the reverb was running before this block. Once it is updated
        // here, later bypassed blocks with the same mask skip the reset.
        if (f.lastMask & bits) {
            f.lastMask = state->channelMask;
            SfxReset(state); // the tail is cut, not left to ring on once channels return
        }
        return RESULT_OK;
    }
    f.lastMask = state->channelMask;
    // The flag is cleared before the values are read, so a change that arrives during ApplyPending
    // sets it again and is picked up by the next block.
    if (std::atomic_ref<bool>(f.dirty).exchange(false, std::memory_order_acquire)) ApplyPending(f);
    f.engine.process(in, out, inChannels, int(length), float(f.rate), Load(f.dryGain), state->channelMask);
    return RESULT_OK;
}

Result SfxCreate(DSPState* state) {
    SfxFields& f = SfxFieldsOf(state);
    SystemI* system = state->instance->system;
    if (!system) return RESULT_NOT_STARTED;
    f.lastMask = 0xFFFF;
    int rate = 0;
    Result r = system->getSoftwareFormat(&rate, nullptr, nullptr);
    if (r != RESULT_OK) return r;
    // Set before ApplyAll, as the filter and delay calculations there use it.
    f.rate = rate;
    f.dirty = false;
    if (f.engine.init(float(rate)) != 0) return RESULT_OUT_OF_MEMORY;
    if (!f.engine.setBufferLength(system->dspBufferLength)) return RESULT_OUT_OF_MEMORY;
    f.engine.lineCount = SFX_LINES;
    // The quotient is 3; the added half keeps the truncating cast from giving 2 if the division
    // lands just below it.
    f.lateExponent = int32_t(std::log(8.0) / std::log(2.0) + 0.5);
    f.engine.clear();
    // The defaults go through SfxSetParameter, so they are rounded and stored just like values
    // from the host.
    const DSPDescriptor& d = state->instance->description;
    for (int i = 0; i < d.parameterCount; ++i)
        if ((r = SfxSetParameter(state, i, d.parameters[i].defaultValue)) != RESULT_OK) return r;
    // Everything is applied directly below, so the first block has nothing left to take.
    // ApplyPending would not do here: after the copies no property differs and no setter would
    // run.
    f.dirty = false;
    f.current = f.pending;
    f.roomLF = f.pendingRoomLF;
    f.lfReference = f.pendingLFReference;
    ApplyAll(f);
    return RESULT_OK;
}

// The rows follow the SFXREVERB_ indices, because create passes the row number as the parameter
// index. Each begins with minimum, maximum and default. The setters' own limits can be wider:
// decay time ends at 20 here but at 10000 in SetDecayTime.
const DSPParameterDesc s_sfxReverbParameters[SFXREVERB_PARAMETERS] = {
    {-10000, 0, 0, "Dry Level", "mB", "Dry Level"},
    {-10000, 0, -10000, "Room", "mB", "Room"},
    {-10000, 0, 0, "Room HF", "mB", "Room HF"},
    {0, 10, 0, "Room Rolloff", "", "Room Rolloff Factor"},
    {0.1f, 20, 1.0f, "Decay Time", "s", "Decay Time"},
    {0.1f, 2.0f, 0.5f, "Decay HF Ratio", "", "Decay HF Ratio"},
    {-10000, 1000, -10000, "Reflections", "mB", "Reflections"},
    {0, 0.3f, 0.02f, "Reflect Delay", "", "Reflections Delay"},
    {-10000, 2000, 0, "Reverb", "mB", "Reverb"},
    {0, 0.1f, 0.04f, "Reverb Delay", "s", "Reverb Delay"},
    {0, 100, 100, "Diffusion", "%", "Diffusion"},
    {0, 100, 100, "Density", "%", "Density"},
    {20, 20000, 5000, "HF Reference", "Hz", "HF Reference"},
    {-10000, 0, 0, "Room LF", "mB", "Room LF"},
    {20, 1000, 250, "LF Reference", "Hz", "LF Reference"},
};

const DSPDescriptor s_sfxReverb = [] {
    DSPDescriptor d = {};
    snprintf(d.name, sizeof(d.name), "%s", "SFX Reverb");
    d.version = 0x00010100;
    d.create = SfxCreate;
    d.release = SfxRelease;
    d.reset = SfxReset;
    d.read = SfxRead;
    d.parameterCount = SFXREVERB_PARAMETERS;
    d.parameters = s_sfxReverbParameters;
    d.setParameter = SfxSetParameter;
    d.getParameter = SfxGetParameter;
    d.dspType = DSPTYPE_SFXREVERB;
    // Must cover both parts, since SfxFieldsOf looks for the fields directly behind the DSPFilter.
    d.objectSize = int(sizeof(DSPFilter) + sizeof(SfxFields));
    d.unitKind = DSP_UNIT_FILTER;
    return d;
}();

} // namespace

// Solves a*p*p + b*p + a = 0, which sets the filter's squared gain at the frequency equal to g.
// The two roots multiply to 1, and the one taken is the smaller, stable one. For gain 0.5 at a
// quarter of the rate: g = 0.25, a = -0.75, b = 2, root = 1.323 and the pole is about 0.451.
float sfxOnePoleCoefficient(float gain, float frequency, float rate) {
    if (gain >= 1.0f) return 0.0f;
    const float g = gain * gain;
    const float a = g - 1.0f;
    const float w = std::cos(2.0f * SFX_PI * frequency / rate);
    const float b = 2.0f * (1.0f - g * w);
    const float root = std::sqrt(std::fmax(b * b - 4.0f * a * a, 0.0f));
    return ClampToRange((root - b) / (2.0f * a), 0.0f, 0.99f);
}

const DSPDescriptor* dspSfxReverbDescriptor() {
    return &s_sfxReverb;
}

// The unit must have been made from this descriptor: the address is computed from the layout and
// not checked. A null unit gives null.
SfxReverbEngine* sfxReverbEngine(DSPI* unit) {
    return unit ? &SfxFieldsOf(&unit->state).engine : nullptr;
}

} // namespace Smx
