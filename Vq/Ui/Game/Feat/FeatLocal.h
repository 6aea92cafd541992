// FeatLocal.h: what the feat board asks of the modules around it, as one table that tests replace. The game
// thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"

#include <cstdint>

struct FeatCalls {
    // The mission module's feat lists: ask for (board, page) (answered by FEAT_UI_MSG_LIST, at once when its
    // copy is fresh); the entry at index, or null past the end.
    void (*request)(uint32_t board, uint32_t page);
    const MissionCliFeatEntry* (*entry)(uint32_t board, uint32_t page, unsigned index);
    // Whether the agent exists and its name (null when unknown).
    bool (*agentExists)(uint32_t agent);
    const wchar* (*agentName)(uint32_t agent);
    // The description text id of board (below FEAT_BOARDS); 0 when the table has none.
    uint32_t (*boardText)(uint32_t board);
    // The current mission's name text id; 0 when there is none.
    uint32_t (*missionNameText)();
};
FeatCalls FeatDefaultCalls();
// Replaces the table; null restores the real calls.
void FeatSetCallsForTest(const FeatCalls* calls);
const FeatCalls& FeatCallsGet();
