// CommPeerRelayTest.cpp: the game peer's chat relay between two clients of two accounts over loopback: a
// said line reaches the other client as the coded text (93, in pieces) and the sender's named text (96) of
// the designator's comm type, the sayer only when echoing; whispers, commands and undesignated lines are not
// said to anyone. Both clients are bare connections with tables of the test's own.
#include "Vq/Char/CharMsg.h"
#include "Vq/Comm/CommCliMsg.h"

#include "Base/Os/Win32/Exe/Exe.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Peers/PeerGame.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Why so long: the peer answers on I/O workers, which a loaded machine can starve for seconds.
constexpr int RELAY_WAIT_MS = 20000;

// What a client heard: the coded text 93 pieces joined, and each 96 as "type name".
struct RelayHeard {
    std::u16string coded;
    std::vector<std::string> named;
};

struct RelayClient {
    int fd = -1;
    MsgConn* conn = nullptr;
    RelayHeard heard;
};
RelayClient s_relayClients[2];

NtSocket* RelaySocket(unsigned i) {
    return (NtSocket*)&s_relayClients[i].fd;
}

bool RelayBridge(NtSocket* socket, const void* data, unsigned bytes) {
    for (unsigned i = 0; i < 2; ++i) {
        if (socket != RelaySocket(i)) continue;
        const char* at = (const char*)data;
        while (bytes) {
            const ssize_t n = write(s_relayClients[i].fd, at, bytes);
            if (n <= 0) return false;
            at += n;
            bytes -= (unsigned)n;
        }
        return true;
    }
    return IoSocketSend(socket, data, bytes);
}

int RelayTextAppend(const void* msg, void* param) {
    ((RelayHeard*)param)->coded += (const char16_t*)((const uint8_t*)msg + 4);
    return 1;
}

int RelayTextNamed(const void* msg, void* param) {
    uint32_t type;
    memcpy(&type, (const uint8_t*)msg + 4, 4);
    std::string name;
    for (const char16_t* c = (const char16_t*)((const uint8_t*)msg + 8); *c; ++c) name += (char)*c;
    ((RelayHeard*)param)->named.push_back(std::to_string(type) + " " + name);
    return 1;
}

const MsgSendDesc s_relaySend[] = {{COMM_CLI_CHAT_LINE_CMDS, 3}};
const MsgRecvDesc s_relayRecv[] = {
    {CHAR_SRV_TEXT_APPEND_CMDS, sizeof(CHAR_SRV_TEXT_APPEND_CMDS) / 4, RelayTextAppend},
    {CHAR_SRV_TEXT_NAMED_CMDS, sizeof(CHAR_SRV_TEXT_NAMED_CMDS) / 4, RelayTextNamed},
};

PeerAuthAccount RelayAccount(uint8_t key, uint8_t id, const char16_t* name) {
    PeerAuthAccount account = {};
    memset(account.sessionKey, key, 16);
    PeerAuthCharacter character = {name, {}, 0, {}};
    memset(character.id, id, 16);
    account.characters.push_back(character);
    return account;
}

class CommPeerRelayTest : public testing::Test {
protected:
    void SetUp() override {
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, s_relaySend, 1, s_relayRecv, 2);
        const PeerAuthAccount ann = RelayAccount(0x31, 0xA1, u"Ann"), bo = RelayAccount(0x32, 0xB1, u"Bo Second");
        const PeerGameOptions options = {};
        m_peer = PeerGameCreate(&m_material, &ann, &options);
        PeerGameAddAccount(m_peer, &bo);
        const PeerEntry entry = PeerGameEntry(m_peer);
        m_listener = PeerListenerCreateEntry(&entry);
        MsgTestSetSocketSend(RelayBridge);
        ASSERT_TRUE(Connect(0, 0x31, 0xA1));
        ASSERT_TRUE(Connect(1, 0x32, 0xB1));
    }
    void TearDown() override {
        for (RelayClient& client : s_relayClients) {
            MsgConnDestroy(client.conn, false, 0);
            if (client.fd >= 0) close(client.fd);
            client = RelayClient();
        }
        if (m_listener) {
            PeerListenerWaitClosed(m_listener, PeerListenerAccepted(m_listener), 10000);
            PeerListenerDestroy(m_listener);
        }
        PeerGameDestroy(m_peer);
        MsgTestSetSocketSend(nullptr);
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        MsgSetKeyBlob(0, nullptr);
        MsgSetRc4Mix(nullptr);
    }

    // A client of the account with session key byte key, playing the character of id byte id, encrypted.
    bool Connect(unsigned i, uint8_t key, uint8_t id) {
        RelayClient& client = s_relayClients[i];
        client.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in name = {};
        name.sin_family = AF_INET;
        name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        name.sin_port = htons((uint16_t)PeerListenerPort(m_listener));
        if (connect(client.fd, (sockaddr*)&name, sizeof(name))) return false;
        uint8_t hello[64] = {0x00, 0x05, 0x0C, 0x00};
        memset(hello + 24, key, 16);
        memset(hello + 40, id, 16);
        if (write(client.fd, hello, sizeof(hello)) != (ssize_t)sizeof(hello)) return false;
        unsigned blobBytes = 0;
        const uint8_t* blob = MsgGetServerKeyBlob(&blobBytes);
        client.conn = MsgConnCreate(RelaySocket(i), MSG_CHANNEL_GAME, nullptr, blobBytes, blob, 0, nullptr);
        if (!client.conn) return false;
        while (MsgConnGetMode(client.conn) != MSGCONN_MODE_ENCRYPTED)
            if (!Read(i)) return false;
        return true;
    }
    // One read of client i's socket into its connection; false on a timeout or a closed socket.
    bool Read(unsigned i) {
        RelayClient& client = s_relayClients[i];
        pollfd wait = {client.fd, POLLIN, 0};
        if (poll(&wait, 1, RELAY_WAIT_MS) != 1) return false;
        char data[4096];
        const ssize_t n = read(client.fd, data, sizeof(data));
        return n > 0 && MsgConnRecv(client.conn, data, (unsigned)n, &client.heard);
    }
    // Client i says line (100 {0, line}).
    void Say(unsigned i, const std::u16string& line) {
        std::string record(4 + 4 + 2 * COMM_CHAT_LINE_CHARS, '\0');
        const uint32_t id = COMM_CLI_CHAT_LINE;
        memcpy(record.data(), &id, 4);
        memcpy(record.data() + 8, line.data(), 2 * line.size());
        MsgConnSendStruct(s_relayClients[i].conn, (unsigned)record.size(), record.data());
        MsgConnFlush(s_relayClients[i].conn);
    }
    // Reads client i until it heard count named texts.
    bool Hears(unsigned i, size_t count) {
        while (s_relayClients[i].heard.named.size() < count)
            if (!Read(i)) return false;
        return true;
    }
    static std::u16string Coded(const std::u16string& literal) { return u"\u0BA9\u0107" + literal + u"\u0001"; }

    PeerKeyMaterial m_material;
    PeerGame* m_peer = nullptr;
    PeerListener* m_listener = nullptr;
};

TEST_F(CommPeerRelayTest, ASaidLineReachesTheOtherClientWithItsCommTypeAndSender) {
    // Lines that go to nobody come first: the first text the other client hears is the said one.
    for (const char16_t* line : {u"\"Bo Second,psst", u"/kick x", u"no designator", u""}) Say(0, line);
    struct Case {
        const char16_t* line;
        const char* named;
    };
    const Case cases[] = {{u"!hello all", "3 Ann"}, {u"%guild", "0 Ann"}, {u"@alliance", "9 Ann"},
                          {u"#team", "11 Ann"},     {u"$trade", "12 Ann"}};
    std::u16string coded;
    std::vector<std::string> named;
    for (const Case& c : cases) {
        Say(0, c.line);
        coded += Coded(std::u16string(c.line).substr(1));
        named.push_back(c.named);
    }
    ASSERT_TRUE(Hears(1, named.size()));
    EXPECT_EQ(s_relayClients[1].heard.named, named);
    EXPECT_EQ(s_relayClients[1].heard.coded, coded);

    // A line longer than one piece of 93 arrives whole, its control characters left out; without echo the
    // sayer hears nothing, with it the sayer hears its own line too.
    std::u16string longLine = u"$";
    for (unsigned i = 0; i < 130; ++i) longLine += (char16_t)(i == 60 ? 0x0001 : u'a' + i % 26);
    s_relayClients[1].heard = {};
    Say(0, longLine);
    ASSERT_TRUE(Hears(1, 1));
    std::u16string expected;
    for (char16_t ch : longLine.substr(1))
        if (ch >= 10) expected += ch;
    EXPECT_EQ(s_relayClients[1].heard.coded, Coded(expected));
    EXPECT_TRUE(s_relayClients[0].heard.named.empty());
    PeerGameSetChatEcho(m_peer, true);
    Say(1, u"!both");
    ASSERT_TRUE(Hears(0, 1));
    ASSERT_TRUE(Hears(1, 2));
    EXPECT_EQ(s_relayClients[0].heard.named, std::vector<std::string>{"3 Bo Second"});
    EXPECT_EQ(s_relayClients[1].heard.named.back(), "3 Bo Second");
}

} // namespace
