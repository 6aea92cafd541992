// ChCliQuest.h: the quests known to the client, the active quest, the completed quests and the quest log of
// short entries. The server's messages fill them; the quest windows, the task tracker, the world map and the
// compass read them through the queries and are told of every change by the UI messages below. The game
// thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

struct ChCliQuestState;

// Where a quest leads: x and y are +infinity when there is no marker.
struct CharQuestMarker {
    float x, y;
    uint32_t word3, word4;
};

constexpr uint32_t CHAR_CHALLENGE_FLAG_DESC_FILLED = 0x1; // the two log texts are present
constexpr uint32_t CHAR_CHALLENGE_FLAG_MARKER_SET = 0x2;  // the marker was moved by message 77
constexpr uint32_t CHAR_QUEST_CLEARED = 0xFFFFFFFF;       // the active quest after CharCliClearActiveQuest
constexpr uint32_t CHAR_QUEST_ID_LIMIT = 0x10000;         // completed quest ids lie below it

// UI messages of the quests, each broadcast with a pointer to its record.
enum : unsigned {
    CHAR_UI_QUEST_ADD = 0x1000014E,            // CharUiQuest
    CHAR_UI_QUEST_LOG_TEXTS = 0x1000014F,      // CharUiQuest
    CHAR_UI_QUEST_ACTIVE_CLEAR = 0x10000150,   // no record
    CHAR_UI_QUEST_MARKER = 0x10000151,         // CharUiQuest: the active quest's marker
    CHAR_UI_QUEST_REMOVE = 0x10000152,         // uint32_t: the quest id
    CHAR_UI_QUEST_ACTIVE = 0x10000153,         // CharUiQuest
    CHAR_UI_QUEST_MARKER_FLAGGED = 0x10000154, // CharUiQuest
    CHAR_UI_QUEST_NOTIFY = 0x10000155,         // CharUiQuestNotify
    CHAR_UI_NOTICE_LIST = 0x10000156,          // CharUiQuestNotify (message 108)
    CHAR_UI_QUEST_LOG_ADD = 0x1000015A,        // CharUiQuestLogAdd
    CHAR_UI_QUEST_LOG_MARK = 0x1000015B,       // uint32_t: the entry id
    CHAR_UI_QUEST_LOG_TEXT = 0x1000015C,       // uint32_t: the entry id
};
struct CharUiQuest {
    uint32_t id;
    CharQuestMarker marker;
    uint32_t map;
    uint32_t flags;
};
struct CharUiQuestNotifyEntry {
    uint32_t kind; // always 4
    uint32_t a, c, b;
};
struct CharUiQuestNotify {
    uint32_t zero;
    uint32_t count; // 0 (entry null) when a, b and c are all 0
    const CharUiQuestNotifyEntry* entry;
};

struct CharUiQuestLogAdd {
    uint32_t id;
    uint32_t flags;
    const wchar* text;
};

constexpr uint32_t CHAR_QUEST_LOG_FLAG_MARKED = 0x2; // set by message 188

struct CharQuestInfo {
    const wchar* name;
    const wchar* description;
    uint32_t flags;
};
struct CharQuestLogEntryInfo {
    const wchar* text;
    uint32_t flags;
};
struct CharQuestDetails {
    const wchar* logText1;
    const wchar* logText2;
    const wchar* text3;
    uint32_t value3;
};

// ---- Life (held by CharCliContext)

ChCliQuestState* ChCliQuestCreate();
// No active quest, every quest and the quest log freed; the completed quests are kept.
void ChCliQuestReset(ChCliQuestState* state);
void ChCliQuestDestroy(ChCliQuestState* state);
// The quest log emptied, as a map becomes ready (message 171).
void ChCliQuestLogClear(ChCliQuestState* state);

// ---- Receivers of the server's messages, on the current context's quests
// A message for a quest the client does not have (76, 77, 81, 83, 84), message 80 with
// CHAR_CHALLENGE_FLAG_DESC_FILLED and message 74 for an id of CHAR_QUEST_ID_LIMIT or more are logged at
// Error and change nothing. Texts are copied; null or empty texts read as empty.

// Message 73: adds or updates the quest (an existing quest keeps its flags) and makes it active.
void CharCliQuestAdd(uint32_t id, const CharQuestMarker& marker, uint32_t map, uint32_t flags,
                     const wchar* name, const wchar* description, const wchar* text3, uint32_t value3);
// Message 80: adds or updates the quest without a marker; its flags are replaced; the active quest stays.
void CharCliQuestAddNoMarker(uint32_t id, uint32_t flags, const wchar* name, const wchar* description,
                             const wchar* text3, uint32_t value3);
// Message 76.
void CharCliQuestSetLogTexts(uint32_t id, const wchar* logText1, const wchar* logText2);
// Message 84: only once the log texts are present.
void CharCliQuestSetLogText2(uint32_t id, const wchar* text);
// Message 77.
void CharCliQuestSetMarkerFlagged(uint32_t id, const CharQuestMarker& marker, uint32_t map);
// Message 81: the windows hear of it only when the quest is the active one.
void CharCliQuestSetMarker(uint32_t id, const CharQuestMarker& marker, uint32_t map);
// Message 83.
void CharCliQuestSetActive(uint32_t id, const CharQuestMarker& marker, uint32_t map);
// Message 82: the windows hear of the removal even when the quest was absent.
void CharCliQuestRemove(uint32_t id);
// Message 74: the quest is completed, then removed as by message 82.
void CharCliQuestComplete(uint32_t id);
// Message 75: the completed quests' bits (bit id of byte id / 8), replacing the present ones.
void CharCliQuestSetCompleted(unsigned byteCount, const uint8_t* bytes);
// Message 78.
void CharCliQuestNotify(uint32_t a, uint32_t b, uint32_t c);
// Message 108: the same notice as CHAR_UI_NOTICE_LIST.
void CharCliQuestNotifyList(uint32_t a, uint32_t b, uint32_t c);
// Message 187: nothing when the entry is there already.
void CharCliQuestLogAdd(uint32_t id, uint32_t flags, const wchar* text);
// Message 188: nothing when the entry is not there.
void CharCliQuestLogMark(uint32_t id);
// Message 189: nothing when the entry is not there.
void CharCliQuestLogSetText(uint32_t id, const wchar* text);

// ---- Queries
// The next quest id in ascending order (start *iterator at 0); -1 at the end.
uint32_t CharCliEnumQuests(unsigned* iterator);
// The quest must exist. Texts stay valid until the quest next changes.
void CharCliGetQuestInfo(uint32_t id, CharQuestInfo* out);
// 0 (out untouched) while the log texts are not present. The quest must exist.
int CharCliGetQuestDetails(uint32_t id, CharQuestDetails* out);
// The active quest; each out pointer may be null. When there is none: id 0, no marker, map MISSIONS.
bool CharCliGetActiveQuest(uint32_t* id, CharQuestMarker* marker, uint32_t* map);
// The completed quests: bit id set for each completed quest id.
const TArray<uint32_t>& CharCliGetCompletedQuests();
// The next quest-log entry id in ascending order (start *iterator at 0); -1 at the end.
uint32_t CharCliEnumQuestEntries(unsigned* iterator);
// The entry must exist. The text stays valid until the entry next changes.
void CharCliGetQuestLogEntry(uint32_t id, CharQuestLogEntryInfo* out);

// ---- Commands of the quest windows; each quest named must exist
void CharCliSelectActiveQuest(uint32_t id);
void CharCliClearActiveQuest();
void CharCliQuestCommand(uint32_t id);
void CharCliQuestRequest(uint32_t id);
