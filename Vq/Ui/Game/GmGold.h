// GmGold.h: money on screen: the gold display (an amount as platinum and gold, following carried or storage
// gold, red when unaffordable, its icons drag sources of gold) and the gold edit (platinum and gold fields
// with spinners, the amount clamped to a minimum and a maximum that can follow the gold the player may
// move). 1 platinum = 1000 gold. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t GM_GOLD_CARRIED_MAX = 100000;
constexpr uint32_t GM_GOLD_STORAGE_MAX = 1000000;
constexpr uint32_t GM_GOLD_PLATINUM = 1000;

// What may be stored: 0 when storage holds the limit or more, else min(carried, limit - storage).
uint32_t GmGoldStorableAmount();
// What may be withdrawn: 0 when the character carries the limit or more, else min(storage, limit - carried).
uint32_t GmGoldWithdrawableAmount();

// ---- Gold display (GmGoldProc) ----

enum : uint32_t {
    GM_GOLD_STYLE_LEFT_TO_RIGHT = 0x1000,
    GM_GOLD_STYLE_ALWAYS_PLATINUM = 0x2000,
    GM_GOLD_STYLE_NO_DRAG = 0x4000,
    GM_GOLD_STYLE_FOLLOW_CARRIED = 0x8000,
    GM_GOLD_STYLE_FOLLOW_STORAGE = 0x10000,
    GM_GOLD_STYLE_AFFORD_CARRIED = 0x20000,
    GM_GOLD_STYLE_AFFORD_ACCOUNT = 0x40000, // carried plus storage (not with AFFORD_CARRIED: asserted)
    GM_GOLD_STYLE_SINGLE_NUMBER = 0x80000,  // the whole amount as one number, gold icon and label 31685
};
enum : unsigned {
    GM_GOLD_MSG_SET_AMOUNT = 85, // msg: the amount
};
enum : uint32_t {
    GM_GOLD_CHILD_GOLD_ICON = 0,
    GM_GOLD_CHILD_PLAT_ICON = 1,
    GM_GOLD_CHILD_GOLD_NUMBER = 2,
    GM_GOLD_CHILD_PLAT_NUMBER = 3,
    GM_GOLD_CHILD_LABEL = 4,
};
constexpr uint32_t GM_GOLD_COLOUR = 0xFFFFEAB8;
constexpr uint32_t GM_GOLD_COLOUR_UNAFFORDABLE = 0xFFFC423B;
// Notification of the display (and of its icons): a gold drag ended; the value is the drag-end record.
constexpr unsigned GM_GOLD_NOTIFY_DRAG_END = 7;
int32_t GmGoldProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The gold icon (children 0 and 1 of the display): style 0x1000 drags carried gold (drag kind 3), 0x2000
// storage gold (kind 4), neither: no drag. Create record below.
enum : uint32_t {
    GM_GOLD_ICON_STYLE_CARRIED = 0x1000,
    GM_GOLD_ICON_STYLE_STORAGE = 0x2000,
};
constexpr uint32_t GM_GOLD_DRAG_KIND_CARRIED = 3; // MOUSE_OP_DRAG_GOLD
constexpr uint32_t GM_GOLD_DRAG_KIND_STORAGE = 4; // MOUSE_OP_DRAG_STORAGE_GOLD
struct GmGoldIconCreate {
    uint32_t imageIndex; // 0 platinum, 1 gold
    HFrameImageList imageList;
};
int32_t GmGoldIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Gold edit (GmGoldEditProc) ----

enum : uint32_t {
    GM_GOLD_EDIT_STYLE_STORABLE = 0x1000,     // maximum follows GmGoldStorableAmount
    GM_GOLD_EDIT_STYLE_WITHDRAWABLE = 0x2000, // maximum follows GmGoldWithdrawableAmount
    GM_GOLD_EDIT_STYLE_CARRIED = 0x4000,      // maximum follows carried gold
    GM_GOLD_EDIT_STYLE_FOLLOW = 0x7000,
};
enum : unsigned {
    GM_GOLD_EDIT_MSG_SUBSCRIBE = 85,   // msg: bool; only with a FOLLOW style
    GM_GOLD_EDIT_MSG_GET_VALUE = 86,   // result word: the value
    GM_GOLD_EDIT_MSG_GET_MAXIMUM = 87, // result word: the maximum
    GM_GOLD_EDIT_MSG_SET_VALUE = 88,   // msg: v; value = max(min(v, maximum), minimum)
    GM_GOLD_EDIT_MSG_SET_TO_MAX = 89,  // value = max(maximum, minimum)
    GM_GOLD_EDIT_MSG_SET_MAXIMUM = 90, // msg: m; the value clamped again
    GM_GOLD_EDIT_MSG_SET_MINIMUM = 91, // msg: m; the value clamped again
};
// Notifications to the parent (messages 88-91 notify nothing).
enum : unsigned {
    GM_GOLD_EDIT_NOTIFY_VALUE = 7,       // wparam: the value the player made
    GM_GOLD_EDIT_NOTIFY_MAXIMUM = 8,     // wparam: the maximum that followed the gold
    GM_GOLD_EDIT_NOTIFY_BELOW_MIN = 9,   // that maximum is below the minimum
};
enum : uint32_t {
    GM_GOLD_EDIT_CHILD_EDIT_GOLD = 0,
    GM_GOLD_EDIT_CHILD_EDIT_PLAT = 1,
    GM_GOLD_EDIT_CHILD_ICON_GOLD = 2,
    GM_GOLD_EDIT_CHILD_ICON_PLAT = 3,
    GM_GOLD_EDIT_CHILD_SPIN_GOLD = 4,
    GM_GOLD_EDIT_CHILD_SPIN_PLAT = 5,
};
int32_t GmGoldEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// A spinner step of delta applied to value within [minimum, maximum]: a step below 0 keeps value, a step
// past 2^32 - 1 gives the maximum (the minimum when that is higher), otherwise the sum clamped.
uint32_t GmGoldEditStep(uint32_t value, int64_t delta, uint32_t minimum, uint32_t maximum);
