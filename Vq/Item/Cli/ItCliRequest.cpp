// ItCliRequest.cpp: the item operations of the windows: the item state's checks, then the message's sender.
#include "Vq/Item/Cli/ItCliRequest.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItCliInv.h"
#include "Vq/Item/Cli/ItCliMsg.h"

namespace {

// Turns what a window asks for into one outgoing item message. An operation with ids to check
// looks them up in the item state, turns a bag slot into the server's bag id where the message
// needs one, then calls one ItemMsgSend function and returns its answer. The checks run in &&
// chains or early returns, so a failed one ends the operation before the sender is called.
constexpr int32_t ITEM_REQ_NO_BAG_SLOT = -1;

// The item of an id the server gave; null, with an Error line naming the operation, when the state does not
// hold it.
ItCliItem* ItemReqItem(const char* operation, uint32_t itemId) {
    ItCliItem* item = ItCliItemFind(itemId);
    if (!item) LogMsg(LOG_ERROR, "%s: item %u is not known; nothing sent", operation, itemId);
    return item;
}

bool ItemReqInventory(const char* operation, uint32_t inventoryId) {
    if (ItCliInvFind(ItCliGetInvState(), inventoryId)) return true;
    LogMsg(LOG_ERROR, "%s: inventory %u is not known; nothing sent", operation, inventoryId);
    return false;
}

// The player's inventory; null, with an Error line, while the server has not made it.
ItCliInventory* ItemReqPlayer(const char* operation) {
    ItCliInventory* player = ItCliGetInvState()->player;
    if (!player) LogMsg(LOG_ERROR, "%s: there is no player inventory yet; nothing sent", operation);
    return player;
}

// The bag in a bag slot of the player's inventory; null for -1, ITEM_BAG_SLOTS and a slot without a bag.
ItCliBag* ItemReqBagAt(const ItCliInventory* player, int32_t bagSlot) {
    // -1 and ITEM_BAG_SLOTS both stand for no bag and pass the assert, but neither is an index
    // into bags, so they must return before the array is read.
    ASSERT(bagSlot >= ITEM_REQ_NO_BAG_SLOT && bagSlot <= (int32_t)ITEM_BAG_SLOTS);
    if (bagSlot == ITEM_REQ_NO_BAG_SLOT || bagSlot == (int32_t)ITEM_BAG_SLOTS) return nullptr;
    return player->bags[bagSlot];
}

// Answers slots.Count(), which is no slot, when the bag is full, so the caller must pick a bag
// with room first. Slots holding item, item, nothing, item give 2.
uint32_t ItemReqFirstFreeSlot(const ItCliBag* bag) {
    uint32_t slot = 0;
    while (slot < bag->slots.Count() && bag->slots[slot]) ++slot;
    return slot;
}

// Where a move goes: the bag and slot, or false (nothing to send) when no basic bag has room, the bag slot
// holds no bag or the item already lies there.
bool ItemReqMoveTarget(const ItCliInventory* player, const ItCliItem* item, int32_t bagSlot, uint8_t slot,
                       uint32_t* bagId, uint32_t* bagItemSlot) {
    const ItCliBag* bag;
    if (bagSlot == ITEM_REQ_NO_BAG_SLOT) {
        const uint32_t roomy = ItCliInvFirstBasicBagWithRoom();
        // ITEM_BAG_SLOTS is the answer for no room and must be tested before it is used as an
        // index.
        if (roomy == ITEM_BAG_SLOTS) return false;
        bag = player->bags[roomy];
        *bagItemSlot = ItemReqFirstFreeSlot(bag);
    } else {
        bag = ItemReqBagAt(player, bagSlot);
        if (!bag) return false;
        *bagItemSlot = slot;
    }
    *bagId = bag->bagId;
    // The same slot number in another bag is a real move, so both must match. The earlier returns
    // leave bagId unset; callers use the outputs only after true.
    return !(item->bag == bag && item->slot == *bagItemSlot);
}

} // namespace

// ---- Books

bool ItemCliBookRequest(uint32_t itemId) {
    // __func__ is passed so that the Error line names this operation and not the shared helper
    // that writes it.
    return ItemReqItem(__func__, itemId) && ItemMsgSendBookRequest(itemId);
}

bool ItemCliBookRequestWithItem(uint32_t sourceItemId, uint32_t targetItemId, uint8_t page) {
    return ItemReqItem(__func__, sourceItemId) && ItemReqItem(__func__, targetItemId) &&
           ItemMsgSendBookRequestWithItem(sourceItemId, targetItemId, page);
}

bool ItemCliBookRequestPage(uint32_t itemId, uint32_t page, int32_t bagSlot, uint8_t slot) {
    ASSERT(page < ITEM_BOOK_PAGES_ASKED);
    const ItCliInventory* player = ItemReqPlayer(__func__);
    if (!player) return false;
    const ItCliBag* bag = ItemReqBagAt(player, bagSlot);
    // ItemReqBagAt answers null both when no bag was asked for and when the bag slot is empty.
    // This flag tells them apart: the first goes out with bag 0, the second sends nothing.
    const bool noBag = bagSlot == ITEM_REQ_NO_BAG_SLOT || bagSlot == (int32_t)ITEM_BAG_SLOTS;
    if (!noBag && !bag) return false;
    return ItemMsgSendBookRequestPage(itemId, (uint8_t)page, (uint16_t)(bag ? bag->bagId : 0), slot);
}

// ---- Items

bool ItemCliDestroyItem(uint32_t itemId) {
    return ItemReqItem(__func__, itemId) && ItemMsgSendDestroy(itemId);
}

bool ItemCliDyeItem(uint32_t itemId, unsigned dyeItemCount, const uint32_t* dyeItemIds) {
    ASSERT(dyeItemCount > 0);
    ASSERT(dyeItemCount <= ITEM_DYE_MIX_MAX);
    // One unknown dye item refuses the whole mix, since the message carries the full list.
    for (unsigned i = 0; i < dyeItemCount; ++i)
        if (!ItemReqItem(__func__, dyeItemIds[i])) return false;
    return ItemMsgSendDye(itemId, dyeItemCount, dyeItemIds);
}

bool ItemCliUseItemOn(uint32_t sourceItemId, uint32_t targetItemId) {
    return ItemReqItem(__func__, sourceItemId) && ItemReqItem(__func__, targetItemId) &&
           ItemMsgSendUseOn(sourceItemId, targetItemId);
}

bool ItemCliUseTome(uint32_t itemId, uint32_t value) {
    return ItemReqItem(__func__, itemId) && ItemMsgSendUseTome(itemId, value);
}

bool ItemCliRequestItemAction(uint32_t itemId) {
    return ItemReqItem(__func__, itemId) && ItemMsgSendAction(itemId);
}

bool ItemCliRequestItem126(uint32_t itemId) {
    return ItemReqItem(__func__, itemId) && ItemMsgSendRequest126(itemId);
}

// ---- Moves

bool ItemCliMoveItem(uint32_t itemId, int32_t bagSlot, uint8_t slot) {
    const ItCliItem* item = ItemReqItem(__func__, itemId);
    // The player is looked up only when the item was found, so a failure logs one line and the
    // null test on player below covers both cases.
    const ItCliInventory* player = item ? ItemReqPlayer(__func__) : nullptr;
    uint32_t bagId, bagItemSlot;
    if (!player || !ItemReqMoveTarget(player, item, bagSlot, slot, &bagId, &bagItemSlot)) return false;
    return ItemMsgSendMove(itemId, (uint16_t)bagId, (uint8_t)bagItemSlot);
}

bool ItemCliMoveItemQuantity(uint32_t itemId, uint32_t quantity, int32_t bagSlot, uint8_t slot) {
    const ItCliItem* item = ItemReqItem(__func__, itemId);
    const ItCliInventory* player = item ? ItemReqPlayer(__func__) : nullptr;
    uint32_t bagId, bagItemSlot;
    // A stack of 5 may send 5, but 6 is refused without a log line. A null item makes player null,
    // so testing player first keeps item->quantity from being read through null.
    if (!player || item->quantity < quantity ||
        !ItemReqMoveTarget(player, item, bagSlot, slot, &bagId, &bagItemSlot))
        return false;
    return ItemMsgSendMoveQuantity(itemId, quantity, (uint16_t)bagId, (uint8_t)bagItemSlot);
}

bool ItemCliMoveItemOnto(uint32_t targetInventoryId, uint32_t sourceItemId, uint32_t targetItemId) {
    return ItemReqInventory(__func__, targetInventoryId) && ItemReqItem(__func__, sourceItemId) &&
           ItemReqItem(__func__, targetItemId) &&
           ItemMsgSendMoveOnto((uint16_t)targetInventoryId, sourceItemId, targetItemId);
}

// ---- Bags

bool ItemCliEquipBag(uint32_t bagItemId, uint32_t bagSlot) {
    ASSERT(bagSlot < ITEM_BAG_SLOTS);
    const ItCliItem* item = ItemReqItem(__func__, bagItemId);
    if (!item) return false;
    if (item->data.type != ITEM_TYPE_BAG || item->ownBag) {
        LogMsg(LOG_ERROR, "%s: item %u of type %u is no bag item, or opens a bag already; nothing sent",
               __func__, bagItemId, item->data.type);
        return false;
    }
    // The message counts bag slots from 1, so bag slot 0 goes out as 1.
    return ItemMsgSendEquipBag(bagItemId, (uint8_t)(bagSlot + 1));
}

bool ItemCliUnequipBag(uint32_t bagItemId, int32_t bagSlot, uint8_t slot) {
    // The slot is sent plus one in a single byte: 254 goes out as 255, while 255 would wrap to 0.
    ASSERT(slot < UINT8_MAX);
    const ItCliItem* item = ItemReqItem(__func__, bagItemId);
    const ItCliInventory* player = item ? ItemReqPlayer(__func__) : nullptr;
    if (!player) return false;
    if (!item->ownBag) {
        LogMsg(LOG_ERROR, "%s: item %u opens no bag; nothing sent", __func__, bagItemId);
        return false;
    }
    const ItCliBag* bag = ItemReqBagAt(player, bagSlot);
    // Here -1 does not search for a free slot as it does in ItemCliMoveItem; it goes out as bag 0.
    return ItemMsgSendUnequipBag(bagItemId, (uint16_t)(bag ? bag->bagId : 0), (uint8_t)(slot + 1));
}

bool ItemCliRequestAuxBag(int32_t bagSlot) {
    // Other bag slots are refused before the player is looked up, so they leave no log line.
    if (bagSlot != (int32_t)ITEM_BAG_SLOT_AUX) return false;
    const ItCliInventory* player = ItemReqPlayer(__func__);
    const ItCliBag* bag = player ? player->bags[ITEM_BAG_SLOT_AUX] : nullptr;
    return bag && ItemMsgSendAuxBag((uint16_t)bag->bagId);
}

bool ItemCliSetBagValue(int32_t bagSlot, int32_t value) {
    ASSERT(bagSlot >= 0 && bagSlot < (int32_t)ITEM_BAG_SLOTS);
    ASSERT(value >= 0 && value <= UINT8_MAX);
    const ItCliInventory* player = ItemReqPlayer(__func__);
    // The bag slot goes out counted from 0, without the plus one of ItemCliEquipBag; the assert
    // keeps value within its byte.
    return player && player->bags[bagSlot] && ItemMsgSendBagValue((uint8_t)bagSlot, (uint8_t)value);
}

bool ItemCliMoveGold(uint32_t carried, uint32_t storage) {
    return ItemMsgSendMoveGold(carried, storage);
}

// ---- The game view, salvage and storage

bool ItemCliRequestUpgrade(uint8_t value, uint32_t upgradeItemId) {
    return ItemReqItem(__func__, upgradeItemId) && ItemMsgSendUpgrade(value, upgradeItemId);
}

bool ItemCliRequestTargetItem(uint32_t targetInventoryId, uint32_t targetItemId) {
    return ItemReqInventory(__func__, targetInventoryId) && ItemReqItem(__func__, targetItemId) &&
           ItemMsgSendTargetItem((uint16_t)targetInventoryId, targetItemId);
}

bool ItemCliRequest120() {
    return ItemMsgSendRequest120();
}

bool ItemCliRequest121() {
    return ItemMsgSendRequest121();
}

bool ItemCliRequest122() {
    return ItemMsgSendRequest122();
}

bool ItemCliRequest123(uint8_t value) {
    return ItemMsgSendRequest123(value);
}

bool ItemCliRequest129() {
    return ItemMsgSendRequest129();
}

bool ItemCliRequest130() {
    return ItemMsgSendRequest130();
}

// ---- Equipment

bool ItemCliSetEquipColor(uint32_t equipSlot, uint32_t color) {
    ASSERT(equipSlot < ITEM_EQUIP_SLOTS);
    ASSERT(color < ITEM_COLORS);
    return ItemMsgSendEquipColor((uint8_t)equipSlot, (uint8_t)color);
}

bool ItemCliRequestEquipSpec(uint32_t inventoryId) {
    // The state's call runs first because it marks the block not ready; a false answer stops the
    // send. Message 348 makes the block ready again.
    return ItCliInvRequestEquipSpec(inventoryId) && ItemMsgSendEquipSpec((uint16_t)inventoryId);
}

bool ItemCliCreatePvpItem(uint32_t inventoryId, uint32_t pvpItem, unsigned unlockCount,
                          const uint32_t* unlockIds, uint8_t value, uint32_t equipSlot, uint8_t value2) {
    ASSERT(unlockCount <= ITEM_UPGRADE_SLOTS);
    ASSERT(pvpItem < ITEM_PVP_ITEM_COUNT);
    // ITEM_EQUIP_SLOTS itself is accepted here, one more than the slots ItemCliSetEquipColor
    // takes.
    ASSERT(equipSlot <= ITEM_EQUIP_SLOTS);
    // The sender takes 16-bit unlock ids, so they are copied into a narrower array. The count
    // assert keeps the loop inside it; with 2 unlocks the third entry stays unset.
    uint16_t unlocks[ITEM_UPGRADE_SLOTS];
    for (unsigned i = 0; i < unlockCount; ++i) {
        ASSERT(unlockIds[i] < ITEM_PVP_UNLOCK_COUNT);
        unlocks[i] = (uint16_t)unlockIds[i];
    }
    return ItemReqInventory(__func__, inventoryId) &&
           ItemMsgSendPvpItem((uint16_t)inventoryId, (uint16_t)pvpItem, unlockCount, unlocks, value,
                              (uint8_t)equipSlot, value2);
}
