// GmSkHelpersLocal.h: what the skill helpers ask of the modules around them (preferences, the mission, the
// controlled character and its titles, the selections, the skill bar, the sealed deck), as one table that
// tests replace. The game thread.
#pragma once

#include <cstdint>

struct GmSkHelpersCalls {
    uint32_t (*prefFlag)(uint32_t pref);
    uint32_t (*prefValue)(uint32_t pref);
    uint32_t (*currentMission)(); // MISSIONS: none
    uint32_t (*isChapter5Mission)();
    uint32_t (*isPvpMode)();
    uint32_t (*playerFlag11)();
    uint32_t (*chapterMaskPvp)();
    uint32_t (*chapterMaskPvm)();
    uint32_t (*controlledAgent)(); // 0 none
    uint32_t (*primaryProfession)(uint32_t agent);
    bool (*isHero)(uint32_t agent);
    int32_t (*attributeValue)(uint32_t agent, uint32_t attribute); // 0 when the agent has none
    uint32_t (*titleNext)(unsigned* cursor);                       // 0xFFFFFFFF at the end
    // The record's current tier and lowest displayable tier; false without a record.
    bool (*titleRecord)(uint32_t title, uint32_t* tier, uint32_t* lowestTier);
    bool (*titleTier)(uint32_t tier, uint32_t* flags, uint32_t* rank); // false for a tier not known
    bool (*sealedDeckHas)(unsigned skill, uint32_t seed, unsigned profession, bool elite);
    uint32_t (*skillBarSkill)(uint32_t agent, unsigned hotkey); // 0 none
    bool (*keyAction148Held)();
    uint32_t (*selectManual)();
    uint32_t (*selectAuto)();
    bool (*validate)(uint32_t agent); // the agent has a view
    bool (*autoIsActive)();
    void (*setManual)(uint32_t agent);
    bool (*canTarget)(uint32_t targetKind, uint32_t agent);
    void (*skillUse)(uint32_t agent, unsigned hotkey, uint32_t target, bool queue);
};
GmSkHelpersCalls GmSkHelpersDefaultCalls();
// Replaces the table; null restores the real calls.
void GmSkHelpersSetCallsForTest(const GmSkHelpersCalls* calls);
const GmSkHelpersCalls& GmSkHelpersCallsGet();
