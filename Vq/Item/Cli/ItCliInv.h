// ItCliInv.h: the inventories and bags of the item state. Every item in a bag has its bag, its slot and
// ITEM_FLAG_INTERNAL_INVENTORY set, and the bag's slot holds exactly that item; an item that opens a bag
// (ownBag) is that bag's bag item; weapon set s of an inventory holds an item exactly when bit s of its
// equip-set mask is set. Bags are kept by bag id, inventories by inventory id (both 16-bit on the wire).
// The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Vq/Item/Cli/ItCliLocal.h"
#include "Vq/Item/Cli/ItemCliInv.h"

#include <cstdint>

// Bag and inventory ids lie below this bound (the server sends them as 16-bit values).
constexpr uint32_t ITEM_BAG_ID_LIMIT = 65536;
constexpr uint32_t ITEM_INVENTORY_ID_LIMIT = 65536;

struct ItCliInventory;

struct ItCliBag {
    uint32_t kind;    // ITEM_BAG_KIND_*, or another value the server sent
    uint32_t bagSlot; // ITEM_BAG_SLOTS when in no bag slot
    uint32_t bagId;
    ItCliItem* bagItem;        // the item that opens the bag; null when none
    uint32_t itemCount;        // slots in use
    ItCliInventory* inventory; // null while the bag lies outside every inventory
    TArray<ItCliItem*> slots;  // one per slot, null where empty
};

struct ItCliInventory {
    uint32_t id;
    ItCliBag* bags[ITEM_BAG_SLOTS];
    ItCliBag* bagEquip;
    ItCliItem* heldItem; // held instead of the weapons (message 337); null when none
    uint32_t storageBagCount;
    ItCliItem* sets[ITEM_PLAYER_EQUIP_SETS][2];
    uint32_t currentSet;
    ItemCliEquipSpec* equipSpec; // owned; allocated on request
    bool equipSpecReady;
    bool other; // not the player's: weapon-set operations do nothing on it
    uint32_t gold;
    uint32_t goldStorage;
};

struct ItCliInvState {
    TArray<ItCliBag*> bagsById;              // null where no bag
    TArray<ItCliInventory*> inventoriesById; // null where no inventory
    TArray<ItCliInventory*> inventories;     // the live ones, in no order
    ItCliInventory* player;                  // null until the server makes it
};

// ---- Life (ItCliInv.cpp), called by the item state

ItCliInvState* ItCliInvCreate();
// Every inventory and bag destroyed, without UI messages; the items stay, in no bag and no weapon set.
void ItCliInvReset(ItCliInvState* state);
void ItCliInvDestroy(ItCliInvState* state); // a null state is ignored
// An item about to be destroyed: it leaves its bag (with the take-out's UI messages), the bag it opens has
// no bag item any more, and it leaves every weapon set and the held item of every inventory.
void ItCliInvItemLeaves(ItCliItem* item);
// The sender of message 133: the inventory's equipment block made when missing and marked not ready.
// False (logged at Error) when the state does not hold the inventory.
bool ItCliInvRequestEquipSpec(uint32_t inventoryId);
// The first basic bag slot of the player's inventory whose bag has a free slot; ITEM_BAG_SLOTS when none.
uint32_t ItCliInvFirstBasicBagWithRoom();

// ---- Shared by the inventories and the bags (ItCliInv.cpp)

ItCliInventory* ItCliInvFind(const ItCliInvState* state, uint32_t inventoryId); // null when none
void ItCliInvBroadcast(unsigned msgId, const void* record);
// The current weapon set takes the items of equipment slots 0 and 1.
void ItCliInvSetUpdate(ItCliInventory* inv);
// Equipment slot 0 or 1 reported again (ITEM_UI_ITEM_EQUIPPED), with the held item for slot 0.
void ItCliInvReportEquip(ItCliInventory* inv, uint32_t slot);
uint32_t ItCliInvEquipActive(const ItCliInventory* inv, uint32_t slot, const ItCliItem* item);

// ---- Bags (ItCliBag.cpp)

ItCliBag* ItCliBagFind(const ItCliInvState* state, uint32_t bagId); // null when none
// A new bag of slotCount empty slots in no inventory; the id must be free.
ItCliBag* ItCliBagCreate(ItCliInvState* state, uint32_t kind, uint32_t bagSlot, uint32_t bagId,
                         uint32_t slotCount);
// The bag's items let go of it (bag, slot and ITEM_FLAG_INTERNAL_INVENTORY cleared), its slots empty.
void ItCliBagRelease(ItCliBag* bag);
// The bag freed: its items and its bag item let go of it. It must lie in no inventory.
void ItCliBagFree(ItCliInvState* state, ItCliBag* bag);
// The bag opens for no item any more; that item leaves the inventory unless a bag holds it.
void ItCliBagDropBagItem(ItCliBag* bag);
ItCliItem* ItCliBagItemAt(const ItCliBag* bag, uint32_t slot); // null when empty or past the slots
// The item into an empty slot of the bag, reported by the bag's kind when the bag lies in an inventory.
void ItCliBagPut(ItCliBag* bag, ItCliItem* item, uint32_t slot);
// The item out of its bag, reported as the put; nothing when it lies in none.
void ItCliBagTake(ItCliItem* item);
void ItCliBagCompact(ItCliBag* bag);
// The slot array gets slotCount slots; the items of dropped slots are taken out first.
void ItCliBagResize(ItCliBag* bag, uint32_t slotCount);
