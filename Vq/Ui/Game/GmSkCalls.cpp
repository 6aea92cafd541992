// GmSkCalls.cpp: the skill bar's, tooltip's and monitor's table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/GmSkLocal.h"

#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Const/ConstSealed.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"
#include "Vq/Ui/Game/GmHelpGuide.h"
#include "Vq/Ui/Game/GmViewKeys.h"

namespace {

bool SkTabIsHero(uint32_t agent) {
    return CharCliHeroGetByAgent(agent) != nullptr;
}

bool SkTabUnlocked(uint32_t skill) {
    return CharCliSkillTestUnlock(skill) != 0;
}

bool SkTabSealedDeckHas(uint32_t skill, uint32_t seed, uint32_t profession, bool elite) {
    return ConstSealedDeckContains(skill, seed, profession, elite);
}

void SkTabUseHotkey(uint32_t agent, uint32_t hotkey) {
    GmSkillUseHotkey(agent, hotkey);
}

void SkTabNoteSkill(uint32_t skill) {
    GmHelpGuideAddSkill(skill);
}

GmSkCalls s_skCalls = GmSkDefaultCalls();

} // namespace

GmSkCalls GmSkDefaultCalls() {
    GmSkCalls calls = {};
    calls.mapKind = MissionCliGetMap;
    calls.currentMission = MissionCliGetMission;
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.isHero = SkTabIsHero;
    calls.prefFlag = PrGetFlag;
    calls.prefValue = PrGetValue;
    calls.barSkill = CharCliSkillBarGetSkill;
    calls.barAdrenaline = CharCliSkillBarGetAdrenaline;
    calls.barDisabled = CharCliSkillBarIsDisabled;
    calls.barPending = CharCliSkillBarIsPending;
    calls.barActive = CharCliSkillBarIsActive;
    calls.barRechargeRemaining = CharCliSkillGetRechargeRemaining;
    calls.skillCopies = CharCliSkillGetCopies;
    calls.accountUnlocked = SkTabUnlocked;
    calls.sealedDeckHas = SkTabSealedDeckHas;
    calls.barSet = CharCliSkillBarSet;
    calls.barMove = CharCliSkillBarSwap;
    calls.useHotkey = SkTabUseHotkey;
    calls.heroUse = CharCliSkillBarUse;
    calls.heroCancel = CharCliSkillBarCancel;
    // The hero's switch of a skill is the hot-key request with the hero's agent: of the slot's requests it
    // is the one that names a hot key without a skill or a target.
    calls.heroToggle = CharCliUseSkillHotKey;
    calls.sendMsg35 = CharCliSendMsg35;
    calls.sendMsg36 = CharCliSkillMonitorCommand;
    calls.keyAction148Held = GmIsKeyAction148Held;
    calls.selectTarget = AvSelectGetTarget;
    calls.selectManual = AvSelectGetManual;
    calls.chatCoded = CommCliDisplayCodedText;
    calls.noteSkill = SkTabNoteSkill;
    return calls;
}

void GmSkSetCallsForTest(const GmSkCalls* calls) {
    s_skCalls = calls ? *calls : GmSkDefaultCalls();
}

const GmSkCalls& GmSkCallsGet() {
    return s_skCalls;
}
