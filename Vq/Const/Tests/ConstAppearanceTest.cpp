// ConstAppearanceTest.cpp: the combined choice lists both ways (their lengths, choices past a list, entries
// a list leaves out, indexes past a set), the counts and colour records as the image lays them out, malformed
// rows refused with the tables in use kept, and the assertions on arguments.
#include "Vq/Const/ConstAppearance.h"

#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstImage.h"

#include "Base/Rtl/Log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// ---- Choice lists ----

enum AppearanceTestList : unsigned {
    APPEARANCE_TEST_HAIR,
    APPEARANCE_TEST_SKIN,
    APPEARANCE_TEST_PART_SEX0,
    APPEARANCE_TEST_PART_SEX1,
    APPEARANCE_TEST_LISTS
};
const char* const s_appearanceTestListName[APPEARANCE_TEST_LISTS] = {"hair", "skin", "part sex 0",
                                                                     "part sex 1"};

unsigned AppearanceTestLength(unsigned list, unsigned profession) {
    switch (list) {
    case APPEARANCE_TEST_HAIR:
        return ConstCharGetHairColorChoices(profession);
    case APPEARANCE_TEST_SKIN:
        return ConstCharGetSkinColorChoices(profession);
    default:
        return ConstCharGetModelPartChoices(list - APPEARANCE_TEST_PART_SEX0, profession);
    }
}

void AppearanceTestToEntry(unsigned list, unsigned choice, unsigned profession, unsigned* index,
                           unsigned* set) {
    switch (list) {
    case APPEARANCE_TEST_HAIR:
        ConstCharChoiceToHairColor(choice, profession, index, set);
        break;
    case APPEARANCE_TEST_SKIN:
        ConstCharChoiceToSkinColor(choice, profession, index, set);
        break;
    default:
        ConstCharChoiceToModelPart(choice, profession, index, set, list - APPEARANCE_TEST_PART_SEX0);
        break;
    }
}

unsigned AppearanceTestToChoice(unsigned list, unsigned index, unsigned set, unsigned profession) {
    switch (list) {
    case APPEARANCE_TEST_HAIR:
        return ConstCharHairColorToChoice(index, set, profession);
    case APPEARANCE_TEST_SKIN:
        return ConstCharSkinColorToChoice(index, set, profession);
    default:
        return ConstCharModelPartToChoice(index, set, profession, list - APPEARANCE_TEST_PART_SEX0);
    }
}

// The lists' lengths for professions 1..10.
const unsigned s_appearanceTestLengths[APPEARANCE_TEST_LISTS][CHAR_PROFESSIONS - 1] = {
    {24, 27, 24, 28, 30, 30, 7, 7, 16, 16},
    {22, 21, 20, 20, 18, 22, 6, 7, 8, 8},
    {26, 27, 28, 27, 25, 27, 8, 9, 11, 12},
    {29, 29, 26, 32, 29, 28, 10, 10, 13, 11},
};

// Every choice of every list names an entry whose choice is that choice again, and no entry of a set (listed,
// left out, or past the set) gives a choice outside the list.
TEST(ConstAppearanceLists, EveryChoiceNamesAnEntryThatGivesItBack) {
    for (unsigned list = 0; list < APPEARANCE_TEST_LISTS; ++list)
        for (unsigned profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
            SCOPED_TRACE(testing::Message()
                         << s_appearanceTestListName[list] << " profession " << profession);
            const unsigned length = AppearanceTestLength(list, profession);
            EXPECT_EQ(length, s_appearanceTestLengths[list][profession - 1]);
            for (unsigned choice = 0; choice < length; ++choice) {
                unsigned index = 99, set = 99;
                AppearanceTestToEntry(list, choice, profession, &index, &set);
                ASSERT_LT(set, 3u) << choice;
                EXPECT_EQ(AppearanceTestToChoice(list, index, set, profession), choice)
                    << set << "/" << index;
                if (profession >= 7) {
                    EXPECT_EQ(index, choice); // one set only: the position is the index
                }
            }
            for (unsigned set = 0; set < 3; ++set)
                for (unsigned index = 0; index < 40; ++index)
                    EXPECT_LT(AppearanceTestToChoice(list, index, set, profession), length)
                        << set << "/" << index;
        }
}

struct AppearanceChoiceCase {
    unsigned list;
    unsigned profession;
    unsigned choice;
    unsigned set;
    unsigned index;
};
const AppearanceChoiceCase s_appearanceChoiceCases[] = {
    {APPEARANCE_TEST_HAIR, 2, 7, 1, 0},   // the first listed entry of set 1
    {APPEARANCE_TEST_HAIR, 2, 11, 2, 0},  // set 1 lists four entries
    {APPEARANCE_TEST_HAIR, 2, 26, 2, 15}, // the last choice
    {APPEARANCE_TEST_HAIR, 2, 27, 0, 0},  // past the list: read as 0
    {APPEARANCE_TEST_HAIR, 2, 40, 0, 0},  // 32 and more: read as 0
    {APPEARANCE_TEST_HAIR, 1, 8, 2, 0},   // set 1 lists nothing
    {APPEARANCE_TEST_HAIR, 4, 11, 1, 8},  // set 1 lists one entry, index 8
    {APPEARANCE_TEST_HAIR, 7, 6, 1, 6},   // set 1 only
    {APPEARANCE_TEST_HAIR, 7, 7, 1, 0},   // past a set-1-only list
    {APPEARANCE_TEST_SKIN, 9, 5, 2, 5},   // set 2 only: position = index
    {APPEARANCE_TEST_SKIN, 10, 7, 2, 7},
    {APPEARANCE_TEST_SKIN, 1, 13, 1, 6},      // set 1 skips index 5
    {APPEARANCE_TEST_PART_SEX0, 3, 12, 1, 1}, // set 1 starts at index 1
    {APPEARANCE_TEST_PART_SEX0, 1, 18, 2, 0},
    {APPEARANCE_TEST_PART_SEX0, 1, 19, 2, 2},  // set 2 skips index 1
    {APPEARANCE_TEST_PART_SEX1, 3, 16, 1, 7},  // set 1 skips index 6
    {APPEARANCE_TEST_PART_SEX1, 3, 22, 2, 4},  // set 2 skips index 3
    {APPEARANCE_TEST_PART_SEX1, 4, 31, 2, 10}, // the longest list's last choice
    {APPEARANCE_TEST_PART_SEX1, 4, 32, 0, 0},
};

TEST(ConstAppearanceLists, AChoiceStandsForASetAndAnIndex) {
    for (const AppearanceChoiceCase& c : s_appearanceChoiceCases) {
        SCOPED_TRACE(testing::Message() << s_appearanceTestListName[c.list] << " profession " << c.profession
                                        << " choice " << c.choice);
        unsigned index = 99, set = 99;
        AppearanceTestToEntry(c.list, c.choice, c.profession, &index, &set);
        EXPECT_EQ(set, c.set);
        EXPECT_EQ(index, c.index);
    }
}

struct AppearanceEntryCase {
    unsigned list;
    unsigned profession;
    unsigned set;
    unsigned index;
    unsigned choice;
};
const AppearanceEntryCase s_appearanceEntryCases[] = {
    {APPEARANCE_TEST_HAIR, 2, 1, 3, 0},       // left out: the equal set-0 entry
    {APPEARANCE_TEST_HAIR, 2, 1, 6, 9},       // listed
    {APPEARANCE_TEST_HAIR, 2, 1, 8, 0},       // past set 1
    {APPEARANCE_TEST_HAIR, 2, 0, 7, 0},       // past set 0
    {APPEARANCE_TEST_HAIR, 1, 1, 0, 5},       // set 1 lists nothing: each entry stands for another
    {APPEARANCE_TEST_HAIR, 4, 1, 9, 10},      // left out
    {APPEARANCE_TEST_HAIR, 4, 1, 8, 11},      // the one listed entry of set 1
    {APPEARANCE_TEST_HAIR, 4, 1, 11, 0},      // past set 1
    {APPEARANCE_TEST_HAIR, 6, 1, 9, 5},       // left out, the last of its set
    {APPEARANCE_TEST_HAIR, 2, 2, 1000, 0},    // far past the set
    {APPEARANCE_TEST_PART_SEX0, 1, 2, 1, 0},  // left out
    {APPEARANCE_TEST_PART_SEX0, 1, 2, 2, 19}, // listed after the gap
    {APPEARANCE_TEST_PART_SEX0, 3, 1, 0, 0},  // left out at the start of set 1
    {APPEARANCE_TEST_PART_SEX0, 3, 2, 0, 0},  // and of set 2
    {APPEARANCE_TEST_PART_SEX1, 3, 1, 6, 4},  // left out
    {APPEARANCE_TEST_PART_SEX1, 3, 2, 3, 4},  // left out
    {APPEARANCE_TEST_PART_SEX1, 3, 2, 4, 22}, // listed after the gap
    {APPEARANCE_TEST_SKIN, 5, 2, 7, 6},       // left out of set 2
    {APPEARANCE_TEST_SKIN, 5, 2, 8, 0},       // past set 2
    {APPEARANCE_TEST_SKIN, 1, 1, 5, 0},       // left out of set 1
    {APPEARANCE_TEST_SKIN, 6, 1, 5, 0},       // left out of set 1
    {APPEARANCE_TEST_SKIN, 9, 2, 5, 5},       // set 2 only: the position is the index
    {APPEARANCE_TEST_SKIN, 9, 0, 0, 0},       // a set the profession does not have
};

TEST(ConstAppearanceLists, AnEntryGivesItsChoice) {
    for (const AppearanceEntryCase& c : s_appearanceEntryCases) {
        SCOPED_TRACE(testing::Message() << s_appearanceTestListName[c.list] << " profession " << c.profession
                                        << " set " << c.set << " index " << c.index);
        EXPECT_EQ(AppearanceTestToChoice(c.list, c.index, c.set, c.profession), c.choice);
    }
}

// ---- Image tables ----

enum AppearanceTestTable : unsigned {
    APPEARANCE_TEST_COUNTS,
    APPEARANCE_TEST_HAIR_COLORS,
    APPEARANCE_TEST_HAIR_LISTS,
    APPEARANCE_TEST_SKIN_COLORS,
    APPEARANCE_TEST_SKIN_LISTS
};

const ConstTable& AppearanceTestTableOf(unsigned table) {
    return ConstAppearanceTables().tables[table];
}

// Reads the records write gives table as the loader would; commits them when the read accepts them.
bool AppearanceTestLoad(unsigned table, const std::function<void(ConstWriter&, unsigned record)>& write) {
    const ConstTable& t = AppearanceTestTableOf(table);
    TArray<uint8_t> bytes;
    ConstWriter writer(&bytes);
    for (unsigned record = 0; record < t.count; ++record) write(writer, record);
    EXPECT_EQ(bytes.Count(), t.count * t.recordBytes) << t.name;
    ConstReader reader(bytes.Ptr(), bytes.Count());
    if (!t.read(reader)) return false;
    EXPECT_EQ(reader.Left(), 0u) << t.name;
    t.commit();
    return true;
}

const unsigned s_appearanceTestComponents[] = {0, 1, 2, 7};
const unsigned s_appearanceTestFaces[] = {9, 11, 10, 11, 12, 11}; // component 0, set 0, sex 0
const uint32_t s_appearanceTestOffered[3] = {0x7E, 0x1FE, 0x67E}; // bit p: set offers profession p

// Count record: [component 0, 1, 2, 7][set][sex][profession 1..10].
unsigned AppearanceTestCountRecord(unsigned slot, unsigned set, unsigned sex, unsigned profession) {
    return ((slot * 3 + set) * 2 + sex) * (CHAR_PROFESSIONS - 1) + profession - 1;
}

// A count that tells every axis apart; 0 where the set does not offer the profession.
uint32_t AppearanceTestCount(unsigned slot, unsigned set, unsigned sex, unsigned profession) {
    if (!(s_appearanceTestOffered[set] >> profession & 1)) return 0;
    if (slot == 0 && set == 0 && sex == 0) return s_appearanceTestFaces[profession - 1];
    if (slot == 1 && set == 0 && sex == 0 && profession == 1)
        return 8; // hair colours, as the colour lists say
    return (profession + 13 * sex + 29 * set + 41 * slot) % 63 + 1;
}

void AppearanceTestWriteCount(ConstWriter& w, unsigned record) {
    const unsigned profession = record % 10 + 1, sex = record / 10 % 2, set = record / 20 % 3,
                   slot = record / 60;
    w.U32(AppearanceTestCount(slot, set, sex, profession));
}

// Colour record bytes and flags that tell the record, the sex and the kind apart.
uint8_t AppearanceTestColorByte(unsigned kind, unsigned record, unsigned sex, unsigned byte) {
    return (uint8_t)(record * 3 + sex * 101 + byte * 17 + kind * 7);
}

void AppearanceTestWriteColor(unsigned kind, ConstWriter& w, unsigned record) {
    for (unsigned sex = 0; sex < 2; ++sex)
        for (unsigned byte = 0; byte < 5; ++byte) w.U8(AppearanceTestColorByte(kind, record, sex, byte));
    w.U32(record % 3 == 0);
}

// Lists: race r, profession p starts at record 10 r + p and holds (p + r) % 9 records; race 0 profession 1
// holds 8; the last list reaches the last record.
void AppearanceTestWriteList(unsigned colors, ConstWriter& w, unsigned record) {
    const unsigned race = record / CHAR_PROFESSIONS, profession = record % CHAR_PROFESSIONS;
    if (race == 3 && profession == 10) {
        w.U32(colors - 4);
        w.U32(4);
        return;
    }
    w.U32(10 * race + profession);
    w.U32(race == 0 && profession == 1 ? 8 : (profession + race) % 9);
}

void AppearanceTestLoadAll() {
    ASSERT_TRUE(AppearanceTestLoad(APPEARANCE_TEST_COUNTS, AppearanceTestWriteCount));
    ASSERT_TRUE(AppearanceTestLoad(APPEARANCE_TEST_HAIR_COLORS,
                                   [](ConstWriter& w, unsigned r) { AppearanceTestWriteColor(0, w, r); }));
    ASSERT_TRUE(AppearanceTestLoad(APPEARANCE_TEST_SKIN_COLORS,
                                   [](ConstWriter& w, unsigned r) { AppearanceTestWriteColor(1, w, r); }));
    ASSERT_TRUE(AppearanceTestLoad(APPEARANCE_TEST_HAIR_LISTS, [](ConstWriter& w, unsigned r) {
        AppearanceTestWriteList(CONST_COLOR_HAIR_COUNT, w, r);
    }));
    ASSERT_TRUE(AppearanceTestLoad(APPEARANCE_TEST_SKIN_LISTS, [](ConstWriter& w, unsigned r) {
        AppearanceTestWriteList(CONST_COLOR_SKIN_COUNT, w, r);
    }));
}

void AppearanceTestLoadPlaceholder() {
    const ConstTableList list = ConstAppearanceTables();
    for (unsigned t = 0; t < list.count; ++t) {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        list.tables[t].writePlaceholder(writer);
        ConstReader reader(bytes.Ptr(), bytes.Count());
        ASSERT_TRUE(list.tables[t].read(reader)) << list.tables[t].name;
        list.tables[t].commit();
    }
}

// Every answer of the counts and colour accessors.
std::vector<uint32_t> AppearanceTestSnapshot() {
    std::vector<uint32_t> answers;
    for (unsigned appearance = 0; appearance < CHAR_APPEARANCES; ++appearance)
        for (unsigned set = 0; set < 3; ++set)
            for (unsigned sex = 0; sex < 2; ++sex)
                for (unsigned profession = 1; profession < CHAR_PROFESSIONS; ++profession)
                    answers.push_back(ConstCharGetAppearanceCount(appearance, set, profession, sex));
    for (auto get : {ConstColorHairGet, ConstColorSkinGet})
        for (unsigned race = 0; race < CONST_COLOR_RACES; ++race)
            for (unsigned profession = 0; profession < CHAR_PROFESSIONS; ++profession)
                for (unsigned sex = 0; sex < 2; ++sex) {
                    unsigned count = 0;
                    const ConstAppearanceColor* colors = get(race, sex, profession, &count);
                    answers.push_back(count);
                    for (unsigned i = 0; i < count; ++i)
                        answers.insert(answers.end(), colors[i].bytes, colors[i].bytes + 5);
                }
    for (unsigned i = 0; i < CONST_COLOR_HAIR_COUNT; ++i) answers.push_back(ConstColorHairGetFlags(i));
    for (unsigned i = 0; i < CONST_COLOR_SKIN_COUNT; ++i) answers.push_back(ConstColorSkinGetFlags(i));
    return answers;
}

std::vector<std::u16string> s_appearanceTestErrors;

unsigned AppearanceTestRecordError(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) s_appearanceTestErrors.push_back(text);
    return 0;
}

class ConstAppearanceImage : public testing::Test {
protected:
    void SetUp() override {
        AppearanceTestLoadAll();
        s_appearanceTestErrors.clear();
        LogAddHandler(AppearanceTestRecordError);
    }
    void TearDown() override {
        LogRemoveHandler(AppearanceTestRecordError);
        AppearanceTestLoadPlaceholder();
    }
};

TEST_F(ConstAppearanceImage, CountsAnswerByComponentSetSexAndProfession) {
    for (unsigned appearance = 0; appearance < CHAR_APPEARANCES; ++appearance)
        for (unsigned set = 0; set < 3; ++set)
            for (unsigned sex = 0; sex < 2; ++sex)
                for (unsigned profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
                    unsigned slot = 4;
                    for (unsigned s = 0; s < 4; ++s)
                        if (s_appearanceTestComponents[s] == appearance) slot = s;
                    const unsigned expected = slot < 4 ? AppearanceTestCount(slot, set, sex, profession) : 0;
                    EXPECT_EQ(ConstCharGetAppearanceCount(appearance, set, profession, sex), expected)
                        << appearance << " " << set << " " << sex << " " << profession;
                }
    for (unsigned profession = 1; profession <= 6; ++profession)
        EXPECT_EQ(ConstCharGetAppearanceCount(0, 0, profession, 0), s_appearanceTestFaces[profession - 1]);
}

TEST_F(ConstAppearanceImage, ColourListsPointIntoTheSexsRecords) {
    struct Kind {
        unsigned colors;
        const ConstAppearanceColor* (*get)(unsigned, unsigned, unsigned, unsigned*);
        uint32_t (*flags)(unsigned);
    };
    const Kind kinds[] = {{CONST_COLOR_HAIR_COUNT, ConstColorHairGet, ConstColorHairGetFlags},
                          {CONST_COLOR_SKIN_COUNT, ConstColorSkinGet, ConstColorSkinGetFlags}};
    for (unsigned kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        for (unsigned race = 0; race < CONST_COLOR_RACES; ++race)
            for (unsigned profession = 0; profession < CHAR_PROFESSIONS; ++profession)
                for (unsigned sex = 0; sex < 3; ++sex) {
                    const bool last = race == 3 && profession == 10;
                    const unsigned first = last ? kinds[kind].colors - 4 : 10 * race + profession;
                    const unsigned expected = last                           ? 4
                                              : race == 0 && profession == 1 ? 8
                                                                             : (profession + race) % 9;
                    unsigned count = 99;
                    const ConstAppearanceColor* colors = kinds[kind].get(race, sex, profession, &count);
                    ASSERT_EQ(count, expected) << race << " " << profession;
                    for (unsigned i = 0; i < count; ++i)
                        for (unsigned byte = 0; byte < 5; ++byte)
                            ASSERT_EQ(colors[i].bytes[byte],
                                      AppearanceTestColorByte(kind, first + i, sex ? 1 : 0, byte))
                                << race << " " << profession << " " << sex;
                }
        for (unsigned index : {0u, 1u, 3u, kinds[kind].colors - 1})
            EXPECT_EQ(kinds[kind].flags(index), index % 3 == 0 ? 1u : 0u) << index;
    }
    // Race 0, profession 1: as many hair colours as the count of appearance 1 for set 0.
    unsigned count = 0;
    ConstColorHairGet(0, 0, 1, &count);
    EXPECT_EQ(count, ConstCharGetAppearanceCount(1, 0, 1, 0));
}

// A malformed row of each table: refused with an Error line naming the table and record, the tables in use
// unchanged.
struct AppearanceBadRowCase {
    unsigned table;
    unsigned record;
    uint32_t words[2]; // the record's values (counts and flags: the first)
    const char16_t* where;
};
const AppearanceBadRowCase s_appearanceBadRowCases[] = {
    {APPEARANCE_TEST_COUNTS,
     AppearanceTestCountRecord(0, 0, 1, 3),
     {65, 0},
     u"\"appearance counts\" record 12 "},
    {APPEARANCE_TEST_COUNTS,
     AppearanceTestCountRecord(3, 0, 0, 7),
     {1, 0},
     u"\"appearance counts\" record 186 "}, // not offered
    {APPEARANCE_TEST_COUNTS,
     AppearanceTestCountRecord(2, 1, 1, 9),
     {1, 0},
     u"\"appearance counts\" record 158 "},
    {APPEARANCE_TEST_HAIR_COLORS, 17, {2, 0}, u"\"hair colours\" record 17 "},
    {APPEARANCE_TEST_SKIN_COLORS, 160, {0xFFFFFFFF, 0}, u"\"skin colours\" record 160 "},
    {APPEARANCE_TEST_HAIR_LISTS, 5, {240, 4}, u"\"hair colour lists\" record 5 "},
    {APPEARANCE_TEST_HAIR_LISTS, 43, {244, 0}, u"\"hair colour lists\" record 43 "},
    {APPEARANCE_TEST_SKIN_LISTS,
     0,
     {0xFFFFFFFF, 2},
     u"\"skin colour lists\" record 0 "}, // a sum that would wrap
    {APPEARANCE_TEST_SKIN_LISTS, 12, {100, 62}, u"\"skin colour lists\" record 12 "},
};

TEST_F(ConstAppearanceImage, AMalformedRowIsRefusedAndTheTablesStay) {
    for (const AppearanceBadRowCase& c : s_appearanceBadRowCases) {
        SCOPED_TRACE(testing::Message() << AppearanceTestTableOf(c.table).name << " " << c.record);
        s_appearanceTestErrors.clear();
        const std::vector<uint32_t> before = AppearanceTestSnapshot();
        // Other rows than the tables in use before the bad one, so that rows taken into use would show.
        const bool loaded = AppearanceTestLoad(c.table, [&c](ConstWriter& w, unsigned record) {
            const bool bad = record == c.record;
            switch (c.table) {
            case APPEARANCE_TEST_COUNTS:
                w.U32(bad ? c.words[0] : 0);
                break;
            case APPEARANCE_TEST_HAIR_COLORS:
            case APPEARANCE_TEST_SKIN_COLORS:
                for (unsigned byte = 0; byte < 10; ++byte) w.U8(0xEE);
                w.U32(bad ? c.words[0] : 0);
                break;
            default:
                w.U32(bad ? c.words[0] : 0);
                w.U32(bad ? c.words[1] : 1);
                break;
            }
        });
        EXPECT_FALSE(loaded);
        ASSERT_EQ(s_appearanceTestErrors.size(), 1u);
        EXPECT_NE(s_appearanceTestErrors[0].find(c.where), std::u16string::npos);
        EXPECT_EQ(AppearanceTestSnapshot(), before);
    }
}

TEST_F(ConstAppearanceImage, ThePlaceholderOffersNothing) {
    AppearanceTestLoadPlaceholder();
    unsigned count = 99;
    ConstColorSkinGet(2, 0, 9, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ConstCharGetAppearanceCount(7, 2, 9, 1), 0u);
    EXPECT_EQ(ConstColorHairGetFlags(242), 0u);
}

TEST(ConstAppearanceDeathTest, ArgumentsOutOfRangeAreFatal) {
    struct Case {
        const char* text;
        std::function<void()> run;
    };
    unsigned a, b;
    const Case cases[] = {
        {"appearance < CHAR_APPEARANCES", [] { ConstCharGetAppearanceCount(CHAR_APPEARANCES, 0, 1, 0); }},
        {"chapter < 3", [] { ConstCharGetAppearanceCount(0, 3, 1, 0); }},
        {"chapter < 3", [] { ConstCharHairColorToChoice(0, 3, 1); }},
        {"Assertion: profession\n", [&] { ConstCharChoiceToSkinColor(0, 0, &a, &b); }},
        {"profession < CHAR_PROFESSIONS", [] { ConstCharGetHairColorChoices(CHAR_PROFESSIONS); }},
        {"profession < CHAR_PROFESSIONS", [] { ConstCharModelPartToChoice(0, 0, CHAR_PROFESSIONS, 1); }},
        {"sex <= 1", [] { ConstCharGetModelPartChoices(2, 1); }},
        {"sex <= 1", [] { ConstCharGetAppearanceCount(0, 0, 1, 2); }},
        {"race < arrsize\\(s_colorInfo\\)", [&] { ConstColorHairGet(CONST_COLOR_RACES, 0, 1, &a); }},
        {"profession < arrsize\\(s_colorInfo\\[0\\]\\)",
         [&] { ConstColorSkinGet(0, 0, CHAR_PROFESSIONS, &a); }},
        {"index < arrsize\\(s_flags\\)", [] { ConstColorHairGetFlags(CONST_COLOR_HAIR_COUNT); }},
        {"index < arrsize\\(s_flags\\)", [] { ConstColorSkinGetFlags(CONST_COLOR_SKIN_COUNT); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DEATH(c.run(), c.text);
    }
}

} // namespace
