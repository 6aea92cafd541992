// GmTradeCart.h: the trade cart: a row of seven item slots with a line of the items' names above it, used
// twice by the trade window: the partner's cart (read-only, style GM_TRADE_CART_STYLE_READ_ONLY, filled by
// the window) and the player's (filled by dragging items from the inventory, emptied by dragging them out or
// by a press with modifier bit 0). Items always occupy slots 0 to count - 1. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr unsigned GM_TRADE_CART_SLOTS = 7;
constexpr uint32_t GM_TRADE_CART_STYLE_READ_ONLY = 0x1000;
constexpr uint32_t MOUSE_OP_DRAG_ITEM = 5;
constexpr uint32_t MOUSE_OP_DRAG_BAG = 6;
constexpr uint32_t MOUSE_OP_DRAG_TRADE_ITEM = 7;

enum : unsigned {
    GM_TRADE_CART_MSG_ADD = 85,       // msg: const GmTradeCartItem* (an add not by the player)
    GM_TRADE_CART_MSG_CONFIRM = 86,   // the player's last add is confirmed
    GM_TRADE_CART_MSG_CLEAR = 87,     // every slot emptied, last to first, notifying 8 for each
    GM_TRADE_CART_MSG_TAKE_BACK = 88, // the last item taken out without notifying
    GM_TRADE_CART_MSG_READ_ONLY = 89, // msg: 0 or 1
    GM_TRADE_CART_MSG_LOCK = 90,      // msg: 0 or 1; locked, no slot is emptied
    GM_TRADE_CART_MSG_COUNT = 91,     // result word: the items in the cart
    GM_TRADE_CART_MSG_SLOT_QUERY = 92, // a slot's question: msg const GmTradeCartQuery*, result word
    GM_TRADE_CART_MSG_GET_SLOT = 93,   // msg: the slot; result: GmTradeCartItem* ({0, 0} when empty)
};
// Notifications to the parent: wparam a const GmTradeCartItem*.
enum : unsigned {
    GM_TRADE_CART_NOTIFY_ADDED = 7,   // the player added an item
    GM_TRADE_CART_NOTIFY_EMPTIED = 8, // a slot was emptied
};
struct GmTradeCartItem {
    uint32_t item;
    uint32_t quantity;
};
// A slot's questions to its cart.
enum : uint32_t {
    GM_TRADE_CART_QUERY_READ_ONLY = 7,
    GM_TRADE_CART_QUERY_CAN_DROP = 8, // item: 1 when not in the cart yet
    GM_TRADE_CART_QUERY_TAKE = 9,     // item: add it (quantity asked); 0: remove the slot's item
};
struct GmTradeCartQuery {
    uint32_t query;
    uint32_t slot; // the slot's code
    uint32_t item;
};
enum : uint32_t {
    GM_TRADE_CART_CHILD_NAMES = 0,
    GM_TRADE_CART_CHILD_SLOTS = 1,
    GM_TRADE_CART_CHILD_SPLIT = 2,
};
// Item image flags of a slot.
constexpr uint32_t GM_TRADE_SLOT_IMAGE_FLAGS = 0x20;

int32_t GmTradeCartProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A slot (over the item image control); measures 52 x 64.
int32_t GmTradeCartSlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// What a drag of kind carrying item over a slot frame gets: the accept value (3), or 0 when the slot refuses
// it; with drop, the cart takes the item as the toolkit's drop does.
int32_t GmTradeCartSlotDrop(uint32_t slot, uint32_t kind, uint32_t item, bool drop);
// The item in slot code of the cart and its count (0 and 0 when empty).
void GmTradeCartGetSlot(uint32_t cart, uint32_t slot, uint32_t* item, uint32_t* count);
