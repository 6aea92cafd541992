// AvCharModelTest.cpp: the rules of animation and equipment on their own: the movement tables at the run and
// fast thresholds and in every direction, the class gestures, the print kinds, the weapon kind and sound
// class of held items, the status overrides, the stowed models, the armour sound bits and the cape rule.
#include "Vq/AgentView/AvCharModel.h"

#include "Vq/AgentView/AvCharAnim.h"
#include "Vq/Const/ConstAvContent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct MoveCase {
    float speed;
    bool slow, player, alert;
    unsigned forward; // the animation straight ahead
};

TEST(AvCharModelTest, MovementPicksItsTableBySpeedStatusAndAlert) {
    const MoveCase cases[] = {
        {149, false, false, false, 17}, // walks just below 150
        {150, false, false, false, 24}, // runs from 150
        {150, false, false, true, 21},  // the alert run
        {314.9f, false, true, false, 24},
        {315, false, true, false, 30},  // a player's character is fast from 315
        {315, false, false, false, 24}, // a creature is not
        {500, true, false, false, 29},  // status bit 0x8 wins over speed
    };
    for (const MoveCase& c : cases)
        EXPECT_EQ(AvCharMoveAnimation(c.speed, 0, 1, 0, 0, c.slow, c.player, c.alert), c.forward) << c.speed;
}

TEST(AvCharModelTest, ExactlyBackwardsIsOctantFourInEveryTable) {
    for (const MoveCase& c : {MoveCase{100, false, false, false, 0}, MoveCase{200, false, false, false, 0},
                              MoveCase{200, false, false, true, 0}, MoveCase{400, false, true, false, 0},
                              MoveCase{100, true, false, false, 0}})
        EXPECT_EQ(AvCharMoveAnimation(0, -c.speed, 0, 1, 0, c.slow, c.player, c.alert), 18u) << c.speed;
}

TEST(AvCharModelTest, OctantsTurnAroundTheFacing) {
    // Facing +x: a velocity to the positive-y side has a positive cross product (octants 7, 6, 5).
    const struct {
        float degrees;
        unsigned octant;
    } cases[] = {{0, 0}, {22, 0}, {45, 7}, {90, 6}, {135, 5}, {180, 4}, {-45, 1}, {-90, 2}, {-135, 3}};
    for (const auto& c : cases) {
        const float a = c.degrees * 3.14159265f / 180;
        EXPECT_EQ(AvCharMoveOctant(std::cos(a), std::sin(a), 1, 0), c.octant) << c.degrees;
    }
    // The run table by octant: sideways and diagonal rows differ from the walk.
    EXPECT_EQ(AvCharMoveAnimation(0, 200, 1, 0, 0, false, false, false), 25u);
    EXPECT_EQ(AvCharMoveAnimation(0, -200, 1, 0, 0, false, false, false), 26u);
    EXPECT_EQ(AvCharMoveAnimation(0, 100, 1, 0, 0, false, false, false), 17u);
}

TEST(AvCharModelTest, StandingStillTurnsOrPlaysNothing) {
    EXPECT_EQ(AvCharMoveAnimation(0, 0, 1, 0, 0, false, false, false), CHAR_ANIMATIONS);
    EXPECT_EQ(AvCharMoveAnimation(0, 0, 1, 0, AV_BASE_TURN_POSITIVE, false, false, false), 31u);
    EXPECT_EQ(AvCharMoveAnimation(0, 0, 1, 0, AV_BASE_TURN_NEGATIVE, false, false, false), 32u);
    // A velocity that is not a number picks no row.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(AvCharMoveAnimation(nan, 0, 1, 0, 0, false, true, false), CHAR_ANIMATIONS);
}

TEST(AvCharModelTest, ClassGesturesBySexAndProfession) {
    const struct {
        uint32_t sex, profession, sequence;
    } cases[] = {
        {1, 3, 0x4EF90442}, {1, 4, 0x352AB742}, {1, 5, 0x4FA342D5}, {1, 6, 0x51A96BB6}, {1, 7, 0x3730E015},
        {1, 8, 0x3730E015}, {1, 9, 0xD18C4B39}, {1, 10, 0xD559E6F2}, {1, 1, 0x3730E013}, {1, 2, 0x3730E013},
        {0, 1, 0x3730E023}, {0, 3, 0x51A96BA6}, {0, 5, 0x352AB742}, {0, 7, 0x352AB742}, {0, 8, 0x3730E015},
        {0, 9, 0xD18C4B3A}, {0, 10, 0xD559E6F2}, {0, 2, 0x3730E013}, {0, 0, 0x3730E023}, {1, 11, 0x3730E023},
        {2, 4, 0x3730E013},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AvCharGestureSequence(c.sex, c.profession), c.sequence) << c.sex << " " << c.profession;
}

TEST(AvCharModelTest, FootprintsAndFootstepGhosts) {
    EXPECT_EQ(AvCharPrintKind(true, 0), 0u);
    EXPECT_EQ(AvCharPrintKind(true, 1), 1u);
    EXPECT_EQ(AvCharPrintKind(false, 0), 2u);
    EXPECT_EQ(AvCharPrintKind(false, 1), 3u);
    EXPECT_EQ(AvCharFootstepGhost(4), (unsigned)CONST_AV_FOOTSTEP_4);
    EXPECT_EQ(AvCharFootstepGhost(24), (unsigned)CONST_AV_FOOTSTEP_24);
    EXPECT_EQ(AvCharFootstepGhost(44), (unsigned)CONST_AV_FOOTSTEP_44);
    EXPECT_EQ(AvCharFootstepGhost(48), (unsigned)CONST_AV_FOOTSTEP_48);
    for (uint32_t none : {0u, 8u, 12u, 32u}) EXPECT_EQ(AvCharFootstepGhost(none), (unsigned)CONST_AV_CONTENTS);
}

TEST(AvCharModelTest, HeldItemsGiveWeaponKindAndSound) {
    const struct {
        uint32_t main, off, prop598, sound587;
        AvWeaponChoice expected;
    } cases[] = {
        {2, 46, 0, 0, {2, 2}},   {5, 46, 0, 0, {4, 1}},   {6, 46, 1, 0, {3, 0}},  {6, 46, 0, 0, {6, 0}},
        {15, 46, 0, 0, {3, 3}},  {22, 46, 0, 9, {7, 9}},  {26, 46, 0, 4, {8, 4}}, {27, 46, 0, 0, {2, 7}},
        {28, 46, 0, 0, {5, 0}},  {42, 46, 0, 0, {5, 0}},  {32, 46, 0, 0, {9, 4}}, {35, 46, 0, 0, {10, 5}},
        {36, 46, 0, 0, {11, 6}}, {46, 46, 0, 0, {0, 0}},  {3, 46, 0, 0, {0, 0}},
        // An off-hand of type 24 makes kind 1, except beside types 22 and 36.
        {36, 24, 0, 0, {11, 6}}, {22, 24, 0, 2, {7, 2}},  {2, 24, 0, 0, {1, 2}},  {46, 24, 0, 0, {1, 0}},
        // The sound class of 22 and 26 comes from property 587 only.
        {2, 46, 0, 9, {2, 2}},
    };
    for (const auto& c : cases) {
        const AvWeaponChoice got = AvCharWeaponChoice(c.main, c.off, c.prop598, c.sound587);
        EXPECT_EQ(got.kind, c.expected.kind) << c.main << "/" << c.off;
        EXPECT_EQ(got.sound, c.expected.sound) << c.main << "/" << c.off;
    }
}

TEST(AvCharModelTest, StatusOverridesByKindAndSubKind) {
    const unsigned none = CONST_AV_CONTENTS;
    const struct {
        uint32_t status, mainType;
        AvStatusOverride expected;
    } cases[] = {
        {0x00010000, 5, {true, 11, CONST_AV_OVERRIDE_A, none, 0}},
        {0x00020000, 5, {true, 1, CONST_AV_OVERRIDE_B, CONST_AV_OVERRIDE_C, 10}},
        {0x00030000, 2, {true, 1, CONST_AV_OVERRIDE_DEFAULT, none, 0}},
        {0x00030000, 27, {true, 1, CONST_AV_OVERRIDE_DEFAULT, none, 0}},
        {0x00030000, 5, {false, AV_WEAPON_KINDS, none, none, 0}}, // kind 3 needs main type 2 or 27
        {0x00030000, 46, {false, AV_WEAPON_KINDS, none, none, 0}},
        {0x00040000, 5, {true, 9, CONST_AV_OVERRIDE_DEFAULT, CONST_AV_OVERRIDE_D, 8}},
        {0x00050000, 5, {true, 2, CONST_AV_OVERRIDE_DEFAULT, none, 0}},
        {0x00070000, 5, {true, AV_WEAPON_KINDS, none, none, 0}},
        {0x01010000, 5, {true, 11, CONST_AV_OVERRIDE_A, CONST_AV_OVERRIDE_E, 8}},
        {0x02000000, 2, {true, 9, none, CONST_AV_OVERRIDE_F, 8}},
        {0x02000000, 5, {true, AV_WEAPON_KINDS, none, none, 0}}, // sub-kind 2 only with main type 2
    };
    for (const auto& c : cases) {
        const AvStatusOverride got = AvCharStatusOverride(c.status, c.mainType);
        EXPECT_EQ(got.applies, c.expected.applies) << std::hex << c.status << " " << std::dec << c.mainType;
        if (!got.applies) continue;
        EXPECT_EQ(got.kind, c.expected.kind) << std::hex << c.status;
        EXPECT_EQ(got.mainModel, c.expected.mainModel) << std::hex << c.status;
        EXPECT_EQ(got.offModel, c.expected.offModel) << std::hex << c.status;
        if (got.offModel != none) {
            EXPECT_EQ(got.offType, c.expected.offType) << std::hex << c.status;
        }
    }
}

TEST(AvCharModelTest, StowedModelsByMainType) {
    const struct {
        uint32_t type;
        unsigned content;
        uint32_t link;
    } cases[] = {{2, CONST_AV_STOWED_2, 9},   {5, CONST_AV_STOWED_5, 8},   {15, CONST_AV_STOWED_15, 8},
                 {22, CONST_AV_STOWED_22, 9}, {26, CONST_AV_STOWED_26, 9}, {27, CONST_AV_STOWED_27, 9},
                 {32, CONST_AV_STOWED_32, 7}, {35, CONST_AV_STOWED_35, 8}, {36, CONST_AV_STOWED_36, 9}};
    for (const auto& c : cases) {
        unsigned content = 0;
        uint32_t link = 0;
        ASSERT_TRUE(AvCharStowedModel(c.type, &content, &link)) << c.type;
        EXPECT_EQ(content, c.content);
        EXPECT_EQ(link, c.link);
    }
    unsigned content = 77;
    uint32_t link = 77;
    EXPECT_FALSE(AvCharStowedModel(6, &content, &link));
    EXPECT_EQ(content, 77u);
}

TEST(AvCharModelTest, ArmourSoundBitsAndTheCapeRule) {
    EXPECT_EQ(AvCharArmourSoundBits(0), 0x8u);
    EXPECT_EQ(AvCharArmourSoundBits(0x1 | 0x4000), 0x201u);
    EXPECT_EQ(AvCharArmourSoundBits(0x800 | 0x400 | 0x2000 | 0x10 | 0x8 | 0x80 | 0x100), 0x1F6u);
    EXPECT_EQ(AvCharArmourSoundBits(0x2), 0x8u); // a flag without a sound bit
    // A hidden cape still shows where team colours apply.
    EXPECT_TRUE(AvCharCapeShows(true, true));
    EXPECT_FALSE(AvCharCapeShows(false, true));
    EXPECT_TRUE(AvCharCapeShows(false, false));
}

} // namespace
