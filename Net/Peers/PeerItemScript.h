// PeerItemScript.h: the inventory the game-server peer plays to a client that entered the game, in phases,
// and the peer's model of what the client must know after each. Setup: the player's inventory (324), a basic
// bag, the equipment bag and a storage bag (319 of kinds 1, 2 and 4), gold (320), thirty items (353), put
// into the bags (318), a weapon and an off-hand item equipped. Moves: two items moved (331), two swapped
// between the basic and the storage bag (338). Sets: weapon set 1 filled (327) and selected (328). Ground:
// an item's agent created (32, agent definition 4, the item id as creation value), dropped by the player's
// character (360) and assigned to it (309). Pick-up: the assignment withdrawn by the pick-up (345), the agent
// gone (33), the item put into the basic bag (318). Kit: two more basic bags (bag slots 1 and 2, each opened
// by a bag item of its own, so that the inventory window's bag keys open them) and the
// items the inventory windows work on, in the first: a plain dye (five), a premixed dye, an upgrade
// component, tools of kinds 1, 2, 6 and 7, a consumable (three), a sword, a helm, a stack of ten and a bag
// item. Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

constexpr uint32_t PEER_ITEM_INVENTORY = 1;    // the player's inventory
constexpr uint32_t PEER_ITEM_BAG_BASIC = 10;   // kind 1 in bag slot 0
constexpr uint32_t PEER_ITEM_BAG_EQUIP = 11;   // kind 2
constexpr uint32_t PEER_ITEM_BAG_STORAGE = 12; // kind 4 in bag slot 7
constexpr uint32_t PEER_ITEM_FIRST = 101;      // the thirty items: 101 to 130
constexpr uint32_t PEER_ITEM_MODEL_BASE = 0x1000; // an item's model file is this plus its id
constexpr uint32_t PEER_ITEM_COUNT = 30;
constexpr uint32_t PEER_ITEM_WEAPON = 126;  // type 2: equipment slot 0
constexpr uint32_t PEER_ITEM_OFFHAND = 127; // type 12: equipment slot 1
constexpr uint32_t PEER_ITEM_DROPPED = 130; // the item that lies on the ground
constexpr uint32_t PEER_ITEM_AGENT = 50;    // its agent
constexpr uint32_t PEER_ITEM_DROPPER = 1;   // the player's character (PEER_CHAR_AGENT)
constexpr uint32_t PEER_ITEM_GOLD = 500;
constexpr float PEER_ITEM_ASSIGN_SECONDS = 30;
// The kit: its bags and items (131 to 142), each in the kit bag's slot of its id less PEER_ITEM_KIT_FIRST.
constexpr uint32_t PEER_ITEM_BAG_KIT = 13;   // kind 1 in bag slot 1
constexpr uint32_t PEER_ITEM_BAG_SPARE = 14; // kind 1 in bag slot 2, empty
constexpr uint32_t PEER_ITEM_KIT_BAG_SLOTS = 20, PEER_ITEM_SPARE_BAG_SLOTS = 10;
constexpr uint32_t PEER_ITEM_KIT_FIRST = 131;
constexpr uint32_t PEER_ITEM_DYE_PLAIN = 131;    // type 10, colour 2, five of them
constexpr uint32_t PEER_ITEM_DYE_PREMIXED = 132; // type 10, colours 3 and 4
constexpr uint32_t PEER_ITEM_COMPONENT = 133;    // type 8
constexpr uint32_t PEER_ITEM_TOOL_FIRST = 134;   // type 29 of tool kinds 1, 2, 6, 7: 134 to 137
constexpr uint32_t PEER_ITEM_CONSUMABLE = 138;   // type 9, three of them
constexpr uint32_t PEER_ITEM_SWORD = 139;        // type 2: equipment slot 0
constexpr uint32_t PEER_ITEM_HELM = 140;         // type 16: equipment slot 4
constexpr uint32_t PEER_ITEM_STACK = 141;        // ten of a plain item
constexpr uint32_t PEER_ITEM_BAG_ITEM = 142;     // type 3: opens no bag yet
constexpr uint32_t PEER_ITEM_KIT_COUNT = 12;
constexpr uint32_t PEER_ITEM_KIT_BAG_ITEM = 143;   // type 3: the bag item that opened the kit bag
constexpr uint32_t PEER_ITEM_SPARE_BAG_ITEM = 144; // and the one of the spare bag; the script's highest id
constexpr uint32_t PEER_ITEM_STACK_QUANTITY = 10;
constexpr uint32_t PEER_ITEM_DYE_PLAIN_COLORS = 0x2, PEER_ITEM_DYE_PREMIXED_COLORS = 0x43;

enum : unsigned {
    PEER_ITEM_PHASE_SETUP,
    PEER_ITEM_PHASE_MOVES,
    PEER_ITEM_PHASE_SETS,
    PEER_ITEM_PHASE_GROUND,
    PEER_ITEM_PHASE_PICK_UP,
    PEER_ITEM_PHASE_KIT,
    PEER_ITEM_PHASES
};

// The general data's flag that says the item's file id names a composite record (a piece of the character's
// figure) rather than a model file.
constexpr uint32_t PEER_ITEM_FLAG_COMPOSITE = 0x4;
// 353 for an item: its general data (file id, type, dye colour, flags; no formula), then details of
// quantity 1 with one code word (property 1 of value 1), named by text 4000; at script time 0.
PeerGameStep PeerItemRecordStep(uint32_t item, uint32_t fileId, uint32_t type, uint32_t dyeColor,
                                uint32_t flags = 0);
// 353 for a bag item (type 3) of model file fileId, named by the bags' text 4012, at script time 0.
PeerGameStep PeerItemBagItemStep(uint32_t item, uint32_t fileId);
// The steps of a phase, all at script time 0; a phase plays after the one before it (the ground phase after
// the character module's map entry, which makes the dropper).
std::vector<PeerGameStep> PeerItemScript(unsigned phase);
// Every phase in order, one after the other.
std::vector<PeerGameStep> PeerItemScriptAll();

// The item UI messages the model follows: the client broadcasts one of these ids exactly when the model lists
// it. Each record is the words listed.
extern const uint32_t PEER_ITEM_UI_WATCHED[15];
struct PeerItemUi {
    uint32_t id;
    std::vector<uint32_t> words;
    bool operator==(const PeerItemUi&) const = default;
};

// A bag of the player's inventory: its bag slot, id and the item id of each slot (0: empty).
struct PeerItemBag {
    uint32_t bagSlot;
    uint32_t bagId;
    std::vector<uint32_t> items;
};

// What the client must know once a phase has played; bag slots not listed hold no bag.
struct PeerItemModel {
    std::vector<PeerItemUi> ui; // broadcast during the phase, in order
    uint32_t gold;              // ItemCliGetGold
    uint32_t storageBags;       // ItemCliGetBagKind4Count
    std::vector<PeerItemBag> bags;
    std::array<uint32_t, 9> equipped;                      // ItemCliGetEquipped by equipment slot
    std::array<std::array<uint32_t, 2>, 4> sets;           // ItemCliGetEquipSet by set
    uint32_t currentSet;                                   // ItemCliGetCurrentSet
    std::vector<std::pair<uint32_t, uint32_t>> masks;      // ItemCliGetEquipSetMask by item
    std::vector<std::pair<uint32_t, uint32_t>> itemAgents; // by item: its agent while it has one, else 0
    std::vector<uint32_t> assigned;                        // the items under a timed assignment
};
PeerItemModel PeerItemScriptModel(unsigned phase);
