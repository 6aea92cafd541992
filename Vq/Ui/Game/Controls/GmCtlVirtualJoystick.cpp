// GmCtlVirtualJoystick.cpp: the virtual joystick's area (press, drag and release by mouse or touch) and its
// pad (deflection, response curve and drawing).
#include "Vq/Ui/Game/Controls/GmCtlVirtualJoystick.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <cmath>

namespace {

constexpr uint32_t GM_JOYSTICK_DEFAULT_MODE = 1;
constexpr float GM_JOYSTICK_DEFAULT_EXPONENT = 3.0f;
// Half the pad is 30 units. It also scales the stick: 30 units of movement along an axis is a
// deflection of 1.
constexpr float GM_JOYSTICK_HALF = GM_CTL_JOYSTICK_PAD_SIZE / 2;
constexpr float GM_JOYSTICK_KNOB = 26;
// Compared with the squared length of the deflection, which saves a square root: the limit is a
// length of about 0.0032, or roughly 0.095 units of movement.
constexpr float GM_JOYSTICK_DEAD_ZONE_SQUARED = 0.00001f;
constexpr uint32_t GM_JOYSTICK_PAD_COLOUR = 0x80202020;
constexpr uint32_t GM_JOYSTICK_KNOB_COLOUR = 0xFFFFFFFF;
constexpr uint32_t GM_JOYSTICK_MATERIAL_FLAGS = 0x020003E0;
constexpr uint32_t GM_JOYSTICK_OPERATION = 7, GM_JOYSTICK_LAYER_FLAGS = 26;
constexpr uint32_t GM_JOYSTICK_MOUSE_ENABLED = 0x7F;
constexpr int32_t GM_JOYSTICK_NO_POINTER = -1;
// An idle area has kind touch and no pointer, so mouse releases and relative movement fail the
// kind test, and touch messages fail the slot test.
constexpr uint32_t GM_JOYSTICK_KIND_TOUCH = 0, GM_JOYSTICK_KIND_MOUSE = 1;

// The knob's solid white material, shared by every pad while one exists.
HGrMaterial s_joystickRectMaterial;
// The number of living pads: the first makes the material, the last closes it.
unsigned s_joystickPads;

// Built on the stack in MakePad, so the pad copies the values while it is being created and keeps
// no pointer to it.
struct GmJoystickPadCreate {
    float x, y;
    uint32_t curveMode;
    float curveExponent;
};

// Turns movements sent by the area into a deflection and a response, draws the knob there and
// notifies its parent. It has no pointer handling of its own.
class GmJoystickPad : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The message record begins with the create parameter, hence the two levels of pointer.
        const GmJoystickPadCreate* create = *(const GmJoystickPadCreate* const*)record;
        if (!create) ASSERT_TEXT("msg.createParam");
        m_centre = {create->x, create->y};
        m_position = {create->x - GM_JOYSTICK_HALF, create->y - GM_JOYSTICK_HALF};
        m_mode = create->curveMode;
        m_exponent = create->curveExponent;
        // The same call as for a disabled area: the pad takes no mouse input, and drags reach it
        // as move messages from the area.
        FrameSetMouseMask(frameId, 0, ~0u);
        if (s_joystickPads++ == 0) {
            if (s_joystickRectMaterial) ASSERT_TEXT("!s_joystickRectMaterial");
            const HGrTexture white = GrTextureCreateColor(&GM_JOYSTICK_KNOB_COLOUR);
            s_joystickRectMaterial = GrMaterialCreate(1, &white, &GM_JOYSTICK_OPERATION, &GM_JOYSTICK_LAYER_FLAGS, nullptr,
                                                      nullptr, GM_JOYSTICK_MATERIAL_FLAGS, 0);
            HandleClose(white);
        }
        // The pad is centred on the press: a press at (200, 150) puts its corner at (170, 120).
        FrameSetRect(frameId, m_position, {GM_CTL_JOYSTICK_PAD_SIZE, GM_CTL_JOYSTICK_PAD_SIZE});
    }

    void OnDestroy() override {
        // The test for a nonzero count keeps it from wrapping below 0.
        if (s_joystickPads && --s_joystickPads == 0) {
            HandleCloseIfValid(s_joystickRectMaterial);
            s_joystickRectMaterial = nullptr;
        }
    }

    // Returns true with the answer set for the two pad messages, and false for others so that the
    // caller can handle them elsewhere.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        if (hdr->msgId == GM_CTL_JOYSTICK_PAD_MSG_MOVE) {
            if (const GmCtlJoystickMove* move = (const GmCtlJoystickMove*)msg) Move(move->dx, move->dy);
        } else if (hdr->msgId == GM_CTL_JOYSTICK_PAD_MSG_GET_STATE) {
            if (result) *(GmCtlJoystickDeflection*)result = State();
        } else {
            return false;
        }
        *answer = 0;
        return true;
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        // The background is on layer 0 and the knob on layer 5, so a movement has to invalidate
        // the knob's layer alone.
        if (content->layerMask & 1u) {
            HGrModel model = nullptr;
            FrameContentAddMaterial(frameId, content->client, s_joystickRectMaterial, {0, 0}, {1, 1}, 0, &model);
            if (model) {
                GrModelSetColor(model, &GM_JOYSTICK_PAD_COLOUR);
                HandleClose(model);
            }
        }
        if (content->layerMask & (1u << 5)) {
            // Maps a deflection of -1..1 to 0..60 inside the pad: (0.5, -1) puts the knob's centre
            // at (45, 0), and no deflection puts it at (30, 30).
            const float cx = (m_deflection.x + 1) * GM_JOYSTICK_HALF, cy = (m_deflection.y + 1) * GM_JOYSTICK_HALF;
            const float half = GM_JOYSTICK_KNOB / 2;
            HGrModel model = nullptr;
            FrameContentAddMaterial(frameId, {cx - half, cy - half, cx + half, cy + half}, s_joystickRectMaterial, {0, 0},
                                    {1, 1}, 5, &model);
            if (model) {
                GrModelSetColor(model, &GM_JOYSTICK_KNOB_COLOUR);
                HandleClose(model);
            }
        }
    }

    GmCtlJoystickDeflection State() const { return {m_deflection.x, m_deflection.y, m_response.x, m_response.y}; }

private:
    void Move(float dx, float dy) {
        // Why finite: a movement record that is not a number would stick the pad's offset for good.
        if (dx == 0 || dy == 0 || !std::isfinite(dx) || !std::isfinite(dy)) return;
        // The sum of movements is not limited, just the deflection derived from it. A pointer
        // dragged far outside the pad has to come back within 30 units of the start before the
        // deflection gets shorter than 1.
        m_offset.x += dx, m_offset.y += dy;
        m_deflection = {m_offset.x / GM_JOYSTICK_HALF, m_offset.y / GM_JOYSTICK_HALF};
        const float squared = m_deflection.x * m_deflection.x + m_deflection.y * m_deflection.y;
        if (squared > GM_JOYSTICK_DEAD_ZONE_SQUARED) {
            float length = std::sqrt(squared);
            // Scaling both axes by the length keeps the direction: an offset of (60, 45) gives (2,
            // 1.5), length 2.5, and becomes (0.8, 0.6). The length is then set to 1 so that the
            // curve below starts from the limited value.
            if (length > 1) {
                m_deflection.x /= length, m_deflection.y /= length;
                length = 1;
            }
            // The curve softens small deflections: an offset of (9, 12) is a deflection of (0.3,
            // 0.4), length 0.5; exponent 3 gives the factor 0.125 and the response (0.0375, 0.05).
            // At full length the factor is 1.
            const float factor = m_mode == 1 ? std::pow(length, m_exponent) : 1.0f;
            m_response = {m_deflection.x * factor, m_deflection.y * factor};
        } else {
            // Inside the dead zone the response is exactly 0 while the deflection keeps its small
            // value. This also keeps a length of 0 away from the power function, which a negative
            // exponent would turn into infinity.
            m_response = {0, 0};
        }
        FrameContentInvalidateLayers(frameId, 1u << 5);
        // The record lives on this stack frame, so a receiver must copy what it needs while it
        // handles the notification.
        const GmCtlJoystickDeflection record = State();
        FrameNotify(frameId, GM_CTL_VIRTUAL_JOYSTICK_NOTIFY_MOVED, 0, (uintptr_t)&record);
    }

    MathVec2 m_centre = {}, m_position = {}, m_offset = {}, m_deflection = {}, m_response = {};
    uint32_t m_mode = GM_JOYSTICK_DEFAULT_MODE;
    float m_exponent = GM_JOYSTICK_DEFAULT_EXPONENT;
};

// Follows one pointer at a time, a mouse button or a touch slot. A press creates the pad as a
// child, movements are passed to it as deltas, and its notifications are passed up to the area's
// parent. The pad's existence is what marks a drag in progress, so further presses are ignored
// until it is gone.
class GmJoystickArea : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        if (const GmCtlVirtualJoystickCreate* create = *(const GmCtlVirtualJoystickCreate* const*)record) {
            m_mode = create->curveMode;
            // Why: an exponent that is no finite number would make every response a non-number.
            if (std::isfinite(create->curveExponent)) m_exponent = create->curveExponent;
        }
        // The mouse is off to begin with, in step with m_enabled being false, until the enable
        // message arrives. Touch is on from the start and the enable message does not change it.
        FrameSetMouseMask(frameId, 0, ~0u);
        FrameSetTouchMask(frameId, FRAME_TOUCH_TAKES, 0);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != GM_CTL_VIRTUAL_JOYSTICK_MSG_ENABLE) return false;
        const bool enable = msg != 0;
        // The mask is touched only on a change, so repeating the same state has no effect.
        if (enable != m_enabled) {
            m_enabled = enable;
            if (enable)
                FrameSetMouseMask(frameId, GM_JOYSTICK_MOUSE_ENABLED, 0);
            else
                FrameSetMouseMask(frameId, 0, ~0u);
        }
        *answer = 0;
        return true;
    }

    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
        // With a pad already up, a second button or a press during a touch drag is ignored.
        if (!mouse || !mouse->buttonState || Pad()) return;
        m_pointer = (int32_t)mouse->button;
        m_kind = GM_JOYSTICK_KIND_MOUSE;
        MakePad(mouse->x, mouse->y);
        // Sent once the pad exists, so the parent can already find it as a child.
        FrameNotify(frameId, GM_CTL_VIRTUAL_JOYSTICK_NOTIFY_PAD, 1, 0);
        // Capturing with the pressed button keeps the drag and its release coming here when the
        // cursor leaves the area.
        FrameCaptureMouse(mouse->button);
    }

    void OnMouseUp(uintptr_t record) override {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
        // Releasing another button than the one that started the drag does not end it.
        if (!mouse || m_kind != GM_JOYSTICK_KIND_MOUSE || m_pointer != (int32_t)mouse->button) return;
        EndPad();
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // The pad notifies the area, its parent; this repeats the same parameters one level up.
        // The lparam still points at the pad's stack record.
        if (notify.childCode == GM_CTL_VIRTUAL_JOYSTICK_CHILD_PAD && notify.notifyId == GM_CTL_VIRTUAL_JOYSTICK_NOTIFY_MOVED)
            FrameNotify(frameId, GM_CTL_VIRTUAL_JOYSTICK_NOTIFY_MOVED, notify.wparam, notify.lparam);
    }

    // Messages the handler base has no operation for: relative movement and touches.
    bool Other(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        switch (hdr->msgId) {
        case FRAME_MSG_MOUSE_RELATIVE: {
            const FrameMsgMouse* mouse = (const FrameMsgMouse*)msg;
            // This message carries movement in x and y, not a position, so it goes to the pad
            // unchanged. It counts as handled even without a mouse drag.
            if (mouse && m_kind == GM_JOYSTICK_KIND_MOUSE) SendMove(mouse->x, mouse->y);
            return true;
        }
        case FRAME_MSG_TOUCH_DOWN: {
            const FrameMsgTouch* touch = (const FrameMsgTouch*)msg;
            uint32_t* claim = (uint32_t*)result;
            // A nonzero claim means that the touch is already taken. The area then leaves it
            // alone, as it does when a pad is up.
            if (!touch || (claim && *claim) || Pad()) return false;
            m_pointer = (int32_t)touch->slot;
            m_kind = GM_JOYSTICK_KIND_TOUCH;
            MakePad(touch->x, touch->y);
            // The first move is measured from the press: a press at (100, 100) followed by a move
            // to (106, 108) sends (6, 8).
            m_last = {touch->x, touch->y};
            if (claim) *claim = 1;
            return true;
        }
        case FRAME_MSG_TOUCH_MOVE: {
            const FrameMsgTouch* touch = (const FrameMsgTouch*)msg;
            // Other fingers are not handled here and go on to the base procedure.
            if (!touch || m_kind != GM_JOYSTICK_KIND_TOUCH || m_pointer != (int32_t)touch->slot) return false;
            const float dx = touch->x - m_last.x, dy = touch->y - m_last.y;
            m_last = {touch->x, touch->y};
            SendMove(dx, dy);
            return true;
        }
        // A cancelled touch ends the drag just as a lifted finger does; otherwise the pad would
        // stay up and block new presses.
        case FRAME_MSG_TOUCH_UP:
        case FRAME_MSG_TOUCH_CANCEL: {
            const FrameMsgTouch* touch = (const FrameMsgTouch*)msg;
            if (!touch || m_kind != GM_JOYSTICK_KIND_TOUCH || m_pointer != (int32_t)touch->slot) return false;
            EndPad();
            return true;
        }
        default: return false;
        }
    }

    void OnLayout(uintptr_t) override {
        // A new layout puts the pad back around the stored press point, with the same offset the
        // pad used when it was created.
        if (const uint32_t pad = Pad())
            FrameSetRect(pad, {m_padX - GM_JOYSTICK_HALF, m_padY - GM_JOYSTICK_HALF},
                         {GM_CTL_JOYSTICK_PAD_SIZE, GM_CTL_JOYSTICK_PAD_SIZE});
    }

private:
    // Looked up on each use instead of stored, so no id can go stale when the pad is destroyed. 0
    // means no pad.
    uint32_t Pad() const { return FrameGetChild(frameId, GM_CTL_VIRTUAL_JOYSTICK_CHILD_PAD); }

    void MakePad(float x, float y) {
        m_padX = x, m_padY = y;
        const GmJoystickPadCreate create = {x, y, m_mode, m_exponent};
        FrameCreate(frameId, 0, GM_CTL_VIRTUAL_JOYSTICK_CHILD_PAD, GmCtlJoystickPadProc, (uintptr_t)&create, nullptr);
    }

    void SendMove(float dx, float dy) {
        const uint32_t pad = Pad();
        if (!pad) return;
        const GmCtlJoystickMove move = {dx, dy};
        FrameSendMsg(pad, GM_CTL_JOYSTICK_PAD_MSG_MOVE, (uintptr_t)&move, nullptr);
    }

    void EndPad() {
        // The pad goes first and the pointer is reset before the notification, so a parent that
        // looks at the area then finds it idle.
        if (const uint32_t pad = Pad()) FrameDestroy(pad);
        m_pointer = GM_JOYSTICK_NO_POINTER;
        m_kind = GM_JOYSTICK_KIND_TOUCH;
        FrameNotify(frameId, GM_CTL_VIRTUAL_JOYSTICK_NOTIFY_PAD, 0, 0);
    }

    uint32_t m_mode = GM_JOYSTICK_DEFAULT_MODE;
    float m_exponent = GM_JOYSTICK_DEFAULT_EXPONENT;
    int32_t m_pointer = GM_JOYSTICK_NO_POINTER;
    uint32_t m_kind = GM_JOYSTICK_KIND_TOUCH;
    // The last touch position, used for touch drags only; mouse movement already arrives as
    // deltas.
    MathVec2 m_last = {};
    float m_padX = 0, m_padY = 0;
    bool m_enabled = false;
};

} // namespace

int32_t GmCtlVirtualJoystickProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        // The area takes all the size it is offered. The base runs first so that its own result
        // does not replace this one.
        if (measure->result) *measure->result = {measure->width, measure->height};
        return answer;
    }
    // The range test relies on the numeric order of the touch message ids: all those that Other
    // handles must lie between cancel and up.
    if (hdr->msgId == FRAME_MSG_MOUSE_RELATIVE || (hdr->msgId >= FRAME_MSG_TOUCH_CANCEL && hdr->msgId <= FRAME_MSG_TOUCH_UP)) {
        // The instance pointer may be missing, so it is checked before the call. What Other does
        // not handle goes to the base procedure.
        if (hdr->param && *hdr->param && ((GmJoystickArea*)*hdr->param)->Other(hdr, msg, result)) return 0;
        return FrameCallBaseProc(hdr, msg, result);
    }
    return UiCtlInstance<GmJoystickArea>::Proc(hdr, msg, result);
}

void GmCtlVirtualJoystickEnable(uint32_t frameId, bool enable) {
    FrameSendMsg(frameId, GM_CTL_VIRTUAL_JOYSTICK_MSG_ENABLE, enable ? 1 : 0, nullptr);
}

int32_t GmCtlJoystickPadProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        if (measure->result) *measure->result = {GM_CTL_JOYSTICK_PAD_SIZE, GM_CTL_JOYSTICK_PAD_SIZE};
        return answer;
    }
    return UiCtlInstance<GmJoystickPad>::Proc(hdr, msg, result);
}

bool GmCtlJoystickPadGetState(uint32_t padFrameId, GmCtlJoystickDeflection* out) {
    // The class is checked before sending because message numbers are per class: 86 could mean
    // something else to another kind of frame.
    if (!out || !FrameIsValid(padFrameId) || !FrameHasClass(padFrameId, GmCtlJoystickPadProc)) return false;
    *out = {};
    // The output was cleared first, so it reads as zeros if the message leaves it unwritten.
    FrameSendMsg(padFrameId, GM_CTL_JOYSTICK_PAD_MSG_GET_STATE, 0, out);
    return true;
}
