// MissionCliMatch.h: the match part of the mission state: the teams of a match and its score board, the
// matches the player can watch, the feat lists, and the mission's progress bars; their server messages'
// rows, their queries and requests, and the UI messages their handlers broadcast. The game thread, with the
// mission state's property context current: every call but the state's life reads the mission state and
// asserts without one.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

struct MissionCliMatchState;
struct MissionRecvRow;

// ---- The state's life (the mission context owns one)

MissionCliMatchState* MissionCliMatchCreate(); // empty; never null
// Frees every team, score entry, watchable match, feat list and progress bar, and forgets the last
// watchable-match request: the state is as created.
void MissionCliMatchReset(MissionCliMatchState* state);
void MissionCliMatchDestroy(MissionCliMatchState* state); // null is ignored

// The receive rows of the match messages (teams and scores 422 to 425 and 428 to 430, watchable matches
// 413 and 414, feats 402 and 403, progress bars 416 to 419). Every handler returns 1; server data the
// state cannot take is logged at Error and dropped, the state untouched.
extern const MissionRecvRow MISSION_RECV_MATCH[];
extern const unsigned MISSION_RECV_MATCH_COUNT;

// ---- The records of the UI messages the handlers broadcast (ids in Vq/UiMsg/UiMsg.h), each valid during the
// broadcast: UI_MSG_FEAT_LIST MissionUiFeatList (403, or a request answered from the list);
// UI_MSG_PROGRESS_BAR_ADDED, _REMOVED (before the bar goes) and _CHANGED MissionUiWord {bar id};
// UI_MSG_SCORE_ENTRY_SET MissionUiScoreSet; UI_MSG_SCORE_ENTRY_REMOVED MissionUiWord {entry index};
// UI_MSG_OBSERVE_LIST no record (the list changed, or may be redrawn).

struct MissionUiWord {
    uint32_t value;
};
struct MissionUiFeatList {
    uint32_t id;
    uint32_t subkey;
};
// The score entry as the server sent it; the texts are the message's (empty, never null).
struct MissionUiScoreEntry {
    uint32_t flags;
    uint32_t limit;
    const wchar* text1;
    uint32_t number1;
    const wchar* text2;
    uint32_t number2;
    uint32_t value3;
    uint32_t value4;
};
struct MissionUiScoreSet {
    uint32_t index;
    const MissionUiScoreEntry* entry;
};

// ---- Teams and scores

constexpr uint32_t TEAM_PARTY_FLAG_ACCOUNT = 0x1;
constexpr uint32_t TEAM_PARTY_FLAG_GUILD = 0x2;
constexpr uint32_t TEAM_PARTY_FLAG_CAPE = 0x4;
constexpr uint32_t TEAM_PARTY_STATUS_NONE = 7; // the status of a party without a record
constexpr unsigned TEAM_CAPE_VALUES = 7;       // a guild's cape: five bytes, a 16-bit value, a byte

constexpr uint32_t SCORE_FLAG_TIMED = 0x2;
constexpr uint32_t SCORE_FLAG_RUNNING = 0x8;

// Milliseconds to show for score entry index: 0 unless the entry is timed; with limit 0 the time run, else
// the time left (0 once the limit is reached).
uint32_t MissionCliGetScoreTime(unsigned index);
// 1 when some party of the match carries teamToken.
uint32_t MissionCliValidateTeam(uint32_t teamToken);
// Those below are for a game map only (another map kind asserts).
// The party id of the index-th party (from 0, in arrival order) with teamToken; 0 past the last.
uint32_t MissionCliFindTeam(uint32_t teamToken, unsigned index);
// Appends each party's team token, in arrival order (a token once per party).
void MissionCliGetTeamTokens(TArray<uint32_t>* tokens);
uint32_t MissionCliGetTeamPartyCount();
uint32_t MissionCliGetTeamValue(uint32_t partyId);       // colour id 1..7 (COLOR_ID_LAST); 0 none or no party
uint32_t MissionCliGetTeamPartyStatus(uint32_t partyId); // TEAM_PARTY_STATUS_NONE without a party
// A scratch coded string (Engine/Text): the account's name with the account flag, the guild's name and
// tag with the guild flag, else the party's name; text 3 without a party. The server's names are kept as
// literals: characters below STRING_CHAR_FIRST, which no literal may hold, are left out.
const wchar* MissionCliGetTeamPartyName(uint32_t partyId);
// Number 1 or 2 of the account information with the account flag, else of the guild information with the
// guild flag; 0 otherwise, and while the flag's information has not come.
uint32_t MissionCliGetTeamPartyNumber1(uint32_t partyId);
uint32_t MissionCliGetTeamPartyNumber2(uint32_t partyId);
// The guild's TEAM_CAPE_VALUES cape values with the cape flag, null otherwise (or before they came). Valid
// until the next team message or reset.
const uint32_t* MissionCliGetTeamPartyCape(uint32_t partyId);

// ---- Watchable matches

constexpr unsigned OBSERVE_TEAMS = 2;
constexpr uint32_t OBSERVE_REQUEST_MS = 15000; // the list is asked for at most this often

struct MissionCliObserveTeam {
    uint32_t color;     // colour id 1..7, 0 none
    uint32_t flag0;     // bit 0 of the team's flags
    uint32_t capeValid; // bit 1 of the team's flags: the cape values are valid
    uint32_t cape[TEAM_CAPE_VALUES];
    const wchar* name; // null for a team the match lacks; a literal, as the team names above
};
struct MissionCliObserveData {
    uint32_t gameKey;
    uint32_t value2;
    uint32_t minutes; // how long the match has run
    uint32_t value4, value5, value6;
    uint32_t teamCount; // 0..OBSERVE_TEAMS; the teams past it are zero
    MissionCliObserveTeam teams[OBSERVE_TEAMS];
};

// Asks the game server for the watchable matches (143), unless it was asked less than OBSERVE_REQUEST_MS
// ago: then UI_MSG_OBSERVE_LIST goes out at once, so the window redraws from the list it has.
void MissionCliRequestObserveList();
// Tells the game server which match to watch (142); gameKey must be in the current list (else it asserts).
void MissionCliObserveMatch(uint32_t gameKey);
uint32_t MissionCliObserveGetCount();
// The index-th match of the current list in arrival order, or null; valid until the next 414 or reset.
const MissionCliObserveData* MissionCliObserveGetEntry(unsigned index);
const MissionCliObserveData* MissionCliObserveFind(uint32_t gameKey); // null when not listed

// ---- Feat lists

constexpr unsigned FEAT_NAMES = 8;
constexpr uint32_t FEAT_REFRESH_MS = 60000; // a completed list answers requests this long

struct MissionCliFeatEntry {
    uint32_t id;
    uint32_t kind;
    uint32_t subkey;
    uint32_t position;
    uint32_t value;
    const wchar* title;             // a coded string, as the server sent it
    uint32_t nameCount;             // 0..FEAT_NAMES
    const wchar* names[FEAT_NAMES]; // literals, as the team names above; null past nameCount
};

// Asks the game server for list (id, subkey) (141; id below 65,536 and subkey below 256, else it asserts),
// unless the list completed less than FEAT_REFRESH_MS ago: then UI_MSG_FEAT_LIST goes out at once.
void MissionCliFeatRequest(uint32_t id, uint32_t subkey);
// The entry at position of list (id, subkey), or null; valid until the list starts afresh or reset.
const MissionCliFeatEntry* MissionCliFeatGet(uint32_t id, uint32_t subkey, unsigned position);

// ---- Progress bars

constexpr unsigned PROGRESS_BARS = 32; // bar ids 0..31

struct MissionCliProgressRecord {
    uint32_t id;
    const wchar* text1; // null when empty
    const wchar* text2; // null when empty
    int32_t style;
    float rate; // change of the fill per second
    float fill; // 0..1
    uint32_t value1;
    uint32_t value2;
};

// Moves every bar's fill on by seconds at its rate, kept within 0..1. Each time step of the game view.
void MissionCliProgressAdvance(float seconds);
// 1 and the bar's record; 0 and a zeroed record without the bar. Texts valid until the bar's next change.
uint32_t MissionCliProgressGet(uint32_t id, MissionCliProgressRecord* record);
