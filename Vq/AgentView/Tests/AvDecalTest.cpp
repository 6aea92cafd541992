// AvDecalTest.cpp: the ground decals' classes over time (shown, faded in and out, removed after their
// lifetime), a removal in the middle of the array, and decals refused.
#include "Vq/AgentView/AvDecal.h"

#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Vq/AgentView/Tests/AvTestScene.h"

namespace {

class AvDecalTest : public AvTestScene {
protected:
    // An overlay of the test's own (closed by the fixture's end), with the decal's duplicate.
    HMapOverlay Overlay() {
        const uint32_t grey = 0xFF808080;
        HGrTexture texture = GrTextureCreateColor(&grey);
        HMapOverlay overlay = MapOverlayCreateRadius(20, 1, &texture, nullptr);
        HandleClose(texture);
        m_overlays.push_back(overlay);
        return overlay;
    }
    static MapOverlayInfo Info(HMapOverlay overlay) {
        MapOverlayInfo info;
        MapOverlayGetInfo(overlay, &info);
        return info;
    }
    void TearDown() override {
        for (HMapOverlay overlay : m_overlays) HandleClose(overlay);
        AvTestScene::TearDown();
    }
    std::vector<HMapOverlay> m_overlays;
};

} // namespace

TEST_F(AvDecalTest, EachClassShowsFadesAndGoesOnItsTimes) {
    struct Step {
        float age;
        bool present, hidden;
        uint8_t alpha;
    };
    struct Case {
        uint32_t decalClass;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {1,
         {{0.5f, true, false, 128},
          {19.9f, true, false, 128},
          {22.5f, true, false, 96},
          {25, true, false, 64},
          {29.9f, true, false, 1},
          {30, true, false, 0}, // faded out, not yet past the fade's end
          {30.1f, false, true, 0}}},
        {0,
         {{0.5f, true, false, 128},
          {1.5f, true, false, 255},
          {170, true, false, 128},
          {179, true, false, 13},
          {180.5f, false, true, 128}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decalClass);
        HMapOverlay overlay = Overlay();
        ASSERT_TRUE(AvDecalAdd(c.decalClass, overlay));
        EXPECT_TRUE(Info(overlay).hidden); // until the first update
        float age = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.age);
            AvDecalUpdate(step.age - age);
            age = step.age;
            EXPECT_EQ(AvDecalCount(), step.present ? 1u : 0u);
            EXPECT_EQ(Info(overlay).hidden, step.hidden);
            if (!step.hidden) {
                EXPECT_NEAR(Info(overlay).alpha, step.alpha, 1);
            }
        }
    }
}

TEST_F(AvDecalTest, TheDecalMovedIntoARemovedOnesPlaceIsUpdatedInTheSamePass) {
    HMapOverlay old = Overlay(), middle = Overlay(), last = Overlay();
    ASSERT_TRUE(AvDecalAdd(1, old));
    AvDecalUpdate(29.95f);
    ASSERT_TRUE(AvDecalAdd(0, middle));
    ASSERT_TRUE(AvDecalAdd(1, last));
    AvDecalUpdate(0.1f); // the first goes, the last takes its place
    EXPECT_EQ(AvDecalCount(), 2u);
    EXPECT_FALSE(Info(last).hidden); // shown: it was updated in that pass
    EXPECT_EQ(Info(last).alpha, 128);
    EXPECT_FALSE(Info(middle).hidden);
    // Both go in their own time: the last after its 30 s.
    AvDecalUpdate(29.95f);
    EXPECT_EQ(AvDecalCount(), 1u);
}

TEST_F(AvDecalTest, AClassPastTheTableOrNoOverlayMakesNoDecal) {
    GrLogCapture log;
    EXPECT_FALSE(AvDecalAdd(2, Overlay()));
    EXPECT_FALSE(AvDecalAdd(0, nullptr));
    EXPECT_EQ(log.Count(LOG_ERROR, "AvDecalAdd"), 2u);
    EXPECT_EQ(AvDecalCount(), 0u);
}

TEST_F(AvDecalTest, DecalsGoWithTheMapAndTheFrameAgesThem) {
    HMapOverlay overlay = Overlay();
    ASSERT_TRUE(AvDecalAdd(1, overlay));
    Frame(31);
    EXPECT_EQ(AvDecalCount(), 0u);
    ASSERT_TRUE(AvDecalAdd(1, overlay));
    AvShutdown(); // closes its duplicate: the fixture counts the handles
    AvStartup();
    EXPECT_EQ(AvDecalCount(), 0u);
}
