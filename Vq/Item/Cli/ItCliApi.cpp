// ItCliApi.cpp: the item records: their table, the receivers of the server's item data (general data,
// details, quantity, customizer, price, profession, removal), the item-changed notice and the accessors the
// other modules read, with the item type table they need.
#include "Vq/Item/Cli/ItCliLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItCliFiles.h"
#include "Vq/Item/Cli/ItCliInv.h"
#include "Vq/Item/Cli/ItCliModules.h"
#include "Vq/Item/Cli/ItCliRecv.h"
#include "Vq/Item/ItemCode.h"

#include <cstring>

namespace {

// Keeps the client's item records in a table indexed by item id and fills them from the server's
// messages. A general message creates or refills a record, details then give it its code, name
// code and texts, and later messages change single fields. Details, quantity, customizer and
// profession need a record that already exists, and accessors that read the code need the detail
// flag as well. A record owns its code, texts and customizer, which are freed on refill or
// destruction. ItCliItemChanged is the shared way to tell the agent view, the UI and the Cps
// module about a change.
constexpr uint32_t ITCLI_API_FILE_REQUEST = 0x80000000; // bit 31 of a general message's file id
// Quantities keep their low 16 bits: 0x10005 is stored as 5.
constexpr uint32_t ITCLI_API_QUANTITY_MASK = 0xFFFF;

// ---- The item type table: equipment slot (ITEM_EQUIP_SLOTS: none) and name text of types 0 to 45

struct ItCliApiType {
    uint8_t equipSlot;
    uint32_t nameText;
};
constexpr uint32_t ITCLI_API_NO_TEXT = CONST_NO_TEXT;
// The position in the table is the type number, so rows must not be moved or left out. Type 13 is
// {6, 37295}: slot 6, mask 0x40. A row missing at the end would still compile, as slot 0 rather
// than none.
constexpr ItCliApiType s_itCliApiTypes[ITEM_TYPES] = {
    {2, 37284},
    {0, ITCLI_API_NO_TEXT},
    {0, 37285},
    {9, ITCLI_API_NO_TEXT},
    {5, 37287},
    {0, 37288},
    {0, ITCLI_API_NO_TEXT},
    {2, 37289},
    {9, 37290},
    {9, 37291},
    {9, 37292},
    {9, 37293},
    {1, 37294},
    {6, 37295},
    {9, ITCLI_API_NO_TEXT},
    {0, 37297},
    {4, 37308},
    {9, 37309},
    {9, 37310},
    {3, 37311},
    {9, 37312},
    {9, 37313},
    {0, 37314},
    {9, ITCLI_API_NO_TEXT},
    {1, 37316},
    {2, ITCLI_API_NO_TEXT},
    {0, 37317},
    {0, 37318},
    {0, 37319},
    {9, 37320},
    {9, 37322},
    {9, 37379},
    {0, 37380},
    {9, ITCLI_API_NO_TEXT},
    {9, 37381},
    {0, 37382},
    {0, 37383},
    {9, 37395},
    {9, 37384},
    {9, 37403},
    {9, 37397},
    {9, 56061},
    {0, 57908},
    {9, 69414},
    {7, 89031},
    {8, 89032},
};
static_assert(ITEM_EQUIP_SLOTS == 9, "the table's 9 means no equipment slot");

// ---- Records

// The item of a known id; a missing one is the caller's mistake.
ItCliItem* ItCliApiGet(uint32_t itemId) {
    ItCliItem* item = ItCliItemFind(itemId);
    if (!item) ASSERT_TEXT("item");
    return item;
}
// The same, for the accessors that need the details.
const ItCliItem* ItCliApiGetDetailed(uint32_t itemId) {
    const ItCliItem* item = ItCliApiGet(itemId);
    // The flag guarantees that code is allocated and ends in a terminator, which the property
    // lookups below rely on.
    if (!(item->internalFlags & ITEM_FLAG_INTERNAL_DETAIL)) ASSERT_TEXT("ptr->IsDetailHigh()");
    return item;
}
uint32_t ItCliApiProperty(uint32_t itemId, uint32_t id, uint32_t defaultValue) {
    const ItCliItem* item = ItCliApiGetDetailed(itemId);
    return ItemCodeGetProperty(item->code, item->codeCount, id, defaultValue);
}
uint32_t ItCliApiPropertyFull(uint32_t itemId, uint32_t id, uint32_t defaultValue) {
    const ItCliItem* item = ItCliApiGetDetailed(itemId);
    return ItemCodeGetPropertyFull(item->code, item->codeCount, id, defaultValue);
}

void ItCliApiBroadcast(unsigned msgId, uint32_t value) {
    // The record lives on this stack frame, so a listener must copy the value if it wants it after
    // the broadcast.
    const ItemUiWord record = {value};
    FrameBroadcastMsg(msgId, (uintptr_t)&record, nullptr);
}

// The item a receiver names, or null with an Error line (the message is dropped).
ItCliItem* ItCliApiFindForMessage(const char* message, uint32_t itemId) {
    // Ids in messages come from the server, so an unknown one is logged and dropped here instead
    // of asserted as in ItCliApiGet.
    ItCliItem* item = ItCliItemFind(itemId);
    if (!item) LogMsg(LOG_ERROR, "%s: no item %u; dropped", message, itemId);
    return item;
}

void ItCliApiFreeTexts(ItCliItem* item) {
    // The pointers go to null because this runs again on the next refill or on destruction, where
    // a stale pointer would be freed twice.
    for (wchar** text : {&item->description, &item->fullName, &item->singleName}) {
        MemFree(*text);
        *text = nullptr;
    }
}
// The code, name code, texts and details flag go (a new general message or new details).
void ItCliApiFreeDetails(ItCliItem* item) {
    MemFree(item->code);
    item->code = nullptr;
    item->codeCount = 0;
    MemFree(item->nameCode);
    item->nameCode = nullptr;
    ItCliApiFreeTexts(item);
    // Without the flag the detailed accessors reject the item until new details arrive. Kind key,
    // quantity and customizer are not touched here.
    item->internalFlags &= ~ITEM_FLAG_INTERNAL_DETAIL;
}

// Whether a general message can be taken; an Error line when not (withDetails: 353 and 354, whose line
// names the item).
bool ItCliApiGeneralIsSound(const ItemCliGeneral& general, bool withDetails) {
    // The upper limit also bounds memory, since ItCliItemCreate grows the table up to the id.
    if (!general.itemId || general.itemId >= ITEM_ID_LIMIT) {
        LogMsg(LOG_ERROR, "Item message: item id %u outside 1 to %u; dropped", general.itemId,
               ITEM_ID_LIMIT - 1);
        return false;
    }
    // The request bit is masked off first, so 0x80000000 alone still counts as file id 0.
    if (!(general.fileId & ~ITCLI_API_FILE_REQUEST)) {
        // Why: a record never takes file id 0, and an existing record keeps its data rather than losing it.
        if (withDetails)
            LogMsg(LOG_ERROR, "FileId=0, item name=%d. type=%d", (int)general.itemId, (int)general.type);
        else
            LogMsg(LOG_ERROR, "FileId=0, type=%d", (int)general.type);
        return false;
    }
    if (general.formulaPlusOne > ITEM_FORMULAS + 1) { // formula ITEM_FORMULAS itself means none
        LogMsg(LOG_ERROR, "Item message: item %u has formula %u of %u; dropped", general.itemId,
               general.formulaPlusOne - 1, (unsigned)ITEM_FORMULAS);
        return false;
    }
    return true;
}

// Steps 1 to 5 of a general message; the item and whether it existed before.
ItCliItem* ItCliApiGeneralApply(const ItemCliGeneral& general, bool replace, bool* existed) {
    ItCliItem* item = ItCliItemFind(general.itemId);
    // With replace the old record goes completely and a new one is made, so existed comes out
    // false and the callers send no change notice.
    if (item && replace) {
        ItCliItemDestroy(item);
        // The item is already freed here, so the id is taken from the message.
        ItemCliMarketRemoveItem(general.itemId);
        item = nullptr;
    }
    *existed = item != nullptr;
    // A refill in place keeps the record's address, agent, price and inventory position; the
    // assignment, details and customizer of the old data go.
    if (item) {
        ItCliAssignWithdraw(item);
        ItCliApiFreeDetails(item);
        MemFree(item->customizer);
        item->customizer = nullptr;
    } else {
        item = ItCliItemCreate(general.itemId);
    }
    // The file id is stored without its request bit, which is read from the message again below.
    item->data = {general.fileId & ~ITCLI_API_FILE_REQUEST,
                  (uint8_t)general.type,
                  (uint8_t)general.dyeByte,
                  (uint16_t)general.dyeColor,
                  general.value,
                  general.flags};
    // Stands until details or a quantity message bring the real count.
    item->quantity = 1;
    // The message sends the formula plus one: 1 is stored as formula 0, while 0 is stored as
    // ITEM_FORMULAS, which means none.
    item->formula = general.formulaPlusOne ? (uint16_t)(general.formulaPlusOne - 1) : ITEM_FORMULAS;
    item->formulaByte = general.formulaPlusOne ? (uint8_t)general.formulaByte : 0;
    item->profession = CHAR_PROFESSIONS;
    // An item in the inventory keeps its bag, slot and equipment sets through a refill; for others
    // these fields are cleared.
    if (!(item->internalFlags & ITEM_FLAG_INTERNAL_INVENTORY)) {
        item->bag = nullptr;
        item->slot = 0;
        item->equipSetMask = 0;
    }
    // Bit 31 asks for the item's file at once, except for composite items.
    if ((general.fileId & ITCLI_API_FILE_REQUEST) && !(general.flags & ITEM_FLAG_COMPOSITE))
        ItemCliFileTableAdd(general.itemId, 1, &item->data.fileId);
    return item;
}

// The details of a known item: kind key, quantity, the code up to its first terminator with one terminator
// after it, the name code, the texts; a book's files asked for.
void ItCliApiDetailsApply(ItCliItem* item, const ItemCliDetails& details) {
    // The old details are freed first, so details may arrive repeatedly for one item without
    // leaking.
    ItCliApiFreeDetails(item);
    item->kindKey = details.kindKey;
    item->quantity = (uint16_t)(details.quantity & ITCLI_API_QUANTITY_MASK);
    const unsigned length = ItemCodeLength(details.code, details.codeCount);
    // Three words before the terminator give four allocated words and codeCount 4; an empty code
    // gives a lone terminator and codeCount 1, so code is never null once details are in.
    item->code = (uint32_t*)MEM_ALLOC((length + 1) * sizeof(uint32_t));
    // memcpy needs valid pointers even for zero bytes, so an empty code skips it.
    if (length) memcpy(item->code, details.code, length * sizeof(uint32_t));
    item->code[length] = ITEM_CODE_TERMINATOR;
    item->codeCount = length + 1;
    item->nameCode = ItCliTextDup(details.nameCode);
    // Set only once the code and name code are in place, because readers take the flag as leave to
    // use them.
    item->internalFlags |= ITEM_FLAG_INTERNAL_DETAIL;
    ItCliItemRebuildTexts(item);
    if (item->data.type != ITEM_TYPE_BOOK) return;
    // ITEM_BOOKS is passed as the default, so a code without the book property returns quietly,
    // while a larger number is logged.
    const uint32_t book = ItemCodeGetPropertyFull(item->code, item->codeCount, ITEM_PROP_BOOK, ITEM_BOOKS);
    if (book == ITEM_BOOKS) return;
    if (book > ITEM_BOOKS) {
        LogMsg(LOG_ERROR, "Item %u: book %u unknown; no files asked for", item->itemId, book);
        return;
    }
    const ConstItemBook* record = ConstItemGetBook(book);
    // One place for each page and one for the book's own file. The loop stops at ITEM_BOOK_PAGES
    // even if pageCount is larger, and zero ids are skipped: pages 5, 0, 7 and file 9 ask for 5,
    // 7, 9.
    uint32_t files[ITEM_BOOK_PAGES + 1];
    unsigned count = 0;
    for (unsigned page = 0; page < record->pageCount && page < ITEM_BOOK_PAGES; ++page)
        if (record->pages[page]) files[count++] = record->pages[page];
    if (record->fileId) files[count++] = record->fileId;
    if (count) ItemCliFileTableAdd(item->itemId, count, files);
}

} // namespace

// ---- The item table

ItCliItem* ItCliItemCreate(uint32_t itemId) {
    ItCliContext* context = ItCliGetContext();
    // The id must be in range and its place free; overwriting a held place would lose the old
    // record.
    ASSERT(itemId && itemId < ITEM_ID_LIMIT && !ItCliItemFind(itemId));
    TArray<ItCliItem*>& items = context->items;
    // The table grows just far enough: with 10 entries, id 14 makes it 15 and sets 10 to 14 to
    // null, since null marks an id without an item.
    if (itemId >= items.Count()) {
        const unsigned old = items.Count();
        items.SetCount(itemId + 1);
        for (unsigned id = old; id <= itemId; ++id) items[id] = nullptr;
    }
    ItCliItem* item = (ItCliItem*)MEM_ALLOC_ZERO(sizeof(ItCliItem));
    item->itemId = itemId;
    // Zero is a real formula, so the zeroed memory is not enough to say none.
    item->formula = ITEM_FORMULAS;
    item->profession = CHAR_PROFESSIONS;
    items[itemId] = item;
    return item;
}

void ItCliItemDestroy(ItCliItem* item) {
    ItCliContext* context = ItCliGetContext();
    ASSERT(context->items[item->itemId] == item);
    // Both calls are handed the item, so they run while it is still whole and in the table. The
    // agent is not removed here: ItCliAgentDestroyed copes with a missing item and still removes
    // the view.
    ItCliAssignWithdraw(item);
    ItCliInvItemLeaves(item);
    ItCliApiFreeDetails(item);
    MemFree(item->customizer);
    context->items[item->itemId] = nullptr;
    MemFree(item);
}

// The context must be the one ItCliGetContext returns, because ItCliItemDestroy clears the entries
// there. The entries go one by one so that each item also leaves its assignment and inventory
// place.
void ItCliItemsClear(ItCliContext* context) {
    for (unsigned id = 0; id < context->items.Count(); ++id)
        if (context->items[id]) ItCliItemDestroy(context->items[id]);
    context->items.Clear();
}

void ItCliItemChanged(const ItCliItem* item) {
    // Agent id 0 means the item has no agent, so there is no view to rebuild.
    if (item->agentId) AvItemRebuild(item->agentId);
    ItCliApiBroadcast(ITEM_UI_CHANGED, item->itemId);
    ItemCliModCpsOnItemDataChanged(item->itemId);
}

wchar* ItCliTextDup(const wchar* text) {
    // Null stays null; otherwise the caller owns the copy and releases it with MemFree.
    if (!text) return nullptr;
    return static_cast<wchar*>(MemDup(text, StrBytes(text), 0, __FILE__, __LINE__));
}

// ---- Receivers

void ItemCliOnGeneral(const ItemCliGeneral& general, bool replace) {
    if (!ItCliApiGeneralIsSound(general, false)) return;
    bool existed;
    ItCliItem* item = ItCliApiGeneralApply(general, replace, &existed);
    // A new or replaced item gets no notice. After this message the item has no details until they
    // are sent.
    if (existed) ItCliItemChanged(item);
}

void ItemCliOnDetails(const ItemCliDetails& details) {
    ItCliItem* item = ItCliApiFindForMessage("Item details", details.itemId);
    // Sends no change notice, unlike the combined message below.
    if (item) ItCliApiDetailsApply(item, details);
}

void ItemCliOnGeneralDetails(const ItemCliGeneral& general, const ItemCliDetails& details, bool replace) {
    // Only the general part's id is range-checked and looked up, so the details must name the same
    // item.
    ASSERT(general.itemId == details.itemId);
    if (!ItCliApiGeneralIsSound(general, true)) return;
    bool existed;
    ItCliItem* item = ItCliApiGeneralApply(general, replace, &existed);
    // Details go in before the notice, so listeners see the finished record rather than one
    // without code.
    ItCliApiDetailsApply(item, details);
    if (existed) ItCliItemChanged(item);
}

void ItemCliOnQuantity(uint32_t itemId, uint32_t quantity) {
    ItCliItem* item = ItCliApiFindForMessage("Item quantity", itemId);
    if (!item) return;
    item->quantity = (uint16_t)(quantity & ITCLI_API_QUANTITY_MASK);
    ItCliItemRebuildTexts(item);
    ItCliItemChanged(item);
}

void ItemCliOnCustomizer(uint32_t itemId, const wchar* name) {
    ItCliItem* item = ItCliApiFindForMessage("Item customizer", itemId);
    if (!item) return;
    // An empty name is stored as null, which ItemCliIsCustomized reports as not customized. The
    // copy is made before the old name is freed, so a name pointing into the old text still works.
    wchar* copy = name && *name ? ItCliTextDup(name) : nullptr;
    MemFree(item->customizer);
    item->customizer = copy;
    ItCliItemChanged(item);
}

void ItemCliOnPrice(uint32_t itemId, uint32_t price) {
    ItCliItem* item = ItCliItemFind(itemId);
    if (!item) {
        // Clearing the price (342) of an item the state does not hold is nothing to the server's data.
        if (price) LogMsg(LOG_ERROR, "Item price: no item %u; dropped", itemId);
        return;
    }
    item->price = price;
    // The price is kept even without details; the texts are then built when ItCliApiDetailsApply
    // runs.
    if (item->internalFlags & ITEM_FLAG_INTERNAL_DETAIL) ItCliItemRebuildTexts(item);
    ItCliItemChanged(item);
}

void ItemCliOnProfession(uint32_t itemId, uint32_t profession) {
    ItCliItem* item = ItCliApiFindForMessage("Item profession", itemId);
    if (item) item->profession = (uint8_t)profession;
}

void ItemCliOnRemove(uint32_t a, uint32_t itemId) {
    // Equal non-zero ids only broadcast, and the record stays in the table. Otherwise itemId is
    // destroyed and a is only announced: a = 5 with itemId = 7 destroys 7, broadcasts REMOVED 7
    // and then REMOVE_OTHER 5.
    if (a && a == itemId) {
        ItCliApiBroadcast(ITEM_UI_REMOVE_SAME, a);
        return;
    }
    if (itemId) {
        ItCliItem* item = ItCliApiFindForMessage("Item removal", itemId);
        // An unknown itemId ends the whole message, so a is not announced either.
        if (!item) return;
        ItCliItemDestroy(item);
        // Sent after the destruction, so a listener that looks the id up finds no item.
        ItCliApiBroadcast(ITEM_UI_REMOVED, itemId);
    }
    if (a) ItCliApiBroadcast(ITEM_UI_REMOVE_OTHER, a);
}

// ---- Accessors

uint32_t ItemCliValidate(uint32_t itemId) {
    return ItCliItemFind(itemId) ? 1 : 0;
}

uint32_t ItemCliHasDetails(uint32_t itemId) {
    const ItCliItem* item = ItCliItemFind(itemId);
    return item && (item->internalFlags & ITEM_FLAG_INTERNAL_DETAIL) ? 1 : 0;
}

const ItemCliData* ItemCliGetData(uint32_t itemId) {
    // The pointer leads into the record itself and dies with it, on removal or on a general
    // message with replace.
    return &ItCliApiGet(itemId)->data;
}

uint16_t ItemCliGetQuantity(uint32_t itemId) {
    return ItCliApiGet(itemId)->quantity;
}

uint16_t ItemCliGetFormula(uint32_t itemId) {
    return ItCliApiGet(itemId)->formula;
}

uint8_t ItemCliGetFormulaByte(uint32_t itemId) {
    const ItCliItem* item = ItCliApiGet(itemId);
    return item->formula == ITEM_FORMULAS ? 0 : item->formulaByte;
}

uint8_t ItemCliGetEquipSetMask(uint32_t itemId) {
    return ItCliApiGet(itemId)->equipSetMask;
}

uint8_t ItemCliGetSlot(uint32_t itemId) {
    return ItCliApiGet(itemId)->slot;
}

uint8_t ItemCliGetProfession(uint32_t itemId) {
    return ItCliApiGetDetailed(itemId)->profession;
}

uint32_t ItemCliIsCustomized(uint32_t itemId) {
    return ItCliApiGetDetailed(itemId)->customizer ? 1 : 0;
}

uint32_t ItemCliIsInInventory(uint32_t itemId) {
    return ItCliApiGet(itemId)->internalFlags & ITEM_FLAG_INTERNAL_INVENTORY ? 1 : 0;
}

uint32_t ItemCliIsSingleUnmarked(uint32_t itemId) {
    const ItCliItem* item = ItCliApiGet(itemId);
    // A quantity of 0 also counts as single.
    return item->quantity <= 1 && !item->customizer && !(item->data.flags & ITEM_FLAG_MARKED) ? 1 : 0;
}

uint32_t ItemCliGetEquipSlotMask(uint32_t itemId) {
    return ItemCliTypeGetEquipSlotMask(ItCliApiGetDetailed(itemId)->data.type);
}

uint32_t ItemCliGetPvpItemIndex(uint32_t itemId) {
    const ItCliItem* item = ItCliApiGetDetailed(itemId);
    if (!(item->data.flags & ITEM_FLAG_PVP)) return 0;
    const uint32_t index = ItemCodeGetPropertyFull(item->code, item->codeCount, ITEM_PROP_PVP_INDEX,
                                                   ITEM_PROP_PVP_INDEX_DEFAULT);
    // The range check comes first because it guards the table lookup. Index 0 doubles as the
    // answer for none: no PvP flag, an index past the table, or an entry without an icon.
    return index < ITEM_PVP_ITEM_COUNT && ConstItemPvpGetItem(index)->iconFileId ? index : 0;
}

namespace {

uint32_t ItCliApiKindKey(uint32_t itemId, uint32_t* out, bool alternative) {
    const ItCliItem* item = ItCliItemFind(itemId);
    // The item's flag decides which of the two getters answers. With ITEM_FLAG_KIND_KEY_ALT set,
    // ItemCliGetKindKeyAlt gives the key and 1, and ItemCliGetKindKey writes 0 and returns 0.
    // Unknown items and items without details also give 0 instead of an assertion.
    const bool taken = item && (item->internalFlags & ITEM_FLAG_INTERNAL_DETAIL) &&
                       ((item->data.flags & ITEM_FLAG_KIND_KEY_ALT) != 0) == alternative;
    *out = taken ? item->kindKey : 0;
    return taken ? 1 : 0;
}

} // namespace

uint32_t ItemCliGetKindKey(uint32_t itemId, uint32_t* out) {
    return ItCliApiKindKey(itemId, out, false);
}

uint32_t ItemCliGetKindKeyAlt(uint32_t itemId, uint32_t* out) {
    return ItCliApiKindKey(itemId, out, true);
}

uint32_t ItemCliGetProperty587(uint32_t itemId) {
    return ItCliApiProperty(itemId, ITEM_PROP_587, ITEM_PROP_587_DEFAULT);
}
uint32_t ItemCliGetProperty592(uint32_t itemId) {
    return ItCliApiProperty(itemId, ITEM_PROP_592, ITEM_PROP_592_DEFAULT);
}
uint32_t ItemCliGetProperty598(uint32_t itemId) {
    return ItCliApiPropertyFull(itemId, ITEM_PROP_598, ITEM_PROP_598_DEFAULT);
}
uint32_t ItemCliGetProperty603(uint32_t itemId) {
    // Types other than components get the default without a look at their code, though they still
    // need details.
    if (ItCliApiGetDetailed(itemId)->data.type != ITEM_TYPE_COMPONENT) return ITEM_PROP_UPGRADE_TYPE_DEFAULT;
    return ItCliApiProperty(itemId, ITEM_PROP_UPGRADE_TYPE, ITEM_PROP_UPGRADE_TYPE_DEFAULT);
}
uint32_t ItemCliGetProperty606(uint32_t itemId) {
    return ItCliApiProperty(itemId, ITEM_PROP_606, ITEM_PROP_606_DEFAULT);
}
uint32_t ItemCliGetProperty614(uint32_t itemId) {
    return ItCliApiPropertyFull(itemId, ITEM_PROP_614, ITEM_PROP_614_DEFAULT);
}
uint32_t ItemCliGetProperty648(uint32_t itemId) {
    return ItCliApiPropertyFull(itemId, ITEM_PROP_648, ITEM_PROP_648_DEFAULT);
}

uint32_t ItemCliGetComponents(uint32_t itemId, uint32_t* out) {
    if (!out) ASSERT_TEXT("components");
    const ItCliItem* item = ItCliApiGetDetailed(itemId);
    uint32_t word;
    // When the property is missing, the out value and the return value have separate defaults;
    // when it is present, both are the word's value.
    if (!ItemCodeFind(item->code, item->codeCount, ITEM_PROP_COMPONENTS, &word)) {
        *out = ITEM_PROP_COMPONENTS_OUT_DEFAULT;
        return ITEM_PROP_COMPONENTS_DEFAULT;
    }
    *out = ItemCodeWordValueFull(word);
    return *out;
}

uint32_t ItemCliGetBook(uint32_t itemId) {
    return ItCliApiPropertyFull(itemId, ITEM_PROP_BOOK, ITEM_PROP_BOOK_DEFAULT);
}

// ---- Item types

unsigned ItemCliTypeGetEquipSlot(uint32_t type) {
    // A type past the table counts as having no equipment slot, so callers may pass unchecked
    // types.
    return type < ITEM_TYPES ? s_itCliApiTypes[type].equipSlot : ITEM_EQUIP_SLOTS;
}

uint32_t ItemCliTypeGetEquipSlotMask(uint32_t type) {
    const unsigned slot = ItemCliTypeGetEquipSlot(type);
    // The value for no slot must not be shifted, or it would come out as bit 9. Type 16 has slot 4
    // and gives 0x10; type 3 has none and gives 0.
    return slot < ITEM_EQUIP_SLOTS ? 1u << slot : 0;
}

uint32_t ItemCliTypeGetNameText(uint32_t type) {
    // Unlike the slot lookup this needs a valid type; the result may still be ITCLI_API_NO_TEXT.
    ASSERT(type < ITEM_TYPES);
    return s_itCliApiTypes[type].nameText;
}

unsigned ItemCliTypeGetEquipClass(uint32_t type) {
    const unsigned slot = ItemCliTypeGetEquipSlot(type);
    // Slots from ITEM_EQUIP_CLASS_OTHER upward share that one class.
    return slot < ITEM_EQUIP_CLASS_OTHER ? slot : ITEM_EQUIP_CLASS_OTHER;
}
