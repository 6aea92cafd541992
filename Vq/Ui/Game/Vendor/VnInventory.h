// VnInventory.h: the player's own items for the vendor pages that take items from him: the panel
// (`VnPlayerInventoryProc`) with the gold, a row of bag buttons (`VnBagSelectProc`) and one scrolled list of
// a heading and an item list per bag (the equipped items as bag 21, then bags 0 to 4), which keeps exactly one
// listed item selected while any is shown. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr int32_t VN_BAG_EQUIPPED = 21;
constexpr unsigned VN_INVENTORY_BAGS = 6; // 21, 0, 1, 2, 3, 4

enum : uint32_t {
    VN_INVENTORY_CHILD_BAG_SELECT = 0,
    VN_INVENTORY_CHILD_GOLD = 1,
    VN_INVENTORY_CHILD_LIST = 2,
    VN_INVENTORY_CHILD_GOLD_TEXT = 3,
};
enum : unsigned {
    VN_INVENTORY_MSG_GET_ELEMENT = 85, // msg: item id; result: uint32_t* element frame or 0 (both required)
    VN_INVENTORY_MSG_IS_SHOWN = 86,    // msg: item id; result: uint32_t* nonzero when its element is shown
};
enum : unsigned {
    VN_INVENTORY_NOTIFY_DOUBLE_CLICK = 7, // wparam: item id
    VN_INVENTORY_NOTIFY_ADDED = 8,        // wparam: item id
    VN_INVENTORY_NOTIFY_SELECTION = 9,    // wparam: const uint32_t* selected item id, or 0 for none
};
enum : unsigned {
    VN_BAG_SELECT_MSG_IS_SHOWN = 85, // msg: bag; answer nonzero when its button is checked
};
enum : unsigned {
    VN_BAG_SELECT_NOTIFY_ON = 7,  // wparam: bag
    VN_BAG_SELECT_NOTIFY_OFF = 8, // wparam: bag
};
constexpr uint32_t VN_BAG_SELECT_STYLE_EQUIPPED = 0x1000; // the equipped button starts checked

// Nonzero hides the item's element.
typedef uint32_t (*VnInventoryFilter)(uint32_t itemId, uintptr_t userData);

// Create record (required).
struct VnPlayerInventoryCreate {
    uint32_t bagSelectStyle;
    VnInventoryFilter filter; // may be null
    uintptr_t userData;
    FrameProc elementProc; // required: VnItemFrameProc or a class derived from it
};

int32_t VnPlayerInventoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnBagSelectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
uint32_t VnBagSelectIsShown(uint32_t bagSelect, int32_t bag);

// The flag preference that remembers a bag button: 61, 62, 63, 64 and 79 for bags 0 to 4; PREF_FLAGS (no
// flag) for any other bag, the equipped items included.
uint32_t VnBagGetFlagPref(int32_t bag);
