// AcctTemplateTest.cpp: template codes: the fixed texts of the empty templates, the headers of both forms,
// what ends a code, every validity rule of both bodies (over small attribute and skill tables), the round
// trip over every width code, and the secondary profession's use.
#include "Vq/Account/AcctTemplate.h"
#include "Vq/Account/Tests/AcctTemplateTestRows.h"

#include "Vq/Const/ConstSkill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// Encodes and also checks that the returned count is the text's length without the terminator.
// EXPECT is used because ASSERT cannot appear in a function that returns a value.
std::u16string AcctCodeOfSkill(const AccountTemplateDataSkill& data) {
    wchar code[ACCOUNT_TEMPLATE_CODE_CHARS];
    const unsigned chars = AcctTemplateSkillToCode(data, code, ACCOUNT_TEMPLATE_CODE_CHARS);
    EXPECT_EQ(chars, std::u16string(code).size());
    return code;
}
std::u16string AcctCodeOfEquip(const AccountTemplateDataEquip& data) {
    wchar code[ACCOUNT_TEMPLATE_CODE_CHARS];
    const unsigned chars = AcctTemplateEquipToCode(data, code, ACCOUNT_TEMPLATE_CODE_CHARS);
    EXPECT_EQ(chars, std::u16string(code).size());
    return code;
}

// Compares whole structs byte by byte, including array entries beyond the counts. Two templates
// are therefore the same only if their unused entries match too, which holds for decoded data
// because the decoder clears them.
bool AcctSameSkill(const AccountTemplateDataSkill& a, const AccountTemplateDataSkill& b) {
    return !memcmp(&a, &b, sizeof(a));
}
bool AcctSameEquip(const AccountTemplateDataEquip& a, const AccountTemplateDataEquip& b) {
    return !memcmp(&a, &b, sizeof(a));
}

// The small attribute and skill tables must be loaded before any code is read, because the
// validity rules look up the profession of each attribute and skill in them.
class AcctTemplateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(AcctTestLoadRows(true)); }
    void TearDown() override { AcctTestLoadRows(false); }
};

TEST_F(AcctTemplateTest, EmptyTemplatesHaveTheirFixedTexts) {
    AccountTemplateDataSkill skill = {};
    // The primary profession is set even for an empty template, because the decoder refuses a
    // primary of 0.
    skill.profPrimary = 1;
    // The bits are 26 up to and including the attribute width code, 4 for the skill width code and
    // 8 * 8 for the skills, 94 together. Each character carries six bits, lowest first: header 14
    // and two zero bits of the version give "O", then the 1 of the primary lands on bit 4 of the
    // next character, 16, which is "Q".
    EXPECT_EQ(AcctCodeOfSkill(skill), u"OQAAAAAAAAAAAAAA"); // 94 bits, 12 bytes, 16 characters
    AccountTemplateDataEquip equip = {};
    EXPECT_EQ(AcctCodeOfEquip(equip), u"PkJA"); // 19 bits, 3 bytes

    // The same texts as a hand-built stream.
    EXPECT_EQ(AcctTestCode({{4, 14},
                            {4, 0},
                            {2, 0},
                            {4, 1},
                            {4, 0},
                            {4, 0},
                            {4, 0},
                            {4, 0},
                            {8, 0},
                            {8, 0},
                            {8, 0},
                            {8, 0},
                            {8, 0},
                            {8, 0},
                            {8, 0},
                            {8, 0}}),
              u"OQAAAAAAAAAAAAAA");
    // Traced by hand: 15 and two zero bits give "P" (15). Two more zero bits and the first 9 give
    // 4 + 32 = 36, "k". The second 9 and two bits of the count give "J" (9), and what remains is
    // zero, "A".
    EXPECT_EQ(AcctTestCode({{4, 15}, {4, 0}, {4, 9}, {4, 9}, {3, 0}}), u"PkJA");
}

// Classifying has to recognise two forms: the current one, with header 14 or 15 followed by a
// version, and the older one, where a single header field comes straight before the body.
TEST_F(AcctTemplateTest, ClassifyingCodes) {
    struct ClassifyCase {
        const char* what;
        std::u16string code;
        unsigned kind;
    };
    // The older equipment form has header 1 in place of the 15 and version 0 of the current form.
    // The two widths and the item count follow unchanged.
    const std::u16string oldEquip = AcctTestCode({{4, 1}, {4, 9}, {4, 9}, {3, 0}});
    // This is the empty skill template without its leading 14: what serves as the version 0 in the
    // current form is the header here.
    const std::u16string oldSkill = AcctTestCode({{4, 0},
                                                  {2, 0},
                                                  {4, 1},
                                                  {4, 0},
                                                  {4, 0},
                                                  {4, 0},
                                                  {4, 0},
                                                  {8, 0},
                                                  {8, 0},
                                                  {8, 0},
                                                  {8, 0},
                                                  {8, 0},
                                                  {8, 0},
                                                  {8, 0},
                                                  {8, 0}});
    const ClassifyCase cases[] = {
        {"empty: the reader runs past the end at once", u"", ACCOUNT_TEMPLATE_CODE_NEITHER},
        {"the empty skill template", u"OQAAAAAAAAAAAAAA", ACCOUNT_TEMPLATE_CODE_SKILL},
        {"the empty equipment template", u"PkJA", ACCOUNT_TEMPLATE_CODE_EQUIP},
        {"a space ends a code", u"PkJA QQQQ", ACCOUNT_TEMPLATE_CODE_EQUIP},
        {"a bracket ends a code", u"OQAAAAAAAAAAAAAA]zz", ACCOUNT_TEMPLATE_CODE_SKILL},
        {"a character beyond Latin-1 ends a code", u"PkJA\u0141AAA", ACCOUNT_TEMPLATE_CODE_EQUIP},
        {"cut before its end", u"OQAAAAAAAA", ACCOUNT_TEMPLATE_CODE_NEITHER},
        {"header 15 with version 1", AcctTestCode({{4, 15}, {4, 1}, {4, 9}, {4, 9}, {3, 0}}),
         ACCOUNT_TEMPLATE_CODE_NEITHER},
        {"header 14 with version 2", AcctTestCode({{4, 14}, {4, 2}}) + u"AAAAAAAAAAAAAA",
         ACCOUNT_TEMPLATE_CODE_NEITHER},
        {"older form, header 1: equipment", oldEquip, ACCOUNT_TEMPLATE_CODE_EQUIP},
        {"older form, header 0: a skill body at once", oldSkill, ACCOUNT_TEMPLATE_CODE_SKILL},
    };
    for (const ClassifyCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AcctTemplateClassifyCode(c.code.c_str()), c.kind);
    }

    // The decoders take the older forms by their own rules: header 1 is a skill body for the skill decoder.
    AccountTemplateDataSkill skill;
    // One error variable serves the calls below, so the checks also show that a success or a
    // failure replaces what an earlier call left in it.
    unsigned error = 99;
    EXPECT_EQ(AcctTemplateSkillFromCode(oldSkill.c_str(), &skill, &error), 1u);
    EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_NONE);
    EXPECT_EQ(skill.profPrimary, 1u);
    AccountTemplateDataEquip equip;
    EXPECT_EQ(AcctTemplateEquipFromCode(oldEquip.c_str(), &equip, &error), 1u);
    EXPECT_EQ(AcctTemplateEquipFromCode(u"OQAAAAAAAAAAAAAA", &equip, &error), 0u) << "a skill code";
    EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_DECODE);
    EXPECT_EQ(AcctTemplateSkillFromCode(u"PkJA", &skill, &error), 0u) << "an equipment code";
    EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_DECODE);
}

// A skill body written field by field, for the validity rules: professions, attributes {id, rank} and
// skills, with the width codes given.
struct AcctSkillBody {
    // p is the width code of both profession fields, which take 2 * p + 4 bits: 4 for p = 0, 6 for
    // p = 1 and 10 for p = 3.
    unsigned p = 0, primary = 1, secondary = 2;
    std::vector<std::pair<unsigned, unsigned>> attribs;
    unsigned count = ~0u; // the count field; ~0: the attributes' count
    // Attribute ids are written in a + 4 bits, so the 2 given here allows ids up to 63, enough for
    // the rows with out-of-range attributes.
    unsigned a = 2;
    // Skills are written in s + 8 bits. With 4 that is 12 bits, wide enough to write the first id
    // past the table and have it refused for its value.
    unsigned s = 4;
    std::vector<unsigned> skills = std::vector<unsigned>(8, 0);
};
// Writes the fields as given without checking them. The real encoder cannot be used for this,
// because it stops the program on data that is out of range.
std::u16string AcctSkillCode(const AcctSkillBody& b) {
    std::vector<std::pair<unsigned, uint32_t>> fields = {
        {4, 14},
        {4, 0},
        {2, b.p},
        {2 * b.p + 4, b.primary},
        {2 * b.p + 4, b.secondary},
        {4, b.count == ~0u ? (unsigned)b.attribs.size() : b.count},
        {4, b.a}};
    for (const auto& [id, rank] : b.attribs) {
        fields.push_back({b.a + 4, id});
        fields.push_back({4, rank});
    }
    fields.push_back({4, b.s});
    std::vector<unsigned> skills = b.skills;
    skills.resize(ACCOUNT_TEMPLATE_SKILLS, 0); // an empty list: eight empty slots
    for (unsigned skill : skills) fields.push_back({b.s + 8, skill});
    return AcctTestCode(fields);
}

// Each row breaks one rule or sits just inside it, and the same code goes through both the decoder
// and the classifier, which have to agree.
TEST_F(AcctTemplateTest, SkillBodyValidity) {
    struct SkillCase {
        const char* what;
        AcctSkillBody body;
        bool valid;
    };
    auto skills = [](std::initializer_list<unsigned> list) {
        std::vector<unsigned> all(list);
        all.resize(8, 0);
        return all;
    };
    // The values of a body are p, primary, secondary, attributes, count, a, s and skills. The
    // limits come in pairs across the tests: profession 10 passes and 11 fails, rank 12 passes and
    // 13 fails, and eleven attributes pass in the round trip while twelve fail here, although the
    // 4-bit count field could hold 15.
    const SkillCase cases[] = {
        {"a sound template",
         {0,
          1,
          2,
          {{ACCT_ATTR_P1, 12}, {ACCT_ATTR_P2, 3}},
          ~0u,
          2,
          4,
          skills({ACCT_SKILL_COMMON, ACCT_SKILL_P1, ACCT_SKILL_P2})},
         true},
        {"professions written 6 bits wide", {1, 10, 0, {}, ~0u, 2, 4, {}}, true},
        {"professions written 10 bits wide", {3, 3, 10, {}, ~0u, 2, 4, {}}, true},
        {"primary profession 0", {0, 0, 2, {}, ~0u, 2, 4, {}}, false},
        {"primary profession 11", {1, 11, 2, {}, ~0u, 2, 4, {}}, false},
        {"secondary profession 11", {1, 1, 11, {}, ~0u, 2, 4, {}}, false},
        {"twelve attributes",
         {0, 1, 2, std::vector<std::pair<unsigned, unsigned>>(12, {ACCT_ATTR_P1, 1}), ~0u, 2, 4, {}},
         false},
        {"a count of 15 with no attributes behind it", {0, 1, 2, {}, 15, 2, 4, {}}, false},
        {"rank 13", {0, 1, 2, {{ACCT_ATTR_P1, 13}}, ~0u, 2, 4, {}}, false},
        {"attribute 51: refused before its profession is asked", {0, 1, 2, {{51, 1}}, ~0u, 2, 4, {}}, false},
        {"attribute 63", {0, 1, 2, {{63, 1}}, ~0u, 2, 4, {}}, false},
        {"an attribute of no profession", {0, 1, 2, {{ACCT_ATTR_NONE, 1}}, ~0u, 2, 4, {}}, false},
        {"an attribute of a third profession", {0, 1, 2, {{ACCT_ATTR_P3, 1}}, ~0u, 2, 4, {}}, false},
        {"a primary-only attribute of the primary",
         {0, 1, 2, {{ACCT_ATTR_P1_PRIMARY, 1}}, ~0u, 2, 4, {}},
         true},
        {"a primary-only attribute of the secondary",
         {0, 2, 1, {{ACCT_ATTR_P1_PRIMARY, 1}}, ~0u, 2, 4, {}},
         false},
        {"skill 3436 (s = 4)", {0, 1, 2, {}, ~0u, 2, 4, skills({SKILLS})}, false},
        {"a skill of class 0", {0, 1, 2, {}, ~0u, 2, 4, skills({ACCT_SKILL_CLASS0})}, false},
        {"a skill of a third profession", {0, 1, 2, {}, ~0u, 2, 4, skills({ACCT_SKILL_P3})}, false},
        {"a skill of the secondary, after empty slots",
         {0, 1, 2, {}, ~0u, 2, 4, skills({0, 0, ACCT_SKILL_P2})},
         true},
    };
    for (const SkillCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string code = AcctSkillCode(c.body);
        AccountTemplateDataSkill data;
        // Filled with a non-zero pattern so that the comparison with an empty template below shows
        // the decoder cleared it, even when the fault lies late in the body.
        memset(&data, 0xCD, sizeof(data));
        unsigned error = 99;
        EXPECT_EQ(AcctTemplateSkillFromCode(code.c_str(), &data, &error), c.valid ? 1u : 0u);
        EXPECT_EQ(error,
                  c.valid ? (unsigned)ACCOUNT_TEMPLATE_ERROR_NONE : (unsigned)ACCOUNT_TEMPLATE_ERROR_DECODE);
        // A body that breaks a rule makes the code neither kind, so classifying has to check the
        // whole body and not just the header.
        EXPECT_EQ(AcctTemplateClassifyCode(code.c_str()),
                  c.valid ? ACCOUNT_TEMPLATE_CODE_SKILL : ACCOUNT_TEMPLATE_CODE_NEITHER);
        if (!c.valid) {
            EXPECT_TRUE(AcctSameSkill(data, AccountTemplateDataSkill{})) << "cleared";
            continue;
        }
        EXPECT_EQ(data.profPrimary, c.body.primary);
        EXPECT_EQ(data.profSecondary, c.body.secondary);
        // ASSERT, because the loop below uses this count to index the row's attributes.
        ASSERT_EQ(data.attribCount, c.body.attribs.size());
        for (unsigned i = 0; i < data.attribCount; ++i) {
            EXPECT_EQ(data.attrib[i], c.body.attribs[i].first);
            EXPECT_EQ(data.attribValue[i], c.body.attribs[i].second);
        }
        // A row written with {} has an empty skill list, not eight zeros, so slots beyond the list
        // are compared with 0.
        for (unsigned i = 0; i < ACCOUNT_TEMPLATE_SKILLS; ++i)
            EXPECT_EQ(data.skill[i], i < c.body.skills.size() ? c.body.skills[i] : 0u);
    }
}

TEST_F(AcctTemplateTest, EquipmentBodyValidity) {
    struct Item {
        // The colour comes before the modifiers here, as in the code's bit order, unlike in the
        // struct the decoder fills.
        unsigned slot, item, color;
        std::vector<unsigned> mods;
    };
    // w and m are the bit widths of item and modifier ids. They are written into the code itself,
    // so a reader has to take them from there. cut drops that many characters from the end of the
    // finished text.
    auto code = [](unsigned w, unsigned m, std::vector<Item> items, unsigned cut = 0) {
        std::vector<std::pair<unsigned, uint32_t>> fields = {
            {4, 15}, {4, 0}, {4, w}, {4, m}, {3, (unsigned)items.size()}};
        for (const Item& i : items) {
            fields.insert(fields.end(),
                          {{3, i.slot}, {w, i.item}, {2, (unsigned)i.mods.size()}, {4, i.color}});
            for (unsigned mod : i.mods) fields.push_back({m, mod});
        }
        std::u16string text = AcctTestCode(fields);
        return text.substr(0, text.size() - cut);
    };
    struct EquipCase {
        const char* what;
        std::u16string code;
        bool valid;
    };
    // Ids up to 339 and modifiers up to 389 pass. 340 and 390 still fit in 9 bits, so they fail
    // for their value and not their width. Colour 0 and the colours tried between 2 and 13 pass,
    // but 1 and 14 do not. The cut row has 19 + 2 * 45 = 109 bits, and dropping three characters
    // takes 18 off the end, which reaches into the last modifier.
    const EquipCase cases[] = {
        {"three items", code(9, 9, {{0, 339, 0, {389, 0, 7}}, {7, 5, 13, {}}, {3, 0, 2, {1}}}), true},
        {"wider fields of another writer", code(12, 15, {{1, 339, 5, {389}}}), true},
        {"colour 1", code(9, 9, {{0, 5, 1, {}}}), false},
        {"colour 14", code(9, 9, {{0, 5, 14, {}}}), false},
        {"item 340", code(9, 9, {{0, 340, 0, {}}}), false},
        {"modifier 390", code(9, 9, {{0, 5, 0, {390}}}), false},
        {"seven items", code(9, 9, std::vector<Item>(7, Item{2, 100, 4, {1, 2, 3}})), true},
        {"cut inside the last item", code(9, 9, {{0, 5, 0, {1, 2, 3}}, {0, 5, 0, {1, 2, 3}}}, 3), false},
    };
    for (const EquipCase& c : cases) {
        SCOPED_TRACE(c.what);
        AccountTemplateDataEquip data;
        memset(&data, 0xCD, sizeof(data));
        unsigned error = 99;
        EXPECT_EQ(AcctTemplateEquipFromCode(c.code.c_str(), &data, &error), c.valid ? 1u : 0u);
        EXPECT_EQ(AcctTemplateClassifyCode(c.code.c_str()),
                  c.valid ? ACCOUNT_TEMPLATE_CODE_EQUIP : ACCOUNT_TEMPLATE_CODE_NEITHER);
        if (!c.valid) {
            EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_DECODE);
            EXPECT_TRUE(AcctSameEquip(data, AccountTemplateDataEquip{})) << "cleared";
        }
    }
    AccountTemplateDataEquip data;
    ASSERT_EQ(AcctTemplateEquipFromCode(cases[0].code.c_str(), &data, nullptr), 1u);
    EXPECT_EQ(data.count, 3u);
    EXPECT_EQ(data.items[0].item, 339u);
    EXPECT_EQ(data.items[0].modifierCount, 3u);
    EXPECT_EQ(data.items[0].modifiers[0], 389u);
    EXPECT_EQ(data.items[0].modifiers[2], 7u);
    EXPECT_EQ(data.items[1].slot, 7u);
    EXPECT_EQ(data.items[1].color, 13u);
    EXPECT_EQ(data.items[2].modifiers[0], 1u);
    // The item has a single modifier, so the entries after it must read as 0 and not as leftovers.
    EXPECT_EQ(data.items[2].modifiers[1], 0u);
}

// Templates whose fields need every width code the encoder writes: attribute codes 0, 1 and 2, skill codes 0
// to 4; each reads back as it was and classifies by its kind.
TEST_F(AcctTemplateTest, RoundTripOverEveryWidthCode) {
    struct WidthCase {
        std::vector<std::pair<unsigned, unsigned>> attribs;
        unsigned skill; // the widest skill
        unsigned a, s;  // the width codes it needs
    };
    // Code a = 0 covers attribute ids below 16, 1 below 32 and 2 below 64. Code s = 0 covers
    // skills below 256, and each step doubles that. The rows also show that an attribute of rank 0
    // is kept, that an attribute may occur more than once, and that eleven of them fit.
    const WidthCase cases[] = {
        {{}, 0, 0, 0},
        {{{ACCT_ATTR_P1, 12}}, ACCT_SKILL_COMMON, 0, 0},
        {{{ACCT_ATTR_P1_WIDE, 0}, {ACCT_ATTR_P1, 7}}, ACCT_SKILL_P1, 1, 1},
        {{{ACCT_ATTR_P2_WIDEST, 5}}, ACCT_SKILL_S2, 2, 2},
        {{{ACCT_ATTR_P2, 1}, {ACCT_ATTR_P2_WIDEST, 2}}, ACCT_SKILL_S3, 2, 3},
        {{{ACCT_ATTR_P1, 1},
          {ACCT_ATTR_P1_WIDE, 1},
          {ACCT_ATTR_P2, 12},
          {ACCT_ATTR_P1, 2},
          {ACCT_ATTR_P2, 3},
          {ACCT_ATTR_P1, 4},
          {ACCT_ATTR_P2, 5},
          {ACCT_ATTR_P1, 6},
          {ACCT_ATTR_P2, 7},
          {ACCT_ATTR_P1, 8},
          {ACCT_ATTR_P2_WIDEST, 9}},
         ACCT_SKILL_P2,
         2,
         4},
    };
    for (const WidthCase& c : cases) {
        // Shows both codes as one number in a failure message: 24 means a = 2 and s = 4.
        SCOPED_TRACE(c.a * 10 + c.s);
        AccountTemplateDataSkill data = {};
        data.profPrimary = 1;
        data.profSecondary = 2;
        data.attribCount = (uint32_t)c.attribs.size();
        for (unsigned i = 0; i < c.attribs.size(); ++i) {
            data.attrib[i] = c.attribs[i].first;
            data.attribValue[i] = c.attribs[i].second;
        }
        // The widest skill goes into the last slot and a common one into the first, so an encoder
        // that took the width from the first slot alone would cut it off.
        data.skill[7] = c.skill;
        data.skill[0] = c.skill ? ACCT_SKILL_COMMON : 0;
        const std::u16string code = AcctCodeOfSkill(data);
        // The width codes sit at fixed places: a after 26 bits, s after 30 + 12 bits per attribute.
        const std::vector<uint32_t> bits = AcctTestBits(code);
        // Bit 22 is 4 + 4 + 2 for header, version and p, 4 + 4 for the professions, which are 1
        // and 2 and need just p = 0, and 4 for the attribute count.
        EXPECT_EQ(AcctTestField(bits, 22, 4), c.a);
        // Each attribute takes a + 4 bits for its id and 4 for its rank. In the last row that
        // makes 26 + 10 * 11 = 136.
        EXPECT_EQ(AcctTestField(bits, 26 + (8 + c.a) * (unsigned)c.attribs.size(), 4), c.s);
        AccountTemplateDataSkill back;
        unsigned error = 99;
        ASSERT_EQ(AcctTemplateSkillFromCode(code.c_str(), &back, &error), 1u)
            << std::string(code.begin(), code.end());
        EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_NONE);
        EXPECT_TRUE(AcctSameSkill(back, data));
        EXPECT_EQ(AcctTemplateClassifyCode(code.c_str()), ACCOUNT_TEMPLATE_CODE_SKILL);
    }

    AccountTemplateDataEquip equip = {};
    equip.count = 7;
    // Takes seven items, as many as the 3-bit count can hold, with modifier counts running 0, 1,
    // 2, 3, 0, 1, 2. The colours are 0 and then 7 to 12, which keeps clear of the refused colour
    // 1.
    for (unsigned i = 0; i < 7; ++i) equip.items[i] = {i, 339 - i, i % 4, {389, i, 200}, i ? i + 6 : 0};
    const std::u16string code = AcctCodeOfEquip(equip);
    EXPECT_LT(code.size(), (size_t)ACCOUNT_TEMPLATE_CODE_CHARS);
    AccountTemplateDataEquip back;
    ASSERT_EQ(AcctTemplateEquipFromCode(code.c_str(), &back, nullptr), 1u);
    // The encoder writes only the first modifierCount modifiers, so the rest come back as 0. The
    // source is brought to the same state before the bytewise comparison: item 1 keeps 389 and
    // loses the 1 and the 200.
    for (unsigned i = 0; i < 7; ++i)
        for (unsigned k = equip.items[i].modifierCount; k < ACCOUNT_TEMPLATE_MODIFIERS; ++k)
            equip.items[i].modifiers[k] = 0;
    EXPECT_TRUE(AcctSameEquip(back, equip));
    EXPECT_EQ(AcctTemplateClassifyCode(code.c_str()), ACCOUNT_TEMPLATE_CODE_EQUIP);
}

TEST_F(AcctTemplateTest, NarrowCodesStopAtTheirLength) {
    AccountTemplateDataEquip equip;
    EXPECT_EQ(AcctTemplateEquipFromCode("PkJA", 4, &equip, nullptr), 1u);
    // Two characters carry 12 bits, fewer than the 19 of the shortest equipment code, although the
    // literal goes on behind them.
    EXPECT_EQ(AcctTemplateEquipFromCode("PkJA", 2, &equip, nullptr), 0u);
    // The array has no terminator, so the length passed is what bounds the reading. The zero
    // inside it stops the code after "Pk", and the rest is not joined on.
    const char withZero[] = {'P', 'k', 0, 'J', 'A'};
    EXPECT_EQ(AcctTemplateEquipFromCode(withZero, 5, &equip, nullptr), 0u) << "a zero byte ends the code";
    AccountTemplateDataSkill skill;
    // 16 characters of code plus "\r\n" make 18. The line end closes the code just as a space
    // does, so a line from a text file can be passed whole.
    EXPECT_EQ(AcctTemplateSkillFromCode("OQAAAAAAAAAAAAAA\r\n", 18, &skill, nullptr), 1u);
}

TEST_F(AcctTemplateTest, SecondaryProfessionUse) {
    struct UseCase {
        const char* what;
        unsigned secondary;
        std::vector<unsigned> attribs;
        unsigned count; // may claim more than the array holds
        unsigned skill;
        unsigned uses;
    };
    // Data here need not have come from the decoder, so the count of 200 and the ids out of range
    // must be tolerated, where the encoder would stop the program. An attribute past the count is
    // ignored even if the array holds it.
    const UseCase cases[] = {
        {"no secondary", 0, {ACCT_ATTR_P2}, 1, 0, 0},
        {"an attribute of it", 2, {ACCT_ATTR_P1, ACCT_ATTR_P2}, 2, 0, 1},
        {"an attribute of it beyond the count", 2, {ACCT_ATTR_P1, ACCT_ATTR_P2}, 1, 0, 0},
        {"a skill of it", 2, {}, 0, ACCT_SKILL_P2, 1},
        {"only the primary's", 2, {ACCT_ATTR_P1}, 1, ACCT_SKILL_P1, 0},
        {"ids out of range are passed over", 2, {60}, 1, SKILLS + 5, 0},
        {"a count beyond the array", 2, {ACCT_ATTR_P1}, 200, 0, 0},
    };
    for (const UseCase& c : cases) {
        SCOPED_TRACE(c.what);
        AccountTemplateDataSkill data = {};
        data.profPrimary = 1;
        data.profSecondary = c.secondary;
        data.attribCount = c.count;
        for (unsigned i = 0; i < c.attribs.size(); ++i) data.attrib[i] = c.attribs[i];
        // Slot 3 is used with the slots before it empty, so the search for a skill has to go past
        // empty slots.
        data.skill[3] = c.skill;
        EXPECT_EQ(AcctTemplateUsesSecondary(data), c.uses);
        // Trimming sets the secondary profession to 0 exactly when the use check gave 0, and
        // leaves it as it was otherwise.
        AcctTemplateTrimSecondary(&data);
        EXPECT_EQ(data.profSecondary, c.uses ? c.secondary : 0u);
    }
}

TEST_F(AcctTemplateTest, EncodingOutOfRangeDataIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    wchar code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountTemplateDataSkill skill = {};
    skill.profPrimary = 11;
    EXPECT_DEATH(AcctTemplateSkillToCode(skill, code, ACCOUNT_TEMPLATE_CODE_CHARS), "CHAR_PROFESSIONS");
    // Reset so that the profession of 11 does not trigger its own check first. The primary is now
    // 0, which the decoder would refuse but which does not keep the encoder from reaching the
    // skill check.
    skill = {};
    skill.skill[2] = SKILLS;
    EXPECT_DEATH(AcctTemplateSkillToCode(skill, code, ACCOUNT_TEMPLATE_CODE_CHARS), "skill < SKILLS");
    AccountTemplateDataEquip equip = {};
    equip.count = 1;
    // Colour 1 is the gap between 0 and 2 that the decoder refuses too, so the encoder cannot
    // write a code that would not read back.
    equip.items[0].color = 1;
    EXPECT_DEATH(AcctTemplateEquipToCode(equip, code, ACCOUNT_TEMPLATE_CODE_CHARS), "item.color");
}

} // namespace
