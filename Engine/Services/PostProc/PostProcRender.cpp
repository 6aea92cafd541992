// PostProcRender.cpp: the frame of the screen-effect controls: the scene and the passes of this frame's
// effects walked on the device, or the scene drawn directly with the bloom imitation.
#include "Engine/Services/PostProc/PostProc.h"

#include "Engine/Services/PostProc/PostProcFallback.h"
#include "Engine/Services/PostProc/PostProcPass.h"

namespace {

// Draws one frame on the device in one of two ways. PostProcRender works out the effect mask and,
// when there are effects to run and the device can run them, has PostProcPlanFrame fill a list of
// steps that RunStep carries out in list order, handing the composites on to RunComposite.
// Otherwise RenderFallback clears and draws the scene directly, with an added quad imitating the
// bloom. Steps name their surfaces by slot number, while effect strengths come from the shared
// PostProcState, so that state has to be current before the frame is drawn.
constexpr unsigned kMetricMultisample = 5;
constexpr unsigned kMetricShaderQuality = 9;
constexpr unsigned kMetricWidth = 10, kMetricHeight = 11;
constexpr uint32_t kClearColour = 1, kClearDepth = 2;

bool DebugDraws(HGrDevice device) {
    return GrDeviceGetDebugMode(device) > 1;
}

// A null list and an empty one both count as no overlay.
bool HasModels(const TArray<HGrModel>* list) {
    return list && list->Count();
}

void DrawList(HGrDevice device, const PostProcStep& step, const TArray<HGrModel>& models) {
    PostProcDrawModels(device, step.dest, step.depth, models.Count(), models.Ptr(), step.flags);
}

// The composites and the distortion read the update's outputs.
void RunComposite(HGrDevice device, const PostProcStep& step) {
    const PostProcState& s = PostProcGetState();
    const PostProcOutputs& out = s.out;
    switch (step.op) {
    case POSTPROC_OP_DISTORT:
        // The fade scales the amplitude alone: at a fade of 0.5 the grid moves half as far, while
        // frequency and phase stay as they are.
        PostProcPassDistort(device, step.source, step.bloom, step.dest, out.bloom, out.tintAmount,
                            out.saturation, out.tintColour, s.distort.value[0] * s.fade.value,
                            s.distort.value[1], out.distortPhase);
        break;
    case POSTPROC_OP_BLOOM_TINT:
        PostProcPassBloomTint(device, step.source, step.bloom, step.dest, out.bloom, out.tintAmount,
                              out.saturation, out.tintColour);
        break;
    case POSTPROC_OP_BLOOM_SATURATE:
        PostProcPassBloomSaturate(device, step.source, step.bloom, step.dest, out.bloom, out.saturation);
        break;
    case POSTPROC_OP_BLOOM_SCREEN:
        PostProcPassBloomScreen(device, step.source, step.bloom, step.dest, out.bloom);
        break;
    default:
        PostProcPassBloom(device, step.source, step.bloom, step.dest, out.bloom);
        break;
    }
}

void RunStep(HGrDevice device, const PostProcStep& step, const TArray<HGrModel>& scene,
             const TArray<HGrModel>* overlay, uint32_t colour) {
    const PostProcOutputs& out = PostProcGetState().out;
    switch (step.op) {
    case POSTPROC_OP_BEGIN_SCENE:
        PostProcBeginScene(device, step.dest, step.depth, step.flags, colour);
        break;
    case POSTPROC_OP_DRAW_SCENE:
        DrawList(device, step, scene);
        break;
    case POSTPROC_OP_DRAW_OVERLAY:
        // The pointer is null when the caller has no overlay, so this step may be planned only
        // when the input's overlay flag is set.
        DrawList(device, step, *overlay);
        GrDeviceFlush(device);
        break;
    case POSTPROC_OP_SSAO:
        PostProcPassSsao(device, step.source, step.dest);
        break;
    case POSTPROC_OP_BLUR_H:
        PostProcPassBlurH(device, step.source, step.dest, 1.0f);
        break;
    case POSTPROC_OP_BLUR_V:
        PostProcPassBlurV(device, step.source, step.dest, 1.0f);
        break;
    case POSTPROC_OP_APPLY_AO:
        PostProcPassApplyAo(device, step.source, step.dest, 1.0f);
        break;
    case POSTPROC_OP_MOTION_BLUR:
        PostProcPassMotionBlur(device, step.source, step.dest, out.motionBlur, out.motionZoom);
        break;
    case POSTPROC_OP_COPY:
        PostProcPassCopy(device, step.source, step.dest);
        break;
    case POSTPROC_OP_DOWNSAMPLE4:
        PostProcPassDownsample4(device, step.source, step.dest);
        break;
    case POSTPROC_OP_HD_DOWNSAMPLE:
        // The first level also weighs the colour by its luma, later levels just shrink it;
        // step.first tells the pass which one to do.
        PostProcPassHdDownsample(device, step.source, step.dest, step.usedWidth, step.usedHeight, step.first);
        break;
    case POSTPROC_OP_HD_UPSAMPLE:
        PostProcPassHdUpsample(device, step.source, step.dest, step.usedWidth, step.usedHeight);
        break;
    case POSTPROC_OP_FXAA:
        PostProcPassFxaa(device, step.source, step.dest);
        break;
    case POSTPROC_OP_END_PASSES:
        PostProcEndPasses(device);
        break;
    // An op without a case above ends up here, and in RunComposite's default as plain bloom, so a
    // new op needs its own case.
    default:
        RunComposite(device, step);
        break;
    }
}

// The scene list is not const because the bloom quad is appended to the caller's own list; it has
// to be added before the count is read for drawing.
void RenderFallback(HGrDevice device, TArray<HGrModel>* scene, uint32_t clearFlags, uint32_t colour) {
    const PostProcState& s = PostProcGetState();
    if (s.out.bloom > 0.0f && !DebugDraws(device))
        PostProcAddFallbackBloom(scene, s.out.bloom, s.bloomAddSmooth);
    GrDeviceClear(device, clearFlags, &colour);
    // An empty scene skips the draw, but the clear and the flush still happen.
    if (scene->Count()) GrDeviceDrawModels(device, scene->Count(), scene->Ptr(), 0);
    GrDeviceFlush(device);
}

} // namespace

void PostProcRender(HGrDevice device, TArray<HGrModel>* scene, const TArray<HGrModel>* overlay,
                    uint32_t clearColour, const uint32_t* colour) {
    const PostProcState& s = PostProcGetState();
    const bool withOverlay = HasModels(overlay);
    uint32_t mask = s.out.activeMask | (withOverlay ? POSTPROC_OVERLAY : 0);
    // The effect mask is applied after the overlay bit is added, so it can switch off the overlay
    // as well as the update's effects.
    mask &= s.effectMask;
    // Depth is cleared in every case, colour on request: a nonzero clearColour gives 2 | 1 = 3,
    // zero gives 2.
    const uint32_t clearFlags = kClearDepth | (clearColour ? kClearColour : 0);
    const uint32_t clear = colour ? *colour : 0;
    // The targets are asked for last, so surfaces are not prepared for a frame that an earlier
    // condition already sends to the fallback.
    if (!GrDeviceGetMetric(device, kMetricShaderQuality) || DebugDraws(device) || !mask ||
        !PostProcPrepareTargets(device))
        return RenderFallback(device, scene, clearFlags, clear);

    PostProcFrameInput in;
    in.mask = mask;
    // This is the update's mask before the overlay bit and effectMask are applied; the planner
    // takes the choice of the bloom pyramid from it, not from in.mask.
    in.activeMask = s.out.activeMask;
    in.fadeFlags = s.fadeFlags;
    in.bloomAddSmooth = s.bloomAddSmooth;
    in.tintAmount = s.out.tintAmount;
    in.clearFlags = clearFlags;
    in.msaa = GrDeviceGetMetric(device, kMetricMultisample);
    in.width = GrDeviceGetMetric(device, kMetricWidth);
    in.height = GrDeviceGetMetric(device, kMetricHeight);
    in.overlay = withOverlay;
    PostProcStep steps[POSTPROC_MAX_STEPS];
    const unsigned count = PostProcPlanFrame(in, steps);
    for (unsigned i = 0; i < count; ++i) RunStep(device, steps[i], *scene, overlay, clear);
}
