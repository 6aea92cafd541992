// GmCtlSkImageLocal.h: what the skill image asks of the modules around it (agents, the controlled
// character, the mission's observer state, inventories and equipped items, skill icon files), as one table
// that tests replace. The game thread.
#pragma once

#include <cstdint>

struct GmCtlSkImageCalls {
    uint32_t (*controlledAgent)();          // the controlled character's agent, 0 none
    uint32_t (*target)();                   // the current target, 0 none
    uint32_t (*allegiance)(uint32_t agent); // 7 without a character view
    uint32_t (*comboState)(uint32_t agent);
    uint32_t (*charFlags)(uint32_t agent);
    uint32_t (*isObserver)();
    uint32_t (*agentInventory)(uint32_t agent);                  // 0 none
    uint32_t (*equippedType)(uint32_t inventory, uint32_t slot); // the item type there; 0 with no item
    uint32_t (*iconFile)(unsigned skill);      // the skill's icon file (HD where allowed); 0 none
    uint32_t (*deviceMetric)(unsigned metric); // of the game's device; 0 without one
};
GmCtlSkImageCalls GmCtlSkImageDefaultCalls();
// Replaces the table; null restores the real calls.
void GmCtlSkImageSetCallsForTest(const GmCtlSkImageCalls* calls);
const GmCtlSkImageCalls& GmCtlSkImageCallsGet();
