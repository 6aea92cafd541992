// PeerSalvage.h: the game-server peer's salvage and upgrade offers. A salvage request (119 {inventory, tool,
// target}) is answered with the offer 355 {0, target, up to three candidates}, which opens the salvage
// dialog; the dialog's answers (120 cancel, 122 materials, 123 {candidate}) are each answered with 356, which
// ends the salvage and closes a dialog still open. The upgrade offer is 361 {value, item}; the upgrade
// dialog's answers (129 decline, 130 accept) are each answered with 363, which closes it. Test support: never
// linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr unsigned PEER_SALVAGE_CANDIDATES = 3;

// The salvage offer for target with candidates (at most three used; missing ones are 0).
PeerGameStep PeerSalvageOfferStep(uint32_t target, const std::vector<uint32_t>& candidates,
                                  uint32_t timeMs = 0);
// The upgrade offer 361 {value, item}.
PeerGameStep PeerUpgradeOfferStep(uint8_t value, uint32_t item, uint32_t timeMs = 0);
// The answer to one request's decoded record (as PeerGameLast gives it): 119 with the offer of the candidates
// set by PeerSalvageSetCandidates, 120, 122 and 123 with 356, 129 and 130 with 363; anything else, or a
// record too short for its fields, with nothing.
std::vector<PeerGameStep> PeerSalvageAnswer(const std::string& record);
// The candidates offered from now on (none at first). Any thread.
void PeerSalvageSetCandidates(const std::vector<uint32_t>& candidates);
// Installs the answers to 119, 120, 122, 123, 129 and 130 as responders of peer.
void PeerSalvageAnswersInstall(PeerGame* peer);
