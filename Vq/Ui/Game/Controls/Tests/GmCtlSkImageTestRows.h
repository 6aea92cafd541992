// GmCtlSkImageTestRows.h: the skill rows the skill image's tests load into the constant tables: a row for
// each frame kind and elite flag, each provided combo state and type, each target-requirement bit and each
// weapon mask; every skill's icon is file 300000 + its id.
#pragma once

#include "Base/Rtl/Array.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"

#include <gtest/gtest.h>

#include <cstring>

struct GmCtlSkTestRow {
    unsigned skill;
    uint32_t type, flags, flags2, attackCompat;
    uint8_t profession, comboState;
};

enum : unsigned {
    SK_TEST_TYPE8 = 1,
    SK_TEST_TYPE8_ELITE,
    SK_TEST_TYPE6,
    SK_TEST_TYPE6_ELITE,
    SK_TEST_TYPE6_P10,
    SK_TEST_TYPE6_P10_ELITE,
    SK_TEST_TYPE4,
    SK_TEST_TYPE4_ELITE,
    SK_TEST_ATTACK_B9,
    SK_TEST_ATTACK_46_ELITE,
    SK_TEST_TYPE25,
    SK_TEST_COMBO1,
    SK_TEST_COMBO2,
    SK_TEST_COMBO3,
    SK_TEST_NEEDS_1,
    SK_TEST_NEEDS_2,
    SK_TEST_NEEDS_4,
    SK_TEST_NEEDS_8,
    SK_TEST_NEEDS_10,
    SK_TEST_WEAPON_FIRST, // eight skills, one weapon bit each from 0x1 up
    SK_TEST_ROWS_END = SK_TEST_WEAPON_FIRST + 8,
};

inline constexpr uint32_t SK_TEST_ICON_BASE = 300000;

inline constexpr GmCtlSkTestRow SK_TEST_ROWS[] = {
    {SK_TEST_TYPE8, 8, 0, 0, 0, 0, 0},
    {SK_TEST_TYPE8_ELITE, 8, SKILLFLAG_ELITE, 0, 0, 0, 0},
    {SK_TEST_TYPE6, 6, 0, 0, 0, 3, 0},
    {SK_TEST_TYPE6_ELITE, 6, SKILLFLAG_ELITE, 0, 0, 3, 0},
    {SK_TEST_TYPE6_P10, 6, 0, 0, 0, 10, 0},
    {SK_TEST_TYPE6_P10_ELITE, 6, SKILLFLAG_ELITE, 0, 0, 10, 0},
    {SK_TEST_TYPE4, 4, 0, 0, 0, 0, 0},
    {SK_TEST_TYPE4_ELITE, 4, SKILLFLAG_ELITE, 0, 0, 0, 0},
    {SK_TEST_ATTACK_B9, 14, 0, 0, 0xB9, 1, 0},
    {SK_TEST_ATTACK_46_ELITE, 14, SKILLFLAG_ELITE, 0, 0x46, 1, 0},
    {SK_TEST_TYPE25, 25, 0, 0, 0, 0, 0},
    {SK_TEST_COMBO1, 14, 0, 0, 0, 0, 1},
    {SK_TEST_COMBO2, 14, 0, 0, 0, 0, 2},
    {SK_TEST_COMBO3, 14, 0, 0, 0, 0, 3},
    {SK_TEST_NEEDS_1, 14, 0, 0x1, 0, 0, 0},
    {SK_TEST_NEEDS_2, 14, 0, 0x2, 0, 0, 0},
    {SK_TEST_NEEDS_4, 14, 0, 0x4, 0, 0, 0},
    {SK_TEST_NEEDS_8, 14, 0, 0x8, 0, 0, 0},
    {SK_TEST_NEEDS_10, 14, 0, 0x10, 0, 0, 0},
    {SK_TEST_WEAPON_FIRST + 0, 14, 0, 0, 0x1, 0, 0},
    {SK_TEST_WEAPON_FIRST + 1, 14, 0, 0, 0x2, 0, 0},
    {SK_TEST_WEAPON_FIRST + 2, 14, 0, 0, 0x4, 0, 0},
    {SK_TEST_WEAPON_FIRST + 3, 14, 0, 0, 0x8, 0, 0},
    {SK_TEST_WEAPON_FIRST + 4, 14, 0, 0, 0x10, 0, 0},
    {SK_TEST_WEAPON_FIRST + 5, 14, 0, 0, 0x20, 0, 0},
    {SK_TEST_WEAPON_FIRST + 6, 14, 0, 0, 0x40, 0, 0},
    {SK_TEST_WEAPON_FIRST + 7, 14, 0, 0, 0x80, 0, 0},
};

// The skill table from its placeholder rows, with the rows above written in when testRows.
inline void GmCtlSkTestLoadSkills(bool testRows) {
    // Bytes into a 160-byte skill record.
    constexpr unsigned TYPE_AT = 12, FLAGS_AT = 16, FLAGS2_AT = 20, ATTACK_AT = 36, PROFESSION_AT = 40;
    constexpr unsigned COMBO_AT = 47, ICON_AT = 136;
    const ConstTableList list = ConstSkillTables();
    for (unsigned n = 0; n < list.count; ++n) {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        list.tables[n].writePlaceholder(writer);
        if (n == 0 && testRows) {
            ASSERT_EQ(list.tables[n].recordBytes, 160u);
            for (const GmCtlSkTestRow& row : SK_TEST_ROWS) {
                uint8_t* record = bytes.Ptr() + row.skill * list.tables[n].recordBytes;
                const uint32_t icon = SK_TEST_ICON_BASE + row.skill;
                memcpy(record + TYPE_AT, &row.type, 4);
                memcpy(record + FLAGS_AT, &row.flags, 4);
                memcpy(record + FLAGS2_AT, &row.flags2, 4);
                memcpy(record + ATTACK_AT, &row.attackCompat, 4);
                record[PROFESSION_AT] = row.profession;
                record[COMBO_AT] = row.comboState;
                memcpy(record + ICON_AT, &icon, 4);
            }
        }
        ConstReader reader(bytes.Ptr(), bytes.Count());
        ASSERT_TRUE(list.tables[n].read(reader));
    }
    for (unsigned n = 0; n < list.count; ++n) list.tables[n].commit();
}
