// ConstChar.h: the character, colour, guild, observer, tournament, account-feature, country and state
// tables: the names of professions, faction sides, conditions, damage types, creature kinds and medals, the
// colour ids and guild colours, the guild cape art, country and state codes, and the two weekly rotations.
// The rules and the printed rows are code; the names, tints, guild colours, cape art, services and codes come
// from the table image (ConstCharTables). Read-only once loaded; until then the accessors answer from the
// placeholder rows. An index out of range is a caller's mistake (fatal assertion) unless a line says what it
// gives instead.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Const/ConstImage.h"

#include <cstdint>

constexpr unsigned CHAR_PROFESSIONS = 11; // 0 none, 1..10 playable
constexpr unsigned CHAR_FACTIONS = 4;
constexpr unsigned CHAR_CONDITIONS = 9;
constexpr unsigned CHAR_DAMAGE_TYPES = 14;
constexpr unsigned CHAR_KINDS = 12;
constexpr unsigned CHAR_MISSION_MEDALS = 4;
constexpr unsigned CHAR_MISSION_MEDAL_NONE = 0;
constexpr unsigned CHAR_MODEL_PRESETS = 8;
constexpr unsigned CHAR_ROSTER_SLOTS = 8;
constexpr unsigned ACCOUNT_FEATURES = 132;
constexpr unsigned COLOR_ID_LAST = 7; // colour ids 1..7: blue, red, yellow, cyan, magenta, green, grey
constexpr unsigned COLOR_COUNT_GUILD = 16;
constexpr unsigned COLOR_COUNT_GUILD_BRIGHTNESS = 16;
constexpr unsigned GUILD_EMBLEMS = 174;
constexpr unsigned GUILD_VALID_EMBLEMS = 172; // the last two are not offered to players
constexpr unsigned GUILD_PATTERNS = 9;
constexpr unsigned GUILD_CAPE_IDS = 32;
constexpr unsigned GUILD_SERVICES = 15;
constexpr unsigned OBSERVE_CATEGORIES = 10;
constexpr unsigned OBSERVE_STAT_TEXTS = 27; // statistics 1..24 and 100..102
constexpr unsigned TOURNAMENT_TICKETS = 32;
constexpr unsigned CONST_COUNTRIES = 196;
constexpr unsigned CONST_STATES = 61;

// A colour adjustment (the five floats dyes, guild colours and tints share), as a tint record.
struct ConstColorTint {
    float brightness;
    float contrast;
    float hue; // radians
    float saturation;
    float lightness;
};

// A guild colour: packed into one byte as colorId x 16 + brightness.
struct ConstColorGuild {
    unsigned colorId;    // < COLOR_COUNT_GUILD
    unsigned brightness; // step < COLOR_COUNT_GUILD_BRIGHTNESS within the colour's range
};

// The part of a tournament record that ConstObserveFormatScore reads, in the record's order.
struct ConstObserveScore {
    uint32_t number1;
    uint32_t kind;
    uint32_t number2;
};

// ---- Names: text ids ----
uint32_t ConstCharGetProfessionName(unsigned profession);  // profession < CHAR_PROFESSIONS
uint32_t ConstCharGetProfessionName2(unsigned profession); // the second form of the name
uint32_t ConstCharGetProfessionAbbrev(unsigned profession);
uint32_t ConstCharGetFactionName(unsigned faction);     // faction < CHAR_FACTIONS
uint32_t ConstCharGetConditionName(unsigned condition); // condition < CHAR_CONDITIONS
uint32_t ConstCharGetDamageName(unsigned damage);       // damage < CHAR_DAMAGE_TYPES
uint32_t ConstCharGetDamageName2(unsigned damage);
uint32_t ConstCharGetKindName(unsigned kind); // kind < CHAR_KINDS
uint32_t ConstCharGetKindSlayingName(unsigned kind);
uint32_t ConstCharGetMissionMedalName(unsigned missionMedal); // 1 .. CHAR_MISSION_MEDALS - 1
uint32_t ConstObserveGetCategoryName(unsigned category);      // category < OBSERVE_CATEGORIES
uint32_t ConstTournamentGetTicketName(unsigned ticket);       // ticket < TOURNAMENT_TICKETS
// Account feature < ACCOUNT_FEATURES: 1 -> 2073, 2 and 44 -> 2074, 3 and 45 -> 2075, 4 -> 2077, 5 -> 2076,
// 36 -> 78987, any other CONST_NO_TEXT.
uint32_t ConstAccountGetFeatureName(unsigned accountFeature);

// ---- Characters ----
unsigned ConstCharGetProfessionChapter(unsigned profession); // the chapter that introduced it: 0, 2 or 3
unsigned ConstCharGetModelPreset(unsigned index);            // preset 9, 2, 3, ... 8 for 0..7; 0 past the end
unsigned ConstCharGetRosterId(unsigned id); // the mercenary roster slot id < 8 -> hero 28 + id
bool ConstCharIsNonKind(uint32_t code);     // the agent codes "nonc" and "nonn"
// This week's entry of the two weekly rotations (the clock of TimeGetMinutes); a week turns at minute
// 222,660 + 10,080 k after 2001-01-01 00:00 UTC.
unsigned ConstCharGetWeeklyA(); // 12, 130, 25, 24, 131, 129, 23, 132, 128 in turn
unsigned ConstCharGetWeeklyB(); // 28, 9, 14, 92, 6, 30 in turn

// ---- Colour ids: 0 asserts "colorId"; an id above COLOR_ID_LAST is taken as COLOR_ID_LAST (grey) ----
uint32_t ConstColorGetArgb(unsigned colorId);      // 0xAARRGGBB, alpha 255
uint32_t ConstColorGetArgbLight(unsigned colorId); // the light variant
ConstColorTint ConstColorGetTint(unsigned colorId);
uint32_t ConstColorGetName(unsigned colorId); // text id; 2180 above COLOR_ID_LAST

// ---- Guild colours ----
uint8_t ConstColorGuildPack(ConstColorGuild colorGuild);
ConstColorGuild ConstColorGuildUnpack(unsigned packed); // packed < 256
// The adjustment of a guild colour (or of its packed byte) into *result (not null): the colour's contrast,
// hue, saturation and lightness, and brightness stepped from the range's minimum (step 0) to its maximum
// (15).
void ConstColorGuildGetTint(ConstColorGuild colorGuild, ConstColorTint* result);
void ConstColorGuildGetTint(unsigned packed, ConstColorTint* result);

// ---- Guild cape art ----
// An index at or past the count gives entry 0, the default. The pointers stay valid; what they point at
// changes only when an image loads.
unsigned ConstGuildGetEmblemCount();                        // GUILD_EMBLEMS
unsigned ConstGuildGetValidEmblemCount();                   // GUILD_VALID_EMBLEMS
const uint32_t* ConstGuildGetEmblemFileId(unsigned emblem); // the emblem's file id (0 none)
unsigned ConstGuildGetPatternCount();                       // GUILD_PATTERNS
const uint32_t* ConstGuildGetPattern(unsigned pattern);     // the pattern's two file ids
unsigned ConstGuildGetCapeIdCount();                        // GUILD_CAPE_IDS
const uint32_t* ConstGuildGetCapeId(unsigned index);
// The service's (< GUILD_SERVICES) value into *value and 0 into *second (neither null).
void ConstGuildGetService(unsigned service, uint32_t* value, uint32_t* second);

// ---- Observer ----
uint32_t ConstObserveGetStatText(unsigned stat); // text id of statistic 1..24 or 100..102, else CONST_NO_TEXT
// Scratch coded text (Engine/Text) of the score's kind (0 -> 73504, 1 -> 73499, 2 -> 73500, 3 -> 73501,
// 4 -> 73497, any other 73496) with number parameters 1 = number1 and 2 = number2.
const wchar* ConstObserveFormatScore(const ConstObserveScore& score);

// ---- Countries and states: two-letter codes in a fixed order; "" for a placeholder row ----
const char* ConstCountryGetCode(unsigned index); // null past the end
uint32_t ConstCountryGetName(unsigned index);    // text id; CONST_NO_TEXT (no name) past the end
const char* ConstStateGetCode(unsigned index);
uint32_t ConstStateGetName(unsigned index);
