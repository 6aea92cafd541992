// PostProcBench.cpp: the game thread's share of a fully post-processed frame on the recording back end
// (occlusion, high-definition bloom with tint, motion blur, FXAA and an overlay at 1920 x 1080): the
// frame's pass list planned and walked by PostProcRender, beside a hand-made renderer that issues the same
// binds, constants, viewports, draws, flushes and copies straight to the device from a list prepared
// once, with a model of its own for every pass. The difference is the passes' own bookkeeping (planning,
// binding checks, the pass model cache). Target: 0.2 ms.
#include "Bench/BenchRatio.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Services/PostProc/PostProcFrame.h"
#include "Engine/Services/PostProc/PostProcMaterials.h"
#include "Engine/Services/PostProc/PostProcPass.h"
#include "Engine/Services/PostProc/PostProcTargets.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr uint32_t kClearColour = 0xFF203040;

struct Scene {
    Scene() {
        device = GrNullDeviceCreate();
        GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
        const uint32_t caps =
            POSTPROC_CAPS_NONPOW2 | POSTPROC_CAPS_RT_DEPTH | POSTPROC_CAPS_PS30 | POSTPROC_CAPS_INTZ;
        SetMetric(POSTPROC_METRIC_CAPS, caps);
        SetMetric(POSTPROC_METRIC_VIDEO_MEMORY, 256u << 20);
        SetMetric(9, 3); // shader quality
        SetMetric(10, 1920);
        SetMetric(11, 1080);
        const uint32_t white = 0xFFFFFFFF;
        texture = GrTextureCreateColor(&white);
        const uint32_t load = 0, blend = 7;
        HGrMaterial opaque = GrMaterialCreate(1, &texture, &load, nullptr, nullptr, nullptr, 0, 2);
        HGrMaterial over = GrMaterialCreate(1, &texture, &blend, nullptr, nullptr, nullptr, 0, 16);
        const MathRect rect = {0.25f, 0.25f, 0.75f, 0.75f}, screen = {0, 0, 1, 1};
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &screen, 1.0f);
        scene.Add(GrBuildModelRect(&rect, 0.5f, 1, opaque));
        overlay.Add(GrBuildModelRect(&rect, 0.5f, 1, over));
        GrModelSetCamera(scene[0]);
        GrModelSetCamera(overlay[0]);
        HandleClose(opaque);
        HandleClose(over);

        PostProcSetEffects(device, 0x7F);
        PostProcSetBloom(1.0f, 0);
        const uint32_t red = 0xFFFF0000;
        PostProcSetBaseTint(0.5f, &red, 0.8f);
        PostProcSetMotionBlur(0.5f, 1.05f);
        PostProcFadeIn(0.1f);
        for (int i = 0; i < 30; ++i) PostProcUpdate(1.0f / 60);
    }
    void SetMetric(unsigned metric, uint32_t value) {
        GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, metric, value);
    }

    HGrDevice device;
    HGrTexture texture;
    TArray<HGrModel> scene, overlay;
};

Scene& Shared() {
    static Scene s_scene;
    return s_scene;
}

// ---- The hand-made renderer -------------------------------------------------------------------------------

struct Command {
    enum Kind { BIND, CLEAR, CONSTANT, VIEWPORT, DRAW, FLUSH, COPY } kind;
    HGrTexture target, depth;
    unsigned useDepthBuffer;
    unsigned constant;
    float value[4];
    MathRect rect;
    const TArray<HGrModel>* models;
    HGrModel model;
    uint32_t flags;
};

unsigned MaterialOf(const PostProcStep& step) {
    switch (step.op) {
    case POSTPROC_OP_SSAO:
        return POSTPROC_MATERIAL_SSAO;
    case POSTPROC_OP_BLUR_H:
        return POSTPROC_MATERIAL_BLUR_H;
    case POSTPROC_OP_BLUR_V:
        return POSTPROC_MATERIAL_BLUR_V;
    case POSTPROC_OP_APPLY_AO:
        return POSTPROC_MATERIAL_APPLY_AO;
    case POSTPROC_OP_MOTION_BLUR:
        return POSTPROC_MATERIAL_MOTION_BLUR;
    case POSTPROC_OP_COPY:
        return POSTPROC_MATERIAL_COPY;
    case POSTPROC_OP_DOWNSAMPLE4:
        return POSTPROC_MATERIAL_DOWNSAMPLE4;
    case POSTPROC_OP_HD_DOWNSAMPLE:
        return step.first ? POSTPROC_MATERIAL_HD_DOWNSAMPLE_FIRST : POSTPROC_MATERIAL_HD_DOWNSAMPLE;
    case POSTPROC_OP_HD_UPSAMPLE:
        return POSTPROC_MATERIAL_HD_UPSAMPLE;
    case POSTPROC_OP_DISTORT:
        return POSTPROC_MATERIAL_DISTORT;
    case POSTPROC_OP_BLOOM_TINT:
        return POSTPROC_MATERIAL_BLOOM_TINT;
    case POSTPROC_OP_BLOOM_SATURATE:
        return POSTPROC_MATERIAL_BLOOM_SATURATE;
    case POSTPROC_OP_BLOOM_SCREEN:
        return POSTPROC_MATERIAL_BLOOM_SCREEN;
    case POSTPROC_OP_BLOOM:
        return POSTPROC_MATERIAL_BLOOM;
    default:
        return POSTPROC_MATERIAL_FXAA;
    }
}

// How many shader constants each pass sets (as the passes do).
unsigned ConstantsOf(const PostProcStep& step) {
    switch (step.op) {
    case POSTPROC_OP_SSAO:
        return 7;
    case POSTPROC_OP_BLOOM_TINT:
        return 6;
    case POSTPROC_OP_DISTORT:
        return 7;
    case POSTPROC_OP_BLOOM_SATURATE:
        return 4;
    case POSTPROC_OP_BLOOM:
    case POSTPROC_OP_BLOOM_SCREEN:
        return 3;
    case POSTPROC_OP_MOTION_BLUR:
    case POSTPROC_OP_APPLY_AO:
    case POSTPROC_OP_HD_DOWNSAMPLE:
    case POSTPROC_OP_HD_UPSAMPLE:
        return 2;
    default:
        return 1;
    }
}

struct HandMade {
    std::vector<Command> commands;
    std::vector<HGrModel> models; // one per pass of the list
    HGrGeoset quad = nullptr;

    void Prepare(Scene& s) {
        static const float kVertices[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        static const uint16_t kIndices[] = {0, 1, 2, 2, 1, 3};
        quad = GrGeosetCreate(4, 1, kVertices, 6, kIndices, 0);
        const PostProcState& state = PostProcGetState();
        PostProcFrameInput in = {};
        in.mask = (state.out.activeMask | POSTPROC_OVERLAY) & state.effectMask;
        in.activeMask = state.out.activeMask;
        in.fadeFlags = state.fadeFlags;
        in.tintAmount = state.out.tintAmount;
        in.clearFlags = 3;
        in.width = 1920;
        in.height = 1080;
        in.overlay = true;
        PostProcStep steps[POSTPROC_MAX_STEPS];
        const unsigned count = PostProcPlanFrame(in, steps);
        const unsigned constantId = GrMatConstFind("ScreenDimsInv");
        for (unsigned i = 0; i < count; ++i) {
            const PostProcStep& step = steps[i];
            const HGrTexture dest = PostProcGetRenderTarget(step.dest);
            switch (step.op) {
            case POSTPROC_OP_BEGIN_SCENE:
                commands.push_back({Command::FLUSH});
                commands.push_back({Command::BIND, dest, PostProcGetRenderTarget(step.depth), 1});
                commands.push_back({Command::CLEAR});
                commands.back().flags = step.flags;
                break;
            case POSTPROC_OP_DRAW_SCENE:
            case POSTPROC_OP_DRAW_OVERLAY: {
                Command draw = {Command::DRAW};
                draw.models = step.op == POSTPROC_OP_DRAW_SCENE ? &s.scene : &s.overlay;
                draw.flags = step.flags;
                commands.push_back(draw);
                break;
            }
            case POSTPROC_OP_END_PASSES:
                commands.push_back({Command::BIND, nullptr, nullptr, 1});
                break;
            default:
                if (step.op == POSTPROC_OP_COPY && step.source == POST_SURFACE_BACK_BUFFER) {
                    commands.push_back({Command::FLUSH});
                    commands.push_back({Command::COPY, dest});
                    break;
                }
                AddPass(step, dest, constantId);
                break;
            }
        }
    }

    void AddPass(const PostProcStep& step, HGrTexture dest, unsigned constantId) {
        HGrTexture textures[2] = {PostProcGetRenderTarget(step.source), PostProcGetRenderTarget(step.bloom)};
        const PostProcMaterialImage& image = PostProcGetMaterialImage(MaterialOf(step));
        HGrMaterial material = GrMaterialCreateFromMemory(image.bytes, image.data, image.textureCount,
                                                          textures, 0, nullptr, 0x3E0);
        HGrModel model = GrModelCreate(1, &quad, &material, nullptr, nullptr);
        HandleClose(material);
        GrModelSetCamera(model);
        models.push_back(model);
        for (unsigned c = 0; c < ConstantsOf(step); ++c) {
            Command constant = {Command::CONSTANT};
            constant.constant = constantId;
            commands.push_back(constant);
        }
        // A new target starts a sub-frame of its own.
        commands.push_back({Command::FLUSH});
        commands.push_back({Command::BIND, dest, nullptr, step.dest == POST_SURFACE_BACK_BUFFER});
        const bool pyramid = step.op == POSTPROC_OP_HD_DOWNSAMPLE || step.op == POSTPROC_OP_HD_UPSAMPLE;
        if (pyramid) {
            Command viewport = {Command::VIEWPORT};
            viewport.rect = {0, 0, 0.5f, 0.5f};
            commands.push_back(viewport);
        }
        Command draw = {Command::DRAW};
        draw.model = model;
        draw.flags = 1;
        commands.push_back(draw);
        if (pyramid) {
            Command viewport = {Command::VIEWPORT};
            viewport.rect = {0, 0, 1, 1};
            commands.push_back(viewport);
        }
        commands.push_back({Command::FLUSH});
    }

    void Run(HGrDevice device) const {
        const uint32_t colour = kClearColour;
        for (const Command& c : commands) {
            switch (c.kind) {
            case Command::BIND:
                GrDeviceSetRenderTarget(device, c.target, c.useDepthBuffer, c.depth);
                break;
            case Command::CLEAR:
                GrDeviceClear(device, c.flags, &colour);
                break;
            case Command::CONSTANT:
                GrDeviceSetConstant(device, c.constant, c.value);
                break;
            case Command::VIEWPORT:
                GrDeviceSetViewport(device, &c.rect);
                break;
            case Command::DRAW:
                if (c.models)
                    GrDeviceDrawModels(device, c.models->Count(), c.models->Ptr(), c.flags);
                else
                    GrDeviceDrawModels(device, 1, &c.model, c.flags);
                break;
            case Command::FLUSH:
                GrDeviceFlush(device);
                break;
            case Command::COPY:
                GrDeviceCopyBackBuffer(device, c.target);
                break;
            }
        }
    }
};

void BM_PostProcFrame(benchmark::State& state) {
    Scene& s = Shared();
    for (auto _ : state) {
        PostProcRender(s.device, &s.scene, &s.overlay, 1, &kClearColour);
        GrDeviceFlush(s.device);
        GrNullDeviceClearDraws(s.device);
    }
    state.counters["target_us"] = 200;
}
BENCHMARK(BM_PostProcFrame)->Unit(benchmark::kMicrosecond);

void BM_HandMadeFrame(benchmark::State& state) {
    Scene& s = Shared();
    static HandMade s_peer;
    if (s_peer.commands.empty()) s_peer.Prepare(s);
    for (auto _ : state) {
        s_peer.Run(s.device);
        GrDeviceFlush(s.device);
        GrNullDeviceClearDraws(s.device);
    }
}
BENCHMARK(BM_HandMadeFrame)->Unit(benchmark::kMicrosecond);

const BenchPair kPairs[] = {{"BM_PostProcFrame", "BM_HandMadeFrame"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(kPairs)
