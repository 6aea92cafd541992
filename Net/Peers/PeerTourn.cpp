// PeerTourn.cpp: the game peer's tournament schedule and instance party lists as mission records along the
// client's own descriptions.
#include "Net/Peers/PeerTourn.h"

#include "Vq/Mission/Cli/MissionCliMsg.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace {

constexpr uint32_t PEER_TOURN_NOTE_KIND = 2;   // a note the reminder never announces
constexpr uint32_t PEER_TOURN_NO_OPPONENT = 0xffff;

// Responders run on I/O workers under their peer's lock; several peers may share this.
std::mutex s_peerTournLock;
struct PeerTournInstance {
    uint32_t value;
    std::vector<PeerTournParty> parties;
};
std::map<std::pair<uint32_t, uint32_t>, PeerTournInstance> s_peerTournInstances;

PeerGameStep PeerTournPut(uint32_t msgId, const PeerTournRecord& r, uint32_t timeMs) {
    // The client keeps its times as offsets from the record's arrival: field 5 (seconds before now) is 0 and
    // the offsets are the times from now.
    return PeerCharRecord(msgId)
        .Word(r.id)
        .Word(r.mapRule)
        .Word(r.nameText)
        .Word(r.descriptionText)
        .Word(0)
        .Word(r.secondIn)
        .Word(r.thirdIn)
        .Word(r.startIn)
        .Word(r.type)
        .Word(0)
        .Word(r.n1)
        .Word(r.periodKind)
        .Word(r.n2)
        .Word(r.instances)
        .Word(r.detail1)
        .Word(r.detail2)
        .Word(r.prize)
        .Word(r.ticketCount)
        .Word(0)
        .Word(r.ticketType)
        .Word(0)
        .Word(0)
        .Word(r.period)
        .Step(timeMs);
}

} // namespace

std::vector<PeerGameStep> PeerTournTable(const std::vector<PeerTournRecord>& records, uint32_t timeMs) {
    std::vector<PeerGameStep> steps;
    steps.push_back(PeerCharRecord(MISSION_SRV_TOURN_BATCH_BEGIN).Step(timeMs));
    for (const PeerTournRecord& record : records) steps.push_back(PeerTournPut(MISSION_SRV_TOURN_ADD, record, timeMs));
    steps.push_back(PeerCharRecord(MISSION_SRV_TOURN_BATCH_END).Step(timeMs));
    return steps;
}

PeerGameStep PeerTournReplace(const PeerTournRecord& record, uint32_t timeMs) {
    return PeerTournPut(MISSION_SRV_TOURN_REPLACE, record, timeMs);
}

PeerGameStep PeerTournRemove(uint32_t id, uint32_t timeMs) {
    return PeerCharRecord(MISSION_SRV_TOURN_REMOVE).Word(id).Step(timeMs);
}

PeerGameStep PeerTournOwnInstance(uint32_t id, uint32_t instance, uint32_t timeMs) {
    return PeerCharRecord(MISSION_SRV_TOURN_NOTE_ADD).Word(id).Word(instance).Word(PEER_TOURN_NOTE_KIND).Text(u"").Step(timeMs);
}

std::vector<PeerGameStep> PeerTournParties(uint32_t id, uint32_t instance, uint32_t value,
                                           const std::vector<PeerTournParty>& parties, uint32_t timeMs) {
    std::vector<PeerGameStep> steps;
    for (const PeerTournParty& p : parties) {
        const uint32_t opponent = p.opponent < 0 ? PEER_TOURN_NO_OPPONENT : (uint32_t)p.opponent;
        // The sequence the client numbers the parties with is their order; field 1 and field 20 are not read.
        PeerCharRecord record(MISSION_SRV_TOURN_MATCH);
        record.Word(0).Text(p.name.substr(0, 31)).Text(p.tag.substr(0, 4)).Word(opponent).Word(p.status).Word(p.group);
        // Fields 7 to 12 are score set A, 13 to 18 set B, 19 the bonus.
        for (uint32_t score : p.scoreA) record.Word(score);
        for (uint32_t score : p.scoreB) record.Word(score);
        record.Word(p.bonus).Word(0);
        steps.push_back(record.Step(timeMs));
    }
    steps.push_back(PeerCharRecord(MISSION_SRV_TOURN_STAGE).Word(id).Word(instance).Word(value).Step(timeMs));
    return steps;
}

std::vector<PeerGameStep> PeerTournAnswer(const std::string& record) {
    uint32_t words[4] = {};
    memcpy(words, record.data(), std::min(record.size(), sizeof words));
    if (record.size() < sizeof words || words[0] != MISSION_CLI_TOURN_REQUEST) return {};
    std::lock_guard<std::mutex> lock(s_peerTournLock);
    const auto it = s_peerTournInstances.find({words[1], words[2]});
    if (it == s_peerTournInstances.end()) return {};
    return PeerTournParties(words[1], words[2], it->second.value, it->second.parties);
}

void PeerTournSetParties(PeerGame* peer, uint32_t id, uint32_t instance, const std::vector<PeerTournParty>& parties,
                         uint32_t value) {
    {
        std::lock_guard<std::mutex> lock(s_peerTournLock);
        s_peerTournInstances[{id, instance}] = {value, parties};
    }
    if (peer) PeerGameSetResponder(peer, MISSION_CLI_TOURN_REQUEST, PeerTournAnswer);
}

void PeerTournClear() {
    std::lock_guard<std::mutex> lock(s_peerTournLock);
    s_peerTournInstances.clear();
}
