// CharBuffBench.cpp: the buff store with 5,000 agents, each given four buffs on it and two it maintains (all
// adds in one shuffled order), every buff then removed (in another), then every agent removed, beside
// boost::container::flat_map of per-agent flat_maps doing the same work with the same UI broadcasts. The
// store is checked to hold the peer's contents first.
#include "Base/Rtl/Prop.h"
#include "Bench/BenchRatio.h"
#include "Vq/Char/Cli/ChCliBuff.h"
#include "Vq/Char/Cli/ChCliLocal.h"

#include <benchmark/benchmark.h>
#include <boost/container/flat_map.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr unsigned BUFF_BENCH_AGENTS = 5000;
constexpr unsigned BUFF_BENCH_PER_AGENT = 6; // the first four lie on the agent, the rest it maintains
constexpr unsigned BUFF_BENCH_TARGETS = 4;

struct BuffBenchOp {
    uint32_t agent;
    uint32_t buffId;
    bool source;
};

struct BuffBenchOrders {
    std::vector<BuffBenchOp> add, remove;
    std::vector<uint32_t> agents; // the order of the agents' removal
};

const BuffBenchOrders& BuffBenchGetOrders() {
    static const BuffBenchOrders s_orders = [] {
        BuffBenchOrders orders;
        for (uint32_t agent = 1; agent <= BUFF_BENCH_AGENTS; ++agent) {
            orders.agents.push_back(agent);
            // Six distinct ids per agent, scattered over 1 to 997.
            for (uint32_t j = 0; j < BUFF_BENCH_PER_AGENT; ++j)
                orders.add.push_back({agent, 1 + (agent * 13 + j * 101) % 997, j >= BUFF_BENCH_TARGETS});
        }
        std::mt19937 random(91);
        std::shuffle(orders.add.begin(), orders.add.end(), random);
        orders.remove = orders.add;
        std::shuffle(orders.remove.begin(), orders.remove.end(), random);
        std::shuffle(orders.agents.begin(), orders.agents.end(), random);
        return orders;
    }();
    return s_orders;
}

uint32_t BuffBenchSkill(const BuffBenchOp& op) {
    return op.buffId % 3000;
}

// A property context holding a character state with only its buff store, as the receivers find it.
class CBuffBenchContext {
public:
    CBuffBenchContext() {
        m_property = PropContextCreate(PROP_FLAG_NO_CREATORS);
        PropContextSet(m_property);
        m_char = new CharCliContext();
        m_char->buffStore = ChCliBuffCreate();
        PropSetSlot(PROP_SLOT_CHAR, m_char);
    }
    ~CBuffBenchContext() {
        PropSetSlot(PROP_SLOT_CHAR, nullptr);
        ChCliBuffDestroy(m_char->buffStore);
        delete m_char;
        PropContextSet(nullptr);
        PropContextDestroy(m_property);
    }
    CBuffBenchContext(const CBuffBenchContext&) = delete;
    CBuffBenchContext& operator=(const CBuffBenchContext&) = delete;

private:
    PropContext* m_property;
    CharCliContext* m_char;
};

// ---- Ours

void BuffBenchAdd(const BuffBenchOrders& orders) {
    for (const BuffBenchOp& op : orders.add) {
        if (op.source)
            CharCliBuffSourceAdd(op.agent + 1, op.agent, BuffBenchSkill(op), op.agent, op.buffId);
        else
            CharCliBuffTargetAdd(op.agent, op.agent + 1, BuffBenchSkill(op), op.agent, op.buffId);
    }
}

void BuffBenchRemove(const BuffBenchOrders& orders) {
    for (const BuffBenchOp& op : orders.remove) {
        if (op.source)
            CharCliBuffSourceRemove(op.agent, op.buffId);
        else
            CharCliBuffTargetRemove(op.agent, op.buffId);
    }
    for (uint32_t agent : orders.agents) CharCliBuffRemoveAgent(agent);
}

// ---- The peer

struct BuffBenchPeerState {
    boost::container::flat_map<uint32_t, CharBuffSource> sources;
    boost::container::flat_map<uint32_t, CharBuffTarget> targets;
};
using BuffBenchPeer = boost::container::flat_map<uint32_t, BuffBenchPeerState>;

void BuffBenchPeerAdd(const BuffBenchOrders& orders, BuffBenchPeer* peer) {
    for (const BuffBenchOp& op : orders.add) {
        BuffBenchPeerState& state = (*peer)[op.agent];
        if (op.source) {
            const CharBuffSource entry = {BuffBenchSkill(op), op.agent, op.buffId, op.agent + 1};
            const auto [at, added] = state.sources.emplace(op.buffId, entry);
            const CharUiBuffSource msg = {op.agent, &at->second};
            if (added) CharCliBroadcast(CHAR_UI_BUFF_SOURCE_ADD, &msg);
        } else {
            const CharBuffTarget entry = {BuffBenchSkill(op), op.agent, op.buffId, op.agent + 1, 0, 0};
            const auto [at, added] = state.targets.emplace(op.buffId, entry);
            const CharUiBuffTarget msg = {op.agent, &at->second};
            if (added) CharCliBroadcast(CHAR_UI_BUFF_TARGET_ADD, &msg);
        }
    }
}

void BuffBenchPeerRemove(const BuffBenchOrders& orders, BuffBenchPeer* peer) {
    for (const BuffBenchOp& op : orders.remove) {
        const auto found = peer->find(op.agent);
        if (found == peer->end()) continue;
        uint32_t buffId = op.buffId;
        if (op.source) {
            const CharUiBuffRemoved msg = {op.agent, buffId};
            if (found->second.sources.erase(buffId)) CharCliBroadcast(CHAR_UI_BUFF_SOURCE_REMOVE, &msg);
        } else if (found->second.targets.erase(buffId)) {
            CharCliBroadcast(CHAR_UI_BUFF_TARGET_REMOVE, &buffId);
        }
    }
    for (uint32_t agent : orders.agents) peer->erase(agent);
}

// After the adds the store's lists hold the peer's entries in the peer's order; after the removals both are
// empty.
bool BuffBenchAgree() {
    const BuffBenchOrders& orders = BuffBenchGetOrders();
    CBuffBenchContext context;
    BuffBenchPeer peer;
    BuffBenchAdd(orders);
    BuffBenchPeerAdd(orders, &peer);
    if (peer.size() != BUFF_BENCH_AGENTS) return false;
    for (const auto& [agent, state] : peer) {
        unsigned iterator = 0;
        for (const auto& [buffId, entry] : state.sources) {
            const CharBuffSource* ours = CharCliBuffEnumSources(agent, &iterator);
            if (!ours || ours->buffId != buffId || ours->skill != entry.skill) return false;
        }
        if (CharCliBuffEnumSources(agent, &iterator)) return false;
        iterator = 0;
        for (const auto& [buffId, entry] : state.targets) {
            const CharBuffTarget* ours = CharCliBuffEnumTargets(agent, &iterator);
            if (!ours || ours->buffId != buffId || ours->skill != entry.skill) return false;
        }
        if (CharCliBuffEnumTargets(agent, &iterator)) return false;
    }
    BuffBenchRemove(orders);
    BuffBenchPeerRemove(orders, &peer);
    unsigned iterator = 0;
    for (uint32_t agent : orders.agents)
        if (CharCliBuffEnumTargets(agent, &iterator)) return false;
    return peer.empty();
}

void BuffBenchCheck() {
    static const bool s_agree = BuffBenchAgree();
    if (!s_agree) abort();
}

void BM_CharBuffStore(benchmark::State& state) {
    BuffBenchCheck();
    const BuffBenchOrders& orders = BuffBenchGetOrders();
    CBuffBenchContext context;
    for (auto _ : state) {
        BuffBenchAdd(orders);
        BuffBenchRemove(orders);
    }
}
BENCHMARK(BM_CharBuffStore)->Unit(benchmark::kMillisecond);

void BM_BoostFlatMapBuffs(benchmark::State& state) {
    BuffBenchCheck();
    const BuffBenchOrders& orders = BuffBenchGetOrders();
    CBuffBenchContext context; // the same broadcasts find the same (empty) UI
    BuffBenchPeer peer;        // kept, as the store keeps its array, from one round to the next
    for (auto _ : state) {
        BuffBenchPeerAdd(orders, &peer);
        BuffBenchPeerRemove(orders, &peer);
        benchmark::DoNotOptimize(peer.size());
    }
}
BENCHMARK(BM_BoostFlatMapBuffs)->Unit(benchmark::kMillisecond);

const BenchPair BUFF_BENCH_PAIRS[] = {
    {"BM_CharBuffStore", "BM_BoostFlatMapBuffs"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(BUFF_BENCH_PAIRS)
