// CompassAIControlTest.cpp: the hero flag buttons on a real compass frame over scripted modules: which button
// a point selects, the images by usability, mode and planted flags, the flag keys with their 0.2 s timer,
// clicks and drops that plant and clear, the world point, and the tooltip's state.
#include "Vq/Ui/Game/Compass/CompassAIControl.h"

#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Ui/Game/Compass/CompassCanvas.h"
#include "Vq/Ui/Game/Compass/CompassLocal.h"
#include "Vq/Ui/Game/Compass/CompassMap.h"
#include "Vq/Ui/Game/Compass/Tests/CompassFrameWorld.h"
#include "Vq/Ui/Game/Compass/Tests/CompassTestWorld.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// CA_HERO1 stands first in the hero list and CA_HERO2 second, so button 1 and heroFlags[0] belong
// to 41, and button 2 and heroFlags[1] to 42. Button 0 is the party flag.
constexpr uint32_t CA_SELF = 1, CA_HERO1 = 41, CA_HERO2 = 42;
// A flag at infinity on both axes is one that is not planted; sending a flag there is also how it
// is cleared.
constexpr float CA_INF = std::numeric_limits<float>::infinity();

// Holds two scripted worlds: m_frameWorld sits behind the calls in m_calls, while m_world logs
// what the buttons ask for, such as flags moved and names. They are not linked: a flag logged in
// m_world.flags does not turn up in m_frameWorld, so a test that needs a planted flag writes its
// position there by hand.
class CompassAIControlTest : public FrameTest {
protected:
    // The map, the heroes and the focus must stand before Make, because a compass has its flag
    // buttons, or none, by the time Make returns. The focus and its position go into both worlds,
    // which must agree.
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1000, 800);
        m_frameWorld.Install(&m_calls);
        CompassSetCallsForTest(&m_calls);
        m_world.Install();
        m_frameWorld.agents[CA_SELF] = {{1000, 1000}};
        m_frameWorld.focus = CA_SELF;
        m_world.agents[CA_SELF] = {{1000, 1000}};
        m_world.focus = CA_SELF;
        m_world.heroes = {CA_HERO1, CA_HERO2};
        m_world.namedHero = CA_HERO2;
        m_frameWorld.heroCount = 2;
        m_frameWorld.heroFlags = {{CA_INF, CA_INF}, {CA_INF, CA_INF}};
    }
    void TearDown() override {
        // The frame goes first, while the scripted calls are still installed, so that its teardown
        // can't reach modules that are gone. A test that stops before Make has no frame to
        // destroy.
        if (m_frame) InContext([&] { FrameDestroy(m_frame); });
        CompassTestWorld::Uninstall();
        CompassSetCallsForTest(nullptr);
        FrameTest::TearDown();
    }
    // Makes the frame in the engine's context, then runs a 16 ms pass outside it before looking up
    // the compass. The result may be null, so the tests assert it before use.
    CompassObject* Make() {
        InContext([&] {
            m_frame = FrameCreate(0, 0, 14, CompassFrameProc, 0, nullptr);
            // Twenty units taller than wide: the flag ring's square is the lower 200 x 200, while
            // the disc's centre is at (100, 120), 20 above the ring's.
            FrameSetRect(m_frame, {0, 0}, {200, 220});
        });
        RunPass(16);
        return CompassFind(m_frame);
    }
    void Key(uint32_t flag) {
        // The message carries the address of Key's own parameter, so the number has to be read
        // during the send; the pointer is dead once Key returns.
        InContext([&] { FrameSendMsg(m_frame, COMPASS_MSG_FLAG_KEY, (uintptr_t)&flag, nullptr); });
    }
    // A point of the flag ring's square (d x d from the frame's origin) in units of its side.
    static MathVec2 Ring(float u, float v) { return {u * 200, v * 200}; }

    CompassFrameWorld m_frameWorld;
    CompassCalls m_calls = {};
    CompassTestWorld m_world;
    uint32_t m_frame = 0;
};

TEST_F(CompassAIControlTest, PointsOnTheLowerRingSelectButtonsAndTheClearButtonOnlyWhileAFlagStands) {
    CompassObject* compass = Make();
    ASSERT_TRUE(compass && compass->flags) << "the player has heroes";
    const float r = 0.42f; // between the ring's radii 0.359375 and 0.484375
    // t is the sideways offset as a share of r, and the circle's equation gives the height,
    // subtracted to land in the lower half (y grows upward). For t = -0.4, x = 0.5 - 0.168 = 0.332
    // and y = 0.5 - 0.42 * 0.917 = 0.115, the point (66.4, 23).
    const auto at = [&](float t) { return Ring(0.5f + r * t, 0.5f - r * std::sqrt(1 - t * t)); };
    struct Case {
        const char* what;
        MathVec2 point;
        uint32_t button;
        bool clearWhenPlaced;
    } cases[] = {
        {"straight below the centre", Ring(0.5f, 0.1f), 1, false},
        {"party flag", at(-0.4f), 0, false},
        {"hero 2", at(0.2f), 2, false},
        {"hero 3", at(0.5f), 3, false},
        {"clear", at(0.75f), COMPASS_FLAG_NONE, true},
        {"past the clear button", at(0.95f), COMPASS_FLAG_NONE, false},
        {"the upper half", Ring(0.5f, 0.9f), COMPASS_FLAG_NONE, false},
        {"inside the ring", Ring(0.5f, 0.3f), COMPASS_FLAG_NONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts true, so that a ButtonAtPoint that left it unwritten would fail the check below.
        bool clear = true;
        // Undoes the planting of the case before, since the loop shares one world.
        m_frameWorld.heroFlags[0] = {CA_INF, CA_INF};
        EXPECT_EQ(compass->flags->ButtonAtPoint(c.point, &clear), c.button);
        EXPECT_FALSE(clear) << "the clear button is inert with nothing planted";
        m_frameWorld.heroFlags[0] = {5, 5};
        // The same point again with hero 41's flag standing. clear is false by now, so the clear
        // button's case passes only if this call sets it.
        compass->flags->ButtonAtPoint(c.point, &clear);
        EXPECT_EQ(clear, c.clearWhenPlaced);
    }
}

TEST_F(CompassAIControlTest, ImagesFollowUsabilityModeAndPlantedFlags) {
    CompassObject* compass = Make();
    ASSERT_TRUE(compass && compass->flags);
    // An image number is the button's index plus an offset for its state: 0 plain, 8 planted, 12
    // hovered in its mode, 16 its mode, 20 unusable.
    InContext([&] {
        EXPECT_EQ(compass->flags->ButtonImage(m_frame, 0), 0u) << "the party flag, usable with heroes";
        EXPECT_EQ(compass->flags->ButtonImage(m_frame, 3), 3u + 20) << "no third hero";
        EXPECT_EQ(compass->flags->ClearImage(m_frame), 26u);
        // Hero 42's flag, so button 2 gets image 10; one planted flag is enough to turn the clear
        // button's image from 26 to 24.
        m_frameWorld.heroFlags[1] = {5, 5};
        compass->mode = 1;
        EXPECT_EQ(compass->flags->ButtonImage(m_frame, 1), 1u + 16) << "the current mode";
        EXPECT_EQ(compass->flags->ButtonImage(m_frame, 2), 2u + 8) << "planted";
        EXPECT_EQ(compass->flags->ClearImage(m_frame), 24u);
        compass->flags->Hover(m_frame, Ring(0.5f, 0.1f));
        EXPECT_EQ(compass->flags->ButtonImage(m_frame, 1), 1u + 12) << "hovered in its mode";
        // The mode, the hover and the planted flag are still set, so this also shows that unusable
        // outranks them: button 1 goes from 13 to 21.
        m_frameWorld.mapKind = 0;
        for (unsigned i = 0; i < COMPASS_FLAG_BUTTONS; ++i) EXPECT_EQ(compass->flags->ButtonImage(m_frame, i), i + 20) << "an outpost";
    });
}

TEST_F(CompassAIControlTest, FlagKeysEnterLeaveAndClearWithTheirTimer) {
    CompassObject* compass = Make();
    ASSERT_TRUE(compass && compass->flags);
    // A first press only starts the timer: 100 ms is short of 0.2 s, and the second pass brings
    // the total to 250 ms, past it.
    Key(1);
    EXPECT_EQ(compass->mode, COMPASS_FLAG_NONE) << "not before 0.2 s";
    RunPass(100);
    EXPECT_EQ(compass->mode, COMPASS_FLAG_NONE);
    RunPass(150);
    EXPECT_EQ(compass->mode, 1u);
    // The active mode's key leaves it.
    Key(1);
    RunPass(250);
    EXPECT_EQ(compass->mode, COMPASS_FLAG_NONE);
    // Two presses within 0.2 s clear a planted flag and enter no mode.
    m_frameWorld.heroFlags[0] = {300, 400};
    // No pass runs between the presses, so no time separates them. The 250 ms afterwards shows
    // that the first press left no timer that would still enter the mode.
    Key(1);
    Key(1);
    RunPass(250);
    EXPECT_EQ(compass->mode, COMPASS_FLAG_NONE);
    EXPECT_EQ(m_world.flags, (std::vector<std::string>{"hero 41 inf inf"}));
    // An unusable flag's key does nothing; the cancel key leaves a mode.
    Key(5);
    RunPass(250);
    EXPECT_EQ(compass->mode, COMPASS_FLAG_NONE);
    Key(2);
    RunPass(250);
    ASSERT_EQ(compass->mode, 2u);
    // Checked without a pass: cancelling does not wait for the timer.
    Key(COMPASS_FLAG_NONE);
    EXPECT_EQ(compass->mode, COMPASS_FLAG_NONE);
}

TEST_F(CompassAIControlTest, ClicksAndDropsPlantAndClear) {
    CompassObject* compass = Make();
    ASSERT_TRUE(compass && compass->flags);
    InContext([&] {
        CompassFlagMouseUp(compass, Ring(0.5f, 0.1f));
        EXPECT_EQ(compass->mode, 1u) << "a button's release enters its mode";
        EXPECT_EQ(compass->startDrag, 1) << "and carries the flag";
        // Dropped inside the disc: planted at the world point under it.
        CompassFlagDrop(compass, {100, 120}, false);
        EXPECT_EQ(compass->mode, COMPASS_FLAG_NONE);
        ASSERT_EQ(m_world.flags.size(), 1u);
        // (100, 120) is the disc's centre, which stands for the focus agent's own position.
        EXPECT_EQ(m_world.flags[0], "hero 41 1000 1000");
        // The world point message plants the current flag.
        compass->mode = 0;
        const MathVec2 world = {2500, -300};
        FrameSendMsg(m_frame, COMPASS_MSG_FLAG_AT_WORLD_POINT, (uintptr_t)&world, nullptr);
        EXPECT_EQ(m_world.flags.back(), "party 2500 -300");
        EXPECT_EQ(compass->mode, COMPASS_FLAG_NONE);
        // A double click dropped on empty space clears every planted flag.
        m_frameWorld.partyFlag = {1, 2};
        // Only the party flag and hero 42's stand in m_frameWorld. Hero 41's planting above was
        // just logged, so two clears join the two entries already there, four in total.
        m_frameWorld.heroFlags[1] = {3, 4};
        compass->mode = 2;
        CompassFlagDrop(compass, {100, 120}, true);
        EXPECT_EQ(m_world.flags.size(), 4u);
        EXPECT_EQ(m_world.flags[2], "party inf inf");
        EXPECT_EQ(m_world.flags[3], "hero 42 inf inf");
        EXPECT_EQ(compass->mode, COMPASS_FLAG_NONE);
        // A release off the buttons ends a mode without planting.
        compass->mode = 1;
        // (100, 200) is (0.5, 1) in ring units, on the upper side where no button lies.
        CompassFlagMouseUp(compass, {100, 200});
        EXPECT_EQ(compass->mode, COMPASS_FLAG_NONE);
        EXPECT_EQ(m_world.flags.size(), 4u);
    });
}

TEST_F(CompassAIControlTest, TheCompassTakesOnlyItsOwnFlagDragsAndAnUnacceptedDragEndsTheMode) {
    CompassObject* compass = Make();
    ASSERT_TRUE(compass && compass->flags);
    InContext([&] {
        // The drag's third field tells whose it is: 0 is the compass's flag drag, and 1 stands for
        // another one, which must leave accept at 0.
        for (uint32_t value : {0u, 1u}) {
            int32_t accept = 0;
            FrameMsgDrag drag = {100, 120, value, nullptr, 0, &accept, 0, 0};
            FrameMsgSend(FrameArg(m_frame), FRAME_MSG_DRAG_QUERY, (uintptr_t)&drag, nullptr);
            EXPECT_EQ(accept, value == 0 ? 1 : 0) << value;
        }
        m_frameWorld.heroFlags[0] = {7, 8};
        compass->mode = 1;
        // The last field marks the double click. With it at 1 the drop clears hero 41's flag
        // instead of planting one at the point.
        FrameMsgDrag drop = {100, 120, 0, nullptr, 0, nullptr, 0, 1};
        FrameMsgSend(FrameArg(m_frame), FRAME_MSG_DROP, (uintptr_t)&drop, nullptr);
        EXPECT_EQ(m_world.flags, (std::vector<std::string>{"hero 41 inf inf"})) << "a double-click drop clears";
        compass->mode = 2;
        FrameMsgDrag end = {100, 120, 0, nullptr, 0, nullptr, 0, 0};
        FrameMsgSend(FrameArg(m_frame), FRAME_MSG_DRAG_END, (uintptr_t)&end, nullptr);
        EXPECT_EQ(compass->mode, COMPASS_FLAG_NONE);
    });
}

TEST_F(CompassAIControlTest, TheTooltipNamesTheHoveredHero) {
    CompassObject* compass = Make();
    ASSERT_TRUE(compass && compass->flags);
    const float r = 0.42f;
    InContext([&] {
        // The point of the hero 2 case above, t = 0.2, which is (116.8, 17.7) in frame units. The
        // hovered button is checked at once, the tooltip only after the next pass.
        compass->flags->Hover(m_frame, Ring(0.5f + r * 0.2f, 0.5f - r * std::sqrt(1 - 0.04f)));
        EXPECT_EQ(compass->flags->HoveredButton(), 2u);
    });
    RunPass(16);
    EXPECT_EQ(compass->flags->TooltipState(), 5u);
    EXPECT_EQ(compass->flags->TooltipTextId(), 50496u);
    // The name is asked for by agent id, 42 for button 2, not by button number.
    EXPECT_EQ(m_world.askedName, CA_HERO2);
    InContext([&] { compass->flags->Leave(m_frame); });
    RunPass(16);
    EXPECT_EQ(compass->flags->TooltipState(), COMPASS_TIP_NONE);
}

TEST_F(CompassAIControlTest, NoControlInAnOutpost) {
    // Set before Make, since the compass is made for the map it finds. SetUp's heroes would
    // otherwise bring the buttons, so the outpost is what withholds them.
    m_frameWorld.mapKind = 0;
    m_frameWorld.leader = true;
    CompassObject* compass = Make();
    ASSERT_TRUE(compass);
    EXPECT_EQ(compass->flags, nullptr);
    // The key message can arrive with no flag buttons; flags is null then, and the mode must stay
    // unset even once the timer's time is over.
    Key(1);
    RunPass(250);
    EXPECT_EQ(compass->mode, COMPASS_FLAG_NONE);
}

} // namespace
