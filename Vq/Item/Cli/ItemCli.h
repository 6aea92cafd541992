// ItemCli.h: the item client's calls the character module makes: whether an item is known, and its data.
// The game thread.
#pragma once

#include <cstdint>

// The part of an item record the other modules read, as the composite models copy it.
struct ItemCliData {
    uint32_t fileId;
    uint8_t type; // item type 0 to 45
    uint8_t dyeByte;
    uint16_t dyeColor;
    uint32_t value;
    uint32_t flags;
};
static_assert(sizeof(ItemCliData) == 16, "the composite models copy the 16 bytes");

constexpr uint32_t ITEM_FLAG_COMPOSITE = 0x4;
constexpr uint8_t ITEM_TYPE_BUNDLE = 6; // carried in the hands; item slot 0 of a character

// Nonzero when the item table holds itemId; never asserts.
uint32_t ItemCliValidate(uint32_t itemId);
// The item's data; the item must be known (ItemCliValidate), else it asserts.
const ItemCliData* ItemCliGetData(uint32_t itemId);
