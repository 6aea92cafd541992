// ItemCli.h: the item client's calls the other modules make: whether an item is known, its data, its
// accessors, the items lying in the world as agents, and the UI messages the item records send. The game
// thread, with the item state's property context current.
#pragma once

#include "Base/Rtl/Types.h"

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
constexpr uint32_t ITEM_FLAG_KIND_KEY_ALT = 0x40; // the kind key is the alternative reading
constexpr uint32_t ITEM_FLAG_MARKED = 0x80;       // never a single unmarked item
constexpr uint32_t ITEM_FLAG_ASSIGNABLE = 0x2000; // cleared when a pick-up withdraws an assignment
constexpr uint32_t ITEM_FLAG_PVP = 0x10000000;    // its PvP item index is property 630

constexpr uint8_t ITEM_TYPE_BAG = 3;
constexpr uint8_t ITEM_TYPE_BUNDLE = 6; // carried in the hands; item slot 0 of a character
constexpr uint8_t ITEM_TYPE_COMPONENT = 8;
constexpr uint8_t ITEM_TYPE_BOOK = 43;
constexpr unsigned ITEM_TYPES = 46; // types 0 to 45
constexpr unsigned ITEM_EQUIP_CLASS_OTHER = 2;

// ---- UI messages the item records send, each broadcast with a pointer to its record {item id} or {a}

enum : unsigned {
    ITEM_UI_REMOVE_OTHER = 0x100000F8, // {a}: 349 with a nonzero a other than the item
    ITEM_UI_REMOVED = 0x100000F9,      // {item}: 349 destroyed the item
    ITEM_UI_REMOVE_SAME = 0x100000FB,  // {a}: 349 with a equal to the item; nothing else happens
    ITEM_UI_CHANGED = 0x10000106,      // {item}: an existing item's data changed
    ITEM_UI_FILES_READY = 0x10000107,  // {item}: the files asked for the item arrived
};
struct ItemUiWord {
    uint32_t value;
};

// ---- Records

// Nonzero when the item table holds itemId; never asserts.
uint32_t ItemCliValidate(uint32_t itemId);
// Nonzero when the item table holds itemId with its details (what the calls marked D need); never asserts.
uint32_t ItemCliHasDetails(uint32_t itemId);

// Each accessor below asserts when the item table does not hold itemId (callers holding ids from elsewhere
// validate first); those marked D also assert when the item's details have not come.
const ItemCliData* ItemCliGetData(uint32_t itemId);
uint16_t ItemCliGetQuantity(uint32_t itemId);
uint16_t ItemCliGetFormula(uint32_t itemId);    // ITEM_FORMULAS: none
uint8_t ItemCliGetFormulaByte(uint32_t itemId); // 0 without a formula
uint8_t ItemCliGetEquipSetMask(uint32_t itemId);
uint8_t ItemCliGetSlot(uint32_t itemId);
uint8_t ItemCliGetProfession(uint32_t itemId); // D; 11: none
uint32_t ItemCliIsCustomized(uint32_t itemId); // D
uint32_t ItemCliIsInInventory(uint32_t itemId);
// 1 when the quantity is at most 1, no customizer is set and ITEM_FLAG_MARKED is clear.
uint32_t ItemCliIsSingleUnmarked(uint32_t itemId);
uint32_t ItemCliGetEquipSlotMask(uint32_t itemId); // D
// D. With ITEM_FLAG_PVP: property 630 when below ITEM_PVP_ITEM_COUNT and that PvP item is in use, else 0.
uint32_t ItemCliGetPvpItemIndex(uint32_t itemId);
// With details and the kind-key reading the call names (ITEM_FLAG_KIND_KEY_ALT clear / set): *out = the key,
// result 1; else *out = 0, result 0. Never asserts.
uint32_t ItemCliGetKindKey(uint32_t itemId, uint32_t* out);
uint32_t ItemCliGetKindKeyAlt(uint32_t itemId, uint32_t* out);
// D: the properties of the item's code, or their defaults (ItemCode.h).
uint32_t ItemCliGetProperty587(uint32_t itemId);
uint32_t ItemCliGetProperty592(uint32_t itemId);
uint32_t ItemCliGetProperty598(uint32_t itemId);
uint32_t ItemCliGetProperty603(uint32_t itemId); // components only; else the default
uint32_t ItemCliGetProperty606(uint32_t itemId);
uint32_t ItemCliGetProperty614(uint32_t itemId);
uint32_t ItemCliGetProperty648(uint32_t itemId);
// D: property 590: *out = the value or 0 (out not null); result the value or 14.
uint32_t ItemCliGetComponents(uint32_t itemId, uint32_t* out);
uint32_t ItemCliGetBook(uint32_t itemId); // D: property 647; ITEM_BOOKS: none

// ---- Item types (no item needed)

unsigned ItemCliTypeGetEquipSlot(uint32_t type);     // 9 (ITEM_EQUIP_SLOTS): none
uint32_t ItemCliTypeGetEquipSlotMask(uint32_t type); // 1 << slot; 0 for none
uint32_t ItemCliTypeGetNameText(uint32_t type);      // type below ITEM_TYPES
unsigned ItemCliTypeGetEquipClass(uint32_t type);    // 0 for slot 0, 1 for slot 1, else 2

// ---- Items as agents

// The item id of an item agent; the agent must exist with an item record (asserts otherwise).
uint32_t ItemCliGetAgentItem(uint32_t agentId);

// ---- Unlock texts (ItCliText.cpp)

// The texts of PvP unlock unlockIndex (below ITEM_PVP_UNLOCK_COUNT, asserts) built as an upgrade (type 8)
// named by the unlock record's name text, with the record's flags and the caller's wordCount code words
// (the account's data words for it, or the record's defaults). *name (the full name with text flag 2, else
// the single name) and *description are the builder's, valid until its next build; either may be null.
void ItemCliGetUnlockText(uint32_t unlockIndex, uint32_t textFlags, unsigned wordCount, const uint32_t* words,
                          const wchar** name, const wchar** description);

// ---- The module

// The game server's match setting came (message 427 of the mission module): a flag of the item state, kept
// for the state's life.
void ItemCliSetMatchFlag();
uint32_t ItemCliGetMatchFlag(); // 0/1; 0 with no item state

// Destroys every inventory, bag and item (assignments withdrawn first) and clears the file table and the
// market lists; the state stays, empty.
void ItemCliReset();
