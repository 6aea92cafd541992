// CompassCanvasTest.cpp: the compass canvas on the recording back end with the clock, the agent view and the
// character module scripted: a click that pings and sends one knot, a drag's knots in batches, other
// players' strokes replayed knot by knot, expiry, the pull onto the 0.375 circle, the path, the ribbon's
// geometry bounds, the pings' limits, fades and sound, and the flag icons.
#include "Vq/Ui/Game/Compass/CompassCanvas.h"

#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Ui/Game/Compass/CompassProject.h"
#include "Vq/Ui/Game/Compass/Tests/CompassTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A 200-unit square raised 20 from the frame's bottom, so its centre is (100, 120) in frame units.
// Points the canvas reports, such as FramePoint, leave out the 20 and have the centre at (100,
// 100).
constexpr MathRect CC_RECT = {0, 20, 200, 220};
constexpr uint32_t CC_SELF = 1, CC_BUDDY = 2, CC_HERO1 = 31, CC_HERO2 = 32, CC_HERO5 = 35;
constexpr float CC_INF = std::numeric_limits<float>::infinity();

// Drives a canvas on a bare frame with no procedure of its own. Time is world.now, which moves
// only when a test adds to it, directly or through Frame. The draws, sounds and ghosts that the
// canvas asks for are logged in world for the checks.
class CompassCanvasTest : public FrameTest {
protected:
    // Stops short of making the canvas, so that a test can first script what the canvas reads when
    // it is made, such as flags already planted.
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        world.Install();
        world.agents[CC_SELF] = {{1000, 1000}};
        world.focus = CC_SELF;
        InContext([&] { m_frame = FrameCreate(0, 0, 14, nullptr, 0, nullptr); });
    }
    void TearDown() override {
        InContext([&] {
            // The canvas was given the frame, so it goes first, and both go before Uninstall,
            // while the scripted modules still answer. If Make never ran, this deletes null, which
            // does nothing.
            delete m_canvas;
            FrameDestroy(m_frame);
        });
        CompassTestWorld::Uninstall();
        FrameTest::TearDown();
    }
    void Make() {
        InContext([&] { m_canvas = new CompassCanvas(m_frame, CC_RECT, nullptr); });
    }
    // A frame ms later, the compass north up around the character.
    void Frame(uint32_t ms, MathVec2 r = {0, 1}) {
        // The canvas takes elapsed time from the clock, so time that a test added by hand counts
        // as well, and Frame(0) can still be a long frame.
        world.now += ms;
        InContext([&] { m_canvas->BuildStrokes(world.agents[CC_SELF].position, r); });
    }
    // The compass point (with y0) of a world offset from the character, north up.
    static MathVec2 At(float dx, float dy) {
        // The world offset times COMPASS_SCALE is a share of the side, measured from the middle,
        // 0.5. The 20 is the rect's lower edge, since mouse points are in frame units: At(0, 0) is
        // (100, 120).
        return {(0.5f + dx * COMPASS_SCALE) * 200, 20 + (0.5f + dy * COMPASS_SCALE) * 200};
    }
    void Do(const std::function<void()>& f) { InContext(f); }

    CompassTestWorld world;
    uint32_t m_frame = 0;
    CompassCanvas* m_canvas = nullptr;
};

TEST_F(CompassCanvasTest, AClickPingsRedAndSendsOneKnotAndAnEchoedKnotPingsToo) {
    Make();
    Frame(16);
    Do([&] {
        // From (1000, 1000) this is the world point (1960, 520). Pressing and releasing at the
        // same point makes it a click.
        m_canvas->BeginStroke(At(960, -480));
        m_canvas->OnMouseUp(At(960, -480));
    });
    EXPECT_FALSE(m_canvas->Drawing());
    EXPECT_EQ(m_canvas->StrokeCount(), 0u) << "a click leaves no stroke";
    ASSERT_EQ(m_canvas->PingCount(), 1u);
    EXPECT_EQ(m_canvas->Ping(0).colour, 0xFFFF0000u);
    EXPECT_NEAR(m_canvas->Ping(0).x, 1960, 0.5f);
    EXPECT_EQ(world.sounds, (std::vector<uint32_t>{63533}));
    // The knot outlives its stroke: it waits for the next flush, due every 250 ms.
    EXPECT_EQ(m_canvas->WaitingKnots(), 1u);
    Frame(250);
    ASSERT_EQ(world.draws.size(), 1u);
    EXPECT_EQ(world.draws[0].strokeId, 7u) << "the first free id";
    ASSERT_EQ(world.draws[0].knots.size(), 1u);
    // 1960 / 96 = 20.4 gives 20 and 520 / 96 = 5.4 gives 5, so the word is 5 * 65536 + 20 =
    // 327700.
    EXPECT_EQ(world.draws[0].knots[0], (uint32_t)(5 << 16 | 20)) << "(y << 16) | x, each / 96 rounded";
    // The server relays it as a one-knot stroke of another sender: a ping there too.
    const int32_t echo[2] = {20, 5};
    Do([&] { m_canvas->AddRemoteKnots(9, 7, 1, echo); });
    ASSERT_EQ(m_canvas->PingCount(), 2u);
    // The way back from the grid gives 1920, not the 1960 clicked: rounding to 96 units can move a
    // ping by up to 48 on an axis.
    EXPECT_EQ(m_canvas->Ping(1).x, 20 * 96.0f);
    EXPECT_EQ(m_canvas->StrokeCount(), 0u);
}

TEST_F(CompassCanvasTest, ADragQueuesAKnotEvery25MsAndFlushesThemTogether) {
    Make();
    Frame(240); // the countdown is at 10 ms
    EXPECT_EQ(m_canvas->FlushCountdown(), 10u);
    Do([&] { m_canvas->BeginStroke(At(0, 0)); });
    // No frame runs from here to the release, so nothing is flushed meanwhile. After 10 ms it is
    // too soon for a knot; at 30 ms one is queued, and 26 ms after that another.
    world.now += 10;
    Do([&] { m_canvas->OnMouseMove(At(100, 0)); });
    EXPECT_EQ(m_canvas->WaitingKnots(), 0u) << "within 25 ms the end point moves";
    world.now += 20;
    Do([&] { m_canvas->OnMouseMove(At(200, 0)); });
    EXPECT_EQ(m_canvas->WaitingKnots(), 2u) << "the first point's knot and the new one";
    world.now += 26;
    Do([&] {
        m_canvas->OnMouseMove(At(300, 100));
        // The release adds its end point at once, 0 ms after the last knot, which makes the
        // fourth.
        m_canvas->OnMouseUp(At(400, 100));
    });
    EXPECT_EQ(m_canvas->WaitingKnots(), 4u);
    ASSERT_NE(m_canvas->FindStroke(0, 7), nullptr);
    EXPECT_EQ(m_canvas->FindStroke(0, 7)->points.Count(), 4u);
    Do([&] { m_canvas->BeginStroke(At(0, 0)); });
    EXPECT_FALSE(m_canvas->Drawing()) << "no new stroke while knots wait";
    Frame(0); // 56 ms after the last frame, past the 10 left
    ASSERT_EQ(world.draws.size(), 1u);
    EXPECT_EQ(world.draws[0].strokeId, 7u);
    EXPECT_EQ(world.draws[0].knots.size(), 4u);
    // The 56 ms overshoot the 10 left by 46. Carrying that over would give 204; the expected value
    // is 240.
    EXPECT_EQ(m_canvas->FlushCountdown(), 250u - 10u) << "250 less the old countdown, not less the overshoot";
}

TEST_F(CompassCanvasTest, ARemoteStrokeAppearsKnotByKnotAndExpiresAfterFiveSeconds) {
    Make();
    Frame(16);
    // Three x, y pairs in units of 96, so the stroke starts at the world point (960, 960).
    const int32_t knots[6] = {10, 10, 12, 10, 14, 11};
    Do([&] { m_canvas->AddRemoteKnots(3, 1, 3, knots); });
    const struct {
        uint32_t ms;
        float first, second, third;
    } steps[] = {{0, 0, 0, 0}, {25, 1, 0, 0}, {25, 1, 1, 0}, {25, 1, 1, 1}};
    // The three points count from the first frame on, at intensity 0; one more lights up with each
    // 25 ms step.
    for (const auto& step : steps) {
        Frame(step.ms);
        ASSERT_EQ(m_canvas->FramePointCount(), 3u);
        EXPECT_NEAR(m_canvas->Intensity(0), step.first, 0.01f) << step.ms;
        EXPECT_NEAR(m_canvas->Intensity(1), step.second, 0.01f);
        EXPECT_NEAR(m_canvas->Intensity(2), step.third, 0.01f);
    }
    // Brings the time since arrival to 2500 ms, where 1 - (2.5 / 5)^2 = 0.75.
    Frame(2500 - 75);
    EXPECT_NEAR(m_canvas->Intensity(0), 0.75f, 0.01f) << "1 - (age / 5)^2";
    // This is 4999 ms after arrival, and the next frame 5001. The three points go together
    // although they appeared 25 ms apart, so the staggered showing does not lengthen their lives.
    Frame(2499);
    EXPECT_EQ(m_canvas->FramePointCount(), 3u);
    Frame(2);
    EXPECT_EQ(m_canvas->FramePointCount(), 0u);
    EXPECT_EQ(m_canvas->StrokeCount(), 0u) << "gone with its last point";
}

TEST_F(CompassCanvasTest, FarPointsArePulledOntoTheInnerCircleAndTheRibbonStaysInItsBuffers) {
    Make();
    // The first point is the character's own place; the other two lie about 5000 away, beyond the
    // disc, in nearly the same direction.
    const MathVec2 far[3] = {{1000, 1000}, {1000 + 5000, 1000}, {1000 + 5000, 1000 + 200}};
    Do([&] { m_canvas->SetPath(3, far); });
    Frame(16);
    ASSERT_EQ(m_canvas->FramePointCount(), 3u);
    EXPECT_NEAR(m_canvas->FramePoint(1).x, (0.5f + 0.375f) * 200, 1e-3) << "on the 0.375 circle, not the rim";
    EXPECT_NEAR(m_canvas->FramePoint(1).y, 100, 1e-3);
    ASSERT_EQ(m_canvas->DrawnStrokes(), 1u);
    EXPECT_EQ(m_canvas->VertexCount(), 2u * (3 + 3 * 2));
    EXPECT_EQ(m_canvas->IndexCount(), 24u * 2);
    // There are 18 vertices and 48 indices; an index of 18 or more would read past what was built.
    for (unsigned i = 0; i < m_canvas->IndexCount(); ++i) EXPECT_LT(m_canvas->Indices()[i], m_canvas->VertexCount());
    EXPECT_EQ(m_canvas->Vertices()[0].colour & 0xFFFFFF, 0xFFFF20u) << "the path's colour";
    // By 1 - (age / 5)^2, 16 ms leaves 254.997 of 255, which becomes 254 when cut to a whole
    // number.
    EXPECT_GE(m_canvas->Vertices()[0].colour >> 24, 254u) << "hardly faded after 16 ms";
    // A new path replaces the old one.
    const MathVec2 other[2] = {{0, 0}, {10, 10}};
    Do([&] { m_canvas->SetPath(2, other); });
    EXPECT_EQ(m_canvas->StrokeCount(), 1u);
    // A path is kept under COMPASS_SENDER_PATH as both sender and stroke id, so the second path
    // takes the place of the first.
    EXPECT_EQ(m_canvas->FindStroke(COMPASS_SENDER_PATH, COMPASS_SENDER_PATH)->points.Count(), 2u);
}

TEST_F(CompassCanvasTest, BadRemoteStrokesAreDroppedAndOwnIdsAreRecycled) {
    Make();
    const int32_t many[2 * 17] = {};
    Do([&] { m_canvas->AddRemoteKnots(3, 1, 17, many); });
    EXPECT_EQ(m_canvas->StrokeCount(), 0u) << "more than 16 knots";
    // Two knots each, as a single one would ping and leave no stroke. The five ids past the limit
    // are refused, and stroke 0 is still there for the next step.
    for (uint32_t id = 0; id < COMPASS_STROKES_MAX + 5; ++id) Do([&] { m_canvas->AddRemoteKnots(4, id, 2, many); });
    EXPECT_EQ(m_canvas->StrokeCount(), COMPASS_STROKES_MAX);
    for (unsigned i = 0; i < COMPASS_STROKE_POINTS_MAX; i += 16) Do([&] { m_canvas->AddRemoteKnots(4, 0, 16, many); });
    // Stroke 0 starts with 2 points and grows by 16 a batch. The last batch would end 2 past the
    // limit and is refused whole, which leaves 14 places free.
    EXPECT_EQ(m_canvas->FindStroke(4, 0)->points.Count(), COMPASS_STROKE_POINTS_MAX - 14);
    Frame(6000);
    EXPECT_EQ(m_canvas->StrokeCount(), 0u);
    // Own strokes: ids 7 down to 0, then 8 on; a dead stroke's id comes back at the end of the queue.
    std::vector<uint32_t> ids;
    for (int i = 0; i < 10; ++i) {
        Do([&] {
            m_canvas->BeginStroke(At(0, 0));
            // Read before the release, which ends the stroke.
            ids.push_back(m_canvas->LocalStrokeId());
            m_canvas->OnMouseUp(At(0, 0)); // a click: the stroke dies at once
        });
        // Lets the waiting knot flush; BeginStroke starts no new stroke while one waits.
        Frame(250);
    }
    // No two strokes are alive together, so after the first eight ids the ninth stroke takes 7
    // again, the first one given back.
    EXPECT_EQ(ids, (std::vector<uint32_t>{7, 6, 5, 4, 3, 2, 1, 0, 7, 6}));
}

TEST_F(CompassCanvasTest, PingsFadeEachSecondFollowTheirAgentAndStopAtEight) {
    world.agents[CC_BUDDY] = {{1000 + 6000, 1000}};
    Make();
    Frame(16);
    Do([&] {
        m_canvas->AddPing({1000, 1000}, 0x80FF0000);
        m_canvas->AddAgentPing(CC_BUDDY);
        // Agent 0 adds no ping and, by the sound count at the end, plays nothing.
        m_canvas->AddAgentPing(0);
    });
    ASSERT_EQ(m_canvas->PingCount(), 2u);
    Frame(1500);
    const CompassPing& ping = m_canvas->Ping(0);
    // 128 * 0.75 = 96 for the ring, while the dot still has its full 128; at 2.5 s the dot is down
    // to 96 as well.
    EXPECT_EQ(ping.ringColour >> 24, (uint32_t)(0x80 * 0.75f)) << "ring alpha 0.75 of the colour's at 1.5 s";
    EXPECT_NEAR(ping.growth, 0.2f, 1e-4);
    EXPECT_EQ(ping.dotColour >> 24, 0x80u);
    EXPECT_NEAR(m_canvas->Ping(1).dotPoint.x, (0.5f + 0.375f) * 200, 1e-3) << "a far ping's dot on the 0.375 circle";
    Frame(1000);
    EXPECT_EQ(m_canvas->Ping(0).dotColour >> 24, (uint32_t)(0x80 * 0.75f)) << "the dot fades after 2 s";
    world.agents[CC_BUDDY].valid = false;
    Frame(1);
    EXPECT_EQ(m_canvas->PingCount(), 1u) << "the agent's ping goes with its view";
    // Brings the age to 3101 ms, past the three seconds.
    Frame(600);
    EXPECT_EQ(m_canvas->PingCount(), 0u) << "three seconds";
    EXPECT_EQ(world.openSounds, 0u) << "sounds closed with their pings";
    for (int i = 0; i < 9; ++i) Do([&] { m_canvas->AddPing({1000, 1000}, 0xFFFF0000); });
    EXPECT_EQ(m_canvas->PingCount(), 8u) << "the ninth is refused";
    // The two pings from the start of the test count too, so ten sounds in all.
    EXPECT_EQ(world.sounds.size(), 2u + 8u) << "and plays nothing";
}

TEST_F(CompassCanvasTest, NoPingSoundWhileTheCompassIsHidden) {
    Make();
    Do([&] {
        // Hidden before the ping is added, since that is when its sound would play; the ping
        // itself is kept.
        FrameShow(m_frame, 0);
        m_canvas->AddPing({1000, 1000}, 0xFFFF0000);
    });
    EXPECT_EQ(m_canvas->PingCount(), 1u);
    EXPECT_TRUE(world.sounds.empty());
}

TEST_F(CompassCanvasTest, FlagIconsFollowTheServersPositionsWithTheirImages) {
    world.heroes = {CC_HERO1, CC_HERO2, 33, 34, CC_HERO5};
    // Entry 1 belongs to the second hero, flag 2. It has to be set before Make, as the canvas
    // takes over standing flags when it is made.
    world.heroFlags = {{CC_INF, CC_INF, 0, 0}, {1500, 1000, 0, 0}};
    Make();
    EXPECT_TRUE(m_canvas->FlagIcon(2).planted) << "a flag planted before the compass was made";
    EXPECT_FALSE(m_canvas->FlagIcon(1).planted);
    Do([&] {
        // The first argument is an agent id, 0 for the party. A hero's flag number is its place in
        // world.heroes counted from 1, so 35 in fifth place is flag 5.
        m_canvas->OnFlagMoved(CC_HERO5, {2000, 1000, 0, 0}, false);
        m_canvas->OnFlagMoved(CC_HERO1, {1000, 1500, 0, 0}, true);
        m_canvas->OnFlagMoved(0, {9000, 1000, 0, 0}, false);
        m_canvas->OnFlagMoved(77, {1000, 1000, 0, 0}, false); // not a hero of the player
        m_canvas->OnFlagMoved(CC_HERO2, {NAN, 1000, 0, 0}, false);
    });
    EXPECT_EQ(m_canvas->FlagIcon(5).image, 1u) << "heroes 4 to 7 share image 1";
    EXPECT_EQ(m_canvas->FlagIcon(1).image, 1u + 4u) << "on a marker: image + 4";
    EXPECT_EQ(m_canvas->FlagIcon(0).image, 0u);
    EXPECT_EQ(world.uiSounds, (std::vector<uint32_t>{50466, 50466, 50466}));
    // Three entries for five calls: the unknown agent 77 and the NaN position leave no trace. Nor
    // does flag 2, since taking over a standing flag is silent.
    EXPECT_EQ(world.ghosts, (std::vector<std::string>{"set 5 2000 1000", "set 1 1000 1500", "set 0 9000 1000"}));
    EXPECT_EQ(m_canvas->FlagIcon(2).x, 1500) << "a position not finite is ignored";
    Frame(16);
    // The party flag is 8000 away. Flags are pulled to COMPASS_RADIUS, not to the 0.375 circle
    // that strokes and pings use.
    EXPECT_NEAR(m_canvas->FlagIcon(0).point.x, (0.5f + COMPASS_RADIUS) * 200, 1e-3) << "pulled onto the rim";
    // Infinity on both axes clears the flag, unlike the NaN above, which changes nothing.
    Do([&] { m_canvas->OnFlagMoved(0, {CC_INF, CC_INF, 0, 0}, false); });
    EXPECT_FALSE(m_canvas->FlagIcon(0).planted);
    EXPECT_EQ(world.ghosts.back(), "clear 0");
}

} // namespace
