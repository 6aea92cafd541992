// ItemCliInv.h: the inventories, bags and weapon sets the windows read (inventory, bag, equipment, trade,
// vendor, storage and template windows), and the UI messages that report every change of them, each
// broadcast with a pointer to its record on the sender's stack. The game thread, with the item state's
// property context current (slot 16).
//
// The accessors of the player's inventory assert "inventory" while it does not exist (ask
// ItemCliHasInventory first); those taking an item id assert when the item table does not hold it, unless
// said otherwise; those taking an inventory id assert when the state does not hold it.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

// Bag slots of an inventory: 0 to 4 the basic bags, 5 a further bag, 6 the auxiliary bag, 7 to 20 storage;
// ITEM_BAG_SLOTS also means "no bag slot".
constexpr uint32_t ITEM_BAG_SLOTS = 21;
constexpr uint32_t ITEM_BAG_SLOT_BASIC_FIRST = 0;
constexpr uint32_t ITEM_BAG_SLOT_BASIC_LAST = 4;
constexpr uint32_t ITEM_BAG_SLOT_FURTHER = 5;
constexpr uint32_t ITEM_BAG_SLOT_AUX = 6;
constexpr uint32_t ITEM_BAG_SLOT_STORAGE_FIRST = 7;
// Equipment slots are the slots of the equipment bag; 9 also means "not equipped".
constexpr uint32_t ITEM_EQUIP_SLOTS = 9;
constexpr uint32_t ITEM_PLAYER_EQUIP_SETS = 4;
constexpr uint8_t ITEM_EQUIP_SET_MASK = 0xF;
constexpr uint32_t ITEM_FLAG_TWO_HANDED = 0x200000;
// Entries of an equipment block and values of one entry.
constexpr uint32_t ITEM_EQUIP_SPEC_ENTRIES = 7;
constexpr uint32_t ITEM_EQUIP_SPEC_VALUES = 4;

// Bag kinds: where a bag sits in its inventory.
enum : uint32_t {
    ITEM_BAG_KIND_BASIC = 1,   // bag slots 0 to 4
    ITEM_BAG_KIND_EQUIP = 2,   // the inventory's equipment bag, in no bag slot
    ITEM_BAG_KIND_AUX = 3,     // bag slot 6: its items are not equippable
    ITEM_BAG_KIND_STORAGE = 4, // bag slots 7 to 20: an item put into one leaves every weapon set
    ITEM_BAG_KIND_FURTHER = 5, // bag slot 5
    ITEM_BAG_KIND_OUTSIDE = 6, // a bag outside any inventory: found by id, reported nowhere
};

// ---- UI messages ----------------------------------------------------------------------------------------

enum : unsigned {
    ITEM_UI_BAG_ADDED = 0x100000E3,        // ItemUiBagAdded: a basic bag (kind 1) came into its bag slot
    ITEM_UI_BAG_COMPACTED = 0x100000E4,    // ItemUiBagSlot: a basic bag's items moved to its lowest slots
    ITEM_UI_BAGS_SWAPPED = 0x100000E5,     // ItemUiBagsSwapped: two basic bag slots changed their bags
    ITEM_UI_BAG_REMOVED = 0x100000E6,      // ItemUiBagSlot: a basic bag left its bag slot
    ITEM_UI_BAG_RESIZED = 0x100000E7,      // ItemUiBagResized
    ITEM_UI_SET_SELECTED = 0x100000E9,     // ItemUiWeaponSet: the current weapon set changed
    ITEM_UI_SET_CHANGED = 0x100000EB,      // ItemUiWeaponSet: a weapon set's items changed
    ITEM_UI_GOLD = 0x100000EC,             // ItemUiGold: gold carried
    ITEM_UI_GOLD_STORAGE = 0x100000ED,     // ItemUiGold: gold in storage
    ITEM_UI_ITEM_PUT = 0x100000EE,         // ItemUiBagItem: an item came into a bag (kinds 1, 3, 4, 5)
    ITEM_UI_ITEM_EQUIPPED = 0x100000EF,    // ItemUiEquipped: an equipment slot's item, reported (again)
    ITEM_UI_SET_MASK = 0x100000F0,         // ItemUiSetMask: an item's equip-set mask changed
    ITEM_UI_ITEM_TAKEN = 0x100000F1,       // ItemUiBagItem: an item left a bag (kinds 1 to 5)
    ITEM_UI_ITEM_UNEQUIPPED = 0x100000F2,  // ItemUiUnequipped: an item left an equipment slot
    ITEM_UI_EQUIP_SPEC_READY = 0x100000FA, // ItemUiInventory: the equipment block came
};

struct ItemUiInventory {
    uint32_t inventory;
};
struct ItemUiBagAdded {
    uint32_t inventory, bagSlot, bagItem; // bagItem 0 when none
};
struct ItemUiBagSlot {
    uint32_t inventory, bagSlot;
};
struct ItemUiBagsSwapped {
    uint32_t inventory, first, second;
};
struct ItemUiBagResized {
    uint32_t inventory, bagSlot, count;
};
struct ItemUiWeaponSet {
    uint32_t inventory, set;
};
struct ItemUiGold {
    uint32_t inventory, amount;
};
// For the equipment bag the bag slot is ITEM_BAG_SLOTS.
struct ItemUiBagItem {
    uint32_t inventory, item, bagSlot, slot;
};
// active: as ItemCliGetEquipped.
struct ItemUiEquipped {
    uint32_t inventory, item, slot, active;
};
struct ItemUiSetMask {
    uint32_t inventory, item, mask;
};
struct ItemUiUnequipped {
    uint32_t inventory, item, slot;
};

// ---- The player's inventory -----------------------------------------------------------------------------

// The equipment block of an inventory: count entries of {first value, second value, value count,
// values}; what the values mean belongs to the template windows. 200 bytes, zeroed while no entry came.
struct ItemCliEquipSpecRecord {
    uint32_t first, second;
    uint32_t valueCount; // at most ITEM_EQUIP_SPEC_VALUES
    uint32_t values[ITEM_EQUIP_SPEC_VALUES];
};
struct ItemCliEquipSpec {
    uint32_t count; // at most ITEM_EQUIP_SPEC_ENTRIES
    ItemCliEquipSpecRecord entries[ITEM_EQUIP_SPEC_ENTRIES];
};
static_assert(sizeof(ItemCliEquipSpec) == 200, "the template windows copy the 200 bytes");

uint32_t ItemCliHasInventory(); // nonzero once the server made the player's inventory; never asserts
uint32_t ItemCliGetInventoryId();
uint32_t ItemCliGetGold();
uint32_t ItemCliGetGoldStorage();
uint32_t ItemCliGetBagKind4Count(); // storage bags in the inventory
uint32_t ItemCliGetCurrentSet();    // 0 to 3
// By bag slot (below ITEM_BAG_SLOTS), each 0 when the slot holds no bag. ItemCliBagGetId also answers 0 for
// bag slot -1, without asserting.
uint32_t ItemCliBagGetId(int32_t bagSlot);
uint32_t ItemCliBagGetItemCount(int32_t bagSlot); // slots in use
uint32_t ItemCliBagGetItemId(int32_t bagSlot);    // the item that opens the bag; 0 when none
uint32_t ItemCliBagGetSlotCount(int32_t bagSlot);
// items takes the bag's slot count, each entry the item id or 0; unchanged when the slot holds no bag.
void ItemCliBagGetItems(int32_t bagSlot, TArray<uint32_t>* items);
// pair: the ids of positions 0 and 1 of the weapon set (set < ITEM_PLAYER_EQUIP_SETS); position 1 reads 0
// while position 0 holds a two-handed item. Answers the position-0 id.
uint32_t ItemCliGetEquipSet(uint32_t set, uint32_t pair[2]);
// The next item of kind key key in the basic bags after prevItemId (0: from the start of the first basic
// bag), in bag-slot and slot order; 0 when none, and when prevItemId lies in a bag of another kind.
// prevItemId must lie in a bag of the player's inventory.
uint32_t ItemCliFindNextInBags(uint32_t key, uint32_t prevItemId);

// ---- By inventory id ------------------------------------------------------------------------------------

// The item in an equipment slot (below ITEM_EQUIP_SLOTS); 0 when empty or there is no equipment bag.
// active: 0 when the item lies in no inventory bag; slot 0: 0 while a held item exists; slot 1: 0 while a
// held item exists or slot 0 holds a two-handed item; slots 2 to 8: 1. active may be null.
uint32_t ItemCliGetEquipped(uint32_t inventoryId, uint32_t slot, uint32_t* active);
// The ids of the items in the basic bags, then in the equipment bag, in slot order: at most max in ids,
// count set to how many.
void ItemCliGetCarriedItems(uint32_t inventoryId, uint32_t max, uint32_t* ids, uint32_t* count);
// Copies an equipment block that came (after ItemCliRequestEquipSpec) into dest and answers 1; else zeroes
// dest and answers 0.
uint32_t ItemCliGetEquipSpec(uint32_t inventoryId, ItemCliEquipSpec* dest);
// Nonzero when the inventory exists and its requested equipment block came; never asserts.
uint32_t ItemCliIsEquipSpecReady(uint32_t inventoryId);

// ---- By item id -----------------------------------------------------------------------------------------

// The inventory of the bag that holds the item, or of the bag it opens; 0 when none, also for an id the
// item table does not hold.
uint32_t ItemCliGetItemInventoryId(uint32_t itemId);
uint32_t ItemCliGetBagSlot(uint32_t itemId);   // of the bag that holds the item; ITEM_BAG_SLOTS when none
uint32_t ItemCliGetEquipSlot(uint32_t itemId); // the slot when in an equipment bag, else ITEM_EQUIP_SLOTS
// For an item that opens a bag: that bag's bag slot and item count; else ITEM_BAG_SLOTS and 0.
void ItemCliGetOwnBagSlot(uint32_t itemId, uint32_t* bagSlot, uint32_t* count);
// The item's type has an equipment slot and is not 0, and the item is not in the auxiliary bag (bag slot
// 6). Needs the item's details.
uint32_t ItemCliIsEquippable(uint32_t itemId);
