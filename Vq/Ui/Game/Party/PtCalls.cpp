// PtCalls.cpp: the party windows' table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/Party/PtLocal.h"

#include "Base/Rtl/Prop.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Ui/Game/GmStartMenuBase.h"

namespace {

// Binds the table of outside calls through which the party windows reach the party, mission,
// character and agent view modules. PtDefaultCalls fills the table once, with module functions
// where their signatures fit and otherwise with the small wrappers here, which reshape an answer
// or give 0, null or false when there is nothing to ask about. Windows fetch the table with
// PtCallsGet, which prefers a table set through PtSetCallsForTest. The wrappers keep no state of
// their own; the test pointer and the default table are the only lasting data.
bool PtFindPlayer(uint32_t party, uint32_t playerId) {
    return PartyCliFindPlayer(party, playerId, nullptr);
}
bool PtFindNpc(uint32_t party, uint32_t agentId) {
    return PartyCliFindNpcMember(party, agentId, nullptr);
}
// The player is looked up in party 0 first, so the option is read just for someone found there; a
// player of another party counts as not ready.
bool PtPlayerReady(uint32_t playerId) {
    return PartyCliFindPlayer(0, playerId, nullptr) && PartyCliTestPlayerOption(0, playerId);
}
// Gives 0 when party 0 has no recent player, so a caller can treat 0 as nobody.
uint32_t PtLatestCaller() {
    const PartyPlayer* newest = PartyCliGetRecentPlayer(0);
    return newest ? newest->playerId : 0;
}
// The mission played, or null before the map information names one (the mission module asserts when asked
// then, and a party message can come first).
const ConstMissionClientData* PtMission() {
    // The id is checked against MISSIONS before it indexes the client data, and the null for an id
    // out of range is what the readers below turn into 0.
    const uint32_t mission = MissionCliGetMission();
    return mission < MISSIONS ? &ConstMissionGetClientData(mission) : nullptr;
}
// A result of 0 stands for no known mission, as it does in PtMissionFlags and PtMissionType, so
// code that compares sizes must expect it.
uint32_t PtMaxPartySize() {
    const ConstMissionClientData* data = PtMission();
    return data ? data->partyMax : 0;
}
uint32_t PtMissionFlags() {
    const ConstMissionClientData* data = PtMission();
    return data ? data->flags : 0;
}
uint32_t PtMissionType() {
    const ConstMissionClientData* data = PtMission();
    return data ? data->type : 0;
}
uint32_t PtMapKind() {
    return MissionCliGetMap();
}
bool PtIsObserver() {
    return MissionCliIsObserver() != 0;
}
bool PtMobileHud() {
    return ClientFeatureIsEnabled(CLIENT_FEATURE_MOBILE_HUD) != 0;
}
// Why the map is checked: the match's teams are kept for game maps only (their lookups assert elsewhere).
bool PtTeamsKept() {
    // The team wrappers below ask this before they touch the match, and give null, 0 or an
    // unchanged array when it says no.
    return MissionCliGetMap() == MISSION_MAP_GAME;
}
// The match's name of a party of the match; null for a party the match does not hold.
const wchar* PtTeamName(uint32_t party) {
    // The order of the tests matters: the map is checked before the status lookup, which is itself
    // a team lookup, and the name is read last, for a party the match holds.
    if (!party || !PtTeamsKept() || MissionCliGetTeamPartyStatus(party) == TEAM_PARTY_STATUS_NONE) return nullptr;
    return MissionCliGetTeamPartyName(party);
}
// On other maps the array is left as the caller passed it, so it should come in empty if old
// tokens must not be taken for new ones.
void PtTeamTokens(TArray<uint32_t>* tokens) {
    if (PtTeamsKept()) MissionCliGetTeamTokens(tokens);
}
uint32_t PtFindTeam(uint32_t token) {
    return PtTeamsKept() ? MissionCliFindTeam(token, 0) : 0;
}
uint32_t PtTeamValue(uint32_t party) {
    return party && PtTeamsKept() ? MissionCliGetTeamValue(party) : 0;
}
const uint32_t* PtTeamCape(uint32_t party) {
    return party && PtTeamsKept() ? MissionCliGetTeamPartyCape(party) : nullptr;
}
// Without the character module's state (a view made before it, or after it went) nobody is followed.
void PtObserverUpdateParties() {
    if (PropGetSlot(PROP_SLOT_CHAR)) CharCliObserverRefresh();
}
uint32_t PtTeamNumber(uint32_t) {
    return 0;
}
bool PtAvValidate(uint32_t agent) {
    return AvValidate(agent);
}
uint32_t PtCurrentTarget() {
    return AvSelectGetTarget();
}
// The monster info is an array of words, of which CHAR_DATA_FLAGS is the index; an agent without
// such info has no flags set.
uint32_t PtMonsterFlags(uint32_t agent) {
    const uint32_t* info = CharCliAgentGetMonsterInfo(agent);
    return info ? info[CHAR_DATA_FLAGS] : 0;
}
bool PtIsPet(uint32_t agent) {
    CharCliPetRecord pet;
    return CharCliPetGet(agent, &pet) != 0;
}
// Counts from 1 in the order of the enumeration: the agent of the third record gets 3, and an
// agent that is no pet gets 0. The position is counted apart from the cursor, so nothing here
// depends on the values the cursor takes.
unsigned PtPetPosition(uint32_t agent) {
    unsigned index = 0, position = 0;
    CharCliPetRecord pet;
    while (CharCliPetEnum(&index, &pet)) {
        ++position;
        if (pet.agent == agent) return position;
    }
    return 0;
}
uint32_t PtHeroIdOfAgent(uint32_t agent) {
    const CharCliHeroActive* active = CharCliHeroGetByAgent(agent);
    return active ? active->hero : 0;
}
// Seven slots per player entry; the character module sets no smaller limit of its own.
uint32_t PtHeroMaxInParty() {
    return 7;
}
// The pool can only be walked from its start, so entry i costs i + 1 steps: for i = 2 the
// enumeration runs three times. When the pool ends sooner the answer is false and out is
// untouched, which lets callers count i up from 0 until the first false.
bool PtHeroAt(unsigned i, PtHeroInfo* out) {
    unsigned index = 0;
    const CharCliHeroRecord* record = nullptr;
    for (unsigned n = 0; n <= i; ++n)
        if (!(record = CharCliHeroEnumPool(&index))) return false;
    *out = {};
    out->hero = record->hero;
    out->agent = record->agent;
    out->level = record->level;
    // The hero messages' second and third bytes are the hero's two professions.
    out->primary = record->values[0];
    out->secondary = record->values[1];
    // Only the pointer is stored, so the name is good for as long as the pool's own text is. Null
    // tells the caller to use nameText instead; that happens when the appearance is not set or the
    // name is empty.
    out->customName = record->appearanceSet && record->name[0] ? record->name : nullptr;
    // The id is checked before the table lookup; a hero outside the table keeps nameText 0.
    const ConstHeroData* data = record->hero < CONST_HEROES ? ConstHeroGetClientData(record->hero) : nullptr;
    out->nameText = data ? data->nameText : 0;
    out->unavailable = (record->flags & CHAR_HERO_FLAG_DISABLED) != 0;
    return true;
}
void PtHeroKick(uint32_t hero) {
    CharCliHeroKick(hero);
}
void PtHeroAdd(uint32_t hero) {
    CharCliHeroAdd(hero);
}

// Null means that the default table is in use. The pointer is borrowed.
const PtCalls* s_ptCallsTest;

// Uses the same range check as PtMission, so this too is 0 until a mission is known.
uint32_t PtMinPartySize() {
    const uint32_t mission = MissionCliGetMission();
    return mission < MISSIONS ? ConstMissionGetClientData(mission).partyMin : 0;
}
uint32_t PtMissionNameText() {
    const uint32_t mission = MissionCliGetMission();
    return mission < MISSIONS ? ConstMissionGetClientData(mission).nameText : 0;
}
// The party module shows a kept mission list again itself (154's call): no list is kept apart from it.
bool PtHasMissionList() {
    return false;
}
bool PtStartMenuAvailable(uint32_t item) {
    return GmStartMenuItemIsAvailable(item) != 0;
}

} // namespace

// The table starts zeroed, so a member added to PtCalls without a line here stays null and would
// crash on its first use. Most party functions go in directly; a wrapper is bound where the answer
// needs a check or another form.
PtCalls PtDefaultCalls() {
    PtCalls calls = {};
    calls.playerCount = PartyCliGetPlayerCount;
    calls.player = PartyCliGetPlayer;
    calls.findPlayer = PtFindPlayer;
    calls.npcCount = PartyCliGetNpcMemberCount;
    calls.npc = PartyCliGetNpcMember;
    calls.findNpc = PtFindNpc;
    calls.ownedCount = PartyCliGetOwnedMemberCount;
    calls.owned = PartyCliGetOwnedMember;
    calls.minionCount = PartyCliGetMinionCount;
    calls.minion = PartyCliGetMinion;
    calls.extraCount = PartyCliGetExtraMemberCount;
    calls.invitesReceived = PartyCliGetInvitesReceived;
    calls.invitesSent = PartyCliGetInvitesSent;
    calls.isPlayerInvited = PartyCliIsPlayerInvited;
    calls.isLeader = PartyCliIsLeader;
    calls.isBusy = PartyCliIsBusy;
    calls.modeFlag = PartyCliTestFlag10;
    calls.playerReady = PtPlayerReady;
    calls.latestCaller = PtLatestCaller;
    calls.kickAgent = PartyCliKickAgent;
    calls.kickPlayer = PartyCliKickPlayer;
    calls.cancelInvite = PartyCliCancelInvite;
    calls.acceptInvite = PartyCliAcceptInvite;
    calls.declineInvite = PartyCliDeclineInvite;
    calls.inviteAgent = PartyCliInviteAgent;
    calls.invitePlayer = PartyCliInvitePlayer;
    calls.inviteByName = PartyCliInviteByName;
    calls.leave = PartyCliLeave;
    calls.setMode = PartyCliSetMode;
    calls.setReady = PartyCliSetPlayerOption;
    calls.playerId = MissionCliGetPlayerId;
    calls.mapKind = PtMapKind;
    calls.missionFlags = PtMissionFlags;
    calls.missionType = PtMissionType;
    calls.maxPartySize = PtMaxPartySize;
    calls.isObserver = PtIsObserver;
    calls.mobileHud = PtMobileHud;
    calls.hasPartyMode = CharCliHasPartyMode;
    calls.teamName = PtTeamName;
    calls.teamNumber = PtTeamNumber;
    calls.teamTokens = PtTeamTokens;
    calls.findTeam = PtFindTeam;
    calls.teamValue = PtTeamValue;
    calls.teamCape = PtTeamCape;
    calls.observerUpdateParties = PtObserverUpdateParties;
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.playerAgent = CharCliPlayerGetAgent;
    calls.playerName = CharCliPlayerGetName;
    calls.agentName = CharCliAgentGetName;
    calls.avPlayerId = AvGetPlayerId;
    calls.avClassFlag = AvTestCharClassFlag;
    calls.avValidate = PtAvValidate;
    calls.avSelectManual = AvSelectSetManual;
    calls.currentTarget = PtCurrentTarget;
    calls.professions = AvGetProfessions;
    calls.monsterFlags = PtMonsterFlags;
    calls.isPet = PtIsPet;
    calls.petPosition = PtPetPosition;
    calls.heroIdOfAgent = PtHeroIdOfAgent;
    calls.heroCount = CharCliHeroCount;
    calls.heroMaxInParty = PtHeroMaxInParty;
    calls.heroAt = PtHeroAt;
    calls.heroKick = PtHeroKick;
    calls.heroAdd = PtHeroAdd;
    calls.ownPartyId = PartyCliGetOwnPartyId;
    calls.minPartySize = PtMinPartySize;
    calls.missionNameText = PtMissionNameText;
    calls.testFlag40 = PartyCliTestFlag40;
    calls.hasMissionList = PtHasMissionList;
    calls.startMenuAvailable = PtStartMenuAvailable;
    calls.sendEnter = PartyCliSendEnter;
    calls.sendLeave = PartyCliSendLeave;
    calls.showMissionChoices = PartyCliShowMissionChoices;
    calls.cancelEntry = PartyCliCancelEntry;
    calls.enterMission = PartyCliEnterMission;
    calls.chooseMission = PartyCliEnterMissionChoice;
    calls.acceptRedirect = PartyCliRedirect;
    return calls;
}

// The pointer is kept and nothing is copied: the table must outlive its use here, and null brings
// back the defaults. It replaces the whole table, not single calls, so each member the windows use
// has to be filled.
void PtSetCallsForTest(const PtCalls* calls) {
    s_ptCallsTest = calls;
}

// The default table is built on the first call and lives until the program ends. The choice is
// made anew on each call, so code that holds on to an earlier reference does not notice a change
// of the test table.
const PtCalls& PtCallsGet() {
    static const PtCalls s_default = PtDefaultCalls();
    return s_ptCallsTest ? *s_ptCallsTest : s_default;
}
