// CtlTextBtnTest.cpp: when the text button reports its click (press or release, inside or outside, the
// click message, Enter), and its text.
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include "Engine/Event/Event.h"

#include <string>
#include <vector>

namespace {

// Drives a CtlTextBtn control with pointer input, keys and direct messages, and counts the click
// notifications its parent receives. Button builds a new parent whose notify handler appends to
// clicks, then the button under it, and runs a pass before the test sends input. Pointer and key
// input is checked after a Pass, while a message sent with FrameSendMsg has taken effect when the
// call returns. The count keeps adding up until a test clears it.
class CtlTextBtnTest : public FrameInputTest {
protected:
    // A button at 100..200 x 100..130 under a parent that records the clicks' lparam.
    uint32_t Button(uint32_t style) {
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            if (record->notifyId == CTLTEXTBTN_NOTIFY_CLICK) clicks.push_back(record->lparam);
            return 0;
        });
        const uint32_t button = FrameCreate(m_parent, style, 0, CtlTextBtnProc, 0, nullptr);
        FrameSetRect(button, {100, 100}, {100, 30});
        Pass();
        return button;
    }
    std::vector<uintptr_t> clicks;

private:
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(CtlTextBtnTest, ClicksOnReleaseInsideOrOnPressUnderItsStyle) {
    struct Case {
        const char* what;
        uint32_t style;
        float upX;
        size_t afterDown, afterUp;
    };
    // The counts are running totals: 1 and 1 under notify on press means that the release adds no
    // second click, wherever it lands.
    const Case cases[] = {
        {"release inside", 0, 150, 0, 1},
        {"release outside", 0, 400, 0, 0},
        {"notify on press", CTL_TEXTBTN_STYLE_NOTIFY_ON_PRESS, 150, 1, 1},
        {"notify on press, release outside", CTL_TEXTBTN_STYLE_NOTIFY_ON_PRESS, 400, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // clicks belongs to the fixture, so without this a case would start from the clicks of the
        // one before.
        clicks.clear();
        const uint32_t button = Button(c.style);
        Move(150, 110);
        Down(0, 150, 110, 1);
        Pass();
        EXPECT_EQ(clicks.size(), c.afterDown);
        Move(c.upX, 110, 1);
        Up(0, c.upX, 110, 0);
        Pass();
        EXPECT_EQ(clicks.size(), c.afterUp);
        FrameDestroy(button);
    }
}

TEST_F(CtlTextBtnTest, TheClickMessageAndEnterClick) {
    const uint32_t button = Button(0x1000);
    FrameSendMsg(button, CTLTEXTBTN_MSG_CLICK, 0, nullptr);
    EXPECT_EQ(clicks.size(), 1u);
    FrameSetKeyFocus(button);
    Key(EVENT_KEY_DOWN, 20);
    Pass();
    EXPECT_EQ(clicks.size(), 1u);
    FrameSendMsg(button, CTLTEXTBTN_MSG_CLICK, 0, nullptr); // pressed: no click
    EXPECT_EQ(clicks.size(), 1u);
    // The key clicks on its release, which takes the count from 1 to 2.
    Key(EVENT_KEY_UP, 20, 1);
    Pass();
    EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(CtlTextBtnTest, PlainTextIsCutToItsLimit) {
    const uint32_t button = Button(0);
    wchar text[8];
    CtlTextBtnGetText(button, text, 8);
    EXPECT_EQ(std::u16string(text), u"");
    // Thirteen characters under a limit of 8 are kept as "Open the", length 8. The getter's 8 is
    // the buffer size, so only 7 of them come back.
    CtlTextBtnSetLiteral(button, u"Open the gate", 8);
    uint32_t length = 0;
    FrameSendMsg(button, CTLTEXTBTN_MSG_GET_TEXT_LENGTH, (uintptr_t)&length, nullptr);
    EXPECT_EQ(length, 8u);
    CtlTextBtnGetText(button, text, 8);
    EXPECT_EQ(std::u16string(text), u"Open th"); // the terminator counts
    uint32_t colour = 0;
    FrameSendMsg(button, CTLTEXTBTN_MSG_GET_HOVER_COLOR, (uintptr_t)&colour, nullptr);
    EXPECT_EQ(colour, 0xFF78D2FFu);
}
