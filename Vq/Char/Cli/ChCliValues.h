// ChCliValues.h: the values the server keeps the character module told of (stats, faction values, display
// flags, titles and tiers, text entries, keyed values, wanted files, the map point and a few single values),
// the texts of dialogues and their notices, and the sounds the server plays at a point. The store lives in
// the character state (ChCliValues.cpp); value 125 still reports to the stand-in log (Base/Rtl/StandIn.h).
// Texts passed in are the record's, valid during the call; texts handed out stay valid until the store next
// changes. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

struct ChCliValueState;
struct CharCliTitleTier; // {flags, value, name}: ChCliLocal.h

constexpr unsigned CHAR_STATS = 15;
constexpr unsigned CHAR_TITLE_WORDS = 9;
constexpr unsigned CHAR_STATS_VIS = 8; // visibility bits 0 to 7
// Why a bound: title and tier ids index tables grown on demand.
constexpr uint32_t CHAR_TITLE_LIMIT = 65536;
// Why a bound: text entries and keyed values grow by what the server sends.
constexpr unsigned CHAR_VALUE_ENTRIES_LIMIT = 4096;

// UI messages of the store, each with a pointer to its record.
enum : unsigned {
    CHAR_UI_KEYED_VALUE = 0x10000046,        // CharUiValuePair {key, value}
    CHAR_UI_CONTROLLED_VALUE = 0x10000035,   // CharUiValue
    CHAR_UI_TITLE = 0x10000065,              // CharUiValue {title id}
    CHAR_UI_STAT = 0x10000066,               // CharUiValue {stat}
    CHAR_UI_FACTION_VALUE_1 = 0x10000068,    // CharUiValue; 2 to 4 the next three ids
    CHAR_UI_VISIBILITY = 0x1000006c,         // CharUiValuePair {mask, new flags}
    CHAR_UI_EFFECT_VALUES = 0x1000006d,      // CharUiValuePair {a, b}
    CHAR_UI_DIALOGUE_SPEECH = 0x1000007f,    // CharUiDialogueSpeech (94)
    CHAR_UI_DIALOGUE_TEXT = 0x10000080,      // CharUiDialogueText (95)
    CHAR_UI_DIALOGUE_WHISPER = 0x10000081,   // CharUiDialogueWhisper (96)
    CHAR_UI_DIALOGUE_PLAYER = 0x10000082,    // CharUiDialoguePlayer (97)
    CHAR_UI_MAP_POINT = 0x100000a1,          // CharCliMapPoint
    CHAR_UI_DIALOGUE_NOTICE = 0x100000b5,    // a record that starts with CharUiDialogueHead (195 to 205)
    CHAR_UI_TEXT_ENTRY = 0x1000014c,         // CharUiTextEntry
    CHAR_UI_TEXT_ENTRIES_CLEAR = 0x1000014d, // no record
};

struct CharUiValue {
    uint32_t value;
};
struct CharUiValuePair {
    uint32_t a, b;
};
struct CharCliMapPoint {
    float x, y;
    uint32_t plane, word;
};
struct CharUiTextEntry {
    const wchar* text;
    uint32_t value;
};
// Texts of 94 to 97: the coded text with player names put in (null when none came). name is player-written.
struct CharUiDialogueSpeech {
    const wchar* text;
    uint32_t value;
};
struct CharUiDialogueText {
    uint32_t agent;
    const wchar* text;
    const wchar* data;
    uint32_t value;
    uint32_t zero;
};
struct CharUiDialogueWhisper {
    const wchar* name;
    const wchar* text;
    const wchar* data;
    uint32_t value;
};
struct CharUiDialoguePlayer {
    uint32_t player;
    const wchar* text;
    uint32_t value;
};
// Every dialogue notice starts with the kind, the dialogue partner, a word and the new-dialogue flag; the
// records below follow it with their own words.
struct CharUiDialogueHead {
    uint32_t kind, partner, word, isNew;
};
struct CharUiDialogueChoice { // 197: word 0
    CharUiDialogueHead head;
    float scale; // 1.0
    uint32_t count;
    const uint32_t* values; // the choices after the first
    const wchar* text;
    uint32_t first;
};
struct CharUiDialogueList { // 199 (word: the value)
    CharUiDialogueHead head;
    uint32_t count;
    const uint32_t* values;
};
struct CharUiDialogueFloat { // 202 (word 0)
    CharUiDialogueHead head;
    float value;
    uint32_t count;
    const uint32_t* values;
};
struct CharUiDialogueWords { // 195 (none), 200 (two), 201 (one), 205 (kind 12: three, kind 13: two)
    CharUiDialogueHead head;
    uint32_t words[3];
};
struct CharUiDialogueFlagged {
    uint32_t value; // v & 0x7FFFFFFF
    uint32_t flag;  // v >> 31
};
struct CharUiDialogueChoices { // 203, kind 10 only
    CharUiDialogueHead head;
    uint32_t count;
    const CharUiDialogueFlagged* choices;
};

// A title: nine values (the second is the progress), a name and a second text (owned; null when empty).
struct CharCliTitle {
    uint32_t words[CHAR_TITLE_WORDS];
    wchar* name;
    wchar* text2;
};

ChCliValueState* ChCliValueCreate();
void ChCliValueReset(ChCliValueState* state); // every value back to 0 and every list emptied
void ChCliValueDestroy(ChCliValueState* state);

// The downloader's queue (Vq/Download); tests put a recorder here.
extern void (*g_charCliDownloadQueue)(uint32_t count, const uint32_t* fileIds, uint32_t flags);

// ---- Queries

uint32_t CharCliGetStat(uint32_t stat); // stat < CHAR_STATS: the shown value; 0 before the module has state
// 4 when shown stat 3 equals shown stat 1, 0 when lower, 1 when higher.
uint32_t CharCliCompareFactionPoints();
uint32_t CharCliGetFactionValue1();
uint32_t CharCliGetFactionValue2();
uint32_t CharCliGetFactionValue3();
uint32_t CharCliGetFactionValue4();
uint32_t CharCliTestVisibility(uint32_t vis); // vis < CHAR_STATS_VIS
uint32_t CharCliGetEquipDisplayFlags();
// The next title id from *iterator (start at 0) whose progress is not 0; the iterator moves past it. -1
// (0xFFFFFFFF) at the end.
uint32_t CharCliEnumTitles(unsigned* iterator);
// The title must be inside the table (a id from CharCliEnumTitles).
const wchar* CharCliTitleGetName(uint32_t title);
const wchar* CharCliTitleGetText2(uint32_t title);
const CharCliTitle* CharCliTitleGetRecord(uint32_t title);
uint32_t CharCliTitleGetValue(uint32_t title); // 0 past the end
// Without value the tier's name; with value text 10 (choice not 0) or 11 followed by text 33146 with the
// name and the formatted value. A scratch coded string (Engine/Text/Text.h). The tier must be in the table.
const wchar* CharCliTitleTierGetName(uint32_t tier, uint32_t choice, bool withValue);
const CharCliTitleTier* CharCliTitleTierGet(uint32_t tier);
// The tier's flags and rank number; false (both untouched) for a tier the server never described.
bool CharCliTitleTierFind(uint32_t tier, uint32_t* flags, uint32_t* rank);
// Flags bit 0: text 33145 with value / 10 and value % 10; else text 4 with the value. A scratch coded string.
const wchar* CharCliFormatTierValue(uint32_t flags, uint32_t value);
// The entry at *iterator (start at 0), which advances: 1 with *text and *value; 0 with both zeroed at the
// end.
uint32_t CharCliEnumTextEntries(unsigned* iterator, const wchar** text, uint32_t* value);
uint32_t CharCliGetKeyedValue(uint32_t key); // 0 when none
CharCliMapPoint CharCliGetMapPoint();
uint32_t CharCliGetControlledValue();
// Whether the character may set its party's mode (the value of 112 is not 0; its change is 0x10000035);
// false before the module has state.
bool CharCliHasPartyMode();
uint32_t CharCliGetSummaryValue();
uint32_t CharCliGetEffectValueA();
uint32_t CharCliGetEffectValueB();
uint32_t CharCliGetLastEventAgent();
// The controlled character's facing or walking direction; {0, 0} without a controlled character.
MathVec2 CharCliControlledGetDirection();
// 1 when the controlled character last walked, turned or stopped less than 2,500 ms ago on the agent clock.
uint32_t CharCliControlledRecentlyActed();
// Bit 0 of the controlled character object's flags (held where it stands); 0 without one.
uint32_t CharCliControlledTestFlag();
// The appearance word's fields and the experience curve (Vq/Char/CharData.h).
uint32_t CharCliAppearancePack(unsigned slot, uint32_t value);
uint32_t CharCliAppearanceUnpack(unsigned slot, uint32_t word);
void CharCliExperienceGetLevelRange(uint32_t experience, uint32_t* start, uint32_t* end);
// The price of learning a skill at the index (the trainer's count) from the reduced (flag nonzero) or the
// normal price table of Vq/Char/CharData.h; an index above 20 takes the last price.
uint32_t CharCliGetLevelTable(uint32_t index, uint32_t flag);
// The dialogue partner (196) and whether no notice has followed its opening yet.
uint32_t CharCliDialogueGetPartner();
uint32_t CharCliDialogueIsNew();

void CharCliSetClientFlags(uint32_t flags); // 91: CHAR_CLIENT_FLAG_SYNTH and the others

// Dialogue texts: text is the coded text the server sent in pieces (null when none came or it was not a valid
// coded string). name and tag of 96 are player-written.
void CharCliDialogueSpeech(uint32_t player, uint32_t channel, const wchar* text);                      // 94
void CharCliDialogueText(uint32_t agent, uint32_t channel, const wchar* data, const wchar* text);      // 95
void CharCliDialogueWhisper(uint32_t channel, const wchar* name, const wchar* tag, const wchar* text); // 96
void CharCliDialoguePlayerText(uint32_t player, uint32_t channel, const wchar* text);                  // 97
void CharCliSetMapPoint(MathVec2 point, uint32_t plane);                                               // 103
// 106: a content file not asked for yet is queued with the downloader (high priority, without what it
// depends on); the wanted files are kept until the state is reset.
void CharCliDownloadRequest(uint32_t fileId);
void CharCliSetControlledValue(uint32_t value);            // 112
void CharCliSetSummaryValue(uint32_t value);               // 124
void CharCliSetControlledValueC(uint32_t value);           // 125
void CharCliKeyedValueSet(uint32_t agent, uint32_t value); // 147
void CharCliKeyedValueRemove(uint32_t agent);              // 248
// 168: the sound file played in 3D at the point on the map's ground; the sounds that ended leave the list.
void CharCliPlaySound(MathVec2 point, uint32_t plane, uint32_t fileId);
uint32_t CharCliSoundCount();                                // the sounds of 168 kept
void CharCliTextEntryAdd(const wchar* text, uint32_t value); // 185
void CharCliTextEntriesClear();                              // 186

// Dialogue notices: the partner (196) and the notices of 195 and 197 to 205 but 198 and 204.
void CharCliDialogueOpen(uint32_t agent);                 // 196
void CharCliDialogueValue(uint32_t kind, uint32_t value); // 195
// 197: the first list value and the others (count of them and their values).
void CharCliDialogueChoice(uint32_t kind, const wchar* text, uint32_t first, unsigned count,
                           const uint32_t* rest);
void CharCliDialogueList(uint32_t kind, uint32_t value, unsigned count, const uint32_t* values); // 199
void CharCliDialoguePair(uint32_t kind, uint32_t a, uint32_t b);                                 // 200
void CharCliDialogueByte(uint32_t kind, uint32_t value);                                         // 201
void CharCliDialogueFloat(uint32_t kind, float value, unsigned count, const uint32_t* values);   // 202
void CharCliDialogueChoices(uint32_t kind, unsigned count, const uint32_t* values);              // 203
void CharCliDialogueExtra(uint32_t kind, uint32_t value, uint32_t a, uint32_t b);                // 205

void CharCliStatSetAll(const uint32_t values[CHAR_STATS]); // 233
void CharCliStatAdd(uint32_t stat, uint32_t delta);        // 238: stat below CHAR_STATS
void CharCliSetFactionValue1(uint32_t value);              // 234
void CharCliSetFactionValue2(uint32_t value);              // 235
void CharCliSetFactionValue3(uint32_t value);              // 236
void CharCliSetFactionValue4(uint32_t value);              // 237
void CharCliSetVisibility(uint32_t set, uint32_t mask);    // 239
void CharCliTitleTierSet(uint32_t tier, uint32_t flags, uint32_t value, const wchar* name); // 243
void CharCliTitleSetValue(uint32_t title, uint32_t value);                                  // 245
void CharCliTitleSet(uint32_t title, const uint32_t words[CHAR_TITLE_WORDS], const wchar* name,
                     const wchar* text2);            // 246
void CharCliSetEffectValues(uint32_t a, uint32_t b); // 252
