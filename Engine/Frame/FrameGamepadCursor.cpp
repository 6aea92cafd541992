// FrameGamepadCursor.cpp: the gamepad layer's cursor: when cursor mode is on, the cursor frame that the left
// stick moves and the A button clicks with, the right stick's scrolling, the flick detector, direction
// navigation to the best frame in a direction, snapping onto frames and the gamepad focus that follows the
// cursor.
#include "Engine/Frame/FrameGamepadLocal.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Time.h"

#include <cfloat>
#include <cmath>

namespace {

// Directions are numbered 0 for -x, 1 for +x, 2 for +y and 3 for -y, with y growing upward. Code
// that tests direction < 2 relies on the two horizontal ones coming first.
constexpr unsigned FLICK_DIR_COUNT = 4;
// The limit is inclusive: a second press 399 ms after the first still makes a double click, one at
// 400 ms does not.
constexpr uint32_t DOUBLE_CLICK_MS = 399;
constexpr float FOCUS_RADIUS = 20.0f;
constexpr float SCROLL_FACTOR = 1.2f;
// A candidate that reaches back over the reference by more than this share of its length is not ahead.
constexpr float OVERLAP_BACK_LIMIT = 0.085f;
// A rate per second: each step closes min(seconds * 55, 1) of the gap to the raw magnitude. A 10
// ms step closes 55 percent, and from about 18.2 ms on the smoothed value simply becomes the raw
// one.
constexpr float FLICK_SMOOTHING = 55.0f;
constexpr float FLICK_ACTIVE = 0.01f;
constexpr uint32_t GAMEPAD_CURSOR_TEXTURE_FLAGS = 48;
constexpr uint32_t OVERLAY_MATERIAL_FLAGS = 0x20003e0;
constexpr int32_t OVERLAY_SORT_ORDER = 11;
constexpr int32_t CURSOR_DEPTH_LAYER = 0x7fffffff;
// Mouse mask bits that make a frame a navigation or snap target.
constexpr uint32_t TARGET_MOUSE_MASK = FRAME_MOUSE_LEFT | FRAME_MOUSE_MOVE;

// Cursor users and placement requests.
TArray<uint32_t> s_users;
// Kept in step with s_users and with each frame's m_cursorUser flag by FrameGamepadEnable and
// RemoveUser; change all three together or Evaluate decides on a wrong count.
unsigned s_cursorUserCount = 0;
TArray<uint32_t> s_placements;

// A standing wish for the cursor, which Evaluate grants once the other conditions hold. It can be
// set long before the gamepad is in use.
bool s_requested = false;
bool s_gamepadInUse = false;
// Derived state: apart from shutdown only Evaluate writes it, so that the flag, the mouse layer's
// mode and the broadcast change together.
bool s_cursorMode = false;
// Stands in for a registered cursor user in Evaluate; it does not replace the request, the gamepad
// in use or the cursor frame.
bool s_option = false;

// Why: constant-initialised, so the control's registration from its own file's initialiser is never lost
// to the order in which files are initialised.
constinit FrameImageControl s_imageControl = {nullptr, nullptr, nullptr};

uint32_t s_cursorId = 0;
uint32_t s_overlayId = 0;
HGrMaterial s_overlayMaterial = nullptr;
float s_overlaySize = 0;
MathVec2 s_cursorPos = {0, 0}; // the cursor frame's position, as last moved
MathVec2 s_cursorSize = {0, 0};
MathVec2 s_hotOffset = {0, 0}; // cursor frame position minus hot spot
float s_hitRadius = 1.0f;
// Root units per millisecond, after the acceleration limit.
float s_speed = 0;
float s_stick[4] = {}; // left x, y; right x, y
uint32_t s_aHeld = 0;
uint32_t s_lastAPress = 0;
// Set by a first press and cleared by the press that completes a double click, so a quick third
// press counts as a new single one.
bool s_singlePending = false;
// Asks the next step to send the mouse layer a move at the hot spot, because the cursor was placed
// or a frame's visibility changed without one.
bool s_cursorMoved = false;
// Remembers a placement made while A was down, so that the release can ask for one more move after
// the button is up.
bool s_movedWhileA = false;

float s_flickThreshold = 0.8f;
float s_flickTime = 0.3f;
float s_snapArea = 10000.0f;
float s_speedTuning = 1.0f;
float s_acceleration = 0.0f;
MathVec2 s_deadZone = {0.05f, 0.05f};

float s_smoothed = 0;
// 1 is rest, 2 is tilted without having reached the threshold, 3 is threshold reached and waiting
// for the stick to come back.
unsigned s_flickState = 1;
float s_flickElapsed = 0;
// The raw stick at the latest step whose smoothed magnitude was at the threshold or above; the
// flick's direction is read from it.
float s_flickVector[2] = {};
uint32_t s_startFrame = 0;
bool s_refocus = false;

// The one frame whose snap waits for layout; a later request replaces it.
// FrameGamepadCursorOnState finishes the snap and FrameGamepadCursorRelease forgets it if the
// frame goes first.
uint32_t s_pendingSnap = 0;
bool s_pendingForce = false;

bool ValidId(uint32_t id) {
    return id && FrameValidate(id);
}

// A frame counts as inside itself, and a null frame is inside nothing.
bool InsideFrame(CFrame* frame, CFrame* ancestor) {
    for (; frame; frame = FrameParent(frame))
        if (frame == ancestor) return true;
    return false;
}

// Compacts in place and keeps the order of the rest, which matters: Placement takes the last
// entry, and FindContainer lets later users win ties.
void RemoveId(TArray<uint32_t>* array, uint32_t id) {
    unsigned kept = 0;
    for (unsigned i = 0; i < array->Count(); ++i)
        if ((*array)[i] != id) (*array)[kept++] = (*array)[i];
    array->Trim(kept);
}

MathVec2 HotSpot() {
    return {s_cursorPos.x - s_hotOffset.x, s_cursorPos.y - s_hotOffset.y};
}

MathVec2 RootSize() {
    return FrameRootSize();
}

// The hot spot in window units (0..1), as the mouse layer takes points.
MathVec2 CursorPoint() {
    const MathVec2 hot = HotSpot(), root = RootSize();
    return {root.x > 0 ? hot.x / root.x : 0, root.y > 0 ? hot.y / root.y : 0};
}

// The position is remembered even without a cursor frame, so that FrameSetGamepadCursor can create
// one at the place last asked for.
void MoveCursorFrame(const MathVec2& position) {
    s_cursorPos = position;
    if (ValidId(s_cursorId)) FrameMove(s_cursorId, position);
}

// FrameSetGamepadCursorPosition's rule: the hot spot goes to point.
void PlaceHotSpot(const MathVec2& point) {
    MoveCursorFrame({point.x + s_hotOffset.x, point.y + s_hotOffset.y});
    // The mouse layer is not told here; FrameGamepadCursorStep sends the move, so several
    // placements between two steps cost one move.
    s_cursorMoved = true;
    if (s_aHeld) s_movedWhileA = true;
}

// A drag target wins over the mouse focus, so during a drag the flick and navigation code works
// from the frame the drag is over. The answer may be null.
CFrame* FrameUnderCursor() {
    if (CFrame* target = FrameMouseGetDragTarget()) return target;
    const uint32_t focus = FrameGetMouseFocus();
    return focus ? FrameFromId(focus) : nullptr;
}

// A point of root units in a frame's coordinates (from its client origin, -1..1 across a 3D frame) and back.
MathVec2 ToFrame(CFrame* frame, const MathVec2& point) {
    const MathVec2 root = RootSize();
    return FrameMapInputPoint(frame, root.x > 0 ? point.x / root.x : 0, root.y > 0 ? point.y / root.y : 0);
}
MathVec2 FromFrame(CFrame* frame, const MathVec2& point) {
    MathVec2 local = point;
    // A 3D frame answers in -1..1, so the point must become local units before the client origin
    // is added.
    if (frame->style & FRAME_STYLE_3D) FrameNormalizedToLocal(&local, frame->msg.m_frameId, point);
    return {local.x + frame->rect.m_clientRect.x0, local.y + frame->rect.m_clientRect.y0};
}

MathVec2 Centre(const MathRect& rect) {
    return {(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2};
}

// All four edges count as inside, unlike the half-open test in FindContainer.
bool ContainsInclusive(const MathRect& rect, const MathVec2& point) {
    return point.x >= rect.x0 && point.x <= rect.x1 && point.y >= rect.y0 && point.y <= rect.y1;
}

bool IsTarget(CFrame* frame) {
    return (frame->mouse.m_mask & TARGET_MOUSE_MASK) && (frame->gamepad.m_flags & FRAME_GAMEPAD_NAV_TARGET);
}

// ---- Mode ----

void Placement();

// The single place where cursor mode turns on or off. Every setter of an input changes its
// variable first and then calls this.
void Evaluate() {
    const bool on =
        ValidId(s_cursorId) && s_requested && s_gamepadInUse && (s_cursorUserCount > 0 || s_option);
    // Without this return each call would repeat the mode broadcast and the mouse layer's switch
    // even when nothing changed.
    if (on == s_cursorMode) return;
    if (on) {
        FrameShow(s_cursorId, 1);
        FrameMouseHideCursor();
        FrameMouseSuppressMoves(0);
        FrameMouseSetInputMode(1);
        // The flag must be set before Placement, since Snap refuses to work while cursor mode is
        // off.
        s_cursorMode = true;
        FrameMsgBroadcast(FRAME_MSG_GAMEPAD_MODE, 1, nullptr);
        Placement();
        return;
    }
    // The focus is dropped while the flag still reads true; anything that asks
    // FrameGamepadCursorMode during this call sees the old mode.
    FrameGamepadSetFocus(nullptr);
    s_cursorMode = false;
    s_cursorMoved = s_movedWhileA = false;
    // Why: the mouse layer lets go of its button when its mode changes; an A still marked held would make
    // the next press in cursor mode do nothing.
    s_aHeld = 0;
    // A deflection left over from before would otherwise move the cursor on the first step after
    // the mode comes back.
    for (float& value : s_stick) value = 0;
    if (ValidId(s_cursorId)) FrameShow(s_cursorId, 0);
    FrameMouseSetInputMode(0);
    FrameMouseSuppressMoves(1);
    FrameMsgBroadcast(FRAME_MSG_GAMEPAD_MODE, 0, nullptr);
}

// The cursor-user removal.
void RemoveUser(CFrame* frame) {
    // Makes the removal harmless for frames that never were users, which matters because
    // FrameGamepadCursorRelease calls it for whatever frame it is given.
    if (!frame->gamepad.m_cursorUser) return;
    frame->gamepad.m_cursorUser = false;
    if (!(s_cursorUserCount > 0)) ASSERT_TEXT("s_cursorUserCount > 0");
    --s_cursorUserCount;
    RemoveId(&s_users, frame->msg.m_frameId);
    RemoveId(&s_placements, frame->msg.m_frameId);
    // Called last, when the count is already lowered: removing the last user switches the mode off
    // unless s_option holds it.
    Evaluate();
}

// ---- Snapping ----

enum class Query { ABORT, POINT, NONE };

// Asks frame for its target (step by step into the frames it names inside it); *answering is the frame that
// answered last, *point its point in root units when it gave one.
Query AskTarget(CFrame* frame, CFrame** answering, MathVec2* point) {
    for (;;) {
        const uint32_t frameId = frame->msg.m_frameId;
        *answering = frame;
        // Converted anew on each round because every frame has its own coordinate origin.
        MathVec2 local = ToFrame(frame, HotSpot());
        FrameGamepadTarget record = {0, GAMEPAD_TARGET_NONE, GAMEPAD_TARGET_NONE, 0, 0, 0};
        FrameMsgSend(frame, FRAME_MSG_GAMEPAD_TARGET, (uintptr_t)&local, &record);
        // The handler may have destroyed the frame, so it is checked by the id saved before the
        // message; its pointer must not be used until then.
        if (record.abort || !FrameValidate(frameId)) return Query::ABORT;
        if (record.x != GAMEPAD_TARGET_NONE || record.y != GAMEPAD_TARGET_NONE) {
            *point = FromFrame(frame, {record.x, record.y});
            return Query::POINT;
        }
        // Why: a frame that names itself (or an outsider) would be asked forever.
        if (!ValidId(record.frameId) || record.frameId == frameId) return Query::NONE;
        CFrame* next = FrameFromId(record.frameId);
        // The next frame must lie inside this one, so each round goes deeper into the tree and the
        // loop ends.
        if (!InsideFrame(next, frame)) return Query::NONE;
        frame = next;
    }
}

// The target point of frame in root units; false when a frame aborted the snap.
bool TargetPoint(CFrame* frame, MathVec2* point) {
    CFrame* answering = frame;
    const Query query = AskTarget(frame, &answering, point);
    if (query == Query::ABORT) return false;
    if (query == Query::NONE) *point = Centre(answering->rect.m_windowRect);
    const MathRect clip = answering->rect.m_clipRect;
    if (ContainsInclusive(clip, *point)) return true;
    const uint32_t answeringId = answering->msg.m_frameId;
    for (CFrame* ancestor = FrameParent(answering); ancestor; ancestor = FrameParent(ancestor)) {
        const uint32_t ancestorId = ancestor->msg.m_frameId;
        MathVec2 local = ToFrame(ancestor, HotSpot());
        FrameGamepadTarget record = {0, GAMEPAD_TARGET_NONE, GAMEPAD_TARGET_NONE, 0, 1, 0};
        FrameMsgSend(ancestor, FRAME_MSG_GAMEPAD_TARGET, (uintptr_t)&local, &record);
        if (record.abort) return false;
        // Why: a handler may have destroyed the frames of the walk.
        if (!FrameValidate(ancestorId) || !FrameValidate(answeringId)) return false;
        // An ancestor is heeded only when it sets bit 0 of taken; otherwise the walk goes on to
        // its parent.
        if (!(record.taken & 1)) continue;
        if (record.x != GAMEPAD_TARGET_NONE || record.y != GAMEPAD_TARGET_NONE) continue;
        // Taken without naming a frame means that the ancestor itself becomes the target, at its
        // window's centre.
        if (!record.frameId) {
            *point = Centre(ancestor->rect.m_windowRect);
            return true;
        }
        // A named frame that is the snapped frame or one of its ancestors would lead back to the
        // same hidden target, so the walk stops and the clamp below decides.
        if (!ValidId(record.frameId) || InsideFrame(frame, FrameFromId(record.frameId))) break;
        CFrame* instead = FrameFromId(record.frameId);
        CFrame* last = instead;
        // The frame named instead is asked like a first target and may pass the question further
        // down. Its point is taken as it is, without the clip test.
        const Query again = AskTarget(instead, &last, point);
        if (again == Query::ABORT) return false;
        if (again == Query::NONE) *point = Centre(last->rect.m_windowRect);
        return true;
    }
    // With a clip range of 100..200 across, a point at x = 250 ends at 200, the nearest edge that
    // is still visible.
    const MathRect& bounds = answering->rect.m_clipRect;
    point->x = point->x < bounds.x0 ? bounds.x0 : point->x > bounds.x1 ? bounds.x1 : point->x;
    point->y = point->y < bounds.y0 ? bounds.y0 : point->y > bounds.y1 ? bounds.y1 : point->y;
    return true;
}

// True when the snap was taken: the cursor moved, a frame aborted it, or it waits for the frame's layout.
bool Snap(CFrame* frame, bool force) {
    if (!s_cursorMode || !frame) return false;
    // A forced snap skips visibility, flag, mouse mask and size. The default area limit of 10000
    // still admits a 100 by 100 window, as only a larger area is refused.
    if (!force) {
        const MathRect& window = frame->rect.m_windowRect;
        const float area = (window.x1 - window.x0) * (window.y1 - window.y0);
        if (!FrameIsVisible(frame->msg.m_frameId) || !(frame->gamepad.m_flags & FRAME_GAMEPAD_SNAP) ||
            !(frame->mouse.m_mask & TARGET_MOUSE_MASK) || area > s_snapArea)
            return false;
    }
    // Before layout the rectangles give no usable point, so the snap is parked together with its
    // force flag and reported as taken.
    if (!(frame->state & FRAME_STATE_LAID_OUT)) {
        s_pendingSnap = frame->msg.m_frameId;
        s_pendingForce = force;
        return true;
    }
    MathVec2 point;
    // An aborted snap leaves the cursor where it is but still answers true, so the caller does not
    // treat it as a refusal.
    if (TargetPoint(frame, &point)) PlaceHotSpot(point);
    return true;
}

// ---- Placement ----

struct BestFocusable {
    CFrame* frame = nullptr;
    float score = FLT_MAX;
};

// Finds the focusable frame nearest the top left corner of the root. The search does not enter a
// focusable child; it descends only through those that are not focusable.
void FindFocusable(CFrame* frame, float rootHeight, BestFocusable* best) {
    const TList<CRelation>& children = frame->relation.m_childList;
    for (CRelation* link = children.Head(); link; link = children.Next(link)) {
        if (link->IsMarker()) continue;
        CFrame* child = FrameOf(link);
        if (!(child->gamepad.m_flags & FRAME_GAMEPAD_FOCUSABLE)) {
            FindFocusable(child, rootHeight, best);
            continue;
        }
        const MathRect& window = child->rect.m_windowRect;
        // y grows upward, so this is the distance from the root's top to the window's lower edge.
        // With a root height of 600, x0 = 30 and y0 = 560 the score is 900 + 1600 = 2500; on equal
        // scores the frame found first stays.
        const float down = rootHeight - window.y0;
        const float score = window.x0 * window.x0 + down * down;
        if (score < best->score) *best = {child, score};
    }
}

void Placement() {
    if (!s_placements.Count()) return;
    // Only the newest request is served and the others are dropped with it. The id is copied out
    // before the array is trimmed.
    const uint32_t id = *s_placements.Top();
    s_placements.Trim(0);
    if (!ValidId(id)) return;
    CFrame* frame = FrameFromId(id);
    if (frame->gamepad.m_flags & FRAME_GAMEPAD_FOCUSABLE) {
        FrameGamepadSetFocus(frame);
    } else {
        BestFocusable best;
        FindFocusable(frame, std::round(RootSize().y), &best);
        if (!best.frame) return;
        FrameGamepadSetFocus(best.frame);
    }
    // The snap goes to the frame that asked, not to the focusable one found inside it. The id is
    // checked again because setting the focus came in between.
    if (ValidId(id)) Snap(FrameFromId(id), true);
}

// ---- Direction navigation ----

struct Span {
    float low, high, length;
};

// The extent across the direction and the length along it.
Span SpanOf(const MathRect& rect, unsigned direction) {
    // For a rectangle spanning x 10..50 and y 0..20, direction 1 gives low 0, high 20 and length
    // 40; direction 2 gives low 10, high 50 and length 20.
    if (direction < 2) return {rect.y0, rect.y1, rect.x1 - rect.x0};
    return {rect.x0, rect.x1, rect.y1 - rect.y0};
}

// One search for the best frame in a direction. The caller fills in the reference rectangles and
// bands, then runs Walk over the container's children; best stays null when nothing qualifies.
struct NavSearch {
    unsigned direction;
    CFrame* current;
    MathRect reference, cursorRect;
    Span band, cursorBand;
    CFrame* best = nullptr;
    float bestDistance = 0, bestOverlap = 0;

    void Score(CFrame* frame) {
        const MathRect& w = frame->rect.m_windowRect;
        MathRect ref = reference;
        Span span = band;
        // A candidate that covers the whole reference lies in no direction from it, so it counts
        // only if it takes flicks. One strictly inside the reference is measured from the cursor's
        // rectangle instead, which lets navigation move among frames within a large one.
        if (w.x0 <= ref.x0 && w.y0 <= ref.y0 && w.x1 >= ref.x1 && w.y1 >= ref.y1) {
            if (!(frame->gamepad.m_flags & FRAME_GAMEPAD_FLICK)) return;
        } else if (w.x0 > ref.x0 && w.y0 > ref.y0 && w.x1 < ref.x1 && w.y1 < ref.y1) {
            ref = cursorRect;
            span = cursorBand;
        }
        float gap;
        // The gap runs from the reference's leading edge to the candidate's near edge and is
        // negative when the two overlap along the direction.
        switch (direction) {
        case 0:
            gap = ref.x0 - w.x1;
            break;
        case 1:
            gap = w.x0 - ref.x1;
            break;
        case 2:
            gap = w.y0 - ref.y1;
            break;
        default:
            gap = ref.y0 - w.y1;
            break;
        }
        const float value = frame->gamepad.m_value;
        // The frame's own m_value makes it look nearer here and wider in the overlap below, so a
        // larger value makes it easier to reach.
        const float g = gap - value;
        // With a reference 100 long, a candidate reaching back by 8 is kept and one reaching back
        // by 9 is dropped.
        if (g < 0 && std::fabs(g) / span.length > OVERLAP_BACK_LIMIT) return;
        const float distance = g > 0 ? g : 0;
        const float wLow = direction < 2 ? w.y0 : w.x0, wHigh = direction < 2 ? w.y1 : w.x1;
        const float width = span.high - span.low;
        // For a band of 0..20 and a candidate at 15..40 this is min(40, 5) = 5. It is negative
        // when they miss each other, yet an m_value larger than the miss still gives an overlap.
        const float reach = std::fmin(wHigh - span.low, span.high - wLow);
        const float overlap = std::fmin(width, value + reach);
        if (!(overlap / width > 0)) return;
        // Ten units of extra overlap outweigh one unit of distance. Against a best of distance 30
        // and overlap 5, a candidate at 31 with overlap 25 wins, as 31 < 30 + 2. On an exact tie
        // the earlier frame stays.
        if (!best || distance < bestDistance + (overlap - bestOverlap) / 10) {
            best = frame;
            bestDistance = distance;
            bestOverlap = overlap;
        }
    }

    // Depth first; answers whether the frame or a descendant was a candidate.
    bool Walk(CFrame* frame) {
        // An invisible frame hides its whole subtree from the search.
        if (frame->state & FRAME_STATE_INVISIBLE) return false;
        bool below = false;
        const TList<CRelation>& children = frame->relation.m_childList;
        for (CRelation* link = children.Head(); link; link = children.Next(link))
            if (!link->IsMarker() && Walk(FrameOf(link))) below = true;
        // A frame with a candidate below it is passed over in favour of its contents, even when
        // Score turned that candidate down.
        if (below) return true;
        if (frame == current || !IsTarget(frame)) return false;
        // Leaves out frames whose client centre is clipped away, such as entries scrolled out of a
        // list.
        if (!ContainsInclusive(frame->rect.m_clipRect, Centre(frame->rect.m_clientRect))) return false;
        Score(frame);
        return true;
    }
};

// Climbs from the current frame's parent to the nearest cursor user or navigation container. If
// the climb finds none, it picks the registered user under the hot spot that is drawn topmost,
// limited to the top modal frame when there is one.
CFrame* FindContainer(CFrame* current, const MathVec2& hot) {
    for (CFrame* frame = current ? FrameParent(current) : nullptr; frame; frame = FrameParent(frame)) {
        if (frame->gamepad.m_cursorUser || (frame->gamepad.m_flags & FRAME_GAMEPAD_NAV_CONTAINER))
            return frame;
        // Tested after the flags, so a modal frame can be the container itself but nothing outside
        // it can.
        if (frame->style & FRAME_STYLE_MODAL) break;
    }
    CFrame* modal = FrameGamepadTopModal();
    CFrame* best = nullptr;
    int32_t bestKey = 0;
    for (unsigned i = s_users.Count(); i > 0; --i) {
        if (!ValidId(s_users[i - 1])) continue;
        CFrame* user = FrameFromId(s_users[i - 1]);
        if (modal && !InsideFrame(user, modal)) continue;
        const MathRect& client = user->rect.m_clientRect;
        if (!(hot.x >= client.x0 && hot.x < client.x1 && hot.y >= client.y0 && hot.y < client.y1)) continue;
        const int32_t key = FrameDrawOrderKey(user);
        // The walk runs from the newest user to the oldest and needs a strictly higher key, so on
        // equal keys the user registered last wins.
        if (!best || key > bestKey) {
            best = user;
            bestKey = key;
        }
    }
    return best;
}

// ---- The flick detector ----

// The refocus rule of a return to rest.
void ToRest(CFrame* under) {
    s_flickState = 1;
    // When the stick comes to rest over another frame than it started from, the next step tries to
    // snap to that frame.
    s_refocus = under && under->msg.m_frameId != s_startFrame;
}

// True with *direction when a flick ended.
bool FlickStep(float seconds, float x, float y, unsigned* direction) {
    const float magnitude = std::sqrt(x * x + y * y);
    // At the default threshold of 0.8 a full push in 10 ms steps gives 0.55, 0.80 (just below) and
    // 0.91, so it counts as high on the third step.
    s_smoothed += (magnitude - s_smoothed) * std::fmin(seconds * FLICK_SMOOTHING, 1.0f);
    const bool high = s_smoothed >= s_flickThreshold;
    const bool active = s_smoothed >= FLICK_ACTIVE;
    CFrame* under = FrameUnderCursor();
    switch (s_flickState) {
    case 1:
        if (!active) return false;
        s_flickElapsed = 0;
        // 0 records that the movement started over no frame, which lifts the same-frame condition
        // at the end of the flick.
        s_startFrame = under ? under->msg.m_frameId : 0;
        s_flickState = 2;
        return false;
    case 2:
        if (!active) {
            ToRest(under);
            s_startFrame = 0;
            return false;
        }
        s_flickElapsed += seconds;
        if (high) {
            s_flickState = 3;
            s_flickVector[0] = x;
            s_flickVector[1] = y;
        }
        return false;
    case 3: {
        if (active) {
            s_flickElapsed += seconds;
            // Samples taken on the way back to rest are ignored once the smoothed value drops
            // below the threshold, so they cannot turn the direction.
            if (high) {
                s_flickVector[0] = x;
                s_flickVector[1] = y;
            }
            return false;
        }
        ToRest(under);
        // The time runs from leaving rest to returning to it, so holding the stick tilted steers
        // the cursor without ending in a flick.
        if (s_flickElapsed > s_flickTime) return false;
        const uint32_t start = s_startFrame;
        s_startFrame = 0;
        // A stick movement that carried the cursor off its starting frame was steering, not a
        // flick.
        if (start && !(under && under->msg.m_frameId == start)) return false;
        const float fx = s_flickVector[0], fy = s_flickVector[1];
        // An exact diagonal counts as horizontal: (0.6, -0.6) gives direction 1.
        if (std::fabs(fy) > std::fabs(fx))
            *direction = fy > 0 ? 2 : 3;
        else
            *direction = fx >= 0 ? 1 : 0;
        return true;
    }
    default:
        ToRest(under);
        return false;
    }
}

float DeadZone(float value, float zone) {
    const float size = std::fabs(value);
    if (size < zone) return 0;
    // Rescaled so that motion starts from 0 at the zone's edge and still reaches 1: with a zone of
    // 0.05, 0.525 becomes 0.475 / 0.95 = 0.5. A zone of 1 or more gives 0 instead of a division by
    // zero.
    const float scaled = zone < 1 ? (size - zone) / (1 - zone) : 0;
    return value < 0 ? -scaled : scaled;
}

void Motion(uint32_t ms) {
    const float x = DeadZone(s_stick[0], s_deadZone.x), y = DeadZone(s_stick[1], s_deadZone.y);
    const float m2 = x * x + y * y;
    float m = 0;
    // Below this m stays 0, the target becomes 0 and the function returns before the division by m
    // further down.
    if (m2 > 0.0001f) {
        m = m2;
        // Works in place: m goes in as the squared length and comes out as the length.
        MathFastSqrt(&m);
    }
    // The speed grows with the cube of the tilt: half tilt gives an eighth of the full speed, for
    // fine control near the centre.
    const float target = m * m2 * s_speedTuning;
    if (!(target > 0)) {
        s_speed = 0;
        return;
    }
    // This motion sends its own move below, so one still waiting would be a duplicate.
    s_cursorMoved = false;
    // Only speeding up is limited; slowing down takes effect at once. With an acceleration of 2,
    // going from 0 to a speed of 1 takes 500 ms.
    if (target > s_speed && s_acceleration > 0)
        s_speed = std::fmin(target, s_speed + s_acceleration * ms / 1000.0f);
    else
        s_speed = target;
    // Dividing by m turns (x, y) into a unit direction, so the distance covered is s_speed * ms
    // whatever the tilt.
    const float step = s_speed * ms / m;
    const MathVec2 root = RootSize();
    MathVec2 hot = HotSpot();
    // The hot spot is clamped, not the frame, so the cursor image may hang over the root's edge
    // while every point stays reachable.
    hot.x = std::fmin(std::fmax(hot.x + step * x, 0.0f), root.x);
    hot.y = std::fmin(std::fmax(hot.y + step * y, 0.0f), root.y);
    MoveCursorFrame({hot.x + s_hotOffset.x, hot.y + s_hotOffset.y});
    const MathVec2 point = CursorPoint();
    FrameMouseGamepadMove(point.x, point.y);
}

void FollowFocus() {
    uint32_t element;
    CFrame* found = FrameHitTestNearestFrame(HotSpot(), FOCUS_RADIUS, FRAME_MOUSE_MOVE, &element);
    if (found && !(found->gamepad.m_flags & FRAME_GAMEPAD_FOCUSABLE)) {
        CFrame* frame = found;
        found = nullptr;
        // Climbs to the nearest focusable ancestor. A modal ancestor is itself tested, but the
        // climb does not go past it, so the focus cannot leave the modal frame.
        while (!(frame->style & FRAME_STYLE_MODAL) && (frame = FrameParent(frame))) {
            if (frame->gamepad.m_flags & FRAME_GAMEPAD_FOCUSABLE) {
                found = frame;
                break;
            }
        }
    }
    // Set only on a change, since this runs on every step; a null result clears the focus.
    if (found != FrameGamepadGetFocus()) FrameGamepadSetFocus(found);
}

// ---- The cursor frame ----

int32_t CursorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_LAYOUT) {
        if (!s_overlayId) ASSERT_TEXT("overlayId");
        const FrameMsgLayout* layout = (const FrameMsgLayout*)msg;
        const float s = s_overlaySize;
        // Keeps the overlay in the cursor's upper right corner: a 32 by 32 layout with an overlay
        // of 12 puts it at (20, 20).
        if (ValidId(s_overlayId)) FrameSetRect(s_overlayId, {layout->width - s, layout->height - s}, {s, s});
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void ShowOverlay() {
    // Both FrameSetGamepadCursor and FrameGamepadCursorOverlay end here, so the cursor and its
    // overlay image may be set in either order.
    if (!ValidId(s_overlayId)) return;
    const MathVec2 size = {s_overlaySize, s_overlaySize};
    s_imageControl.setMaterial(s_overlayId, s_overlayMaterial, size, {1, 1}, {0, 0});
    FrameShow(s_overlayId, s_overlayMaterial ? 1 : 0);
}

} // namespace

// ---- What the button side asks ----

void FrameRegisterImageControl(const FrameImageControl& control) {
    s_imageControl = control;
}

bool FrameGamepadCursorMode() {
    return s_cursorMode;
}

void FrameGamepadCursorInputDevice(bool gamepadInUse) {
    s_gamepadInUse = gamepadInUse;
    // Leaving the gamepad withdraws the request only while the cursor is on. A request made
    // earlier, with the mode still off, survives and takes effect when the gamepad is used.
    if (gamepadInUse || s_cursorMode) s_requested = gamepadInUse;
    Evaluate();
}

void FrameGamepadCursorRequest() {
    s_requested = true;
    Evaluate();
}

void FrameGamepadCursorOff() {
    if (s_cursorMode) {
        s_requested = false;
        Evaluate();
    }
    // The mouse takes its own mode back even when the cursor was already off.
    if (FrameMouseGetInputMode() == FRAME_INPUT_GAMEPAD_CURSOR) FrameMouseSetInputMode(0);
}

float FrameGamepadCursorRadius() {
    return s_hitRadius;
}

void FrameGamepadCursorPressA() {
    if (s_aHeld) return;
    const uint32_t now = TimeGetMs();
    bool doubleClick = false;
    // The unsigned difference stays right when the millisecond counter wraps around.
    if (s_singlePending && now - s_lastAPress <= DOUBLE_CLICK_MS) {
        doubleClick = true;
        s_singlePending = false;
    } else {
        s_singlePending = true;
    }
    s_aHeld |= 1;
    s_lastAPress = now;
    const MathVec2 point = CursorPoint();
    FrameMouseGamepadPress(point.x, point.y, doubleClick);
}

bool FrameGamepadCursorReleaseA() {
    // False when no press is recorded, as when Evaluate cleared the hold because the mode ended
    // with A down; no release is then sent to the mouse layer.
    if (!(s_aHeld & 1)) return false;
    s_aHeld &= ~1u;
    const MathVec2 point = CursorPoint();
    FrameMouseGamepadRelease(point.x, point.y);
    if (!s_aHeld && s_movedWhileA) {
        s_movedWhileA = false;
        s_cursorMoved = true;
    }
    return true;
}

void FrameGamepadCursorStick(uint32_t axis, float x, float y) {
    // axis is 0 for the left stick and 1 for the right; s_stick has room for just these two.
    s_stick[axis * 2] = x;
    s_stick[axis * 2 + 1] = y;
}

// Gives the frame under the cursor the first chance to handle the direction, then searches the
// container. True means that the input was used up, even if no frame was found or the snap was
// refused; false means that there was no mode or no container.
bool FrameGamepadNavigate(unsigned direction) {
    if (direction >= FLICK_DIR_COUNT) ASSERT_TEXT("flickDir < FLICK_DIR_COUNT");
    if (!s_cursorMode) return false;
    const MathRect cursorRect = {s_cursorPos.x, s_cursorPos.y, s_cursorPos.x + s_cursorSize.x,
                                 s_cursorPos.y + s_cursorSize.y};
    const MathVec2 hot = HotSpot();
    CFrame* current = FrameUnderCursor();
    if (current && (current->gamepad.m_flags & FRAME_GAMEPAD_FLICK)) {
        static const float UNIT[FLICK_DIR_COUNT][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
        const uint32_t currentId = current->msg.m_frameId;
        const MathVec2 local = ToFrame(current, hot);
        FrameMsgGamepadFlick record = {local.x, local.y, UNIT[direction][0], UNIT[direction][1]};
        uint32_t taken = 0;
        FrameMsgSend(current, FRAME_MSG_GAMEPAD_FLICK, (uintptr_t)&record, &taken);
        if (taken) return true;
        // The handler may have destroyed its frame; navigation then goes on from the cursor's
        // rectangle alone.
        if (!FrameValidate(currentId)) current = nullptr;
    }
    CFrame* container = FindContainer(current, hot);
    if (!container) return false;
    NavSearch search;
    search.direction = direction;
    search.current = current;
    search.cursorRect = cursorRect;
    search.cursorBand = SpanOf(cursorRect, direction);
    search.reference = current ? current->rect.m_windowRect : cursorRect;
    search.band = SpanOf(search.reference, direction);
    if (current && !IsTarget(current)) search.reference = cursorRect;
    const TList<CRelation>& children = container->relation.m_childList;
    for (CRelation* link = children.Head(); link; link = children.Next(link))
        if (!link->IsMarker()) search.Walk(FrameOf(link));
    if (search.best) Snap(search.best, false);
    return true;
}

void FrameGamepadCursorStep(uint32_t ms) {
    if (!s_cursorMode) return;
    const float seconds = ms / 1000.0f;
    unsigned direction;
    // A flick that navigated ends the step, so the same stick input does not also move the cursor.
    if (FlickStep(seconds, s_stick[0], s_stick[1], &direction) && FrameGamepadNavigate(direction)) return;
    // A flick handler may have switched the mode off in the meantime.
    if (!s_cursorMode) return;
    if (s_refocus) {
        s_refocus = false;
        if (Snap(FrameUnderCursor(), false)) return;
    }
    Motion(ms);
    // Still set only when Motion did not move, so a placed cursor or a changed frame beneath a
    // resting one reaches the mouse layer here.
    if (s_cursorMoved) {
        s_cursorMoved = false;
        const MathVec2 point = CursorPoint();
        FrameMouseGamepadMove(point.x, point.y);
    }
    // The right stick is used without a dead zone and scales with time: 0.5 held for 16 ms scrolls
    // by 0.5 * 16 * 1.2 = 9.6.
    if (s_stick[2] != 0 || s_stick[3] != 0)
        FrameMouseGamepadScroll(s_stick[2] * ms * SCROLL_FACTOR, s_stick[3] * ms * SCROLL_FACTOR);
    if (s_cursorMode) FollowFocus();
}

unsigned FrameGamepadCursorUsers() {
    return s_cursorUserCount;
}

void FrameGamepadCursorOnState(CFrame* frame, uint32_t state, uint32_t changed) {
    if (!s_cursorMode) return;
    // What lies under a resting cursor may have changed, so the mouse layer needs a fresh move to
    // find it.
    if (changed & FRAME_STATE_INVISIBLE) s_cursorMoved = true;
    // Passes only when the laid-out bit has just become set, not when it is cleared.
    if (!(changed & state & FRAME_STATE_LAID_OUT)) return;
    // While a snap is waiting, the layout of other frames is ignored, even that of the focused
    // one, so the cursor is not pulled away from its awaited target.
    if (s_pendingSnap) {
        if (frame->msg.m_frameId != s_pendingSnap) return;
        // Cleared before the call, because Snap may store a new waiting frame.
        s_pendingSnap = 0;
        Snap(frame, s_pendingForce);
    } else if (frame == FrameGamepadGetFocus()) {
        Snap(frame, false);
    }
}

void FrameGamepadCursorRelease(CFrame* frame) {
    const uint32_t frameId = frame->msg.m_frameId;
    if (frameId == s_pendingSnap) s_pendingSnap = 0;
    if (frameId == s_startFrame) s_startFrame = 0;
    // Why: the cursor's own frames go with the root, or with anyone's FrameDestroyChildren of it.
    if (frameId == s_overlayId) s_overlayId = 0;
    if (frameId == s_cursorId) {
        // The id is cleared first, so Evaluate sees no cursor frame, ends the mode and does not
        // touch the frame being released.
        s_cursorId = 0;
        Evaluate();
    }
    RemoveUser(frame);
}

void FrameGamepadCursorOverlay(HGrTexture texture) {
    if (s_overlayMaterial) HandleClose(s_overlayMaterial);
    s_overlayMaterial = nullptr;
    if (texture) {
        // Why the cursor's blend: a plain copy of the image would be opaque, and an opaque material cannot
        // take the translucent order 11; the image's transparent pixels must show the cursor beneath.
        const uint32_t operation = FRAME_CURSOR_LAYER_OPERATION, layerFlags = FRAME_CURSOR_LAYER_FLAGS;
        s_overlayMaterial = GrMaterialCreate(1, &texture, &operation, &layerFlags, 0, 0,
                                             OVERLAY_MATERIAL_FLAGS, OVERLAY_SORT_ORDER);
    }
    ShowOverlay();
}

void FrameGamepadCursorShutdown() {
    if (s_overlayMaterial) HandleClose(s_overlayMaterial);
    s_overlayMaterial = nullptr;
    s_users.Clear();
    s_placements.Clear();
    s_cursorUserCount = 0;
    // Set directly rather than through Evaluate, so shutdown sends no mode broadcast. The tuning
    // values, s_option and the registered image control keep their values.
    s_requested = s_gamepadInUse = s_cursorMode = false;
    s_cursorId = s_overlayId = 0;
    s_cursorPos = s_cursorSize = s_hotOffset = {0, 0};
    s_hitRadius = 1.0f;
    s_speed = 0;
    for (float& value : s_stick) value = 0;
    s_aHeld = 0;
    s_singlePending = s_cursorMoved = s_movedWhileA = false;
    s_smoothed = 0;
    s_flickState = 1;
    s_flickElapsed = 0;
    s_startFrame = 0;
    s_refocus = false;
    s_pendingSnap = 0;
}

// ---- Entry points ----

void FrameGamepadEnable(uint32_t frameId) {
    if (!FrameGamepadSupported()) return;
    CFrame* frame = FrameArg(frameId);
    s_requested = true;
    // The request above is renewed on every call, but a frame is registered and queued for
    // placement only once.
    if (frame->gamepad.m_cursorUser) return;
    frame->gamepad.m_cursorUser = true;
    ++s_cursorUserCount;
    s_users.Add(frameId);
    s_placements.Add(frameId);
    Evaluate();
    // Evaluate places the cursor only when it switches the mode on; this serves a frame that
    // registers while the mode is already on. After a switch the list is empty and the call does
    // nothing.
    if (s_cursorMode) Placement();
}

void FrameGamepadUpdate(uint32_t frameId) {
    if (!FrameGamepadSupported()) return;
    RemoveUser(FrameArg(frameId));
}

void FrameSetGamepadCursor(const wchar* textureFile, const MathVec2& size, const MathVec2& hotSpot,
                           float overlaySize) {
    if (!FrameGamepadSupported()) return;
    if (!(overlaySize > 0)) ASSERT_TEXT("overlaySize > 0");
    if (ValidId(s_cursorId)) FrameDestroy(s_cursorId);
    s_cursorId = s_overlayId = 0;
    s_overlaySize = overlaySize;
    // No texture means no cursor frame, and Evaluate then turns the mode off.
    if (!textureFile) {
        s_hotOffset = {0, 0};
        Evaluate();
        return;
    }
    if (!s_imageControl.proc) ASSERT_TEXT("s_imageControl.proc");
    s_hitRadius = std::fmin(size.x, size.y) / 2;
    // A hot spot is given from the image's top left corner while frame positions start at the
    // lower left. Size 32 with hot spot (4, 6) gives (-4, -26), so a frame at (100, 100) points at
    // (104, 126).
    s_hotOffset = {-hotSpot.x, -(size.y - hotSpot.y)};
    s_cursorSize = size;
    const uint32_t style = FRAME_STYLE_OVERLAY | (s_cursorMode ? 0u : (uint32_t)FRAME_STYLE_HIDDEN);
    const uint32_t cursorId = FrameCreate(0, style, 0, s_imageControl.proc, 0, nullptr);
    FrameAddClass(cursorId, CursorProc, 0);
    // Why: the cursor sits on top of everything at its own hot spot; hit tests must look through it.
    FrameSetMouseMask(cursorId, 0, 0xFFFFFFFF);
    FrameSetDepthLayer(cursorId, CURSOR_DEPTH_LAYER);
    HGrTexture texture = GrTextureCreateFromFile(textureFile, GAMEPAD_CURSOR_TEXTURE_FLAGS);
    s_imageControl.setImage(cursorId, texture, {0, 0}, {1, 1}, size);
    HandleCloseIfValid(texture);
    const uint32_t overlayId = FrameCreate(cursorId, FRAME_STYLE_HIDDEN, 0, s_imageControl.proc, 0, nullptr);
    FrameSetMouseMask(overlayId, 0, 0xFFFFFFFF);
    // Both ids must be stored before FrameSetRect, as CursorProc asserts on a layout message that
    // finds no overlay id.
    s_cursorId = cursorId;
    s_overlayId = overlayId;
    FrameSetRect(cursorId, s_cursorPos, size);
    ShowOverlay();
    Evaluate();
}

// The threshold and time are held at 0 or above. The area is stored as given; a negative one
// refuses every unforced snap of a normal window.
void FrameSetGamepadTuning(float flickThreshold, float flickTime, float snapArea) {
    if (!FrameGamepadSupported()) return;
    s_flickThreshold = flickThreshold < 0 ? 0 : flickThreshold;
    s_flickTime = flickTime < 0 ? 0 : flickTime;
    s_snapArea = snapArea;
}

// A speed of 0 stops the stick from moving the cursor; an acceleration of 0 means no ramp, so the
// target speed applies at once.
void FrameSetGamepadTuning2(float speed, float acceleration) {
    if (!FrameGamepadSupported()) return;
    s_speedTuning = speed < 0 ? 0 : speed;
    s_acceleration = acceleration < 0 ? 0 : acceleration;
}

void FrameSetGamepadPoint(const MathVec2& deadZones) {
    if (!FrameGamepadSupported()) return;
    s_deadZone = deadZones;
}

void FrameSetGamepadCursorPosition(const MathVec2& point) {
    if (!FrameGamepadSupported() || !s_cursorMode) return;
    PlaceHotSpot(point);
}

void FrameToggleGamepadOption() {
    if (!FrameGamepadSupported()) return;
    // Lets the cursor appear without a registered user, or takes that away again; Evaluate then
    // applies the change at once.
    s_option = !s_option;
    Evaluate();
}

// ---- Test seams ----

MathVec2 FrameGamepadTestHotSpot() {
    return HotSpot();
}

// Shutdown leaves these values alone, so a test that changed them must call this. The numbers
// repeat the initialisers at the top and must be kept equal to them.
void FrameGamepadTestResetCursorTuning() {
    s_flickThreshold = 0.8f;
    s_flickTime = 0.3f;
    s_snapArea = 10000.0f;
    s_speedTuning = 1.0f;
    s_acceleration = 0.0f;
    s_deadZone = {0.05f, 0.05f};
    s_option = false;
}
