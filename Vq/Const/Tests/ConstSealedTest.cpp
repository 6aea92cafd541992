// ConstSealedTest.cpp: sealed decks dealt from pools of known skill ids: seed 0, each profession's share by
// deck size, the order of a deck of every profession, the seed draws that start each pick, membership against
// the built deck, "none" entries, and a malformed pool refused.
#include "Vq/Const/ConstSealed.h"

#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

enum SealedTestPool : unsigned {
    SEALED_TEST_MAIN,
    SEALED_TEST_SECOND,
    SEALED_TEST_THIRD,
    SEALED_TEST_ELITE,
    SEALED_TEST_POOLS
};

// Pool sizes of professions 1..10 in the image's order.
const unsigned s_sealedTestSizes[CHAR_PROFESSIONS - 1][SEALED_TEST_POOLS] = {
    {102, 0, 0, 36}, {102, 0, 0, 35}, {104, 0, 0, 35}, {100, 5, 0, 34}, {101, 0, 0, 32},
    {107, 0, 0, 35}, {69, 9, 5, 24},  {65, 19, 0, 25}, {68, 0, 0, 15},  {67, 0, 0, 15},
};

// Each profession's always-included skills and its normal and elite counts in a 20-skill deck.
struct SealedTestShare {
    std::vector<uint32_t> always;
    unsigned normal;
    unsigned elite;
};
const SealedTestShare s_sealedTestShares[CHAR_PROFESSIONS - 1] = {
    {{1}, 17, 3},   {{446, 3068}, 19, 4}, {{}, 16, 4}, {{115}, 20, 5},  {{40}, 20, 5},
    {{180}, 20, 5}, {{814}, 17, 3},       {{}, 16, 4}, {{1584}, 17, 3}, {{1506}, 17, 3},
};

// The test image gives pool entry n (image order) skill SEALED_TEST_FIRST + n: clear of the always-included
// and common skills.
constexpr uint32_t SEALED_TEST_FIRST = 1600;

struct SealedTestOwner {
    unsigned profession; // 0: no pool skill
    unsigned pool;
    unsigned position;
};

SealedTestOwner SealedTestWhose(uint32_t skill) {
    if (skill < SEALED_TEST_FIRST) return {0, 0, 0};
    unsigned n = skill - SEALED_TEST_FIRST;
    for (unsigned p = 0; p < CHAR_PROFESSIONS - 1; ++p)
        for (unsigned pool = 0; pool < SEALED_TEST_POOLS; ++pool) {
            if (n < s_sealedTestSizes[p][pool]) return {p + 1, pool, n};
            n -= s_sealedTestSizes[p][pool];
        }
    return {0, 0, 0};
}

uint32_t SealedTestSkill(unsigned profession, unsigned pool, unsigned position) {
    uint32_t skill = SEALED_TEST_FIRST;
    for (unsigned p = 1; p < profession; ++p)
        for (unsigned size : s_sealedTestSizes[p - 1]) skill += size;
    for (unsigned k = 0; k < pool; ++k) skill += s_sealedTestSizes[profession - 1][k];
    return skill + position;
}

std::vector<uint32_t> SealedTestIdentityPools() {
    std::vector<uint32_t> pools(CONST_SEALED_POOL_SKILLS);
    for (unsigned n = 0; n < CONST_SEALED_POOL_SKILLS; ++n) pools[n] = SEALED_TEST_FIRST + n;
    return pools;
}

// Reads the pools as the loader would and commits them when the read accepts them.
bool SealedTestLoad(const std::vector<uint32_t>& pools) {
    const ConstTable& table = ConstSealedTables().tables[0];
    TArray<uint8_t> bytes;
    ConstWriter writer(&bytes);
    for (uint32_t skill : pools) writer.U32(skill);
    EXPECT_EQ(bytes.Count(), table.count * table.recordBytes);
    ConstReader reader(bytes.Ptr(), bytes.Count());
    if (!table.read(reader)) return false;
    EXPECT_EQ(reader.Left(), 0u);
    table.commit();
    return true;
}

void SealedTestLoadPlaceholder() {
    const ConstTable& table = ConstSealedTables().tables[0];
    TArray<uint8_t> bytes;
    ConstWriter writer(&bytes);
    table.writePlaceholder(writer);
    ConstReader reader(bytes.Ptr(), bytes.Count());
    ASSERT_TRUE(table.read(reader));
    table.commit();
}

std::vector<uint32_t> SealedTestBuild(uint32_t seed, unsigned deckSize, unsigned professions,
                                      bool excludeElites) {
    TArray<uint32_t> skills;
    ConstSealedDeckBuild(&skills, seed, deckSize, professions, excludeElites);
    return std::vector<uint32_t>(skills.Ptr(), skills.Ptr() + skills.Count());
}

std::vector<std::u16string> s_sealedTestErrors;

unsigned SealedTestRecordError(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) s_sealedTestErrors.push_back(text);
    return 0;
}

class ConstSealedTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SealedTestLoad(SealedTestIdentityPools()));
        s_sealedTestErrors.clear();
        LogAddHandler(SealedTestRecordError);
    }
    void TearDown() override {
        LogRemoveHandler(SealedTestRecordError);
        SealedTestLoadPlaceholder();
    }
};

TEST_F(ConstSealedTest, SeedZeroAcceptsEverySkillAndBuildsNothing) {
    for (unsigned profession = 0; profession < CHAR_PROFESSIONS; ++profession)
        for (uint32_t skill : {0u, 1u, 3u, 446u, SEALED_TEST_FIRST, SKILLS - 1}) {
            EXPECT_TRUE(ConstSealedDeckContains(skill, 0, profession, false)) << profession << " " << skill;
            EXPECT_TRUE(ConstSealedDeckContains(skill, 0, profession, true)) << profession << " " << skill;
        }
    for (unsigned professions : {0u, 1u, 7u, CONST_SEALED_ALL_PROFESSIONS})
        EXPECT_TRUE(SealedTestBuild(0, CONST_SEALED_DECK_SKILLS, professions, false).empty()) << professions;
}

// One profession's deck: its always-included skills first, then normal picks from its own normal pools, then
// elite picks from its own elite pool, no skill twice.
struct SealedShareCase {
    unsigned profession;
    unsigned deckSize;
    bool excludeElites;
    unsigned normalPicks;
    unsigned elitePicks;
};
const SealedShareCase s_sealedShareCases[] = {
    {1, 20, false, 16, 3},   // the table's counts at 20
    {1, 20, true, 16, 0},    // elites left out
    {3, 12, false, 9, 3},    // other sizes: n - n/4 normal, n/4 elite
    {1, 12, false, 8, 3},    // the always-included skill counts among the normal ones
    {2, 20, false, 17, 4},   // two always-included skills
    {5, 40, false, 29, 10},  // larger than 20
    {9, 200, false, 68, 15}, // more than the pools hold: every skill of them
    {2, 1, false, 0, 0},     // too small for the always-included skills: they stay, nothing is picked
    {7, 2, false, 2, 0},     // the two guaranteed draws happen even past the normal total
};

TEST_F(ConstSealedTest, AProfessionsShareFollowsTheDeckSize) {
    for (const SealedShareCase& c : s_sealedShareCases) {
        SCOPED_TRACE(testing::Message() << "profession " << c.profession << " size " << c.deckSize);
        const std::vector<uint32_t>& always = s_sealedTestShares[c.profession - 1].always;
        for (uint32_t seed = 1; seed <= 50; ++seed) {
            const std::vector<uint32_t> deck =
                SealedTestBuild(seed, c.deckSize, c.profession, c.excludeElites);
            ASSERT_EQ(deck.size(), always.size() + c.normalPicks + c.elitePicks) << seed;
            EXPECT_TRUE(std::equal(always.begin(), always.end(), deck.begin())) << seed;
            for (size_t i = always.size(); i < deck.size(); ++i) {
                const SealedTestOwner owner = SealedTestWhose(deck[i]);
                const bool elitePart = i >= always.size() + c.normalPicks;
                EXPECT_EQ(owner.profession, c.profession) << seed << " " << deck[i];
                EXPECT_EQ(owner.pool == SEALED_TEST_ELITE, elitePart) << seed << " " << deck[i];
            }
            std::vector<uint32_t> sorted = deck;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << seed;
        }
    }
}

// The guaranteed draws come first, one of the second pool and one of the third; the rest of those pools join
// the main pool's candidates and may be dealt again by later picks.
TEST_F(ConstSealedTest, ProfessionSevenHoldsOneSkillOfEachExtraPool) {
    bool restDealt = false;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        const std::vector<uint32_t> deck = SealedTestBuild(seed, CONST_SEALED_DECK_SKILLS, 7, false);
        ASSERT_EQ(deck.size(), 20u) << seed;
        EXPECT_EQ(deck[0], 814u) << seed;
        EXPECT_EQ(SealedTestWhose(deck[1]).pool, SEALED_TEST_SECOND) << seed;
        EXPECT_EQ(SealedTestWhose(deck[2]).pool, SEALED_TEST_THIRD) << seed;
        for (size_t i = 3; i < 17; ++i) {
            EXPECT_NE(SealedTestWhose(deck[i]).pool, SEALED_TEST_ELITE) << seed;
            restDealt |= SealedTestWhose(deck[i]).pool != SEALED_TEST_MAIN;
        }
    }
    EXPECT_TRUE(restDealt); // the rest of the extra pools are candidates
}

TEST_F(ConstSealedTest, ADeckOfEveryProfessionListsThemInItsOrderThenTheCommonSkills) {
    const unsigned order[] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
    for (bool excludeElites : {false, true}) {
        SCOPED_TRACE(excludeElites);
        const std::vector<uint32_t> deck =
            SealedTestBuild(4711, CONST_SEALED_DECK_SKILLS, CONST_SEALED_ALL_PROFESSIONS, excludeElites);
        std::vector<uint32_t> expected;
        for (unsigned profession : order) {
            const std::vector<uint32_t> share =
                SealedTestBuild(4711, CONST_SEALED_DECK_SKILLS, profession, excludeElites);
            const SealedTestShare& counts = s_sealedTestShares[profession - 1];
            EXPECT_EQ(share.size(), counts.normal + (excludeElites ? 0 : counts.elite)) << profession;
            expected.insert(expected.end(), share.begin(), share.end());
        }
        expected.push_back(0);
        expected.push_back(2);
        EXPECT_EQ(deck.size(), excludeElites ? 181u : 220u);
        EXPECT_EQ(deck, expected);
    }
    EXPECT_EQ(SealedTestBuild(4711, 12, 0, false), (std::vector<uint32_t>{0, 2}));
}

// The first skill each pick deals, worked from the seed with a generator of our own: the draw that seeds the
// pick and the pool it takes first.
struct SealedDrawCase {
    unsigned profession;
    bool elite;
    unsigned draw; // 1..20
    unsigned pool;
    unsigned skip; // deck position of the pick's first skill after the always-included ones
};
const SealedDrawCase s_sealedDrawCases[] = {
    {1, false, 6, SEALED_TEST_MAIN, 0},   {1, true, 16, SEALED_TEST_ELITE, 16},
    {7, false, 1, SEALED_TEST_SECOND, 0}, {4, false, 3, SEALED_TEST_SECOND, 0},
    {9, true, 20, SEALED_TEST_ELITE, 16}, {8, true, 19, SEALED_TEST_ELITE, 16},
    {5, false, 2, SEALED_TEST_MAIN, 0},   {10, true, 18, SEALED_TEST_ELITE, 16},
};

TEST_F(ConstSealedTest, EachPickStartsFromItsSeedDraw) {
    for (const SealedDrawCase& c : s_sealedDrawCases) {
        SCOPED_TRACE(testing::Message() << "profession " << c.profession << " elite " << c.elite);
        for (uint32_t seed : {1u, 77u, 0x7FFFFFFEu, 0xFFFFFFFFu}) {
            CRandom draws;
            draws.Initialize(seed);
            uint32_t pickSeed = 0;
            for (unsigned i = 0; i < c.draw; ++i) pickSeed = draws.GetUnsigned();
            CRandom pick;
            pick.Initialize(pickSeed);
            const uint32_t first = SealedTestSkill(
                c.profession, c.pool, pick.GetUnsigned() % s_sealedTestSizes[c.profession - 1][c.pool]);
            const std::vector<uint32_t> deck =
                SealedTestBuild(seed, CONST_SEALED_DECK_SKILLS, c.profession, false);
            const size_t at = s_sealedTestShares[c.profession - 1].always.size() + c.skip;
            ASSERT_LT(at, deck.size());
            EXPECT_EQ(deck[at], first) << seed;
        }
    }
}

TEST_F(ConstSealedTest, MembershipEqualsTheBuiltDeckForEverySkill) {
    // Why fewer seeds under the sanitizers: every seed asks about every skill of every profession, and each
    // seed reaches every branch of the membership test (the common pair, skills outside the pools, dealt and
    // not dealt, the always-included ones, normal and elite); 40 seeds still deal 400 decks of each kind.
#if TH_SANITIZED
    constexpr uint32_t SEEDS = 40;
#else
    constexpr uint32_t SEEDS = 200;
#endif
    for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
        const uint32_t drawSeed = seed * 2654435761u; // seeds spread over the whole range
        for (unsigned profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
            const std::vector<uint32_t> normal =
                SealedTestBuild(drawSeed, CONST_SEALED_DECK_SKILLS, profession, true);
            std::vector<bool> inNormal(SKILLS), inElite(SKILLS);
            for (uint32_t skill : normal) inNormal[skill] = true;
            if (profession) {
                const std::vector<uint32_t> all =
                    SealedTestBuild(drawSeed, CONST_SEALED_DECK_SKILLS, profession, false);
                for (size_t i = normal.size(); i < all.size(); ++i) inElite[all[i]] = true;
            }
            for (uint32_t skill = 0; skill < SKILLS; ++skill) {
                if (ConstSealedDeckContains(skill, drawSeed, profession, false) != inNormal[skill])
                    ADD_FAILURE() << "seed " << drawSeed << " profession " << profession << " skill "
                                  << skill;
                if (profession &&
                    ConstSealedDeckContains(skill, drawSeed, profession, true) != inElite[skill])
                    ADD_FAILURE() << "seed " << drawSeed << " profession " << profession << " elite "
                                  << skill;
            }
        }
    }
}

TEST_F(ConstSealedTest, NoneEntriesTakeTheirDrawButAreNeverListed) {
    std::vector<uint32_t> pools = SealedTestIdentityPools();
    const uint32_t main0 = SealedTestSkill(1, SEALED_TEST_MAIN, 0) - SEALED_TEST_FIRST;
    for (unsigned n = 0; n < 102; ++n) pools[main0 + n] = SKILLS; // profession 1's main pool
    ASSERT_TRUE(SealedTestLoad(pools));
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        const std::vector<uint32_t> deck = SealedTestBuild(seed, CONST_SEALED_DECK_SKILLS, 1, false);
        ASSERT_EQ(deck.size(), 4u) << seed; // skill 1 and the three elites
        EXPECT_EQ(deck[0], 1u);
        EXPECT_FALSE(ConstSealedDeckContains(SKILLS, seed, 1, false));
    }
    // The placeholder image: every pool "none", so a deck is the always-included skills and the common ones.
    SealedTestLoadPlaceholder();
    EXPECT_EQ(SealedTestBuild(9, CONST_SEALED_DECK_SKILLS, CONST_SEALED_ALL_PROFESSIONS, false),
              (std::vector<uint32_t>{814, 40, 115, 180, 1, 446, 3068, 1506, 1584, 0, 2}));
}

TEST_F(ConstSealedTest, APoolSkillPastTheSkillsIsRefusedAndTheDeckStays) {
    const std::vector<uint32_t> before =
        SealedTestBuild(31, CONST_SEALED_DECK_SKILLS, CONST_SEALED_ALL_PROFESSIONS, false);
    // Other skills in every record before the bad one, so that rows taken into the tables in use would show.
    std::vector<uint32_t> pools = SealedTestIdentityPools();
    std::reverse(pools.begin(), pools.end());
    pools[700] = SKILLS + 1;
    EXPECT_FALSE(SealedTestLoad(pools));
    ASSERT_EQ(s_sealedTestErrors.size(), 1u);
    const std::u16string& line = s_sealedTestErrors[0];
    EXPECT_NE(line.find(u"\"sealed-deck pools\" record 700 "), std::u16string::npos);
    EXPECT_EQ(SealedTestBuild(31, CONST_SEALED_DECK_SKILLS, CONST_SEALED_ALL_PROFESSIONS, false), before);
}

TEST(ConstSealedDeathTest, ProfessionsPastTheTablesAreFatal) {
    EXPECT_DEATH(ConstSealedDeckContains(1, 5, CHAR_PROFESSIONS, false), "profession < CHAR_PROFESSIONS");
    EXPECT_DEATH(SealedTestBuild(5, CONST_SEALED_DECK_SKILLS, CONST_SEALED_ALL_PROFESSIONS + 1, false),
                 "professions <= CONST_SEALED_ALL_PROFESSIONS");
}

} // namespace
