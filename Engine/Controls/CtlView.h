// CtlView.h: the scrolling view: shows a page larger than itself inside a container, with an optional
// header and the scroll bars the page needs, and scrolls on the bars, the mouse wheel and touch swipes.
// Children by child code: 0 the container (whose child 0 is the page), 1 the header, 2 the horizontal and
// 3 the vertical scroll bar. Also the mouse-wheel accumulator that scrolling controls share.
#pragma once

#include "Engine/Frame/Frame.h"

// Styles. LEFT with RIGHT, or BOTTOM with TOP, is a caller's mistake (asserted at creation).
enum : uint32_t {
    CTL_VIEW_STYLE_ALIGN_BOTTOM = 0x2000, // a page shorter than the view sits at the bottom, else the top
    CTL_VIEW_STYLE_ALIGN_RIGHT = 0x4000,  // a page narrower than the view sits at the right, else the left
    CTL_VIEW_STYLE_SCROLL_ON_BOTTOM = 0x8000, // horizontal scrolling, bar at the bottom
    CTL_VIEW_STYLE_SCROLL_ON_LEFT = 0x10000,  // vertical scrolling, bar on the left
    CTL_VIEW_STYLE_SCROLL_ON_RIGHT = 0x20000, // vertical scrolling, bar on the right
    CTL_VIEW_STYLE_SCROLL_ON_TOP = 0x40000,   // horizontal scrolling, bar at the top
    CTL_VIEW_STYLE_SCROLL_ALWAYS = 0x80000,   // a bar of an enabled direction exists even when the page fits
};

// Class flag of the view's class: the bars lie over the page instead of taking room from it.
constexpr uint32_t CTL_VIEW_CLASS_OVERLAY = 0x1;

// The view's messages, numbered down so that classes above it can number theirs up from FRAME_MSG_EX. Every
// other message from FRAME_MSG_EX up is passed to the page, so a class on the page answers it.
enum : unsigned {
    CTL_VIEW_MSG_GET_HEADER = 0x7fffffff,       // result: uint32_t* (0: none)
    CTL_VIEW_MSG_GET_SCROLL_H = 0x7ffffffe,     // result: CtlViewScrollData*
    CTL_VIEW_MSG_GET_SCROLL_CLASS = 0x7ffffffd, // result: FrameProc*, stacked on the bars; the page answers
    CTL_VIEW_MSG_GET_PAGE = 0x7ffffffc,         // result: uint32_t* (0: none)
    CTL_VIEW_MSG_GET_SCROLL_V = 0x7ffffffb,     // result: CtlViewScrollData*
    CTL_VIEW_MSG_SHOW_SCROLL_BARS = 0x7ffffffa, // value: 0 hides the bars (they keep their room)
    CTL_VIEW_MSG_ENSURE_VISIBLE = 0x7ffffff9,   // const MathRect* in page space (valid, asserted)
    CTL_VIEW_MSG_SET_HEADER = 0x7ffffff8,       // const CtlViewPageDesc*
    CTL_VIEW_MSG_SET_SCROLL_H = 0x7ffffff7,     // value: the position
    CTL_VIEW_MSG_SET_WHEEL_STEP = 0x7ffffff6,   // value: units per wheel notch and line step
    CTL_VIEW_MSG_SET_PAGE = 0x7ffffff5,         // const CtlViewPageDesc*
    CTL_VIEW_MSG_SET_SCROLL_V = 0x7ffffff4,     // value: the position
    CTL_VIEW_MSG_SHOW_HEADER = 0x7ffffff3,      // value: shown or not
};

// After a layout that changed the page's size: wparam a CtlViewPageSizeChange valid during the call. The
// view also passes on every notification above 6 that its page sends.
constexpr unsigned CTL_VIEW_NOTIFY_PAGE_SIZE = 0x7fffffff;

// Creates a page or a header: its style (0x300 is added), frame procedure and create parameter.
struct CtlViewPageDesc {
    uint32_t style;
    FrameProc proc;
    uintptr_t param;
};
// One bar's page size, range and position; all zero when that bar does not exist.
struct CtlViewScrollData {
    uint32_t size;
    int32_t min, max;
    int32_t pos;
};
struct CtlViewPageSizeChange {
    MathVec2 oldPageSize;
    CtlViewScrollData oldH, oldV;
    MathVec2 newPageSize;
    CtlViewScrollData newH, newV;
};

// The frame procedure (no base); the create parameter is a CtlViewPageDesc* or null.
int32_t CtlViewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

uint32_t CtlViewGetHeader(uint32_t frameId);
uint32_t CtlViewGetPage(uint32_t frameId);
void CtlViewGetScrollH(uint32_t frameId, CtlViewScrollData* data);
void CtlViewGetScrollV(uint32_t frameId, CtlViewScrollData* data);
void CtlViewShowScrollBars(uint32_t frameId, unsigned show);
// Scrolls so that rect (page space) shows, as far as the bars allow.
void CtlViewEnsureVisible(uint32_t frameId, const MathRect& rect);
void CtlViewSetHeader(uint32_t frameId, const CtlViewPageDesc& desc);
// Nothing when the bar does not exist or already stands there.
void CtlViewSetScrollH(uint32_t frameId, int32_t pos);
void CtlViewSetScrollV(uint32_t frameId, int32_t pos);
void CtlViewSetWheelStep(uint32_t frameId, int32_t step);
// Destroys the page (and everything beside it in the container) and creates the new one.
void CtlViewSetPage(uint32_t frameId, const CtlViewPageDesc& desc);
void CtlViewShowHeader(uint32_t frameId, unsigned show);

// Turns wheel deltas into whole units, keeping the remainder.
struct CtlWheelAccum {
    float sum;
    float unit;    // positive
    int32_t flags; // CTL_WHEEL_RESET_ON_TURN
};
constexpr int32_t CTL_WHEEL_RESET_ON_TURN = 0x1; // a delta against the sum's sign drops the sum first
void CtlWheelAccumInit(CtlWheelAccum* accum, float unit, int32_t flags);
// The whole units (multiples of the unit, signed) the sum reached with delta; 0 for a delta of 0.
float CtlWheelAccumAdd(CtlWheelAccum* accum, float delta);
