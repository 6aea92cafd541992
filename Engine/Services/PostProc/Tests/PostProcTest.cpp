// The screen-effect controls: allowed effects, the master fade, resting values and transient targets.
#include "Engine/Services/PostProc/PostProc.h"

#include "Engine/Services/PostProc/PostProcTargets.h"

#include "Engine/Gr/GrNull.h"

#include <gtest/gtest.h>

namespace {

// Checks the screen-effect controls by setting values, stepping time by hand and reading the
// outputs, and checks the mask, level and grey calculations from tables. The controls work on one
// shared state, so the fixture resets it on both sides of each test. A resting value shows up at
// the next PostProcUpdate. A transient one also needs PostProcFadeIn before that update, because
// an update with the fade still at rest drops it. The last test adds a null device to cover the
// allowed effects and their surfaces.
class PostProcTest : public ::testing::Test {
protected:
    void SetUp() override { PostProcReset(); }
    void TearDown() override { PostProcReset(); }

    static const PostProcOutputs& Out() { return PostProcGetState().out; }
    // Brings the master fade fully in.
    static void FadeFullyIn() {
        // One second is 1000 times the smooth time, so a single update settles the fade. Set the
        // transient targets before calling this, or its update has nothing to bring in.
        PostProcFadeIn(0.001f);
        PostProcUpdate(1.0f);
    }
};

// Both bits are required: the table below expects 0 as soon as either is absent, whatever else the
// device has.
constexpr uint32_t kBase = POSTPROC_CAPS_NONPOW2 | POSTPROC_CAPS_RT_DEPTH;
// The least memory that still allows effects; the limit is inclusive, so kMem passes and kMem - 1
// gives 0.
constexpr uint32_t kMem = 0x2000000;

TEST(PostProcMaskTest, AllowedEffectsFromCapabilitiesAndMemory) {
    struct Case {
        const char* name;
        uint32_t caps, memory, allowed;
    } const cases[] = {
        {"basic device", kBase, kMem, 0x1D},
        {"shader model 3", kBase | POSTPROC_CAPS_PS30, kMem, 0x3F},
        {"shader model 3 and readable depth", kBase | POSTPROC_CAPS_PS30 | POSTPROC_CAPS_INTZ, kMem, 0x7F},
        {"too little memory", kBase | POSTPROC_CAPS_PS30 | POSTPROC_CAPS_INTZ, kMem - 1, 0},
        {"no non-power-of-two textures", POSTPROC_CAPS_RT_DEPTH | POSTPROC_CAPS_PS30, kMem, 0},
        {"no depth-compatible target", POSTPROC_CAPS_NONPOW2 | POSTPROC_CAPS_PS30, kMem, 0},
        {"excluding bit", kBase | POSTPROC_CAPS_EXCLUDE | POSTPROC_CAPS_PS30, kMem, 0},
        {"nothing", 0, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PostProcAllowedMask(c.caps, c.memory), c.allowed) << c.name;
}

// Requests combine as a union: 0x1FC already contains 0x70, 0x7C and 0xF0, so the full mask 0x7F
// asks for no more than occlusion alone.
TEST(PostProcMaskTest, SurfaceRequestPerEffect) {
    struct Case {
        uint32_t mask, request;
    } const cases[] = {
        {POSTPROC_BLOOM, 0x70}, {POSTPROC_BLOOM_HD, 0x7C}, {POSTPROC_FXAA, 0xF0}, {POSTPROC_SSAO, 0x1FC},
        {0x7F, 0x1FC},
    };
    for (const Case& c : cases) EXPECT_EQ(PostProcSurfaceRequest(c.mask), c.request) << c.mask;
}

// Doubling 1920x1080 to 3840x2160 adds one level, 4 to 5. The count stays at 1 for tiny sizes and
// even for an empty back buffer.
TEST(PostProcMaskTest, HighDefinitionLevelsByBackBuffer) {
    struct Case {
        unsigned width, height;
        int levels;
    } const cases[] = {
        {1280, 720, 3}, {1920, 1080, 4}, {3840, 2160, 5}, {800, 600, 3},
        {160, 100, 1},  {16, 16, 1},     {0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PostProcHdLevels(c.width, c.height), c.levels) << c.width << "x" << c.height;
}

// The greys fit 0.5 plus a quarter of the bloom, or an eighth with addSmooth 1, clamped to 1 and
// rounded in 255ths: bloom 1 gives 0.75 * 255 = 191.25, so 191, or 0.625 * 255 = 159.4, so 159.
TEST(PostProcMaskTest, FallbackGrey) {
    struct Case {
        float bloom;
        uint32_t addSmooth;
        unsigned grey;
    } const cases[] = {
        {1.0f, 0, 191}, {1.0f, 1, 159}, {0.0f, 0, 128}, {10.0f, 0, 255}, {10.0f, 1, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PostProcFallbackGrey(c.bloom, c.addSmooth), c.grey) << c.bloom << " " << c.addSmooth;
}

TEST_F(PostProcTest, StartStateIsAtRest) {
    const PostProcState& s = PostProcGetState();
    EXPECT_EQ(s.enabled, 0);
    EXPECT_EQ(s.effectMask, 0u);
    EXPECT_EQ(s.fade.smoothTime, 1.0f);
    PostProcUpdate(0.1f);
    EXPECT_EQ(Out().activeMask, 0u);
    EXPECT_EQ(Out().saturation, 1.0f);
    EXPECT_EQ(Out().motionZoom, 1.0f);
    EXPECT_EQ(Out().tintColour[1], 1.0f);
}

TEST_F(PostProcTest, RestingValuesSetTheMaskWithoutAFade) {
    const uint32_t white = 0xFFFFFFFF;
    struct Case {
        const char* name;
        float bloom, tint, saturation;
        uint32_t mask;
    } const cases[] = {
        {"bloom", 0.01f, 0.0f, 1.0f, POSTPROC_BLOOM},
        {"bloom below the threshold", 0.001f, 0.0f, 1.0f, 0},
        {"saturation 0.98", 0.0f, 0.0f, 0.98f, 0},
        {"saturation 0.97", 0.0f, 0.0f, 0.97f, POSTPROC_TINT},
        {"tint amount", 0.0f, 0.1f, 1.0f, POSTPROC_TINT},
    };
    for (const Case& c : cases) {
        // Without this, the bloom or tint of the previous case would carry over into the next
        // mask.
        PostProcReset();
        PostProcSetBloom(c.bloom, 0);
        // The colour is white throughout, so the tint bit comes from the amount or the saturation,
        // not from the colour.
        PostProcSetBaseTint(c.tint, &white, c.saturation);
        PostProcUpdate(0.016f);
        EXPECT_EQ(Out().activeMask, c.mask) << c.name;
    }
}

TEST_F(PostProcTest, FadeOutZeroDropsEveryTransientEffect) {
    const uint32_t red = 0xFFFF0000;
    PostProcSetBloomTarget(1.0f);
    PostProcSetMotionBlur(0.5f, 1.1f);
    PostProcSetTint(0.5f, &red, 0.5f);
    PostProcSetDistort(1.0f, 2.0f, 3.0f);
    FadeFullyIn();
    // The distortion is running too, but it adds no bit to the mask.
    EXPECT_EQ(Out().activeMask, POSTPROC_MOTION_BLUR | POSTPROC_TINT | POSTPROC_BLOOM);

    PostProcFadeOut(0.0f);
    PostProcUpdate(0.016f);
    EXPECT_EQ(PostProcGetState().fadeFlags, 0u);
    EXPECT_EQ(Out().activeMask, 0u);
    EXPECT_EQ(Out().bloom, 0.0f);
    // Green is the channel to check: the red tint pulls it to 0, while red would read 1 with or
    // without the tint.
    EXPECT_EQ(Out().tintColour[1], 1.0f);
}

TEST_F(PostProcTest, MotionBlurJumpsInThenRamps) {
    PostProcSetMotionBlur(0.5f, 1.2f);
    FadeFullyIn();
    EXPECT_NEAR(Out().motionBlur, 0.5f, 1e-4f);
    EXPECT_NEAR(Out().motionZoom, 1.2f, 1e-4f);
    EXPECT_EQ(Out().activeMask, POSTPROC_MOTION_BLUR);

    PostProcSetMotionBlur(1.0f, 1.2f); // running: only the target moves
    PostProcUpdate(0.1f);
    // The fade is already full, so a jump would read 1.0 here; a value in between shows the spring
    // easing over the 0.1 s.
    EXPECT_GT(Out().motionBlur, 0.5f);
    EXPECT_LT(Out().motionBlur, 0.9f);
}

TEST_F(PostProcTest, TransientsWaitForTheFade) {
    PostProcSetBloom(0.25f, 0);
    PostProcSetBloomTarget(1.0f);
    PostProcUpdate(0.016f); // the fade has not been asked in: rest
    EXPECT_EQ(Out().bloom, 0.25f);
    EXPECT_EQ(PostProcGetState().fadeFlags, 0u);

    // The update at rest cleared the bloom's flag, so the target has to be set again.
    PostProcSetBloomTarget(1.0f);
    PostProcFadeIn(1.0f);
    PostProcUpdate(0.1f);
    // The spring starts at the resting bloom and the fade is partly in.
    EXPECT_GT(Out().bloom, 0.25f);
    EXPECT_LT(Out().bloom, 1.0f);
    EXPECT_EQ(PostProcGetState().fadeFlags, POSTPROC_FADE_BLOOM);
}

TEST_F(PostProcTest, DistortionRestartsFromZero) {
    PostProcFadeIn(0.001f);
    PostProcSetDistort(2.0f, 3.0f, 4.0f);
    // A reference to the live state, so the checks after each update see the new values.
    const PostProcState& s = PostProcGetState();
    // The amplitude springs up from 0 towards 2, while the second parameter takes its 3 at once.
    EXPECT_EQ(s.distort.value[0], 0.0f);
    EXPECT_EQ(s.distort.value[1], 3.0f);
    EXPECT_EQ(s.out.distortPhase, 0.0f);
    PostProcUpdate(0.5f);
    EXPECT_NEAR(s.out.distortPhase, 2.0f, 0.01f); // speed 4 for half a second
    EXPECT_GT(s.distort.value[0], 0.0f);

    PostProcSetDistort(2.0f, 3.0f, 4.0f); // running: amplitude and phase continue
    EXPECT_GT(s.distort.value[0], 0.0f);
    EXPECT_NEAR(s.out.distortPhase, 2.0f, 0.01f);
}

TEST_F(PostProcTest, TintColourEasesFromTheLastOutput) {
    const uint32_t blue = 0xFF0000FF;
    PostProcSetTint(1.0f, &blue, 1.0f);
    PostProcFadeIn(1.0f);
    PostProcUpdate(0.1f);
    const float f = PostProcGetState().fade.value;
    // At a fade of 0 or 1 the formulas below could not tell easing from standing still or jumping.
    ASSERT_GT(f, 0.0f);
    ASSERT_LT(f, 1.0f);
    // Red from the resting white towards 0, blue stays 1.
    EXPECT_NEAR(Out().tintColour[0], 1.0f - f, 1e-5f);
    EXPECT_NEAR(Out().tintColour[2], 1.0f, 1e-6f);
    const float red = Out().tintColour[0];
    PostProcUpdate(0.1f);
    const float f2 = PostProcGetState().fade.value;
    // Each update starts from the previous output, not from white, so the steps compound: with
    // fades of 0.2 and then 0.4, red goes 1, 0.8, 0.48, where easing from white would give 0.6.
    EXPECT_NEAR(Out().tintColour[0], red - red * f2, 1e-5f);
}

TEST_F(PostProcTest, EffectsOfTheDeviceSurviveClearButNotReset) {
    HGrDevice device = GrNullDeviceCreate();
    GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
    // Capabilities, memory and size must be set before PostProcSetEffects, which settles the
    // allowed mask and makes the surfaces during the call.
    GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, POSTPROC_METRIC_CAPS, kBase | POSTPROC_CAPS_PS30);
    GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, POSTPROC_METRIC_VIDEO_MEMORY, kMem);
    GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, 10, 64);
    GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, 11, 32);
    PostProcSetEffects(device, 0x7F); // occlusion needs readable depth
    EXPECT_EQ(PostProcGetState().effectMask, 0x3Fu);
    EXPECT_EQ(PostProcGetTargets().surfaceFlags, 0xFCu); // high-definition bloom and FXAA surfaces
    EXPECT_NE(PostProcGetRenderTarget(POST_SURFACE_SCRATCH), nullptr);
    EXPECT_EQ(PostProcIsEnabled(), 1);

    PostProcSetBloomTarget(1.0f);
    // A time other than the default 1, so that the clear can be seen to restore it.
    PostProcFadeIn(2.0f);
    PostProcClearEffects();
    EXPECT_EQ(PostProcGetState().fadeFlags, 0u);
    EXPECT_EQ(PostProcGetState().fade.target, 0.0f);
    EXPECT_EQ(PostProcGetState().fade.smoothTime, 1.0f);
    EXPECT_EQ(PostProcGetState().effectMask, 0x3Fu);
    EXPECT_EQ(PostProcIsEnabled(), 1);
    // The enabled per-frame effects go into the mask with nothing running.
    PostProcUpdate(0.016f);
    // Bloom is enabled in the effect mask as well, but its value is 0, so it stays out of the
    // active mask.
    EXPECT_EQ(PostProcGetState().out.activeMask, POSTPROC_FXAA);

    PostProcReset();
    EXPECT_EQ(PostProcGetState().effectMask, 0u);
    EXPECT_EQ(PostProcIsEnabled(), 0);
    EXPECT_EQ(PostProcGetRenderTarget(POST_SURFACE_SCRATCH), nullptr);

    // A device that allows nothing still enables the fallback.
    GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, POSTPROC_METRIC_VIDEO_MEMORY, kMem - 1);
    PostProcSetEffects(device, 0x7F);
    EXPECT_EQ(PostProcGetState().effectMask, 0u);
    // Enabled does not imply that any effect is allowed: the mask is 0 here, and only the reset
    // above turned both off.
    EXPECT_EQ(PostProcIsEnabled(), 1);
    HandleClose(device);
}

} // namespace
