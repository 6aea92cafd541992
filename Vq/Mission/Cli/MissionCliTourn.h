// MissionCliTourn.h: the tournament schedule the game server publishes (messages 367 to 377), its getters for
// the tournament windows, the stage request (message 150) and the reminder of the next tournament that
// concerns the player. The game thread, with the mission state's property context current: every call but
// the state's life reads the mission state; without one the getters answer "none" and the requests do
// nothing.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Const/ConstChar.h"

#include <cstdint>

struct MissionCliTournState;
struct MissionRecvRow;

// Why: the server's ids and stage numbers index the tables; these bounds keep a hostile number from growing
// them without end. Past them a message is logged at Error and dropped.
constexpr uint32_t TOURN_IDS = 1024;               // tournament ids 0..1,023
constexpr uint32_t TOURN_STAGES = 256;             // stage numbers 0..255
constexpr unsigned TOURN_NOTES_MAX = 256;          // notes kept at once
constexpr unsigned TOURN_PENDING_MAX = 256;        // matches waiting for their 377
constexpr unsigned TOURN_NAME_CHARS = 32;          // note and match names: 31 characters and the terminator
constexpr unsigned TOURN_TAG_CHARS = 5;            // match tags: 4 characters and the terminator
constexpr uint32_t TOURN_STAGE_THROTTLE_MS = 2000; // a stage asked for again sooner is not asked
constexpr uint32_t TOURN_STAGE_STALE_MS = 60000;   // a stage older than this is asked for afresh (value 0)

// The reminder's kinds (UI_MSG_TOURN_REMINDER).
constexpr uint32_t TOURN_REMINDER_KIND_NOTICE = 4;
constexpr uint32_t TOURN_REMINDER_KIND_ENTER = 5;
constexpr uint32_t TOURN_REMINDER_KIND_LEADER = 6;

// One tournament as message 369 or 372 describes it (the numbers are the message's fields).
struct MissionCliTournRecord {
    uint32_t id;             // 1
    uint32_t mapRule;        // 2: 1 maps of mission type 4 only, 0 type 15 only, other any
    uint32_t nameText;       // 3: text id of the name
    uint32_t field4;         // 4
    uint32_t field6;         // 6
    uint32_t field7;         // 7
    uint32_t startOffset;    // 8: seconds after baseTime
    uint32_t field9;         // 9
    uint32_t field10;        // 10
    ConstObserveScore score; // 11 number 1, 12 kind, 13 number 2 (ConstObserveFormatScore)
    uint32_t field14, field15, field16, field17, field18, field19; // 14 to 19
    uint32_t field21;                                              // 21
    uint32_t field20;                                              // 20
    uint32_t field22;                                              // 22
    uint32_t state;    // 23: 1, 2 and 3 are announced by the reminder
    uint32_t baseTime; // seconds since 2001 (TimeGetSeconds) at receipt minus field 5
};

// One match of a stage (message 376), numbered in its stage from 1.
struct MissionCliTournMatch {
    uint32_t field1;
    wchar name[TOURN_NAME_CHARS]; // field 2, cut to 31 characters
    wchar tag[TOURN_TAG_CHARS];   // field 3, cut to 4 characters
    uint32_t field4;              // 0xffff sent is 0xffffffff (-1)
    uint32_t field5, field6, field7, field8, field10, field9, field11, field12, field13, field14, field16,
        field15, field17, field18, field19;
    uint32_t sequence; // 1-based position in its stage
    uint32_t field20;
};

// The reminder's record (UI_MSG_TOURN_REMINDER; all zero removes it). text is a scratch coded string.
struct MissionUiTournReminder {
    const wchar* text;
    uint32_t kind; // TOURN_REMINDER_KIND_*
    uint32_t tournamentId;
    uint32_t seconds; // left until the tournament's start
};
// UI_MSG_TOURN_STAGE's record: a stage's matches arrived.
struct MissionUiTournStage {
    uint32_t tournamentId;
    uint32_t stage;
};
// UI_MSG_TOURN_NOTES (schedule or notes changed) and UI_MSG_TOURN_TABLE (the table the getters read
// changed) carry no record.

// ---- The state's life (the mission context owns one)

MissionCliTournState* MissionCliTournCreate(); // empty, not batching; never null
// Frees every tournament of both tables, the notes and the pending matches; not batching, no reminder
// shown (nothing is broadcast).
void MissionCliTournReset(MissionCliTournState* state);
void MissionCliTournDestroy(MissionCliTournState* state); // null is ignored

// The receive rows of 367 to 377. Every handler returns 1; server data the schedule cannot take (a batch
// begun twice or ended without a begin, a change of a tournament that is not there, an id or stage past the
// bounds, more notes or pending matches than the bounds) is logged at Error and dropped.
extern const MissionRecvRow MISSION_RECV_TOURN[];
extern const unsigned MISSION_RECV_TOURN_COUNT;

// ---- Getters (of the table the windows read; during a batch the one from before it)

// The tournament at index (its id), or null; valid until the next tournament message or reset.
const MissionCliTournRecord* MissionCliTournGet(uint32_t index);
// The first tournament at an index of *cursor or above, *cursor moved past it; null at the end. Start at 0.
const MissionCliTournRecord* MissionCliTournNext(uint32_t* cursor);
uint32_t MissionCliTournGetCount(); // tournaments in the table
// The value of the first note of tournament id, 0 when it has none.
uint32_t MissionCliTournGetNoteValue(uint32_t id);
// The match at position (from 0) of the stage of tournament index, or null; valid as MissionCliTournGet.
const MissionCliTournMatch* MissionCliTournGetMatch(uint32_t index, uint32_t stage, uint32_t position);
uint32_t MissionCliTournGetMatchCount(uint32_t index, uint32_t stage); // 0 without the stage
// The value 377 gave the stage of tournament index with its matches; 0 before any arrived (no stage).
uint32_t MissionCliTournGetStageValue(uint32_t index, uint32_t stage);

// ---- Requests

// Asks the game server for the matches of a stage (150). Sends nothing and returns 0 without tournament index
// or with a stage of TOURN_STAGES or above (an Error line). When the stage was filled or asked for less than
// TOURN_STAGE_THROTTLE_MS ago, sends nothing and returns those milliseconds; otherwise sends the stage's
// value (0 when it has none or is older than TOURN_STAGE_STALE_MS), marks a stage it has asked now (a stage
// not received yet stays unmarked, so asking again sends again) and returns 0.
uint32_t MissionCliTournRequestStage(uint32_t index, uint32_t stage);
// Updates the reminder (the party module calls it when the party's entry state or options change).
void MissionCliTournRefreshReminder();
