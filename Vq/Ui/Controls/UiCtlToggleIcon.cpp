// UiCtlToggleIcon.cpp: the toggle icon button, a handler object that keeps the highlighted, pressed and on
// states, toggles on a press (or, for touches, at a release over it) and asks the class below it to draw.
#include "Vq/Ui/Controls/UiCtlDropMenu.h"

#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

// Turns presses, hovering and setter messages into a few flags, and the flags into draw requests
// and on or off notifications. The handlers change a flag and invalidate the frame; OnContent
// later picks the parts to draw from the flags alone. A mouse press toggles at once through
// Toggle, while a touch press only sets m_toggleAtRelease and leaves the decision to OnMouseUp.
class CUiToggleIcon : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        m_icon = (uint32_t) * (const uintptr_t*)record;
        if (FrameTestStyles(frameId, UI_CTL_TOGGLE_ICON_NO_MOUSE))
            FrameSetMouseMask(frameId, 0, ~0u);
        else
            FrameSetGamepadFlags(frameId, FRAME_GAMEPAD_NAV_TARGET | FRAME_GAMEPAD_SNAP, 0);
    }

    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0 || !mouse.over) return;
        m_pressed = true;
        FrameContentInvalidate(frameId);
        // Why: a touch may still turn into a drag off the button; it toggles only when lifted over it.
        if (mouse.flags & FRAME_MOUSE_FROM_TOUCH)
            m_toggleAtRelease = true;
        else
            Toggle(&mouse);
    }

    void OnMouseUp(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0) return;
        m_pressed = false;
        FrameContentInvalidate(frameId);
        // Read before the flag is cleared. Clearing it whether or not the touch ended over the
        // button keeps a touch dragged off from toggling at some later release.
        const bool toggle = m_toggleAtRelease && mouse.over;
        m_toggleAtRelease = false;
        if (toggle) Toggle(&mouse);
    }

    void OnMouseHover(uintptr_t record) override {
        m_hover = record != 0;
        FrameContentInvalidate(frameId);
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // Pressing a button that is on turns m_on off at once, yet m_pressed keeps the active look
        // until the release.
        const bool active = m_pressed || m_on;
        const MathRect& rect = content.window;
        if ((content.layerMask & 1u) && !FrameTestStyles(frameId, UI_CTL_TOGGLE_ICON_NO_MOUSE))
            FrameContentDraw(frameId, active ? 1 : 2, 0, rect, 0, nullptr);
        if (content.layerMask & (1u << 1))
            FrameContentDraw(frameId, active ? 4 : 5, m_icon, rect, 1, nullptr);
        if ((content.layerMask & (1u << 2)) && (m_forced || m_hover) && !active)
            FrameContentDraw(frameId, 3, 0, rect, 2, nullptr);
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // The smallest of the cap and the limits above 0; a limit of 0 counts as none. If the cap
        // is larger, width 40 and height 24 give 24 by 24, as do width 0 and height 24.
        float side = UI_CTL_TOGGLE_ICON_MAX_SIDE;
        if (measure.width > 0) side = std::min(side, measure.width);
        if (measure.height > 0) side = std::min(side, measure.height);
        *measure.result = {side, side};
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        switch (hdr->msgId) {
        case UI_CTL_TOGGLE_ICON_MSG_HIGHLIGHT:
            m_forced = msg != 0;
            break;
        case UI_CTL_TOGGLE_ICON_MSG_SET_ICON:
            m_icon = (uint32_t)msg;
            break;
        case UI_CTL_TOGGLE_ICON_MSG_SET_ON:
            // No notification is sent here, unlike in Toggle, so an owner that sets the state does
            // not hear its own change back.
            m_on = msg != 0;
            break;
        default:
            return false;
        }
        FrameContentInvalidate(frameId);
        *answer = 0;
        return true;
    }

private:
    void Toggle(const FrameMsgMouse* mouse) {
        // Flipped before the notification, whose id therefore tells the new state.
        m_on = !m_on;
        FrameContentInvalidate(frameId);
        FrameNotify(frameId, m_on ? UI_CTL_TOGGLE_ICON_NOTIFY_ON : UI_CTL_TOGGLE_ICON_NOTIFY_OFF, 0,
                    (uintptr_t)mouse);
    }

    uint32_t m_icon = 0;
    bool m_forced = false, m_hover = false, m_pressed = false, m_on = false;
    bool m_toggleAtRelease = false;
};

} // namespace

int32_t UiCtlToggleIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CUiToggleIcon>::Proc(hdr, msg, result);
}
