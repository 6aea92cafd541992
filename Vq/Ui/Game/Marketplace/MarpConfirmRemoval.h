// MarpConfirmRemoval.h: the dialog that asks the player to confirm removing or giving up an item, its text by
// the reason; it changes nothing itself: the caller acts on its notification and reads back the item and the
// context it set. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t MARKETPLACE_CONFIRM_REMOVAL_REASONS = 10;

// The create parameter (a pointer to it is passed to FrameCreate).
struct MarpConfirmRemovalCreate {
    uint32_t targetItem; // nonzero
    uint32_t secondItem; // 0: none; else the item the text names
    uint32_t reason;     // below MARKETPLACE_CONFIRM_REMOVAL_REASONS
};

enum : uint32_t {
    MARP_CONFIRM_CHILD_CONFIRM = 0,
    MARP_CONFIRM_CHILD_CANCEL = 1,
    MARP_CONFIRM_CHILD_TEXT = 2,
};
// Notifications to the parent, wparam the target item.
constexpr uint32_t MARP_CONFIRM_NOTIFY_CONFIRMED = 7, MARP_CONFIRM_NOTIFY_CANCELLED = 8;
// Class messages: 85 answers the target item, 86 the context agent, 87 the context slot's first value (the
// second in *(uint32_t*)result when given); 88 {agent} and 89 {two values} set them. 86 and 87 answer 0 while
// unset.
enum : uint32_t {
    MARP_CONFIRM_MSG_ITEM = 85,
    MARP_CONFIRM_MSG_AGENT = 86,
    MARP_CONFIRM_MSG_SLOT = 87,
    MARP_CONFIRM_MSG_SET_AGENT = 88,
    MARP_CONFIRM_MSG_SET_SLOT = 89,
};

// The text of a reason; 0 for a reason without a dialog (10 or more).
uint32_t MarpConfirmRemovalText(uint32_t reason);
// Creates the dialog under parent; 0 (with an Error line) for a reason of 10 or more or a target item of 0.
uint32_t MarpConfirmRemovalCreateDialog(uint32_t parent, uint32_t style, uint32_t code,
                                        const MarpConfirmRemovalCreate& create);
int32_t MarpConfirmRemovalProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The item module's name of an item for the text (null when it is not held); tests script it.
struct MarpConfirmCalls {
    const wchar* (*itemName)(uint32_t item);
};
void MarpConfirmSetCallsForTest(const MarpConfirmCalls* calls); // null restores the real calls
