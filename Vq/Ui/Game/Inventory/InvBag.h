// InvBag.h: the bag pane: the slots of one bag of the player's inventory as a grid of item places, kept in
// step with the item module's broadcasts, locking items offered in a trade, and turning a double click into
// the item's use (equip it, equip a bag, use at once, or put it on the cursor to apply it to another item).
// The create parameter is the bag slot (0-4 inventory bags, 7-20 storage bags). The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// Style bits of the pane frame.
enum : uint32_t {
    INV_BAG_STYLE_NO_TITLE_BAR = 0x1000,
    INV_BAG_STYLE_WIDE = 0x2000,       // as many columns as fit
    INV_BAG_STYLE_CONTINUOUS = 0x4000, // continues the last row of the bags before it, no border
};
constexpr uint32_t INV_BAG_CHILD_FIRST_SLOT = 2; // slot i is child i + 2
// Message 85: msg a const InvBagPut* (put the item into this bag).
constexpr unsigned INV_BAG_MSG_PUT = 85;
struct InvBagPut {
    uint32_t item, split;
};
// Notifications to the parent.
enum : unsigned {
    INV_BAG_NOTIFY_DRAG_ENDED = 7,
    INV_BAG_NOTIFY_RESIZED = 8,
};
constexpr uint32_t INV_BAG_ART_BORDER = 134698;

// The grid of a pane: columns, the continued row's first column, the first row's lower-left slot corner
// and the slot size and step, for a pane of width x height at scale with style bits; slotsBefore is the
// slot count of the bags before this one (only read with INV_BAG_STYLE_CONTINUOUS).
struct InvBagGrid {
    unsigned columns;
    unsigned continuation;
    float topMargin;
    MathVec2 first; // the first slot's lower-left corner
    float slotWidth, slotHeight, stepX, stepY;
};
InvBagGrid InvBagGridGet(float width, float height, float scale, uint32_t style, uint32_t slotsBefore);
// The position (lower-left corner) of slot index in a grid.
MathVec2 InvBagSlotPosition(const InvBagGrid& grid, unsigned index);
// The preferred size of a pane of slotCount slots within availableWidth (style, scale, slotsBefore as above).
MathVec2 InvBagMeasure(float availableWidth, float scale, uint32_t style, uint32_t slotsBefore, unsigned slotCount,
                       bool mobile);

int32_t InvBagProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Uses the item x of a pane as a double click does (equip, equip a bag, use at once, or put it on the
// cursor from the place that holds it); the pane frame and the item.
void InvBagUseItem(uint32_t pane, uint32_t item);
