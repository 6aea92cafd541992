// VnSell.h: the merchant's sell page (`VnSellProc`, service 11): the player's items in the inventory panel, the
// selected one in detail with a quantity picker and the gold it fetches, and the sell button (asking first
// for items that are worn, customized or otherwise precious). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    VN_SELL_CHILD_EXIT = 0,
    VN_SELL_CHILD_SELL = 1,
    VN_SELL_CHILD_DETAIL = 2,
    VN_SELL_CHILD_INVENTORY = 3,
    VN_SELL_CHILD_HELP = 4,
    VN_SELL_CHILD_MESSAGE = 5, // the failure box
    VN_SELL_CHILD_CONFIRM = 6, // the question before a precious item goes
};
enum : uint32_t {
    VN_SELL_ITEM_CHILD_GOLD = 4,
    VN_SELL_ITEM_CHILD_QUANTITY_TEXT = 5, // not in the detail style
    VN_SELL_ITEM_CHILD_QUANTITY = 6,      // the detail style only
};
enum : unsigned {
    VN_SELL_ITEM_MSG_GET_QUANTITY = 92, // result: uint32_t* the picker's value (detail style)
};
constexpr unsigned VN_PAGE_NOTIFY_CLOSE = 7;

// The page; its create parameter is the service record (VnServiceRecord*, service 11).
int32_t VnSellProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The sell page's element (for the detail and every listed item).
int32_t VnSellItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The gold one unit of an item fetches: its value word rounded through single precision.
uint32_t VnSellUnitPrice(uint32_t itemId);
