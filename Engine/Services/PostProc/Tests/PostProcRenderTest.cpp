// The frame on the recording back end: which surfaces are bound, cleared, copied and drawn into, and with
// which pass material, for each effect with and without multisampling; the direct draw when
// post-processing cannot run; pass models kept from frame to frame.
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Services/PostProc/PostProcMaterials.h"
#include "Engine/Services/PostProc/PostProcPass.h"
#include "Engine/Services/PostProc/PostProcTargets.h"

#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrProcGeo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

constexpr uint32_t kAllCaps =
    POSTPROC_CAPS_NONPOW2 | POSTPROC_CAPS_RT_DEPTH | POSTPROC_CAPS_PS30 | POSTPROC_CAPS_INTZ;
constexpr uint32_t kRed = 0xFFFF0000;

const char* const kMaterialNames[POSTPROC_MATERIALS] = {
    "Copy",    "BlurH",      "BlurV", "Downsample4", "Bloom",  "BloomScreen", "BloomSaturate", "BloomTint",
    "Distort", "MotionBlur", "Fxaa",  "HdDownFirst", "HdDown", "HdUp",        "Ssao",          "ApplyAo"};

// The trace of a frame: each device command that places or draws a pass, one word each.
HGrDevice s_device;
HGrModel s_sceneModel, s_overlayModel;
std::string s_trace;
unsigned s_batches; // draw batches traced since the draws were cleared

std::string SlotOf(uint32_t id) {
    for (unsigned slot = 2; slot < POST_SURFACES; ++slot)
        if (HGrTexture t = PostProcGetRenderTarget(slot); t && GrTextureGetDdiId(t) == id)
            return std::to_string(slot);
    return id == DDI_INVALID_ID ? "0" : "?";
}

// The models of the n-th batch since the draws were cleared.
std::string DrawnName(unsigned n) {
    GrNullDraw draws[256];
    const unsigned count = GrNullDeviceGetDraws(s_device, draws, 256);
    for (unsigned i = 0; i < count && i < 256; ++i) {
        if (draws[i].call != GR_NULL_CALL_DRAW_MODELS || n--) continue;
        HGrModel models[512];
        const unsigned drawn = GrNullDeviceGetDrawnModels(s_device, models, 512);
        if (draws[i].first >= drawn) return "?";
        const HGrModel model = models[draws[i].first];
        if (model == s_sceneModel) return "scene";
        if (model == s_overlayModel) return "overlay";
        for (unsigned slot = 0; slot < POSTPROC_PASS_SLOTS; ++slot) {
            const PostProcPassSlot pass = PostProcGetPassSlot(slot);
            if (pass.model == model) return kMaterialNames[pass.material];
        }
        return "?";
    }
    return "?";
}

void Hook(uint32_t, const DdiCmd* cmd) {
    std::string word;
    switch (cmd->type) {
    case DDI_CMD_SET_RENDER_TARGET: {
        const auto* c = reinterpret_cast<const DdiCmdSetRenderTarget*>(cmd);
        word = "rt" + SlotOf(c->colourId);
        if (c->depthId != DDI_INVALID_ID) word += "+d" + SlotOf(c->depthId);
        if (c->useDepthBuffer) word += "+db";
        break;
    }
    case DDI_CMD_CLEAR:
        word = "clear" + std::to_string(reinterpret_cast<const DdiCmdClear*>(cmd)->flags);
        break;
    case DDI_CMD_COPY_BACK_BUFFER:
        word = "copy" + SlotOf(reinterpret_cast<const DdiCmdId*>(cmd)->id);
        break;
    case DDI_CMD_SET_VIEWPORT: {
        const auto* v = reinterpret_cast<const DdiCmdSetViewport*>(cmd);
        char text[64];
        snprintf(text, sizeof text, "vp(%g,%g,%g,%g)", v->x0, v->y0, v->x1, v->y1);
        word = text;
        break;
    }
    case DDI_CMD_DRAW_BATCH:
        word = DrawnName(s_batches++);
        break;
    default:
        return;
    }
    s_trace += (s_trace.empty() ? "" : " ") + word;
}

class PostProcRenderTest : public ::testing::Test {
public:
    void SetUp() override {
        PostProcReset();
        s_device = GrNullDeviceCreate();
        GrDeviceSetMode(s_device, GR_MODE_FULLSCREEN);
        SetMetric(POSTPROC_METRIC_CAPS, kAllCaps);
        SetMetric(POSTPROC_METRIC_VIDEO_MEMORY, 64u << 20);
        SetMetric(9, 3); // shader quality
        SetSize(640, 360);
        const uint32_t white = 0xFFFFFFFF, clear = 0x80FFFFFF;
        m_textures[0] = GrTextureCreateColor(&white);
        m_textures[1] = GrTextureCreateColor(&clear);
        const uint32_t load = 0, blend = 7;
        HGrMaterial opaque = GrMaterialCreate(1, &m_textures[0], &load, nullptr, nullptr, nullptr, 0, 2);
        HGrMaterial overlay = GrMaterialCreate(1, &m_textures[1], &blend, nullptr, nullptr, nullptr, 0, 16);
        const MathRect rect = {0.25f, 0.25f, 0.75f, 0.75f};
        s_sceneModel = GrBuildModelRect(&rect, 0.5f, 1, opaque);
        s_overlayModel = GrBuildModelRect(&rect, 0.5f, 1, overlay);
        HandleClose(opaque);
        HandleClose(overlay);
        const MathRect screen = {0.0f, 0.0f, 1.0f, 1.0f};
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &screen, 1.0f);
        GrModelSetCamera(s_sceneModel);
        GrModelSetCamera(s_overlayModel);
        m_scene.Add(s_sceneModel);
        m_overlay.Add(s_overlayModel);
        DdiRecordSetHook(Hook);
    }
    void TearDown() override {
        DdiRecordSetHook(nullptr);
        PostProcReset();
        HandleClose(s_sceneModel);
        HandleClose(s_overlayModel);
        for (HGrTexture t : m_textures) HandleClose(t);
        HandleClose(s_device);
    }
    void SetMetric(unsigned metric, uint32_t value) {
        GrDeviceSetMetric(s_device, GR_MODE_FULLSCREEN, metric, value);
    }
    void SetSize(uint32_t width, uint32_t height) {
        SetMetric(10, width);
        SetMetric(11, height);
    }
    // One frame: the scene and the overlay (unless without), traced.
    std::string Frame(bool withOverlay = true) {
        PostProcUpdate(0.016f);
        GrDeviceFlush(s_device);
        GrNullDeviceClearDraws(s_device);
        s_trace.clear();
        s_batches = 0;
        m_scene.SetCount(1);
        const uint32_t colour = 0xFF203040;
        PostProcRender(s_device, &m_scene, withOverlay ? &m_overlay : nullptr, 1, &colour);
        GrDeviceFlush(s_device);
        return s_trace;
    }

    HGrTexture m_textures[2];
    TArray<HGrModel> m_scene, m_overlay;
};

struct RenderCase {
    const char* name;
    uint32_t requested;
    void (*setup)();
    const char* direct;       // without multisampling
    const char* multisampled; // at multisample level 4
};

const RenderCase kFrames[] = {
    {"bloom", 0x1D, [] { PostProcSetBloom(1.0f, 0); },
     "rt6+db clear3 scene rt4 Downsample4 rt5 BlurH rt4 BlurV rt5 BlurH rt4 BlurV rt0+db Bloom overlay "
     "rt0+db",
     "rt0+db clear3 scene copy6 rt4 Downsample4 rt5 BlurH rt4 BlurV rt5 BlurH rt4 BlurV rt0+db Bloom overlay "
     "rt0+db"},
    {"screen bloom", 0x1D, [] { PostProcSetBloom(1.0f, 1); },
     "rt6+db clear3 scene rt4 Downsample4 rt5 BlurH rt4 BlurV rt5 BlurH rt4 BlurV rt0+db BloomScreen overlay "
     "rt0+db",
     "rt0+db clear3 scene copy6 rt4 Downsample4 rt5 BlurH rt4 BlurV rt5 BlurH rt4 BlurV rt0+db BloomScreen "
     "overlay rt0+db"},
    // 640 x 360: two levels down, one up, each in the bottom-left part of its surface it needs.
    {"high-definition bloom", 0x1F, [] { PostProcSetBloom(1.0f, 0); },
     "rt6+db clear3 scene rt2 vp(0,0,1,1) HdDownFirst vp(0,0,1,1) rt3 vp(0,0,0.5,0.5) HdDown vp(0,0,1,1) rt2 "
     "vp(0,0,1,1) HdUp vp(0,0,1,1) rt0+db Bloom overlay rt0+db",
     "rt0+db clear3 scene copy6 rt2 vp(0,0,1,1) HdDownFirst vp(0,0,1,1) rt3 vp(0,0,0.5,0.5) HdDown "
     "vp(0,0,1,1) rt2 vp(0,0,1,1) HdUp vp(0,0,1,1) rt0+db Bloom overlay rt0+db"},
    {"tint", 0x1D, [] { PostProcSetBaseTint(0.5f, &kRed, 1.0f); },
     "rt6+db clear3 scene rt4 Downsample4 rt5 BlurH rt4 BlurV rt5 BlurH rt4 BlurV rt0+db BloomTint overlay "
     "rt0+db",
     "rt0+db clear3 scene copy6 rt4 Downsample4 rt5 BlurH rt4 BlurV rt5 BlurH rt4 BlurV rt0+db BloomTint "
     "overlay rt0+db"},
    {"saturation", 0x1D, [] { PostProcSetBaseTint(0.0f, &kRed, 0.5f); },
     "rt6+db clear3 scene rt4 Downsample4 rt5 BlurH rt4 BlurV rt5 BlurH rt4 BlurV rt0+db BloomSaturate "
     "overlay "
     "rt0+db",
     "rt0+db clear3 scene copy6 rt4 Downsample4 rt5 BlurH rt4 BlurV rt5 BlurH rt4 BlurV rt0+db BloomSaturate "
     "overlay rt0+db"},
    // A resting saturation of 0.98 counts as none: only the overlay's plain copy runs; 0.97 saturates.
    {"saturation 0.98", 0x1D, [] { PostProcSetBaseTint(0.0f, &kRed, 0.98f); },
     "rt6+db clear3 scene rt0+db Copy overlay rt0+db", "rt0+db clear3 scene copy6 Copy overlay rt0+db"},
    {"saturation 0.97", 0x1D, [] { PostProcSetBaseTint(0.0f, &kRed, 0.97f); },
     "rt6+db clear3 scene rt4 Downsample4 rt5 BlurH rt4 BlurV rt5 BlurH rt4 BlurV rt0+db BloomSaturate "
     "overlay "
     "rt0+db",
     "rt0+db clear3 scene copy6 rt4 Downsample4 rt5 BlurH rt4 BlurV rt5 BlurH rt4 BlurV rt0+db BloomSaturate "
     "overlay rt0+db"},
    {"distortion", 0x1D,
     [] {
         PostProcSetBloom(1.0f, 0);
         PostProcSetDistort(0.1f, 2.0f, 1.0f);
         PostProcFadeIn(0.5f);
     },
     "rt6+db clear3 scene rt4 Downsample4 rt5 BlurH rt4 BlurV rt5 BlurH rt4 BlurV rt0+db Distort overlay "
     "rt0+db",
     "rt0+db clear3 scene copy6 rt4 Downsample4 rt5 BlurH rt4 BlurV rt5 BlurH rt4 BlurV rt0+db Distort "
     "overlay "
     "rt0+db"},
    // Last frame's scene surface over the new frame, before the new one replaces it.
    {"motion blur", 0x1D,
     [] {
         PostProcSetMotionBlur(0.5f, 1.1f);
         PostProcFadeIn(0.5f);
     },
     "rt0+db clear3 scene MotionBlur copy6 Copy overlay rt0+db",
     "rt0+db clear3 scene MotionBlur copy6 Copy overlay rt0+db"},
    {"fxaa", 0x3D, [] {}, "rt6+db clear3 scene rt7 Copy rt0+db Fxaa overlay rt0+db",
     "rt0+db clear3 scene copy6 rt7 Copy rt0+db Fxaa overlay rt0+db"},
    // Direct: the opaque scene into the scene surface with the depth texture, the occlusion from it,
    // blurred at half size, applied, then the rest of the scene (nothing here); the overlay is tested
    // against the scene's depth. Multisampled: the occlusion first from a depth-only pass into the scratch
    // surface, applied to the back buffer between the two scene draws.
    {"ambient occlusion", 0x5D, [] {},
     "rt6+d8+db clear3 scene rt7 Ssao rt2 BlurH rt3 BlurV rt6 ApplyAo rt6+d8+db rt0+db Copy rt0+d8+db "
     "overlay "
     "rt0+db",
     "rt7+d8+db clear2 scene rt7 Ssao rt3 BlurH rt2 BlurV rt0+db clear3 scene ApplyAo copy6 Copy overlay "
     "rt0+db"},
};

TEST_F(PostProcRenderTest, PassesOfEachEffectWithAndWithoutMultisampling) {
    for (const RenderCase& c : kFrames) {
        for (const unsigned msaa : {0u, 4u}) {
            SCOPED_TRACE(std::string(c.name) + (msaa ? " multisampled" : ""));
            PostProcReset();
            SetMetric(5, msaa);
            PostProcSetEffects(s_device, c.requested);
            c.setup();
            PostProcUpdate(0.016f);
            EXPECT_EQ(Frame(), msaa ? c.multisampled : c.direct);
        }
    }
}

// When post-processing cannot run the scene is drawn as it is, with the bloom imitation appended while
// bloom is on (not in a debug draw mode), and the overlay is left out.
TEST_F(PostProcRenderTest, FallsBackToTheSceneAlone) {
    struct Case {
        const char* name;
        void (*setup)(PostProcRenderTest*);
        unsigned sceneModels; // the scene list afterwards
    } const cases[] = {
        {"no shader quality", [](PostProcRenderTest* t) { t->SetMetric(9, 0); }, 2},
        {"debug draw mode", [](PostProcRenderTest*) { GrDeviceSetDebugMode(s_device, 2); }, 1},
        {"no effect allowed", [](PostProcRenderTest* t) { t->SetMetric(POSTPROC_METRIC_CAPS, 0); }, 2},
        {"empty back buffer", [](PostProcRenderTest* t) { t->SetSize(0, 360); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostProcReset();
        SetMetric(9, 3);
        SetMetric(POSTPROC_METRIC_CAPS, kAllCaps);
        SetSize(640, 360);
        GrDeviceSetDebugMode(s_device, 0);
        c.setup(this);
        PostProcSetEffects(s_device, 0x1D);
        PostProcSetBloom(1.0f, 0);
        EXPECT_EQ(Frame(), "clear3 scene");
        EXPECT_EQ(m_scene.Count(), c.sceneModels);
        EXPECT_EQ(PostProcGetPassSlot(0).model, nullptr);
    }
    GrDeviceSetDebugMode(s_device, 0);
}

TEST_F(PostProcRenderTest, PassModelsAreKeptAndOnlyTheirMaterialChanges) {
    PostProcSetEffects(s_device, 0x1D);
    PostProcSetBloom(1.0f, 0);
    Frame();
    const unsigned models = GrNullLiveCount(GR_NULL_MODELS), materials = GrNullLiveCount(GR_NULL_MATERIALS);
    const HGrModel composite = PostProcGetPassSlot(0).model;
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(PostProcGetPassSlot(0).material, unsigned(POSTPROC_MATERIAL_BLOOM));
    Frame();
    EXPECT_EQ(GrNullLiveCount(GR_NULL_MODELS), models);
    EXPECT_EQ(GrNullLiveCount(GR_NULL_MATERIALS), materials);

    // The screen-style composite: the same model with the other material; the additive one is released.
    PostProcSetBloom(1.0f, 1);
    EXPECT_NE(Frame().find("BloomScreen"), std::string::npos);
    EXPECT_EQ(PostProcGetPassSlot(0).model, composite);
    EXPECT_EQ(PostProcGetPassSlot(0).material, unsigned(POSTPROC_MATERIAL_BLOOM_SCREEN));
    EXPECT_EQ(GrNullLiveCount(GR_NULL_MODELS), models);
    EXPECT_EQ(GrNullLiveCount(GR_NULL_MATERIALS), materials);

    // A new size resizes the surfaces in place: the models keep their materials.
    SetSize(320, 180);
    Frame();
    EXPECT_EQ(GrNullLiveCount(GR_NULL_MATERIALS), materials);

    PostProcReset();
    EXPECT_EQ(PostProcGetPassSlot(0).model, nullptr);
    EXPECT_EQ(GrNullLiveCount(GR_NULL_MODELS), models - 4); // the frame's four pass models
}

// Surfaces that can no longer be bound are released with the pass models that hold them; the frame
// falls back until the effects are set again.
TEST_F(PostProcRenderTest, SurfacesThatFailGoWithThePassModels) {
    PostProcSetEffects(s_device, 0x1D);
    PostProcSetBloom(1.0f, 0);
    Frame();
    const unsigned textures = GrNullLiveCount(GR_NULL_TEXTURES);
    ASSERT_NE(PostProcGetPassSlot(0).model, nullptr);

    GrDeviceRecreate(s_device); // the surfaces are tested again
    DdiRecordSetStatus(DDI_CMD_SET_RENDER_TARGET, DDI_STATUS_NOT_POSSIBLE);
    // Tested, re-made and tested again, then drawn without post-processing.
    EXPECT_EQ(Frame(), "rt6 rt0+db rt6 rt0+db clear3 scene");
    DdiRecordSetStatus(DDI_CMD_SET_RENDER_TARGET, DDI_STATUS_OK);
    EXPECT_EQ(PostProcGetTargets().failed, 1);
    EXPECT_EQ(PostProcGetPassSlot(0).model, nullptr);
    EXPECT_EQ(PostProcGetRenderTarget(POST_SURFACE_SCENE), nullptr);
    // The scene and both quarter surfaces go; the bloom imitation's texture comes.
    EXPECT_EQ(GrNullLiveCount(GR_NULL_TEXTURES), textures - 3 + 1);
    EXPECT_EQ(Frame(), "clear3 scene");

    PostProcSetEffects(s_device, 0x1D);
    EXPECT_NE(Frame().find("Bloom"), std::string::npos);
}

// Programming errors of the frame's callers end the process.
TEST_F(PostProcRenderTest, MisusedPassesAssert) {
    PostProcSetEffects(s_device, 0x1F);
    const uint32_t colour = 0;
    EXPECT_DEATH(
        {
            PostProcBeginScene(s_device, POST_SURFACE_SCENE, POST_SURFACE_BACK_BUFFER_DEPTH, 3, colour);
            PostProcPrepareTargets(s_device);
        },
        "!s_activeRenderTarget");
    EXPECT_DEATH(PostProcPassCopy(s_device, POST_SURFACE_BACK_BUFFER_DEPTH, POST_SURFACE_SCENE),
                 "source != POST_SURFACE_BACK_BUFFER_DEPTH");
    EXPECT_DEATH(PostProcPassCopy(s_device, POST_SURFACE_BACK_BUFFER, POST_SURFACE_HALF_A),
                 "GetDims\\(source\\) == ");
}

} // namespace
