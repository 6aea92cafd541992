// CommCliFlowTest.cpp: message 262's forward reaching the account-server peer over loopback: the client logs
// in, a line goes out as message 100 on a game connection of the test's, and forwarding its slot sends the
// whole line as account message 17; before the login, forwarding sends nothing and reports nothing.
#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Log.h"
#include "Net/Msg/MsgLocal.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Comm/CommCliMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t COMM_FLOW_ACCOUNT_CHAT = 17; // the account message of a forwarded line

class CommCliFlowTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        if (HasFatalFailure()) return;
        StartPeer();
        UseFixedServer();
        StartClient();
        // The game connection the line goes on: the test's own, in its encrypted mode, never flushed.
        OnGameThread([this] {
            MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, COMM_CLI_MSGS, COMM_CLI_MSG_COUNT, COMM_SRV_RECV,
                               COMM_SRV_RECV_COUNT);
            m_game = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
            const uint8_t key[MSG_SEED_BYTES] = {};
            ASSERT_TRUE(MsgConnStartCipher(m_game, key));
            CommCliMsgTestSetConn(m_game);
            CommCliReset();
        });
    }
    void TearDown() override {
        if (m_game)
            OnGameThread([this] {
                CommCliMsgTestSetConn(nullptr);
                CommCliReset();
                m_game->sendBytes = 0;
                MsgConnDestroy(m_game, false, 0);
            });
        m_game = nullptr;
        GcTest::TearDown();
    }
    // Message 262 naming slot, as the message layer hands it to the handler.
    void ServerForwards(uint32_t slot) {
        const uint32_t record[2] = {COMM_SRV_FORWARD_TEXT, slot};
        OnGameThread([&] { EXPECT_EQ(COMM_SRV_RECV[0].dispatch(record, nullptr), 1); });
    }
    unsigned AccountChats() const {
        const std::vector<uint32_t> ids = PeerAuthReceived(m_peer);
        return (unsigned)std::count(ids.begin(), ids.end(), COMM_FLOW_ACCOUNT_CHAT);
    }

    MsgConn* m_game = nullptr;
};

TEST_F(CommCliFlowTest, AForwardedSlotReachesTheAccountServerWhole) {
    ASSERT_TRUE(LogIn(u"First Hero"));
    std::u16string line;
    for (unsigned i = 0; i < 200; ++i) line.push_back((char16_t)(u'A' + i % 26));
    OnGameThread([&] {
        CommCliSendText(u"first", 0);
        CommCliSendText(line.c_str(), 0);
    });
    ServerForwards(1);
    ASSERT_TRUE(PumpUntil([&] { return AccountChats() == 1; }));
    const std::string last = PeerAuthLast(m_peer, COMM_FLOW_ACCOUNT_CHAT);
    ASSERT_GE(last.size(), 4 + 2 * (line.size() + 1));
    EXPECT_EQ(std::u16string((const char16_t*)(last.data() + 4)), line);
    // Slot 16 and an unused slot send nothing.
    ServerForwards(16);
    ServerForwards(5);
    Pump(20);
    EXPECT_EQ(AccountChats(), 1u);
}

TEST_F(CommCliFlowTest, WithoutAnAccountConnectionAForwardSendsAndReportsNothing) {
    OnGameThread([] { CommCliSendText(u"too early", 0); });
    CLogRecorder log;
    ServerForwards(0);
    Pump(20);
    EXPECT_EQ(AccountChats(), 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "Chat"), 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "Comm"), 0u);
}

} // namespace
