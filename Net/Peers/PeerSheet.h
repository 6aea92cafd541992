// PeerSheet.h: what the game-server peer tells a character sheet: the statistics (experience among them), the
// faction limits, a sealed deck, the title records, tiers and progress, and the displayed title it answers to
// a choice (88 {title}) or a hiding (89) with the player's value (244 {player, tier}, 0 for none). Test
// support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr unsigned PEER_SHEET_STATS = 15, PEER_SHEET_FACTIONS = 4, PEER_SHEET_TITLE_WORDS = 9;

// All statistics at once (233).
PeerGameStep PeerSheetStats(const uint32_t (&values)[PEER_SHEET_STATS]);
// A statistic grown by delta (238; statistic 0 is the experience); a step without a record for stat 15 or more.
PeerGameStep PeerSheetStatAdd(uint32_t stat, uint32_t delta);
// A faction's limit (234 to 237 for factions 0 to 3); a step without a record for faction 4 or more.
PeerGameStep PeerSheetFactionLimit(uint32_t faction, uint32_t limit);
// A new sealed deck for agent's player (223 {agent, seed}): the client stores the seed, a 20-skill deck and
// all five weights, and an open deck builder lists that deck.
PeerGameStep PeerSheetSealedDeck(uint32_t agent, uint32_t seed);

// A title record: its words in the client's order (flags, points, tier, tier threshold, badges, next tier,
// next threshold, lowest displayable tier, one more) and its caption and tooltip templates (coded, at most 7
// units each; longer ones are cut and the script refuses them).
struct PeerSheetTitle {
    uint32_t title;
    uint32_t words[PEER_SHEET_TITLE_WORDS];
    std::u16string caption, tooltip;
};
// The record (246); the peer keeps the title's tier for the answer to 88.
PeerGameStep PeerSheetTitleRecord(const PeerSheetTitle& title);
// New points of a title (245).
PeerGameStep PeerSheetTitleProgress(uint32_t title, uint32_t points);
// A tier: flags, rank and coded name of at most 7 units (243; a longer name is cut and the script refuses it).
PeerGameStep PeerSheetTier(uint32_t tier, uint32_t flags, uint32_t rank, const std::u16string& name);

// The answer to one request's decoded record (its id, then one word per field): 88 with a title the peer
// keeps gives the player's value as that title's tier, 89 gives 0; nothing for another record, a title it does
// not keep or a record too short.
std::vector<PeerGameStep> PeerSheetTitleAnswer(uint32_t player, const std::string& record);
// Installs the answers to 88 and 89 for player as responders of peer. Any thread.
void PeerSheetAnswersInstall(PeerGame* peer, uint32_t player);
