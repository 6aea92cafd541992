// GmEffectCalls.cpp: the real calls behind the effects strip's and the bundle button's table.
#include "Vq/Ui/Game/GmEffectLocal.h"

#include "Base/Rtl/Time.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Game/GmHelpGuide.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmTipSkill.h"
#include "Vq/Ui/Game/GmViewKeys.h"

namespace {

constexpr uint32_t GM_EFFECT_MISSION_TYPE_A = 5, GM_EFFECT_MISSION_TYPE_B = 6;
constexpr uint32_t GM_EFFECT_COMPLETION_ALL = 3;

uint32_t GmEffectCallSkillType(uint32_t skill) {
    // Why: a skill id from the server past the table has no type; the strip logs it as unsortable.
    return skill < SKILLS ? ConstSkillGetData(skill)->type : 0;
}

uint32_t GmEffectCallSkillName(uint32_t skill) {
    return skill < SKILLS ? ConstSkillGetData(skill)->nameText : 0;
}

// Only missions of types 5 and 6 can be completed; medal missions by the character's completion bits. The
// rule of world 0 needs the character's location tags, which the character module does not keep yet: such a
// mission reads as not complete.
void GmEffectCallMissionCompletion(bool* canComplete, bool* usesMedals, bool* complete) {
    if (!canComplete) ASSERT_TEXT("missionCanBeCompleted");
    if (!usesMedals) ASSERT_TEXT("missionUsesMedals");
    if (!complete) ASSERT_TEXT("missionIsComplete");
    *canComplete = false, *usesMedals = false, *complete = false;
    const uint32_t mission = MissionCliGetMission();
    if (mission >= MISSIONS) return;
    const ConstMissionClientData& data = ConstMissionGetClientData(mission);
    if (data.type != GM_EFFECT_MISSION_TYPE_A && data.type != GM_EFFECT_MISSION_TYPE_B) return;
    *canComplete = true;
    if (data.world == 2 || data.world == 4 || data.world == 5 || data.world == 6) {
        *usesMedals = true;
        *complete = CharCliMissionGetCompletion(mission) == GM_EFFECT_COMPLETION_ALL;
    }
}

// The skill tooltip at the shown level (the description at a given level).
void GmEffectCallSkillTooltip(uint32_t frameId, uint32_t skill, int32_t level) {
    if (!skill) {
        FrameClearTooltip(frameId);
        return;
    }
    const TipSkillMsgCreate create = {skill, 0, TipSkillMsgCreate::POWER_GIVEN, 0, (uint32_t)level};
    FrameSetTooltip(frameId, 0, GmTipSkillProc, (uintptr_t)&create, sizeof(create));
}

} // namespace

GmEffectCalls GmEffectDefaultCalls() {
    GmEffectCalls calls = {};
    calls.buffSourceNext = CharCliBuffEnumSources;
    calls.buffTargetNext = CharCliBuffEnumTargets;
    calls.agentCount = CharCliGetKeyedValue;
    calls.agentMorale = CharCliMoraleGet;
    calls.controlledAgent = [] { return GmCallsGet().controlledAgent(); };
    calls.agentName = CharCliAgentGetName;
    calls.sendMsg33 = CharCliEffectCommandA;
    calls.sendMsg34 = CharCliEffectCommandB;
    calls.sendMsg35 = [](uint8_t kind, uint32_t agent) { GmCallsGet().sendMsg35(kind, agent); };
    calls.sendMsg41 = CharCliEffectDrop;
    calls.agentBundle = [](uint32_t agent) { return GmCallsGet().agentBundle(agent); };
    calls.dropBundle = CharCliDropBundle;
    calls.counterProgress = CharCliGetEffectValueA;
    calls.counterRemainder = CharCliGetEffectValueB;
    calls.missionFlags = [] { return GmCallsGet().missionFlags(); };
    calls.missionCompletion = GmEffectCallMissionCompletion;
    calls.avValidate = [](uint32_t agent) { return GmCallsGet().avValidate(agent); };
    calls.avGetType = [](uint32_t agent) { return GmCallsGet().avGetType(agent); };
    calls.selectSetManual = [](uint32_t agent) { GmCallsGet().avSelectSetManual(agent); };
    calls.skillType = GmEffectCallSkillType;
    calls.skillNameText = GmEffectCallSkillName;
    calls.prefFlag = [](uint32_t pref) { return GmCallsGet().prefFlag(pref); };
    calls.keyAction148Held = [] { return GmCallsGet().keyAction148Held(); };
    calls.nowMs = TimeGetMs;
    calls.helpGuideNoteSkill = [](uint32_t skill) { GmHelpGuideAddSkill(skill); };
    calls.setSkillTooltip = GmEffectCallSkillTooltip;
    return calls;
}
