// PvpItemListFrame.h: the frames of the PvP item creation window's lists: the list (a title over a scrolling
// view of rows) kept in step with its PvpItemList state, and its rows (an item picture, a title and a body,
// the highlight, the click sound), which scroll the selection into view once their texts are ready. The
// game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Ui/Game/PvpItem/PvpItemList.h"

#include <cstdint>

// The list's create parameter (a pointer to it): {agent, kind mask, 0 item list / 1 unlock list}.
struct PvpItemListCreate {
    uint32_t agent;
    uint32_t mask;
    uint32_t isUnlock;
};

// List messages.
enum : unsigned {
    PVP_ITEM_LIST_MSG_GET_SELECTION = 85, // result: int32_t*, the selected row's code (-1 none)
    PVP_ITEM_LIST_MSG_HAS_ROWS = 86,      // result: uint32_t*, nonzero when the list has rows
    PVP_ITEM_LIST_MSG_SELECT = 87,        // msg: the row code; selected without notification
    PVP_ITEM_LIST_MSG_FILTER = 88,        // msg: const PvpItemListFilter*; out of range refused (Error line)
    PVP_ITEM_LIST_MSG_REFRESH = 89,       // every row looked at again
};
// To the owner: the selection changed through the player or a fallback; wparam the code (-1 none).
constexpr unsigned PVP_ITEM_LIST_NOTIFY_SELECTED = 7;
enum : uint32_t {
    PVP_ITEM_LIST_CHILD_TITLE = 0,
    PVP_ITEM_LIST_CHILD_VIEW = 1, // its page is the frame list of the rows, by row code
};
constexpr uint32_t PVP_ITEM_LIST_TITLE_TEXT = 394;      // an item list's title
constexpr uint32_t PVP_ITEM_LIST_UPGRADE_TITLE = 54505; // an unlock list's title around its kind's text
constexpr float PVP_ITEM_LIST_SCROLL_SECONDS = 0.25f;

// The row's create parameter (a pointer to it).
struct PvpItemEntryCreate {
    uint32_t agent;
    uint32_t index;  // the row code; 0 the equipped item / no upgrade
    uint32_t itemId; // row 0 of an item list: the equipped item
    uint32_t slot;
};
// Row messages.
enum : unsigned {
    PVP_ITEM_ENTRY_MSG_GET_INDEX = 85,    // result: uint32_t*
    PVP_ITEM_ENTRY_MSG_SET_SELECTED = 86, // msg: selected; a locked unlock ignores it
    PVP_ITEM_ENTRY_MSG_REFRESH = 87,
};
// Row notifications (reaching the list through its view).
enum : unsigned {
    PVP_ITEM_ENTRY_NOTIFY_CLICKED = 7,        // wparam the index
    PVP_ITEM_ENTRY_NOTIFY_DOUBLE_CLICKED = 8, // wparam the index
    PVP_ITEM_ENTRY_NOTIFY_READY = 9,          // both texts decoded
    PVP_ITEM_ENTRY_NOTIFY_AGENT = 10,         // wparam uint32_t*: the list's agent
};
enum : uint32_t {
    PVP_ITEM_ENTRY_CHILD_IMAGE = 0,
    PVP_ITEM_ENTRY_CHILD_TITLE = 1,
    PVP_ITEM_ENTRY_CHILD_BODY = 2,
};
constexpr uint32_t PVP_ITEM_ENTRY_SOUND = 175330;   // a row clicked
constexpr uint32_t PVP_ITEM_ENTRY_ROW0_TITLE = 410; // row 0 without an item

int32_t PvpItemListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t PvpItemListEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);   // item rows
int32_t PvpItemUnlockEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // unlock rows

// The list's state (null for a frame that is not a PvP item list).
const PvpItemList* PvpItemListGetState(uint32_t listFrameId);
// The frame of the row with code, 0 when none.
uint32_t PvpItemListRowFrame(uint32_t listFrameId, uint32_t code);
