// ConstSkillTest.cpp: the skill group's tables read from small images, the skill rules, the attribute
// profession index and the start-up index sort.
#include "Vq/Const/ConstSkill.h"

#include "Base/Rtl/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- Images: the layout stated once more, field by field, as the content tools must write it. ----

struct ConstSkillTestImage {
    // A row's place in its vector is its id: ConstSkillTestNoneRows fills each vector up to its
    // table's count, and the read refuses a row whose own id differs from its index. The cases
    // therefore change rows in place and do not add or remove any.
    std::vector<ConstSkillData> skills;
    std::vector<ConstEffectData> effects;
    std::vector<ConstAuraData> auras;
    std::vector<ConstAttribData> attribs;
    std::vector<ConstTitleData> titles;
    std::vector<ConstHeroData> heroes;
};

// Writes the words in list order, four bytes each, so a braced list at a call is the layout of
// that stretch of a record. Bytes, 16-bit values and floats need their own writer calls.
void ConstSkillTestWords(ConstWriter& writer, std::initializer_list<uint32_t> words) {
    for (uint32_t word : words) writer.U32(word);
}

// The record is packed and its calls add up to the table's 160 bytes: 40 for the ten words, 3
// bytes, 4 for relatedSkill, 7 bytes, 2 for adrenaline, 8 for two floats, 40 for ten words, 8 for
// two floats, 24 for the six effects and 24 for the last six words. A call moved or left out
// shifts every field after it.
void ConstSkillTestWriteSkill(ConstWriter& w, const ConstSkillData& s) {
    ConstSkillTestWords(w, {s.skillId, s.skillKey, s.chapter, s.type, s.flags, s.flags2, s.flags3, s.flags4,
                            s.flags5, s.attackCompat});
    w.U8(s.profession);
    w.U8(s.attribute);
    w.U8(s.title);
    // The three bytes before this put it at offset 43 of the record. No padding is written, so the
    // word is not aligned and the bytes cannot be taken as a copy of the struct in memory.
    w.U32(s.relatedSkill);
    for (uint8_t byte : {s.comboState, s.targetKind, s.kindByte, s.skillClass, s.extraCost, s.energyCostIndex,
                         s.healthSacrifice})
        w.U8(byte);
    w.U16(s.adrenaline);
    w.F32(s.activation);
    w.F32(s.value64);
    ConstSkillTestWords(w, {s.duration0, s.duration15, s.recharge, s.animation, s.animation2, s.value88,
                            s.scale1At0, s.scale1At15, s.scale2At0, s.scale2At15});
    w.F32(s.range);
    w.F32(s.range2);
    for (uint32_t effect : s.effects) w.U32(effect);
    ConstSkillTestWords(w,
                        {s.iconFileId, s.iconHdFileId, s.iconAltFileId, s.nameText, s.descText, s.descText2});
}

// The chunk of table number (the image's order: skills, effects, auras, attributes, titles, heroes).
void ConstSkillTestChunk(const ConstSkillTestImage& image, unsigned number, TArray<uint8_t>* out) {
    // Why: room for the whole chunk at once; grown word by word, the skills' half megabyte is copied over
    // and over, and the malformed-row cases write it once per row.
    const ConstTable& table = ConstSkillTables().tables[number];
    // The room is reckoned from what the array already holds, because the writer appends. For the
    // skills it is 3436 * 160 = 549760 bytes. This only reserves: Count() grows with the writes,
    // and the table test compares it with count * recordBytes.
    out->SetAlloc(out->Count() + table.count * table.recordBytes);
    ConstWriter w(out);
    // The case numbers must follow the order of ConstSkillTables(), since the callers pass the
    // index of a table in that list and hand the bytes to that table's read.
    switch (number) {
    case 0:
        for (const ConstSkillData& s : image.skills) ConstSkillTestWriteSkill(w, s);
        break;
    case 1:
        for (const ConstEffectData& e : image.effects)
            ConstSkillTestWords(w, {e.effectId, e.fileId, e.fileId2, e.lastWord});
        break;
    case 2:
        for (const ConstAuraData& a : image.auras) ConstSkillTestWords(w, {a.auraId, a.fileId, a.lastWord});
        break;
    case 3:
        // The id is the second word here and in the titles, where the effects, auras and heroes
        // begin with it. Five words make the 20-byte record.
        for (const ConstAttribData& a : image.attribs)
            ConstSkillTestWords(w, {a.profession, a.attribId, a.nameText, a.descText, a.primary});
        break;
    case 4:
        for (const ConstTitleData& t : image.titles) ConstSkillTestWords(w, {t.flag, t.titleId, t.nameText});
        break;
    case 5:
        for (const ConstHeroData& h : image.heroes)
            ConstSkillTestWords(w, {h.heroId, h.value, h.fileId, h.nameText, h.text2, h.text3});
        break;
    }
}

// Rows with every id at its "none" and every text CONST_NO_TEXT: the placeholder, and the cases' start.
ConstSkillTestImage ConstSkillTestNoneRows() {
    ConstSkillTestImage image;
    for (unsigned i = 0; i < SKILLS; ++i) {
        // The braces zero the whole row, so only fields whose "none" is not zero are set below.
        ConstSkillData s{};
        s.skillId = i;
        // An id's "none" is the count of the table it points into, one past the last valid id: 51
        // for attributes, 48 for titles, 3436 for skills, 2077 for effects. Zero cannot serve,
        // being the id of a real row.
        s.attribute = CONST_ATTRIBS;
        s.title = CONST_TITLES;
        s.relatedSkill = SKILLS;
        // Zero is no valid extraCost: the read refuses it, as one of the bad rows below shows, so
        // the zeroed field has to be given another value before the row can load.
        s.extraCost = 99;
        for (uint32_t& effect : s.effects) effect = CONST_EFFECTS;
        s.nameText = s.descText = s.descText2 = CONST_NO_TEXT;
        image.skills.push_back(s);
    }
    // The last word has to equal the one the table's own placeholder writes, because
    // TablesHaveTheirChunksCountsAndPlaceholderRows compares the two byte for byte. The same holds
    // for the auras.
    for (unsigned i = 0; i < CONST_EFFECTS; ++i) image.effects.push_back({i, 0, 0, 0x64000000});
    for (unsigned i = 0; i < CONST_AURAS; ++i) image.auras.push_back({i, 0, 0x64000000});
    // Profession 0 keeps these rows out of any enumeration of professions 1 to 11, so with them
    // loaded ConstAttribEnumProfession(1, ...) answers CONST_ATTRIBS at once.
    for (unsigned i = 0; i < CONST_ATTRIBS; ++i)
        image.attribs.push_back({0, i, CONST_NO_TEXT, CONST_NO_TEXT, 0});
    for (unsigned i = 0; i < CONST_TITLES; ++i) image.titles.push_back({0, i, CONST_NO_TEXT});
    for (unsigned i = 0; i < CONST_HEROES; ++i)
        image.heroes.push_back({i, 0, 0, CONST_NO_TEXT, CONST_NO_TEXT, CONST_NO_TEXT});
    return image;
}

// Reads every table of the image, then commits them all when each read cleanly, as the loader does.
bool ConstSkillTestLoad(const ConstSkillTestImage& image) {
    // Two passes, because reading and committing are separate steps: the first bad table ends the
    // load before any commit, so tables read before it do not come into use either. A single loop
    // that read and committed each table in turn would leave a mix of new and old tables after a
    // refusal.
    const ConstTableList list = ConstSkillTables();
    for (unsigned n = 0; n < list.count; ++n) {
        TArray<uint8_t> bytes;
        ConstSkillTestChunk(image, n, &bytes);
        ConstReader reader(bytes.Ptr(), bytes.Count());
        if (!list.tables[n].read(reader)) return false;
    }
    for (unsigned n = 0; n < list.count; ++n) list.tables[n].commit();
    return true;
}

// The log handler is a plain function with no object to write to, so the lines collect here. SetUp
// empties the list, and a test that provokes several errors empties it again between them.
std::vector<std::string> s_constSkillTestErrors;

// Keeps errors only and drops other severities. Each character is cut to one byte so that the
// tests can search the line with std::string; that is enough for the ASCII table names and record
// numbers they look for.
unsigned ConstSkillTestRecordError(unsigned severity, const wchar* text) {
    if (severity != LOG_ERROR) return 0;
    std::string line;
    for (; *text; ++text) line += (char)*text;
    s_constSkillTestErrors.push_back(line);
    return 0;
}

// The tables belong to the whole program while m_image belongs to one test. A test edits m_image,
// loads it with ConstSkillTestLoad and asks through the accessors; TearDown then has to undo what
// was committed.
class ConstSkillTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_constSkillTestErrors.clear();
        LogAddHandler(ConstSkillTestRecordError);
    }
    // Later tests (this group's and the others') start from the placeholder rows again.
    void TearDown() override {
        // The handler goes first, so the reload below no longer adds lines to the recorded errors.
        LogRemoveHandler(ConstSkillTestRecordError);
        ASSERT_TRUE(ConstSkillTestLoad(ConstSkillTestNoneRows()));
    }
    // The framework makes a new fixture object for each test, so every test starts from none rows
    // whatever an earlier one changed.
    ConstSkillTestImage m_image = ConstSkillTestNoneRows();
};

// ---- The image ----

TEST_F(ConstSkillTest, TablesHaveTheirChunksCountsAndPlaceholderRows) {
    struct Expect {
        uint32_t chunkId;
        const char* name;
        unsigned count;
        unsigned recordBytes;
    };
    // Counts and sizes stand here as numbers and not as the constants, so a changed constant or
    // record layout fails this test instead of moving along with it.
    const Expect expected[] = {
        {CONST_CHUNK_SKILL + 0, "skills", 3436, 160}, {CONST_CHUNK_SKILL + 1, "effects", 2077, 16},
        {CONST_CHUNK_SKILL + 2, "auras", 44, 12},     {CONST_CHUNK_SKILL + 3, "attributes", 51, 20},
        {CONST_CHUNK_SKILL + 4, "titles", 48, 12},    {CONST_CHUNK_SKILL + 5, "heroes", 38, 24},
    };
    const ConstTableList list = ConstSkillTables();
    // Has to stop the test on a mismatch, because the loop below indexes expected by the list's
    // count.
    ASSERT_EQ(list.count, std::size(expected));
    for (unsigned n = 0; n < list.count; ++n) {
        const ConstTable& table = list.tables[n];
        SCOPED_TRACE(table.name);
        EXPECT_EQ(table.chunkId, expected[n].chunkId);
        EXPECT_STREQ(table.name, expected[n].name);
        EXPECT_EQ(table.count, expected[n].count);
        EXPECT_EQ(table.recordBytes, expected[n].recordBytes);
        TArray<uint8_t> placeholder, none;
        ConstWriter writer(&placeholder);
        table.writePlaceholder(writer);
        ConstSkillTestChunk(m_image, n, &none);
        // The two size checks are fatal because the memcmp calls below read both arrays up to
        // none.Count().
        ASSERT_EQ(placeholder.Count(), table.count * table.recordBytes);
        ASSERT_EQ(placeholder.Count(), none.Count());
        // The skills' fixture rows are the one exception.
        const size_t from = n ? none.Count() : CONST_SKILL_FIXTURE_FIRST * table.recordBytes;
        // For the skills the comparison is split around the fixture rows: bytes before the first
        // and bytes after the last. For the other tables both bounds are the full size, so the
        // first memcmp covers everything and the second compares zero bytes.
        const size_t to = n ? none.Count() : (CONST_SKILL_FIXTURE_LAST + 1) * table.recordBytes;
        EXPECT_EQ(memcmp(placeholder.Ptr(), none.Ptr(), from), 0);
        EXPECT_EQ(memcmp(placeholder.Ptr() + to, none.Ptr() + to, none.Count() - to), 0);
    }
}

TEST_F(ConstSkillTest, ThePlaceholderHoldsPlayersSkillsOfTwoProfessionsInChaptersZeroAndOne) {
    // None rows first, so that whatever the fixture rows show below came from writePlaceholder and
    // not from a table committed earlier.
    ASSERT_TRUE(ConstSkillTestLoad(ConstSkillTestNoneRows()));
    const ConstTableList list = ConstSkillTables();
    for (unsigned n = 0; n < list.count; ++n) {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        list.tables[n].writePlaceholder(writer);
        ConstReader reader(bytes.Ptr(), bytes.Count());
        ASSERT_TRUE(list.tables[n].read(reader));
    }
    for (unsigned n = 0; n < list.count; ++n) list.tables[n].commit();
    // A set of (chapter, profession) pairs checks two things in one comparison: each of the four
    // pairs occurs at least once, and no fixture row has any other pair.
    std::set<std::pair<uint32_t, uint32_t>> groups;
    unsigned elite = 0, limited = 0;
    for (unsigned skill = CONST_SKILL_FIXTURE_FIRST; skill <= CONST_SKILL_FIXTURE_LAST; ++skill) {
        const ConstSkillData& s = *ConstSkillGetData(skill);
        EXPECT_EQ(s.skillClass, 1u) << skill;
        EXPECT_NE(s.nameText, CONST_NO_TEXT) << skill;
        groups.insert({s.chapter, s.profession});
        elite += (s.flags & SKILLFLAG_ELITE) != 0;
        limited += (s.flags & SKILLFLAG_LIMITED) != 0;
    }
    EXPECT_EQ(groups, (std::set<std::pair<uint32_t, uint32_t>>{{0, 5}, {0, 6}, {1, 5}, {1, 6}}));
    EXPECT_GE(elite, 1u);
    EXPECT_GE(limited, 1u);
}

TEST_F(ConstSkillTest, AccessorsAnswerThePlaceholderBeforeAnyImage) {
    // Why threadsafe: that style runs the check in a new copy of the program, where nothing is committed.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The style is a setting of the whole program, so the old value is kept above and put back at
    // the end; otherwise later death tests would run in this style too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in the child process, which passes through SetUp but not through a load, so the
    // accessors answer from their starting state. The results are folded into one exit code, 0 for
    // all as expected and 1 otherwise. Rows 43, 50, 47 and 37 are the last of their tables.
    const auto placeholderAnswers = [] {
        unsigned cursor = 0;
        const bool none =
            ConstSkillGetData(17)->attribute == CONST_ATTRIBS &&
            ConstSkillGetData(17)->effects[5] == CONST_EFFECTS && ConstEffectGetData(3)->effectId == 3 &&
            ConstAuraGetData(43)->lastWord == 0x64000000 && ConstAttribGetNameText(50) == CONST_NO_TEXT &&
            ConstTitleGetData(47)->titleId == 47 && ConstHeroGetClientData(37)->text3 == CONST_NO_TEXT &&
            ConstAttribEnumProfession(1, &cursor) == CONST_ATTRIBS;
        std::exit(none ? 0 : 1);
    };
    EXPECT_EXIT(placeholderAnswers(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(ConstSkillTest, EveryFieldComesBackAsWritten) {
    ConstSkillData& s = m_image.skills[1234];
    // The values follow the struct's declaration order and must pass the read's checks as a whole.
    // skillId equals the row's index, attribute 50 and title 47 are the last valid ids, effect
    // 2077 is "none", and adrenaline stays 0 because energyCostIndex is not 0: a row with both is
    // refused.
    s = {1234,
         38015,
         5,
         29,
         0x2800015,
         0x10,
         7,
         8,
         9,
         185,
         10,
         50,
         47,
         1233,
         3,
         11,
         7,
         3,
         20,
         18,
         0,
         0,
         2.5f,
         0.75f,
         12,
         13,
         14,
         15,
         16,
         7,
         17,
         18,
         19,
         20,
         156.0f,
         1000.0f,
         {1, 2, 3, 4, 5, 2077},
         21,
         22,
         23,
         24,
         25,
         26};
    m_image.effects[5] = {5, 31, 32, 33};
    m_image.auras[3] = {3, 41, 42};
    m_image.attribs[7] = {11, 7, 51, 52, 1};
    m_image.titles[9] = {1, 9, 61};
    m_image.heroes[11] = {11, 999999, 71, 72, 73, 74};
    ASSERT_TRUE(ConstSkillTestLoad(m_image));

    // Both rows go through the same writer and the bytes are compared, which covers every field in
    // one check and leaves out any padding the struct has in memory. A field the read puts in the
    // wrong place changes the second array when the values differ.
    TArray<uint8_t> wrote, read;
    ConstWriter wroteWriter(&wrote), readWriter(&read);
    ConstSkillTestWriteSkill(wroteWriter, s);
    ConstSkillTestWriteSkill(readWriter, *ConstSkillGetData(1234));
    ASSERT_EQ(wrote.Count(), read.Count());
    EXPECT_EQ(memcmp(wrote.Ptr(), read.Ptr(), wrote.Count()), 0);

    const ConstEffectData* effect = ConstEffectGetData(5);
    // Gathering the fields in a vector makes a failure print the whole row, not just the first
    // field that differs.
    EXPECT_EQ(std::vector<uint32_t>({effect->effectId, effect->fileId, effect->fileId2, effect->lastWord}),
              std::vector<uint32_t>({5, 31, 32, 33}));
    const ConstAuraData* aura = ConstAuraGetData(3);
    EXPECT_EQ(std::vector<uint32_t>({aura->auraId, aura->fileId, aura->lastWord}),
              std::vector<uint32_t>({3, 41, 42}));
    EXPECT_EQ(ConstAttribGetProfession(7), 11u);
    EXPECT_EQ(ConstAttribGetNameText(7), 51u);
    EXPECT_EQ(ConstAttribGetDescText(7), 52u);
    EXPECT_EQ(ConstAttribIsPrimary(7), 1u);
    const ConstTitleData* title = ConstTitleGetData(9);
    EXPECT_EQ(std::vector<uint32_t>({title->flag, title->titleId, title->nameText}),
              std::vector<uint32_t>({1, 9, 61}));
    const ConstHeroData* hero = ConstHeroGetClientData(11);
    EXPECT_EQ(std::vector<uint32_t>(
                  {hero->heroId, hero->value, hero->fileId, hero->nameText, hero->text2, hero->text3}),
              std::vector<uint32_t>({11, 999999, 71, 72, 73, 74}));
}

TEST_F(ConstSkillTest, RowsAtTheEdgesOfTheirRangesAreAccepted) {
    // Most limits set here have a partner among the bad rows one step further: chapter 5 passes
    // and 6 is refused, type 29 and 30, attackCompat 255 and 256, skillClass 3 and 4,
    // energyCostIndex 18 and 19. Together they pin the limit from both sides.
    ConstSkillData& s = m_image.skills[SKILLS - 1];
    s.chapter = 5;
    s.type = 29;
    // Half range is allowed beside other flags; it is the pair with SKILLFLAG_TOUCH that is
    // refused.
    s.flags = SKILLFLAG_HALF_RANGE | SKILLFLAG_ELITE;
    s.flags2 = 0x10;
    s.attackCompat = 255;
    s.profession = 10;
    s.comboState = 3;
    // Not a plain upper limit: 7 is accepted here while the bad rows have 4 refused.
    s.kindByte = 7;
    s.targetKind = 19;
    // The accepted 18 and 19 have refused neighbours on both sides, 17 and 20, so a check for an
    // upper limit alone would not do.
    m_image.skills[4].targetKind = 18;
    s.skillClass = 3;
    s.extraCost = 5;
    s.energyCostIndex = 18;
    // Upkeep passes because this row's healthSacrifice is 0; the two together are refused, as the
    // bad rows show.
    s.duration0 = CONST_SKILL_UPKEEP;
    s.value88 = 7;
    m_image.skills[1].adrenaline = 10;      // with energy step 0
    m_image.skills[2].healthSacrifice = 10; // without an upkeep
    m_image.skills[3].relatedSkill = SKILLS - 1;
    m_image.attribs[50].profession = 11;
    m_image.titles[47].flag = 1;
    EXPECT_TRUE(ConstSkillTestLoad(m_image));
    // An accepted image must also log nothing at error level, so a check that complains but lets
    // the row pass is caught.
    EXPECT_TRUE(s_constSkillTestErrors.empty());
    EXPECT_EQ(ConstSkillGetData(SKILLS - 1)->energyCostIndex, 18u);
}

struct ConstSkillBadRow {
    // The table name and record number form the text the error line must contain; spoil edits a
    // copy of a good image so that this record becomes the first one refused.
    const char* table;
    unsigned record;
    std::function<void(ConstSkillTestImage&)> spoil;
};

// Some rows break a single field, others a combination whose parts pass alone. Record 0 of the
// skills is stricter than the rest: the elite flag and title 5 are refused there but load on rows
// 3 and 10 in HotkeyConflicts. For ids with a "none" the bad value lies one past it, such as
// attribute 52 where 51 is "none". Records 3435, 43 and 37 are the last of their tables, so the
// checks have to reach the end.
const ConstSkillBadRow s_constSkillBadRows[] = {
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].skillId = 6; }},
    {"skills", 0, [](ConstSkillTestImage& m) { m.skills[0].flags = SKILLFLAG_ELITE; }},
    {"skills", 0, [](ConstSkillTestImage& m) { m.skills[0].title = 5; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].chapter = 6; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].type = 30; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].flags = SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].flags2 = 0x3; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].flags2 = 0x20; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].attackCompat = 256; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].profession = 11; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].attribute = 52; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].title = 49; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].relatedSkill = SKILLS + 1; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].comboState = 4; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].targetKind = 17; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].targetKind = 20; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].kindByte = 4; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].skillClass = 4; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].extraCost = 0; }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].energyCostIndex = 19; }},
    {"skills", 5,
     [](ConstSkillTestImage& m) { m.skills[5].energyCostIndex = 1, m.skills[5].adrenaline = 4; }},
    {"skills", 5,
     [](ConstSkillTestImage& m) {
         // Each half is valid alone: RowsAtTheEdgesOfTheirRangesAreAccepted loads an upkeep
         // without a sacrifice and a sacrifice without an upkeep. Here the upkeep stands in
         // duration15, there in duration0, so both durations count.
         m.skills[5].duration15 = CONST_SKILL_UPKEEP, m.skills[5].healthSacrifice = 1;
     }},
    {"skills", 5, [](ConstSkillTestImage& m) { m.skills[5].value88 = 8; }},
    {"skills", 3435, [](ConstSkillTestImage& m) { m.skills[3435].effects[5] = CONST_EFFECTS + 1; }},
    {"effects", 9, [](ConstSkillTestImage& m) { m.effects[9].effectId = 8; }},
    {"auras", 43, [](ConstSkillTestImage& m) { m.auras[43].auraId = 0; }},
    {"attributes", 2, [](ConstSkillTestImage& m) { m.attribs[2].attribId = 3; }},
    {"attributes", 2, [](ConstSkillTestImage& m) { m.attribs[2].profession = 12; }},
    {"attributes", 2, [](ConstSkillTestImage& m) { m.attribs[2].primary = 2; }},
    {"titles", 4, [](ConstSkillTestImage& m) { m.titles[4].titleId = 5; }},
    {"titles", 4, [](ConstSkillTestImage& m) { m.titles[4].flag = 2; }},
    {"heroes", 37, [](ConstSkillTestImage& m) { m.heroes[37].heroId = 38; }},
};

TEST_F(ConstSkillTest, AMalformedRowIsRefusedAndTheTablesInUseStay) {
    // Marks rows in all six tables with values the none rows do not have, such as fileId 503 where
    // they hold 0. Tables that fell back to the placeholder after a refusal would then show in
    // inUse().
    m_image.skills[5].nameText = 501;
    m_image.skills[3435].nameText = 502;
    m_image.effects[9].fileId = 503;
    m_image.auras[43].fileId = 504;
    m_image.attribs[2].nameText = 505;
    m_image.titles[4].nameText = 506;
    m_image.heroes[37].nameText = 507;
    ASSERT_TRUE(ConstSkillTestLoad(m_image));
    const auto inUse = [] {
        return std::vector<uint32_t>{ConstSkillGetData(5)->nameText,      ConstSkillGetData(3435)->nameText,
                                     ConstEffectGetData(9)->fileId,       ConstAuraGetData(43)->fileId,
                                     ConstAttribGetNameText(2),           ConstTitleGetData(4)->nameText,
                                     ConstHeroGetClientData(37)->nameText};
    };
    const std::vector<uint32_t> before = inUse();
    for (const ConstSkillBadRow& c : s_constSkillBadRows) {
        // For example "skills record 5:". The colon closes the number, so a report about record 50
        // or 500 would not match.
        const std::string where = std::string(c.table) + " record " + std::to_string(c.record) + ":";
        SCOPED_TRACE(where);
        s_constSkillTestErrors.clear();
        // A new copy per case keeps one case's damage out of the next, which would otherwise be
        // refused for the earlier row.
        ConstSkillTestImage spoilt = m_image;
        c.spoil(spoilt);
        EXPECT_FALSE(ConstSkillTestLoad(spoilt));
        // Exactly one line: the read gives up at its first bad record, and ConstSkillTestLoad does
        // not go on to the next table. Being fatal, the check also guards the [0] below.
        ASSERT_EQ(s_constSkillTestErrors.size(), 1u);
        EXPECT_NE(s_constSkillTestErrors[0].find(where), std::string::npos) << s_constSkillTestErrors[0];
        EXPECT_EQ(inUse(), before);
    }
}

TEST_F(ConstSkillTest, AChunkThatEndsInsideARecordIsRefused) {
    const ConstTable& skills = ConstSkillTables().tables[0];
    TArray<uint8_t> bytes;
    ConstSkillTestChunk(m_image, 0, &bytes);
    // One byte short of 549760 leaves 3435 whole records and 159 bytes of the last, so the error
    // must name record 3435, the one that is cut, and not the chunk as a whole. Only read is
    // called, so nothing is committed.
    ConstReader reader(bytes.Ptr(), bytes.Count() - 1);
    EXPECT_FALSE(skills.read(reader));
    ASSERT_EQ(s_constSkillTestErrors.size(), 1u);
    EXPECT_NE(s_constSkillTestErrors[0].find("skills record 3435:"), std::string::npos);
}

// ---- Skill rules ----

struct ConstSkillScaleCase {
    unsigned rank;
    uint32_t at0, at15, expected;
};

// The expected values follow at0 + (at15 - at0) * rank / 15, rounded to the nearest whole number
// and held at zero from below. With rank 2 from 0 to 11, 22 / 15 = 1.47 gives 1; rounding the step
// first would give 1 per rank and so 2. With rank 30 from 5 to 0 the sum is 5 - 10 = -5, which
// answers 0.
TEST(ConstSkillScaleValue, Cases) {
    const ConstSkillScaleCase cases[] = {
        {0, 10, 40, 10},                        // rank 0: the value at 0
        {15, 10, 40, 40},                       // rank 15: the value at 15
        {15, 40, 10, 10},   {1, 100, 122, 101}, // (b - a) r = 22 adds 1 (1.47)
        {1, 100, 123, 102},                     // 23 adds 2 (1.53)
        {1, 100, 77, 98},                       // -23 adds -2
        {2, 0, 11, 1},                          // the product is divided, not the step multiplied
        {30, 5, 0, 0},                          // below zero answers 0
        {20, 0, 15, 20},                        // bonus ranks go past the value at 15
    };
    for (const ConstSkillScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rank << " " << c.at0 << " " << c.at15);
        EXPECT_EQ(ConstSkillScaleValue(c.rank, c.at0, c.at15), c.expected);
    }
}

struct ConstSkillConflictCase {
    const char* what;
    // replaced is a slot number, 0 to 7, not a skill id: what stands in that slot is about to go
    // and so cannot conflict. Skill 0 in the bar is an empty slot. Bit n of the mask stands for
    // slot n, so slot 3 gives 0x08.
    unsigned skill, replaced;
    uint32_t bar[CHAR_SKILL_HOTKEYS];
    unsigned mask;
};

TEST_F(ConstSkillTest, HotkeyConflicts) {
    m_image.skills[2].flags = SKILLFLAG_DUPLICABLE;
    m_image.skills[3].flags = m_image.skills[4].flags = SKILLFLAG_ELITE;
    // Five limited skills allow a bar with four others beside the new one. The cases let three
    // stand together, the new one included, and mark the surplus from the lowest slot up: others
    // in slots 1, 4 and 6 give 0x02, and others in slots 0, 2, 5 and 7 give 0x05. When slot 6 is
    // the one replaced, two others remain and the mask is 0.
    for (unsigned s = 5; s <= 9; ++s) m_image.skills[s].flags = SKILLFLAG_LIMITED;
    // Skills 10 and 12 share title 5 and skill 11 has title 6. Different titles conflict, while
    // equal ones do not; the remaining skills keep CONST_TITLES and take no part.
    m_image.skills[10].title = m_image.skills[12].title = 5;
    m_image.skills[11].title = 6;
    ASSERT_TRUE(ConstSkillTestLoad(m_image));

    const ConstSkillConflictCase cases[] = {
        {"the same skill in slot 3", 1, 0, {0, 0, 0, 1, 0, 0, 0, 0}, 0x08},
        {"the same duplicable skill", 2, 0, {0, 0, 0, 2, 0, 0, 0, 0}, 0},
        {"a second elite", 3, 0, {0, 0, 0, 0, 0, 4, 0, 0}, 0x20},
        {"an elite replacing the only elite", 3, 5, {0, 0, 0, 0, 0, 4, 0, 0}, 0},
        {"three other limited skills", 5, 0, {0, 8, 0, 0, 7, 0, 6, 0}, 0x02},
        {"four other limited skills", 5, 3, {9, 0, 8, 0, 0, 7, 0, 6}, 0x05},
        {"a limited skill in the replaced slot", 5, 6, {0, 8, 0, 0, 7, 0, 6, 0}, 0},
        {"title 5 beside title 6", 10, 0, {0, 0, 11, 0, 0, 0, 0, 0}, 0x04},
        {"title 6 over title 5 in the replaced slot", 11, 7, {0, 0, 0, 0, 0, 0, 0, 10}, 0x80},
        {"title 5 beside title 5", 10, 0, {0, 0, 0, 12, 0, 0, 0, 0}, 0},
        {"an empty bar", 3, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const ConstSkillConflictCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConstSkillGetHotkeyConflicts(c.skill, c.replaced, c.bar), c.mask);
    }
}

// The argument is a step, not an amount: step 11 answers 15. Step 18 is still a valid index, and
// the skill read accepts it, but it answers the all-ones end value, so a caller adding up costs
// has to expect it.
TEST(ConstSkillEnergy, StepsAndTheirEnd) {
    EXPECT_EQ(*ConstSkillGetEnergy(0), 0u);
    EXPECT_EQ(*ConstSkillGetEnergy(11), 15u);
    EXPECT_EQ(*ConstSkillGetEnergy(17), 200u);
    EXPECT_EQ(*ConstSkillGetEnergy(18), 0xFFFFFFFFu);
}

TEST(ConstSkillTypeIsExempt, ExactlyTypes3And15And16And20) {
    std::vector<unsigned> exempt;
    // Runs well past 29, the highest type a skill row may hold, so larger values must answer false
    // too.
    for (unsigned type = 0; type < 64; ++type)
        if (ConstSkillTypeIsExempt(type)) exempt.push_back(type);
    EXPECT_EQ(exempt, std::vector<unsigned>({3, 15, 16, 20}));
}

struct ConstSkillDeathCase {
    const char* what;
    std::function<void()> call;
    // The text is a regular expression matched against the error output of the child process,
    // which is why the parentheses and brackets in the cases are escaped.
    const char* text;
};

TEST(ConstSkillDeathTest, IndexesPastTheirTablesAreFatal) {
    // The slots before the fourth hold the valid skill 0, so the check has to get through them and
    // fail inside the loop over the bar, not on the skill argument.
    const uint32_t badBar[CHAR_SKILL_HOTKEYS] = {0, 0, 0, 0, SKILLS, 0, 0, 0};
    const uint32_t emptyBar[CHAR_SKILL_HOTKEYS] = {};
    // Each call passes the table's count, the first index that does not exist, so a check written
    // with <= in place of < would let it through.
    const ConstSkillDeathCase cases[] = {
        {"skill", [] { ConstSkillGetData(SKILLS); }, "index < arrsize\\(s_skill\\)"},
        {"energy", [] { ConstSkillGetEnergy(CONST_ENERGY_STEPS); }, "index < arrsize\\(s_energyTable\\)"},
        {"conflict skill", [&] { ConstSkillGetHotkeyConflicts(SKILLS, 0, emptyBar); },
         "skill < arrsize\\(s_skill\\)"},
        {"bar skill", [&] { ConstSkillGetHotkeyConflicts(1, 0, badBar); },
         "hotkeySkills\\[hotkey\\] < arrsize\\(s_skill\\)"},
        {"effect", [] { ConstEffectGetData(CONST_EFFECTS); }, "index < arrsize\\(s_effect\\)"},
        {"aura", [] { ConstAuraGetData(CONST_AURAS); }, "index < arrsize\\(s_aura\\)"},
        {"attribute profession", [] { ConstAttribGetProfession(CONST_ATTRIBS); },
         "index < arrsize\\(s_attrib\\)"},
        {"attribute name", [] { ConstAttribGetNameText(CONST_ATTRIBS); }, "index < arrsize\\(s_attrib\\)"},
        {"attribute description", [] { ConstAttribGetDescText(CONST_ATTRIBS); },
         "index < arrsize\\(s_attrib\\)"},
        {"attribute primary", [] { ConstAttribIsPrimary(CONST_ATTRIBS); }, "index < arrsize\\(s_attrib\\)"},
        {"title", [] { ConstTitleGetData(CONST_TITLES); }, "index < arrsize\\(s_titleClientData\\)"},
        {"hero", [] { ConstHeroGetClientData(CONST_HEROES); }, "index < arrsize\\(s_heroClientData\\)"},
    };
    for (const ConstSkillDeathCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(c.call(), c.text);
    }
}

// ---- The attribute profession index ----

// Attributes of profession 11: nine; profession 4 has none; the rest spread over 1..10.
const unsigned s_constSkillTestProf11[] = {0, 5, 12, 20, 33, 40, 44, 47, 50};

// Collects what repeated calls yield for one profession. The cursor carries the position between
// calls, must start at 0 and belongs to one walk; CONST_ATTRIBS is the end mark, since it is no
// valid attribute id.
std::vector<unsigned> ConstSkillTestEnum(unsigned profession) {
    std::vector<unsigned> found;
    unsigned cursor = 0;
    for (unsigned id; (id = ConstAttribEnumProfession(profession, &cursor)) != CONST_ATTRIBS;) {
        found.push_back(id);
        if (found.size() > CONST_ATTRIBS) break; // never ends: stop the test, not the program
    }
    EXPECT_EQ(ConstAttribEnumProfession(profession, &cursor), CONST_ATTRIBS); // and stays at the end
    return found;
}

TEST_F(ConstSkillTest, AttributesEnumerateByProfession) {
    // Professions 4 and 11 are left out: 4 so that a profession in the middle of the range has no
    // attribute, 11 because its nine ids are set by hand.
    const unsigned others[] = {1, 2, 3, 5, 6, 7, 8, 9, 10};
    // Indexed by profession, 0 to 12, so that the loop below can also ask about 0 and 12, which
    // must simply come back empty.
    std::vector<unsigned> expected[13];
    for (unsigned id = 0, k = 0; id < CONST_ATTRIBS; ++id) {
        const bool is11 = std::find(std::begin(s_constSkillTestProf11), std::end(s_constSkillTestProf11),
                                    id) != std::end(s_constSkillTestProf11);
        // k moves on only for ids that are not profession 11's, so the others go round evenly: ids
        // 1, 2, 3 and 4 get professions 1, 2, 3 and 5, id 5 is 11's, and id 6 goes on with 6.
        m_image.attribs[id].profession = is11 ? 11 : others[k++ % std::size(others)];
        expected[m_image.attribs[id].profession].push_back(id);
    }
    ASSERT_TRUE(ConstSkillTestLoad(m_image));

    for (unsigned profession = 0; profession <= 12; ++profession) {
        SCOPED_TRACE(profession);
        std::vector<unsigned> found = ConstSkillTestEnum(profession);
        // The expected lists are in ascending id order, but the enumeration's order for equal
        // professions is whatever the index sort leaves, so this comparison is made on sorted ids.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected[profession]);
    }
    EXPECT_EQ(expected[11].size(), 9u);
    EXPECT_TRUE(expected[4].empty());

    // The order among one profession's attributes is the start-up sort's.
    ConstSortEntry index[CONST_ATTRIBS];
    // The entries have to start in id order: the sort is not stable, and where equal keys end up
    // depends on how they were arranged at the start.
    for (unsigned id = 0; id < CONST_ATTRIBS; ++id) index[id] = {m_image.attribs[id].profession, id};
    ConstSortIndex(index, CONST_ATTRIBS);
    std::vector<unsigned> sortOrder;
    for (const ConstSortEntry& e : index)
        if (e.key == 11) sortOrder.push_back(e.index);
    EXPECT_EQ(ConstSkillTestEnum(11), sortOrder);
}

// ---- The start-up index sort ----

std::vector<uint32_t> ConstSkillTestSortedIndexes(const std::vector<uint32_t>& keys) {
    std::vector<ConstSortEntry> entries;
    for (uint32_t i = 0; i < keys.size(); ++i) entries.push_back({keys[i], i});
    ConstSortIndex(entries.data(), (unsigned)entries.size());
    std::vector<uint32_t> indexes;
    for (const ConstSortEntry& e : entries) indexes.push_back(e.index);
    return indexes;
}

// Pins the exact order among equal keys, which the enumeration of a profession's attributes passes
// on to its callers. Another correct sort, stable or not, could fail here: a stable one would end
// 0 2 5 where this one ends 5 0 2.
TEST(ConstSortIndex, NineRecordsWithEqualKeysTakeTheHandWorkedOrder) {
    // keys by record: 0:2 1:1 2:2 3:0 4:1 5:2 6:0 7:1 8:1
    // [0,9): pivot record 4 (key 1) to the front; i stops at 2, j at 6: swap; i stops at 4, j at 3: done;
    //        pivot to 3 -> 3 1 6 4 | 0 5 2 7 8. Left [0,3) shorter: push [4,9), go on with [0,3).
    // [0,3): pivot record 1; i runs to the end, j stays at 2 -> 6 3 1; push [0,2), pop it.
    // [0,2): pivot record 3 first -> 3 6. Pop [4,9).
    // [4,9): pivot record 2 (key 2) to 4; i runs to the end, j stays at 8 -> 8 5 0 7 2; push [4,8), pop.
    // [4,8): pivot record 0 to 4 and at last to 7 -> 7 5 8 0 (record 2 stays at 8); [4,7): pivot record 5
    //        -> 8 7 5; [4,6): pivot record 7 first -> 7 8. (A stable sort ends 0 2 5.)
    EXPECT_EQ(ConstSkillTestSortedIndexes({2, 1, 2, 0, 1, 2, 0, 1, 1}),
              std::vector<uint32_t>({3, 6, 1, 4, 7, 8, 5, 0, 2}));
}

TEST(ConstSortIndex, SortsEveryInputIntoAPermutationByKey) {
    // The seed is fixed and the generator's sequence is defined by the standard, so a failing
    // input comes back on every run.
    std::mt19937 random(86);
    std::vector<std::vector<uint32_t>> inputs = {{}, {7}, {2, 1}, {1, 2}, {5, 5, 5, 5, 5}};
    for (unsigned n : {3u, 10u, 101u, 1000u, 5000u}) {
        // A spread of 2 or 11 gives long runs of equal keys, while the full range gives nearly
        // none. Each set of keys is tried as drawn, ascending and descending, which makes 5 * 3 *
        // 3 = 45 inputs besides the five small ones.
        for (uint32_t spread : {2u, 11u, 0xFFFFFFFFu}) {
            std::vector<uint32_t> keys(n);
            for (uint32_t& key : keys)
                key = spread == 0xFFFFFFFFu ? (uint32_t)random() : (uint32_t)random() % spread;
            inputs.push_back(keys);
            std::sort(keys.begin(), keys.end());
            inputs.push_back(keys);
            std::reverse(keys.begin(), keys.end());
            inputs.push_back(keys);
        }
    }
    for (const std::vector<uint32_t>& keys : inputs) {
        SCOPED_TRACE(keys.size());
        const std::vector<uint32_t> indexes = ConstSkillTestSortedIndexes(keys);
        ASSERT_EQ(indexes.size(), keys.size());
        // With the sizes equal, every index in range and none seen twice, each record must appear
        // exactly once. Order alone would not show a record that was lost and another doubled.
        std::vector<bool> seen(keys.size());
        for (size_t k = 0; k < indexes.size(); ++k) {
            // Fatal, because the index is used as a subscript into seen and keys right after.
            ASSERT_LT(indexes[k], keys.size());
            ASSERT_FALSE(seen[indexes[k]]);
            seen[indexes[k]] = true;
            // The first entry has no predecessor to compare with. Equal neighbours pass, so the
            // order among equal keys is left to the hand-worked case above.
            if (k) {
                ASSERT_LE(keys[indexes[k - 1]], keys[indexes[k]]);
            }
        }
    }
}

} // namespace
