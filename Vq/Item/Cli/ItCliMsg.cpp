// ItCliMsg.cpp: the senders of the item messages: each fills its send record along the message's description
// and sends it on the game connection.
#include "Vq/Item/Cli/ItCliMsg.h"

#include "Vq/Net/Cli/GcMsgRecord.h"

namespace {

// The header's descriptions spell these limits as plain numbers, while the senders' callers use
// the named constants, so these checks tie the two together. The index is the field's place after
// the id: in the dye message [0] is the id, [1] the item and [2] the list, which must encode a
// room of 4.
static_assert(ITEM_CLI_DYE_CMDS[2] == ItemFieldU32List(ITEM_DYE_MIX_MAX), "dye list");
static_assert(ITEM_CLI_PVP_ITEM_CMDS[3] == ItemFieldU16List(ITEM_PVP_UNLOCKS), "unlock list");
static_assert(ITEM_CLI_MSG_113_CMDS[2] == ItemFieldRepeat(ITEM_MSG_113_ENTRIES), "entries of 113");

// One sink serves every sender here. It is a template argument of the record type, so it must be
// an object with static storage.
GcMsgSink s_itemMsgSink;
using CItemMsgRecord = TGcMsgRecord<s_itemMsgSink>;

} // namespace

void ItemMsgTestSetConn(MsgConn* conn) {
    // The sink keeps this pointer until the next call, so a test has to clear it before its
    // connection goes away.
    s_itemMsgSink.testConn = conn;
}

// ---- Books

bool ItemMsgSendBookRequest(uint32_t item) {
    // The pattern of all senders: the description picks the message, the chained calls fill its
    // fields in the description's order, and Send gets the sender's own name through __func__. A
    // field added to a description needs its call at the same place here.
    return CItemMsgRecord(ITEM_CLI_BOOK_REQUEST_CMDS).Word(item).Send(__func__);
}

bool ItemMsgSendBookRequestWithItem(uint32_t sourceItem, uint32_t targetItem, uint8_t page) {
    // The 8-bit page still takes a whole 32-bit word of the record; the description makes it one
    // byte on the wire.
    return CItemMsgRecord(ITEM_CLI_BOOK_REQUEST_WITH_ITEM_CMDS)
        .Word(sourceItem)
        .Word(targetItem)
        .Word(page)
        .Send(__func__);
}

bool ItemMsgSendBookRequestPage(uint32_t item, uint8_t page, uint16_t bag, uint8_t slot) {
    return CItemMsgRecord(ITEM_CLI_BOOK_REQUEST_PAGE_CMDS)
        .Word(item)
        .Word(page)
        .Word(bag)
        .Word(slot)
        .Send(__func__);
}

// ---- Items

bool ItemMsgSendDestroy(uint32_t item) {
    return CItemMsgRecord(ITEM_CLI_DESTROY_CMDS).Word(item).Send(__func__);
}

bool ItemMsgSendDye(uint32_t item, unsigned dyeCount, const uint32_t* dyeItems) {
    // One List call covers two commands of the description, the count and the list data. With
    // dyeCount 5 against a room of 4, nothing is sent and the result is false.
    return CItemMsgRecord(ITEM_CLI_DYE_CMDS).Word(item).List(dyeCount, dyeItems).Send(__func__);
}

bool ItemMsgSendUseOn(uint32_t sourceItem, uint32_t targetItem) {
    // Both ids have the same type, so the compiler does not catch swapped arguments: the item used
    // comes first, its target second.
    return CItemMsgRecord(ITEM_CLI_USE_ON_CMDS).Word(sourceItem).Word(targetItem).Send(__func__);
}

bool ItemMsgSendUseTome(uint32_t item, uint32_t value) {
    return CItemMsgRecord(ITEM_CLI_USE_TOME_CMDS).Word(item).Word(value).Send(__func__);
}

bool ItemMsgSendAction(uint32_t item) {
    return CItemMsgRecord(ITEM_CLI_ACTION_CMDS).Word(item).Send(__func__);
}

bool ItemMsgSendUpgrade(uint8_t value, uint32_t upgradeItem) {
    // The 8-bit value comes before the item id. An id passed in its place would be cut to its low
    // byte, 300 becoming 44.
    return CItemMsgRecord(ITEM_CLI_UPGRADE_CMDS).Word(value).Word(upgradeItem).Send(__func__);
}

bool ItemMsgSendTargetItem(uint16_t inventory, uint32_t targetItem) {
    return CItemMsgRecord(ITEM_CLI_TARGET_ITEM_CMDS).Word(inventory).Word(targetItem).Send(__func__);
}

bool ItemMsgSendMoveOnto(uint16_t inventory, uint32_t sourceItem, uint32_t targetItem) {
    return CItemMsgRecord(ITEM_CLI_MOVE_ONTO_CMDS)
        .Word(inventory)
        .Word(sourceItem)
        .Word(targetItem)
        .Send(__func__);
}

bool ItemMsgSendRequest126(uint32_t item) {
    return CItemMsgRecord(ITEM_CLI_REQUEST_126_CMDS).Word(item).Send(__func__);
}

// ---- Bags and places

bool ItemMsgSendEquipBag(uint32_t bagItem, uint8_t bagSlotPlusOne) {
    // The slot is sent as given, so the caller adds the 1: bag slot 0 arrives here as 1.
    return CItemMsgRecord(ITEM_CLI_EQUIP_BAG_CMDS).Word(bagItem).Word(bagSlotPlusOne).Send(__func__);
}

bool ItemMsgSendUnequipBag(uint32_t bagItem, uint16_t bag, uint8_t slotPlusOne) {
    // Here too the caller has added 1 to the slot, unlike in ItemMsgSendMove, whose slot counts
    // from 0.
    return CItemMsgRecord(ITEM_CLI_UNEQUIP_BAG_CMDS).Word(bagItem).Word(bag).Word(slotPlusOne).Send(__func__);
}

bool ItemMsgSendMove(uint32_t item, uint16_t bag, uint8_t slot) {
    return CItemMsgRecord(ITEM_CLI_MOVE_CMDS).Word(item).Word(bag).Word(slot).Send(__func__);
}

bool ItemMsgSendMoveQuantity(uint32_t item, uint32_t quantity, uint16_t bag, uint8_t slot) {
    // The quantity stands between the item and its destination, so this is not the plain move with
    // a field appended.
    return CItemMsgRecord(ITEM_CLI_MOVE_QUANTITY_CMDS)
        .Word(item)
        .Word(quantity)
        .Word(bag)
        .Word(slot)
        .Send(__func__);
}

bool ItemMsgSendAuxBag(uint16_t bag) {
    return CItemMsgRecord(ITEM_CLI_AUX_BAG_CMDS).Word(bag).Send(__func__);
}

bool ItemMsgSendBagValue(uint8_t bagSlot, uint8_t value) {
    return CItemMsgRecord(ITEM_CLI_BAG_VALUE_CMDS).Word(bagSlot).Word(value).Send(__func__);
}

bool ItemMsgSendMoveGold(uint32_t carried, uint32_t storage) {
    return CItemMsgRecord(ITEM_CLI_MOVE_GOLD_CMDS).Word(carried).Word(storage).Send(__func__);
}

// ---- Equipment

bool ItemMsgSendEquipColor(uint8_t equipSlot, uint8_t color) {
    return CItemMsgRecord(ITEM_CLI_EQUIP_COLOR_CMDS).Word(equipSlot).Word(color).Send(__func__);
}

bool ItemMsgSendEquipSpec(uint16_t inventory) {
    return CItemMsgRecord(ITEM_CLI_EQUIP_SPEC_CMDS).Word(inventory).Send(__func__);
}

bool ItemMsgSendPvpItem(uint16_t inventory, uint16_t pvpItem, unsigned unlockCount, const uint16_t* unlocks,
                        uint8_t value, uint8_t equipSlot, uint8_t value2) {
    // The unlocks are 16-bit values, unlike the 32-bit dye items. The record keeps room for all 4
    // (8 bytes), so the fields after the list keep their places even when only 2 unlocks are
    // given.
    return CItemMsgRecord(ITEM_CLI_PVP_ITEM_CMDS)
        .Word(inventory)
        .Word(pvpItem)
        .List(unlockCount, unlocks)
        .Word(value)
        .Word(equipSlot)
        .Word(value2)
        .Send(__func__);
}

// ---- Window requests

bool ItemMsgSendRequest120() {
    // Without fields the record is just the message id.
    return CItemMsgRecord(ITEM_CLI_REQUEST_120_CMDS).Send(__func__);
}

bool ItemMsgSendRequest121() {
    return CItemMsgRecord(ITEM_CLI_REQUEST_121_CMDS).Send(__func__);
}

bool ItemMsgSendRequest122() {
    return CItemMsgRecord(ITEM_CLI_REQUEST_122_CMDS).Send(__func__);
}

bool ItemMsgSendRequest123(uint8_t value) {
    // The only window request of this group that carries a field.
    return CItemMsgRecord(ITEM_CLI_REQUEST_123_CMDS).Word(value).Send(__func__);
}

bool ItemMsgSendRequest129() {
    return CItemMsgRecord(ITEM_CLI_REQUEST_129_CMDS).Send(__func__);
}

bool ItemMsgSendRequest130() {
    return CItemMsgRecord(ITEM_CLI_REQUEST_130_CMDS).Send(__func__);
}

// ---- Described for the server only

bool ItemMsgSendMsg104(uint16_t value) {
    return CItemMsgRecord(ITEM_CLI_MSG_104_CMDS).Word(value).Send(__func__);
}

bool ItemMsgSendMsg110(uint32_t value1, uint32_t value2) {
    return CItemMsgRecord(ITEM_CLI_MSG_110_CMDS).Word(value1).Word(value2).Send(__func__);
}

bool ItemMsgSendMsg111(uint32_t value1, uint32_t value2) {
    return CItemMsgRecord(ITEM_CLI_MSG_111_CMDS).Word(value1).Word(value2).Send(__func__);
}

bool ItemMsgSendMsg113(uint8_t value, unsigned entryCount, const ItemMsg113Entry* entries) {
    ASSERT(entries || !entryCount);
    // Why: entries past the field's room are not copied; the record refuses the count, and nothing is sent.
    const unsigned kept = entryCount <= ITEM_MSG_113_ENTRIES ? entryCount : 0;
    // Two words for each entry, 12 in all. They stay unset past the kept entries, which is
    // harmless because the record gets the true count.
    uint32_t words[2 * ITEM_MSG_113_ENTRIES];
    for (unsigned i = 0; i < kept; ++i) {
        // The 8-bit member is widened to a full word, as the record holds it, so the entries
        // cannot be handed over as they lie in memory. Entry 2 fills words 4 and 5.
        words[2 * i] = entries[i].a;
        words[2 * i + 1] = entries[i].b;
    }
    // The caller's entryCount goes in, not kept: with 7 entries kept is 0, and passing that would
    // send an empty message instead of failing.
    return CItemMsgRecord(ITEM_CLI_MSG_113_CMDS).Word(value).Repeat(entryCount, words).Send(__func__);
}

bool ItemMsgSendMsg131(uint8_t value) {
    return CItemMsgRecord(ITEM_CLI_MSG_131_CMDS).Word(value).Send(__func__);
}

bool ItemMsgSendMsg135(uint8_t value1, uint8_t value2, uint8_t value3) {
    return CItemMsgRecord(ITEM_CLI_MSG_135_CMDS).Word(value1).Word(value2).Word(value3).Send(__func__);
}
