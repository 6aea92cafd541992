// DlgTimeoutTest.cpp: the confirmation countdown over real frames on the harness's fake clock: the seconds
// it shows from 15 down to 1 and the notification at 0, a long frame step that takes several seconds off and
// never goes below 0, a parent that destroys it on the notification, its two buttons, and its copied text.
#include "Vq/Ui/Dialog/DlgTimeout.h"

#include "Vq/Ui/Controls/UiCtlDlg.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Text/Text.h"

#include <string>
#include <vector>

namespace {

// The fixture's parent frame stands in for whoever opens the box: it records the notifications and
// the text shown at that moment, and on request destroys the box from inside the handler.
class DlgTimeoutTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            // Lower notification ids are dropped, so m_notified can be compared as a whole list,
            // and an extra or repeated notification makes a test fail.
            if (record->notifyId < FRAME_NOTIFY_EX) return 0;
            m_notified.push_back(record->notifyId);
            // What the box showed when it told the parent.
            m_shownAtNotify = Shown(record->childId);
            // This comes after the text has been read, because Shown() needs the box's child
            // frames to be alive.
            if (m_destroyOnNotify) FrameDestroy(record->childId);
            return 0;
        });
        Pass(0);
        InContext([this] { m_base = TextGet(1417); });
    }
    // The base text goes in as the creation parameter. The count does not belong to creation: a
    // test starts it with DlgTimeoutStart and the number of seconds.
    uint32_t Dialog(const wchar* base) {
        uint32_t dialog = 0;
        InContext([&] {
            dialog = FrameCreate(m_parent, 0, 5, DlgTimeoutProc, (uintptr_t)base, nullptr);
            FrameAddClass(dialog, UiCtlDlgProc, 0);
        });
        FrameSetRect(dialog, {300, 200}, {420, 300});
        return dialog;
    }
    // The message text is a page inside a view, so the lookup goes through the view first. An
    // empty list gives an empty string.
    std::u16string Shown(uint32_t dialog) {
        TArray<wchar> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(dialog, DLG_MSG_TEXT)), &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    std::u16string Expected(uint32_t seconds) {
        std::u16string text;
        InContext([&] {
            text = TextFormat(DLG_TIMEOUT_TEXT_COUNTDOWN, TEXT_PARAM_SEGMENT1, m_base.c_str(),
                              TEXT_PARAM_NUM1, seconds);
        });
        return text;
    }

    uint32_t m_parent = 0;
    std::u16string m_base;
    std::vector<uint32_t> m_notified;
    std::u16string m_shownAtNotify;
    bool m_destroyOnNotify = false;
};

} // namespace

TEST_F(DlgTimeoutTest, CountsFrom15DownTo1AndNotifies10AtZero) {
    const uint32_t dialog = Dialog(m_base.c_str());
    DlgTimeoutStart(dialog, 15);
    // Frames of 16 ms: every number from 15 down to 1 shows in turn, then the parent hears 10.
    std::vector<std::u16string> shown;
    unsigned ms = 0;
    // The limit of 20000 ms is well past the 15 s count, so a box that never expires ends in
    // failed checks and not in an endless loop.
    while (FrameIsValid(dialog) && ms < 20000) {
        Pass(16);
        ms += 16;
        // The pass may have ended the count and destroyed the box, so its text must not be read
        // after that. The text for 0 is therefore missing from this list and is checked through
        // m_shownAtNotify.
        if (!FrameIsValid(dialog)) break;
        const std::u16string text = Shown(dialog);
        // About 62 frames fall into one second; storing a text only when it differs from the last
        // leaves one entry per number shown.
        if (shown.empty() || shown.back() != text) shown.push_back(text);
    }
    std::vector<std::u16string> expected;
    for (uint32_t seconds = 15; seconds >= 1; --seconds) expected.push_back(Expected(seconds));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(m_notified, (std::vector<uint32_t>{DLG_TIMEOUT_NOTIFY_EXPIRED}));
    EXPECT_EQ(m_shownAtNotify, Expected(0));
    EXPECT_FALSE(FrameIsValid(dialog));
    // About 15 s: each second is counted from the frame that ended the one before.
    EXPECT_GE(ms, 14500u);
    EXPECT_LE(ms, 15100u);
}

TEST_F(DlgTimeoutTest, AFrameStepOfSeveralSecondsShortensTheCountNeverBelowZero) {
    const uint32_t dialog = Dialog(m_base.c_str());
    DlgTimeoutStart(dialog, 15);
    Pass(16);
    ASSERT_EQ(Shown(dialog), Expected(15));
    while (Shown(dialog) == Expected(15)) Pass(16);
    ASSERT_EQ(Shown(dialog), Expected(14));
    // The wait above stopped at the first frame that showed 14, so a second has only just begun
    // and a step of 5000 ms takes off exactly five: 14 becomes 9.
    Pass(5000);
    EXPECT_EQ(Shown(dialog), Expected(9));
    EXPECT_TRUE(m_notified.empty());
    // 600 s is far more than the 9 s left; the count must stop at 0 and notify once, not once for
    // each second skipped.
    Pass(600000);
    EXPECT_EQ(m_notified, (std::vector<uint32_t>{DLG_TIMEOUT_NOTIFY_EXPIRED}));
    EXPECT_EQ(m_shownAtNotify, Expected(0));
    EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(DlgTimeoutTest, AParentThatDestroysItOnTheNotificationIsNoDoubleDestroy) {
    m_destroyOnNotify = true;
    const uint32_t dialog = Dialog(m_base.c_str());
    DlgTimeoutStart(dialog, 1);
    Pass(16);
    // The step ends the one-second count, and the parent destroys the box while the box is still
    // sending its notification. The box must then not destroy itself again.
    Pass(1000);
    EXPECT_EQ(m_notified, (std::vector<uint32_t>{DLG_TIMEOUT_NOTIFY_EXPIRED}));
    EXPECT_FALSE(FrameIsValid(dialog));
    // One more frame is run after the box is gone, so that anything still pending for it would
    // come up inside the test.
    Pass(16);
}

TEST_F(DlgTimeoutTest, ItsButtonsTellTheParentAndStopTheCount) {
    struct ButtonCase {
        uint32_t child;
        uint32_t notify;
    };
    // The "no" button sends the same notification as the count running out, so the parent treats
    // both as one answer; "yes" has its own.
    static const ButtonCase s_buttons[] = {
        {DLG_MSG_BTN_NO, DLG_TIMEOUT_NOTIFY_EXPIRED},
        {DLG_MSG_BTN_YES, DLG_TIMEOUT_NOTIFY_KEEP},
    };
    for (const ButtonCase& c : s_buttons) {
        SCOPED_TRACE(c.child);
        // Both rounds share the parent and its log, which has to be emptied for the exact
        // comparison below.
        m_notified.clear();
        const uint32_t dialog = Dialog(m_base.c_str());
        EXPECT_TRUE(FrameHasClass(dialog, UiCtlMsgBoxProc));
        EXPECT_EQ(FrameTestStyles(dialog, DLG_MSG_STYLE_BTN_NO | DLG_MSG_STYLE_BTN_YES),
                  DLG_MSG_STYLE_BTN_NO | DLG_MSG_STYLE_BTN_YES);
        DlgTimeoutStart(dialog, 3);
        Pass(16);
        const uint32_t button = FrameGetChild(dialog, c.child);
        ASSERT_NE(button, 0u);
        CtlBtnClick(button);
        Pass(16);
        EXPECT_EQ(m_notified, (std::vector<uint32_t>{c.notify}));
        EXPECT_FALSE(FrameIsValid(dialog));
        // Five seconds outlast the count of 3, so a timer that survived the click would add a
        // second notification.
        for (unsigned pass = 0; pass < 5; ++pass) Pass(1000);
        EXPECT_EQ(m_notified.size(), 1u);
    }
}

TEST_F(DlgTimeoutTest, KeepsItsOwnCopyOfTheBaseText) {
    std::u16string base = m_base;
    const uint32_t dialog = Dialog(base.c_str());
    // The caller's string is overwritten in place with the same length, before the count starts. A
    // box that had kept the pointer would now show the x characters in place of the base text.
    base.assign(base.size(), u'x');
    DlgTimeoutStart(dialog, 2);
    Pass(16);
    EXPECT_EQ(Shown(dialog), Expected(2));
    // The count of 2 is still running, so the test removes the box itself.
    FrameDestroy(dialog);
}
