// VnCalls.cpp: the vendor pages' real calls into the item module.
#include "Vq/Ui/Game/Vendor/VnLocal.h"

#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Item/Cli/ItemName.h"

namespace {

const VnCalls* s_vnTestCalls;

constexpr int32_t VN_INVENTORY_BAG_SLOTS = 5;

bool VnValid(uint32_t item) {
    return item && ItemCliValidate(item) != 0;
}
bool VnRealItemValid(uint32_t item) {
    return VnValid(item);
}
uint32_t VnRealItemType(uint32_t item) {
    return VnValid(item) ? ItemCliGetData(item)->type : 0;
}
uint32_t VnRealItemQuantity(uint32_t item) {
    return VnValid(item) ? ItemCliGetQuantity(item) : 0;
}
uint32_t VnRealItemElement(uint32_t item) {
    return item && ItemCliHasDetails(item) ? ItemCliGetProperty592(item) : 0;
}
bool VnRealItemInInventory(uint32_t item) {
    return VnValid(item) && ItemCliIsInInventory(item) != 0;
}
void VnRealInventoryItems(TArray<uint32_t>* items) {
    items->Clear();
    if (!ItemCliHasInventory()) return;
    TArray<uint32_t> bag;
    for (int32_t slot = 0; slot < VN_INVENTORY_BAG_SLOTS; ++slot) {
        bag.Clear();
        ItemCliBagGetItems(slot, &bag);
        for (unsigned i = 0; i < bag.Count(); ++i)
            if (bag[i]) items->Add(bag[i]);
    }
}

uint32_t VnRealItemEquipSetMask(uint32_t item) {
    return VnValid(item) ? ItemCliGetEquipSetMask(item) : 0;
}
uint32_t VnRealItemEquipSlot(uint32_t item) {
    return VnValid(item) ? ItemCliGetEquipSlot(item) : ITEM_EQUIP_SLOTS;
}
void VnRealItemText(uint32_t item, uint32_t textFlags, uint32_t count, const wchar** name, const wchar** description) {
    *name = *description = nullptr;
    if (item && ItemCliHasDetails(item)) ItemCliGetText(item, textFlags, count, 0, name, description);
}

} // namespace

VnCalls VnDefaultCalls() {
    return {VnRealItemValid,       VnRealItemType,        VnRealItemQuantity, VnRealItemElement, VnRealItemInInventory,
            VnRealInventoryItems,  VnRealItemEquipSetMask, VnRealItemEquipSlot, VnRealItemText};
}

void VnSetCallsForTest(const VnCalls* calls) {
    s_vnTestCalls = calls;
}

const VnCalls& VnCallsGet() {
    static const VnCalls s_real = VnDefaultCalls();
    return s_vnTestCalls ? *s_vnTestCalls : s_real;
}
