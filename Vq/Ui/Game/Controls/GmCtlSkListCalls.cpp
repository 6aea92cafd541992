// GmCtlSkListCalls.cpp: the skill list's table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/Controls/GmCtlSkListLocal.h"

#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"

namespace {

// Binds the skill list's table of outside calls to the character, mission and preference modules,
// with small adapters where a module's own function has another shape. The list reaches the table
// through the getter, and a test can replace it whole.
uint32_t SkListCallsHeroIndexOf(uint32_t agent) {
    const CharCliHeroActive* hero = CharCliHeroGetByAgent(agent);
    return hero ? hero->hero : GM_CTL_SKILL_LIST_NO_HERO;
}

bool SkListCallsAttributePresent(uint32_t agent, uint32_t attribute) {
    return CharCliAttribGetRecord(agent, attribute) != nullptr;
}

// The cursor is the caller's and goes straight to the enumeration; agent 0 marks the end.
uint32_t SkListCallsHeroAgentNext(unsigned* cursor) {
    const CharCliHeroActive* hero = CharCliHeroEnumActivated(cursor);
    return hero ? hero->agent : 0;
}

bool SkListCallsMissionIsSealedDeck() {
    return ConstMissionIsSealedDeck(MissionCliGetMission());
}

// Filled by a function call at start-up, so static initialisers in other files must not count on
// it.
GmCtlSkListLocalCalls s_skListCalls = GmCtlSkListDefaultCalls();

} // namespace

GmCtlSkListLocalCalls GmCtlSkListDefaultCalls() {
    GmCtlSkListLocalCalls calls = {};
    calls.primaryProfession = CharCliAgentGetPrimaryProfession;
    calls.secondaryProfession = CharCliAgentGetSecondaryProfession;
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.heroIndexOf = SkListCallsHeroIndexOf;
    calls.attributePresent = SkListCallsAttributePresent;
    calls.heroAgentNext = SkListCallsHeroAgentNext;
    calls.localPlayerId = MissionCliGetPlayerId;
    calls.prefValue = PrGetValue;
    calls.prefFlag = PrGetFlag;
    calls.prefSetValue = PrSetValue;
    calls.missionIsSealedDeck = SkListCallsMissionIsSealedDeck;
    return calls;
}

void GmCtlSkListSetCallsForTest(const GmCtlSkListLocalCalls* calls) {
    // The table is copied, so the caller's may go afterwards; null puts the real modules back.
    s_skListCalls = calls ? *calls : GmCtlSkListDefaultCalls();
}

const GmCtlSkListLocalCalls& GmCtlSkListCallsGet() {
    return s_skListCalls;
}
