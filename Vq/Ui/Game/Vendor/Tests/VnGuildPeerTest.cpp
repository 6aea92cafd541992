// VnGuildPeerTest.cpp: the game-server peer's guild vendor: its pages as records, and its answers to the
// guild pages' requests 52, 53, 54 and 56 (written out as the peer decodes them): a guild founded, a service
// bought, faction points given, a cape bought, each with the guild's state it changes; and the refusals,
// which change nothing.
#include "Net/Peers/PeerGuildAnswers.h"

#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerVendorScript.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Guild/Cli/GuildCliMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using GpWords = std::vector<uint32_t>;

// With 1000 gold a founding leaves 700, and service 1 at 100 and a cape at 200 then leave 400, so
// one test can pay for all three in turn.
constexpr uint32_t GP_REGISTER_PRICE = 300, GP_TABARD_PRICE = 200, GP_GOLD = 1000;

// Yields at most keep words. A shorter record gives a shorter vector, so comparing it with a full
// list also catches a record that ends early; one to three bytes left over at the end are dropped.
// Copying with memcpy spares the byte buffer any alignment need.
GpWords GpFirstWords(const PeerGameStep& step, size_t keep) {
    GpWords words(std::min(step.record.size() / 4, keep));
    if (!words.empty()) memcpy(words.data(), step.record.data(), words.size() * 4);
    return words;
}

// Gives one entry for each step, in order, so an equality check covers the number of steps and
// their sequence as well as their words. A keep of 1 reduces each record to its id.
std::vector<GpWords> GpHeads(const std::vector<PeerGameStep>& steps, size_t keep) {
    std::vector<GpWords> out;
    for (const PeerGameStep& step : steps) out.push_back(GpFirstWords(step, keep));
    return out;
}

// A decoded record: the id and the words, little-endian.
std::string GpRecord(const GpWords& words) {
    std::string record;
    // The casts keep the low byte of each shift: 0x12345678 is appended as 78 56 34 12.
    for (uint32_t w : words) record += {(char)w, (char)(w >> 8), (char)(w >> 16), (char)(w >> 24)};
    return record;
}

// 54 {price, name[32], tag[6]}.
std::string GpRegister(uint32_t price, const std::u16string& name, const std::u16string& tag) {
    std::string record = GpRecord({CHAR_CLI_TRANSACT_GUILD_REGISTER, price});
    // Both texts become fixed-width fields of two-byte characters: resize fills a short one with
    // zeros and cuts a long one. With the 8 bytes before them the record comes to 8 + 64 + 12 = 84
    // bytes.
    for (auto [text, room] : {std::pair{name, GUILD_NAME_CHARS}, std::pair{tag, GUILD_TAG_WIRE_CHARS}}) {
        std::u16string field = text;
        field.resize(room, u'\0');
        record.append((const char*)field.data(), 2 * room);
    }
    return record;
}

PeerGuildVendor GpVendor() {
    PeerGuildVendor vendor = {};
    vendor.registerPrice = GP_REGISTER_PRICE;
    vendor.tabardPrice = GP_TABARD_PRICE;
    // Pairs of service and price. Service n is bit n in the masks, so owned starts as 8 and the
    // offer goes out as 2 + 8 = 10.
    vendor.services = {{1, 100}, {3, 500}};
    vendor.owned = 1u << 3;
    vendor.faction = 1;
    vendor.points = 7000;
    vendor.founded.index = 9;
    // One repeated byte makes the guid easy to recognise inside the record that founding sends.
    memset(vendor.founded.guid, 0x5A, sizeof vendor.founded.guid);
    vendor.founded.player = u"Corrin Vale";
    vendor.founded.faction = 1;
    vendor.founded.factionPoints = 40;
    return vendor;
}

// The vendor's pages, gold carried, no guild kept.
class VnGuildPeer : public testing::Test {
protected:
    // The peer's guild, vendor and gold live behind free functions and outlast a test, so they are
    // set again here; otherwise a guild founded in one test would get the next test's registration
    // refused.
    void SetUp() override {
        PeerGuildKeep({});
        PeerGuildSetResult(nullptr, 0);
        m_points = PeerGuildVendorLearn(GpVendor());
        PeerVendorLearn({PeerCharRecord(ITEM_SRV_GOLD).Word(PEER_ITEM_INVENTORY).Word(GP_GOLD).Step(0)},
                        true);
    }
    // The answer, which the vendor model learns as the installed answer does.
    std::vector<PeerGameStep> Answer(const std::string& record) {
        // Learning the answer carries its gold records into PeerVendorGold, so later requests in
        // the same test are judged against the gold that is left.
        std::vector<PeerGameStep> answer = PeerGuildVendorAnswer(record);
        PeerVendorLearn(answer, false);
        return answer;
    }
    void Found() {
        // The last step tells the outcome, since a refusal ends in a notice and not in a close.
        // ASSERT returns from this helper alone, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(Answer(GpRegister(GP_REGISTER_PRICE, u"Ember Court", u"EC")).back().record.substr(0, 4),
                  GpRecord({CHAR_SRV_DIALOG_CLOSE}));
    }
    PeerGameStep m_points;
};

} // namespace

TEST_F(VnGuildPeer, GivesThePointsAndThePagesAsItHoldsThem) {
    // Four words are asked for and three expected, so this also proves that the record has no
    // fourth word.
    EXPECT_EQ(GpFirstWords(m_points, 4), (GpWords{CHAR_SRV_STAT_ADD, 3, 7000}));
    // The word after the id is the page's kind. Kind 5 carries two masks, the offered services
    // (10) and then the owned ones (8).
    const std::vector<GpWords> pages = {{CHAR_SRV_DIALOG_VALUE, 8, GP_REGISTER_PRICE},
                                        {CHAR_SRV_DIALOG_PAIR, 5, 1u << 1 | 1u << 3, 1u << 3},
                                        {CHAR_SRV_DIALOG_BYTE, 6, 1},
                                        {CHAR_SRV_DIALOG_VALUE, 9, GP_TABARD_PRICE}};
    // The records come back in the order the kinds are asked for, and five kinds give four
    // records.
    EXPECT_EQ(GpHeads(PeerGuildVendorPages({8, 5, 7, 6, 9}), 4), pages) << "kind 7 is none of the vendor's";
    // A service bought is owned on the next visit.
    ASSERT_NO_FATAL_FAILURE(Found());
    Answer(GpRecord({CHAR_CLI_TRANSACT_GUILD_SERVICE, 100, 1, 0, 0, 0, 0, 0}));
    // Bit 1 has joined the owned mask, which goes from 8 to 10 and now equals the offer.
    EXPECT_EQ(GpHeads(PeerGuildVendorPages({5}), 4),
              (std::vector<GpWords>{{CHAR_SRV_DIALOG_PAIR, 5, 1u << 1 | 1u << 3, 1u << 1 | 1u << 3}}));
}

TEST_F(VnGuildPeer, RegisteringFoundsTheGuildWithTheCharacterItsLeader) {
    const std::vector<PeerGameStep> done = Answer(GpRegister(GP_REGISTER_PRICE, u"Ember Court", u"EC"));
    // ASSERT is needed here because the checks below index done up to 5.
    ASSERT_EQ(GpHeads(done, 1), (std::vector<GpWords>{{ITEM_SRV_GOLD_TAKEN},
                                                      {GUILD_SRV_RECORD_FULL},
                                                      {GUILD_SRV_OWN},
                                                      {GUILD_SRV_MEMBER_ADD},
                                                      {GUILD_SRV_HISTORY_READY},
                                                      {CHAR_SRV_DIALOG_CLOSE}}));
    EXPECT_EQ(GpFirstWords(done[0], 3),
              (GpWords{ITEM_SRV_GOLD_TAKEN, PEER_ITEM_INVENTORY, GP_REGISTER_PRICE}));
    // 289 {9, guid, the typed name and tag, ...}; 280 {9, guid, rank 5}; 204 {8}.
    EXPECT_EQ(GpFirstWords(done[1], 2), (GpWords{GUILD_SRV_RECORD_FULL, 9}));
    // The id and the index take 4 bytes each, so the guid starts at byte 8 and the name at byte
    // 24.
    EXPECT_EQ(done[1].record.substr(8, 16), std::string(16, '\x5A'));
    EXPECT_EQ(std::u16string((const char16_t*)(done[1].record.data() + 24), 11), u"Ember Court");
    // The name field takes 64 bytes, which puts the tag at byte 88. Three characters are read so
    // that the zero after the two letters is checked too.
    EXPECT_EQ(std::u16string((const char16_t*)(done[1].record.data() + 24 + 2 * GUILD_NAME_CHARS), 3),
              std::u16string(u"EC\0", 3));
    EXPECT_EQ(GpFirstWords(done[2], 2), (GpWords{GUILD_SRV_OWN, 9}));
    // Word 0 is the id, word 1 the index and words 2 to 5 the guid, which leaves the rank at word
    // 6.
    EXPECT_EQ(GpFirstWords(done[2], 7)[6], 5u) << "the rank after the guid";
    EXPECT_EQ(GpFirstWords(done[5], 2), (GpWords{CHAR_SRV_DIALOG_CLOSE, 8}));
    EXPECT_EQ(PeerVendorGold(), GP_GOLD - GP_REGISTER_PRICE);
    // In a guild now: a second one is refused.
    EXPECT_EQ(GpHeads(Answer(GpRegister(GP_REGISTER_PRICE, u"Other", u"OT")), 3),
              (std::vector<GpWords>{{CHAR_SRV_DIALOG_NOTICE, 8, 2}}));
}

TEST_F(VnGuildPeer, RegisteringIsRefusedForAWrongPriceShortGoldOrATakenName) {
    // The kept guild and its ally supply the two names that count as taken.
    PeerGuildSetup kept = {};
    kept.index = 4;
    kept.name = u"Ash Crown";
    kept.allies = {{32, {}, u"Iron Pact", u"IP", 40, 2}};
    PeerGuildKeep(kept);
    const struct {
        const char* what;
        std::string record;
        GpWords answer;
    } cases[] = {
        {"another price", GpRegister(GP_REGISTER_PRICE - 1, u"New", u"NW"), {CHAR_SRV_DIALOG_NOTICE, 8, 2}},
        {"no name", GpRegister(GP_REGISTER_PRICE, u"", u"NW"), {CHAR_SRV_DIALOG_NOTICE, 8, 2}},
        {"no tag", GpRegister(GP_REGISTER_PRICE, u"New", u""), {CHAR_SRV_DIALOG_NOTICE, 8, 2}},
        {"the kept guild's name",
         GpRegister(GP_REGISTER_PRICE, u"Ash Crown", u"AC"),
         {CHAR_SRV_DIALOG_NOTICE, 8, PEER_GUILD_NAME_TAKEN}},
        {"an ally's name",
         GpRegister(GP_REGISTER_PRICE, u"Iron Pact", u"IP"),
         {CHAR_SRV_DIALOG_NOTICE, 8, PEER_GUILD_NAME_TAKEN}},
    };
    // Each expected answer is a lone notice, so no gold record may come with it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GpHeads(Answer(c.record), 3), std::vector<GpWords>{c.answer});
    }
    EXPECT_EQ(PeerVendorGold(), GP_GOLD);
    // Takes 999 of the 1000 gold. The request that follows has the right price and a free name, so
    // the single gold left is what gets it refused.
    PeerVendorLearn({PeerCharRecord(ITEM_SRV_GOLD_TAKEN).Word(PEER_ITEM_INVENTORY).Word(GP_GOLD - 1).Step(0)},
                    false);
    EXPECT_EQ(GpHeads(Answer(GpRegister(GP_REGISTER_PRICE, u"New", u"NW")), 3),
              (std::vector<GpWords>{{CHAR_SRV_DIALOG_NOTICE, 8, 2}}))
        << "1 gold";
    // Records too short or of another id get nothing.
    EXPECT_TRUE(PeerGuildVendorAnswer(GpRegister(GP_REGISTER_PRICE, u"New", u"NW").substr(0, 80)).empty());
    // Only the id and the price are there, without the cape's values.
    EXPECT_TRUE(PeerGuildVendorAnswer(GpRecord({CHAR_CLI_TRANSACT_GUILD_TABARD, GP_TABARD_PRICE})).empty());
    // Ten words are more than a cape request has, so here the id decides and not the length.
    EXPECT_TRUE(PeerGuildVendorAnswer(GpRecord({CHAR_CLI_VENDOR_OPEN, 1, 2, 3, 4, 5, 6, 7, 8, 9})).empty());
}

TEST_F(VnGuildPeer, ServicesDonationsAndCapesNeedTheGuildAndChangeItsState) {
    const std::string service1 = GpRecord({CHAR_CLI_TRANSACT_GUILD_SERVICE, 100, 1, 0, 0, 0, 0, 0});
    const std::string donation = GpRecord({CHAR_CLI_TRANSACT_GUILD_FACTION, 0, 1, 5000});
    const std::string cape =
        GpRecord({CHAR_CLI_TRANSACT_GUILD_TABARD, GP_TABARD_PRICE, 0x18, 0x2F, 0x3A, 4, 17, 171, 0});
    // Outside a guild every one is refused.
    for (const std::string& record : {service1, donation, cape})
        EXPECT_EQ(GpHeads(Answer(record), 3)[0][0], CHAR_SRV_DIALOG_NOTICE);
    ASSERT_NO_FATAL_FAILURE(Found());
    // Founding has been paid by now, so this is 700.
    const uint32_t gold = PeerVendorGold();

    // Service 1 at its price: the gold and 204 {5}; owned now, so a second time refused, as service 3 (owned
    // from the start), service 2 (not offered) and service 1 at another price.
    std::vector<PeerGameStep> done = Answer(service1);
    EXPECT_EQ(GpHeads(done, 3), (std::vector<GpWords>{{ITEM_SRV_GOLD_TAKEN, PEER_ITEM_INVENTORY, 100},
                                                      {CHAR_SRV_DIALOG_CLOSE, 5}}));
    EXPECT_EQ(PeerGuildVendorOwned(), 1u << 1 | 1u << 3);
    // One field is varied at a time. These records stop after four words and still get a notice,
    // so the shorter length is accepted.
    for (const GpWords& refused : {GpWords{CHAR_CLI_TRANSACT_GUILD_SERVICE, 100, 1, 0},
                                   GpWords{CHAR_CLI_TRANSACT_GUILD_SERVICE, 500, 3, 0},
                                   GpWords{CHAR_CLI_TRANSACT_GUILD_SERVICE, 100, 2, 0},
                                   GpWords{CHAR_CLI_TRANSACT_GUILD_SERVICE, 99, 1, 0}})
        EXPECT_EQ(GpHeads(Answer(GpRecord(refused)), 3),
                  (std::vector<GpWords>{{CHAR_SRV_DIALOG_NOTICE, 5, 2}}));

    // A donation of faction 1: the character's stat 3 less 5000, the guild's points 40 + 5000; a second one
    // finds 2000 points left; faction 0 is not the page's.
    done = Answer(donation);
    // The stat is changed by adding, so the loss is sent as the wrapped unsigned value: 0 - 5000
    // is 4294962296, which brings 7000 down to 2000.
    EXPECT_EQ(GpHeads(done, 4), (std::vector<GpWords>{{CHAR_SRV_STAT_ADD, 3, 0u - 5000},
                                                      {GUILD_SRV_FACTION, 9, 1, 5040},
                                                      {CHAR_SRV_DIALOG_CLOSE, 6}}));
    EXPECT_EQ(PeerGuildVendorPoints(), 2000u);
    EXPECT_EQ(GpHeads(Answer(donation), 3), (std::vector<GpWords>{{CHAR_SRV_DIALOG_NOTICE, 6, 2}}));
    EXPECT_EQ(GpHeads(Answer(GpRecord({CHAR_CLI_TRANSACT_GUILD_FACTION, 0, 0, 5000})), 3),
              (std::vector<GpWords>{{CHAR_SRV_DIALOG_NOTICE, 6, 2}}));

    // The cape: the gold, 288 with the cape's seven values and status 20, 308, 204 {9}; another price
    // refused.
    EXPECT_EQ(GpHeads(Answer(GpRecord({CHAR_CLI_TRANSACT_GUILD_TABARD, 1, 0, 0, 0, 0, 0, 0, 0})), 3),
              (std::vector<GpWords>{{CHAR_SRV_DIALOG_NOTICE, 9, 2}}));
    done = Answer(cape);
    // The steps are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(
        GpHeads(done, 1),
        (std::vector<GpWords>{
            {ITEM_SRV_GOLD_TAKEN}, {GUILD_SRV_RECORD}, {GUILD_SRV_CAPE_CHANGED}, {CHAR_SRV_DIALOG_CLOSE}}));
    // 288: id, index, guid (4 words), name (16 words), tag (3 words), status, the cape.
    const GpWords record = GpFirstWords(done[1], 33);
    EXPECT_EQ(record[1], 9u);
    // The status is word 25, after 1 + 1 + 4 + 16 + 3 words, and the seven cape values fill words
    // 26 to 32.
    EXPECT_EQ(GpWords(record.begin() + 25, record.end()), (GpWords{20, 0x18, 0x2F, 0x3A, 4, 17, 171, 0}));
    EXPECT_EQ(GpFirstWords(done[3], 2), (GpWords{CHAR_SRV_DIALOG_CLOSE, 9}));
    EXPECT_EQ(PeerVendorGold(), gold - 100 - GP_TABARD_PRICE);
}

TEST_F(VnGuildPeer, ACapeNeedsTheLeader) {
    PeerGuildSetup member = GpVendor().founded;
    member.name = u"Ash Crown";
    member.tag = u"AC";
    // A founder gets rank 5. With the guild joined, the price right and 1000 gold at hand, rank 4
    // is what remains to refuse the cape.
    member.rank = 4;
    PeerGuildSeed(member);
    EXPECT_EQ(
        GpHeads(Answer(GpRecord({CHAR_CLI_TRANSACT_GUILD_TABARD, GP_TABARD_PRICE, 0, 0, 0, 0, 0, 0, 0})), 3),
        (std::vector<GpWords>{{CHAR_SRV_DIALOG_NOTICE, 9, 2}}));
}
