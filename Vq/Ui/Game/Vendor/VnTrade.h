// VnTrade.h: the trader's pages, which deal in lots at prices the server quotes on request: the buy page
// (`VnTradeBuyProc`, service 12) lists the trader's offers with their last known prices and buys one lot at a
// firm quote; the sell page (`VnTradeSellProc`, service 13) lists the player's items this trader takes, asks
// for their prices and sells one lot at a firm quote. Both are state machines around the quote. The game
// thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    VN_TRADE_BUY_CHILD_BACKGROUND = 0,
    VN_TRADE_BUY_CHILD_BUY = 1,
    VN_TRADE_BUY_CHILD_EXIT = 2,
    VN_TRADE_BUY_CHILD_PROFESSION = 3, // 3..13: "profBtn0".."profBtn10", trader kind 257 only
    VN_TRADE_BUY_CHILD_REQUEST = 14,
    VN_TRADE_BUY_CHILD_MESSAGE = 15, // the failure box
    VN_TRADE_BUY_CHILD_GOLD = 16,
    VN_TRADE_BUY_CHILD_DETAIL = 17,
    VN_TRADE_BUY_CHILD_LIST = 18,
    VN_TRADE_BUY_CHILD_GOLD_TEXT = 19,
    VN_TRADE_BUY_CHILD_HELP = 20,
    VN_TRADE_BUY_CHILD_HELP_QUOTE = 21,
};
constexpr uint32_t VN_TRADE_BUY_PROFESSION_BUTTONS = 11;

enum : uint32_t {
    VN_TRADE_SELL_CHILD_BACKGROUND = 0,
    VN_TRADE_SELL_CHILD_EXIT = 1,
    VN_TRADE_SELL_CHILD_REQUEST = 2,
    VN_TRADE_SELL_CHILD_SELL = 3,
    VN_TRADE_SELL_CHILD_MESSAGE = 4, // the failure box
    VN_TRADE_SELL_CHILD_DETAIL = 5,
    VN_TRADE_SELL_CHILD_INVENTORY = 6,
    VN_TRADE_SELL_CHILD_HELP = 7,
    VN_TRADE_SELL_CHILD_HELP_QUOTE = 8,
};

// The elements' children (both pages; the quantity text on the sell element outside the detail style).
enum : uint32_t {
    VN_TRADE_ITEM_CHILD_GOLD = 4,
    VN_TRADE_ITEM_CHILD_GOLD_LABEL = 5,   // not in the detail style
    VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN = 6, // not in the detail style
    VN_TRADE_ITEM_CHILD_QUANTITY = 7,     // sell element, not in the detail style
};
enum : unsigned {
    VN_TRADE_ITEM_MSG_SET_PRICE = 92, // msg: the price; 0 unknown
    VN_TRADE_ITEM_MSG_SET_LOT = 93,   // sell element: msg: the lot size
};

// The states; the two pages number them differently.
enum : uint32_t {
    VN_TRADE_BUY_STATE_HAVE_QUOTE = 0,
    VN_TRADE_BUY_STATE_IDLE = 1,
    VN_TRADE_BUY_STATE_PENDING = 2,
    VN_TRADE_BUY_STATE_REQUESTING = 3,
    VN_TRADE_BUY_STATE_NEW = 4,
};
enum : uint32_t {
    VN_TRADE_SELL_STATE_HAVE_QUOTE = 0,
    VN_TRADE_SELL_STATE_IDLE = 1,
    VN_TRADE_SELL_STATE_REQUESTING = 2,
    VN_TRADE_SELL_STATE_PENDING = 3,
    VN_TRADE_SELL_STATE_NEW = 4,
};

// Trader kinds that change what the pages do.
constexpr uint32_t VN_TRADER_KIND_PROFESSIONS = 257; // profession filter buttons; the sell filter keeps components
constexpr uint32_t VN_TRADER_KIND_ALT_HELP = 14;

constexpr uint32_t VN_TRADE_SOUND = 144759;
constexpr unsigned VN_TRADE_PRICE_BATCH = 16; // items a price check carries at most

// The pages; the create parameter is the trader's service record (VnServiceRecord*, kind 12 or 13), read
// during creation only.
int32_t VnTradeBuyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnTradeSellProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The elements (create record VnItemCreate).
int32_t VnTradeBuyItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnTradeSellItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The sell page's filter: nonzero hides the item from a trader of that kind.
uint32_t VnTradeSellFilter(uint32_t itemId, uintptr_t traderKind);
