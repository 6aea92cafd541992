// SndReverb.cpp: reverb blending and sound occlusion.
#include "Engine/Sound/SndReverb.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndLocal.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

// Blends the reverb presets of the active sources into one environment for the device, and works
// out for each sound how far the map muffles it. SndReverbUpdate gathers the sources, blends them
// and passes on a result that differs from s_current. For occlusion, SndOcclusionBeginFrame runs
// before the frame's SndOcclusionUpdate calls, since it advances the shared fade and renews the
// allowance of line tests. Presets and occlusion records are handled as arrays of 32-bit words, so
// the limit tables and integer masks must match the order of the fields.
const SndReverbPreset SND_REVERB_MIN = {-10000,
                                        -10000,
                                        -10000,
                                        0.0f,
                                        0.1f,
                                        0.1f,
                                        0.1f,
                                        -10000,
                                        0.0f,
                                        {-1.0f, -1.0f, -1.0f},
                                        0.075f,
                                        0.0f,
                                        0.04f,
                                        0.0f,
                                        -10000,
                                        0.0f,
                                        {-1.0f, -1.0f, -1.0f},
                                        0.0f,
                                        -100.0f};
// Upper limits in the same field order as SND_REVERB_MIN, which is also the zero point of the
// blend.
const SndReverbPreset SND_REVERB_MAX = {0,
                                        0,
                                        0,
                                        10.0f,
                                        20.1f,
                                        2.0f,
                                        2.0f,
                                        1000,
                                        0.3f,
                                        {1.0f, 1.0f, 1.0f},
                                        0.25f,
                                        1.0f,
                                        4.0f,
                                        1.0f,
                                        2000,
                                        1.0f,
                                        {1.0f, 1.0f, 1.0f},
                                        1.0f,
                                        0.0f};

namespace {

constexpr SndOcclusion OCCLUSION_DEFAULT = {0, 0, 0, 0, 0.0f, 0, 1.5f, 0.25f, 0, 0.25f, 0, 1.0f};
constexpr SndOcclusion OCCLUSION_MIN = {-10000, -10000, -10000, -10000, 0.0f,   -10000,
                                        0.0f,   0.0f,   -10000, 0.0f,   -10000, 0.0f};
constexpr SndOcclusion OCCLUSION_MAX = {1000, 0, 1000, 0, 10.0f, 0, 0.0f, 1.0f, 0, 1.0f, 0, 1.0f};
// This field's entry in OCCLUSION_MAX is 0, so limiting it would turn the default 1.5 into 0.
constexpr unsigned OCCLUSION_UNLIMITED_FIELD = 6;
constexpr float LISTENER_HEAD = 120.0f;
constexpr float NEAR_SQ = 57600.0f;   // 240 units
constexpr float FAR_SQ = 35942400.0f; // 5,995 units: the far occlusion from here on
constexpr float HIT_FRACTION = 0.75f;
constexpr unsigned TESTS_PER_FRAME = 3;
constexpr int MIN_QUALITY = 3;
constexpr float CONVERGE_PER_SECOND = 0.5f;

const SndMapQueries* s_map = nullptr;
SndReverbPreset s_current = SND_REVERB_DEFAULT;
unsigned s_testsThisFrame = 0;
CRandom s_occlusionRandom;

// One fade shared by all sounds. from and to are linear volumes from 0 to 1; levelMb is the level
// reached, in millibels, and caps each sound's occlusion value.
struct OcclusionFade {
    float from = 1.0f, to = 1.0f;
    uint32_t start = 0, end = 0;
    int32_t levelMb = 0;
    bool active = false;
} s_fade;

// The records are read as words of 32 bits; a mask tells which are integers (the rest are floats).
constexpr uint32_t REVERB_INTS = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 7 | 1u << 16;
// Must agree with the record: the clear bits 4, 6, 7, 9 and 11 are the floats. A wrong bit would
// compare a float's bit pattern as an integer.
constexpr uint32_t OCCLUSION_INTS = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 5 | 1u << 8 | 1u << 10;

// Copying the bytes lets the same word be read as an integer or a float without breaking the
// aliasing rules. T must be 4 bytes wide.
template <class T, class R> T Field(const R& record, unsigned i) {
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + 4 * i, 4);
    return value;
}

template <class T, class R> void SetField(R* record, unsigned i, T value) {
    std::memcpy(reinterpret_cast<uint8_t*>(record) + 4 * i, &value, 4);
}

// Limits every field but skip; a float that is not a number takes the minimum.
template <class R> void ClampFields(R* record, const R& lo, const R& hi, uint32_t ints, unsigned skip) {
    for (unsigned i = 0; i < sizeof(R) / 4; ++i) {
        if (i == skip) continue;
        if (ints & (1u << i)) {
            SetField(record, i,
                     std::clamp(Field<int32_t>(*record, i), Field<int32_t>(lo, i), Field<int32_t>(hi, i)));
            continue;
        }
        const float v = Field<float>(*record, i);
        const float min = Field<float>(lo, i);
        const float max = Field<float>(hi, i);
        SetField(record, i, v >= min ? (v <= max ? v : max) : min);
    }
}

// Moves the occlusion fade in s_fade to the current time. Going from 1 to 0 over 1000 ms, it
// stands at 0.75 after 250 ms.
void StepReverbFade() {
    const uint32_t now = SndGetNowMs();
    float level = s_fade.to;
    // The signed difference keeps working when the millisecond clock wraps. A fade of length 0
    // takes the other branch, so the division never sees 0.
    if (int32_t(s_fade.end - now) > 0) {
        const float t = float(now - s_fade.start) / float(s_fade.end - s_fade.start);
        level = s_fade.from + (s_fade.to - s_fade.from) * t;
    } else {
        s_fade.active = false;
    }
    s_fade.levelMb = SndVolumeToMb(std::clamp(level, 0.0f, 1.0f));
}

// The sound is behind something: a hit on the line from the listener's head before three quarters of it.
bool IsOccluded(const float from[3], const float to[3]) {
    // Without a map or a line query the sound counts as unobstructed.
    float fraction = 1.0f;
    return s_map && s_map->queryLine && s_map->queryLine(from, to, SND_MAP_LINE_FLAGS, &fraction) &&
           fraction < HIT_FRACTION;
}

bool MapLoaded() {
    return s_map && s_map->isCreated && s_map->isCreated();
}

void Hand(const SndReverbPreset& reverb) {
    s_current = reverb;
    // The device is given the static copy's address, not that of the caller's local blend.
    if (SndGetReverb()) SndGetDevice()->SetReverb(&s_current);
}

} // namespace

void SndSetMapQueries(const SndMapQueries* queries) {
    // Only the pointer is kept, so the table must live until another one is set.
    s_map = queries;
}

// The values are matched by position, so their order must follow PlatEaxReverb. The literal
// numbers fill fields that are not taken from the preset.
PlatEaxReverb SndEaxReverb(const SndReverbPreset& r, uint32_t flags) {
    return {0,
            7.5f,
            r.environmentDiffusion,
            r.room,
            r.roomHF,
            r.roomLF,
            r.decayTime,
            r.decayHFRatio,
            r.decayLFRatio,
            r.reflections,
            r.reflectionsDelay,
            {r.reflectionsPan[0], r.reflectionsPan[1], r.reflectionsPan[2]},
            r.reverb,
            r.reverbDelay,
            {r.reverbPan[0], r.reverbPan[1], r.reverbPan[2]},
            r.echoTime,
            r.echoDepth,
            r.modulationTime,
            r.modulationDepth,
            r.airAbsorptionHF,
            5000.0f,
            250.0f,
            r.roomRolloffFactor,
            flags};
}

void SndReverbClamp(SndReverbPreset* reverb) {
    // No field has the index ~0u, so none is skipped.
    ClampFields(reverb, SND_REVERB_MIN, SND_REVERB_MAX, REVERB_INTS, ~0u);
}

void SndOcclusionClamp(SndOcclusion* occlusion) {
    ClampFields(occlusion, OCCLUSION_MIN, OCCLUSION_MAX, OCCLUSION_INTS, OCCLUSION_UNLIMITED_FIELD);
}

void SndOcclusionDefault(SndOcclusion* occlusion) {
    *occlusion = OCCLUSION_DEFAULT;
}

// Starts from the minimum preset and adds each source's weighted distance above it. A room of 0 at
// weight 0.5 gives -10000 + 5000 = -5000; two such sources at full weight reach 10000, which the
// final clamp brings down to 0. When it returns false, out is untouched.
bool SndReverbBlend(const SndReverbSource* sources, unsigned count, SndReverbPreset* out) {
    const std::vector<SndReverbPreset>& presets = SndGetReverbPresets();
    if (presets.empty() || !count) return false;
    *out = SND_REVERB_MIN;
    for (unsigned s = 0; s < std::min(count, SND_REVERB_MAX_SOURCES); ++s) {
        // A preset the table does not hold (a script's bad choice) leaves this source out.
        if (sources[s].preset < 0 || size_t(sources[s].preset) >= presets.size()) continue;
        const SndReverbPreset& preset = presets[size_t(sources[s].preset)];
        const float weight = SndMbToVolume(sources[s].levelMb);
        for (unsigned i = 0; i < sizeof(SndReverbPreset) / 4; ++i) {
            if (REVERB_INTS & (1u << i)) {
                const double add = double(weight) * (double(Field<int32_t>(preset, i)) -
                                                     double(Field<int32_t>(SND_REVERB_MIN, i)));
                // The contribution is cut to a whole number before it is added, so integer fields
                // hold whole values after each source.
                const double sum = double(Field<int32_t>(*out, i)) + double(int64_t(add));
                // Limited before the cast, because converting a double outside the int32_t range
                // is undefined.
                SetField(out, i, int32_t(std::clamp(sum, double(INT32_MIN), double(INT32_MAX))));
            } else {
                SetField(out, i,
                         Field<float>(*out, i) +
                             weight * (Field<float>(preset, i) - Field<float>(SND_REVERB_MIN, i)));
            }
        }
    }
    SndReverbClamp(out);
    return true;
}

const SndReverbPreset& SndReverbGetCurrent() {
    return s_current;
}

void SndReverbApplyDefault() {
    SndReverbPreset reverb = SND_REVERB_DEFAULT;
    if (!SndGetReverb()) {
        reverb.room = SND_SILENT_MB;
        reverb.roomHF = 0;
        reverb.roomLF = 0;
    }
    s_current = reverb;
    // Goes to the device directly, because Hand sends nothing with reverb off and the silenced
    // preset has to arrive in that case too.
    SndGetDevice()->SetReverb(&s_current);
}

void SndReverbUpdate() {
    SndReverbSource sources[SND_REVERB_MAX_SOURCES];
    const unsigned count = SndGetReverbSources(sources, SND_REVERB_MAX_SOURCES);
    SndReverbPreset blend;
    // With no sources or no presets the last environment stays in force.
    if (!SndReverbBlend(sources, count, &blend)) return;
    // Compares bytes, so an unchanged blend costs no device call.
    if (std::memcmp(&blend, &s_current, sizeof(blend)) != 0) Hand(blend);
}

void SndOcclusionBeginFrame() {
    if (s_fade.active) StepReverbFade();
    s_testsThisFrame = 0;
}

// Works out one sound's occlusion for this frame: now and then a line test sets a target level,
// and the current level moves toward it. The caller keeps both records between calls, as each call
// continues from the last.
void SndOcclusionUpdate(const float position[3], int32_t roomMb, SndOcclusion* occlusion,
                        SndOcclusionState* state) {
    const bool reverb = SndGetReverb() != 0;
    occlusion->room = occlusion->roomHF = reverb ? roomMb : SND_SILENT_MB;
    // The previous result, turned back into a linear level, is the starting point for this step.
    float current = SndMbToVolume(occlusion->occlusion);
    const bool neverTested = !state->tested;
    const uint32_t now = SndGetNowMs();
    if (neverTested || int32_t(now - state->nextTestMs) > 0) {
        const float* listener = SndGetListenerPos();
        const float head[3] = {listener[0], listener[1], listener[2] - LISTENER_HEAD};
        float distSq = 0.0f;
        for (unsigned i = 0; i < 3; ++i) distSq += (position[i] - head[i]) * (position[i] - head[i]);
        // A sound never tested may exceed the limit of three tests per frame, so its first level
        // can already reflect the map. The other conditions still apply to it.
        if (MapLoaded() && reverb && distSq > NEAR_SQ && SndGetQuality() >= MIN_QUALITY &&
            (s_testsThisFrame < TESTS_PER_FRAME || neverTested)) {
            const bool occluded = IsOccluded(head, position);
            // The random part spreads the retests over different frames. The time moves on only
            // after a real test, so a sound that got none tries again at its next call.
            state->nextTestMs = now + 1500 + s_occlusionRandom.GetRange(0, 500);
            state->tested = true;
            ++s_testsThisFrame;
            // A blocked sound aims at about 0.4 when near and 0.2 from FAR_SQ on; at half of
            // FAR_SQ the target is 0.3. A clear line gives 1.
            state->target = occluded ? 0.4f - 0.2f * std::min(1.0f, std::max(0.0f, distSq / FAR_SQ)) : 1.0f;
        } else {
            state->target = 1.0f;
        }
    }
    const float target = state->target;
    if (neverTested) {
        // An untested sound takes its target at once instead of gliding there audibly.
        current = target;
    } else {
        const float step = CONVERGE_PER_SECOND * SndGetElapsedSeconds();
        // The level changes by at most 0.5 a second, so going from 1 to 0.4 takes 1.2 seconds. min
        // and max stop it from overshooting.
        current = current < target ? std::min(current + step, target) : std::max(current - step, target);
    }
    // The lower value wins, so the shared fade can only make a sound quieter.
    occlusion->occlusion = std::min(SndVolumeToMb(std::clamp(current, 0.0f, 1.0f)), s_fade.levelMb);
    SndOcclusionClamp(occlusion);
}

void SndSetOcclusionFade(float level, uint32_t durationMs) {
    const uint32_t now = SndGetNowMs();
    // Starts from the level last reached, so a fade begun during another one continues without a
    // jump.
    s_fade.from = SndMbToVolume(s_fade.levelMb);
    s_fade.to = std::clamp(level, 0.0f, 1.0f);
    s_fade.start = now;
    s_fade.end = now + durationMs;
    s_fade.active = true;
}
