// ChCliAttrib.h: the attributes of the characters, with the local prediction of the player's raises and
// lowerings. Every agent whose attributes the server reports (the controlled character, the heroes) has a
// state from the server's create until its removal: each attribute's rank and value with the cost of its
// ranks, the points available, and the changes made here that the server has not answered yet. A raise or
// lowering shows at once and is sent under a sequence number; the server's answer takes the prediction back
// and its value messages carry the truth. The game thread.
#pragma once

#include <cstdint>

struct ChCliAttribState;

constexpr unsigned CHAR_ATTRIBS = 51; // attributes 0 to 50

// UI messages of the attribute state.
constexpr unsigned CHAR_UI_ATTRIB_REMOVED = 0x1000002d; // CharUiAttribId: left the agent's attribute list
constexpr unsigned CHAR_UI_ATTRIB_POINTS = 0x1000002e;  // CharUiAttribValue: the points available
constexpr unsigned CHAR_UI_ATTRIB_TOTAL = 0x1000002f;   // CharUiAttribValue: the point total
constexpr unsigned CHAR_UI_ATTRIB_RECORD = 0x10000030;  // CharUiAttribRecord: an attribute changed

struct ChCliAttribRecord {
    int32_t attribId;
    int32_t baseValue;    // the rank bought with points
    int32_t value;        // the rank with bonuses
    int32_t rankCost;     // the points paid for the current rank
    int32_t nextRankCost; // the points the next rank costs; -1 when the agent cannot raise it
};

struct CharUiAttribId {
    uint32_t agent;
    uint32_t attribute;
};
struct CharUiAttribValue {
    uint32_t agent;
    int32_t value;
};
struct CharUiAttribRecord {
    uint32_t agent;
    ChCliAttribRecord record;
};

ChCliAttribState* ChCliAttribCreate();
void ChCliAttribReset(ChCliAttribState* state); // every agent's state dropped
void ChCliAttribDestroy(ChCliAttribState* state);

// ---- The server's messages. Data the state cannot take is logged at Error and dropped, the state unchanged.

// 54: the oldest pending change, which must carry sequence, is taken back and its sequence freed.
void ChCliAttribOnAnswer(ChCliAttribState* state, uint32_t agent, uint32_t sequence);
// 55: a state for an agent that has none, every attribute at 0.
void ChCliAttribOnCreate(ChCliAttribState* state, uint32_t agent, uint32_t points, uint32_t total);
// 56: the points available, the pending changes' points applied again.
void ChCliAttribOnSetPoints(ChCliAttribState* state, uint32_t agent, uint32_t points);
// 57: the point total the attribute windows show.
void ChCliAttribOnSetTotal(ChCliAttribState* state, uint32_t agent, uint32_t total);
// 58: count / 3 attributes as three sublists (ids, ranks, values) replace every attribute and drop every
// pending change; count <= 48.
void ChCliAttribOnSetAll(ChCliAttribState* state, uint32_t agent, unsigned count, const uint32_t* values);
// 59: one attribute's rank and value, the pending changes of that attribute applied again.
void ChCliAttribOnSetOne(ChCliAttribState* state, uint32_t agent, uint32_t attribute, uint32_t rank,
                         uint32_t value);
// The agent's professions changed (183, in the profession table of ChCliMorale.h; 0 or 11 and above: none):
// its costs and attribute list follow them when it has a state.
void ChCliAttribOnProfessions(ChCliAttribState* state, uint32_t agent);
// 248: the agent's state dropped.
void ChCliAttribRemove(ChCliAttribState* state, uint32_t agent);

// ---- The player's requests (attribute < CHAR_ATTRIBS or it asserts). Nothing for an agent without a state.

// A raise when the next rank is for sale and affordable: applied at once, then message 15.
void ChCliAttribIncrease(ChCliAttribState* state, uint32_t agent, uint32_t attribute);
// A lowering when the rank is above 0: applied at once, then message 14.
void ChCliAttribDecrease(ChCliAttribState* state, uint32_t agent, uint32_t attribute);
// Message 16 with the two lists (count <= 16); the state changes when the server answers. The agent must
// have a state.
void ChCliAttribSetAll(ChCliAttribState* state, uint32_t agent, unsigned count, const uint32_t* attributes,
                       const uint32_t* values);

// ---- Queries

// The attribute's record; null when the agent has no state.
const ChCliAttribRecord* ChCliAttribGetRecord(const ChCliAttribState* state, uint32_t agent,
                                              uint32_t attribute);
// The record of the next attribute of the agent's list, ascending; *iterator starts at 0. Null at the end.
const ChCliAttribRecord* ChCliAttribEnum(const ChCliAttribState* state, uint32_t agent, unsigned* iterator);
// The points available and the point total; 0 when the agent has no state.
int32_t ChCliAttribGetPoints(const ChCliAttribState* state, uint32_t agent);
int32_t ChCliAttribGetTotal(const ChCliAttribState* state, uint32_t agent);
