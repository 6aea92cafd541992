// CharDataTest.cpp: the appearance fields, the rank costs, the experience curve's ranges (every value below
// the bend against a plain walk of the curve, and the 32-bit top), the skill prices, and the slot
// registration.
#include "Vq/Char/CharData.h"

#include "Base/Rtl/Prop.h"
#include "Vq/Char/Cli/ChCliLocal.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// ---- Appearance -------------------------------------------------------------------------------------

struct CharDataTestField {
    unsigned slot;
    uint32_t mask; // the field's bits in the word
    unsigned shift;
};
const CharDataTestField s_charDataTestFields[] = {
    {0, 0x000F8000, 15}, {1, 0x00007C00, 10}, {2, 0x3F000000, 24}, {3, 0x00F00000, 20},
    {4, 0xC0000000, 30}, {5, 0x0000001E, 1},  {6, 0x00000001, 0},  {7, 0x000003E0, 5},
};

TEST(CharDataAppearance, EachSlotHasItsOwnField) {
    for (const CharDataTestField& f : s_charDataTestFields) {
        SCOPED_TRACE(f.slot);
        const uint32_t widest = f.mask >> f.shift;
        EXPECT_EQ(CharDataAppearancePack(f.slot, widest), f.mask);
        EXPECT_EQ(CharDataAppearancePack(f.slot, 0xFFFFFFFF), f.mask); // wider values keep their low bits
        EXPECT_EQ(CharDataAppearancePack(f.slot, widest + 1), 0u);
        EXPECT_EQ(CharDataAppearanceUnpack(f.slot, 0xFFFFFFFF), widest);
        EXPECT_EQ(CharDataAppearanceUnpack(f.slot, ~f.mask), 0u);
    }
}

TEST(CharDataAppearance, AWordOfEightValuesReadsBack) {
    const uint32_t values[] = {17, 30, 45, 9, 3, 11, 1, 22};
    uint32_t word = 0;
    for (unsigned slot = 0; slot < 8; ++slot) word |= CharDataAppearancePack(slot, values[slot]);
    for (unsigned slot = 0; slot < 8; ++slot)
        EXPECT_EQ(CharDataAppearanceUnpack(slot, word), values[slot]) << slot;
    EXPECT_EQ(CharDataAppearanceUnpack(4, CharDataAppearancePack(4, 3)), 3u);
}

TEST(CharDataAppearanceDeathTest, SlotPastTheLast) {
    EXPECT_DEATH(CharDataAppearancePack(8, 0), "slot < arrsize");
    EXPECT_DEATH(CharDataAppearanceUnpack(8, 0), "slot < arrsize");
}

// ---- Attribute ranks --------------------------------------------------------------------------------

TEST(CharDataAttrib, RankCosts) {
    EXPECT_EQ(CharDataAttribGetRankCost(0), 0);
    EXPECT_EQ(CharDataAttribGetRankCost(1), 1);
    EXPECT_EQ(CharDataAttribGetRankCost(12), 20);
    EXPECT_EQ(CharDataAttribGetNextRankCost(0), 1);
    EXPECT_EQ(CharDataAttribGetNextRankCost(11), 20);
    EXPECT_EQ(CharDataAttribGetNextRankCost(12), -1);
    // Raising from 0 to 12 costs the sum of the next-rank costs, and each rank's cost is its predecessor's
    // next-rank cost.
    int total = 0;
    for (unsigned rank = 1; rank <= CHAR_ATTRIB_RANK_MAX; ++rank) {
        EXPECT_EQ(CharDataAttribGetRankCost(rank), CharDataAttribGetNextRankCost(rank - 1)) << rank;
        total += CharDataAttribGetRankCost(rank);
    }
    EXPECT_EQ(total, 97);
}

TEST(CharDataAttribDeathTest, RankPastTheHighest) {
    EXPECT_DEATH(CharDataAttribGetRankCost(13), "rank < arrsize");
    EXPECT_DEATH(CharDataAttribGetNextRankCost(13), "rank < arrsize");
}

// ---- Experience -------------------------------------------------------------------------------------

struct CharDataTestRange {
    uint32_t experience;
    uint32_t start;
    uint32_t end;
};
const CharDataTestRange s_charDataTestRanges[] = {
    {0, 0, 2000},
    {1999, 0, 2000},
    {2000, 2000, 4600},
    {168000, 168000, 182600},
    {182599, 168000, 182600},
    {182600, 182600, 197600},
    {197599, 182600, 197600},
    {1000000, 992600, 1007600},
    {4294819895u, 4294817600u, 4294832600u}, // experience + 147400 is exactly 0xFFFFFFFF
    {4294819896u, 4294817600u, 4294832600u}, // one more would wrap in 32 bits
    {4294832599u, 4294817600u, 4294832600u},
    {4294832600u, 4294832600u, 4294847600u},
    {4294967294u, 4294952600u, 4294967295u}, // S(n + 1) = 4,294,967,600 is past 32 bits: saturated
    {4294967295u, 4294952600u, 4294967295u},
};

TEST(CharDataExperience, RangeCases) {
    for (const CharDataTestRange& c : s_charDataTestRanges) {
        SCOPED_TRACE(c.experience);
        uint32_t start = 1, end = 1;
        CharDataExperienceGetLevelRange(c.experience, &start, &end);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

TEST(CharDataExperience, Requirements) {
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(0), 0u);
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(1), 2000u);
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(21), 168000u);
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(22), 182600u);
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(23), 197600u);
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(286341), 4294967600u); // past 32 bits, kept exact
}

// Every experience up to a little past the bend, against a walk along the curve: the square root's estimate
// and its one correcting step must land in the right range at every edge.
TEST(CharDataExperience, EveryValueBelowTheBendMatchesAWalk) {
    unsigned count = 0;
    unsigned wrong = 0;
    for (uint32_t experience = 0; experience < 250000; ++experience) {
        while (CharDataExperienceGetSkillRequirement(count + 1) <= experience) ++count;
        uint32_t start, end;
        CharDataExperienceGetLevelRange(experience, &start, &end);
        if (start != CharDataExperienceGetSkillRequirement(count) ||
            end != CharDataExperienceGetSkillRequirement(count + 1)) {
            if (++wrong <= 5) ADD_FAILURE() << experience << " gives " << start << " to " << end;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// ---- Skill prices -----------------------------------------------------------------------------------

TEST(CharDataSkill, Prices) {
    EXPECT_EQ(CharDataSkillGetPrice(0, true), 25u);
    EXPECT_EQ(CharDataSkillGetPrice(0, false), 50u);
    EXPECT_EQ(CharDataSkillGetPrice(14, true), 225u);
    EXPECT_EQ(CharDataSkillGetPrice(14, false), 475u);
    EXPECT_EQ(CharDataSkillGetPrice(20, true), 500u);
    EXPECT_EQ(CharDataSkillGetPrice(20, false), 1000u);
    EXPECT_EQ(CharDataSkillGetPrice(25, true), 500u);
    EXPECT_EQ(CharDataSkillGetPrice(25, false), 1000u);
    EXPECT_EQ(CharDataSkillGetPrice(0xFFFFFFFF, false), 1000u);
}

// ---- Slot registration ------------------------------------------------------------------------------

// A context made with its creators holds the character client's state in slot 11, and loses it with the
// context; one made without creators holds none.
TEST(CharDataSlot, ContextsCarryTheCharacterState) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    EXPECT_NE(PropGetSlot(PROP_SLOT_CHAR), nullptr);
    EXPECT_EQ(PropGetSlot(PROP_SLOT_CHAR), CharCliGetContext());
    PropContextDestroy(context);

    PropContext* bare = PropContextCreate(PROP_FLAG_NO_CREATORS);
    PropContextSet(bare);
    EXPECT_EQ(PropGetSlot(PROP_SLOT_CHAR), nullptr);
    PropContextDestroy(bare);
}

} // namespace
