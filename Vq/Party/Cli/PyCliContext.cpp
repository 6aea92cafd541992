// PyCliContext.cpp: the party state's life in property-context slot 19 (registered at start-up), its entries
// in the hook tables of the agent view, the character module and the mission module, the reset when the
// client leaves a game server, and the helpers the module's files share: record lookup and storage, the
// membership lock, UI broadcasts and the texts of result and notice codes.
#include "Vq/Party/Cli/PartyCliLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliModules.h"
#include "Vq/Mission/Cli/MissionCliTourn.h"

#include <new>

namespace {

constexpr unsigned PARTY_TEXT_NONE = 100298;   // the tables' "no text"
constexpr unsigned PARTY_TEXT_FALLBACK = 2599; // shown for a code without a text of its own
constexpr uint32_t PARTY_CHAT_TYPE = 10;       // the chat type of the party's result lines
constexpr unsigned PARTY_TEXT_CODE71_PARAM = 82779;

// Result code -> text id (PARTY_RESULT_OK entries, codes 0 to 80).
constexpr unsigned PARTY_RESULT_TEXT[PARTY_RESULT_OK] = {
    59896,
    63117,
    PARTY_TEXT_NONE,
    2582,
    2583,
    2584,
    PARTY_TEXT_NONE,
    62668,
    55090,
    55091, // 0-9
    2585,
    2587,
    2588,
    2589,
    62670,
    2590,
    2591,
    59836,
    59837,
    61676, // 10-19
    59897,
    64065,
    64066,
    64067,
    61677,
    59898,
    59838,
    59899,
    61678,
    59900, // 20-29
    64903,
    68607,
    80958,
    2592,
    PARTY_TEXT_NONE,
    2593,
    2594,
    2595,
    2596,
    2597, // 30-39
    2598,
    PARTY_TEXT_NONE,
    PARTY_TEXT_NONE,
    2599,
    2600,
    75274,
    77637,
    2601,
    2602,
    2603, // 40-49
    2604,
    2605,
    2606,
    2607,
    2608,
    2609,
    2610,
    2611,
    2612,
    2613, // 50-59
    2614,
    2615,
    57807,
    57808,
    2616,
    51802,
    2617,
    51803,
    2618,
    57809, // 60-69
    2619,
    82876,
    83575,
    83576,
    85987,
    88098,
    88099,
    89153,
    89154,
    89155, // 70-79
    89156, // 80
};
// Notice code of 485 and 486 -> text id.
constexpr unsigned PARTY_NOTICE_TEXT[PARTY_NOTICE_CODES] = {33746, 2620, 2621, 2622, 2623, 2624, 2625, 51804};

FPartyTournLookup s_partyCliTournLookup = nullptr;

// The hook entries with the agent view's shapes.
uint32_t PartyCliAvFindPlayer(uint32_t player) {
    return PartyCliFindPlayer(0, player, nullptr);
}
uint32_t PartyCliAvFindNpcMember(uint32_t agent) {
    return PartyCliFindNpcMember(0, agent, nullptr);
}
uint32_t PartyCliAvFindHero(uint32_t agent) {
    return PartyCliFindOwnedMember(0, agent, nullptr);
}

void PartyCliHooksFill() {
    g_avModuleHooks.partyFindPlayer = PartyCliAvFindPlayer;
    g_avModuleHooks.partyFindNpcMember = PartyCliAvFindNpcMember;
    g_avModuleHooks.partyFindHero = PartyCliAvFindHero;
    g_charCliModuleHooks.partyTeamAddAgent = PartyCliAddMinion;
    g_charCliModuleHooks.partyTeamRemoveAgent = PartyCliRemoveMinion;
    g_charCliModuleHooks.partySetMemberTarget = PartyCliSetPlayerValue;
    g_missionCliModuleHooks.partyGetOwnPartyId = PartyCliGetOwnPartyId;
    g_missionCliModuleHooks.partyTestEntryState = PartyCliTestEntryState;
    g_missionCliModuleHooks.partyHasEntryState = PartyCliHasEntryState;
    g_missionCliModuleHooks.partyIsLeader = PartyCliIsLeader;
}

// Why: only the entries that are still this module's go; a test's scripted module installed after the state
// was created keeps its own.
template <typename F> void PartyCliHookEmpty(F*& entry, F* own) {
    if (entry == own) entry = nullptr;
}
void PartyCliHooksEmpty() {
    PartyCliHookEmpty(g_avModuleHooks.partyFindPlayer, PartyCliAvFindPlayer);
    PartyCliHookEmpty(g_avModuleHooks.partyFindNpcMember, PartyCliAvFindNpcMember);
    PartyCliHookEmpty(g_avModuleHooks.partyFindHero, PartyCliAvFindHero);
    PartyCliHookEmpty(g_charCliModuleHooks.partyTeamAddAgent, PartyCliAddMinion);
    PartyCliHookEmpty(g_charCliModuleHooks.partyTeamRemoveAgent, PartyCliRemoveMinion);
    PartyCliHookEmpty(g_charCliModuleHooks.partySetMemberTarget, PartyCliSetPlayerValue);
    PartyCliHookEmpty(g_missionCliModuleHooks.partyGetOwnPartyId, PartyCliGetOwnPartyId);
    PartyCliHookEmpty(g_missionCliModuleHooks.partyTestEntryState, PartyCliTestEntryState);
    PartyCliHookEmpty(g_missionCliModuleHooks.partyHasEntryState, PartyCliHasEntryState);
    PartyCliHookEmpty(g_missionCliModuleHooks.partyIsLeader, PartyCliIsLeader);
}

void* PartyCliContextCreateSlot() {
    return PartyCliCreate();
}
void PartyCliContextDestroySlot(void* object) {
    PartyCliDestroy(static_cast<PartyCliContext*>(object));
}

void PartyCliResetContext(PartyCliContext* context) {
    PartyClient* client = &context->client;
    if (client->m_partyBuilding) PartyCliFreeParty(client, client->m_partyBuilding);
    client->m_partyBuilding = nullptr;
    client->entryState = 0;
    client->flags = 0;
    client->entryOptions = 0;
    client->m_partyClient = nullptr;
    client->m_membershipLockRefCount = 0;
    for (Party* party : PartyEach(client->parties))
        if (party) PartyCliFreeParty(client, party);
    client->parties.Clear();
    PartyCliFreeBattles(client);
    client->invitesReceived.UnlinkAll();
    client->invitesSent.UnlinkAll();
    client->invitesReceivedCount = 0;
    client->invitesSentCount = 0;
    client->pool.Clear();
    client->recentPlayers.Clear();
    PartyCliFreeListings(&context->search);
    context->choiceMissions.Clear();
    context->choiceTriples.Clear();
    context->flags = 0;
}

} // namespace

// Why: nothing else in a program names this file when it uses only other parts of the module; the library's
// link options name this symbol, so the linker keeps the registration in every program that links it.
extern "C" const bool PartyCliContextRegistered;
const bool PartyCliContextRegistered =
    (PropRegisterCreate(PROP_SLOT_PARTY, PartyCliContextCreateSlot),
     PropRegisterDestroy(PROP_SLOT_PARTY, PartyCliContextDestroySlot), true);

GcMsgSink g_partyCliMsgSink = {};

void PartyCliMsgTestSetConn(MsgConn* conn) {
    g_partyCliMsgSink.testConn = conn;
}

// ---- Life

PartyCliContext* PartyCliCreate() {
    PartyCliContext* context = new (MEM_ALLOC_ZERO(sizeof(PartyCliContext))) PartyCliContext();
    PartyCliHooksFill();
    return context;
}

void PartyCliDestroy(PartyCliContext* context) {
    if (!context) return;
    PartyCliHooksEmpty();
    PartyCliResetContext(context);
    context->search.sent.Clear();
    context->search.received.Clear();
    if (PropGetSlot(PROP_SLOT_PARTY) == context) PropSetSlot(PROP_SLOT_PARTY, nullptr);
    context->~PartyCliContext();
    MemFree(context);
}

PartyCliContext* PartyCliGetContext() {
    return static_cast<PartyCliContext*>(PropGetSlot(PROP_SLOT_PARTY));
}

void PartyCliReset() {
    if (PartyCliContext* context = PartyCliGetContext()) PartyCliResetContext(context);
}

// ---- Records

uint32_t PartyCliUiPartyId(const PartyClient* client, const Party* party) {
    return party == client->m_partyClient ? 0 : party->partyId;
}

Party* PartyCliNewParty(PartyClient* client, uint32_t partyId) {
    Party* party = new (client->pool.New()) Party();
    party->partyId = partyId;
    party->extraCount = 0;
    party->changed = 0;
    party->inviteList = PARTY_INVITE_NONE;
    return party;
}

void PartyCliFreeParty(PartyClient* client, Party* party) {
    // Why: the counts follow the lists, so a record that goes while invited leaves both consistent.
    if (party->link.IsLinked()) {
        if (party->inviteList == PARTY_INVITE_RECEIVED)
            --client->invitesReceivedCount;
        else
            --client->invitesSentCount;
    }
    party->~Party();
    client->pool.Delete(party);
}

void PartyCliStoreParty(PartyClient* client, Party* party) {
    const uint32_t id = party->partyId;
    const unsigned count = client->parties.Count();
    if (id >= count) {
        client->parties.SetCount(id + 1);
        for (unsigned i = count; i <= id; ++i) client->parties[i] = nullptr;
    }
    ASSERT(!client->parties[id]);
    client->parties[id] = party;
}

void PartyCliFreeBattles(PartyClient* client) {
    for (PartyBattleEntry* entry : PartyEach(client->battles)) delete entry;
    client->battles.Clear();
}

void PartyCliFreeListings(PartySearch* search) {
    for (PartySearchEntry* entry : PartyEach(search->listings)) delete entry;
    search->listings.Clear();
}

// ---- The membership lock

void PartyCliLockTake(PartyClient* client) {
    if (!client->m_membershipLockRefCount++) {
        const PartyUiWord record = {1};
        PartyCliBroadcast(UI_MSG_PARTY_LOCK, &record);
    }
}

bool PartyCliLockRelease(PartyClient* client, const char* caller) {
    if (!client->m_membershipLockRefCount) {
        LogMsg(LOG_ERROR, "%s: the membership lock is not held; dropped", caller);
        return false;
    }
    if (!--client->m_membershipLockRefCount) {
        const PartyUiWord record = {0};
        PartyCliBroadcast(UI_MSG_PARTY_LOCK, &record);
    }
    return true;
}

// ---- The user interface

void PartyCliBroadcast(unsigned uiMsg, const void* record) {
    FrameBroadcastMsg(uiMsg, (uintptr_t)record, nullptr);
}

const wchar* PartyCliResultText(uint32_t code) {
    // Why: codes from PARTY_RESULT_OK on have no entry; they show the general text rather than index past
    // the table.
    const unsigned textId = code < PARTY_RESULT_OK ? PARTY_RESULT_TEXT[code] : PARTY_TEXT_FALLBACK;
    if (textId == PARTY_TEXT_NONE) return TextGet(PARTY_TEXT_FALLBACK);
    if (code == 47 || code == 48 || code == 69) {
        // Why: without a current mission the parameters are zeros rather than a fatal table lookup.
        const uint32_t mission = MissionCliGetMission();
        uint32_t first = 0, second = 0;
        if (mission < MISSIONS) {
            const ConstMissionClientData& data = ConstMissionGetClientData(mission);
            if (code == 69)
                first = data.partyMax > data.partyValue ? data.partyMax - data.partyValue : 0;
            else
                first = data.levelLow, second = data.levelHigh;
        }
        if (code == 69) return TextFormat(textId, TEXT_PARAM_NUM1, first);
        return TextFormat(textId, TEXT_PARAM_NUM1, first, TEXT_PARAM_NUM1 + 1, second);
    }
    if (code == 71) return TextFormat(textId, TEXT_PARAM_SEGMENT1, TextGet(PARTY_TEXT_CODE71_PARAM));
    return TextGet(textId);
}

const wchar* PartyCliNoticeText(uint32_t code) {
    return code < PARTY_NOTICE_CODES ? TextGet(PARTY_NOTICE_TEXT[code]) : nullptr;
}

void PartyCliDisplayCode(unsigned uiMsg, uint32_t code) {
    const wchar* text = PartyCliResultText(code);
    if (text) CommCliDisplayCodedText(PARTY_CHAT_TYPE, text);
    const PartyUiCode record = {code, text};
    PartyCliBroadcast(uiMsg, &record);
}

void PartyCliRefuseRequest(PartyClient* client, uint32_t code) {
    client->flags &= ~PARTY_FLAG_REQUEST_PENDING;
    const PartyUiResult record = {code, PARTY_RESULT_KIND_CODE, PartyCliResultText(code)};
    PartyCliBroadcast(UI_MSG_PARTY_REQUEST_RESULT, &record);
}

// ---- Tournaments

void PartyCliSetTournLookup(FPartyTournLookup lookup) {
    s_partyCliTournLookup = lookup;
}

bool PartyCliTournFind(uint32_t tournamentId, bool* flag) {
    *flag = false;
    if (s_partyCliTournLookup) return s_partyCliTournLookup(tournamentId, flag);
    // Why: the schedule's records carry no flag of their own yet; a known tournament counts as unflagged.
    return MissionCliTournGet(tournamentId) != nullptr;
}
