// ItCliInv.cpp: the inventories with their bag slots, equipment bag, weapon sets, held item, gold and
// equipment block; the receivers of the inventory messages and the accessors the windows read.
#include "Vq/Item/Cli/ItCliInv.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Download/Download.h"
#include "Vq/Item/Cli/ItCliModules.h"
#include "Vq/Item/Cli/ItCliRecv.h"

#include <cstring>

namespace {

// Slot counts come as one byte; an item's slot is one byte.
constexpr uint32_t IT_INV_SLOT_COUNT_LIMIT = 256;

ItCliInvState* ItInvState() {
    return ItCliGetInvState();
}

// Asserts when there is no player inventory, and the accessors built on it read through the result
// at once. A caller that can run before the inventory exists asks ItemCliHasInventory first.
ItCliInventory* ItInvPlayer() {
    ItCliInventory* inv = ItInvState()->player;
    if (!inv) ASSERT_TEXT("inventory");
    return inv;
}

// Item id 0 stands for "no item" in the records and return values, so empty slots and missing bag
// items need no case of their own.
uint32_t ItInvItemId(const ItCliItem* item) {
    return item ? item->itemId : 0;
}

// ---- Lookups of the server's ids: each logs the operation at Error when the state cannot take the id.

ItCliInventory* ItInvLookup(const char* operation, uint32_t inventoryId) {
    ItCliInventory* inv = ItCliInvFind(ItInvState(), inventoryId);
    if (!inv) LogMsg(LOG_ERROR, "%s: inventory %u unknown; dropped", operation, inventoryId);
    return inv;
}

// A bag of the inventory or of none; a bag of another inventory is refused.
ItCliBag* ItInvBagLookup(const char* operation, const ItCliInventory* inv, uint32_t bagId) {
    ItCliBag* bag = ItCliBagFind(ItInvState(), bagId);
    if (!bag) {
        LogMsg(LOG_ERROR, "%s: bag %u unknown; dropped", operation, bagId);
        return nullptr;
    }
    // A bag without an inventory passes, since a bag stays known by its id after it has left one.
    // A receiver that needs the bag inside inv must check that itself, as ItemCliOnBagRemove does.
    if (bag->inventory && bag->inventory != inv) {
        LogMsg(LOG_ERROR, "%s: bag %u belongs to inventory %u, not %u; dropped", operation, bagId,
               bag->inventory->id, inv->id);
        return nullptr;
    }
    return bag;
}

ItCliItem* ItInvItemLookup(const char* operation, uint32_t itemId) {
    ItCliItem* item = ItCliItemFind(itemId);
    if (!item) LogMsg(LOG_ERROR, "%s: item %u unknown; dropped", operation, itemId);
    return item;
}

// An item id that may be 0 (none): *item null then.
bool ItInvOptionalItem(const char* operation, uint32_t itemId, ItCliItem** item) {
    *item = itemId ? ItInvItemLookup(operation, itemId) : nullptr;
    // True for id 0 and for an id that was found; false only for a nonzero id the item table does
    // not hold, which has been logged by then.
    return !itemId || *item;
}

// The slot exists in the bag and is empty, or holds mover (which leaves it first).
bool ItInvSlotFree(const char* operation, const ItCliBag* bag, uint32_t slot, const ItCliItem* mover) {
    // The range test comes before the slot is read; slot 20 of a 20-slot bag is already past the
    // end.
    if (slot >= bag->slots.Count()) {
        LogMsg(LOG_ERROR, "%s: slot %u of bag %u past its %u slots; dropped", operation, slot, bag->bagId,
               bag->slots.Count());
        return false;
    }
    // With mover null every occupant refuses the slot. With mover given, an item may be sent to
    // the slot it already lies in, because the caller takes it out before putting it back.
    const ItCliItem* occupant = bag->slots[slot];
    if (occupant && occupant != mover) {
        LogMsg(LOG_ERROR, "%s: slot %u of bag %u holds item %u; dropped", operation, slot, bag->bagId,
               occupant->itemId);
        return false;
    }
    return true;
}

// An item in a bag of the inventory (or of a bag outside every inventory).
bool ItInvItemInside(const char* operation, const ItCliInventory* inv, const ItCliItem* item) {
    const ItCliBag* bag = item->bag;
    // Both the flag and the bag pointer are required: the item that opens a bag carries the flag
    // too (ItInvBagSetItem), though it may lie in no bag itself. Callers read item->bag without
    // another test after this.
    if ((item->internalFlags & ITEM_FLAG_INTERNAL_INVENTORY) && bag &&
        (!bag->inventory || bag->inventory == inv))
        return true;
    LogMsg(LOG_ERROR, "%s: item %u lies in no bag of inventory %u; dropped", operation, item->itemId,
           inv->id);
    return false;
}

// Guards both the growth of the table indexed by bag id and the slot range. At most 255 slots
// pass, which gives slots 0 to 254; a count of 256 is refused.
bool ItInvBagIdValid(const char* operation, uint32_t bagId, uint32_t slotCount) {
    if (bagId < ITEM_BAG_ID_LIMIT && slotCount < IT_INV_SLOT_COUNT_LIMIT) return true;
    LogMsg(LOG_ERROR, "%s: bag %u with %u slots out of range; dropped", operation, bagId, slotCount);
    return false;
}

// ---- Weapon sets

void ItInvReportMask(const ItCliInventory* inv, const ItCliItem* item) {
    // The record copies the mask as it stands now, so the caller changes equipSetMask first and
    // reports afterwards.
    const ItemUiSetMask msg = {inv->id, item->itemId, item->equipSetMask};
    ItCliInvBroadcast(ITEM_UI_SET_MASK, &msg);
}

// Positions 0 and 1 of the set take item0 and item1. Why: an item that only changes position keeps its bit,
// so a pair given in the other order leaves both items in the set.
void ItInvSetWeaponSet(ItCliInventory* inv, uint32_t set, ItCliItem* item0, ItCliItem* item1) {
    // An inventory marked other keeps no weapon sets, so the call ends without a log line or a
    // message.
    if (inv->other) return;
    ASSERT(set < ITEM_PLAYER_EQUIP_SETS);
    ItCliItem* const items[2] = {item0, item1};
    // One bit per set: set 0 is 1, set 1 is 2, set 2 is 4. An item may be in several sets, so only
    // this bit is touched.
    const uint8_t bit = (uint8_t)(1u << set);
    for (unsigned position = 0; position < 2; ++position) {
        ItCliItem* old = inv->sets[set][position];
        ItCliItem* item = items[position];
        if (old == item) continue;
        // Example for set 1 holding (A, B) and given (B, A): at position 0 the old item A is also
        // items[1] and keeps bit 2, then B is written. At position 1 the old item B is items[0]
        // and keeps its bit, then A is written. Without the comparison the second step would clear
        // B's bit while B stands in position 0.
        if (old && old != items[1 - position]) {
            old->equipSetMask &= (uint8_t)~bit;
            ItInvReportMask(inv, old);
        }
        if (item) {
            item->equipSetMask |= bit;
            ItInvReportMask(inv, item);
        }
        inv->sets[set][position] = item;
    }
    // Sent once per call after both positions are final, even when neither changed; receivers can
    // read the finished pair.
    const ItemUiWeaponSet msg = {inv->id, set};
    ItCliInvBroadcast(ITEM_UI_SET_CHANGED, &msg);
}

// The item leaves every set of the inventory that holds it. Why: only the positions that hold the item are
// emptied, so an item put by the server into the other position is never taken with it.
void ItInvLeaveSetsAll(ItCliInventory* inv, const ItCliItem* item) {
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        ItCliItem* const* pair = inv->sets[set];
        // The item is compared with the positions themselves and not with its mask, so a set is
        // found even if the mask does not name it.
        if (pair[0] != item && pair[1] != item) continue;
        // The other position is passed back unchanged. From (sword, shield) with the sword
        // leaving, the call gets (null, shield): the sword loses its bit and the shield is skipped
        // as unchanged.
        ItInvSetWeaponSet(inv, set, pair[0] == item ? nullptr : pair[0], pair[1] == item ? nullptr : pair[1]);
    }
}

// An item leaving the bags that hold weapons (message 331 to a storage bag, 333, 334, 338): a weapon or an
// off-hand item leaves its sets; other equipment keeps them.
void ItInvLeaveSets(ItCliInventory* inv, const ItCliItem* item) {
    if (inv->other || ItemCliTypeGetEquipClass(item->data.type) == ITEM_EQUIP_CLASS_OTHER) return;
    // Every bit of the mask must name an existing set; a stray bit would survive the walk over the
    // sets below.
    ASSERT(!(item->equipSetMask & ~ITEM_EQUIP_SET_MASK));
    ItInvLeaveSetsAll(inv, item);
}

// Passing null empties the hands. Both weapon slots are reported again because ItCliInvEquipActive
// depends on heldItem, so heldItem must be assigned before the two reports.
void ItInvSetHeld(ItCliInventory* inv, ItCliItem* item) {
    inv->heldItem = item;
    ItCliInvReportEquip(inv, 0);
    ItCliInvReportEquip(inv, 1);
}

// ---- Bags in the inventory

void ItInvReportBagAdded(const ItCliInventory* inv, const ItCliBag* bag) {
    // Only basic bags are announced; storage, equipment and other kinds enter the inventory
    // without a message.
    if (bag->kind != ITEM_BAG_KIND_BASIC) return;
    const ItemUiBagAdded msg = {inv->id, bag->bagSlot, ItInvItemId(bag->bagItem)};
    ItCliInvBroadcast(ITEM_UI_BAG_ADDED, &msg);
    // The bag's message goes out before those of its items, so a receiver knows the bag slot when
    // the items for it arrive.
    for (uint32_t slot = 0; slot < bag->slots.Count(); ++slot) {
        const ItCliItem* item = bag->slots[slot];
        if (!item) continue;
        const ItemUiBagItem put = {inv->id, item->itemId, bag->bagSlot, slot};
        ItCliInvBroadcast(ITEM_UI_ITEM_PUT, &put);
    }
}

// The item opens the bag (and no other bag any more).
void ItInvBagSetItem(ItCliBag* bag, ItCliItem* item) {
    // Keeps the link one to one: item->ownBag and bag->bagItem point at each other. The bag is
    // expected to have no bag item yet, as only the item's earlier link is undone; both callers
    // pass a bag they have just created.
    if (item->ownBag) item->ownBag->bagItem = nullptr;
    item->ownBag = bag;
    item->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
    bag->bagItem = item;
}

// The bag leaves the inventory (message 334): it opens for no item, its items leave their weapon sets and
// the bag. Why: the items are let go rather than kept in a bag outside every inventory, so that no item lies
// in a bag without ITEM_FLAG_INTERNAL_INVENTORY (a general message for it clears its bag).
void ItInvBagRemove(ItCliInventory* inv, ItCliBag* bag) {
    ItCliBagDropBagItem(bag);
    // Runs while the items still lie in their slots and the bag is still in the inventory. Items
    // with an empty mask are in no set and are skipped.
    for (uint32_t slot = 0; slot < bag->slots.Count(); ++slot)
        if (bag->slots[slot] && bag->slots[slot]->equipSetMask) ItInvLeaveSets(inv, bag->slots[slot]);
    if (bag == inv->bagEquip) {
        inv->bagEquip = nullptr;
    } else {
        // An inventory's bag must stand at the index its bagSlot names. ItemCliOnSwapBagSlots
        // keeps the two equal; if they differed, this would empty the place of another bag.
        ASSERT(bag->bagSlot < ITEM_BAG_SLOTS && inv->bags[bag->bagSlot] == bag);
        inv->bags[bag->bagSlot] = nullptr;
        // Balances the increment in ItInvBagInsert, so storageBagCount stays equal to the number
        // of storage bags in inv->bags.
        if (bag->kind == ITEM_BAG_KIND_STORAGE) --inv->storageBagCount;
    }
    bag->inventory = nullptr;
    if (bag->kind == ITEM_BAG_KIND_BASIC) {
        // The items are reported one by one before the bag itself, and before ItCliBagRelease,
        // since the walk still needs them in their slots.
        for (uint32_t slot = 0; slot < bag->slots.Count(); ++slot) {
            const ItCliItem* item = bag->slots[slot];
            if (!item) continue;
            const ItemUiBagItem taken = {inv->id, item->itemId, bag->bagSlot, slot};
            ItCliInvBroadcast(ITEM_UI_ITEM_TAKEN, &taken);
        }
        const ItemUiBagSlot msg = {inv->id, bag->bagSlot};
        ItCliInvBroadcast(ITEM_UI_BAG_REMOVED, &msg);
    }
    // The bag is not freed here: its id stays known and its inventory is null, so a later message
    // may still name it. ItInvBagDiscard is the path that also frees it.
    ItCliBagRelease(bag);
}

// A bag whose id comes again: it leaves its inventory as by message 334 and is freed. Why: no inventory slot
// may keep a freed bag.
void ItInvBagDiscard(ItCliInvState* state, ItCliBag* bag) {
    if (bag->inventory) ItInvBagRemove(bag->inventory, bag);
    ItCliBagFree(state, bag);
}

// The bag into the inventory at its bag slot (or as the equipment bag); a bag slot past the inventory's
// leaves it outside.
void ItInvBagInsert(ItCliInventory* inv, ItCliBag* bag) {
    // The equipment bag is told by its kind alone; its bagSlot is no index into inv->bags and is
    // not looked at.
    if (bag->kind == ITEM_BAG_KIND_EQUIP) {
        inv->bagEquip = bag;
    } else if (bag->bagSlot < ITEM_BAG_SLOTS) {
        inv->bags[bag->bagSlot] = bag;
        if (bag->kind == ITEM_BAG_KIND_STORAGE) ++inv->storageBagCount;
    } else {
        return;
    }
    // Set only after the bag has a place, so a bag with an inventory can always be found again in
    // bags or bagEquip. ItInvBagRemove relies on this.
    bag->inventory = inv;
    ItInvReportBagAdded(inv, bag);
}

// Whether a bag with id bagId (replacing old, the bag of that id) may take bagSlot, or the equipment bag.
bool ItInvBagPlaceFree(const char* operation, const ItCliInventory* inv, uint32_t kind, uint32_t bagSlot,
                       const ItCliBag* old) {
    // A bag slot past the range has no occupant and so counts as free; ItInvBagInsert then leaves
    // the bag outside the inventory.
    const ItCliBag* occupant = kind == ITEM_BAG_KIND_EQUIP ? inv->bagEquip
                               : bagSlot < ITEM_BAG_SLOTS  ? inv->bags[bagSlot]
                                                           : nullptr;
    // The place of old is accepted because the caller discards old before it inserts the new bag.
    // This lets the server send a bag again for the place it already has.
    if (!occupant || occupant == old) return true;
    LogMsg(LOG_ERROR, "%s: %s of inventory %u holds bag %u; dropped", operation,
           kind == ITEM_BAG_KIND_EQUIP ? "the equipment bag" : "the bag slot", inv->id, occupant->bagId);
    return false;
}

// Basic and storage bags use the slot of the message. The two kinds with a fixed place ignore it,
// and every other kind, the equipment bag among them, gets ITEM_BAG_SLOTS, one past the last valid
// index.
uint32_t ItInvBagSlotOfKind(uint32_t kind, uint32_t bagSlot) {
    switch (kind) {
    case ITEM_BAG_KIND_BASIC:
    case ITEM_BAG_KIND_STORAGE:
        return bagSlot;
    case ITEM_BAG_KIND_AUX:
        return ITEM_BAG_SLOT_AUX;
    case ITEM_BAG_KIND_FURTHER:
        return ITEM_BAG_SLOT_FURTHER;
    default:
        return ITEM_BAG_SLOTS;
    }
}

// ---- Inventories

void ItInvDestroy(ItCliInvState* state, ItCliInventory* inv) {
    // The loop runs one step further than the bag array: its last step, bagSlot equal to
    // ITEM_BAG_SLOTS, handles the equipment bag.
    for (uint32_t bagSlot = 0; bagSlot <= ITEM_BAG_SLOTS; ++bagSlot) {
        ItCliBag* bag = bagSlot < ITEM_BAG_SLOTS ? inv->bags[bagSlot] : inv->bagEquip;
        if (!bag) continue;
        // Unlinked first, so that the bag no longer points at an inventory that is being torn
        // down. Unlike ItInvBagRemove, this path sends no messages from here.
        bag->inventory = nullptr;
        ItCliBagFree(state, bag);
    }
    // Why: an item's mask names the sets that hold it, and these sets go.
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set)
        for (ItCliItem* item : inv->sets[set])
            if (item) item->equipSetMask &= (uint8_t) ~(1u << set);
    delete inv->equipSpec;
    // The entry is emptied and the table keeps its length, since the other inventories are found
    // by their index. The id can then be created anew.
    state->inventoriesById[inv->id] = nullptr;
    for (unsigned i = 0; i < state->inventories.Count(); ++i)
        if (state->inventories[i] == inv) {
            // The last entry fills the gap and the list is cut by one, so the order of inventories
            // is not kept. If inv is the last entry, it is copied onto itself and then cut off.
            state->inventories[i] = *state->inventories.Top();
            state->inventories.Trim(state->inventories.Count() - 1);
            break;
        }
    // No other inventory takes over as the player's; ItemCliHasInventory reports 0 until a new one
    // is created.
    if (state->player == inv) state->player = nullptr;
    delete inv;
}

// Sends the new total and not the difference, so it is called after the amount has changed.
void ItInvGoldReport(const ItCliInventory* inv, bool storage) {
    const ItemUiGold msg = {inv->id, storage ? inv->goldStorage : inv->gold};
    ItCliInvBroadcast(storage ? ITEM_UI_GOLD_STORAGE : ITEM_UI_GOLD, &msg);
}

void ItInvGoldAdd(const char* operation, uint32_t inventoryId, uint32_t amount, bool storage) {
    ItCliInventory* inv = ItInvLookup(operation, inventoryId);
    if (!inv) return;
    uint32_t* gold = storage ? &inv->goldStorage : &inv->gold;
    // Compares with the room left, because the sum itself could wrap. With 4294967290 held and 10
    // added, the room is 5, so the amount stops at 4294967295 instead of wrapping to 4.
    if (amount > UINT32_MAX - *gold) {
        LogMsg(LOG_ERROR, "%s: %u added to %u passes the largest amount; kept at it", operation, amount,
               *gold);
        *gold = UINT32_MAX;
    } else {
        *gold += amount;
    }
    ItInvGoldReport(inv, storage);
}

void ItInvGoldTake(const char* operation, uint32_t inventoryId, uint32_t amount, bool storage) {
    ItCliInventory* inv = ItInvLookup(operation, inventoryId);
    if (!inv) return;
    uint32_t* gold = storage ? &inv->goldStorage : &inv->gold;
    // Tested before subtracting, since an unsigned amount below zero would wrap to a huge one: 30
    // taken from 20 leaves 0. Taking exactly what is held is no error.
    if (amount > *gold) {
        LogMsg(LOG_ERROR, "%s: %u taken from %u; left at 0", operation, amount, *gold);
        *gold = 0;
    } else {
        *gold -= amount;
    }
    ItInvGoldReport(inv, storage);
}

// The composites' model files of an item the composite models build, asked of the downloader.
void ItInvRequestCompositeFiles(const ItCliItem* item) {
    // The manifest is asked for this one file id. An empty list makes no download request.
    TArray<uint32_t> files;
    ItemCliModCpsGetManifestFiles(1, &item->data.fileId, &files);
    if (files.Count()) DownloadQueueFiles(files.Count(), files.Ptr(), DOWNLOAD_FLAG_HIGH_PRIORITY);
}

// Items of one bag appended to ids up to max.
void ItInvListBag(const ItCliBag* bag, uint32_t max, uint32_t* ids, uint32_t* count) {
    // count runs on from what the caller already has, so several bags can be listed into one array
    // under a single max. A null bag adds nothing.
    for (uint32_t slot = 0; bag && slot < bag->slots.Count() && *count < max; ++slot)
        if (bag->slots[slot]) ids[(*count)++] = bag->slots[slot]->itemId;
}

// The bag slot must be valid, or this asserts; the bag itself may be null when the place is empty,
// and callers test for that.
const ItCliBag* ItInvPlayerBag(int32_t bagSlot) {
    ASSERT(bagSlot >= 0 && (uint32_t)bagSlot < ITEM_BAG_SLOTS);
    return ItInvPlayer()->bags[bagSlot];
}

ItCliItem* ItInvItemGet(uint32_t itemId) {
    ItCliItem* item = ItCliItemFind(itemId);
    if (!item) ASSERT_TEXT("item");
    return item;
}

// The first item with the kind key in the inventory's basic bags, from slot of the bag in bagSlot on.
uint32_t ItInvFindInBags(const ItCliInventory* inv, uint32_t key, uint32_t bagSlot, uint32_t slot) {
    // The start slot counts only for the first bag. Starting at bag slot 1, slot 5, the search
    // reads bag 1 from slot 5 and bag 2 from slot 0.
    for (; bagSlot < ITEM_BAG_SLOTS; ++bagSlot, slot = 0) {
        const ItCliBag* bag = inv->bags[bagSlot];
        // The kinds are compared by order: a lower kind or an empty place is passed over, while
        // the first higher kind ends the whole search. Basic bags must therefore come before those
        // kinds in inv->bags.
        if (!bag || bag->kind < ITEM_BAG_KIND_BASIC) continue;
        if (bag->kind > ITEM_BAG_KIND_BASIC) return 0;
        for (; slot < bag->slots.Count(); ++slot)
            if (bag->slots[slot] && bag->slots[slot]->kindKey == key) return bag->slots[slot]->itemId;
    }
    return 0;
}

} // namespace

// ---- Life

ItCliInvState* ItCliInvCreate() {
    return new ItCliInvState{};
}

void ItCliInvReset(ItCliInvState* state) {
    while (state->inventories.Count()) ItInvDestroy(state, *state->inventories.Top());
    // What is left here are bags in no inventory, which ItInvDestroy does not reach: those removed
    // by message 334 or created with a bag slot past the range.
    for (unsigned id = 0; id < state->bagsById.Count(); ++id)
        if (ItCliBag* bag = state->bagsById[id]) ItCliBagFree(state, bag);
    state->bagsById.Clear();
    state->inventoriesById.Clear();
    state->inventories.Clear();
}

void ItCliInvDestroy(ItCliInvState* state) {
    if (!state) return;
    ItCliInvReset(state);
    delete state;
}

// Removes the references to the item from its bag, from the bag it opens, and from the weapon sets
// and held item of the inventories. It must run while the item is still valid, as the messages
// sent on the way read its id and mask.
void ItCliInvItemLeaves(ItCliItem* item) {
    ItCliBagTake(item);
    if (item->ownBag) ItCliBagDropBagItem(item->ownBag);
    const ItCliInvState* state = ItInvState();
    // Every inventory is searched, since the server can name an item in a set or as held without
    // regard to the bag it lies in.
    for (unsigned i = 0; i < state->inventories.Count(); ++i) {
        ItCliInventory* inv = state->inventories[i];
        // The form without the equipment class test is used on purpose: any set position still
        // holding the item would keep a pointer to it.
        ItInvLeaveSetsAll(inv, item);
        if (inv->heldItem == item) ItInvSetHeld(inv, nullptr);
    }
}

// Must come before the server's answer: ItemCliOnEquipSpec ignores an inventory without a block.
// The block is allocated once and reused, and clearing equipSpecReady hides the previous answer
// until the new one is in.
bool ItCliInvRequestEquipSpec(uint32_t inventoryId) {
    ItCliInventory* inv = ItInvLookup(__func__, inventoryId);
    if (!inv) return false;
    if (!inv->equipSpec) inv->equipSpec = new ItemCliEquipSpec{};
    inv->equipSpecReady = false;
    return true;
}

// Returns ITEM_BAG_SLOTS both when the basic bags are full or absent and when there is no player
// inventory, so unlike the accessors it can be called without one.
uint32_t ItCliInvFirstBasicBagWithRoom() {
    const ItCliInventory* inv = ItInvState()->player;
    for (uint32_t bagSlot = ITEM_BAG_SLOT_BASIC_FIRST; inv && bagSlot <= ITEM_BAG_SLOT_BASIC_LAST;
         ++bagSlot) {
        const ItCliBag* bag = inv->bags[bagSlot];
        if (bag && bag->itemCount < bag->slots.Count()) return bagSlot;
    }
    return ITEM_BAG_SLOTS;
}

// Null both for an id past the table and for a gap in it, left by an id never created or by a
// destroyed inventory.
ItCliInventory* ItCliInvFind(const ItCliInvState* state, uint32_t inventoryId) {
    return inventoryId < state->inventoriesById.Count() ? state->inventoriesById[inventoryId] : nullptr;
}

// The callers pass records from their own stack, so the pointer holds only during the call. A
// receiver copies what it wants to keep.
void ItCliInvBroadcast(unsigned msgId, const void* record) {
    FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr);
}

// Copies equipment slots 0 and 1 into the current weapon set, so the set follows what is worn in
// the hands.
void ItCliInvSetUpdate(ItCliInventory* inv) {
    ItInvSetWeaponSet(inv, inv->currentSet, ItCliBagItemAt(inv->bagEquip, 0),
                      ItCliBagItemAt(inv->bagEquip, 1));
}

void ItCliInvReportEquip(ItCliInventory* inv, uint32_t slot) {
    if (const ItCliItem* item = ItCliBagItemAt(inv->bagEquip, slot)) {
        const ItemUiEquipped msg = {inv->id, item->itemId, slot, ItCliInvEquipActive(inv, slot, item)};
        ItCliInvBroadcast(ITEM_UI_ITEM_EQUIPPED, &msg);
    }
    // Follows the equipped item's message, so the bundle is the last thing reported for slot 0.
    // With a sword in slot 0 and a bundle held, the sword goes out as inactive and then the bundle
    // as active.
    if (slot == 0 && inv->heldItem && inv->heldItem->data.type == ITEM_TYPE_BUNDLE) {
        const ItemUiEquipped msg = {inv->id, inv->heldItem->itemId, 0, 1};
        ItCliInvBroadcast(ITEM_UI_ITEM_EQUIPPED, &msg);
    }
}

// Slots from 2 up are active whenever the item is in an inventory. Slots 0 and 1 are the hands: a
// held item makes both inactive, and a two-handed item in slot 0 makes slot 1 inactive. With slot
// 0 empty, slot 1 is active.
uint32_t ItCliInvEquipActive(const ItCliInventory* inv, uint32_t slot, const ItCliItem* item) {
    if (!(item->internalFlags & ITEM_FLAG_INTERNAL_INVENTORY)) return 0;
    if (slot >= 2) return 1;
    if (inv->heldItem) return 0;
    if (slot == 0) return 1;
    const ItCliItem* first = ItCliBagItemAt(inv->bagEquip, 0);
    return first && (first->data.flags & ITEM_FLAG_TWO_HANDED) ? 0 : 1;
}

// ---- Receivers

void ItemCliOnPut(uint32_t inventory, uint32_t itemId, uint32_t bagId, uint32_t slot) {
    ItCliInventory* inv = ItInvLookup(__func__, inventory);
    // Each lookup runs only if the one before it succeeded, so a bad message is logged once and
    // the null bag at the end stands for any failure. The other receivers chain their lookups the
    // same way.
    ItCliItem* item = inv ? ItInvItemLookup(__func__, itemId) : nullptr;
    ItCliBag* bag = item ? ItInvBagLookup(__func__, inv, bagId) : nullptr;
    if (!bag || !ItInvSlotFree(__func__, bag, slot, nullptr)) return;
    // This message only places items that lie nowhere. Taking the item out of its old bag is left
    // to ItemCliOnMove.
    if (item->bag) {
        LogMsg(LOG_ERROR, "%s: item %u lies in bag %u already; dropped", __func__, itemId, item->bag->bagId);
        return;
    }
    ItCliBagPut(bag, item, slot);
    if (item->data.flags & ITEM_FLAG_COMPOSITE) ItInvRequestCompositeFiles(item);
}

void ItemCliOnBagAdd(uint32_t inventory, uint32_t kind, uint32_t bagSlot, uint32_t bagId, uint32_t slotCount,
                     uint32_t itemId) {
    ItCliInvState* state = ItInvState();
    ItCliInventory* inv = ItInvLookup(__func__, inventory);
    if (!inv || !ItInvBagIdValid(__func__, bagId, slotCount)) return;
    ItCliBag* old = ItCliBagFind(state, bagId);
    const uint32_t place = ItInvBagSlotOfKind(kind, bagSlot);
    // All refusals come before the first change, so a dropped message leaves the old bag with this
    // id as it was.
    if (!ItInvBagPlaceFree(__func__, inv, kind, place, old)) return;
    // The old bag goes before the new one is created, because the table holds a single bag per id
    // and the place may be the same one.
    if (old) ItInvBagDiscard(state, old);
    ItCliBag* bag = ItCliBagCreate(state, kind, place, bagId, slotCount);
    // An item id the table does not hold means no bag item.
    if (ItCliItem* item = ItCliItemFind(itemId)) ItInvBagSetItem(bag, item);
    // Inserted last, since the message sent from there carries the id of the bag item.
    ItInvBagInsert(inv, bag);
}

void ItemCliOnGold(uint32_t inventory, uint32_t amount) {
    ItInvGoldAdd(__func__, inventory, amount, false);
}

void ItemCliOnGoldStorage(uint32_t inventory, uint32_t amount) {
    ItInvGoldAdd(__func__, inventory, amount, true);
}

void ItemCliOnGoldTaken(uint32_t inventory, uint32_t amount) {
    ItInvGoldTake(__func__, inventory, amount, false);
}

void ItemCliOnGoldStorageTaken(uint32_t inventory, uint32_t amount) {
    ItInvGoldTake(__func__, inventory, amount, true);
}

void ItemCliOnInventoryDestroy(uint32_t inventory) {
    if (ItCliInventory* inv = ItInvLookup(__func__, inventory)) ItInvDestroy(ItInvState(), inv);
}

void ItemCliOnCompact(uint32_t inventory, uint32_t bagId) {
    ItCliInventory* inv = ItInvLookup(__func__, inventory);
    if (ItCliBag* bag = inv ? ItInvBagLookup(__func__, inv, bagId) : nullptr) ItCliBagCompact(bag);
}

void ItemCliOnInventoryCreate(uint32_t inventory, uint32_t other) {
    ItCliInvState* state = ItInvState();
    // The limit bounds how far one message can grow the table below. An id in use is refused, so a
    // live inventory is not replaced.
    if (inventory >= ITEM_INVENTORY_ID_LIMIT || ItCliInvFind(state, inventory)) {
        LogMsg(LOG_ERROR, "%s: inventory %u %s; dropped", __func__, inventory,
               inventory >= ITEM_INVENTORY_ID_LIMIT ? "out of range" : "exists already");
        return;
    }
    auto* inv = new ItCliInventory{};
    inv->id = inventory;
    inv->other = other != 0;
    const unsigned count = state->inventoriesById.Count();
    if (inventory >= count) {
        state->inventoriesById.SetCount(inventory + 1);
        // The new entries are emptied because ItCliInvFind returns whatever stands there. With 2
        // entries and id 5 the table grows to 6, and entries 2 to 5 are set to null.
        for (unsigned id = count; id <= inventory; ++id) state->inventoriesById[id] = nullptr;
    }
    state->inventoriesById[inventory] = inv;
    state->inventories.Add(inv);
    // The latest inventory not marked other becomes the player's, also when there was one before.
    if (!inv->other) state->player = inv;
}

void ItemCliOnBagEquip(uint32_t inventory, uint32_t bagSlot, uint32_t bagId, uint32_t slotCount,
                       uint32_t itemId) {
    ItCliInvState* state = ItInvState();
    ItCliInventory* inv = ItInvLookup(__func__, inventory);
    // Unlike in ItemCliOnBagAdd the item must be known here, as the message turns this very item
    // into a bag.
    ItCliItem* item = inv ? ItInvItemLookup(__func__, itemId) : nullptr;
    if (!item || !ItInvBagIdValid(__func__, bagId, slotCount)) return;
    if (bagSlot >= ITEM_BAG_SLOTS) {
        LogMsg(LOG_ERROR, "%s: bag slot %u out of range; dropped", __func__, bagSlot);
        return;
    }
    ItCliBag* old = ItCliBagFind(state, bagId);
    if (!ItInvBagPlaceFree(__func__, inv, ITEM_BAG_KIND_BASIC, bagSlot, old)) return;
    // Taken out after the checks, so a refused message moves nothing, and before old is discarded,
    // since the item may lie in old itself.
    ItCliBagTake(item);
    if (old) ItInvBagDiscard(state, old);
    ItCliBag* bag = ItCliBagCreate(state, ITEM_BAG_KIND_BASIC, bagSlot, bagId, slotCount);
    ItInvBagSetItem(bag, item);
    ItInvBagInsert(inv, bag);
}

void ItemCliOnWeaponSet(uint32_t inventory, uint32_t set, uint32_t item1, uint32_t item2) {
    ItCliInventory* inv = ItInvLookup(__func__, inventory);
    ItCliItem* first = nullptr;
    ItCliItem* second = nullptr;
    // Both ids are resolved before the set is touched, so an unknown second item does not leave
    // half a pair. Id 0 empties its position.
    if (!inv || !ItInvOptionalItem(__func__, item1, &first) || !ItInvOptionalItem(__func__, item2, &second))
        return;
    if (set >= ITEM_PLAYER_EQUIP_SETS) {
        LogMsg(LOG_ERROR, "%s: weapon set %u out of range; dropped", __func__, set);
        return;
    }
    ItInvSetWeaponSet(inv, set, first, second);
}

void ItemCliOnWeaponSetSelect(uint32_t inventory, uint32_t set) {
    ItCliInventory* inv = ItInvLookup(__func__, inventory);
    // Selecting the current set again sends no message. This test may stand before the range test
    // because currentSet only ever takes a set that passed it.
    if (!inv || inv->other || set == inv->currentSet) return;
    if (set >= ITEM_PLAYER_EQUIP_SETS) {
        LogMsg(LOG_ERROR, "%s: weapon set %u out of range; dropped", __func__, set);
        return;
    }
    inv->currentSet = set;
    const ItemUiWeaponSet msg = {inv->id, set};
    ItCliInvBroadcast(ITEM_UI_SET_SELECTED, &msg);
}

void ItemCliOnResize(uint32_t inventory, uint32_t bagId, uint32_t slotCount) {
    ItCliInventory* inv = ItInvLookup(__func__, inventory);
    ItCliBag* bag = inv ? ItInvBagLookup(__func__, inv, bagId) : nullptr;
    // The bag is already known by its id, so it is the new slot count that this can refuse.
    if (bag && ItInvBagIdValid(__func__, bagId, slotCount)) ItCliBagResize(bag, slotCount);
}

void ItemCliOnMove(uint32_t inventory, uint32_t itemId, uint32_t bagId, uint32_t slot) {
    ItCliInventory* inv = ItInvLookup(__func__, inventory);
    ItCliItem* item = inv ? ItInvItemLookup(__func__, itemId) : nullptr;
    ItCliBag* bag = item ? ItInvBagLookup(__func__, inv, bagId) : nullptr;
    // The item counts as mover, so a move onto its own slot is accepted and simply puts it back.
    if (!bag || !ItInvSlotFree(__func__, bag, slot, item)) return;
    ItCliBagTake(item);
    ItCliBagPut(bag, item, slot);
    // A weapon put into storage leaves its sets. A move between bags of other kinds leaves the
    // sets as they are.
    if (bag->kind == ITEM_BAG_KIND_STORAGE) ItInvLeaveSets(inv, item);
}

void ItemCliOnSwapBagSlots(uint32_t inventory, uint32_t first, uint32_t second) {
    ItCliInventory* inv = ItInvLookup(__func__, inventory);
    if (!inv) return;
    if (first > ITEM_BAG_SLOT_BASIC_LAST || second > ITEM_BAG_SLOT_BASIC_LAST) {
        LogMsg(LOG_ERROR, "%s: bag slots %u and %u, not both basic; dropped", __func__, first, second);
        return;
    }
    if (first == second) return;
    ItCliBag* bag = inv->bags[first];
    inv->bags[first] = inv->bags[second];
    // Either place may be empty; swapping with an empty one just moves the bag.
    inv->bags[second] = bag;
    // bagSlot must follow the bag to its new index, or ItInvBagRemove would assert and the
    // messages would name the wrong slot.
    if (inv->bags[first]) inv->bags[first]->bagSlot = first;
    if (inv->bags[second]) inv->bags[second]->bagSlot = second;
    const ItemUiBagsSwapped msg = {inv->id, first, second};
    ItCliInvBroadcast(ITEM_UI_BAGS_SWAPPED, &msg);
}

void ItemCliOnTakeOut(uint32_t inventory, uint32_t itemId) {
    ItCliItem* item = ItCliItemFind(itemId);
    if (!item) return; // the server names items it has destroyed already
    ItCliInventory* inv = ItInvLookup(__func__, inventory);
    if (!inv || !ItInvItemInside(__func__, inv, item)) return;
    ItCliBagTake(item);
    // The mask outlives the removal from the bag, so the sets can still be cleaned afterwards.
    // Equipment that is no weapon or off-hand item keeps its sets.
    if (item->equipSetMask) ItInvLeaveSets(inv, item);
}

void ItemCliOnBagRemove(uint32_t inventory, uint32_t bagId) {
    ItCliInventory* inv = ItInvLookup(__func__, inventory);
    ItCliBag* bag = inv ? ItInvBagLookup(__func__, inv, bagId) : nullptr;
    if (!bag) return;
    // ItInvBagLookup also lets a bag of no inventory through, but ItInvBagRemove needs one that
    // has a place in inv.
    if (bag->inventory != inv) {
        LogMsg(LOG_ERROR, "%s: bag %u lies in no inventory; dropped", __func__, bagId);
        return;
    }
    ItInvBagRemove(inv, bag);
}

void ItemCliOnHeld(uint32_t inventory, uint32_t itemId) {
    ItCliInventory* inv = ItInvLookup(__func__, inventory);
    ItCliItem* item = nullptr;
    // Item id 0 means nothing is held any more; an unknown id changes nothing.
    if (inv && ItInvOptionalItem(__func__, itemId, &item)) ItInvSetHeld(inv, item);
}

void ItemCliOnSwapItems(uint32_t inventory, uint32_t item1, uint32_t item2) {
    ItCliInventory* inv = ItInvLookup(__func__, inventory);
    ItCliItem* first = inv ? ItInvItemLookup(__func__, item1) : nullptr;
    ItCliItem* second = first ? ItInvItemLookup(__func__, item2) : nullptr;
    if (!second || !ItInvItemInside(__func__, inv, first) || !ItInvItemInside(__func__, inv, second)) return;
    if (first == second) {
        LogMsg(LOG_ERROR, "%s: item %u with itself; dropped", __func__, item1);
        return;
    }
    // Bags and slots are noted first, since taking the items out ends their hold on both places.
    ItCliBag* firstBag = first->bag;
    ItCliBag* secondBag = second->bag;
    const uint32_t firstSlot = first->slot;
    const uint32_t secondSlot = second->slot;
    // The tests are crossed: second is about to enter firstBag, so it is second that leaves its
    // sets when firstBag is storage, and the reverse for first.
    if (firstBag->kind == ITEM_BAG_KIND_STORAGE) ItInvLeaveSets(inv, second);
    if (secondBag->kind == ITEM_BAG_KIND_STORAGE) ItInvLeaveSets(inv, first);
    // Both items are taken out before either is put back, because each target slot is occupied by
    // the other item until then.
    ItCliBagTake(first);
    ItCliBagTake(second);
    ItCliBagPut(secondBag, first, secondSlot);
    ItCliBagPut(firstBag, second, firstSlot);
}

void ItemCliOnBagLeave(uint32_t inventory, uint32_t itemId, uint32_t bagId, uint32_t slot) {
    ItCliInventory* inv = ItInvLookup(__func__, inventory);
    ItCliItem* item = inv ? ItInvItemLookup(__func__, itemId) : nullptr;
    ItCliBag* bag = item ? ItInvBagLookup(__func__, inv, bagId) : nullptr;
    if (!bag || !ItInvSlotFree(__func__, bag, slot, item)) return;
    // Kept in a local because ItInvBagRemove undoes the link between the item and its bag.
    ItCliBag* own = item->ownBag;
    if (!own || own->inventory != inv || own->bagSlot > ITEM_BAG_SLOT_BASIC_LAST) {
        LogMsg(LOG_ERROR, "%s: item %u opens no basic bag of inventory %u; dropped", __func__, itemId,
               inventory);
        return;
    }
    // The items still in the bag are let go with it, then the bag item itself goes into its slot
    // as an ordinary item.
    ItInvBagRemove(inv, own);
    ItCliBagTake(item);
    ItCliBagPut(bag, item, slot);
}

void ItemCliOnEquipSpec(uint32_t inventory, unsigned count, const ItemCliEquipSpecEntry* entries) {
    ItCliInventory* inv = ItCliInvFind(ItInvState(), inventory);
    if (!inv || !inv->equipSpec) return; // nothing was asked for it
    // The whole message is measured before anything is written. One entry with too many values
    // refuses all of it and leaves the block and its ready state untouched.
    bool fits = count <= ITEM_EQUIP_SPEC_ENTRIES;
    for (unsigned i = 0; fits && i < count; ++i) fits = entries[i].count <= ITEM_EQUIP_SPEC_VALUES;
    if (!fits) {
        LogMsg(LOG_ERROR, "%s: %u entries past the equipment block's room; dropped", __func__, count);
        return;
    }
    ItemCliEquipSpec* block = inv->equipSpec;
    *block = {};
    block->count = count;
    for (unsigned i = 0; i < count; ++i) {
        ItemCliEquipSpecRecord& record = block->entries[i];
        record.first = entries[i].first;
        record.second = entries[i].second;
        record.valueCount = entries[i].count;
        // The check above bounds the count to the room in values; the rest of the record stays
        // zero.
        memcpy(record.values, entries[i].values, entries[i].count * sizeof(uint32_t));
    }
    // Set before the message, so that a receiver can call ItemCliGetEquipSpec from within it and
    // get the block.
    inv->equipSpecReady = true;
    const ItemUiInventory msg = {inv->id};
    ItCliInvBroadcast(ITEM_UI_EQUIP_SPEC_READY, &msg);
}

// ---- The player's inventory

// Why it asks for the module's state: windows ask this before they read the inventory, and the game view can
// stand before the item module has any state (the shell's screens, their tests).
uint32_t ItemCliHasInventory() {
    return ItCliGetContext() && ItInvState()->player ? 1 : 0;
}

uint32_t ItemCliGetInventoryId() {
    return ItInvPlayer()->id;
}

uint32_t ItemCliGetGold() {
    return ItInvPlayer()->gold;
}

uint32_t ItemCliGetGoldStorage() {
    return ItInvPlayer()->goldStorage;
}

// Returns the counter kept by ItInvBagInsert and ItInvBagRemove; no bags are walked.
uint32_t ItemCliGetBagKind4Count() {
    return ItInvPlayer()->storageBagCount;
}

uint32_t ItemCliGetCurrentSet() {
    return ItInvPlayer()->currentSet;
}

uint32_t ItemCliBagGetId(int32_t bagSlot) {
    // Bag slot -1 is answered with 0 here; the other accessors by bag slot assert on it.
    if (bagSlot == -1) return 0;
    const ItCliBag* bag = ItInvPlayerBag(bagSlot);
    return bag ? bag->bagId : 0;
}

uint32_t ItemCliBagGetItemCount(int32_t bagSlot) {
    const ItCliBag* bag = ItInvPlayerBag(bagSlot);
    return bag ? bag->itemCount : 0;
}

uint32_t ItemCliBagGetItemId(int32_t bagSlot) {
    const ItCliBag* bag = ItInvPlayerBag(bagSlot);
    return bag ? ItInvItemId(bag->bagItem) : 0;
}

uint32_t ItemCliBagGetSlotCount(int32_t bagSlot) {
    const ItCliBag* bag = ItInvPlayerBag(bagSlot);
    return bag ? bag->slots.Count() : 0;
}

// One entry per slot with 0 for an empty one, so the index in items is the slot. When there is no
// bag, items is left as the caller passed it.
void ItemCliBagGetItems(int32_t bagSlot, TArray<uint32_t>* items) {
    const ItCliBag* bag = ItInvPlayerBag(bagSlot);
    if (!bag) return;
    items->SetCount(bag->slots.Count());
    for (uint32_t slot = 0; slot < bag->slots.Count(); ++slot) (*items)[slot] = ItInvItemId(bag->slots[slot]);
}

uint32_t ItemCliGetEquipSet(uint32_t set, uint32_t pair[2]) {
    const ItCliInventory* inv = ItInvPlayer();
    ASSERT(set < ITEM_PLAYER_EQUIP_SETS);
    const ItCliItem* first = inv->sets[set][0];
    pair[0] = ItInvItemId(first);
    // With a two-handed item first, the second is reported as 0 even if the set holds one.
    pair[1] = first && (first->data.flags & ITEM_FLAG_TWO_HANDED) ? 0 : ItInvItemId(inv->sets[set][1]);
    return pair[0];
}

// Walks the matching items one call at a time: prevItemId 0 starts, and the id returned is passed
// back until 0 comes. The previous item must still lie in the player's inventory, or this asserts.
uint32_t ItemCliFindNextInBags(uint32_t key, uint32_t prevItemId) {
    const ItCliInventory* inv = ItInvPlayer();
    if (!prevItemId) return ItInvFindInBags(inv, key, 0, 0);
    const ItCliItem* prev = ItInvItemGet(prevItemId);
    const ItCliBag* bag = prev->bag;
    if (!bag || bag->inventory != inv) ASSERT_TEXT("prevItem->GetInventory() == this");
    if (bag->kind != ITEM_BAG_KIND_BASIC) return 0;
    // Goes on with the slot after prev. From slot 19 of a 20-slot bag it starts at 20, finds that
    // bag exhausted and moves on to the next.
    return ItInvFindInBags(inv, key, bag->bagSlot, prev->slot + 1u);
}

// ---- By inventory id

uint32_t ItemCliGetEquipped(uint32_t inventoryId, uint32_t slot, uint32_t* active) {
    const ItCliInventory* inv = ItCliInvFind(ItInvState(), inventoryId);
    if (!inv) ASSERT_TEXT("inventory");
    ASSERT(slot < ITEM_EQUIP_SLOTS);
    const ItCliItem* item = ItCliBagItemAt(inv->bagEquip, slot);
    if (active) *active = item ? ItCliInvEquipActive(inv, slot, item) : 0;
    return ItInvItemId(item);
}

// ids needs room for max entries. The basic bags are listed first and the equipment bag last, so a
// small max cuts off the equipment; storage is not listed.
void ItemCliGetCarriedItems(uint32_t inventoryId, uint32_t max, uint32_t* ids, uint32_t* count) {
    const ItCliInventory* inv = ItCliInvFind(ItInvState(), inventoryId);
    if (!inv) ASSERT_TEXT("inventory");
    *count = 0;
    for (uint32_t bagSlot = ITEM_BAG_SLOT_BASIC_FIRST; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST; ++bagSlot)
        ItInvListBag(inv->bags[bagSlot], max, ids, count);
    ItInvListBag(inv->bagEquip, max, ids, count);
}

uint32_t ItemCliGetEquipSpec(uint32_t inventoryId, ItemCliEquipSpec* dest) {
    const ItCliInventory* inv = ItCliInvFind(ItInvState(), inventoryId);
    if (!inv) ASSERT_TEXT("inventory");
    // A block that was requested but not answered counts as absent, and dest is zeroed so the
    // caller never reads an older answer.
    if (!inv->equipSpec || !inv->equipSpecReady) {
        *dest = {};
        return 0;
    }
    *dest = *inv->equipSpec;
    return 1;
}

// An unknown inventory gives 0 here, where ItemCliGetEquipSpec asserts, so this can be polled at
// any time.
uint32_t ItemCliIsEquipSpecReady(uint32_t inventoryId) {
    const ItCliInventory* inv = ItCliInvFind(ItInvState(), inventoryId);
    return inv && inv->equipSpec && inv->equipSpecReady ? 1 : 0;
}

// ---- By item id

uint32_t ItemCliGetItemInventoryId(uint32_t itemId) {
    const ItCliItem* item = ItCliItemFind(itemId);
    // An item that opens a bag may lie in none; the bag it opens then tells the inventory.
    const ItCliBag* bag = item ? (item->bag ? item->bag : item->ownBag) : nullptr;
    return bag && bag->inventory ? bag->inventory->id : 0;
}

// ITEM_BAG_SLOTS means the item lies in no bag. The equipment bag is created with the same value,
// so ItemCliGetEquipSlot is what tells the two apart.
uint32_t ItemCliGetBagSlot(uint32_t itemId) {
    const ItCliItem* item = ItInvItemGet(itemId);
    return item->bag ? item->bag->bagSlot : ITEM_BAG_SLOTS;
}

// ITEM_EQUIP_SLOTS, one past the last slot, means the item is not in an equipment bag.
uint32_t ItemCliGetEquipSlot(uint32_t itemId) {
    const ItCliItem* item = ItInvItemGet(itemId);
    return item->bag && item->bag->kind == ITEM_BAG_KIND_EQUIP ? item->slot : ITEM_EQUIP_SLOTS;
}

void ItemCliGetOwnBagSlot(uint32_t itemId, uint32_t* bagSlot, uint32_t* count) {
    const ItCliBag* own = ItInvItemGet(itemId)->ownBag;
    *bagSlot = own ? own->bagSlot : ITEM_BAG_SLOTS;
    *count = own ? own->itemCount : 0;
}

uint32_t ItemCliIsEquippable(uint32_t itemId) {
    const ItCliItem* item = ItInvItemGet(itemId);
    // The type is only read for an item held with details, which the caller has to ensure.
    if (!(item->internalFlags & ITEM_FLAG_INTERNAL_DETAIL)) ASSERT_TEXT("ptr->IsDetailHigh()");
    const bool inAux = item->bag && item->bag->bagSlot == ITEM_BAG_SLOT_AUX;
    // Needs a nonzero type with at least one equipment slot; an item lying in the
    // ITEM_BAG_SLOT_AUX bag is refused even then.
    return item->data.type && ItemCliTypeGetEquipSlotMask(item->data.type) && !inAux ? 1 : 0;
}
