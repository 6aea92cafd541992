// VnElementCache.h: the player's crafting materials (items of type 11) grouped by their element (item
// property 592, 0 to 40), each element's items kept sorted by quantity with the element's total. One cache
// per client, made by the crafting window while it is open. The game thread.
#pragma once

#include <cstdint>

constexpr uint32_t VN_ELEMENTS = 41;            // elements 0 to 40
constexpr uint32_t VN_ELEMENT_ITEM_TYPE = 11;   // crafting materials
constexpr uint32_t VN_ELEMENT_CACHE_ITEMS = 89; // items of the inventory walked at creation
constexpr uint32_t VN_ELEMENT_CURSOR_END = 0xFFFFFFFF;

// Creates the cache (a second one asserts) and fills it from the player's inventory bags.
void VnElementCacheCreate();
// Frees the cache; nothing happens when none exists.
void VnElementCacheDestroy();
bool VnElementCacheExists();
// The summed quantity of an element's items; element above 40 asserts.
uint32_t VnElementCacheGetTotal(uint32_t element);
// 1 when the item is a crafting material and was added, else 0. A material of element 41 or more is left
// out with an Error line.
uint32_t VnElementCacheAddItem(uint32_t itemId);
// 1 when the item was cached and is removed (its node is reused by a later add), else 0.
uint32_t VnElementCacheRemoveItem(uint32_t itemId);
// 1 when a cached material in an inventory changed its quantity and moved to its new place, else 0.
uint32_t VnElementCacheUpdateItem(uint32_t itemId);
// Walks an element's items by ascending quantity (equal quantities in arrival order): start with *cursor 0;
// each call gives an item id and advances the cursor, which is VN_ELEMENT_CURSOR_END after the last item;
// 0 ends the walk (empty list, or the cursor at its end).
uint32_t VnElementCacheEnumItems(uint32_t element, uint32_t* cursor);
