// AtnCalls.cpp: the real modules behind the automatic tournament windows' call table: the mission module's
// tournament schedule read as the windows' records, an instance being a stage of the schedule and a party
// one of its matches.
#include "Vq/Ui/Game/AutoTourn/AtnLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Mission/Cli/MissionCliTourn.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

const AtnCalls* s_atnCallsTest = nullptr;

// The windows' copies, by tournament id and by party index of the instance read last. Why copies: the
// windows hold several records at once (the list sorts them), and the schedule's own records carry the
// fields under the wire's numbers.
AtnTournament s_atnTournaments[TOURN_IDS];
AtnParty s_atnParties[TOURN_PENDING_MAX];

const AtnTournament* AtnCopyTournament(const MissionCliTournRecord* r) {
    if (!r || r->id >= TOURN_IDS) return nullptr;
    AtnTournament& t = s_atnTournaments[r->id];
    t.id = r->id;
    t.type = r->field9;
    t.nameText = r->nameText;
    t.descriptionText = r->field4;
    // The schedule keeps its times as offsets from the moment the record arrived.
    t.startTime = r->baseTime + r->startOffset;
    t.secondTime = r->baseTime + r->field6;
    t.thirdTime = r->baseTime + r->field7;
    // The score the schedule formats is the tournament's two schedule numbers and its period kind.
    t.n1 = r->score.number1;
    t.periodKind = r->score.kind;
    t.n2 = r->score.number2;
    t.instances = r->field14;
    t.detail1 = r->field15;
    t.detail2 = r->field16;
    t.prize = r->field17;
    t.ticketCount = r->field18;
    t.ticketType = r->field20;
    t.period = r->state;
    return &t;
}

const AtnTournament* AtnMissionTournament(uint32_t id) {
    return AtnCopyTournament(MissionCliTournGet(id));
}

const AtnTournament* AtnMissionTournamentAt(unsigned i) {
    // Why kept: the list asks for 0, 1, 2, ... in turn, so each walk goes on from the one before.
    static unsigned s_next = 0;
    static uint32_t s_cursor = 0;
    if (i != s_next) s_next = 0, s_cursor = 0;
    const MissionCliTournRecord* record = nullptr;
    for (; s_next <= i; ++s_next) {
        if (!(record = MissionCliTournNext(&s_cursor))) {
            s_next = 0, s_cursor = 0;
            return nullptr;
        }
    }
    return AtnCopyTournament(record);
}

unsigned AtnMissionCount() {
    return MissionCliTournGetCount();
}

// The note the server keeps of the player in a tournament carries the player's instance.
uint32_t AtnMissionOwnInstance(uint32_t id) {
    return MissionCliTournGetNoteValue(id);
}

uint32_t AtnMissionInstanceState(uint32_t id, uint32_t instance) {
    return MissionCliTournGetStageValue(id, instance);
}

const AtnParty* AtnMissionParty(uint32_t id, uint32_t instance, unsigned i) {
    const MissionCliTournMatch* m = i < TOURN_PENDING_MAX ? MissionCliTournGetMatch(id, instance, i) : nullptr;
    if (!m) return nullptr;
    AtnParty& p = s_atnParties[i];
    p.name = m->name;
    p.tag = m->tag;
    p.opponent = (int32_t)m->field4; // 0xffff arrives as -1
    p.status = m->field5;
    p.group = m->field6;
    const uint32_t a[6] = {m->field7, m->field8, m->field9, m->field10, m->field11, m->field12};
    const uint32_t b[6] = {m->field13, m->field14, m->field15, m->field16, m->field17, m->field18};
    for (unsigned k = 0; k < 6; ++k) p.scoreA[k] = a[k], p.scoreB[k] = b[k];
    p.bonus = m->field19;
    p.ordinal = m->sequence;
    return &p;
}

void AtnMissionRequest(uint32_t id, uint32_t instance) {
    MissionCliTournRequestStage(id, instance);
}

void AtnBroadcastOpen(uint32_t open) {
    FrameBroadcastMsg(UI_MSG_GAME_18F, open, nullptr);
}

const wchar* AtnAgentName(uint32_t agent) {
    return agent && AgentExists(agent) ? CharCliAgentGetName(agent) : nullptr;
}

} // namespace

AtnCalls AtnDefaultCalls() {
    AtnCalls calls = {};
    calls.tournament = AtnMissionTournament;
    calls.tournamentAt = AtnMissionTournamentAt;
    calls.count = AtnMissionCount;
    calls.ownInstance = AtnMissionOwnInstance;
    calls.instanceState = AtnMissionInstanceState;
    calls.party = AtnMissionParty;
    calls.requestParties = AtnMissionRequest;
    calls.broadcastOpen = AtnBroadcastOpen;
    calls.agentName = AtnAgentName;
    return calls;
}

void AtnSetCallsForTest(const AtnCalls* calls) {
    s_atnCallsTest = calls;
}

const AtnCalls& AtnCallsGet() {
    static const AtnCalls s_default = AtnDefaultCalls();
    return s_atnCallsTest ? *s_atnCallsTest : s_default;
}
