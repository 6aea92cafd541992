// VnUnlockItem.h: the item unlock page (`VnUnlockItemProc`, service 15): item-type filters ask the server for
// the unlockable upgrades of a type (game message 59), the stock is listed in groups by profession, and the
// selected item is unlocked with reward points or an unlock credit (a vendor request). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    VN_UNLOCK_ITEM_CHILD_SUMMARY = 0,
    VN_UNLOCK_ITEM_CHILD_UNLOCK = 1,
    VN_UNLOCK_ITEM_CHILD_CLOSE = 2,
    VN_UNLOCK_ITEM_CHILD_MESSAGE = 3,
    VN_UNLOCK_ITEM_CHILD_DETAIL = 4,
    VN_UNLOCK_ITEM_CHILD_LIST = 5, // a view over the groups
    VN_UNLOCK_ITEM_CHILD_POINTS = 6,
    VN_UNLOCK_ITEM_CHILD_PRICE = 7,
    VN_UNLOCK_ITEM_CHILD_INTRO = 8,
    VN_UNLOCK_ITEM_CHILD_FILTER = 9, // 9..20, item types 0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40
};
constexpr unsigned VN_UNLOCK_ITEM_FILTERS = 12;
constexpr uint32_t VN_UNLOCK_ITEM_STOCK_TAG = 0x0F000000; // | item type: the stock of a type
constexpr uint32_t VN_UNLOCK_ITEM_SOUND = 144759;
constexpr uint32_t VN_UNLOCK_ITEM_TYPE_COMPONENT = 8;
constexpr uint32_t VN_UNLOCK_ITEM_GROUP_COMMON = 11; // a group made with it (upgrades, key 0) has no header

// A group (list entry, code = group key): child 0 its header (none in the common group), child 1 its items.
enum : uint32_t { VN_UNLOCK_ITEM_GROUP_CHILD_HEADER = 0, VN_UNLOCK_ITEM_GROUP_CHILD_ITEMS = 1 };
enum : unsigned {
    VN_UNLOCK_ITEM_GROUP_MSG_CLEAR_SELECTION = 85,
    VN_UNLOCK_ITEM_GROUP_MSG_ADD = 87,          // msg: const uint32_t* (the item id first)
    VN_UNLOCK_ITEM_GROUP_MSG_GET_SELECTION = 89, // result: uint32_t* the item, 0 for none
};
// The unlock item element: a VnItem with a "TxtTag" child (code 4) shown for an item with nothing to unlock.
constexpr uint32_t VN_UNLOCK_ITEM_ELEMENT_CHILD_TAG = 4;
// The type filter button.
enum : unsigned {
    VN_UNLOCK_ITEM_TYPE_MSG_GET = 96, // result: uint32_t* the type (required)
    VN_UNLOCK_ITEM_TYPE_MSG_SET = 97, // msg: the type
};
constexpr uint32_t VN_UNLOCK_ITEM_TYPE_NONE = 46;

// The page; its create parameter is the vendor frame's service record (kind 15).
int32_t VnUnlockItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnUnlockItemGroupProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnUnlockItemElementProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnUnlockItemTypeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The reward-points purchase type of an item (VN_PURCHASE_TYPE_...): 4 for no item, an item that is not a
// component or one with nothing to unlock; else by its target item type, 4 with an Error line for a target
// type outside the known list.
uint32_t VnUnlockItemPurchaseType(uint32_t item);
