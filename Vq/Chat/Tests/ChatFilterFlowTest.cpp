// ChatFilterFlowTest.cpp: the message of the day's "ChatFilter" rules arriving through the account-server
// peer's file transfer into archive file 10: not loaded while the transfer is awaited, applied once it came
// and only at a nonzero level.
#include "Vq/Chat/ChatFilter.h"

#include "Base/Rtl/Crc.h"
#include "Vq/Net/Cli/Tests/GcTestSupport.h"
#include "Vq/Net/Cli/Tests/GcWebTestSupport.h"

#include <string>

namespace {

class ChatFilterFlowTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        StartPeer(PeerAuthOptions{7, 99, PEER_AUTH_TEST_REPLIES});
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn(u"First Hero"));
        WaitRecord(43);
        m_player = std::u16string(m_folder.begin(), m_folder.end()) + u"/NoChatFilter.ini";
        OnGameThread([&] {
            ChatFilterTestReset();
            ChatFilterTestSetSources(m_player.c_str(), nullptr, nullptr);
        });
    }
    void TearDown() override {
        OnGameThread([] {
            ChatFilterTestSetSources(nullptr, nullptr, nullptr);
            ChatFilterTestReset();
        });
        GcTest::TearDown();
    }
    // The server file sent whole: {size, checksum} and the plain data in one chunk, then the empty chunk.
    void SendServerFile(const std::string& data) {
        const uint32_t size = (uint32_t)data.size();
        const uint32_t checksum = CrcCompute(0, data.data(), size);
        std::string whole((const char*)&size, 4);
        whole.append((const char*)&checksum, 4);
        whole += data;
        ASSERT_TRUE(PeerAuthSendArray(m_peer, {23, (unsigned_ptr)whole.size(), (unsigned_ptr)whole.data()}));
        ASSERT_TRUE(PeerAuthSendArray(m_peer, {23, 0, (unsigned_ptr) ""}));
        WaitRecord(51);
    }
    std::u16string Apply(const std::u16string& text, uint32_t level) {
        std::u16string copy = text;
        OnGameThread([&] { ChatFilterApply(copy.data(), level); });
        return copy.c_str();
    }

    std::u16string m_player;
};

TEST_F(ChatFilterFlowTest, TheMessageOfTheDayRulesComeWithTheServerFile) {
    GcLogWatch log;
    // Awaited: nothing is loaded and nothing is logged.
    EXPECT_EQ(Apply(u"darn it, heck", 1), u"darn it, heck");
    EXPECT_FALSE(log.Saw(LOG_ERROR, u"message of the day"));

    SendServerFile("; the message of the day\r\n[News]\r\nheck = Suppress\r\n[ChatFilter]\r\n"
                   "darn = Suppress,Word\r\nheck = Censor,Word\r\n");
    EXPECT_EQ(Apply(u"darn it, heck", 0), u"darn it, heck");
    EXPECT_EQ(Apply(u"darned, heck", 1), u"darned, ----");
    EXPECT_EQ(Apply(u"darn it, heck", 2), u"");
    EXPECT_FALSE(log.Saw(LOG_ERROR, u"message of the day"));
}

TEST_F(ChatFilterFlowTest, AnEmptyServerFileIsAMissingFileLoggedOnce) {
    GcLogWatch log;
    SendServerFile("");
    EXPECT_EQ(Apply(u"darn", 1), u"darn");
    EXPECT_TRUE(log.Saw(LOG_ERROR, u"Failed to load message of the day file."));
    // Not retried: a file that arrives later is not read.
    SendServerFile("[ChatFilter]\r\ndarn = Suppress\r\n");
    EXPECT_EQ(Apply(u"darn", 1), u"darn");
    EXPECT_FALSE(log.Saw(LOG_ERROR, u"Failed to load message of the day file."));
}

} // namespace
