// ChatEditGuildTest.cpp: the chat edit's name set beside the guild module as the server lists the own
// guild's members: members online by their character names, never the player's own name (neither a member
// nor a whisper partner of that name).
#include "Vq/Chat/Tests/ChatLogTestContext.h"

#include "Vq/Guild/Cli/Tests/GuildCliTestContext.h"
#include "Vq/Mission/Cli/MissionCli.h"

#include <string>

namespace {

class ChatEditGuild : public GuildCliTestContext {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        ASSERT_NO_FATAL_FAILURE(GuildCliTestContext::SetUp());
        m_env.Open(m_folder);
        MissionCliSetPlayerName(u"Me Char");
        JoinGuild(3);
        Receive(MemberAdd(u"Me", 3, u"Me Char", 1));
        Receive(MemberAdd(u"Al", 3, u"Al Char", 1));
        Receive(MemberAdd(u"Bo", 3, u"Bo Char", 0));
    }
    void TearDown() override {
        m_env.Close();
        GuildCliTestContext::TearDown();
    }
    static std::u16string Names() {
        TArray<wchar> set;
        ChatEditGetNameSet(&set);
        return std::u16string(set.Ptr(), set.Count());
    }
    static std::u16string Entry(const char16_t* name) {
        return std::u16string(TextFormat(CHAT_EDIT_NAME_TEXT_ID, TEXT_PARAM_STR1, name)) + u'\0';
    }

    COsTestFolder m_folder;
    CChatTestEnv m_env;
};

} // namespace

TEST_F(ChatEditGuild, MembersOnlineByCharacterNameLessThePlayerHimself) {
    EXPECT_EQ(Names(), u"") << "tracking is off";
    ChatEditEnable();
    EXPECT_EQ(Names(), Entry(u"Al Char"));
    ChatEditAddWhisperName(u"Me Char"); // a partner of the own name is kept but not offered
    ChatEditAddWhisperName(u"Pal");
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Pal");
    EXPECT_EQ(Names(), Entry(u"Pal") + Entry(u"Al Char"));
}
