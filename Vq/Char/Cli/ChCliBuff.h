// ChCliBuff.h: the buff store: the lasting skill effects of each agent, both those it maintains as their
// source and those that lie on it, as the server reports them. The server's messages are its only writers;
// the effect windows read it through the enumerators and the UI messages every change broadcasts. The game
// thread.
#pragma once

#include <cstdint>

struct ChCliBuffStore;

// A buff the agent maintains on another agent.
struct CharBuffSource {
    uint32_t skill;
    uint32_t value; // the server's, passed to the windows
    uint32_t buffId;
    uint32_t targetAgent; // the agent the buff lies on
};

// A buff that lies on the agent.
struct CharBuffTarget {
    uint32_t skill;
    uint32_t value; // the server's, passed to the windows
    uint32_t buffId;
    uint32_t sourceAgent; // the agent that maintains the buff; 0 for a timed buff
    float duration;       // seconds; 0 for a maintained buff
    uint32_t startMs;     // TimeGetMs when the duration (re)started; 0 for a maintained buff
};

// UI messages of the store, each broadcast with a pointer to its record.
enum : unsigned {
    CHAR_UI_BUFF_TARGET_ADD = 0x10000055,    // CharUiBuffTarget
    CHAR_UI_BUFF_TARGET_EXTEND = 0x10000056, // CharUiBuffExtend
    CHAR_UI_BUFF_TARGET_REMOVE = 0x10000057, // uint32_t: the buff id
    CHAR_UI_BUFF_SOURCE_ADD = 0x10000062,    // CharUiBuffSource
    CHAR_UI_BUFF_SOURCE_REMOVE = 0x10000063, // CharUiBuffRemoved
};
struct CharUiBuffSource {
    uint32_t agent;
    const CharBuffSource* entry;
};
struct CharUiBuffTarget {
    uint32_t agent;
    const CharBuffTarget* entry;
};
struct CharUiBuffRemoved {
    uint32_t agent;
    uint32_t buffId;
};
struct CharUiBuffExtend {
    uint32_t value;
    uint32_t buffId;
    float duration;
};

// ---- Life (held by CharCliContext)

ChCliBuffStore* ChCliBuffCreate();
void ChCliBuffReset(ChCliBuffStore* store); // every agent's state freed
void ChCliBuffDestroy(ChCliBuffStore* store);

// ---- Receivers of the server's messages, on the current context's store
// Inconsistent input (a buff id already there or not there, an agent without state, an agent id the engine
// cannot hold, a duration that is no finite number of seconds, extending a maintained buff) is logged at
// Error and changes nothing.

// Message 63: agent maintains buffId on target.
void CharCliBuffSourceAdd(uint32_t target, uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId);
// Message 64.
void CharCliBuffSourceRemove(uint32_t agent, uint32_t buffId);
// Message 65: buffId, maintained by source, lies on agent.
void CharCliBuffTargetAdd(uint32_t agent, uint32_t source, uint32_t skill, uint32_t value, uint32_t buffId);
// Message 66: buffId lies on agent for duration seconds from now.
void CharCliBuffTargetAddTimed(uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId,
                               float duration);
// Message 67: a timed buff restarts with a new duration.
void CharCliBuffTargetExtendTimed(uint32_t agent, uint32_t value, uint32_t buffId, float duration);
// Message 68.
void CharCliBuffTargetRemove(uint32_t agent, uint32_t buffId);
// Message 248: the agent's state goes with both its lists (nothing when it has none).
void CharCliBuffRemoveAgent(uint32_t agent);

// ---- Queries
// The entry of the agent's list at *iterator (start it at 0), which then advances; null at the end or when
// the agent has no state. Entries stay valid until the store next changes.
const CharBuffSource* CharCliBuffEnumSources(uint32_t agent, unsigned* iterator);
const CharBuffTarget* CharCliBuffEnumTargets(uint32_t agent, unsigned* iterator);
