// GmVoteTest.cpp: the vote dialog on real frames: the reason shown as chosen (stored, withheld leech reason,
// a stored value out of range), the choice kept through a cancel, the vote's message 192 as the game server
// receives its bytes, the player's name quoted in the question, and a record without a name refused.
#include "Vq/Ui/Game/GmVote.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Filled by the log handler, which is a plain function and cannot reach the fixture. SetUp empties
// it, so one test's errors do not count in the next.
std::vector<std::string> s_voteErrors;

// Records only LOG_ERROR lines that start with "GmVote", so errors logged by other modules do not
// disturb the counts. The cast keeps just the low byte of each character, which is enough for
// matching an ASCII prefix and counting lines.
unsigned GmVoteTestLog(unsigned severity, const wchar* text) {
    if (severity != LOG_ERROR) return 0;
    std::string line;
    for (; *text; ++text) line += (char)*text;
    if (line.rfind("GmVote", 0) == 0) s_voteErrors.push_back(line);
    return 0;
}

class GmVoteTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1000, 800);
        PrefResetForTest();
        // The seams must be in place before PrInitialize runs, so that it works against them. They
        // live in a fixture member because PrefSetSeams takes a pointer, which TearDown replaces
        // with null before the fixture dies.
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"GmVoteTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        s_voteErrors.clear();
        LogAddHandler(GmVoteTestLog);
        // The character messages go to a connection of the test's own, whose send buffer holds what the
        // game server would decrypt.
        static const uint32_t s_mix[MSG_RC4_MIX_WORDS] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        MsgSetRc4Mix(s_mix);
        CharMsgRegister();
        m_conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
        ASSERT_NE(m_conn, nullptr);
        const uint8_t key[MSG_SEED_BYTES] = {7};
        ASSERT_TRUE(MsgConnStartCipher(m_conn, key));
        CharMsgTestSetConn(m_conn);
    }
    void TearDown() override {
        // Unhooked first, so that the character messages no longer point at the connection when it
        // is destroyed.
        CharMsgTestSetConn(nullptr);
        MsgConnDestroy(m_conn, false, 0);
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        MsgSetRc4Mix(nullptr);
        LogRemoveHandler(GmVoteTestLog);
        PrefResetForTest();
        PrefSetSeams(nullptr);
        FrameTest::TearDown();
    }

    // The record and its address stay valid through creation and the first pass, but not after the
    // return. The frame id is returned even when the dialog refuses the record, which lets a test
    // watch that frame go away.
    uint32_t Open(const wchar* name, uint32_t leechAllowed) {
        const CharUiNamedNotice record = {name, leechAllowed};
        uint32_t dialog = 0;
        InContext([&] {
            dialog = FrameCreate(0, 0x30, 76, GmVoteProc, (uintptr_t)&record, u"Vote");
            FrameSetRect(dialog, {100, 100}, {600, 500});
        });
        RunPass(16);
        return dialog;
    }
    // Gives 0 for a frame that is already gone, instead of asking it for a child.
    uint32_t Child(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameIsValid(frame) ? FrameGetChild(frame, code) : 0; });
        return child;
    }
    bool Valid(uint32_t frame) {
        unsigned valid = 0;
        InContext([&] { valid = FrameIsValid(frame); });
        return valid != 0;
    }
    // Sends the button's own clicked notification, with no mouse position involved. Unlike Child,
    // it does not check the dialog, so the caller must pass a live one.
    void Click(uint32_t dialog, uint32_t code) {
        InContext([&] { FrameNotify(FrameGetChild(dialog, code), CTL_BTN_NOTIFY_CLICKED, 0, 0); });
    }
    // The child codes of the checked choices.
    std::vector<uint32_t> Checked(uint32_t dialog) {
        std::vector<uint32_t> checked;
        InContext([&] {
            // The choices have child codes from 0 up, so the result is in ascending order.
            // Comparing it with a one-element vector also proves that no second choice is checked.
            for (uint32_t code = 0; code < GM_VOTE_CHOICES; ++code)
                if (CtlBtnIsChecked(FrameGetChild(dialog, code))) checked.push_back(code);
        });
        return checked;
    }
    std::u16string MlText(uint32_t text) {
        std::u16string out;
        InContext([&] {
            TArray<wchar> words;
            FrameSendMsg(text, CTLTEXTML_MSG_GET_CODED_TEXT, 0, &words);
            // Trailing zero characters are cut because u16string counts them, and a comparison
            // with plain text would then fail.
            out.assign(words.Ptr(), words.Count());
            while (!out.empty() && out.back() == 0) out.pop_back();
        });
        return out;
    }
    std::u16string Text(uint32_t id) {
        std::u16string out;
        InContext([&] { out = TextGet(id); });
        return out;
    }
    // What the dialog handed the connection since the last look.
    std::string Sent() {
        // Copied before the flush and by byte count, since the messages contain zero bytes. After
        // the flush the next call sees only newer messages.
        const std::string bytes((const char*)m_conn->sendBuffer, m_conn->sendBytes);
        MsgConnFlushPending(m_conn);
        return bytes;
    }
    // Writes past the dialog, so a test can plant a value that no choice offers, such as 9.
    void Store(uint32_t reason) {
        InContext([&] { PrSetValue(PREF_VALUE_VOTE, reason); });
    }
    uint32_t Stored() {
        uint32_t reason = 0;
        InContext([&] { reason = PrGetValue(PREF_VALUE_VOTE); });
        return reason;
    }

    MsgConn* m_conn = nullptr;
    PrefSeams m_prefSeams;
};

TEST_F(GmVoteTest, TheShownReasonIsStoredOneUnlessWithheldOrUnknownAndTheVoteSendsIt) {
    struct Case {
        const char* what;
        uint32_t stored, leechAllowed;
        uint32_t shownChild; // the checked choice
        const char* wire;    // message 192 for the name "Bo"
    };
    // In the bytes, C0 00 is 192 with the low byte first, 02 00 the name's length, 42 00 6F 00
    // "Bo", and the last byte the reason. A choice's child code is not its reason: child 2 sends
    // 4, child 5 sends 3, child 0 sends 2 and child 3 sends 0.
    const Case cases[] = {
        {"a stored reason", 4, 1, 2, "C0 00 02 00 42 00 6F 00 04"},
        {"the leech reason offered", 3, 1, 5, "C0 00 02 00 42 00 6F 00 03"},
        {"the leech reason withheld falls back to 2", 3, 0, 0, "C0 00 02 00 42 00 6F 00 02"},
        {"a stored value above 5 reads as 2", 9, 1, 0, "C0 00 02 00 42 00 6F 00 02"},
        {"reason 0", 0, 0, 3, "C0 00 02 00 42 00 6F 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store(c.stored);
        const uint32_t dialog = Open(u"Bo", c.leechAllowed);
        const uint32_t leech = Child(dialog, 5);
        unsigned enabled = 0, tip = 0;
        InContext([&] {
            enabled = FrameIsEnabled(leech);
            tip = FrameHasTooltip(leech);
        });
        EXPECT_EQ(enabled, c.leechAllowed);
        // The tooltip is expected only on the disabled leech choice.
        EXPECT_EQ(tip, c.leechAllowed ? 0u : 1u);
        EXPECT_EQ(Checked(dialog), std::vector<uint32_t>{c.shownChild});
        // GM_VOTE_REASONS is indexed by child code, not by reason.
        EXPECT_EQ(MlText(Child(dialog, GM_VOTE_CHILD_EXPLANATION)),
                  Text(GM_VOTE_REASONS[c.shownChild].explanation));
        EXPECT_EQ(Sent(), "") << "nothing before the vote button";
        Click(dialog, GM_VOTE_CHILD_VOTE);
        EXPECT_EQ(Sent(), MsgTestHex(c.wire));
        EXPECT_FALSE(Valid(dialog));
        // A fallback affects only what is shown and sent: with 9 stored, the message carries 2 and
        // the preference still holds 9.
        EXPECT_EQ(Stored(), c.stored) << "sending keeps the stored reason";
    }
    EXPECT_TRUE(s_voteErrors.empty());
}

TEST_F(GmVoteTest, AChosenReasonIsKeptThroughCancelForTheNextDialog) {
    // Starts from a different reason, so the 4 read below can only come from the click.
    Store(2);
    uint32_t dialog = Open(u"Bo", 0);
    Click(dialog, 2); // reason 4
    // The choice is stored at the click itself, before either closing button is used, which is why
    // cancel cannot lose it.
    EXPECT_EQ(Stored(), 4u);
    EXPECT_EQ(Checked(dialog), std::vector<uint32_t>{2});
    EXPECT_EQ(MlText(Child(dialog, GM_VOTE_CHILD_EXPLANATION)), Text(77618));
    Click(dialog, GM_VOTE_CHILD_CANCEL);
    EXPECT_FALSE(Valid(dialog));
    EXPECT_EQ(Sent(), "") << "cancel sends nothing";

    // A new name shows that the message takes its player from the new record, 43 00 79 00 for
    // "Cy", while reason 4 comes from the preference.
    dialog = Open(u"Cy", 1);
    EXPECT_EQ(Checked(dialog), std::vector<uint32_t>{2});
    Click(dialog, GM_VOTE_CHILD_VOTE);
    EXPECT_EQ(Sent(), MsgTestHex("C0 00 02 00 43 00 79 00 04"));
}

TEST_F(GmVoteTest, TheQuestionQuotesThePlayersNameSoItIsNeverMarkup) {
    const uint32_t dialog = Open(u"<b>Ann", 1);
    std::u16string expected;
    // The 6 is the length of "<b>Ann" in characters, with the brackets counted, so it has to
    // change along with the name.
    InContext([&] { expected = TextFormat(GM_VOTE_TEXT_QUESTION, TEXT_PARAM_STR1, u"<quote=6><b>Ann"); });
    EXPECT_EQ(MlText(Child(dialog, GM_VOTE_CHILD_QUESTION)), expected);
}

TEST_F(GmVoteTest, ARecordWithoutANameOpensNothing) {
    // The cast gives both list elements the same type, without which the loop's list would not
    // compile.
    for (const wchar* name : {(const wchar*)nullptr, u""}) {
        // Cleared for each name, so the count below means exactly one error per refused record.
        s_voteErrors.clear();
        const uint32_t dialog = Open(name, 1);
        EXPECT_EQ(Child(dialog, GM_VOTE_CHILD_VOTE), 0u);
        EXPECT_EQ(s_voteErrors.size(), 1u);
        // Open has already run one pass; this second one gives the timer time to fire.
        RunPass(16);
        EXPECT_FALSE(Valid(dialog)) << "the dialog goes at its first timer";
        EXPECT_EQ(Sent(), "");
    }
}

} // namespace
