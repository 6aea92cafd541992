// PyCliPeerSearchTest.cpp: the game peer's party search board between three clients: a posted listing reaches
// every client and its poster learns its own id; a new client is told the board; requests reach both listings
// and end on a withdrawal or a decline; a category change, a withdrawal and a client gone reach everyone;
// requests the board's state does not allow and records too short are answered with nothing. Beside the
// peer's parties: a request back accepts one, the asking party joining the own, its listing withdrawn and
// the own listing's size told; listings follow their party's size and leader; the outpost's henchmen are
// told to every client.
#include "Vq/Char/CharMsg.h"
#include "Vq/Party/Cli/PartyCliMsg.h"

#include "Net/Msg/MsgLocal.h"
#include "Net/Peers/PeerParty.h"
#include "Net/Peers/PeerSearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A party message as "client: id field field ...", 32-bit slots as numbers, texts as their characters.
std::string PeerSearchLine(const PeerPartyOut& out, const void* const* clients) {
    const std::string& record = out.record;
    uint32_t id = 0;
    memcpy(&id, record.data(), 4);
    const MsgSendDesc* desc = nullptr;
    for (const MsgSendDesc& each : PARTY_SRV_MSGS)
        if (each.cmds[0] == id) desc = &each;
    for (const MsgSendDesc& each : CHAR_SRV_MSGS)
        if (each.cmds[0] == id && id == CHAR_SRV_LISTED_AGENT_ADD) desc = &each;
    std::string line = std::string(1, (char)('A' + (clients[0] == out.client ? 0 : clients[1] == out.client ? 1 : 2))) +
                       ": " + std::to_string(id);
    size_t at = 4;
    for (unsigned i = 1; desc && i < desc->count; ++i) {
        if (MsgField(desc->cmds[i]) == MSG_FIELD_TYPE_WSTRING) {
            const unsigned n = MSG_FIELD_COUNT_GET(desc->cmds[i]);
            line += ' ';
            for (unsigned c = 0; c < n && at + 2 * c + 1 < record.size() && (record[at + 2 * c] | record[at + 2 * c + 1]); ++c)
                line += record[at + 2 * c];
            at += 2 * n;
            continue;
        }
        uint32_t value = 0;
        if (at + 4 <= record.size()) memcpy(&value, record.data() + at, 4);
        line += ' ' + std::to_string(value);
        at += 4;
    }
    return line;
}

class PyCliPeerSearchTest : public testing::Test {
protected:
    void SetUp() override {
        m_board.SetDistrict(3, 1);
        ASSERT_TRUE(m_board.Join(m_clients[0], u"Ann", &m_out));
        ASSERT_TRUE(m_board.Join(m_clients[1], u"Bo", &m_out));
        EXPECT_FALSE(m_board.Join(m_clients[1], u"Bo", &m_out));
        EXPECT_TRUE(m_out.empty());
    }
    // What the board answered to client i's request, one line per message.
    std::vector<std::string> Take(unsigned i, const std::string& record) {
        m_out.clear();
        m_board.Take(m_clients[i], Id(record), record, &m_out);
        return Heard();
    }
    std::vector<std::string> Heard() const {
        std::vector<std::string> lines;
        for (const PeerPartyOut& out : m_out) lines.push_back(PeerSearchLine(out, m_clients));
        return lines;
    }
    static uint32_t Id(const std::string& record) {
        uint32_t id = 0;
        memcpy(&id, record.data(), 4);
        return id;
    }
    // A decoded request: the id and 32-bit slots.
    static std::string Words(std::initializer_list<uint32_t> words) {
        std::string record;
        for (uint32_t word : words) record.append((const char*)&word, 4);
        return record;
    }
    // 170 {kind, text[32], target} as the client's channel decodes it.
    static std::string Post(uint32_t kind, const std::u16string& text, uint32_t target) {
        std::string record = Words({PARTY_CLI_SEARCH_POST, kind});
        std::u16string room = text;
        room.resize(32, u'\0');
        record.append((const char*)room.data(), 64);
        return record + Words({target});
    }

    int m_ids[3] = {};
    const void* m_clients[3] = {&m_ids[0], &m_ids[1], &m_ids[2]};
    CPeerSearch m_board;
    std::vector<PeerPartyOut> m_out;
};

} // namespace

TEST_F(PyCliPeerSearchTest, ListingsRequestsAndTheirEndsReachWhomTheyConcern) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(Take(0, Post(1, u"Trio <b>x</b>", 0)),
              (Lines{"A: 478 1 3 1 1 0 1 0 Trio <b>x</b> Ann 0 0 0 1", "B: 478 1 3 1 1 0 1 0 Trio <b>x</b> Ann 0 0 0 1",
                     "A: 479 1"}));
    // Bo posts with Ann's listing as the target: listed, and the request made.
    EXPECT_EQ(Take(1, Post(2, u"", 1)), (Lines{"A: 478 2 3 1 1 0 2 0  Bo 0 0 0 2", "B: 478 2 3 1 1 0 2 0  Bo 0 0 0 2",
                                               "B: 479 2", "B: 476 2 1", "A: 476 2 1"}));
    EXPECT_EQ(Take(1, Words({PARTY_CLI_SEARCH_REQUEST, 1})), Lines{}); // asked already
    EXPECT_EQ(Take(0, Words({PARTY_CLI_SEARCH_REQUEST, 2})), (Lines{"A: 476 1 2", "B: 476 1 2"}));
    EXPECT_EQ(Take(0, Words({PARTY_CLI_SEARCH_ANSWER, 2})), (Lines{"A: 477 1 2", "B: 477 1 2", "B: 477 2 1", "A: 477 2 1"}));
    EXPECT_EQ(Take(0, Words({PARTY_CLI_SEARCH_174, 4})), (Lines{"A: 482 1 4 0", "B: 482 1 4 0"}));
    EXPECT_EQ(Take(0, Words({PARTY_CLI_SEARCH_174, 4})), Lines{}); // the same category
    EXPECT_EQ(Take(0, Post(4, u"Quartet", 0)), (Lines{"A: 478 1 3 1 1 0 4 0 Quartet Ann 0 0 0 1", "B: 478 1 3 1 1 0 4 0 Quartet Ann 0 0 0 1"}));

    // A third client is told the board.
    m_out.clear();
    ASSERT_TRUE(m_board.Join(m_clients[2], u"Cy", &m_out));
    EXPECT_EQ(Heard(), (Lines{"C: 478 1 3 1 1 0 4 0 Quartet Ann 0 0 0 1", "C: 478 2 3 1 1 0 2 0  Bo 0 0 0 2"}));

    EXPECT_EQ(Take(1, Words({PARTY_CLI_SEARCH_REQUEST, 1})), (Lines{"B: 476 2 1", "A: 476 2 1"}));
    EXPECT_EQ(Take(1, Words({PARTY_CLI_SEARCH_171})), (Lines{"A: 480 2", "B: 480 2", "C: 480 2", "B: 479 0"}));
    m_out.clear();
    m_board.Drop(m_clients[0], &m_out);
    EXPECT_EQ(Heard(), (Lines{"B: 480 1", "C: 480 1"}));
}

TEST_F(PyCliPeerSearchTest, RequestsTheBoardDoesNotAllowAreAnsweredWithNothing) {
    const std::string refused[] = {
        Words({PARTY_CLI_SEARCH_REQUEST, 1}), // no own listing
        Words({PARTY_CLI_SEARCH_171}),        // nothing to withdraw
        Words({PARTY_CLI_SEARCH_174, 2}),     // not listed
        Words({PARTY_CLI_SEARCH_ANSWER, 1}),  // not listed
        Post(5, u"x", 0),                     // no such category
        Post(1, u"x", 0).substr(0, 40),       // cut short
        Words({PARTY_CLI_SEARCH_REQUEST}),    // cut short
    };
    for (const std::string& record : refused) {
        SCOPED_TRACE(Id(record));
        EXPECT_TRUE(Take(1, record).empty());
    }
    m_out.clear();
    m_board.Take(m_clients[2], PARTY_CLI_SEARCH_POST, Post(1, u"x", 0), &m_out); // a client that did not join
    EXPECT_TRUE(m_out.empty());
    ASSERT_EQ(Take(0, Post(1, u"Solo", 0)).size(), 3u);
    EXPECT_TRUE(Take(0, Words({PARTY_CLI_SEARCH_REQUEST, 1})).empty()); // its own listing
    EXPECT_TRUE(Take(0, Words({PARTY_CLI_SEARCH_REQUEST, 9})).empty()); // a listing that is gone
}

// The board beside the peer's parties: Ann (player 1) and Bo (player 2) each lead a party of their own.
class PyCliPeerSearchPartyTest : public PyCliPeerSearchTest {
protected:
    void SetUp() override {
        PyCliPeerSearchTest::SetUp();
        std::vector<PeerPartyOut> out;
        ASSERT_TRUE(m_parties.Join(m_clients[0], 1, u"Ann", &out));
        ASSERT_TRUE(m_parties.Join(m_clients[1], 2, u"Bo", &out));
    }
    // Client i's request through the parties and the board, as the game peer passes it: the search messages
    // (and the listed henchmen) heard, in order; the party messages only counted.
    std::vector<std::string> Request(unsigned i, const std::string& record) {
        m_out.clear();
        m_parties.Take(m_clients[i], Id(record), record, &m_out);
        m_board.Take(m_clients[i], Id(record), record, &m_out, &m_parties);
        m_board.Sync(m_parties, &m_out);
        return SearchHeard();
    }
    std::vector<std::string> SearchHeard() {
        std::vector<std::string> lines;
        m_partyMessages = 0;
        for (const PeerPartyOut& out : m_out) {
            const uint32_t id = Id(out.record);
            if ((id >= PARTY_SRV_SEARCH_REQUEST_ADD && id <= PARTY_SRV_SEARCH_STATE) ||
                id == CHAR_SRV_LISTED_AGENT_ADD)
                lines.push_back(PeerSearchLine(out, m_clients));
            else
                ++m_partyMessages;
        }
        return lines;
    }

    CPeerParties m_parties;
    unsigned m_partyMessages = 0;
};

TEST_F(PyCliPeerSearchPartyTest, ARequestBackAcceptsAndTheListingsFollowTheirParties) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(Request(0, Post(1, u"Trio <b>x</b>", 0)).size(), 3u);
    EXPECT_EQ(Request(0, Words({CHAR_CLI_HERO_ADD, 5})), (Lines{"A: 481 1 2 0", "B: 481 1 2 0"}));
    EXPECT_EQ(Request(1, Post(2, u"", 1)),
              (Lines{"A: 478 2 3 1 1 0 2 0  Bo 0 0 0 2", "B: 478 2 3 1 1 0 2 0  Bo 0 0 0 2", "B: 479 2",
                     "B: 476 2 1", "A: 476 2 1"}));
    // Ann asks Bo's listing back: Bo's party joins hers, his listing goes, hers counts three.
    EXPECT_EQ(Request(0, Words({PARTY_CLI_SEARCH_REQUEST, 2})),
              (Lines{"B: 477 2 1", "A: 477 2 1", "A: 480 2", "B: 480 2", "B: 479 0", "A: 481 1 3 0",
                     "B: 481 1 3 0"}));
    EXPECT_GT(m_partyMessages, 0u);
    EXPECT_EQ(m_parties.LeaderPartySize(m_clients[0]), 3u);
    EXPECT_EQ(m_parties.LeaderPartySize(m_clients[1]), 0u);
    EXPECT_TRUE(Request(1, Post(1, u"Again", 0)).empty()); // Bo leads no party now
    // Bo leaves: Ann's listing counts two again; Ann's player goes from the parties (her connection stays on
    // the board): no leader, no listing.
    EXPECT_EQ(Request(1, Words({PARTY_CLI_LEAVE})), (Lines{"A: 481 1 2 0", "B: 481 1 2 0"}));
    m_out.clear();
    m_parties.Drop(m_clients[0], &m_out);
    m_board.Sync(m_parties, &m_out);
    EXPECT_EQ(SearchHeard(), (Lines{"A: 480 1", "B: 480 1", "A: 479 0"}));
}

TEST_F(PyCliPeerSearchPartyTest, WithoutALeaderOrWithoutPartiesARequestBackLeavesBothRequests) {
    using Lines = std::vector<std::string>;
    ASSERT_EQ(Request(0, Post(1, u"Ann", 0)).size(), 3u);
    ASSERT_EQ(Request(1, Post(1, u"Bo", 1)).size(), 5u);
    // The board alone cannot merge parties: the request back is a request.
    m_out.clear();
    m_board.Take(m_clients[0], PARTY_CLI_SEARCH_REQUEST, Words({PARTY_CLI_SEARCH_REQUEST, 2}), &m_out);
    EXPECT_EQ(SearchHeard(), (Lines{"A: 476 1 2", "B: 476 1 2"}));
    EXPECT_EQ(m_parties.LeaderPartySize(m_clients[1]), 1u);
}

TEST_F(PyCliPeerSearchTest, TheOutpostsHenchmenAreToldToEveryClientOnce) {
    using Lines = std::vector<std::string>;
    m_out.clear();
    m_board.AddHenchman(900, &m_out);
    m_board.AddHenchman(900, &m_out);
    m_board.AddHenchman(0, &m_out);
    EXPECT_EQ(Heard(), (Lines{"A: 113 900", "B: 113 900"}));
    m_out.clear();
    ASSERT_TRUE(m_board.Join(m_clients[2], u"Cy", &m_out));
    EXPECT_EQ(Heard(), (Lines{"C: 113 900"}));
}

TEST_F(PyCliPeerSearchTest, AnAccountsHeroesAreToldToItsClientOnce) {
    using Lines = std::vector<std::string>;
    m_out.clear();
    m_board.AddHero(u"Bo", {3, 20, 4, 0, u"Tam"}, &m_out);
    m_board.AddHero(u"Bo", {3, 20, 4, 0, u"Tam"}, &m_out);
    m_board.AddHero(u"Cy", {5, 10, 2, 1, u""}, &m_out);
    ASSERT_EQ(m_out.size(), 1u);
    EXPECT_EQ(m_out[0].client, m_clients[1]);
    // The record as the character channel carries it: hero, level, professions, ..., the name.
    const MsgSendDesc* desc = nullptr;
    for (const MsgSendDesc& each : CHAR_SRV_MSGS)
        if (each.cmds[0] == CHAR_SRV_HERO_INFO_FULL) desc = &each;
    ASSERT_NE(desc, nullptr);
    ASSERT_EQ(m_out[0].record.size(), MsgChannelCalcMaxBytes(desc->cmds, desc->count, 4096));
    uint32_t words[5] = {};
    memcpy(words, m_out[0].record.data(), sizeof(words));
    EXPECT_EQ(std::vector<uint32_t>(words, words + 5),
              (std::vector<uint32_t>{CHAR_SRV_HERO_INFO_FULL, 3, 20, 4, 0}));
    const size_t name = m_out[0].record.size() - 64;
    EXPECT_EQ(std::u16string((const char16_t*)(m_out[0].record.data() + name), 3), u"Tam");
    m_out.clear();
    ASSERT_TRUE(m_board.Join(m_clients[2], u"Cy", &m_out));
    ASSERT_EQ(m_out.size(), 1u);
    EXPECT_EQ(m_out[0].client, m_clients[2]);
    EXPECT_EQ(Heard(), Lines{"C: 116"});
}
