// CtlMultiList.h: the multi-column list: rows of cells in a fixed set of columns, each cell an optional coded
// text, icons from one image list, a blob of caller data and a caller value; one selected row, an optional
// header row that never scrolls, and its own vertical scroll bar (child 0) counting whole rows.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

#include <cstdint>

// Styles.
enum : uint32_t {
    CTL_LIST_STYLE_HEADER = 0x2000,         // row 0 is a header: always shown on top, never removed
    CTL_LIST_STYLE_SCROLL_LEFT = 0x4000,    // the bar sits at the left and the cells start after it
    CTL_LIST_STYLE_NO_SELECTION = 0x8000,   // never selects a row
    CTL_LIST_STYLE_ORIGIN_BOTTOM = 0x10000, // rows stacked from the bottom, scrolling reversed; no header
    CTL_LIST_STYLE_OWNER_DRAW = 0x20000,    // the parent measures (12) and draws (10) the cells
    CTL_LIST_STYLE_SCROLL_ALWAYS = 0x40000, // the bar shows even when every row fits
};

constexpr uint32_t CTL_LIST_INDEX_HEADER = 0;
constexpr uint32_t CTL_LIST_INDEX_NULL = 0xFFFFFFFF;

// Messages; "value" arguments travel in the message word itself.
enum : unsigned {
    CTL_LIST_MSG_INSERT_ROW = 85,        // const CtlListItem[columns]
    CTL_LIST_MSG_CLEAR = 86,             // every row but the header
    CTL_LIST_MSG_REMOVE_ROW = 87,        // value: the row, -1 the selection
    CTL_LIST_MSG_INVALIDATE = 88,        // const CtlListCellAddr*, -1 for all
    CTL_LIST_MSG_FIND_ROW = 89,          // CtlListItem* query; index receives the row or -1
    CTL_LIST_MSG_HIT_TEST = 90,          // CtlListHitTestRecord*
    CTL_LIST_MSG_GET_ITEM = 91,          // CtlListItem* (in/out)
    CTL_LIST_MSG_GET_ROW_COUNT = 92,     // uint32_t* in the message
    CTL_LIST_MSG_METRICS = 93,           // result: CtlListMetrics*, zeroed; answered only by a skin class
    CTL_LIST_MSG_GET_FIRST_ROW = 94,     // uint32_t* in the message
    CTL_LIST_MSG_GET_SELECTION = 95,     // int32_t* in the message
    CTL_LIST_MSG_ROW_CLICK = 96,         // const CtlListRowClickRecord*
    CTL_LIST_MSG_MOVE_ROW = 97,          // const CtlListMoveRecord*
    CTL_LIST_MSG_ROW_CONTEXT = 98,       // const CtlListRowClickRecord*
    CTL_LIST_MSG_SET_IMAGE_LIST = 99,    // value: HFrameImageList or null
    CTL_LIST_MSG_SET_ITEM = 100,         // const CtlListItem*
    CTL_LIST_MSG_SCROLL_TO_ROW = 101,    // value
    CTL_LIST_MSG_ADD_SCROLL_CLASS = 102, // value: FrameProc
    CTL_LIST_MSG_SELECT_ROW = 103,       // value: row or -1
    CTL_LIST_MSG_TEXT = 104,             // FrameTextMsg of an ordinary cell's text
    CTL_LIST_MSG_TEXT_HEADER = 105,      // of a header-style cell
    CTL_LIST_MSG_TEXT_SELECTED = 106,    // of a selected row's cell
};

// Notifications to the parent; the records are valid during the call.
enum : unsigned {
    CTL_LIST_NOTIFY_DOUBLE_CLICK = 7,   // const CtlListNotifyCell*
    CTL_LIST_NOTIFY_ROW_DESTROY = 8,    // wparam: the row
    CTL_LIST_NOTIFY_PRESS = 9,          // const CtlListNotifyPress*
    CTL_LIST_NOTIFY_OWNER_DRAW = 10,    // CtlListOwnerDraw*
    CTL_LIST_NOTIFY_CLICK = 11,         // const CtlListNotifyRow*
    CTL_LIST_NOTIFY_OWNER_MEASURE = 12, // CtlListOwnerMeasure*
    CTL_LIST_NOTIFY_DRAG_END = 13,      // const CtlListNotifyDrag*: FRAME_MSG_DRAG_END over the list
    CTL_LIST_NOTIFY_DRAG_MOVE = 14,     // const CtlListNotifyDrag*: FRAME_MSG_DRAG_MOVE
    CTL_LIST_NOTIFY_DROP = 15,          // const CtlListNotifyDrag*: FRAME_MSG_DROP
    CTL_LIST_NOTIFY_DRAG_QUERY = 16,    // const CtlListNotifyDrag*: FRAME_MSG_DRAG_QUERY
    CTL_LIST_NOTIFY_CONTEXT = 17,       // const CtlListNotifyRow*
    CTL_LIST_NOTIFY_SELECTED = 18,      // wparam: the selection or -1
    CTL_LIST_NOTIFY_ENTER = 19,         // const CtlListNotifyHover*
    CTL_LIST_NOTIFY_LEAVE = 20,         // const CtlListNotifyHover*
};

// The caller's view of a cell.
struct CtlListItem {
    enum : uint32_t {
        FIELD_DATA = 0x1,
        FIELD_FLAGS = 0x2,
        FIELD_IMAGES = 0x4,
        FIELD_INDEX = 0x8,
        FIELD_PARAM = 0x10,
        FIELD_TEXT = 0x20,
        FIELD_TEXT_STYLE = 0x40,
    };
    uint32_t fieldMask;
    uint32_t dataBytes;
    void* data;
    uint32_t flags; // bit 0 header style (on a first cell: the row cannot be selected), bit 1 single line
    uint32_t imageCount;
    uint32_t* images;
    uint32_t index;
    uint32_t column;
    uint32_t param;
    uint32_t textMax; // characters of the buffer when reading
    wchar* text;      // a coded string when writing, the display text's buffer when reading
    uint32_t textStyle[2];
};
constexpr uint32_t CTL_LIST_CELL_HEADER = 0x1;
constexpr uint32_t CTL_LIST_CELL_SINGLE_LINE = 0x2;

// The create parameter (optional: one column of the full width).
struct CtlListCreate {
    uint32_t columns;
    const float* widths;            // columns - 1 fractions of the inner width; the last takes the rest
    const CtlListItem* headerItems; // columns items, required with CTL_LIST_STYLE_HEADER
};

// A skin's answer to CTL_LIST_MSG_METRICS; all zero is a borderless, gapless list.
struct CtlListMetrics {
    FrameProc scrollClass; // added on top of the scroll bar
    float leftBorder, bottomBorder, rightBorder, topBorder;
    float rowSpacing, columnSpacing;
};

struct CtlListCellAddr {
    uint32_t column, row;
};
struct CtlListHitTestRecord {
    float x, y;     // in the list's space
    int32_t row;    // out: -1 when none
    int32_t column; // out
};
struct CtlListRowClickRecord {
    uint32_t row; // -1 the selection
    float x, y;
};
struct CtlListMoveRecord {
    uint32_t srcIndex, dstIndex;
};

struct CtlListNotifyCell {
    uint32_t row, column;
    MathVec2 parentPoint;
};
struct CtlListNotifyPress {
    uint32_t row, column, param;
    MathVec2 parentPoint, cellPoint, cellSize;
    uint32_t buttons, modifiers;
};
struct CtlListNotifyRow {
    uint32_t row;
    MathVec2 parentPoint;
};
struct CtlListNotifyHover {
    uint32_t row, column, param;
    MathVec2 parentPoint, cellPoint;
};
// A drag message over the list: the row under the pointer (-1, with param and cellPoint 0, when none), its
// first cell's param, the pointer in the parent's space and relative to that cell, and the message itself
// (a target answers a query through drag->acceptWord).
struct CtlListNotifyDrag {
    int32_t row;
    uint32_t param;
    MathVec2 parentPoint, cellPoint;
    const FrameMsgDrag* drag;
};
// Owner draw: the parent appends the cell's models (one reference each, which the list takes) in the cell's
// own space; the list moves them to the cell's position.
struct CtlListOwnerDraw {
    uint32_t row, column;
    MathRect rect;
    MathVec2 position;
    TArray<HGrModel>* models;
};
struct CtlListOwnerMeasure {
    uint32_t row, column;
    float width, height;
    MathVec2* size; // preset {0, 0}
};

// The frame procedure (base CtlDefProc); the create parameter is a CtlListCreate* or null.
int32_t CtlListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

void CtlListInsertRow(uint32_t frameId, const CtlListItem* items);
void CtlListClear(uint32_t frameId);
void CtlListRemoveRow(uint32_t frameId, uint32_t row);
void CtlListInvalidate(uint32_t frameId, uint32_t row, uint32_t column);
void CtlListFindRow(uint32_t frameId, CtlListItem* query);
void CtlListHitTestMsg(uint32_t frameId, CtlListHitTestRecord* record);
void CtlListGetItem(uint32_t frameId, CtlListItem* item);
uint32_t CtlListGetRowCount(uint32_t frameId);
uint32_t CtlListGetFirstRow(uint32_t frameId);
int32_t CtlListGetSelection(uint32_t frameId);
void CtlListRowClick(uint32_t frameId, uint32_t row, float x, float y);
void CtlListMoveRow(uint32_t frameId, uint32_t srcIndex, uint32_t dstIndex);
void CtlListRowContextClick(uint32_t frameId, uint32_t row, float x, float y);
void CtlListSetImageList(uint32_t frameId, HFrameImageList imageList);
void CtlListSetItem(uint32_t frameId, const CtlListItem* item);
void CtlListScrollToRow(uint32_t frameId, uint32_t row);
void CtlListAddScrollClass(uint32_t frameId, FrameProc proc);
void CtlListSelectRow(uint32_t frameId, uint32_t row);
