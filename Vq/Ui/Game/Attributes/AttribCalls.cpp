// AttribCalls.cpp: the attribute pieces' table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/Attributes/AttribLocal.h"

#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Mission/Cli/MissionCli.h"

namespace {

const AttribCalls* s_attribTest;

} // namespace

AttribCalls AttribDefaultCalls() {
    AttribCalls calls = {};
    calls.record = CharCliAttribGetRecord;
    calls.enumerate = CharCliAttribEnum;
    calls.points = CharCliAttribGetPoints;
    calls.increase = CharCliAttribIncrease;
    calls.decrease = CharCliAttribDecrease;
    calls.stat = CharCliGetStat;
    calls.mapKind = MissionCliGetMap;
    calls.pvpMode = MissionCliIsPvpMode;
    calls.missionFlags = MissionCliGetMissionFlags;
    calls.nameText = [](uint32_t attribute) { return (uint32_t)ConstAttribGetNameText(attribute); };
    calls.descText = [](uint32_t attribute) { return (uint32_t)ConstAttribGetDescText(attribute); };
    return calls;
}

void AttribSetCallsForTest(const AttribCalls* calls) {
    s_attribTest = calls;
}

const AttribCalls& AttribCallsGet() {
    static const AttribCalls s_real = AttribDefaultCalls();
    return s_attribTest ? *s_attribTest : s_real;
}
