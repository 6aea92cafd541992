// GmSkLocal.h: what the skill tooltip, the skill bar and its slots, the skill monitor and the warm-up ask of
// the modules around them (the mission, the character module's skill bars and requests, preferences, the
// selection, the chat and the help guide), as one table that tests replace. The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

constexpr uint32_t GM_SK_MAP_OUTPOST = 0, GM_SK_MAP_GAME = 1;

struct GmSkCalls {
    uint32_t (*mapKind)();         // 0 outpost, 1 fighting area, 2 none
    uint32_t (*currentMission)();  // MISSIONS: none
    uint32_t (*controlledAgent)(); // 0 none
    bool (*isHero)(uint32_t agent);
    uint32_t (*prefFlag)(uint32_t pref);
    uint32_t (*prefValue)(uint32_t pref);
    // The skill bars (0 and 0 without a bar).
    void (*barSkill)(uint32_t agent, uint32_t hotkey, uint32_t* skill, uint32_t* copy);
    uint32_t (*barAdrenaline)(uint32_t agent, uint32_t hotkey);
    bool (*barDisabled)(uint32_t agent, uint32_t hotkey);
    bool (*barPending)(uint32_t agent, uint32_t hotkey);
    bool (*barActive)(uint32_t agent, uint32_t hotkey);
    uint32_t (*barRechargeRemaining)(uint32_t agent, uint32_t hotkey); // ms; 0x7FFFFFFF endless
    uint32_t (*skillCopies)(uint32_t skill);                           // copies the account owns; 0 none
    bool (*accountUnlocked)(uint32_t skill);
    bool (*sealedDeckHas)(uint32_t skill, uint32_t seed, uint32_t profession, bool elite);
    // Requests.
    void (*barSet)(uint32_t agent, uint32_t hotkey, uint32_t skill, uint32_t copy);
    void (*barMove)(uint32_t agent, uint32_t fromHotkey, uint32_t toHotkey);
    void (*useHotkey)(uint32_t agent, uint32_t hotkey); // the player's own bar
    void (*heroUse)(uint32_t agent, uint32_t hotkey, uint32_t target);
    void (*heroCancel)(uint32_t agent, uint32_t hotkey);
    void (*heroToggle)(uint32_t agent, uint32_t hotkey);
    void (*sendMsg35)(uint8_t kind, uint32_t agent);
    void (*sendMsg36)(uint32_t agent, uint32_t skill);
    bool (*keyAction148Held)();
    uint32_t (*selectTarget)(); // the manual target, else the automatic one; 0 none
    uint32_t (*selectManual)(); // 0 none
    void (*chatCoded)(uint32_t channel, const wchar* coded);
    void (*noteSkill)(uint32_t skill); // the help guide
};
GmSkCalls GmSkDefaultCalls();
// Replaces the table; null restores the real calls.
void GmSkSetCallsForTest(const GmSkCalls* calls);
const GmSkCalls& GmSkCallsGet();
