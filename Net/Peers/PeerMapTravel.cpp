// PeerMapTravel.cpp: the game peer's answer to an outpost travel, the map information of the arrival and the
// guild list naming the holders of places.
#include "Net/Peers/PeerMapTravel.h"

#include "Base/Os/Win32/Exe/NetAddr.h"
#include "Vq/Guild/Cli/GuildCliMsg.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Party/Cli/PartyCliMsg.h"

#include <cstring>
#include <mutex>

namespace {

// Redirects a client that asks to travel and later describes the place it arrives at.
// PeerMapTravelInstall stores the address to hand out and registers PeerMapTravelAnswer, which
// keeps the requested district and language; PeerMapTravelInfo combines those with the mission in
// the arriving hello. This state is one set shared by all peers, so it reflects just the latest
// travel answered. PeerMapHolderScript stands apart and uses none of it.
constexpr size_t PEER_TRAVEL_HELLO_BYTES = 64;
constexpr size_t PEER_TRAVEL_HELLO_MISSION = 16; // the hello's second value: the mission travelled to
constexpr uint32_t PEER_TRAVEL_MAP_FLAG = 1; // an outpost's travel

// Responders run on I/O workers under their peer's lock; several peers may share this.
std::mutex s_peerTravelLock;
NetAddr s_peerTravelAddress;
uint32_t s_peerTravelDistrict, s_peerTravelLanguage;

uint32_t PeerTravelWord(const std::string& bytes, size_t at) {
    uint32_t word = 0;
    // A word that would run past the end reads as 0, which callers cannot tell from a stored 0, so
    // they check the size themselves.
    if (at + 4 <= bytes.size()) memcpy(&word, bytes.data() + at, 4);
    return word;
}

} // namespace

void PeerMapTravelInstall(PeerGame* peer, const NetAddr& address) {
    {
        // Responders take this lock while their peer's lock is held, so it is released before
        // calling into the peer; taking the two in the opposite order could deadlock.
        std::lock_guard<std::mutex> lock(s_peerTravelLock);
        s_peerTravelAddress = address;
        s_peerTravelDistrict = s_peerTravelLanguage = 0;
    }
    if (peer) PeerGameSetResponder(peer, PARTY_CLI_TRAVEL, PeerMapTravelAnswer);
}

std::vector<PeerGameStep> PeerMapTravelAnswer(const std::string& record) {
    static_assert(sizeof(NetAddr) == 24, "the redirect carries a 24-byte address");
    // id, mission, territory, district, language, flag
    if (record.size() < 24 || PeerTravelWord(record, 0) != PARTY_CLI_TRAVEL) return {};
    const uint32_t mission = PeerTravelWord(record, 4), territory = PeerTravelWord(record, 8);
    std::lock_guard<std::mutex> lock(s_peerTravelLock);
    // Kept for PeerMapTravelInfo, since the redirect does not carry the district or language.
    s_peerTravelDistrict = PeerTravelWord(record, 12);
    s_peerTravelLanguage = PeerTravelWord(record, 16);
    // The struct's bytes go out exactly as they lie in memory, which is why its size is asserted
    // above.
    const uint8_t* address = (const uint8_t*)&s_peerTravelAddress;
    return {PeerCharRecord(MISSION_SRV_REDIRECT)
                .Block(std::vector<uint8_t>(address, address + sizeof(NetAddr)))
                .Word(0)
                .Word(territory & 0xFF)
                .Word(mission)
                .Word(PEER_TRAVEL_MAP_FLAG)
                .Word(0)
                .Step(0)};
}

uint32_t PeerMapTravelMission(const std::string& hello) {
    return hello.size() < PEER_TRAVEL_HELLO_BYTES ? 0 : PeerTravelWord(hello, PEER_TRAVEL_HELLO_MISSION);
}

PeerGameStep PeerMapTravelInfo(const std::string& hello, uint32_t player) {
    const uint32_t mission = PeerMapTravelMission(hello);
    // The size is tested again because PeerMapTravelMission returns 0 for a short hello, which
    // would otherwise pass as mission 0.
    if (hello.size() < PEER_TRAVEL_HELLO_BYTES || mission > 0xFFFF) return {};
    std::lock_guard<std::mutex> lock(s_peerTravelLock);
    return PeerCharRecord(MISSION_SRV_MAP_INFO)
        .Word(player)
        .Word(mission)
        .Word(PEER_TRAVEL_OUTPOST)
        .Word(s_peerTravelDistrict)
        .Word(s_peerTravelLanguage)
        .Word(0)
        .Step(0);
}

std::vector<PeerGameStep> PeerMapHolderScript(const std::vector<PeerMapHolder>& holders, uint32_t listValue,
                                              uint32_t listByte) {
    std::vector<PeerGameStep> script;
    // No holders still gives a valid script: the end record alone.
    for (const PeerMapHolder& h : holders) {
        PeerCharRecord entry(GUILD_SRV_LIST_ENTRY);
        entry.Word(h.key).Word(h.value).Word(h.faction).Word(h.number).Text(h.name).Text(h.tag);
        for (uint32_t c : h.cape) entry.Word(c);
        script.push_back(entry.Step(0));
    }
    script.push_back(PeerCharRecord(GUILD_SRV_LIST_END).Word(listValue).Word(listByte).Step(0));
    return script;
}
