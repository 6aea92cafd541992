// VnLocal.h: what the vendor pages ask of the item module, as one table that tests replace. Ids come from
// the server and broadcasts, so the calls answer "nothing" (0) for an item the item module does not hold
// instead of asserting. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

// The highest unit price: the largest single-precision number below 2^32, through which prices are rounded.
constexpr uint32_t VN_PRICE_MAX = 0xFFFFFF00u;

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
    // ---- Traders
    // A quote or price-check request (game message 76), at most 16 items a side: true when it went out;
    // false while the character module refuses it (no controlled character).
    bool (*requestQuote)(uint32_t kind, bool priceCheck, uint32_t value, unsigned giveCount, const uint32_t* given,
                         uint32_t gold, unsigned receiveCount, const uint32_t* received);
    void (*cancelQuote)(uint32_t kind);         // game message 75
    uint32_t (*itemComponents)(uint32_t item);  // property 590; 14 without it or without details
    uint32_t (*itemProfession)(uint32_t item);  // 11 (none) without details
    uint32_t (*itemProperty603)(uint32_t item); // 0 without details
    uint32_t (*primaryProfession)();            // the controlled character's; 0 without one
    // ---- Skill trainer
    uint32_t (*secondaryProfession)(); // the controlled character's; 0 without one
    uint32_t (*controlledAgent)();     // 0 without one
    uint32_t (*stat)(uint32_t stat);   // 0 for stat 15 and above, and before the character module has state
    uint32_t (*playerFlags)();         // the mission's local player's; 0 without one
    uint32_t (*missionFlags)();
    uint32_t (*missionType)();
    // The skill table's related skill (3436: none) and flags; false for an id outside the table.
    bool (*skillInfo)(uint32_t skill, uint32_t* related, uint32_t* flags);
    bool (*skillUnlocked)(uint32_t skill);
    // Game message 59 with the value: true when it went out; false without a living controlled character.
    bool (*learnSkill)(uint32_t value);
};
VnCalls VnDefaultCalls();
// Replaces the table; null restores the real calls.
void VnSetCallsForTest(const VnCalls* calls);
const VnCalls& VnCallsGet();
