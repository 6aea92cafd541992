// TradeCliPeerRelayTest.cpp: the game peer's trades between two clients of two accounts over loopback: a trade
// request on the other's character opens a session at both, each side's items and gold reach the other, an
// offer above the account's gold or of an item the account does not carry whole is refused, and once both
// accepted the gold and the items move at the peer and at both clients and the session ends; a cancel or a
// client that goes ends the other's session; what a vendor's answers give or take moves with the account's
// goods, and an answer told who asks serves each client apart. Both clients are bare connections with tables
// of the test's own.
#include "Vq/Char/CharMsg.h"
#include "Engine/Agent/AgMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Trade/Cli/TradeCliMsg.h"

#include "Base/Os/Win32/Exe/Exe.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Peers/PeerGame.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerVendorScript.h"
#include "Vq/Const/ConstItem.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <array>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <tuple>
#include <vector>

namespace {

// Why so long: the peer answers on I/O workers, which a loaded machine can starve for seconds.
constexpr int TRADE_PEER_WAIT_MS = 20000;
constexpr uint32_t ANN = 1, BO = 2, ANN_AGENT = 11, BO_AGENT = 12, INVENTORY = 1, ANN_GOLD = 500, BO_GOLD = 300;
// Ann carries a sword and a stack of ten in bag 10 and receives into bag 14; Bo carries one item in bag 20,
// which also receives; each receiving bag has two slots.
constexpr uint32_t ANN_SWORD = 126, ANN_STACK = 141, BO_ITEM = 201, ANN_BAG = 10, ANN_RECEIVE_BAG = 14, BO_BAG = 20;

PeerTradeItem TradePeerItem(uint32_t item, uint32_t quantity, uint32_t bag, uint32_t slot) {
    return {item, quantity, PeerItemRecordStep(item, PEER_ITEM_MODEL_BASE + item, 11, ITEM_COLOR_DEFAULT).record, bag,
            slot};
}

struct TradePeerClient {
    int fd = -1;
    MsgConn* conn = nullptr;
    std::vector<std::string> heard; // each message as "id field field ..."
};
TradePeerClient s_tradeClients[2];

NtSocket* TradePeerSocket(unsigned i) {
    return (NtSocket*)&s_tradeClients[i].fd;
}

bool TradePeerBridge(NtSocket* socket, const void* data, unsigned bytes) {
    for (unsigned i = 0; i < 2; ++i) {
        if (socket != TradePeerSocket(i)) continue;
        const char* at = (const char*)data;
        while (bytes) {
            const ssize_t n = write(s_tradeClients[i].fd, at, bytes);
            if (n <= 0) return false;
            at += n;
            bytes -= (unsigned)n;
        }
        return true;
    }
    return IoSocketSend(socket, data, bytes);
}

// A trade, gold or agent's leaving message as its id and its 32-bit fields.
template <const uint32_t* CMDS, unsigned COUNT> int TradePeerHeard(const void* msg, void* param) {
    std::string line;
    for (unsigned i = 0; i < COUNT; ++i) {
        uint32_t value;
        memcpy(&value, (const uint8_t*)msg + 4 * i, 4);
        line += (i ? " " : "") + std::to_string(value);
    }
    ((TradePeerClient*)param)->heard.push_back(line);
    return 1;
}
#define TRADE_PEER_ROW(cmds) {cmds, sizeof(cmds) / sizeof(*cmds), TradePeerHeard<cmds, sizeof(cmds) / sizeof(*cmds)>}
const MsgRecvDesc s_tradePeerRecv[] = {
    TRADE_PEER_ROW(TRADE_SRV_OPEN_CMDS),           TRADE_PEER_ROW(TRADE_SRV_RESULT_CMDS),
    TRADE_PEER_ROW(TRADE_SRV_STATUS_CMDS),         TRADE_PEER_ROW(TRADE_SRV_PARTNER_GOLD_CMDS),
    TRADE_PEER_ROW(TRADE_SRV_PARTNER_ITEM_CMDS),   TRADE_PEER_ROW(TRADE_SRV_OPENED_CMDS),
    TRADE_PEER_ROW(TRADE_SRV_MSG_6_CMDS),          TRADE_PEER_ROW(TRADE_SRV_PARTNER_CHANGED_CMDS),
    TRADE_PEER_ROW(TRADE_SRV_PARTNER_CLEAR_CMDS),  TRADE_PEER_ROW(TRADE_SRV_CANCELLED_CMDS),
    TRADE_PEER_ROW(ITEM_SRV_GOLD_CMDS),            TRADE_PEER_ROW(ITEM_SRV_GOLD_TAKEN_CMDS),
    TRADE_PEER_ROW(AG_CMDS_AGENT_DESTROY),
    TRADE_PEER_ROW(ITEM_SRV_TAKE_OUT_CMDS),        TRADE_PEER_ROW(ITEM_SRV_REMOVE_CMDS),
    TRADE_PEER_ROW(ITEM_SRV_PUT_CMDS),             TRADE_PEER_ROW(CHAR_SRV_DIALOG_CLOSE_CMDS),
    TRADE_PEER_ROW(CHAR_SRV_DIALOG_NOTICE_CMDS),
    // An item's description as its id and the item's id.
    {ITEM_SRV_GENERAL_DETAILS_CMDS, sizeof(ITEM_SRV_GENERAL_DETAILS_CMDS) / sizeof(*ITEM_SRV_GENERAL_DETAILS_CMDS),
     TradePeerHeard<ITEM_SRV_GENERAL_DETAILS_CMDS, 2>},
};
#undef TRADE_PEER_ROW
const MsgSendDesc s_tradeRequestSend[] = {
    {CHAR_CLI_TRADE_REQUEST_CMDS, 2},
    {CHAR_CLI_TRANSACT_CMDS, sizeof(CHAR_CLI_TRANSACT_CMDS) / sizeof(*CHAR_CLI_TRANSACT_CMDS)}};

PeerAuthAccount TradePeerAccount(uint8_t key, uint8_t id, const char16_t* name) {
    PeerAuthAccount account = {};
    memset(account.sessionKey, key, 16);
    PeerAuthCharacter character = {name, {}, 0, {}};
    memset(character.id, id, 16);
    account.characters.push_back(character);
    return account;
}

class TradeCliPeerRelayTest : public testing::Test {
protected:
    void SetUp() override {
        PeerKeyMaterialMake(&m_material);
        PeerKeyMaterialInstall(&m_material);
        MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, TRADE_CLI_MSGS, TRADE_CLI_MSG_COUNT, s_tradePeerRecv,
                           sizeof(s_tradePeerRecv) / sizeof(*s_tradePeerRecv));
        MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, s_tradeRequestSend,
                           sizeof(s_tradeRequestSend) / sizeof(*s_tradeRequestSend), nullptr, 0);
        const PeerAuthAccount ann = TradePeerAccount(0x41, 0xA1, u"Ann"), bo = TradePeerAccount(0x42, 0xB1, u"Bo");
        const PeerGameOptions options = {};
        m_peer = PeerGameCreate(&m_material, &ann, &options);
        PeerGameAddAccount(m_peer, &bo);
        const PeerEntry entry = PeerGameEntry(m_peer);
        m_listener = PeerListenerCreateEntry(&entry);
        MsgTestSetSocketSend(TradePeerBridge);
        ASSERT_TRUE(Connect(0, 0x41, 0xA1));
        ASSERT_TRUE(Connect(1, 0x42, 0xB1));
        ASSERT_TRUE(PeerGameEnterMap(m_peer, u"Ann", ANN_AGENT, {}));
        ASSERT_TRUE(PeerGameEnterMap(m_peer, u"Bo", BO_AGENT, {}));
        const PeerTradeGoods annGoods = {
            ANN_GOLD, {TradePeerItem(ANN_SWORD, 1, ANN_BAG, 5), TradePeerItem(ANN_STACK, 10, ANN_BAG, 6)}, ANN_RECEIVE_BAG, 2};
        const PeerTradeGoods boGoods = {BO_GOLD, {TradePeerItem(BO_ITEM, 1, BO_BAG, 0)}, BO_BAG, 2};
        ASSERT_TRUE(PeerGameSetTrader(m_peer, u"Ann", ANN, INVENTORY, annGoods));
        ASSERT_TRUE(PeerGameSetTrader(m_peer, u"Bo", BO, INVENTORY, boGoods));
    }
    void TearDown() override {
        for (TradePeerClient& client : s_tradeClients) {
            if (client.conn) MsgConnDestroy(client.conn, false, 0);
            if (client.fd >= 0) close(client.fd);
            client = TradePeerClient();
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
        TradePeerClient& client = s_tradeClients[i];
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
        client.conn = MsgConnCreate(TradePeerSocket(i), MSG_CHANNEL_GAME, nullptr, blobBytes, blob, 0, nullptr);
        if (!client.conn) return false;
        while (MsgConnGetMode(client.conn) != MSGCONN_MODE_ENCRYPTED)
            if (!Read(i)) return false;
        return true;
    }
    bool Read(unsigned i) {
        TradePeerClient& client = s_tradeClients[i];
        pollfd wait = {client.fd, POLLIN, 0};
        if (poll(&wait, 1, TRADE_PEER_WAIT_MS) != 1) return false;
        char data[4096];
        const ssize_t n = read(client.fd, data, sizeof(data));
        return n > 0 && MsgConnRecv(client.conn, data, (unsigned)n, &client);
    }
    // Client i sends id with 32-bit fields (bytes where the description has them).
    void Send(unsigned i, uint32_t id, std::vector<uint32_t> fields) {
        std::string record((const char*)&id, 4);
        for (uint32_t field : fields) record.append((const char*)&field, 4);
        MsgConnSendStruct(s_tradeClients[i].conn, (unsigned)record.size(), record.data());
        MsgConnFlush(s_tradeClients[i].conn);
    }
    // The next count messages client i hears; empty on a timeout.
    std::vector<std::string> Next(unsigned i, size_t count) {
        TradePeerClient& client = s_tradeClients[i];
        while (client.heard.size() < count)
            if (!Read(i)) return {};
        std::vector<std::string> next(client.heard.begin(), client.heard.begin() + count);
        client.heard.erase(client.heard.begin(), client.heard.begin() + count);
        return next;
    }
    // Ann asks Bo for a trade: Ann's session opens without a prompt naming Bo, Bo's with one naming Ann.
    void Open() {
        Send(0, CHAR_CLI_TRADE_REQUEST, {BO_AGENT});
        ASSERT_EQ(Next(0, 1), std::vector<std::string>{"5 2"});
        ASSERT_EQ(Next(1, 1), std::vector<std::string>{"0 1"});
    }

    PeerKeyMaterial m_material = {};
    PeerGame* m_peer = nullptr;
    PeerListener* m_listener = nullptr;
};

TEST_F(TradeCliPeerRelayTest, BothAcceptedOffersMoveTheGoldAndTheItemsAtThePeerAndAtBothClientsAndEndTheSession) {
    Open();
    Send(0, TRADE_CLI_ADD_ITEM, {ANN_SWORD, 1});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"1 0"});
    EXPECT_EQ(Next(1, 1), std::vector<std::string>{"4 126 1"});
    Send(1, TRADE_CLI_ADD_ITEM, {BO_ITEM, 1});
    EXPECT_EQ(Next(1, 1), std::vector<std::string>{"1 0"});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"4 201 1"});
    Send(0, TRADE_CLI_SUBMIT, {200});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"1 0"});
    EXPECT_EQ(Next(1, 1), std::vector<std::string>{"3 200"});
    Send(1, TRADE_CLI_SUBMIT, {50});
    EXPECT_EQ(Next(1, 1), std::vector<std::string>{"1 0"});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"3 50"});
    Send(0, TRADE_CLI_ACCEPT, {});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"1 0"});
    EXPECT_EQ(PeerGameTraderGold(m_peer, u"Ann"), ANN_GOLD); // nothing moves on one acceptance
    Send(1, TRADE_CLI_ACCEPT, {});
    // Each side: the gold, the session's end, its own item taken out and gone, the other's described and put
    // into its receiving bag's lowest free slot (Bo's sword where its own item lay).
    // The clients add 320's amount to their gold and take 335's from it: each is told its difference.
    EXPECT_EQ(Next(1, 7), (std::vector<std::string>{"1 0", "320 1 150", "9", "333 1 201", "349 0 201", "353 126",
                                                    "318 1 126 20 0"}));
    EXPECT_EQ(Next(0, 6),
              (std::vector<std::string>{"335 1 150", "9", "353 201", "318 1 201 14 0", "333 1 126", "349 0 126"}));
    EXPECT_EQ(PeerGameTraderGold(m_peer, u"Ann"), ANN_GOLD - 200 + 50);
    EXPECT_EQ(PeerGameTraderGold(m_peer, u"Bo"), BO_GOLD - 50 + 200);
    EXPECT_EQ(PeerGameTraderItems(m_peer, u"Ann"), (std::vector<uint32_t>{ANN_STACK, BO_ITEM}));
    EXPECT_EQ(PeerGameTraderItems(m_peer, u"Bo"), std::vector<uint32_t>{ANN_SWORD});
    // The session ended: a new request opens another, and the sword can go back.
    Open();
    Send(1, TRADE_CLI_ADD_ITEM, {ANN_SWORD, 1});
    EXPECT_EQ(Next(1, 1), std::vector<std::string>{"1 0"});
}

// Requests the session's state does not allow are refused, and nothing reaches the partner.
TEST_F(TradeCliPeerRelayTest, AnOfferAboveTheGoldOrOfAnItemNotCarriedWholeOrAnAcceptWithoutRoomIsRefused) {
    Open();
    Send(1, TRADE_CLI_SUBMIT, {BO_GOLD + 1});
    EXPECT_EQ(Next(1, 1), std::vector<std::string>{"1 1"});
    Send(0, TRADE_CLI_SUBMIT, {ANN_GOLD});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"1 0"});
    EXPECT_EQ(Next(1, 1), std::vector<std::string>{"3 500"});
    Send(0, TRADE_CLI_ACCEPT, {});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"1 1"});
    // Withdrawing the offer empties it at the partner.
    Send(0, TRADE_CLI_MODIFY, {});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"1 0"});
    EXPECT_EQ(Next(1, 1), std::vector<std::string>{"7"});
    // Only items the account carries, whole and each once.
    struct Offer {
        uint32_t item, quantity;
        const char* answer;
    };
    for (const Offer& offer : {Offer{999, 1, "1 1"}, Offer{ANN_STACK, 3, "1 1"}, Offer{ANN_STACK, 10, "1 0"},
                               Offer{ANN_STACK, 10, "1 1"}, Offer{ANN_SWORD, 1, "1 0"}}) {
        Send(0, TRADE_CLI_ADD_ITEM, {offer.item, offer.quantity});
        EXPECT_EQ(Next(0, 1), std::vector<std::string>{offer.answer}) << offer.item << " x" << offer.quantity;
    }
    EXPECT_EQ(Next(1, 2), (std::vector<std::string>{"4 141 10", "4 126 1"}));
    // Bo's bag has one free slot for the two items: no acceptance.
    Send(0, TRADE_CLI_SUBMIT, {0});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"1 0"});
    EXPECT_EQ(Next(1, 1), std::vector<std::string>{"3 0"});
    Send(1, TRADE_CLI_SUBMIT, {0});
    EXPECT_EQ(Next(1, 1), std::vector<std::string>{"1 0"});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"3 0"});
    Send(1, TRADE_CLI_ACCEPT, {});
    EXPECT_EQ(Next(1, 1), std::vector<std::string>{"1 1"});
    EXPECT_TRUE(s_tradeClients[1].heard.empty() && s_tradeClients[0].heard.empty());
    EXPECT_EQ(PeerGameTraderGold(m_peer, u"Ann"), ANN_GOLD);
    EXPECT_EQ(PeerGameTraderItems(m_peer, u"Bo"), std::vector<uint32_t>{BO_ITEM});
}

// A vendor's purchase and sale change what the account carries into a trade: the bought stack can be traded on,
// the sold one no more, and the gold offered is held to what is left.
TEST_F(TradeCliPeerRelayTest, WhatAVendorSellsOrBuysMovesTheGoodsATradeMoves) {
    std::vector<PeerGameStep> played = PeerItemScriptAll();
    for (PeerGameStep& step : PeerVendorVisitScript({})) played.push_back(std::move(step));
    PeerVendorAnswersInstall(m_peer, played);
    // 77 {service, gold given, items given (count, 16 words), gold received, items received (count, 16 words)}.
    const auto transact = [](uint32_t service, uint32_t goldGiven, uint32_t given, uint32_t goldReceived,
                             uint32_t received) {
        std::vector<uint32_t> fields = {service, goldGiven, given ? 1u : 0u, given};
        fields.resize(19);
        fields.push_back(goldReceived);
        fields.push_back(received ? 1u : 0u);
        fields.push_back(received);
        fields.resize(37);
        return fields;
    };
    // The weapon and one of the plain offer bought (twice their value), the plain one sold again (its value).
    constexpr uint32_t WEAPON = PEER_VENDOR_NEW_FIRST, PLAIN = PEER_VENDOR_NEW_FIRST + 1;
    constexpr uint32_t WEAPON_PRICE = 2 * PEER_VENDOR_WEAPON_VALUE, PLAIN_PRICE = 2 * PEER_VENDOR_OFFER_VALUE;
    constexpr uint32_t LEFT = ANN_GOLD - WEAPON_PRICE - PLAIN_PRICE + PEER_VENDOR_OFFER_VALUE;
    for (const auto& [offer, price, item] : {std::tuple{PEER_VENDOR_OFFER_WEAPON, WEAPON_PRICE, WEAPON},
                                             std::tuple{PEER_VENDOR_OFFER_PLAIN, PLAIN_PRICE, PLAIN}}) {
        Send(0, CHAR_CLI_TRANSACT, transact(1, price, 0, 0, offer));
        const std::vector<std::string> bought = Next(0, 4);
        ASSERT_EQ(bought.size(), 4u) << offer;
        EXPECT_EQ(bought[0], "335 1 " + std::to_string(price));
        EXPECT_EQ(bought[1], "353 " + std::to_string(item));
        EXPECT_EQ(bought[3], "204 1");
    }
    Send(0, CHAR_CLI_TRANSACT, transact(11, 0, PLAIN, PEER_VENDOR_OFFER_VALUE, 0));
    EXPECT_EQ(Next(0, 3), (std::vector<std::string>{"349 0 702", "320 1 10", "204 11"}));
    EXPECT_EQ(PeerGameTraderGold(m_peer, u"Ann"), LEFT);
    EXPECT_EQ(PeerGameTraderItems(m_peer, u"Ann"), (std::vector<uint32_t>{ANN_SWORD, ANN_STACK, WEAPON}));

    Open();
    Send(0, TRADE_CLI_ADD_ITEM, {PLAIN, 1});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"1 1"}) << "the sold stack";
    Send(0, TRADE_CLI_ADD_ITEM, {WEAPON, 1});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"1 0"}) << "the bought one";
    Send(0, TRADE_CLI_SUBMIT, {LEFT + 1});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"1 1"}) << "more gold than is left";
    Send(0, TRADE_CLI_SUBMIT, {LEFT});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"1 0"});
    Send(1, TRADE_CLI_SUBMIT, {0});
    EXPECT_EQ(Next(1, 3), (std::vector<std::string>{"4 701 1", "3 " + std::to_string(LEFT), "1 0"}));
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"3 0"});
    Send(0, TRADE_CLI_ACCEPT, {});
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"1 0"});
    Send(1, TRADE_CLI_ACCEPT, {});
    EXPECT_EQ(Next(1, 5),
              (std::vector<std::string>{"1 0", "320 1 " + std::to_string(LEFT), "9", "353 701", "318 1 701 20 1"}));
    EXPECT_EQ(Next(0, 4), (std::vector<std::string>{"335 1 " + std::to_string(LEFT), "9", "333 1 701", "349 0 701"}));
    EXPECT_EQ(PeerGameTraderItems(m_peer, u"Bo"), (std::vector<uint32_t>{BO_ITEM, WEAPON}));
    EXPECT_EQ(PeerGameTraderGold(m_peer, u"Ann"), 0u);
}

// An answer told who asks serves each client apart: here Ann is answered and Bo is not.
TEST_F(TradeCliPeerRelayTest, AnAnswerToldWhoAsksServesOnlyTheClientItChooses) {
    PeerGameSetCharResponder(m_peer, CHAR_CLI_TRANSACT, [](const std::u16string& character, const std::string&) {
        return character == u"Ann" ? std::vector<PeerGameStep>{PeerCharRecord(CHAR_SRV_DIALOG_CLOSE).Word(1).Step(0)}
                                   : std::vector<PeerGameStep>{};
    });
    std::vector<uint32_t> fields(37);
    Send(1, CHAR_CLI_TRANSACT, fields);
    Send(0, CHAR_CLI_TRANSACT, fields);
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"204 1"});
    // Bo's request came first; once Ann is answered, Bo has heard nothing.
    Open();
    EXPECT_TRUE(s_tradeClients[1].heard.empty());
}

TEST_F(TradeCliPeerRelayTest, ACancelOrAClientThatGoesEndsTheSessionAtTheOther) {
    Open();
    Send(1, TRADE_CLI_CANCEL, {});
    EXPECT_EQ(Next(1, 2), (std::vector<std::string>{"1 0", "9"}));
    EXPECT_EQ(Next(0, 1), std::vector<std::string>{"9"});
    Open();
    MsgConnDestroy(s_tradeClients[1].conn, false, 0);
    s_tradeClients[1].conn = nullptr;
    close(s_tradeClients[1].fd);
    s_tradeClients[1].fd = -1;
    // The session ends before the character leaves the map.
    EXPECT_EQ(Next(0, 2), (std::vector<std::string>{"9", "33 12"}));
}

} // namespace
