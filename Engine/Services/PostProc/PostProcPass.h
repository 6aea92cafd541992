// PostProcPass.h: the full-screen passes: the scene bound into a surface, and one routine per pass that
// reads one or two surfaces and draws a screen-covering model into another. Routines take surface slots
// (POST_SURFACE_...), never textures. device: null for the current device. Main render thread only; all
// state is static.
#pragma once

#include "Engine/Services/PostProc/PostProcFrame.h"

#include "Engine/Gr/Gr.h"

// Wants the surfaces of request (PostProcSurfaceRequest), makes the screen quad and looks up the passes'
// shader constants; 1 when the surfaces are usable.
unsigned PostProcInit(HGrDevice device, uint32_t request);
// Releases the geosets, the pass models and the surfaces.
void PostProcRelease();
// Re-validates the surfaces for this frame; 1 when they are usable. When they fail they are released
// with the pass models (which hold them) and post-processing stays off until the next PostProcInit.
// Asserts that the last frame's passes ended (PostProcEndPasses).
unsigned PostProcPrepareTargets(HGrDevice device);

// Binds target (with the depth texture of depthSlot when clearFlags has 2, and the depth buffer when it
// has 2 or target is the back buffer) and clears it: clearFlags 1 colour (ARGB), 2 depth.
void PostProcBeginScene(HGrDevice device, unsigned target, unsigned depthSlot, uint32_t clearFlags,
                        uint32_t colour);
// Binds target with the depth texture of depthSlot and the depth buffer, then draws count models with
// the draw flags (POSTPROC_DRAW_...).
void PostProcDrawModels(HGrDevice device, unsigned target, unsigned depthSlot, unsigned count,
                        const HGrModel* models, uint32_t flags);
// Binds the back buffer with the depth buffer again when a pass left another binding.
void PostProcEndPasses(HGrDevice device);

// The passes. Each sets its shader constants, binds dest (the back buffer with the depth buffer, any
// other surface without depth) unless it is bound already, draws and flushes.
// A copy from the back buffer (source 0) is a device copy into dest, which must have the back buffer's
// size; the back buffer's depth (source 1) cannot be copied.
void PostProcPassCopy(HGrDevice device, unsigned source, unsigned dest);
void PostProcPassBlurH(HGrDevice device, unsigned source, unsigned dest, float scale);
void PostProcPassBlurV(HGrDevice device, unsigned source, unsigned dest, float scale);
void PostProcPassDownsample4(HGrDevice device, unsigned source, unsigned dest);
void PostProcPassBloom(HGrDevice device, unsigned scene, unsigned bloom, unsigned dest, float amount);
void PostProcPassBloomScreen(HGrDevice device, unsigned scene, unsigned bloom, unsigned dest, float amount);
void PostProcPassBloomSaturate(HGrDevice device, unsigned scene, unsigned bloom, unsigned dest, float amount,
                               float saturation);
// tintColour: red, green, blue in 0..1.
void PostProcPassBloomTint(HGrDevice device, unsigned scene, unsigned bloom, unsigned dest, float amount,
                           float tintAmount, float saturation, const float* tintColour);
void PostProcPassDistort(HGrDevice device, unsigned scene, unsigned bloom, unsigned dest, float amount,
                         float tintAmount, float saturation, const float* tintColour, float amplitude,
                         float frequency, float phase);
void PostProcPassMotionBlur(HGrDevice device, unsigned source, unsigned dest, float amount, float zoom);
void PostProcPassFxaa(HGrDevice device, unsigned source, unsigned dest);
// The bloom pyramid: usedWidth x usedHeight is the part of source (its bottom-left corner) that holds the
// level; first: the level read from the scene.
void PostProcPassHdDownsample(HGrDevice device, unsigned source, unsigned dest, unsigned usedWidth,
                              unsigned usedHeight, bool first);
void PostProcPassHdUpsample(HGrDevice device, unsigned source, unsigned dest, unsigned usedWidth,
                            unsigned usedHeight);
// Occlusion from the depth texture depthSource, with the current projection.
void PostProcPassSsao(HGrDevice device, unsigned depthSource, unsigned dest);
void PostProcPassApplyAo(HGrDevice device, unsigned source, unsigned dest, float amount);

// What pass cache slot cacheSlot (below POSTPROC_PASS_SLOTS, asserted) draws with now: its model (null
// before its first use) and its material (EPostProcMaterial; POSTPROC_MATERIALS without a model).
struct PostProcPassSlot {
    HGrModel model;
    unsigned material;
};
constexpr unsigned POSTPROC_PASS_SLOTS = 16;
PostProcPassSlot PostProcGetPassSlot(unsigned cacheSlot);
