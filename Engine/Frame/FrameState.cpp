// FrameState.cpp: the state word and the parts that follow its changes, showing, enabling and closing
// frames, the queries over the state and style words, and the caller's user data.
#include "Engine/Frame/FrameLocal.h"

namespace {

// One bit of the mask is enough, so a frame hidden for two reasons stays invisible until both bits
// are clear.
bool Invisible(uint32_t state) {
    return (state & FRAME_STATE_INVISIBLE) != 0;
}

// Sets or clears outright instead of toggling, so repeating a call leaves the word as it was,
// though the FrameStateChange hooks still run, with nothing marked as changed.
void SetBit(uint32_t frameId, uint32_t bit, bool on) {
    CFrame* frame = FrameArg(frameId);
    FrameStateChange(frame, on ? bit : 0, on ? 0 : bit, 0);
}

} // namespace

// Clear is applied first, then set, then toggle, so a bit in both set and clear ends up set. With
// before 0x6, set 0x1, clear 0x2 and toggle 0x4, the word goes 0x4, 0x5, 0x1 and changed is 0x7.
void FrameStateChange(CFrame* frame, uint32_t set, uint32_t clear, uint32_t toggle) {
    const uint32_t before = frame->state;
    const uint32_t after = (set | (before & ~clear)) ^ toggle;
    const uint32_t changed = before ^ after;
    // Stored before the hooks run, so one that reads the frame's state sees the new word.
    frame->state = after;
    if (Invisible(before) != Invisible(after)) FrameCacheInvalidateList();
    FrameContentOnState(frame, after, changed);
    FrameGamepadOnState(frame, after, changed);
    FrameKeyOnState(frame, after, changed);
    FrameMouseOnState(frame, after, changed);
}

void FrameShow(uint32_t frameId, unsigned show) {
    CFrame* frame = FrameArg(frameId);
    const bool hidden = frame->state & FRAME_STATE_HIDDEN;
    // Leaving when nothing would change is what makes the toggle below correct: it can then only
    // flip the bit towards the requested value.
    if ((show != 0) == !hidden) return;
    FrameStateChange(frame, 0, 0, FRAME_STATE_HIDDEN);
    FrameMsgSend(frame, FRAME_MSG_SHOW, show, nullptr);
}

void FrameShowIfAny(uint32_t frameId, unsigned show) {
    if (frameId) FrameShow(frameId, show);
}

// Works on a bit of its own but sends the same message as FrameShow, so a frame can be told it is
// shown while the other bit still hides it. FrameIsShown does not look at this bit.
void FrameShowAlt(uint32_t frameId, unsigned show) {
    if (!frameId) return;
    CFrame* frame = FrameArg(frameId);
    const bool hidden = frame->state & FRAME_STATE_HIDDEN_ALT;
    if ((show != 0) == !hidden) return;
    FrameStateChange(frame, 0, 0, FRAME_STATE_HIDDEN_ALT);
    FrameMsgSend(frame, FRAME_MSG_SHOW, show, nullptr);
}

void FrameEnable(uint32_t frameId, unsigned enable) {
    CFrame* frame = FrameArg(frameId);
    const bool disabled = frame->state & FRAME_STATE_DISABLED;
    if ((enable != 0) == !disabled) return;
    FrameStateChange(frame, 0, 0, FRAME_STATE_DISABLED);
    FrameMsgSend(frame, FRAME_MSG_ENABLE, enable, nullptr);
}

// Answers 1 when the frame is gone and 0 when either step refused. The id is read up front because
// a handler may destroy the frame, after which the pointer must not be used.
unsigned FrameCloseFrame(CFrame* frame) {
    const uint32_t frameId = frame->msg.m_frameId;
    uint32_t refused = 0;
    FrameMsgSend(frame, FRAME_MSG_CLOSE_QUERY, 0, &refused);
    // Tested before the refusal: a frame destroyed by its own handler counts as closed, whatever
    // was written to refused.
    if (!FrameValidate(frameId)) return 1;
    if (refused) return 0;
    FrameMsgNotify(frame, FRAME_NOTIFY_CLOSE, 0, (uintptr_t)&refused);
    if (!FrameValidate(frameId)) return 1;
    if (refused) return 0;
    FrameDestroyFrame(frame);
    return 1;
}

void FrameClose(uint32_t frameId) {
    FrameCloseFrame(FrameArg(frameId));
}

unsigned FrameIsShown(uint32_t frameId) {
    return (FrameArg(frameId)->state & FRAME_STATE_HIDDEN) ? 0 : 1;
}

unsigned FrameIsVisible(uint32_t frameId) {
    for (CFrame* frame = FrameArg(frameId); frame; frame = FrameParent(frame))
        if (Invisible(frame->state)) return 0;
    return 1;
}

unsigned FrameIsEnabled(uint32_t frameId) {
    return (FrameArg(frameId)->state & FRAME_STATE_DISABLED) ? 0 : 1;
}

// The frame's own disabled bit is tested before the popup stop, so a disabled popup still answers
// 0.
unsigned FrameIsEnabledInTree(uint32_t frameId) {
    for (CFrame* frame = FrameArg(frameId); frame; frame = FrameParent(frame)) {
        if (frame->state & FRAME_STATE_DISABLED) return 0;
        // A popup or an overlay stands on its own: what lies above it does not disable it.
        if (frame->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) return 1;
    }
    return 1;
}

// Answers the masked bit itself, not 1, so test it against zero; the two focus queries below do
// the same.
unsigned FrameIsDestroying(uint32_t frameId) {
    return FrameArg(frameId)->state & FRAME_STATE_DESTROYING;
}

unsigned FrameHasKeyFocus(uint32_t frameId) {
    return FrameArg(frameId)->state & FRAME_STATE_KEY_FOCUS;
}

unsigned FrameHasMouseFocus(uint32_t frameId) {
    return FrameArg(frameId)->state & FRAME_STATE_MOUSE_FOCUS;
}

uint32_t FrameTestStyles(uint32_t frameId, uint32_t mask) {
    return FrameArg(frameId)->style & mask;
}

void FrameSetOwnOpacity(uint32_t frameId, unsigned on) {
    SetBit(frameId, FRAME_STATE_OWN_OPACITY, on != 0);
}

// The bit records the opposite of the argument: enabling clears it.
void FrameEnableRender3D(uint32_t frameId, unsigned enable) {
    SetBit(frameId, FRAME_STATE_NO_RENDER_3D, enable == 0);
}

void FrameSetCacheExclude(uint32_t frameId, unsigned exclude) {
    SetBit(frameId, FRAME_STATE_INTERFACE, exclude != 0);
}

// Calls are counted, so hides and shows must balance. From 0, two hides give -2, one show gives -1
// and the interface is still hidden; a second show brings it back.
void FrameShowInterface(unsigned show) {
    const bool shownBefore = s_interfaceHiding >= 0;
    s_interfaceHiding += show ? 1 : -1;
    // Only crossing between -1 and 0 changes what is shown; other steps skip the refresh.
    if (shownBefore == (s_interfaceHiding >= 0)) return;
    FrameCacheInvalidateList();
    FrameMouseRetest();
}

unsigned FrameIsInterfaceShown() {
    return s_interfaceHiding >= 0 ? 1 : 0;
}

void FrameSetUserData(uint32_t frameId, uint32_t value) {
    FrameArg(frameId)->userData = value;
}

uint32_t FrameGetUserData(uint32_t frameId) {
    return FrameArg(frameId)->userData;
}
