// CtlView.cpp: the scrolling view: its layout (header, bars, container, page), scrolling on the bars'
// notifications, the wheel and touch swipes, and the messages it passes to its page.
#include "Engine/Controls/CtlView.h"

#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlScroll.h"

#include "Base/Rtl/Assert.h"

#include <cmath>

// Runs a view that shows a page through a container and scrolls it with up to two bars. Layout
// measures the page, creates or destroys the bars, places everything and reports a changed page
// size to the parent. The bars hold the scroll positions; ApplyOffset turns them into the
// container's content offset after a layout, a position notification or a set-position message.
// Line and page notifications, wheel and swipes ask a bar to scroll. Per-view state lives in an
// SView that is allocated on create, reached through the frame's param slot and deleted on
// destroy. Messages the view does not know go to the page.
int32_t CtlViewContainerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

namespace {

// SView keeps no child ids: children are looked up by these codes each time, so a bar or header
// that was destroyed simply reads as 0. The page is not among them, being child 0 of the
// container.
enum : uint32_t { CODE_CONTAINER = 0, CODE_HEADER = 1, CODE_SCROLL_H = 2, CODE_SCROLL_V = 3 };
constexpr uint32_t CHILD_STYLE = FRAME_STYLE_LAYOUT_PARENT | FRAME_STYLE_SIZES_PARENT;
// Shared by the trial measurement and the final placement in LayoutView, so the room reserved for
// the header matches the room it gets.
constexpr uint32_t HEADER_PLACE = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y;
constexpr float BAR_GAP = 4.0f;
// Keeps float noise from raising a bar: with room for 400, a page of 400.05 gets none and one of
// 400.2 does.
constexpr float FIT_SLACK = 0.1f;
// Wheel deltas add up to this amount before the view moves, so two deltas of 60 make one step.
constexpr float WHEEL_UNIT = 120.0f;
// Compared with the components of the swipe's unit vector. It lies just under 0.707, the value at
// 45 degrees, so each direction passes on at least one axis and an exact diagonal on both. A swipe
// of (3, 4) gives 0.6 and 0.8 and counts as vertical.
constexpr float SWIPE_AXIS = 0.7f;

// One per view, owned by the frame's param slot from CreateView until FRAME_MSG_DESTROY.
struct SView {
    // Distance of a wheel step and of a bar's line step, and also the overlap kept by a page step.
    int32_t wheelStep = 32;
    uint32_t frame = 0;
    // Passed to FrameShow for each bar on layout; a hidden bar still exists, keeps its position
    // and is still placed.
    int32_t barsShown = 1;
    int32_t overlay = 0;
    CtlWheelAccum wheel = {};
    CtlSwipeTracker swipe = {};
    // Slot of the one finger being followed, or -1. It changes together with the swipe tracker's
    // state.
    int32_t trackedTouch = -1;
    // Why: the page's rectangle follows in the toolkit's next layout pass, so a second layout before it
    // would read the old size; the view alone places the page and remembers what it gave it.
    MathVec2 pageSize = {0, 0};
};

// Valid between CreateView filling the slot and the destroy message clearing it; a call outside
// that span asserts.
SView* ViewState(const FrameMsgHdr* hdr) {
    if (!hdr->param || !*hdr->param) ASSERT_TEXT("ptr");
    return (SView*)*hdr->param;
}

uint32_t Container(uint32_t view) {
    return FrameGetChild(view, CODE_CONTAINER);
}

uint32_t ViewPage(uint32_t view) {
    const uint32_t container = Container(view);
    return container ? FrameGetChild(container, 0) : 0;
}

// A missing bar yields zeros, which lets LayoutView compare before and after without caring
// whether the bar existed.
CtlViewScrollData ScrollData(uint32_t view, uint32_t code) {
    const uint32_t bar = FrameGetChild(view, code);
    if (!bar) return {0, 0, 0, 0};
    CtlScrollRange range;
    CtlScrollGetRange(bar, &range);
    return {CtlScrollGetSize(bar), range.min, range.max, CtlScrollGetPos(bar)};
}

// The y axis points up, hence the different signs: bars at 30 and 50 give an offset of (-30, 50),
// moving the content left and up. A missing bar counts as position 0, so losing a bar also takes
// back its scroll.
void ApplyOffset(uint32_t view) {
    const uint32_t h = FrameGetChild(view, CODE_SCROLL_H), v = FrameGetChild(view, CODE_SCROLL_V);
    const float x = h ? (float)CtlScrollGetPos(h) : 0.0f, y = v ? (float)CtlScrollGetPos(v) : 0.0f;
    FrameSetContentOffset(Container(view), {-x, y});
}

uint32_t CreateChild(uint32_t parent, uint32_t code, const CtlViewPageDesc& desc) {
    return FrameCreate(parent, desc.style | CHILD_STYLE, code, desc.proc, desc.param, nullptr);
}

// One bar of the layout: created, placed and given room, or destroyed when not needed.
struct BarSide {
    // The style is used when the bar is created; the other three are placement flags, and consume
    // is left out when the bars overlay the page.
    uint32_t code, style, fill, side, consume;
};
// Works on the shared margins, so the order of calls decides the geometry: whatever is placed
// later gets what this bar left. Returns the bar's id, or 0 when it is not needed.
uint32_t LayoutBar(const SView& view, const BarSide& bar, bool needed, FrameProc scrollClass,
                   MathRect* margins) {
    uint32_t frameId = FrameGetChild(view.frame, bar.code);
    if (!needed) {
        if (frameId) FrameDestroy(frameId);
        return 0;
    }
    // An existing bar is reused so its position survives a new layout. The extra class is added at
    // creation alone, otherwise it would be added again on each pass.
    if (!frameId) {
        frameId = FrameCreate(view.frame, bar.style, bar.code, CtlScrollProc, 0, nullptr);
        if (scrollClass) FrameAddClass(frameId, scrollClass, 0);
    }
    // Set on each layout, because CTL_VIEW_MSG_SHOW_SCROLL_BARS just stores the flag and
    // invalidates the layout.
    FrameShow(frameId, view.barsShown);
    FrameMarginsPlace(frameId, bar.fill | bar.side | (view.overlay ? 0 : bar.consume), margins, nullptr);
    FrameMarginsShrink(BAR_GAP, bar.side, margins);
    return frameId;
}

MathVec2 MeasurePage(uint32_t page, float width, float height) {
    MathVec2 size;
    FrameMeasure(&size, page, {width, height});
    return size;
}

MathVec2 RectSize(const MathRect& rect) {
    if (!MathRectIsValid(rect)) ASSERT_TEXT("MathRectIsValid(rect)");
    return {rect.x1 - rect.x0, rect.y1 - rect.y0};
}

// Measures the page twice at most: first against the room without bars to decide which bars are
// needed, then against the room that is left once bars and header are placed.
void LayoutView(SView* view, uint32_t styles, float W, float H) {
    const uint32_t frameId = view->frame;
    const uint32_t page = ViewPage(frameId);
    // Without a page the bars and header stay as they are until one is set.
    if (!page) return;
    const bool scrollV = styles & (CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
    const bool scrollH = styles & (CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP);
    const bool always = styles & CTL_VIEW_STYLE_SCROLL_ALWAYS;
    const uint32_t header = FrameGetChild(frameId, CODE_HEADER);
    const bool headerShown = header && FrameIsShown(header);

    // A trial run on a copy of the margins: the header takes its share here just to find the room
    // left for the page.
    MathRect margins = {0, 0, W, H};
    if (headerShown) {
        MathVec2 occupied = {0, 0};
        FrameMarginsMeasure(header, HEADER_PLACE, &margins, &occupied, nullptr);
    }
    const MathVec2 avail = RectSize(margins);
    // A direction that can scroll is passed as 0 instead of the view's room, so the page reports
    // its own extent there.
    MathVec2 pageSize = MeasurePage(page, scrollH ? 0 : avail.x, scrollV ? 0 : avail.y);

    // Starts again from the full area, since the trial consumed the header's part. The bars are
    // placed before the header, so a vertical bar runs the full height and a top bar lies above
    // the header.
    margins = {0, 0, W, H};
    const MathVec2 oldPageSize = view->pageSize;
    CtlViewPageSizeChange change = {};
    // The old state has to be read before LayoutBar, which may destroy a bar and its position with
    // it.
    change.oldPageSize = oldPageSize;
    change.oldH = ScrollData(frameId, CODE_SCROLL_H);
    change.oldV = ScrollData(frameId, CODE_SCROLL_V);
    FrameProc scrollClass = nullptr;
    // The view sends this to itself; ViewMessage does not handle it, so it is passed to the page.
    // The pointer stays null if nothing answers, and the bars then get no extra class.
    FrameSendMsg(frameId, CTL_VIEW_MSG_GET_SCROLL_CLASS, 0, &scrollClass);

    const BarSide sideV = {CODE_SCROLL_V, FRAME_STYLE_LAYOUT_PARENT, FRAME_MARGINS_FILL_Y,
                           styles & CTL_VIEW_STYLE_SCROLL_ON_LEFT ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT,
                           FRAME_MARGINS_CONSUME_X};
    const uint32_t barV = LayoutBar(*view, sideV, scrollV && (always || pageSize.y > avail.y + FIT_SLACK),
                                    scrollClass, &margins);
    // Why: like the vertical decision, the horizontal one looks at the room before any bar took its share.
    const BarSide sideH = {CODE_SCROLL_H, (uint32_t)CTL_SCROLL_STYLE_HORIZONTAL | FRAME_STYLE_LAYOUT_PARENT,
                           FRAME_MARGINS_FILL_X,
                           styles & CTL_VIEW_STYLE_SCROLL_ON_BOTTOM ? FRAME_MARGINS_BOTTOM
                                                                    : FRAME_MARGINS_TOP,
                           FRAME_MARGINS_CONSUME_Y};
    const uint32_t barH = LayoutBar(*view, sideH, scrollH && (always || pageSize.x > avail.x + FIT_SLACK),
                                    scrollClass, &margins);

    if (headerShown) FrameMarginsPlace(header, HEADER_PLACE, &margins, nullptr);
    const MathVec2 avail2 = RectSize(margins);
    // A bar or its gap may have narrowed the page, which can change its height, as with wrapped
    // text. This time 0 is passed where a bar really exists, not merely where scrolling is
    // enabled, so a page without a horizontal bar is measured at the reduced width.
    if (avail2.x != avail.x || avail2.y != avail.y)
        pageSize = MeasurePage(page, barH ? 0 : avail2.x, barV ? 0 : avail2.y);

    // The range covers the whole page, not the page less the visible part. Rounding up keeps a
    // fractional last unit inside it: a height of 500.2 gives 0 to 501.
    if (barV) {
        CtlScrollSetSize(barV, MathRoundUnsigned(avail2.y));
        CtlScrollSetRange(barV, {0, MathCeil(pageSize.y)});
    }
    if (barH) {
        CtlScrollSetSize(barH, MathRoundUnsigned(avail2.x));
        CtlScrollSetRange(barH, {0, MathCeil(pageSize.x)});
    }
    FrameMarginsPlace(Container(frameId), FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
    const float x =
        (styles & CTL_VIEW_STYLE_ALIGN_RIGHT) && avail2.x > pageSize.x ? avail2.x - pageSize.x : 0;
    // A y of 0 rests the page on the container's bottom edge; the other case lines up the top
    // edges. With 200 of room and a page of 500, y is -300, so the page hangs 300 below the view,
    // and a scroll position of 300 lifts its bottom edge to 0.
    const float y =
        (styles & CTL_VIEW_STYLE_ALIGN_BOTTOM) && avail2.y > pageSize.y ? 0 : avail2.y - pageSize.y;
    FrameSetRect(page, {x, y}, pageSize);
    view->pageSize = pageSize;
    // Needed even if nobody scrolled: bars may have come, gone or received a new size and range
    // above.
    ApplyOffset(frameId);

    const bool barShown = (barV && FrameIsShown(barV)) || (barH && FrameIsShown(barH));
    // The view asks for the wheel just while a bar is shown; with hidden or missing bars it drops
    // that bit.
    FrameSetMouseMask(frameId, barShown ? uint32_t{FRAME_MOUSE_WHEEL} : 0u, barShown ? 0u : uint32_t{FRAME_MOUSE_WHEEL});

    // Compares the sizes of this and the previous layout, so a pass that leaves the page's size
    // alone sends no notification.
    if (pageSize.x == oldPageSize.x && pageSize.y == oldPageSize.y) return;
    change.newPageSize = pageSize;
    change.newH = ScrollData(frameId, CODE_SCROLL_H);
    change.newV = ScrollData(frameId, CODE_SCROLL_V);
    // Comes last because the receiver may destroy the view; CtlViewProc checks the frame before
    // going on. The record is on the stack, so a receiver must copy what it wants to keep.
    FrameNotify(frameId, CTL_VIEW_NOTIFY_PAGE_SIZE, (uintptr_t)&change, 0);
}

void BarNotify(const SView& view, const FrameNotifyRecord& record) {
    const uint32_t bar = record.childId;
    const int32_t step = view.wheelStep;
    const int32_t size = (int32_t)CtlScrollGetSize(bar);
    switch (record.notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_NEXT:
        CtlScrollScrollBy(bar, step);
        break;
    case CTL_SCROLL_NOTIFY_LINE_PREV:
        CtlScrollScrollBy(bar, -step);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_NEXT:
        // A page step leaves one line step of the old content in sight: a visible size of 200 with
        // a step of 32 moves by 168.
        CtlScrollScrollBy(bar, size - step);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_PREV:
        CtlScrollScrollBy(bar, step - size);
        break;
    // The bar reports a wanted position; it is written back to the bar first, because ApplyOffset
    // reads the bar and not the notification.
    case CTL_SCROLL_NOTIFY_POSITION:
        CtlScrollSetPos(bar, (int32_t)(intptr_t)record.wparam);
        ApplyOffset(view.frame);
        break;
    default:
        break;
    }
}

// Sorts by sender: the container's notifications go on to the view's parent, the bars' are used up
// here, and a header's are dropped. Numbers below FRAME_NOTIFY_EX are ignored.
void ViewNotify(const SView& view, const FrameNotifyRecord& record) {
    if (record.notifyId < FRAME_NOTIFY_EX) return;
    if (record.childCode == CODE_CONTAINER) {
        FrameNotify(view.frame, record.notifyId, record.wparam, record.lparam);
    } else if (record.childCode == CODE_SCROLL_H || record.childCode == CODE_SCROLL_V) {
        BarNotify(view, record);
    }
}

void Wheel(SView* view, float delta) {
    const float notches = CtlWheelAccumAdd(&view->wheel, delta);
    if (notches == 0) return;
    // The vertical bar has precedence; the wheel moves the horizontal one when there is no
    // vertical bar.
    uint32_t bar = FrameGetChild(view->frame, CODE_SCROLL_V);
    if (!bar) bar = FrameGetChild(view->frame, CODE_SCROLL_H);
    // One step per message, however many notches it carried.
    if (bar) CtlScrollScrollBy(bar, notches > 0 ? -view->wheelStep : view->wheelStep);
}

void EnsureRectVisible(uint32_t view, const MathRect* rect) {
    if (!rect || !MathRectIsValid(*rect)) ASSERT_TEXT("MathRectIsValid(data)");
    if (const uint32_t h = FrameGetChild(view, CODE_SCROLL_H))
        CtlScrollEnsureVisible(h, {MathFloor(rect->x0), MathCeil(rect->x1)});
    if (const uint32_t v = FrameGetChild(view, CODE_SCROLL_V)) {
        // Vertical positions count from the page's top.
        CtlScrollRange range;
        CtlScrollGetRange(v, &range);
        // Flips page space, where y grows upwards, into bar positions counted from the top. With a
        // maximum of 500, a rectangle from y 100 to 150 becomes 350 to 400. Rounding goes outwards
        // so no edge is cut off.
        CtlScrollEnsureVisible(v, {range.max - MathCeil(rect->y1), range.max - MathFloor(rect->y0)});
    }
}

// Sets the bar directly and therefore applies the offset itself, without waiting for a position
// notification.
void SetScroll(uint32_t view, uint32_t code, int32_t pos) {
    const uint32_t bar = FrameGetChild(view, code);
    if (!bar || CtlScrollGetPos(bar) == pos) return;
    CtlScrollSetPos(bar, pos);
    ApplyOffset(view);
}

void StopTracking(SView* view) {
    view->trackedTouch = -1;
    CtlSwipeTrackerReset(&view->swipe);
}

// Follows the tracked finger alone. The direction is judged when the tracker's move call returns
// true; after that the content follows the finger while the gesture is held.
void TouchMove(SView* view, const FrameMsgTouch& touch) {
    if ((int32_t)touch.slot != view->trackedTouch) return;
    const uint32_t h = FrameGetChild(view->frame, CODE_SCROLL_H),
                   v = FrameGetChild(view->frame, CODE_SCROLL_V);
    if (CtlSwipeTrackerMove(&view->swipe, *CtlSwipeConfigShared(), {touch.x, touch.y})) {
        const MathVec2 d = view->swipe.delta;
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        const float ux = d.x / length, uy = d.y / length;
        // Each axis counts only if its bar exists. With a single vertical bar a sideways swipe is
        // given up, while with both bars any direction passes.
        if ((std::fabs(uy) > SWIPE_AXIS && v) || (std::fabs(ux) > SWIPE_AXIS && h)) {
            FrameReleaseTouch(touch.slot);
        } else {
            StopTracking(view); // a direction the view cannot scroll
            return;
        }
    }
    if (view->swipe.state != CTL_GESTURE_HELD) return;
    const int32_t dx = MathRound(view->swipe.delta.x), dy = MathRound(view->swipe.delta.y);
    // The signs match ApplyOffset so that the content moves with the finger: dragging right lowers
    // the horizontal position, dragging up raises the vertical one.
    if (h && dx) CtlScrollScrollBy(h, -dx);
    if (v && dy) CtlScrollScrollBy(v, dy);
}

void TouchDown(SView* view, const FrameMsgTouch& touch, void* result) {
    // One finger at a time: a second touch is ignored until StopTracking sets the slot back to -1.
    if (view->trackedTouch != -1 || !touch.value) return;
    view->trackedTouch = (int32_t)touch.slot;
    CtlSwipeTrackerBegin(&view->swipe, {touch.x, touch.y});
    // The touch is claimed through the result just when it was not delegated, though a delegated
    // touch is tracked as well.
    if (!touch.delegated && result) *(uint32_t*)result = 1;
}

void ViewGamepadTarget(uint32_t view, FrameGamepadTarget* target) {
    if (!target) return;
    const uint32_t v = FrameGetChild(view, CODE_SCROLL_V), h = FrameGetChild(view, CODE_SCROLL_H);
    // When bit 0 is asked for and a bar exists, that bar becomes the target, vertical first, and
    // the bit is marked as taken. Otherwise the page is the target; with no page either, the
    // target stays unchanged.
    if ((target->ancestorQuery & 1) && (v || h)) {
        target->frameId = v ? v : h;
        target->taken |= 1;
    } else if (const uint32_t page = ViewPage(view)) {
        target->frameId = page;
    }
}

void MeasureView(uint32_t view, const FrameMsgMeasure& measure) {
    const uint32_t page = ViewPage(view);
    if (!page) return;
    // The page's wish is capped by the offer: offered 300 by 200, a page of 250 by 500 makes the
    // view 250 by 200. Without a page the result is left untouched.
    const MathVec2 size = MeasurePage(page, measure.width, measure.height);
    *measure.result = {std::fmin(measure.width, size.x), std::fmin(measure.height, size.y)};
}

void CreateView(const FrameMsgHdr* hdr, uintptr_t msg) {
    const uint32_t frameId = hdr->frameId;
    // The slot must be empty, or an earlier state would be overwritten and lost.
    if (*hdr->param) ASSERT_TEXT("!*hdr.param");
    if ((hdr->styles & CTL_VIEW_STYLE_SCROLL_ON_LEFT) && (hdr->styles & CTL_VIEW_STYLE_SCROLL_ON_RIGHT))
        ASSERT_TEXT("!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_LEFT) && "
                    "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_RIGHT))");
    if ((hdr->styles & CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) && (hdr->styles & CTL_VIEW_STYLE_SCROLL_ON_TOP))
        ASSERT_TEXT("!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) && "
                    "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_TOP))");
    SView* view = new SView;
    view->frame = frameId;
    view->overlay = hdr->classFlags & CTL_VIEW_CLASS_OVERLAY;
    CtlWheelAccumInit(&view->wheel, WHEEL_UNIT, CTL_WHEEL_RESET_ON_TURN);
    *hdr->param = (uintptr_t)view;
    // The children are created after the slot is filled, because a message they cause to reach the
    // view would otherwise fail the assertion in ViewState.
    const uint32_t container =
        FrameCreate(frameId, CHILD_STYLE, CODE_CONTAINER, CtlViewContainerProc, 0, nullptr);
    FrameSetContentOffset(container, {0, 0});
    FrameSetMouseMask(container, 0, ~0u);
    FrameSetTouchMask(frameId, FRAME_TOUCH_TAKES, 0);
    // For a create message, msg points to the create parameter, which is itself the descriptor's
    // address, hence the double step. A null descriptor gives a view without a page until
    // CTL_VIEW_MSG_SET_PAGE.
    const CtlViewPageDesc* desc = (const CtlViewPageDesc*)*(const uintptr_t*)msg;
    if (desc) CreateChild(container, 0, *desc);
}

// The view's own messages; false for the others.
bool ViewMessage(const FrameMsgHdr* hdr, SView* view, uintptr_t msg, void* result) {
    // The getters assert their result pointer, while the messages that take a descriptor read it
    // without a null check, so callers must pass one.
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case CTL_VIEW_MSG_GET_HEADER:
        if (!result) ASSERT_TEXT("headerId");
        *(uint32_t*)result = FrameGetChild(frameId, CODE_HEADER);
        return true;
    case CTL_VIEW_MSG_GET_SCROLL_H:
    case CTL_VIEW_MSG_GET_SCROLL_V:
        if (!result) ASSERT_TEXT("scrollData");
        *(CtlViewScrollData*)result =
            ScrollData(frameId, hdr->msgId == CTL_VIEW_MSG_GET_SCROLL_H ? CODE_SCROLL_H : CODE_SCROLL_V);
        return true;
    case CTL_VIEW_MSG_GET_PAGE:
        if (!result) ASSERT_TEXT("pageId");
        *(uint32_t*)result = ViewPage(frameId);
        return true;
    case CTL_VIEW_MSG_SHOW_SCROLL_BARS:
        view->barsShown = msg ? 1 : 0;
        FrameInvalidateLayout(frameId);
        return true;
    case CTL_VIEW_MSG_ENSURE_VISIBLE:
        EnsureRectVisible(frameId, (const MathRect*)msg);
        return true;
    case CTL_VIEW_MSG_SET_HEADER:
        // The old header goes first so that two children never share the header's code.
        if (const uint32_t header = FrameGetChild(frameId, CODE_HEADER)) FrameDestroy(header);
        CreateChild(frameId, CODE_HEADER, *(const CtlViewPageDesc*)msg);
        return true;
    case CTL_VIEW_MSG_SET_SCROLL_H:
    case CTL_VIEW_MSG_SET_SCROLL_V:
        SetScroll(frameId, hdr->msgId == CTL_VIEW_MSG_SET_SCROLL_H ? CODE_SCROLL_H : CODE_SCROLL_V,
                  (int32_t)(intptr_t)msg);
        return true;
    case CTL_VIEW_MSG_SET_WHEEL_STEP:
        view->wheelStep = (int32_t)(intptr_t)msg;
        return true;
    case CTL_VIEW_MSG_SET_PAGE: {
        const uint32_t container = Container(frameId);
        // Clears the container and not the view, so bars, header and wheel step outlive a change
        // of page.
        FrameDestroyChildren(container);
        // Forgetting the old size makes the next layout report the new page even if it is as large
        // as the last one, unless it measures 0 by 0.
        view->pageSize = {0, 0};
        CreateChild(container, 0, *(const CtlViewPageDesc*)msg);
        return true;
    }
    case CTL_VIEW_MSG_SHOW_HEADER: {
        const uint32_t header = FrameGetChild(frameId, CODE_HEADER);
        if (!header) ASSERT_TEXT("headerId");
        FrameShow(header, msg ? 1 : 0);
        // A hidden header takes no room in LayoutView, so the page must be laid out again after
        // either change.
        FrameInvalidateLayout(frameId);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// The bare frame between the view and its page: the page's notifications go on to the view.
int32_t CtlViewContainerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
        // Lower numbers stop here, just as in ViewNotify, which receives these under the
        // container's child code.
        if (record->notifyId >= FRAME_NOTIFY_EX)
            FrameNotify(hdr->frameId, record->notifyId, record->wparam, record->lparam);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Works in three stages: class and lifetime messages, which must not rely on existing state;
// messages from FRAME_MSG_EX up, for the view or its page; and the toolkit's other messages, which
// do their work here and then go to the base procedure.
int32_t CtlViewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // Fills in the shared swipe settings just when none are set, so values chosen earlier are
        // kept.
        if (!CtlSwipeConfigIsSet()) *CtlSwipeConfigShared() = CTL_SWIPE_CONFIG_DEFAULTS;
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_CLASS_CREATE:
    case FRAME_MSG_CLASS_UNREGISTER:
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_CREATE:
        CreateView(hdr, msg);
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_DESTROY:
        // The slot is cleared after the delete, so a later message trips the assertion in
        // ViewState instead of using freed memory.
        delete ViewState(hdr);
        *hdr->param = 0;
        return FrameCallBaseProc(hdr, msg, result);
    default:
        break;
    }
    SView* view = ViewState(hdr);
    if (hdr->msgId >= FRAME_MSG_EX) {
        if (ViewMessage(hdr, view, msg, result)) return FrameCallBaseProc(hdr, msg, result);
        const uint32_t page = ViewPage(frameId);
        const int32_t answer = page ? FrameSendMsg(page, hdr->msgId, msg, result) : 0;
        // The page's handler may have destroyed the view, so the base is called just for a frame
        // that still exists. The page's answer wins over the base's whenever there was a page.
        const int32_t base = FrameIsValid(frameId) ? FrameCallBaseProc(hdr, msg, result) : 0;
        return page ? answer : base;
    }
    switch (hdr->msgId) {
    case FRAME_MSG_GAMEPAD_TARGET:
        ViewGamepadTarget(frameId, (FrameGamepadTarget*)result);
        break;
    case FRAME_MSG_MOUSE_WHEEL:
        Wheel(view, ((const FrameMsgMouse*)msg)->amount);
        break;
    case FRAME_MSG_NOTIFY:
        ViewNotify(*view, *(const FrameNotifyRecord*)msg);
        // A receiver up the chain may destroy the view during the notification; its state and
        // param slot are then gone, so the base call is skipped.
        if (!FrameIsValid(frameId)) return 0;
        break;
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)msg;
        LayoutView(view, hdr->styles, layout->width, layout->height);
        // The page-size notification at the end of LayoutView can destroy the view in the same
        // way.
        if (!FrameIsValid(frameId)) return 0;
        break;
    }
    case FRAME_MSG_MEASURE:
        MeasureView(frameId, *(const FrameMsgMeasure*)msg);
        break;
    case FRAME_MSG_TOUCH_DOWN:
        TouchDown(view, *(const FrameMsgTouch*)msg, result);
        break;
    case FRAME_MSG_TOUCH_MOVE:
        TouchMove(view, *(const FrameMsgTouch*)msg);
        break;
    case FRAME_MSG_TOUCH_UP:
    case FRAME_MSG_TOUCH_CANCEL:
        // Lifting another finger does not end the swipe; up and cancel are treated alike.
        if ((int32_t)((const FrameMsgTouch*)msg)->slot == view->trackedTouch) StopTracking(view);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

uint32_t CtlViewGetHeader(uint32_t frameId) {
    // Stays 0 if the message is not answered, which reads the same as having no header.
    uint32_t header = 0;
    FrameSendMsg(frameId, CTL_VIEW_MSG_GET_HEADER, 0, &header);
    return header;
}

uint32_t CtlViewGetPage(uint32_t frameId) {
    uint32_t page = 0;
    FrameSendMsg(frameId, CTL_VIEW_MSG_GET_PAGE, 0, &page);
    return page;
}

void CtlViewGetScrollH(uint32_t frameId, CtlViewScrollData* data) {
    FrameSendMsg(frameId, CTL_VIEW_MSG_GET_SCROLL_H, 0, data);
}

void CtlViewGetScrollV(uint32_t frameId, CtlViewScrollData* data) {
    FrameSendMsg(frameId, CTL_VIEW_MSG_GET_SCROLL_V, 0, data);
}

void CtlViewShowScrollBars(uint32_t frameId, unsigned show) {
    FrameSendMsg(frameId, CTL_VIEW_MSG_SHOW_SCROLL_BARS, show, nullptr);
}

void CtlViewEnsureVisible(uint32_t frameId, const MathRect& rect) {
    // The rectangle is passed by address and read while the message is handled, so a temporary
    // will do.
    FrameSendMsg(frameId, CTL_VIEW_MSG_ENSURE_VISIBLE, (uintptr_t)&rect, nullptr);
}

void CtlViewSetHeader(uint32_t frameId, const CtlViewPageDesc& desc) {
    FrameSendMsg(frameId, CTL_VIEW_MSG_SET_HEADER, (uintptr_t)&desc, nullptr);
}

void CtlViewSetScrollH(uint32_t frameId, int32_t pos) {
    // Widening through intptr_t keeps the sign, and the handler narrows it back the same way, so
    // -5 arrives as -5.
    FrameSendMsg(frameId, CTL_VIEW_MSG_SET_SCROLL_H, (uintptr_t)(intptr_t)pos, nullptr);
}

void CtlViewSetScrollV(uint32_t frameId, int32_t pos) {
    FrameSendMsg(frameId, CTL_VIEW_MSG_SET_SCROLL_V, (uintptr_t)(intptr_t)pos, nullptr);
}

void CtlViewSetWheelStep(uint32_t frameId, int32_t step) {
    FrameSendMsg(frameId, CTL_VIEW_MSG_SET_WHEEL_STEP, (uintptr_t)(intptr_t)step, nullptr);
}

void CtlViewSetPage(uint32_t frameId, const CtlViewPageDesc& desc) {
    FrameSendMsg(frameId, CTL_VIEW_MSG_SET_PAGE, (uintptr_t)&desc, nullptr);
}

void CtlViewShowHeader(uint32_t frameId, unsigned show) {
    FrameSendMsg(frameId, CTL_VIEW_MSG_SHOW_HEADER, show, nullptr);
}

// ---- Wheel accumulator ----

void CtlWheelAccumInit(CtlWheelAccum* accum, float unit, int32_t flags) {
    // A unit of 0 would keep the loops in CtlWheelAccumAdd running forever, as taking 0 away never
    // brings the sum below it.
    if (!(unit != 0)) ASSERT_TEXT("unit != 0");
    accum->sum = 0;
    accum->unit = std::fabs(unit);
    accum->flags = flags;
}

float CtlWheelAccumAdd(CtlWheelAccum* accum, float delta) {
    if (delta == 0) return 0;
    // Lets a change of direction take effect at once: with a sum of 90, a delta of -30 leaves -30
    // rather than 60, so the old remainder need not be undone first.
    if ((accum->flags & CTL_WHEEL_RESET_ON_TURN) && (accum->sum > 0) != (delta > 0) && accum->sum != 0)
        accum->sum = 0;
    accum->sum += delta;
    float whole = 0;
    // With a unit of 120, a sum of 100 and a delta of 150 make 250; two rounds return 240 and
    // leave 10. The result is in wheel units, not a count of notches. At most one of the two loops
    // runs, and the remainder ends up smaller than the unit.
    while (accum->sum >= accum->unit) {
        accum->sum -= accum->unit;
        whole += accum->unit;
    }
    while (accum->sum <= -accum->unit) {
        accum->sum += accum->unit;
        whole -= accum->unit;
    }
    return whole;
}
