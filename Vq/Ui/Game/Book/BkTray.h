// BkTray.h: the page tray (book type 2): a small dialog with a grid of 64 x 64 page slots in rows of three,
// the first row at the bottom; items dropped on the tray are inserted, removable pages are dragged out (drag
// kind 1 with a BkTrayDrag, which the bag window turns into a take-out request). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr float BK_TRAY_SLOT_SIDE = 64;
constexpr uint32_t BK_TRAY_CHILD_BACK = 0, BK_TRAY_CHILD_GRID = 1;
constexpr uint32_t BK_TRAY_SLOT_CHILD_BACK = 0, BK_TRAY_SLOT_CHILD_PICTURE = 3;
constexpr unsigned BK_TRAY_GRID_MSG_FILL = 85;
constexpr unsigned BK_TRAY_SLOT_MSG_PAGE = 85; // page index

// The data of a page dragged out of the tray (8 bytes).
struct BkTrayDrag {
    uint32_t bookItem;
    uint32_t pageNumber; // page index - 1
};
static_assert(sizeof(BkTrayDrag) == 8);

// The grid cell of the slot at index (0: page index 1): column 0..2 from the left, row from the bottom.
struct BkTrayCell {
    float column, row;
};
BkTrayCell BkTrayGetCell(unsigned index);
// Whether the page at pageIndex is in the book and may be taken out; false without a book.
bool BkTraySlotRemovable(int32_t pageIndex);

int32_t BkTrayProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t BkTrayGridProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t BkTraySlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
