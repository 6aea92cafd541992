// ScoreCalls.cpp: the score windows' table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/Score/ScoreLocal.h"

#include "Engine/Gr/GrTexture.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"

namespace {

void ScoreTint(HGrTexture texture, uint32_t colourId) {
    const ConstColorTint t = ConstColorGetTint(colourId);
    GrTextureAdjustColor(texture, t.brightness, t.contrast, t.hue, t.saturation, t.lightness);
}

// Why asked first: the chart may be opened before the character module runs (or after it ended); it then
// has no history to show.
uint32_t ScoreNextTeam(unsigned* index) {
    return CharCliGetContext() ? CharCliEnumScores(index) : 0;
}

void ScoreValues(uint32_t team, uint32_t type, TArray<uint32_t>* out) {
    if (CharCliGetContext()) CharCliScoreGet(team, type, out);
}

const ScoreCalls* s_scoreTest;

} // namespace

ScoreCalls ScoreDefaultCalls() {
    ScoreCalls calls = {};
    calls.boxTimer = MissionCliGetScoreTime;
    calls.tint = ScoreTint;
    calls.nextTeam = ScoreNextTeam;
    calls.values = ScoreValues;
    calls.teamArgb = ConstColorGetArgb;
    calls.colourLight = ConstColorGetArgbLight;
    return calls;
}

void ScoreSetCallsForTest(const ScoreCalls* calls) {
    s_scoreTest = calls;
}

const ScoreCalls& ScoreCallsGet() {
    static const ScoreCalls s_real = ScoreDefaultCalls();
    return s_scoreTest ? *s_scoreTest : s_real;
}
