// VnBuy.h: the merchant's buy page (`VnBuyProc`, service 1): the items for sale, the chosen one in detail with
// a quantity box bounded by the gold and the total price, and the buy button, which stays off while the
// player cannot pay or a purchase is pending. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    VN_BUY_CHILD_BUY = 0,
    VN_BUY_CHILD_EXIT = 1,
    VN_BUY_CHILD_LIST = 2,
    VN_BUY_CHILD_GOLD = 3,
    VN_BUY_CHILD_DETAIL = 4,
    VN_BUY_CHILD_HELP = 5,
    VN_BUY_CHILD_GOLD_TEXT = 6,
    VN_BUY_CHILD_MESSAGE = 7, // the failure box
};
enum : uint32_t {
    VN_BUY_ITEM_CHILD_GOLD = 4,
    VN_BUY_ITEM_CHILD_QUANTITY = 5, // the detail only
};
enum : unsigned {
    VN_BUY_ITEM_MSG_GET_QUANTITY = 92, // result: uint32_t* (the detail only)
};
enum : unsigned {
    VN_BUY_ITEM_NOTIFY_AFFORDABLE = 10, // wparam: 0 or 1 (the detail only)
    VN_BUY_ITEM_NOTIFY_PRICE_SCALE = 11, // wparam: float* the scale to fill (1.0 unless answered)
};
constexpr uint32_t VN_BUY_SOUND = 144759;
constexpr uint32_t VN_BUY_CAP = 10, VN_BUY_CAP_STACKABLE = 250;
constexpr uint32_t VN_BUY_ITEM_FLAG_STACKABLE = 0x80000;

// The page; its create parameter is the list announcement (CharUiDialogueChoice*, kind 1).
int32_t VnBuyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnBuyItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The gold one unit costs: twice the item's value times the scale, rounded.
uint32_t VnBuyUnitPrice(uint32_t itemId, float scale);
// How many the quantity box offers: what the gold pays for (at least 1; any number when free), capped at 250
// for stackable items and 10 for others.
uint32_t VnBuyMaximum(uint32_t unitPrice, uint32_t gold, uint32_t itemFlags);
