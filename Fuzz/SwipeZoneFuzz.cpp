// SwipeZoneFuzz.cpp: the camera swipe zone of the mobile HUD under random touch sequences: downs, moves, lifts
// and losses of any slots at any points (not-a-number and infinite ones too), touches passed on from inside,
// scale and tuning messages and time steps. Nothing may assert; every notification names the touch of the
// begin before it, a movement only follows a drag, at most one touch is tracked at a time, and every point
// the parent hears is finite.
//
// Input: a stream of actions read by FuzzReader: an operation byte, then its operands.
#include "Engine/Frame/FrameLocal.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Ui/Game/GmMobileActionCluster.h"
#include "Vq/Ui/Game/GmViewNotify.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const uint8_t* s_swipeFuzzInput = nullptr;
size_t s_swipeFuzzSize = 0;

#define SWIPE_ZONE_FUZZ_CHECK(ok)                                                                            \
    ((ok) ? (void)0 : FuzzCheckFailed("SwipeZoneFuzz", #ok, __LINE__, s_swipeFuzzInput, s_swipeFuzzSize))

EventContext* s_swipeFuzzContext = nullptr;

// What the parent heard: the tracked touch (-1 none) and whether it drags.
struct SwipeFuzzHeard {
    int64_t touch = -1;
    bool drag = false;
};
SwipeFuzzHeard s_swipeHeard;

void SwipeZoneFuzzStart(const EventHdr*, const void*) {
    s_swipeFuzzContext = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
}

int32_t SwipeZoneFuzzParent(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The toolkit's own notifications (created, destroying, ...) lie below 7.
    if (hdr->msgId == FRAME_MSG_NOTIFY && msg && ((const FrameNotifyRecord*)msg)->notifyId >= 7) {
        const FrameNotifyRecord* n = (const FrameNotifyRecord*)msg;
        const GmSwipeTouch* t = (const GmSwipeTouch*)n->lparam;
        SWIPE_ZONE_FUZZ_CHECK(t != nullptr);
        SWIPE_ZONE_FUZZ_CHECK(std::isfinite(t->point.x) && std::isfinite(t->point.y));
        switch (n->notifyId) {
        case 7:
            SWIPE_ZONE_FUZZ_CHECK(s_swipeHeard.touch < 0);
            s_swipeHeard = {(int64_t)t->slot, false};
            break;
        case 9:
            SWIPE_ZONE_FUZZ_CHECK(s_swipeHeard.touch == (int64_t)t->slot && !s_swipeHeard.drag);
            s_swipeHeard.drag = true;
            break;
        case 10: SWIPE_ZONE_FUZZ_CHECK(s_swipeHeard.touch == (int64_t)t->slot && s_swipeHeard.drag); break;
        case 8:
        case 11:
            SWIPE_ZONE_FUZZ_CHECK(s_swipeHeard.touch == (int64_t)t->slot && s_swipeHeard.drag == (n->notifyId == 11));
            s_swipeHeard = {};
            break;
        default: SWIPE_ZONE_FUZZ_CHECK(false); break;
        }
    }
    return FrameCallBaseProc(hdr, msg, result);
}

float SwipeFuzzCoordinate(FuzzReader& in) {
    const uint8_t kind = in.Byte();
    if (kind == 250) return NAN;
    if (kind == 251) return INFINITY;
    if (kind == 252) return -1e30f;
    return (float)in.Unit() / 16.0f - 100.0f;
}

void SwipeZoneFuzzAct(uint32_t zone, FuzzReader& in) {
    const uint8_t op = in.Byte();
    switch (op % 6) {
    case 0:
    case 1:
    case 2: { // a touch message: down, move, lift or loss
        static const unsigned s_msgs[] = {FRAME_MSG_TOUCH_DOWN, FRAME_MSG_TOUCH_MOVE, FRAME_MSG_TOUCH_UP,
                                          FRAME_MSG_TOUCH_CANCEL};
        const unsigned msgId = s_msgs[in.Byte() % 4];
        FrameMsgTouch touch = {};
        touch.slot = in.Byte() % 5;
        touch.x = SwipeFuzzCoordinate(in);
        touch.y = SwipeFuzzCoordinate(in);
        touch.value = msgId == FRAME_MSG_TOUCH_DOWN;
        touch.delegated = (in.Byte() % 7) == 0;
        uint32_t claim = in.Byte() % 9 == 0;
        if (CFrame* frame = FrameFromId(zone)) FrameMsgSend(frame, msgId, (uintptr_t)&touch, &claim);
        break;
    }
    case 3: { // the time step
        const FrameMsgTimeStep step = {(float)in.Byte() / 256.0f, (float)in.Byte() / 256.0f};
        FrameMsgBroadcast(FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr);
        break;
    }
    case 4: { // scale and tuning
        GmSwipeZoneParams params = {};
        for (uint32_t& word : params.tuning) word = in.Word();
        params.scaleX = SwipeFuzzCoordinate(in);
        params.scaleY = SwipeFuzzCoordinate(in);
        FrameSendMsg(zone, in.Byte() & 1 ? GM_SWIPE_ZONE_MSG_SCALE : GM_SWIPE_ZONE_MSG_PARAMS, (uintptr_t)&params,
                     nullptr);
        break;
    }
    default:
        FuzzFramePass(in.Byte() * 4);
        PropContextSet(s_swipeFuzzContext->property);
        break;
    }
}

} // namespace

int SwipeZoneFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    s_swipeFuzzInput = data;
    s_swipeFuzzSize = size;
    s_swipeHeard = {};
    FuzzReader in = {data, size, 0};
    s_swipeFuzzContext = nullptr;
    FuzzFrameStart(SwipeZoneFuzzStart);
    SWIPE_ZONE_FUZZ_CHECK(s_swipeFuzzContext != nullptr);
    PropContextSet(s_swipeFuzzContext->property);
    const uint32_t parent = FrameCreate(0, 0, 6, SwipeZoneFuzzParent, 0, nullptr);
    FrameSetRect(parent, {0, 0}, {1024, 768});
    const uint32_t zone = FrameCreate(parent, 0, 12, GmCameraSwipeZoneProc, 0, nullptr);
    FrameSetRect(zone, {300, 150}, {700, 600});
    for (unsigned step = 0; in.More() && step < 128; ++step) SwipeZoneFuzzAct(zone, in);
    if (FrameIsValid(parent)) FrameDestroy(parent);
    PropContextSet(nullptr);
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    return 0;
}
