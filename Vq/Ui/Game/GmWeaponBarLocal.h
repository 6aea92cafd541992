// GmWeaponBarLocal.h: what the weapon bar and its slots ask of the item, character and preference modules,
// as one table that tests replace. The game thread.
#pragma once

#include "Engine/Gr/Gr.h"

#include <cstdint>

struct GmWeaponBarCalls {
    uint32_t (*activeSet)();                           // 0 without an inventory
    void (*weaponSet)(uint32_t set, uint32_t pair[2]); // primary, secondary; zeros without an inventory
    bool (*itemEquippable)(uint32_t item);             // false without details
    uint32_t (*itemEquipMask)(uint32_t item);          // 0 without details
    bool (*prefFlag)(uint32_t pref);
    void (*switchSet)(uint32_t set);                                       // game message 50
    void (*callSet)(uint32_t agent, uint32_t primary, uint32_t secondary); // game message 37
    uint32_t (*controlledAgent)();
    uint32_t (*agentBundle)(uint32_t agent);
    void (*dropBundle)();
    bool (*keyAction148Held)();
    bool (*gamepad)(); // the gamepad is the input device in use
    // A new reference on the item's icon (the caller closes it); null when none.
    HGrTexture (*itemTexture)(uint32_t item);
};
GmWeaponBarCalls GmWeaponBarDefaultCalls();
// Replaces the table; null restores the real calls.
void GmWeaponBarSetCallsForTest(const GmWeaponBarCalls* calls);
const GmWeaponBarCalls& GmWeaponBarCallsGet();
