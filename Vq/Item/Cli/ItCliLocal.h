// ItCliLocal.h: the item module's state, ItCliContext, held in property-context slot 16: the item records by
// item id, the inventories and bags (ItCliInv.h), the item timers of timed assignments. Every operation of
// the module reaches it through ItCliGetContext; nothing in the module is global. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Types.h"
#include "Engine/Agent/Agent.h"
#include "Vq/Const/ConstChar.h" // CHAR_PROFESSIONS: the profession of an item that belongs to none
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Item/ItemTimer.h"

#include <cstdint>

// Item ids the server may name lie below this bound (the record table holds one pointer per id).
constexpr uint32_t ITEM_ID_LIMIT = 1048576;

// The module's own bits of an item (internalFlags).
constexpr uint32_t ITEM_FLAG_INTERNAL_ASSIGNED = 0x1;  // a timed assignment is in force
constexpr uint32_t ITEM_FLAG_INTERNAL_DETAIL = 0x2;    // the details (code, name code, quantity) came
constexpr uint32_t ITEM_FLAG_INTERNAL_INVENTORY = 0x4; // in a bag of an inventory

struct ItCliBag;      // ItCliInv.h
struct ItCliInvState; // ItCliInv.h: the inventories and bags
struct ItCliFileState; // ItCliFiles.h

// One item the server told of, by item id.
struct ItCliItem {
    uint32_t itemId;
    uint32_t agentId; // the item's agent while it lies in the world, else 0
    ItCliBag* ownBag; // the bag a bag item (type 3) opens; null while none
    ItCliBag* bag;    // the bag that holds the item; null when none
    uint32_t* code;   // the property code with its terminator, owned; null before the details
    uint32_t codeCount;
    wchar* customizer; // owned; null when none (message 314)
    ItemCliData data;  // file id (without bit 31), type, dye byte, dye colour, value, flags
    uint32_t kindKey;
    wchar* description; // owned texts; null until built
    wchar* nameCode;
    wchar* fullName;
    wchar* singleName;
    uint32_t internalFlags; // ITEM_FLAG_INTERNAL_*
    uint32_t price;
    uint16_t formula; // ITEM_FORMULAS (Vq/Const/ConstItem.h): none
    uint8_t formulaByte;
    uint16_t quantity;
    uint8_t equipSetMask; // bits 0 to 3: the weapon sets that hold the item
    uint8_t profession;
    uint8_t slot; // in its bag
};

// The module's state in slot 16.
struct ItCliContext {
    TArray<ItCliItem*> items;      // by item id; null where none; grows to the highest id seen
    THashTable<CItemTimer> timers; // by item id: the timers of timed assignments (ItCliAssign.cpp)
    ItCliInvState* invState;       // ItCliInvCreate
    uint32_t matchFlag;            // ItemCliSetMatchFlag
    CItemName names;               // the name builder (ItemName.h)
    ItCliFileState* files;         // file table, book pages, market lists (ItCliFiles.cpp)
};

// ---- Life and lookup (ItCliContext.cpp)

// The slot's creation and destruction (registered at start-up).
ItCliContext* ItCliCreate();
void ItCliDestroy(ItCliContext* context);

// The state of the current property context; null when it has none.
ItCliContext* ItCliGetContext();
// The item of an id; null for 0, an id from ITEM_ID_LIMIT on or one the state does not hold.
ItCliItem* ItCliItemFind(uint32_t itemId);
// The inventories and bags of the current state.
ItCliInvState* ItCliGetInvState();
// An item's general data or details were replaced, or its quantity, price or customizer changed: its view
// rebuilds, the interface hears of it (0x10000106) and the composites re-read it.
void ItCliItemChanged(const ItCliItem* item);

// ---- Item records (ItCliApi.cpp)

// A cleared record for itemId (below ITEM_ID_LIMIT, not held) in the table: formula ITEM_FORMULAS,
// quantity 0, profession CHAR_PROFESSIONS.
ItCliItem* ItCliItemCreate(uint32_t itemId);
// The item leaves its bags and weapon sets, loses its assignment and is freed.
void ItCliItemDestroy(ItCliItem* item);
// The full name, single name and description from the name code and the item's data.
void ItCliItemRebuildTexts(ItCliItem* item);
// Destroys every item of the state.
void ItCliItemsClear(ItCliContext* context);

// ---- Timed assignment (ItCliAssign.cpp)

// The item's timer; null when no assignment is in force.
CItemTimer* ItCliAssignFind(uint32_t itemId);
// Ends an assignment in force (nothing when none): the timer goes, the item's view loses its owner.
void ItCliAssignWithdraw(ItCliItem* item);

// ---- Items as agents (ItCliAgent.cpp)

// The class factory of VQ_AGENTDEF_ITEM: the creation value is the item id.
void ItCliItemFactory(uint32_t agent, uint32_t itemId, uint32_t serverData, FAgentNotify* func, void** object,
                      float* visibilityRadius, uint32_t* visibilityDefMask);

// ---- Texts

// An owned copy (null for null), allocated with the caller's file accounting.
wchar* ItCliTextDup(const wchar* text);
