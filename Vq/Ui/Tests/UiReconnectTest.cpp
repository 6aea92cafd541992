// UiReconnectTest.cpp: the countdown value's whole seconds and text, and the reconnect dialog over real
// frames on the harness's fake clock: the timer's texts frame by frame, the yes button held for three
// seconds, the no button answering at once, a long frame jumping the text, and the dialog without the
// countdown.
#include "Vq/Ui/UiReconnect.h"

#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Text/Text.h"

#include <string>
#include <vector>

namespace {

// Drives a real reconnect dialog under a parent frame and compares what it shows and answers with
// expected texts and ids. Dialog() creates it, Pass(ms) moves time forward, Timer() reads the
// countdown, and Click() presses a button whose answer reaches the parent's handler and lands in
// m_notified. The first test exercises the countdown value alone, without a dialog. The others
// depend on the total time passed since creation, so an added or longer Pass changes what they
// should see.
class UiReconnectTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
        // Ids below FRAME_NOTIFY_EX are dropped, so tests can compare m_notified with an exact
        // list of the dialog's answers.
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            if (record->notifyId >= FRAME_NOTIFY_EX) m_notified.push_back(record->notifyId);
            return 0;
        });
        Pass(0);
    }
    // A nonzero countdown is a switch, not a number of seconds: Dialog(1) starts at 00 and 03. No
    // pass runs here, so callers pass time themselves before checking state.
    uint32_t Dialog(uint32_t countdown) {
        uint32_t dialog = 0;
        InContext([&] {
            // The parameter block lives only until this lambda returns, while the dialog is used
            // long after.
            const DlgReconnectParam param = {countdown, TextGet(47343)};
            dialog = FrameCreate(m_parent, 0x20, 9, DlgReconnectProc, (uintptr_t)&param, nullptr);
        });
        FrameSetRect(dialog, {300, 200}, {420, 300});
        return dialog;
    }
    static std::u16string Coded(const TArray<wchar>& coded) {
        // The count is tested first because building a string from a null pointer is undefined.
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    // The timer's text, or "-" when the dialog has no timer.
    std::u16string Timer(uint32_t dialog) {
        const uint32_t timer = FrameGetChild(dialog, DLG_RECONNECT_CHILD_TIMER);
        // A timer being destroyed can still be found by its child code, so it has to count as gone
        // already.
        if (!timer || FrameIsDestroying(timer)) return u"-";
        TArray<wchar> coded;
        CtlTextGetCodedText(timer, &coded);
        return Coded(coded);
    }
    std::u16string Expected(const char16_t* minutes, const char16_t* seconds) {
        std::u16string text;
        InContext([&] {
            text = TextFormat(1130, TEXT_PARAM_STR1, (const wchar*)minutes, TEXT_PARAM_STR1 + 1,
                              (const wchar*)seconds);
        });
        return text;
    }
    uint32_t Yes(uint32_t dialog) { return FrameGetChild(dialog, DLG_RECONNECT_CHILD_YES); }
    uint32_t No(uint32_t dialog) { return FrameGetChild(dialog, DLG_RECONNECT_CHILD_NO); }
    void Click(uint32_t button) {
        InContext([&] { CtlBtnClick(button); });
        // A pass of zero milliseconds lets the click take effect without advancing the countdown.
        Pass(0);
    }

    uint32_t m_parent = 0;
    std::vector<uint32_t> m_notified;
};

} // namespace

TEST_F(UiReconnectTest, CountdownWholeSecondsAndText) {
    struct Case {
        int32_t set;
        float advance;
        int32_t whole;
        bool changed;
        const char16_t* minutes;
        const char16_t* seconds;
    };
    // Whole seconds are the floor of the value, and the text shows their magnitude as minutes and
    // seconds: 125 gives 2 and 5. Minutes are not split into hours, so 3600 gives 60 and 00.
    static const Case s_cases[] = {
        {-3, 0.0f, -3, false, u"00", u"03"},
        {-3, 0.5f, -3, false, u"00", u"03"}, // floor(-2.5) is -3
        {-3, 1.0f, -2, true, u"00", u"02"},
        {-1, 0.5f, -1, false, u"00", u"01"}, // -0.5: floor -1, shown as 1
        {-3, 2.5f, -1, true, u"00", u"01"},  // a long step jumps two seconds at once
        {-3, 3.0f, 0, true, u"00", u"00"},
        {125, 0.0f, 125, false, u"02", u"05"},
        {-3600, 0.0f, -3600, false, u"60", u"00"},
        {INT32_MIN, 0.0f, INT32_MIN, false, u"35791394", u"08"}, // its magnitude does not overflow
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(std::to_string(c.set) + " + " + std::to_string(c.advance));
        UiCountdown countdown;
        countdown.Set(c.set);
        // Starts as the opposite of the expected result, so a row passes only if Advance writes
        // the flag, also when nothing changed.
        bool changed = !c.changed;
        countdown.Advance(c.advance, &changed);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(countdown.WholeSeconds(), c.whole);
        std::u16string text;
        InContext([&] { text = countdown.Format(); });
        EXPECT_EQ(text, Expected(c.minutes, c.seconds));
    }
}

TEST_F(UiReconnectTest, TheCountdownShowsThreeTwoOneAndThenEnablesYes) {
    const uint32_t dialog = Dialog(1);
    EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
    EXPECT_TRUE(FrameHasClass(Yes(dialog), UiCtlBtnProc));
    Pass(0);
    EXPECT_FALSE(FrameIsEnabled(Yes(dialog)));
    EXPECT_TRUE(FrameIsEnabled(No(dialog)));
    std::vector<std::u16string> shown = {Timer(dialog)};
    unsigned ms = 0, enabledAt = 0;
    while (ms < 5000) {
        Pass(16);
        ms += 16;
        const std::u16string text = Timer(dialog);
        // Only changes are appended, so the list holds the order of the texts and not one entry
        // per frame.
        if (shown.back() != text) shown.push_back(text);
        // Zero means not enabled yet, which is unambiguous because ms is at least 16 here.
        if (!enabledAt && FrameIsEnabled(Yes(dialog))) enabledAt = ms;
        // Yes stays disabled exactly while the timer is up.
        EXPECT_EQ(FrameIsEnabled(Yes(dialog)) != 0, text == u"-");
    }
    const std::vector<std::u16string> expected = {Expected(u"00", u"03"), Expected(u"00", u"02"),
                                                  Expected(u"00", u"01"), u"-"};
    EXPECT_EQ(shown, expected);
    // In steps of 16 ms, three seconds are first reached at 3008; the bounds admit readings from
    // 2960 to 3040.
    EXPECT_GE(enabledAt, 2950u);
    EXPECT_LE(enabledAt, 3050u);
    // Running out only enables the button; it sends no answer by itself.
    EXPECT_TRUE(m_notified.empty());
    Click(Yes(dialog));
    EXPECT_EQ(m_notified, (std::vector<uint32_t>{DLG_RECONNECT_NOTIFY_YES}));
}

TEST_F(UiReconnectTest, NoAnswersAtOnceDuringTheCountdownAndYesCannotBePressed) {
    const uint32_t dialog = Dialog(1);
    Pass(16);
    Click(Yes(dialog));
    EXPECT_TRUE(m_notified.empty());
    Click(No(dialog));
    EXPECT_EQ(m_notified, (std::vector<uint32_t>{DLG_RECONNECT_NOTIFY_NO}));
    // Only 16 ms have passed, and the floor of -2.984 is still -3. Answering no does not remove
    // the timer.
    EXPECT_EQ(Timer(dialog), Expected(u"00", u"03"));
}

TEST_F(UiReconnectTest, ALongFrameJumpsTheTimerText) {
    const uint32_t dialog = Dialog(1);
    Pass(16);
    ASSERT_EQ(Timer(dialog), Expected(u"00", u"03"));
    Pass(2000);
    // After 2016 ms the value is about -0.984, whose floor is -1, so 02 is never shown.
    EXPECT_EQ(Timer(dialog), Expected(u"00", u"01"));
    EXPECT_FALSE(FrameIsEnabled(Yes(dialog)));
    Pass(2000);
    // The second long frame passes zero, and the timer goes away instead of counting upward.
    EXPECT_EQ(Timer(dialog), u"-");
    EXPECT_TRUE(FrameIsEnabled(Yes(dialog)));
}

TEST_F(UiReconnectTest, WithoutTheCountdownBothButtonsAnswerAtOnceAndNoTimerExists) {
    const uint32_t dialog = Dialog(0);
    Pass(16);
    EXPECT_EQ(Timer(dialog), u"-");
    EXPECT_TRUE(FrameIsEnabled(Yes(dialog)));
    EXPECT_TRUE(FrameIsEnabled(No(dialog)));
    TArray<wchar> message;
    CtlTextMlGetCodedText(FrameGetChild(dialog, DLG_RECONNECT_CHILD_MESSAGE), &message);
    std::u16string expected;
    InContext([&] { expected = TextGet(47343); });
    EXPECT_EQ(Coded(message), expected);
    EXPECT_NE(FrameGetChild(dialog, DLG_RECONNECT_CHILD_ICON), 0u);
    Click(Yes(dialog));
    Click(No(dialog));
    // Both answers arrive in click order, so the dialog keeps working after the first one.
    EXPECT_EQ(m_notified, (std::vector<uint32_t>{DLG_RECONNECT_NOTIFY_YES, DLG_RECONNECT_NOTIFY_NO}));
}
