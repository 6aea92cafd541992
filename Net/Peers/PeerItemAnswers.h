// PeerItemAnswers.h: the game-server peer's answers to the inventory requests the item windows send, for the
// player's inventory (PEER_ITEM_INVENTORY), judged against a small model of it (which item sits in which bag
// and slot, its quantity, its dye word, which bag each bag item opens) that learns the item records the peer
// plays, its own answers and the installed vendor's (PeerVendorAnswersInstall). Granted requests:
// - 114 an item moved: 331 into an empty slot, 338 with the item in an occupied one;
// - 117 part of a stack moved into an empty slot: the new stack (353 of the same item data with the quantity
//   moved, then 318) and 313 with what stays; the whole stack: 331;
// - 116 two basic bag slots swapped: 332;
// - 107 a bag item set into an empty basic bag slot: 326 with a new bag of PEER_ITEM_NEW_BAG_SLOTS slots;
// - 125 a bag item whose bag is empty taken out of its bag slot into a bag's slot (bag 0: the first basic
//   bag with room; slot 0: the first empty one): 339;
// - 106 an item dyed: 353 of the item with the new dye word (the dyes' colours in order, four bits each,
//   as the dye window mixes them) and the dyed flag, then each dye used up by one (313, or 349 for its last);
// - 105 an item destroyed: 349; 126 an item used and 108 a tool used on an item: the used one used up by one;
// - 48 (49 for the player's character) an item equipped: 331 into its type's equipment slot (338 with the
//   item that sat there), then 111 {the character, the slot, the item};
// - 79 (80 for the player's character) an equipment slot emptied into an empty bag slot: 331, then 111
//   with no item;
// - 87 the display flags: 239 {set, mask}.
// A request the model does not grant (unknown items or bags, a slot out of range or taken, a wrong kind of
// item, a record too short) is answered with nothing. Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <memory>
#include <string>
#include <vector>

constexpr uint32_t PEER_ITEM_NEW_BAG_SLOTS = 10; // slots of a bag that a bag item set into a bag slot opens
constexpr uint32_t PEER_ITEM_FLAG_DYED = 0x20000000;

struct PeerItemWorld;
// A model that has learnt the item records among played (other steps ignored), in order.
std::shared_ptr<PeerItemWorld> PeerItemWorldCreate(const std::vector<PeerGameStep>& played);
// Learns the item records among steps (the peer played them). Any thread.
void PeerItemWorldLearn(PeerItemWorld* world, const std::vector<PeerGameStep>& steps);
// The answer to one request's decoded record (as PeerGameLast gives it: its id, then one word per field),
// which the model learns as granted; no steps for a request it does not grant. Any thread.
std::vector<PeerGameStep> PeerItemWorldAnswer(PeerItemWorld* world, const std::string& record);
// Where an item sits: its bag id and slot (0, 0 when it is in none or unknown); its quantity (0 when unknown)
// and dye word.
struct PeerItemPlace {
    uint32_t bag;
    uint32_t slot;
    uint32_t quantity;
    uint32_t dyeWord;
};
PeerItemPlace PeerItemWorldPlace(PeerItemWorld* world, uint32_t item);

// Installs the answers as responders of peer (replacing any set for these requests) over a new model that
// learnt played: the peer's one model in this process, replacing the one an earlier install made. Any thread.
void PeerItemAnswersInstall(PeerGame* peer, const std::vector<PeerGameStep>& played);
// Learns the item records among steps another responder of the peer answered with (the vendor's purchases and
// sales) into the installed model; nothing before an install. Any thread.
void PeerItemAnswersLearn(const std::vector<PeerGameStep>& steps);
