// ItemCliStandIn.h: what the item client's stand-in answers until the item module is built: the items of
// g_itemCliStandIn, none by default. Tests fill it with items of their own and empty it again.
#pragma once

#include "Vq/Item/Cli/ItemCli.h"

struct ItemCliStandInItem {
    uint32_t itemId;
    ItemCliData data;
};
struct ItemCliStandIn {
    const ItemCliStandInItem* items; // count entries, not owned
    unsigned count;
};
extern ItemCliStandIn g_itemCliStandIn;
