// PostProcFrame.cpp: the order of a post-processed frame.
#include "Engine/Services/PostProc/PostProcFrame.h"

#include "Engine/Services/PostProc/PostProc.h"

#include "Base/Rtl/Log.h"

namespace {

// Turns a frame's settings into an ordered list of steps and draws nothing itself.
// PostProcPlanFrame first plans the scene, directly or through the back buffer, and both ways
// leave the picture in the scene surface, which the bloom and composite steps then read. FXAA, the
// overlay and the end step follow. Plan appends to the caller's array without a bound, so the
// array must hold the longest plan: 14 steps plus two per HD bloom level, or 22 at 1920x1080.
struct Plan {
    PostProcStep* steps;
    unsigned count;

    void Add(uint8_t op, uint8_t source, uint8_t dest, uint8_t depth = 0, uint32_t flags = 0) {
        steps[count++] = PostProcStep{op, source, 0, dest, depth, 0, flags, 0, 0};
    }
    void Composite(uint8_t op, uint8_t bloom, uint8_t dest) {
        steps[count++] = PostProcStep{op, POST_SURFACE_SCENE, bloom, dest, 0, 0, 0, 0, 0};
    }
    void Pyramid(uint8_t op, uint8_t source, uint8_t dest, unsigned width, unsigned height, uint8_t first) {
        steps[count++] = PostProcStep{op, source, 0, dest, 0, first, 0, width, height};
    }
};

// Occlusion computed from the depth texture, blurred, then applied to the scene surface (the scene drawn
// straight into the scene surface).
void PlanSceneDirect(Plan& plan, const PostProcFrameInput& in, uint8_t depth) {
    plan.Add(POSTPROC_OP_BEGIN_SCENE, 0, POST_SURFACE_SCENE, depth, in.clearFlags);
    if (!(in.mask & POSTPROC_SSAO)) {
        plan.Add(POSTPROC_OP_DRAW_SCENE, 0, POST_SURFACE_SCENE, POST_SURFACE_BACK_BUFFER_DEPTH,
                 POSTPROC_DRAW_ALL);
        return;
    }
    // Only opaque models are drawn before the occlusion pass reads the depth. The rest are drawn
    // after it is applied, so they are not darkened by it, and they use the same depth surface.
    plan.Add(POSTPROC_OP_DRAW_SCENE, 0, POST_SURFACE_SCENE, POST_SURFACE_DEPTH, POSTPROC_DRAW_OPAQUE);
    plan.Add(POSTPROC_OP_SSAO, POST_SURFACE_DEPTH, POST_SURFACE_SCRATCH);
    plan.Add(POSTPROC_OP_BLUR_H, POST_SURFACE_SCRATCH, POST_SURFACE_HALF_A);
    plan.Add(POSTPROC_OP_BLUR_V, POST_SURFACE_HALF_A, POST_SURFACE_HALF_B);
    plan.Add(POSTPROC_OP_APPLY_AO, POST_SURFACE_HALF_B, POST_SURFACE_SCENE);
    plan.Add(POSTPROC_OP_DRAW_SCENE, 0, POST_SURFACE_SCENE, POST_SURFACE_DEPTH, POSTPROC_DRAW_REST);
}

// The scene drawn into the back buffer (multisampled, or motion blur needs last frame's scene surface),
// then copied into the scene surface.
void PlanSceneBackBuffer(Plan& plan, const PostProcFrameInput& in) {
    const bool ssao = in.mask & POSTPROC_SSAO;
    if (ssao) {
        // The opaque models are drawn twice on this path: here to fill the depth texture, then
        // again into the back buffer. The scratch colour is disposable, and the occlusion pass
        // reuses that surface.
        plan.Add(POSTPROC_OP_BEGIN_SCENE, 0, POST_SURFACE_SCRATCH, POST_SURFACE_DEPTH, 2);
        plan.Add(POSTPROC_OP_DRAW_SCENE, 0, POST_SURFACE_SCRATCH, POST_SURFACE_DEPTH, POSTPROC_DRAW_OPAQUE);
        plan.Add(POSTPROC_OP_SSAO, POST_SURFACE_DEPTH, POST_SURFACE_SCRATCH);
        plan.Add(POSTPROC_OP_BLUR_H, POST_SURFACE_SCRATCH, POST_SURFACE_HALF_B);
        // The half surfaces swap roles compared with the direct path: the blurred result ends in
        // HALF_A, which the apply step below reads.
        plan.Add(POSTPROC_OP_BLUR_V, POST_SURFACE_HALF_B, POST_SURFACE_HALF_A);
    }
    plan.Add(POSTPROC_OP_BEGIN_SCENE, 0, POST_SURFACE_BACK_BUFFER, POST_SURFACE_BACK_BUFFER_DEPTH,
             in.clearFlags);
    if (ssao) {
        plan.Add(POSTPROC_OP_DRAW_SCENE, 0, POST_SURFACE_BACK_BUFFER, POST_SURFACE_BACK_BUFFER_DEPTH,
                 POSTPROC_DRAW_OPAQUE);
        plan.Add(POSTPROC_OP_APPLY_AO, POST_SURFACE_HALF_A, POST_SURFACE_BACK_BUFFER);
        plan.Add(POSTPROC_OP_DRAW_SCENE, 0, POST_SURFACE_BACK_BUFFER, POST_SURFACE_BACK_BUFFER_DEPTH,
                 POSTPROC_DRAW_REST);
    } else {
        plan.Add(POSTPROC_OP_DRAW_SCENE, 0, POST_SURFACE_BACK_BUFFER, POST_SURFACE_BACK_BUFFER_DEPTH,
                 POSTPROC_DRAW_ALL);
    }
    // Must come before the copy: until then the scene surface still holds the previous frame. The
    // copy then stores this blurred picture for the next frame.
    if (in.mask & POSTPROC_MOTION_BLUR)
        plan.Add(POSTPROC_OP_MOTION_BLUR, POST_SURFACE_SCENE, POST_SURFACE_BACK_BUFFER);
    plan.Add(POSTPROC_OP_COPY, POST_SURFACE_BACK_BUFFER, POST_SURFACE_SCENE);
}

uint8_t Other(uint8_t slot) {
    return slot == POST_SURFACE_HALF_A ? POST_SURFACE_HALF_B : POST_SURFACE_HALF_A;
}

// The bloom source: the down/up pyramid through the half surfaces, or a blurred quarter-size copy.
uint8_t PlanBloomSource(Plan& plan, const PostProcFrameInput& in) {
    if (!(in.activeMask & POSTPROC_BLOOM_HD)) {
        plan.Add(POSTPROC_OP_DOWNSAMPLE4, POST_SURFACE_SCENE, POST_SURFACE_QUARTER_A);
        // Each round goes from A to B and back, so the result is always in QUARTER_A.
        for (int i = 0; i < 2; ++i) {
            plan.Add(POSTPROC_OP_BLUR_H, POST_SURFACE_QUARTER_A, POST_SURFACE_QUARTER_B);
            plan.Add(POSTPROC_OP_BLUR_V, POST_SURFACE_QUARTER_B, POST_SURFACE_QUARTER_A);
        }
        return POST_SURFACE_QUARTER_A;
    }
    // The steps alternate between the half surfaces, so none reads the surface it writes. At
    // 1920x1080 with 4 levels, the downsamples get sizes 1920x1080, 960x540, 480x270 and 240x135,
    // and the upsamples 120x67, 240x135 and 480x270.
    const int levels = PostProcHdLevels(in.width, in.height);
    uint8_t last = POST_SURFACE_HALF_A;
    plan.Pyramid(POSTPROC_OP_HD_DOWNSAMPLE, POST_SURFACE_SCENE, last, in.width, in.height, 1);
    for (int i = 1; i < levels; ++i) {
        plan.Pyramid(POSTPROC_OP_HD_DOWNSAMPLE, last, Other(last), in.width >> i, in.height >> i, 0);
        last = Other(last);
    }
    for (int k = levels; k >= 2; --k) {
        plan.Pyramid(POSTPROC_OP_HD_UPSAMPLE, last, Other(last), in.width >> k, in.height >> k, 0);
        last = Other(last);
    }
    // After the first step there are as many upsamples as further downsamples, an even number of
    // swaps, so this is HALF_A for any level count.
    return last;
}

void PlanComposite(Plan& plan, const PostProcFrameInput& in, uint8_t bloom, uint8_t dest) {
    // One composite runs per frame: distortion wins over tint, and tint over plain bloom. It is
    // reached only when the mask has bloom or tint; distortion alone does not bring the planner
    // here.
    if (in.fadeFlags & POSTPROC_FADE_DISTORT) {
        plan.Composite(POSTPROC_OP_DISTORT, bloom, dest);
    } else if (in.mask & POSTPROC_TINT) {
        // Map environments and cinematic scripts can set tint together with the screen-style bloom: the
        // tint composite runs (it has no screen-style form) rather than ending the client.
        if (in.bloomAddSmooth)
            LOG_ONCE(LOG_ERROR,
                     "PostProc: tint or saturation with screen-style bloom; drawn as additive bloom");
        plan.Composite(in.tintAmount > 0.0f ? POSTPROC_OP_BLOOM_TINT : POSTPROC_OP_BLOOM_SATURATE, bloom,
                       dest);
    } else {
        plan.Composite(in.bloomAddSmooth ? POSTPROC_OP_BLOOM_SCREEN : POSTPROC_OP_BLOOM, bloom, dest);
    }
}

} // namespace

unsigned PostProcPlanFrame(const PostProcFrameInput& in, PostProcStep* steps) {
    Plan plan{steps, 0};
    const uint8_t depth = (in.mask & POSTPROC_SSAO) ? POST_SURFACE_DEPTH : POST_SURFACE_BACK_BUFFER_DEPTH;
    if (in.msaa == 0 && !(in.mask & POSTPROC_MOTION_BLUR))
        PlanSceneDirect(plan, in, depth);
    else
        PlanSceneBackBuffer(plan, in);

    // FXAA cannot read the surface it writes, so with it on the picture goes to the scratch
    // surface first and the FXAA step moves it to the back buffer.
    uint8_t dest = (in.mask & POSTPROC_FXAA) ? POST_SURFACE_SCRATCH : POST_SURFACE_BACK_BUFFER;
    if (!(in.mask & (POSTPROC_BLOOM | POSTPROC_TINT))) {
        plan.Add(POSTPROC_OP_COPY, POST_SURFACE_SCENE, dest);
    } else {
        const uint8_t bloom = PlanBloomSource(plan, in);
        PlanComposite(plan, in, bloom, dest);
    }
    if (in.mask & POSTPROC_FXAA) {
        plan.Add(POSTPROC_OP_FXAA, POST_SURFACE_SCRATCH, POST_SURFACE_BACK_BUFFER);
        dest = POST_SURFACE_BACK_BUFFER;
    }
    // Drawn after every effect, so none of them alters the overlay. By now dest is the back buffer
    // in all cases; with multisampling the overlay uses that buffer's own depth, even when
    // occlusion is on.
    if (in.overlay)
        plan.Add(POSTPROC_OP_DRAW_OVERLAY, 0, dest, in.msaa ? uint8_t(POST_SURFACE_BACK_BUFFER_DEPTH) : depth,
                 POSTPROC_DRAW_OVERLAY);
    plan.Add(POSTPROC_OP_END_PASSES, 0, 0);
    return plan.count;
}
