// PartyBench.cpp: the party client as the party windows and the game server use it. (a) A party of 8 players,
// 16 heroes, 8 NPC members and 16 minions marked changed, then 1,000 questions of PartyCliFindMemberByAgent
// (the first one rebuilds the roster and its indexes), a tenth of them agents not in the party, beside
// a std::map from agent to roster slot built from the same members and asked the same questions (the answers
// checked equal first). (b) 10,000 party messages (parties built member by member and committed, player flag
// changes, extra counts, mode changes, party-search listings and requests) decoded by DispatchStream and
// handled by the real handlers in the receive's reads of MSG_SEND_BUFFER_BYTES. No standard component speaks
// this wire form: the figure stands beside its target of 5 ms for the 10,000 messages.
#include "Base/Rtl/Prop.h"
#include "Bench/BenchDispatch.h"
#include "Bench/BenchRatio.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Msg/Tests/MsgTestWire.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Party/Cli/PartyCliLocal.h"
#include "Vq/Party/Cli/PartyCliMsg.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t PARTY_BENCH_PARTY = 7;
constexpr unsigned PARTY_BENCH_PLAYERS = 8;
constexpr unsigned PARTY_BENCH_HEROES = 16; // two of each player
constexpr unsigned PARTY_BENCH_NPCS = 8;
constexpr unsigned PARTY_BENCH_MINIONS = 16;
constexpr unsigned PARTY_BENCH_QUESTIONS = 1000;
constexpr unsigned PARTY_BENCH_MESSAGES = 10000;
constexpr unsigned PARTY_BENCH_CYCLE = 20; // messages of one cycle of the stream
constexpr uint32_t PARTY_BENCH_OWN_LISTING = 1;
constexpr uint32_t PARTY_BENCH_PARTIES = 50; // the stream's parties: 2 to 51

uint32_t PartyBenchPlayer(uint32_t party, unsigned i) {
    return 100 * party + i;
}
uint32_t PartyBenchAgent(uint32_t party, unsigned i) {
    return 1000 + 97 * party + 3 * i; // agents of a party, spread over its members
}

// The lookups' party: 466, the players, heroes and NPC members, 467; the minions from the character module.
std::string PartyBenchLookupWire() {
    MsgTestWire w;
    const uint32_t p = PARTY_BENCH_PARTY;
    w.U16(PARTY_SRV_BUILD_BEGIN).U16(p);
    for (unsigned i = 0; i < PARTY_BENCH_PLAYERS; ++i)
        w.U16(PARTY_SRV_PLAYER_ADD).U16(p).U16(PartyBenchPlayer(p, i)).U8(0);
    for (unsigned i = 0; i < PARTY_BENCH_HEROES; ++i)
        w.U16(PARTY_SRV_OWNED_ADD)
            .U16(p)
            .U16(PartyBenchPlayer(p, i / 2))
            .U16(PartyBenchAgent(p, i))
            .U8(1 + i % 7)
            .U8(0);
    for (unsigned i = 0; i < PARTY_BENCH_NPCS; ++i)
        w.U16(PARTY_SRV_NPC_ADD)
            .U16(p)
            .U16(PartyBenchAgent(p, PARTY_BENCH_HEROES + i))
            .Text(u"Henchman")
            .U8(1)
            .U8(2);
    w.U16(PARTY_SRV_BUILD_END).U16(p);
    return w.Str();
}

// The stream: 500 cycles of 20 messages over 50 parties.
std::string PartyBenchStreamWire() {
    MsgTestWire w;
    for (unsigned c = 0; c < PARTY_BENCH_MESSAGES / PARTY_BENCH_CYCLE; ++c) {
        const uint32_t p = 2 + c % PARTY_BENCH_PARTIES;
        w.U16(PARTY_SRV_BUILD_BEGIN).U16(p);
        for (unsigned i = 0; i < 4; ++i)
            w.U16(PARTY_SRV_PLAYER_ADD).U16(p).U16(PartyBenchPlayer(p, i)).U8(i & 3);
        for (unsigned i = 0; i < 2; ++i)
            w.U16(PARTY_SRV_OWNED_ADD)
                .U16(p)
                .U16(PartyBenchPlayer(p, i))
                .U16(PartyBenchAgent(p, i))
                .U8(1)
                .U8(0);
        for (unsigned i = 0; i < 2; ++i)
            w.U16(PARTY_SRV_NPC_ADD).U16(p).U16(PartyBenchAgent(p, 2 + i)).Text(u"Henchman").U8(0).U8(0);
        w.U16(PARTY_SRV_BUILD_END).U16(p);
        w.U16(PARTY_SRV_PLAYER_BIT0_SET).U16(p).U16(PartyBenchPlayer(p, 1));
        w.U16(PARTY_SRV_PLAYER_BIT0_CLEAR).U16(p).U16(PartyBenchPlayer(p, 1));
        w.U16(PARTY_SRV_PLAYER_OPTION).U16(p).U16(PartyBenchPlayer(p, 2)).U8(c & 1);
        w.U16(PARTY_SRV_EXTRA_COUNT).U16(p).U8(c % 4);
        w.U16(PARTY_SRV_MODE).U8(c & 1);
        w.U16(PARTY_SRV_SEARCH_LISTING)
            .U16(p)
            .U16(300)
            .U8(0)
            .U8(4)
            .U8(0)
            .U8(c % 3)
            .U8(0)
            .Text(u"Looking for more")
            .Text(u"Leader")
            .U8(0)
            .U8(0)
            .U8(0)
            .U32(c);
        w.U16(PARTY_SRV_SEARCH_REQUEST_ADD).U16(PARTY_BENCH_OWN_LISTING).U16(p);
        w.U16(PARTY_SRV_SEARCH_REQUEST_END).U16(PARTY_BENCH_OWN_LISTING).U16(p);
        w.U16(PARTY_SRV_SEARCH_STATE).U16(p).U8(c % 5).U8(c % 2);
    }
    return w.Str();
}

// The party state in a property context of its own with the party messages registered.
struct PartyBenchScene {
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    MsgConn* conn = nullptr;
    bool built = false;
    std::string stream = PartyBenchStreamWire();
    std::vector<uint32_t> questions; // agents of the party, every tenth one not in it

    PartyBenchScene() {
        PropContextSet(prop);
        MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, PARTY_CLI_MSGS, PARTY_CLI_MSG_COUNT, PARTY_SRV_RECV,
                           PARTY_SRV_RECV_COUNT);
        conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
        MsgTestWire own;
        own.U16(PARTY_SRV_SEARCH_LISTING)
            .U16(PARTY_BENCH_OWN_LISTING)
            .U16(300)
            .U8(0)
            .U8(4)
            .U8(0)
            .U8(0)
            .U8(0)
            .Text(u"Own")
            .Text(u"Me")
            .U8(0)
            .U8(0)
            .U8(0)
            .U32(0);
        own.U16(PARTY_SRV_SEARCH_OWN).U16(PARTY_BENCH_OWN_LISTING);
        built = BenchDispatchInReads(conn, PartyBenchLookupWire()) && BenchDispatchInReads(conn, own.Str());
        for (unsigned i = 0; i < PARTY_BENCH_MINIONS; ++i)
            PartyCliAddMinion(PARTY_BENCH_PARTY,
                              PartyBenchAgent(PARTY_BENCH_PARTY, PARTY_BENCH_HEROES + PARTY_BENCH_NPCS + i));
        std::mt19937 random(94);
        const unsigned agents = PARTY_BENCH_HEROES + PARTY_BENCH_NPCS + PARTY_BENCH_MINIONS;
        for (unsigned q = 0; q < PARTY_BENCH_QUESTIONS; ++q) {
            const uint32_t agent = PartyBenchAgent(PARTY_BENCH_PARTY, random() % agents);
            questions.push_back(q % 10 == 9 ? agent + 1 : agent);
        }
    }
    ~PartyBenchScene() {
        MsgConnDestroy(conn, false, 0);
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        PropContextSet(nullptr);
        PropContextDestroy(prop);
    }
    PartyBenchScene(const PartyBenchScene&) = delete;
    PartyBenchScene& operator=(const PartyBenchScene&) = delete;

    Party* Record() const { return PartyCliGetContext()->client.parties[PARTY_BENCH_PARTY]; }
};

PartyBenchScene& PartyBenchShared() {
    static PartyBenchScene s_scene;
    PropContextSet(s_scene.prop);
    return s_scene;
}

// The map the peer builds: every agent of the roster to its slot, from the same member lists.
void PartyBenchFillMap(const Party* party, std::map<uint32_t, uint32_t>* map) {
    map->clear();
    uint32_t slot = 0;
    for (const PartyPlayer& player : PartyEach(party->players)) {
        ++slot;
        for (const PartyOwnedMember& owned : PartyEach(party->owned))
            if (owned.ownerId == player.playerId) map->emplace(owned.agentId, slot++);
    }
    for (const PartyNpcMember& npc : PartyEach(party->npcs)) map->emplace(npc.agentId, slot++);
    for (uint32_t minion : PartyEach(party->minions)) map->emplace(minion, slot++);
}

const char* PartyBenchFault(const PartyBenchScene& scene) {
    if (!scene.built) return "the party's messages did not go through";
    std::map<uint32_t, uint32_t> map;
    PartyBenchFillMap(scene.Record(), &map);
    if (map.size() != PARTY_BENCH_HEROES + PARTY_BENCH_NPCS + PARTY_BENCH_MINIONS)
        return "the party is not whole";
    unsigned held = 0;
    for (uint32_t agent : scene.questions) {
        const PartyMember* ours = PartyCliFindMemberByAgent(PARTY_BENCH_PARTY, agent);
        const auto found = map.find(agent);
        if (!ours != (found == map.end()) || (ours && ours->slot != found->second))
            return "a lookup answered unlike the map";
        held += ours != nullptr;
    }
    return held == PARTY_BENCH_QUESTIONS - PARTY_BENCH_QUESTIONS / 10 ? nullptr
                                                                      : "the questions' hits are not 9 in 10";
}

void BM_PartyRosterLookup(benchmark::State& state) {
    PartyBenchScene& scene = PartyBenchShared();
    if (const char* fault = PartyBenchFault(scene)) return state.SkipWithError(fault);
    Party* party = scene.Record();
    for (auto _ : state) {
        party->changed = 1; // as after any member message
        uintptr_t sum = 0;
        for (uint32_t agent : scene.questions)
            sum += (uintptr_t)PartyCliFindMemberByAgent(PARTY_BENCH_PARTY, agent);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * PARTY_BENCH_QUESTIONS);
}
BENCHMARK(BM_PartyRosterLookup)->Unit(benchmark::kMicrosecond);

void BM_PartyRosterLookupMap(benchmark::State& state) {
    PartyBenchScene& scene = PartyBenchShared();
    const Party* party = scene.Record();
    std::map<uint32_t, uint32_t> map;
    for (auto _ : state) {
        PartyBenchFillMap(party, &map);
        uintptr_t sum = 0;
        for (uint32_t agent : scene.questions) {
            const auto found = map.find(agent);
            sum += found == map.end() ? 0 : found->second + 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * PARTY_BENCH_QUESTIONS);
}
BENCHMARK(BM_PartyRosterLookupMap)->Unit(benchmark::kMicrosecond);

void BM_PartyMessages(benchmark::State& state) {
    PartyBenchScene& scene = PartyBenchShared();
    if (!BenchDispatchInReads(scene.conn, scene.stream))
        return state.SkipWithError("the stream did not go through");
    for (auto _ : state) {
        if (!BenchDispatchInReads(scene.conn, scene.stream)) return state.SkipWithError("a pass failed");
    }
    state.SetItemsProcessed((int64_t)state.iterations() * PARTY_BENCH_MESSAGES);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)scene.stream.size());
}
BENCHMARK(BM_PartyMessages)->Unit(benchmark::kMillisecond);

const BenchPair PARTY_BENCH_PAIRS[] = {
    {"BM_PartyRosterLookup", "BM_PartyRosterLookupMap"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PARTY_BENCH_PAIRS)
