// PartyRosterFuzz.cpp: party UI message records of any order and content (party indexes, repeated members,
// removals of members never listed, heroes of any agent id, invitations ending of any kind, creatures with any
// flags) broadcast to a roster of the own party, a join panel and a minion roster over scripted modules. Nothing
// may assert; the roster's counts stay equal to its entries, and its player and henchman entries are exactly
// the members of the own party that arrived and have not left. An observer's panels take part too: match
// teams of any tokens, parties (none, repeated, out of range), colour values and emblems make an observe
// panel anew, parties are chosen by record or button, the followed parties come as token lists of any length
// (or a count without a list) while the mouse moves in and out of the observed-parties panel, whose shown
// rosters stay within its columns and its list.
//
// Input: a sequence of operations, each an opcode byte and its bytes.
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/Ui/Game/GmAgentStatusLocal.h"
#include "Vq/Ui/Game/Party/PtButtons.h"
#include "Vq/Ui/Game/Party/PtLocal.h"
#include "Vq/Ui/Game/Party/PtMinionRoster.h"
#include "Vq/Ui/Game/Party/PtObserve.h"
#include "Vq/Ui/Game/Party/PtRoster.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <deque>
#include <set>
#include <vector>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("PartyRosterFuzz", #ok, __LINE__, s_input, s_inputSize))

uint32_t s_roster = 0, s_join = 0, s_minions = 0, s_observe = 0, s_observed = 0;
uint32_t s_mapKind = 0;
// Records stay where the messages point while they are delivered (and after: entries read them at creation).
std::deque<PartyPlayer> s_players;
std::deque<PartyNpcMember> s_npcs;
std::deque<PartyOwnedMember> s_owned;
std::deque<uint32_t> s_agents;
std::set<uint32_t> s_pets;
// The match's teams the observer panels read: token, party, colour value, emblem (cape present).
struct FuzzTeam {
    uint32_t token, party, value;
    bool cape;
    uint32_t capeValues[7];
};
std::vector<FuzzTeam> s_teams;
// What the own party holds, as the roster must mirror it.
std::set<uint32_t> s_ownPlayers, s_ownNpcs;

void StartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    s_roster = FrameCreate(0, 0x300, 1, PtRosterProc, 0, nullptr);
    s_join = FrameCreate(0, 0x300, 2, PtJoinProc, 0, nullptr);
    s_minions = FrameCreate(0, 0x300, 3, PtMinionRosterProc, 0, nullptr);
    for (uint32_t frame : {s_roster, s_join, s_minions}) FrameSetRect(frame, {10, 10}, {300, 400});
    s_observed = FrameCreate(0, 0, 99, PtObservedPartiesHudProc, 0, nullptr);
    FrameSetRect(s_observed, {400, 10}, {500, 300});
    FrameBroadcastMsg(UI_MSG_PARTY_MARKED, 0, nullptr);
}

// The observed-parties panel shows at most a column per 220 units, only parties of its list, each once.
void CheckObserved() {
    const uint32_t columns = FrameGetChild(s_observed, PT_OBSERVED_CHILD_COLUMNS);
    Check(columns != 0);
    PtColumnsParties parties = {};
    FrameSendMsg(columns, PT_COLUMNS_MSG_GET_PARTIES, 0, &parties);
    const std::set<uint32_t> listed(parties.parties, parties.parties + parties.count);
    Check(listed.size() == parties.count);
    unsigned shown = 0;
    for (uint32_t child = FrameGetRelated(columns, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelated(columns, FRAME_REL_CHILD_NEXT, child)) {
        if (!FrameIsShown(child)) continue;
        ++shown;
        Check(listed.count(FrameGetChildCode(child) - PT_COLUMNS_CODE_BASE) != 0);
    }
    Check(shown <= 3); // 500 units: at most ceil(500 / 220) columns
}

uint32_t FuzzId(FuzzReader* in) {
    static const uint32_t special[] = {0, 1, 2, 3, 4, 5, 6, 7, 0xFFFE, 0xFFFF, 0x10000, 0xFFFFFFFF};
    return in->Pick(special);
}
uint32_t FuzzToken(FuzzReader* in) {
    static const uint32_t tokens[] = {0, 40, 41, 42, 43, 0xFFFFFFFF};
    return in->Pick(tokens);
}
uint32_t FuzzParty(FuzzReader* in) {
    static const uint32_t parties[] = {0, 0, 0, 12, 13, 0xFFFFFFFF};
    return in->Pick(parties);
}

std::vector<uint32_t> Codes(uint32_t frame, uint32_t listCode) {
    std::vector<uint32_t> codes;
    const uint32_t list = FrameGetChild(frame, listCode);
    uint32_t item = 0, code = 0;
    if (!list) return codes;
    for (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code); item;
         CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &item, &code))
        codes.push_back(code);
    return codes;
}

void CheckRoster() {
    PtRosterCounts counts;
    Check(PtRosterGetCounts(s_roster, &counts));
    uint32_t sum = 0;
    for (uint32_t count : counts.count) sum += count;
    Check(sum == counts.total);
    const std::vector<uint32_t> players = Codes(s_roster, PT_ROSTER_CHILD_PLAYERS);
    const std::vector<uint32_t> npcs = Codes(s_roster, PT_ROSTER_CHILD_HENCHMEN);
    Check(std::set<uint32_t>(players.begin(), players.end()) == s_ownPlayers);
    Check(players.size() == s_ownPlayers.size());
    Check(std::set<uint32_t>(npcs.begin(), npcs.end()) == s_ownNpcs);
    Check(npcs.size() == s_ownNpcs.size());
    Check(counts.count[PT_MEMBER_PLAYER] == players.size());
    Check(counts.count[PT_MEMBER_HENCHMAN] == npcs.size());
    Check(counts.count[PT_MEMBER_INVITE_OUT] == Codes(s_roster, PT_ROSTER_CHILD_INVITES_OUT).size());
}

// The status bars follow no agent view here.
void PartyFuzzQuietNeighbours(GmAgentDollCalls* doll) {
    GmAgentStatusCalls status = {};
    status.validate = [](uint32_t) { return false; };
    status.charExists = [](uint32_t) { return false; };
    status.charFlags = [](uint32_t) { return 0u; };
    status.agentType = [](uint32_t) { return 0u; };
    status.allegiance = [](uint32_t) { return 7u; };
    status.health = [](uint32_t, AvStatRecord* s) { *s = {}; };
    status.energy = [](uint32_t, AvStatRecord* s) { *s = {}; };
    status.colorIndex = [](uint32_t) { return 0u; };
    status.nameColor = [](uint32_t) { return 0xFFFFFFFFu; };
    status.teamToken = [](uint32_t) { return 0u; };
    status.selectTarget = [] { return 0u; };
    status.selectManual = [] { return 0u; };
    status.selectSetManual = [](uint32_t) {};
    status.mapKind = [] { return s_mapKind; };
    status.missionFlags = [] { return 0u; };
    status.isObserver = [] { return false; };
    status.mobileHud = [] { return false; };
    status.controlledAgent = [] { return 0u; };
    status.playerAgent = [](uint32_t) { return 0u; };
    status.sendMsg35 = [](uint8_t, uint32_t) {};
    status.keyAction148Held = [] { return false; };
    status.partyHasPlayer = [](uint32_t) { return false; };
    status.partyPlayerReady = [](uint32_t) { return false; };
    GmAgentStatusSetCallsForTest(&status);
    *doll = GmAgentDollDefaultCalls();
    doll->controlled = [] { return 0u; };
    doll->agentName = [](uint32_t) -> const wchar* { return nullptr; };
    doll->playerAgent = [](uint32_t) { return 0u; };
    doll->agentPlayer = [](uint32_t) { return 0u; };
    doll->playerRawName = [](uint32_t) -> const wchar* { return nullptr; };
    doll->viewType = [](uint32_t) { return 0u; };
    doll->professions = [](uint32_t, uint32_t* p, uint32_t* s) { *p = 0, *s = 0; };
    doll->number = [](uint32_t) { return -1; };
    doll->gadgetName = [](uint32_t) -> const wchar* { return nullptr; };
    doll->itemName = [](uint32_t) -> const wchar* { return nullptr; };
    doll->isHero = [](uint32_t) { return false; };
    GmAgentDollSetCallsForTest(doll);
}

} // namespace

int PartyRosterFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};
    s_mapKind = in.Byte() & 1;

    // The modules answer with empty lists at creation: everything arrives by UI message.
    PtCalls calls = PtDefaultCalls();
    calls.playerCount = [](uint32_t) { return 0u; };
    calls.npcCount = [](uint32_t) { return 0u; };
    calls.ownedCount = [](uint32_t) { return 0u; };
    calls.minionCount = [](uint32_t) { return 0u; };
    calls.extraCount = [](uint32_t) { return 0u; };
    calls.invitesReceived = [](TArray<uint32_t>*) {};
    calls.invitesSent = [](TArray<uint32_t>*) {};
    calls.isLeader = [] { return true; };
    calls.isBusy = [] { return false; };
    calls.playerId = [] { return 1u; };
    calls.mapKind = [] { return s_mapKind; };
    calls.missionFlags = [] { return 0u; };
    calls.maxPartySize = [] { return 8u; };
    calls.isObserver = [] { return false; };
    calls.mobileHud = [] { return false; };
    calls.controlledAgent = [] { return 0u; };
    calls.playerAgent = [](uint32_t) { return 0u; };
    calls.monsterFlags = [](uint32_t agent) { return agent * 0x9E3779B1u; };
    calls.isPet = [](uint32_t agent) { return s_pets.count(agent) != 0; };
    calls.petPosition = [](uint32_t agent) { return s_pets.count(agent) ? (unsigned)(agent & 3) : 0u; };
    calls.heroCount = [] { return 0u; };
    calls.heroAt = [](unsigned, PtHeroInfo*) { return false; };
    calls.heroIdOfAgent = [](uint32_t) { return 0u; };
    calls.heroMaxInParty = [] { return 7u; };
    calls.player = [](uint32_t, unsigned) -> const PartyPlayer* { return nullptr; };
    calls.npc = [](uint32_t, unsigned) -> const PartyNpcMember* { return nullptr; };
    calls.owned = [](uint32_t, unsigned) -> const PartyOwnedMember* { return nullptr; };
    calls.minion = [](uint32_t, unsigned) -> const uint32_t* { return nullptr; };
    calls.findPlayer = [](uint32_t, uint32_t) { return false; };
    calls.findNpc = [](uint32_t, uint32_t) { return false; };
    calls.isPlayerInvited = [](uint32_t) { return false; };
    calls.modeFlag = [] { return false; };
    calls.playerReady = [](uint32_t) { return false; };
    calls.latestCaller = [] { return 0u; };
    calls.missionType = [] { return 0u; };
    calls.teamName = [](uint32_t) -> const wchar* { return nullptr; };
    calls.teamNumber = [](uint32_t) { return 0u; };
    calls.playerName = [](uint32_t) -> const wchar* { return nullptr; };
    calls.agentName = [](uint32_t) -> const wchar* { return nullptr; };
    calls.avPlayerId = [](uint32_t) { return 0u; };
    calls.avClassFlag = [](uint32_t) { return 0u; };
    calls.avValidate = [](uint32_t) { return false; };
    calls.avSelectManual = [](uint32_t) {};
    calls.currentTarget = [] { return 0u; };
    calls.professions = [](uint32_t, uint32_t* p, uint32_t* s) { *p = 0, *s = 0; };
    // The requests go nowhere: no input reaches a module.
    calls.kickAgent = calls.kickPlayer = calls.cancelInvite = calls.acceptInvite = calls.declineInvite = [](uint32_t) {};
    calls.inviteAgent = calls.invitePlayer = calls.setMode = calls.setReady = calls.heroKick = calls.heroAdd = [](uint32_t) {};
    calls.inviteByName = [](const wchar*) {};
    calls.leave = [] {};
    calls.teamTokens = [](TArray<uint32_t>* out) {
        for (const FuzzTeam& team : s_teams) out->Add(team.token);
    };
    calls.findTeam = [](uint32_t token) {
        for (const FuzzTeam& team : s_teams)
            if (team.token == token) return team.party;
        return 0u;
    };
    calls.teamValue = [](uint32_t party) {
        for (const FuzzTeam& team : s_teams)
            if (team.party == party) return team.value;
        return 0u;
    };
    calls.teamCape = [](uint32_t party) -> const uint32_t* {
        for (const FuzzTeam& team : s_teams)
            if (team.party == party && team.cape) return team.capeValues;
        return nullptr;
    };
    calls.observerUpdateParties = [] {};
    PtSetCallsForTest(&calls);
    GmAgentDollCalls doll;
    PartyFuzzQuietNeighbours(&doll);
    s_players.clear(), s_npcs.clear(), s_owned.clear(), s_agents.clear(), s_pets.clear();
    s_ownPlayers.clear(), s_ownNpcs.clear(), s_teams.clear();

    // The controls' art comes from a scratch archive.
    static const HArchive s_archive = FuzzArchiveOpen("PartyRosterFuzz");
    (void)s_archive;
    FuzzFrameStart(StartHandler);
    Check(s_roster && s_join && s_minions && s_observed);
    while (in.More()) {
        const uint32_t party = FuzzParty(&in);
        const uint32_t id = FuzzId(&in);
        switch (in.Byte() % 16) {
        case 0: {
            s_players.push_back({id, 0, in.Byte()});
            if (party == 0 && id) s_ownPlayers.insert(id);
            const PartyUiEntry record = {party, &s_players.back()};
            FrameBroadcastMsg(UI_MSG_PARTY_PLAYER_ADDED, (uintptr_t)&record, nullptr);
            break;
        }
        case 1: {
            if (party == 0) s_ownPlayers.erase(id);
            const PartyUiWords2 record = {party, id};
            FrameBroadcastMsg(UI_MSG_PARTY_PLAYER_REMOVED, (uintptr_t)&record, nullptr);
            break;
        }
        case 2: {
            s_npcs.push_back({id, {}, 0, 0});
            if (party == 0 && id) s_ownNpcs.insert(id);
            const PartyUiEntry record = {party, &s_npcs.back()};
            FrameBroadcastMsg(UI_MSG_PARTY_NPC_ADDED, (uintptr_t)&record, nullptr);
            break;
        }
        case 3: {
            if (party == 0) s_ownNpcs.erase(id);
            const PartyUiWords2 record = {party, id};
            FrameBroadcastMsg(UI_MSG_PARTY_NPC_REMOVED, (uintptr_t)&record, nullptr);
            break;
        }
        case 4: {
            if (party == 0) s_ownNpcs.clear();
            const PartyUiWord record = {party};
            FrameBroadcastMsg(UI_MSG_PARTY_NPCS_CLEARED, (uintptr_t)&record, nullptr);
            break;
        }
        case 5: {
            s_owned.push_back({id, FuzzId(&in), FuzzId(&in), {0, 0}, 0});
            const PartyUiEntry record = {party, &s_owned.back()};
            FrameBroadcastMsg(UI_MSG_PARTY_HERO_ADDED, (uintptr_t)&record, nullptr);
            break;
        }
        case 6: {
            const PartyUiWords4 record = {party, id, FuzzId(&in), FuzzId(&in)};
            FrameBroadcastMsg(UI_MSG_PARTY_HERO_REMOVED, (uintptr_t)&record, nullptr);
            break;
        }
        case 7: {
            const PartyUiWord record = {id};
            FrameBroadcastMsg(in.Byte() & 1 ? UI_MSG_PARTY_INVITE_RECEIVED : UI_MSG_PARTY_INVITE_SENT, (uintptr_t)&record, nullptr);
            break;
        }
        case 8: {
            const PartyUiWords2 record = {id, in.Byte() % 5u};
            FrameBroadcastMsg(UI_MSG_PARTY_INVITE_ENDED, (uintptr_t)&record, nullptr);
            break;
        }
        case 9: {
            s_agents.push_back(id);
            const PartyUiEntry record = {party, &s_agents.back()};
            FrameBroadcastMsg(UI_MSG_PARTY_MINION_ADDED, (uintptr_t)&record, nullptr);
            break;
        }
        case 10: {
            if (in.Byte() & 1) {
                const PartyUiWords2 record = {party, id};
                FrameBroadcastMsg(UI_MSG_PARTY_MINION_REMOVED, (uintptr_t)&record, nullptr);
            } else {
                s_pets.insert(id);
                const CharUiPetWords record = {id, 0};
                FrameBroadcastMsg(CHAR_UI_PET_ADDED, (uintptr_t)&record, nullptr);
            }
            break;
        }
        case 11: {
            // The match's teams changed: an observer's party window's panel made anew over them.
            s_teams.clear();
            for (unsigned n = in.Byte() % 8; n; --n) {
                FuzzTeam team = {FuzzToken(&in), FuzzParty(&in), in.Byte() % 10u, (in.Byte() & 1) != 0, {}};
                for (uint32_t& value : team.capeValues) value = FuzzId(&in);
                s_teams.push_back(team);
            }
            if (s_observe) FrameDestroy(s_observe);
            s_observe = FrameCreate(0, 0x380, 4, PtObserveProc, 0, nullptr);
            if (s_observe) FrameSetRect(s_observe, {10, 420}, {in.Byte() + 1.0f, 200});
            break;
        }
        case 12: {
            // A party chosen by a record, or a button of the switch clicked.
            if (!s_observe) break;
            if (in.Byte() & 1) {
                const PtObserveRecord record = {{0, 0, 24, 24}, party ? party : id};
                FrameSendMsg(s_observe, PT_OBSERVE_MSG_SELECT, (uintptr_t)&record, nullptr);
            } else if (const uint32_t strip = FrameGetChild(s_observe, PT_OBSERVE_CHILD_SWITCH)) {
                if (const uint32_t button = FrameGetChild(strip, id + 1)) CtlBtnClick(button);
            }
            break;
        }
        case 13: {
            // The followed parties: a token list of any length, or a count without a list.
            std::vector<uint32_t> tokens;
            for (unsigned n = in.Byte() % 10; n; --n) tokens.push_back(FuzzToken(&in));
            const bool broken = (in.Byte() & 7) == 0;
            const CharUiObserverTeams teams = {broken ? in.Byte() + 1u : (uint32_t)tokens.size(),
                                               broken ? nullptr : tokens.data()};
            FrameBroadcastMsg(UI_MSG_CHAR_10E, (uintptr_t)&teams, nullptr);
            break;
        }
        case 14: {
            // The mouse moves into the observed-parties panel (a roster of it) or out.
            const uint32_t columns = FrameGetChild(s_observed, PT_OBSERVED_CHILD_COLUMNS);
            const uint32_t inside = columns ? FrameGetRelated(columns, FRAME_REL_CHILD_FIRST, 0) : 0;
            const FrameMsgMouseFocus focus = {in.Byte() & 1 ? (inside ? inside : columns) : 0, 0};
            FrameMsgBroadcast(FRAME_MSG_MOUSE_FOCUS, (uintptr_t)&focus, nullptr);
            break;
        }
        default:
            // A record-less message, or time passing.
            if (in.Byte() & 1)
                FrameBroadcastMsg(UI_MSG_PARTY_PLAYER_ADDED + (in.Byte() % 16), 0, nullptr);
            else
                FuzzFramePass(in.Byte() * 20u);
            break;
        }
        CheckRoster();
        CheckObserved();
    }
    for (uint32_t frame : {s_roster, s_join, s_minions, s_observe, s_observed})
        if (frame) FrameDestroy(frame);
    s_roster = s_join = s_minions = s_observe = s_observed = 0;
    FuzzFrameQuit();
    FuzzFrameClose();
    PtSetCallsForTest(nullptr);
    GmAgentDollSetCallsForTest(nullptr);
    GmAgentStatusSetCallsForTest(nullptr);
    return 0;
}
