// GmWalkTest.cpp: the walking input over a scripted character and camera on the frame harness's fake clock:
// the walking keys and double taps, turning and its ramp, right-button steering, yields, the throttle of what
// goes to the server (one case across the tick's wrap), the click, the held button and the stick, and the
// orders it refuses (zero directions, missing start points).
#include "Vq/Ui/Game/GmWalk.h"

#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/Tests/GmWalkTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Runs the walking module against m_world, which supplies character, camera, ground and held keys
// and logs the resulting orders as text lines. A test presses keys or moves the mouse, calls
// Update to have the orders made, then reads the log with Take. The module is reached through free
// functions and keeps its state between calls, so SetUp and TearDown both shut it down to keep
// tests apart.
class GmWalkTest : public FrameTest {
protected:
    // The scripted world goes in before the first walking call, so the shutdown and the new player
    // already run against it. Player 1 has to be set, since without a controlled player the module
    // orders nothing.
    void SetUp() override {
        FrameTest::SetUp();
        m_world.Install();
        InContext([] {
            GmWalkShutdown();
            GmWalkSetPlayer(1);
        });
    }
    // Reverse order of SetUp: the module shuts down while the world it calls into is still
    // installed and the frame context still exists.
    void TearDown() override {
        InContext([] { GmWalkShutdown(); });
        GmWalkTestWorld::Uninstall();
        FrameTest::TearDown();
    }
    // handled starts false and must come back true, so a code the module does not take fails here.
    // Tests of refused codes call GmWalkKeyDown directly instead.
    void Down(uint32_t key) {
        InContext([&] {
            bool handled = false;
            GmWalkKeyDown(key, &handled);
            EXPECT_TRUE(handled) << key;
        });
    }
    void Up(uint32_t key) {
        InContext([&] {
            bool handled = false;
            GmWalkKeyUp(key, &handled);
            EXPECT_TRUE(handled) << key;
        });
    }
    // The seconds feed the module's own time step, such as the turning rate; they do not move the
    // fake clock. Waits measured in ticks need RunPass, so a timed test uses both.
    void Update(float seconds = 0.016f) {
        InContext([&] { GmWalkUpdate(seconds); });
    }
    void Do(const std::function<void()>& f) { InContext(f); }
    // rfind with position 0 tests the start of the line only. Prefixes such as "61 " carry the
    // trailing space so that a longer number cannot match.
    bool Has(const std::vector<std::string>& log, const std::string& prefix) {
        return std::any_of(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }
    // Hands over the log and empties it, so a bare Take() drops the lines of the setup steps
    // before the part under test.
    std::vector<std::string> Take() { return m_world.Take(); }
    // The first line that starts with prefix, or "".
    std::string Line(const std::vector<std::string>& log, const std::string& prefix) {
        for (const std::string& s : log)
            if (s.rfind(prefix, 0) == 0) return s;
        // An empty line makes a later find return npos, so a missing order fails the caller's
        // check instead of passing unnoticed.
        return "";
    }

    GmWalkTestWorld m_world;
};

// ---- Keys

struct GmWalkKeyStep {
    bool down;
    uint32_t key;
    std::vector<uint32_t> held; // the codes still held when a key goes up
};
struct GmWalkKeyCase {
    const char* what;
    std::vector<GmWalkKeyStep> steps;
    // Expected states by index: 0 is autorun, 1 forward, 3 the strafe of key 145 and 4 that of key
    // 146.
    int keys[GM_WALK_KEYSTATES];
};

TEST_F(GmWalkTest, KeysSetTheirStatesAndGiveTheDirectionBackToAHeldOpposite) {
    const GmWalkKeyCase cases[] = {
        {"145, 146, release 146 while 145 is held",
         {{true, 145, {}}, {true, 146, {}}, {false, 146, {145}}},
         {0, 0, 0, 1, 0, 0, 0}},
        {"145, 146, release 145: 146 stays",
         {{true, 145, {}}, {true, 146, {}}, {false, 145, {146}}},
         {0, 0, 0, 0, 1, 0, 0}},
        {"162, 163, release 163 while 162 is held", {{true, 162, {}}, {true, 163, {}}, {false, 163, {162}}}, {0, 0, 0, 0, 0, 1, 0}},
        {"173 then 172 backward wins, release 172 with 173 held",
         {{true, 173, {}}, {true, 172, {}}, {false, 172, {173}}},
         {0, 1, 0, 0, 0, 0, 0}},
        {"183 toggles autorun and ends forward", {{true, 173, {}}, {true, 183, {}}}, {1, 0, 0, 0, 0, 0, 0}},
        {"183 twice", {{true, 183, {}}, {true, 183, {}}}, {0, 0, 0, 0, 0, 0, 0}},
        {"forward ends autorun", {{true, 183, {}}, {true, 173, {}}}, {0, 1, 0, 0, 0, 0, 0}},
    };
    for (const GmWalkKeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Setting the player again clears the key states of the row before. Without it the second
        // row's strafe, still on at its end, would show up in the third row, which expects state 4
        // to be 0.
        Do([] { GmWalkSetPlayer(1); });
        for (const GmWalkKeyStep& step : c.steps) {
            // Set before the key event because the release asks whether the opposite key is still
            // down. In the first row 146 goes up while 145 is held, so state 3 comes back on.
            m_world.held = {step.held.begin(), step.held.end()};
            step.down ? Down(step.key) : Up(step.key);
        }
        const GmWalkView view = GmWalkTestView();
        for (unsigned i = 0; i < GM_WALK_KEYSTATES; ++i) EXPECT_EQ(view.keys[i], c.keys[i]) << "state " << i;
    }
    // handled starts true here, so the module has to clear it for a code it refuses; leaving it
    // untouched would fail.
    Do([] {
        bool handled = true;
        GmWalkKeyDown(176, &handled);
        EXPECT_FALSE(handled) << "not a walking key";
        GmWalkKeyUp(183, &handled);
        EXPECT_FALSE(handled) << "autorun has no key up";
    });
}

// The view's share of the key messages, as a frame registered for the walking keys receives them.
int32_t GmWalkTestKeyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    bool handled = false;
    if (hdr->msgId == FRAME_MSG_KEY_DOWN) GmWalkKeyDown(((const FrameMsgKey*)msg)->key, &handled);
    if (hdr->msgId == FRAME_MSG_KEY_UP) GmWalkKeyUp(((const FrameMsgKey*)msg)->key, &handled);
    // A result of 1 marks the key as taken. Other messages, and key codes the walk refuses, go on
    // to the default handling.
    return handled ? 1 : FrameDefProc(hdr, msg, result);
}

// Follows a key the whole way: the injected OS key, the remap table, the frame's message, then the
// walking module. On release the module has to find the opposite key through the input layer, as
// the test does not script m_world.held.
TEST_F(GmWalkTest, RegisteredKeysArriveThroughTheInputLayerAndAHeldOppositeKeyIsSeen) {
    OpenWindow();
    m_world.realKeys = true;
    uint32_t table[117];
    // The table maps codes to themselves except 40 and 41, which become 145 and 146. The identity
    // entries end at 116, below those codes, so no other OS key can act as one of the two strafes.
    for (uint32_t i = 0; i < 117; ++i) table[i] = i;
    table[40] = GM_WALK_KEY_STRAFE_LEFT;
    table[41] = GM_WALK_KEY_STRAFE_RIGHT;
    InContext([&] {
        FrameSetKeyRemapTable(117, table);
        const uint32_t frame = FrameCreate(0, 0, 5, GmWalkTestKeyProc, 0, nullptr);
        FrameSetRect(frame, {0, 0}, {100, 100});
        GmWalkRegisterKeys(frame);
    });
    RunPass(16);
    // The pass after the injection delivers the event, so the state can be read as soon as the
    // helper returns.
    const auto key = [&](unsigned id, uint32_t osKey) {
        const EventKeyData data = {osKey, 0, 0};
        Inject(id, &data, sizeof(data));
        RunPass(16);
    };
    key(EVENT_KEY_DOWN, 40);
    key(EVENT_KEY_DOWN, 41);
    EXPECT_EQ(GmWalkTestView().keys[GM_WALK_STATE_STRAFE_POS], 1);
    key(EVENT_KEY_UP, 41);
    EXPECT_EQ(GmWalkTestView().keys[GM_WALK_STATE_STRAFE_POS], 0);
    EXPECT_EQ(GmWalkTestView().keys[GM_WALK_STATE_STRAFE_NEG], 1) << "the OS key of 145 is still down";
    key(EVENT_KEY_UP, 40);
    EXPECT_EQ(GmWalkTestView().keys[GM_WALK_STATE_STRAFE_NEG], 0);
}

TEST_F(GmWalkTest, StrafingAfterReleasingTheOppositeKeyOrdersTheNegativeSide) {
    Down(145);
    Down(146);
    m_world.held = {145};
    Up(146);
    Update();
    const std::vector<std::string> log = Take();
    const std::string order = Line(log, "61 ");
    // The order's last three fields are the distance 768, the forward code and the side code: 0
    // and -1 mean no forward part and the negative side.
    EXPECT_NE(order.find(" 768 0 -1"), std::string::npos) << ::testing::PrintToString(log);
    // The side vector of facing (0, 1) is (1, 0); the negative side walks along -x.
    EXPECT_NEAR(m_world.lastUnit.x, -1, 0.01);
    EXPECT_NEAR(m_world.lastUnit.y, 0, 0.01);
}

TEST_F(GmWalkTest, ForwardDoubleTapWithinTheWindowSwitchesAutorun) {
    struct Case {
        const char* what;
        bool doubleTap;
        uint32_t gapMs;
        int autorun, forward;
    } cases[] = {
        {"second press after 199 ms", true, 199, 1, 0},
        {"second press after 200 ms: the tap expired", true, 200, 0, 1},
        {"double tap off", false, 50, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Do([&] {
            GmWalkSetPlayer(1);
            GmWalkEnableDoubleTap(c.doubleTap);
        });
        // Press and release share one tick, so the gap to the second press is the same counted
        // from either.
        Down(173);
        Up(173);
        RunPass(c.gapMs);
        Down(173);
        // The press that completes a double tap goes to autorun alone and leaves forward at 0. At
        // 200 ms the window is already closed, and the press is an ordinary forward.
        EXPECT_EQ(GmWalkTestView().keys[GM_WALK_STATE_AUTORUN], c.autorun);
        EXPECT_EQ(GmWalkTestView().keys[GM_WALK_STATE_FORWARD], c.forward);
        Up(173);
        // 300 ms is past the 200 ms window, so the next row's first press cannot pair with this
        // row's last one.
        RunPass(300); // the tap timers run out
    }
}

// The second tap comes after 100 ms, inside the window. It leaves no key state behind; the next
// Update makes a short order of distance 2 against the view and turns mode 4 on, which then has to
// end by time.
TEST_F(GmWalkTest, BackwardDoubleTapStepsAlongMinusTheViewWithModeFourForHalfASecond) {
    Do([] { GmWalkEnableDoubleTap(true); });
    Down(172);
    Up(172);
    RunPass(100);
    Down(172);
    EXPECT_EQ(GmWalkTestView().keys[GM_WALK_STATE_BACKWARD], 0) << "the second tap is an about face";
    Up(172);
    Update();
    std::vector<std::string> log = Take();
    ASSERT_TRUE(Has(log, "61 ")) << ::testing::PrintToString(log);
    EXPECT_NEAR(m_world.lastUnit.x, 0, 1e-3);
    EXPECT_NEAR(m_world.lastUnit.y, -1, 0.01);
    EXPECT_EQ(m_world.lastDistance, 2);
    EXPECT_TRUE(Has(log, "face 0 -1"));
    EXPECT_TRUE(Has(log, "mode 4 on"));
    // The order was made in the same tick as the second tap, so 499 ms and one more give exactly
    // the 500 ms limit.
    RunPass(499);
    Update();
    EXPECT_FALSE(Has(Take(), "mode 4 off")) << "at 499 ms";
    RunPass(1);
    Update();
    EXPECT_TRUE(Has(Take(), "mode 4 off")) << "at 500 ms, although no key is held";
}

// Key 163 with the right button down gives a walking order (61) in the first row. In free look the
// same key keeps its turning meaning and gives a rate of -1.
TEST_F(GmWalkTest, TheRightButtonTurnsTurningKeysIntoStrafesUnlessTheCameraLooksFreely) {
    struct Case {
        const char* what;
        bool freeLook;
        const char* order;
    } cases[] = {
        {"right button", false, "61 "},
        {"right button in free look", true, "rate -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Do([] {
            GmWalkSetPlayer(1);
            GmWalkSetButtons(4, true);
        });
        m_world.freeLook = c.freeLook;
        Down(163);
        Update();
        const std::vector<std::string> log = Take();
        EXPECT_TRUE(Has(log, c.order)) << ::testing::PrintToString(log);
        // The release and this Update end the row's order, and Take drops their lines so that the
        // next row starts with an empty log.
        Up(163);
        Update();
        Take();
    }
    // Left and right held walk forward.
    m_world.freeLook = false;
    Do([] {
        GmWalkSetPlayer(1);
        GmWalkButtonDown();
        // 5 is the right button's 4 plus 1 for the left. Both together must give forward code 1
        // and side code 0 with no key down.
        GmWalkSetButtons(5, true);
    });
    Update();
    const std::vector<std::string> log = Take();
    const std::string order = Line(log, "61 ");
    EXPECT_NE(order.find(" 768 1 0"), std::string::npos) << ::testing::PrintToString(log);
}

TEST_F(GmWalkTest, TurningWhileWalkingRampsTheRateAndTurningInPlaceUsesItAtOnce) {
    Down(173);
    Down(162);
    std::vector<float> atTimes;
    for (int step = 0; step < 12; ++step) {
        Update(0.1f);
        // The rate follows the turn time before the current step is added: step 4 is the fifth
        // update, with four steps of 0.1 s behind it, so it reads the rate for 0.4 s. The expected
        // rates are compared exactly.
        if (step == 4 || step == 6 || step == 9 || step == 11) atTimes.push_back(m_world.rates.back());
    }
    EXPECT_EQ(atTimes, (std::vector<float>{0.425f, 0.565f, 0.752f, 1.0f})) << "turn times 0.4, 0.6, 0.9, 1.1 s";

    // Clears the held forward key, so that 163 turns in place, where no ramp applies. The old
    // rates go too, because front() must be the first rate of this turn.
    Do([] { GmWalkSetPlayer(1); });
    m_world.rates.clear();
    m_world.facing = {1, 0};
    Down(163);
    Update(0.25f);
    ASSERT_FALSE(m_world.rates.empty());
    EXPECT_EQ(m_world.rates.front(), -1.0f) << "in place, the full rate";
    // 120 degrees a second: a quarter second turns 30 degrees clockwise.
    EXPECT_NEAR(std::atan2(m_world.facing.y, m_world.facing.x), -3.1415927f / 6, 1e-4);
}

TEST_F(GmWalkTest, AfterAYieldHeldKeysOrderNothingUntilAWalkingKeyGoesDown) {
    Down(173);
    Update();
    Take();
    Do([] { GmWalkYield(); });
    for (int i = 0; i < 3; ++i) {
        // 600 ms is past the 500 ms after which a walk may be sent again, so the silence comes
        // from the yield and not from the throttle.
        RunPass(600);
        Update();
    }
    // From (0, 1) to (1, 0) the squared distance is 2, far above the 0.268 that counts as a large
    // drift, and still no order may follow.
    m_world.facing = {1, 0}; // drifted far: still nothing while yielding
    Update();
    EXPECT_TRUE(Take().empty());
    // A new key press ends the yield, though 173 has been down throughout.
    Down(146);
    Update();
    EXPECT_TRUE(Has(Take(), "61 "));
}

TEST_F(GmWalkTest, LosingFocusWithKeysHeldStopsTheWalk) {
    Down(173);
    Down(146);
    Update();
    Take();
    // The event layer sends the held keys' key-ups when the window loses focus.
    Up(173);
    Up(146);
    Update();
    const std::vector<std::string> log = Take();
    EXPECT_TRUE(Has(log, "71")) << ::testing::PrintToString(log);
    EXPECT_TRUE(Has(log, "mode 4 off"));
    EXPECT_FALSE(GmWalkTestView().moving);
}

// ---- The throttle

struct GmWalkThrottleCase {
    const char* what;
    uint32_t afterMs;
    float drift; // |D - E|^2 of the new direction against the last destination
    const char* expected; // "61", "local" or "" for nothing
};

// The rows pin both sides of each limit. From 50 ms a drift above 0.0003 moves the character
// locally; the server hears of it from 250 ms if the drift reaches 0.268, otherwise from 500 ms.
TEST_F(GmWalkTest, AnUnchangedWalkTellsTheServerOnlyWhenItDriftedEnough) {
    const GmWalkThrottleCase cases[] = {
        {"500 ms, small drift", 500, 0.0004f, "61"},
        {"499 ms, small drift: local", 499, 0.0004f, "local"},
        {"500 ms, drift below 0.0003", 500, 0.0002f, ""},
        {"250 ms, large drift", 250, 0.27f, "61"},
        {"300 ms, drift below 0.268: local", 300, 0.26f, "local"},
        {"49 ms, large drift", 49, 0.27f, ""},
        {"50 ms, small drift: local", 50, 0.0004f, "local"},
    };
    for (const GmWalkThrottleCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.facing = {0, 1};
        Do([] { GmWalkSetPlayer(1); });
        Down(173);
        Update();
        ASSERT_TRUE(Has(Take(), "61 ")) << "the key change";
        // Two unit vectors at angle a have the squared distance 2 - 2 cos a, solved here for a. A
        // drift of 0.27 gives acos(0.865), about 30 degrees; 0.0004 gives about 0.02 radians.
        const float angle = std::acos(1 - c.drift / 2); // a chord of squared length drift
        m_world.facing = {std::sin(angle), std::cos(angle)};
        RunPass(c.afterMs);
        // The clock has already moved by afterMs since the send, so the update itself adds no
        // seconds.
        Update(0);
        const std::vector<std::string> log = Take();
        if (!*c.expected) {
            EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
        } else {
            // Exactly one line: repeating the walk must not log the facing or the mode again.
            ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
            EXPECT_EQ(log[0].rfind(std::string(c.expected) + " ", 0), 0u) << log[0];
        }
        Up(173);
        Update();
        Take();
    }
}

// The first send falls 200 ms before the wrap, so the later waits of 400 and 500 ms span it and
// elapsed time has to come from an unsigned tick difference.
TEST_F(GmWalkTest, ALocalOrderLeavesTheLastDestinationAndSendTickAloneAcrossTheWrap) {
    RunPass(29800); // the tick wraps 200 ms from here
    Down(173);
    Update();
    ASSERT_TRUE(Has(Take(), "61 "));
    const GmWalkView sent = GmWalkTestView();
    // Turning by 0.05 gives a squared distance of about 0.0025, above 0.0003 but below 0.268, so
    // the order stays local until 500 ms have passed.
    m_world.facing = {std::sin(0.05f), std::cos(0.05f)};
    RunPass(100);
    Update(0);
    EXPECT_TRUE(Has(Take(), "local "));
    EXPECT_EQ(GmWalkTestView().lastX, sent.lastX);
    EXPECT_EQ(GmWalkTestView().lastY, sent.lastY);
    RunPass(300); // 400 ms since the send, past the wrap: still local
    Update(0);
    EXPECT_TRUE(Has(Take(), "local "));
    // The send is due only because the local orders left the send tick alone. Counted from the
    // last of them, just 100 ms would have passed and this would be local again.
    RunPass(100); // 500 ms since the send
    Update(0);
    EXPECT_TRUE(Has(Take(), "61 "));
    EXPECT_NE(GmWalkTestView().lastX, sent.lastX);
}

TEST_F(GmWalkTest, NearTheDestinationEveryUpdateTellsTheServer) {
    Down(173);
    Update();
    Take();
    const GmWalkView sent = GmWalkTestView();
    // Puts the character 200 short of the last destination. After 16 ms the throttle would hold
    // back even a large drift, so the order that follows comes from being near the end of the
    // walk.
    m_world.position.x = sent.lastX;
    m_world.position.y = sent.lastY - 200;
    RunPass(16);
    Update();
    EXPECT_TRUE(Has(Take(), "61 "));
}

// ---- Mouse and stick

TEST_F(GmWalkTest, AClickWalksToTheGroundAndHoldingFollowsTheCursor) {
    // The click marks the ground point and orders a walk to it (62) at once, without an Update.
    // Holding the button for 750 ms changes to direction orders (61) in mode 6.
    Do([] { GmWalkClick({0.1f, -0.2f}); });
    EXPECT_EQ(Take(), (std::vector<std::string>{"cursor 1100 2300 2", "62 1100 2300 2"}));
    RunPass(749);
    Update();
    EXPECT_TRUE(Take().empty()) << "before 750 ms";
    RunPass(1);
    Update();
    std::vector<std::string> log = Take();
    EXPECT_TRUE(Has(log, "61 ")) << ::testing::PrintToString(log);
    EXPECT_TRUE(Has(log, "mode 6 on"));
    // The ground point moves so that there is something new to order; the 99 ms and 1 ms passes
    // then find the 100 ms limit.
    m_world.hit.x += 40;
    RunPass(99);
    Update();
    EXPECT_TRUE(Take().empty()) << "the next order after 100 ms";
    RunPass(1);
    Update();
    EXPECT_TRUE(Has(Take(), "61 "));
    Do([] { GmWalkButtonUp(); });
    // The release stops the walk at once: facing, mode off, then the stop to the server, in that
    // order.
    EXPECT_EQ(Take(), (std::vector<std::string>{"face 0 1", "mode 6 off", "71"}));

    // A click that hits nothing orders nothing and shows no cursor.
    m_world.hits = false;
    Do([] { GmWalkClick({0, 0}); });
    EXPECT_TRUE(Take().empty());
}

TEST_F(GmWalkTest, TheStickSendsAtMostEvery100MsAndStopsAtZero) {
    Do([] { GmWalkSetStick({0, 1}); });
    Update();
    std::vector<std::string> log = Take();
    EXPECT_TRUE(Has(log, "61 ")) << ::testing::PrintToString(log);
    EXPECT_TRUE(Has(log, "mode 3 on"));
    EXPECT_NEAR(m_world.lastUnit.y, 1, 0.01) << "forward on the stick is the camera's view";
    RunPass(50);
    // The new direction comes 50 ms after the send and is held back, not lost: the Update at 100
    // ms sends it.
    Do([] { GmWalkSetStick({1, 0}); });
    Update();
    EXPECT_TRUE(Take().empty());
    RunPass(50);
    Update();
    EXPECT_TRUE(Has(Take(), "61 "));
    EXPECT_NEAR(m_world.lastUnit.x, 1, 0.01) << "right on the stick";
    Do([] { GmWalkSetStick({0, 0}); });
    Update();
    EXPECT_EQ(Take(), (std::vector<std::string>{"face 0 1", "mode 3 off", "71"}));

    struct Case {
        MathVec2 stick;
        int autorun;
    } cases[] = {{{0, -0.8f}, 0}, {{0.7f, -0.7f}, 1}, {{0, 1}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stick.y);
        // Clears autorun from the row before; 183 toggles, so a leftover autorun would be switched
        // off instead of on.
        Do([] { GmWalkSetPlayer(1); });
        Down(183);
        Do([&] { GmWalkSetStick(c.stick); });
        // Read without an Update, so setting the stick must itself end autorun. Pulling straight
        // back does; the diagonal at -0.7 and pushing forward leave it on.
        EXPECT_EQ(GmWalkTestView().keys[GM_WALK_STATE_AUTORUN], c.autorun);
    }
}

// ---- Refusals and the tools

TEST_F(GmWalkTest, NoOrderCarriesAZeroDirection) {
    // Neither source has a horizontal part: the facing is zero and the view is vertical. Scaling
    // such a vector to unit length would divide by zero, so both the forward key and the about
    // face must drop the order.
    m_world.facing = {0, 0};
    m_world.view = {0, 0, 1}; // straight down
    Down(173);
    Update();
    Do([] { GmWalkAboutFace(); });
    Update();
    for (const std::string& line : Take()) {
        EXPECT_NE(line.rfind("61", 0), 0u) << line;
        EXPECT_EQ(line.find("nan"), std::string::npos) << line;
    }
}

TEST_F(GmWalkTest, GameMasterClicksSendTheGroundOrAStartPoint) {
    Do([] {
        GmWalkSendMapClickAtScreen({0, 0});
        GmWalkSendMapClickAtStart(0);
        GmWalkSendMapClickAtStart(1); // past the map's start points
    });
    // The three calls give two lines: the ground point under the cursor and start point 0. The
    // index past the end is dropped without an order.
    EXPECT_EQ(Take(), (std::vector<std::string>{"72 1100 2300 2", "72 50 60 0"}));
    // With no agent and the player cleared by the shutdown, the click, the move, the map click and
    // the update must each return without an order.
    m_world.agent = 0;
    Do([] {
        GmWalkShutdown();
        GmWalkSendMapClickAtStart(0);
        GmWalkClick({0, 0});
        GmWalkYieldAndMoveTo({10, 20, 0, 0});
        GmWalkUpdate(1);
    });
    EXPECT_TRUE(Take().empty()) << "without a controlled player nothing is ordered";
}

} // namespace
