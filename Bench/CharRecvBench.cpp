// CharRecvBench.cpp: the server's combat traffic through the character receive table: 100,000 messages a
// pass (value codes 159, 160, 162 and 163 with and without sources, status 240, pools 157, names 155) about
// 500 characters in the world, decoded by DispatchStream and handled by the real handlers on a loaded
// character state (players and classes known, every character announced, the agent view started on the
// recording back end, the local player's character under control). The bytes are fed in the receive's
// reads of MSG_SEND_BUFFER_BYTES, as MsgConnRecv feeds its deciphered chunks. No standard component speaks
// this wire form: the figure stands beside its target of 100 MB/s of wire bytes, with a memcpy of the same
// bytes in the same reads as its floor (labelled so, never a ratio's peer).
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Bench/BenchDispatch.h"
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchWorld.h"
#include "Engine/Agent/Tests/AgTestAgent.h"
#include "Engine/Agent/Tests/AgTestLoad.h"
#include "Net/Msg/MsgLocal.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/Cli/ChCliBase.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliModules.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t RECV_BENCH_AGENTS = 500; // agents 1 to 500; 1 to 8 are players' characters
constexpr uint32_t RECV_BENCH_PLAYERS = 8;
constexpr uint32_t RECV_BENCH_CLASSES = 20;
constexpr uint32_t RECV_BENCH_TEAM = 7;

unsigned RecvBenchMessages() {
    return BenchSmoke() ? 1000 : 100000;
}

// ---- The wire bytes (the message id's two bytes, then the fields, little-endian)

void RecvBenchPut(std::string* wire, uint32_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) wire->push_back((char)(value >> (8 * i)));
}
void RecvBenchPutFloat(std::string* wire, float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    RecvBenchPut(wire, bits, 4);
}
void RecvBenchPutText(std::string* wire, const std::u16string& text) {
    RecvBenchPut(wire, (uint32_t)text.size(), 2);
    for (char16_t unit : text) RecvBenchPut(wire, unit, 2);
}

// Two coded names (text 2729 with the name as a literal parameter), as the server sends them.
const std::u16string RECV_BENCH_NAMES[2] = {u"\u0BA9\u0107Wounded Stalker\u0001",
                                            u"\u0BA9\u0107Ravenous Stalker\u0001"};

// Message i of a pass: a fight's mix, agent and source moving over the characters.
void RecvBenchMessage(std::string* wire, unsigned i) {
    const uint32_t agent = 1 + i % RECV_BENCH_AGENTS;
    const uint32_t source = 1 + (i * 7 + 3) % RECV_BENCH_AGENTS;
    switch (i % 8) {
    case 0: // an attack's action
        RecvBenchPut(wire, CHAR_SRV_AGENT_VALUE, 2);
        RecvBenchPut(wire, 1, 4);
        RecvBenchPut(wire, agent, 4);
        RecvBenchPut(wire, 0, 4);
        return;
    case 1: // an attack on the source, as target
        RecvBenchPut(wire, CHAR_SRV_AGENT_VALUE_SOURCE, 2);
        RecvBenchPut(wire, 4, 4);
        RecvBenchPut(wire, agent, 4);
        RecvBenchPut(wire, source, 4);
        RecvBenchPut(wire, 0, 4);
        return;
    case 2: // damage
        RecvBenchPut(wire, CHAR_SRV_AGENT_FLOAT, 2);
        RecvBenchPut(wire, 16, 4);
        RecvBenchPut(wire, agent, 4);
        RecvBenchPutFloat(wire, -0.05f); // a loss: a damage takes health
        return;
    case 3: // health lost to the source
        RecvBenchPut(wire, CHAR_SRV_AGENT_FLOAT_SOURCE, 2);
        RecvBenchPut(wire, 52, 4);
        RecvBenchPut(wire, agent, 4);
        RecvBenchPut(wire, source, 4);
        RecvBenchPutFloat(wire, -0.05f);
        return;
    case 4: // a skill used on the source
        RecvBenchPut(wire, CHAR_SRV_AGENT_VALUE_SOURCE, 2);
        RecvBenchPut(wire, 50, 4);
        RecvBenchPut(wire, agent, 4);
        RecvBenchPut(wire, source, 4);
        RecvBenchPut(wire, 300 + i % 40, 4);
        return;
    case 5:
        RecvBenchPut(wire, CHAR_SRV_STATUS, 2);
        RecvBenchPut(wire, agent, 4);
        RecvBenchPut(wire, i / 8 % 2 ? 0x10 : 0, 4);
        return;
    case 6:
        RecvBenchPut(wire, CHAR_SRV_POOL_B, 2);
        RecvBenchPut(wire, agent, 4);
        RecvBenchPutFloat(wire, (float)(i % 100) / 100);
        RecvBenchPutFloat(wire, 0.01f);
        return;
    default: // a changed name each time
        RecvBenchPut(wire, CHAR_SRV_AGENT_NAME, 2);
        RecvBenchPut(wire, agent, 4);
        RecvBenchPutText(wire, RECV_BENCH_NAMES[i / 8 % 2]);
        return;
    }
}

// A pass's bytes, and what each character holds after it: the status word of the last message 240 and the
// name of the last 155 it got.
struct RecvBenchStream {
    std::string wire;
    std::vector<uint32_t> status;
    std::vector<const std::u16string*> name;
};

const RecvBenchStream& RecvBenchGetStream() {
    static const RecvBenchStream s_stream = [] {
        RecvBenchStream stream;
        stream.status.resize(RECV_BENCH_AGENTS + 1);
        stream.name.resize(RECV_BENCH_AGENTS + 1);
        for (unsigned i = 0; i < RecvBenchMessages(); ++i) {
            RecvBenchMessage(&stream.wire, i);
            if (i % 8 == 5) stream.status[1 + i % RECV_BENCH_AGENTS] = i / 8 % 2 ? 0x10 : 0;
            if (i % 8 == 7) stream.name[1 + i % RECV_BENCH_AGENTS] = &RECV_BENCH_NAMES[i / 8 % 2];
        }
        return stream;
    }();
    return s_stream;
}

// ---- The loaded context

uint32_t RecvBenchMap() {
    return MISSION_MAP_GAME;
}
uint32_t RecvBenchPlayer() {
    return 1;
}
uint32_t RecvBenchFindTeam(uint32_t, unsigned) {
    return 0;
}

void RecvBenchNoNotify(const AgentNotification*) {}
void RecvBenchFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void** object, float*, uint32_t*) {
    *func = RecvBenchNoNotify;
    *object = nullptr;
}

struct RecvBenchScene {
    MdlBenchWorld world{"CharRecvBench"};
    MsgConn* conn = nullptr;

    RecvBenchScene() {
        // The game thread's clock, as the client's frame sets it.
        TimeSetRealTime(0x01D9000000000000ull, 0x1000);
        g_charCliModuleHooks.missionGetMap = RecvBenchMap;
        g_charCliModuleHooks.missionGetPlayerId = RecvBenchPlayer;
        g_charCliModuleHooks.missionFindTeam = RecvBenchFindTeam;
        g_avModuleHooks.missionGetMap = RecvBenchMap;
        g_avModuleHooks.missionGetPlayerId = RecvBenchPlayer;
        AgTestLoadWorld(RecvBenchFactory);
        AgentRegisterDef(VQ_AGENTDEF_CHAR, CharCliCharFactory);
        MapVisSetAllVisible();
        AvStartup();
        CharCliSetPlayerTeamToken(RECV_BENCH_TEAM);
        for (uint32_t index = 1; index <= RECV_BENCH_CLASSES; ++index) {
            const uint32_t data[CHAR_DATA_WORDS] = {0, 0, 0x64000000, 0, 0x110, 1, 2, 5 + index};
            CharCliNpcClassSet(index, data, nullptr);
        }
        for (uint32_t agent = 1; agent <= RECV_BENCH_AGENTS; ++agent) {
            const bool player = agent <= RECV_BENCH_PLAYERS;
            const uint32_t classId = player ? CHAR_CLASS_PLAYER_BASE + agent
                                            : CHAR_CLASS_MONSTER_BASE + 1 + agent % RECV_BENCH_CLASSES;
            const uint32_t team = player ? RECV_BENCH_TEAM : 9;
            if (player) {
                const uint32_t data[CHAR_DATA_WORDS] = {0, 0, 0, 0x02030000, 5, 1, 0, 0};
                CharCliPlayerSet(agent, agent, data, u"Player");
            }
            // A grid 100 units apart around the origin.
            AgAgentInit init = AgTestAgentInit(agent, 100.0f * (float)(agent % 25) - 1200,
                                               100.0f * (float)(agent / 25) - 1000);
            init.creationValue = classId;
            init.teamToken = team;
            AgTestAgentCreate(init, false);
            CharCliAgentAdd(agent, team, classId);
        }
        AgContext* context = AgContextGet();
        AgNotifyDeliver(context);
        const AgAgent* controlled = AgWorldAgent(context, WORLD_SYNC, 1); // as message 34 hands it over
        AgNotifyPost(context, NOTIFY_CONTROL, controlled, controlled, 3);
        AgNotifyDeliver(context);
        CharMsgRegister();
        conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
    }
    ~RecvBenchScene() {
        MsgConnDestroy(conn, false, 0);
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        AvShutdown();
        MapUnload();
        g_charCliModuleHooks = {};
        g_avModuleHooks = {};
    }
    RecvBenchScene(const RecvBenchScene&) = delete;
    RecvBenchScene& operator=(const RecvBenchScene&) = delete;

    // One pass of the wire bytes in the receive's reads; false when the decoder or a handler failed.
    bool Pass(const std::string& wire) const { return BenchDispatchInReads(conn, wire); }
};

RecvBenchScene& RecvBenchShared() {
    static RecvBenchScene s_scene;
    return s_scene;
}

unsigned s_recvBenchErrors;
unsigned RecvBenchCountErrors(unsigned severity, const wchar*) {
    s_recvBenchErrors += severity == LOG_ERROR;
    return 0;
}

// A first pass reaches the handlers: no message is refused with an Error line, and every character holds the
// status and the name its last messages 240 and 155 gave.
const char* RecvBenchFault(const RecvBenchScene& scene, const RecvBenchStream& stream) {
    LogAddHandler(RecvBenchCountErrors);
    const bool passed = scene.Pass(stream.wire);
    LogRemoveHandler(RecvBenchCountErrors);
    if (!passed) return "the stream was refused";
    if (s_recvBenchErrors) return "a message was refused with an Error line";
    const CharCliContext* context = CharCliGetContext();
    for (uint32_t agent = 1; agent <= RECV_BENCH_AGENTS; ++agent) {
        const ChCliBase* object = CharCliAgentGetObject(agent);
        if (!object || object->m_status != stream.status[agent])
            return "a status did not reach its character";
        const wchar* name =
            agent < context->agentRecords.Count() ? context->agentRecords[agent].nameOverride : nullptr;
        if (stream.name[agent] && (!name || *stream.name[agent] != name))
            return "a name did not reach its agent";
    }
    return nullptr;
}

void BM_CharRecvCombat(benchmark::State& state) {
    const RecvBenchScene& scene = RecvBenchShared();
    const RecvBenchStream& stream = RecvBenchGetStream();
    if (const char* fault = RecvBenchFault(scene, stream)) return state.SkipWithError(fault);
    for (auto _ : state)
        if (!scene.Pass(stream.wire)) return state.SkipWithError("the stream was refused");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)stream.wire.size());
    state.counters["target_MBps"] = 100;
    state.counters["messages"] = RecvBenchMessages();
    state.SetLabel("no peer");
}
BENCHMARK(BM_CharRecvCombat)->Unit(benchmark::kMillisecond);

// The floor: the same bytes copied read by read into a buffer of the receive's size.
void BM_CharRecvMemcpy(benchmark::State& state) {
    const std::string& wire = RecvBenchGetStream().wire;
    uint8_t buffer[MSG_SEND_BUFFER_BYTES];
    for (auto _ : state) {
        for (size_t at = 0; at < wire.size(); at += MSG_SEND_BUFFER_BYTES) {
            memcpy(buffer, wire.data() + at, std::min<size_t>(MSG_SEND_BUFFER_BYTES, wire.size() - at));
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)wire.size());
    state.SetLabel("floor: memcpy");
}
BENCHMARK(BM_CharRecvMemcpy)->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
