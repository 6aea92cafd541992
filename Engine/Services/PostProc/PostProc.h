// PostProc.h: the screen-effect controls: which full-screen effects the device and the preferences allow,
// the master fade, the resting values a map environment sets, the transient targets game events and
// cinematic scripts set, and the per-frame update that blends them. Main render thread only; all state is
// static.
#pragma once

#include "Engine/Gr/Gr.h"

#include "Base/Rtl/Array.h"

#include <cstdint>

// Effect bits: the same bits in the requested, allowed, enabled and per-frame masks.
constexpr uint32_t POSTPROC_BLOOM = 0x01;
constexpr uint32_t POSTPROC_BLOOM_HD = 0x02;
constexpr uint32_t POSTPROC_OVERLAY = 0x04;
constexpr uint32_t POSTPROC_MOTION_BLUR = 0x08;
constexpr uint32_t POSTPROC_TINT = 0x10;
constexpr uint32_t POSTPROC_FXAA = 0x20;
constexpr uint32_t POSTPROC_SSAO = 0x40;

// Bits of the transient effects that are running (PostProcGetState().fadeFlags).
constexpr uint32_t POSTPROC_FADE_BLOOM = 1;
constexpr uint32_t POSTPROC_FADE_DISTORT = 2;
constexpr uint32_t POSTPROC_FADE_MOTION_BLUR = 4;
constexpr uint32_t POSTPROC_FADE_TINT = 8;

// Device capability bits (device metric 19) the effects need.
constexpr uint32_t POSTPROC_CAPS_NONPOW2 = 0x4000;
constexpr uint32_t POSTPROC_CAPS_EXCLUDE = 0x200;
constexpr uint32_t POSTPROC_CAPS_PS30 = 0x40000;
constexpr uint32_t POSTPROC_CAPS_RT_DEPTH = 0x100000;
constexpr uint32_t POSTPROC_CAPS_INTZ = 0x400000;
constexpr unsigned POSTPROC_METRIC_CAPS = 19;
constexpr unsigned POSTPROC_METRIC_VIDEO_MEMORY = 25;

// What PostProcUpdate computed for this frame, read by the renderer.
struct PostProcOutputs {
    float bloom;
    float motionBlur, motionZoom;
    float tintAmount, saturation;
    float tintColour[3]; // red, green, blue in 0..1
    float distortPhase;
    uint32_t activeMask;
};

// The control state (read-only for callers; tests and the renderer look at it).
struct PostProcState {
    MathSpring fade;
    MathSpring bloom;
    MathSpring3 distort; // amplitude, frequency, speed
    MathSpring2 motion;  // amount, zoom
    MathSpring2 tint;    // tint amount, saturation
    MathSpring3 tintRgb; // red, green, blue
    float restBloom;
    uint32_t bloomAddSmooth; // 0 additive, nonzero screen-style
    MathVec2 restMotion;     // amount, zoom
    float restTint, restSaturation;
    float restTintRgb[3];
    uint32_t fadeFlags;
    uint32_t effectMask;
    int enabled;
    PostProcOutputs out;
};

// The effects a device of capability bits caps and videoMemory bytes can run.
uint32_t PostProcAllowedMask(uint32_t caps, uint32_t videoMemory);
// The surfaces the passes need for an effect mask (nonzero).
uint32_t PostProcSurfaceRequest(uint32_t effectMask);
// Keeps the requested effects the device (null: the current one) allows and wants their surfaces;
// enables post-processing (the frame falls back to a plain draw when no effect remains).
void PostProcSetEffects(HGrDevice device, uint32_t requested);
int PostProcIsEnabled();
// Releases the surfaces; every control back to its start state, the effect mask cleared and
// post-processing disabled.
void PostProcReset();
// The controls back to rest; the effect mask and the enabled state stay.
void PostProcClearEffects();

void PostProcFadeIn(float seconds);
// 0 seconds drops every transient effect at the next update.
void PostProcFadeOut(float seconds);
void PostProcSetBloom(float amount, uint32_t addSmooth);
void PostProcSetBloomTarget(float amount);
void PostProcSetDistort(float amplitude, float frequency, float speed);
void PostProcSetMotionBlur(float amount, float zoom);
// colour is 32-bit ARGB (null asserts).
void PostProcSetTint(float amount, const uint32_t* colour, float saturation);
void PostProcSetBaseTint(float amount, const uint32_t* colour, float saturation);

// Advances the springs by dt seconds and computes the frame's outputs and active mask.
void PostProcUpdate(float dt);
const PostProcState& PostProcGetState();

// Draws the frame: the scene models, the passes of this frame's effects and the overlay models (null or
// empty: none) over them, into the back buffer; clearColour nonzero clears to colour (ARGB; null reads as 0)
// first. When post-processing cannot run (no shader quality, a debug draw mode, no effect, surfaces that
// cannot be made) the scene is drawn directly, with the bloom imitation appended to it while bloom is on; the
// overlay is then not drawn.
void PostProcRender(HGrDevice device, TArray<HGrModel>* scene, const TArray<HGrModel>* overlay,
                    uint32_t clearColour, const uint32_t* colour);

// The number of high-definition bloom levels for a back buffer (at least 1).
int PostProcHdLevels(unsigned width, unsigned height);
// The grey level of the bloom imitation drawn when post-processing cannot run.
unsigned PostProcFallbackGrey(float bloom, uint32_t addSmooth);
