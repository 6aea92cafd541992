// ChatLogPartyTest.cpp: the chat log and the chat edit beside the party module as the server builds the own
// party: preference 85 lets a whisper from a member of the own party through, and the name set offers the
// party's flagged players by their names without the bracketed tag.
#include "Vq/Chat/Tests/ChatLogTestContext.h"

#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Party/Cli/Tests/PartyCliTestContext.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class ChatLogParty : public PartyCliTestContext {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        ASSERT_NO_FATAL_FAILURE(PartyCliTestContext::SetUp());
        m_env.Open(m_folder);
        // Players 5 and 6 in the own party, 7 in another; 5 and 7 flagged (message 462).
        CharCliPlayerSetName(5, u"Mate Hero [TAG]");
        CharCliPlayerSetName(6, u"Quiet");
        CharCliPlayerSetName(7, u"Rival");
        BuildParty(1, {5, 6}, true);
        BuildParty(2, {7});
        Receive(MsgTestWire(PARTY_SRV_PLAYER_BIT0_SET).U16(1).U16(5));
        Receive(MsgTestWire(PARTY_SRV_PLAYER_BIT0_SET).U16(2).U16(7));
        ClearMessages();
    }
    void TearDown() override {
        m_env.Close();
        PartyCliTestContext::TearDown();
    }
    static std::vector<std::u16string> Shown() {
        std::vector<std::u16string> texts;
        for (const PartyTestMsg& msg : Messages(UI_MSG_CHAT_LINE)) texts.push_back(msg.text);
        return texts;
    }

    COsTestFolder m_folder;
    CChatTestEnv m_env;
};

} // namespace

TEST_F(ChatLogParty, Preference85LetsAMemberOfTheOwnPartyThrough) {
    ChatLogReady();
    PrSetFlag(CHAT_PREF_WHISPER_GATE, 1);
    struct Case {
        const char16_t* sender;
        bool shown;
    };
    const Case cases[] = {
        {u"Mate Hero [TAG]", true}, // a member of the own party, flagged or not
        {u"Quiet", true},
        {u"Rival", false}, // a known player of another party
        {u"Mate Hero", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ChatTestNarrow(c.sender));
        ClearMessages();
        ChatTestPost(45, ChatTestWhisper(c.sender, u"hi"));
        EXPECT_EQ(Shown().size(), c.shown ? 1u : 0u);
    }
}

TEST_F(ChatLogParty, TheNameSetOffersTheOwnPartysFlaggedPlayersByTheirBaseNames) {
    ChatEditEnable();
    TArray<wchar> set;
    ChatEditGetNameSet(&set);
    const std::u16string expected = TextFormat(CHAT_EDIT_NAME_TEXT_ID, TEXT_PARAM_STR1, u"Mate Hero");
    EXPECT_EQ(std::u16string(set.Ptr(), set.Count()), expected + u'\0');

    // A partner comes first; the party's player follows.
    ChatEditAddWhisperName(u"Pal");
    ChatEditGetNameSet(&set);
    const std::u16string partner = TextFormat(CHAT_EDIT_NAME_TEXT_ID, TEXT_PARAM_STR1, u"Pal");
    EXPECT_EQ(std::u16string(set.Ptr(), set.Count()), partner + u'\0' + expected + u'\0');
}
