// PyCliPeerPartyTest.cpp: the game peer's parties between two clients of two accounts over loopback: each
// player leads a party of its own that both clients are told of; invitations by name and by player reach both
// parties and end on a decline or an acceptance, which merges the invited party into the inviting one; the
// ready option, the mode, heroes and henchmen reach whom they concern; a removed or leaving player leads a
// party of its own again; a request the party's state does not allow is answered with nothing. Both clients
// are bare connections with tables of the test's own.
#include "Vq/Char/CharMsg.h"
#include "Vq/Party/Cli/PartyCliMsg.h"

#include "Base/Os/Win32/Exe/Exe.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Peers/PeerGame.h"
#include "Net/Peers/PeerParty.h"

#include <gtest/gtest.h>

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
constexpr int PARTY_PEER_WAIT_MS = 20000;
constexpr uint32_t ANN = 1, BO = 2; // the two players

struct PartyPeerClient {
    int fd = -1;
    MsgConn* conn = nullptr;
    std::vector<std::string> heard; // each party message as "id field field ...", texts as ASCII
};
PartyPeerClient s_partyClients[2];

NtSocket* PartyPeerSocket(unsigned i) {
    return (NtSocket*)&s_partyClients[i].fd;
}

bool PartyPeerBridge(NtSocket* socket, const void* data, unsigned bytes) {
    for (unsigned i = 0; i < 2; ++i) {
        if (socket != PartyPeerSocket(i)) continue;
        const char* at = (const char*)data;
        while (bytes) {
            const ssize_t n = write(s_partyClients[i].fd, at, bytes);
            if (n <= 0) return false;
            at += n;
            bytes -= (unsigned)n;
        }
        return true;
    }
    return IoSocketSend(socket, data, bytes);
}

// A party message as its fields: 32-bit slots as numbers, texts as their characters.
int PartyPeerHeard(const void* msg, void* param) {
    uint32_t id;
    memcpy(&id, msg, 4);
    const MsgSendDesc* desc = nullptr;
    for (const MsgSendDesc& each : PARTY_SRV_MSGS)
        if (each.cmds[0] == id) desc = &each;
    std::string line = std::to_string(id);
    const uint8_t* at = (const uint8_t*)msg + 4;
    for (unsigned i = 1; desc && i < desc->count; ++i) {
        const uint32_t field = MsgField(desc->cmds[i]);
        if (field == MSG_FIELD_TYPE_WSTRING) {
            line += ' ';
            const unsigned n = MSG_FIELD_COUNT_GET(desc->cmds[i]);
            for (unsigned c = 0; c < n && (at[2 * c] | at[2 * c + 1]); ++c) line += (char)at[2 * c];
            at += 2 * n;
            continue;
        }
        uint32_t value;
        memcpy(&value, at, 4);
        line += ' ' + std::to_string(value);
        at += 4;
    }
    ((PartyPeerClient*)param)->heard.push_back(line);
    return 1;
}

constexpr std::array<MsgRecvDesc, PARTY_SRV_MSG_COUNT> PartyPeerRecvRows() {
    std::array<MsgRecvDesc, PARTY_SRV_MSG_COUNT> rows = {};
    for (unsigned i = 0; i < PARTY_SRV_MSG_COUNT; ++i)
        rows[i] = {PARTY_SRV_MSGS[i].cmds, PARTY_SRV_MSGS[i].count, PartyPeerHeard};
    return rows;
}
constinit const std::array<MsgRecvDesc, PARTY_SRV_MSG_COUNT> s_partyPeerRecv = PartyPeerRecvRows();
const MsgSendDesc s_heroSend[] = {{CHAR_CLI_HERO_ADD_CMDS, 2}, {CHAR_CLI_HERO_KICK_CMDS, 2}};

PeerAuthAccount PartyPeerAccount(uint8_t key, uint8_t id, const char16_t* name) {
    PeerAuthAccount account = {};
    memset(account.sessionKey, key, 16);
    PeerAuthCharacter character = {name, {}, 0, {}};
    memset(character.id, id, 16);
    account.characters.push_back(character);
    return account;
}

class PyCliPeerPartyTest : public testing::Test {
protected:
    void SetUp() override {
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, PARTY_CLI_MSGS, PARTY_CLI_MSG_COUNT,
                           s_partyPeerRecv.data(), PARTY_SRV_MSG_COUNT);
        MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, s_heroSend, 2, nullptr, 0);
        const PeerAuthAccount ann = PartyPeerAccount(0x41, 0xA1, u"Ann"),
                              bo = PartyPeerAccount(0x42, 0xB1, u"Bo Second");
        const PeerGameOptions options = {};
        m_peer = PeerGameCreate(&m_material, &ann, &options);
        PeerGameAddAccount(m_peer, &bo);
        const PeerEntry entry = PeerGameEntry(m_peer);
        m_listener = PeerListenerCreateEntry(&entry);
        MsgTestSetSocketSend(PartyPeerBridge);
        ASSERT_TRUE(Connect(0, 0x41, 0xA1));
        ASSERT_TRUE(Connect(1, 0x42, 0xB1));
    }
    void TearDown() override {
        for (PartyPeerClient& client : s_partyClients) {
            if (client.conn) MsgConnDestroy(client.conn, false, 0);
            if (client.fd >= 0) close(client.fd);
            client = PartyPeerClient();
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
        PartyPeerClient& client = s_partyClients[i];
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
        client.conn =
            MsgConnCreate(PartyPeerSocket(i), MSG_CHANNEL_GAME, nullptr, blobBytes, blob, 0, nullptr);
        if (!client.conn) return false;
        while (MsgConnGetMode(client.conn) != MSGCONN_MODE_ENCRYPTED)
            if (!Read(i)) return false;
        return true;
    }
    bool Read(unsigned i) {
        PartyPeerClient& client = s_partyClients[i];
        pollfd wait = {client.fd, POLLIN, 0};
        if (poll(&wait, 1, PARTY_PEER_WAIT_MS) != 1) return false;
        char data[4096];
        const ssize_t n = read(client.fd, data, sizeof(data));
        return n > 0 && MsgConnRecv(client.conn, data, (unsigned)n, &client);
    }
    // Client i sends id with 32-bit fields (a name request: the name instead).
    void Send(unsigned i, uint32_t id, std::vector<uint32_t> fields, const std::u16string& name = u"") {
        std::string record((const char*)&id, 4);
        if (id == PARTY_CLI_INVITE_NAME) {
            std::u16string room = name;
            room.resize(PARTY_NAME_CHARS, u'\0');
            record.append((const char*)room.data(), 2 * room.size());
        }
        for (uint32_t field : fields) record.append((const char*)&field, 4);
        MsgConnSendStruct(s_partyClients[i].conn, (unsigned)record.size(), record.data());
        MsgConnFlush(s_partyClients[i].conn);
    }
    // The next count messages client i hears (what it heard before taken away); empty on a timeout.
    std::vector<std::string> Next(unsigned i, size_t count) {
        PartyPeerClient& client = s_partyClients[i];
        while (client.heard.size() < count)
            if (!Read(i)) return {};
        std::vector<std::string> next(client.heard.begin(), client.heard.begin() + count);
        client.heard.erase(client.heard.begin(), client.heard.begin() + count);
        return next;
    }
    // Both players joined: Ann leads party 1, Bo party 2, both known to both.
    void JoinBoth() {
        ASSERT_TRUE(PeerGameSetPartyPlayer(m_peer, u"Ann", ANN));
        ASSERT_EQ(Next(0, 4), (std::vector<std::string>{"466 1", "459 1 1 0", "467 1", "434 1 1"}));
        ASSERT_TRUE(PeerGameSetPartyPlayer(m_peer, u"Bo Second", BO));
        ASSERT_EQ(Next(1, 7), (std::vector<std::string>{"466 1", "459 1 1 0", "467 1", "466 2", "459 2 2 0",
                                                        "467 2", "434 2 1"}));
        ASSERT_EQ(Next(0, 3), (std::vector<std::string>{"466 2", "459 2 2 0", "467 2"}));
    }
    // Ann invites Bo by name, Bo accepts: Bo's party merges into Ann's, with Bo's hero of agent boHero (hero
    // 6) when it is not 0.
    void Merge(uint32_t boHero = 0) {
        Send(0, PARTY_CLI_INVITE_NAME, {}, u"Bo Second");
        ASSERT_EQ(Next(0, 1), std::vector<std::string>{"452 2"});
        ASSERT_EQ(Next(1, 1), std::vector<std::string>{"453 1"});
        Send(1, PARTY_CLI_ACCEPT_INVITE, {1});
        std::vector<std::string> ann = {"457 2", "459 1 2 0", "464 2 2"};
        std::vector<std::string> bo = {"455 1", "459 1 2 0", "434 1 0", "464 2 2"};
        if (boHero) {
            const std::string agent = std::to_string(boHero);
            ann.insert(ann.begin() + 2, {"450 1 2 " + agent + " 6 0", "451 2 2 " + agent});
            bo.insert(bo.begin() + 2, "450 1 2 " + agent + " 6 0");
            bo.insert(bo.begin() + 4, "451 2 2 " + agent);
        }
        ASSERT_EQ(Next(0, ann.size()), ann);
        ASSERT_EQ(Next(1, bo.size()), bo);
    }

    PeerKeyMaterial m_material;
    PeerGame* m_peer = nullptr;
    PeerListener* m_listener = nullptr;
};

TEST_F(PyCliPeerPartyTest, InvitationsEndOnADeclineAndMergeOnAnAcceptance) {
    ASSERT_NO_FATAL_FAILURE(JoinBoth());
    EXPECT_FALSE(PeerGameSetPartyPlayer(m_peer, u"Ann", 7)); // plays already
    EXPECT_FALSE(PeerGameSetPartyPlayer(m_peer, u"Nobody", 8));

    // By player: both parties hear of it; a second invitation, one back and one to the own party are
    // answered with nothing, so the next thing each hears is the decline's end.
    Send(0, PARTY_CLI_INVITE_PLAYER, {BO});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"452 2"});
    EXPECT_EQ(Next(1, 1), std::vector<std::string>{"453 1"});
    Send(0, PARTY_CLI_INVITE_NAME, {}, u"Bo Second");
    Send(0, PARTY_CLI_INVITE_PLAYER, {ANN});
    Send(0, PARTY_CLI_INVITE_NAME, {}, u"Nobody");
    // Why the mode: what Ann hears of it shows that the peer took her requests before Bo's come.
    Send(0, PARTY_CLI_SET_MODE, {0});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"446 0"});
    Send(1, PARTY_CLI_INVITE_PLAYER, {ANN});
    Send(1, PARTY_CLI_DECLINE_INVITE, {1});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"454 2"});
    EXPECT_EQ(Next(1, 1), std::vector<std::string>{"456 1"});

    // By name, accepted: Bo joins Ann's party and is told it is his, his old party emptied.
    ASSERT_NO_FATAL_FAILURE(Merge());
    // A non-leader's mode and removal go nowhere; the ready option and the leader's mode reach both.
    Send(1, PARTY_CLI_SET_MODE, {1});
    Send(1, PARTY_CLI_KICK_PLAYER, {ANN});
    Send(1, PARTY_CLI_PLAYER_OPTION, {1});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"465 1 2 1"});
    EXPECT_EQ(Next(1, 1), std::vector<std::string>{"465 1 2 1"});
    Send(0, PARTY_CLI_SET_MODE, {1});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"446 1"});
    EXPECT_EQ(Next(1, 1), std::vector<std::string>{"446 1"});

    // Ann removes Bo: he leads a party of his own again, still ready.
    Send(0, PARTY_CLI_KICK_PLAYER, {BO});
    const std::vector<std::string> removed = {"464 1 2", "466 3", "459 3 2 2", "467 3"};
    EXPECT_EQ(Next(0, 4), removed);
    std::vector<std::string> told = removed;
    told.push_back("434 3 1");
    EXPECT_EQ(Next(1, 5), told);
}

TEST_F(PyCliPeerPartyTest, HeroesAndHenchmenGoWithTheirPartyAndALeaverLeadsHisOwn) {
    ASSERT_NO_FATAL_FAILURE(JoinBoth());
    PeerGameSetPartyHenchman(m_peer, 900, u"Scout of the long name");
    const uint32_t annHero = CPeerParties::HeroAgent(ANN, 5), boHero = CPeerParties::HeroAgent(BO, 6);
    const std::string annHeroAdded = "450 1 1 " + std::to_string(annHero) + " 5 0";

    // Ann's hero and henchman join her party; Bo may not bring the henchman Ann has, nor one never set.
    Send(0, CHAR_CLI_HERO_ADD, {5});
    Send(0, CHAR_CLI_HERO_ADD, {5}); // once
    Send(0, PARTY_CLI_INVITE_AGENT, {900});
    const std::vector<std::string> added = {annHeroAdded, "447 1 900 Scout of the long n 0 0"};
    EXPECT_EQ(Next(0, 2), added);
    EXPECT_EQ(Next(1, 2), added);
    Send(1, PARTY_CLI_INVITE_AGENT, {900});
    Send(1, PARTY_CLI_INVITE_AGENT, {901});
    Send(1, CHAR_CLI_HERO_ADD, {6});
    const std::vector<std::string> boAdded = {"450 2 2 " + std::to_string(boHero) + " 6 0"};
    EXPECT_EQ(Next(0, 1), boAdded);
    EXPECT_EQ(Next(1, 1), boAdded);

    // Bo joins with his hero; Ann leaves: her hero goes with her into a party of her own, Bo leads the old.
    ASSERT_NO_FATAL_FAILURE(Merge(boHero));
    Send(0, PARTY_CLI_LEAVE, {});
    const std::string annHeroGone = "451 1 1 " + std::to_string(annHero);
    const std::vector<std::string> left = {
        annHeroGone, "464 1 1", "466 3", "459 3 1 0", "450 3 1 " + std::to_string(annHero) + " 5 0", "467 3"};
    std::vector<std::string> annHears = left;
    annHears.push_back("434 3 1");
    EXPECT_EQ(Next(0, 7), annHears);
    std::vector<std::string> boHears = left;
    boHears.insert(boHears.begin() + 2, "458 1");
    EXPECT_EQ(Next(1, 7), boHears);

    // Bo, leading now, takes the henchman and his hero out; Ann's hero leaves by its own request.
    Send(1, PARTY_CLI_KICK_AGENT, {900});
    Send(1, PARTY_CLI_KICK_AGENT, {boHero});
    const std::vector<std::string> gone = {"448 1 900", "451 1 2 " + std::to_string(boHero)};
    EXPECT_EQ(Next(1, 2), gone);
    EXPECT_EQ(Next(0, 2), gone);
    Send(0, CHAR_CLI_HERO_KICK, {5});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"451 3 1 " + std::to_string(annHero)});
    EXPECT_EQ(Next(1, 1), std::vector<std::string>{"451 3 1 " + std::to_string(annHero)});

    // Bo's connection goes: Ann hears him leave his party.
    MsgConnDestroy(s_partyClients[1].conn, false, 0);
    s_partyClients[1].conn = nullptr;
    close(s_partyClients[1].fd);
    s_partyClients[1].fd = -1;
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"464 1 2"});
}

} // namespace
