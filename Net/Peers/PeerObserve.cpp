// PeerObserve.cpp: the game peer's watchable matches and its answer to an observe request.
#include "Net/Peers/PeerObserve.h"

#include "Base/Os/Win32/Exe/NetAddr.h"
#include "Base/Rtl/Log.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"

#include <cstring>
#include <mutex>

namespace {

// Offers a list of matches to watch and redirects a client that picks one. PeerObserveInstall
// hands the peer the encoded list, saves the games and address, then registers PeerObserveAnswer,
// which looks up the requested key among them. PeerObserveLastKey reports the key last answered,
// and PeerObserveMapInfo describes the arrival from its arguments alone. The saved state is one
// set under s_peerObserveLock, so a new install replaces the games for every peer that shares it.
constexpr unsigned PEER_OBSERVE_TEAMS = 2;
constexpr size_t PEER_OBSERVE_NAME_CHARS = 47; // the name's room less its terminator
constexpr uint32_t PEER_OBSERVE_TERRITORY_CURRENT = 0xFD; // -3 as the redirect's signed byte
constexpr uint32_t PEER_OBSERVE_GAME_MAP = 1;

// Responders run on I/O workers under their peer's lock; several peers may share this.
std::mutex s_peerObserveLock;
std::vector<PeerObserveGame> s_peerObserveGames;
NetAddr s_peerObserveAddress;
uint32_t s_peerObserveLastKey;

PeerGameStep PeerObserveEntry(const PeerObserveGame& game) {
    // The count given to Repeat must equal the groups appended below. Three teams give Repeat(2)
    // and two groups; no teams give Repeat(0) and none.
    const unsigned teams = game.teams.size() < PEER_OBSERVE_TEAMS ? (unsigned)game.teams.size() : PEER_OBSERVE_TEAMS;
    PeerCharRecord record(MISSION_SRV_OBSERVE_ENTRY);
    // Values are cut to their field widths, so mission 0x12345 goes out as 0x2345; the key is sent
    // whole.
    record.Word(game.key)
        .Word(game.mission & 0xFFFF)
        .Word(game.minutes & 0xFFFF)
        .Word(game.type & 0xFF)
        .Word(game.event & 0xFF)
        .Word(0)
        .Repeat(teams);
    for (unsigned t = 0; t < teams; ++t) {
        const PeerObserveTeam& team = game.teams[t];
        // Flags 0: no cape, so the seven cape values are zero.
        record.Word(0).Word(team.color & 0xFF).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0);
        record.Text(team.name.substr(0, PEER_OBSERVE_NAME_CHARS));
    }
    return record.Step(0);
}

} // namespace

std::vector<PeerGameStep> PeerObserveEntries(const std::vector<PeerObserveGame>& games) {
    std::vector<PeerGameStep> steps;
    for (const PeerObserveGame& game : games) steps.push_back(PeerObserveEntry(game));
    return steps;
}

bool PeerObserveInstall(PeerGame* peer, const std::vector<PeerObserveGame>& games, const NetAddr& address) {
    // Tried before the shared state changes, so a refused list leaves the earlier games, address
    // and last key in place.
    if (peer && !PeerGameSetObserveList(peer, PeerObserveEntries(games))) {
        LogMsg(LOG_ERROR, "PeerObserveInstall: the list was refused; nothing offered");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(s_peerObserveLock);
        s_peerObserveGames = games;
        s_peerObserveAddress = address;
        s_peerObserveLastKey = 0;
    }
    // Registered after the state is stored, so the first request already finds the new games, and
    // outside the lock, which PeerObserveAnswer takes itself.
    if (peer) PeerGameSetResponder(peer, MISSION_CLI_OBSERVE_MATCH, PeerObserveAnswer);
    return true;
}

std::vector<PeerGameStep> PeerObserveAnswer(const std::string& record) {
    static_assert(sizeof(NetAddr) == 24, "the redirect carries a 24-byte address");
    // Room for the id and the key; extra bytes are ignored.
    if (record.size() < 8) return {};
    uint32_t id, key;
    memcpy(&id, record.data(), 4);
    memcpy(&key, record.data() + 4, 4);
    if (id != MISSION_CLI_OBSERVE_MATCH) return {};
    std::lock_guard<std::mutex> lock(s_peerObserveLock);
    for (const PeerObserveGame& game : s_peerObserveGames) {
        // Key 0 never matches, even for a game listed with it, so a last key of 0 can only mean
        // that nothing was answered since the install. Of games with equal keys the first wins.
        if (game.key != key || !key) continue;
        s_peerObserveLastKey = key;
        const uint8_t* address = (const uint8_t*)&s_peerObserveAddress;
        return {PeerCharRecord(MISSION_SRV_REDIRECT)
                    .Block(std::vector<uint8_t>(address, address + sizeof(NetAddr)))
                    .Word(0)
                    .Word(PEER_OBSERVE_TERRITORY_CURRENT)
                    .Word(game.mission & 0xFFFF)
                    .Word(PEER_OBSERVE_GAME_MAP)
                    .Word(0)
                    .Step(0)};
    }
    // An unknown key gets an empty answer and leaves the last key as it was.
    return {};
}

uint32_t PeerObserveLastKey() {
    std::lock_guard<std::mutex> lock(s_peerObserveLock);
    return s_peerObserveLastKey;
}

PeerGameStep PeerObserveMapInfo(uint32_t player, uint32_t mission) {
    // The mission is cut to 16 bits as in the redirect, so both name the same one: 0x10005 is sent
    // as 5 in each. The map kind matches the redirect's too.
    return PeerCharRecord(MISSION_SRV_MAP_INFO)
        .Word(player)
        .Word(mission & 0xFFFF)
        .Word(PEER_OBSERVE_GAME_MAP)
        .Word(1)
        .Word(0)
        .Word(1)
        .Step(0);
}
