// InvBags.h: the bags strip of the inventory window: the five basic bag slots as item places and the trash.
// A click on a place opens its bag, a drag held over it for half a second opens it too, items and bags
// dropped on a place move into that bag (or become its bag), and the trash destroys an item after a
// question. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr unsigned INV_BAGS_PLACES = 5;
constexpr uint32_t INV_BAGS_CHILD_TRASH = 5;
// Message to the strip: msg the bag slot to highlight, or ITEM_BAG_SLOTS for none.
constexpr unsigned INV_BAGS_MSG_HIGHLIGHT = 85;
// Notifications to the inventory window: wparam the bag slot.
enum : unsigned {
    INV_BAGS_NOTIFY_CLICKED = 7,
    INV_BAGS_NOTIFY_HOVERED = 8,
};
// The trash's question box (child 0 of the trash): texts and notification.
constexpr uint32_t INV_TRASH_TEXT_QUESTION = 793;
constexpr uint32_t INV_TRASH_ART = 122676;
// Silhouette kinds of the five places when not highlighted.
constexpr uint32_t INV_BAGS_SILHOUETTES[INV_BAGS_PLACES] = {10, 12, 11, 11, 12};

int32_t InvBagsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t InvTrashProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The key label of each place from the toolkit's key remap table: places 0-3 the last OS key that stands
// for control key 178 + place, 0 when none; place 4 always 0.
void InvBagsKeyLabels(uint32_t labels[INV_BAGS_PLACES]);
// The trash's answer to a drag of kind carrying item (its test seam as well as its drag query).
int32_t InvTrashAccept(uint32_t kind, uint32_t item);
