// UiCtlTipTest.cpp: the tip frame's insets, close box hit test, what it draws (border art by its colour, the
// colour quad, the close box's images as the mouse changes them), and the tip frame that holds a game
// button: the button's create parameters, passed messages and notifications, enabling, size.
#include "Vq/Ui/Controls/UiCtlDlg.h"

#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Tests/UiArtTest.h"

namespace {

// Shared setup for the tip tests: Tip builds one tip frame and draws it once, so the layers and
// child frames a test reads are already there when it returns.
class UiCtlTip : public UiArtTest {
public:
    UiCtlTip() : UiArtTest(UI_CHROME_TEST_ARTS) {}
    uint32_t Tip(FrameProc proc, uint32_t flags, uint32_t style = 0, uintptr_t createParam = 0) {
        uint32_t frameId = 0;
        InContext([&] {
            frameId = FrameCreate(0, style, 0, proc, createParam, nullptr);
            FrameSetClassFlags(frameId, proc, flags, 0);
        });
        // At (100, 100) with size 120 x 60 the tip covers x 100 to 220 and y 100 to 160. The mouse
        // test's points are worked out from these numbers, so a change here moves them too.
        FrameSetRect(frameId, {100, 100}, {120, 60});
        Pass();
        return frameId;
    }
};

TEST_F(UiCtlTip, InsetsAndTheCloseBox) {
    const struct {
        uint32_t flags;
        float top;
        uint32_t at100x50, at110x45;
    } cases[] = {
        {0, 9, FRAME_NC_CLIENT, FRAME_NC_CLIENT},
        {UI_CTL_TIP_CLOSE_BOX, 20, FRAME_NC_CLOSE, FRAME_NC_CLIENT}, // close: x 100..116, y 40..56
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const uint32_t frameId = Tip(UiCtlTipProc, c.flags);
        MathRect insets;
        FrameGetInsets(&insets, frameId);
        EXPECT_EQ(insets.x0, 7);
        EXPECT_EQ(insets.y0, 9);
        EXPECT_EQ(insets.x1, 7);
        EXPECT_EQ(insets.y1, c.top);
        // The second point lies on the close box's right edge, x 116, with y 45 inside 40 to 56.
        // It must still answer client, so the box excludes its far edge.
        for (const auto& p :
             {std::make_pair(MathVec2{100, 50}, c.at100x50), std::make_pair(MathVec2{116, 45}, c.at110x45)}) {
            uint32_t element = 1;
            // The handler answers through the element pointer in the record, not through the
            // message's result, so element must stay alive until the send returns.
            const FrameMsgHitTest record = {p.first, {120, 60}, &element};
            InContext(
                [&] { FrameMsgSend(FrameFromId(frameId), FRAME_MSG_HIT_TEST, (uintptr_t)&record, nullptr); });
            EXPECT_EQ(element, p.second);
        }
        FrameDestroy(frameId);
    }
}

TEST_F(UiCtlTip, BorderArtAndColourQuadFollowTheColour) {
    // The alpha byte decides: 0x80336699 brings the other border art and the quad, while
    // 0x00336699 has the same red, green and blue but alpha 0 and looks like no colour at all.
    const struct {
        const char* what;
        uint32_t flags, colour;
        uint32_t border;
        bool quad;
    } cases[] = {
        {"no colour", 0, 0, 143005, false},
        {"a colour", 0, 0x80336699, 284000, true},
        {"a colour without alpha", 0, 0x00336699, 143005, false},
        {"close box, a colour", UI_CTL_TIP_CLOSE_BOX, 0xff102030, 284000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t frameId = Tip(UiCtlTipProc, c.flags);
        // Set after the first draw: the colour alone must rebuild the layers.
        InContext([&] { FrameSendMsg(frameId, UI_CTL_MSG_SET_COLOR, c.colour, nullptr); });
        Pass();
        const MathRect w = WindowInClient(frameId);
        EXPECT_EQ(LayerArts(frameId, 1), std::vector<uint32_t>({c.border}));
        ASSERT_NE(LayerModel(frameId, 1), nullptr);
        EXPECT_UI_ART_RECT(Bounds(LayerModel(frameId, 1)), w.x0, w.y0, w.x1, w.y1);
        const std::vector<HGrModel> fills = LayerOthers(frameId, 0);
        // Asserted, not just expected, because fills[0] is read below and an empty list must stop
        // the test first.
        ASSERT_EQ(fills.size(), c.quad ? 1u : 0u);
        if (c.quad) {
            EXPECT_TRUE(IsColourQuad(fills[0], c.colour));
            // The quad stays 2 units inside the border on each side, so a 120 x 60 tip gets a 116
            // x 56 fill.
            EXPECT_UI_ART_RECT(Bounds(fills[0]), w.x0 + 2, w.y0 + 2, w.x1 - 2, w.y1 - 2);
        }
        EXPECT_EQ(LayerArts(frameId, 2).size(), c.flags & UI_CTL_TIP_CLOSE_BOX ? 1u : 0u);
        FrameDestroy(frameId);
    }
}

TEST_F(UiCtlTip, TheCloseImageFollowsTheMouse) {
    const uint32_t frameId = Tip(UiCtlTipProc, UI_CTL_TIP_CLOSE_BOX);
    const MathRect w = WindowInClient(frameId);
    // The 16 x 16 close box measured from the top right corner, with y growing upwards: its far
    // edges lie 4 units in and its near ones 20. On screen that is x 200 to 216, y 140 to 156.
    const MathRect closeRect = {w.x1 - 20, w.y1 - 20, w.x1 - 4, w.y1 - 4};
    // The tip lies at (100, 100) with size 120 x 60; its close box is found 4 to 20 units in from the top
    // right corner.
    const struct {
        const char* what;
        float x, y;
        uint32_t buttons;
        int image;
    } steps[] = {
        {"idle", 900, 700, 0, 0},
        {"under the mouse", 208, 148, 0, 1},
        {"pressed", 208, 148, 1, 2},
        {"pressed, pointer gone off it", 130, 110, 1, 0},
        {"pressed, pointer back over it", 208, 148, 1, 2},
    };
    uint32_t held = 0;
    // The steps build on each other. Each move carries the buttons held from the step before, and
    // Down is sent just when the state changes, so the fourth and fifth steps drag with the button
    // held instead of pressing anew.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        Move(s.x, s.y, held);
        if (s.buttons != held) Down(0, s.x, s.y, s.buttons);
        held = s.buttons;
        Pass();
        EXPECT_EQ(BoxImageAt(frameId, 2, closeRect), s.image);
    }
    Up(0, 900, 700, 0); // away from the box: the tip stays
    Pass();
    EXPECT_TRUE(FrameIsValid(frameId));
}

TEST_F(UiCtlTip, TheButtonTipMakesAndFeedsItsButton) {
    // The style has bits on both sides of the 12 bit line, so the check sees the tip's upper part
    // 0x12000 handed on to the button and the lower 0x345 dropped.
    const uint32_t frameId = Tip(UiCtlTipBtnProc, 0, 0x12345);
    const uint32_t button = FrameGetChild(frameId, 0);
    ASSERT_TRUE(button);
    EXPECT_TRUE(FrameHasClass(button, UiCtlBtnProc));
    EXPECT_EQ(FrameTestStyles(button, 0xFFFFFFFF), 0x12280u); // low 12 bits replaced by 0x280

    MathRect insets;
    FrameGetInsets(&insets, frameId);
    EXPECT_EQ(insets.x0, 5);
    EXPECT_EQ(insets.y0, 7);
    EXPECT_EQ(insets.y1, 7);

    // Enabling the tip must reach the button inside it. The mouse mask is checked with the enabled
    // state, since a disabled button has to stop taking the mouse and get mask 17 back afterwards.
    InContext([&] { FrameEnable(frameId, 0); });
    EXPECT_FALSE(FrameIsEnabled(button));
    EXPECT_EQ(FrameFromId(button)->mouse.m_mask, 0u);
    InContext([&] { FrameEnable(frameId, 1); });
    EXPECT_TRUE(FrameIsEnabled(button));
    EXPECT_EQ(FrameFromId(button)->mouse.m_mask, 17u);
    EXPECT_EQ(FrameFromId(frameId)->mouse.m_mask, 17u);
}

TEST_F(UiCtlTip, ButtonNotificationsAboveSixAreRepeated) {
    const uint32_t parent = Create();
    uint32_t frameId = 0;
    InContext([&] { frameId = FrameCreate(parent, 0, 5, UiCtlTipBtnProc, 0, nullptr); });
    std::vector<unsigned> heard;
    On(parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        // The record names its sender by frame id, not by the child code 5 given at creation. The
        // filter keeps what the tip itself sends on, so the button's own notifications don't count
        // as heard.
        const FrameNotifyRecord& record = *(const FrameNotifyRecord*)msg;
        if (record.childId == frameId) heard.push_back(record.notifyId);
        return 0;
    });
    const uint32_t button = FrameGetChild(frameId, 0);
    InContext([&] {
        FrameNotify(button, 7, 0, 0);
        FrameNotify(button, 12, 0, 0);
    });
    EXPECT_EQ(heard, (std::vector<unsigned>{7, 12}));
}

} // namespace
