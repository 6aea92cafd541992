// CharPeerMapTest.cpp: the game peer's shared map between two clients of two accounts over loopback: a
// character that enters is shown to the client already in the map and that client's character to it, once
// each; each one's movement orders move its own agent at its own client and at the other's, and a client that
// goes takes its agent out of the other's map; a client not in the map sees nothing of the others. Both
// clients are bare connections with tables of the test's own.
#include "Vq/Char/CharMsg.h"

#include "Base/Os/Win32/Exe/Exe.h"
#include "Engine/Agent/AgMsg.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Peers/PeerCharScript.h"
#include "Net/Peers/PeerGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Why so long: the peer answers on I/O workers, which a loaded machine can starve for seconds.
constexpr int MAP_PEER_WAIT_MS = 20000;

struct MapPeerClient {
    int fd = -1;
    MsgConn* conn = nullptr;
    std::vector<std::string> heard; // each agent or character message as "id first-field"
};
MapPeerClient s_mapClients[2];

NtSocket* MapPeerSocket(unsigned i) {
    return (NtSocket*)&s_mapClients[i].fd;
}

bool MapPeerBridge(NtSocket* socket, const void* data, unsigned bytes) {
    for (unsigned i = 0; i < 2; ++i) {
        if (socket != MapPeerSocket(i)) continue;
        const char* at = (const char*)data;
        while (bytes) {
            const ssize_t n = write(s_mapClients[i].fd, at, bytes);
            if (n <= 0) return false;
            at += n;
            bytes -= (unsigned)n;
        }
        return true;
    }
    return IoSocketSend(socket, data, bytes);
}

int MapPeerHeard(const void* msg, void* param) {
    uint32_t words[2];
    memcpy(words, msg, sizeof(words));
    ((MapPeerClient*)param)->heard.push_back(std::to_string(words[0]) + " " + std::to_string(words[1]));
    return 1;
}

constexpr unsigned MAP_PEER_RECV_COUNT = AG_SRV_MSG_COUNT + CHAR_SRV_MSG_COUNT;
constexpr std::array<MsgRecvDesc, MAP_PEER_RECV_COUNT> MapPeerRecvRows() {
    std::array<MsgRecvDesc, MAP_PEER_RECV_COUNT> rows = {};
    for (unsigned i = 0; i < AG_SRV_MSG_COUNT; ++i) rows[i] = {AG_SRV_MSGS[i].cmds, AG_SRV_MSGS[i].count, MapPeerHeard};
    for (unsigned i = 0; i < CHAR_SRV_MSG_COUNT; ++i)
        rows[AG_SRV_MSG_COUNT + i] = {CHAR_SRV_MSGS[i].cmds, CHAR_SRV_MSGS[i].count, MapPeerHeard};
    return rows;
}
constinit const std::array<MsgRecvDesc, MAP_PEER_RECV_COUNT> s_mapPeerRecv = MapPeerRecvRows();
const MsgSendDesc s_mapPeerSend[] = {{CHAR_CLI_MOVE_TO_CMDS, 3}};

PeerAuthAccount MapPeerAccount(uint8_t key, uint8_t id, const char16_t* name) {
    PeerAuthAccount account = {};
    memset(account.sessionKey, key, 16);
    PeerAuthCharacter character = {name, {}, 0, {}};
    memset(character.id, id, 16);
    account.characters.push_back(character);
    return account;
}

const PeerCharPlayer s_ann = {2, 1, u"Ann", PEER_CHAR_APPEARANCE, 0, 0};
const PeerCharPlayer s_bo = {4, 20, u"Bo Second", PEER_CHAR_APPEARANCE, 80, 60};

// What a client is told of another player's character entering: its name, the player, its team, its agent,
// status, pools and a time message.
std::vector<std::string> SeenOf(const PeerCharPlayer& other) {
    const std::string player = std::to_string(other.player), agent = std::to_string(other.agent);
    // 159 {36, ...}: the character's level, which its class does not carry.
    return {"88 " + player, "89 " + player, "170 " + agent, "32 " + agent, "240 " + agent, "159 36",
            "157 " + agent, "30 100"};
}

class CharPeerMapTest : public testing::Test {
protected:
    void SetUp() override {
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, s_mapPeerSend, 1, s_mapPeerRecv.data(), MAP_PEER_RECV_COUNT);
        const PeerAuthAccount ann = MapPeerAccount(0x51, 0xA1, s_ann.name.c_str()),
                              bo = MapPeerAccount(0x52, 0xB1, s_bo.name.c_str());
        const PeerGameOptions options = {};
        m_peer = PeerGameCreate(&m_material, &ann, &options);
        PeerGameAddAccount(m_peer, &bo);
        const PeerEntry entry = PeerGameEntry(m_peer);
        m_listener = PeerListenerCreateEntry(&entry);
        MsgTestSetSocketSend(MapPeerBridge);
        ASSERT_TRUE(Connect(0, 0x51, 0xA1));
        ASSERT_TRUE(Connect(1, 0x52, 0xB1));
    }
    void TearDown() override {
        for (unsigned i = 0; i < 2; ++i) Disconnect(i);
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
        MapPeerClient& client = s_mapClients[i];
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
        client.conn = MsgConnCreate(MapPeerSocket(i), MSG_CHANNEL_GAME, nullptr, blobBytes, blob, 0, nullptr);
        if (!client.conn) return false;
        while (MsgConnGetMode(client.conn) != MSGCONN_MODE_ENCRYPTED)
            if (!Read(i)) return false;
        return true;
    }
    void Disconnect(unsigned i) {
        MapPeerClient& client = s_mapClients[i];
        MsgConnDestroy(client.conn, false, 0);
        if (client.fd >= 0) close(client.fd);
        client = MapPeerClient();
    }
    // One read of client i's socket into its connection; false on a timeout or a closed socket.
    bool Read(unsigned i) {
        MapPeerClient& client = s_mapClients[i];
        pollfd wait = {client.fd, POLLIN, 0};
        if (poll(&wait, 1, MAP_PEER_WAIT_MS) != 1) return false;
        char data[4096];
        const ssize_t n = read(client.fd, data, sizeof(data));
        return n > 0 && MsgConnRecv(client.conn, data, (unsigned)n, &client);
    }
    // Reads client i until it heard count messages.
    bool Hears(unsigned i, size_t count) {
        while (s_mapClients[i].heard.size() < count)
            if (!Read(i)) return false;
        return true;
    }
    // Client i orders its character to walk to (x, y) (62).
    void MoveTo(unsigned i, float x, float y) {
        struct {
            uint32_t id;
            float x, y;
            uint32_t plane;
        } order = {CHAR_CLI_MOVE_TO, x, y, 0};
        MsgConnSendStruct(s_mapClients[i].conn, sizeof(order), &order);
        MsgConnFlush(s_mapClients[i].conn);
    }
    // Whether the peer took count movement orders in all, read again until it did or the wait ran out.
    bool OrdersTaken(size_t count) {
        for (int waited = 0; waited < MAP_PEER_WAIT_MS; ++waited) {
            const std::vector<uint32_t> received = PeerGameReceived(m_peer);
            if ((size_t)std::count(received.begin(), received.end(), (uint32_t)CHAR_CLI_MOVE_TO) >= count) return true;
            usleep(1000);
        }
        return false;
    }
    bool Enter(const PeerCharPlayer& player) {
        return PeerGameEnterMap(m_peer, player.name, player.agent, PeerCharSeenScript(player));
    }

    PeerKeyMaterial m_material;
    PeerGame* m_peer = nullptr;
    PeerListener* m_listener = nullptr;
};

TEST_F(CharPeerMapTest, EachCharacterIsShownToTheOtherClientOnceBothEnteredAndItsWalkingWithIt) {
    // Ann alone in the map: her walk goes to her client only, and Bo's (not entered) reaches nobody.
    ASSERT_TRUE(Enter(s_ann));
    MoveTo(0, 10, 20);
    MoveTo(1, 30, 40);
    ASSERT_TRUE(OrdersTaken(2));
    ASSERT_TRUE(Hears(0, 1));
    EXPECT_EQ(s_mapClients[0].heard, std::vector<std::string>{"41 1"});

    // Bo enters: each client is told of the other's character (and Bo's client first of nothing else).
    ASSERT_TRUE(Enter(s_bo));
    std::vector<std::string> ann = {"41 1"};
    for (const std::string& line : SeenOf(s_bo)) ann.push_back(line);
    ASSERT_TRUE(Hears(0, ann.size()));
    ASSERT_TRUE(Hears(1, SeenOf(s_ann).size()));
    EXPECT_EQ(s_mapClients[0].heard, ann);
    EXPECT_EQ(s_mapClients[1].heard, SeenOf(s_ann));

    // Each walk moves the walker's own agent at both clients.
    MoveTo(1, 50, 60);
    ASSERT_TRUE(Hears(0, ann.size() + 1));
    ASSERT_TRUE(Hears(1, SeenOf(s_ann).size() + 1));
    EXPECT_EQ(s_mapClients[0].heard.back(), "41 20");
    EXPECT_EQ(s_mapClients[1].heard.back(), "41 20");
    MoveTo(0, 70, 80);
    ASSERT_TRUE(Hears(0, ann.size() + 2));
    ASSERT_TRUE(Hears(1, SeenOf(s_ann).size() + 2));
    EXPECT_EQ(s_mapClients[0].heard.back(), "41 1");
    EXPECT_EQ(s_mapClients[1].heard.back(), "41 1");

    // Bo's client goes: his agent leaves Ann's map.
    Disconnect(1);
    ASSERT_TRUE(Hears(0, ann.size() + 3));
    EXPECT_EQ(s_mapClients[0].heard.back(), "33 20");
}

TEST_F(CharPeerMapTest, AnEntryWithoutAConnectionAnAgentOrAgainTellsNobody) {
    EXPECT_FALSE(PeerGameEnterMap(m_peer, u"Nobody", 9, PeerCharSeenScript(s_ann)));
    EXPECT_FALSE(PeerGameEnterMap(m_peer, s_ann.name, 0, PeerCharSeenScript(s_ann)));
    EXPECT_FALSE(PeerGameEnterMap(m_peer, s_ann.name, s_ann.agent, {{0, {}, {}}}));
    ASSERT_TRUE(Enter(s_bo));
    EXPECT_FALSE(Enter(s_bo));
    // Ann enters once, after the refusals: she hears Bo's character once and Bo hers once.
    ASSERT_TRUE(Enter(s_ann));
    ASSERT_TRUE(Hears(0, SeenOf(s_bo).size()));
    ASSERT_TRUE(Hears(1, SeenOf(s_ann).size()));
    MoveTo(0, 1, 2);
    ASSERT_TRUE(Hears(1, SeenOf(s_ann).size() + 1));
    std::vector<std::string> bo = SeenOf(s_ann);
    bo.push_back("41 1");
    EXPECT_EQ(s_mapClients[1].heard, bo);
    ASSERT_TRUE(Hears(0, SeenOf(s_bo).size() + 1));
    std::vector<std::string> ann = SeenOf(s_bo);
    ann.push_back("41 1");
    EXPECT_EQ(s_mapClients[0].heard, ann);
}

} // namespace
