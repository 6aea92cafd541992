// ItCliContext.cpp: the item state's life in property-context slot 16 (registered at start-up), the lookups
// every operation of the module starts from, and the module's reset.
#include "Vq/Item/Cli/ItCliLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Vq/Item/Cli/ItCliFiles.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Item/Cli/ItCliInv.h"

#include <new>

namespace {

// The timer table's first slot count; it grows with the assignments.
constexpr unsigned ITCLI_CONTEXT_TIMER_SLOTS = 8;

void* ItCliContextCreateSlot() {
    return ItCliCreate();
}
void ItCliContextDestroySlot(void* object) {
    ItCliDestroy(static_cast<ItCliContext*>(object));
}

// Inventories and bags first (their items are released without messages), then the items with their
// assignments, then the file table and the market lists.
void ItCliContextReset(ItCliContext* context) {
    ItCliInvReset(context->invState);
    ItCliItemsClear(context);
    ItCliFilesClearTable(context->files);
    ItCliFilesClearMarket(context->files);
}

// The agent view's entries: a held item's type and its properties. An item without its details answers its
// properties' defaults (0) instead of asserting: the ids come from the server.
uint32_t ItCliContextAvItemType(uint32_t itemId) {
    const ItCliItem* item = ItCliItemFind(itemId);
    return item ? item->data.type : 46;
}
uint32_t ItCliContextAvItemProperty(uint32_t itemId, unsigned prop) {
    const ItCliItem* item = ItCliItemFind(itemId);
    if (!item || !(item->internalFlags & ITEM_FLAG_INTERNAL_DETAIL)) return 0;
    if (prop == 587) return ItemCliGetProperty587(itemId);
    if (prop == 598) return ItemCliGetProperty598(itemId);
    return 0;
}

uint32_t ItCliContextAvItemData(uint32_t itemId, AvItemData* data) {
    const ItCliItem* item = ItCliItemFind(itemId);
    if (!item) return 0;
    *data = {item->data.fileId,   item->data.type,  item->data.dyeByte,
             item->data.dyeColor, item->data.value, item->data.flags};
    return 1;
}
// The item's coded name (the single item's for a quantity of one); the agent view's style words ask no more
// of it here.
const wchar* ItCliContextAvItemName(uint32_t itemId, uint32_t) {
    const ItCliItem* item = ItCliItemFind(itemId);
    if (!item) return nullptr;
    const wchar* name = item->quantity <= 1 && item->singleName ? item->singleName : item->fullName;
    return name ? name : item->nameCode;
}
const wchar* ItCliContextAvItemDescription(uint32_t itemId) {
    const ItCliItem* item = ItCliItemFind(itemId);
    return item ? item->description : nullptr;
}

} // namespace

// Why: nothing else in a program names this file when it uses only other parts of the module; the library's
// link options name this symbol, so the linker keeps the registration in every program that links it.
extern "C" const bool ItCliContextRegistered;
const bool ItCliContextRegistered = (PropRegisterCreate(PROP_SLOT_ITEM, ItCliContextCreateSlot),
                                     PropRegisterDestroy(PROP_SLOT_ITEM, ItCliContextDestroySlot), true);

// ---- Life

ItCliContext* ItCliCreate() {
    ItCliContext* context = new (MEM_ALLOC_ZERO(sizeof(ItCliContext))) ItCliContext();
    context->timers.Initialize(ITEM_TIMER_TABLE_LINK, ITCLI_CONTEXT_TIMER_SLOTS);
    context->invState = ItCliInvCreate();
    context->files = ItCliFilesCreate();
    AgentRegisterDef(VQ_AGENTDEF_ITEM, ItCliItemFactory);
    ItCliContextReset(context);
    g_avModuleHooks.itemGetType = ItCliContextAvItemType;
    g_avModuleHooks.itemGetProperty = ItCliContextAvItemProperty;
    g_avModuleHooks.itemGetData = ItCliContextAvItemData;
    g_avModuleHooks.itemGetName = ItCliContextAvItemName;
    g_avModuleHooks.itemGetDescription = ItCliContextAvItemDescription;
    return context;
}

void ItCliDestroy(ItCliContext* context) {
    if (!context) return;
    // Only entries that are still this module's go: a test's scripted module keeps its own.
    if (g_avModuleHooks.itemGetType == ItCliContextAvItemType) g_avModuleHooks.itemGetType = nullptr;
    if (g_avModuleHooks.itemGetProperty == ItCliContextAvItemProperty) g_avModuleHooks.itemGetProperty = nullptr;
    if (g_avModuleHooks.itemGetData == ItCliContextAvItemData) g_avModuleHooks.itemGetData = nullptr;
    if (g_avModuleHooks.itemGetName == ItCliContextAvItemName) g_avModuleHooks.itemGetName = nullptr;
    if (g_avModuleHooks.itemGetDescription == ItCliContextAvItemDescription)
        g_avModuleHooks.itemGetDescription = nullptr;
    ItCliContextReset(context);
    ItCliInvDestroy(context->invState);
    ItCliFilesDestroy(context->files);
    // Every assignment went with its item; a timer left would be the module's own fault.
    ASSERT(!context->timers.Head());
    // Why: the item agents go with the agent engine's slot, after this one; their records must find no state
    // rather than a freed one.
    if (PropGetSlot(PROP_SLOT_ITEM) == context) PropSetSlot(PROP_SLOT_ITEM, nullptr);
    context->~ItCliContext();
    MemFree(context);
}

void ItemCliReset() {
    ItCliContext* context = ItCliGetContext();
    ASSERT(context);
    ItCliContextReset(context);
}

void ItemCliSetMatchFlag() {
    ItCliContext* context = ItCliGetContext();
    ASSERT(context);
    context->matchFlag = 1;
}

uint32_t ItemCliGetMatchFlag() {
    const ItCliContext* context = ItCliGetContext();
    return context ? context->matchFlag : 0;
}

// ---- Lookup

ItCliContext* ItCliGetContext() {
    return static_cast<ItCliContext*>(PropGetSlot(PROP_SLOT_ITEM));
}

ItCliItem* ItCliItemFind(uint32_t itemId) {
    const ItCliContext* context = ItCliGetContext();
    if (!context || !itemId || itemId >= context->items.Count()) return nullptr;
    return context->items[itemId];
}

ItCliInvState* ItCliGetInvState() {
    ItCliContext* context = ItCliGetContext();
    ASSERT(context);
    return context->invState;
}
