// GmSplit.h: the two amount prompts: the gold split prompt (an amount of gold to drop, deposit or withdraw)
// and the item split prompt (a part of an item stack). Each is a dialog child of its caller's window with a
// prompt text, an amount field, "Max", OK and Cancel; on OK it notifies its parent with the amount and
// destroys itself. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Gold split (GmGoldSplitProc) ----

// The prompt frame's style picks the gold that bounds the amount: STORABLE what may be stored, WITHDRAWABLE
// what may be withdrawn, neither the carried gold.
enum : uint32_t {
    GM_GOLD_SPLIT_STYLE_STORABLE = 0x1000,
    GM_GOLD_SPLIT_STYLE_WITHDRAWABLE = 0x2000,
};
// Create record (required): coded strings, copied before the call returns.
struct GmGoldSplitCreate {
    const wchar* prompt;
    const wchar* okCaption;
};
enum : uint32_t {
    GM_GOLD_SPLIT_CHILD_PROMPT = 0,
    GM_GOLD_SPLIT_CHILD_GOLD_EDIT = 1,
    GM_GOLD_SPLIT_CHILD_MAX = 2,
    GM_GOLD_SPLIT_CHILD_OK = 3,
    GM_GOLD_SPLIT_CHILD_CANCEL = 4,
};
// Notification on OK: wparam the amount.
constexpr unsigned GM_GOLD_SPLIT_NOTIFY_AMOUNT = 7;
int32_t GmGoldSplitProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Item split (GmItemSplitProc) ----

// Create record (required, item id nonzero): coded strings, copied before the call returns. The item's
// stack must hold at least 2 when the prompt opens; a smaller one closes the prompt with an Error line.
struct GmItemSplitCreate {
    uint32_t itemId;
    const wchar* okCaption;
    const wchar* prompt;
};
// The target a caller stores for itself (message 86) and reads back on OK (message 85).
struct GmItemSplitTarget {
    uint32_t bagSlot;
    uint32_t slot;
};
enum : unsigned {
    GM_ITEM_SPLIT_MSG_GET_TARGET = 85, // result: GmItemSplitTarget* (null asserts "inventorySlot")
    GM_ITEM_SPLIT_MSG_SET_TARGET = 86, // msg: const GmItemSplitTarget*
};
enum : uint32_t {
    GM_ITEM_SPLIT_CHILD_PROMPT = 0,
    GM_ITEM_SPLIT_CHILD_EDIT = 1,
    GM_ITEM_SPLIT_CHILD_SPINNER = 2,
    GM_ITEM_SPLIT_CHILD_OK = 3,
    GM_ITEM_SPLIT_CHILD_MAX = 4,
    GM_ITEM_SPLIT_CHILD_CANCEL = 5,
};
// Notification on OK: wparam the item id, lparam the amount.
constexpr unsigned GM_ITEM_SPLIT_NOTIFY_AMOUNT = 7;
int32_t GmItemSplitProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Opens an item prompt for itemId as child code of parent (replacing one there) with the standard dialog
// class, its OK caption and prompt from the text strings okText and promptText; the prompt, 0 when it could
// not be made.
uint32_t GmItemSplitOpen(uint32_t parent, uint32_t style, uint32_t code, uint32_t itemId, uint32_t okText,
                         uint32_t promptText);

// The amount a typed text gives: decimal digits (leading zeros ignored; anything else reads as 0), clamped
// at 2^32 - 1.
uint32_t GmItemSplitParse(const wchar* text);
