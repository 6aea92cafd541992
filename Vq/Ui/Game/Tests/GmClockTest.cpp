// GmClockTest.cpp: the countdown clock's pie on the recording back end: the share of the square it covers
// through the turn, the triangles it starts from, the end of the time, a clock without a duration, and the
// material all clocks share.
#include "Vq/Ui/Game/GmClock.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class GmClockTest : public FrameTest {
protected:
    // The area the clock's triangles cover.
    static float Area(const GmClock& clock) {
        float area = 0;
        for (unsigned i = 0; i + 2 < clock.VertexCount(); i += 3) {
            const GmClockVertex &a = clock.Vertex(i), &b = clock.Vertex(i + 1), &c = clock.Vertex(i + 2);
            area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
        }
        return area;
    }
};

TEST_F(GmClockTest, ThePieCoversTheTimeStillToRunClockwiseFromTwelve) {
    struct Case {
        float elapsed;
        unsigned vertices; // 0: not checked
        float firstX, firstY; // where the first triangle starts on the edge
        float area;
    } cases[] = {
        {0, 15, 0.5f, 1, 1},        // five triangles from twelve o'clock
        {1, 12, 1, 1, 0.875f},      // one eighth: four, from the top-right corner
        {4, 9, 0.5f, 0, 0.5f},      // half: from six o'clock
        {7, 0, 0, 1, 0.125f},       // seven eighths: the top-left corner to twelve
    };
    InContext([&] {
        GmClock clock(0);
        HGrModel model = clock.CreateModel({0, 0, 1, 1});
        ASSERT_TRUE(model);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.elapsed);
            clock.SetTime(c.elapsed, 8);
            if (c.vertices) {
                EXPECT_EQ(clock.VertexCount(), c.vertices);
            }
            EXPECT_NEAR(clock.Vertex(0).x, 0.5f, 1e-6) << "every triangle fans from the centre";
            EXPECT_NEAR(clock.Vertex(0).y, 0.5f, 1e-6);
            EXPECT_NEAR(clock.Vertex(1).x, c.firstX, 1e-5);
            EXPECT_NEAR(clock.Vertex(1).y, c.firstY, 1e-5);
            EXPECT_NEAR(Area(clock), c.area, 1e-5);
            EXPECT_EQ(clock.Vertex(1).colour, 0xFFFFFFFFu) << "the material gives the colour";
        }
        HandleClose(model);
    });
}

TEST_F(GmClockTest, AtTheEndNothingIsRebuiltAndAdvanceReportsItDone) {
    InContext([&] {
        GmClock clock(0);
        HGrModel model = clock.CreateModel({0, 0, 32, 32});
        EXPECT_EQ(clock.VertexCount(), 0u) << "without a duration the geometry stays empty";
        clock.SetTime(0, 2);
        EXPECT_EQ(clock.VertexCount(), 15u);
        EXPECT_TRUE(clock.Advance(1.75f));
        EXPECT_EQ(clock.VertexCount(), 3u);
        EXPECT_FALSE(clock.Advance(1));
        EXPECT_EQ(clock.Elapsed(), 2) << "held at the duration";
        EXPECT_EQ(clock.VertexCount(), 3u) << "the last eighth's triangle is left as it was";
        clock.SetTime(2, 2);
        EXPECT_EQ(clock.VertexCount(), 3u);
        HandleClose(model);
    });
}

TEST_F(GmClockTest, AllClocksShareOneMaterialWhileAnyLives) {
    InContext([&] {
        const uint32_t before = GmClock::Count();
        GmClock* first = new GmClock(1);
        const HGrMaterial material = GmClock::Material();
        ASSERT_TRUE(material);
        GmClock* second = new GmClock(1);
        EXPECT_EQ(GmClock::Material(), material);
        EXPECT_EQ(GmClock::Count(), before + 2);
        delete first;
        EXPECT_EQ(GmClock::Material(), material) << "the second clock still draws with it";
        delete second;
        EXPECT_EQ(GmClock::Count(), before);
        if (before == 0) {
            EXPECT_FALSE(GmClock::Material()) << "closed with the last clock";
        }
    });
}

} // namespace
