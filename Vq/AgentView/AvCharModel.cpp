// AvCharModel.cpp: the pure rules of a character view's animation and equipment (AvCharModel.h).
#include "Vq/AgentView/AvCharModel.h"

#include "Vq/AgentView/AvCharAnim.h"
#include "Vq/Const/ConstAvContent.h"

#include <cmath>

namespace {

// Cosines of 22.5 and 67.5 degrees, the bounds of 45-degree sectors centred on the facing, its
// opposite and the directions between.
constexpr float MOVE_COS_AHEAD = 0.92388f, MOVE_COS_SIDE = 0.382683f;
constexpr float MOVE_RUN_SQUARED = 22500, MOVE_FAST_SQUARED = 99225; // 150 and 315 units per second

// The order must match the rows of s_moveTables.
enum : unsigned { MOVE_SLOW, MOVE_FAST, MOVE_RUN_ALERT, MOVE_RUN, MOVE_WALK, MOVE_TABLES };
// Columns are the octants of AvCharMoveOctant. Columns 3 to 5 hold 20, 18, 19 in every row, so
// moving backwards looks the same at any speed.
constexpr uint8_t s_moveTables[MOVE_TABLES][8] = {
    {29, 29, 29, 20, 18, 19, 29, 29}, {30, 30, 26, 20, 18, 19, 25, 30}, {21, 23, 26, 20, 18, 19, 25, 22},
    {24, 28, 26, 20, 18, 19, 25, 27}, {17, 17, 17, 20, 18, 19, 17, 17},
};

} // namespace

// Both vectors must have unit length, since d is compared with cosines. The sign of the cross
// product k picks the side: facing (1, 0) and moving (0, 1) give d = 0, k = 1, so side 1 and
// octant 6; moving (0, -1) gives octant 2.
unsigned AvCharMoveOctant(float nx, float ny, float fx, float fy) {
    const float d = nx * fx + ny * fy;
    const float k = ny * fx - fy * nx;
    if (d > MOVE_COS_AHEAD) return 0;
    if (d < -MOVE_COS_AHEAD) return 4;
    const unsigned side = d > MOVE_COS_SIDE ? 0 : d > -MOVE_COS_SIDE ? 1 : 2;
    return k >= 0 ? 7 - side : 1 + side;
}

unsigned AvCharMoveAnimation(float vx, float vy, float fx, float fy, uint32_t baseFlags, bool slow, bool player,
                             bool alert) {
    const float s = vx * vx + vy * vy;
    // Not a number counts as standing still: a broken velocity must not pick a table row.
    if (!(s > 0)) {
        // The positive bit wins when both are set.
        if (baseFlags & AV_BASE_TURN_POSITIVE) return 31;
        if (baseFlags & AV_BASE_TURN_NEGATIVE) return 32;
        return CHAR_ANIMATIONS;
    }
    const float length = std::sqrt(s);
    const unsigned octant = AvCharMoveOctant(vx / length, vy / length, fx, fy);
    unsigned table = MOVE_WALK;
    // Slow status overrides any speed. The fast test must precede the run test, whose lower limit
    // it also passes. A non-player at 320 units per second stays on a run row, and alert matters
    // only there.
    if (slow)
        table = MOVE_SLOW;
    else if (player && s >= MOVE_FAST_SQUARED)
        table = MOVE_FAST;
    else if (s >= MOVE_RUN_SQUARED)
        table = alert ? MOVE_RUN_ALERT : MOVE_RUN;
    // A player at 320 has s = 102400, past 99225, so moving straight ahead gives 30; at 200, not
    // alert, it gives 24.
    return s_moveTables[table][octant];
}

uint32_t AvCharGestureSequence(uint32_t sex, uint32_t profession) {
    if (profession < 1 || profession > 10) return 0x3730E023;
    // Only the value 1 takes this table; any other sex value falls through to the second switch.
    if (sex == 1) {
        switch (profession) {
        case 3: return 0x4EF90442;
        case 4: return 0x352AB742;
        case 5: return 0x4FA342D5;
        case 6: return 0x51A96BB6;
        case 7:
        case 8: return 0x3730E015;
        case 9: return 0xD18C4B39;
        case 10: return 0xD559E6F2;
        default: return 0x3730E013;
        }
    }
    switch (profession) {
    case 1: return 0x3730E023;
    case 3: return 0x51A96BA6;
    case 5:
    case 7: return 0x352AB742;
    case 8: return 0x3730E015;
    case 9: return 0xD18C4B3A;
    case 10: return 0xD559E6F2;
    default: return 0x3730E013;
    }
}

// With foot 0 or 1 the results 0 to 3 stay distinct; a larger foot would pass through unchanged
// for a female and collide with the other pair.
uint32_t AvCharPrintKind(bool female, unsigned foot) {
    if (female) return foot;
    return foot ? 3 : 2;
}

unsigned AvCharFootstepGhost(uint32_t surface) {
    switch (surface) {
    case 4: return CONST_AV_FOOTSTEP_4;
    case 24: return CONST_AV_FOOTSTEP_24;
    case 44: return CONST_AV_FOOTSTEP_44;
    case 48: return CONST_AV_FOOTSTEP_48;
    default: return CONST_AV_CONTENTS;
    }
}

AvWeaponChoice AvCharWeaponChoice(uint32_t mainType, uint32_t offType, uint32_t prop598, uint32_t soundOfProp587) {
    AvWeaponChoice choice = {0, 0};
    switch (mainType) {
    case 2: choice = {2, 2}; break;
    case 5: choice = {4, 1}; break;
    case 6: choice = {(uint8_t)(prop598 ? 3 : 6), 0}; break;
    case 15: choice = {3, 3}; break;
    case 22: choice = {7, (uint8_t)soundOfProp587}; break;
    case 26: choice = {8, (uint8_t)soundOfProp587}; break;
    case 27: choice = {2, 7}; break;
    case 28:
    case 42: choice = {5, 0}; break;
    case 32: choice = {9, 4}; break;
    case 35: choice = {10, 5}; break;
    case 36: choice = {11, 6}; break;
    default: break;
    }
    // Only the kind is replaced: main type 2 with off type 24 gives kind 1 but keeps sound 2. An
    // unlisted main type gets kind 1 as well.
    if (offType == 24 && mainType != 22 && mainType != 36) choice.kind = 1;
    return choice;
}

AvStatusOverride AvCharStatusOverride(uint32_t status, uint32_t mainType) {
    // Two independent override bytes: k from bits 16 to 23, s from bits 24 to 31.
    const uint32_t k = (status >> 16) & 0xFF, s = status >> 24;
    constexpr uint8_t KEEP = AV_WEAPON_KINDS;
    // Starts as "applies, nothing changed". offType has meaning only once offModel names a row, as
    // 0 is also a valid link type.
    AvStatusOverride out = {true, KEEP, CONST_AV_CONTENTS, CONST_AV_CONTENTS, 0};
    switch (k) {
    case 1: out.kind = 11, out.mainModel = CONST_AV_OVERRIDE_A; break;
    case 2:
        out.kind = 1, out.mainModel = CONST_AV_OVERRIDE_B;
        out.offModel = CONST_AV_OVERRIDE_C, out.offType = 10;
        break;
    case 3:
        // Returns at once, so s is not looked at either.
        if (mainType != 2 && mainType != 27) return {false, KEEP, CONST_AV_CONTENTS, CONST_AV_CONTENTS, 0};
        out.kind = 1, out.mainModel = CONST_AV_OVERRIDE_DEFAULT;
        break;
    case 4:
        out.kind = 9, out.mainModel = CONST_AV_OVERRIDE_DEFAULT;
        out.offModel = CONST_AV_OVERRIDE_D, out.offType = 8;
        break;
    case 5: out.kind = 2, out.mainModel = CONST_AV_OVERRIDE_DEFAULT; break;
    default: break;
    }
    // Runs after k so that it wins: status 0x01020000 takes kind 1 and the main model from k = 2,
    // but the off-hand model and type from s = 1.
    if (s == 1) {
        out.offModel = CONST_AV_OVERRIDE_E, out.offType = 8;
    } else if (s == 2 && mainType == 2) {
        out.kind = 9;
        out.offModel = CONST_AV_OVERRIDE_F, out.offType = 8;
    }
    return out;
}

// The outputs are written only on a match; on false they keep the caller's values.
bool AvCharStowedModel(uint32_t mainType, unsigned* content, uint32_t* linkType) {
    static const struct {
        uint32_t type;
        unsigned content;
        uint32_t link;
    } rows[] = {{2, CONST_AV_STOWED_2, 9},   {5, CONST_AV_STOWED_5, 8},   {15, CONST_AV_STOWED_15, 8},
                {22, CONST_AV_STOWED_22, 9}, {26, CONST_AV_STOWED_26, 9}, {27, CONST_AV_STOWED_27, 9},
                {32, CONST_AV_STOWED_32, 7}, {35, CONST_AV_STOWED_35, 8}, {36, CONST_AV_STOWED_36, 9}};
    for (const auto& row : rows)
        if (row.type == mainType) {
            *content = row.content;
            *linkType = row.link;
            return true;
        }
    return false;
}

uint32_t AvCharArmourSoundBits(uint32_t classFlags) {
    static const uint32_t pairs[][2] = {{0x1, 0x1},    {0x800, 0x2}, {0x400, 0x4},  {0x2000, 0x10}, {0x10, 0x20},
                                        {0x8, 0x40},   {0x80, 0x80}, {0x100, 0x100}, {0x4000, 0x200}};
    uint32_t bits = 0;
    for (const auto& pair : pairs)
        if (classFlags & pair[0]) bits |= pair[1];
    // No pair yields 0x8, so it marks an item with none of the listed flags, and the result is
    // never 0.
    return bits ? bits : 0x8;
}
