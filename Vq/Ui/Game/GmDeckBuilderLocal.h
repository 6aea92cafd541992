// GmDeckBuilderLocal.h: what the deck builder's skills pane asks of the modules around it (the agents and
// their professions, the character's skill inventory, the heroes' own skills, the unlocked skills, the bar,
// the mission, the sealed deck, the preferences, the chat and the per-user selections), as one table that
// tests, the fuzz program and the benchmark replace. The game thread.
#pragma once

#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>
#include <vector>

struct GmDeckCalls {
    FrameProc skillListProc;                   // GmCtlSkListProc
    FrameProc skillBarProc;                    // GmSkillBarProc
    FrameProc skillImageProc;                  // Controls::SkillImage::Proc
    FrameProc rosterProc;                      // GmPosseRosterProc (the window's roster)
    FrameProc templatesProc;                   // TemplatesStorageMenuProc
    FrameProc dividerProc;                     // UiCtlDividerProc
    FrameProc skillTipProc;                    // GmTipSkillProc (the mobile HUD's tooltip child)
    uint32_t (*controlledAgent)();             // 0 none
    const wchar* (*agentName)(uint32_t agent); // coded; null when unknown
    void (*professions)(uint32_t agent, uint32_t* primary, uint32_t* secondary);
    // A hero agent: true, with its record's own skills in *skills (false in *found without its record).
    bool (*heroSkills)(uint32_t agent, bool* found, std::vector<uint32_t>* skills);
    // The hero's place in the hero list (0 the first), or -1 for an agent that is no hero of it.
    int (*heroIndex)(uint32_t agent);
    // The next skill of the character's inventory from *iterator (start 0) with its copies; false at the end.
    bool (*inventoryNext)(unsigned* iterator, uint32_t* skill, uint32_t* copies);
    const TBitArray* (*characterUnlocked)(); // the character's own unlocked set; null when none arrived
    const TBitArray* (*accountUnlocked)();   // the account's; null when none arrived
    uint32_t (*playerFlags)();               // the local player's flag word
    uint32_t (*barSkill)(uint32_t agent, uint32_t slot); // 0 empty
    uint32_t (*mapKind)();                               // 0 outpost
    uint32_t (*chapter5)();                              // nonzero in chapter-5 missions
    uint32_t (*missionFlags)();
    uint32_t (*missionType)();
    bool (*sealedMission)(); // the current mission deals a sealed deck
    // Appends the sealed deck of seed (count skills, weights c[5]) for every profession.
    void (*sealedDeal)(uint32_t seed, uint32_t count, const uint32_t c[5], std::vector<uint32_t>* out);
    uint32_t (*prefFlag)(uint32_t pref);
    void (*prefSetFlag)(uint32_t pref, uint32_t value);
    uint32_t (*prefValue)(uint32_t pref);
    void (*chatCoded)(uint32_t type, const wchar* codedText);
    uint32_t* (*selectionSlots)(); // GM_CONTEXT_DECK_WORDS words; null without a game context
    void (*setSecondary)(uint32_t agent, uint32_t profession); // game message 65
};
GmDeckCalls GmDeckDefaultCalls();
// Replaces the table; null restores the real calls.
void GmDeckSetCallsForTest(const GmDeckCalls* calls);
const GmDeckCalls& GmDeckCallsGet();
