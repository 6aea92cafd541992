// VnLocal.h: what the vendor pages ask of the item module, as one table that tests replace. Ids come from
// the server and broadcasts, so the calls answer "nothing" (0) for an item the item module does not hold
// instead of asserting. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

struct VnCalls {
    bool (*itemValid)(uint32_t item);
    uint32_t (*itemType)(uint32_t item);        // the type byte; 0 when unknown
    uint32_t (*itemQuantity)(uint32_t item);    // 0 when unknown
    uint32_t (*itemElement)(uint32_t item);     // item property 592; 0 without details
    bool (*itemInInventory)(uint32_t item);     // false when unknown
    // The item ids the player carries (the basic bags, then the equipment), at most 89; empty without an
    // inventory.
    void (*inventoryItems)(TArray<uint32_t>* items);
    // ---- What an element shows of an item
    uint32_t (*itemEquipSetMask)(uint32_t item); // 0 when unknown
    uint32_t (*itemEquipSlot)(uint32_t item);    // 9 (no equipment slot) when unknown
    // The item's name and description for the text flags and count (either may come back null); both null
    // for an item without details.
    void (*itemText)(uint32_t item, uint32_t textFlags, uint32_t count, const wchar** name, const wchar** description);
    // ---- The player's inventory and preferences (0 / empty without an inventory)
    uint32_t (*inventoryId)();
    uint32_t (*equipped)(uint32_t equipSlot);          // 0 when empty
    uint32_t (*bagItemId)(int32_t bag);                // the bag item in bag slot 0..4; 0 when none
    void (*bagItems)(int32_t bag, TArray<uint32_t>* items); // by slot, 0 for an empty slot
    const wchar* (*itemName)(uint32_t item, uint32_t textFlags); // coded; null without details
    uint32_t (*prefFlag)(uint32_t pref);
    void (*setPrefFlag)(uint32_t pref, uint32_t value);
    // ---- Selling
    uint32_t (*itemValue)(uint32_t item);      // the value word of the item's data; 0 when unknown
    uint32_t (*itemFlags)(uint32_t item);      // the flags word of the item's data; 0 when unknown
    bool (*itemCustomized)(uint32_t item);     // false without details
    // A vendor request (game message 77): true when it went out; false while the character module refuses
    // it (no controlled character, or one in its blocked state).
    bool (*transact)(uint32_t kind, uint32_t goldGiven, unsigned giveCount, const uint32_t* given,
                     const uint8_t* givenQuantities, uint32_t goldReceived, unsigned receiveCount,
                     const uint32_t* received, const uint8_t* receivedQuantities);
    void (*playSound)(uint32_t fileId);
    uint32_t (*gold)(); // the player's carried gold; 0 without an inventory
};
VnCalls VnDefaultCalls();
// Replaces the table; null restores the real calls.
void VnSetCallsForTest(const VnCalls* calls);
const VnCalls& VnCallsGet();
