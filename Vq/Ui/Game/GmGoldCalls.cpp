// GmGoldCalls.cpp: the gold controls' and amount prompts' table of outside calls, bound to the item module.
#include "Vq/Ui/Game/GmGoldLocal.h"

#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Item/Cli/ItemName.h"

namespace {

// Supplies the gold counts, money text and item quantities through one replaceable table of
// function pointers, with the counts guarded so that a missing inventory, or an item id that fails
// validation, reads as 0.
uint32_t GoldCallsGold() {
    return ItemCliHasInventory() ? ItemCliGetGold() : 0;
}

uint32_t GoldCallsStorageGold() {
    return ItemCliHasInventory() ? ItemCliGetGoldStorage() : 0;
}

uint32_t GoldCallsQuantity(uint32_t itemId) {
    return ItemCliValidate(itemId) ? ItemCliGetQuantity(itemId) : 0;
}

GmGoldCalls s_goldCalls = GmGoldDefaultCalls();

} // namespace

GmGoldCalls GmGoldDefaultCalls() {
    GmGoldCalls calls = {};
    calls.gold = GoldCallsGold;
    calls.storageGold = GoldCallsStorageGold;
    calls.formatGold = ItemCliFormatGold;
    calls.quantity = GoldCallsQuantity;
    return calls;
}

// The table is copied, so the caller's struct need not outlive this call.
void GmGoldSetCallsForTest(const GmGoldCalls* calls) {
    s_goldCalls = calls ? *calls : GmGoldDefaultCalls();
}

const GmGoldCalls& GmGoldCallsGet() {
    return s_goldCalls;
}
