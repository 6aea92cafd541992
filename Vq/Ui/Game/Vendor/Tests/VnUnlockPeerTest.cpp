// VnUnlockPeerTest.cpp: the game-server peer's unlock vendors: the script's points, hero list and
// announcement as records, and its answers to game messages 59 and 74 (the request's bytes written out):
// hero, skill and item unlocks paid from the points, a customized item paid in gold, and refusals that
// change nothing.
#include "Net/Peers/PeerUnlock.h"

#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerVendorScript.h"
#include "Vq/Account/Cli/AccountCliMsg.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"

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
    // A skill's own value (0x10000000 + skill) is no stock request but its unlock: refused without points.
    PeerUnlockPointsStep(0);
    EXPECT_EQ(words(PeerUnlockAnswer(UpRequest(0x10000000 + 42)), 3),
              (std::vector<UpWords>{{CHAR_SRV_DIALOG_NOTICE, 16, 2}}));
    EXPECT_EQ(UpFirstWords(PeerUnlockReplacementStep(301, 303), 3), (UpWords{CHAR_SRV_NOTICE_15, 301, 303}));
}

namespace {

// The stat 11 word of a 233 record.
uint32_t UpPoints(const PeerGameStep& step) {
    const UpWords words = UpFirstWords(step, 13);
    return words.size() == 13 ? words[12] : ~0u;
}

// 74 {kind, gold, items given, gold received, items received} as the peer decodes it: lists of 16 words.
std::string UpTransact(uint32_t kind, uint32_t gold, const UpWords& given, const UpWords& received) {
    UpWords words = {CHAR_CLI_TRANSACT, kind, gold, (uint32_t)given.size()};
    for (uint32_t i = 0; i < 16; ++i) words.push_back(i < given.size() ? given[i] : 0);
    words.push_back(0);
    words.push_back((uint32_t)received.size());
    for (uint32_t i = 0; i < 16; ++i) words.push_back(i < received.size() ? received[i] : 0);
    return std::string((const char*)words.data(), 4 * words.size());
}

} // namespace

TEST(VnUnlockPeer, AnswersSkillUnlocksFromListBPaidFromThePoints) {
    PeerUnlockStocksSet({}, {{3, {{40}, {42, 43}}}, {4, {{}, {43}}}}, {{43, 3000}});
    PeerUnlockPointsStep(3500);
    const std::vector<UpWords> refused = {{CHAR_SRV_DIALOG_NOTICE, PEER_UNLOCK_SKILL_KIND, 2}};
    const struct {
        const char* what;
        uint32_t skill;
        std::vector<UpWords> answer; // each record's first words
        uint32_t points;             // the model's afterwards
    } cases[] = {
        {"a skill no stock offers", 44, refused, 3500},
        {"a skill of list A", 40, refused, 3500},
        {"skill 43 at its price of 3000",
         43,
         {{CHAR_SRV_STATS}, {ACCOUNT_SRV_SKILL_SET, 43, 0}, {CHAR_SRV_DIALOG_CLOSE, PEER_UNLOCK_SKILL_KIND}},
         500},
        {"skill 43 again: now in list A", 43, refused, 500},
        {"skill 42 at 1000 with 500 points", 42, refused, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PeerGameStep> answer = PeerUnlockAnswer(UpRequest(0x10000000 + c.skill));
        std::vector<UpWords> got;
        for (size_t i = 0; i < answer.size(); ++i)
            got.push_back(UpFirstWords(answer[i], i < c.answer.size() ? c.answer[i].size() : 1));
        EXPECT_EQ(got, c.answer);
        if (answer.size() == 3) EXPECT_EQ(UpPoints(answer[0]), c.points);
        EXPECT_EQ(PeerUnlockPoints(), c.points);
    }
    // Both professions' stocks list it in A now.
    EXPECT_EQ(UpFirstWords(PeerUnlockAnswer(UpRequest(0x10000000 | 3 << 16))[0], 5),
              (UpWords{CHAR_SRV_LIST_APPEND, 0, 2, 40, 43}));
    EXPECT_EQ(UpFirstWords(PeerUnlockAnswer(UpRequest(0x10000000 | 4 << 16))[0], 4),
              (UpWords{CHAR_SRV_LIST_APPEND, 0, 1, 43}));
}

TEST(VnUnlockPeer, AnswersAnItemUnlockWithAnUnlockedCopyInTheItemsPlace) {
    // The component's record holds its properties after their count: target type 2 (603), price 3000 (614).
    const PeerGameStep priced = PeerUnlockComponentStep(301, 2, 3000);
    ASSERT_GE(priced.record.size(), 12u);
    EXPECT_EQ(UpFirstWords(priced, 4),
              (UpWords{ITEM_SRV_GENERAL_DETAILS, 301, 0x1000 + 301, PEER_UNLOCK_ITEM_COMPONENT}));
    const auto holds = [](const PeerGameStep& step, const UpWords& words) {
        const std::string bytes((const char*)words.data(), 4 * words.size());
        for (size_t at = 0; at + bytes.size() <= step.record.size(); at += 4)
            if (!step.record.compare(at, bytes.size(), bytes)) return true;
        return false;
    };
    EXPECT_TRUE(holds(priced, {2, 603u << 20 | 2 << 8, 614u << 20 | 3000}));
    PeerUnlockComponentStep(302, 5, 0);
    PeerUnlockStocksSet({{2, {301, 302}}}, {});
    PeerUnlockPointsStep(3500);

    const std::vector<UpWords> refused = {{CHAR_SRV_DIALOG_NOTICE, PEER_UNLOCK_ITEM_KIND, 2}};
    const struct {
        const char* what;
        std::string request;
    } refusals[] = {
        {"with gold", UpTransact(PEER_UNLOCK_ITEM_KIND, 10, {}, {301})},
        {"with an item given", UpTransact(PEER_UNLOCK_ITEM_KIND, 0, {101}, {301})},
        {"two items", UpTransact(PEER_UNLOCK_ITEM_KIND, 0, {}, {301, 302})},
        {"a component without a price", UpTransact(PEER_UNLOCK_ITEM_KIND, 0, {}, {302})},
        {"an item never described", UpTransact(PEER_UNLOCK_ITEM_KIND, 0, {}, {399})},
        {"a list longer than its room",
         UpTransact(PEER_UNLOCK_ITEM_KIND, 0, {}, {301}).replace(4 * 21, 4, "\x11\0\0\0", 4)},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(UpIds(PeerUnlockTransactAnswer(r.request)).size(), 1u);
        EXPECT_EQ(UpFirstWords(PeerUnlockTransactAnswer(r.request)[0], 3), refused[0]);
    }
    EXPECT_EQ(PeerUnlockPoints(), 3500u);
    EXPECT_TRUE(PeerUnlockTransactAnswer(UpTransact(1, 0, {}, {301})).empty())
        << "another kind: the vendor's";

    // 301 for 3000: its copy without a price, put in its place, 500 points left, 204 {15}.
    const std::vector<PeerGameStep> done =
        PeerUnlockTransactAnswer(UpTransact(PEER_UNLOCK_ITEM_KIND, 0, {}, {301}));
    ASSERT_EQ(done.size(), 4u);
    EXPECT_EQ(UpFirstWords(done[0], 2), (UpWords{ITEM_SRV_GENERAL_DETAILS, PEER_UNLOCK_COPY_FIRST}));
    EXPECT_TRUE(holds(done[0], {1, 603u << 20 | 2 << 8, 0}));
    EXPECT_EQ(UpFirstWords(done[1], 3), (UpWords{CHAR_SRV_NOTICE_15, 301, PEER_UNLOCK_COPY_FIRST}));
    EXPECT_EQ(UpPoints(done[2]), 500u);
    EXPECT_EQ(UpFirstWords(done[3], 2), (UpWords{CHAR_SRV_DIALOG_CLOSE, PEER_UNLOCK_ITEM_KIND}));
    EXPECT_EQ(UpFirstWords(PeerUnlockAnswer(UpRequest(0x0F000000 | 2))[0], 4),
              (UpWords{CHAR_SRV_LIST0_APPEND, 2, PEER_UNLOCK_COPY_FIRST, 302}));
    // The copy has nothing to unlock; 301 itself costs more than is left.
    EXPECT_EQ(UpFirstWords(PeerUnlockTransactAnswer(
                               UpTransact(PEER_UNLOCK_ITEM_KIND, 0, {}, {PEER_UNLOCK_COPY_FIRST}))[0],
                           3),
              refused[0]);
    EXPECT_EQ(UpFirstWords(PeerUnlockTransactAnswer(UpTransact(PEER_UNLOCK_ITEM_KIND, 0, {}, {301}))[0], 3),
              refused[0]);
}

TEST(VnUnlockPeer, AnswersACustomizationOfACarriedSingleItemPaidInGold) {
    // The inventory the item script plays: 500 gold, single items 101 on in the basic bag, a stack in the
    // kit.
    PeerVendorLearn(PeerItemScriptAll(), true);
    const std::vector<UpWords> refused = {{CHAR_SRV_DIALOG_NOTICE, PEER_UNLOCK_CUSTOMIZE_KIND, 2}};
    const auto answer = [](uint32_t gold, const UpWords& given) {
        return PeerUnlockTransactAnswer(UpTransact(PEER_UNLOCK_CUSTOMIZE_KIND, gold, given, {}));
    };
    EXPECT_EQ(UpFirstWords(PeerUnlockCustomizeStep(50, u"Ann Vale"), 3),
              (UpWords{CHAR_SRV_DIALOG_VALUE, 4, 50}));
    const struct {
        const char* what;
        uint32_t gold;
        UpWords given;
    } refusals[] = {
        {"less than the price", 49, {PEER_ITEM_FIRST}},
        {"no item", 50, {}},
        {"an item not carried", 50, {999}},
        {"a stack", 50, {PEER_ITEM_STACK}},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        const std::vector<PeerGameStep> got = answer(r.gold, r.given);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(UpFirstWords(got[0], 3), refused[0]);
    }
    EXPECT_EQ(PeerVendorGold(), PEER_ITEM_GOLD);

    // The item for 50 gold: 335 {inventory, 50}, 314 {item, the player}, 204 {4}; the vendor's model pays.
    const std::vector<PeerGameStep> done = answer(50, {PEER_ITEM_FIRST});
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(UpFirstWords(done[0], 3), (UpWords{ITEM_SRV_GOLD_TAKEN, PEER_ITEM_INVENTORY, 50}));
    EXPECT_EQ(UpFirstWords(done[1], 2), (UpWords{ITEM_SRV_CUSTOMIZER, PEER_ITEM_FIRST}));
    EXPECT_EQ(std::u16string((const char16_t*)(done[1].record.data() + 8), 8), u"Ann Vale");
    EXPECT_EQ(UpFirstWords(done[2], 2), (UpWords{CHAR_SRV_DIALOG_CLOSE, PEER_UNLOCK_CUSTOMIZE_KIND}));
    EXPECT_EQ(PeerVendorGold(), PEER_ITEM_GOLD - 50);
    // Once customized it is refused; so is a price the gold left does not cover.
    EXPECT_EQ(UpFirstWords(answer(50, {PEER_ITEM_FIRST})[0], 3), refused[0]);
    PeerUnlockCustomizeStep(PEER_ITEM_GOLD, u"Ann Vale");
    EXPECT_EQ(UpFirstWords(answer(PEER_ITEM_GOLD, {PEER_ITEM_FIRST + 1})[0], 3), refused[0]);
}
