// FrameObject.cpp: the frame system's start and end, the root's size and the UI scale, the pixel size, and
// the creation and destruction of frames.
#include "Engine/Frame/FrameLocal.h"

#include <cmath>

bool s_rootFromWindow = false;

namespace {

// Start-up screen when the window's size or the display's DPI is not known yet.
constexpr uint32_t DEFAULT_SCREEN_WIDTH = 1024;
constexpr uint32_t DEFAULT_SCREEN_HEIGHT = 768;
// The root covers at least this many frame units on small screens.
constexpr uint32_t MIN_ROOT_WIDTH = 792;
constexpr uint32_t MIN_ROOT_HEIGHT = 536;
constexpr uint32_t SMALL_DIAGONAL_SQ = 956 * 956;
constexpr uint32_t MEDIUM_DIAGONAL_SQ = 1280 * 1280;
constexpr float SMALL_SCREEN_UI_SCALE = 0.9f;

bool s_initialized = false;
HGrDevice s_device = nullptr;
bool s_dpiScaling = false;
unsigned s_overrideDpi = 0;
int32_t s_uiScaleStep = 0;
bool s_handheldLayout = false;
int32_t s_fontStepBias = 0;
MathVec2 s_rootSize = {};
float s_pixelSize = 1.0f;
uint32_t s_lastScreen[2] = {};

// The toolkit's event handlers, all at priority 0, in the order they are registered.
struct HandlerEntry {
    unsigned id;
    FEventHandler handler;
};
const HandlerEntry HANDLERS[] = {
    {EVENT_TIME_STEP, FrameOnTimeStep},
    {EVENT_RENDER, FrameOnRender},
    {EVENT_CHAR, FrameKeyOnEvent},
    {EVENT_MOUSE_RELATIVE, FrameOnMouseRelative},
    {EVENT_DPI, FrameOnDpi},
    {EVENT_IME_CAND_CLOSE, FrameKeyOnEvent},
    {EVENT_IME_CAND_CHANGE, FrameKeyOnEvent},
    {EVENT_IME_CAND_OPEN, FrameKeyOnEvent},
    {EVENT_IME_CHAR, FrameKeyOnEvent},
    {EVENT_IME_STATUS, FrameOnImeStatus},
    {EVENT_IME_READING, FrameKeyOnEvent},
    {EVENT_IME_READING_CLOSE, FrameKeyOnEvent},
    {EVENT_IME_SELECTION, FrameKeyOnEvent},
    {EVENT_IME_COMPOSITION, FrameKeyOnEvent},
    {EVENT_KEY_DOWN, FrameKeyOnEvent},
    {EVENT_KEY_UP, FrameKeyOnEvent},
    {EVENT_MOUSE_DOWN, FrameMouseOnEvent},
    {EVENT_MOUSE_LEAVE, FrameMouseOnEvent},
    {EVENT_MOUSE_MOVE, FrameMouseOnEvent},
    {EVENT_MOUSE_MOVE_RELATIVE, FrameMouseOnEvent},
    {EVENT_MOUSE_UP, FrameMouseOnEvent},
    {EVENT_MOUSE_WHEEL, FrameMouseOnEvent},
    {EVENT_POSTED, FrameOnPosted},
    {EVENT_OSK_DISMISSED, FrameOnOskDismissed},
    {EVENT_SIZE, FrameOnSize},
    {EVENT_GAMEPAD_CONNECT, FrameGamepadOnEvent},
    {EVENT_GAMEPAD_DISCONNECT, FrameGamepadOnEvent},
    {EVENT_GAMEPAD_AXIS, FrameGamepadOnEvent},
    {EVENT_GAMEPAD_BUTTON_DOWN, FrameGamepadOnEvent},
    {EVENT_GAMEPAD_BUTTON_UP, FrameGamepadOnEvent},
    {42, FrTouchOnCancel}, // never raised
    {EVENT_TOUCH_DOWN, FrTouchOnDown},
    {EVENT_TOUCH_MOVE, FrTouchOnMove},
    {EVENT_TOUCH_UP, FrTouchOnUp},
};
static_assert(arrsize(HANDLERS) == 34, "the toolkit registers 34 handlers");

// The root from the window as last seen, or from the start-up screen while the window is not known.
void RecomputeRootSize() {
    uint32_t size[2], dpi[2];
    FrameWindowGetSize(size);
    FrameWindowGetDpi(dpi);
    // Why: before the window is known (or while it is minimised) its size is 0 x 0, which would give a root
    // of no size; the start-up screen stands in, as it does when the system starts.
    if (!s_rootFromWindow)
        FrameComputeRootSize(DEFAULT_SCREEN_WIDTH, DEFAULT_SCREEN_HEIGHT, 1.0f);
    else
        FrameComputeRootSize(size[0], size[1], FrameDisplayScale(dpi[0], dpi[1]));
}

// Rounds up to whole pixels, with a hundredth of a pixel of slack against float noise.
float RoundUp(float length) {
    return ceilf(length / s_pixelSize - 0.01f) * s_pixelSize;
}

} // namespace

// ---- The root's size ----

float FrameDisplayScale(uint32_t dpiX, uint32_t dpiY) {
    if (!s_dpiScaling) return 1.0f;
    if (s_overrideDpi) return (float)s_overrideDpi / 96.0f;
    uint32_t dpi = dpiX < dpiY ? dpiX : dpiY;
    if (!dpi) dpi = 96;
    return (float)dpi / 96.0f;
}

void FrameComputeRootSize(uint32_t width, uint32_t height, float displayScale) {
    if (displayScale < 1.0f) displayScale = 1.0f;
    FrameChooseFontStep(displayScale);
    float rootW = (float)width;
    float rootH = (float)height;
    float uiScale = FrameFontGetUiScale();
    if (width < MIN_ROOT_WIDTH || height < MIN_ROOT_HEIGHT) {
        const float byHeight = (float)height / (float)MIN_ROOT_HEIGHT;
        const float byWidth = (float)width / (float)MIN_ROOT_WIDTH;
        const float m = byHeight < byWidth ? byHeight : byWidth;
        if (m > 0) {
            rootW /= m;
            rootH /= m;
        }
    } else {
        const uint32_t diagonalSq = width * width + height * height;
        if (diagonalSq < SMALL_DIAGONAL_SQ) {
            float f = (float)SMALL_DIAGONAL_SQ / (float)diagonalSq;
            MathFastSqrt(&f);
            rootW *= f;
            rootH *= f;
            uiScale *= SMALL_SCREEN_UI_SCALE;
        } else if (diagonalSq < MEDIUM_DIAGONAL_SQ) {
            uiScale *= SMALL_SCREEN_UI_SCALE;
        }
    }
    s_pixelSize = 1.0f / uiScale;
    s_rootSize = {rootW * s_pixelSize, rootH * s_pixelSize};
    if (width == s_lastScreen[0] && height == s_lastScreen[1]) return;
    s_lastScreen[0] = width;
    s_lastScreen[1] = height;
    FrameMsgBroadcast(FRAME_MSG_SCREEN_SIZE, 0, nullptr);
}

MathVec2 FrameRootSize() {
    return s_rootSize;
}

HGrDevice FrameDevice() {
    return s_device;
}

// ---- Start and end ----

void FrameSystemInit(HGrDevice device) {
    if (s_initialized) ASSERT_TEXT("!s_initialized");
    if (!device) ASSERT_TEXT("device");
    // Replaying a recording: the pointer of the recorded run is not this one's; with a "Capture" folder in
    // the working folder the replay's frames are captured there.
    if (EventIsPlayback()) FrameCursorShowStep(false);
    // Why: the toolkit draws with the device it is given; a null device means the current one, which a
    // headless device never becomes.
    s_device = HandleCast<HGrDevice>(HandleDuplicate(device));
    EventSetGrDevice(device);
    if (EventIsPlayback()) FrameCaptureStart(u"Capture");
    for (const HandlerEntry& entry : HANDLERS) EventRegisterHandler(entry.id, entry.handler, 0);

    FrameProcessReset();
    FrameTreeInit();
    uint32_t size[2], dpi[2];
    FrameWindowGetSize(size);
    FrameWindowGetDpi(dpi);
    s_rootFromWindow = size[0] && size[1] && dpi[0] && dpi[1];
    RecomputeRootSize();

    CFrame* root = new CFrame(nullptr, 0, 0, nullptr);
    FrameStateChange(root, FRAME_STATE_CREATED, 0, 0);
    s_initialized = true;
}

void FrameSystemShutdown() {
    if (!s_initialized) return;
    FrameDestroyFrame(FrameRoot());
    FrameGamepadShutdown();
    FrameArtCacheFlush();
    FrameFontShutdown();
    FrameMsgShutdown();
    FrameIdsReset();
    FrameCaptureShutdown();
    HandleClose(s_device);
    s_device = nullptr;
    s_lastScreen[0] = s_lastScreen[1] = 0;
    s_initialized = false;
}

// ---- Frames ----

CFrame::CFrame(CFrame* parent, uint32_t style, uint32_t childCode, const wchar* name)
    : msg(this, childCode), style(style) {
    FrameRectInit(this);
    relation.Link(parent ? &parent->relation : nullptr, childCode, name);
    if (parent) textStyle = parent->textStyle;
}

uint32_t FrameCreate(uint32_t parentId, uint32_t style, uint32_t childCode, FrameProc proc,
                     uintptr_t createParam, const wchar* name) {
    CFrame* parent = parentId ? FrameFromId(parentId) : FrameRoot();
    CFrame* frame = new CFrame(parent, style, childCode, name);
    const uint32_t frameId = frame->msg.m_frameId;
    FrameMsgBuildChain(frame, proc, createParam);
    FrameStateChange(frame, FRAME_STATE_CREATED, 0, 0);
    FrameMsgNotify(frame, FRAME_NOTIFY_CREATED, 0, 0);
    // Why: the parent may have destroyed the new frame when it was told of it.
    if (FrameValidate(frameId)) FrameMsgSend(frame, FRAME_MSG_POST_CREATE, 0, nullptr);
    return frameId;
}

void FrameDestroyFrame(CFrame* frame) {
    if (!(frame->state & FRAME_STATE_CREATED)) ASSERT_TEXT("frame->state.Test(FRAME_STATE_CREATED)");
    // Why: a class that destroys its frame (or an ancestor) again while the frame's classes and parts are
    // going would free the frame twice.
    if (frame->tearingDown) ASSERT_TEXT("!frame->tearingDown");
    const uint32_t frameId = frame->msg.m_frameId;
    const bool wasDestroying = frame->state & FRAME_STATE_DESTROYING;
    FrameStateChange(frame, FRAME_STATE_DESTROYING, 0, 0);
    if (!wasDestroying) FrameMsgNotify(frame, FRAME_NOTIFY_DESTROYING, 0, 0);
    if (!FrameValidate(frameId)) return;

    // Children from the last to the first, each subtree before its parent. A handler there may have
    // destroyed this frame too, which ends the job here.
    while (CRelation* child = frame->relation.m_childList.Tail()) {
        // Markers stand in the list only while their walk runs; skip to the last real child.
        while (child && child->IsMarker()) child = frame->relation.m_childList.Prev(child);
        if (!child) break;
        FrameDestroyFrame(FrameOf(child));
        if (!FrameValidate(frameId)) return;
    }

    frame->tearingDown = true;
    FrameTreeDetach(frame);
    FrameMsgDestroyChain(frame);

    FrameKeyRelease(frame);
    FrameGamepadRelease(frame);
    FrameMouseRelease(frame);
    FrTouchFrameGone(frame);
    FrameTextStyleRemove(frame);
    FrTouchCheckEmpty(frame);
    FrameTooltipRemove(frame);
    frame->timers.Remove();
    frame->relation.Remove();
    FrameRectRemove(frame);
    FrameNcRemove(frame);
    frame->msg.Remove();
    FrameMouseRemove(frame);
    FrameLayoutRemove(frame);
    FrameKeyRemove(frame);
    FrameGamepadRemove(frame);
    FrameCursorRemove(frame);
    FrameContentRemove(frame);
    FrameCacheRemove(frame);
    delete frame;
}

void FrameDestroy(uint32_t frameId) {
    if (!frameId) ASSERT_TEXT("frameId");
    if (FrameValidate(frameId)) FrameDestroyFrame(FrameFromId(frameId));
}

void FrameDestroyChildren(uint32_t frameId) {
    if (!frameId) ASSERT_TEXT("frameId");
    if (!FrameValidate(frameId)) return;
    CFrame* frame = FrameFromId(frameId);
    for (;;) {
        CRelation* child = frame->relation.m_childList.Tail();
        while (child && child->IsMarker()) child = frame->relation.m_childList.Prev(child);
        if (!child) return;
        FrameDestroyFrame(FrameOf(child));
        // Why: a child's handlers may have destroyed this frame as well.
        if (!FrameValidate(frameId)) return;
    }
}

// ---- Pixels and units ----

float FrameGetPixelSize() {
    return s_pixelSize;
}

float FrameRoundToPixels(float length) {
    return RoundUp(length);
}

MathRect* FrameSnapRect(MathRect* out, const MathRect& rect) {
    *out = {RoundUp(rect.x0), RoundUp(rect.y0), RoundUp(rect.x1), RoundUp(rect.y1)};
    return out;
}

MathVec2* FrameSnapPoint(MathVec2* out, const MathVec2& point) {
    *out = {MathRoundF(point.x / s_pixelSize) * s_pixelSize, MathRoundF(point.y / s_pixelSize) * s_pixelSize};
    return out;
}

MathVec2* FrameScreenToUnit(MathVec2* out, const MathVec2& point) {
    *out = {point.x / s_rootSize.x, point.y / s_rootSize.y};
    return out;
}

// ---- Settings the root's size depends on ----

void FrameSetDpiScaling(unsigned enabled, unsigned overrideDpi) {
    const bool on = enabled != 0;
    if (on == s_dpiScaling && overrideDpi == s_overrideDpi) return;
    s_dpiScaling = on;
    s_overrideDpi = overrideDpi;
    RecomputeRootSize();
    FrameRectResetAll();
}

void FrameSetLanguage(uint32_t language, uint32_t flags) {
    if (!(flags & 1)) {
        FrameFontSetFamily((int32_t)language);
        RecomputeRootSize();
        FrameRectResetAll();
    }
    FrameNcRedecodeTitles();
    FrameMsgLanguage record = {language, (flags >> 1) & 1};
    FrameMsgBroadcast(FRAME_MSG_LANGUAGE, (uintptr_t)&record, nullptr);
}

void FrameSetUiScale(int32_t step) {
    s_uiScaleStep = step;
    FrameFontSetUiStep(step);
    RecomputeRootSize();
    FrameRectResetAll();
}

int32_t FrameGetUiScale() {
    return s_uiScaleStep;
}

void FrameSetHandheldLayout(uint32_t handheld) {
    s_handheldLayout = handheld != 0;
}

bool FrameHandheldLayout() {
    return s_handheldLayout;
}

void FrameSetFontStepBias(int32_t bias) {
    if (bias == s_fontStepBias) return;
    s_fontStepBias = bias;
    FrameFontSetTextStep(bias);
    FrameRectResetAll();
}
