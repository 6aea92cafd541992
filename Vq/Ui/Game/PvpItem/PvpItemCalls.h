// PvpItemCalls.h: what the PvP item creation window, its pages and its lists' rows ask of the modules
// around them (texts, sounds, the PvP equipment record, the create request, the character's flags and
// professions), one table tests replace. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Item/Cli/ItemCliInv.h"

#include <cstdint>

struct PvpItemCalls {
    // A row's title and body (coded strings; either may be null): an unlock's (AccountCliGetUnlockText), a
    // PvP item's (ItemCliGetPvpItemText) and an equipped item's (item texts with flags 256).
    void (*unlockText)(uint32_t unlock, const wchar** title, const wchar** body);
    void (*pvpItemText)(uint32_t pvpItem, const wchar** title, const wchar** body);
    void (*itemText)(uint32_t item, const wchar** title, const wchar** body);
    uint32_t (*chapterText3)(uint32_t chapter);                    // ConstChapterGetText3; 0 for none
    uint32_t (*upgradeSlotText)(uint32_t itemType, uint32_t mask); // the upgrade kind's text; 100298 none
    void (*playSound)(uint32_t fileId);

    uint32_t (*pvpCharacter)(); // the controlled player's flag 11
    uint32_t (*unlocksReady)(); // the account's unlock data is present
    void (*requestPvpEquipment)(uint32_t inventory);
    uint32_t (*pvpEquipmentReady)(uint32_t inventory);
    // The inventory's PvP equipment record; 0 (and out zeroed) while none came.
    uint32_t (*pvpEquipment)(uint32_t inventory, ItemCliEquipSpec* out);
    // Game message 134: the item, count upgrades, the dye, the equipment slot and the trailing value.
    void (*sendCreate)(uint32_t inventory, uint32_t pvpItem, unsigned upgradeCount, const uint32_t* upgrades,
                       uint32_t dye, uint32_t slot, uint32_t trailing);
    uint32_t (*heroProfession)(uint32_t agent);    // a hero of the party's profession; 11 when not a hero
    uint32_t (*primaryProfession)(uint32_t agent); // the controlled character's primary profession
    uint32_t (*itemType)(uint32_t item);           // an item's type; 0xFFFFFFFF for no item
    uint32_t (*typeEquipSlot)(uint32_t itemType);  // ItemCliTypeGetEquipSlot
};
PvpItemCalls PvpItemDefaultCalls();
// Replaces the table; null restores the real calls.
void PvpItemSetCallsForTest(const PvpItemCalls* calls);
const PvpItemCalls& PvpItemGetCalls();
