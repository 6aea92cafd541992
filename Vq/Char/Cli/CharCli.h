// CharCli.h: the character client's queries and the receivers the character messages call: the account
// name, the coded-text and value-list accumulators, the players and non-player classes of the map, the
// character agents with their records, pools, teams and events, and the UI messages that tell the interface.
// Every call: the game thread, with the character state's property context current (slot 11).
//
// The receivers take the decoded fields of their messages. Server data that would break the state (an id
// out of range, an agent that is no character, a record that must or must not exist) is logged at Error and
// dropped; the state stays as it was.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Vq/AgentView/AvModules.h"

#include <cstdint>

// Player ids and non-player class indexes the server may name are below this bound.
constexpr uint32_t CHAR_ID_LIMIT = 65536;
// The accumulators hold at most this many text units or values.
constexpr unsigned CHAR_ACCUM_LIMIT = 65536;
constexpr unsigned CHAR_ACCT_VALUES = 6;
constexpr unsigned CHAR_EQUIP_PROPS = 9;
constexpr unsigned CHAR_AGENT_VALUES = 5; // the two five-value arrays of an agent record

// Allegiance of a character: 1 own side, 2 animal, 3 hostile, 4 to 6 kinds of the own side's non-players
// (6 also the neutral teams).
enum : uint32_t {
    CHAR_ALLEGIANCE_ALLY = 1,
    CHAR_ALLEGIANCE_ANIMAL = 2,
    CHAR_ALLEGIANCE_HOSTILE = 3,
    CHAR_ALLEGIANCE_NPC = 4,
    CHAR_ALLEGIANCE_MINION = 5,
    CHAR_ALLEGIANCE_NEUTRAL = 6,
};
// Team tokens the allegiance knows by name: "anim", "nonc", "nonn".
constexpr uint32_t CHAR_TEAM_ANIMAL = 0x616E696D;
constexpr uint32_t CHAR_TEAM_NEUTRAL_C = 0x6E6F6E63;
constexpr uint32_t CHAR_TEAM_NEUTRAL_N = 0x6E6F6E6E;

// ---- UI messages, each broadcast with a pointer to its record on the sender's stack ----------------------

enum : unsigned {
    CHAR_UI_MAP_READY = 0x10000013,           // no record: the game view opens
    CHAR_UI_AGENT_NAME = 0x1000001E,          // CharUiAgentText
    CHAR_UI_AGENT_EVENT = 0x10000025,         // CharUiAgentValue (agent event 48)
    CHAR_UI_ACCT_NAME_SET = 0x1000002A,       // CharCliAcctNameData
    CHAR_UI_ACCT_NAME_RENAME = 0x1000002B,    // CharCliAcctNameData
    CHAR_UI_ACCT_NAME_UPDATE = 0x1000002C,    // CharCliAcctNameData
    CHAR_UI_BUNDLE_TAKEN = 0x10000031,        // CharUiAgentValue {agent, item}
    CHAR_UI_BUNDLE_DROPPED = 0x10000032,      // CharUiAgent
    CHAR_UI_LISTED_AGENT_ADD = 0x10000036,    // CharUiAgent
    CHAR_UI_LISTED_AGENT_REMOVE = 0x10000037, // CharUiAgent
    CHAR_UI_PLAYER_GROUP = 0x10000048,        // CharUiPlayer
    CHAR_UI_PLAYER_VALUE = 0x10000064,        // CharUiPlayerValue
    CHAR_UI_PLAYER_FLAGS = 0x10000067,        // CharUiPlayerFlags
    CHAR_UI_INT_LIST = 0x100000B8,            // CharUiIntList
    CHAR_UI_INT_LIST_PAIRS = 0x100000B9,      // CharUiIntListPairs
    CHAR_UI_PENDING_RECORDS = 0x10000157,     // CharUiPendingRecords
};

struct CharUiAgent {
    uint32_t agent;
};
struct CharUiAgentValue {
    uint32_t agent, value;
};
struct CharUiAgentText {
    uint32_t agent;
    const wchar* name;
};
struct CharUiPlayer {
    uint32_t player;
};
struct CharUiPlayerValue {
    uint32_t player, value;
};
struct CharUiPlayerFlags {
    uint32_t player, clear, flags;
};
struct CharUiIntList {
    uint32_t value, count;
    const uint32_t* values;
};
struct CharUiIntListPairs {
    uint32_t value, count;
    const uint32_t* first;
    const uint32_t* second;
};
// An entry of message 152: the server sets the first four words.
struct CharCliPendingRecord {
    uint32_t words[8];
};
struct CharUiPendingRecords {
    uint32_t value;
    const wchar* text;
    uint32_t count;
    const CharCliPendingRecord* entries;
};

// ---- Records the queries hand out (owned by the state; valid until the next receiver call) --------------

// The account's name and six values (message 48).
struct CharCliAcctNameData {
    const wchar* name; // the record's own copy (ownedName); null when empty
    uint32_t values[CHAR_ACCT_VALUES];
    uint32_t zero;
    wchar* ownedName;
};

// A player's own group: the player, the group's value and its members' player ids.
struct CharCliPlayerGroup {
    uint32_t player;
    uint32_t value;
    TArray<uint32_t>* members; // owned; null while the group has had no member
};

// A non-player character class (message 86) with its composite ids (message 87).
struct CharCliNpcClass {
    uint32_t data[CHAR_DATA_WORDS];
    wchar* name;          // a coded string, owned; null when none
    uint32_t* composites; // owned, exactly compositeCount ids
    uint32_t compositeCount;
};

// ---- The context ----------------------------------------------------------------------------------------

// Clears the state of the game when the game connection closes: the explored-block grid, the completion
// sets and the title tiers stay.
void CharCliReset();
// The account-name record, or null before message 48.
const CharCliAcctNameData* CharCliGetSelf();

// Receivers of messages 48, 49 and 50 (message 48 a second time, or 49 and 50 before it, are dropped).
void CharCliAcctNameSet(const wchar* name, const uint32_t values[CHAR_ACCT_VALUES]);
void CharCliAcctNameRename(const wchar* name);
void CharCliAcctNameUpdate(const uint32_t values[CHAR_ACCT_VALUES]);
// Messages 93 and 128: a piece of a coded string, appended to the first or the second accumulator. A text
// that would grow past CHAR_ACCUM_LIMIT units is dropped whole.
void CharCliCodedTextAppend(const wchar* text);
void CharCliCodedText2Append(const wchar* text);
// Messages 132 and 215 (first list), 216 and 249 (second list): values appended; a list that would grow past
// CHAR_ACCUM_LIMIT values is dropped whole.
void CharCliIntListAppend(unsigned count, const uint32_t* values);
void CharCliIntList2Append(unsigned count, const uint32_t* values);
// Message 133: CHAR_UI_INT_LIST with the first list, which then empties.
void CharCliIntListDeliver(uint32_t value);
// Message 134: CHAR_UI_INT_LIST_PAIRS with both lists, which then empty; lists of different counts are
// dropped without a broadcast.
void CharCliIntListDeliverPairs(uint32_t value);
// Messages 152 and 151: an entry collected; CHAR_UI_PENDING_RECORDS with every entry, which are then freed.
void CharCliPendingRecordAdd(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void CharCliPendingRecordDeliver(uint32_t value, const wchar* text);
// Message 171: the map is ready (the last reported position is forgotten); CHAR_UI_MAP_READY.
void CharCliMapReady();

// ---- Class and agent queries ----------------------------------------------------------------------------
// Agents must be character agents: another agent, or none, asserts unless said otherwise.

// The local player's agent (MissionCliGetPlayerId and the player table); 0 when there is none.
uint32_t CharCliAgentGetControlled();
// A coded string: the controlled player's override, the agent's name override, text 3 for an agent that is
// not in the world, else the own class's name (a player's display name); null when the class has none.
const wchar* CharCliAgentGetName(uint32_t agent);
// The CHAR_DATA_WORDS words of a non-player class or a player; null for an id the state does not hold.
const uint32_t* CharCliClassGetData(uint32_t classId);
const uint32_t* CharCliAgentGetClassData(uint32_t agent);    // by the override class when set
const uint32_t* CharCliAgentGetOwnClassData(uint32_t agent); // by the own class
// The class data of a creature (its class, by the override when set, a creature class); null for any other
// agent, a player or no character state. Word CHAR_DATA_FLAGS groups the creatures of the party's rosters.
const uint32_t* CharCliAgentGetMonsterInfo(uint32_t agent);
// The model adjustment: a non-player's override when its top byte is not 0, else the class's word.
uint32_t CharCliAgentGetModelAdjust(uint32_t agent);
uint32_t CharCliAgentGetLevel(uint32_t agent);               // the override when set, else the class's level
uint32_t CharCliAgentGetCharRecord(uint32_t agent);          // word 0 of the agent record (agent event 0)
uint32_t CharCliAgentGetValueA(uint32_t agent, unsigned id); // id < CHAR_AGENT_VALUES
uint32_t CharCliAgentGetValueB(uint32_t agent, unsigned id);
// The item of an equipment property 0..8 (the agent view's slot numbering).
uint32_t CharCliAgentGetEquipProp(uint32_t agent, unsigned prop);
// The bundle the character carries (item slot 0 holding an item of type 6), else 0; 0 for a non-character.
uint32_t CharCliAgentGetBundle(uint32_t agent);
uint32_t CharCliControlledGetBundle(); // 0 without a controlled character
// Walks a non-player class's composite ids from *iterator, skipping those masked by the character's class
// word: 1 with the next id in *compositeId, 0 at the end (and always for players).
uint32_t CharCliCharacterEnumCompositeData(uint32_t agent, unsigned* iterator, uint32_t* compositeId);
// 1 to 6 (CHAR_ALLEGIANCE_*); makes the agent's record when missing.
uint32_t CharCliAgentGetAllegiance(uint32_t agent);
uint32_t CharCliAgentIsDisplayed(uint32_t agent); // whether message 170 announced it; any agent id
// The non-player class of an announced non-player agent.
const CharCliNpcClass* CharCliAgentGetNpcClass(uint32_t agent);

// ---- Player queries --------------------------------------------------------------------------------------
// A player id with class bits or from CHAR_ID_LIMIT on is logged at Error and answers 0 or null.

uint32_t CharCliPlayerGetAgent(uint32_t player);       // grows the player table
const uint32_t* CharCliPlayerGetData(uint32_t player); // grows the player table
uint32_t CharCliPlayerGetFlags(uint32_t player);       // 0 for an unknown player
uint32_t CharCliPlayerTestFlag(uint32_t player, unsigned bit);
uint32_t CharCliPlayerTestFlag11(); // flag 0x800 of the controlled player's class flags
// The display name (a coded string), or the override for the local player; null for an unknown player.
const wchar* CharCliPlayerGetName(uint32_t player);
const wchar* CharCliPlayerGetNameAlt(uint32_t player); // the raw name as sent; null for an unknown player
const wchar* CharCliPlayerGetRawName(uint32_t player);
const wchar* CharCliGetPlayerNameOverride();
// The first player from 1 upward whose raw name equals name exactly (case counts); 0 for none or null.
uint32_t CharCliPlayerFindByName(const wchar* name);
uint32_t CharCliPlayerGetValue(uint32_t player);
// The group of the player's group owner; null for an unknown player or owner.
const CharCliPlayerGroup* CharCliPlayerGetGroup(uint32_t player);
// The next agent the server listed for the party windows (from *iterator, which starts at 0); 0 at the end.
uint32_t CharCliEnumListedAgents(unsigned* iterator);

// ---- Receivers of the players, classes and agents --------------------------------------------------------

void CharCliPlayerSetFlags(uint32_t player, uint32_t set, uint32_t clear);                        // 60
void CharCliAgentRemove(uint32_t agent);                                                          // 62
void CharCliNpcClassSet(uint32_t index, const uint32_t data[CHAR_DATA_WORDS], const wchar* name); // 86
void CharCliNpcClassSetComposites(uint32_t index, unsigned count, const uint32_t* ids);           // 87
void CharCliPlayerSetName(uint32_t player, const wchar* name);                                    // 88
void CharCliPlayerSet(uint32_t player, uint32_t agent, const uint32_t data[CHAR_DATA_WORDS],
                      const wchar* name);                                   // 89
void CharCliPlayerRemove(uint32_t player);                                  // 90: the names stay
void CharCliListedAgentAdd(uint32_t agent);                                 // 113
void CharCliAgentSetModelAdjust(uint32_t agent, uint32_t value);            // 154
void CharCliAgentSetName(uint32_t agent, const wchar* name);                // 155: a coded string
void CharCliAgentAdd(uint32_t agent, uint32_t teamToken, uint32_t classId); // 170
void CharCliAgentSetOverride(uint32_t agent, uint32_t classIndex);          // 174: 0 removes the override
void CharCliSetPlayerNameOverride(const wchar* name);                       // 175: a coded string
void CharCliPlayerSetGroup(uint32_t player, uint32_t value);                // 176
void CharCliPlayerSetGroupOwner(uint32_t player, uint32_t owner);           // 177: owner 0 is none
void CharCliSetPlayerTeamToken(uint32_t token);                             // 242
void CharCliPlayerSetValue(uint32_t player, uint32_t value);                // 244
void CharCliAgentPoolsSet(uint32_t agent, float fraction, float rate);      // 157: pool B
void CharCliAgentStatusSet(uint32_t agent, uint32_t status);                // 240
void CharCliAgentStatusChange(uint32_t agent, uint32_t status);             // 241: the view changes status
// 159 and 160 (source 0 for 159): the value codes 0 to 66.
void CharCliAgentEvent(uint32_t type, uint32_t agent, uint32_t source, uint32_t value);
// 162 and 163: the float value codes.
void CharCliAgentEventFloat(uint32_t type, uint32_t agent, uint32_t source, float x);
// 109 (properties 0 and 1), 110 (0 to 8) and 111 (one): count items for the properties from first on.
void CharCliAgentSetEquipment(uint32_t agent, unsigned first, unsigned count, const uint32_t* items);
