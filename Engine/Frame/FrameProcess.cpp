// FrameProcess.cpp: what the toolkit does on every pass: smoothing the frame time, the fixed order of a
// rendered frame, and its handlers of the window's size and DPI, relative mouse capture, the input
// method's status, posted records and the on-screen keyboard.
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"

#include <cmath>

#include <cstring>

namespace {

// Steps shorter than this are smoothed towards their running average.
constexpr float SMOOTH_LIMIT = 0.25f;
constexpr float SMOOTH_FACTOR = 0.125f;
constexpr float SMOOTH_START = 0.03f;
// Content and drawing never see more than this many seconds at once.
constexpr float MAX_RENDER_SECONDS = 1.0f;
constexpr uint32_t IME_LANG_CHS = 3;
constexpr uint32_t CLEAR_TARGET = 2;

float s_average = SMOOTH_START;
float s_carry = 0;
float s_smoothed = 0;
float s_raw = 0;
float s_pendingRender = 0;
bool s_clearAfterResize = false;
FFrameStepObserver s_stepObserver = nullptr;

// The end of a rendered frame's step: seen by the test seam in the observed copy of the frame only.
template <bool OBSERVED> void StepDone(FFrameStepObserver observer, unsigned step) {
    if constexpr (OBSERVED) observer(step);
}

template <class T> T Read(const EventHdr* hdr, const void* data) {
    if (hdr->bytes != sizeof(T)) ASSERT_TEXT("hdr.bytes == sizeof(*data)");
    T value;
    memcpy(&value, data, sizeof(value));
    return value;
}

struct Pair {
    uint32_t a, b;
};

void WindowChanged(uint32_t width, uint32_t height, float displayScale) {
    FrameComputeRootSize(width, height, displayScale);
    FrameRectResetAll();
    FrameCursorSetScreenSize(width, height);
    s_clearAfterResize = true;
}

} // namespace

void FrameProcessReset() {
    s_average = SMOOTH_START;
    s_carry = 0;
    s_smoothed = 0;
    s_raw = 0;
    s_pendingRender = 0;
    s_clearAfterResize = false;
}

// The window as the event loop saw it in the size and DPI events dispatched so far.
void FrameWindowGetSize(uint32_t size[2]) {
    EventGetWindowSize(size);
}

void FrameWindowGetDpi(uint32_t dpi[2]) {
    EventGetDpi(dpi);
}

void FrameTestSetStepObserver(FFrameStepObserver observer) {
    s_stepObserver = observer;
}

void FrameOnTimeStep(const EventHdr* hdr, const void* data) {
    const float x = (float)Read<uint32_t>(hdr, data) / 1000.0f;
    s_raw = x;
    if (x == 0) {
        // Why: a pass in which no time passed does nothing; smoothing would turn it into time (and pay it
        // back later), advancing timers and drawing in a pass that has nothing to show.
        s_smoothed = 0;
        return;
    }
    if (x < SMOOTH_LIMIT) {
        s_average = s_average + (x - s_average) * SMOOTH_FACTOR;
        const float result = s_average + s_carry * SMOOTH_FACTOR;
        s_carry = s_carry + (x - result);
        s_smoothed = result;
    } else {
        s_smoothed = x + s_carry;
        s_carry = 0;
    }
    if (s_smoothed <= 0) return;
    FrameIdsRecycle();
    FrameMsgTimeStep record = {s_smoothed, s_raw};
    FrameMsgBroadcast(FRAME_MSG_TIME_STEP, (uintptr_t)&record, nullptr);
}

namespace {

// The fixed order of a rendered frame.
template <bool OBSERVED> void Render(const EventHdr* hdr, const void* data, FFrameStepObserver observer) {
    StepDone<OBSERVED>(observer, 1);
    FrameMsgUpdate update = {s_smoothed, s_raw, (uint64_t*)hdr->out};
    FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)&update, nullptr);
    // The text system's per-frame update: finished decodes reach their frames here, and the scratch coded
    // strings of this frame are given back.
    const float elapsedMs = s_smoothed * 1000.0f;
    TextUpdate(elapsedMs > 0 ? (elapsedMs < 1e9f ? (unsigned)lroundf(elapsedMs) : 1000000000u) : 0);
    TextReleaseBuffers();
    StepDone<OBSERVED>(observer, 2);
    FrameTimersAdvance(s_raw);
    StepDone<OBSERVED>(observer, 3);
    if (!s_rootFromWindow) {
        s_pendingRender += s_smoothed;
        StepDone<OBSERVED>(observer, 4);
        return;
    }
    StepDone<OBSERVED>(observer, 4);
    float renderElapsed = s_smoothed;
    if (s_pendingRender != 0) {
        renderElapsed = s_pendingRender;
        s_pendingRender = 0;
    }
    if (!(renderElapsed >= 0)) ASSERT_TEXT("renderElapsed >= 0");
    float r = renderElapsed < MAX_RENDER_SECONDS ? renderElapsed : MAX_RENDER_SECONDS;
    StepDone<OBSERVED>(observer, 5);
    FrameRectLayoutPass();
    StepDone<OBSERVED>(observer, 6);
    FrameMouseUpkeep();
    StepDone<OBSERVED>(observer, 7);
    uint32_t ms;
    memcpy(&ms, data, sizeof(ms));
    FrameGamepadTick(ms);
    StepDone<OBSERVED>(observer, 8);
    GrDeviceValidate(FrameDevice());
    StepDone<OBSERVED>(observer, 9);
    FrameMsgBroadcast(FRAME_MSG_PREPARE, (uintptr_t)&r, nullptr);
    StepDone<OBSERVED>(observer, 10);
    FrameContentUpdate(r);
    StepDone<OBSERVED>(observer, 11);
    FrameCursorUpdate();
    StepDone<OBSERVED>(observer, 12);
    if (s_clearAfterResize) {
        const uint32_t colour = 0;
        GrDeviceClear(FrameDevice(), CLEAR_TARGET, &colour);
        s_clearAfterResize = false;
    }
    StepDone<OBSERVED>(observer, 13);
    FrameCacheDraw(r);
    StepDone<OBSERVED>(observer, 14);
    FrameCursorDraw(r);
    StepDone<OBSERVED>(observer, 15);
    FrameCaptureFrame();
    StepDone<OBSERVED>(observer, 16);
    FrameMsgBroadcast(FRAME_MSG_POST_RENDER, 0, nullptr);
    StepDone<OBSERVED>(observer, 17);
    GrDeviceEndFrame(FrameDevice());
    StepDone<OBSERVED>(observer, 18);
}

} // namespace

void FrameOnRender(const EventHdr* hdr, const void* data) {
    if (!hdr->out) ASSERT_TEXT("param");
    if (s_smoothed <= 0) return;
    // Why: the test seam is looked at once a frame; the frame it does not observe has no checks between
    // steps.
    if (const FFrameStepObserver observer = s_stepObserver)
        Render<true>(hdr, data, observer);
    else
        Render<false>(hdr, data, nullptr);
}

void FrameOnMouseRelative(const EventHdr* hdr, const void* data) {
    uint32_t ended = 0;
    if (hdr->bytes >= sizeof(ended)) memcpy(&ended, data, sizeof(ended));
    FrameCursorShowStep(ended == 1);
}

void FrameOnSize(const EventHdr* hdr, const void* data) {
    const Pair size = Read<Pair>(hdr, data);
    uint32_t dpi[2];
    EventGetDpi(dpi);
    const bool valid = size.a && size.b && (float)size.a / (float)size.b > 0;
    if (!s_rootFromWindow || valid) {
        s_rootFromWindow = valid;
        if (valid) WindowChanged(size.a, size.b, FrameDisplayScale(dpi[0], dpi[1]));
        return;
    }
    // Minimised: nothing is drawn until the window is back, and then the time since is drawn at once.
    s_pendingRender = 0;
    s_rootFromWindow = false;
}

void FrameOnDpi(const EventHdr* hdr, const void* data) {
    const Pair dpi = Read<Pair>(hdr, data);
    if (!s_rootFromWindow) return;
    uint32_t size[2];
    EventGetWindowSize(size);
    WindowChanged(size[0], size[1], FrameDisplayScale(dpi.a, dpi.b));
}

void FrameOnImeStatus(const EventHdr* hdr, const void* data) {
    struct Status {
        uint32_t source, status, language;
    };
    const Status status = Read<Status>(hdr, data);
    HGrDevice device = FrameDevice();
    if (status.language == IME_LANG_CHS && !status.source && !GrDeviceGetModeMetric(device, 0, 2)) {
        GrDeviceSetMetric(device, 0, 2, 1);
        GrDeviceSetMetric(device, 0, 5, 0);
    }
    const uint32_t previous = FrameKeyGetImeLanguage();
    FrameKeySetImeLanguage(status.language);
    if (CFrame* focus = FrameKeyGetFocus()) {
        FrameMsgImeStatus record = {status.status, status.language};
        FrameMsgSend(focus, FRAME_MSG_IME_STATUS, (uintptr_t)&record, nullptr);
    }
    if (previous == status.language) return;
    FrameMsgImeLanguage change = {previous, status.language};
    FrameMsgBroadcast(FRAME_MSG_IME_LANGUAGE, (uintptr_t)&change, nullptr);
}

void FrameOnPosted(const EventHdr* hdr, const void* data) {
    EventPostHead head;
    if (hdr->bytes < sizeof(head)) ASSERT_TEXT("hdr.bytes >= sizeof(EventPostHead)");
    memcpy(&head, data, sizeof(head));
    FrameMsgPosted record = {head.type, head.source, head.bytes, (const uint8_t*)data + sizeof(head)};
    FrameMsgBroadcast(FRAME_MSG_POSTED, (uintptr_t)&record, nullptr);
}

void FrameOnOskDismissed(const EventHdr*, const void*) {
    FrameMsgBroadcast(FRAME_MSG_OSK_DISMISSED, 0, nullptr);
}
