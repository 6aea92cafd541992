// ConstCharTest.cpp: the character, colour, guild, observer and country tables: their image layout, rows
// read from small images (malformed ones refused with the tables in use kept), the printed rows, the guild
// colour packing and brightness steps, and the weekly rotations on a simulated clock.
#include "Vq/Const/ConstChar.h"

#include "Vq/Const/ConstLoad.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Riff.h"
#include "Engine/Text/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The group's tables by their number within CONST_CHUNK_CHAR.
enum : unsigned {
    CHAR_TABLE_PROFESSION,
    CHAR_TABLE_PROFESSION2,
    CHAR_TABLE_ABBREV,
    CHAR_TABLE_FACTION,
    CHAR_TABLE_CONDITION,
    CHAR_TABLE_DAMAGE,
    CHAR_TABLE_DAMAGE2,
    CHAR_TABLE_KIND,
    CHAR_TABLE_SLAYING,
    CHAR_TABLE_MEDAL,
    CHAR_TABLE_CATEGORY,
    CHAR_TABLE_TICKET,
    CHAR_TABLE_COLOR_NAME,
    CHAR_TABLE_STAT_TEXT,
    CHAR_TABLE_COUNTRY,
    CHAR_TABLE_STATE,
    CHAR_TABLE_TINT,
    CHAR_TABLE_GUILD_COLOR,
    CHAR_TABLE_EMBLEM,
    CHAR_TABLE_PATTERN,
    CHAR_TABLE_CAPE_ID,
    CHAR_TABLE_SERVICE,
    CHAR_TABLE_TABLES,
};
constexpr unsigned CHAR_TABLE_LAST_TEXT_TABLE = CHAR_TABLE_STAT_TEXT;

// ---- Rows of a test image: generation g gives every table its own sound values ---------------------------

uint32_t CharTestText(unsigned g, unsigned table, unsigned record) {
    return g * 10000 + table * 200 + record;
}
std::string CharTestCode(unsigned g, unsigned record) {
    return {(char)('A' + record % 26), (char)('A' + (record / 26 + g) % 26)};
}
ConstColorTint CharTestTint(unsigned g, unsigned record) {
    return {0.125f * g - 0.25f, 1.0f + record, 0.5f * g, 2.0f - 0.25f * record, 1.5f};
}
struct CharTestGuildColor {
    float contrast, hue, saturation, lightness, minimum, maximum;
};
CharTestGuildColor CharTestGuild(unsigned g, unsigned record) {
    return {0.5f + g, 0.25f * record, 0.75f, 1.125f, -0.5f - g, 0.25f + record};
}
uint32_t CharTestFile(unsigned g, unsigned record, unsigned half) {
    return g * 1000 + record * 2 + half + 1;
}
uint32_t CharTestValue(unsigned g, unsigned table, unsigned record) {
    return 0xFFFFFFFF - g * 100000 - table * 1000 - record; // values are not ranged: the top ones too
}

void CharTestWriteRow(ConstWriter& w, unsigned table, unsigned g, unsigned i) {
    if (table <= CHAR_TABLE_LAST_TEXT_TABLE) {
        w.U32(CharTestText(g, table, i));
    } else if (table == CHAR_TABLE_COUNTRY || table == CHAR_TABLE_STATE) {
        const std::string code = CharTestCode(g, i);
        w.U8((uint8_t)code[0]);
        w.U8((uint8_t)code[1]);
        w.U32(CharTestText(g, table, i));
    } else if (table == CHAR_TABLE_TINT) {
        const ConstColorTint t = CharTestTint(g, i);
        for (float f : {t.brightness, t.contrast, t.hue, t.saturation, t.lightness}) w.F32(f);
    } else if (table == CHAR_TABLE_GUILD_COLOR) {
        const CharTestGuildColor c = CharTestGuild(g, i);
        for (float f : {c.contrast, c.hue, c.saturation, c.lightness, c.minimum, c.maximum}) w.F32(f);
    } else if (table == CHAR_TABLE_EMBLEM) {
        w.U32(CharTestFile(g, i, 0));
    } else if (table == CHAR_TABLE_PATTERN) {
        w.U32(CharTestFile(g, i, 0));
        w.U32(CharTestFile(g, i, 1));
    } else {
        w.U32(CharTestValue(g, table, i));
    }
}

// A malformed record (write) at record of table; a null write leaves the chunk one record short instead.
struct CharBadRow {
    const char* what;
    unsigned table;
    unsigned record;
    void (*write)(ConstWriter& w);
};

// An image of the group's tables with the sound rows of generation g, except the bad row when given.
TArray<uint8_t> CharTestImage(unsigned g, const CharBadRow* bad = nullptr) {
    HRiff riff = RiffCreate(CONST_IMAGE_TYPE);
    const ConstTableList list = ConstCharTables();
    for (unsigned t = 0; t < list.count; ++t) {
        const ConstTable& table = list.tables[t];
        const unsigned number = table.chunkId - CONST_CHUNK_CHAR;
        const bool isBad = bad && bad->table == number;
        ConstWriter w(RiffChunkWriteLock(riff, table.chunkId));
        w.U32(table.count);
        const unsigned rows = isBad && !bad->write ? table.count - 1 : table.count;
        for (unsigned i = 0; i < rows; ++i) {
            if (isBad && bad->write && i == bad->record)
                bad->write(w);
            else
                CharTestWriteRow(w, number, g, i);
        }
        RiffChunkWriteUnlock(riff, table.chunkId);
    }
    TArray<uint8_t> image;
    RiffWrite(riff, &image);
    HandleClose(riff);
    return image;
}

// ---- What the accessors answer -------------------------------------------------------------------------

struct CharTextAccessor {
    const char* what;
    unsigned table;
    uint32_t (*get)(unsigned index);
    unsigned count;
    unsigned first;         // the first index the accessor takes
    const char* assertText; // of the index `count`
};
const CharTextAccessor s_charTestTextAccessors[] = {
    {"profession", CHAR_TABLE_PROFESSION, ConstCharGetProfessionName, 11, 0,
     "profession < arrsize(s_charProfession)"},
    {"profession 2", CHAR_TABLE_PROFESSION2, ConstCharGetProfessionName2, 11, 0,
     "profession < arrsize(s_charProfession2)"},
    {"abbreviation", CHAR_TABLE_ABBREV, ConstCharGetProfessionAbbrev, 11, 0,
     "profession < arrsize(s_charProfessionAbbrev)"},
    {"faction", CHAR_TABLE_FACTION, ConstCharGetFactionName, 4, 0, "faction < arrsize(s_charFaction)"},
    {"condition", CHAR_TABLE_CONDITION, ConstCharGetConditionName, 9, 0,
     "condition < arrsize(s_charCondition)"},
    {"damage", CHAR_TABLE_DAMAGE, ConstCharGetDamageName, 14, 0, "damage < arrsize(s_charDamage)"},
    {"damage 2", CHAR_TABLE_DAMAGE2, ConstCharGetDamageName2, 14, 0, "damage < arrsize(s_charDamage2)"},
    {"kind", CHAR_TABLE_KIND, ConstCharGetKindName, 12, 0, "kind < arrsize(s_charKind)"},
    {"slaying", CHAR_TABLE_SLAYING, ConstCharGetKindSlayingName, 12, 0, "kind < arrsize(s_charKindSlaying)"},
    {"medal", CHAR_TABLE_MEDAL, ConstCharGetMissionMedalName, 4, 1,
     "missionMedal < arrsize(s_charMissionMedal)"},
    {"category", CHAR_TABLE_CATEGORY, ConstObserveGetCategoryName, 10, 0,
     "category < arrsize(s_categoryName)"},
    {"ticket", CHAR_TABLE_TICKET, ConstTournamentGetTicketName, 32, 0, "ticket < arrsize(s_ticketName)"},
};

uint32_t CharTestBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}
void CharTestAddTint(std::vector<uint32_t>* out, const ConstColorTint& t) {
    for (float f : {t.brightness, t.contrast, t.hue, t.saturation, t.lightness})
        out->push_back(CharTestBits(f));
}
uint32_t CharTestCodeWord(const char* code) {
    return code ? (uint32_t)(uint8_t)code[0] | (uint32_t)(uint8_t)code[1] << 8 : 0xFFFFFFFF;
}

// Every answer that comes from the image, to compare the tables in use before and after a load.
std::vector<uint32_t> CharTestSnapshot() {
    std::vector<uint32_t> s;
    for (const CharTextAccessor& a : s_charTestTextAccessors)
        for (unsigned i = a.first; i < a.count; ++i) s.push_back(a.get(i));
    for (unsigned id = 1; id <= 8; ++id) {
        s.push_back(ConstColorGetName(id));
        CharTestAddTint(&s, ConstColorGetTint(id));
    }
    for (unsigned stat = 0; stat <= 103; ++stat) s.push_back(ConstObserveGetStatText(stat));
    for (unsigned i = 0; i <= CONST_COUNTRIES; ++i) {
        s.push_back(CharTestCodeWord(ConstCountryGetCode(i)));
        s.push_back(ConstCountryGetName(i));
    }
    for (unsigned i = 0; i <= CONST_STATES; ++i) {
        s.push_back(CharTestCodeWord(ConstStateGetCode(i)));
        s.push_back(ConstStateGetName(i));
    }
    for (unsigned packed = 0; packed < 256; ++packed) {
        ConstColorTint t;
        ConstColorGuildGetTint(packed, &t);
        CharTestAddTint(&s, t);
    }
    for (unsigned i = 0; i < GUILD_EMBLEMS; ++i) s.push_back(*ConstGuildGetEmblemFileId(i));
    for (unsigned i = 0; i < GUILD_PATTERNS; ++i)
        s.insert(s.end(), ConstGuildGetPattern(i), ConstGuildGetPattern(i) + 2);
    for (unsigned i = 0; i < GUILD_CAPE_IDS; ++i) s.push_back(*ConstGuildGetCapeId(i));
    for (unsigned i = 0; i < GUILD_SERVICES; ++i) {
        uint32_t value = 0, second = 1;
        ConstGuildGetService(i, &value, &second);
        s.push_back(value);
        s.push_back(second);
    }
    return s;
}

// An assertion text as a death-test pattern that matches it literally.
std::string CharTestLiteral(const char* text) {
    std::string pattern;
    for (const char* c = text; *c; ++c) {
        if (strchr("()[]{}.*+?^$|\\", *c)) pattern += '\\';
        pattern += *c;
    }
    return pattern;
}

std::vector<std::string> s_charTestErrors;
unsigned CharTestRecordError(unsigned severity, const wchar* text) {
    char utf8[LOG_MAX_CHARS * 3 + 1];
    StrToUtf8(utf8, text, sizeof(utf8));
    if (severity == LOG_ERROR) s_charTestErrors.push_back(utf8);
    return 0;
}

const FConstTables s_charTestModules[] = {ConstCharTables};

// Loads go through the loader over this group's tables only; every test leaves the placeholder rows behind.
class ConstCharTest : public testing::Test {
protected:
    void SetUp() override {
        ConstLoadTestSetModules(s_charTestModules, 1);
        s_charTestErrors.clear();
        LogAddHandler(CharTestRecordError);
    }
    void TearDown() override {
        LogRemoveHandler(CharTestRecordError);
        TArray<uint8_t> placeholder;
        ConstImageWritePlaceholder(&placeholder);
        EXPECT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
        ConstLoadTestSetModules(nullptr, 0);
    }
    static bool Load(const TArray<uint8_t>& image) { return ConstLoadTables(image.Count(), image.Ptr()); }
};

} // namespace

TEST_F(ConstCharTest, TheImageHoldsEachTableAtItsChunkWithItsCountAndRecordSize) {
    struct Layout {
        unsigned count;
        unsigned recordBytes;
    };
    const Layout layouts[CHAR_TABLE_TABLES] = {
        {11, 4}, {11, 4}, {11, 4}, {4, 4},   {9, 4},  {14, 4}, {14, 4},  {12, 4},  {12, 4}, {4, 4},  {10, 4},
        {32, 4}, {7, 4},  {27, 4}, {196, 6}, {61, 6}, {7, 20}, {16, 24}, {174, 4}, {9, 8},  {32, 4}, {15, 4},
    };
    const ConstTableList list = ConstCharTables();
    ASSERT_EQ(list.count, (unsigned)CHAR_TABLE_TABLES);
    for (unsigned t = 0; t < list.count; ++t) {
        SCOPED_TRACE(list.tables[t].name);
        EXPECT_EQ(list.tables[t].chunkId, CONST_CHUNK_CHAR + t);
        EXPECT_EQ(list.tables[t].count, layouts[t].count);
        EXPECT_EQ(list.tables[t].recordBytes, layouts[t].recordBytes);
    }
}

TEST_F(ConstCharTest, ThePlaceholderRowsAreNoTextNoFileAndNoChange) {
    ASSERT_TRUE(Load(CharTestImage(1)));
    TArray<uint8_t> placeholder;
    ConstImageWritePlaceholder(&placeholder);
    ASSERT_TRUE(Load(placeholder));
    for (const CharTextAccessor& a : s_charTestTextAccessors)
        EXPECT_EQ(a.get(a.count - 1), CONST_NO_TEXT) << a.what;
    EXPECT_EQ(ConstColorGetName(1), CONST_NO_TEXT);
    EXPECT_EQ(ConstObserveGetStatText(100), CONST_NO_TEXT);
    EXPECT_STREQ(ConstCountryGetCode(0), "");
    EXPECT_EQ(ConstStateGetName(60), CONST_NO_TEXT);
    EXPECT_EQ(*ConstGuildGetEmblemFileId(0), 0u);
    EXPECT_EQ(ConstGuildGetPattern(8)[1], 0u);
    const ConstColorTint tint = ConstColorGetTint(3);
    EXPECT_EQ(std::vector<float>({tint.brightness, tint.contrast, tint.hue, tint.saturation, tint.lightness}),
              std::vector<float>({0, 1, 0, 1, 1}));
    ConstColorTint guild;
    ConstColorGuildGetTint(ConstColorGuild{15, 15}, &guild);
    EXPECT_EQ(
        std::vector<float>({guild.brightness, guild.contrast, guild.hue, guild.saturation, guild.lightness}),
        std::vector<float>({0, 1, 0, 1, 1}));
}

TEST_F(ConstCharTest, NameTablesAnswerTheirRecordsAndAssertPastTheirEnd) {
    ASSERT_TRUE(Load(CharTestImage(1)));
    for (const CharTextAccessor& a : s_charTestTextAccessors) {
        SCOPED_TRACE(a.what);
        for (unsigned i = a.first; i < a.count; ++i) EXPECT_EQ(a.get(i), CharTestText(1, a.table, i));
        EXPECT_DEATH(a.get(a.count), CharTestLiteral(a.assertText));
    }
    EXPECT_DEATH(ConstCharGetMissionMedalName(CHAR_MISSION_MEDAL_NONE),
                 "missionMedal != CHAR_MISSION_MEDAL_NONE");
}

TEST_F(ConstCharTest, AMalformedRecordIsRefusedNamingItsTableAndEveryTableInUseStays) {
    std::vector<CharBadRow> cases;
    for (unsigned table = 0; table <= CHAR_TABLE_LAST_TEXT_TABLE; ++table)
        cases.push_back(
            {"a text id past no-text", table, table % 4, [](ConstWriter& w) { w.U32(CONST_NO_TEXT + 1); }});
    const CharBadRow others[] = {
        {"a lower-case letter", CHAR_TABLE_COUNTRY, 195,
         [](ConstWriter& w) {
             w.U8('A');
             w.U8('f');
             w.U32(1);
         }},
        {"a code of one letter", CHAR_TABLE_STATE, 0,
         [](ConstWriter& w) {
             w.U8('A');
             w.U8(0);
             w.U32(1);
         }},
        {"a name past no-text", CHAR_TABLE_STATE, 60,
         [](ConstWriter& w) {
             w.U8('W');
             w.U8('Y');
             w.U32(CONST_NO_TEXT + 1);
         }},
        {"a hue that is not a number", CHAR_TABLE_TINT, 6,
         [](ConstWriter& w) {
             for (float f : {0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f}) w.F32(f);
         }},
        {"an infinite maximum", CHAR_TABLE_GUILD_COLOR, 15,
         [](ConstWriter& w) {
             for (float f : {1.0f, 0.0f, 1.0f, 1.0f, 0.0f, std::numeric_limits<float>::infinity()}) w.F32(f);
         }},
        {"an emblem past the largest file id", CHAR_TABLE_EMBLEM, 173,
         [](ConstWriter& w) { w.U32(FILE_ID_MAX + 1); }},
        {"a pattern's second file id past the largest", CHAR_TABLE_PATTERN, 4,
         [](ConstWriter& w) {
             w.U32(1);
             w.U32(FILE_ID_MAX + 1);
         }},
        {"cape ids one record short", CHAR_TABLE_CAPE_ID, 0, nullptr},
        {"services one record short", CHAR_TABLE_SERVICE, 0, nullptr},
    };
    cases.insert(cases.end(), std::begin(others), std::end(others));

    ASSERT_TRUE(Load(CharTestImage(1)));
    const std::vector<uint32_t> inUse = CharTestSnapshot();
    const ConstTableList list = ConstCharTables();
    for (const CharBadRow& c : cases) {
        const char* name = list.tables[c.table].name;
        SCOPED_TRACE(std::string(name) + ": " + c.what);
        s_charTestErrors.clear();
        EXPECT_FALSE(Load(CharTestImage(2, &c)));
        ASSERT_FALSE(s_charTestErrors.empty());
        const std::string record = "record " + std::to_string(c.record);
        const std::string& line = s_charTestErrors.front();
        EXPECT_NE(line.find(name), std::string::npos) << line;
        if (c.write) {
            EXPECT_NE(line.find(record), std::string::npos) << line;
        }
        EXPECT_TRUE(CharTestSnapshot() == inUse);
    }
    ASSERT_TRUE(Load(CharTestImage(2))); // the same image without the fault is taken whole
    EXPECT_EQ(ConstCharGetProfessionName(0), CharTestText(2, CHAR_TABLE_PROFESSION, 0));
    EXPECT_EQ(*ConstGuildGetCapeId(31), CharTestValue(2, CHAR_TABLE_CAPE_ID, 31));
}

TEST_F(ConstCharTest, ColourIdsAboveTheLastAreGreyAndIdZeroAsserts) {
    struct ColorCase {
        unsigned colorId;
        uint32_t argb;
        uint32_t light;
        unsigned row; // the colour's row of names and tints
    };
    const ColorCase cases[] = {
        {1, 0xFF0000FF, 0xFF99CCFF, 0},          {2, 0xFFFF0000, 0xFFFF9999, 1},
        {3, 0xFFFFFF00, 0xFFFFFF99, 2},          {4, 0xFF00FFFF, 0xFF99FFFF, 3},
        {5, 0xFFFF00FF, 0xFFFF99FF, 4},          {6, 0xFF00FF00, 0xFF99FF99, 5},
        {7, 0xFF606060, 0xFFCCCCCC, 6},          {9, 0xFF606060, 0xFFCCCCCC, 6},
        {0xFFFFFFFF, 0xFF606060, 0xFFCCCCCC, 6},
    };
    ASSERT_TRUE(Load(CharTestImage(1)));
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.colorId);
        EXPECT_EQ(ConstColorGetArgb(c.colorId), c.argb);
        EXPECT_EQ(ConstColorGetArgbLight(c.colorId), c.light);
        std::vector<uint32_t> got, expected;
        CharTestAddTint(&got, ConstColorGetTint(c.colorId));
        CharTestAddTint(&expected, CharTestTint(1, c.row));
        EXPECT_EQ(got, expected);
        const uint32_t name = c.colorId <= 7 ? CharTestText(1, CHAR_TABLE_COLOR_NAME, c.row) : 2180;
        EXPECT_EQ(ConstColorGetName(c.colorId), name);
    }
    EXPECT_DEATH(ConstColorGetArgb(0), "colorId");
    EXPECT_DEATH(ConstColorGetArgbLight(0), "colorId");
    EXPECT_DEATH(ConstColorGetTint(0), "colorId");
    EXPECT_DEATH(ConstColorGetName(0), "colorId");
}

TEST_F(ConstCharTest, GuildColoursPackIntoOneByte) {
    EXPECT_EQ(ConstColorGuildPack({3, 15}), 63);
    const ConstColorGuild unpacked = ConstColorGuildUnpack(63);
    EXPECT_EQ(unpacked.colorId, 3u);
    EXPECT_EQ(unpacked.brightness, 15u);
    for (unsigned packed = 0; packed < 256; ++packed) {
        const ConstColorGuild guild = ConstColorGuildUnpack(packed);
        ASSERT_LT(guild.colorId, COLOR_COUNT_GUILD);
        ASSERT_LT(guild.brightness, COLOR_COUNT_GUILD_BRIGHTNESS);
        ASSERT_EQ(ConstColorGuildPack(guild), packed);
    }
    EXPECT_DEATH(ConstColorGuildPack({16, 0}), "colorGuild.colorId < COLOR_COUNT_GUILD");
    EXPECT_DEATH(ConstColorGuildPack({0, 16}), "colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
    EXPECT_DEATH(ConstColorGuildUnpack(256), "packed < 256");
    EXPECT_DEATH(ConstColorGuildGetTint(63u, nullptr), "result");
}

TEST_F(ConstCharTest, GuildColourBrightnessStepsRunFromTheRangeMinimumToItsMaximum) {
    ASSERT_TRUE(Load(CharTestImage(1)));
    const CharTestGuildColor row = CharTestGuild(1, 3); // range -1.5 .. 3.25
    struct StepCase {
        unsigned step;
        float brightness;
    };
    const StepCase cases[] = {{0, -1.5f}, {15, 3.25f}, {3, -0.55f}, {12, 2.3f}};
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.step);
        ConstColorTint byRecord, byByte;
        ConstColorGuildGetTint(ConstColorGuild{3, c.step}, &byRecord);
        ConstColorGuildGetTint(3 * 16 + c.step, &byByte);
        if (c.step == 0 || c.step == 15)
            EXPECT_EQ(byRecord.brightness, c.brightness); // the range's ends exactly
        else
            EXPECT_NEAR(byRecord.brightness, c.brightness, 1e-6);
        EXPECT_EQ(
            std::vector<float>({byRecord.contrast, byRecord.hue, byRecord.saturation, byRecord.lightness}),
            std::vector<float>({row.contrast, row.hue, row.saturation, row.lightness}));
        std::vector<uint32_t> a, b;
        CharTestAddTint(&a, byRecord);
        CharTestAddTint(&b, byByte);
        EXPECT_EQ(a, b);
    }
}

TEST_F(ConstCharTest, CharacterRulesAnswerThePrintedRows) {
    const unsigned chapters[] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};
    for (unsigned p = 0; p < CHAR_PROFESSIONS; ++p)
        EXPECT_EQ(ConstCharGetProfessionChapter(p), chapters[p]) << p;
    EXPECT_DEATH(ConstCharGetProfessionChapter(11), CharTestLiteral("profession < arrsize(s_profChapter)"));

    const unsigned presets[] = {9, 2, 3, 4, 5, 6, 7, 8, 0, 0};
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(ConstCharGetModelPreset(i), presets[i]) << i;
    EXPECT_EQ(ConstCharGetModelPreset(0xFFFFFFFF), 0u);

    EXPECT_EQ(ConstCharGetRosterId(0), 28u);
    EXPECT_EQ(ConstCharGetRosterId(7), 35u);
    EXPECT_DEATH(ConstCharGetRosterId(8), "id < 8");

    struct CodeCase {
        uint32_t code;
        bool nonKind;
    };
    const CodeCase codes[] = {
        {0x6E6F6E63, true},  {0x6E6F6E6E, true}, // "nonc", "nonn"
        {0x636E6F6E, false},                     // "nonc" with its bytes the other way round
        {0x6E6F6E6F, false}, {0, false},
    };
    for (const CodeCase& c : codes) EXPECT_EQ(ConstCharIsNonKind(c.code), c.nonKind) << std::hex << c.code;
}

TEST_F(ConstCharTest, AccountFeatureNames) {
    struct FeatureCase {
        unsigned feature;
        uint32_t text;
    };
    const FeatureCase cases[] = {
        {1, 2073},          {2, 2074},          {44, 2074},          {3, 2075},
        {45, 2075},         {4, 2077},          {5, 2076},           {36, 78987},
        {0, CONST_NO_TEXT}, {6, CONST_NO_TEXT}, {43, CONST_NO_TEXT}, {131, CONST_NO_TEXT},
    };
    for (const FeatureCase& c : cases) EXPECT_EQ(ConstAccountGetFeatureName(c.feature), c.text) << c.feature;
    EXPECT_DEATH(ConstAccountGetFeatureName(ACCOUNT_FEATURES), "accountFeature < ACCOUNT_FEATURES");
}

TEST_F(ConstCharTest, GuildCapeArtGivesTheDefaultEntryPastItsCount) {
    ASSERT_TRUE(Load(CharTestImage(1)));
    EXPECT_EQ(ConstGuildGetEmblemCount(), 174u);
    EXPECT_EQ(ConstGuildGetValidEmblemCount(), 172u);
    EXPECT_EQ(ConstGuildGetPatternCount(), 9u);
    EXPECT_EQ(ConstGuildGetCapeIdCount(), 32u);
    struct ArtCase {
        const char* what;
        unsigned index;
        unsigned row;
    };
    const ArtCase cases[] = {
        {"first", 0, 0}, {"last emblem", 173, 173}, {"past", 174, 0}, {"far", 0xFFFFFFFF, 0}};
    for (const ArtCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(*ConstGuildGetEmblemFileId(c.index), CharTestFile(1, c.row, 0));
        const unsigned pattern = c.index == 173 ? 8 : c.index;
        const unsigned patternRow = pattern < 9 ? pattern : 0;
        EXPECT_EQ(ConstGuildGetPattern(pattern)[0], CharTestFile(1, patternRow, 0));
        EXPECT_EQ(ConstGuildGetPattern(pattern)[1], CharTestFile(1, patternRow, 1));
        const unsigned cape = c.index == 173 ? 31 : c.index;
        EXPECT_EQ(*ConstGuildGetCapeId(cape), CharTestValue(1, CHAR_TABLE_CAPE_ID, cape < 32 ? cape : 0));
    }
    uint32_t value = 0, second = 7;
    ConstGuildGetService(14, &value, &second);
    EXPECT_EQ(value, CharTestValue(1, CHAR_TABLE_SERVICE, 14));
    EXPECT_EQ(second, 0u);
    EXPECT_DEATH(ConstGuildGetService(GUILD_SERVICES, &value, &second), "service < GUILD_SERVICES");
}

TEST_F(ConstCharTest, ObserverStatisticTextsAndScoreTexts) {
    ASSERT_TRUE(Load(CharTestImage(1)));
    struct StatCase {
        unsigned stat;
        int row; // -1: no text
    };
    const StatCase stats[] = {{0, -1},   {1, 0},    {24, 23},  {25, -1},        {99, -1},
                              {100, 24}, {102, 26}, {103, -1}, {0xFFFFFFFF, -1}};
    for (const StatCase& c : stats) {
        const uint32_t text =
            c.row < 0 ? CONST_NO_TEXT : CharTestText(1, CHAR_TABLE_STAT_TEXT, (unsigned)c.row);
        EXPECT_EQ(ConstObserveGetStatText(c.stat), text) << c.stat;
    }

    struct ScoreCase {
        uint32_t kind;
        uint32_t text;
    };
    const ScoreCase scores[] = {{0, 73504}, {1, 73499}, {2, 73500},         {3, 73501},
                                {4, 73497}, {5, 73496}, {0xFFFFFFFF, 73496}};
    for (const ScoreCase& c : scores) {
        SCOPED_TRACE(c.kind);
        const std::u16string got = ConstObserveFormatScore({7, c.kind, 300000});
        const std::u16string expected = TextFormat(c.text, 1, 7u, 2, 300000u);
        EXPECT_EQ(got, expected);
    }
    TextReleaseBuffers();
}

TEST_F(ConstCharTest, CountryAndStateCodesAndNamesEndWithNull) {
    ASSERT_TRUE(Load(CharTestImage(1)));
    struct PlaceCase {
        const char* what;
        const char* (*code)(unsigned);
        uint32_t (*name)(unsigned);
        unsigned table;
        unsigned count;
    };
    const PlaceCase cases[] = {
        {"countries", ConstCountryGetCode, ConstCountryGetName, CHAR_TABLE_COUNTRY, 196},
        {"states", ConstStateGetCode, ConstStateGetName, CHAR_TABLE_STATE, 61},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (unsigned i : {0u, c.count - 1}) {
            EXPECT_EQ(c.code(i), CharTestCode(1, i)) << i;
            EXPECT_EQ(c.name(i), CharTestText(1, c.table, i)) << i;
        }
        EXPECT_EQ(c.code(c.count), nullptr);
        EXPECT_EQ(c.name(c.count), CONST_NO_TEXT);
        EXPECT_EQ(c.code(0xFFFFFFFF), nullptr);
    }
}

namespace {

// The clock of a fresh property context, set to a minute after 2001-01-01 00:00 UTC.
class ConstCharWeekTest : public testing::Test {
protected:
    void TearDown() override { Leave(); }
    void SetMinute(uint32_t minute) {
        Leave();
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContextClocks();
        TimeSetRealTime(TIME_EPOCH_FILETIME + (uint64_t)minute * 60 * TIME_FILETIME_PER_SECOND, 0x1000);
        ASSERT_EQ(TimeGetMinutes(), minute);
    }
    void Leave() {
        if (!m_context) return;
        TimeUseSystemClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        m_context = nullptr;
    }
    PropContext* m_context = nullptr;
};

} // namespace

TEST_F(ConstCharWeekTest, TheRotationsTurnAtTheStartOfEachWeekAndNotBetween) {
    const unsigned rotationA[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
    const unsigned rotationB[] = {28, 9, 14, 92, 6, 30};
    constexpr uint32_t FIRST = 222660, WEEK = 10080;
    struct WeekCase {
        uint32_t minute;
        unsigned week;
    };
    const WeekCase cases[] = {
        {0, 0}, // a clock before the first week reads as the first week
        {FIRST - 1, 0},
        {FIRST, 0},
        {FIRST + WEEK - 1, 0},
        {FIRST + WEEK, 1},
        {FIRST + 6 * WEEK - 1, 5},
        {FIRST + 6 * WEEK, 6}, // B starts over
        {FIRST + 9 * WEEK - 1, 8},
        {FIRST + 9 * WEEK, 9}, // A starts over
        {FIRST + 53 * WEEK + WEEK / 2, 53},
        {FIRST + 54 * WEEK, 54}, // both start over
    };
    for (const WeekCase& c : cases) {
        SCOPED_TRACE(c.minute);
        SetMinute(c.minute);
        EXPECT_EQ(ConstCharGetWeeklyA(), rotationA[c.week % 9]);
        EXPECT_EQ(ConstCharGetWeeklyB(), rotationB[c.week % 6]);
    }
}
