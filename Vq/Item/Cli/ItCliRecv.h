// ItCliRecv.h: the receivers the handlers of the item messages call, one per message that changes the item
// state (the messages that only relay to the interface are the handlers' own). Fields come as decoded; ids
// the state does not hold, occupied or wrong slots and the other server data the state cannot take are
// logged at Error and dropped, the state unchanged. The game thread, the item state's property context
// current (slot 16).
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// ---- Item records (ItCliApi.cpp, ItCliAssign.cpp)

// The general fields of 350, 351, 353 and 354.
struct ItemCliGeneral {
    uint32_t itemId;
    uint32_t fileId; // bit 31: request the file for the item
    uint32_t type;
    uint32_t dyeByte;
    uint32_t dyeColor;
    uint32_t formulaPlusOne; // 0: no formula
    uint32_t formulaByte;
    uint32_t flags;
    uint32_t value;
};
// The details of 352, 353 and 354; the code words as sent (the terminator is added).
struct ItemCliDetails {
    uint32_t itemId;
    uint32_t kindKey;
    uint32_t quantity;
    const wchar* nameCode;
    unsigned codeCount;
    const uint32_t* code;
};

void ItemCliOnAssign(uint32_t itemId, uint32_t owner, float seconds); // 309
void ItemCliOnQuantity(uint32_t itemId, uint32_t quantity);           // 313: the low 16 bits
void ItemCliOnCustomizer(uint32_t itemId, const wchar* name);         // 314: player-written
void ItemCliOnPrice(uint32_t itemId, uint32_t price);                 // 341, 342 (price 0)
void ItemCliOnPickUp(uint32_t itemId, uint32_t picker);               // 345
void ItemCliOnProfession(uint32_t itemId, uint32_t profession);       // 346
void ItemCliOnRemove(uint32_t a, uint32_t itemId);                    // 349
// 350 and 351 (replace: an existing record is destroyed first).
void ItemCliOnGeneral(const ItemCliGeneral& general, bool replace);
void ItemCliOnDetails(const ItemCliDetails& details); // 352
// 353 and 354: the general data, then the details.
void ItemCliOnGeneralDetails(const ItemCliGeneral& general, const ItemCliDetails& details, bool replace);

// ---- Inventories, bags and weapon sets (ItCliInv.cpp, ItCliBag.cpp)

// 348: one entry of an equipment block.
struct ItemCliEquipSpecEntry {
    uint32_t first, second;
    uint32_t count; // values used, at most 4
    uint32_t values[4];
};

void ItemCliOnPut(uint32_t inventory, uint32_t itemId, uint32_t bag, uint32_t slot); // 318
void ItemCliOnBagAdd(uint32_t inventory, uint32_t kind, uint32_t bagSlot, uint32_t bag, uint32_t slotCount,
                     uint32_t itemId);                               // 319
void ItemCliOnGold(uint32_t inventory, uint32_t amount);             // 320
void ItemCliOnGoldStorage(uint32_t inventory, uint32_t amount);      // 321
void ItemCliOnGoldTaken(uint32_t inventory, uint32_t amount);        // 335
void ItemCliOnGoldStorageTaken(uint32_t inventory, uint32_t amount); // 336
void ItemCliOnInventoryDestroy(uint32_t inventory);                  // 322, 325
void ItemCliOnCompact(uint32_t inventory, uint32_t bag);             // 323
void ItemCliOnInventoryCreate(uint32_t inventory, uint32_t other);   // 324
void ItemCliOnBagEquip(uint32_t inventory, uint32_t bagSlot, uint32_t bag, uint32_t slotCount,
                       uint32_t itemId);                                                           // 326
void ItemCliOnWeaponSet(uint32_t inventory, uint32_t set, uint32_t item1, uint32_t item2);         // 327
void ItemCliOnWeaponSetSelect(uint32_t inventory, uint32_t set);                                   // 328
void ItemCliOnResize(uint32_t inventory, uint32_t bag, uint32_t slotCount);                        // 329
void ItemCliOnMove(uint32_t inventory, uint32_t itemId, uint32_t bag, uint32_t slot);              // 331
void ItemCliOnSwapBagSlots(uint32_t inventory, uint32_t first, uint32_t second);                   // 332
void ItemCliOnTakeOut(uint32_t inventory, uint32_t itemId);                                        // 333
void ItemCliOnBagRemove(uint32_t inventory, uint32_t bag);                                         // 334
void ItemCliOnHeld(uint32_t inventory, uint32_t itemId);                                           // 337
void ItemCliOnSwapItems(uint32_t inventory, uint32_t item1, uint32_t item2);                       // 338
void ItemCliOnBagLeave(uint32_t inventory, uint32_t itemId, uint32_t bag, uint32_t slot);          // 339
void ItemCliOnEquipSpec(uint32_t inventory, unsigned count, const ItemCliEquipSpecEntry* entries); // 348
