// MissionCliMatchLocal.h: the match state's records and tables, the handlers each file adds to the match
// rows, and what the files share. Inside the mission library and its tests.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Types.h"
#include "Net/Msg/Msg.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"

#include <cstddef>
#include <cstdint>

constexpr unsigned MATCH_TABLE_SLOTS = 8;      // the hash tables' first slot count
constexpr unsigned FEAT_LISTS_MAX = 256;       // lists kept at once; the server names them
constexpr unsigned OBSERVE_PENDING_MAX = 256;  // watchable matches waiting for their 414
constexpr unsigned TEAM_GUILD_NAME_CHARS = 32; // with the terminator, as 430 carries it
constexpr unsigned TEAM_TAG_CHARS = 5;         // at most 4 characters and the terminator

// ---- Teams and scores

struct MissionAccountInfo {
    uint32_t number1;
    uint32_t number2;
    wchar name[MISSION_NAME_CHARS];
};
struct MissionGuildInfo {
    uint32_t number1;
    uint32_t number2;
    uint32_t cape[TEAM_CAPE_VALUES];
    wchar name[TEAM_GUILD_NAME_CHARS];
    wchar tag[TEAM_TAG_CHARS];
};
// One party of a match; the team token first, for the table's key lookups.
struct MissionTeamParty {
    uint32_t teamToken;
    uint32_t partyId;
    uint32_t flags; // TEAM_PARTY_FLAG_*
    uint32_t color; // 0..COLOR_ID_LAST
    uint32_t status;
    wchar name[MISSION_NAME_CHARS];
    MissionAccountInfo* accountInfo; // owned; from the first 428
    MissionGuildInfo* guildInfo;     // owned; from the first 430
    CHashLink link;
};
struct MissionScoreEntry {
    uint32_t flags; // SCORE_FLAG_*
    uint32_t limit;
    wchar* text1; // owned
    uint32_t number1;
    wchar* text2; // owned
    uint32_t number2;
    uint32_t value3;
    uint32_t value4;
    uint32_t time; // the start tick while running, the elapsed milliseconds while stopped
};

// ---- Watchable matches

struct MissionObserveEntry {
    uint32_t gameKey; // first, for the table's key lookups
    MissionCliObserveData data;
    TArray<wchar> names; // both teams' names with their terminators; the data's name pointers lead here
    CHashLink link;
};

// ---- Feats

struct MissionFeatEntry {
    MissionCliFeatEntry data;
    TArray<wchar> text; // the title, then each name, each with its terminator
};
struct MissionFeatList {
    uint32_t key; // (id << 16) | subkey, first for the table's key lookups
    uint32_t id;
    uint32_t subkey;
    TArray<MissionFeatEntry*> entries; // by position, null where none
    uint32_t completionMs;
    bool hasCompletionTime; // completionMs holds a time (any tick, 0 among them: the clock wraps)
    bool complete;          // 403 came and no 402 since
    CHashLink link;
};

// ---- Progress bars

struct MissionProgressBar {
    int32_t style;
    uint32_t value1;
    uint32_t value2;
    wchar* text1; // owned; null when empty
    wchar* text2; // owned; null when empty
    float rate;
    float fill;
};

// ---- The state

struct MissionCliMatchState {
    // Teams and scores.
    THashTable<MissionTeamParty> teams; // by team token, in arrival order
    uint32_t teamCount;
    TArray<MissionTeamParty*> teamByPartyId;
    TArray<MissionScoreEntry*> scores; // by entry index
    // Watchable matches.
    TArray<MissionObserveEntry*> observePending;  // 413s in arrival order
    THashTable<MissionObserveEntry> observeTable; // the current list by game key
    TArray<MissionObserveEntry*> observeEntries;  // the current list in arrival order
    uint32_t observeRequestMs;
    bool observeRequested; // observeRequestMs holds a time (any tick, 0 among them: the clock wraps)
    // Feats.
    THashTable<MissionFeatList> feats;
    unsigned featListCount;
    // Progress bars.
    MissionProgressBar* bars[PROGRESS_BARS];
};

// The current mission context's match state; asserts without a mission context.
MissionCliMatchState* MissionMatchGet();

// Each part's table set-up and its reset (which frees every record the part holds).
void MissionTeamsInit(MissionCliMatchState* state);
void MissionTeamsReset(MissionCliMatchState* state);
void MissionObserveInit(MissionCliMatchState* state);
void MissionObserveReset(MissionCliMatchState* state);
void MissionFeatsInit(MissionCliMatchState* state);
void MissionFeatsReset(MissionCliMatchState* state);
void MissionBarsReset(MissionCliMatchState* state);

// A copy the state owns, or null for an empty text (keepEmpty: an owned empty copy).
wchar* MissionMatchDupText(const wchar* text, bool keepEmpty);
void MissionMatchBroadcast(unsigned uiMsg, const void* record);
// Grows a table indexed by id to hold index, the new slots null.
template <typename T> void MissionMatchGrowTo(TArray<T*>* table, unsigned index) {
    const unsigned count = table->Count();
    if (index < count) return;
    table->SetCount(index + 1);
    for (unsigned i = count; i <= index; ++i) (*table)[i] = nullptr;
}

// The handlers of the match rows.
int MissionRecvTeamParty(const void* msg, void* param);    // 429
int MissionRecvTeamAccount(const void* msg, void* param);  // 428
int MissionRecvTeamGuild(const void* msg, void* param);    // 430
int MissionRecvScoreSet(const void* msg, void* param);     // 422
int MissionRecvScoreRemove(const void* msg, void* param);  // 423
int MissionRecvScoreResume(const void* msg, void* param);  // 424
int MissionRecvScoreStop(const void* msg, void* param);    // 425
int MissionRecvObserveEntry(const void* msg, void* param); // 413
int MissionRecvObserveDone(const void* msg, void* param);  // 414
int MissionRecvFeatEntry(const void* msg, void* param);    // 402
int MissionRecvFeatDone(const void* msg, void* param);     // 403
int MissionRecvBarCreate(const void* msg, void* param);    // 416
int MissionRecvBarRemove(const void* msg, void* param);    // 417
int MissionRecvBarSet(const void* msg, void* param);       // 418
int MissionRecvBarTexts(const void* msg, void* param);     // 419

// ---- Struct arrays of the decoded records

// Bytes the fields cmds[first..last) take in a decoded record: scalars a word, pairs and triples two and
// three, texts their characters, fixed blocks their bytes (nothing else is read this way).
constexpr unsigned MissionMatchRecordBytes(const uint32_t* cmds, unsigned first, unsigned last) {
    unsigned bytes = 0;
    for (unsigned i = first; i < last; ++i) {
        const uint32_t type = MsgField(cmds[i]);
        bytes += type == MSG_FIELD_TYPE_WSTRING  ? 2 * MSG_FIELD_COUNT_GET(cmds[i])
                 : type == MSG_FIELD_TYPE_BLOB   ? MSG_FIELD_COUNT_GET(cmds[i])
                 : type == MSG_FIELD_TYPE_DWORD2 ? 8
                 : type == MSG_FIELD_TYPE_DWORD3 ? 12
                                                 : 4;
    }
    return bytes;
}
// The index of a description's struct-array command (its fields run to the description's end).
template <size_t N> constexpr unsigned MissionMatchRepeatIndex(const uint32_t (&cmds)[N]) {
    unsigned index = 0;
    while (index < N && MsgField(cmds[index]) != MSG_FIELD_TYPE_STRUCT) ++index;
    return index;
}
// The first element of a decoded record's struct array (after the id, the fields before it and its count).
// Why: the shared record reader walks repetitions of scalars only; these elements hold texts.
template <size_t N> const uint8_t* MissionMatchRepeatElements(const void* msg, const uint32_t (&cmds)[N]) {
    return (const uint8_t*)msg + 4 + MissionMatchRecordBytes(cmds, 1, MissionMatchRepeatIndex(cmds)) + 4;
}
// The bytes of one element.
template <size_t N> constexpr unsigned MissionMatchRepeatBytes(const uint32_t (&cmds)[N]) {
    return MissionMatchRecordBytes(cmds, MissionMatchRepeatIndex(cmds) + 1, N);
}
