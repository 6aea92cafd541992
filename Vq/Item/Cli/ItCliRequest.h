// ItCliRequest.h: what the windows ask of the server about items: each operation checks the item state and
// sends one item message (ItCliMsg.h). The game thread, with the item state's property context current
// (slot 16).
//
// Ids of items, bags and inventories come from the server, which may have taken them away since a window
// showed them: an operation whose item or inventory the state does not hold (or an item that is not what the
// operation needs) logs one Error line and sends nothing. Arguments that are the window's own constants
// (pages, slots, colours, counts) assert. Each answers true when its message went to the game connection.
#pragma once

#include <cstdint>

constexpr uint32_t ITEM_BOOK_PAGES_ASKED = 18; // pages below it may be asked for (message 103)
constexpr unsigned ITEM_UPGRADE_SLOTS = 3;     // unlocks of a PvP item

// Books: a book item, one used on another at a page; a page of an item in a bag's slot (bag slot -1 or
// ITEM_BAG_SLOTS: no bag; a bag slot without a bag sends nothing). The page needs the player's inventory.
bool ItemCliBookRequest(uint32_t itemId);
bool ItemCliBookRequestWithItem(uint32_t sourceItemId, uint32_t targetItemId, uint8_t page);
bool ItemCliBookRequestPage(uint32_t itemId, uint32_t page, int32_t bagSlot, uint8_t slot);
// Items: destroyed, dyed with 1 to ITEM_DYE_MIX_MAX dye items, used on another, a skill tome used, the item's
// action (trade cart and bags), request 126 of the bag window.
bool ItemCliDestroyItem(uint32_t itemId);
bool ItemCliDyeItem(uint32_t itemId, unsigned dyeItemCount, const uint32_t* dyeItemIds);
bool ItemCliUseItemOn(uint32_t sourceItemId, uint32_t targetItemId);
bool ItemCliUseTome(uint32_t itemId, uint32_t value);
bool ItemCliRequestItemAction(uint32_t itemId);
bool ItemCliRequestItem126(uint32_t itemId);
// An item to (bag slot, slot) of the player's inventory. Bag slot -1: the first basic bag with a free slot,
// at its first free slot (slot is not used). Nothing is sent, without a log line, when no basic bag has
// room, the bag slot holds no bag or the item already lies there. The quantity form moves that many of a
// stack, and sends nothing when the item holds fewer.
bool ItemCliMoveItem(uint32_t itemId, int32_t bagSlot, uint8_t slot);
bool ItemCliMoveItemQuantity(uint32_t itemId, uint32_t quantity, int32_t bagSlot, uint8_t slot);
// A source item moved onto a target item of an inventory.
bool ItemCliMoveItemOnto(uint32_t targetInventoryId, uint32_t sourceItemId, uint32_t targetItemId);
// Bags of the player's inventory: a bag item (type ITEM_TYPE_BAG, opening no bag yet) into bag slot bagSlot;
// a bag item that opens a bag out into (bag slot, slot) (a bag slot without a bag, or -1, sends bag 0); the
// auxiliary bag (bag slot ITEM_BAG_SLOT_AUX only, when it holds a bag); a value of a bag slot that holds a
// bag (both not negative).
bool ItemCliEquipBag(uint32_t bagItemId, uint32_t bagSlot);
bool ItemCliUnequipBag(uint32_t bagItemId, int32_t bagSlot, uint8_t slot);
bool ItemCliRequestAuxBag(int32_t bagSlot);
bool ItemCliSetBagValue(int32_t bagSlot, int32_t value);
// The gold the storage window wants carried and in storage after a transfer.
bool ItemCliMoveGold(uint32_t carried, uint32_t storage);
// The game view: an upgrade item used, a target item of an inventory.
bool ItemCliRequestUpgrade(uint8_t value, uint32_t upgradeItemId);
bool ItemCliRequestTargetItem(uint32_t targetInventoryId, uint32_t targetItemId);
// Requests of the game view, the salvage and the storage windows.
bool ItemCliRequest120();
bool ItemCliRequest121();
bool ItemCliRequest122();
bool ItemCliRequest123(uint8_t value);
bool ItemCliRequest129();
bool ItemCliRequest130();
// Equipment: a slot's colour (equipSlot < ITEM_EQUIP_SLOTS, color < ITEM_COLORS); the inventory's
// equipment block asked for (it is marked not ready until message 348 brings it); a PvP item of an inventory
// (pvpItem < ITEM_PVP_ITEM_COUNT, at most ITEM_UPGRADE_SLOTS unlocks each below ITEM_PVP_UNLOCK_COUNT,
// equipSlot <= ITEM_EQUIP_SLOTS).
bool ItemCliSetEquipColor(uint32_t equipSlot, uint32_t color);
bool ItemCliRequestEquipSpec(uint32_t inventoryId);
bool ItemCliCreatePvpItem(uint32_t inventoryId, uint32_t pvpItem, unsigned unlockCount,
                          const uint32_t* unlockIds, uint8_t value, uint32_t equipSlot, uint8_t value2);
