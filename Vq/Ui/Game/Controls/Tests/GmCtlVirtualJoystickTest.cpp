// GmCtlVirtualJoystickTest.cpp: the virtual joystick by injected touches and by the mouse: a drag's
// deflection and response, a purely horizontal drag, the clamp to length 1 and the default curve, a second
// press ignored, a release of another touch or button; and the selection border's four states.
#include "Vq/Ui/Game/Controls/GmCtlVirtualJoystick.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"

#include "Engine/Frame/Tests/FrameInputTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class GmCtlVirtualJoystickTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        m_parent = Create(0, FRAME_STYLE_FILL_PARENT, 0);
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            if (record->notifyId == GM_CTL_VIRTUAL_JOYSTICK_NOTIFY_PAD) m_pads.push_back((int)record->wparam);
            if (record->notifyId == GM_CTL_VIRTUAL_JOYSTICK_NOTIFY_MOVED && record->lparam)
                m_moves.push_back(*(const GmCtlJoystickDeflection*)record->lparam);
            return FrameCallBaseProc(hdr, msg, result);
        });
        InContext([&] { m_area = FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, 9, GmCtlVirtualJoystickProc, 0, nullptr); });
        Pass();
    }
    uint32_t Pad() {
        uint32_t pad = 0;
        InContext([&] { pad = FrameGetChild(m_area, GM_CTL_VIRTUAL_JOYSTICK_CHILD_PAD); });
        return pad;
    }
    void MoveBy(float dx, float dy) {
        const GmCtlJoystickMove move = {dx, dy};
        InContext([&] { FrameSendMsg(Pad(), GM_CTL_JOYSTICK_PAD_MSG_MOVE, (uintptr_t)&move, nullptr); });
    }

    uint32_t m_parent = 0, m_area = 0;
    std::vector<int> m_pads;
    std::vector<GmCtlJoystickDeflection> m_moves;
};

} // namespace

TEST_F(GmCtlVirtualJoystickTest, ATouchDragMovesTheStickAndItsReleaseRemovesThePad) {
    Touch(EVENT_TOUCH_DOWN, 0, 300, 300);
    Pass();
    const uint32_t pad = Pad();
    ASSERT_NE(pad, 0u);
    Touch(EVENT_TOUCH_DOWN, 1, 600, 300); // a second finger: ignored
    Pass();
    EXPECT_EQ(Pad(), pad);
    Touch(EVENT_TOUCH_MOVE, 0, 330, 300); // purely horizontal: nothing moves
    Pass();
    EXPECT_TRUE(m_moves.empty());
    Touch(EVENT_TOUCH_MOVE, 0, 360, 360);
    Pass();
    ASSERT_EQ(m_moves.size(), 1u);
    // 60 right and 60 along y: √8 clamped to length 1, and the response equals it.
    const GmCtlJoystickDeflection& d = m_moves.back();
    EXPECT_NEAR(std::hypot(d.deflectionX, d.deflectionY), 1.0f, 1e-5f);
    EXPECT_NEAR(d.responseX, d.deflectionX, 1e-5f);
    EXPECT_NEAR(d.responseY, d.deflectionY, 1e-5f);
    Touch(EVENT_TOUCH_UP, 1, 600, 300); // the other finger's release keeps the pad
    Pass();
    EXPECT_EQ(Pad(), pad);
    Touch(EVENT_TOUCH_UP, 0, 360, 360);
    Pass();
    EXPECT_EQ(Pad(), 0u);
    ASSERT_FALSE(m_pads.empty());
    EXPECT_EQ(m_pads.back(), 0);
}

TEST_F(GmCtlVirtualJoystickTest, TheDefaultCurveAndTheDeadZone) {
    Down(0, 200, 200, 1); // disabled: the mouse finds nothing
    Up(0, 200, 200, 0);
    Pass();
    EXPECT_EQ(Pad(), 0u);
    InContext([&] { GmCtlVirtualJoystickEnable(m_area, true); });
    Down(0, 200, 200, 1);
    Pass();
    const uint32_t pad = Pad();
    ASSERT_NE(pad, 0u);
    EXPECT_EQ(m_pads, (std::vector<int>{1}));
    Down(2, 500, 500, 5); // a second press: ignored
    Pass();
    EXPECT_EQ(Pad(), pad);
    struct Case {
        float dx, dy;
        float length, response;
    };
    // Offsets accumulate: each row moves from where the last left the stick.
    const Case cases[] = {
        {9, 12, 0.5f, 0.0625f},        // length 0.5: 0.5 x 0.5^3
        {-9, -11.95f, 0.00167f, 0},    // inside the dead zone: response 0, deflection as computed
        {30, 0, 0.00167f, 0},          // dy exactly 0: ignored
        {45, 0.0001f, 1.0f, 1.0f},     // length 1.5 clamped to 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        MoveBy(c.dx, c.dy);
        GmCtlJoystickDeflection d = {};
        InContext([&] { ASSERT_TRUE(GmCtlJoystickPadGetState(Pad(), &d)); });
        EXPECT_NEAR(std::hypot(d.deflectionX, d.deflectionY), c.length, 1e-3f);
        EXPECT_NEAR(std::hypot(d.responseX, d.responseY), c.response, 1e-3f);
    }
    Up(2, 500, 500, 1); // another button's release keeps the pad
    Pass();
    EXPECT_EQ(Pad(), pad);
    Up(0, 500, 500, 0);
    Pass();
    EXPECT_EQ(Pad(), 0u);
    EXPECT_EQ(m_pads, (std::vector<int>{1, 0}));
}

TEST_F(GmCtlVirtualJoystickTest, TheSelectionDrawsItsArtOnlyForASetStateAndRedrawsOnlyOnAChange) {
    uint32_t selection = 0;
    InContext([&] { selection = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 4, GmCtlSelectionProc, 0, nullptr); });
    Pass();
    struct Case {
        unsigned msg;
        uintptr_t on;
        uint32_t state;
        bool redraw;
    };
    const Case cases[] = {
        {GM_CTL_SELECTION_MSG_HIGHLIGHT, 1, 1, true}, {GM_CTL_SELECTION_MSG_HIGHLIGHT, 1, 1, false},
        {GM_CTL_SELECTION_MSG_SELECT, 1, 3, true},    {GM_CTL_SELECTION_MSG_HIGHLIGHT, 0, 2, true},
        {GM_CTL_SELECTION_MSG_SELECT, 0, 0, true},    {GM_CTL_SELECTION_MSG_SELECT, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.msg << " " << c.on);
        Pass();
        InContext([&] { FrameSendMsg(selection, c.msg, c.on, nullptr); });
        uint32_t state = 99;
        InContext([&] { FrameSendMsg(selection, GM_CTL_SELECTION_MSG_GET_STATE, 0, &state); });
        EXPECT_EQ(state, c.state);
        bool pending = false;
        InContext([&] { pending = (FrameFromId(selection)->content.m_invalid & 1u) != 0; });
        EXPECT_EQ(pending, c.redraw);
        // What it draws: the nine-slice in layer 0 while a bit is set, nothing for neither.
        Pass();
        unsigned models = 0;
        InContext([&] {
            const CFrameContent& content = FrameFromId(selection)->content;
            models = content.m_layers.Count() ? content.m_layers[0].Count() : 0;
        });
        EXPECT_EQ(models != 0, c.state != 0);
    }
}
