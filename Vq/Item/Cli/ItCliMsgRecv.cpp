// ItCliMsgRecv.cpp: the handlers of the server's item messages: each reads its decoded record and calls the
// item state's receiver, the file table's, or the agent view's, or relays the values to the interface; and
// the receive table with its registration on the game channel.
#include "Vq/Item/Cli/ItCliMsg.h"

#include "Base/Rtl/Exe/FileIdCheck.h"
#include "Engine/Frame/Frame.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Item/Cli/ItCliFiles.h"
#include "Vq/Item/Cli/ItCliRecv.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Net/Cli/GcMsgRecord.h"

#include <cstring>

namespace {

// Takes incoming item messages from the channel's call to one onward call each, with no state kept
// between messages. ItemMsgRegister pairs every command list with its handler by position and
// hands the result to the channel. A handler that needs fields lays a CGcMsgFields over the
// message with that message's own command list and pulls the values in the order they were sent.
// Since each read moves the reader on, the order of the reads is part of the format. Buffers and
// records built on the way are locals, so what a receiver gets by pointer lasts only for the call.
constexpr unsigned ITEM_RECV_CODE_WORDS = 64;  // the room of the details' code repeat
constexpr uint32_t ITEM_RECV_KIND_RELAYED = 3; // the kind of 316 the interface hears of
// The loop in ItemRecvDetails writes as many words as the message repeats and has no bound of its
// own, so the room of the code buffer has to equal the repeat limit in the command list. Changing
// one without the other stops the build here.
static_assert(ITEM_SRV_DETAILS_CMDS[5] == ItemFieldRepeat(ITEM_RECV_CODE_WORDS), "code repeat");
// Same tie for ItemMsgRecvEquipSpec: its local entry array has ITEM_EQUIP_SPEC_ENTRIES places and
// is filled up to the message's repeat count.
static_assert(ITEM_SRV_EQUIP_SPEC_CMDS[2] == ItemFieldRepeat(ITEM_EQUIP_SPEC_ENTRIES),
              "equipment block repeat");
// ItemRecvValues copies the list of either message into the same fixed slots without checking the
// count, so both lists must be declared with exactly that many slots.
static_assert(ITEM_SRV_UI_VALUES_CMDS[3] == ItemFieldU32List(ITEM_UI_VALUE_SLOTS) &&
                  ITEM_SRV_UI_VALUES_B_CMDS[3] == ItemFieldU32List(ITEM_UI_VALUE_SLOTS),
              "value lists");

// The record travels as an integer holding its address. The handlers pass the address of a local,
// so it is good only until the handler returns; a null record goes out as a message without data.
void ItemRecvBroadcast(unsigned msgId, const void* record) {
    FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr);
}

// ---- Readers of the shared field groups

ItemCliGeneral ItemRecvGeneral(CGcMsgFields* f) {
    // Nine words in the order they are sent, with the item id first. The reader is left just past
    // them, which lets the details of a combined message be read next from the same reader.
    ItemCliGeneral general;
    general.itemId = f->Word();
    general.fileId = f->Word();
    general.type = f->Word();
    general.dyeByte = f->Word();
    general.dyeColor = f->Word();
    general.formulaPlusOne = f->Word();
    general.formulaByte = f->Word();
    general.flags = f->Word();
    general.value = f->Word();
    return general;
}

// The details after the item id: the code words go to code (room for ITEM_RECV_CODE_WORDS), the name code
// stays in the record.
ItemCliDetails ItemRecvDetails(CGcMsgFields* f, uint32_t itemId, uint32_t code[ITEM_RECV_CODE_WORDS]) {
    // The item id is a parameter because it comes from different places: the details message has
    // it as its own first field, while the combined messages have already read it as part of the
    // general fields.
    ItemCliDetails details;
    details.itemId = itemId;
    details.kindKey = f->Word();
    details.quantity = f->Word();
    details.nameCode = f->Text();
    // The repeat count comes before the repeated words and has to be read first. With a count of 0
    // the loop writes nothing and the buffer stays uninitialised, so code may be read only up to
    // codeCount.
    details.codeCount = f->Repeat();
    for (unsigned i = 0; i < details.codeCount; ++i) {
        // Selects the repetition that the following read takes its word from, so it must come
        // before that read on each pass.
        f->Repetition(i);
        code[i] = f->Word();
    }
    // Points at the caller's buffer and copies nothing. The returned details are valid only while
    // that buffer lives, which is why the callers declare it beside the call to the receiver.
    details.code = code;
    return details;
}

// {a, b, the value slots}: the list's values, zeros past its count.
ItemUiValues ItemRecvValues(CGcMsgFields* f) {
    // The zeroing is what gives the slots past the list's end a defined value, since the copy
    // below touches only the ones that were sent.
    ItemUiValues record = {};
    record.a = f->Word();
    record.b = f->Word();
    const uint32_t* values;
    const unsigned count = f->Words(&values);
    // Four bytes for each 32-bit value: a list of 3 copies 12 bytes into the first three slots and
    // leaves the others at zero.
    memcpy(record.values, values, 4 * count);
    return record;
}

// ---- Item records, assignments and the item view

int ItemMsgRecvAssign(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_ASSIGN_CMDS);
    const uint32_t item = f.Word();
    const uint32_t owner = f.Word();
    // Only the last field is read inside the call. C++ does not fix the order in which arguments
    // are evaluated, so two reads in one argument list could swap their fields; the earlier ones
    // therefore go to locals first. The other handlers follow the same pattern, and a new field
    // has to keep to it.
    ItemCliOnAssign(item, owner, f.Float());
    return 1;
}

int ItemMsgRecvQuantity(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_QUANTITY_CMDS);
    const uint32_t item = f.Word();
    ItemCliOnQuantity(item, f.Word());
    return 1;
}

int ItemMsgRecvCustomizer(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_CUSTOMIZER_CMDS);
    const uint32_t item = f.Word();
    // The text is handed over as the reader returns it, with no copy made here.
    ItemCliOnCustomizer(item, f.Text());
    return 1;
}

int ItemMsgRecvPrice(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_PRICE_CMDS);
    const uint32_t item = f.Word();
    ItemCliOnPrice(item, f.Word());
    return 1;
}

int ItemMsgRecvPriceClear(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_PRICE_CLEAR_CMDS);
    // Clearing a price is the same as setting it to 0, so this shares the receiver of the price
    // message and needs only the item.
    ItemCliOnPrice(f.Word(), 0);
    return 1;
}

int ItemMsgRecvPickUp(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_PICK_UP_CMDS);
    const uint32_t item = f.Word();
    ItemCliOnPickUp(item, f.Word());
    return 1;
}

int ItemMsgRecvProfession(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_PROFESSION_CMDS);
    const uint32_t item = f.Word();
    ItemCliOnProfession(item, f.Word());
    return 1;
}

int ItemMsgRecvRemove(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_REMOVE_CMDS);
    const uint32_t a = f.Word();
    ItemCliOnRemove(a, f.Word());
    return 1;
}

int ItemMsgRecvGeneral(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_GENERAL_CMDS);
    // The flag is the only difference from the replace message: both read the same field group and
    // end in the same receiver, here with replace off.
    ItemCliOnGeneral(ItemRecvGeneral(&f), false);
    return 1;
}

int ItemMsgRecvGeneralReplace(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_GENERAL_REPLACE_CMDS);
    ItemCliOnGeneral(ItemRecvGeneral(&f), true);
    return 1;
}

int ItemMsgRecvDetails(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_DETAILS_CMDS);
    const uint32_t item = f.Word();
    // Left uninitialised on purpose of the count: the receiver may look only at the first
    // codeCount words. It has to outlive the call below, because the details point into it.
    uint32_t code[ITEM_RECV_CODE_WORDS];
    ItemCliOnDetails(ItemRecvDetails(&f, item, code));
    return 1;
}

// 353 and 354: the general fields, then the details of the same item.
void ItemRecvGeneralDetails(CGcMsgFields* f, bool replace) {
    // The general fields must be read in a statement of their own before the details. They come
    // first in the message, and their item id is what the details are labelled with.
    const ItemCliGeneral general = ItemRecvGeneral(f);
    uint32_t code[ITEM_RECV_CODE_WORDS];
    ItemCliOnGeneralDetails(general, ItemRecvDetails(f, general.itemId, code), replace);
}

int ItemMsgRecvGeneralDetails(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_GENERAL_DETAILS_CMDS);
    ItemRecvGeneralDetails(&f, false);
    return 1;
}

int ItemMsgRecvGeneralDetailsReplace(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_GENERAL_DETAILS_REPLACE_CMDS);
    ItemRecvGeneralDetails(&f, true);
    return 1;
}

int ItemMsgRecvDrop(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_DROP_CMDS);
    const uint32_t itemAgent = f.Word();
    // Goes to the agent view and not to the item state, with the item's agent as the first value.
    AvItemDrop(itemAgent, f.Word());
    return 1;
}

// ---- Files, book pages and market lists

int ItemMsgRecvBookPage(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_BOOK_PAGE_CMDS);
    const uint32_t book = f.Word();
    const uint32_t page = f.Word();
    const wchar* texts[ITEM_BOOK_PAGE_TEXTS];
    // The loop variable is a reference to the pointer, so each pass fills a place of the array.
    // The number of texts is fixed by the array's size and none is skipped, so the command list
    // has to carry that many.
    for (const wchar*& text : texts) text = f.Text();
    ItemCliBookPageSet(book, page, texts);
    return 1;
}

int ItemMsgRecvFile(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_FILE_CMDS);
    const uint32_t item = f.Word();
    const uint32_t file = f.Word();
    // Why: the id is asked of the file server and later names the item's model in the archive.
    if (!FileIdCheck(__func__, file)) return 1;
    // The table takes a count and a list of files; a single file is passed as a list of one, using
    // the address of the local. A file id that fails the check above never gets here, and the
    // message is then dropped with the same result of 1.
    ItemCliFileTableAdd(item, 1, &file);
    return 1;
}

int ItemMsgRecvMarketAppend(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_MARKET_APPEND_CMDS);
    const uint32_t a = f.Word();
    const uint32_t b = f.Word();
    const uint32_t c = f.Word();
    ItemCliMarketAppend(a, b, c, f.Word());
    return 1;
}

int ItemMsgRecvMarketCommit(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_MARKET_COMMIT_CMDS);
    const uint32_t list = f.Word();
    ItemCliMarketCommit(list, f.Word());
    return 1;
}

// ---- Inventories, bags and weapon sets

int ItemMsgRecvPut(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_PUT_CMDS);
    const uint32_t inventory = f.Word();
    const uint32_t item = f.Word();
    const uint32_t bag = f.Word();
    ItemCliOnPut(inventory, item, bag, f.Word());
    return 1;
}

int ItemMsgRecvBagAdd(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_BAG_ADD_CMDS);
    const uint32_t inventory = f.Word();
    const uint32_t kind = f.Word();
    const uint32_t bagSlot = f.Word();
    const uint32_t bag = f.Word();
    const uint32_t slotCount = f.Word();
    // Six fields, the kind among them; the bag equip message further down has the same layout
    // without the kind and goes to its own receiver.
    ItemCliOnBagAdd(inventory, kind, bagSlot, bag, slotCount, f.Word());
    return 1;
}

int ItemMsgRecvGold(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_GOLD_CMDS);
    const uint32_t inventory = f.Word();
    ItemCliOnGold(inventory, f.Word());
    return 1;
}

int ItemMsgRecvGoldStorage(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_GOLD_STORAGE_CMDS);
    const uint32_t inventory = f.Word();
    ItemCliOnGoldStorage(inventory, f.Word());
    return 1;
}

int ItemMsgRecvInventoryDestroy(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_INVENTORY_DESTROY_CMDS);
    ItemCliOnInventoryDestroy(f.Word());
    return 1;
}

int ItemMsgRecvCompact(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_COMPACT_CMDS);
    const uint32_t inventory = f.Word();
    ItemCliOnCompact(inventory, f.Word());
    return 1;
}

int ItemMsgRecvInventoryCreate(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_INVENTORY_CREATE_CMDS);
    const uint32_t inventory = f.Word();
    ItemCliOnInventoryCreate(inventory, f.Word());
    return 1;
}

int ItemMsgRecvInventoryRemove(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_INVENTORY_REMOVE_CMDS);
    // Shares its receiver with the inventory destroy message, so a change to
    // ItemCliOnInventoryDestroy affects both.
    ItemCliOnInventoryDestroy(f.Word());
    return 1;
}

int ItemMsgRecvBagEquip(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_BAG_EQUIP_CMDS);
    const uint32_t inventory = f.Word();
    const uint32_t bagSlot = f.Word();
    const uint32_t bag = f.Word();
    const uint32_t slotCount = f.Word();
    ItemCliOnBagEquip(inventory, bagSlot, bag, slotCount, f.Word());
    return 1;
}

int ItemMsgRecvWeaponSet(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_WEAPON_SET_CMDS);
    const uint32_t inventory = f.Word();
    const uint32_t set = f.Word();
    const uint32_t item1 = f.Word();
    ItemCliOnWeaponSet(inventory, set, item1, f.Word());
    return 1;
}

int ItemMsgRecvWeaponSetSelect(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_WEAPON_SET_SELECT_CMDS);
    const uint32_t inventory = f.Word();
    ItemCliOnWeaponSetSelect(inventory, f.Word());
    return 1;
}

int ItemMsgRecvResize(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_RESIZE_CMDS);
    const uint32_t inventory = f.Word();
    const uint32_t bag = f.Word();
    ItemCliOnResize(inventory, bag, f.Word());
    return 1;
}

int ItemMsgRecvMove(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_MOVE_CMDS);
    const uint32_t inventory = f.Word();
    const uint32_t item = f.Word();
    const uint32_t bag = f.Word();
    ItemCliOnMove(inventory, item, bag, f.Word());
    return 1;
}

int ItemMsgRecvSwapBagSlots(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_SWAP_BAG_SLOTS_CMDS);
    const uint32_t inventory = f.Word();
    const uint32_t first = f.Word();
    ItemCliOnSwapBagSlots(inventory, first, f.Word());
    return 1;
}

int ItemMsgRecvTakeOut(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_TAKE_OUT_CMDS);
    const uint32_t inventory = f.Word();
    ItemCliOnTakeOut(inventory, f.Word());
    return 1;
}

int ItemMsgRecvBagRemove(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_BAG_REMOVE_CMDS);
    const uint32_t inventory = f.Word();
    ItemCliOnBagRemove(inventory, f.Word());
    return 1;
}

int ItemMsgRecvGoldTaken(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_GOLD_TAKEN_CMDS);
    const uint32_t inventory = f.Word();
    ItemCliOnGoldTaken(inventory, f.Word());
    return 1;
}

int ItemMsgRecvGoldStorageTaken(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_GOLD_STORAGE_TAKEN_CMDS);
    const uint32_t inventory = f.Word();
    ItemCliOnGoldStorageTaken(inventory, f.Word());
    return 1;
}

int ItemMsgRecvHeld(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_HELD_CMDS);
    const uint32_t inventory = f.Word();
    ItemCliOnHeld(inventory, f.Word());
    return 1;
}

int ItemMsgRecvSwapItems(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_SWAP_ITEMS_CMDS);
    const uint32_t inventory = f.Word();
    const uint32_t item1 = f.Word();
    ItemCliOnSwapItems(inventory, item1, f.Word());
    return 1;
}

int ItemMsgRecvBagLeave(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_BAG_LEAVE_CMDS);
    const uint32_t inventory = f.Word();
    const uint32_t item = f.Word();
    const uint32_t bag = f.Word();
    ItemCliOnBagLeave(inventory, item, bag, f.Word());
    return 1;
}

int ItemMsgRecvEquipSpec(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_EQUIP_SPEC_CMDS);
    const uint32_t inventory = f.Word();
    const unsigned count = f.Repeat();
    // Only the first count entries are filled. The rest stay uninitialised, so the receiver is
    // given the count along with the array and must stop there.
    ItemCliEquipSpecEntry entries[ITEM_EQUIP_SPEC_ENTRIES];
    for (unsigned i = 0; i < count; ++i) {
        f.Repetition(i);
        ItemCliEquipSpecEntry& entry = entries[i];
        entry.first = f.Word();
        entry.second = f.Word();
        entry.count = f.Word();
        // Reads every place of values, whatever entry.count says. The block has a fixed width in
        // the message, and stopping early at entry.count would leave words unread inside the
        // repetition.
        for (uint32_t& value : entry.values) value = f.Word();
    }
    ItemCliOnEquipSpec(inventory, count, entries);
    return 1;
}

// ---- Values relayed to the interface

int ItemMsgRecvUiValue(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_UI_VALUE_CMDS);
    // The inner braces fill the record's word array. Words that are not named become zero, so the
    // interface never sees leftover stack contents in the unused ones.
    const ItemUiWords record = {{f.Word()}};
    ItemRecvBroadcast(ITEM_UI_VALUE, &record);
    return 1;
}

int ItemMsgRecvUiPair(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_UI_PAIR_CMDS);
    const uint32_t a = f.Word();
    const ItemUiWords record = {{a, f.Word()}};
    ItemRecvBroadcast(ITEM_UI_PAIR, &record);
    return 1;
}

int ItemMsgRecvKindValue(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_KIND_VALUE_CMDS);
    const uint32_t kind = f.Word();
    // The value goes into the second word and the first is a fixed 0, unlike the plain value
    // message, which uses the first. The kind itself is not passed on: kind 3 with value 7 is sent
    // as {0, 7}, while kind 2 with value 7 sends nothing.
    const ItemUiWords record = {{0, f.Word()}};
    if (kind == ITEM_RECV_KIND_RELAYED) ItemRecvBroadcast(ITEM_UI_KIND_VALUE, &record);
    return 1;
}

// Accepts its message without reading or passing on anything. It exists because each position of
// the receive table needs a handler.
int ItemMsgRecvIgnored(const void*, void*) {
    return 1;
}

int ItemMsgRecvUiTriple(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_UI_TRIPLE_CMDS);
    const uint32_t first = f.Word();
    const uint32_t second = f.Word();
    const ItemUiWords record = {{first, second, f.Word()}};
    ItemRecvBroadcast(ITEM_UI_TRIPLE, &record);
    return 1;
}

int ItemMsgRecvUiMatch(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_UI_MATCH_CMDS);
    const uint32_t a = f.Word();
    const uint32_t b = f.Word();
    const ItemUiWords record = {{a}};
    // Relays only when both words agree and are not zero: 5 and 5 sends {5}, while 5 and 6 or 0
    // and 0 send nothing. Testing a alone for zero is enough, because b must equal it.
    if (a && a == b) ItemRecvBroadcast(ITEM_UI_MATCH, &record);
    return 1;
}

int ItemMsgRecvUiValues(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_UI_VALUES_CMDS);
    // The same layout as the B message below; the two differ only in the command list they are
    // read with and the UI message they raise.
    const ItemUiValues record = ItemRecvValues(&f);
    ItemRecvBroadcast(ITEM_UI_VALUES, &record);
    return 1;
}

int ItemMsgRecvUiValuesB(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_UI_VALUES_B_CMDS);
    const ItemUiValues record = ItemRecvValues(&f);
    ItemRecvBroadcast(ITEM_UI_VALUES_B, &record);
    return 1;
}

// The relays without fields: one UI message each.
template <unsigned UI> int ItemMsgRecvUiBare(const void*, void*) {
    // Each UI id makes a separate function from the template, so the receive table can hold a
    // plain handler address and the id needs no lookup at run time.
    ItemRecvBroadcast(UI, nullptr);
    return 1;
}

// The relays of one byte: {value}.
template <const uint32_t* CMDS, unsigned UI> int ItemMsgRecvUiByte(const void* msg, void*) {
    // As a template argument the command list is a bare pointer that no longer knows its length,
    // so the count is given by hand: the message id and the one field after it. A message with
    // more fields cannot use this template unchanged.
    CGcMsgFields f(msg, CMDS, 2);
    const ItemUiWords record = {{f.Word()}};
    ItemRecvBroadcast(UI, &record);
    return 1;
}

int ItemMsgRecvUi361(const void* msg, void*) {
    CGcMsgFields f(msg, ITEM_SRV_UI_361_CMDS);
    const uint32_t a = f.Word();
    const ItemUiWords record = {{a, f.Word()}};
    ItemRecvBroadcast(ITEM_UI_361, &record);
    return 1;
}

// ---- The receive table

struct ItemMsgRecvRow {
    // Used only by the check in ItemMsgRegister. What the channel is given comes from
    // ITEM_SRV_MSGS, so this id guards the order of the rows and does not itself route a message.
    uint32_t id;
    // Must be the handler that reads with the command list at the same position of ITEM_SRV_MSGS.
    FMsgHandler handler;
};
// In the order of ITEM_SRV_MSGS.
const ItemMsgRecvRow s_itemMsgRecvRows[ITEM_SRV_MSG_COUNT] = {
    {ITEM_SRV_ASSIGN, ItemMsgRecvAssign},
    {ITEM_SRV_UI_VALUE, ItemMsgRecvUiValue},
    {ITEM_SRV_UI_PAIR, ItemMsgRecvUiPair},
    {ITEM_SRV_BOOK_PAGE, ItemMsgRecvBookPage},
    {ITEM_SRV_QUANTITY, ItemMsgRecvQuantity},
    {ITEM_SRV_CUSTOMIZER, ItemMsgRecvCustomizer},
    {ITEM_SRV_FILE, ItemMsgRecvFile},
    {ITEM_SRV_KIND_VALUE, ItemMsgRecvKindValue},
    {ITEM_SRV_MSG_317, ItemMsgRecvIgnored},
    {ITEM_SRV_PUT, ItemMsgRecvPut},
    {ITEM_SRV_BAG_ADD, ItemMsgRecvBagAdd},
    {ITEM_SRV_GOLD, ItemMsgRecvGold},
    {ITEM_SRV_GOLD_STORAGE, ItemMsgRecvGoldStorage},
    {ITEM_SRV_INVENTORY_DESTROY, ItemMsgRecvInventoryDestroy},
    {ITEM_SRV_COMPACT, ItemMsgRecvCompact},
    {ITEM_SRV_INVENTORY_CREATE, ItemMsgRecvInventoryCreate},
    {ITEM_SRV_INVENTORY_REMOVE, ItemMsgRecvInventoryRemove},
    {ITEM_SRV_BAG_EQUIP, ItemMsgRecvBagEquip},
    {ITEM_SRV_WEAPON_SET, ItemMsgRecvWeaponSet},
    {ITEM_SRV_WEAPON_SET_SELECT, ItemMsgRecvWeaponSetSelect},
    {ITEM_SRV_RESIZE, ItemMsgRecvResize},
    {ITEM_SRV_MOVE, ItemMsgRecvMove},
    {ITEM_SRV_SWAP_BAG_SLOTS, ItemMsgRecvSwapBagSlots},
    {ITEM_SRV_TAKE_OUT, ItemMsgRecvTakeOut},
    {ITEM_SRV_BAG_REMOVE, ItemMsgRecvBagRemove},
    {ITEM_SRV_GOLD_TAKEN, ItemMsgRecvGoldTaken},
    {ITEM_SRV_GOLD_STORAGE_TAKEN, ItemMsgRecvGoldStorageTaken},
    {ITEM_SRV_HELD, ItemMsgRecvHeld},
    {ITEM_SRV_SWAP_ITEMS, ItemMsgRecvSwapItems},
    {ITEM_SRV_BAG_LEAVE, ItemMsgRecvBagLeave},
    {ITEM_SRV_UI_TRIPLE, ItemMsgRecvUiTriple},
    {ITEM_SRV_PRICE, ItemMsgRecvPrice},
    {ITEM_SRV_PRICE_CLEAR, ItemMsgRecvPriceClear},
    {ITEM_SRV_MARKET_APPEND, ItemMsgRecvMarketAppend},
    {ITEM_SRV_MARKET_COMMIT, ItemMsgRecvMarketCommit},
    {ITEM_SRV_PICK_UP, ItemMsgRecvPickUp},
    {ITEM_SRV_PROFESSION, ItemMsgRecvProfession},
    {ITEM_SRV_UI_MATCH, ItemMsgRecvUiMatch},
    {ITEM_SRV_REMOVE, ItemMsgRecvRemove},
    {ITEM_SRV_EQUIP_SPEC, ItemMsgRecvEquipSpec},
    {ITEM_SRV_GENERAL, ItemMsgRecvGeneral},
    {ITEM_SRV_GENERAL_REPLACE, ItemMsgRecvGeneralReplace},
    {ITEM_SRV_DETAILS, ItemMsgRecvDetails},
    {ITEM_SRV_GENERAL_DETAILS, ItemMsgRecvGeneralDetails},
    {ITEM_SRV_GENERAL_DETAILS_REPLACE, ItemMsgRecvGeneralDetailsReplace},
    {ITEM_SRV_UI_VALUES, ItemMsgRecvUiValues},
    {ITEM_SRV_UI_356, ItemMsgRecvUiBare<ITEM_UI_356>},
    {ITEM_SRV_UI_357, ItemMsgRecvUiBare<ITEM_UI_357>},
    {ITEM_SRV_UI_358, ItemMsgRecvUiBare<ITEM_UI_358>},
    {ITEM_SRV_UI_359, ItemMsgRecvUiByte<ITEM_SRV_UI_359_CMDS, ITEM_UI_359>},
    {ITEM_SRV_DROP, ItemMsgRecvDrop},
    {ITEM_SRV_UI_361, ItemMsgRecvUi361},
    {ITEM_SRV_UI_VALUES_B, ItemMsgRecvUiValuesB},
    {ITEM_SRV_UI_363, ItemMsgRecvUiBare<ITEM_UI_363>},
    {ITEM_SRV_UI_364, ItemMsgRecvUiBare<ITEM_UI_364>},
    {ITEM_SRV_UI_365, ItemMsgRecvUiByte<ITEM_SRV_UI_365_CMDS, ITEM_UI_365>},
};

// Filled at run time by ItemMsgRegister, which is why it is not const. It has static storage, so
// the pointer given to the channel stays valid after the registration returns.
MsgRecvDesc s_itemMsgRecv[ITEM_SRV_MSG_COUNT];

} // namespace

// Joins the two parallel tables into the channel's descriptors and then registers both directions
// at once: the messages the client sends and the ones it receives.
void ItemMsgRegister() {
    for (unsigned i = 0; i < ITEM_SRV_MSG_COUNT; ++i) {
        // Rows and messages are matched by index alone, so a row in the wrong place would give a
        // handler another message's fields. The first command of each list is the message id,
        // which makes the mismatch visible. A forgotten row leaves a zero-filled one at the end of
        // the fixed-size table, and its id of 0 is compared here as well.
        ASSERT(s_itemMsgRecvRows[i].id == ITEM_SRV_MSGS[i].cmds[0]);
        s_itemMsgRecv[i] = {ITEM_SRV_MSGS[i].cmds, ITEM_SRV_MSGS[i].count, s_itemMsgRecvRows[i].handler};
    }
    // Has to come after the loop, because until then the receive descriptors are all zero and hold
    // no handlers.
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, ITEM_CLI_MSGS, ITEM_CLI_MSG_COUNT, s_itemMsgRecv,
                       ITEM_SRV_MSG_COUNT);
}
