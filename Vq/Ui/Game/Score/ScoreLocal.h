// ScoreLocal.h: what the score windows ask of the modules around them, as one table that tests replace. The
// game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

struct ScoreCalls {
    // The countdown of score box boxId in milliseconds (0 when the box is not timed).
    uint32_t (*boxTimer)(uint32_t boxId);
    // Adjusts texture with the tint record of colour id colourId (1 or more).
    void (*tint)(HGrTexture texture, uint32_t colourId);
    // The next team with score data from *index (start at 0; *index moves past it); 0 when none is left.
    uint32_t (*nextTeam)(unsigned* index);
    // Appends the values of score type type (< 3) of every time slice of team to out.
    void (*values)(uint32_t team, uint32_t type, TArray<uint32_t>* out);
    // The ARGB colour of a team, and the light variant of colour id colourId (1 or more).
    uint32_t (*teamArgb)(uint32_t team);
    uint32_t (*colourLight)(uint32_t colourId);
};
ScoreCalls ScoreDefaultCalls();
// Replaces the table; null restores the real calls.
void ScoreSetCallsForTest(const ScoreCalls* calls);
const ScoreCalls& ScoreCallsGet();
