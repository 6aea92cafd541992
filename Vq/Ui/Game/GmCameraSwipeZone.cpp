// GmCameraSwipeZone.cpp: the camera swipe zone of the mobile HUD: it tracks one touch at a time and tells
// its parent when the touch begins, when it ends as a tap, when it becomes a drag (moved past the drag
// distance or held past the hold time), how far the drag moves, and when the drag ends.
#include "Vq/Ui/Game/GmMobileActionCluster.h"

#include "Base/Rtl/Log.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiInput.h"

#include <cmath>

namespace {

constexpr int32_t GM_SWIPE_NO_TOUCH = -1;
enum : unsigned { GM_SWIPE_IDLE, GM_SWIPE_PRESSED, GM_SWIPE_DRAG };
enum : unsigned {
    GM_SWIPE_NOTIFY_BEGIN = 7,
    GM_SWIPE_NOTIFY_TAP = 8,
    GM_SWIPE_NOTIFY_DRAG = 9,
    GM_SWIPE_NOTIFY_MOVE = 10,
    GM_SWIPE_NOTIFY_DRAG_END = 11,
};

constexpr float GM_SWIPE_HOLD_DEFAULT = 0.2f, GM_SWIPE_DRAG_DEFAULT = 3.0f;

bool GmSwipeFinite(float x, float y) {
    return std::isfinite(x) && std::isfinite(y);
}

// Why the defaults for values of 0 or less: the tuning record stays zero until a tuning file was loaded,
// and a zero hold time or distance would turn every touch into a drag at once.
float GmSwipeHoldTime() {
    const float t = UiGetTuning().tapHoldTime;
    return t > 0 ? t : GM_SWIPE_HOLD_DEFAULT;
}
float GmSwipeDragDistance() {
    const float d = UiGetTuning().tapDragDistance;
    return d > 0 ? d : GM_SWIPE_DRAG_DEFAULT;
}

class GmSwipeZone : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, 0, ~0u);
        FrameSetTouchMask(frameId, FRAME_TOUCH_TAKES, 0);
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != GM_SWIPE_ZONE_MSG_SCALE && hdr->msgId != GM_SWIPE_ZONE_MSG_PARAMS) return false;
        *answer = 0;
        const GmSwipeZoneParams* params = (const GmSwipeZoneParams*)msg;
        if (!params) return true;
        // Why: the scale multiplies every movement; one that is no finite number would turn the camera by
        // non-numbers.
        if (!GmSwipeFinite(params->scaleX, params->scaleY)) {
            LogMsg(LOG_ERROR, "GmCameraSwipeZoneProc: a scale that is not finite is ignored; the zone keeps its own");
            return true;
        }
        if (hdr->msgId == GM_SWIPE_ZONE_MSG_PARAMS)
            for (unsigned i = 0; i < 6; ++i) m_tuning[i] = params->tuning[i];
        else
            m_tuning[5] = 0;
        m_scale = {params->scaleX, params->scaleY};
        return true;
    }

    void OnTimeStep(uintptr_t record) override {
        const FrameMsgTimeStep* step = (const FrameMsgTimeStep*)record;
        if (m_state != GM_SWIPE_PRESSED || !step || !(step->raw > 0)) return;
        m_held += step->raw;
        if (m_held < GmSwipeHoldTime()) return;
        m_state = GM_SWIPE_DRAG;
        m_last = m_start;
        Notify(GM_SWIPE_NOTIFY_DRAG, m_start);
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
        if (measure && measure->result) *measure->result = {measure->width, measure->height};
    }

    // The touch messages, which the handler base has no operations for; true when the zone took it.
    bool Touch(unsigned msgId, const FrameMsgTouch* touch, uint32_t* claim) {
        if (!touch) return false;
        switch (msgId) {
        case FRAME_MSG_TOUCH_DOWN:
            // Why the finite check: a point that is no number would poison every distance after it.
            if (m_tracked != GM_SWIPE_NO_TOUCH || touch->delegated || !GmSwipeFinite(touch->x, touch->y)) return false;
            if (claim) *claim = 1;
            m_tracked = (int32_t)touch->slot;
            m_state = GM_SWIPE_PRESSED;
            m_held = 0;
            m_start = m_last = {touch->x, touch->y};
            Notify(GM_SWIPE_NOTIFY_BEGIN, m_start);
            return true;
        case FRAME_MSG_TOUCH_MOVE: {
            if (!Tracked(touch) || !GmSwipeFinite(touch->x, touch->y)) return false;
            const MathVec2 point = {touch->x, touch->y};
            if (m_state == GM_SWIPE_PRESSED) {
                const float dx = point.x - m_start.x, dy = point.y - m_start.y;
                const float distance = GmSwipeDragDistance();
                if (dx * dx + dy * dy < distance * distance) return true;
                m_state = GM_SWIPE_DRAG;
                m_last = point;
                Notify(GM_SWIPE_NOTIFY_DRAG, point);
                return true;
            }
            const MathVec2 moved = {(point.x - m_last.x) * m_scale.x, (point.y - m_last.y) * m_scale.y};
            m_last = point;
            // A huge scale over a long move may overflow; that movement is dropped.
            if (GmSwipeFinite(moved.x, moved.y)) Notify(GM_SWIPE_NOTIFY_MOVE, moved);
            return true;
        }
        case FRAME_MSG_TOUCH_UP:
        case FRAME_MSG_TOUCH_CANCEL:
            if (!Tracked(touch)) return false;
            GmCameraSwipeZoneTouchEnd();
            return true;
        default: return false;
        }
    }

    // The tracked touch is lifted or lost: a tap while pressed, the end of a drag otherwise.
    void GmCameraSwipeZoneTouchEnd() {
        const uint32_t touch = (uint32_t)m_tracked;
        const unsigned notify = m_state == GM_SWIPE_PRESSED ? GM_SWIPE_NOTIFY_TAP : GM_SWIPE_NOTIFY_DRAG_END;
        m_tracked = GM_SWIPE_NO_TOUCH;
        m_state = GM_SWIPE_IDLE;
        m_held = 0;
        const GmSwipeTouch record = {touch, m_start};
        FrameNotify(frameId, notify, 0, (uintptr_t)&record);
    }

private:
    bool Tracked(const FrameMsgTouch* touch) const {
        return m_tracked != GM_SWIPE_NO_TOUCH && touch->slot == (uint32_t)m_tracked;
    }
    void Notify(unsigned notify, MathVec2 point) {
        const GmSwipeTouch record = {(uint32_t)m_tracked, point};
        FrameNotify(frameId, notify, 0, (uintptr_t)&record);
    }

    int32_t m_tracked = GM_SWIPE_NO_TOUCH;
    unsigned m_state = GM_SWIPE_IDLE;
    float m_held = 0;
    MathVec2 m_start = {}, m_last = {};
    uint32_t m_tuning[6] = {};
    MathVec2 m_scale = {8.0f, 4.0f};
};

} // namespace

int32_t GmCameraSwipeZoneProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId >= FRAME_MSG_TOUCH_CANCEL && hdr->msgId <= FRAME_MSG_TOUCH_UP) {
        GmSwipeZone* zone = hdr->param && *hdr->param ? (GmSwipeZone*)*hdr->param : nullptr;
        // The zone may end its touch while notifying; the base still sees the message.
        if (zone) zone->Touch(hdr->msgId, (const FrameMsgTouch*)msg, (uint32_t*)result);
        return FrameCallBaseProc(hdr, msg, result);
    }
    return UiCtlInstance<GmSwipeZone>::Proc(hdr, msg, result);
}

void GmCameraSwipeZoneSetParams(uint32_t zone, const uint32_t tuning[6], MathVec2 scale) {
    GmSwipeZoneParams params = {};
    for (unsigned i = 0; i < 6; ++i) params.tuning[i] = tuning[i];
    params.scaleX = scale.x;
    params.scaleY = scale.y;
    FrameSendMsg(zone, GM_SWIPE_ZONE_MSG_PARAMS, (uintptr_t)&params, nullptr);
}
