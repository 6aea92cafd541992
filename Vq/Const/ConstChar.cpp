// ConstChar.cpp: the character, colour, guild, observer, tournament, account-feature, country and state
// tables: their image tables (read, commit, placeholder), the printed rows and the rules over them.
#include "Vq/Const/ConstChar.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <type_traits>

namespace {

// ---- Rows of the image tables: each row type's defaults are its placeholder ----------------------------

struct CharText { // a name
    // BYTES is a row's size in the image, which CharTableEntry passes on with the table. It must
    // equal what this type's CharRowRead consumes and its CharRowWrite emits, so a field added to
    // a row changes all three together.
    static constexpr unsigned BYTES = 4;
    uint32_t id = CONST_NO_TEXT;
};

struct CharFileId { // an emblem's art
    static constexpr unsigned BYTES = 4;
    uint32_t id = 0; // none
};

struct CharPattern { // a cape pattern's two files
    static constexpr unsigned BYTES = 8;
    uint32_t fileIds[2] = {};
};

struct CharValue { // a cape id or a guild service's value: any value
    static constexpr unsigned BYTES = 4;
    uint32_t value = 0;
};

struct CharPlace { // a country or a state
    // One byte for each of the two letters and four for the text id. The terminator in code[2] is
    // not stored in the image, so this is less than sizeof(CharPlace).
    static constexpr unsigned BYTES = 6;
    char code[3] = {}; // two letters A-Z, or none in a placeholder row
    uint32_t nameText = CONST_NO_TEXT;
};

struct CharTint { // a colour id's tint
    static constexpr unsigned BYTES = 20;
    // In the order brightness, contrast, hue, saturation, lightness: the two offsets at 0 and the
    // three factors at 1.
    ConstColorTint tint = {0.0f, 1.0f, 0.0f, 1.0f, 1.0f}; // no change
};

struct CharGuildColor {
    static constexpr unsigned BYTES = 24;
    float contrast = 1.0f;
    float hue = 0.0f;
    float saturation = 1.0f;
    float lightness = 1.0f;
    // With both ends at 0 in a placeholder row, each brightness step of a guild colour gives 0, so
    // ConstColorGuildGetTint returns the same neutral tint as a default CharTint.
    float minimum = 0.0f; // the brightness range
    float maximum = 0.0f;
};

// Each row type: its fields in image order, and what makes a row malformed (null when it is sound).
void CharRowRead(ConstReader& reader, CharText& row) {
    row.id = reader.U32();
}
void CharRowRead(ConstReader& reader, CharFileId& row) {
    row.id = reader.U32();
}
void CharRowRead(ConstReader& reader, CharPattern& row) {
    for (uint32_t& fileId : row.fileIds) fileId = reader.U32();
}
void CharRowRead(ConstReader& reader, CharValue& row) {
    row.value = reader.U32();
}
void CharRowRead(ConstReader& reader, CharPlace& row) {
    row.code[0] = (char)reader.U8();
    row.code[1] = (char)reader.U8();
    // Terminates the code, because ConstCountryGetCode and ConstStateGetCode hand out this array
    // as a C string.
    row.code[2] = 0;
    row.nameText = reader.U32();
}
void CharRowRead(ConstReader& reader, CharTint& row) {
    // Braces matter here: an initializer list evaluates its reads from left to right, which keeps
    // them in image order. As arguments of an ordinary function call their order would be
    // unspecified.
    row.tint = {reader.F32(), reader.F32(), reader.F32(), reader.F32(), reader.F32()};
}
void CharRowRead(ConstReader& reader, CharGuildColor& row) {
    // Relies on the same left-to-right evaluation, so the field order of CharGuildColor is also
    // the image order. Reordering the struct's members would change how existing images are read.
    row = {reader.F32(), reader.F32(), reader.F32(), reader.F32(), reader.F32(), reader.F32()};
}

// The CharRowWrite overloads mirror CharRowRead field by field. A placeholder image written here
// must read back through the same table, so change both sides together.
void CharRowWrite(ConstWriter& writer, const CharText& row) {
    writer.U32(row.id);
}
void CharRowWrite(ConstWriter& writer, const CharFileId& row) {
    writer.U32(row.id);
}
void CharRowWrite(ConstWriter& writer, const CharPattern& row) {
    for (uint32_t fileId : row.fileIds) writer.U32(fileId);
}
void CharRowWrite(ConstWriter& writer, const CharValue& row) {
    writer.U32(row.value);
}
void CharRowWrite(ConstWriter& writer, const CharPlace& row) {
    writer.U8((uint8_t)row.code[0]);
    writer.U8((uint8_t)row.code[1]);
    writer.U32(row.nameText);
}
void CharRowWrite(ConstWriter& writer, const CharTint& row) {
    for (float value :
         {row.tint.brightness, row.tint.contrast, row.tint.hue, row.tint.saturation, row.tint.lightness})
        writer.F32(value);
}
void CharRowWrite(ConstWriter& writer, const CharGuildColor& row) {
    for (float value : {row.contrast, row.hue, row.saturation, row.lightness, row.minimum, row.maximum})
        writer.F32(value);
}

const char* CharFaultOfText(uint32_t id) {
    // CONST_NO_TEXT itself passes, since it is the legitimate value of a row without a name.
    return id > CONST_NO_TEXT ? "a text id above 100298" : nullptr;
}
// Rejects NaN and both infinities, which the raw bits of an image float can encode. Finite values
// of any size pass; there is no range check on tints.
const char* CharFaultOfFloats(std::initializer_list<float> values) {
    for (float value : values)
        if (!std::isfinite(value)) return "a value that is not a finite number";
    return nullptr;
}
bool CharIsCodeLetter(char letter) {
    return letter >= 'A' && letter <= 'Z';
}

const char* CharRowFault(const CharText& row) {
    return CharFaultOfText(row.id);
}
const char* CharRowFault(const CharFileId& row) {
    // Only the upper bound is checked. 0 passes and means no file, and whether the file exists is
    // not looked at.
    return row.id > FILE_ID_MAX ? "a file id above the largest" : nullptr;
}
const char* CharRowFault(const CharPattern& row) {
    for (uint32_t fileId : row.fileIds)
        if (fileId > FILE_ID_MAX) return "a file id above the largest";
    return nullptr;
}
// Every 32-bit value is acceptable, so a table of these rows can fail only when its chunk is too
// short.
const char* CharRowFault(const CharValue&) {
    return nullptr;
}
const char* CharRowFault(const CharPlace& row) {
    const bool letters = CharIsCodeLetter(row.code[0]) && CharIsCodeLetter(row.code[1]);
    // Both bytes must be zero together. The pair 'D','E' passes as letters and 0,0 as an empty
    // row, while 'D',0 or 'd','e' is neither and fails the row.
    const bool none = !row.code[0] && !row.code[1];
    if (!letters && !none) return "a code that is not two letters A-Z";
    return CharFaultOfText(row.nameText);
}
const char* CharRowFault(const CharTint& row) {
    const ConstColorTint& t = row.tint;
    return CharFaultOfFloats({t.brightness, t.contrast, t.hue, t.saturation, t.lightness});
}
const char* CharRowFault(const CharGuildColor& row) {
    return CharFaultOfFloats(
        {row.contrast, row.hue, row.saturation, row.lightness, row.minimum, row.maximum});
}

// ---- One image table: the rows in use and the rows an image read stages until the commit --------------

template <class Row, unsigned N> struct CharTable {
    using RowType = Row;
    static constexpr unsigned COUNT = N;
    // Identifies the table in the ConstTable entry and in the error log. It is the only member the
    // definitions below give; the rows then take their defaults from the row type, which makes
    // them the placeholder.
    const char* name;
    Row rows[N];   // in use; the placeholder until an image commits
    Row staged[N]; // read from an image, not yet committed
};

// Shared by the tables of one row type. It reads and checks row by row into staged and stops at
// the first fault. Rows before the fault stay in staged, but the rows in use are not touched, so a
// bad image leaves the accessors' answers as they were.
template <class Row>
bool CharTableReadRows(ConstReader& reader, const char* name, Row* staged, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        Row row;
        CharRowRead(reader, row);
        // Failed is asked first: after a short read the row's fields mean nothing, and checking
        // them could blame the content for what is really a truncated chunk.
        const char* fault = reader.Failed() ? "the chunk ends inside it" : CharRowFault(row);
        if (fault) {
            LogMsg(LOG_ERROR, "ConstCharTables: table \"%s\" record %u holds %s; the tables in use stay",
                   name, i, fault);
            return false;
        }
        staged[i] = row;
    }
    return true;
}

// Taking the table as a template argument gives each one its own plain function, whose address
// fits the ConstTable entry without a context pointer. The same holds for the commit and the
// placeholder writer.
template <auto& T> bool CharTableRead(ConstReader& reader) {
    return CharTableReadRows(reader, T.name, T.staged, T.COUNT);
}

// Copies the whole staged array, so it must follow a CharTableRead that returned true; after a
// failed read staged mixes new and older rows. The copy is made in place, so pointers handed out
// earlier, such as those to emblem ids or country codes, stay valid but show the new values.
template <auto& T> void CharTableCommit() {
    std::copy(std::begin(T.staged), std::end(T.staged), T.rows);
}

template <auto& T> void CharTableWritePlaceholder(ConstWriter& writer) {
    using Row = typename std::remove_reference_t<decltype(T)>::RowType;
    // Writes default rows rather than T.rows, so the placeholder image comes out the same even
    // after a real image has been committed.
    for (unsigned i = 0; i < T.COUNT; ++i) CharRowWrite(writer, Row{});
}

// Builds the table's entry. number is its offset from CONST_CHUNK_CHAR and thereby names its chunk
// in the image, so it must be unique and must not change while images use it.
template <auto& T> ConstTable CharTableEntry(unsigned number) {
    using Table = std::remove_reference_t<decltype(T)>;
    return {CONST_CHUNK_CHAR + number,
            T.name,
            Table::COUNT,
            Table::RowType::BYTES,
            &CharTableRead<T>,
            &CharTableCommit<T>,
            &CharTableWritePlaceholder<T>};
}

template <unsigned N>
uint32_t CharTextAt(const CharTable<CharText, N>& table, unsigned index, const char* text) {
    // The text comes from the caller, so the assertion names the caller's own argument and table
    // rather than this helper's.
    if (index >= N) ASSERT_TEXT(text);
    return table.rows[index].id;
}

// Why constinit: the accessors answer from the placeholder rows before any image is loaded, whatever runs
// first at start-up.
constinit CharTable<CharText, CHAR_PROFESSIONS> s_charProfession{"profession names"};
constinit CharTable<CharText, CHAR_PROFESSIONS> s_charProfession2{"second profession names"};
constinit CharTable<CharText, CHAR_PROFESSIONS> s_charProfessionAbbrev{"profession abbreviations"};
constinit CharTable<CharText, CHAR_FACTIONS> s_charFaction{"faction names"};
constinit CharTable<CharText, CHAR_CONDITIONS> s_charCondition{"condition names"};
constinit CharTable<CharText, CHAR_DAMAGE_TYPES> s_charDamage{"damage names"};
constinit CharTable<CharText, CHAR_DAMAGE_TYPES> s_charDamage2{"second damage names"};
constinit CharTable<CharText, CHAR_KINDS> s_charKind{"creature kind names"};
constinit CharTable<CharText, CHAR_KINDS> s_charKindSlaying{"creature slaying names"};
constinit CharTable<CharText, CHAR_MISSION_MEDALS> s_charMissionMedal{"mission medal names"};
constinit CharTable<CharText, OBSERVE_CATEGORIES> s_categoryName{"observer category names"};
constinit CharTable<CharText, TOURNAMENT_TICKETS> s_ticketName{"tournament ticket names"};
// Colour id 0 has no row: id 1 is row 0 and id COLOR_ID_LAST the last row. The colour tints use
// the same layout.
constinit CharTable<CharText, COLOR_ID_LAST> s_colorName{"colour names"};
constinit CharTable<CharText, OBSERVE_STAT_TEXTS> s_observeStatText{"observer statistic texts"};
constinit CharTable<CharPlace, CONST_COUNTRIES> s_country{"countries"};
constinit CharTable<CharPlace, CONST_STATES> s_state{"states"};
constinit CharTable<CharTint, COLOR_ID_LAST> s_colorTint{"colour tints"};
constinit CharTable<CharGuildColor, COLOR_COUNT_GUILD> s_colorGuild{"guild colours"};
constinit CharTable<CharFileId, GUILD_EMBLEMS> s_guildEmblem{"guild emblems"};
constinit CharTable<CharPattern, GUILD_PATTERNS> s_guildPattern{"guild cape patterns"};
constinit CharTable<CharValue, GUILD_CAPE_IDS> s_guildCapeId{"guild cape ids"};
constinit CharTable<CharValue, GUILD_SERVICES> s_guildService{"guild services"};

// ---- The printed rows ----------------------------------------------------------------------------------

const unsigned s_profChapter[CHAR_PROFESSIONS] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};
// Indexed by preset position: 0 gives 9, and 1 to 7 give 2 to 8.
const unsigned CHAR_MODEL_PRESET[CHAR_MODEL_PRESETS] = {9, 2, 3, 4, 5, 6, 7, 8};
constexpr unsigned CHAR_ROSTER_FIRST_HERO = 28;
constexpr uint32_t CHAR_CODE_NONC = 0x6E6F6E63; // "nonc", the highest byte first
constexpr uint32_t CHAR_CODE_NONN = 0x6E6F6E6E;

// Counted from 2001-01-01 00:00 UTC: 154 days and 15 hours are 154 x 1440 + 900 = 222660 minutes.
// That was a Monday, so the weekly values change on Mondays at 15:00 UTC.
constexpr uint32_t CHAR_WEEK_FIRST_MINUTE = 222660; // 2001-06-04 15:00 UTC
constexpr uint32_t CHAR_WEEK_MINUTES = 10080;
// One entry a week, in this order, then from the start again. This list repeats after 9 weeks and
// CHAR_WEEKLY_B after 6, so a given pair returns after 18. Adding, removing or moving an entry
// shifts which one the current week shows.
const unsigned CHAR_WEEKLY_A[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
const unsigned CHAR_WEEKLY_B[] = {28, 9, 14, 92, 6, 30};

// Colour ids 1..7: blue, red, yellow, cyan, magenta, green, grey.
const uint32_t CHAR_COLOR_ARGB[COLOR_ID_LAST] = {0xFF0000FF, 0xFFFF0000, 0xFFFFFF00, 0xFF00FFFF,
                                                 0xFFFF00FF, 0xFF00FF00, 0xFF606060};
// Paler versions in the same order as CHAR_COLOR_ARGB, since one slot from CharColorSlot indexes
// both.
const uint32_t CHAR_COLOR_ARGB_LIGHT[COLOR_ID_LAST] = {0xFF99CCFF, 0xFFFF9999, 0xFFFFFF99, 0xFF99FFFF,
                                                       0xFFFF99FF, 0xFF99FF99, 0xFFCCCCCC};
constexpr uint32_t CHAR_COLOR_NAME_PAST_LAST = 2180;

// Indexed by score kind 0 to 4; higher kinds use CHAR_SCORE_TEXT_OTHER.
const uint32_t CHAR_SCORE_TEXT[] = {73504, 73499, 73500, 73501, 73497};
constexpr uint32_t CHAR_SCORE_TEXT_OTHER = 73496;

constexpr unsigned CHAR_STAT_FIRST_RUN_LAST = 24;    // statistics 1..24 hold slots 0..23
constexpr unsigned CHAR_STAT_SECOND_RUN_FIRST = 100; // and 100..102 slots 24..26

// The slot of colour id (not 0) in the colour tables: ids above the last read as the last.
unsigned CharColorSlot(unsigned colorId) {
    ASSERT(colorId);
    // With ids 1 to 7, id 3 gives slot 2, while 7 and 12 both give slot 6, grey.
    return std::min(colorId, COLOR_ID_LAST) - 1;
}

unsigned CharWeek() {
    const uint32_t minutes = TimeGetMinutes();
    // Why: a clock set before the first week would wrap into a far week; it reads as the first week.
    if (minutes < CHAR_WEEK_FIRST_MINUTE) return 0;
    // Whole weeks since the first, rounded down: minute 232739 is still week 0, and 232740, which
    // is 222660 + 10080, begins week 1.
    return (minutes - CHAR_WEEK_FIRST_MINUTE) / CHAR_WEEK_MINUTES;
}

} // namespace

ConstTableList ConstCharTables() {
    // Static because the returned list points into this array, which must outlive the call. The
    // numbers are chunk offsets, not array positions: give a new table the next free number and
    // leave the others as they are.
    static const ConstTable s_charTables[] = {
        CharTableEntry<s_charProfession>(0),
        CharTableEntry<s_charProfession2>(1),
        CharTableEntry<s_charProfessionAbbrev>(2),
        CharTableEntry<s_charFaction>(3),
        CharTableEntry<s_charCondition>(4),
        CharTableEntry<s_charDamage>(5),
        CharTableEntry<s_charDamage2>(6),
        CharTableEntry<s_charKind>(7),
        CharTableEntry<s_charKindSlaying>(8),
        CharTableEntry<s_charMissionMedal>(9),
        CharTableEntry<s_categoryName>(10),
        CharTableEntry<s_ticketName>(11),
        CharTableEntry<s_colorName>(12),
        CharTableEntry<s_observeStatText>(13),
        CharTableEntry<s_country>(14),
        CharTableEntry<s_state>(15),
        CharTableEntry<s_colorTint>(16),
        CharTableEntry<s_colorGuild>(17),
        CharTableEntry<s_guildEmblem>(18),
        CharTableEntry<s_guildPattern>(19),
        CharTableEntry<s_guildCapeId>(20),
        CharTableEntry<s_guildService>(21),
    };
    return {s_charTables, arrsize(s_charTables)};
}

// ---- Names -----------------------------------------------------------------------------------------------

uint32_t ConstCharGetProfessionName(unsigned profession) {
    return CharTextAt(s_charProfession, profession, "profession < arrsize(s_charProfession)");
}
uint32_t ConstCharGetProfessionName2(unsigned profession) {
    return CharTextAt(s_charProfession2, profession, "profession < arrsize(s_charProfession2)");
}
uint32_t ConstCharGetProfessionAbbrev(unsigned profession) {
    return CharTextAt(s_charProfessionAbbrev, profession, "profession < arrsize(s_charProfessionAbbrev)");
}
uint32_t ConstCharGetFactionName(unsigned faction) {
    return CharTextAt(s_charFaction, faction, "faction < arrsize(s_charFaction)");
}
uint32_t ConstCharGetConditionName(unsigned condition) {
    return CharTextAt(s_charCondition, condition, "condition < arrsize(s_charCondition)");
}
uint32_t ConstCharGetDamageName(unsigned damage) {
    return CharTextAt(s_charDamage, damage, "damage < arrsize(s_charDamage)");
}
uint32_t ConstCharGetDamageName2(unsigned damage) {
    return CharTextAt(s_charDamage2, damage, "damage < arrsize(s_charDamage2)");
}
uint32_t ConstCharGetKindName(unsigned kind) {
    return CharTextAt(s_charKind, kind, "kind < arrsize(s_charKind)");
}
uint32_t ConstCharGetKindSlayingName(unsigned kind) {
    return CharTextAt(s_charKindSlaying, kind, "kind < arrsize(s_charKindSlaying)");
}
uint32_t ConstCharGetMissionMedalName(unsigned missionMedal) {
    // Asserted apart from the range check, so asking for the name of no medal is reported as that
    // and not as a bad index.
    ASSERT(missionMedal != CHAR_MISSION_MEDAL_NONE);
    return CharTextAt(s_charMissionMedal, missionMedal, "missionMedal < arrsize(s_charMissionMedal)");
}
uint32_t ConstObserveGetCategoryName(unsigned category) {
    return CharTextAt(s_categoryName, category, "category < arrsize(s_categoryName)");
}
uint32_t ConstTournamentGetTicketName(unsigned ticket) {
    return CharTextAt(s_ticketName, ticket, "ticket < arrsize(s_ticketName)");
}

// The ids are fixed in code and do not come from the image. Features 2 and 44 share a text, as do
// 3 and 45; a feature in range without a case answers CONST_NO_TEXT.
uint32_t ConstAccountGetFeatureName(unsigned accountFeature) {
    ASSERT(accountFeature < ACCOUNT_FEATURES);
    switch (accountFeature) {
    case 1:
        return 2073;
    case 2:
    case 44:
        return 2074;
    case 3:
    case 45:
        return 2075;
    case 4:
        return 2077;
    case 5:
        return 2076;
    case 36:
        return 78987;
    default:
        return CONST_NO_TEXT;
    }
}

// ---- Characters ------------------------------------------------------------------------------------------

unsigned ConstCharGetProfessionChapter(unsigned profession) {
    ASSERT(profession < arrsize(s_profChapter));
    // Professions 0 to 6 give 0, 7 and 8 give 2, and 9 and 10 give 3. No profession gives 1, so
    // callers must not treat the results as consecutive.
    return s_profChapter[profession];
}

unsigned ConstCharGetModelPreset(unsigned index) {
    // An index past the list answers 0, which is not among the presets, instead of asserting.
    return index < arrsize(CHAR_MODEL_PRESET) ? CHAR_MODEL_PRESET[index] : 0;
}

unsigned ConstCharGetRosterId(unsigned id) {
    ASSERT(id < 8);
    // Maps 0..7 to 28..35.
    return CHAR_ROSTER_FIRST_HERO + id;
}

// Compares the code as a number with its first letter in the highest byte; a code loaded with the
// bytes the other way round would not match.
bool ConstCharIsNonKind(uint32_t code) {
    return code == CHAR_CODE_NONC || code == CHAR_CODE_NONN;
}

unsigned ConstCharGetWeeklyA() {
    // In week 10 this is entry 10 % 9 = 1, which is 130, while ConstCharGetWeeklyB takes entry 10
    // % 6 = 4, which is 6.
    return CHAR_WEEKLY_A[CharWeek() % arrsize(CHAR_WEEKLY_A)];
}

unsigned ConstCharGetWeeklyB() {
    return CHAR_WEEKLY_B[CharWeek() % arrsize(CHAR_WEEKLY_B)];
}

// ---- Colour ids ------------------------------------------------------------------------------------------

uint32_t ConstColorGetArgb(unsigned colorId) {
    return CHAR_COLOR_ARGB[CharColorSlot(colorId)];
}

uint32_t ConstColorGetArgbLight(unsigned colorId) {
    return CHAR_COLOR_ARGB_LIGHT[CharColorSlot(colorId)];
}

// Returns a copy, so a tint the caller keeps does not follow a later commit. Ids past the last
// share the last id's tint.
ConstColorTint ConstColorGetTint(unsigned colorId) {
    return s_colorTint.rows[CharColorSlot(colorId)].tint;
}

uint32_t ConstColorGetName(unsigned colorId) {
    ASSERT(colorId);
    // Unlike the colours and the tint, the name does not fall back to the last id: with ids 1 to
    // 7, id 8 is drawn as grey but named by text 2180.
    if (colorId > COLOR_ID_LAST) return CHAR_COLOR_NAME_PAST_LAST;
    return s_colorName.rows[colorId - 1].id;
}

// ---- Guild colours ---------------------------------------------------------------------------------------

uint8_t ConstColorGuildPack(ConstColorGuild colorGuild) {
    ASSERT(colorGuild.colorId < COLOR_COUNT_GUILD);
    ASSERT(colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS);
    // The brightness is the low digit in base COLOR_COUNT_GUILD_BRIGHTNESS and the colour id the
    // high one. The cast keeps the value only while the product of the two counts is at most 256,
    // so check that before raising either.
    return (uint8_t)(colorGuild.colorId * COLOR_COUNT_GUILD_BRIGHTNESS + colorGuild.brightness);
}

// Inverse of ConstColorGuildPack. It checks only that the value fits a byte; a colour id too large
// for the table is caught by the assertion in ConstColorGuildGetTint.
ConstColorGuild ConstColorGuildUnpack(unsigned packed) {
    ASSERT(packed < 256);
    return {packed / COLOR_COUNT_GUILD_BRIGHTNESS, packed % COLOR_COUNT_GUILD_BRIGHTNESS};
}

void ConstColorGuildGetTint(ConstColorGuild colorGuild, ConstColorTint* result) {
    ASSERT(result);
    ASSERT(colorGuild.colorId < COLOR_COUNT_GUILD);
    ASSERT(colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS);
    const CharGuildColor& color = s_colorGuild.rows[colorGuild.colorId];
    // Runs from 0 at brightness 0 to 1 at the highest, so the tint's brightness goes evenly from
    // minimum to maximum, both included. The casts prevent an integer division, which would give 0
    // for each step but the last. The brightness count must stay above 1, or the divisor is 0.
    const float step = (float)colorGuild.brightness / (float)(COLOR_COUNT_GUILD_BRIGHTNESS - 1);
    *result = {color.minimum + step * (color.maximum - color.minimum), color.contrast, color.hue,
               color.saturation, color.lightness};
}

void ConstColorGuildGetTint(unsigned packed, ConstColorTint* result) {
    ConstColorGuildGetTint(ConstColorGuildUnpack(packed), result);
}

// ---- Guild cape art --------------------------------------------------------------------------------------
// Why entry 0 past the count: the emblem, pattern and cape id of a tabard come from the server, and the
// tabard's painters ask for them as they arrive; entry 0 is the default art.

unsigned ConstGuildGetEmblemCount() {
    return GUILD_EMBLEMS;
}

unsigned ConstGuildGetValidEmblemCount() {
    return GUILD_VALID_EMBLEMS;
}

const uint32_t* ConstGuildGetEmblemFileId(unsigned emblem) {
    // Points into the table in use, so the caller sees a later commit through the same pointer.
    // The patterns and cape ids work alike.
    return &s_guildEmblem.rows[emblem < GUILD_EMBLEMS ? emblem : 0].id;
}

unsigned ConstGuildGetPatternCount() {
    return GUILD_PATTERNS;
}

// Points at two consecutive file ids, the pair of a CharPattern; callers may read [0] and [1]
// only.
const uint32_t* ConstGuildGetPattern(unsigned pattern) {
    return s_guildPattern.rows[pattern < GUILD_PATTERNS ? pattern : 0].fileIds;
}

unsigned ConstGuildGetCapeIdCount() {
    return GUILD_CAPE_IDS;
}

const uint32_t* ConstGuildGetCapeId(unsigned index) {
    return &s_guildCapeId.rows[index < GUILD_CAPE_IDS ? index : 0].value;
}

// Both outputs are required and both are written: *value comes from the image table, and *second
// is 0 for every service.
void ConstGuildGetService(unsigned service, uint32_t* value, uint32_t* second) {
    ASSERT(service < GUILD_SERVICES);
    ASSERT(value && second);
    *value = s_guildService.rows[service].value;
    *second = 0;
}

// ---- Observer ------------------------------------------------------------------------------------------

uint32_t ConstObserveGetStatText(unsigned stat) {
    // Statistics are numbered from 1, so 1 is slot 0 and 24 is slot 23. Statistic 0 fails here
    // and, wrapped by the subtraction below, fails the second run too.
    if (stat >= 1 && stat <= CHAR_STAT_FIRST_RUN_LAST) return s_observeStatText.rows[stat - 1].id;
    const unsigned second = stat - CHAR_STAT_SECOND_RUN_FIRST; // wraps far past the run below 100
    // One unsigned comparison tests both ends of the run. Statistic 101 gives 1 and so slot 25; 50
    // wraps to 4294967246 and falls through to CONST_NO_TEXT, as 103 does with 3.
    if (second < OBSERVE_STAT_TEXTS - CHAR_STAT_FIRST_RUN_LAST)
        return s_observeStatText.rows[CHAR_STAT_FIRST_RUN_LAST + second].id;
    return CONST_NO_TEXT;
}

const wchar* ConstObserveFormatScore(const ConstObserveScore& score) {
    const uint32_t textId =
        score.kind < arrsize(CHAR_SCORE_TEXT) ? CHAR_SCORE_TEXT[score.kind] : CHAR_SCORE_TEXT_OTHER;
    // number1 fills the text's first numeric parameter and number2 the one after it, whichever
    // text the kind chose.
    return TextFormat(textId, TEXT_PARAM_NUM1, score.number1, TEXT_PARAM_NUM1 + 1, score.number2);
}

// ---- Countries and states --------------------------------------------------------------------------------

const char* ConstCountryGetCode(unsigned index) {
    // Null marks an index past the table, whereas a placeholder row gives an empty string. Callers
    // have to tell the two apart, and must check for null before reading the code.
    return index < CONST_COUNTRIES ? s_country.rows[index].code : nullptr;
}

uint32_t ConstCountryGetName(unsigned index) {
    // CONST_NO_TEXT can mean an index past the table or a row without a name; only the code
    // accessor distinguishes them. The state accessors follow the same rules.
    return index < CONST_COUNTRIES ? s_country.rows[index].nameText : CONST_NO_TEXT;
}

const char* ConstStateGetCode(unsigned index) {
    return index < CONST_STATES ? s_state.rows[index].code : nullptr;
}

uint32_t ConstStateGetName(unsigned index) {
    return index < CONST_STATES ? s_state.rows[index].nameText : CONST_NO_TEXT;
}
