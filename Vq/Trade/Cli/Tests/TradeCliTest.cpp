// TradeCliTest.cpp: the trade client in a client context with the frame toolkit, its state in slot 22, and
// the trade messages over an in-memory connection pair to a server end that decodes what the client sends:
// the requests' gates, each result code by pending request, the partner's side, the session's ends and the
// server data the client drops.
#include "Vq/Trade/Cli/TradeCli.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Net/Msg/Tests/MsgModulePair.h"
#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Net/Msg/Tests/MsgTestWire.h"
#include "Vq/AgentView/Tests/AvTestContext.h"
#include "Vq/Trade/Cli/TradeCliLocal.h"
#include "Vq/Trade/Cli/TradeCliMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Offer entries compared and printed in the expectations (found by argument lookup, so at global scope).
inline bool operator==(const TradeOfferEntry& a, const TradeOfferEntry& b) {
    return a.item == b.item && a.quantity == b.quantity;
}
inline void PrintTo(const TradeOfferEntry& e, std::ostream* out) {
    *out << "{" << e.item << ", " << e.quantity << "}";
}

namespace {

// A message either way: its id and its words after the id (a UI message's record words).
struct TradeTestMsg {
    uint32_t id;
    std::vector<uint32_t> words;
    bool operator==(const TradeTestMsg&) const = default;
};
[[maybe_unused]] void PrintTo(const TradeTestMsg& msg, std::ostream* out) {
    char id[16];
    snprintf(id, sizeof(id), "0x%X", (unsigned)msg.id);
    *out << id << " {";
    for (size_t i = 0; i < msg.words.size(); ++i) *out << (i ? ", " : "") << msg.words[i];
    *out << "}";
}

// The trade UI messages and the words of their records.
const std::map<uint32_t, unsigned> s_tradeTestUiWords = {
    {UI_MSG_TRADE_ITEM_OFFERED, 1}, {UI_MSG_TRADE_ITEM_WITHDRAWN, 1},  {UI_MSG_TRADE_ENDED, 0},
    {UI_MSG_TRADE_PARTNER_GOLD, 0}, {UI_MSG_TRADE_CANCELLED, 0},       {UI_MSG_TRADE_OPENED, 2},
    {UI_MSG_TRADE_166, 0},          {UI_MSG_TRADE_PARTNER_CLEARED, 0}, {UI_MSG_TRADE_168, 0},
    {UI_MSG_TRADE_OFFER_COUNT, 1},  {UI_MSG_TRADE_REFUSED, 0},         {UI_MSG_TRADE_DONE, 0},
};
std::vector<TradeTestMsg> s_tradeTestUi;
int32_t TradeTestListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
    const unsigned words = s_tradeTestUiWords.at(hdr->msgId);
    TradeTestMsg record = {hdr->msgId, {}};
    if (words) record.words.assign((const uint32_t*)msg, (const uint32_t*)msg + words);
    s_tradeTestUi.push_back(record);
    return 0;
}

std::vector<TradeTestMsg> s_tradeTestSent;
int TradeTestKeep(const void* msg, void*) {
    const uint32_t id = *(const uint32_t*)msg;
    const MsgSendDesc& desc = TRADE_CLI_MSGS[id];
    s_tradeTestSent.push_back(
        {id, std::vector<uint32_t>((const uint32_t*)msg + 1, (const uint32_t*)msg + desc.count)});
    return 1;
}

std::vector<std::string> s_tradeTestErrors;
unsigned TradeTestLog(unsigned severity, const wchar* text) {
    if (severity != LOG_ERROR) return 0;
    std::string line;
    for (; *text; ++text) line += (char)*text;
    s_tradeTestErrors.push_back(line);
    return 0;
}

TradeTestMsg Ui(uint32_t id, std::vector<uint32_t> words = {}) {
    return {id, std::move(words)};
}

class TradeCliTest : public ::testing::Test, protected CMsgModulePair {
protected:
    void SetUp() override {
        std::vector<unsigned> ids;
        for (const auto& [id, words] : s_tradeTestUiWords) ids.push_back(id);
        ASSERT_NO_FATAL_FAILURE(m_event.Open(TradeTestListener, ids));
        m_context = TradeCliGetContext();
        ASSERT_NE(m_context, nullptr);
        s_tradeTestUi.clear();
        s_tradeTestSent.clear();
        s_tradeTestErrors.clear();
        LogAddHandler(TradeTestLog);
        ASSERT_NO_FATAL_FAILURE(
            PairOpen({TRADE_CLI_MSGS, TRADE_CLI_MSG_COUNT, TRADE_SRV_RECV, TRADE_SRV_RECV_COUNT,
                      TRADE_SRV_MSGS, TRADE_SRV_MSG_COUNT, TradeTestKeep, TradeCliMsgTestSetConn}));
    }
    void TearDown() override {
        PairClose();
        LogRemoveHandler(TradeTestLog);
        m_event.Close();
    }

    // A server message decoded by the client's handlers; every one must answer 1.
    void ServerSends(const MsgTestWire& wire) { EXPECT_EQ(ServerWrite(wire), 1); }
    void Result(uint32_t code) { ServerSends(MsgTestWire(TRADE_SRV_RESULT).U8(code)); }
    // What the client sent since the last call, as the server end decoded it.
    std::vector<TradeTestMsg> Sent() {
        FlushToServer();
        std::vector<TradeTestMsg> sent;
        sent.swap(s_tradeTestSent);
        return sent;
    }
    // The UI messages since the last call.
    static std::vector<TradeTestMsg> Posted() {
        std::vector<TradeTestMsg> posted;
        posted.swap(s_tradeTestUi);
        return posted;
    }
    // A session opened by server message 5, with nothing sent or posted left over.
    void Open() {
        ServerSends(MsgTestWire(TRADE_SRV_OPENED).U32(77));
        Posted();
    }
    // Items in the player offer, each added and confirmed.
    void Offer(std::initializer_list<TradeOfferEntry> entries) {
        for (const TradeOfferEntry& e : entries) {
            ASSERT_TRUE(TradeCliAddItem(e.item, e.quantity));
            Result(0);
        }
        Sent();
        Posted();
    }
    static std::vector<TradeOfferEntry> PlayerEntries() {
        unsigned count;
        const TradeOfferEntry* entries;
        TradeCliGetPlayerOffer(nullptr, &count, &entries);
        return std::vector<TradeOfferEntry>(entries, entries + count);
    }
    static std::vector<TradeOfferEntry> PartnerEntries() {
        unsigned count;
        const TradeOfferEntry* entries;
        TradeCliGetPartnerOffer(nullptr, &count, &entries);
        return std::vector<TradeOfferEntry>(entries, entries + count);
    }
    unsigned Errors(const char* part) const {
        unsigned count = 0;
        for (const std::string& line : s_tradeTestErrors) count += line.find(part) != std::string::npos;
        return count;
    }

    TradeCliContext* m_context = nullptr;
    CAvTestContext m_event;
};

// ---- Opening

TEST_F(TradeCliTest, ASessionOpensWithMessageZeroOrFive) {
    ServerSends(MsgTestWire(TRADE_SRV_OPEN).U32(0xABCD));
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_ACTIVE);
    EXPECT_EQ(Sent(), (std::vector<TradeTestMsg>{{TRADE_CLI_ACK, {0xABCD}}})); // acknowledged at once
    EXPECT_EQ(Posted(), (std::vector<TradeTestMsg>{Ui(UI_MSG_TRADE_OPENED, {1, 0xABCD})}));
    TradeCliReset();
    ServerSends(MsgTestWire(TRADE_SRV_OPENED).U32(9));
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_ACTIVE);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Posted(), (std::vector<TradeTestMsg>{Ui(UI_MSG_TRADE_OPENED, {0, 9})}));
}

// ---- Requests and their gates

TEST_F(TradeCliTest, EachRequestSendsItsMessageAndOnlyOneIsPending) {
    Open();
    Offer({{40, 3}});
    struct RequestCase {
        const char* name;
        bool (*call)();
        TradeTestMsg sent;
        uint32_t pending;
    };
    const RequestCase cases[] = {
        {"cancel", [] { return TradeCliCancel(); }, {TRADE_CLI_CANCEL, {}}, TRADE_REQUEST_CANCEL},
        {"accept", [] { return TradeCliAccept(); }, {TRADE_CLI_ACCEPT, {}}, TRADE_REQUEST_ACCEPT},
        {"add",
         [] { return TradeCliAddItem(41, 255); },
         {TRADE_CLI_ADD_ITEM, {41, 255}},
         TRADE_REQUEST_ADD_ITEM},
        {"remove",
         [] { return TradeCliRemoveItem(40); },
         {TRADE_CLI_REMOVE_ITEM, {40, 3}},
         TRADE_REQUEST_REMOVE_ITEM},
        {"submit", [] { return TradeCliSubmitOffer(500); }, {TRADE_CLI_SUBMIT, {500}}, TRADE_REQUEST_SUBMIT},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.call());
        EXPECT_EQ(Sent(), std::vector<TradeTestMsg>{c.sent});
        EXPECT_EQ(m_context->pending, c.pending);
        EXPECT_TRUE(TradeCliIsBusy());
        // Nothing else goes while it is pending.
        EXPECT_FALSE(TradeCliAccept());
        EXPECT_FALSE(TradeCliCancel());
        EXPECT_FALSE(TradeCliAddItem(1, 1));
        EXPECT_TRUE(Sent().empty());
        m_context->pending = TRADE_REQUEST_NONE;
        m_context->flags = TRADE_FLAG_ACTIVE;
    }
}

TEST_F(TradeCliTest, RequestsWhoseConditionFailsSendNothing) {
    // Without a session, cancel answers true and sends nothing.
    EXPECT_TRUE(TradeCliCancel());
    EXPECT_FALSE(TradeCliIsBusy());
    Open();
    Offer({{40, 3}});
    EXPECT_FALSE(TradeCliRemoveItem(99)); // not in the offer
    EXPECT_FALSE(TradeCliUnaccept());     // not accepted
    EXPECT_FALSE(TradeCliModifyOffer());  // not submitted
    EXPECT_FALSE(TradeCliAddItem(41, 256));
    EXPECT_EQ(Errors("TradeCliAddItem"), 1u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(TradeCliIsBusy());
    // Submitting twice: the first set the flag at once, so the second fails even once the first is done.
    EXPECT_TRUE(TradeCliSubmitOffer(250));
    EXPECT_FALSE(TradeCliSubmitOffer(300));
    Result(0);
    EXPECT_FALSE(TradeCliSubmitOffer(300));
    EXPECT_EQ(Sent(), (std::vector<TradeTestMsg>{{TRADE_CLI_SUBMIT, {250}}}));
    // Submitted: modify may go.
    EXPECT_TRUE(TradeCliModifyOffer());
    EXPECT_EQ(Sent(), (std::vector<TradeTestMsg>{{TRADE_CLI_MODIFY, {}}}));
}

TEST_F(TradeCliTest, WithoutAGameConnectionARequestChangesNothing) {
    Open();
    TradeCliMsgTestSetConn(nullptr); // the test context has no game connection
    EXPECT_FALSE(TradeCliSubmitOffer(10));
    EXPECT_FALSE(TradeCliAccept());
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_ACTIVE);
    EXPECT_FALSE(TradeCliIsBusy());
    EXPECT_EQ(Errors("no game connection"), 1u);
}

// ---- Results

TEST_F(TradeCliTest, DoneAppliesThePendingRequest) {
    Open();
    // Add: the entry joins the offer.
    ASSERT_TRUE(TradeCliAddItem(40, 3));
    Result(0);
    EXPECT_EQ(PlayerEntries(), (std::vector<TradeOfferEntry>{{40, 3}}));
    EXPECT_EQ(Posted(),
              (std::vector<TradeTestMsg>{Ui(UI_MSG_TRADE_ITEM_OFFERED, {40}), Ui(UI_MSG_TRADE_DONE)}));
    EXPECT_EQ(m_context->arg1 | m_context->arg2, 0u);
    Offer({{41, 1}, {40, 3}});
    // Remove: the first equal entry goes, the later ones move up.
    ASSERT_TRUE(TradeCliRemoveItem(40));
    Result(0);
    EXPECT_EQ(PlayerEntries(), (std::vector<TradeOfferEntry>{{41, 1}, {40, 3}}));
    EXPECT_EQ(Posted(),
              (std::vector<TradeTestMsg>{Ui(UI_MSG_TRADE_ITEM_WITHDRAWN, {40}), Ui(UI_MSG_TRADE_DONE)}));
    // Submit: the offer's gold becomes the amount.
    ASSERT_TRUE(TradeCliSubmitOffer(1200));
    Result(0);
    uint32_t gold = 0;
    TradeCliGetPlayerOffer(&gold, nullptr, nullptr);
    EXPECT_EQ(gold, 1200u);
    // Accept, then unaccept: both the acceptance and the submission are withdrawn.
    ASSERT_TRUE(TradeCliAccept());
    Result(0);
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_ACTIVE | TRADE_FLAG_SUBMITTED | TRADE_FLAG_ACCEPTED);
    ASSERT_TRUE(TradeCliUnaccept());
    Result(0);
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_ACTIVE);
    // Modify withdraws the submission only.
    ASSERT_TRUE(TradeCliSubmitOffer(5));
    Result(0);
    ASSERT_TRUE(TradeCliModifyOffer());
    Result(0);
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_ACTIVE);
    EXPECT_FALSE(TradeCliIsBusy());
}

TEST_F(TradeCliTest, RefusedUndoesWhatTheRequestSetAtOnce) {
    Open();
    Offer({{40, 3}});
    // Add item, then refused: the offer is unchanged.
    ASSERT_TRUE(TradeCliAddItem(41, 2));
    Result(1);
    EXPECT_EQ(PlayerEntries(), (std::vector<TradeOfferEntry>{{40, 3}}));
    EXPECT_EQ(Posted(), (std::vector<TradeTestMsg>{Ui(UI_MSG_TRADE_REFUSED)}));
    EXPECT_EQ(m_context->arg1 | m_context->arg2, 0u);
    EXPECT_FALSE(TradeCliIsBusy());
    // Submit refused: no longer submitted, the gold as it was.
    ASSERT_TRUE(TradeCliSubmitOffer(700));
    Result(1);
    uint32_t gold = 1;
    TradeCliGetPlayerOffer(&gold, nullptr, nullptr);
    EXPECT_EQ(gold, 0u);
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_ACTIVE);
    // Accept refused: no longer accepted.
    ASSERT_TRUE(TradeCliAccept());
    Result(1);
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_ACTIVE);
    // Remove refused: the entry stays.
    ASSERT_TRUE(TradeCliRemoveItem(40));
    Result(1);
    EXPECT_EQ(PlayerEntries(), (std::vector<TradeOfferEntry>{{40, 3}}));
}

TEST_F(TradeCliTest, CodeThreeAndUnknownCodesKeepTheRequestPending) {
    Open();
    ASSERT_TRUE(TradeCliAddItem(40, 3));
    Result(3);
    EXPECT_EQ(Posted(), (std::vector<TradeTestMsg>{Ui(UI_MSG_TRADE_168)}));
    EXPECT_EQ(m_context->pending, TRADE_REQUEST_ADD_ITEM);
    Result(200);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(m_context->pending, TRADE_REQUEST_ADD_ITEM);
    EXPECT_EQ(m_context->arg1, 40u);
    Result(0);
    EXPECT_EQ(PlayerEntries(), (std::vector<TradeOfferEntry>{{40, 3}}));
}

TEST_F(TradeCliTest, AResultWithoutASessionIsIgnored) {
    ASSERT_TRUE(TradeCliAccept()); // nothing gates accept on a session
    Result(0);
    Result(2);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(m_context->pending, TRADE_REQUEST_ACCEPT);
    EXPECT_TRUE(TradeCliIsBusy());
}

// ---- The session's ends

TEST_F(TradeCliTest, CancelledAndEndedWithdrawEveryItemFirst) {
    struct EndCase {
        const char* name;
        MsgTestWire wire;
        uint32_t endMsg;
    };
    const EndCase cases[] = {
        {"message 9", MsgTestWire(TRADE_SRV_CANCELLED), UI_MSG_TRADE_CANCELLED},
        {"result code 2", MsgTestWire(TRADE_SRV_RESULT).U8(2), UI_MSG_TRADE_ENDED},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        Offer({{40, 3}, {41, 1}});
        ServerSends(MsgTestWire(TRADE_SRV_PARTNER_ITEM).U32(50).U8(2));
        ASSERT_TRUE(TradeCliSubmitOffer(10));
        ServerSends(c.wire);
        EXPECT_EQ(Posted(), (std::vector<TradeTestMsg>{Ui(UI_MSG_TRADE_ITEM_WITHDRAWN, {40}),
                                                       Ui(UI_MSG_TRADE_ITEM_WITHDRAWN, {41}), Ui(c.endMsg)}));
        EXPECT_EQ(TradeCliGetFlags(), 0u);
        EXPECT_FALSE(TradeCliIsBusy());
        EXPECT_TRUE(PlayerEntries().empty());
        EXPECT_TRUE(PartnerEntries().empty());
        Sent();
    }
}

TEST_F(TradeCliTest, ResetEmptiesTheOffersAndKeepsTheirStorage) {
    Open();
    Offer({{40, 3}});
    ServerSends(MsgTestWire(TRADE_SRV_PARTNER_ITEM).U32(50).U8(2));
    ASSERT_TRUE(TradeCliAccept());
    const unsigned alloc = m_context->player.entries.Alloc();
    TradeCliReset();
    EXPECT_EQ(TradeCliGetFlags(), 0u);
    EXPECT_FALSE(TradeCliIsBusy());
    EXPECT_TRUE(PlayerEntries().empty());
    EXPECT_TRUE(PartnerEntries().empty());
    EXPECT_EQ(m_context->player.entries.Alloc(), alloc);
    EXPECT_TRUE(Posted().empty());
}

// ---- The partner's side

TEST_F(TradeCliTest, ThePartnersOfferFollowsTheServer) {
    Open();
    ServerSends(MsgTestWire(TRADE_SRV_PARTNER_GOLD).U32(900));
    ServerSends(MsgTestWire(TRADE_SRV_PARTNER_ITEM).U32(50).U8(2));
    ServerSends(MsgTestWire(TRADE_SRV_PARTNER_ITEM).U32(51).U8(255));
    uint32_t gold = 0;
    TradeCliGetPartnerOffer(&gold, nullptr, nullptr);
    EXPECT_EQ(gold, 900u);
    EXPECT_EQ(PartnerEntries(), (std::vector<TradeOfferEntry>{{50, 2}, {51, 255}}));
    ServerSends(MsgTestWire(TRADE_SRV_MSG_6));
    EXPECT_EQ(Posted(), (std::vector<TradeTestMsg>{Ui(UI_MSG_TRADE_PARTNER_GOLD), Ui(UI_MSG_TRADE_166)}));
    // 7 empties the partner's offer and withdraws the player's acceptance; 8 only empties.
    ASSERT_TRUE(TradeCliAccept());
    Result(0);
    Posted();
    ServerSends(MsgTestWire(TRADE_SRV_PARTNER_CHANGED));
    EXPECT_TRUE(PartnerEntries().empty());
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_ACTIVE);
    ServerSends(MsgTestWire(TRADE_SRV_PARTNER_ITEM).U32(52).U8(1));
    ASSERT_TRUE(TradeCliAccept());
    Result(0);
    Posted();
    ServerSends(MsgTestWire(TRADE_SRV_PARTNER_CLEAR));
    EXPECT_TRUE(PartnerEntries().empty());
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_ACTIVE | TRADE_FLAG_ACCEPTED);
    EXPECT_EQ(Posted(), (std::vector<TradeTestMsg>{Ui(UI_MSG_TRADE_PARTNER_CLEARED)}));
    // The partner's gold stays through both.
    TradeCliGetPartnerOffer(&gold, nullptr, nullptr);
    EXPECT_EQ(gold, 900u);
}

TEST_F(TradeCliTest, ThePartnersOfferIsBounded) {
    Open();
    for (uint32_t i = 0; i < TRADE_PARTNER_OFFER_MAX + 2; ++i)
        ServerSends(MsgTestWire(TRADE_SRV_PARTNER_ITEM).U32(1000 + i).U8(1));
    const std::vector<TradeOfferEntry> entries = PartnerEntries();
    ASSERT_EQ(entries.size(), TRADE_PARTNER_OFFER_MAX);
    EXPECT_EQ(entries.back().item, 1000 + TRADE_PARTNER_OFFER_MAX - 1);
    EXPECT_EQ(Errors("TradeCliRecvPartnerItem"), 2u);
}

TEST_F(TradeCliTest, StatusOtherThanOfferCountIsDropped) {
    Open();
    ServerSends(MsgTestWire(TRADE_SRV_STATUS).U8(0).U32(4));
    EXPECT_EQ(Posted(), (std::vector<TradeTestMsg>{Ui(UI_MSG_TRADE_OFFER_COUNT, {4})}));
    ServerSends(MsgTestWire(TRADE_SRV_STATUS).U8(1).U32(5));
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(Errors("TradeCliRecvStatus"), 1u);
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_ACTIVE);
}

TEST_F(TradeCliTest, ThePartnersNameIsMatchedExactly) {
    EXPECT_FALSE(TradeCliIsPartner(u"Mara"));
    TradeCliSetPartnerName(u"Mara");
    EXPECT_TRUE(TradeCliIsPartner(u"Mara"));
    EXPECT_FALSE(TradeCliIsPartner(u"mara"));
    EXPECT_FALSE(TradeCliIsPartner(u"Mara "));
    EXPECT_FALSE(TradeCliIsPartner(nullptr));
    TradeCliSetPartnerName(nullptr);
    EXPECT_FALSE(TradeCliIsPartner(u"Mara"));
    TradeCliSetPartnerName(u"Jon"); // the slot's destroyer frees it
}

// ---- Without trade state

TEST_F(TradeCliTest, WithoutStateRequestsFailAndMessagesAreDropped) {
    PropSetSlot(PROP_SLOT_TRADE, nullptr);
    EXPECT_FALSE(TradeCliAccept());
    EXPECT_FALSE(TradeCliIsBusy());
    EXPECT_FALSE(TradeCliIsPartner(u"x"));
    TradeCliReset();
    ServerSends(MsgTestWire(TRADE_SRV_OPENED).U32(1));
    EXPECT_EQ(Errors("without trade state"), 1u);
    EXPECT_TRUE(Posted().empty());
    PropSetSlot(PROP_SLOT_TRADE, m_context);
}

} // namespace
