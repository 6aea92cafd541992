// GmViewKeysCalls.cpp: the key actions' table of outside calls, bound to the real modules; the calls whose
// modules are not built yet (the hero skills' announcement and pending state, the party's named agent) report
// to the stand-in log and change nothing.
#include "Vq/Ui/Game/GmViewKeysLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/StandIn.h"
#include "Engine/Frame/Frame.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Chat/ChatEdit.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmCamFree.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/Ui/Game/GmStartMenuBase.h"
#include "Vq/Ui/Game/GmViewGameMaster.h"
#include "Vq/Ui/Game/GmWalk.h"

namespace {

uint32_t GmKeysCallTarget(unsigned search, uint32_t mask) {
    switch (search) {
    case GM_TARGET_NEAREST: return AvTargetNearest(mask);
    case GM_TARGET_NEXT: return AvTargetNext(mask);
    case GM_TARGET_PREVIOUS: return AvTargetPrevious(mask);
    case GM_TARGET_NEXT_IN_ORDER: return AvTargetRight(mask);
    case GM_TARGET_PREVIOUS_IN_ORDER: return AvTargetLeft(mask);
    default: return 0;
    }
}

void GmKeysCallCancelAction() {
    CharCliCancelAction();
    CharCliReportPosition();
}

uint32_t GmKeysCallSkillInSlot(uint32_t agent, unsigned slot) {
    uint32_t skill = 0, copy = 0;
    CharCliSkillBarGetSkill(agent, slot, &skill, &copy);
    return skill;
}

// The announcement is the hot-key request with the hero's agent, the one the skill slots send to switch a
// hero's skill under the same held key: of the view's hero requests it is the one that names a hot key
// without a skill or a target.
void GmKeysCallHeroSkill(unsigned what, uint32_t agent, unsigned slot, uint32_t target) {
    switch (what) {
    case GM_HERO_SKILL_USE: CharCliSkillUse(agent, slot, target); break;
    case GM_HERO_SKILL_WITHDRAW: CharCliSkillCancel(agent, slot); break;
    case GM_HERO_SKILL_ANNOUNCE:
        CharCliUseSkillHotKey(agent, slot);
        break;
    default:
        ASSERT_NO_CASE(what);
        break;
    }
}

uint32_t GmKeysCallPetOf(uint32_t owner) {
    unsigned index = 0;
    CharCliPetRecord pet;
    while (CharCliPetEnum(&index, &pet))
        if (pet.owner == owner) return pet.agent;
    return 0;
}

uint32_t GmKeysCallHeroAgent(uint32_t hero) {
    unsigned index = 0;
    while (const CharCliHeroActive* active = CharCliHeroEnumActive(&index))
        if (active->hero == hero) return active->agent;
    return 0;
}

uint32_t GmKeysCallCommanderHero(unsigned slot) {
    return slot < DLG_AGENT_COMMANDERS ? GmContextGet()->commanderSlots[slot] : 0;
}

// The own party's entries in order: players, NPC members, owned members, other members.
bool GmKeysCallPartyEntry(unsigned index, GmPartyEntry* entry) {
    const uint32_t party = PartyCliGetOwnPartyId();
    if (!party) return false;
    const unsigned players = PartyCliGetPlayerCount(party);
    if (index < players) {
        const PartyPlayer* player = PartyCliGetPlayer(party, index);
        if (!player) return false;
        *entry = {0, player->playerId, CharCliPlayerGetAgent(player->playerId)};
        return true;
    }
    index -= players;
    const unsigned npcs = PartyCliGetNpcMemberCount(party);
    if (index < npcs) {
        const PartyNpcMember* npc = PartyCliGetNpcMember(party, index);
        if (!npc) return false;
        *entry = {1, 0, npc->agentId};
        return true;
    }
    index -= npcs;
    const unsigned owned = PartyCliGetOwnedMemberCount(party);
    if (index < owned) {
        const PartyOwnedMember* member = PartyCliGetOwnedMember(party, index);
        if (!member) return false;
        *entry = {1, 0, member->agentId};
        return true;
    }
    index -= owned;
    const uint32_t* minion = PartyCliGetMinion(party, index);
    if (!minion) return false;
    *entry = {1, 0, *minion};
    return true;
}

bool GmKeysCallOsKeyDown(uint32_t osKey) {
    return FrameIsOsKeyDown(osKey) != 0;
}

// Why function-local: the table is built on first use, never in the order of static initialisation.
GmViewKeysCalls& GmKeysCallsStore() {
    static GmViewKeysCalls calls = GmViewKeysDefaultCalls();
    return calls;
}

} // namespace

GmViewKeysCalls GmViewKeysDefaultCalls() {
    GmViewKeysCalls calls = {};
    calls.avManual = AvSelectGetManual;
    calls.avTarget = GmKeysCallTarget;
    calls.avMatches = AvAgentMatches;
    calls.avAutoTargeting = AvAutoTargetEnabled;
    calls.avSetNameMask = AvSetNameTagMask;
    calls.camGetMode = GmCamGetMode;
    calls.camSetLookBack = GmCamSetLookBack;
    calls.camSetCameraOnlyLook = GmCamSetCameraOnlyLook;
    calls.camSetTargetAgent = GmCamSetTargetAgent;
    calls.camNoteHint = GmCamNoteHint;
    calls.camFreeRegisterKeys = GmCamRegisterKeys;
    calls.camFreeKeyDown = [](uint32_t key) {
        bool handled = false;
        GmCamKeyDown(key, &handled);
        return handled;
    };
    calls.camFreeKeyUp = [](uint32_t key) {
        bool handled = false;
        GmCamKeyUp(key, &handled);
    };
    calls.gmRegisterKeys = GmViewRegisterGameMasterKeys;
    calls.gmKeyDown = GmViewGameMasterKey;
    calls.walkStop = GmWalkYield;
    calls.cancelAction = GmKeysCallCancelAction;
    calls.dropBundle = CharCliDropBundle;
    // The player's skill keys choose the target as a click on the bar does.
    calls.useSkill = GmSkillUseHotkey;
    calls.skillInSlot = GmKeysCallSkillInSlot;
    calls.heroSkillPending = CharCliSkillBarIsPending;
    calls.heroSkill = GmKeysCallHeroSkill;
    calls.playerFlag11 = CharCliPlayerTestFlag11;
    calls.playerAgent = CharCliPlayerGetAgent;
    calls.playerName = CharCliPlayerGetName;
    calls.petOf = GmKeysCallPetOf;
    calls.heroAgent = GmKeysCallHeroAgent;
    calls.commanderHero = GmKeysCallCommanderHero;
    calls.partyEntry = GmKeysCallPartyEntry;
    calls.partyNamedAgent = [] {
        StandInCall("PartyCliNamedAgent", "%s", "");
        return 0u;
    };
    calls.replyName = ChatEditGetLastWhisperName;
    calls.missionType = [] { return GmStartMenuCallsGet().missionType(); };
    calls.chapter5 = [] { return GmStartMenuCallsGet().isChapter5() != 0; };
    calls.steamDeck = [] { return GmStartMenuCallsGet().isSteamDeck() != 0; };
    calls.gameMaster = [] { return GmStartMenuCallsGet().isGameMaster() != 0; };
    calls.prefSetFlag = PrSetFlag;
    calls.osKeyDown = GmKeysCallOsKeyDown;
    return calls;
}

void GmViewKeysSetCallsForTest(const GmViewKeysCalls* calls) {
    GmKeysCallsStore() = calls ? *calls : GmViewKeysDefaultCalls();
}

const GmViewKeysCalls& GmViewKeysCallsGet() {
    return GmKeysCallsStore();
}
