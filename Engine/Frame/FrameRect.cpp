// FrameRect.cpp: frame rectangles: anchors, the layout queue and its pass, measuring, size propagation,
// margins placement, point mapping, the hit test of one frame, and the transforms a frame is drawn with.
#include "Engine/Frame/FrameLocal.h"

#include <cmath>

namespace {

// Coordinates closer than this are the same: float noise must not re-lay out a frame every pass.
constexpr float RECT_EPSILON = 0.1f;
// What an unbounded dimension offers a frame that measures itself.
constexpr float UNBOUNDED = 100000.0f;
// The aspect ratio FrameSetProjection hands to GrTransformConvertFov when a perspective type is
// given.
constexpr float REFERENCE_ASPECT = 1.3333334f;
constexpr uint32_t PIN_LEFT_BOTTOM = FRAME_PIN_LEFT | FRAME_PIN_BOTTOM;
// Both bits are needed: FrameRectComputeWindow compares the masked style with the whole mask, so a
// popup that is not modal keeps its anchored position.
constexpr uint32_t STYLE_CENTRED = FRAME_STYLE_MODAL | FRAME_STYLE_POPUP;
// Either bit is enough here, unlike STYLE_CENTRED: a popup or an overlay escapes the clip of its
// parent.
constexpr uint32_t STYLE_OWN_CLIP = FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY;

// Frames wait here until FrameRectLayoutPass takes them from the head. Parents must stand before
// their children, because a child's rectangle is computed from its parent's client rectangle.
TListDeclare<CFrameRect, RECT_QUEUE_LINK> s_queue; // first in, first out

float Width(const MathRect& rect) {
    return rect.x1 - rect.x0;
}
float Height(const MathRect& rect) {
    return rect.y1 - rect.y0;
}
float Max(float a, float b) {
    return a > b ? a : b;
}
float Min(float a, float b) {
    return a < b ? a : b;
}
// FrameRectApply keeps the stored rectangle when the new one is near it, so a slow drift is
// measured against the last stored value and is taken over once it adds up to RECT_EPSILON.
bool Near(float a, float b) {
    return fabsf(a - b) < RECT_EPSILON;
}
bool SameRect(const MathRect& a, const MathRect& b) {
    return Near(a.x0, b.x0) && Near(a.y0, b.y0) && Near(a.x1, b.x1) && Near(a.y1, b.y1);
}
bool SameSize(const MathRect& a, const MathRect& b) {
    return Near(Width(a), Width(b)) && Near(Height(a), Height(b));
}
// A rectangle of no width or no height counts as empty, so callers that divide by either can test
// with this first.
bool Empty(const MathRect& rect) {
    return rect.x0 >= rect.x1 || rect.y0 >= rect.y1;
}
// Left and bottom inclusive, right and top exclusive.
bool Contains(const MathRect& rect, const MathVec2& point) {
    return point.x >= rect.x0 && point.x < rect.x1 && point.y >= rect.y0 && point.y < rect.y1;
}
// The overlap of two rectangles; its left is lowered to its right and its bottom to its top when they cross.
MathRect Intersect(const MathRect& a, const MathRect& b) {
    MathRect out = {Max(a.x0, b.x0), Max(a.y0, b.y0), Min(a.x1, b.x1), Min(a.y1, b.y1)};
    // For example 0..10 and 20..30 give left 20 and right 10, which becomes 10..10: no width, so
    // Contains rejects every point.
    if (out.x0 > out.x1) out.x0 = out.x1;
    if (out.y0 > out.y1) out.y0 = out.y1;
    return out;
}
// The result can lie on the right or top edge, which Contains counts as outside, so a clamped
// point must not be tested with Contains again.
MathVec2 Clamp(const MathVec2& point, const MathRect& rect) {
    return {Max(rect.x0, Min(rect.x1, point.x)), Max(rect.y0, Min(rect.y1, point.y))};
}
float DistSq(const MathVec2& a, const MathVec2& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}
void AssertValid(const MathRect& rect) {
    if (!MathRectIsValid(rect)) ASSERT_TEXT("MathRectIsValid(rect)");
}

MathRect Screen() {
    const MathVec2 root = FrameRootSize();
    return {0, 0, root.x, root.y};
}

// The rectangle the parent clips the frame with: the screen for the root, a popup and an overlay.
MathRect ParentClip(const CFrame* frame) {
    const CFrame* parent = FrameParent(frame);
    if (!parent || (frame->style & STYLE_OWN_CLIP)) return Screen();
    return parent->rect.m_clipRect;
}

// A 3D frame and a scrolled one clip their children and content to their client rectangle; the others pass
// on the clip their parent puts on them.
bool ClipsChildren(const CFrame* frame) {
    return (frame->style & FRAME_STYLE_3D) || (frame->state & FRAME_STATE_SCROLLED);
}

// The lower left corner of the client rectangle in root coordinates, where y grows upward.
// Positions of child frames and points given in local coordinates count from here.
MathVec2 ClientOrigin(const CFrame* frame) {
    return {frame->rect.m_clientRect.x0, frame->rect.m_clientRect.y0};
}

// The child walk skips the markers that other walks leave in the list.
template <class F> void ForEachChild(CFrame* frame, F f) {
    const TList<CRelation>& list = frame->relation.m_childList;
    for (CRelation* child = list.Head(); child; child = list.Next(child))
        if (!child->IsMarker()) f(FrameOf(child));
}

// Needed whenever something changes that children compute from: the client rectangle, the clip
// rectangle or the content offset of their parent.
void QueueChildren(CFrame* frame) {
    ForEachChild(frame, [](CFrame* child) { FrameRectQueue(child); });
}

// The minimum size, each zero taken from the form control.
MathVec2 MinSize(const CFrame* frame) {
    MathVec2 size = {(float)frame->rect.m_minSize[0], (float)frame->rect.m_minSize[1]};
    if (!size.x || !size.y) {
        const MathVec2 form = FrameFormGetMinSize(frame);
        if (!size.x) size.x = form.x;
        if (!size.y) size.y = form.y;
    }
    return size;
}

// The form functions get whole numbers; the anchors are worked out from the unrounded size.
MathVec2 RoundedParentSize(const CFrame* frame) {
    const MathVec2 size = FrameRectParentSize(frame);
    return {MathRoundF(size.x), MathRoundF(size.y)};
}

// The anchor rectangle relative to the parent's client origin. Edges that cross collapse onto the right or
// top edge.
MathRect FrameRectAnchorRect(const CFrame* frame) {
    if (!FrameParent(frame)) return Screen();
    const MathVec2 parent = FrameRectParentSize(frame);
    const FramePosition& pos = frame->rect.m_position;
    // The meaning of lo and hi depends on the pins. In a parent 800 wide: both pinned with 10 and
    // 20 gives 10..780; low pinned with 10 and 110 gives 10..110; high pinned with 110 and 10
    // gives 690..790, both counted back from the far edge; unpinned with 50 and 50 gives 350..450
    // around the middle. FrameRectSetAnchored holds the inverse, and the two must change together.
    auto axis = [](float lo, float hi, float size, bool pinLo, bool pinHi, float* l, float* r) {
        // When the parent is too small for both offsets the axis gets length zero: offsets 10 and
        // 20 in a parent of 25 give 10..10. FrameRectComputeWindow then reads the zero as "no size
        // from the anchors" and turns to the form.
        if (pinLo && pinHi) {
            *l = lo;
            *r = Max(lo, size - hi);
        } else if (pinLo) {
            *l = lo;
            *r = hi;
        } else if (pinHi) {
            *l = size - lo;
            *r = size - hi;
        } else {
            *l = size / 2 - lo;
            *r = size / 2 + hi;
        }
    };
    float l, r, b, t;
    axis(pos.left, pos.right, parent.x, pos.pinFlags & FRAME_PIN_LEFT, pos.pinFlags & FRAME_PIN_RIGHT, &l,
         &r);
    axis(pos.bottom, pos.top, parent.y, pos.pinFlags & FRAME_PIN_BOTTOM, pos.pinFlags & FRAME_PIN_TOP, &b,
         &t);
    return {Min(l, r), Min(b, t), r, t};
}

// The four fields are thicknesses for left, bottom, right and top, not a rectangle. They start at
// zero, so a frame whose handler answers nothing has none. The handler may destroy the frame, so
// callers check the frame id before they use the frame again.
MathRect Insets(CFrame* frame) {
    MathRect insets = {};
    FrameMsgSend(frame, FRAME_MSG_GET_INSETS, 0, &insets);
    return insets;
}

// The window rectangle the frame's anchors, form and measure give, in root coordinates. False when a
// handler destroyed the frame meanwhile.
bool FrameRectComputeWindow(CFrame* frame, MathRect* out) {
    CFrame* parent = FrameParent(frame);
    if (!parent) {
        *out = Screen();
        return true;
    }
    // Takes the parent's client rectangle as it is: anchors, minimum size and the parent's content
    // offset play no part, so such a frame does not move when its parent scrolls.
    if (frame->style & FRAME_STYLE_FILL_PARENT) {
        *out = parent->rect.m_clientRect;
        return true;
    }
    const MathVec2 root = FrameRootSize();
    const MathRect anchor = FrameRectAnchorRect(frame);
    float w = Width(anchor), h = Height(anchor);
    // A zero length means the anchors leave that axis open. Each open axis is filled on its own,
    // first from the form, then by measuring, so a fixed width can go with a measured height.
    if (!w || !h) {
        const MathVec2 form = FrameFormGetDefaultSize(frame, RoundedParentSize(frame));
        if (!w) w = form.x;
        if (!h) h = form.y;
        if (!w || !h) {
            // The id is read before measuring, since the measure messages may destroy the frame
            // and the pointer could not be read afterwards.
            const uint32_t frameId = frame->msg.m_frameId;
            // A known axis is offered as it stands and an open one gets the root's size: with
            // width 200 known and a root of 1024 by 768, the frame is measured for 200 by 768.
            const MathVec2 measured = FrameRectMeasure(frame, {w ? w : root.x, h ? h : root.y});
            if (!FrameValidate(frameId)) return false;
            if (!w) w = measured.x;
            if (!h) h = measured.y;
        }
    }
    // Applied last, so the minimum also holds for sizes from anchors. The position below must be
    // worked out from the raised size, because frames that hang from their top subtract h.
    const MathVec2 minSize = MinSize(frame);
    w = Max(w, minSize.x);
    h = Max(h, minSize.y);

    const MathRect& client = parent->rect.m_clientRect;
    const MathVec2 parentSize = FrameRectParentSize(frame);
    float dx = 0, dy = 0;
    const uint32_t pin = frame->rect.m_position.pinFlags;
    if (!(pin & FRAME_PIN_FORM)) {
        dx = anchor.x0;
        dy = anchor.y0;
        // A frame anchored at its top alone grows downward from that edge.
        if ((pin & FRAME_PIN_TOP) && !Height(anchor)) dy = anchor.y0 - h;
    } else if (frame->form.m_ctlSpec >= 0) {
        // Form positions run downward from the top, while rectangles here run upward, so the
        // parent's top edge is turned into a distance from the top of the root.
        const MathVec2 parentPos = {MathRoundF(client.x0), MathRoundF(root.y - client.y1)};
        const MathVec2 formPos =
            FrameFormGetPosition(frame, parentPos, RoundedParentSize(frame), {MathRoundF(w), MathRoundF(h)});
        dx = formPos.x;
        // Turns the form's downward y into an upward offset of the bottom edge. With a parent 600
        // high, a form y of 40 and a height of 100, dy is 460, which puts the top edge at 560, 40
        // below the parent's top.
        dy = parentSize.y - formPos.y - h;
    }
    float x, y;
    // A modal popup sits in the middle of the root, whatever its anchors, its form position or the
    // parent's scrolling give.
    if ((frame->style & STYLE_CENTRED) == STYLE_CENTRED) {
        x = root.x / 2 - w / 2;
        y = root.y / 2 - h / 2;
    } else {
        // The parent's content offset moves its children here, which is why FrameSetContentOffset
        // has to queue them.
        x = (float)parent->rect.m_contentOffset[0] + client.x0 + dx;
        y = (float)parent->rect.m_contentOffset[1] + client.y0 + dy;
    }
    *out = {Min(x, x + w), Min(y, y + h), x + w, y + h};
    return true;
}

// Stores the computed window rectangle and what follows from it: the clipped state, the client and clip
// rectangles, the content, FRAME_MSG_LAYOUT and FRAME_MSG_RECT_CHANGED. False when a handler destroyed
// the frame.
bool FrameRectApply(CFrame* frame, MathRect window) {
    // Every message or state change below may destroy the frame, so the id is checked after each
    // one before the frame or its rectangles are touched again.
    const uint32_t frameId = frame->msg.m_frameId;
    CFrame* parent = FrameParent(frame);
    CFrameRect& rect = frame->rect;
    // A popup is pushed back onto the screen before it is cut. In a root 1024 wide, 900..1100
    // shifts by -76 to 824..1024. One that is too wide, such as -50..1100, moves to 0..1150 and is
    // then cut to 0..1024, so its left edge stays visible.
    if (frame->style & FRAME_STYLE_POPUP) {
        const MathVec2 root = FrameRootSize();
        float shift = window.x0 < 0 ? -window.x0 : window.x1 > root.x ? root.x - window.x1 : 0;
        window.x0 += shift;
        window.x1 += shift;
        shift = window.y0 < 0 ? -window.y0 : window.y1 > root.y ? root.y - window.y1 : 0;
        window.y0 += shift;
        window.y1 += shift;
        window = Intersect(window, Screen());
    }
    // The comparisons must come before the store, as they read the old rectangle. When nothing
    // changed the old values stay, and everything below works from the stored rectangle, not from
    // the window passed in.
    const bool windowChanged = !SameRect(window, rect.m_windowRect);
    const bool windowSizeChanged = windowChanged && !SameSize(window, rect.m_windowRect);
    if (windowChanged) rect.m_windowRect = window;

    // Rounded outward so that a frame showing in a partly covered pixel of the parent's clip does
    // not count as clipped.
    const MathRect parentClip = FrameRectSnapOutward(ParentClip(frame));
    const MathRect& w = rect.m_windowRect;
    // Touching is not enough to be visible: a window at 100..150 beside a clip that ends at 100 is
    // clipped, and so is a window without width or height.
    const bool clipped = Max(parentClip.x0, w.x0) >= Min(parentClip.x1, w.x1) ||
                         Max(parentClip.y0, w.y0) >= Min(parentClip.y1, w.y1);
    // Why: the parts that follow the state (the key focus, the mouse) tell classes, which may destroy the
    // frame.
    if (clipped != ((frame->state & FRAME_STATE_CLIPPED) != 0)) {
        // The last argument flips the bit. That is right only because the line above found that
        // the state differs from the new value.
        FrameStateChange(frame, 0, 0, FRAME_STATE_CLIPPED);
        if (!FrameValidate(frameId)) return false;
    }

    const MathRect insets = Insets(frame);
    if (!FrameValidate(frameId)) return false;
    // Insets wider than the window would cross the edges, so the next two lines collapse the
    // client rectangle onto its right or top edge, which keeps its size from going negative.
    MathRect client = {w.x0 + insets.x0, w.y0 + insets.y0, w.x1 - insets.x1, w.y1 - insets.y1};
    if (client.x0 > client.x1) client.x0 = client.x1;
    if (client.y0 > client.y1) client.y0 = client.y1;
    const bool clientChanged = !SameRect(client, rect.m_clientRect);
    const bool clientSizeChanged = clientChanged && !SameSize(client, rect.m_clientRect);
    if (clientChanged) rect.m_clientRect = client;

    // The clip this frame hands on to its children. It has to follow the store of the client
    // rectangle, since a clipping frame cuts the clip to that rectangle.
    MathRect clip;
    if (!parent)
        clip = Screen();
    else if (!ClipsChildren(frame))
        clip = ParentClip(frame);
    else
        clip = Intersect(rect.m_clientRect, ParentClip(frame));
    const bool clipChanged = !SameRect(clip, rect.m_clipRect);
    if (clipChanged) rect.m_clipRect = clip;

    if (windowChanged) {
        // A change of size needs the content built anew; a mere move only needs its transform set
        // again. The client rectangle is judged apart from the window below, because changed
        // insets can resize it while the window stays.
        if (windowSizeChanged)
            FrameContentRebuild(frame);
        else
            FrameContentRetransform(frame);
    }
    if (clientSizeChanged)
        FrameContentRebuild(frame);
    else if (clientChanged || clipChanged)
        FrameContentRetransform(frame);
    // This carries a change down the tree: each child recomputes from the new rectangles and
    // queues its own children if its client or clip rectangle changed. It also brings back
    // children that FrameRectLayoutPass dropped while this frame was not laid out.
    if (clientChanged || clipChanged) QueueChildren(frame);

    if (clientSizeChanged || (frame->state & FRAME_STATE_LAYOUT_PENDING)) {
        // Cleared before the message goes out, so that a handler that calls FrameInvalidateLayout
        // sets the bit afresh and gets another layout. Clearing it afterwards would lose that
        // request.
        FrameStateChange(frame, 0, FRAME_STATE_LAYOUT_PENDING, 0);
        if (!FrameValidate(frameId)) return false;
        const MathRect& c = rect.m_clientRect;
        // The window is given relative to the client origin. With insets of 4 and a window of
        // 0..100, the client is 4..96, its width 92, and the window reads -4..96.
        FrameMsgLayout layout = {Width(c), Height(c), {w.x0 - c.x0, w.y0 - c.y0, w.x1 - c.x0, w.y1 - c.y0}};
        FrameMsgSend(frame, FRAME_MSG_LAYOUT, (uintptr_t)&layout, nullptr);
        if (!FrameValidate(frameId)) return false;
    }
    // An unchanged window is still reported on the first layout, while FRAME_STATE_LAID_OUT is
    // missing; the pass sets that bit after this method returns. The root has no parent to give a
    // position in, so it gets no FRAME_MSG_RECT_CHANGED.
    if (!windowChanged && (frame->state & FRAME_STATE_LAID_OUT)) return true;
    if (!parent) return true;
    const MathRect& pw = rect.m_windowRect;
    const MathVec2 origin = ClientOrigin(parent);
    FrameMsgRectChanged changed = {
        {pw.x0 - origin.x, pw.y0 - origin.y}, {Width(pw), Height(pw)}, FrameRectParentSize(frame)};
    FrameMsgSend(frame, FRAME_MSG_RECT_CHANGED, (uintptr_t)&changed, nullptr);
    return FrameValidate(frameId);
}

// What a new or removed frame does to its parent by its styles.
void ParentRules(CFrame* frame, CFrame* parent) {
    if (!parent) return;
    // The parent's id is kept because invalidating its size notifies handlers, which may destroy
    // it before the layout rule is applied.
    const uint32_t parentId = parent->msg.m_frameId;
    if (frame->style & FRAME_STYLE_SIZES_PARENT) FrameRectInvalidateSize(parent);
    if (!FrameValidate(parentId)) return;
    if (frame->style & FRAME_STYLE_LAYOUT_PARENT) {
        FrameStateChange(parent, FRAME_STATE_LAYOUT_PENDING, 0, 0);
        if (FrameValidate(parentId)) FrameRectQueue(parent);
    }
}

// Changes the length of one axis in the stored offsets, keeping the pinned edge. A negative length
// becomes 1, while zero is kept and leaves the axis to the form or to measuring. With both edges
// pinned the length follows the parent, so nothing is stored.
void ResizeAxis(float length, bool pinLo, bool pinHi, float* lo, float* hi) {
    if (length < 0) length = 1;
    if (pinLo && pinHi) return;
    if (pinLo) {
        *hi = *lo + length;
    } else if (pinHi) {
        *lo = *hi + length;
    } else {
        // Half the difference is how far the frame's middle lies from the parent's. Offsets 30 and
        // 70 give 20; a new length of 60 then gives 10 and 50, which add up to 60 and keep the
        // middle at 20.
        const float m = (*hi - *lo) / 2;
        *lo = length / 2 - m;
        *hi = length / 2 + m;
    }
}

// Brings a frame back to its state before the first layout. Without FRAME_STATE_LAID_OUT the next
// pass reports its rectangle again, and with zeroed rectangles it finds any real size to be a
// change.
void ResetFrame(CFrame* frame) {
    if (frame->state & FRAME_STATE_LAID_OUT) FrameStateChange(frame, 0, FRAME_STATE_LAID_OUT, 0);
    frame->rect.m_clientRect = frame->rect.m_clipRect = frame->rect.m_windowRect = {};
    s_queue.LinkTail(&frame->rect);
}

// Rounded half away from zero and kept within 16 bits.
int16_t ToInt16(float value) {
    // Why: a scroll position beyond 16 bits would wrap to the other end of the content.
    const float limited = Max(-32768.0f, Min(32767.0f, value));
    return (int16_t)MathRound(limited);
}

// Stores the low 16 bits of each value; true when one changed.
bool SetLimit(int16_t* stored, const FrameIntSize& size) {
    const int16_t x = (int16_t)(uint16_t)size.x, y = (int16_t)(uint16_t)size.y;
    if (stored[0] == x && stored[1] == y) return false;
    stored[0] = x;
    stored[1] = y;
    return true;
}

// Why the client origin: a frame's content is laid out in client coordinates (the window rectangle reaches
// below zero by the insets), so content drawn from the window origin would sit off by the insets.
void SetView(const CFrame* frame) {
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    MathVec2 origin;
    // The origin is snapped before it becomes the view offset, so content starts at the snapped
    // point while the stored client rectangle keeps its exact value.
    FrameSnapPoint(&origin, {frame->rect.m_clientRect.x0, frame->rect.m_clientRect.y0});
    const MathVec3 offset = {origin.x, origin.y, 1};
    GrTransformTranslate(GR_TRANSFORM_VIEW, &offset);
}

// The margins placement shared by FrameMarginsPlace and FrameMarginsMeasure: the placed position and size.
void MarginsPlace(CFrame* frame, uint32_t flags, MathRect* margins, FrameMarginsParams* params) {
    if (!margins) ASSERT_TEXT("margins");
    if (!MathRectIsValid(*margins)) ASSERT_TEXT("MathRectIsValid(*margins)");
    const uint32_t mask = params->inputMask;
    if (mask >= FRAME_MARGINS_INPUT_ILLEGAL_BIT_FIRST) ASSERT_TEXT("inputMask < INPUT_ILLEGAL_BIT_FIRST");
    const float marginsW = Width(*margins), marginsH = Height(*margins);
    // An axis that is filled or given exactly needs no measuring. When both are, no measure
    // message is sent at all.
    const bool fixedW = (flags & FRAME_MARGINS_FILL_X) || (mask & FRAME_MARGINS_INPUT_WIDTH);
    const bool fixedH = (flags & FRAME_MARGINS_FILL_Y) || (mask & FRAME_MARGINS_INPUT_HEIGHT);
    MathVec2 measured = {};
    if (!fixedW || !fixedH) {
        // An axis with an exact input is offered that length and any other axis the margins'
        // length, so a height can be measured for the width the caller has given.
        const MathVec2 available = {(mask & FRAME_MARGINS_INPUT_WIDTH) ? params->width : marginsW,
                                    (mask & FRAME_MARGINS_INPUT_HEIGHT) ? params->height : marginsH};
        measured = FrameRectMeasure(frame, available);
    }
    // Three mask bits rule each axis: 1 takes the given length, 2 the smaller of given and
    // measured, 4 the larger. The lowest bit set wins, and filling goes before them all. The
    // height's bits sit three higher, hence the shift below: mask 16 becomes 2, so a given 50
    // against a measured 80 yields 50.
    auto size = [](bool fill, uint32_t mask, float margins, float given, float measured) {
        if (fill) return margins;
        if (mask & 1) return given;
        if (mask & 2) return Min(given, measured);
        if (mask & 4) return Max(given, measured);
        return measured;
    };
    const float width = size(flags & FRAME_MARGINS_FILL_X, mask, marginsW, params->width, measured.x);
    const float height = size(flags & FRAME_MARGINS_FILL_Y, mask >> 3, marginsH, params->height, measured.y);
    float x = 0, y = 0;
    // The first match wins, and the centre flag serves both axes as the last choice. The left and
    // centre flags together, for 50 by 20 in margins 0..200 by 0..100, place the frame at x 0 and
    // y 40.
    if (flags & (FRAME_MARGINS_FILL_X | FRAME_MARGINS_LEFT))
        x = margins->x0;
    else if (flags & FRAME_MARGINS_RIGHT)
        x = margins->x1 - width;
    else if (flags & FRAME_MARGINS_CENTER)
        x = margins->x0 + (marginsW - width) / 2;
    else
        ASSERT_TEXT("No horizontal placement flags were specified.");
    if (flags & (FRAME_MARGINS_FILL_Y | FRAME_MARGINS_BOTTOM))
        y = margins->y0;
    else if (flags & FRAME_MARGINS_TOP)
        y = margins->y1 - height;
    else if (flags & FRAME_MARGINS_CENTER)
        y = margins->y0 + (marginsH - height) / 2;
    else
        ASSERT_TEXT("No vertical placement flags were specified.");
    // Both callers read the placement back from here, so the caller's own params also receive it.
    params->placedPosition = {x, y};
    params->placedSize = {width, height};
}

// The hit test messages of one frame for a point in root coordinates, starting from result.
uint32_t AskFrame(CFrame* frame, const MathVec2& point, uint32_t result) {
    const uint32_t frameId = frame->msg.m_frameId;
    const MathRect& window = frame->rect.m_windowRect;
    FrameMsgHitTest test = {
        {point.x - window.x0, point.y - window.y0}, {Width(window), Height(window)}, &result};
    FrameMsgSend(frame, FRAME_MSG_HIT_TEST, (uintptr_t)&test, nullptr);
    if (!FrameValidate(frameId)) return 0;
    if (result != 1) return result;
    const MathRect& client = frame->rect.m_clientRect;
    test = {{point.x - client.x0, point.y - client.y0}, {Width(client), Height(client)}, &result};
    FrameMsgSend(frame, FRAME_MSG_HIT_TEST_CLIENT, (uintptr_t)&test, nullptr);
    return FrameValidate(frameId) ? result : 0;
}

// Takes what the placement consumes off the margins.
void MarginsConsume(uint32_t flags, MathRect* margins, const MathVec2& size) {
    // Without filling, consuming an axis needs an edge flag for it: a frame that is merely centred
    // leaves no edge to shrink from and fails the assertion in FrameMarginsShrink.
    if (flags & FRAME_MARGINS_CONSUME_X) {
        // A filling frame leaves nothing, so the margins collapse to their middle: 0..100 becomes
        // 50..50.
        if (flags & FRAME_MARGINS_FILL_X)
            margins->x0 = margins->x1 = (margins->x0 + margins->x1) / 2;
        else
            FrameMarginsShrink(size.x, flags & (FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT), margins);
    }
    if (flags & FRAME_MARGINS_CONSUME_Y) {
        if (flags & FRAME_MARGINS_FILL_Y)
            margins->y0 = margins->y1 = (margins->y0 + margins->y1) / 2;
        else
            FrameMarginsShrink(size.y, flags & (FRAME_MARGINS_BOTTOM | FRAME_MARGINS_TOP), margins);
    }
}

} // namespace

// ---- The rectangle part ----

void FrameRectInit(CFrame* frame) {
    // A new frame starts in the queue, so its first rectangle is computed without any setter
    // having to be called.
    s_queue.LinkTail(&frame->rect);
}

// Grows the rectangle to whole pixels, with a hundredth of a pixel of tolerance against float
// noise. With a pixel size of 1, a left edge of 9.5 goes to 9 while 9.995 goes to 10; a right edge
// of 20.5 goes to 21 while 20.005 goes to 20.
MathRect FrameRectSnapOutward(const MathRect& rect) {
    const float pixel = FrameGetPixelSize();
    return {floorf(rect.x0 / pixel + 0.01f) * pixel, floorf(rect.y0 / pixel + 0.01f) * pixel,
            ceilf(rect.x1 / pixel - 0.01f) * pixel, ceilf(rect.y1 / pixel - 0.01f) * pixel};
}

void FrameRectQueue(CFrame* frame) {
    s_queue.LinkTail(&frame->rect);
}

// Children of the root are measured against the root size itself, which is known before the root
// has been laid out. Other frames use the client size stored by the last pass, zero until then.
// The root itself gets zero.
MathVec2 FrameRectParentSize(const CFrame* frame) {
    const CFrame* parent = FrameParent(frame);
    if (!parent) return {0, 0};
    if (!FrameParent(parent)) return FrameRootSize();
    return {Width(parent->rect.m_clientRect), Height(parent->rect.m_clientRect)};
}

void FrameRectAttached(CFrame* frame) {
    CFrame* parent = FrameParent(frame);
    // Kept because FrameRectRemove runs when the frame is out of the tree and can no longer ask
    // for its parent.
    frame->rect.m_parentId = parent ? parent->msg.m_frameId : 0;
    ParentRules(frame, parent);
}

void FrameRectRemove(CFrame* frame) {
    // The frame has left the tree by now; its parent, destroyed after its children, is still alive.
    const uint32_t parentId = frame->rect.m_parentId;
    if (parentId && FrameValidate(parentId)) ParentRules(frame, FrameFromId(parentId));
    // The queue links the rectangle inside the frame, so leaving it linked would have the next
    // pass follow a destroyed frame.
    frame->rect.m_queueLink.Unlink();
}

// ---- Setting ----

void FrameRectSetAnchored(CFrame* frame, const MathVec2& position, const MathVec2& size, uint32_t pinFlags) {
    // The root covers the screen and has no anchors to set.
    if (!FrameParent(frame)) return;
    const MathVec2 parent = FrameRectParentSize(frame);
    FramePosition& pos = frame->rect.m_position;
    pos.pinFlags = pinFlags;
    // The inverse of the anchor calculation in FrameRectAnchorRect. In a parent 800 wide, a length
    // of 100 at 690 pinned high gives hi 10 and lo 110; at 350 unpinned it gives 50 and 50. The
    // offsets are taken against the parent's size at the time of the call, so later parent changes
    // move or stretch the frame by its pins.
    auto axis = [](float at, float length, float whole, bool pinLo, bool pinHi, float* lo, float* hi) {
        if (pinLo && pinHi) {
            *lo = at;
            *hi = whole - at - length;
        } else if (pinLo) {
            *lo = at;
            *hi = at + length;
        } else if (pinHi) {
            *hi = whole - at - length;
            *lo = whole - at;
        } else {
            *lo = whole / 2 - at;
            *hi = at + length - whole / 2;
        }
    };
    axis(position.x, size.x, parent.x, pinFlags & FRAME_PIN_LEFT, pinFlags & FRAME_PIN_RIGHT, &pos.left,
         &pos.right);
    axis(position.y, size.y, parent.y, pinFlags & FRAME_PIN_BOTTOM, pinFlags & FRAME_PIN_TOP, &pos.bottom,
         &pos.top);
    FrameRectQueue(frame);
}

void FrameRectMove(CFrame* frame, const MathVec2& position) {
    // The size is read while the old pins still hold, then stored with the left and bottom pins. A
    // frame that stretched with its parent stops doing so. A zero length stays zero, so a frame
    // sized by its form or content remains so.
    const MathRect anchor = FrameRectAnchorRect(frame);
    FrameRectSetAnchored(frame, position, {Width(anchor), Height(anchor)}, PIN_LEFT_BOTTOM);
}

void FrameRectSetSize(CFrame* frame, const MathVec2& size) {
    FramePosition& pos = frame->rect.m_position;
    ResizeAxis(size.x, pos.pinFlags & FRAME_PIN_LEFT, pos.pinFlags & FRAME_PIN_RIGHT, &pos.left, &pos.right);
    ResizeAxis(size.y, pos.pinFlags & FRAME_PIN_BOTTOM, pos.pinFlags & FRAME_PIN_TOP, &pos.bottom, &pos.top);
    FrameRectQueue(frame);
}

void FrameSetRect(uint32_t frameId, const MathVec2& position, const MathVec2& size) {
    FrameRectSetAnchored(FrameArg(frameId), position, size, PIN_LEFT_BOTTOM);
}

void FrameSetRectAnchored(uint32_t frameId, const MathVec2& position, const MathVec2& size,
                          uint32_t pinFlags) {
    FrameRectSetAnchored(FrameArg(frameId), position, size, pinFlags);
}

void FrameMove(uint32_t frameId, const MathVec2& position) {
    FrameRectMove(FrameArg(frameId), position);
}

void FrameSetSize(uint32_t frameId, const MathVec2& size) {
    FrameRectSetSize(FrameArg(frameId), size);
}

void FrameSetWidth(uint32_t frameId, float width) {
    CFrame* frame = FrameArg(frameId);
    FramePosition& pos = frame->rect.m_position;
    // Touches the horizontal offsets alone, so the height keeps following its own pins or measure.
    ResizeAxis(width, pos.pinFlags & FRAME_PIN_LEFT, pos.pinFlags & FRAME_PIN_RIGHT, &pos.left, &pos.right);
    FrameRectQueue(frame);
}

void FrameSetHeight(uint32_t frameId, float height) {
    CFrame* frame = FrameArg(frameId);
    FramePosition& pos = frame->rect.m_position;
    ResizeAxis(height, pos.pinFlags & FRAME_PIN_BOTTOM, pos.pinFlags & FRAME_PIN_TOP, &pos.bottom, &pos.top);
    FrameRectQueue(frame);
}

void FrameSetPosition(uint32_t frameId, const FramePosition* position) {
    CFrame* frame = FrameArg(frameId);
    if (!position) ASSERT_TEXT("position");
    // The offsets are stored unchecked and read by the next pass; what each one means depends on
    // the pin flags that come with it.
    frame->rect.m_position = *position;
    FrameRectQueue(frame);
}

void FrameGetPosition(uint32_t frameId, FramePosition* position) {
    CFrame* frame = FrameArg(frameId);
    if (!position) ASSERT_TEXT("position");
    *position = frame->rect.m_position;
}

void FrameSetMinSize(uint32_t frameId, const FrameIntSize& size) {
    CFrame* frame = FrameArg(frameId);
    if (SetLimit(frame->rect.m_minSize, size)) FrameRectQueue(frame);
}

void FrameSetMaxSize(uint32_t frameId, const FrameIntSize& size) {
    CFrame* frame = FrameArg(frameId);
    if (SetLimit(frame->rect.m_maxSize, size)) FrameRectQueue(frame);
}

void FrameGetMinSize(FrameIntSize* size, uint32_t frameId) {
    CFrame* frame = FrameArg(frameId);
    if (!size) ASSERT_TEXT("size");
    // This is the minimum in effect, with zeros filled from the form, so it can differ from what
    // FrameSetMinSize stored. Fractions are cut off.
    const MathVec2 minSize = MinSize(frame);
    *size = {(int32_t)minSize.x, (int32_t)minSize.y};
}

void FrameSetContentOffset(uint32_t frameId, const MathVec2& offset) {
    CFrame* frame = FrameArg(frameId);
    const int16_t x = ToInt16(offset.x), y = ToInt16(offset.y);
    int16_t* stored = frame->rect.m_contentOffset;
    const bool scrolled = frame->state & FRAME_STATE_SCROLLED;
    // The shortcut needs the scrolled state as well: the first call has to set it even for an
    // offset of 0, 0, which a new frame may already hold.
    if (scrolled && stored[0] == x && stored[1] == y) return;
    stored[0] = x;
    stored[1] = y;
    if (!scrolled) {
        // From now on the frame clips its children to its client rectangle, so its own clip has to
        // be computed anew. Later calls leave that clip alone and queue the children only.
        FrameStateChange(frame, FRAME_STATE_SCROLLED, 0, 0);
        FrameRectQueue(frame);
    }
    QueueChildren(frame);
}

void FrameInvalidateLayout(uint32_t frameId) {
    CFrame* frame = FrameArg(frameId);
    // The state bit makes FrameRectApply send FRAME_MSG_LAYOUT even though the client size is the
    // same; queueing alone would not.
    FrameStateChange(frame, FRAME_STATE_LAYOUT_PENDING, 0, 0);
    FrameRectQueue(frame);
}

void FrameRectInvalidateSize(CFrame* frame) {
    const uint32_t frameId = frame->msg.m_frameId;
    if (CFrame* parent = FrameParent(frame)) {
        // Climbs first, so ancestors that take their size from this frame are notified before it.
        // Their handlers may destroy this frame, hence the check that follows.
        if (frame->style & FRAME_STYLE_SIZES_PARENT) FrameRectInvalidateSize(parent);
        if (!FrameValidate(frameId)) return;
        if (frame->style & FRAME_STYLE_LAYOUT_PARENT) {
            FrameStateChange(parent, FRAME_STATE_LAYOUT_PENDING, 0, 0);
            FrameRectQueue(parent);
        }
    }
    FrameMsgNotify(frame, FRAME_NOTIFY_SIZE, 0, 0);
    if (!FrameValidate(frameId)) return;
    const MathRect anchor = FrameRectAnchorRect(frame);
    // With both lengths fixed by the anchors, new content cannot change the frame's size, so it
    // need not be queued.
    if (Width(anchor) && Height(anchor)) return;
    // A frame that takes a size from neither its anchors nor its form sizes itself to its content.
    const MathVec2 form = FrameFormGetDefaultSize(frame, RoundedParentSize(frame));
    // One axis left to measuring is enough: an anchored width of 200 with neither an anchored nor
    // a form height queues the frame.
    if ((!Width(anchor) && !form.x) || (!Height(anchor) && !form.y)) FrameRectQueue(frame);
}

void FrameInvalidateSize(uint32_t frameId) {
    FrameRectInvalidateSize(FrameArg(frameId));
}

// ---- The layout pass ----

void FrameRectLayoutPass() {
    while (CFrameRect* rect = s_queue.Head()) {
        // Taken out before any work, so that a handler can queue the same frame again during its
        // own layout. The loop runs until the queue is empty, so a handler that queues its frame
        // on every layout would keep it from ending.
        s_queue.Unlink(rect);
        CFrame* frame = FrameOf(rect);
        // A frame whose parent is not laid out yet comes back when the parent's client rectangle is set.
        const CFrame* parent = FrameParent(frame);
        if (parent && !(parent->state & FRAME_STATE_LAID_OUT)) continue;
        const uint32_t frameId = frame->msg.m_frameId;
        MathRect window;
        // False means the frame is gone, so nothing of it may be touched; the loop goes on with
        // the next one.
        if (!FrameRectComputeWindow(frame, &window)) continue;
        AssertValid(window);
        if (!FrameRectApply(frame, window)) continue;
        const MathRect& client = frame->rect.m_clientRect;
        // Runs after the rectangles are stored, because it works with the client size that this
        // pass has just set.
        FrameLayoutRun(frame, Width(client), Height(client));
        if (!FrameValidate(frameId)) continue;
        // Set last, because FrameRectApply takes the missing bit as the sign of a first layout.
        // Children queued meanwhile are taken from the queue after this, so they find their parent
        // laid out.
        if (!(frame->state & FRAME_STATE_LAID_OUT)) FrameStateChange(frame, FRAME_STATE_LAID_OUT, 0, 0);
    }
}

void FrameRectResetAll() {
    if (!FrameLiveCount()) return;
    CFrame* root = FrameRoot();
    ResetFrame(root);
    // Breadth first from the root: each frame queues its children behind everything queued so far, so
    // parents always come before their children.
    for (CFrameRect* rect = &root->rect; rect; rect = s_queue.Next(rect))
        ForEachChild(FrameOf(rect), ResetFrame);
}

// ---- Measuring ----

MathVec2 FrameRectMeasure(CFrame* frame, const MathVec2& available) {
    const uint32_t frameId = frame->msg.m_frameId;
    // Zero or less stands for no limit, which is how FrameGetPreferredSize asks for the natural
    // size.
    MathVec2 avail = {available.x <= 0 ? UNBOUNDED : available.x, available.y <= 0 ? UNBOUNDED : available.y};
    const MathVec2 minSize = MinSize(frame);
    // The minimum raises what is offered, not the result, which may come out smaller.
    // FrameRectComputeWindow applies the minimum to the final size.
    avail.x = Max(avail.x, minSize.x);
    avail.y = Max(avail.y, minSize.y);
    const MathRect insets = Insets(frame);
    if (!FrameValidate(frameId)) return {0, 0};
    // Handlers and layouts work in client size, so the insets come off here and are added back at
    // the end: 200 offered with insets of 5 on each side leaves 190, and an answer of 150 returns
    // 160.
    const float aw = Max(0, avail.x - insets.x0 - insets.x1);
    const float ah = Max(0, avail.y - insets.y0 - insets.y1);
    MathVec2 result = {0, 0};
    FrameMsgMeasure measure = {aw, ah, &result};
    FrameMsgSend(frame, FRAME_MSG_MEASURE, (uintptr_t)&measure, nullptr);
    if (!FrameValidate(frameId)) return {0, 0};
    // A zero means no answer for that axis. The handler goes first, then the form's design size
    // limited to the space, then the measured layout, each filling only the axes still at zero.
    if (!result.x || !result.y) {
        const MathVec2 design = FrameFormGetDesignSize(frame);
        if (!result.x) result.x = Min(design.x, aw);
        if (!result.y) result.y = Min(design.y, ah);
    }
    if (!result.x || !result.y) {
        const MathVec2 content = FrameLayoutMeasure(frame, aw, ah);
        if (!FrameValidate(frameId)) return {0, 0};
        if (!result.x) result.x = content.x;
        if (!result.y) result.y = content.y;
    }
    return {result.x + insets.x0 + insets.x1, result.y + insets.y0 + insets.y1};
}

MathVec2* FrameMeasure(MathVec2* out, uint32_t frameId, const MathVec2& available) {
    CFrame* frame = FrameArg(frameId);
    if (!out) ASSERT_TEXT("out");
    *out = FrameRectMeasure(frame, available);
    return out;
}

MathVec2* FrameGetPreferredSize(MathVec2* out, uint32_t frameId) {
    return FrameMeasure(out, frameId, {0, 0});
}

// ---- Queries ----

void FrameGetGeometry(uint32_t frameId, MathVec2* position, MathVec2* size, MathVec2* parentSize,
                      uint32_t* pinFlags) {
    // An id of 0 means the root. The rectangles are those of the last pass, so a size or position
    // set since then does not show yet.
    CFrame* frame = frameId ? FrameFromId(frameId) : FrameRoot();
    const MathRect& window = frame->rect.m_windowRect;
    const CFrame* parent = FrameParent(frame);
    if (position) {
        const MathVec2 origin = parent ? ClientOrigin(parent) : MathVec2{0, 0};
        *position = parent ? MathVec2{window.x0 - origin.x, window.y0 - origin.y} : MathVec2{0, 0};
    }
    if (size) *size = {Width(window), Height(window)};
    if (parentSize) *parentSize = parent ? FrameRectParentSize(frame) : FrameRootSize();
    if (pinFlags) *pinFlags = frame->rect.m_position.pinFlags;
}

MathRect* FrameGetInsets(MathRect* out, uint32_t frameId) {
    CFrame* frame = FrameArg(frameId);
    if (!out) ASSERT_TEXT("out");
    *out = {};
    FrameMsgSend(frame, FRAME_MSG_GET_INSETS, 0, out);
    return out;
}

MathRect FrameRectShownPart(const CFrame* frame) {
    MathRect shown = frame->rect.m_windowRect;
    // Why not the parent's clip rectangle: that one ends at the screen, and the reader asks whether a frame
    // reaches past the screen.
    for (const CFrame* at = frame; !(at->style & STYLE_OWN_CLIP);) {
        at = FrameParent(at);
        if (!at) break;
        // Each clipping ancestor cuts the window further, up to a popup or an overlay, whose own
        // ancestors no longer clip it.
        if (ClipsChildren(at)) shown = Intersect(shown, FrameRectSnapOutward(at->rect.m_clientRect));
    }
    return shown;
}

MathRect* FrameGetClipRect(MathRect* out, uint32_t frameId) {
    CFrame* frame = FrameArg(frameId);
    if (!out) ASSERT_TEXT("out");
    *out = frame->rect.m_clipRect;
    return out;
}

MathVec2* FrameGetRootSize(MathVec2* out) {
    if (!out) ASSERT_TEXT("out");
    *out = FrameRootSize();
    return out;
}

MathVec2* FrameMapPoint(MathVec2* out, uint32_t srcFrameId, const MathVec2& point, uint32_t dstFrameId) {
    if (!out) ASSERT_TEXT("out");
    if (srcFrameId == dstFrameId) ASSERT_TEXT("srcFrameId != dstFrameId");
    const CFrame* src = srcFrameId ? FrameFromId(srcFrameId) : FrameRoot();
    const CFrame* dst = dstFrameId ? FrameFromId(dstFrameId) : FrameRoot();
    // Goes through root coordinates by the two client origins. A point 5, 5 in a frame whose
    // client starts at 100, 50 is 75, 35 in one that starts at 30, 20. An id of 0 means the root.
    const MathVec2 from = ClientOrigin(src), to = ClientOrigin(dst);
    *out = {point.x + from.x - to.x, point.y + from.y - to.y};
    return out;
}

MathVec2* FrameNormalizedToLocal(MathVec2* out, uint32_t frameId, const MathVec2& point) {
    const CFrame* frame = FrameArg(frameId);
    if (!out) ASSERT_TEXT("out");
    // Maps -1..1 onto the client rectangle from its lower left corner: in a client 200 wide, 0
    // gives 100.
    const MathRect& client = frame->rect.m_clientRect;
    *out = {(point.x + 1) / 2 * Width(client), (point.y + 1) / 2 * Height(client)};
    return out;
}

MathVec2* FrameLocalToNormalized(MathVec2* out, uint32_t frameId, const MathVec2& point) {
    const CFrame* frame = FrameArg(frameId);
    if (!out) ASSERT_TEXT("out");
    // The inverse of FrameNormalizedToLocal. Both client lengths divide here, so the frame must
    // have been laid out with a width and a height.
    const MathRect& client = frame->rect.m_clientRect;
    *out = {point.x / Width(client) * 2 - 1, point.y / Height(client) * 2 - 1};
    return out;
}

// ---- Hit tests ----

uint32_t FrameRectHitTest(CFrame* frame, const MathVec2& point) {
    if (!Contains(FrameRectSnapOutward(ParentClip(frame)), point)) return 0;
    // A point inside the parent's clip but outside the window is still put to the frame, starting
    // from 0, so a handler can claim points beyond its own rectangle.
    return AskFrame(frame, point, Contains(frame->rect.m_windowRect, point) ? 1 : 0);
}

uint32_t FrameRectHitTestNear(CFrame* frame, const MathVec2& point, float maxDistSq, float* distSq) {
    // Distances stay squared, like maxDistSq. This first test measures to the parent's clip, and
    // when it fails distSq is left unwritten.
    if (DistSq(point, Clamp(point, FrameRectSnapOutward(ParentClip(frame)))) > maxDistSq) return 0;
    const MathVec2 inside = Clamp(point, frame->rect.m_windowRect);
    const float dist = DistSq(point, inside);
    if (distSq) *distSq = dist;
    // The frame is asked at its nearest point, not at the given one. For a window 0..100 square
    // and a limit of 25, the point 103, 50 is 9 away, so the frame is asked at 100, 50 starting
    // from 1.
    return AskFrame(frame, inside, dist <= maxDistSq ? 1 : 0);
}

// ---- Transforms ----

void FrameSetOrthoProjection(const MathRect& rect) {
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    // An empty rectangle leaves both transforms at identity, which also keeps its zero width or
    // height out of the divisions below.
    if (Empty(rect)) return;
    MathVec3 nearPoint;
    const float k = GrTransformUnproject(&nearPoint, 0, 0, 0)->z;
    // Maps the rectangle onto -1..1, all scaled by k. For x from 0 to 800 the scale is 0.0025 and
    // the offset -1, so 0 goes to -1 and 800 to 1.
    const float sx = 2 / Width(rect) * k, sy = 2 / Height(rect) * k;
    const MathVec3 scale = {sx, sy, k};
    const MathVec3 about = {-(rect.x0 + rect.x1) / 2 * sx, -(rect.y0 + rect.y1) / 2 * sy, 0};
    GrTransformScaleOffset(GR_TRANSFORM_PROJECTION, &scale, &about);
}

void FrameRectSetTransform(CFrame* frame) {
    // The projection must come first: it resets the view to identity and would wipe out the offset
    // that SetView stores.
    FrameSetOrthoProjection(FrameRectSnapOutward(frame->rect.m_clipRect));
    SetView(frame);
}

void FrameRectSetTransformParentClip(CFrame* frame) {
    // A frame that clips its children has its own clip cut to the client rectangle. The parent's
    // clip leaves room to draw the part of the window that lies in the insets.
    FrameSetOrthoProjection(FrameRectSnapOutward(ParentClip(frame)));
    SetView(frame);
}

void FrameSetProjection(uint32_t frameId, float fov, float zFar, unsigned perspectiveType) {
    const CFrame* frame = FrameArg(frameId);
    if (!(fov > 0.0f)) ASSERT_TEXT("fov > 0.0f");
    if (!(zFar > 0.0f)) ASSERT_TEXT("zFar > 0.0f");
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    const MathRect& clip = frame->rect.m_clipRect;
    // Leaves the projection at identity and avoids dividing by a zero height.
    if (Empty(clip)) return;
    if (perspectiveType) fov = GrTransformConvertFov(fov, REFERENCE_ASPECT, 0, perspectiveType);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, zFar, Width(clip) / Height(clip), perspectiveType);
}

// ---- Top-left placement ----

void FrameRectSetTopLeft(CFrame* frame, const MathVec2& point) {
    // The size is read before the offsets change. With the top pinned, bottom is a distance from
    // the parent's top too: point 10, 20 and size 100 by 50 store top 20 and bottom 70, which in a
    // parent 600 high is 530..580. The old pins are dropped except FRAME_PIN_MARK.
    const MathRect anchor = FrameRectAnchorRect(frame);
    FramePosition& pos = frame->rect.m_position;
    pos.left = point.x;
    pos.right = point.x + Width(anchor);
    pos.top = point.y;
    pos.bottom = point.y + Height(anchor);
    pos.pinFlags = FRAME_PIN_LEFT | FRAME_PIN_TOP | (pos.pinFlags & FRAME_PIN_MARK);
    FrameRectQueue(frame);
}

MathVec2 FrameRectGetTopLeft(const CFrame* frame) {
    const CFrame* parent = FrameParent(frame);
    if (!parent) return {0, 0};
    const MathRect& client = parent->rect.m_clientRect;
    // Counts rightward and downward from the parent's top left corner, like the point of
    // FrameRectSetTopLeft, but reads the window of the last pass.
    return {frame->rect.m_windowRect.x0 - client.x0, client.y1 - frame->rect.m_windowRect.y1};
}

// ---- Margins ----

void FrameMarginsPlace(uint32_t frameId, uint32_t flags, MathRect* margins, FrameMarginsParams* params) {
    CFrame* frame = FrameArg(frameId);
    FrameMarginsParams local = {};
    if (!params) params = &local;
    MarginsPlace(frame, flags, margins, params);
    // The margins are in the parent's client coordinates, since the placed position goes straight
    // into the anchors.
    FrameRectSetAnchored(frame, params->placedPosition, params->placedSize, PIN_LEFT_BOTTOM);
    // Comes last, so the caller can pass the same margins on to the next frame, which then gets
    // what is left.
    MarginsConsume(flags, margins, params->placedSize);
}

void FrameMarginsMeasure(uint32_t frameId, uint32_t flags, MathRect* margins, MathVec2* occupiedDims,
                         FrameMarginsParams* params) {
    CFrame* frame = FrameArg(frameId);
    if (!occupiedDims) ASSERT_TEXT("occupiedDims");
    FrameMarginsParams local = {};
    if (!params) params = &local;
    // The same steps as FrameMarginsPlace except that the frame is not moved. The margins are
    // still consumed, so a row of frames can be measured on a copy of the margins before it is
    // placed.
    MarginsPlace(frame, flags, margins, params);
    MarginsConsume(flags, margins, params->placedSize);
    const MathVec2& size = params->placedSize;
    // Consumed axes add up and the others take the largest, on top of what the caller passes in.
    // Starting from zero, frames of 80 by 20 and 60 by 30 that consume y occupy 80 by 50.
    occupiedDims->x =
        (flags & FRAME_MARGINS_CONSUME_X) ? occupiedDims->x + size.x : Max(occupiedDims->x, size.x);
    occupiedDims->y =
        (flags & FRAME_MARGINS_CONSUME_Y) ? occupiedDims->y + size.y : Max(occupiedDims->y, size.y);
}

void FrameMarginsShrink(float amount, uint32_t edgeFlags, MathRect* margins) {
    if (!margins) ASSERT_TEXT("margins");
    if (!(edgeFlags & FRAME_MARGINS_EDGE_FLAGS)) ASSERT_TEXT("marginsFlags & EDGE_FLAGS");
    // Each edge stops at the opposite one, so too large an amount leaves empty margins instead of
    // crossed ones.
    if (edgeFlags & FRAME_MARGINS_BOTTOM) margins->y0 = Min(margins->y1, margins->y0 + amount);
    if (edgeFlags & FRAME_MARGINS_LEFT) margins->x0 = Min(margins->x1, margins->x0 + amount);
    if (edgeFlags & FRAME_MARGINS_RIGHT) margins->x1 = Max(margins->x0, margins->x1 - amount);
    if (edgeFlags & FRAME_MARGINS_TOP) margins->y1 = Max(margins->y0, margins->y1 - amount);
}

void FrameMarginsConsume(float amount, uint32_t edgeFlags, MathRect* margins, MathVec2* occupiedDims) {
    if (!margins) ASSERT_TEXT("margins");
    if (!occupiedDims) ASSERT_TEXT("occupiedDims");
    const float width = Width(*margins), height = Height(*margins);
    FrameMarginsShrink(amount, edgeFlags, margins);
    // Adds what was really taken, not the amount asked for: taking 30 off margins only 10 high
    // adds 10.
    occupiedDims->x += width - Width(*margins);
    occupiedDims->y += height - Height(*margins);
}
