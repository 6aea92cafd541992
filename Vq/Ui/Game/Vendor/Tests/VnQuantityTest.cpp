// VnQuantityTest.cpp: the quantity picker's clamping, stepping and parsing, and the control over real frames:
// the spinner's steps, typing, the end of editing and the owner's messages that never notify.
#include "Vq/Ui/Game/Vendor/VnQuantity.h"

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Ui/Controls/UiCtlSpinner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(VnQuantityRule, ClampStepsAndParse) {
    struct Clamp {
        uint32_t candidate, step, maximum, value;
    };
    const Clamp clamps[] = {
        {24, 5, 23, 23}, {0, 5, 23, 5},  {7, 5, 23, 5},  {23, 5, 23, 20}, // typed, the maximum is rounded like any value; only going over it gives it whole
        {3, 5, 2, 2},    // a maximum below the step wins
        {9, 0, 20, 9}, // a step of 0 counts as 1
    };
    for (const Clamp& c : clamps)
        EXPECT_EQ(VnQuantityClamp(c.candidate, c.step, c.maximum), c.value)
            << c.candidate << " " << c.step << " " << c.maximum;

    // Step 5, maximum 23: up 5, 10, 15, 20, 23, 23; down from 23: 15, then 10, 5, 5.
    std::vector<uint32_t> up, down;
    for (uint32_t v = 5, i = 0; i < 5; ++i) up.push_back(v = VnQuantityStepUp(v, 5, 23));
    for (uint32_t v = 23, i = 0; i < 4; ++i) down.push_back(v = VnQuantityStepDown(v, 5, 23));
    EXPECT_EQ(up, (std::vector<uint32_t>{10, 15, 20, 23, 23}));
    EXPECT_EQ(down, (std::vector<uint32_t>{15, 10, 5, 5}));
    // A sum past 32 bits: the maximum rounded down to the step, or the step when the maximum is below it.
    EXPECT_EQ(VnQuantityStepUp(0xFFFFFFF0u, 0x20, 0xFFFFFFFFu), 0xFFFFFFE0u);
    EXPECT_EQ(VnQuantityStepUp(0xFFFFFFF0u, 0x20, 0x10), 0x20u);

    struct Parse {
        const wchar* text;
        uint32_t value;
    };
    const Parse parses[] = {
        {u"7", 7},          {u"  42", 42},        {u"\t9x1", 9},         {u"abc", 0},        {u"", 0},
        {u"-5", 0},         {u"007", 7},          {u"4294967295", 4294967295u},             {u"4294967296", 4294967295u},
        {u"99999999999999999999", 4294967295u},   {nullptr, 0},
    };
    for (const Parse& p : parses) {
        SCOPED_TRACE(p.text ? std::string(p.text, p.text + std::char_traits<char16_t>::length(p.text)) : "null");
        EXPECT_EQ(VnQuantityParse(p.text), p.value);
    }
}

namespace {

class VnQuantityTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        m_parent = Create(0, 0, 50);
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            if (n.notifyId >= 7) m_notes.push_back((uint32_t)n.wparam);
            return 0;
        });
    }
    void TearDown() override {
        InContext([this] {
            if (FrameIsValid(m_parent)) FrameDestroy(m_parent);
        });
        FrameTest::TearDown();
    }
    uint32_t Make(const VnQuantityCreate* create) {
        InContext([&] { m_picker = FrameCreate(m_parent, 0, 3, VnQuantityFrameProc, (uintptr_t)create, nullptr); });
        m_notes.clear();
        return m_picker;
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_picker, code); }
    uint32_t Value() {
        uint32_t value = 0;
        InContext([&] { value = VnQuantityGetValue(m_picker); });
        return value;
    }
    std::u16string EditText() {
        wchar text[32] = {};
        InContext([&] { CtlEditGetText(Child(VN_QUANTITY_CHILD_EDIT), 32, text); });
        return text;
    }
    void Spin(unsigned notifyId) {
        InContext([&] { FrameNotify(Child(VN_QUANTITY_CHILD_SPINNER), notifyId, 0, 0); });
    }
    void Type(const wchar* text) {
        InContext([&] {
            const uint32_t edit = Child(VN_QUANTITY_CHILD_EDIT);
            CtlEditSetText(edit, text);
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    }
    void EditNotify(unsigned notifyId) {
        InContext([&] { FrameNotify(Child(VN_QUANTITY_CHILD_EDIT), notifyId, 0, 0); });
    }
    void Send(unsigned msgId, uint32_t value) {
        InContext([&] { FrameSendMsg(m_picker, msgId, value, nullptr); });
    }

    uint32_t m_parent = 0, m_picker = 0;
    std::vector<uint32_t> m_notes;
};

} // namespace

TEST_F(VnQuantityTest, CreationClampsTheInitialValueAndWritesTheEditOnlyWhenItChanged) {
    Make(nullptr);
    EXPECT_EQ(Value(), 1u);
    EXPECT_EQ(EditText(), u"1");
    const VnQuantityCreate over = {5, 23, 40};
    Make(&over);
    EXPECT_EQ(Value(), 23u);
    EXPECT_EQ(EditText(), u"23");
    const VnQuantityCreate one = {1, 10, 1};
    Make(&one);
    EXPECT_EQ(Value(), 1u);
    EXPECT_EQ(EditText(), u""); // unchanged from 1: the edit is left unwritten
}

TEST_F(VnQuantityTest, SpinnerOffersStepsUpToTheMaximumAndNotifiesEachChange) {
    const VnQuantityCreate create = {5, 23, 5};
    Make(&create);
    Spin(UI_CTL_SPINNER_NOTIFY_DOWN); // 5 - 5 is below the step: no change, no note
    for (int i = 0; i < 5; ++i) Spin(UI_CTL_SPINNER_NOTIFY_UP);
    EXPECT_EQ(m_notes, (std::vector<uint32_t>{10, 15, 20, 23}));
    EXPECT_EQ(EditText(), u"23");
    Spin(UI_CTL_SPINNER_NOTIFY_DOWN);
    EXPECT_EQ(Value(), 15u);
    EXPECT_EQ(EditText(), u"15");
    EXPECT_EQ(m_notes.back(), 15u);
}

TEST_F(VnQuantityTest, TypingStoresTheClampedValueAndShowsItWhenEditingEnds) {
    const VnQuantityCreate create = {5, 23, 10};
    Make(&create);
    Type(u"7");
    EXPECT_EQ(Value(), 5u);
    EXPECT_EQ(m_notes, (std::vector<uint32_t>{5}));
    EXPECT_EQ(EditText(), u"7"); // as typed until the focus leaves
    EditNotify(CTL_EDIT_NOTIFY_FOCUS_LOST);
    EXPECT_EQ(EditText(), u"5");
    Type(u"20");
    Type(u"zz"); // letters: the step
    EXPECT_EQ(Value(), 5u);
    Type(u"999999999999"); // past 32 bits: the maximum
    EXPECT_EQ(Value(), 23u);
    EXPECT_EQ(m_notes, (std::vector<uint32_t>{5, 20, 5, 23}));
    // Enter ends editing: the focus goes, which rewrites the edit.
    InContext([&] { FrameSetKeyFocus(Child(VN_QUANTITY_CHILD_EDIT)); });
    EditNotify(CTL_EDIT_NOTIFY_ENTER);
    EXPECT_FALSE(FrameHasKeyFocus(Child(VN_QUANTITY_CHILD_EDIT)));
    EXPECT_EQ(EditText(), u"23");
}

TEST_F(VnQuantityTest, OwnersMessagesClampWithoutNotifying) {
    const VnQuantityCreate create = {5, 23, 20};
    Make(&create);
    Send(VN_QUANTITY_MSG_SET_STEP, 3); // 20 is no multiple of 3 and stays until the next change
    EXPECT_EQ(Value(), 20u);
    Send(VN_QUANTITY_MSG_SET_MAXIMUM, 100); // re-clamped: rounded down to 18
    EXPECT_EQ(Value(), 18u);
    EXPECT_EQ(EditText(), u"18");
    Send(VN_QUANTITY_MSG_SET_MAXIMUM, 10);
    EXPECT_EQ(Value(), 10u);
    Send(VN_QUANTITY_MSG_SET_VALUE, 8);
    EXPECT_EQ(Value(), 6u);
    Send(VN_QUANTITY_MSG_SET_VALUE, 0);
    EXPECT_EQ(Value(), 3u);
    Send(VN_QUANTITY_MSG_SET_STEP, 0); // counts as 1
    InContext([&] { VnQuantitySetValue(m_picker, 7); });
    EXPECT_EQ(Value(), 7u);
    EXPECT_EQ(EditText(), u"7");
    EXPECT_TRUE(m_notes.empty());
}
