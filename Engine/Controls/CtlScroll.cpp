// CtlScroll.cpp: the scroll bar's geometry along its axis (one variant per orientation), hit tests, held
// buttons that repeat on the frame timer, thumb drags, keys, the smoothed scroll and the default drawing.
#include "Engine/Controls/CtlScroll.h"

#include "Engine/Controls/CtlDef.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"

#include <cmath>

namespace {

// Turns pointer, key, timer and time-step messages for one frame into requests to its parent, and
// draws the bar from the position the parent sets. CtlScrollProc finds the CScroll kept in the
// frame's param word, offers the message to ScrollMessage, then handles frame messages. Drawing,
// hit tests and drags share MeasureGeometry, based on the contentSize of the last draw. A press
// sets element, which steers the repeat timer and the drag until the button is released. A parent
// may destroy the frame inside FrameNotify, so the input handlers test the frame id before
// touching the state again.
constexpr uint32_t REPEAT_TIMER = 0;
// Seconds: a held button or track part acts at once on the press, again after 0.5, then at
// intervals of 0.1.
constexpr float REPEAT_FIRST = 0.5f, REPEAT_NEXT = 0.1f;
constexpr float SMOOTH_TIME = 0.08f;
constexpr float DEFAULT_THICKNESS = 12.0f, DEFAULT_LENGTH = 24.0f;
constexpr float MIN_THUMB = 32.0f;
constexpr unsigned TRACK_LAYER = 4, THUMB_LAYER = 5;
constexpr uint32_t MATERIAL_FLAGS = 0x20003E0;
// The kinds of FRAME_MSG_DRAW_LAYER the bar draws, and their default colours.
enum : uint32_t { KIND_FORWARD = 1, KIND_BACK = 2, KIND_TRACK = 3, KIND_THUMB = 4 };
// Indexed by kind, so entry 0 is only a filler; CtlScrollProc checks the kind before DrawKind
// reads the table.
constexpr uint32_t KIND_COLOURS[] = {0, 0xFF606060, 0xFF606060, 0xFFC8C8C8, 0xFF808080};

// One running glide, in position units. It exists from the first SmoothBy until the target is
// reached or a press cancels it; a null CScroll::smooth means no glide.
struct CtlScrollSmooth {
    float smoothTime;
    float current;
    float target; // a whole number
    float velocity;
};

// The thumb as laid out on the current track; scale is 0 when the page covers the whole range and
// the thumb cannot move.
struct Thumb {
    float length;
    float scale; // frame units per position step
};

// The state, with the operations that differ between the vertical (axis y, forward = down) and the
// horizontal (axis x, forward = right) bar.
class CScroll {
public:
    // Virtual because the state is deleted through a CScroll pointer; it also frees a glide that
    // is still running.
    virtual ~CScroll() { delete smooth; }
    // In these operations "start" is the back end of the track and "end" the forward end. The
    // shared code moves and compares through them, so it never needs to know that vertical
    // coordinates shrink in the forward direction.
    virtual MathRect ForwardButtonRect(float trackEnd, const MathVec2& size) const = 0;
    virtual MathRect BackButtonRect(float trackStart, const MathVec2& size) const = 0;
    virtual MathRect Span(float later, float earlier, const MathVec2& size) const = 0;
    virtual bool IsBefore(float a, float b) const = 0;
    virtual float TrackEnd(float buttonLength) const = 0;
    virtual float Mirror(float x) const = 0;
    virtual float Advance(float a, float d) const = 0;
    // Where a dragged thumb starts for the pointer coordinate, kept on the track.
    virtual float DragStart(float trackStart, float trackEnd, float length) const = 0;
    // The distance from the track's start to coordinate, along the forward direction.
    virtual float Offset(float trackStart, float coordinate) const = 0;

    // The element held by the mouse, CTL_SCROLL_NONE when nothing is held. While it is the thumb,
    // the thumb is placed from pointer and grab instead of pos.
    int32_t element = CTL_SCROLL_NONE;
    uint32_t frame = 0;
    // Set by each content message and used for geometry and hit tests; it is zero until the first
    // draw.
    MathVec2 contentSize = {0, 0};
    MathVec2 layoutSize = {0, 0};
    // The pointer's coordinate along the axis at the last press or at the last move with the left
    // button held.
    float pointer = 0;
    uint32_t size = 0;
    int32_t pos = 0;
    int32_t rangeMin = 0, rangeMax = 0;
    uint32_t axis = 0;
    // Owned; see StopSmooth.
    CtlScrollSmooth* smooth = nullptr;
    // How far forward of the thumb's start the pointer was when the thumb was pressed, never
    // negative; it keeps the thumb from jumping under the pointer.
    float grab = 0;

    float Length() const { return axis ? contentSize.y : contentSize.x; }
    float Thickness() const { return axis ? contentSize.x : contentSize.y; }
};

// Here y is 0 at the bottom, so the track starts at the larger coordinate and going forward means
// subtracting.
class CScrollVertical : public CScroll {
public:
    MathRect ForwardButtonRect(float trackEnd, const MathVec2& s) const override {
        return {0, 0, s.x, trackEnd};
    }
    MathRect BackButtonRect(float trackStart, const MathVec2& s) const override {
        return {0, trackStart, s.x, s.y};
    }
    MathRect Span(float later, float earlier, const MathVec2& s) const override {
        return {0, later, s.x, earlier};
    }
    bool IsBefore(float a, float b) const override { return a > b; }
    // The half-length limit keeps the two buttons from overlapping: at height 20 with 12-long
    // buttons both get 10 and the track is empty.
    float TrackEnd(float l) const override { return std::fmin(l, contentSize.y * 0.5f); }
    float Mirror(float x) const override { return contentSize.y - x; }
    float Advance(float a, float d) const override { return a - d; }
    float DragStart(float trackStart, float trackEnd, float t) const override {
        // The start may not go so far down that the thumb leaves the track: with a track from 188
        // to 12 and a thumb of 32, it stays within 44 to 188.
        return std::fmin(std::fmax(pointer + grab, trackEnd + t), trackStart);
    }
    float Offset(float trackStart, float coordinate) const override { return trackStart - coordinate; }
};

class CScrollHorizontal : public CScroll {
public:
    MathRect ForwardButtonRect(float trackEnd, const MathVec2& s) const override {
        return {trackEnd, 0, s.x, s.y};
    }
    MathRect BackButtonRect(float trackStart, const MathVec2& s) const override {
        return {0, 0, trackStart, s.y};
    }
    MathRect Span(float later, float earlier, const MathVec2& s) const override {
        return {earlier, 0, later, s.y};
    }
    bool IsBefore(float a, float b) const override { return a < b; }
    // At width 200 with 12-long buttons this gives 188, and Mirror turns it into the track's
    // start, 12.
    float TrackEnd(float l) const override { return std::fmax(contentSize.x - l, contentSize.x * 0.5f); }
    float Mirror(float x) const override { return contentSize.x - x; }
    float Advance(float a, float d) const override { return a + d; }
    float DragStart(float trackStart, float trackEnd, float t) const override {
        // The thumb extends to the right of its start, so its length is taken off the upper limit
        // rather than added to the lower one.
        return std::fmin(std::fmax(pointer - grab, trackStart), trackEnd - t);
    }
    float Offset(float trackStart, float coordinate) const override { return coordinate - trackStart; }
};

// Valid only between create and destroy; the messages outside that span are answered before this
// is called.
CScroll* ScrollState(const FrameMsgHdr* hdr) {
    if (!hdr->param || !*hdr->param) ASSERT_TEXT("ptr");
    return (CScroll*)*hdr->param;
}

// The range is inclusive: 0 to 99 counts 100. The 64-bit step keeps the difference of two
// far-apart signed ends from overflowing.
uint32_t Count(const CScroll& s) {
    return (uint32_t)((int64_t)s.rangeMax - s.rangeMin + 1);
}

// The last position at which a full page still fits: range 0 to 99 with size 10 gives 90. If the
// page is larger than the range, this falls below rangeMin, so ClampPos tests for that first.
int32_t MaxPos(const CScroll& s) {
    return (int32_t)((int64_t)s.rangeMax - s.size + 1);
}

// Takes 64 bits so that callers can add an amount to a position and clamp the sum before it is
// narrowed.
int32_t ClampPos(const CScroll& s, int64_t value) {
    if (s.size >= Count(s)) return s.rangeMin;
    // Why: both bounds compare signed; an unsigned upper bound would throw every negative position of a
    // range below 0 to the end.
    if (value < s.rangeMin) value = s.rangeMin;
    if (value > MaxPos(s)) value = MaxPos(s);
    return (int32_t)value;
}

// The zeros stay when no class answers the message, and the callers read them as a request for the
// defaults.
CtlScrollMetrics ScrollMetrics(uint32_t frameId) {
    CtlScrollMetrics metrics = {0, 0};
    FrameSendMsg(frameId, CTL_SCROLL_MSG_METRICS, (uintptr_t)&metrics, nullptr);
    return metrics;
}

// A zero length makes the buttons square, as long as the bar is thick; a negative one removes
// them.
float ButtonLength(const CScroll& s) {
    const float length = ScrollMetrics(s.frame).buttonLength;
    if (length > 0) return length;
    return length == 0 ? s.Thickness() : 0.0f;
}

// Sizes the thumb in proportion to the page, then spreads the remaining track over the possible
// steps. With a track of 176, range 0 to 99 and size 10, the proportional 17.6 is raised to 32,
// and scale is (176 - 32) / 90 = 1.6.
Thumb ThumbMetrics(const CScroll& s, float trackStart, float trackEnd) {
    const float track = std::fabs(trackStart - trackEnd);
    const uint32_t count = Count(s);
    if (s.size >= count) return {track, 0};
    float t = track * (float)s.size / (float)count;
    // On a track shorter than 64 the minimum gives way to half the track, which leaves the thumb
    // room to move.
    if (t < MIN_THUMB) t = std::fmin(track * 0.5f, MIN_THUMB);
    return {t, (track - t) / (float)(count - s.size)};
}

float ThumbStart(const CScroll& s, float trackStart, float trackEnd, const Thumb& thumb, bool reverse) {
    // During a drag the pointer decides, so the thumb moves smoothly even if the parent has not
    // set a new position.
    if (s.element == CTL_SCROLL_THUMB) return s.DragStart(trackStart, trackEnd, thumb.length);
    // Under the reverse style steps are counted down from the last position, so that position lies
    // at the track's start.
    const float steps = reverse ? (float)((int64_t)MaxPos(s) - s.pos) : (float)((int64_t)s.pos - s.rangeMin);
    return s.Advance(trackStart, thumb.scale * steps);
}

// The geometry along the axis as it stands.
struct Geometry {
    float trackEnd, trackStart;
    Thumb thumb;
    float thumbStart, thumbEnd;
};
// The order matters: each value is derived from the ones before it. For a vertical bar 200 high
// with 12-long buttons, range 0 to 99, size 10 and position 45, the track runs from 188 to 12 and
// the thumb from 116 to 84.
Geometry MeasureGeometry(const CScroll& s, bool reverse) {
    Geometry g;
    g.trackEnd = s.TrackEnd(ButtonLength(s));
    g.trackStart = s.Mirror(g.trackEnd);
    g.thumb = ThumbMetrics(s, g.trackStart, g.trackEnd);
    g.thumbStart = ThumbStart(s, g.trackStart, g.trackEnd, g.thumb, reverse);
    g.thumbEnd = s.Advance(g.thumbStart, g.thumb.length);
    return g;
}

// Tests from the outer parts inward, so each later test can rely on the earlier ones. Comparisons
// are strict, which gives a shared edge to the track or the thumb. The grab output is written only
// on a thumb hit.
int32_t HitTest(const CScroll& s, float x, bool reverse, float* grab) {
    if (x < 0 || x > s.Length()) return CTL_SCROLL_NONE;
    const Geometry g = MeasureGeometry(s, reverse);
    if (s.IsBefore(x, g.trackStart)) return CTL_SCROLL_BACK_BUTTON;
    if (s.IsBefore(g.trackEnd, x)) return CTL_SCROLL_FORWARD_BUTTON;
    if (s.IsBefore(x, g.thumbStart)) return CTL_SCROLL_PAGE_BACK;
    if (s.IsBefore(g.thumbEnd, x)) return CTL_SCROLL_PAGE_FORWARD;
    *grab = std::fabs(g.thumbStart - x);
    return CTL_SCROLL_THUMB;
}

// The inverse of ThumbStart for a dragged thumb. With the track starting at 188, scale 1.6 and
// grab 10, a vertical coordinate of 90 gives (98 - 10) / 1.6 = 55; under the reverse style with
// last position 90 it gives 35.
int32_t PosFromCoord(const CScroll& s, float coordinate, bool reverse) {
    const Geometry g = MeasureGeometry(s, reverse);
    const float offset = s.Offset(g.trackStart, coordinate);
    // The scale is 0 when there is nothing to scroll; the test avoids the division and ClampPos
    // then returns rangeMin.
    const int64_t d = g.thumb.scale > 0 ? MathRound((offset - s.grab) / g.thumb.scale) : 0;
    return ClampPos(s, reverse ? MaxPos(s) - d : s.rangeMin + d);
}

// The thumb has a layer of its own, so moving it leaves the track and buttons as drawn.
void InvalidateThumb(uint32_t frameId) {
    FrameContentInvalidateLayers(frameId, 1u << THUMB_LAYER);
}

// The notification of a held element or a key; mirrored under the reverse style.
unsigned Mirrored(unsigned notifyId, bool reverse) {
    if (!reverse) return notifyId;
    switch (notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_NEXT:
        return CTL_SCROLL_NOTIFY_LINE_PREV;
    case CTL_SCROLL_NOTIFY_LINE_PREV:
        return CTL_SCROLL_NOTIFY_LINE_NEXT;
    case CTL_SCROLL_NOTIFY_PAGE_NEXT:
        return CTL_SCROLL_NOTIFY_PAGE_PREV;
    default:
        return CTL_SCROLL_NOTIFY_PAGE_NEXT;
    }
}

// Indexed by element, from CTL_SCROLL_FORWARD_BUTTON to CTL_SCROLL_PAGE_BACK; the thumb has no
// entry, and RepeatStep rejects it before the lookup.
const unsigned ELEMENT_NOTIFY[] = {0, CTL_SCROLL_NOTIFY_LINE_NEXT, CTL_SCROLL_NOTIFY_LINE_PREV,
                                   CTL_SCROLL_NOTIFY_PAGE_NEXT, CTL_SCROLL_NOTIFY_PAGE_PREV};

void RepeatStep(const CScroll& s, bool reverse) {
    float grab = 0;
    if (s.element < CTL_SCROLL_FORWARD_BUTTON || s.element > CTL_SCROLL_PAGE_BACK) return;
    // The hit test runs again at the current pointer, so paging pauses when the thumb arrives
    // under it, and a held button pauses when the pointer slides off.
    if (HitTest(s, s.pointer, reverse, &grab) != s.element) return;
    FrameNotify(s.frame, Mirrored(ELEMENT_NOTIFY[s.element], reverse), 0, 0);
}

void StopSmooth(CScroll* s) {
    delete s->smooth;
    s->smooth = nullptr;
}

// Starts a hold: finds the element, performs its first step at once and arms the timer for the
// next. A thumb hit arms no timer, since DragThumb does the work from there.
void Press(CScroll* s, const FrameMsgMouse& mouse, bool reverse) {
    if (mouse.buttonState != 1) return; // another button is held too
    // Direct input ends a glide, which would otherwise keep asking for positions of its own.
    StopSmooth(s);
    s->pointer = s->axis ? mouse.y : mouse.x;
    float grab = 0;
    s->element = HitTest(*s, s->pointer, reverse, &grab);
    if (s->element == CTL_SCROLL_THUMB) s->grab = grab;
    FrameContentInvalidate(s->frame);
    if (s->element < CTL_SCROLL_FORWARD_BUTTON || s->element > CTL_SCROLL_PAGE_BACK) return;
    // Copied because the notification sent by RepeatStep may end the frame and free s.
    const uint32_t frameId = s->frame;
    RepeatStep(*s, reverse);
    if (FrameIsValid(frameId)) FrameSetTimer(frameId, REPEAT_TIMER, REPEAT_FIRST);
}

// For a held button or track part it just records the pointer, which the next RepeatStep tests.
void DragThumb(CScroll* s, const FrameMsgMouse& mouse, bool reverse) {
    const float coordinate = s->axis ? mouse.y : mouse.x;
    if (s->element != CTL_SCROLL_THUMB) {
        s->pointer = coordinate;
        return;
    }
    // Both positions come from pointer coordinates rather than from pos, so the parent hears about
    // a move only when it crosses into another whole position, even if it ignored the last
    // request.
    const int32_t before = PosFromCoord(*s, s->pointer, reverse);
    const int32_t after = PosFromCoord(*s, coordinate, reverse);
    s->pointer = coordinate;
    const uint32_t frameId = s->frame;
    // The cast through intptr_t keeps the sign of a negative position in the unsigned word.
    if (before != after) FrameNotify(frameId, CTL_SCROLL_NOTIFY_POSITION, (uintptr_t)(intptr_t)after, 0);
    // The thumb follows the pointer even between whole positions.
    if (FrameIsValid(frameId)) InvalidateThumb(frameId);
}

// Arrow keys work the same on either axis: Down and Right ask for the next line, Left and Up for
// the previous one. Other keys send nothing.
void ScrollKey(const CScroll& s, uint32_t key, bool reverse) {
    unsigned notifyId = 0;
    switch (key) {
    case 26: // Page Down
        notifyId = CTL_SCROLL_NOTIFY_PAGE_NEXT;
        break;
    case 27: // Page Up
        notifyId = CTL_SCROLL_NOTIFY_PAGE_PREV;
        break;
    case 28: // Down
    case 30: // Right
        notifyId = CTL_SCROLL_NOTIFY_LINE_NEXT;
        break;
    case 29: // Left
    case 31: // Up
        notifyId = CTL_SCROLL_NOTIFY_LINE_PREV;
        break;
    default:
        return;
    }
    FrameNotify(s.frame, Mirrored(notifyId, reverse), 0, 0);
}

void EnsureRangeVisible(const CScroll& s, const CtlScrollRange& span) {
    if (span.max < span.min) ASSERT_TEXT("range.max >= range.min");
    const bool before = span.min < s.pos;
    const bool after = (int64_t)s.pos + s.size < span.max;
    // Equal means either that the span sticks out on neither side, or that it sticks out on both
    // and already fills the page; no move helps in either case.
    if (before == after) return;
    int64_t next = span.min;
    // Picks the end that needs the shorter move. With page size 10 at position 20, span 5 to 8
    // fits and asks for 5, while span 5 to 25 is longer than the page and asks for 15, which fills
    // the page with its nearer part.
    if (((int64_t)span.max - span.min <= (int64_t)s.size) != before) next = (int64_t)span.max - s.size;
    FrameNotify(s.frame, CTL_SCROLL_NOTIFY_POSITION, (uintptr_t)(intptr_t)ClampPos(s, next), 0);
}

// Starts a glide or extends the running one; SmoothStep then moves it on each time step.
void SmoothBy(CScroll* s, int32_t amount) {
    if (!s->smooth) {
        const float target = (float)ClampPos(*s, (int64_t)s->pos + amount);
        s->smooth = new CtlScrollSmooth{SMOOTH_TIME, (float)s->pos, target, 0};
    } else {
        CtlScrollSmooth* smooth = s->smooth;
        // The position was set meanwhile: the glide goes on from there.
        if (MathRound(smooth->current) != s->pos) smooth->current = (float)s->pos;
        // The amount is added to the old target, not to the position, so two quick calls of 3 from
        // position 0 aim at 6. The velocity is kept, so the motion does not restart.
        smooth->target = (float)ClampPos(*s, MathRound(smooth->target + (float)amount));
    }
    FrameSubscribeMsg(s->frame, FRAME_MSG_TIME_STEP);
}

// One step of a critically damped spring toward the target, which closes in without oscillating
// whatever the frame time. Each step asks the parent for the rounded position.
void SmoothStep(CScroll* s, float dt) {
    const uint32_t frameId = s->frame;
    CtlScrollSmooth* smooth = s->smooth;
    if (!smooth) {
        // The subscription is dropped here, one time step after the glide ended, so StopSmooth
        // need not touch it.
        FrameUnsubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
        return;
    }
    const float omega = 2.0f / smooth->smoothTime;
    const float x = omega * dt;
    // Approximates e^-x by the first terms of the series for e^x. With smoothTime 0.08, omega is
    // 25; a dt of 0.02 gives x = 0.5 and k about 0.61, so a glide at rest from 0 to 10 moves to
    // about 0.89.
    const float k = 1.0f / (1.0f + x + x * x / 2.0f + x * x * x / 6.0f);
    const float change = smooth->current - smooth->target;
    const float temp = (smooth->velocity + omega * change) * dt;
    smooth->current = smooth->target + (change + temp) * k;
    smooth->velocity = (smooth->velocity - omega * temp) * k;
    const int32_t step = MathRound(smooth->current);
    FrameNotify(frameId, CTL_SCROLL_NOTIFY_POSITION, (uintptr_t)(intptr_t)step, 0);
    // The parent may have destroyed the frame or caused the glide to be dropped, so the frame is
    // tested first and smooth is read afresh instead of through the local pointer.
    if (!FrameIsValid(frameId) || !s->smooth) return;
    if (step == MathRound(s->smooth->target)) StopSmooth(s);
}

void DrawRect(uint32_t frameId, uint32_t kind, const MathRect& rect, unsigned layer) {
    // Empty rectangles occur in normal use, for instance when the skin has no buttons or the
    // buttons take up the whole length.
    if (rect.x1 > rect.x0 && rect.y1 > rect.y0) FrameContentDraw(frameId, kind, 0, rect, layer, nullptr);
}

void DrawScroll(CScroll* s, const FrameMsgContent& content, uint32_t styles) {
    // Must come before MeasureGeometry, which reads it; later hit tests and drags rely on the same
    // size.
    s->contentSize = {content.width, content.height};
    const bool reverse = styles & CTL_SCROLL_STYLE_REVERSE;
    const bool buttonsOnly = styles & CTL_SCROLL_STYLE_BUTTONS_ONLY;
    const Geometry g = MeasureGeometry(*s, reverse);
    const MathVec2 size = s->contentSize;
    if ((content.layerMask & (1u << THUMB_LAYER)) && !buttonsOnly)
        DrawRect(s->frame, KIND_THUMB, s->Span(g.thumbEnd, g.thumbStart, size), THUMB_LAYER);
    if (content.layerMask & (1u << TRACK_LAYER)) {
        if (!buttonsOnly)
            DrawRect(s->frame, KIND_TRACK, s->Span(g.trackEnd, g.trackStart, size), TRACK_LAYER);
        DrawRect(s->frame, KIND_BACK, s->BackButtonRect(g.trackStart, size), TRACK_LAYER);
        DrawRect(s->frame, KIND_FORWARD, s->ForwardButtonRect(g.trackEnd, size), TRACK_LAYER);
    }
}

// The kind must be one of the four listed, since it indexes KIND_COLOURS. The local material
// handle is closed after use.
void DrawKind(uint32_t frameId, const FrameMsgDrawLayer& layer) {
    HGrMaterial material = GrMaterialCreateColorEx(&KIND_COLOURS[layer.kind], MATERIAL_FLAGS, 0);
    FrameContentAddMaterial(frameId, layer.rect, material, {0, 0}, {1, 1}, layer.layer, layer.outModel);
    HandleClose(material);
}

// Asks for all the length available along the axis, but never less than two buttons; with buttons
// only, it asks for just the two.
void MeasureBar(const CScroll& s, const FrameMsgMeasure& measure, uint32_t styles) {
    const CtlScrollMetrics metrics = ScrollMetrics(s.frame);
    const float across = metrics.thickness != 0 ? metrics.thickness : DEFAULT_THICKNESS;
    float along = metrics.buttonLength > 0 ? 2 * metrics.buttonLength : DEFAULT_LENGTH;
    const float available = s.axis ? measure.height : measure.width;
    if (!(styles & CTL_SCROLL_STYLE_BUTTONS_ONLY) && available > along) along = available;
    *measure.result = s.axis ? MathVec2{across, along} : MathVec2{along, across};
}

// Aims at the middle of the forward button, using the layout size. A vertical bar 12 by 200 with
// 12-long buttons yields the point (6, 6).
void GamepadTarget(const CScroll& s, FrameGamepadTarget* target) {
    if (!target) return;
    const MathVec2 size = s.layoutSize;
    const float smaller = std::fmin(size.x, size.y);
    const MathRect rect = s.ForwardButtonRect(std::fmax(smaller, s.TrackEnd(ButtonLength(s))), size);
    target->x = (rect.x0 + rect.x1) * 0.5f;
    target->y = (rect.y0 + rect.y1) * 0.5f;
}

// The control's own messages; false for the others.
bool ScrollMessage(const FrameMsgHdr* hdr, CScroll* s, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case CTL_SCROLL_MSG_GET_ELEMENT:
        if (!result) ASSERT_TEXT("element");
        *(int32_t*)result = s->element;
        return true;
    case CTL_SCROLL_MSG_GET_SIZE:
        if (!result) ASSERT_TEXT("size");
        *(uint32_t*)result = s->size;
        return true;
    case CTL_SCROLL_MSG_GET_POS:
        if (!result) ASSERT_TEXT("pos");
        *(int32_t*)result = s->pos;
        return true;
    case CTL_SCROLL_MSG_GET_RANGE:
        if (!result) ASSERT_TEXT("range");
        *(CtlScrollRange*)result = {s->rangeMin, s->rangeMax};
        return true;
    // The amount travels in an unsigned word; narrowing it to int32_t restores a negative one.
    case CTL_SCROLL_MSG_SCROLL_BY:
        SmoothBy(s, (int32_t)(intptr_t)msg);
        return true;
    case CTL_SCROLL_MSG_ENSURE_VISIBLE:
        EnsureRangeVisible(*s, *(const CtlScrollRange*)msg);
        return true;
    case CTL_SCROLL_MSG_SET_SIZE:
        s->size = (uint32_t)msg < 2 ? 1 : (uint32_t)msg;
        // A new page size changes the last valid position, so the old one is clamped again: with
        // range 0 to 99, growing the page from 10 to 30 pulls position 85 back to 70.
        s->pos = ClampPos(*s, s->pos);
        InvalidateThumb(s->frame);
        return true;
    case CTL_SCROLL_MSG_SET_POS:
        // Sends no notification, so a parent can call it while answering one without starting a
        // loop.
        s->pos = ClampPos(*s, (int32_t)(intptr_t)msg);
        InvalidateThumb(s->frame);
        return true;
    case CTL_SCROLL_MSG_SET_RANGE: {
        const CtlScrollRange* range = (const CtlScrollRange*)msg;
        if (range->max < range->min) ASSERT_TEXT("range.max >= range.min");
        s->rangeMin = range->min;
        s->rangeMax = range->max;
        // Both ends must be stored first, since ClampPos reads them.
        s->pos = ClampPos(*s, s->pos);
        InvalidateThumb(s->frame);
        return true;
    }
    default:
        return false;
    }
}

// The class and the axis value must agree: the class does the directional arithmetic, while axis
// selects the mouse coordinate and the length.
void CreateScroll(const FrameMsgHdr* hdr) {
    CScroll* s = nullptr;
    if (hdr->styles & CTL_SCROLL_STYLE_HORIZONTAL) {
        s = new CScrollHorizontal;
        s->axis = 0;
    } else {
        s = new CScrollVertical;
        s->axis = 1;
    }
    s->frame = hdr->frameId;
    *hdr->param = (uintptr_t)s;
    FrameSetTouchMask(hdr->frameId, FRAME_TOUCH_TAKES, 0);
}

} // namespace

int32_t CtlScrollProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_CREATE:
        CreateScroll(hdr);
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_DESTROY:
        delete ScrollState(hdr);
        *hdr->param = 0;
        return FrameCallBaseProc(hdr, msg, result);
    // These are answered before ScrollState is called, which asserts that the param word holds a
    // state.
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return FrameCallBaseProc(hdr, msg, result);
    default:
        break;
    }
    CScroll* s = ScrollState(hdr);
    const uint32_t frameId = hdr->frameId;
    const bool reverse = hdr->styles & CTL_SCROLL_STYLE_REVERSE;
    if (ScrollMessage(hdr, s, msg, result)) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_LAYER: {
        const FrameMsgDrawLayer* layer = (const FrameMsgDrawLayer*)msg;
        if (layer->kind < KIND_FORWARD || layer->kind > KIND_THUMB) break;
        DrawKind(frameId, *layer);
        return 0;
    }
    case FRAME_MSG_CONTENT:
        DrawScroll(s, *(const FrameMsgContent*)msg, hdr->styles);
        break;
    case FRAME_MSG_GAMEPAD_TARGET:
        GamepadTarget(*s, (FrameGamepadTarget*)result);
        break;
    case FRAME_MSG_KEY_DOWN:
        ScrollKey(*s, ((const FrameMsgKey*)msg)->key, reverse);
        // The frame may be gone after a notification, and the base procedure must not then be
        // called for it; the mouse, timer and time-step cases do the same.
        if (!FrameIsValid(frameId)) return 0;
        break;
    case FRAME_MSG_MOUSE_DOWN:
        Press(s, *(const FrameMsgMouse*)msg, reverse);
        if (!FrameIsValid(frameId)) return 0;
        break;
    case FRAME_MSG_MOUSE_MOVE:
        if (((const FrameMsgMouse*)msg)->buttonState & 1) DragThumb(s, *(const FrameMsgMouse*)msg, reverse);
        if (!FrameIsValid(frameId)) return 0;
        break;
    case FRAME_MSG_MOUSE_UP:
        if (((const FrameMsgMouse*)msg)->button != 0) break;
        // With no element held, the thumb is placed from pos again and settles on the whole
        // position the parent accepted.
        s->element = CTL_SCROLL_NONE;
        FrameContentInvalidate(frameId);
        FrameKillTimer(frameId, REPEAT_TIMER);
        break;
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)msg;
        s->layoutSize = {layout->width, layout->height};
        break;
    }
    case FRAME_MSG_MEASURE:
        MeasureBar(*s, *(const FrameMsgMeasure*)msg, hdr->styles);
        break;
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer*)msg)->code != REPEAT_TIMER) break;
        RepeatStep(*s, reverse);
        if (!FrameIsValid(frameId)) return 0;
        // Set again even when RepeatStep sent nothing, so the repeat resumes if the pointer comes
        // back to the held element.
        FrameSetTimer(frameId, REPEAT_TIMER, REPEAT_NEXT);
        break;
    case FRAME_MSG_TIME_STEP:
        SmoothStep(s, ((const FrameMsgTimeStep*)msg)->smoothed);
        if (!FrameIsValid(frameId)) return 0;
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t CtlScrollGetElement(uint32_t frameId) {
    // Stays 0, the same as CTL_SCROLL_NONE, if nothing writes the result.
    int32_t element = 0;
    FrameSendMsg(frameId, CTL_SCROLL_MSG_GET_ELEMENT, 0, &element);
    return element;
}

uint32_t CtlScrollGetSize(uint32_t frameId) {
    uint32_t size = 0;
    FrameSendMsg(frameId, CTL_SCROLL_MSG_GET_SIZE, 0, &size);
    return size;
}

int32_t CtlScrollGetPos(uint32_t frameId) {
    int32_t pos = 0;
    FrameSendMsg(frameId, CTL_SCROLL_MSG_GET_POS, 0, &pos);
    return pos;
}

void CtlScrollGetRange(uint32_t frameId, CtlScrollRange* range) {
    if (!range) ASSERT_TEXT("range");
    FrameSendMsg(frameId, CTL_SCROLL_MSG_GET_RANGE, 0, range);
}

void CtlScrollScrollBy(uint32_t frameId, int32_t amount) {
    FrameSendMsg(frameId, CTL_SCROLL_MSG_SCROLL_BY, (uintptr_t)(intptr_t)amount, nullptr);
}

void CtlScrollEnsureVisible(uint32_t frameId, const CtlScrollRange& span) {
    FrameSendMsg(frameId, CTL_SCROLL_MSG_ENSURE_VISIBLE, (uintptr_t)&span, nullptr);
}

void CtlScrollSetSize(uint32_t frameId, uint32_t size) {
    FrameSendMsg(frameId, CTL_SCROLL_MSG_SET_SIZE, size, nullptr);
}

void CtlScrollSetPos(uint32_t frameId, int32_t pos) {
    FrameSendMsg(frameId, CTL_SCROLL_MSG_SET_POS, (uintptr_t)(intptr_t)pos, nullptr);
}

void CtlScrollSetRange(uint32_t frameId, const CtlScrollRange& range) {
    FrameSendMsg(frameId, CTL_SCROLL_MSG_SET_RANGE, (uintptr_t)&range, nullptr);
}

unsigned CtlScrollCanScroll(uint32_t frameId) {
    CtlScrollRange range;
    CtlScrollGetRange(frameId, &range);
    // Counts as Count does: range 0 to 99 can scroll with size 99 but not with size 100.
    return CtlScrollGetSize(frameId) < (uint32_t)((int64_t)range.max - range.min + 1) ? 1 : 0;
}
