// InvLocal.h: what the inventory windows ask of the modules around them (items, bags, the player, trade,
// preferences, sounds), as one table that tests replace. Ids come from broadcasts and frames; the calls
// answer "nothing" (0, false, null) for an item the item module no longer holds instead of asserting. The
// game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// The part of an item the places read.
struct InvItemInfo {
    uint32_t type;
    uint32_t flags;
    uint32_t dye; // the dye word
};

struct InvCalls {
    // ---- Items
    bool (*itemValid)(uint32_t item);
    bool (*itemInfo)(uint32_t item, InvItemInfo* out); // false for an unknown item
    uint32_t (*itemQuantity)(uint32_t item);            // 0 when unknown
    bool (*itemEquippable)(uint32_t item);              // false without details
    uint32_t (*itemEquipMask)(uint32_t item);           // the equipment slots its type takes; 0 without details
    uint32_t (*itemEquipSlot)(uint32_t item);           // ITEM_EQUIP_SLOTS when not worn or unknown
    // A bag item in use: its bag slot and item count; else ITEM_BAG_SLOTS and 0.
    void (*itemOwnBag)(uint32_t item, uint32_t* bagSlot, uint32_t* count);
    uint32_t (*itemEquipSetMask)(uint32_t item);
    uint32_t (*itemInventory)(uint32_t item); // 0 when none
    uint32_t (*itemProperty603)(uint32_t item);
    uint32_t (*itemToolKind)(uint32_t item); // property 606; ITEM_TOOLS (10) without details
    uint32_t (*itemFormula)(uint32_t item);
    bool (*upgradeFits)(uint32_t component, uint32_t target);
    uint32_t (*typeEquipSlot)(uint32_t type); // ITEM_EQUIP_SLOTS: none
    const wchar* (*itemName)(uint32_t item, uint32_t textFlags); // coded; null when unknown
    // ---- Bags of the player's inventory (all 0 / unchanged without an inventory)
    uint32_t (*bagItemId)(int32_t bagSlot);
    uint32_t (*bagSlotCount)(int32_t bagSlot);
    void (*bagItems)(int32_t bagSlot, TArray<uint32_t>* items);
    // ---- Player and others
    uint32_t (*controlledAgent)();
    uint32_t (*playerInventory)();
    bool (*altSilhouettes)(); // appearance property 6 of the controlled player's summary
    const wchar* (*agentName)(uint32_t agent);
    void (*tradeOffered)(TArray<uint32_t>* items);
    uint32_t (*inventoryAgent)(uint32_t inventory);
    const wchar* (*osKeyName)(uint32_t osKey); // coded; null when none
    bool (*mobileHud)();
    uint32_t (*prefValue)(uint32_t pref);
    void (*setPrefValue)(uint32_t pref, uint32_t value);
    void (*playSound)(uint32_t fileId);
    // ---- Requests (true when the game message went out)
    bool (*moveBagSlot)(uint32_t fromBagSlot, uint32_t toBagSlot);             // 116
    bool (*equipBag)(uint32_t item, int32_t bagSlot);                          // 107; -1: first free slot
    bool (*moveBag)(uint32_t item, uint32_t bagSlot, uint32_t slot);           // 125
    bool (*destroyItem)(uint32_t item);                                        // 105
    bool (*useItem)(uint32_t item);                                            // 126
    bool (*useOn)(uint32_t tool, uint32_t target);                             // 108
    bool (*salvage)(uint32_t inventory, uint32_t tool, uint32_t target);       // 119
    bool (*dyeItem)(uint32_t target, uint32_t dye);                            // 106 with one dye
    bool (*takeFromBook)(uint32_t item, uint32_t page, uint32_t bagSlot, uint32_t slot); // 103
    bool (*unequip)(uint32_t agent, uint32_t equipSlot, uint32_t bagSlot, uint32_t slot); // 79 / 80
    bool (*acceptAuxBag)(); // 115 with the auxiliary bag (bag slot 6)
    // ---- Apply-mode cursor pictures: a texture of the art (flags), tinted by a dye word unless default;
    // null when none could be made. The caller closes it.
    HGrTexture (*overlayTexture)(uint32_t artId, uint32_t textureFlags, uint32_t dye, uint32_t itemFlags);
};
InvCalls InvDefaultCalls();
// Replaces the table; null restores the real calls.
void InvSetCallsForTest(const InvCalls* calls);
const InvCalls& InvCallsGet();
