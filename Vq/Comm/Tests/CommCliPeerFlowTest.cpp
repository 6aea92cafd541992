// CommCliPeerFlowTest.cpp: a typed line against both peers over loopback: the line leaves as game message
// 100, cut to its field, the game peer asks for it back with message 262, and the whole line reaches the
// account peer as account message 17; a whispered line reaches the named character's client as account
// message 12, posted as record 45.
#include "Vq/Mission/Tests/GameFlowTest.h"

#include "Vq/Comm/CommCli.h"
#include "Vq/Comm/CommCliMsg.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t COMM_PEER_FLOW_ACCOUNT_CHAT = 17; // the account message of a forwarded line
constexpr uint32_t COMM_PEER_FLOW_VALUE = 0x0A0B0C0D;

class CommCliPeerFlowTest : public GameFlowTest {
protected:
    unsigned AccountChats() const {
        const std::vector<uint32_t> ids = PeerAuthReceived(m_peer);
        return (unsigned)std::count(ids.begin(), ids.end(), COMM_PEER_FLOW_ACCOUNT_CHAT);
    }
};

TEST_F(CommCliPeerFlowTest, ALineTheGamePeerForwardsReachesTheAccountPeerWhole) {
    ASSERT_NO_FATAL_FAILURE(Enter({}));
    // Longer than message 100 carries, shorter than account message 17 does.
    std::u16string line;
    for (unsigned i = 0; i < 200; ++i) line.push_back((char16_t)(u'a' + i % 26));
    ASSERT_TRUE(PeerGameSetAnswer(m_game, COMM_CLI_CHAT_LINE,
                                  {PeerCharRecord(COMM_SRV_FORWARD_TEXT).Word(0).Step(0)}));
    OnGameThread([&] { CommCliSendText(line.c_str(), COMM_PEER_FLOW_VALUE); });

    EXPECT_EQ(Heard(COMM_CLI_CHAT_LINE),
              Words({COMM_CLI_CHAT_LINE, COMM_PEER_FLOW_VALUE}) +
                  TextBlock(line.substr(0, COMM_CHAT_LINE_CHARS - 1), COMM_CHAT_LINE_CHARS));
    ASSERT_TRUE(PumpUntil([&] { return AccountChats() == 1; }, FRAME_MS));
    const std::string forwarded = PeerAuthLast(m_peer, COMM_PEER_FLOW_ACCOUNT_CHAT);
    ASSERT_GE(forwarded.size(), 4 + 2 * (line.size() + 1));
    EXPECT_EQ(std::u16string((const char16_t*)(forwarded.data() + 4)), line);
    OnGameThread([&] { EXPECT_EQ(std::u16string(CommCliGetSentText(0)), line); }); // the slot keeps it

    // The second line takes the next slot; the peer's forward of slot 0 again sends the first line.
    OnGameThread([] { CommCliSendText(u"second", 0); });
    EXPECT_EQ(Heard(COMM_CLI_CHAT_LINE, 2),
              Words({COMM_CLI_CHAT_LINE, 0}) + TextBlock(u"second", COMM_CHAT_LINE_CHARS));
    ASSERT_TRUE(PumpUntil([&] { return AccountChats() == 2; }, FRAME_MS));
    EXPECT_EQ(std::u16string((const char16_t*)(PeerAuthLast(m_peer, COMM_PEER_FLOW_ACCOUNT_CHAT).data() + 4)),
              line);
}

// The whisper as record 45 carries it: {value, sender (20 characters), text}.
std::u16string CommPeerFlowField(const std::string& record, size_t offset) {
    if (record.size() <= offset) return {};
    return std::u16string((const char16_t*)(record.data() + offset));
}

TEST_F(CommCliPeerFlowTest, AWhisperReachesTheNamedCharactersClientAndNothingElseDoes) {
    ASSERT_NO_FATAL_FAILURE(Enter({}));
    PeerGameSetWhisperPeer(m_game, m_peer);
    // Lines that deliver nothing: a character nobody plays, no comma, no name, a said line, a command.
    for (const char16_t* line : {u"\"Nobody Here,hi", u"\"Second Hero hi", u"\",hi", u"!said", u"/cmd x"})
        OnGameThread([&] { CommCliSendText(line, 0); });
    // The client plays "Second Hero" at the game peer: the whisper comes back to it, the sender named.
    OnGameThread([] { CommCliSendText(u"\"Second Hero,psst, a secret", 0); });
    const GcRecord whisper = WaitRecord(45);
    EXPECT_EQ(Records(45).size(), 1u) << "the first whisper delivered is the last one sent";
    EXPECT_EQ(CommPeerFlowField(whisper.data, 4), u"Second Hero");
    EXPECT_EQ(CommPeerFlowField(whisper.data, 44), u"psst, a secret");
    EXPECT_EQ(HeardCount(COMM_CLI_CHAT_LINE), 6u);
}

} // namespace
