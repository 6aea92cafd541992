// GmSkTestTables.h: the skill helpers' and stat control's fixture rows, written into the constant tables'
// placeholder images and loaded through the tables' own readers: skills by id, attribute 7's and title
// 40's names, and missions that bar limited skills or rule on elites.
#pragma once

#include "Base/Rtl/Array.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

inline constexpr uint32_t SK_TEST_ATTRIB = 7, SK_TEST_ATTRIB_NAME = 7007;
inline constexpr uint32_t SK_TEST_TITLE = 40, SK_TEST_TITLE_NAME = 4040;
// Missions: flag 0x40000; type 1 up to level 19; type 1 up to level 20.
inline constexpr uint32_t SK_TEST_MISSION_BARRED = 100, SK_TEST_MISSION_ELITE_RULE = 101, SK_TEST_MISSION_PLAIN = 102;
inline constexpr uint32_t SK_TEST_MISSION_ALL_SKILLS = 721, SK_TEST_MISSION_SEALED = 796;

// A skill row as the table's placeholder has it: ids at their "none".
inline ConstSkillData SkTestRow(unsigned skill, uint32_t type, uint32_t flags = 0) {
    ConstSkillData row{};
    row.skillId = skill;
    row.type = type;
    row.flags = flags;
    row.attribute = CONST_ATTRIBS;
    row.title = CONST_TITLES;
    row.relatedSkill = SKILLS;
    row.extraCost = 99;
    for (uint32_t& effect : row.effects) effect = CONST_EFFECTS;
    row.nameText = row.descText = row.descText2 = 0;
    return row;
}

// The image record of a skill row, field by field in the image's order (160 bytes).
inline void SkTestWriteSkill(const ConstSkillData& row, uint8_t* record) {
    TArray<uint8_t> bytes;
    ConstWriter w(&bytes);
    for (uint32_t word : {row.skillId, row.skillKey, row.chapter, row.type, row.flags, row.flags2, row.flags3,
                          row.flags4, row.flags5, row.attackCompat})
        w.U32(word);
    w.U8(row.profession);
    w.U8(row.attribute);
    w.U8(row.title);
    w.U32(row.relatedSkill);
    for (uint8_t byte : {row.comboState, row.targetKind, row.kindByte, row.skillClass, row.extraCost,
                         row.energyCostIndex, row.healthSacrifice})
        w.U8(byte);
    w.U16(row.adrenaline);
    w.F32(row.activation);
    w.F32(row.value64);
    for (uint32_t word : {row.duration0, row.duration15, row.recharge, row.animation, row.animation2, row.value88,
                          row.scale1At0, row.scale1At15, row.scale2At0, row.scale2At15})
        w.U32(word);
    w.F32(row.range);
    w.F32(row.range2);
    for (uint32_t effect : row.effects) w.U32(effect);
    for (uint32_t word : {row.iconFileId, row.iconHdFileId, row.iconAltFileId, row.nameText, row.descText,
                          row.descText2})
        w.U32(word);
    ASSERT_EQ(bytes.Count(), 160u);
    memcpy(record, bytes.Ptr(), bytes.Count());
}

// Each table of list from its placeholder, patched by patch (table index, record bytes, record size).
template <typename F> void SkTestLoadTables(ConstTableList list, F patch) {
    for (unsigned n = 0; n < list.count; ++n) {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        list.tables[n].writePlaceholder(writer);
        patch(n, bytes.Ptr(), list.tables[n].recordBytes);
        ConstReader reader(bytes.Ptr(), bytes.Count());
        ASSERT_TRUE(list.tables[n].read(reader)) << list.tables[n].name;
    }
    for (unsigned n = 0; n < list.count; ++n) list.tables[n].commit();
}

// The skill, attribute, title and mission tables with the rows given (none: the placeholders again).
inline void SkTestLoad(std::initializer_list<ConstSkillData> rows) {
    const bool fixture = rows.size() != 0;
    SkTestLoadTables(ConstSkillTables(), [&](unsigned table, uint8_t* records, unsigned recordBytes) {
        if (!fixture) return;
        if (table == 0)
            for (const ConstSkillData& row : rows) SkTestWriteSkill(row, records + row.skillId * recordBytes);
        if (table == 3) memcpy(records + SK_TEST_ATTRIB * recordBytes + 8, &SK_TEST_ATTRIB_NAME, 4);
        if (table == 4) memcpy(records + SK_TEST_TITLE * recordBytes + 8, &SK_TEST_TITLE_NAME, 4);
    });
    SkTestLoadTables(ConstMissionTables(), [&](unsigned table, uint8_t* records, unsigned recordBytes) {
        if (!fixture || table != 0) return;
        // Words of a mission record: type 3, flags 4, highest level 13.
        auto word = [&](uint32_t mission, unsigned index, uint32_t value) {
            memcpy(records + mission * recordBytes + index * 4, &value, 4);
        };
        word(SK_TEST_MISSION_BARRED, 4, 0x40000);
        word(SK_TEST_MISSION_ELITE_RULE, 3, 1);
        word(SK_TEST_MISSION_ELITE_RULE, 13, 19);
        word(SK_TEST_MISSION_PLAIN, 3, 1);
    });
}
