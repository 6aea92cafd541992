// DlgNetCancelTest.cpp: the network wait dialog over real frames on the harness's fake clock: hidden through
// a wait under 3 seconds, shown with the key focus at 3, its chain and styles, its texts and the cancel
// button that tells the parent and leaves the box to it, and the assertion on a foreign timer.
#include "Vq/Ui/Dialog/DlgNetCancel.h"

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

constexpr uint32_t DLG_NET_CANCEL_TEST_ESCAPE = 9;

class DlgNetCancelTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            if (record->notifyId >= FRAME_NOTIFY_EX) m_notified.push_back(record->notifyId);
            return 0;
        });
        Pass(0);
    }
    uint32_t Dialog() {
        uint32_t dialog = 0;
        InContext([&] { dialog = FrameCreate(m_parent, 0, 3, DlgNetCancelProc, 0, nullptr); });
        // Placed by its creator, as the screens that wait do.
        FrameSetRect(dialog, {300, 200}, {420, 300});
        return dialog;
    }
    void EscapePressed() {
        Key(EVENT_KEY_DOWN, DLG_NET_CANCEL_TEST_ESCAPE);
        Key(EVENT_KEY_UP, DLG_NET_CANCEL_TEST_ESCAPE);
        Pass(0);
    }

    uint32_t m_parent = 0;
    std::vector<uint32_t> m_notified;
};

} // namespace

TEST_F(DlgNetCancelTest, StaysHiddenUnderThreeSecondsThenTakesTheKeyFocusSoEscapeReachesIt) {
    const uint32_t dialog = Dialog();
    unsigned focusGained = 0;
    FrameAddClass(dialog, FrameTestProc(1), 0);
    On(
        dialog, FRAME_MSG_KEY_FOCUS,
        [&focusGained](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
            focusGained += msg == 1;
            return FrameCallBaseProc(hdr, msg, result);
        },
        1);
    EXPECT_FALSE(FrameIsShown(dialog));
    for (unsigned pass = 1; pass <= 11; ++pass) { // 2.75 s
        Pass(250);
        ASSERT_FALSE(FrameIsShown(dialog)) << pass;
    }
    EscapePressed();
    EXPECT_EQ(focusGained, 0u);
    EXPECT_TRUE(m_notified.empty());

    Pass(250); // 3.0 s
    EXPECT_TRUE(FrameIsShown(dialog));
    EXPECT_EQ(focusGained, 1u);
    EscapePressed();
    EXPECT_EQ(m_notified, (std::vector<uint32_t>{DLG_MSG_RESULT_CANCEL}));
    EXPECT_TRUE(FrameIsValid(dialog));

    // The timer fired once: hidden again, the dialog stays hidden.
    FrameShow(dialog, 0);
    for (unsigned pass = 0; pass < 20; ++pass) Pass(250);
    EXPECT_FALSE(FrameIsShown(dialog));
    On(dialog, FRAME_MSG_KEY_FOCUS, nullptr, 1);
    FrameDestroy(dialog);
}

TEST_F(DlgNetCancelTest, IsAGameMessageBoxInDialogChromeThatKeepsItselfOpen) {
    const uint32_t dialog = Dialog();
    const uint32_t styles =
        (uint32_t)FRAME_STYLE_HIDDEN | (uint32_t)DLG_MSG_STYLE_BTN_CANCEL | (uint32_t)DLG_MSG_STYLE_KEEP_OPEN;
    EXPECT_EQ(FrameTestStyles(dialog, styles), styles);
    EXPECT_TRUE(FrameHasClass(dialog, UiCtlMsgBoxProc));
    // The chrome on top, with no close box, pin box or title of its own.
    const TArray<FrameClassEntry>& classes = FrameFromId(dialog)->msg.m_classes;
    ASSERT_GT(classes.Count(), 1u);
    EXPECT_EQ(classes[classes.Count() - 1].proc, UiCtlDlgProc);
    EXPECT_EQ(classes[classes.Count() - 1].flags & ~CLASS_FLAG_DISPATCHABLE, 0u);
    EXPECT_EQ(classes[classes.Count() - 2].proc, DlgNetCancelProc);
    FrameDestroy(dialog);
}

TEST_F(DlgNetCancelTest, ShowsTheWaitingTextAndItsCancelTellsTheParentWithoutClosing) {
    const uint32_t dialog = Dialog();
    const uint32_t view = FrameGetChild(dialog, DLG_MSG_TEXT);
    ASSERT_NE(view, 0u);
    TArray<wchar> coded;
    CtlTextMlGetCodedText(CtlViewGetPage(view), &coded);
    std::u16string waiting;
    InContext([&] { waiting = TextGet(342); });
    ASSERT_NE(coded.Count(), 0u);
    EXPECT_EQ(std::u16string(coded.Ptr()), waiting);

    const uint32_t cancel = FrameGetChild(dialog, DLG_MSG_BTN_CANCEL);
    ASSERT_NE(cancel, 0u);
    CtlBtnClick(cancel);
    EXPECT_EQ(m_notified, (std::vector<uint32_t>{DLG_MSG_RESULT_CANCEL}));
    EXPECT_TRUE(FrameIsValid(dialog));
    FrameDestroy(dialog);
}

TEST_F(DlgNetCancelTest, ATimerOfAnotherCodeAsserts) {
    const uint32_t dialog = Dialog();
    FrameSetTimer(dialog, 1, 0);
    EXPECT_DEATH(RunPass(16), "\\(\\(FrameMsgTimer const \\*\\)msg\\)->code == 0");
    FrameDestroy(dialog);
}
