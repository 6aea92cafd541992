// PeerAttribAnswers.cpp: the peer's answers to the attribute requests.
#include "Net/Peers/PeerAttribAnswers.h"

#include "Vq/Char/CharMsg.h"

#include <cstring>
#include <mutex>

namespace {

// Keeps unspent points and attribute ranks per agent and answers raise and lower requests from
// them. PeerAttribSeed replaces an agent's entry and returns the messages describing it;
// PeerAttribAnswer then checks each request, adjusts the entry and builds the reply from what is
// now stored. Both hold one mutex, because the table is shared by the whole process. An agent has
// to be seeded before its requests can change anything.
constexpr unsigned PEER_ATTRIB_KEPT = 16;
constexpr uint32_t PEER_ATTRIB_IDS = 51;
constexpr uint32_t PEER_ATTRIB_RANK_MAX = 12;
// The server's price of each rank: the points paid to reach rank r from r - 1.
constexpr uint32_t PEER_ATTRIB_RANK_COST[PEER_ATTRIB_RANK_MAX + 1] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20};

struct PeerAttribAgent {
    uint32_t points = 0;
    std::map<uint32_t, uint32_t> ranks;
};

// Responders run on I/O workers under their peer's lock; several peers may share this.
std::mutex s_peerAttribLock;
std::map<uint32_t, PeerAttribAgent> s_peerAttribAgents;

// The rank goes out twice, as rank and as value, because no bonus is kept that could make them
// differ.
PeerGameStep PeerAttribRank(uint32_t agent, uint32_t attribute, uint32_t rank) {
    return PeerCharRecord(CHAR_SRV_ATTRIB_SET).Word(agent).Word(attribute).Word(rank).Word(rank).Step(0);
}

} // namespace

std::vector<PeerGameStep> PeerAttribSeed(uint32_t agent, uint32_t points, uint32_t total,
                                         const std::map<uint32_t, uint32_t>& ranks) {
    std::lock_guard<std::mutex> lock(s_peerAttribLock);
    PeerAttribAgent& kept = s_peerAttribAgents[agent];
    kept = {};
    kept.points = points;
    std::vector<uint32_t> ids, values;
    for (const auto& [attribute, rank] : ranks) {
        // The map runs in ascending id order, so past the limit the highest ids are dropped.
        if (attribute >= PEER_ATTRIB_IDS || rank > PEER_ATTRIB_RANK_MAX || kept.ranks.size() >= PEER_ATTRIB_KEPT)
            continue;
        kept.ranks[attribute] = rank;
        ids.push_back(attribute), values.push_back(rank);
    }
    // Layout is ids, ranks, values: ranks {1:3, 4:2} become 1 4 3 2 3 2.
    std::vector<uint32_t> all = ids;
    all.insert(all.end(), values.begin(), values.end());
    all.insert(all.end(), values.begin(), values.end());
    return {PeerCharRecord(CHAR_SRV_ATTRIB_CREATE).Word(agent).Word(points).Word(total).Step(0),
            PeerCharRecord(CHAR_SRV_ATTRIB_SET_ALL).Word(agent).Words(all).Step(0)};
}

std::vector<PeerGameStep> PeerAttribAnswer(const std::string& record) {
    if (record.size() < 16) return {};
    uint32_t w[4];
    memcpy(w, record.data(), sizeof w);
    const uint32_t id = w[0], agent = w[1], change = w[2], attribute = w[3];
    if (id != CHAR_CLI_ATTRIB_INCREASE && id != CHAR_CLI_ATTRIB_DECREASE) return {};
    std::vector<PeerGameStep> steps = {PeerCharRecord(CHAR_SRV_ATTRIB_REPLY).Word(agent).Word(change).Step(0)};
    std::lock_guard<std::mutex> lock(s_peerAttribLock);
    auto found = s_peerAttribAgents.find(agent);
    if (found == s_peerAttribAgents.end()) return steps;
    PeerAttribAgent& kept = found->second;
    auto rank = kept.ranks.find(attribute);
    if (rank == kept.ranks.end()) return steps;
    if (id == CHAR_CLI_ATTRIB_INCREASE && rank->second < PEER_ATTRIB_RANK_MAX) {
        // Going from rank 7 to 8 costs entry 8, which is 9 points.
        const uint32_t cost = PEER_ATTRIB_RANK_COST[rank->second + 1];
        if (cost <= kept.points) kept.points -= cost, ++rank->second;
    } else if (id == CHAR_CLI_ATTRIB_DECREASE && rank->second > 0) {
        // Refunds what the current rank cost, so 8 to 7 returns 9 and a raise followed by a
        // lowering leaves the points unchanged.
        kept.points += PEER_ATTRIB_RANK_COST[rank->second];
        --rank->second;
    }
    // Sent after a refused change too, with the stored values.
    steps.push_back(PeerAttribRank(agent, attribute, rank->second));
    steps.push_back(PeerCharRecord(CHAR_SRV_ATTRIB_POINTS).Word(agent).Word(kept.points).Step(0));
    return steps;
}

void PeerAttribAnswersInstall(PeerGame* peer) {
    PeerGameSetResponder(peer, CHAR_CLI_ATTRIB_INCREASE, PeerAttribAnswer);
    PeerGameSetResponder(peer, CHAR_CLI_ATTRIB_DECREASE, PeerAttribAnswer);
}
