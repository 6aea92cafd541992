// GuildPanesTest.cpp: the status page's panes over real frames and the scripted guild module: the message of
// the day's buttons by rank, editing (read-only edit, author lines 578 and 579), submitting (190 sent, an
// empty message clearing the author), a change by another player while editing, a rank drop cancelling; the
// history's rows, the newest first.
#include "Vq/Ui/Game/Guild/GuildPanes.h"

#include "Base/Os/Win32/OsTime.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Ui/Game/Guild/Tests/GuildTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

// Runs a pane procedure as a real frame over the scripted world. A test fills m_world, calls Make,
// then acts as the user through clicks and typed text or as the module through broadcasts, and
// reads the result back from the child controls. Children are found by their code under m_pane, so
// these helpers mean something only after Make.
class GuildPanesTest : public GuildTest {
protected:
    // The pane goes first and the base teardown last, because InContext comes from the base
    // fixture. A zero m_pane means Make never ran, and the validity check covers a frame already
    // destroyed.
    void TearDown() override {
        InContext([this] {
            if (m_pane && FrameIsValid(m_pane)) FrameDestroy(m_pane);
        });
        GuildTest::TearDown();
    }
    // Set m_world before calling this: the tests expect the pane to show its contents straight
    // away. Only the last pane made is kept in m_pane, and so only that one is destroyed at
    // teardown.
    void Make(FrameProc proc) {
        InContext([&] {
            m_pane = FrameCreate(0, 0, 50, proc, 0, nullptr);
            FrameSetRect(m_pane, {0, 0}, {400, 300});
        });
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_pane, code); }
    void Click(uint32_t code) {
        InContext([&] { FrameSendMsg(Child(code), CTL_BTN_MSG_CLICK, 0, nullptr); });
    }
    // The record travels as a bare address, so its type must be the one that belongs to msgId;
    // nothing here checks it.
    void Broadcast(uint32_t msgId, const void* record) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr); });
    }
    // An empty array gives an empty string without its pointer being read; otherwise the text is
    // read up to its terminator.
    std::u16string Text(uint32_t frame) {
        TArray<wchar> coded;
        InContext([&] { CtlTextGetCodedText(frame, &coded); });
        return coded.Count() ? std::u16string((const wchar*)coded.Ptr()) : std::u16string();
    }
    std::u16string EditText() {
        wchar text[GUILD_MOTD_CHARS_TEST] = {};
        InContext([&] { CtlEditGetText(Child(GUILD_MOTD_CHILD_EDIT), GUILD_MOTD_CHARS_TEST, text); });
        return text;
    }
    // The control answers through the pointer. The flag starts at 0, so an unanswered message
    // would read as editable.
    bool ReadOnly() {
        uint32_t flag = 0;
        InContext([&] { FrameSendMsg(Child(GUILD_MOTD_CHILD_EDIT), CTL_EDIT_MSG_IS_READ_ONLY, 0, &flag); });
        return flag != 0;
    }
    // Sets the whole text at once instead of sending keys, so it replaces what the edit held.
    void Type(const char16_t* text) {
        InContext([&] { CtlEditSetText(Child(GUILD_MOTD_CHILD_EDIT), text); });
    }
    // Room for 255 characters and the terminator.
    static constexpr unsigned GUILD_MOTD_CHARS_TEST = 256;
    uint32_t m_pane = 0;
};

} // namespace

TEST_F(GuildPanesTest, MotdRank3SeesMessageAndAuthorButNoButtons) {
    m_world.rank = 3, m_world.message = u"Raid at eight", m_world.author = u"Anna";
    Make(GuildMotdPaneProc);
    EXPECT_EQ(EditText(), u"Raid at eight");
    EXPECT_TRUE(ReadOnly());
    EXPECT_EQ(Text(Child(GUILD_MOTD_CHILD_AUTHOR)), Coded(579, TEXT_PARAM_STR1, u"Anna"));
    // Hidden and disabled are separate frame states, so both are checked for each button.
    for (uint32_t code : {GUILD_MOTD_CHILD_EDIT_BTN, GUILD_MOTD_CHILD_CANCEL, GUILD_MOTD_CHILD_SUBMIT}) {
        EXPECT_FALSE(FrameIsShown(Child(code))) << code;
        EXPECT_FALSE(FrameIsEnabled(Child(code))) << code;
    }
}

// Follows one edit through the frames: the click unlocks the field and swaps the enabled buttons,
// the broadcast in between must not touch the typed text, and Submit locks the field again and
// names the own member as author.
TEST_F(GuildPanesTest, MotdEditKeepsTheTypedTextAgainstOthersChangesAndSubmitSends190) {
    m_world.rank = 4, m_world.message = u"Old", m_world.author = u"Anna", m_world.memberName = u"Own Name";
    Make(GuildMotdPaneProc);
    EXPECT_TRUE(FrameIsEnabled(Child(GUILD_MOTD_CHILD_EDIT_BTN)));
    EXPECT_FALSE(FrameIsEnabled(Child(GUILD_MOTD_CHILD_SUBMIT)));
    Click(GUILD_MOTD_CHILD_EDIT_BTN);
    EXPECT_FALSE(ReadOnly());
    EXPECT_FALSE(FrameIsEnabled(Child(GUILD_MOTD_CHILD_EDIT_BTN)));
    EXPECT_TRUE(FrameIsEnabled(Child(GUILD_MOTD_CHILD_SUBMIT)));
    EXPECT_EQ(Text(Child(GUILD_MOTD_CHILD_AUTHOR)), Coded(578));
    Type(u"New plan");
    const GuildUiMessage other = {u"Someone else's", u"Bert"};
    Broadcast(UI_MSG_GUILD_MESSAGE, &other);
    EXPECT_EQ(EditText(), u"New plan");
    Click(GUILD_MOTD_CHILD_SUBMIT);
    ASSERT_EQ(m_world.requests.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test: the
    // request number and text are fixed, and whatever follows them is left open.
    EXPECT_EQ(m_world.requests[0].rfind("190 New plan", 0), 0u) << m_world.requests[0];
    EXPECT_TRUE(ReadOnly());
    EXPECT_EQ(Text(Child(GUILD_MOTD_CHILD_AUTHOR)), Coded(579, TEXT_PARAM_STR1, u"Own Name"));

    // An empty submission clears the author.
    Click(GUILD_MOTD_CHILD_EDIT_BTN);
    Type(u"");
    Click(GUILD_MOTD_CHILD_SUBMIT);
    EXPECT_EQ(Text(Child(GUILD_MOTD_CHILD_AUTHOR)), u"");
}

TEST_F(GuildPanesTest, MotdLosingRank4WhileEditingCancels) {
    m_world.rank = 5, m_world.message = u"Kept", m_world.author = u"Anna";
    Make(GuildMotdPaneProc);
    Click(GUILD_MOTD_CHILD_EDIT_BTN);
    Type(u"Half typed");
    // The module's rank and the broadcast one are changed together, so the pane meets the same
    // rank whether it takes it from the message or asks the module.
    m_world.rank = 3;
    const GuildUiWord rank = {3};
    Broadcast(UI_MSG_GUILD_RANK, &rank);
    EXPECT_TRUE(ReadOnly());
    // The half-typed text is dropped for the module's message, and the check below shows that
    // nothing was sent for it.
    EXPECT_EQ(EditText(), u"Kept");
    EXPECT_FALSE(FrameIsShown(Child(GUILD_MOTD_CHILD_SUBMIT)));
    EXPECT_TRUE(m_world.requests.empty());
    // A message record without its data is dropped with an Error line.
    Broadcast(UI_MSG_GUILD_MESSAGE, nullptr);
    EXPECT_EQ(m_world.errors.size(), 1u);
}

TEST_F(GuildPanesTest, HistoryRowsTheNewestFirst) {
    auto event = [](uint32_t id, uint32_t packedDate, unsigned textId) {
        GuildEventEntry e = {};
        e.value = packedDate, e.id = id;
        const std::u16string coded = TextGet(textId);
        for (unsigned i = 0; i < coded.size() && i < GUILD_TEXT_CHARS - 1; ++i) e.text[i] = coded[i];
        return e;
    };
    std::vector<std::u16string> expected;
    // Declared outside the lambda because the broadcast further down still points to it. It is
    // never added to m_world.events, so its row can come only from the message.
    GuildEventEntry later = {};
    InContext([&] {
        m_world.events = {event(0, 45000, 700), event(1, 45001, 701)};
        later = event(2, 45002, 702);
        for (const GuildEventEntry& e : {later, m_world.events[1], m_world.events[0]})
            expected.push_back(TextFormat(31279, TEXT_PARAM_SEGMENT1, ConstTimeFormatDate(OsTimeFromPacked(e.value)),
                                          TEXT_PARAM_SEGMENT1 + 1, e.text));
    });
    // The pane is made once the two stored events are in place, so it starts with those rows and
    // gets the third by broadcast.
    Make(GuildHistoryPaneProc);
    const GuildUiEvent record = {&later};
    Broadcast(UI_MSG_GUILD_HISTORY_EVENT, &record);
    const uint32_t list = Child(GUILD_HISTORY_CHILD_EVENTS);
    // Stops the test here if the list is missing, since the row lookups below need a real parent.
    ASSERT_NE(list, 0u);
    // Row codes follow the position on screen: child 0 is the event dated 45002, child 1 is 45001
    // and child 2 is 45000. The new event therefore moves the older rows to higher codes.
    for (uint32_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Text(FrameGetChild(list, i)), expected[i]) << i;
    // A child that does not exist is reported as 0, which proves there are three rows and no more.
    EXPECT_EQ(FrameGetChild(list, 3), 0u);
}
