// PeerItemAnswers.h: the game-server peer's answers to the inventory requests the item windows send, for the
// player's inventory (PEER_ITEM_INVENTORY): an item moved (114) is moved (331), two bag slots swapped (116)
// are swapped (332), and an item destroyed (105), used (126) or a tool used on another item (108, the tool)
// is used up (349). Each answer repeats what the request names, as the server grants it; the peer keeps no
// model of its own here. Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <string>
#include <vector>

// Installs the answers as responders of peer (replacing any set for these requests). Any thread.
void PeerItemAnswersInstall(PeerGame* peer);
// The answer to one request's decoded record (as PeerGameLast gives it: its id, then one word per field);
// no steps for a record too short for its request or a request without an answer here.
std::vector<PeerGameStep> PeerItemAnswer(const std::string& record);
