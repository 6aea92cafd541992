// PeerMapTravel.h: the game-server peer's answer to a travel the client asks of it from an outpost (the
// world map's, by district: 177 {mission, territory, district, language, flag}): it sends the client on (421)
// to that mission at the game address, and once the client's hello arrives there tells it where it stands
// (409) before the map's manifest and load follow (PeerMap.h); and the guild list that names the guilds
// holding the places guilds can hold (282s, then 283). Test support only: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PEER_TRAVEL_OUTPOST = 0; // the map kind of an outpost in the map information (409)

struct NetAddr;

// Answers every travel request (177) of peer with PeerMapTravelAnswer, the redirect naming address (the game
// server's, where the client's next hello lands). Forgets the travel answered before; a null peer: only the
// answers learn the address. Any thread.
void PeerMapTravelInstall(PeerGame* peer, const NetAddr& address);
// The answer to one 177's decoded record: 421 {address, value 0, the asked territory (its low byte), the
// mission, map flag 1 (an outpost), connect value 0}, and the district and language kept for the map
// information; none for a record too short or of another id.
std::vector<PeerGameStep> PeerMapTravelAnswer(const std::string& record);
// The mission a game hello (64 bytes, as PeerGameHello gives it) asks to enter; 0 for a shorter one.
uint32_t PeerMapTravelMission(const std::string& hello);
// The map information of the client arriving by the last travel answered: 409 {player, the hello's mission,
// map 0 (an outpost), the travel's district as the instance, its language, observer 0} (instance and
// language 0 before any travel). A step with no record (which PeerGameScriptStart refuses) when the hello is
// too short or its mission wider than the message's 16 bits.
PeerGameStep PeerMapTravelInfo(const std::string& hello, uint32_t player);

// A guild holding a place, as the guild list names it: key the place's holdable-location value (16 bits),
// faction 0 or 1, value a byte; the cape's seven values as a guild record carries them (the sixth, the
// emblem, 16 bits; the others a byte each).
struct PeerMapHolder {
    uint32_t key;
    uint32_t value;
    uint32_t faction;
    uint32_t number;
    std::u16string name, tag;
    uint32_t cape[7];
};
// The guild list naming holders: 282 {key, value, faction, number, name, tag, cape} for each in order, then
// 283 {listValue, listByte}, which completes it (the client's map windows then show the holders), all at time
// 0. A field wider than the message's makes a step PeerGameScriptStart refuses.
std::vector<PeerGameStep> PeerMapHolderScript(const std::vector<PeerMapHolder>& holders, uint32_t listValue,
                                              uint32_t listByte);
