// AvShadowTest.cpp: the characters' ground shadows on the recording back end: the texture handed to the
// character nearest the focus, the swap of texture and blob as the focus changes (out, then in), models too
// big for a texture, the fade with the camera's distance, the colour from the map's light, the quality's
// texture groups and the cut-scene's lowered quality.
#include "Vq/AgentView/AvShadow.h"

#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrDdi.h"
#include "Vq/AgentView/Tests/AvTestScene.h"

#include <cstring>
#include <vector>

namespace {

using IAgentView::CChar;

constexpr float SHADOW_TEST_STEP = 0.05f;

class AvShadowTest : public AvTestScene {
protected:
    void SetUp() override {
        AvTestScene::SetUp();
        EnableRenderTargets();
    }
    void TearDown() override {
        AvShadowSetQuality(0); // the quality outlives the map
        AvTestScene::TearDown();
    }
    // The recording back end reports no render targets by itself: every mode of the test device gets the
    // capability bit, as a device that renders into textures reports it.
    static void EnableRenderTargets() {
        GrDeviceSetMode(nullptr, GR_MODE_HIDDEN);
        DdiRecordClearCalls();
        const uint32_t black = 0;
        GrDeviceClear(nullptr, 2, &black);
        GrDeviceFlush(nullptr);
        ASSERT_GT(DdiRecordCallCount(), 0u);
        uint32_t context = 0, bytes = 0;
        DdiRecordGetCall(0, &context, &bytes);
        for (uint32_t mode = 0; mode < GR_MODES; ++mode)
            DdiRecordServices()->deviceSetModeMetric(context, mode, 19,
                                                     (int32_t)AV_SHADOW_CAPS_RENDER_TARGETS, 0);
        ASSERT_NE(GrDeviceGetMetric(nullptr, 19) & AV_SHADOW_CAPS_RENDER_TARGETS, 0u);
    }
    // The render targets the back end was told to draw into since the calls were cleared.
    static unsigned RenderTargetsSet() {
        unsigned count = 0;
        for (unsigned i = 0; i < DdiRecordCallCount(); ++i) {
            uint32_t context = 0, bytes = 0;
            const uint8_t* call = DdiRecordGetCall(i, &context, &bytes);
            TArray<char> text;
            DdiRecordFormat(call, bytes, &text);
            for (const char* at = text.Ptr(); (at = strstr(at, "SET_RENDER_TARGET")); ++at) ++count;
        }
        return count;
    }
    static AvShadowInfo Info(const CChar* view) {
        AvShadowInfo info = {};
        if (view->m_shadow) AvShadowGetInfo(view->m_shadow, &info);
        return info;
    }
    static void Frames(unsigned count) {
        for (unsigned i = 0; i < count; ++i) Frame(SHADOW_TEST_STEP);
    }
    // Three characters in a row; the agent 10 nearest the origin.
    std::vector<CChar*> Row() {
        std::vector<CChar*> views;
        for (uint32_t i = 0; i < 3; ++i) views.push_back(MakeChar(10 + i, 200.0f * i, 0));
        return views;
    }
};

} // namespace

TEST_F(AvShadowTest, AtQualityTwoOnlyTheCharacterNearestTheFocusHasATextureShadow) {
    AvShadowSetQuality(2);
    std::vector<CChar*> views = Row();
    for (uint32_t focus : {12u, 10u, 11u}) {
        SCOPED_TRACE(focus);
        AvSetFocusAgent(focus);
        Frames(20); // drawn, shadowed, handed out and faded back in
        for (CChar* view : views) {
            ASSERT_TRUE(view->m_shadow);
            const AvShadowInfo info = Info(view);
            EXPECT_EQ(info.group, view->m_agentId == focus ? 0 : -1) << view->m_agentId;
            EXPECT_EQ(info.textureIndex >= 0, view->m_agentId == focus) << view->m_agentId;
            EXPECT_FALSE(info.inTransition);
            EXPECT_EQ(info.fade, 1.0f);
        }
    }
    // The texture shadow draws into its render target every frame, and back; blobs draw none.
    DdiRecordClearCalls();
    Frame(SHADOW_TEST_STEP);
    const unsigned withTexture = RenderTargetsSet();
    AvShadowSetQuality(1);
    Frames(1);
    DdiRecordClearCalls();
    Frame(SHADOW_TEST_STEP);
    EXPECT_EQ(withTexture, RenderTargetsSet() + 2);
}

TEST_F(AvShadowTest, ASwapFadesBothShadowsOutThenInAndNeverBothWays) {
    AvShadowSetQuality(2);
    std::vector<CChar*> views = Row();
    AvSetFocusAgent(10);
    Frames(20);
    ASSERT_EQ(Info(views[0]).group, 0);
    AvSetFocusAgent(12);
    // Per shadow: fading out until its group changes at fade 0, then only fading in.
    struct Track {
        int32_t group;
        bool swapped;
        float fade;
    } tracks[2] = {{0, false, 1}, {-1, false, 1}};
    const CChar* swapping[2] = {views[0], views[2]};
    bool sawBothOut = false;
    for (unsigned frame = 0; frame < 30; ++frame) {
        Frame(SHADOW_TEST_STEP);
        bool outNow[2] = {};
        for (unsigned i = 0; i < 2; ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << frame << " agent " << swapping[i]->m_agentId);
            const AvShadowInfo info = Info(swapping[i]);
            Track& t = tracks[i];
            if (info.group != t.group) {
                EXPECT_FALSE(t.swapped); // one swap
                EXPECT_EQ(t.fade, 0.0f); // only once faded out (and fading in since)
                EXPECT_LT(info.fade, 1.0f);
                t.swapped = true;
                t.group = info.group;
            } else if (!t.swapped) {
                EXPECT_LE(info.fade, t.fade); // going out
            } else {
                EXPECT_GE(info.fade, t.fade); // coming in
            }
            outNow[i] = !t.swapped && info.fade < 1;
            t.fade = info.fade;
        }
        sawBothOut = sawBothOut || (outNow[0] && outNow[1]);
        // The one in the middle keeps its blob throughout.
        EXPECT_EQ(Info(views[1]).group, -1);
        EXPECT_EQ(Info(views[1]).fade, 1.0f);
    }
    EXPECT_TRUE(sawBothOut);
    EXPECT_EQ(tracks[0].group, -1);
    EXPECT_EQ(tracks[1].group, 0);
    EXPECT_EQ(Info(views[0]).fade, 1.0f);
    EXPECT_EQ(Info(views[2]).fade, 1.0f);
}

TEST_F(AvShadowTest, AModelTooBigForATextureAlwaysHasABlob) {
    AvShadowSetQuality(4);
    CChar* view = MakeChar(10);
    Frames(2);
    ASSERT_TRUE(view->m_model && ModelIsLoaded(view->m_model));
    float radius = 0, maximum = 0, minimum = 0;
    ModelGetBounds(view->m_model, 0, &radius, &maximum, &minimum);
    ASSERT_GT(radius, 0);
    ASSERT_GT(maximum - minimum, 0);
    const float fits = 0.99f * std::min(150 / radius, 200 / (maximum - minimum));
    struct Case {
        float scale;
        int32_t group;
    };
    const Case cases[] = {
        {fits, 0},
        {150 / radius, -1},              // radius 150
        {200 / (maximum - minimum), -1}, // extent 200
    };
    const MathVec3 at = {0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        ModelSetScale(view->m_model, c.scale);
        HShadow shadow = AvShadowCreate(view->m_model, &at, true);
        ASSERT_TRUE(shadow);
        AvShadowInfo info;
        AvShadowGetInfo(shadow, &info);
        EXPECT_EQ(info.group, c.group);
        ASSERT_TRUE(info.overlay);
        MapOverlayInfo overlay;
        MapOverlayGetInfo(info.overlay, &overlay);
        EXPECT_EQ(overlay.circle, c.group < 0);
        HandleClose(shadow);
    }
}

TEST_F(AvShadowTest, ShadowsFadeBetweenOneThousandUnitsAndTheLimit) {
    CChar* view = MakeChar(10);
    Frames(2);
    ASSERT_TRUE(view->m_shadow);
    struct Case {
        uint32_t quality;
        float distance, shown;
    };
    const Case cases[] = {
        {1, 500, 1},  {1, 1000, 1},    {1, 1250, 0.5f},      {1, 1499, 0.002f},
        {4, 1000, 1}, {4, 1750, 0.5f}, {4, 2499, 0.000667f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quality << " at " << c.distance);
        AvShadowSetQuality(c.quality);
        AvShadowUpdate(view->m_shadow, view->m_model, &view->m_position, 0, SHADOW_TEST_STEP, 0, c.distance);
        EXPECT_NEAR(Info(view).shown, c.shown, 1e-3f);
    }
    // The view drops its shadow past the limit.
    AvShadowSetQuality(1);
    AvSetCamera({0, 0, -1600}, {0, 0, 0});
    Frames(1);
    EXPECT_FALSE(view->m_shadow);
    AvShadowSetQuality(4);
    Frames(2);
    EXPECT_TRUE(view->m_shadow);
}

TEST(AvShadowColor, FollowsTheLuminanceOfTheSunAndTheAmbientColour) {
    struct Case {
        AvShadowLight light;
        float shown;
        uint8_t rgb[3];
    };
    const Case cases[] = {
        // A full white sun: no darkness, the full channel.
        {{255, 255, 255, 1, 255, 255, 255, 0}, 1, {255, 255, 255}},
        // No sun: the darkest, a quarter left of the ambient colour's channel.
        {{0, 0, 0, 1, 255, 255, 255, 0}, 1, {64, 64, 64}},
        {{0, 0, 0, 1, 255, 255, 255, 0}, 0.5f, {32, 32, 32}},
        // Green weighs most: luminance 182.4 of a green sun, darkness 0.2847.
        {{0, 255, 0, 1, 100, 200, 0, 0}, 1, {255, 198, 227}},
        // The sun's scale, and the ambient term adding darkness up to 0.75.
        {{255, 255, 255, 0.5f, 255, 255, 255, 0}, 1, {128, 128, 128}},
        {{255, 255, 255, 1, 255, 255, 255, 2}, 1, {64, 64, 64}},
        // Faded away: nothing.
        {{0, 0, 0, 1, 255, 255, 255, 0}, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (int)c.light.sunG << " scale " << c.light.sunScale << " shown " << c.shown);
        uint8_t rgb[3];
        AvShadowColor(c.light, c.shown, rgb);
        for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], c.rgb[i], 1) << i;
    }
}

TEST_F(AvShadowTest, TheQualityBuildsItsGroupsAndACutSceneLowersIt) {
    std::vector<CChar*> views = Row();
    AvSetFocusAgent(10);
    struct Case {
        uint32_t quality;
        unsigned textured; // of the three
    };
    const Case cases[] = {{3, 3}, {0, 0}, {2, 1}, {4, 3}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        AvShadowSetQuality(c.quality);
        Frames(20);
        unsigned textured = 0;
        for (CChar* view : views) textured += Info(view).textureIndex >= 0;
        EXPECT_EQ(textured, c.textured);
    }
    AvShadowSetQuality(3);
    AvCutsceneBegin();
    AvCutsceneBegin(); // a second begin keeps the player's quality saved
    EXPECT_EQ(AvShadowGetQuality(), 1u);
    Frames(2);
    for (CChar* view : views) EXPECT_EQ(Info(view).group, -1);
    AvCutsceneEnd();
    EXPECT_EQ(AvShadowGetQuality(), 3u);
    AvCutsceneEnd(); // no cut-scene: the quality stays
    EXPECT_EQ(AvShadowGetQuality(), 3u);
}

TEST_F(AvShadowTest, AShadowRemovedMidSwapLeavesTheOthersToFinish) {
    AvShadowSetQuality(2);
    std::vector<CChar*> views = Row();
    AvSetFocusAgent(10);
    Frames(20);
    AvSetFocusAgent(12);
    Frames(2); // both fading out
    ASSERT_TRUE(Info(views[0]).inTransition);
    AvCharRemove(10); // the holder goes mid-swap
    Frames(20);
    EXPECT_EQ(Info(views[2]).group, 0);
    EXPECT_EQ(Info(views[2]).fade, 1.0f);
}

TEST(AvShadowSort, OrdersKeysAsStdSortDoes) {
    struct Case {
        std::vector<float> keys;
    };
    std::vector<float> many;
    uint32_t seed = 12345;
    for (unsigned i = 0; i < 500; ++i) {
        seed = seed * 1664525u + 1013904223u;
        many.push_back((float)(seed >> 8) * (i % 7 == 0 ? 0 : 1)); // with repeated zeros
    }
    const Case cases[] = {{{1}}, {{2, 1}}, {{3, 3, 3}}, {{5, 4, 3, 2, 1}}, {{1, 2, 3, 4, 5}}, {many}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.size());
        std::vector<AvShadowSortItem> items;
        for (unsigned i = 0; i < c.keys.size(); ++i) items.push_back({c.keys[i], i});
        AvShadowSort(items.data(), (unsigned)items.size());
        std::vector<float> expected = c.keys;
        std::sort(expected.begin(), expected.end());
        std::vector<bool> seen(items.size());
        for (unsigned i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].key, expected[i]) << i;
            EXPECT_EQ(items[i].key, c.keys[items[i].index]);
            EXPECT_FALSE(seen[items[i].index]);
            seen[items[i].index] = true;
        }
    }
}

TEST_F(AvShadowTest, AFadeRunsToItsEndThroughFramesWithoutTime) {
    CChar* view = MakeChar(10);
    Frames(2);
    ASSERT_TRUE(view->m_shadow);
    struct Step {
        float elapsed, fade, rate;
    };
    // Out over two seconds, a frame of no time at full and at half, then to the end.
    const Step steps[] = {{0, 1, 0.5f}, {1, 0.5f, 0.5f}, {0, 0.5f, 0.5f}, {1, 0, 0}, {1, 0, 0}};
    AvShadowFadeOut(view->m_shadow, 2);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.elapsed);
        AvShadowUpdate(view->m_shadow, view->m_model, &view->m_position, 0, step.elapsed, 0, 500);
        EXPECT_FLOAT_EQ(Info(view).fade, step.fade);
        EXPECT_FLOAT_EQ(Info(view).rate, step.rate);
    }
    EXPECT_EQ(Info(view).shown, 0.0f);
    AvShadowFadeOut(view->m_shadow, 0); // at once: fully shown again, still
    AvShadowUpdate(view->m_shadow, view->m_model, &view->m_position, 0, 0, 0, 500);
    EXPECT_EQ(Info(view).shown, 1.0f);
}

TEST_F(AvShadowTest, ATextureShadowsExtentGrowsAtOnceAndShrinksAfterFiveHundredRenders) {
    AvShadowSetQuality(4);
    CChar* view = MakeChar(10);
    Frames(2);
    ASSERT_TRUE(view->m_model && ModelIsLoaded(view->m_model));
    float radius = 0, maximum = 0, minimum = 0;
    ModelGetBounds(view->m_model, 0, &radius, &maximum, &minimum);
    const float height = maximum - minimum;
    const float scale = 0.9f * std::min(150 / radius, 200 / height); // the largest that still fits
    ModelSetScale(view->m_model, scale);
    const MathVec3 at = {0, 0, 0};
    HShadow shadow = AvShadowCreate(view->m_model, &at, false);
    ASSERT_TRUE(shadow);
    AvShadowInfo info;
    const auto render = [&](unsigned times) {
        for (unsigned i = 0; i < times; ++i)
            ASSERT_EQ(AvShadowUpdate(shadow, view->m_model, &at, 0, 0.01f, 0, 500), 1u);
        AvShadowGetInfo(shadow, &info);
    };
    AvShadowGetInfo(shadow, &info);
    ASSERT_GE(info.group, 0);
    EXPECT_NEAR(info.extentRadius, scale * radius + 10, 1e-3f);
    EXPECT_NEAR(info.extentHeight, scale * height + 10, 1e-3f);
    // Half the size: the extent holds for 500 renders after it grew, then shrinks to what was needed since.
    ModelSetScale(view->m_model, scale / 2);
    ASSERT_NO_FATAL_FAILURE(render(499));
    EXPECT_NEAR(info.extentRadius, scale * radius + 10, 1e-3f);
    ASSERT_NO_FATAL_FAILURE(render(1));
    EXPECT_NEAR(info.extentRadius, scale / 2 * radius, 1e-3f);
    EXPECT_NEAR(info.extentHeight, scale / 2 * height, 1e-3f);
    // Growing again is at once.
    ModelSetScale(view->m_model, scale);
    ASSERT_NO_FATAL_FAILURE(render(1));
    EXPECT_NEAR(info.extentRadius, scale * radius + 10, 1e-3f);
    // The overlay lies from -radius to radius + height x cot(sun) along x.
    MapOverlayInfo overlay;
    MapOverlayGetInfo(info.overlay, &overlay);
    EXPECT_FALSE(overlay.circle);
    EXPECT_NEAR(overlay.rect.x0, -info.extentRadius, 1e-3f);
    EXPECT_NEAR(overlay.rect.y1, info.extentRadius, 1e-3f);
    EXPECT_GT(overlay.rect.x1, info.extentRadius);
    HandleClose(shadow);
}
