// GmDyeLocal.h: what the dye window asks of the modules around it (items, the controlled character, the
// colour table, the dye request, sounds), as one table that tests replace. Item ids come from drops and
// broadcasts: every call answers "nothing" (0, false) for an item the item module no longer holds. The game
// thread.
#pragma once

#include <cstdint>

struct GmDyeCalls {
    // ---- Items
    // The item's data type, flags and 16-bit dye word; false for an unknown item.
    bool (*itemInfo)(uint32_t item, uint32_t* type, uint32_t* flags, uint32_t* dyeWord);
    // Property 590 (the colour content) into *content (0 when absent); the call's answer (the value, or 14
    // when absent); 0 and *content 0 for an item unknown or without details.
    uint32_t (*itemComponents)(uint32_t item, uint32_t* content);
    uint32_t (*itemQuantity)(uint32_t item);     // 0 when unknown
    uint32_t (*typeEquipSlot)(uint32_t type);    // ITEM_EQUIP_SLOTS (9): none
    uint32_t (*itemInventoryAgent)(uint32_t item); // the agent whose inventory holds it; 0 when none
    // ---- The controlled character
    uint32_t (*controlledAgent)();
    uint32_t (*controlledAppearance)(); // the first word of its appearance summary
    uint32_t (*displayFlags)();         // CharCliGetEquipDisplayFlags
    uint32_t (*equipped)(uint32_t slot); // the item it wears in slot (below 9); 0 when none
    // ---- Colours (index below ITEM_COLORS)
    uint32_t (*colorRgb)(uint32_t color);      // the display colour 0x00RRGGBB (material 0)
    uint32_t (*colorNameText)(uint32_t color); // the colour's name text
    // ---- Requests
    bool (*applyDye)(uint32_t target, unsigned count, const uint32_t* dyes); // 106; true when sent
    void (*playSound)(uint32_t fileId);
};
GmDyeCalls GmDyeDefaultCalls();
// Replaces the table; null restores the real calls.
void GmDyeSetCallsForTest(const GmDyeCalls* calls);
const GmDyeCalls& GmDyeCallsGet();
