// AcctTemplateTestRows.h: what the template tests share: small attribute and skill rows in the constant
// tables, and a writer and reader of code texts field by field that is independent of the module's own.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Attributes: profession 1 holds 0 (primary-only), 2 and 20; profession 2 holds 4 and 50; profession 3
// holds 8; attribute 9 belongs to no profession (11). Ids 20 and 50 need the attribute width codes 1 and 2.
constexpr unsigned ACCT_ATTR_P1_PRIMARY = 0, ACCT_ATTR_P1 = 2, ACCT_ATTR_P2 = 4, ACCT_ATTR_P3 = 8,
                   ACCT_ATTR_NONE = 9, ACCT_ATTR_P1_WIDE = 20, ACCT_ATTR_P2_WIDEST = 50;
// Skills of class 1 unless named: 5 common (width code 0), 300 of profession 1 (code 1), 600 of profession 1
// (code 2), 2000 of profession 2 (code 3), 3435 of profession 2 (code 4), 7 common of class 0, 9 of
// profession 3.
constexpr unsigned ACCT_SKILL_COMMON = 5, ACCT_SKILL_P1 = 300, ACCT_SKILL_S2 = 600, ACCT_SKILL_S3 = 2000,
                   ACCT_SKILL_P2 = 3435, ACCT_SKILL_CLASS0 = 7, ACCT_SKILL_P3 = 9;

// The skill tables from their placeholder rows, with the rows above written in when testRows. Call under
// ASSERT_NO_FATAL_FAILURE.
inline void AcctTestLoadRows(bool testRows) {
    struct SkillRow {
        unsigned skill;
        uint8_t profession, skillClass;
    };
    const SkillRow skills[] = {{ACCT_SKILL_COMMON, 0, 1}, {ACCT_SKILL_P1, 1, 1}, {ACCT_SKILL_S2, 1, 1},
                               {ACCT_SKILL_S3, 2, 1},     {ACCT_SKILL_P2, 2, 1}, {ACCT_SKILL_CLASS0, 0, 0},
                               {ACCT_SKILL_P3, 3, 1}};
    const ConstTableList list = ConstSkillTables();
    for (unsigned n = 0; n < list.count; ++n) {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        if (n == 3 && testRows) {
            for (uint32_t attribute = 0; attribute < CONST_ATTRIBS; ++attribute) {
                uint32_t profession = 0;
                if (attribute == ACCT_ATTR_P1_PRIMARY || attribute == ACCT_ATTR_P1 ||
                    attribute == ACCT_ATTR_P1_WIDE)
                    profession = 1;
                else if (attribute == ACCT_ATTR_P2 || attribute == ACCT_ATTR_P2_WIDEST)
                    profession = 2;
                else if (attribute == ACCT_ATTR_P3)
                    profession = 3;
                else if (attribute == ACCT_ATTR_NONE)
                    profession = 11;
                const uint32_t primary = attribute == ACCT_ATTR_P1_PRIMARY;
                for (uint32_t word : {profession, attribute, CONST_NO_TEXT, CONST_NO_TEXT, primary})
                    writer.U32(word);
            }
        } else {
            list.tables[n].writePlaceholder(writer);
        }
        if (n == 0 && testRows) {
            for (const SkillRow& s : skills) {
                // The record: ten words, then the profession byte; the class is the 51st byte.
                uint8_t* record = bytes.Ptr() + s.skill * list.tables[n].recordBytes;
                record[40] = s.profession;
                record[50] = s.skillClass;
            }
        }
        ConstReader reader(bytes.Ptr(), bytes.Count());
        ASSERT_TRUE(list.tables[n].read(reader));
    }
    for (unsigned n = 0; n < list.count; ++n) list.tables[n].commit();
    if (testRows) {
        ASSERT_EQ(ConstSkillGetData(ACCT_SKILL_P2)->profession, 2u);
        ASSERT_EQ(ConstSkillGetData(ACCT_SKILL_CLASS0)->skillClass, 0u);
        ASSERT_EQ(ConstSkillGetData(ACCT_SKILL_P1)->skillClass, 1u);
    }
}

// The text of fields {width, value} appended least significant bit first, padded to whole bytes, spelled six
// bits a character.
inline std::u16string AcctTestCode(const std::vector<std::pair<unsigned, uint32_t>>& fields) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<int> bits;
    for (const auto& [width, value] : fields) {
        EXPECT_TRUE(width == 32 || (value >> width) == 0) << value << " in " << width << " bits";
        for (unsigned b = 0; b < width; ++b) bits.push_back((value >> b) & 1);
    }
    while (bits.size() % 8) bits.push_back(0);
    while (bits.size() % 6) bits.push_back(0);
    std::u16string text;
    for (size_t at = 0; at < bits.size(); at += 6) {
        unsigned value = 0;
        for (unsigned b = 0; b < 6; ++b) value |= (unsigned)bits[at + b] << b;
        text.push_back((char16_t)alphabet[value]);
    }
    return text;
}

// The bits of a code text, and a field read from them.
inline std::vector<uint32_t> AcctTestBits(const std::u16string& code) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint32_t> bits;
    for (char16_t ch : code) {
        const size_t value = alphabet.find((char)ch);
        for (unsigned b = 0; b < 6; ++b) bits.push_back((uint32_t)(value >> b) & 1);
    }
    return bits;
}
inline uint32_t AcctTestField(const std::vector<uint32_t>& bits, unsigned at, unsigned width) {
    uint32_t value = 0;
    for (unsigned b = 0; b < width && at + b < bits.size(); ++b) value |= bits[at + b] << b;
    return value;
}
