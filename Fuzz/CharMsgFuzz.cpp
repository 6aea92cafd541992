// CharMsgFuzz.cpp: any bytes as the game server's character messages (48 to 253) through the decoder and
// every real handler of the character receive table, in the reads the fuzzer chooses with both agent clocks
// moved after each, on a fresh character state over the agent engine (the map fake) and a running agent view
// on the recording back end, with the game peer's demo character and its foe, another player's character,
// another monster and a gadget in the world (what the peer's map entry creates with its agent messages). The
// engine stays consistent and the character tables sorted after every read; afterwards CharCliReset leaves
// every store the queries reach empty, and the context's destroyer frees the rest (LeakSanitizer checks).
//
// Input: byte 0: bits 0-3 how many of the next bytes are reads, bit 4 the client controls the demo
// character from the start, bit 5 CharCliReset after the first read (the map left while messages still
// come), bits 6-7 the mission's local player id. Each read byte is its read's length and, times 8, the
// milliseconds both agent clocks move after it. Then the stream: a message's 16-bit id, then its fields.
#include "Base/Rtl/Time.h"
#include "Engine/Agent/AgLocal.h"
#include "Engine/Agent/Tests/AgTestAgent.h"
#include "Engine/Agent/Tests/AgTestLoad.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzCharWorld.h"
#include "Fuzz/FuzzDispatch.h"
#include "Fuzz/FuzzRecordWorld.h"
#include "Net/Msg/MsgLocal.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Char/Cli/ChCliBuff.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliQuest.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The world of the game peer's map entry: the demo character (player 2's, agent 1) and its foe (agent 5 of
// class 7, team "mons"), with another player's character, another monster and a gadget beside them.
constexpr uint32_t CHAR_MSG_FUZZ_CONTROLLED = 1;
constexpr uint32_t CHAR_MSG_FUZZ_TEAM = 7;              // the local player's team, with two party records
constexpr uint32_t CHAR_MSG_FUZZ_FOE_TEAM = 0x6D6F6E73; // "mons"
// The agents whose per-agent stores are checked empty after the reset: every id the world and the seeds use.
constexpr uint32_t CHAR_MSG_FUZZ_CHECKED = 256;

uint32_t s_charMsgFuzzPlayer;

void CharMsgFuzzNoNotify(const AgentNotification*) {}
void CharMsgFuzzFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void** object, float*, uint32_t*) {
    *func = CharMsgFuzzNoNotify;
    *object = nullptr;
}

void CharMsgFuzzModules() {
    CharCliModuleHooks& h = g_charCliModuleHooks;
    h.missionGetMap = []() -> uint32_t { return MISSION_MAP_GAME; };
    h.missionGetPlayerId = []() { return s_charMsgFuzzPlayer; };
    h.missionFindTeam = [](uint32_t token, unsigned index) -> uint32_t {
        return token == CHAR_MSG_FUZZ_TEAM && index < 2 ? index + 1 : 0;
    };
    h.partyTeamAddAgent = [](uint32_t, uint32_t) {};
    h.partyTeamRemoveAgent = [](uint32_t, uint32_t) {};
    h.partySetMemberTarget = [](uint32_t, uint32_t) {};
    h.isKeyAction148Held = []() -> uint32_t { return 0; };
    g_avModuleHooks.missionGetMap = h.missionGetMap;
    g_avModuleHooks.missionGetPlayerId = h.missionGetPlayerId;
}

// A fresh property context with the character state, the map, the engine and the agent view: classes 1 and
// 7, players 2 and 3 with characters 1 and 3, monsters 2 and 5, the gadget 9.
PropContext* CharMsgFuzzOpen(bool controlled) {
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(prop);
    TimeSetRealTime(0x01D9000000000000ull, 0x1000); // the game thread's clock
    CharMsgFuzzModules();
    AgTestLoadWorld(CharMsgFuzzFactory);
    AgentRegisterDef(VQ_AGENTDEF_CHAR, CharCliCharFactory);
    MapVisSetAllVisible();
    AvStartup();
    const uint32_t data[CHAR_DATA_WORDS] = {0, 0, 0x64000000, 0, 0x110, 1, 2, 5};
    CharCliNpcClassSet(1, data, nullptr);
    CharCliNpcClassSet(7, data, TextFormat(501));
    CharCliSetPlayerTeamToken(CHAR_MSG_FUZZ_TEAM);
    CharCliPlayerSet(2, CHAR_MSG_FUZZ_CONTROLLED, data, u"Wanderer");
    CharCliPlayerSet(3, 3, data, u"Bob");
    FuzzCharAddAgent(1, VQ_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + 2, CHAR_MSG_FUZZ_TEAM);
    FuzzCharAddAgent(2, VQ_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + 1, CHAR_MSG_FUZZ_TEAM);
    FuzzCharAddAgent(3, VQ_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + 3, 9);
    FuzzCharAddAgent(5, VQ_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + 7, CHAR_MSG_FUZZ_FOE_TEAM);
    FuzzCharAddAgent(9, VQ_AGENTDEF_GADGET, 0, 0);
    if (controlled) {
        // As message 34 hands control over (bits 0 and 1).
        AgContext* context = AgContextGet();
        const AgAgent* agent = AgWorldAgent(context, WORLD_SYNC, CHAR_MSG_FUZZ_CONTROLLED);
        AgNotifyPost(context, NOTIFY_CONTROL, agent, agent, 3);
        AgNotifyDeliver(context);
    }
    return prop;
}

// After every read: the engine consistent, the character tables sorted and within their bounds, their names
// valid.
void CharMsgFuzzCheck() {
    if (!AgCheckInvariants(AgContextGet())) abort();
    const CharCliContext* c = CharCliGetContext();
    FuzzCharCheckSorted(c->displayList);
    FuzzCharCheckSorted(c->listedAgents);
    for (const TArray<uint32_t>& list : c->accumIntList)
        if (list.Count() > CHAR_ACCUM_LIMIT) abort();
    if (c->players.Count() > CHAR_ID_LIMIT || c->npcClasses.Count() > CHAR_ID_LIMIT) abort();
    if (c->agentRecords.Count() > AGENT_ID_LIMIT || c->agentPools.Count() > AGENT_ID_LIMIT) abort();
    FuzzCharCheckCoded(c->playerNameOverride);
    for (unsigned i = 0; i < c->players.Count(); ++i) FuzzCharCheckCoded(c->players[i].displayName);
    for (unsigned i = 0; i < c->npcClasses.Count(); ++i) FuzzCharCheckCoded(c->npcClasses[i].name);
    for (unsigned i = 0; i < c->agentRecords.Count(); ++i)
        FuzzCharCheckCoded(c->agentRecords[i].nameOverride);
}

// After CharCliReset: nothing of the map's state is left where the context and the stores' queries reach.
void CharMsgFuzzCheckEmpty() {
    const CharCliContext* c = CharCliGetContext();
    if (c->acctNameData || c->playerNameOverride || c->playerControlledChar || c->controlledPlayerId) abort();
    if (c->codedText.Count() || c->codedText2.Count() || c->accumIntList[0].Count() ||
        c->accumIntList[1].Count() || c->pendingRecordList.Count() || c->agentPools.Count() ||
        c->displayList.Count() || c->listedAgents.Count() || c->agentRecords.Count() ||
        c->npcClasses.Count() || c->players.Count())
        abort();
    for (uint32_t agent = 0; agent < CHAR_MSG_FUZZ_CHECKED; ++agent) {
        unsigned attribs = 0, sources = 0, targets = 0;
        if (ChCliAttribEnum(c->attribState, agent, &attribs) || CharCliBuffEnumSources(agent, &sources) ||
            CharCliBuffEnumTargets(agent, &targets))
            abort();
        if (CharCliMoraleGet(agent) || CharCliProfessionGetPrimary(agent) != CHAR_PROFESSION_NONE ||
            CharCliProfessionGetSecondaryBits(agent))
            abort();
    }
    unsigned iterator = 0, series = 0;
    if (CharCliEnumQuests(&iterator) != 0xFFFFFFFF) abort();
    iterator = 0;
    if (CharCliEnumQuestEntries(&iterator) != 0xFFFFFFFF) abort();
    uint32_t active = 1;
    CharCliGetActiveQuest(&active, nullptr, nullptr);
    if (active) abort();
    iterator = 0;
    if (CharCliScoreGetSliceCount() || CharCliScoreEnumSeries(&iterator, &series)) abort();
}

// Both agent clocks: the server's (world 0, as message 30 moves it) and the shown world's; and the game
// thread's clock, as the client's frame moves it (timed buffs start on it).
void CharMsgFuzzStep(uint32_t ms) {
    TimeAdvance(ms);
    AgContextGet()->world[WORLD_SYNC].timerQueue.Advance(ms);
    AgentUpdate(ms);
    AgNotifyDeliver(AgContextGet());
}

} // namespace

int CharMsgFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready =
        (FuzzRecordWorldOpen("CharMsgFuzz"), ModelSetKeepUnusedFiles(0), CharMsgRegister(), true);
    (void)s_ready;
    if (size < 2 || size > 16384) return 0;
    const unsigned readCount = data[0] & 0xF;
    const bool controlled = data[0] & 0x10;
    const bool resetAfterFirst = data[0] & 0x20;
    if (size < 1 + (size_t)readCount) return 0;
    const uint8_t* steps = data + 1;
    const uint8_t* stream = steps + readCount;
    const uint8_t* end = data + size;

    PropContext* process = PropContextGet();
    s_charMsgFuzzPlayer = data[0] >> 6;
    PropContext* prop = CharMsgFuzzOpen(controlled);
    CharMsgFuzzCheck();
    MsgConn* conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
    FuzzDispatchInReads(conn, steps, readCount, stream, end, [&](unsigned i, int ok) {
        CharMsgFuzzCheck();
        if (!ok) return false;
        if (i == 0 && resetAfterFirst) CharCliReset();
        CharMsgFuzzStep(i < readCount ? steps[i] * 8u : 16u);
        CharMsgFuzzCheck();
        return true;
    });
    MsgConnDestroy(conn, false, 0);
    CharCliReset();
    CharMsgFuzzCheckEmpty();
    FuzzCharClose(prop, process);
    return 0;
}
