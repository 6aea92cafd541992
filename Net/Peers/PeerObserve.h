// PeerObserve.h: the game-server peer's watchable matches: the list it offers (413 records for the 143 answer),
// the answer to an observe request (142 {game key}: 421 sending the client on to the match's mission at the
// game address, as a game map) and the map information the client then gets as an observer (409 with its
// observer flag). Test support only: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

struct NetAddr;

// A team of a watchable match: its colour index (1..7, 0 none) and its name (cut to 47 characters).
struct PeerObserveTeam {
    uint32_t color;
    std::u16string name;
};
// A watchable match: its key (not 0), the mission it is played on, the minutes it has run, its type and event
// (the list's category) and at most two teams.
struct PeerObserveGame {
    uint32_t key;
    uint32_t mission;
    uint32_t minutes;
    uint32_t type;
    uint32_t event;
    std::vector<PeerObserveTeam> teams;
};

// The 413 record of each game in order (mission and minutes cut to 16 bits, type and event to 8, teams past
// the second left out), as PeerGameSetObserveList takes them.
std::vector<PeerGameStep> PeerObserveEntries(const std::vector<PeerObserveGame>& games);
// Offers games on peer (PeerGameSetObserveList) and answers each observe request (142) with PeerObserveAnswer,
// the redirect naming address (the game server's, where the client's next hello lands). Replaces what was
// offered before, on every peer that installed it; a null peer: only the answers learn the games. false, with
// an Error line and nothing changed, when the list could not be set.
bool PeerObserveInstall(PeerGame* peer, const std::vector<PeerObserveGame>& games, const NetAddr& address);
// The answer to one 142's decoded record: 421 {address, value 0, territory -3 (the current one), the match's
// mission, map flag 1, connect value 0} for a key the installed list holds; none for another key, a record too
// short or of another id.
std::vector<PeerGameStep> PeerObserveAnswer(const std::string& record);
// The key of the last observe request that was answered; 0 before any (or after PeerObserveInstall).
uint32_t PeerObserveLastKey();
// The map information of a client entering mission to watch it: 409 {player, mission, map 1 (a game map),
// instance 1, language 0, observer 1}.
PeerGameStep PeerObserveMapInfo(uint32_t player, uint32_t mission);
