// VnElementCache.cpp: the element cache: per element a singly linked list of nodes sorted by quantity, the
// nodes in one array (node 0 the null node) and released nodes reused from a stack.
#include "Vq/Ui/Game/Vendor/VnElementCache.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"

namespace {

constexpr unsigned VN_CACHE_INITIAL_NODES = 29;

struct VnElementSlot {
    uint32_t total;
    uint32_t head; // 0: empty list
};

struct VnElementNode {
    uint32_t itemId;
    uint32_t quantity;
    uint32_t next; // 0: end of the list
};

struct VnElementTable {
    VnElementSlot m_elementCache[VN_ELEMENTS];
    TArray<VnElementNode> nodes;
    TArray<uint32_t> freeNodes;
};

VnElementTable* s_elementTable;

VnElementTable& VnCache() {
    ASSERT(s_elementTable);
    return *s_elementTable;
}

VnElementNode& VnNode(VnElementTable& table, uint32_t index) {
    ASSERT(index < table.nodes.Count());
    return table.nodes[index];
}

uint32_t VnNodeAlloc(VnElementTable& table) {
    if (table.freeNodes.Count()) {
        uint32_t index = *table.freeNodes.Top();
        table.freeNodes.Trim(table.freeNodes.Count() - 1);
        return index;
    }
    return table.nodes.Add(VnElementNode{0, 0, 0});
}

// Why: the element comes from the item's data, which the server sends; an element the cache has no slot for
// is left out rather than written past the slots.
bool VnElementOf(uint32_t itemId, uint32_t* element) {
    *element = VnCallsGet().itemElement(itemId);
    if (*element < VN_ELEMENTS) return true;
    LogMsg(LOG_ERROR, "VnElementCache: material %u names element %u (0 to %u known); not cached", itemId, *element,
           VN_ELEMENTS - 1);
    return false;
}

void VnInsert(VnElementTable& table, uint32_t element, uint32_t itemId, uint32_t index) {
    uint32_t quantity = VnCallsGet().itemQuantity(itemId);
    VnElementSlot& slot = table.m_elementCache[element];
    uint32_t prev = 0;
    uint32_t at = slot.head;
    while (at && VnNode(table, at).quantity <= quantity) {
        prev = at;
        at = VnNode(table, at).next;
    }
    VnNode(table, index) = {itemId, quantity, at};
    if (prev) VnNode(table, prev).next = index;
    else slot.head = index;
    slot.total += quantity;
}

// Unlinks the item's node from the element's list; its index, or 0 when the item is not in that list.
uint32_t VnUnlink(VnElementTable& table, uint32_t element, uint32_t itemId) {
    VnElementSlot& slot = table.m_elementCache[element];
    uint32_t prev = 0;
    for (uint32_t at = slot.head; at; prev = at, at = VnNode(table, at).next) {
        VnElementNode& node = VnNode(table, at);
        if (node.itemId != itemId) continue;
        if (prev) VnNode(table, prev).next = node.next;
        else slot.head = node.next;
        node.next = 0;
        slot.total -= node.quantity;
        return at;
    }
    return 0;
}

uint32_t VnAdd(VnElementTable& table, uint32_t itemId) {
    if (VnCallsGet().itemType(itemId) != VN_ELEMENT_ITEM_TYPE) return 0;
    uint32_t element;
    if (!VnElementOf(itemId, &element)) return 0;
    VnInsert(table, element, itemId, VnNodeAlloc(table));
    return 1;
}

} // namespace

void VnElementCacheCreate() {
    ASSERT(!s_elementTable);
    s_elementTable = new VnElementTable{};
    VnElementTable& table = *s_elementTable;
    table.nodes.SetAlloc(VN_CACHE_INITIAL_NODES);
    table.nodes.Add(VnElementNode{0, 0, 0});
    TArray<uint32_t> items;
    VnCallsGet().inventoryItems(&items);
    unsigned count = items.Count() < VN_ELEMENT_CACHE_ITEMS ? items.Count() : VN_ELEMENT_CACHE_ITEMS;
    for (unsigned i = 0; i < count; ++i) VnAdd(table, items[i]);
}

void VnElementCacheDestroy() {
    delete s_elementTable;
    s_elementTable = nullptr;
}

bool VnElementCacheExists() {
    return s_elementTable != nullptr;
}

uint32_t VnElementCacheGetTotal(uint32_t element) {
    ASSERT(element < VN_ELEMENTS);
    return VnCache().m_elementCache[element].total;
}

uint32_t VnElementCacheAddItem(uint32_t itemId) {
    return VnAdd(VnCache(), itemId);
}

uint32_t VnElementCacheRemoveItem(uint32_t itemId) {
    VnElementTable& table = VnCache();
    // Why: an item leaving the inventory may already have lost its data (element 0), so the other lists are
    // searched when its own does not hold it, rather than leaving a node behind.
    uint32_t element = VnCallsGet().itemElement(itemId);
    uint32_t index = element < VN_ELEMENTS ? VnUnlink(table, element, itemId) : 0;
    for (uint32_t e = 0; !index && e < VN_ELEMENTS; ++e)
        if (e != element) index = VnUnlink(table, e, itemId);
    if (!index) return 0;
    VnNode(table, index) = {0, 0, 0};
    table.freeNodes.Add(index);
    return 1;
}

uint32_t VnElementCacheUpdateItem(uint32_t itemId) {
    VnElementTable& table = VnCache();
    const VnCalls& calls = VnCallsGet();
    if (!calls.itemInInventory(itemId) || calls.itemType(itemId) != VN_ELEMENT_ITEM_TYPE) return 0;
    uint32_t element = calls.itemElement(itemId);
    if (element >= VN_ELEMENTS) return 0;
    uint32_t quantity = calls.itemQuantity(itemId);
    for (uint32_t at = table.m_elementCache[element].head; at; at = VnNode(table, at).next) {
        if (VnNode(table, at).itemId != itemId) continue;
        if (VnNode(table, at).quantity == quantity) return 0;
        VnUnlink(table, element, itemId);
        VnInsert(table, element, itemId, at);
        return 1;
    }
    return 0;
}

uint32_t VnElementCacheEnumItems(uint32_t element, uint32_t* cursor) {
    ASSERT(element < VN_ELEMENTS && cursor);
    VnElementTable& table = VnCache();
    if (*cursor == VN_ELEMENT_CURSOR_END) return 0;
    uint32_t at = *cursor ? *cursor : table.m_elementCache[element].head;
    if (!at) {
        *cursor = VN_ELEMENT_CURSOR_END;
        return 0;
    }
    const VnElementNode& node = VnNode(table, at);
    *cursor = node.next ? node.next : VN_ELEMENT_CURSOR_END;
    return node.itemId;
}
