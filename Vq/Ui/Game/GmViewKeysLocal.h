// GmViewKeysLocal.h: what the view's key actions call in the modules around them beyond the view's own table
// (GmLocal.h), as one table that tests replace. The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// The agent view's target searches; each result (0 for none) becomes the manual target.
enum : unsigned {
    GM_TARGET_NEAREST = 0,
    GM_TARGET_NEXT = 1,
    GM_TARGET_PREVIOUS = 2,
    GM_TARGET_NEXT_IN_ORDER = 3,     // the second ordering
    GM_TARGET_PREVIOUS_IN_ORDER = 4,
};
// The character module's share of a hero's skill.
enum : unsigned {
    GM_HERO_SKILL_ANNOUNCE = 0,
    GM_HERO_SKILL_WITHDRAW = 1,
    GM_HERO_SKILL_USE = 2,
};
// One entry of the own party, in the order players, NPC members, owned members, other members.
struct GmPartyEntry {
    uint32_t kind;   // 0 a player, 1 an agent
    uint32_t player; // kind 0
    uint32_t agent;  // the entry's agent (a player's character; 0 when none)
};

struct GmViewKeysCalls {
    // The agent view.
    uint32_t (*avManual)(); // the manual target; 0 when none
    uint32_t (*avTarget)(unsigned search, uint32_t mask);
    bool (*avMatches)(uint32_t agent, uint32_t mask);
    bool (*avAutoTargeting)();
    void (*avSetNameMask)(uint32_t mask);
    // The camera.
    uint32_t (*camGetMode)(unsigned mode);
    void (*camSetLookBack)(bool on);
    void (*camSetCameraOnlyLook)(bool on);
    void (*camSetTargetAgent)(uint32_t agent);
    void (*camNoteHint)();
    // The free camera's and the game master's keys: registered for the view; a key down answers whether
    // it was taken.
    void (*camFreeRegisterKeys)(uint32_t view);
    bool (*camFreeKeyDown)(uint32_t key);
    void (*camFreeKeyUp)(uint32_t key);
    void (*gmRegisterKeys)(uint32_t view);
    bool (*gmKeyDown)(uint32_t view, uint32_t key, uint32_t modifiers);
    // The walking module's stop.
    void (*walkStop)();
    // The character module.
    void (*cancelAction)(); // cancels, then reports the position when it changed
    void (*dropBundle)();
    void (*useSkill)(uint32_t agent, unsigned slot);
    uint32_t (*skillInSlot)(uint32_t agent, unsigned slot); // 0 when empty
    bool (*heroSkillPending)(uint32_t agent, unsigned slot);
    void (*heroSkill)(unsigned what, uint32_t agent, unsigned slot, uint32_t target);
    uint32_t (*playerFlag11)();
    uint32_t (*playerAgent)(uint32_t player);
    const wchar* (*playerName)(uint32_t player); // null when unknown
    uint32_t (*petOf)(uint32_t owner);           // the pet agent whose owner is owner; 0 when none
    uint32_t (*heroAgent)(uint32_t hero);        // the activated hero's agent; 0 when none
    // The game-UI context: the hero (or henchman group 38) in an agent-commander slot; 0 when none.
    uint32_t (*commanderHero)(unsigned slot);
    // The party module: the own party's entry (false past the end or without a party).
    bool (*partyEntry)(unsigned index, GmPartyEntry* entry);
    uint32_t (*partyNamedAgent)(); // the agent the party module names for the own party; 0 when none
    // The chat module: the name of the last whisper's partner (null when none).
    const wchar* (*replyName)();
    // The mission module and the preferences.
    uint32_t (*missionType)();
    bool (*chapter5)();
    bool (*steamDeck)();
    bool (*gameMaster)();
    void (*prefSetFlag)(uint32_t pref, uint32_t value);
    // The key-down state of an OS key bound to key action 148.
    bool (*osKeyDown)(uint32_t osKey);
};
GmViewKeysCalls GmViewKeysDefaultCalls();
void GmViewKeysSetCallsForTest(const GmViewKeysCalls* calls); // null restores the real calls
const GmViewKeysCalls& GmViewKeysCallsGet();
