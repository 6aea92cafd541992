// VnCustomize.h: the customizer's page (`VnCustomizeProc`, service 4): the player's items that can be
// customized (or already are), the chosen one with the announced price, and the Customize button, enabled
// while the item can be customized and the gold covers the price. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    VN_CUSTOMIZE_CHILD_EXIT = 0,
    VN_CUSTOMIZE_CHILD_CUSTOMIZE = 1,
    VN_CUSTOMIZE_CHILD_DETAIL = 2,
    VN_CUSTOMIZE_CHILD_INVENTORY = 3,
    VN_CUSTOMIZE_CHILD_HELP = 4,
    VN_CUSTOMIZE_CHILD_MESSAGE = 5,
};
// Children of the customize item control besides VnItem's.
enum : uint32_t { VN_CUSTOMIZE_ITEM_CHILD_GOLD = 4, VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED = 5 };
constexpr unsigned VN_CUSTOMIZE_ITEM_MSG_SET_PRICE = 92;    // msg: the price
constexpr unsigned VN_CUSTOMIZE_ITEM_NOTIFY_AFFORDABLE = 10; // wparam: 0 or 1
constexpr uint32_t VN_CUSTOMIZE_SOUND = 144761;
constexpr uint32_t VN_CUSTOMIZE_COLOR_DONE = 0xFFA0A0A0, VN_CUSTOMIZE_COLOR_NORMAL = 0xFFF0F0F0;
constexpr uint32_t VN_CUSTOMIZE_ITEM_FLAG = 0x2000000; // items of this flag may be customized

// The page; its create parameter is the announcement (a VnServiceRecord of kind 4 whose words[1] is the
// price), read during creation only.
int32_t VnCustomizeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnCustomizeItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The inventory filter: nonzero hides an item without the customizable flag, or one that is neither
// customized nor customizable.
uint32_t VnCustomizeInventoryFilter(uint32_t item, uintptr_t userData);
