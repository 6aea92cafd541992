// ItCliBag.cpp: the bags by bag id, and the moves of items into and out of their slots with the UI messages
// that report them by the bag's kind.
#include "Vq/Item/Cli/ItCliInv.h"

#include "Base/Rtl/Assert.h"

namespace {

// Keeps both sides of the link between bags and items in step: a bag's slot array and count, and
// the item's own bag, slot and inventory flag. Put and take change both sides first and report
// afterwards, so whoever hears the message finds the move done. Release and free empty a bag
// without any message. Bags are found through a table indexed directly by bag id, with null where
// no bag has that id.
void ItBagReportItem(unsigned msgId, const ItCliInventory* inv, const ItCliBag* bag, const ItCliItem* item,
                     uint32_t slot) {
    const ItemUiBagItem msg = {inv->id, item->itemId, bag->bagSlot, slot};
    ItCliInvBroadcast(msgId, &msg);
}

// Equipment has its own messages and is handled before this is asked; moves in a bag of a kind in
// neither place stay silent.
bool ItBagReportsItems(uint32_t kind) {
    return kind == ITEM_BAG_KIND_BASIC || kind == ITEM_BAG_KIND_AUX || kind == ITEM_BAG_KIND_STORAGE ||
           kind == ITEM_BAG_KIND_FURTHER;
}

// Why: reports speak for the bag's inventory; a bag outside every inventory is reported nowhere.
void ItBagReportPut(ItCliBag* bag, ItCliItem* item, uint32_t slot) {
    ItCliInventory* inv = bag->inventory;
    if (!inv) return;
    if (bag->kind == ITEM_BAG_KIND_EQUIP) {
        const ItemUiEquipped msg = {inv->id, item->itemId, slot, ItCliInvEquipActive(inv, slot, item)};
        ItCliInvBroadcast(ITEM_UI_ITEM_EQUIPPED, &msg);
        // Slots 0 and 1 form a pair: a change in one reports the other as well, so putting into
        // slot 0 reports slot 1.
        if (slot < 2) ItCliInvReportEquip(inv, 1 - slot);
        ItCliInvSetUpdate(inv);
    } else if (ItBagReportsItems(bag->kind)) {
        ItBagReportItem(ITEM_UI_ITEM_PUT, inv, bag, item, slot);
    }
}

void ItBagReportTake(ItCliBag* bag, ItCliItem* item, uint32_t slot) {
    ItCliInventory* inv = bag->inventory;
    if (!inv) return;
    if (bag->kind == ITEM_BAG_KIND_EQUIP) {
        const ItemUiUnequipped msg = {inv->id, item->itemId, slot};
        ItCliInvBroadcast(ITEM_UI_ITEM_UNEQUIPPED, &msg);
        if (slot < 2) ItCliInvReportEquip(inv, 1 - slot);
        // Equipment sends two messages on the way out, unequipped and then taken, while putting in
        // sends only the equipped one.
        ItBagReportItem(ITEM_UI_ITEM_TAKEN, inv, bag, item, slot);
        if (slot < 2) ItCliInvSetUpdate(inv);
    } else if (ItBagReportsItems(bag->kind)) {
        ItBagReportItem(ITEM_UI_ITEM_TAKEN, inv, bag, item, slot);
    }
}

} // namespace

ItCliBag* ItCliBagFind(const ItCliInvState* state, uint32_t bagId) {
    return bagId < state->bagsById.Count() ? state->bagsById[bagId] : nullptr;
}

// The id must be free and below the limit, which also bounds how far the table grows. With 3
// entries and bag id 5 the table grows to 6, entries 3 to 5 are set to null, and entry 5 then gets
// the bag.
ItCliBag* ItCliBagCreate(ItCliInvState* state, uint32_t kind, uint32_t bagSlot, uint32_t bagId,
                         uint32_t slotCount) {
    ASSERT(bagId < ITEM_BAG_ID_LIMIT && !ItCliBagFind(state, bagId));
    auto* bag = new ItCliBag{kind, bagSlot, bagId, nullptr, 0, nullptr, {}};
    bag->slots.SetCount(slotCount);
    for (uint32_t slot = 0; slot < slotCount; ++slot) bag->slots[slot] = nullptr;
    const unsigned count = state->bagsById.Count();
    if (bagId >= count) {
        state->bagsById.SetCount(bagId + 1);
        for (unsigned id = count; id <= bagId; ++id) state->bagsById[id] = nullptr;
    }
    state->bagsById[bagId] = bag;
    return bag;
}

void ItCliBagRelease(ItCliBag* bag) {
    for (uint32_t slot = 0; slot < bag->slots.Count(); ++slot) {
        ItCliItem* item = bag->slots[slot];
        if (!item) continue;
        item->bag = nullptr;
        item->slot = 0;
        item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
        bag->slots[slot] = nullptr;
    }
    bag->itemCount = 0;
}

// The bag must already be out of its inventory and still be the one the table holds for its id.
// Items and the bag's own item are unlinked before the delete, so none keeps a pointer to it; the
// items themselves live on.
void ItCliBagFree(ItCliInvState* state, ItCliBag* bag) {
    ASSERT(!bag->inventory && state->bagsById[bag->bagId] == bag);
    ItCliBagRelease(bag);
    ItCliBagDropBagItem(bag);
    state->bagsById[bag->bagId] = nullptr;
    delete bag;
}

void ItCliBagDropBagItem(ItCliBag* bag) {
    ItCliItem* item = bag->bagItem;
    if (!item) return;
    item->ownBag = nullptr;
    // The bag's own item may itself lie in a slot of some bag; it then still counts as in the
    // inventory and keeps the flag.
    if (!item->bag) item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    bag->bagItem = nullptr;
}

ItCliItem* ItCliBagItemAt(const ItCliBag* bag, uint32_t slot) {
    return bag && slot < bag->slots.Count() ? bag->slots[slot] : nullptr;
}

void ItCliBagPut(ItCliBag* bag, ItCliItem* item, uint32_t slot) {
    // An item must leave its old bag first, or that bag's slot would go on pointing to it.
    ASSERT(slot < bag->slots.Count() && !bag->slots[slot] && !item->bag);
    bag->slots[slot] = item;
    ++bag->itemCount;
    item->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
    item->bag = bag;
    item->slot = (uint8_t)slot;
    ItBagReportPut(bag, item, slot);
}

void ItCliBagTake(ItCliItem* item) {
    ItCliBag* bag = item->bag;
    if (!bag) return;
    // The slot is kept because the item's field is zeroed before the report needs it.
    const uint32_t slot = item->slot;
    ASSERT(ItCliBagItemAt(bag, slot) == item);
    bag->slots[slot] = nullptr;
    --bag->itemCount;
    item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    item->bag = nullptr;
    item->slot = 0;
    ItBagReportTake(bag, item, slot);
}

void ItCliBagCompact(ItCliBag* bag) {
    uint32_t next = 0;
    for (uint32_t slot = 0; slot < bag->slots.Count(); ++slot) {
        ItCliItem* item = bag->slots[slot];
        if (!item) continue;
        // Clearing before writing matters when slot and next are equal: the item is put straight
        // back. Items A, none, B become A, B, none, in the same order and with the count
        // unchanged.
        bag->slots[slot] = nullptr;
        bag->slots[next] = item;
        item->slot = (uint8_t)next++;
    }
    ItCliInventory* inv = bag->inventory;
    if (inv && bag->kind == ITEM_BAG_KIND_BASIC) {
        const ItemUiBagSlot msg = {inv->id, bag->bagSlot};
        ItCliInvBroadcast(ITEM_UI_BAG_COMPACTED, &msg);
    }
}

void ItCliBagResize(ItCliBag* bag, uint32_t slotCount) {
    // Why: no item may point into a slot that no longer exists, so the dropped slots are emptied first.
    for (uint32_t slot = slotCount; slot < bag->slots.Count(); ++slot)
        if (bag->slots[slot]) ItCliBagTake(bag->slots[slot]);
    // Only slots gained are nulled: growing from 5 to 8 clears 5 to 7, and after shrinking the
    // loop does not run.
    const uint32_t count = bag->slots.Count();
    bag->slots.SetCount(slotCount);
    for (uint32_t slot = count; slot < slotCount; ++slot) bag->slots[slot] = nullptr;
    ItCliInventory* inv = bag->inventory;
    if (inv) {
        const ItemUiBagResized msg = {inv->id, bag->bagSlot, slotCount};
        ItCliInvBroadcast(ITEM_UI_BAG_RESIZED, &msg);
    }
}
