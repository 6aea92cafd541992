// ObObserveOptionsTest.cpp: the observer's options panel over real frames: the checks' starting states from
// the camera mode and preferences 24 and 25, the camera check telling the server, the camera and preference
// 24, the hide-interface check preference 25.
#include "Vq/Ui/Game/Observe/ObObserveOptions.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the server and the camera. The lambdas in the calls table capture nothing, so they
// reach the running test's world through Current().
struct OptionsWorld {
    bool camera = false;
    std::vector<uint32_t> sent;
    // Returns the pointer itself by reference, so SetUp can aim it at the fixture's world and
    // TearDown can null it again.
    static OptionsWorld*& Current() {
        static OptionsWorld* w = nullptr;
        return w;
    }
};

class ObObserveOptionsTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        PrefResetForTest();
        // The seams are handed over by address, so they live in the fixture and are in place
        // before PrInitialize runs.
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"ObObserveOptionsTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        OptionsWorld::Current() = &m_world;
        m_calls.sendOption = [](uint32_t value) { OptionsWorld::Current()->sent.push_back(value); };
        m_calls.cameraMode = [] { return OptionsWorld::Current()->camera; };
        m_calls.setCameraMode = [](bool on) { OptionsWorld::Current()->camera = on; };
        ObObserveOptionsSetCallsForTest(&m_calls);
        m_parent = Create();
    }
    void TearDown() override {
        // The panel goes first, while the calls table and Current() are still set: the lambdas
        // dereference Current() without a null check.
        InContext([&] {
            if (m_panel) FrameDestroy(m_panel);
        });
        ObObserveOptionsSetCallsForTest(nullptr);
        OptionsWorld::Current() = nullptr;
        FrameTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    // Destroys any earlier panel and creates a new one, so a test can call it repeatedly and each
    // panel takes its starting states from the camera and preferences as they are then.
    void Open() {
        InContext([&] {
            if (m_panel) FrameDestroy(m_panel);
            m_panel = FrameCreate(m_parent, 0, 3, ObObserveOptionsProc, 0, nullptr);
        });
    }
    // The button writes its answer through the pointer; with no answer the initial 0 stands and
    // the check reads as unchecked.
    bool Checked(uint32_t code) {
        uint32_t checked = 0;
        InContext([&] { FrameSendMsg(FrameGetChild(m_panel, code), CTL_BTN_MSG_IS_CHECKED, 0, &checked); });
        return checked != 0;
    }
    // Raises the notification in the child's name instead of clicking it, which tests the panel's
    // response alone.
    void Notify(uint32_t code, uint32_t id) {
        InContext([&] { FrameNotify(FrameGetChild(m_panel, code), id, 0, 0); });
    }
    uint32_t Pref(uint32_t pref) {
        uint32_t value = 0;
        InContext([&] { value = PrGetFlag(pref); });
        return value;
    }

    PrefSeams m_prefSeams = {};
    OptionsWorld m_world;
    ObObserveOptionsCalls m_calls = {};
    uint32_t m_parent = 0, m_panel = 0;
};

TEST_F(ObObserveOptionsTest, StartingStates) {
    struct Case {
        bool camera;
        uint32_t pref24, pref25;
        bool cameraChecked, hideChecked;
    };
    // The camera check needs both the camera mode and preference 24: true with 0 and false with 1
    // both start unchecked. The hide-interface check follows preference 25 whatever the other two
    // hold.
    const Case cases[] = {
        {false, 0, 0, false, false},
        {true, 1, 0, true, false},
        {false, 1, 1, false, true}, // the preference alone does not check the camera
        {true, 0, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.camera) + " " + std::to_string(c.pref24) + " " +
                     std::to_string(c.pref25));
        m_world.camera = c.camera;
        // Both preferences and the camera must be set before Open, since the states are looked at
        // straight after creation with no notification sent.
        InContext([&] {
            PrSetFlag(OB_OPTIONS_PREF_CAMERA, c.pref24);
            PrSetFlag(OB_OPTIONS_PREF_HIDE_UI, c.pref25);
        });
        Open();
        EXPECT_EQ(Checked(OB_OPTIONS_CHILD_CAMERA), c.cameraChecked);
        EXPECT_EQ(Checked(OB_OPTIONS_CHILD_HIDE_UI), c.hideChecked);
    }
    // The world is shared by all four cases, so one value sent during any of the openings would
    // show here.
    EXPECT_TRUE(m_world.sent.empty()) << "opening tells the server nothing";
}

TEST_F(ObObserveOptionsTest, ChecksTellServerCameraAndPreferences) {
    Open();
    Notify(OB_OPTIONS_CHILD_CAMERA, CTL_BTN_NOTIFY_CHECKED);
    EXPECT_EQ(m_world.sent, std::vector<uint32_t>{1});
    EXPECT_TRUE(m_world.camera);
    EXPECT_EQ(Pref(OB_OPTIONS_PREF_CAMERA), 1u);
    Notify(OB_OPTIONS_CHILD_CAMERA, CTL_BTN_NOTIFY_UNCHECKED);
    // Sent values accumulate: the 1 from checking stays and unchecking appends 0.
    EXPECT_EQ(m_world.sent, (std::vector<uint32_t>{1, 0}));
    EXPECT_FALSE(m_world.camera);
    EXPECT_EQ(Pref(OB_OPTIONS_PREF_CAMERA), 0u);
    // The hide-interface check keeps preference 25 and nothing else.
    Notify(OB_OPTIONS_CHILD_HIDE_UI, CTL_BTN_NOTIFY_CHECKED);
    EXPECT_EQ(Pref(OB_OPTIONS_PREF_HIDE_UI), 1u);
    Notify(OB_OPTIONS_CHILD_HIDE_UI, CTL_BTN_NOTIFY_UNCHECKED);
    EXPECT_EQ(Pref(OB_OPTIONS_PREF_HIDE_UI), 0u);
    // Still the two values from the camera check, so neither hide-interface notification sent
    // anything.
    EXPECT_EQ(m_world.sent.size(), 2u);
    EXPECT_FALSE(m_world.camera);
    // Measured, the panel is 130 wide; it wears the panel backdrop.
    InContext([&] { EXPECT_TRUE(FrameHasClass(m_panel, UiCtlBackdropProc)); });
    MathVec2 size = {0, 0};
    InContext([&] { FrameGetPreferredSize(&size, m_panel); });
    EXPECT_FLOAT_EQ(size.x, OB_OPTIONS_WIDTH);
}

} // namespace
