// FrameTouch.cpp: touches delivered to the frames that take them, each owned by its frame from press to
// release, and the first finger down driving the mouse layer so that frames without touch get clicks.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Time.h"

#include <cmath>
#include <cstring>

// One touch a frame owns.
struct FrameTouchRecord {
    uint32_t slot;
    uint32_t delegated; // 1 when an ancestor of the frame under the finger took it
    CFrame* owner;
    TLink<FrameTouchRecord> globalLink;
    TLink<FrameTouchRecord> frameLink;
};

namespace {

// Two presses of the same slot closer than this are a double tap.
constexpr uint32_t DOUBLE_TAP_MS = 500;
constexpr float MIN_DRAG_SCALE = 0.01f;
// The touch event that names no point (the owner went away).
constexpr float NO_POINT = 0.0f;

LIST_DECLARE(FrameTouchRecord, globalLink) s_records;
int32_t s_primary = -1; // the slot driving the mouse layer
int32_t s_previousSlot = -1;
uint32_t s_previousTime = 0;
float s_lastX = 0, s_lastY = 0; // the primary touch's last position, window units
bool s_dragMode = false;
float s_dragScale = 1.0f;

FrameTouchRecord* Find(uint32_t slot) {
    for (FrameTouchRecord* record = s_records.Head(); record; record = s_records.Next(record))
        if (record->slot == slot) return record;
    return nullptr;
}

bool Finite(float x, float y) {
    return std::isfinite(x) && std::isfinite(y);
}

MathVec2 RootPoint(float x, float y) {
    const MathVec2 root = FrameRootSize();
    return {x * root.x, y * root.y};
}

bool TakesTouches(const CFrame* frame) {
    return frame->touch.m_mask & FRAME_TOUCH_TAKES;
}

// A frame that owns a touch and takes no further ones gets no new one.
bool TakesAnother(const CFrame* frame) {
    return !frame->touch.m_touchState || (frame->touch.m_mask & FRAME_TOUCH_MULTI);
}

void FrTouchSend(CFrame* frame, unsigned msgId, uint32_t slot, float x, float y, uint32_t value,
                 uint32_t delegated, uint32_t* claim) {
    const uint32_t frameId = frame->msg.m_frameId;
    const uint32_t bit = 1u << slot;
    if (msgId == FRAME_MSG_TOUCH_UP || msgId == FRAME_MSG_TOUCH_CANCEL) {
        if (!(frame->touch.m_touchState & bit)) ASSERT_TEXT("m_touchState & (1 << evt.index)");
        frame->touch.m_touchState &= ~bit;
    } else if (msgId == FRAME_MSG_TOUCH_DOWN) {
        FrameTouchRecord* record = new FrameTouchRecord{slot, delegated, frame, {}, {}};
        s_records.LinkTail(record);
        frame->touch.m_dispatchList.LinkTail(record);
        frame->touch.m_touchState |= bit;
    }
    const MathVec2 point = FrameMapInputPoint(frame, x, y);
    FrameMsgTouch msg = {slot, 0, point.x, point.y, value, delegated, frame->touch.m_touchState};
    FrameMsgSend(frame, msgId, (uintptr_t)&msg, claim);
    if (msgId == FRAME_MSG_TOUCH_DOWN && FrameValidate(frameId))
        FrameMsgNotify(frame, FRAME_NOTIFY_TOUCH_DOWN, 0, (uintptr_t)&msg);
}

// Why: replayed events come from a file; one too short for its id, or naming a slot without a bit of its
// own, reaches nobody.
bool ReadTouch(const EventHdr* hdr, const void* data, EventTouchData* event) {
    if (hdr->bytes < sizeof(*event)) return false;
    memcpy(event, data, sizeof(*event));
    return event->slot < EVENT_TOUCH_SLOTS;
}

void OnDown(uint32_t slot, float x, float y) {
    // Why: a second press of a slot that is down would give a frame the slot's bit twice, and its second
    // release would find it clear; the input layer drops such presses, replayed events may not.
    if (Find(slot) || (int32_t)slot == s_primary) return;
    uint32_t claim = 0;
    CFrame* hit = nullptr;
    uint32_t value = 0;
    bool nobody = false;
    if (Finite(x, y)) {
        // While no finger drives the mouse, a frame that takes only the mouse can be the one under it.
        hit = FrameHitTestInputFrame(RootPoint(x, y), FRAME_TOUCH_TAKES,
                                     s_primary < 0 ? (uint32_t)FRAME_MOUSE_LEFT : 0u, &value);
        if (value && !hit) ASSERT_TEXT("underTouch");
        if (hit && !TakesAnother(hit)) {
            nobody = true;
        } else if (value) {
            const uint32_t hitId = hit->msg.m_frameId;
            FrameActivate(hitId);
            if (!FrameValidate(hitId)) hit = nullptr;
        }
    }
    const uint32_t hitId = hit ? hit->msg.m_frameId : 0;
    bool taken = false;
    if (hit && !nobody && TakesTouches(hit) && FrameIsEnabledInTree(hitId)) {
        FrTouchSend(hit, FRAME_MSG_TOUCH_DOWN, slot, x, y, 1, 0, &claim);
        taken = true;
    }
    if (!claim && s_primary < 0) {
        const uint32_t now = TimeGetMs();
        const bool doubleTap =
            (int32_t)slot == s_previousSlot && (int32_t)(now - s_previousTime) < (int32_t)DOUBLE_TAP_MS;
        s_primary = (int32_t)slot;
        s_previousSlot = (int32_t)slot;
        s_previousTime = now;
        s_lastX = x;
        s_lastY = y;
        FrameMouseTouchPress(x, y, doubleTap);
    }
    // Why: the mouse layer's press runs handlers that may have destroyed the frame under the finger.
    if (taken || nobody || !hit || !FrameValidate(hitId)) return;
    for (CFrame* frame = FrameParent(hit); frame && !(frame->state & FRAME_STATE_DISABLED);
         frame = FrameParent(frame)) {
        if (TakesTouches(frame) && TakesAnother(frame)) {
            FrTouchSend(frame, FRAME_MSG_TOUCH_DOWN, slot, x, y, 1, 1, &claim);
            return;
        }
        if (frame->style & FRAME_STYLE_MODAL) return;
    }
}

void OnMove(uint32_t slot, float x, float y) {
    if (FrameTouchRecord* record = Find(slot)) {
        const uint32_t ownerId = record->owner->msg.m_frameId;
        uint32_t over = 0;
        if (Finite(x, y)) {
            uint32_t value;
            CFrame* hit = FrameHitTestInputFrame(RootPoint(x, y), FRAME_TOUCH_TAKES, 0, &value);
            over = hit && hit->msg.m_frameId == ownerId ? 1 : 0;
        }
        // The owner's hit-test handlers may have ended the touch.
        if ((record = Find(slot)) != nullptr)
            FrTouchSend(record->owner, FRAME_MSG_TOUCH_MOVE, slot, x, y, over, record->delegated, nullptr);
    }
    if ((int32_t)slot != s_primary) return;
    if (s_dragMode)
        FrameMouseTouchRelative((x - s_lastX) * s_dragScale, (y - s_lastY) * s_dragScale);
    else
        FrameMouseTouchMove(x, y);
    s_lastX = x;
    s_lastY = y;
}

void OnEnd(uint32_t slot, float x, float y, bool cancel) {
    if (FrameTouchRecord* record = Find(slot)) {
        CFrame* owner = record->owner;
        const uint32_t delegated = record->delegated;
        delete record;
        FrTouchSend(owner, cancel ? FRAME_MSG_TOUCH_CANCEL : FRAME_MSG_TOUCH_UP, slot, x, y, 0, delegated,
                    nullptr);
    }
    if ((int32_t)slot != s_primary) return;
    if (cancel)
        FrameMouseTouchCancel(s_lastX, s_lastY);
    else
        FrameMouseTouchRelease(x, y);
    s_primary = -1;
    s_dragMode = false;
}

} // namespace

// ---- The part ----

CFrameTouch::CFrameTouch() {
    m_dispatchList.SetLinkOffset(offsetof(FrameTouchRecord, frameLink));
}

void FrTouchFrameGone(CFrame* frame) {
    const uint32_t frameId = frame->msg.m_frameId;
    while (FrameTouchRecord* record = frame->touch.m_dispatchList.Head()) {
        if (!FrameValidate(frameId)) return;
        if (record->owner != frame) ASSERT_TEXT("node->frame == frame");
        const uint32_t slot = record->slot;
        delete record;
        FrTouchSend(frame, FRAME_MSG_TOUCH_UP, slot, NO_POINT, NO_POINT, 0, 0, nullptr);
    }
    if (FrameParent(frame)) return;
    // The root goes last: no finger drives the mouse any more.
    s_primary = -1;
    s_previousSlot = -1;
    s_dragMode = false;
}

void FrTouchCheckEmpty(CFrame* frame) {
    if (frame->touch.m_dispatchList.Head()) ASSERT_TEXT("!m_dispatchList.Head()");
    if (frame->touch.m_touchState) ASSERT_TEXT("!m_touchState");
}

void FrTouchOnDown(const EventHdr* hdr, const void* data) {
    EventTouchData event;
    if (ReadTouch(hdr, data, &event)) OnDown(event.slot, event.x, event.y);
}

void FrTouchOnMove(const EventHdr* hdr, const void* data) {
    EventTouchData event;
    if (ReadTouch(hdr, data, &event)) OnMove(event.slot, event.x, event.y);
}

void FrTouchOnUp(const EventHdr* hdr, const void* data) {
    EventTouchData event;
    if (ReadTouch(hdr, data, &event)) OnEnd(event.slot, event.x, event.y, false);
}

void FrTouchOnCancel(const EventHdr* hdr, const void* data) {
    EventTouchData event;
    if (ReadTouch(hdr, data, &event)) OnEnd(event.slot, event.x, event.y, true);
}

int32_t FrameTouchCaptureMouse(uint32_t button) {
    if (s_primary >= 0 && button == (uint32_t)s_primary) s_dragMode = true;
    return s_primary;
}

void FrTouchSetDragScale(float scale) {
    // Why: not (scale >= minimum) also catches NaN, which would otherwise stick.
    s_dragScale = scale >= MIN_DRAG_SCALE ? scale : MIN_DRAG_SCALE;
}

// ---- Entry points ----

void FrameSetTouchMask(uint32_t frameId, uint32_t set, uint32_t clear) {
    CFrame* frame = FrameArg(frameId);
    frame->touch.m_mask = set | (frame->touch.m_mask & ~clear);
}

void FrameReleaseTouch(uint32_t slot) {
    if (s_primary < 0 || slot != (uint32_t)s_primary) return;
    s_primary = -1;
    s_dragMode = false;
    FrameMouseTouchCancel(s_lastX, s_lastY);
}

void FrameSetTouchDragScale(float scale) {
    FrTouchSetDragScale(scale);
}
