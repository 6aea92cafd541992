// AttribPeerTest.cpp: the game-server peer's attribute answers as the attribute list's clicks meet them: a raise
// granted while the points last, refused past them, a lowering refunding its rank's price, the rank limits, an
// agent the peer was not seeded with, and a record too short; the character-sheet records the peer sends and its
// answers to a displayed-title choice.
#include "Net/Peers/PeerAttribAnswers.h"
#include "Net/Peers/PeerSheet.h"

#include "Vq/Char/CharMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using AttribPeerWords = std::vector<uint32_t>;

std::string AttribPeerRequest(uint32_t id, uint32_t agent, uint32_t change, uint32_t attribute) {
    const uint32_t words[4] = {id, agent, change, attribute};
    return std::string((const char*)words, sizeof words);
}

// Each answer step's id and first fields.
std::vector<AttribPeerWords> AttribPeerAnswer(const std::string& request) {
    std::vector<AttribPeerWords> steps;
    for (const PeerGameStep& step : PeerAttribAnswer(request)) {
        AttribPeerWords words(step.record.size() / 4);
        if (!words.empty()) memcpy(words.data(), step.record.data(), words.size() * 4);
        steps.push_back(words);
    }
    return steps;
}

} // namespace

TEST(AttribPeerAnswers, RaisesAreGrantedWhilePointsLastAndLoweringsRefund) {
    const std::vector<PeerGameStep> seed = PeerAttribSeed(41, 3, 30, {{4, 2}, {7, 12}, {9, 0}});
    ASSERT_EQ(seed.size(), 2u);
    EXPECT_FALSE(seed[0].record.empty());
    EXPECT_FALSE(seed[1].record.empty());

    const uint32_t raise = CHAR_CLI_ATTRIB_INCREASE, lower = CHAR_CLI_ATTRIB_DECREASE;
    const uint32_t reply = CHAR_SRV_ATTRIB_REPLY, set = CHAR_SRV_ATTRIB_SET, points = CHAR_SRV_ATTRIB_POINTS;
    // Rank 2 to 3 costs 3: granted, nothing left.
    EXPECT_EQ(AttribPeerAnswer(AttribPeerRequest(raise, 41, 77, 4)),
              (std::vector<AttribPeerWords>{{reply, 41, 77}, {set, 41, 4, 3, 3}, {points, 41, 0}}));
    // Rank 4 costs 4: refused, the truth told again.
    EXPECT_EQ(AttribPeerAnswer(AttribPeerRequest(raise, 41, 78, 4)),
              (std::vector<AttribPeerWords>{{reply, 41, 78}, {set, 41, 4, 3, 3}, {points, 41, 0}}));
    EXPECT_EQ(AttribPeerAnswer(AttribPeerRequest(lower, 41, 79, 4)),
              (std::vector<AttribPeerWords>{{reply, 41, 79}, {set, 41, 4, 2, 2}, {points, 41, 3}}));
    // The top rank does not rise; rank 0 does not fall.
    EXPECT_EQ(AttribPeerAnswer(AttribPeerRequest(raise, 41, 80, 7)),
              (std::vector<AttribPeerWords>{{reply, 41, 80}, {set, 41, 7, 12, 12}, {points, 41, 3}}));
    EXPECT_EQ(AttribPeerAnswer(AttribPeerRequest(lower, 41, 81, 9)),
              (std::vector<AttribPeerWords>{{reply, 41, 81}, {set, 41, 9, 0, 0}, {points, 41, 3}}));
    // An attribute or agent the peer does not keep: the change is taken back alone.
    EXPECT_EQ(AttribPeerAnswer(AttribPeerRequest(raise, 41, 82, 5)), (std::vector<AttribPeerWords>{{reply, 41, 82}}));
    EXPECT_EQ(AttribPeerAnswer(AttribPeerRequest(raise, 42, 83, 4)), (std::vector<AttribPeerWords>{{reply, 42, 83}}));
    EXPECT_TRUE(AttribPeerAnswer(std::string(12, '\0')).empty());
    EXPECT_TRUE(AttribPeerAnswer(AttribPeerRequest(16, 41, 84, 4)).empty());
}

namespace {

std::vector<uint32_t> SheetPeerWords(const PeerGameStep& step) {
    std::vector<uint32_t> words(step.record.size() / 4);
    if (!words.empty()) memcpy(words.data(), step.record.data(), words.size() * 4);
    return words;
}

std::string SheetPeerRequest(std::vector<uint32_t> words) {
    return std::string((const char*)words.data(), words.size() * 4);
}

} // namespace

TEST(SheetPeer, StatisticFactionAndTitleRecordsCarryTheirFieldsInOrder) {
    const uint32_t stats[PEER_SHEET_STATS] = {1000, 1, 2, 3, 4, 5, 6, 7, 8, 19, 10, 11, 12, 13, 14};
    std::vector<uint32_t> all = {CHAR_SRV_STATS};
    all.insert(all.end(), stats, stats + PEER_SHEET_STATS);
    const struct {
        const char* what;
        PeerGameStep step;
        std::vector<uint32_t> words; // empty: no record
    } cases[] = {
        {"all statistics", PeerSheetStats(stats), all},
        {"experience gained", PeerSheetStatAdd(0, 250), {CHAR_SRV_STAT_ADD, 0, 250}},
        {"statistic 14", PeerSheetStatAdd(14, 1), {CHAR_SRV_STAT_ADD, 14, 1}},
        {"no statistic 15", PeerSheetStatAdd(15, 1), {}},
        {"faction 0", PeerSheetFactionLimit(0, 5000), {CHAR_SRV_FACTION_VALUE_1, 5000}},
        {"faction 3", PeerSheetFactionLimit(3, 7), {CHAR_SRV_FACTION_VALUE_4, 7}},
        {"no faction 4", PeerSheetFactionLimit(4, 7), {}},
        {"title progress", PeerSheetTitleProgress(12, 340), {CHAR_SRV_TITLE_VALUE, 12, 340}},
        {"sealed deck", PeerSheetSealedDeck(41, 0x9E3779B9), {CHAR_SRV_SKILL_TEMPLATE_MODE, 41, 0x9E3779B9}},
    };
    for (const auto& c : cases) EXPECT_EQ(SheetPeerWords(c.step), c.words) << c.what;

    // A title record: id, nine words, then the two texts of 8 units each, zero-padded.
    const PeerSheetTitle title = {12, {1, 340, 3, 300, 5, 4, 600, 1, 0}, u"ab", u"c"};
    const PeerGameStep record = PeerSheetTitleRecord(title);
    ASSERT_EQ(record.record.size(), 4u * 11 + 2 * 16);
    const std::vector<uint32_t> recordWords = SheetPeerWords(record);
    EXPECT_EQ(std::vector<uint32_t>(recordWords.begin(), recordWords.begin() + 11),
              (std::vector<uint32_t>{CHAR_SRV_TITLE_SET, 12, 1, 340, 3, 300, 5, 4, 600, 1, 0}));
    EXPECT_EQ(std::u16string((const char16_t*)(record.record.data() + 44)), u"ab");
    EXPECT_EQ(std::u16string((const char16_t*)(record.record.data() + 60)), u"c");
    // A tier with its name.
    const PeerGameStep tier = PeerSheetTier(3, 0, 2, u"Tier");
    ASSERT_EQ(tier.record.size(), 4u * 4 + 16);
    const std::vector<uint32_t> tierWords = SheetPeerWords(tier);
    EXPECT_EQ(std::vector<uint32_t>(tierWords.begin(), tierWords.begin() + 4),
              (std::vector<uint32_t>{CHAR_SRV_TITLE_TIER_SET, 3, 0, 2}));
    EXPECT_EQ(std::u16string((const char16_t*)(tier.record.data() + 16)), u"Tier");
}

TEST(SheetPeer, AChosenTitleIsAnsweredWithItsTierAsThePlayersValueAndHidingWithZero) {
    PeerSheetTitleRecord({21, {0, 10, 6, 5, 0, 7, 50, 0, 0}, u"", u""});
    const uint32_t value = CHAR_SRV_PLAYER_VALUE;
    const struct {
        const char* what;
        std::string request;
        std::vector<std::vector<uint32_t>> answer;
    } cases[] = {
        {"a kept title", SheetPeerRequest({CHAR_CLI_TITLE_SET, 21}), {{value, 3, 6}}},
        {"hiding", SheetPeerRequest({CHAR_CLI_TITLE_CLEAR}), {{value, 3, 0}}},
        {"a title the peer does not keep", SheetPeerRequest({CHAR_CLI_TITLE_SET, 22}), {}},
        {"a choice without its title", SheetPeerRequest({CHAR_CLI_TITLE_SET}), {}},
        {"another request", SheetPeerRequest({CHAR_CLI_ATTRIB_INCREASE, 21}), {}},
        {"nothing", std::string(), {}},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<uint32_t>> answer;
        for (const PeerGameStep& step : PeerSheetTitleAnswer(3, c.request)) answer.push_back(SheetPeerWords(step));
        EXPECT_EQ(answer, c.answer) << c.what;
    }
}
