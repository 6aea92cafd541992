// GmCtlSkListLocal.h: what the skill list, its sort methods and the skill list context ask of the modules
// around them (the character's professions, attributes and heroes, the local player, preferences, the
// mission), as one table that tests replace. The game thread.
#pragma once

#include <cstdint>

constexpr uint32_t GM_CTL_SKILL_LIST_NO_HERO = 0xFFFFFFFF;

struct GmCtlSkListLocalCalls {
    uint32_t (*primaryProfession)(uint32_t agent);
    uint32_t (*secondaryProfession)(uint32_t agent);
    uint32_t (*controlledAgent)();                     // 0 none
    uint32_t (*heroIndexOf)(uint32_t agent);           // GM_CTL_SKILL_LIST_NO_HERO for no hero
    bool (*attributePresent)(uint32_t agent, uint32_t attribute); // the agent has the attribute
    uint32_t (*heroAgentNext)(unsigned* cursor);       // the agents of the heroes; 0 at the end
    uint32_t (*localPlayerId)();
    uint32_t (*prefValue)(uint32_t pref);
    uint32_t (*prefFlag)(uint32_t pref);
    void (*prefSetValue)(uint32_t pref, uint32_t value);
    bool (*missionIsSealedDeck)();
};
GmCtlSkListLocalCalls GmCtlSkListDefaultCalls();
// Replaces the table; null restores the real calls.
void GmCtlSkListSetCallsForTest(const GmCtlSkListLocalCalls* calls);
const GmCtlSkListLocalCalls& GmCtlSkListCallsGet();
