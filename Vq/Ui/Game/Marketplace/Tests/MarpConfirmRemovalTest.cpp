// MarpConfirmRemovalTest.cpp: the confirm-removal dialog over real frames with the item names scripted: the
// text by reason (reasons 6 to 9 sharing one, reason 1 the general one, 10 and more no dialog), the item the
// text names, confirm, cancel and close each notifying once before the dialog goes, and the context kept.
#include "Vq/Ui/Game/Marketplace/MarpConfirmRemoval.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Engine/Controls/CtlBtn.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the dialog on real frames under a parent that records the notifications it receives, while
// item names come from a scripted lookup instead of the item module. SetUp prepares preferences,
// names and parent; each test opens dialogs through Open and compares the text, the recorded
// answers or the message replies. Work on frames is wrapped in InContext, also where a helper only
// reads a text.
constexpr uint32_t NAME_TEXT = 4242; // the coded name of item 500 + n is text 4242 + n

class MarpConfirmRemovalTest : public FrameTest {
protected:
    // The base fixture comes first because InContext and Create rely on it. Preferences must be
    // ready before a dialog opens, and the scripted names must be in place before OnCreate asks
    // for one.
    void SetUp() override {
        FrameTest::SetUp();
        // The game dialog class reads the close-key preference.
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"MarpConfirmTestMissing.dat";
        // Takes the address of a member, so TearDown has to detach it before the fixture is
        // destroyed.
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        MarpConfirmSetCallsForTest(&m_calls);
        m_parent = Create();
        On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            // The dialog's codes 7 and 8 have to be at or above this limit to be recorded.
            if (n.notifyId < FRAME_NOTIFY_EX) return 0; // the toolkit's own
            m_notes.push_back({n.notifyId, (uint32_t)n.wparam});
            return 0;
        });
    }
    // The scripted names go first, then the frames, and the preferences last, since dialogs still
    // open at this point use the preference class.
    void TearDown() override {
        MarpConfirmSetCallsForTest(nullptr);
        FrameTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    // Returns the new frame, or 0 when the dialog was refused. The parameter is a temporary, which
    // also exercises the copy made in OnCreate.
    uint32_t Open(uint32_t item, uint32_t second, uint32_t reason) {
        uint32_t frame = 0;
        InContext([&] { frame = MarpConfirmRemovalCreateDialog(m_parent, 0, 3, {item, second, reason}); });
        return frame;
    }
    std::u16string Coded(uint32_t frame) {
        std::u16string out;
        InContext([&] {
            TArray<wchar> text;
            // Reads the coded text, before it is resolved for display, so it can be compared with
            // what TextFormat returns.
            CtlTextMlGetCodedText(FrameGetChild(frame, MARP_CONFIRM_CHILD_TEXT), &text);
            out = text.Ptr() ? std::u16string(text.Ptr()) : std::u16string();
        });
        return out;
    }
    // Builds the text the dialog should hold, along the same path as OnCreate: item 507 takes name
    // text 4242 + 507 - 500 = 4249 and is inserted as segment 1.
    std::u16string Expected(uint32_t textId, uint32_t nameItem) {
        std::u16string out;
        InContext([&] {
            TArray<wchar> name;
            TextGetInto(&name, NAME_TEXT + nameItem - 500);
            out = TextFormat(textId, TEXT_PARAM_SEGMENT1, name.Ptr());
        });
        return out;
    }

    // Items outside 500 to 599 have no name, which is how item 9 reaches the nameless branch.
    static const wchar* Name(uint32_t item) {
        return item >= 500 && item < 600 ? TextGet(NAME_TEXT + item - 500) : nullptr;
    }
    MarpConfirmCalls m_calls = {Name};
    PrefSeams m_prefSeams = {};
    uint32_t m_parent = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_notes; // notify id, item
};

TEST_F(MarpConfirmRemovalTest, TextByReasonNamesTheItem) {
    struct Case {
        uint32_t reason, second, text;
    };
    // Each row gives reason, second item and expected text id; a second item of 0 means the target
    // 501 is named.
    const Case cases[] = {
        {0, 0, 78775}, {1, 0, 78775}, {2, 0, 79421}, {3, 0, 78776}, {4, 0, 78777},
        {5, 0, 78778}, {6, 0, 78779}, {7, 0, 78779}, {8, 0, 78779}, {9, 0, 78779},
        {3, 507, 78776}, // the second item is the one named
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const uint32_t frame = Open(501, c.second, c.reason);
        ASSERT_TRUE(frame);
        EXPECT_EQ(Coded(frame), Expected(c.text, c.second ? c.second : 501));
        // Every dialog is opened with the same child code, so each goes before the next one is
        // created.
        InContext([&] { FrameDestroy(frame); });
    }
    // 10 is the first reason past the table; 0xFFFFFFFF would pass a signed comparison as -1.
    for (uint32_t reason : {10u, 11u, 0xFFFFFFFFu}) EXPECT_EQ(Open(501, 0, reason), 0u) << reason;
    EXPECT_EQ(Open(0, 0, 2), 0u) << "no target item";
    // An item without a name still gives the dialog, its text without a name.
    EXPECT_TRUE(Open(9, 0, 2));
}

TEST_F(MarpConfirmRemovalTest, AnswersThenGoes) {
    struct Case {
        const char* name;
        uint32_t child; // the button clicked; 99: a close
        uint32_t notify;
    };
    const Case cases[] = {
        {"confirm", MARP_CONFIRM_CHILD_CONFIRM, MARP_CONFIRM_NOTIFY_CONFIRMED},
        {"cancel", MARP_CONFIRM_CHILD_CANCEL, MARP_CONFIRM_NOTIFY_CANCELLED},
        {"close", 99, MARP_CONFIRM_NOTIFY_CANCELLED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before opening, so a notification sent during creation would also break the
        // count of one.
        m_notes.clear();
        const uint32_t frame = Open(512, 0, 4);
        ASSERT_TRUE(frame);
        InContext([&] {
            // Closing goes through OnCloseQuery, the clicks through OnNotify; both must end with
            // one answer and no frame.
            if (c.child == 99)
                FrameClose(frame);
            else
                CtlBtnClick(FrameGetChild(frame, c.child));
        });
        // Stops the test here on a wrong count, because the next lines read the first entry.
        ASSERT_EQ(m_notes.size(), 1u);
        EXPECT_EQ(m_notes[0].first, c.notify);
        EXPECT_EQ(m_notes[0].second, 512u);
        InContext([&] { EXPECT_FALSE(FrameIsValid(frame)); });
    }
}

TEST_F(MarpConfirmRemovalTest, KeepsTheContext) {
    const uint32_t frame = Open(530, 0, 5);
    ASSERT_TRUE(frame);
    InContext([&] {
        // A nonzero start value shows that the unset slot really writes 0 through the result
        // pointer.
        uint32_t second = 77;
        EXPECT_EQ(FrameSendMsg(frame, MARP_CONFIRM_MSG_ITEM, 0, nullptr), 530);
        EXPECT_EQ(FrameSendMsg(frame, MARP_CONFIRM_MSG_AGENT, 0, nullptr), 0) << "unset";
        EXPECT_EQ(FrameSendMsg(frame, MARP_CONFIRM_MSG_SLOT, 0, &second), 0) << "unset";
        EXPECT_EQ(second, 0u);
        const uint32_t agent = 31, slot[2] = {4, 9};
        FrameSendMsg(frame, MARP_CONFIRM_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
        FrameSendMsg(frame, MARP_CONFIRM_MSG_SET_SLOT, (uintptr_t)slot, nullptr);
        EXPECT_EQ(FrameSendMsg(frame, MARP_CONFIRM_MSG_AGENT, 0, nullptr), 31);
        // The first slot value comes back as the answer and the second through the pointer.
        EXPECT_EQ(FrameSendMsg(frame, MARP_CONFIRM_MSG_SLOT, 0, &second), 4);
        EXPECT_EQ(second, 9u);
        FrameDestroy(frame);
    });
}

} // namespace
