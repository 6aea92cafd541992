// FuzzInvWorld.h: the scripted item world that the inventory fuzzers run the inventory window over: items
// whose types, flags, bag places and tool kinds the input sets, the bags' item lists, the item module's and
// item images' calls answered from them, and the window made when the frame context starts.
#pragma once

#include "Fuzz/FuzzFrameContext.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/Inventory/Inv.h"
#include "Vq/Ui/Game/Inventory/InvLocal.h"

#include <map>
#include <vector>

// Answers the inventory window's questions from two shared tables, items by id and item ids by
// bag, which the including fuzzer fills. FuzzInvCalls builds the table of answers and returns it
// without installing it, so that step is left to the caller. Its actions report success and change
// neither table, so the scripted world moves only when the fuzzer edits it. FuzzInvStartHandler
// makes the window and keeps its id in s_fuzzInvWindow. Neither table is cleared here, so entries
// outlast an input unless the caller drops them.
struct FuzzInvItem {
    uint32_t type, flags, ownBag, equipMask, equipSlot, toolKind;
};
inline std::map<uint32_t, FuzzInvItem> s_fuzzInvItems;
inline std::vector<uint32_t> s_fuzzInvBags[ITEM_BAG_SLOTS];
inline uint32_t s_fuzzInvWindow = 0;

// Null for an unknown id. The pointer goes into the map itself, so it survives later inserts but
// not the erasure of its item.
inline const FuzzInvItem* FuzzInvFind(uint32_t item) {
    auto it = s_fuzzInvItems.find(item);
    return it == s_fuzzInvItems.end() ? nullptr : &it->second;
}

inline InvCalls FuzzInvCalls() {
    // Starts from the defaults, so a call not replaced below keeps its default behaviour.
    InvCalls c = InvDefaultCalls();
    c.itemValid = [](uint32_t item) { return FuzzInvFind(item) != nullptr; };
    // One flags word feeds several answers: 0x00020105 gives 2 here from its high half, a quantity
    // of 5 from its low byte and 33 as property 603. An unknown item leaves out untouched.
    c.itemInfo = [](uint32_t item, InvItemInfo* out) {
        const FuzzInvItem* i = FuzzInvFind(item);
        if (i) *out = {i->type, i->flags, i->flags >> 16};
        return i != nullptr;
    };
    c.itemQuantity = [](uint32_t item) { return FuzzInvFind(item) ? (FuzzInvFind(item)->flags & 0xFF) : 0u; };
    c.itemEquippable = [](uint32_t item) { return FuzzInvFind(item) && FuzzInvFind(item)->equipMask; };
    c.itemEquipMask = [](uint32_t item) { return FuzzInvFind(item) ? FuzzInvFind(item)->equipMask : 0u; };
    c.itemEquipSlot = [](uint32_t item) { return FuzzInvFind(item) ? FuzzInvFind(item)->equipSlot : ITEM_EQUIP_SLOTS; };
    // An unknown item gets ITEM_BAG_SLOTS, one past the last bag index, yet its count still comes
    // from the id: item 7 gives 3.
    c.itemOwnBag = [](uint32_t item, uint32_t* bagSlot, uint32_t* count) {
        *bagSlot = FuzzInvFind(item) ? FuzzInvFind(item)->ownBag : ITEM_BAG_SLOTS;
        *count = item & 3;
    };
    c.itemEquipSetMask = [](uint32_t item) { return item & 1; };
    c.itemInventory = [](uint32_t item) { return item & 1; };
    c.itemProperty603 = [](uint32_t item) { return FuzzInvFind(item) ? FuzzInvFind(item)->flags % 50 : 0u; };
    c.itemToolKind = [](uint32_t item) { return FuzzInvFind(item) ? FuzzInvFind(item)->toolKind : 10u; };
    c.itemFormula = [](uint32_t item) { return item % 3 ? 7u : 1498u; };
    // Fits when the ids differ in parity: 4 fits 7 but not 6, and nothing fits itself.
    c.upgradeFits = [](uint32_t component, uint32_t target) { return ((component ^ target) & 1) != 0; };
    c.typeEquipSlot = [](uint32_t type) { return type % 10; };
    c.itemName = [](uint32_t, uint32_t) -> const wchar* { return nullptr; };
    // A bag exists only while it holds items: bag 2 then answers 902, otherwise 0.
    c.bagItemId = [](int32_t bag) {
        return bag >= 0 && bag < (int32_t)ITEM_BAG_SLOTS && !s_fuzzInvBags[bag].empty() ? 900u + (uint32_t)bag : 0u;
    };
    c.bagSlotCount = [](int32_t bag) {
        return bag >= 0 && bag < (int32_t)ITEM_BAG_SLOTS ? (uint32_t)s_fuzzInvBags[bag].size() : 0u;
    };
    // An empty or out-of-range bag returns before Clear, so out keeps what it held.
    c.bagItems = [](int32_t bag, TArray<uint32_t>* out) {
        if (bag < 0 || bag >= (int32_t)ITEM_BAG_SLOTS || s_fuzzInvBags[bag].empty()) return;
        out->Clear();
        for (uint32_t item : s_fuzzInvBags[bag]) out->Add(item);
    };
    c.controlledAgent = [] { return 1u; };
    c.playerInventory = [] { return 1u; };
    c.altSilhouettes = [] { return false; };
    c.agentName = [](uint32_t) -> const wchar* { return nullptr; };
    c.tradeOffered = [](TArray<uint32_t>*) {};
    c.inventoryAgent = [](uint32_t inventory) { return inventory; };
    c.osKeyName = [](uint32_t) -> const wchar* { return nullptr; };
    c.mobileHud = [] { return false; };
    c.prefValue = [](uint32_t) { return 0u; };
    c.setPrefValue = [](uint32_t, uint32_t) {};
    c.playSound = [](uint32_t) {};
    c.moveBagSlot = [](uint32_t, uint32_t) { return true; };
    c.equipBag = [](uint32_t, int32_t) { return true; };
    c.moveBag = [](uint32_t, uint32_t, uint32_t) { return true; };
    c.destroyItem = [](uint32_t) { return true; };
    c.useItem = [](uint32_t) { return true; };
    c.useOn = [](uint32_t, uint32_t) { return true; };
    c.salvage = [](uint32_t, uint32_t, uint32_t) { return true; };
    c.dyeItem = [](uint32_t, uint32_t) { return true; };
    c.takeFromBook = [](uint32_t, uint32_t, uint32_t, uint32_t) { return true; };
    c.unequip = [](uint32_t, uint32_t, uint32_t, uint32_t) { return true; };
    c.overlayTexture = [](uint32_t, uint32_t, uint32_t, uint32_t) -> HGrTexture { return nullptr; };
    return c;
}

// Needs the device that FuzzFrameOpen makes, and the frame system must be up before FrameCreate.
inline void FuzzInvStartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    s_fuzzInvWindow = FrameCreate(0, 0x300, 36, InventoryProc, 0, nullptr);
    FrameSetRect(s_fuzzInvWindow, {100, 100}, {400, 700});
}
