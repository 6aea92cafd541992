// VnUnlockPeerTest.cpp: the game-server peer's hero unlock vendor: the script's points, hero list and
// announcement as records, and its answers to game message 59 (the request's bytes written out): an unlock
// paid from the points, and refusals that change nothing.
#include "Net/Peers/PeerUnlock.h"

#include "Vq/Char/CharMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using UpWords = std::vector<uint32_t>;

UpWords UpFirstWords(const PeerGameStep& step, size_t keep) {
    UpWords words(std::min(step.record.size() / 4, keep));
    if (!words.empty()) memcpy(words.data(), step.record.data(), words.size() * 4);
    return words;
}

// 59 {value} as the peer decodes it, byte for byte: the id, then the value, little-endian.
std::string UpRequest(uint32_t value) {
    const unsigned char bytes[8] = {59, 0, 0, 0, (unsigned char)value, (unsigned char)(value >> 8), (unsigned char)(value >> 16),
                                    (unsigned char)(value >> 24)};
    return std::string((const char*)bytes, 8);
}

std::vector<UpWords> UpIds(const std::vector<PeerGameStep>& steps) {
    std::vector<UpWords> out;
    for (const PeerGameStep& step : steps) out.push_back(UpFirstWords(step, 1));
    return out;
}

const std::vector<PeerUnlockHero> s_upHeroes = {{1, 3, 11, 12, 3000, false}, {2, 5, 21, 22, 6000, true}};

} // namespace

TEST(VnUnlockPeer, ScriptGivesPointsHeroesAndThePage) {
    const std::vector<PeerGameStep> steps = PeerUnlockScript(s_upHeroes, 3000);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(UpFirstWords(steps[0], 14), (UpWords{CHAR_SRV_STATS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3000, 0})); // stat 11
    // The page before the list it takes: 120 {0, count 2, then each hero's id, profession, words and flag}.
    EXPECT_EQ(UpFirstWords(steps[1], 3), (UpWords{CHAR_SRV_DIALOG_VALUE, PEER_UNLOCK_KIND, 0}));
    EXPECT_EQ(UpFirstWords(steps[2], 3), (UpWords{CHAR_SRV_ENTRY_LIST, 0, 2}));
    EXPECT_EQ(PeerUnlockPoints(), 3000u);
}

TEST(VnUnlockPeer, AnswersUnlocksPaidFromThePointsAndRefusesTheRest) {
    PeerUnlockScript(s_upHeroes, 3000);
    const std::string request = UpRequest(0x0E000000 | 1);
    EXPECT_EQ(request, std::string("\x3b\x00\x00\x00\x01\x00\x00\x0e", 8));
    const std::vector<UpWords> refused = {{CHAR_SRV_DIALOG_NOTICE, PEER_UNLOCK_KIND, 2}};
    // The account's hero already, one never listed: refused, the points kept.
    EXPECT_EQ(UpIds(PeerUnlockAnswer(UpRequest(0x0E000000 | 2))).size(), 1u);
    EXPECT_EQ(UpFirstWords(PeerUnlockAnswer(UpRequest(0x0E000000 | 2))[0], 3), refused[0]);
    EXPECT_EQ(UpFirstWords(PeerUnlockAnswer(UpRequest(0x0E000000 | 7))[0], 3), refused[0]);
    EXPECT_EQ(PeerUnlockPoints(), 3000u);
    // Hero 1 for 3000 of 3000 points: the list with it unlocked, 0 points, 204 {14}.
    const std::vector<PeerGameStep> done = PeerUnlockAnswer(request);
    EXPECT_EQ(UpIds(done), (std::vector<UpWords>{{CHAR_SRV_ENTRY_LIST}, {CHAR_SRV_STATS}, {CHAR_SRV_DIALOG_CLOSE}}));
    EXPECT_EQ(UpFirstWords(done[2], 2), (UpWords{CHAR_SRV_DIALOG_CLOSE, PEER_UNLOCK_KIND}));
    EXPECT_EQ(PeerUnlockPoints(), 0u);
    // Asked again: refused. Other values of 59 and short records are not this vendor's.
    EXPECT_EQ(UpFirstWords(PeerUnlockAnswer(request)[0], 3), refused[0]);
    EXPECT_TRUE(PeerUnlockAnswer(UpRequest(0x0A000005)).empty());
    EXPECT_TRUE(PeerUnlockAnswer(std::string(6, '\0')).empty());
}

TEST(VnUnlockPeer, AnswersADisplayNameWithTheNameAndRefusesOneThatDoesNotFit) {
    // 78 {0, name} as the peer decodes it: the id and value words, then the name's 122 characters.
    const auto request = [](const std::u16string& name) {
        std::string record = UpRequest(0);
        record[0] = (char)CHAR_CLI_ACCOUNT_NAME_SET;
        std::u16string room = name.substr(0, 121);
        room.resize(122, u'\0');
        return record + std::string((const char*)room.data(), 2 * room.size());
    };
    const std::vector<PeerGameStep> set = PeerUnlockNameAnswer(request(u"Ann Vale"));
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(UpFirstWords(set[0], 1), UpWords{CHAR_SRV_ACCOUNT_NAME_SET});
    EXPECT_EQ(std::u16string((const char16_t*)(set[0].record.data() + 4), 8), u"Ann Vale");
    EXPECT_EQ(set[0].record[4 + 16], 0) << "the name ends there";
    EXPECT_EQ(UpFirstWords(set[1], 2), (UpWords{CHAR_SRV_DIALOG_CLOSE, 0}));

    const UpWords refused = {CHAR_SRV_DIALOG_NOTICE, 0, 2};
    for (const std::u16string& name : {std::u16string(), std::u16string(32, u'a')}) {
        const std::vector<PeerGameStep> answer = PeerUnlockNameAnswer(request(name));
        ASSERT_EQ(answer.size(), 1u);
        EXPECT_EQ(UpFirstWords(answer[0], 3), refused);
    }
    EXPECT_EQ(PeerUnlockNameAnswer(request(std::u16string(31, u'a'))).size(), 2u) << "31 characters fit";
    EXPECT_TRUE(PeerUnlockNameAnswer(request(u"Ann").substr(0, 100)).empty()) << "too short";
    EXPECT_TRUE(PeerUnlockNameAnswer(UpRequest(0x0E000001)).empty());
}

TEST(VnUnlockPeer, AnswersStockRequestsWithTheTypesItemsAndTheProfessionsSkills) {
    std::vector<uint32_t> many(17);
    for (uint32_t i = 0; i < 17; ++i) many[i] = 500 + i;
    PeerUnlockStocksSet({{2, {301, 302}}, {5, many}}, {{3, {{40, 41}, {42}}}});
    const auto words = [](const std::vector<PeerGameStep>& steps, size_t keep) {
        std::vector<UpWords> out;
        for (const PeerGameStep& step : steps) out.push_back(UpFirstWords(step, keep));
        return out;
    };
    const struct {
        const char* what;
        uint32_t value;
        std::vector<UpWords> answer;
    } cases[] = {
        {"a type's items, then 133 {15}", 0x0F000000 | 2,
         {{CHAR_SRV_LIST0_APPEND, 2, 301, 302}, {CHAR_SRV_LIST0_SHOW, 15}}},
        {"a type without a stock: an empty one", 0x0F000000 | 27, {{CHAR_SRV_LIST0_SHOW, 15}}},
        {"a profession's lists A and B, then 225 {16}", 0x10000000 | 3 << 16,
         {{CHAR_SRV_LIST_APPEND, 0, 2, 40}, {CHAR_SRV_LIST_APPEND, 2, 1, 42}, {CHAR_SRV_LISTS_SHOW_C, 16}}},
        {"a profession without a stock", 0x10000000 | 7 << 16, {{CHAR_SRV_LISTS_SHOW_C, 16}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<UpWords> got = words(PeerUnlockAnswer(UpRequest(c.value)), 4);
        for (size_t i = 0; i < got.size() && i < c.answer.size(); ++i) got[i].resize(c.answer[i].size());
        EXPECT_EQ(got, c.answer);
    }
    // 17 items go in two records of the list's room of 16.
    const std::vector<UpWords> split = words(PeerUnlockAnswer(UpRequest(0x0F000000 | 5)), 2);
    EXPECT_EQ(split, (std::vector<UpWords>{{CHAR_SRV_LIST0_APPEND, 16}, {CHAR_SRV_LIST0_APPEND, 1}, {CHAR_SRV_LIST0_SHOW, 15}}));
    // A skill's own value (0x10000000 + skill) is no stock request.
    EXPECT_TRUE(PeerUnlockAnswer(UpRequest(0x10000000 + 42)).empty());
    EXPECT_EQ(UpFirstWords(PeerUnlockReplacementStep(301, 303), 3), (UpWords{CHAR_SRV_NOTICE_15, 301, 303}));
}
