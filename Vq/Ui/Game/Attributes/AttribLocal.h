// AttribLocal.h: what the attribute pieces ask of the modules around them, as one table that tests and the
// fuzz program replace. The game thread.
#pragma once

#include "Vq/Char/Cli/ChCliAttrib.h"

#include <cstdint>

struct AttribCalls {
    // The character module's attribute state: the record (null when the agent has none), the next record
    // of the agent's list from *iterator, the unspent points and the requests.
    const ChCliAttribRecord* (*record)(uint32_t agent, uint32_t attribute);
    const ChCliAttribRecord* (*enumerate)(uint32_t agent, unsigned* iterator);
    int32_t (*points)(uint32_t agent);
    void (*increase)(uint32_t agent, uint32_t attribute);
    void (*decrease)(uint32_t agent, uint32_t attribute);
    // A character statistic (stat < 15).
    uint32_t (*stat)(uint32_t stat);
    // The current map: its kind (0 outpost), PvP mode and the mission's flag word.
    uint32_t (*mapKind)();
    uint32_t (*pvpMode)();
    uint32_t (*missionFlags)();
    // The attribute's name and description text ids (attribute < CHAR_ATTRIBS).
    uint32_t (*nameText)(uint32_t attribute);
    uint32_t (*descText)(uint32_t attribute);
};
AttribCalls AttribDefaultCalls();
// Replaces the table; null restores the real calls.
void AttribSetCallsForTest(const AttribCalls* calls);
const AttribCalls& AttribCallsGet();
