// CtlScroll.h: the scroll bar: an integer range, a page size and a position, two step buttons, a track and
// a thumb. It never moves itself in answer to input: it asks its parent through notifications, and the
// parent sets the position (or glides it with a smoothed scroll).
#pragma once

#include "Engine/Frame/Frame.h"

// Styles.
enum : uint32_t {
    CTL_SCROLL_STYLE_HORIZONTAL = 0x2000,   // axis x; without it the bar is vertical
    CTL_SCROLL_STYLE_REVERSE = 0x4000,      // the position grows toward the back (top or left) end
    CTL_SCROLL_STYLE_BUTTONS_ONLY = 0x8000, // no track and no thumb; measured two buttons long
};

// The control's messages; "value" arguments travel in the message word itself.
enum : unsigned {
    CTL_SCROLL_MSG_METRICS = 85,        // msg: CtlScrollMetrics*, zeroed; answered only by a skin class
    CTL_SCROLL_MSG_GET_ELEMENT = 86,    // result: int32_t*
    CTL_SCROLL_MSG_GET_SIZE = 87,       // result: uint32_t*
    CTL_SCROLL_MSG_GET_POS = 88,        // result: int32_t*
    CTL_SCROLL_MSG_GET_RANGE = 89,      // result: CtlScrollRange*
    CTL_SCROLL_MSG_SCROLL_BY = 90,      // value: signed amount, glided
    CTL_SCROLL_MSG_ENSURE_VISIBLE = 91, // const CtlScrollRange* span
    CTL_SCROLL_MSG_SET_SIZE = 92,       // value; below 2 becomes 1
    CTL_SCROLL_MSG_SET_POS = 93,        // value; clamped, no notification
    CTL_SCROLL_MSG_SET_RANGE = 94,      // const CtlScrollRange*, max >= min (asserted)
};

// Notifications to the parent (lparam 0). NEXT means toward a larger position.
enum : unsigned {
    CTL_SCROLL_NOTIFY_LINE_NEXT = 7,
    CTL_SCROLL_NOTIFY_LINE_PREV = 8,
    CTL_SCROLL_NOTIFY_PAGE_NEXT = 9,
    CTL_SCROLL_NOTIFY_PAGE_PREV = 10,
    CTL_SCROLL_NOTIFY_POSITION = 11, // wparam: the position asked for
};

// The pressed or hit element.
enum : int32_t {
    CTL_SCROLL_NONE = 0,
    CTL_SCROLL_FORWARD_BUTTON = 1, // bottom or right
    CTL_SCROLL_BACK_BUTTON = 2,    // top or left
    CTL_SCROLL_PAGE_FORWARD = 3,   // the track after the thumb
    CTL_SCROLL_PAGE_BACK = 4,      // the track before the thumb
    CTL_SCROLL_THUMB = 5,
};

// An inclusive range of position units.
struct CtlScrollRange {
    int32_t min, max;
};
// The skin's metrics: 0 means the default (the bar's thickness 12; buttons as long as the bar is thick);
// a negative button length means no buttons.
struct CtlScrollMetrics {
    float thickness;
    float buttonLength;
};

// The frame procedure (base CtlDefProc); the create parameter is not read.
int32_t CtlScrollProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

int32_t CtlScrollGetElement(uint32_t frameId);
uint32_t CtlScrollGetSize(uint32_t frameId);
int32_t CtlScrollGetPos(uint32_t frameId);
void CtlScrollGetRange(uint32_t frameId, CtlScrollRange* range);
// Glides the position by amount over a short time, asking the parent for each step.
void CtlScrollScrollBy(uint32_t frameId, int32_t amount);
// Asks the parent for the position that shows span.
void CtlScrollEnsureVisible(uint32_t frameId, const CtlScrollRange& span);
void CtlScrollSetSize(uint32_t frameId, uint32_t size);
void CtlScrollSetPos(uint32_t frameId, int32_t pos);
void CtlScrollSetRange(uint32_t frameId, const CtlScrollRange& range);
// Nonzero when the page is smaller than the range.
unsigned CtlScrollCanScroll(uint32_t frameId);
