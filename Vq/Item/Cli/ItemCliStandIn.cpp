// ItemCliStandIn.cpp: least body of the item client until it is built: it knows the items of
// g_itemCliStandIn and no other.
#include "Vq/Item/Cli/ItemCliStandIn.h"

#include "Base/Rtl/Assert.h"

ItemCliStandIn g_itemCliStandIn = {};

namespace {

const ItemCliStandInItem* ItemCliStandInFind(uint32_t itemId) {
    for (unsigned i = 0; i < g_itemCliStandIn.count; ++i)
        if (itemId && g_itemCliStandIn.items[i].itemId == itemId) return &g_itemCliStandIn.items[i];
    return nullptr;
}

} // namespace

uint32_t ItemCliValidate(uint32_t itemId) {
    return ItemCliStandInFind(itemId) ? 1 : 0;
}

const ItemCliData* ItemCliGetData(uint32_t itemId) {
    const ItemCliStandInItem* item = ItemCliStandInFind(itemId);
    if (!item) ASSERT_TEXT("ptr");
    return &item->data;
}
