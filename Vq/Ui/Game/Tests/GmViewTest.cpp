// GmViewTest.cpp: the game view over real frames with the modules around it scripted: the per-frame order of
// camera, prepare and drawing, the camera following the focus agent, the wheel, mouse look and walking input,
// the layout under a cinematic start, the heroes' start-up warnings, the projection's guard, and the leave.
#include "Vq/Ui/Game/GmView.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/StandIn.h"
#include "Vq/AgentView/AgentView.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Gr/Gr.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/Tests/GmTestWorld.h"
#include "Vq/Ui/Game/Tests/GmWalkTestWorld.h"
#include "Vq/Ui/Game/GmWalk.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A plain global, because the recorder below is passed as a function pointer and has no fixture to
// write into. The fixture empties it before each test and again once a view is made.
std::vector<std::string> s_gmViewStandIns;

// Joins the two parts with one space, or leaves the receiver bare when args is an empty string.
// args is read at index 0, so it must not be null.
void GmViewTestRecorder(const char* receiver, const char* args) {
    s_gmViewStandIns.push_back(std::string(receiver) + (args[0] ? " " : "") + args);
}

class GmViewTest : public FrameTest {
protected:
    // The base fixture and the window come first, then the two scripted worlds. The recorder goes
    // in last, onto an emptied log, so nothing from the set-up itself is recorded.
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        m_world.agents[1] = {219, 1, 0, 0, 1, {}};
        m_world.Install();
        m_walk.Install();
        s_gmViewStandIns.clear();
        StandInSetRecorder(GmViewTestRecorder);
    }
    // The view must go while the scripted worlds are still installed, because destroying it calls
    // into them, as the last test shows. After that the pieces are removed in the reverse of the
    // order they were set up.
    void TearDown() override {
        if (m_view) InContext([&] { FrameDestroy(m_view); });
        StandInSetRecorder(nullptr);
        GmWalkTestWorld::Uninstall();
        GmTestWorld::Uninstall();
        FrameTest::TearDown();
    }
    // Makes the view, gives it a 1024 by 768 rectangle and runs one pass, then clears the call
    // logs so that a test sees only what happens afterwards. Other records, such as chat, sent and
    // the walking log, are kept, and the tests of the start-up warnings depend on that.
    // connectFlags reaches the view as its creation parameter; 1 asks for the cinematic start.
    void MakeView(uint32_t connectFlags = 0) {
        InContext([&] {
            m_view = FrameCreate(0, 0, 6, GmViewProc, connectFlags, nullptr);
            FrameSetRect(m_view, {0, 0}, {1024, 768});
        });
        RunPass(16);
        m_world.calls.clear();
        s_gmViewStandIns.clear();
    }
    void Send(unsigned msgId, const FrameMsgMouse& mouse) {
        // Toolkit messages go straight to the view as the input layer would deliver them.
        InContext([&] { FrameMsgSend(FrameArg(m_view), msgId, (uintptr_t)&mouse, nullptr); });
    }
    // A stand-in call that starts with call.
    bool StandIn(const std::string& call) const {
        return std::any_of(s_gmViewStandIns.begin(), s_gmViewStandIns.end(),
                           [&](const std::string& s) { return s.rfind(call, 0) == 0; });
    }

    // Is there a walk order among the walking world's log?
    bool Walked(const char* prefix) {
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        // Callers end the prefix with a space so that "61 " does not also match an order such as
        // "610".
        return std::any_of(m_walk.log.begin(), m_walk.log.end(),
                           [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }

    // Tests script the world by setting its fields, often before MakeView, and then read back what
    // was called.
    GmTestWorld m_world;
    GmWalkTestWorld m_walk;
    // Zero means there is no view to destroy. A test that destroys the view and makes no other
    // must set this back to 0, or TearDown would destroy it a second time.
    uint32_t m_view = 0;
};

TEST_F(GmViewTest, EachFrameMovesTheCameraBeforePreparingAndDrawing) {
    MakeView();
    bool handled = false;
    // The key goes down before the pass, so the time step has a movement to carry out.
    InContext([&] { GmWalkKeyDown(GM_WALK_KEY_FORWARD, &handled); });
    RunPass(16);
    const std::vector<std::string>& calls = m_world.calls;
    // Gives the index of the first matching call, or the size of the log when there is none. The
    // assertion that "draw post" is present therefore has to come first: with it, the chain of
    // less-than checks also proves that the camera and prepare calls happened, since a missing one
    // would sort last.
    const auto at = [&](const char* call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    ASSERT_LT(at("draw post"), (ptrdiff_t)calls.size()) << "the 3D style makes the view draw the world";
    EXPECT_LT(at("camUpdate"), at("avCamera"));
    EXPECT_LT(at("avCamera"), at("prepare"));
    EXPECT_LT(at("prepare"), at("draw post"));
    EXPECT_NE(std::find(calls.begin(), calls.end(), "avUpdate"), calls.end());
    EXPECT_TRUE(Walked("61 ")) << "the time step walks the local player's character";
}

// The player hides the interface: the HUD goes, the world the view draws stays.
TEST_F(GmViewTest, HidingTheInterfaceKeepsTheWorldDrawn) {
    MakeView();
    const uint32_t hud = Create(m_view, 0, 7);
    InContext([&] { FrameShowInterface(0); });
    // Cleared after hiding, so a "draw post" found below can only come from a frame with the
    // interface hidden.
    m_world.calls.clear();
    RunPass(16);
    const std::vector<std::string>& calls = m_world.calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "draw post"), calls.end()) << "the world is drawn";
    InContext([&] {
        // The draw list holds frame pointers, not ids, so the child's id is resolved to its frame
        // for each comparison.
        unsigned count = 0;
        const auto* list = FrameCacheGetDrawList(&count);
        EXPECT_FALSE(std::any_of(list, list + count, [&](const auto* entry) { return entry == FrameFromId(hud); }))
            << "the HUD is not";
        FrameShowInterface(1);
    });
}

TEST_F(GmViewTest, TheCinematicStartDrawsWithoutPostProcessingAndKeepsTheScoreSummaryLower) {
    MakeView(1);
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_CINEMATIC_START);
    uint32_t score = 0;
    score = Create(m_view, 0, GM_VIEW_CHILD_SCORE_SUMMARY);
    // The child was created after MakeView's pass had already laid the view out, so the layout is
    // invalidated for the next pass to place it.
    InContext([&] { FrameInvalidateLayout(m_view); });
    RunPass(16);
    // std::find compares whole strings, so "draw" does not match "draw post" and the two checks
    // tell the two ways of drawing apart.
    EXPECT_NE(std::find(m_world.calls.begin(), m_world.calls.end(), "draw"), m_world.calls.end());
    EXPECT_EQ(std::find(m_world.calls.begin(), m_world.calls.end(), "draw post"), m_world.calls.end());
    InContext([&] {
        MathVec2 position, size;
        FrameGetGeometry(score, &position, &size, nullptr, nullptr);
        // Heights grow upwards from the bottom, so position plus size is the top edge: 768 - 195 =
        // 573.
        EXPECT_FLOAT_EQ(position.y + size.y, 768 - 195) << "its top edge 195 below the view's";
        MathVec2 view;
        GmViewGetSize(&view);
        EXPECT_EQ(view.x, 1024);
    });

    // The cut-scene begins: post-processing again, and the summary's top on the usual line.
    const uint32_t playing = 1;
    // Nothing here invalidates the layout by hand, so the message itself has to bring about the
    // new placement that is checked after the pass.
    InContext([&] { FrameBroadcastMsg(UI_MSG_CINEMATIC_BEGIN, (uintptr_t)&playing, nullptr); });
    m_world.calls.clear();
    RunPass(16);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_CINEMATIC_START);
    EXPECT_NE(std::find(m_world.calls.begin(), m_world.calls.end(), "draw post"), m_world.calls.end());
    InContext([&] {
        MathVec2 position, size;
        FrameGetGeometry(score, &position, &size, nullptr, nullptr);
        // The top edge is now at 768 - 95 = 673, which is 100 higher than under the cinematic
        // start.
        EXPECT_FLOAT_EQ(position.y + size.y, 768 - 95);
    });
}

TEST_F(GmViewTest, TheWheelZoomsByWholeNotches) {
    MakeView();
    struct Case {
        float amount;
        bool cutscene;
        const char* zoom; // null: none
    };
    // A notch is 120 units and a part of one does not zoom: 119 either way gives nothing, and 300,
    // two and a half notches, gives 2. The sign gives the direction. The last case is two full
    // notches that a cut-scene suppresses.
    const Case cases[] = {{119, false, nullptr}, {-119, false, nullptr}, {-240, false, "zoom -2"},
                          {120, false, "zoom 1"}, {300, false, "zoom 2"}, {240, true, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        m_world.calls.clear();
        m_world.cutscene = c.cutscene;
        FrameMsgMouse wheel = {};
        wheel.amount = c.amount;
        Send(FRAME_MSG_MOUSE_WHEEL, wheel);
        // The whole log is compared, so a zoom must be the only call made, and a case without one
        // must leave the log empty.
        EXPECT_EQ(m_world.calls, c.zoom ? std::vector<std::string>{c.zoom} : std::vector<std::string>{});
    }
}

TEST_F(GmViewTest, TheCameraFollowsTheFocusAgentNamedAfterTheViewWasMade) {
    // In a real start the view is made before the player's character exists: no focus agent yet.
    m_world.controlled = 0;
    // MakeView is not used here because it clears the log, and the "camAgent 0" made during
    // creation is what the next line looks for.
    InContext([&] { m_view = FrameCreate(0, 0, 6, GmViewProc, 0, nullptr); });
    ASSERT_NE(std::find(m_world.calls.begin(), m_world.calls.end(), "camAgent 0"), m_world.calls.end());
    struct Case {
        uint32_t focus;
        std::vector<std::string> calls;
    };
    // The order matters, since each case starts from the agent the one before it left. The view
    // starts at 0, so 1 is a change, the second 1 is not, and the return to 0 is a change again.
    const Case cases[] = {
        {1, {"camAgent 1"}},
        {1, {}}, // the same agent again keeps the camera's controller, zoom and turn
        {7, {"camAgent 7"}},
        {0, {"camAgent 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus);
        m_world.calls.clear();
        const AvMsgAgent focus = {c.focus};
        InContext([&] { FrameBroadcastMsg(AV_MSG_FOCUS_AGENT, (uintptr_t)&focus, nullptr); });
        EXPECT_EQ(m_world.calls, c.calls);
    }
}

TEST_F(GmViewTest, TheWheelAndTheLookButtonsReachTheViewThroughTheInputLayer) {
    MakeView();
    // Events as the window delivers them, at the middle of the view: the toolkit's hit test picks the frame.
    const auto mouse = [&](unsigned id, float wheelOrButton, uint32_t buttons) {
        EventMouseData data;
        if (id == EVENT_MOUSE_WHEEL)
            data.wheel = wheelOrButton;
        else
            data.button = (uint32_t)wheelOrButton;
        data.doubleClick = 0;
        data.x = 0.5f;
        data.y = 0.5f;
        data.buttons = buttons;
        data.modifiers = 0;
        Inject(id, &data, sizeof(data));
        RunPass(16);
    };
    // The pointer is first brought over the view with no button involved, and whatever that pass
    // logged is dropped.
    mouse(EVENT_MOUSE_MOVE, (float)EVENT_NO_BUTTON, 0);
    m_world.calls.clear();
    mouse(EVENT_MOUSE_WHEEL, -240, 0);
    EXPECT_NE(std::find(m_world.calls.begin(), m_world.calls.end(), "zoom -2"), m_world.calls.end());
    // The held-buttons mask has one bit per button number: button 1 is 0x2 and button 2 is 0x4.
    // The release passes 0, as nothing is held any more.
    for (uint32_t button : {1u, 2u}) {
        SCOPED_TRACE(button);
        m_world.calls.clear();
        mouse(EVENT_MOUSE_DOWN, (float)button, 1u << button);
        // The pass adds its own per-frame calls to the log, so the mode change is searched for
        // instead of comparing the whole log.
        EXPECT_NE(std::find(m_world.calls.begin(), m_world.calls.end(), "mode 5 on"), m_world.calls.end());
        mouse(EVENT_MOUSE_UP, (float)button, 0);
        EXPECT_NE(std::find(m_world.calls.begin(), m_world.calls.end(), "mode 5 off"), m_world.calls.end());
    }
}

TEST_F(GmViewTest, AClickThroughTheInputLayerPicksAndWalksAtThePointer) {
    MakeView();
    // A left click as the window delivers it, at three quarters across and a quarter up the window: the view
    // hears it at (0.5, -0.5) of its client area, the point the pick and the walk take.
    EventMouseData data = {};
    // The window's 0 to 1 range becomes -1 to 1 in the view: 0.75 * 2 - 1 = 0.5 and 0.25 * 2 - 1 =
    // -0.5. The zeroed event leaves the button at 0, the left one.
    data.x = 0.75f;
    data.y = 0.25f;
    data.buttons = 1;
    Inject(EVENT_MOUSE_DOWN, &data, sizeof(data));
    RunPass(16);
    EXPECT_NEAR(m_world.pickedAt.x, 0.5f, 1e-4f);
    EXPECT_NEAR(m_world.pickedAt.y, -0.5f, 1e-4f);
}

TEST_F(GmViewTest, LookButtonsStartMouseLookUnlessTheOtherIsHeldAndAlwaysReachWalking) {
    MakeView();
    FrameMsgMouse press = {};
    press.button = 1;
    // The mask includes the pressed button's own bit, 0x2, so it is the extra 0x4 that keeps mouse
    // look from starting.
    press.buttonState = 0x2 | 0x4; // the other look button already held
    Send(FRAME_MSG_MOUSE_DOWN, press);
    EXPECT_TRUE(m_world.calls.empty());
    EXPECT_EQ(GmWalkTestView().mouseBits, 6u) << "walking sees both buttons held";

    press.button = 2;
    // Only button 2's own bit is set this time, so mouse look starts and the mouse is captured for
    // that button.
    press.buttonState = 0x4;
    Send(FRAME_MSG_MOUSE_DOWN, press);
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"mode 5 on", "capture 2"}));
    Send(FRAME_MSG_MOUSE_UP, press);
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"mode 5 on", "capture 2", "mode 5 off"}));

    // The sticks: the second looks around at a rate, the first walks.
    m_world.calls.clear();
    s_gmViewStandIns.clear();
    // The second value is the stick and the last two are its axes. Stick 2 pushed fully along the
    // first axis gives "rate 1"; stick 1 is pushed along the second axis and makes no call in this
    // log.
    const FrameMsgGamepadAxis look = {0, 2, 1.0f, 0}, walk = {0, 1, 0, 1.0f};
    InContext([&] {
        FrameMsgSend(FrameArg(m_view), FRAME_MSG_GAMEPAD_AXIS, (uintptr_t)&look, nullptr);
        FrameMsgSend(FrameArg(m_view), FRAME_MSG_GAMEPAD_AXIS, (uintptr_t)&walk, nullptr);
    });
    EXPECT_EQ(m_world.calls, std::vector<std::string>{"rate 1"});
    // Walking orders are issued by the time step, so the stick's effect shows only after a pass.
    RunPass(16);
    EXPECT_TRUE(Walked("61 ")) << "the walking stick walks";

    m_world.observer = 1;
    // The bits left by the earlier presses are cleared first, so a value other than 0 below could
    // only come from the observer's own press.
    InContext([&] { GmWalkSetButtons(0, true); });
    Send(FRAME_MSG_MOUSE_DOWN, press);
    EXPECT_EQ(GmWalkTestView().mouseBits, 0u) << "an observer does not walk";
}

TEST_F(GmViewTest, AClickActsOnTheAgentUnderTheCursorOrWalksOnTheGround) {
    m_world.agents[50] = {219, 3, 0, 0, 0, {}};
    m_world.agents[60] = {512, 7, 0, 0, 0, {}};
    m_world.weaponFlags = 0x2000000;
    MakeView();
    FrameMsgMouse click = {};
    click.buttonState = 1;
    // The agent that the scripted pick reports under the cursor; 0 further down stands for no
    // agent there.
    m_world.picked = 50;
    Send(FRAME_MSG_MOUSE_DOWN, click);
    m_world.picked = 60;
    Send(FRAME_MSG_MOUSE_DOWN, click);
    // The sent list is not cleared between the clicks, so both appear in order. Each click first
    // sends "manual" for its agent and then a message that depends on the agent: 38 for agent 50,
    // 81 for agent 60.
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"manual 50", "38 {50, 0}", "manual 60", "81 {60, 0}"}));

    m_world.picked = 0;
    m_walk.log.clear();
    Send(FRAME_MSG_MOUSE_DOWN, click);
    EXPECT_TRUE(Walked("62 1100 2300 2")) << "the ground under the cursor is walked to";

    // The view is made anew after the preference changes, so this part does not show what a change
    // does under a view that already exists.
    m_world.prefs[23] = 0; // clicks on the ground do not walk
    InContext([&] { FrameDestroy(m_view); });
    m_view = 0;
    MakeView();
    m_walk.log.clear();
    m_walk.hit.x += 1; // another point, which walking would order
    Send(FRAME_MSG_MOUSE_DOWN, click);
    EXPECT_FALSE(Walked("62 "));
}

TEST_F(GmViewTest, HeroesWithManyUnspentPointsAreNamedInChat) {
    m_world.mapKind = 0; // an outpost: only the attribute warning
    // The second and third values are the unspent points and the total. Hero 20 has 10 of 19, just
    // over half. Hero 21 has nearly all of its points unspent, but only 9 of them, and hero 22 has
    // exactly half, so neither is named.
    m_world.heroes = {{20, 10, 19, u"<b>A", nullptr, true, true},
                      {21, 9, 10, nullptr, nullptr, false, false},
                      {22, 12, 24, nullptr, nullptr, false, false}};
    MakeView();
    ASSERT_EQ(m_world.chat.size(), 1u) << "10 of 19 warns; 9 and 12 of 24 do not";
    EXPECT_EQ(m_world.chat[0].first, 11u);
    EXPECT_NE(m_world.chat[0].second.find(u"<quote=4><b>A"), std::u16string::npos)
        << "a player-written name goes in quoted";

    InContext([&] { FrameDestroy(m_view); });
    m_view = 0;
    m_world.chat.clear();
    m_world.mapKind = 1; // explorable: the empty skill bar and the missing weapon too
    MakeView();
    // All three lines concern hero 20: the attribute warning again, plus one for each of its two
    // set flags. The other heroes have both flags clear and still fall short of the attribute
    // warning.
    EXPECT_EQ(m_world.chat.size(), 3u);

    // Hero 16 adds its own notice line in missions with flag 0x40000.
    InContext([&] { FrameDestroy(m_view); });
    m_view = 0;
    m_world.chat.clear();
    // Changing the second hero's number leaves its 9 of 10 points below the warning, so the count
    // rises by the notice alone, from 3 to 4, and the notice comes last.
    m_world.heroes[1].hero = 16;
    m_world.missionFlags = 0x40000;
    MakeView();
    ASSERT_EQ(m_world.chat.size(), 4u);
    EXPECT_EQ(m_world.chat[3].first, 10u);
}

TEST_F(GmViewTest, AnInvalidFrustumIsLoggedAndTheViewIsTheIdentity) {
    MakeView();
    CLogRecorder log;
    InContext([&] {
        GmViewSetProjection(m_view, {0, 0, -100}, {0, 100, -100}, 1.0f);
        EXPECT_EQ(log.Count(LOG_ERROR, "Invalid frustum"), 0u);
        // Both points move by the same 3e6, so the offset between them is unchanged from the
        // accepted call above; only the distance from the origin differs.
        GmViewSetProjection(m_view, {3e6f, 0, -100}, {3e6f, 100, -100}, 1.0f);
        EXPECT_EQ(log.Count(LOG_ERROR, "Invalid frustum"), 1u);
        const GrMatrix* view = GrTransformGetMatrix(GR_TRANSFORM_VIEW);
        const GrMatrix* identity = nullptr;
        // The world transform is set to the identity merely to have a reference matrix. The
        // comparison is byte by byte, so even a negative zero in the view matrix would count as a
        // difference.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        identity = GrTransformGetMatrix(GR_TRANSFORM_WORLD);
        EXPECT_EQ(memcmp(view, identity, sizeof(GrMatrix)), 0);
    });
}

TEST_F(GmViewTest, EachMapEntryHasTheSkillListsReReadTheAttributes) {
    MakeView();
    // MakeView does not reset this counter, so it holds the total over the whole test: one for
    // each view made.
    EXPECT_EQ(m_world.skillListSyncs, 1u);
    RunPass(16);
    EXPECT_EQ(m_world.skillListSyncs, 1u) << "frames alone sync nothing";
    InContext([&] { FrameDestroy(m_view); });
    MakeView();
    EXPECT_EQ(m_world.skillListSyncs, 2u);
}

TEST_F(GmViewTest, NoCameraOutputNoProjectionAndTheLeaveIsTold) {
    m_world.cameraWrites = false; // a camera without a controller leaves the view unset
    MakeView();
    RunPass(16);
    std::vector<uint32_t> leaves;
    // The listener is created apart from the view and not as its child, so it is still there to
    // hear the message sent while the view is being destroyed.
    const uint32_t listener = Create();
    InContext([&] { FrameSubscribeMsg(listener, UI_MSG_GAME_LEAVE); });
    On(listener, UI_MSG_GAME_LEAVE, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        // The first word of the message is copied out during the callback, so the check below does
        // not depend on how long the message data lives.
        leaves.push_back(((const uint32_t*)msg)[0]);
        return 0;
    });
    // Cleared directly before the destroy, so the comparison below covers exactly the calls made
    // by leaving, and their order.
    m_world.calls.clear();
    InContext([&] { FrameDestroy(m_view); });
    m_view = 0;
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"leaveSound", "camReset", "release"}));
    EXPECT_EQ(leaves, std::vector<uint32_t>{0});
    // Starts at 1 so that the 0 read below proves the call wrote to it, even with no view left.
    MathVec2 size = {1, 1};
    GmViewGetSize(&size);
    EXPECT_EQ(size.x, 0);
}

} // namespace
