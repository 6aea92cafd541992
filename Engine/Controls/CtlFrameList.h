// CtlFrameList.h: the frame list: child frames of any class ("items", known by child code) stacked top to
// bottom in the toolkit's child order, optionally kept sorted by a caller's comparison; and its selection
// class, which adds one selected item. Usually the page of a scrolling view, which passes these messages on.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

#include <cstdint>

// Styles of the list's frame.
constexpr uint32_t CTL_FRAMELIST_STYLE_KEEP_HIDDEN = 0x2000; // hidden items keep their place
constexpr uint32_t CTL_FRAMELIST_STYLE_FIT_WIDTH = 0x4000;   // measures as wide as its widest item
// Styles of the selection class (on the same frame).
constexpr uint32_t CTL_FRAMELIST_SEL_STYLE_MOVE_ON = 0x8000;       // a removed or hidden selection moves on
constexpr uint32_t CTL_FRAMELIST_SEL_STYLE_SELECT_FIRST = 0x10000; // the first item added is selected

enum : unsigned {
    CTL_FRAMELIST_MSG_CLEAR = 85,
    CTL_FRAMELIST_MSG_ADD_ITEM = 86,          // msg: const CtlFrameListItemDesc*; result: uint32_t* or null
    CTL_FRAMELIST_MSG_REMOVE_ITEM = 87,       // msg: the code
    CTL_FRAMELIST_MSG_GET_RELATED_ITEM = 88,  // msg: CtlFrameListRelated*
    CTL_FRAMELIST_MSG_GET_RELATED_SHOWN = 89, // msg: CtlFrameListRelated*
    CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID = 90, // msg: the code; result: uint32_t*
    CTL_FRAMELIST_MSG_GET_ITEM_RECT = 91,     // msg: the code; result: MathRect*
    CTL_FRAMELIST_MSG_IS_EMPTY = 92,          // result: int32_t*
    CTL_FRAMELIST_MSG_IS_ITEM_SHOWN = 93,     // msg: the code; result: int32_t*
    CTL_FRAMELIST_MSG_MOVE_ITEM = 94,         // msg: const CtlFrameListMove*
    CTL_FRAMELIST_MSG_SORT = 95,
    CTL_FRAMELIST_MSG_RESORT_ITEM = 96,      // msg: the code
    CTL_FRAMELIST_MSG_SET_LAYOUT_FUNC = 97,  // msg: CtlFrameListLayoutFunc
    CTL_FRAMELIST_MSG_SET_MEASURE_FUNC = 98, // msg: CtlFrameListMeasureFunc
    CTL_FRAMELIST_MSG_SET_SORT_HANDLER = 99, // msg: CtlFrameListSortHandler
    CTL_FRAMELIST_MSG_SHOW_ITEM = 100,       // msg: const CtlFrameListShow*
    CTL_FRAMELIST_MSG_CLEAR_SELECTION = 101, // selection class
    CTL_FRAMELIST_MSG_GET_SELECTION = 102,   // selection class; result: CtlFrameListSelection*
    CTL_FRAMELIST_MSG_SELECT_ITEM = 103,     // selection class; msg: the code
};
// What the selection class sends an item, so that it can show the state; no argument.
enum : unsigned {
    CTL_FRAMELIST_ITEM_MSG_DESELECTED = 85,
    CTL_FRAMELIST_ITEM_MSG_SELECTED = 86,
};
// What the list tells its parent.
enum : unsigned {
    CTL_FRAMELIST_NOTIFY_ITEM = 7,       // wparam: const FrameNotifyRecord*, an item's own notification
    CTL_FRAMELIST_NOTIFY_DESELECTED = 8, // wparam: the code
    CTL_FRAMELIST_NOTIFY_SELECTED = 9,   // wparam: the code
};
// What an item tells the selection class: select me (consumed), drop me (consumed).
enum : unsigned {
    CTL_FRAMELIST_ITEM_NOTIFY_DESELECT = 7,
    CTL_FRAMELIST_ITEM_NOTIFY_SELECT = 8,
};

// Nonzero when itemA must come after itemB; items it orders neither way keep their relative order.
typedef uint32_t (*CtlFrameListSortHandler)(uint32_t itemA, uint32_t itemB);
// Places items (the item frames in child order) instead of the default stacking.
typedef void (*CtlFrameListLayoutFunc)(const TArray<uint32_t>& items, const FrameMsgLayout& msg);
// Fills *msg.result instead of the default measure.
typedef void (*CtlFrameListMeasureFunc)(const TArray<uint32_t>& items, const FrameMsgMeasure& msg);

struct CtlFrameListItemDesc {
    uint32_t style;
    uint32_t code;
    FrameProc proc;
    uintptr_t param;
};

enum : int32_t {
    CTL_FRAMELIST_REL_NEXT = 0,
    CTL_FRAMELIST_REL_PREV = 1,
    CTL_FRAMELIST_REL_FIRST = 2,
    CTL_FRAMELIST_REL_LAST = 3,
};
struct CtlFrameListRelated {
    int32_t relation;     // CTL_FRAMELIST_REL_...
    uint32_t siblingCode; // for NEXT and PREV
    uint32_t* frameId;    // out, may be null: 0 when none
    uint32_t* code;       // out, may be null: 0 when none
};
// Moves code's item: NEXT after the sibling, PREV before it, FIRST to the front, LAST to the end.
struct CtlFrameListMove {
    uint32_t code;
    int32_t relation;
    uint32_t siblingCode;
};
struct CtlFrameListShow {
    uint32_t code;
    uint32_t show;
};
struct CtlFrameListSelection {
    uint32_t hasSelection;
    uint32_t code;
};

// The list's frame procedure (no base); its create parameter is not read.
int32_t CtlFrameListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The selection class (base CtlFrameListProc).
int32_t CtlFrameListSelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Destroys every item.
void CtlFrameListClear(uint32_t frameId);
// Creates an item under the list (FRAME_STYLE_LAYOUT_PARENT and SIZES_PARENT added to style), in its sorted
// place when the list has a sort handler; returns its frame id.
uint32_t CtlFrameListAddItem(uint32_t frameId, uint32_t style, uint32_t code, FrameProc proc,
                             uintptr_t param);
// Destroys code's item, which must exist.
void CtlFrameListRemoveItem(uint32_t frameId, uint32_t code);
// The item related to siblingCode's (NEXT, PREV) or the first or last item; writes its frame id and code
// (0 and 0 when none) where given.
void CtlFrameListGetRelatedItem(uint32_t frameId, int32_t relation, uint32_t siblingCode,
                                uint32_t* itemFrameId, uint32_t* itemCode);
// The same, skipping hidden items.
void CtlFrameListGetRelatedShownItem(uint32_t frameId, int32_t relation, uint32_t siblingCode,
                                     uint32_t* itemFrameId, uint32_t* itemCode);
uint32_t CtlFrameListGetItemFrameId(uint32_t frameId, uint32_t code); // 0 when none
// The item's rectangle in root coordinates; the item must exist.
MathRect CtlFrameListGetItemRect(uint32_t frameId, uint32_t code);
uint32_t CtlFrameListIsEmpty(uint32_t frameId);
uint32_t CtlFrameListIsItemShown(uint32_t frameId, uint32_t code);
void CtlFrameListMoveItem(uint32_t frameId, uint32_t code, int32_t relation, uint32_t siblingCode);
// Sorts every item (stable) when there is a sort handler.
void CtlFrameListSort(uint32_t frameId);
// Moves code's item to its sorted place (after what it sorts by changed) when there is a sort handler.
void CtlFrameListResortItem(uint32_t frameId, uint32_t code);
void CtlFrameListSetLayoutFunc(uint32_t frameId, CtlFrameListLayoutFunc func);
void CtlFrameListSetMeasureFunc(uint32_t frameId, CtlFrameListMeasureFunc func);
// A new non-null handler sorts the list at once.
void CtlFrameListSetSortHandler(uint32_t frameId, CtlFrameListSortHandler handler);
void CtlFrameListShowItem(uint32_t frameId, uint32_t code, uint32_t show);
// Selection class: no selection afterwards.
void CtlFrameListClearSelection(uint32_t frameId);
// Selection class: 1 and the code in *selectedCode (asserted) when an item is selected, else 0.
uint32_t CtlFrameListGetSelection(uint32_t frameId, uint32_t* selectedCode);
// Selection class: selects code's item, which must exist and be shown.
void CtlFrameListSelectItem(uint32_t frameId, uint32_t code);
