// PostProc.cpp: the screen-effect controls and their per-frame update.
#include "Engine/Services/PostProc/PostProc.h"

#include "Engine/Services/PostProc/PostProcFallback.h"
#include "Engine/Services/PostProc/PostProcPass.h"

#include "Base/Rtl/Assert.h"

#include <cmath>

namespace {

// Below this an effect counts as off (a spring never quite reaches its target).
constexpr float kOff = 1.0f / 512.0f;
// In bytes: 0x2000000 is 32 MiB, and a device with exactly that much passes the test in
// PostProcAllowedMask.
constexpr uint32_t kMinVideoMemory = 0x2000000;

// Value and target both start at 0, so a fresh spring stays still until a setter gives it a new
// target.
MathSpring Spring1() {
    return MathSpring{1.0f, 0.0f, 0.0f, 0.0f};
}
MathSpring2 Spring2() {
    return MathSpring2{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
}
MathSpring3 Spring3() {
    return MathSpring3{1.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
}

// The controls' start values; the effect mask, the enabled state and the outputs are not touched.
void RestControls(PostProcState& s) {
    s.fade = Spring1();
    s.bloom = Spring1();
    s.distort = Spring3();
    s.motion = Spring2();
    s.tint = Spring2();
    s.tintRgb = Spring3();
    s.restBloom = 0.0f;
    s.bloomAddSmooth = 0;
    // Neutral is not 0 everywhere: zoom and saturation rest at 1. A resting saturation of 0 would
    // make PostProcUpdate switch the tint pass on, as it does for anything under 0.98.
    s.restMotion = MathVec2{0.0f, 1.0f};
    s.restTint = 0.0f;
    s.restSaturation = 1.0f;
    for (float& c : s.restTintRgb) c = 1.0f;
    // With the flags clear, the next setter call counts as a first one and seeds its spring again
    // instead of easing from a stale value.
    s.fadeFlags = 0;
}

// The alpha byte is ignored: 0xFF8040 gives 1.0, 0.502 and 0.251.
void ColourToRgb(const uint32_t* colour, float* rgb) {
    ASSERT(colour);
    rgb[0] = float((*colour >> 16) & 0xFF) / 255.0f;
    rgb[1] = float((*colour >> 8) & 0xFF) / 255.0f;
    rgb[2] = float(*colour & 0xFF) / 255.0f;
}

// f 0 gives rest and 1 gives value: from 0.2 to 1.0 at f 0.25 the result is 0.4. f is not clamped.
float Blend(float rest, float value, float f) {
    return rest + (value - rest) * f;
}

// Leaves distortPhase and activeMask alone; the phase has to carry over from frame to frame.
void OutputsAtRest(const PostProcState& s, PostProcOutputs& out) {
    out.bloom = s.restBloom;
    out.motionBlur = s.restMotion.x;
    out.motionZoom = s.restMotion.y;
    out.tintAmount = s.restTint;
    out.saturation = s.restSaturation;
    for (int i = 0; i < 3; ++i) out.tintColour[i] = s.restTintRgb[i];
}

PostProcState StartState() {
    PostProcState s{};
    RestControls(s);
    // Filled in here so that a reader of the state before the first update sees neutral outputs,
    // not a saturation of 0.
    OutputsAtRest(s, s.out);
    return s;
}

PostProcState s_state = StartState();

void UpdateTransients(float dt) {
    PostProcState& s = s_state;
    PostProcOutputs& out = s.out;
    s.fade.Update(dt); // while active the master fade moves twice a frame
    const float f = s.fade.value;
    if (s.fadeFlags & POSTPROC_FADE_DISTORT) {
        s.distort.Update(dt);
        // The phase accumulates speed over time, so a change of speed alters its rate without
        // making it jump.
        out.distortPhase += s.distort.value[2] * dt;
    }
    // Saved before OutputsAtRest overwrites it; the tint branch below blends from this colour.
    float previousRgb[3] = {out.tintColour[0], out.tintColour[1], out.tintColour[2]};
    // Every blended output starts from rest, so an effect whose flag is clear shows the map's
    // value and the branches below overwrite only the running ones.
    OutputsAtRest(s, out);
    if (s.fadeFlags & POSTPROC_FADE_BLOOM) {
        s.bloom.Update(dt);
        out.bloom = Blend(s.restBloom, s.bloom.value, f);
    }
    if (s.fadeFlags & POSTPROC_FADE_MOTION_BLUR) {
        s.motion.Update(dt);
        MathVec2 blended;
        MathVec2Lerp(&blended, s.restMotion, MathVec2{s.motion.valueX, s.motion.valueY}, f);
        out.motionBlur = blended.x;
        out.motionZoom = blended.y;
    }
    if (s.fadeFlags & POSTPROC_FADE_TINT) {
        s.tint.Update(dt);
        s.tintRgb.Update(dt);
        out.tintAmount = Blend(s.restTint, s.tint.valueX, f);
        out.saturation = Blend(s.restSaturation, s.tint.valueY, f);
        // The colour eases from the previous frame's colour, not from the resting one.
        for (int i = 0; i < 3; ++i) out.tintColour[i] = Blend(previousRgb[i], s.tintRgb.value[i], f);
    }
}

} // namespace

uint32_t PostProcAllowedMask(uint32_t caps, uint32_t videoMemory) {
    uint32_t allowed = 0;
    const uint32_t needed = POSTPROC_CAPS_NONPOW2 | POSTPROC_CAPS_RT_DEPTH;
    // Both needed bits must be present. For example, caps 0x104000 with enough memory allow 0x1D;
    // adding the PS30 bit gives 0x3F, and adding INTZ as well gives 0x7F.
    if ((caps & needed) == needed && !(caps & POSTPROC_CAPS_EXCLUDE) && videoMemory >= kMinVideoMemory) {
        allowed = POSTPROC_BLOOM | POSTPROC_OVERLAY | POSTPROC_MOTION_BLUR | POSTPROC_TINT;
        if (caps & POSTPROC_CAPS_PS30) allowed |= POSTPROC_BLOOM_HD | POSTPROC_FXAA | POSTPROC_SSAO;
    }
    // Occlusion reads the depth buffer as a texture.
    if (!(caps & POSTPROC_CAPS_INTZ)) allowed &= ~POSTPROC_SSAO;
    return allowed;
}

uint32_t PostProcSurfaceRequest(uint32_t effectMask) {
    uint32_t request = 0x70;
    if (effectMask & POSTPROC_BLOOM_HD) request |= 0x0C;
    if (effectMask & POSTPROC_FXAA) request |= 0x80;
    // These bits include those of the two lines above, so occlusion alone already requests 0x1FC,
    // and adding FXAA or HD bloom to it changes nothing.
    if (effectMask & POSTPROC_SSAO) request |= 0x18C;
    return request;
}

void PostProcSetEffects(HGrDevice device, uint32_t requested) {
    const uint32_t caps = GrDeviceGetMetric(device, POSTPROC_METRIC_CAPS);
    const uint32_t memory = GrDeviceGetMetric(device, POSTPROC_METRIC_VIDEO_MEMORY);
    // Masked here once; PostProcUpdate takes the HD bloom, FXAA and occlusion bits from this mask
    // without asking the device again.
    s_state.effectMask = requested & PostProcAllowedMask(caps, memory);
    if (s_state.effectMask) PostProcInit(device, PostProcSurfaceRequest(s_state.effectMask));
    s_state.enabled = 1;
}

int PostProcIsEnabled() {
    return s_state.enabled;
}

void PostProcReset() {
    PostProcRelease();
    PostProcReleaseFallback();
    s_state = StartState();
}

void PostProcClearEffects() {
    // The outputs keep their last values until the next PostProcUpdate, which finds the fade at 0
    // and writes the resting ones.
    RestControls(s_state);
}

// The positive target alone keeps PostProcUpdate from dropping the transients while the fade is
// still near 0. Effects set while the fade rests at 0 therefore need this call before the next
// update, or their flags are cleared.
void PostProcFadeIn(float seconds) {
    s_state.fade.smoothTime = seconds;
    s_state.fade.target = 1.0f;
}

void PostProcFadeOut(float seconds) {
    // Bypasses the spring. Value and target are both zeroed because PostProcUpdate drops the
    // transients only when both are down.
    if (seconds == 0.0f) {
        s_state.fade.value = 0.0f;
        s_state.fade.target = 0.0f;
        return;
    }
    s_state.fade.smoothTime = seconds;
    s_state.fade.target = 0.0f;
}

void PostProcSetBloom(float amount, uint32_t addSmooth) {
    s_state.restBloom = amount;
    s_state.bloomAddSmooth = addSmooth;
}

void PostProcSetBloomTarget(float amount) {
    PostProcState& s = s_state;
    s.bloom.target = amount;
    // The first call starts from the map's resting bloom; later calls move only the target, so a
    // running effect eases on from where it is.
    if (!(s.fadeFlags & POSTPROC_FADE_BLOOM)) {
        s.bloom.value = s.restBloom;
        s.fadeFlags |= POSTPROC_FADE_BLOOM;
    }
}

void PostProcSetDistort(float amplitude, float frequency, float speed) {
    PostProcState& s = s_state;
    s.distort.target[0] = amplitude;
    s.distort.target[1] = frequency;
    s.distort.target[2] = speed;
    // On the first call only the amplitude grows from 0. Frequency and speed start at their
    // targets, so the wave swells without changing shape, and its phase restarts.
    if (!(s.fadeFlags & POSTPROC_FADE_DISTORT)) {
        s.distort.value[0] = 0.0f;
        s.distort.value[1] = frequency;
        s.distort.value[2] = speed;
        s.out.distortPhase = 0.0f;
        s.fadeFlags |= POSTPROC_FADE_DISTORT;
    }
}

void PostProcSetMotionBlur(float amount, float zoom) {
    PostProcState& s = s_state;
    s.motion.targetX = amount;
    s.motion.targetY = zoom;
    // The first call starts at the target itself, so the effect's ramp comes from the master fade
    // in UpdateTransients; the spring eases only later changes.
    if (!(s.fadeFlags & POSTPROC_FADE_MOTION_BLUR)) {
        s.motion.valueX = amount;
        s.motion.valueY = zoom;
        s.fadeFlags |= POSTPROC_FADE_MOTION_BLUR;
    }
}

void PostProcSetTint(float amount, const uint32_t* colour, float saturation) {
    PostProcState& s = s_state;
    s.tint.targetX = amount;
    s.tint.targetY = saturation;
    ColourToRgb(colour, s.tintRgb.target);
    // As with motion blur, the first call seeds the springs at their targets and leaves the ramp
    // to the master fade.
    if (!(s.fadeFlags & POSTPROC_FADE_TINT)) {
        s.tint.valueX = amount;
        s.tint.valueY = saturation;
        for (int i = 0; i < 3; ++i) s.tintRgb.value[i] = s.tintRgb.target[i];
        s.fadeFlags |= POSTPROC_FADE_TINT;
    }
}

// Sets no fade flag: the values show through OutputsAtRest at the next update, and a running tint
// blends its amount and saturation from them.
void PostProcSetBaseTint(float amount, const uint32_t* colour, float saturation) {
    s_state.restTint = amount;
    s_state.restSaturation = saturation;
    ColourToRgb(colour, s_state.restTintRgb);
}

void PostProcUpdate(float dt) {
    PostProcState& s = s_state;
    PostProcOutputs& out = s.out;
    out.activeMask = 0;
    s.fade.Update(dt);
    // The target is tested too, because a fade-in also begins with a value near 0 and must not be
    // dropped. A timed fade-out keeps its effects until the value falls to 1/512.
    if (s.fade.value <= kOff && s.fade.target <= 0.0f) {
        OutputsAtRest(s, out);
        s.fadeFlags = 0;
    } else {
        UpdateTransients(dt);
    }
    uint32_t mask = 0;
    // The bloom, motion blur and tint bits follow the outputs alone; only the HD, FXAA and
    // occlusion bits are limited by effectMask.
    if (out.bloom > kOff) mask |= POSTPROC_BLOOM | (s.effectMask & POSTPROC_BLOOM_HD);
    if (out.motionBlur > kOff) mask |= POSTPROC_MOTION_BLUR;
    if (out.tintAmount > kOff || out.saturation < 0.98f) mask |= POSTPROC_TINT;
    mask |= s.effectMask & (POSTPROC_FXAA | POSTPROC_SSAO);
    out.activeMask = mask;
}

const PostProcState& PostProcGetState() {
    return s_state;
}

int PostProcHdLevels(unsigned width, unsigned height) {
    float diagonal = float(width) * float(width) + float(height) * float(height);
    // An empty back buffer returns early, since the logarithm of 0 has no integer value.
    if (diagonal <= 0.0f) return 1;
    // Replaces the squared length with its root in place. At 1920x1080 the diagonal is about 2203,
    // which scales to 16.06, and its base-2 logarithm of 4.006 rounds to 4 levels.
    MathFastSqrt(&diagonal);
    // std::round halves away from zero. Back buffers under about 194 pixels of diagonal would get no
    // level at all; the pyramid needs one.
    const int levels = int(std::round(std::log2(diagonal * 0.021875f / 3.0f)));
    return levels < 1 ? 1 : levels;
}

unsigned PostProcFallbackGrey(float bloom, uint32_t addSmooth) {
    const float k = addSmooth ? 0.125f : 0.25f;
    // Bloom 0 gives 128, the neutral grey. Bloom 1 gives 191 when additive and 159 in the screen
    // style, which brightens half as much.
    const float grey = std::floor(bloom * k * 255.0f + 128.0f);
    // The negated test also sends a NaN to 255, so the conversion below sees only values in range.
    if (!(grey < 255.0f)) return 255;
    return grey < 0.0f ? 0 : unsigned(grey);
}
