// GmAgentDollLocal.h: what the agent doll and the agent name control ask of the character, item, guild,
// mission, gadget and agent-view modules, as one table that tests replace. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Ui/Game/GmDoll.h"

#include <cstdint>

struct GmAgentDollCalls {
    FrameProc dollProc; // the doll child's class (the doll control)
    // The character module.
    uint32_t (*controlled)();             // the controlled character's agent; 0 for none
    uint32_t (*controlledAppearance)();   // the first word of the controlled player's appearance summary
    uint32_t (*charRecord)(uint32_t agent); // 0 without a character record
    uint32_t (*slotValue)(uint32_t agent, unsigned slot); // slots 0..4
    uint32_t (*slotExtra)(uint32_t agent, unsigned slot);
    // A new composite of the agent's figure (closed by the caller); null when there is none. hero: the hero's
    // id when the agent is a hero, else 0.
    HComposite (*heroModel)(uint32_t agent, uint32_t* hero);
    HComposite (*petModel)(uint32_t agent);
    HComposite (*viewModel)(uint32_t agent);
    void (*closeComposite)(HComposite composite);
    bool (*isHero)(uint32_t agent);
    const wchar* (*agentName)(uint32_t agent);   // coded; null when none
    uint32_t (*playerAgent)(uint32_t player);
    uint32_t (*agentPlayer)(uint32_t agent);        // 0 for an agent that is no player
    const wchar* (*playerRawName)(uint32_t player); // the name as the player wrote it; null when unknown
    uint32_t (*displayFlags)();                      // the equipment display word
    // Items.
    uint32_t (*inventory)(uint32_t agent); // 0 without one
    uint32_t (*equipped)(uint32_t inventory, uint32_t slot, uint32_t* out);
    uint32_t (*equippable)(uint32_t item);
    uint32_t (*equipMask)(uint32_t item);
    uint32_t (*goldWithdrawable)();
    // Guild and mission.
    const GmDollDyeRecord* (*ownGuildCape)(); // null without a guild or cape
    uint32_t (*mapKind)();                    // MISSION_MAP_*
    uint32_t (*missionFlags)();
    // The agent view and what the name control names.
    uint32_t (*viewType)(uint32_t agent);
    void (*professions)(uint32_t agent, uint32_t* primary, uint32_t* secondary);
    int32_t (*number)(uint32_t agent);
    const wchar* (*gadgetName)(uint32_t agent);
    const wchar* (*itemName)(uint32_t item);
};
GmAgentDollCalls GmAgentDollDefaultCalls();
// Replaces the table; null restores the real calls.
void GmAgentDollSetCallsForTest(const GmAgentDollCalls* calls);
const GmAgentDollCalls& GmAgentDollCallsGet();
