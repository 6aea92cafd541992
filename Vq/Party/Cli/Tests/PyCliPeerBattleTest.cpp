// PyCliPeerBattleTest.cpp: the game peer's battle offers: an offer enters the party once, empties the list
// (436) and stores every battle, announcing them with the last (435, or 438 after a last of type 6); offers
// the client could not keep are refused whole; withdrawing a tournament removes only its battles; a join of
// an offered battle makes the party wait, any other join is refused; a leave ends the entry once.
#include "Vq/Party/Cli/PartyCliMsg.h"

#include "Net/Msg/MsgLocal.h"
#include "Net/Peers/PeerBattle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The messages as "id field field ...", 32-bit slots as numbers, texts as their characters.
std::string PeerBattleLines(const std::vector<PeerPartyOut>& out) {
    std::string lines;
    for (const PeerPartyOut& each : out) {
        const std::string& record = each.record;
        uint32_t id = 0;
        memcpy(&id, record.data(), 4);
        const MsgSendDesc* desc = nullptr;
        for (const MsgSendDesc& d : PARTY_SRV_MSGS)
            if (d.cmds[0] == id) desc = &d;
        std::string line = std::to_string(id);
        size_t at = 4;
        for (unsigned i = 1; desc && i < desc->count; ++i) {
            if (MsgField(desc->cmds[i]) == MSG_FIELD_TYPE_WSTRING) {
                const unsigned n = MSG_FIELD_COUNT_GET(desc->cmds[i]);
                line += " '";
                for (unsigned c = 0;
                     c < n && at + 2 * c + 1 < record.size() && (record[at + 2 * c] | record[at + 2 * c + 1]);
                     ++c)
                    line += record[at + 2 * c];
                line += "'";
                at += 2 * n;
                continue;
            }
            uint32_t value = 0;
            if (at + 4 <= record.size()) memcpy(&value, record.data() + at, 4);
            line += ' ' + std::to_string(value);
            at += 4;
        }
        lines += (lines.empty() ? "" : ", ") + line;
    }
    return lines;
}

std::string PeerBattleWords(std::initializer_list<uint32_t> words) {
    std::string record;
    for (uint32_t word : words) record.append((const char*)&word, 4);
    return record;
}

// 164 {battle, text[64]} as the client's channel decodes it.
std::string PeerBattleJoin(uint32_t battle, const std::u16string& name) {
    std::u16string room = name;
    room.resize(64, u'\0');
    return PeerBattleWords({PARTY_CLI_JOIN_BATTLE, battle}) + std::string((const char*)room.data(), 128);
}

const int s_client = 0;
const void* const A = &s_client;

} // namespace

TEST(PyCliPeerBattle, OffersWithdrawalsJoinsAndLeaves) {
    CPeerBattles battles;
    std::vector<PeerPartyOut> out;
    const auto take = [&](const std::string& record) {
        out.clear();
        uint32_t id = 0;
        memcpy(&id, record.data(), 4);
        battles.Take(A, id, record, &out);
        return PeerBattleLines(out);
    };
    // Before any offer: a join is refused and there is nothing to leave.
    EXPECT_EQ(take(PeerBattleJoin(1, u"")), "483 43");
    EXPECT_EQ(take(PeerBattleWords({PARTY_CLI_LEAVE_ENTRY})), "440 43");
    out.clear();

    ASSERT_TRUE(
        battles.Offer(A, {{1, 0, u"", 0, 0, 0}, {2, 3, u"Arena", 5, 2, 0}, {3, 6, u"", 0, 0, 9}}, &out));
    // The last of type 6, which 435 does not announce: 438 follows.
    EXPECT_EQ(PeerBattleLines(out),
              "441, 436, 437 1 0 '' 0 0 0, 437 2 3 'Arena' 5 2 0, 435 3 6 '' 0 0 9, 438");
    for (uint32_t i : {0u, 1u, 2u}) EXPECT_EQ(out[i].client, A);
    out.clear();
    // Offers the client could not keep: nothing goes, the earlier offer stands.
    const std::vector<PeerBattleOffer> refused[] = {{{0, 0, u"", 0, 0, 0}},
                                                    {{20, 0, u"", 0, 0, 0}},
                                                    {{4, 11, u"", 0, 0, 0}},
                                                    {{4, 0, u"", 0, 256, 0}},
                                                    {{4, 0, std::u16string(32, u'x'), 0, 0, 0}},
                                                    {{4, 0, u"", 0, 0, 0}, {4, 1, u"", 0, 0, 0}}};
    for (const std::vector<PeerBattleOffer>& offer : refused) {
        EXPECT_FALSE(battles.Offer(A, offer, &out)) << offer.back().battleId;
        EXPECT_TRUE(out.empty());
    }
    // A new offer after entering does not enter again.
    ASSERT_TRUE(
        battles.Offer(A, {{4, 6, u"", 0, 0, 9}, {2, 3, u"Arena", 5, 2, 0}, {3, 7, u"", 0, 0, 9}}, &out));
    EXPECT_EQ(PeerBattleLines(out), "436, 437 4 6 '' 0 0 9, 437 2 3 'Arena' 5 2 0, 435 3 7 '' 0 0 9");
    out.clear();
    EXPECT_TRUE(battles.Withdraw(A, 9, &out));
    EXPECT_EQ(PeerBattleLines(out), "439 4, 439 3");
    out.clear();
    EXPECT_FALSE(battles.Withdraw(A, 9, &out));
    EXPECT_TRUE(out.empty());

    EXPECT_EQ(take(PeerBattleJoin(3, u"")), "483 43"); // withdrawn
    EXPECT_EQ(take(PeerBattleJoin(2, u"Crew")), "473 1 0 ''");
    EXPECT_EQ(take(PeerBattleWords({PARTY_CLI_JOIN_BATTLE, 2})), ""); // too short
    EXPECT_EQ(take(PeerBattleWords({PARTY_CLI_LEAVE_ENTRY})), "442");
    EXPECT_EQ(take(PeerBattleWords({PARTY_CLI_LEAVE_ENTRY})), "440 43");
    EXPECT_EQ(take(PeerBattleJoin(2, u"Crew")), "483 43"); // the offers went with the leave
    battles.Drop(A);
    EXPECT_FALSE(battles.Withdraw(A, 0, &out));
}
