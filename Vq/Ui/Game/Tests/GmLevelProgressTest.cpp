// GmLevelProgressTest.cpp: the experience bar over scripted character and preference modules: the bar's
// values inside and outside its level's range, the level-up button's place by the bar's half of the view and
// its press, the preference that brings and removes it, the measured size, and a click that selects the
// controlled character.
#include "Vq/Ui/Game/GmLevelProgress.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Pref/Pref.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct GmLevelWorld {
    uint32_t experience = 150, start = 100, term = 200, level = 3;
    uint32_t flag = 0;
    uint32_t agent = 42;
    bool held = false;
    std::vector<uint32_t> selected, called;
};
GmLevelWorld* s_level;

GmLevelProgressCalls GmLevelTestCalls() {
    GmLevelProgressCalls calls = {};
    calls.experience = [] { return s_level->experience; };
    calls.level = [] { return s_level->level; };
    calls.levelRange = [](uint32_t, uint32_t* start, uint32_t* term) {
        *start = s_level->start;
        *term = s_level->term;
    };
    calls.getFlag = [](uint32_t pref) { return pref == GM_LEVEL_PROGRESS_PREF ? s_level->flag : 0u; };
    // As the preference module does: a change is broadcast.
    calls.setFlag = [](uint32_t pref, uint32_t value) {
        if (pref != GM_LEVEL_PROGRESS_PREF || (value != 0) == (s_level->flag != 0)) return;
        s_level->flag = value != 0;
        const PrefMsg msg = {pref, value};
        FrameBroadcastMsg(UI_MSG_PREF_FLAG_CHANGED, (uintptr_t)&msg, nullptr);
    };
    calls.controlledAgent = [] { return s_level->agent; };
    calls.selectManual = [](uint32_t agent) { s_level->selected.push_back(agent); };
    calls.keyAction148Held = [] { return s_level->held; };
    calls.callTarget = [](uint32_t agent) { s_level->called.push_back(agent); };
    return calls;
}

class GmLevelProgressTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1000, 800);
        s_level = &m_world;
        m_calls = GmLevelTestCalls();
        GmLevelProgressSetCallsForTest(&m_calls);
    }
    void TearDown() override {
        GmLevelProgressSetCallsForTest(nullptr);
        s_level = nullptr;
        FrameTest::TearDown();
    }
    // The bar at (x, y) of size w x h in a recording parent covering the window.
    uint32_t MakeBar(float x, float y, float w, float h, uint32_t style = 0) {
        m_parent = Create(0, 0x80, 3);
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
            const uint32_t id = ((const FrameNotifyRecord*)msg)->notifyId;
            if (id >= FRAME_NOTIFY_EX) m_notified.push_back(id); // the toolkit's own (created) aside
            return FrameCallBaseProc(hdr, msg, result);
        });
        InContext([&] {
            m_bar = FrameCreate(m_parent, style, 85, GmLevelProgressProc, 0, nullptr);
            FrameSetRect(m_bar, {x, y}, {w, h});
        });
        Settle();
        return m_bar;
    }
    void Settle() {
        for (int i = 0; i < 3; ++i) RunPass(16);
    }
    uint32_t Bar(unsigned msg) {
        uint32_t value = 0;
        InContext([&] {
            FrameSendMsg(FrameGetChild(m_bar, GM_LEVEL_PROGRESS_CHILD_BAR), msg, 0, &value);
        });
        return value;
    }
    void Broadcast(uint32_t msgId, uintptr_t msg) {
        InContext([&] { FrameBroadcastMsg(msgId, msg, nullptr); });
        Settle();
    }
    uint32_t Button() {
        uint32_t button = 0;
        InContext([&] { button = FrameGetChild(m_bar, GM_LEVEL_PROGRESS_CHILD_BUTTON); });
        return button;
    }

    GmLevelWorld m_world;
    GmLevelProgressCalls m_calls;
    uint32_t m_parent = 0, m_bar = 0;
    std::vector<uint32_t> m_notified;
};

} // namespace

TEST_F(GmLevelProgressTest, TheBarFillsWithinTheLevelAndFullOutsideIt) {
    struct Case {
        uint32_t experience, start, term;
        uint32_t maximum, value;
    };
    const Case cases[] = {
        {150, 100, 200, 100, 50}, // halfway
        {100, 100, 200, 100, 0},  // the level's first point
        {200, 100, 200, 100, 100},
        {250, 100, 200, 1, 1}, // the range table disagrees: a full bar
        {50, 100, 200, 1, 1},
        {100, 100, 100, 1, 1}, // an empty range: full, never a zero maximum
    };
    MakeBar(100, 700, 400, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.experience);
        m_world.experience = c.experience, m_world.start = c.start, m_world.term = c.term;
        Broadcast(UI_MSG_CHAR_066, 0);
        EXPECT_EQ(Bar(CTL_PROGRESS_MSG_GET_MAX), c.maximum);
        EXPECT_EQ(Bar(CTL_PROGRESS_MSG_GET_CURRENT), c.value);
    }
    EXPECT_EQ(Button(), 0u) << "experience alone brings no button";
}

TEST_F(GmLevelProgressTest, ALevelUpInTheLowerHalfShowsTheButtonJustAboveTheBarAndItsPressNotifies) {
    MakeBar(100, 40, 400, 10);
    ASSERT_EQ(Button(), 0u);
    Broadcast(UI_MSG_CHAR_066, 9);
    EXPECT_EQ(m_world.flag, 1u);
    const uint32_t button = Button();
    ASSERT_NE(button, 0u);
    MathVec2 position, size;
    InContext([&] { FrameGetGeometry(button, &position, &size, nullptr, nullptr); });
    EXPECT_FLOAT_EQ(position.y, 11) << "just above the bar";
    EXPECT_FLOAT_EQ(position.x, 0);
    EXPECT_FLOAT_EQ(size.x, 400) << "as wide as the bar";

    InContext([&] { FrameSendMsg(button, CTL_BTN_MSG_CLICK, 0, nullptr); });
    Settle();
    EXPECT_EQ(m_notified, std::vector<uint32_t>{GM_LEVEL_PROGRESS_NOTIFY_PRESSED});
    EXPECT_EQ(m_world.flag, 0u);
    EXPECT_EQ(Button(), 0u);
}

TEST_F(GmLevelProgressTest, TheButtonGoesBelowInTheUpperHalfAndFollowsThePreference) {
    m_world.flag = 1; // kept from before: the button is there at creation
    MakeBar(600, 700, 300, 10);
    const uint32_t button = Button();
    ASSERT_NE(button, 0u);
    MathVec2 position, size;
    InContext([&] { FrameGetGeometry(button, &position, &size, nullptr, nullptr); });
    EXPECT_FLOAT_EQ(position.y, -1 - size.y);
    EXPECT_FLOAT_EQ(position.x, 300 - size.x) << "right half: flush with the right end";

    // A zero second word of 0x1000002E clears the preference; a nonzero one does not.
    const uint32_t keep[2] = {5, 1}, drop[2] = {5, 0};
    Broadcast(UI_MSG_CHAR_02E, (uintptr_t)keep);
    EXPECT_NE(Button(), 0u);
    Broadcast(UI_MSG_CHAR_02E, (uintptr_t)drop);
    EXPECT_EQ(Button(), 0u);
}

TEST_F(GmLevelProgressTest, TheBarMeasuresEightPercentOfItsLongSideAtLeastFour) {
    MakeBar(0, 0, 100, 10);
    struct Case {
        MathVec2 offered, measured;
    };
    const Case cases[] = {
        {{1000, 200}, {1000, 80}},
        {{40, 200}, {16, 200}},
        {{30, 20}, {30, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered.x);
        MathVec2 out;
        InContext([&] { FrameMeasure(&out, m_bar, c.offered); });
        EXPECT_FLOAT_EQ(out.x, c.measured.x);
        EXPECT_FLOAT_EQ(out.y, c.measured.y);
    }
}

TEST_F(GmLevelProgressTest, APressOnTheBarSelectsTheControlledCharacter) {
    MakeBar(100, 40, 400, 10);
    const uint32_t bar = FrameGetChild(m_bar, GM_LEVEL_PROGRESS_CHILD_BAR);
    FrameMsgMouse mouse = {};
    auto press = [&](uint32_t button) {
        mouse.button = button;
        // The toolkit's mouse-down notification, as the bar's press sends it.
        const FrameNotifyRecord notify = {bar, GM_LEVEL_PROGRESS_CHILD_BAR, 5, 0, (uintptr_t)&mouse};
        InContext([&] { FrameMsgSend(FrameArg(m_bar), FRAME_MSG_NOTIFY, (uintptr_t)&notify, nullptr); });
    };
    press(0);
    press(1); // another button does nothing
    m_world.held = true;
    press(0);
    m_world.agent = 0; // no valid controlled character
    press(0);
    EXPECT_EQ(m_world.selected, (std::vector<uint32_t>{42, 42}));
    EXPECT_EQ(m_world.called, std::vector<uint32_t>{42});
}
