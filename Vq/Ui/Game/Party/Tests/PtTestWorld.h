// PtTestWorld.h: the party windows' tests' world: the parties, heroes, pets and creatures the scripted
// modules answer with, the requests the windows made, the Error lines logged, and a frame-test fixture that
// broadcasts the party module's UI messages with records shaped as the module's.
#pragma once

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/Ui/Game/GmAgentStatusLocal.h"
#include "Vq/Ui/Game/Party/PtLocal.h"
#include "Vq/Ui/Game/Party/PtUtil.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

// One party's member lists, which the scripted calls read and the fixture's Add and Remove helpers
// change. The reservation holds for 64 entries per list; a 65th push would reallocate and move the
// records that earlier messages pointed at. Erasing shifts later entries down, so a pointer to a
// later slot then sees the next member.
struct PtTestParty {
    // Reserved so that the records the UI messages point at stay where they are.
    std::vector<PartyPlayer> players;
    std::vector<PartyNpcMember> npcs;
    std::vector<PartyOwnedMember> owned;
    std::vector<uint32_t> minions;
    // Reported as a bare number by extraCount; no list of records stands behind it, so it can be
    // set without adding members.
    uint32_t extra = 0;
    PtTestParty() {
        players.reserve(64), npcs.reserve(64), owned.reserve(64), minions.reserve(64);
    }
};

// A team of the match: its token, its party, colour value and guild cape.
struct PtTestTeam {
    // findTeam goes from token to party, while teamValue and teamCape search by party. The first
    // matching team wins when two share a key.
    uint32_t token, party, value;
    bool hasCape;
    uint32_t cape[7];
};

// The state behind the scripted calls. A test sets fields directly or through the fixture's
// helpers, and the windows see the new values at their next call. The defaults describe player 1
// leading party 1 in an outpost, with no parties entered in the map yet.
struct PtTestWorld {
    std::map<uint32_t, PtTestParty> parties;
    std::vector<uint32_t> invitesIn, invitesOut, invitedPlayers;
    bool leader = true, busy = false, mode = false;
    std::set<uint32_t> ready;
    uint32_t latestCaller = 0;
    uint32_t player = 1, mapKind = PT_MAP_OUTPOST, missionFlags = 0, missionType = 0, maxParty = 8;
    bool observer = false, mobile = false, partyMode = false;
    // target is what currentTarget answers and manual is what avSelectManual last stored. They are
    // not linked: a window that selects an agent changes manual and leaves target as the test set
    // it.
    uint32_t controlled = 0, target = 0, manual = 0;
    // An id with no entry reads as 0 through the calls, so a test enters just the agents whose
    // value matters.
    std::map<uint32_t, uint32_t> playerAgents, agentPlayers, monsterFlags, classFlags;
    std::vector<uint32_t> pets; // pet agents in the pet list's order
    std::map<uint32_t, uint32_t> heroOfAgent;
    // heroAt answers from pool, whereas heroCount is a separate number that does not follow the
    // pool's size; a test that needs both sets both.
    std::vector<PtHeroInfo> pool;
    uint32_t heroCount = 0, heroMax = 7;
    uint32_t ownPartyId = 1, minParty = 1;
    bool flag40 = false, missionList = false, searchAvailable = true;
    std::vector<PtTestTeam> teams;
    unsigned observerUpdates = 0;
    // Requests are recorded in the order made and have no effect on the world. To play the answer,
    // a test calls a helper such as RemoveNpc or AddHero afterwards.
    std::vector<std::string> requests; // "168 5", "161 Name", ...
    std::vector<std::u16string> errors;
};

// Returned by reference so that the fixture can assign through it. The static sits in an inline
// function, so the test files that include this header share one pointer. It is null outside the
// span from SetUp to TearDown.
inline PtTestWorld*& PtTestCurrent() {
    static PtTestWorld* world = nullptr;
    return world;
}
// Dereferences without a check, so the scripted calls may run only while a fixture has its world
// installed.
inline PtTestWorld& PtW() {
    return *PtTestCurrent();
}
// Uses find rather than operator[], so that asking about an unknown party gives null and does not
// create it. The fixture's Add helpers use operator[] and do create it.
inline PtTestParty* PtParty(uint32_t party) {
    auto it = PtW().parties.find(party);
    return it == PtW().parties.end() ? nullptr : &it->second;
}
// Joins number and argument with one space: PtRequest(38, 4) stores "38 4", the text a test
// compares with.
inline void PtRequest(unsigned id, uint32_t value) {
    PtW().requests.push_back(std::to_string(id) + " " + std::to_string(value));
}
// Casts each character to char, so ASCII names come through unchanged and others do not. A null
// text gives an empty string.
inline std::string PtNarrow(const wchar* text) {
    std::string out;
    for (; text && *text; ++text) out += (char)*text;
    return out;
}

// Builds the table of calls the party windows use in place of the real modules. The lambdas
// capture nothing, so whatever varies comes through PtW() at the time of the call, and a test may
// change the world after the table is installed.
inline PtCalls PtTestCalls() {
    PtCalls c = {};
    // An unknown party counts as empty rather than as an error; the indexed getters likewise give
    // null for an unknown party or an index past the end.
    c.playerCount = [](uint32_t p) { return PtParty(p) ? (unsigned)PtParty(p)->players.size() : 0u; };
    // The pointer leads into the party's own vector, so it holds until that list is changed by an
    // erase.
    c.player = [](uint32_t p, unsigned i) -> const PartyPlayer* {
        return PtParty(p) && i < PtParty(p)->players.size() ? &PtParty(p)->players[i] : nullptr;
    };
    c.findPlayer = [](uint32_t p, uint32_t id) {
        if (!PtParty(p)) return false;
        for (const PartyPlayer& each : PtParty(p)->players)
            if (each.playerId == id) return true;
        return false;
    };
    c.npcCount = [](uint32_t p) { return PtParty(p) ? (unsigned)PtParty(p)->npcs.size() : 0u; };
    c.npc = [](uint32_t p, unsigned i) -> const PartyNpcMember* {
        return PtParty(p) && i < PtParty(p)->npcs.size() ? &PtParty(p)->npcs[i] : nullptr;
    };
    c.findNpc = [](uint32_t p, uint32_t agent) {
        if (!PtParty(p)) return false;
        for (const PartyNpcMember& each : PtParty(p)->npcs)
            if (each.agentId == agent) return true;
        return false;
    };
    c.ownedCount = [](uint32_t p) { return PtParty(p) ? (unsigned)PtParty(p)->owned.size() : 0u; };
    c.owned = [](uint32_t p, unsigned i) -> const PartyOwnedMember* {
        return PtParty(p) && i < PtParty(p)->owned.size() ? &PtParty(p)->owned[i] : nullptr;
    };
    c.minionCount = [](uint32_t p) { return PtParty(p) ? (unsigned)PtParty(p)->minions.size() : 0u; };
    c.minion = [](uint32_t p, unsigned i) -> const uint32_t* {
        return PtParty(p) && i < PtParty(p)->minions.size() ? &PtParty(p)->minions[i] : nullptr;
    };
    c.extraCount = [](uint32_t p) { return PtParty(p) ? PtParty(p)->extra : 0u; };
    // Appends to the caller's array without clearing it first, as do invitesSent and teamTokens.
    c.invitesReceived = [](TArray<uint32_t>* out) {
        for (uint32_t p : PtW().invitesIn) out->Add(p);
    };
    c.invitesSent = [](TArray<uint32_t>* out) {
        for (uint32_t p : PtW().invitesOut) out->Add(p);
    };
    c.isPlayerInvited = [](uint32_t id) {
        return std::find(PtW().invitedPlayers.begin(), PtW().invitedPlayers.end(), id) != PtW().invitedPlayers.end();
    };
    c.isLeader = [] { return PtW().leader; };
    c.isBusy = [] { return PtW().busy; };
    c.modeFlag = [] { return PtW().mode; };
    c.playerReady = [](uint32_t id) { return PtW().ready.count(id) != 0; };
    c.latestCaller = [] { return PtW().latestCaller; };
    // From here on, the calls that act for the user just log their request number and argument.
    c.kickAgent = [](uint32_t v) { PtRequest(168, v); };
    c.kickPlayer = [](uint32_t v) { PtRequest(169, v); };
    c.cancelInvite = [](uint32_t v) { PtRequest(157, v); };
    c.acceptInvite = [](uint32_t v) { PtRequest(156, v); };
    c.declineInvite = [](uint32_t v) { PtRequest(158, v); };
    c.inviteAgent = [](uint32_t v) { PtRequest(159, v); };
    c.invitePlayer = [](uint32_t v) { PtRequest(160, v); };
    c.inviteByName = [](const wchar* name) { PtW().requests.push_back("161 " + PtNarrow(name)); };
    c.leave = [] { PtW().requests.push_back("162"); };
    c.setMode = [](uint32_t v) { PtRequest(155, v); };
    c.setReady = [](uint32_t v) { PtRequest(175, v); };
    c.playerId = [] { return PtW().player; };
    c.mapKind = [] { return PtW().mapKind; };
    c.missionFlags = [] { return PtW().missionFlags; };
    c.missionType = [] { return PtW().missionType; };
    c.maxPartySize = [] { return PtW().maxParty; };
    c.isObserver = [] { return PtW().observer; };
    c.mobileHud = [] { return PtW().mobile; };
    c.hasPartyMode = [] { return PtW().partyMode; };
    // Team, player and agent names are all null here, so the windows under test get no name text
    // from these calls.
    c.teamName = [](uint32_t) -> const wchar* { return nullptr; };
    c.teamNumber = [](uint32_t) { return 0u; };
    c.teamTokens = [](TArray<uint32_t>* out) {
        for (const PtTestTeam& team : PtW().teams) out->Add(team.token);
    };
    // Gives the party of the team with this token, or 0 when there is none, so a test's teams
    // should not use party 0.
    c.findTeam = [](uint32_t token) {
        for (const PtTestTeam& team : PtW().teams)
            if (team.token == token) return team.party;
        return 0u;
    };
    c.teamValue = [](uint32_t party) {
        for (const PtTestTeam& team : PtW().teams)
            if (team.party == party) return team.value;
        return 0u;
    };
    // Null both for an unknown party and for a team without a cape. Otherwise the pointer leads
    // into the teams vector and lasts until that vector is changed.
    c.teamCape = [](uint32_t party) -> const uint32_t* {
        for (const PtTestTeam& team : PtW().teams)
            if (team.party == party && team.hasCape) return team.cape;
        return nullptr;
    };
    c.observerUpdateParties = [] { ++PtW().observerUpdates; };
    c.controlledAgent = [] { return PtW().controlled; };
    // Tests count first because operator[] alone would insert an entry for the id asked about.
    c.playerAgent = [](uint32_t id) { return PtW().playerAgents.count(id) ? PtW().playerAgents[id] : 0u; };
    c.playerName = [](uint32_t) -> const wchar* { return nullptr; };
    c.agentName = [](uint32_t) -> const wchar* { return nullptr; };
    c.avPlayerId = [](uint32_t a) { return PtW().agentPlayers.count(a) ? PtW().agentPlayers[a] : 0u; };
    c.avClassFlag = [](uint32_t a) { return PtW().classFlags.count(a) ? PtW().classFlags[a] : 0u; };
    // Any agent but 0 passes, whether or not it belongs to a party, so tests can use invented
    // agent numbers.
    c.avValidate = [](uint32_t a) { return a != 0; };
    c.avSelectManual = [](uint32_t a) { PtW().manual = a; };
    c.currentTarget = [] { return PtW().target; };
    // The same pair for every agent: 1 as the first value and 0 as the second.
    c.professions = [](uint32_t, uint32_t* p, uint32_t* s) { *p = 1, *s = 0; };
    c.monsterFlags = [](uint32_t a) { return PtW().monsterFlags.count(a) ? PtW().monsterFlags[a] : 0u; };
    c.isPet = [](uint32_t a) { return std::find(PtW().pets.begin(), PtW().pets.end(), a) != PtW().pets.end(); };
    // Positions start at 1 so that 0 can mean "not a pet". With pets {20, 30}, agent 30 is at
    // offset 1 and gives 2, while agent 40 gives 0.
    c.petPosition = [](uint32_t a) {
        auto it = std::find(PtW().pets.begin(), PtW().pets.end(), a);
        return it == PtW().pets.end() ? 0u : (unsigned)(it - PtW().pets.begin()) + 1;
    };
    c.heroIdOfAgent = [](uint32_t a) { return PtW().heroOfAgent.count(a) ? PtW().heroOfAgent[a] : 0u; };
    c.heroCount = [] { return PtW().heroCount; };
    c.heroMaxInParty = [] { return PtW().heroMax; };
    // Past the end of the pool it returns false and leaves the output record untouched.
    c.heroAt = [](unsigned i, PtHeroInfo* out) {
        if (i >= PtW().pool.size()) return false;
        *out = PtW().pool[i];
        return true;
    };
    c.heroKick = [](uint32_t v) { PtRequest(38, v); };
    c.heroAdd = [](uint32_t v) { PtRequest(37, v); };
    c.ownPartyId = [] { return PtW().ownPartyId; };
    c.minPartySize = [] { return PtW().minParty; };
    c.missionNameText = [] { return 0u; };
    c.testFlag40 = [] { return PtW().flag40; };
    c.hasMissionList = [] { return PtW().missionList; };
    c.startMenuAvailable = [](uint32_t) { return PtW().searchAvailable; };
    c.sendEnter = [] { PtW().requests.push_back("152"); };
    c.sendLeave = [] { PtW().requests.push_back("153"); };
    c.showMissionChoices = [] { PtW().requests.push_back("154"); };
    c.cancelEntry = [] { PtW().requests.push_back("163"); };
    c.enterMission = [](uint32_t v) { PtRequest(165, v); };
    // Logs three arguments in call order: chooseMission(3, 1, 0) stores "166 3 1 0".
    c.chooseMission = [](uint32_t m, uint32_t v, uint32_t v2) {
        PtW().requests.push_back("166 " + std::to_string(m) + " " + std::to_string(v) + " " + std::to_string(v2));
    };
    c.acceptRedirect = [] { PtW().requests.push_back("167"); };
    return c;
}

// The party windows' own Error lines (the text service's about texts the tests do not load are not theirs).
inline unsigned PtTestLog(unsigned severity, const wchar* text) {
    // Takes a copy, since the error list outlives the call.
    const std::u16string line = text;
    // rfind with position 0 can match only at the start, so this is a prefix test: "Pt..." is
    // kept, and a line with "Pt" further in is not. The null check lets the handler ignore lines
    // logged while no world is installed.
    if (severity == LOG_ERROR && PtTestCurrent() && (line.rfind(u"Pt", 0) == 0 || line.rfind(u"GmSelect", 0) == 0))
        PtW().errors.push_back(line);
    return 0;
}

// Fixture for the party window tests. Each test gets a new object, hence a fresh world and empty
// frame and notification lists. A test creates a control with Make or MakeUnderParent, changes the
// world through the helpers, then checks frames, m_notes, and the world's requests and errors.
class PtTest : public FrameTest {
protected:
    // The world pointer goes in before the call table, because the table's lambdas dereference it.
    // The frame system and its window come first of all, being the base the rest runs on.
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        PtTestCurrent() = &m_world;
        m_calls = PtTestCalls();
        PtSetCallsForTest(&m_calls);
        // Fixed answers for the agent status module, in which no agent validates or exists. Only
        // mapKind follows the world; missionFlags, isObserver, mobileHud and the agent lookups
        // stay constant here even when a test sets the matching world fields for the party calls.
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
        status.mapKind = [] { return PtW().mapKind; };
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
        // Starts from the module's default calls and replaces those listed below; entries not
        // replaced keep their default behaviour.
        m_doll = GmAgentDollDefaultCalls();
        m_doll.controlled = [] { return 0u; };
        m_doll.agentName = [](uint32_t) -> const wchar* { return nullptr; };
        m_doll.playerAgent = [](uint32_t) { return 0u; };
        m_doll.agentPlayer = [](uint32_t) { return 0u; };
        m_doll.playerRawName = [](uint32_t) -> const wchar* { return nullptr; };
        m_doll.viewType = [](uint32_t) { return 0u; };
        m_doll.professions = [](uint32_t, uint32_t* p, uint32_t* s) { *p = 0, *s = 0; };
        m_doll.number = [](uint32_t) { return -1; };
        m_doll.gadgetName = [](uint32_t) -> const wchar* { return nullptr; };
        m_doll.itemName = [](uint32_t) -> const wchar* { return nullptr; };
        m_doll.isHero = [](uint32_t) { return false; };
        GmAgentDollSetCallsForTest(&m_doll);
        LogAddHandler(PtTestLog);
    }
    // Undoes SetUp with the frames first: destroying a window can run its procedure, which may
    // still use the scripted calls and the world. The tables are then reset and the world pointer
    // cleared last, before the base class shuts down.
    void TearDown() override {
        InContext([this] {
            // The validity check skips frames that the test, or the destruction of a parent, has
            // already removed.
            for (uint32_t frame : m_frames)
                if (FrameIsValid(frame)) FrameDestroy(frame);
        });
        LogRemoveHandler(PtTestLog);
        GmAgentDollSetCallsForTest(nullptr);
        GmAgentStatusSetCallsForTest(nullptr);
        PtSetCallsForTest(nullptr);
        PtTestCurrent() = nullptr;
        FrameTest::TearDown();
    }

    // A control under the root, laid out in a box of 300 x 400.
    uint32_t Make(FrameProc proc, uintptr_t param, uint32_t style = 0x300, uint32_t code = 1) {
        // Stays 0 if creation fails; the rectangle is then skipped and the caller receives 0,
        // which a test can assert on.
        uint32_t frame = 0;
        InContext([&] {
            frame = FrameCreate(0, style, code, proc, param, nullptr);
            if (frame) FrameSetRect(frame, {100, 100}, {300, 400});
        });
        m_frames.push_back(frame);
        return frame;
    }
    // Notifications a parent frame received: a recording frame under the root holds the control.
    uint32_t MakeUnderParent(FrameProc proc, uintptr_t param, uint32_t style = 0x300, uint32_t code = 1) {
        // Each call replaces m_parent, though earlier parents remain in m_frames for cleanup.
        m_parent = Create(0, 0, 50);
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            // The controls' own notifications (7 and up); a selection as one word.
            if (n.notifyId < 7) return 0;
            uintptr_t value = n.wparam;
            // Notification 8 carries a pointer to a selection record. Its contents are packed into
            // a number at once, so the note does not depend on the record's lifetime and can be
            // compared with Sel(...). A null selection stays 0.
            if (n.notifyId == 8 && n.wparam) {
                const PartySelection& s = *(const PartySelection*)n.wparam;
                value = Sel(s.memberType, s.valid, s.id);
            }
            m_notes.push_back({n.notifyId, value});
            return 0;
        });
        uint32_t frame = 0;
        InContext([&] {
            frame = FrameCreate(m_parent, style, code, proc, param, nullptr);
            if (frame) FrameSetRect(frame, {100, 100}, {300, 400});
        });
        // The control is listed before its parent, so TearDown destroys the child first.
        m_frames.push_back(frame);
        m_frames.push_back(m_parent);
        return frame;
    }
    // Packs a selection into one word: id in the low 32 bits, valid from bit 32, type from bit 40.
    // Sel(2, 1, 5) gives 0x20100000005. It needs a 64-bit uintptr_t, and valid must stay below 256
    // or it would run into the type.
    static uintptr_t Sel(uint32_t type, uint32_t valid, uint32_t id) {
        return (uintptr_t)type << 40 | (uintptr_t)valid << 32 | id;
    }

    // ---- The party module's side: the world changes, then its UI message goes out.
    void Send(unsigned msgId, const void* record) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr); });
    }
    // The entry is stored before the broadcast, so a window that queries the party while handling
    // the message already finds the player. The record points at the stored entry, not at a
    // temporary. Adding the same player twice stores two entries.
    void AddPlayer(uint32_t party, uint32_t player, uint32_t flags = 1) {
        PtTestParty& p = m_world.parties[party];
        p.players.push_back({player, 0, flags});
        const PartyUiEntry record = {party, &p.players.back()};
        Send(UI_MSG_PARTY_PLAYER_ADDED, &record);
    }
    // The entry is gone by the time the message goes out, so the record carries ids instead of a
    // pointer. The message is sent even if no such player was in the party.
    void RemovePlayer(uint32_t party, uint32_t player) {
        PtTestParty& p = m_world.parties[party];
        p.players.erase(std::remove_if(p.players.begin(), p.players.end(), [&](const PartyPlayer& e) { return e.playerId == player; }),
                        p.players.end());
        const PartyUiWords2 record = {party, player};
        Send(UI_MSG_PARTY_PLAYER_REMOVED, &record);
    }
    void AddNpc(uint32_t party, uint32_t agent) {
        PtTestParty& p = m_world.parties[party];
        // Fields other than the agent id stay zero.
        PartyNpcMember npc = {};
        npc.agentId = agent;
        p.npcs.push_back(npc);
        const PartyUiEntry record = {party, &p.npcs.back()};
        Send(UI_MSG_PARTY_NPC_ADDED, &record);
    }
    void RemoveNpc(uint32_t party, uint32_t agent) {
        PtTestParty& p = m_world.parties[party];
        p.npcs.erase(std::remove_if(p.npcs.begin(), p.npcs.end(), [&](const PartyNpcMember& e) { return e.agentId == agent; }),
                     p.npcs.end());
        const PartyUiWords2 record = {party, agent};
        Send(UI_MSG_PARTY_NPC_REMOVED, &record);
    }
    // Also enters the agent in heroOfAgent, so that heroIdOfAgent can resolve it while the windows
    // handle the message.
    void AddHero(uint32_t party, uint32_t owner, uint32_t agent, uint32_t hero) {
        PtTestParty& p = m_world.parties[party];
        p.owned.push_back({agent, owner, hero, {0, 0}, 0});
        m_world.heroOfAgent[agent] = hero;
        const PartyUiEntry record = {party, &p.owned.back()};
        Send(UI_MSG_PARTY_HERO_ADDED, &record);
    }
    // Matches by agent alone; owner is merely passed on in the record and must be given correctly
    // by the test.
    void RemoveHero(uint32_t party, uint32_t owner, uint32_t agent) {
        PtTestParty& p = m_world.parties[party];
        p.owned.erase(std::remove_if(p.owned.begin(), p.owned.end(), [&](const PartyOwnedMember& e) { return e.agentId == agent; }),
                      p.owned.end());
        // The word order is party, agent, owner, hero, unlike this method's parameters. The hero
        // can still be looked up because removal leaves the heroOfAgent entry in place; an agent
        // never added gives 0.
        const PartyUiWords4 record = {party, agent, owner, m_world.heroOfAgent[agent]};
        Send(UI_MSG_PARTY_HERO_REMOVED, &record);
    }
    void AddMinion(uint32_t party, uint32_t agent) {
        PtTestParty& p = m_world.parties[party];
        p.minions.push_back(agent);
        // A minion has no record of its own, so the entry pointer leads to the bare agent id in
        // the list.
        const PartyUiEntry record = {party, &p.minions.back()};
        Send(UI_MSG_PARTY_MINION_ADDED, &record);
    }
    void RemoveMinion(uint32_t party, uint32_t agent) {
        PtTestParty& p = m_world.parties[party];
        p.minions.erase(std::remove(p.minions.begin(), p.minions.end(), agent), p.minions.end());
        const PartyUiWords2 record = {party, agent};
        Send(UI_MSG_PARTY_MINION_REMOVED, &record);
    }
    void InviteIn(uint32_t party) {
        m_world.invitesIn.push_back(party);
        const PartyUiWord record = {party};
        Send(UI_MSG_PARTY_INVITE_RECEIVED, &record);
    }
    // Kinds 0 and 2 end a received invite and other kinds a sent one: InviteEnded(5, 2) drops
    // party 5 from invitesIn, InviteEnded(5, 1) from invitesOut. Sent invites have no helper to
    // add them, so a test fills invitesOut itself.
    void InviteEnded(uint32_t party, uint32_t kind) {
        auto& list = kind == 0 || kind == 2 ? m_world.invitesIn : m_world.invitesOut;
        list.erase(std::remove(list.begin(), list.end(), party), list.end());
        const PartyUiWords2 record = {party, kind};
        Send(UI_MSG_PARTY_INVITE_ENDED, &record);
    }
    // Clicks a frame as the toolkit's mouse would (button 0; flags 1 a double click).
    void Press(uint32_t frame, uint32_t flags = 0) {
        // Sends the button-down message straight to the frame, with no hit test and no matching
        // button-up. Controls that act on release would not react to this alone.
        InContext([&] {
            FrameMsgMouse mouse = {};
            mouse.button = 0, mouse.flags = flags, mouse.over = 1, mouse.buttonState = 1;
            FrameMsgSend(FrameArg(frame), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
        });
    }
    // Looks up a list by its child code within the frame, then an item by its code within that
    // list. Gives 0 when the list does not exist.
    uint32_t Item(uint32_t frame, uint32_t listCode, uint32_t code) {
        uint32_t item = 0;
        InContext([&] {
            const uint32_t list = FrameGetChild(frame, listCode);
            item = list ? CtlFrameListGetItemFrameId(list, code) : 0;
        });
        return item;
    }
    // Returns the item codes in the list's own order, so a test can check sorting as well as
    // content. A missing list gives an empty result, the same as an empty list.
    std::vector<uint32_t> Codes(uint32_t frame, uint32_t listCode) {
        std::vector<uint32_t> codes;
        InContext([&] {
            const uint32_t list = FrameGetChild(frame, listCode);
            uint32_t item = 0, code = 0;
            if (!list) return;
            // Each step asks for the item after the code just found, and the walk ends when the
            // list reports item 0. The list must therefore not change during the walk.
            for (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code); item;
                 CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &item, &code))
                codes.push_back(code);
        });
        return codes;
    }
    // False both for a hidden child and for one that does not exist; a test that must tell them
    // apart has to look up the child itself.
    bool Shown(uint32_t frame, uint32_t code) {
        bool shown = false;
        InContext([&] {
            const uint32_t child = FrameGetChild(frame, code);
            shown = child && FrameIsShown(child);
        });
        return shown;
    }

    PtTestWorld m_world;
    PtCalls m_calls;
    GmAgentDollCalls m_doll;
    // Frames that TearDown destroys; those made by Make and MakeUnderParent are entered here.
    std::vector<uint32_t> m_frames;
    uint32_t m_parent = 0;
    // Pairs of notification id and value in order of arrival, from controls made by
    // MakeUnderParent. Nothing clears the list during a test, so notes sent while the control was
    // being created are in it too.
    std::vector<std::pair<unsigned, uintptr_t>> m_notes;
};
