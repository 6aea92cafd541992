// FrameMouse.cpp: the mouse layer: the frame under the pointer with its hover messages, the implicit
// capture of every pressed button by the frame that got the press, drag and drop between frames, ephemeral
// frames, and the input modes through which touch and the gamepad cursor drive the same machinery.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Time.h"

#include <cmath>
#include <cstring>

// One button a frame received FRAME_MSG_MOUSE_DOWN for and not yet FRAME_MSG_MOUSE_UP.
struct FrameButtonRecord {
    uint32_t button; // 0..2
    CFrame* frame;
    TLink<FrameButtonRecord> globalLink;
    TLink<FrameButtonRecord> frameLink;
};

namespace {

typedef LIST_DECLARE(FrameButtonRecord, globalLink) ButtonList;

// Layer flags.
constexpr uint32_t FLAG_RETEST = 1;        // find the frame under the pointer again at the next refresh
constexpr uint32_t FLAG_IGNORE_MOVES = 2;  // the gamepad or touch took over from the mouse
constexpr uint32_t FLAG_CURSOR_HIDDEN = 4; // this layer holds one step of the cursor's show count
// Buttons 0..2 are mouse buttons here; the others stand for keys KEY_BUTTON_BASE + button.
constexpr uint32_t MOUSE_BUTTONS = 3;
constexpr uint32_t KEY_BUTTON_BASE = 107;
constexpr uint32_t KEY_ESCAPE = 9;
// A mouse press this soon after the gamepad drove the cursor is the gamepad's, not the player's hand.
constexpr uint32_t GAMEPAD_GRACE_MS = 1000;

// What every mouse message is built from: positions in window units (0..1), not yet mapped for a frame.
struct MouseRecord {
    union {
        uint32_t button;
        float amount;
    };
    uint32_t flags;
    float x, y;
    uint32_t buttons;
    uint32_t modifiers;
};

unsigned s_mode = FRAME_INPUT_MOUSE;
uint32_t s_held = 0;
uint32_t s_flags = FLAG_RETEST;
MouseRecord s_last = {};
uint32_t s_tick = 0;
uint32_t s_activity = 0;
CFrame* s_focus = nullptr;
CFrame* s_nonclientFocus = nullptr;
CFrame* s_ephemeral = nullptr;
ButtonList s_buttons; // every record, oldest press first

CFrame* s_dragSource = nullptr;
CFrame* s_dragTarget = nullptr;
uint32_t s_dragButton = 0;
uint32_t s_dragFlags = 0;
uint32_t s_dragValue = 0;
const void* s_dragData = nullptr;
void* s_dragCopy = nullptr; // the layer's own copy of the data, when it keeps one
int32_t s_accept = 0;

uint32_t ModeFlag() {
    if (s_mode == FRAME_INPUT_GAMEPAD_CURSOR) return FRAME_MOUSE_FROM_GAMEPAD;
    return s_mode == FRAME_INPUT_TOUCH ? (uint32_t)FRAME_MOUSE_FROM_TOUCH : 0u;
}

uint32_t ButtonMask(uint32_t button) {
    return 1u << button; // 0 left, 1 middle, 2 right, as FRAME_MOUSE_LEFT, _MIDDLE, _RIGHT
}

MouseRecord Record(uint32_t button, uint32_t flags, float x, float y) {
    MouseRecord record;
    record.button = button;
    record.flags = flags;
    record.x = x;
    record.y = y;
    record.buttons = s_held;
    record.modifiers = FrameKeyGetModifiers();
    return record;
}

uint32_t IdOf(const CFrame* frame) {
    return frame ? frame->msg.m_frameId : 0;
}

bool Enabled(CFrame* frame) {
    return FrameIsEnabledInTree(frame->msg.m_frameId) != 0;
}

bool Inside(CFrame* frame, CFrame* ancestor) {
    for (; frame; frame = FrameParent(frame))
        if (frame == ancestor) return true;
    return false;
}

// The frame under a point of window units that the mask admits, and its hit-test value (1 the client area,
// other values non-client elements). A point without a position finds none.
CFrame* HitTest(float x, float y, uint32_t mask, uint32_t* element) {
    *element = 0;
    if (!std::isfinite(x) || !std::isfinite(y)) return nullptr;
    const MathVec2 root = FrameRootSize();
    const MathVec2 point = {x * root.x, y * root.y};
    if (s_mode == FRAME_INPUT_GAMEPAD_CURSOR)
        return FrameHitTestNearestFrame(point, FrameGamepadCursorRadius(), mask, element);
    return FrameHitTestMouseFrame(point, mask, element);
}

void SendMouse(CFrame* frame, unsigned msgId, const MouseRecord& record, bool over) {
    const uint32_t frameId = frame->msg.m_frameId;
    if (msgId == FRAME_MSG_MOUSE_DOWN) {
        FrameButtonRecord* node = new FrameButtonRecord{record.button, frame, {}, {}};
        s_buttons.LinkTail(node);
        frame->mouse.m_dispatchList.LinkTail(node);
        frame->mouse.m_buttonState |= 1u << record.button;
    } else if (msgId == FRAME_MSG_MOUSE_UP) {
        if (!(frame->mouse.m_buttonState & (1u << record.button)))
            ASSERT_TEXT("m_buttonState & (1 << evt.button)");
        frame->mouse.m_buttonState &= ~(1u << record.button);
    }
    FrameMsgMouse msg;
    msg.button = record.button;
    msg.flags = record.flags;
    if (msgId == FRAME_MSG_MOUSE_RELATIVE) {
        const MathVec2 root = FrameRootSize();
        msg.x = record.x * root.x;
        msg.y = record.y * root.y;
    } else {
        const MathVec2 point = FrameMapInputPoint(frame, record.x, record.y);
        msg.x = point.x;
        msg.y = point.y;
    }
    msg.over = over ? 1 : 0;
    msg.buttonState = frame->mouse.m_buttonState;
    msg.modifiers = record.modifiers;
    FrameMsgSend(frame, msgId, (uintptr_t)&msg, nullptr);
    if (msgId == FRAME_MSG_MOUSE_DOWN && FrameValidate(frameId))
        FrameMsgNotify(frame, FRAME_NOTIFY_MOUSE_DOWN, 0, (uintptr_t)&msg);
}

void SetFocus(CFrame* next) {
    if (s_focus == next) ASSERT_TEXT("currFocus[0] != nextFocus");
    CFrame* old = s_focus;
    const uint32_t oldId = IdOf(old), nextId = IdOf(next);
    s_focus = nullptr;
    if (old) {
        FrameStateChange(old, 0, FRAME_STATE_MOUSE_FOCUS, 0);
        FrameMsgSend(old, FRAME_MSG_MOUSE_HOVER, 0, nullptr);
    }
    // Why: the old frame's handler may have set a focus itself or destroyed the new one.
    if (!next || (!s_focus && FrameValidate(nextId))) {
        s_focus = next;
        if (next) {
            FrameStateChange(next, FRAME_STATE_MOUSE_FOCUS, 0, 0);
            FrameMsgSend(next, FRAME_MSG_MOUSE_HOVER, 1, nullptr);
        }
    }
    FrameMsgMouseFocus change = {IdOf(s_focus), FrameValidate(oldId) ? oldId : 0};
    FrameMsgBroadcast(FRAME_MSG_MOUSE_FOCUS, (uintptr_t)&change, nullptr);
    FrameCursorSelectFrame(s_focus);
}

void ClearDragTarget() {
    CFrame* target = s_dragTarget;
    s_dragTarget = nullptr;
    FrameStateChange(target, 0, FRAME_STATE_DRAG_HOVER, 0);
    FrameMsgSend(target, FRAME_MSG_DRAG_HOVER, 0, nullptr);
}

void SetDragTarget(CFrame* next) {
    if (!s_dragTarget && !next) return;
    if (s_dragTarget == next) ASSERT_TEXT("currFocus[0] != nextFocus");
    const uint32_t nextId = IdOf(next);
    if (s_dragTarget) ClearDragTarget();
    if (next && (s_dragTarget || !FrameValidate(nextId))) return;
    s_dragTarget = next;
    if (!next) return;
    FrameStateChange(next, FRAME_STATE_DRAG_HOVER, 0, 0);
    FrameMsgSend(next, FRAME_MSG_DRAG_HOVER, 1, nullptr);
}

void SetNonclient(CFrame* next) {
    if (s_nonclientFocus == next) return;
    if (CFrame* old = s_nonclientFocus) FrNonclientEnd(old);
    s_nonclientFocus = next;
    if (next) FrNonclientSetFocus(next);
}

// To the source (FRAME_MSG_DRAG_MOVE, FRAME_MSG_DRAG_END) with the accept word's value, to the target
// (FRAME_MSG_DRAG_QUERY, FRAME_MSG_DROP) with a pointer to it.
void SendDrag(CFrame* frame, unsigned msgId, const MouseRecord& record) {
    const MathVec2 point = FrameMapInputPoint(frame, record.x, record.y);
    FrameMsgDrag msg = {point.x,  point.y, s_dragValue,      s_dragData,
                        s_accept, nullptr, record.modifiers, record.flags & FRAME_MOUSE_DOUBLE_CLICK};
    if (msgId == FRAME_MSG_DRAG_QUERY || msgId == FRAME_MSG_DROP) msg.acceptWord = &s_accept;
    FrameMsgSend(frame, msgId, (uintptr_t)&msg, nullptr);
}

void DragEnd(const MouseRecord& record) {
    // Why: taken first, so that a handler of the end message that begins or cancels a drag finds none.
    CFrame* source = s_dragSource;
    void* copy = s_dragCopy;
    s_dragSource = nullptr;
    s_dragCopy = nullptr;
    if (source) SendDrag(source, FRAME_MSG_DRAG_END, record);
    MemFree(copy);
    // A drag the end message began goes on with its own data, drag frame and target.
    if (s_dragSource) return;
    s_dragData = nullptr;
    FrameCursorDragEnd();
    if (s_dragTarget) ClearDragTarget();
    s_flags |= FLAG_RETEST;
}

// Drops when the drag button's state in record matches the drag's flag bit 0: held for a drop at its next
// press, released for a drop at its release.
bool DropTest(const MouseRecord& record) {
    if (!s_dragSource) ASSERT_TEXT("s_dragSource");
    // Why: the drag button is the caller's number; past 31 it has no bit, and reads as not held.
    const uint32_t held = s_dragButton < 32 ? (record.buttons >> s_dragButton) & 1 : 0;
    if (held != (s_dragFlags & 1)) return false;
    s_accept = 0;
    if (s_dragTarget) SendDrag(s_dragTarget, FRAME_MSG_DRAG_QUERY, record);
    if (s_accept && s_dragTarget) SendDrag(s_dragTarget, FRAME_MSG_DROP, record);
    DragEnd(record);
    return true;
}

// Sends msgId once to every frame that holds a button of record's held buttons, oldest press first.
void SendToHolders(unsigned msgId, const MouseRecord& record, uint32_t hitId) {
    if (!record.buttons) ASSERT_TEXT("evt.buttonState");
    ButtonList pending, aside;
    while (FrameButtonRecord* node = s_buttons.Head()) pending.LinkTail(node);
    while (FrameButtonRecord* node = pending.Head()) {
        if (!(record.buttons & (1u << node->button))) {
            s_buttons.LinkTail(node);
            continue;
        }
        CFrame* frame = node->frame;
        for (FrameButtonRecord* other = pending.Next(node); other;) {
            FrameButtonRecord* next = pending.Next(other);
            if (other->frame == frame) aside.LinkTail(other);
            other = next;
        }
        s_buttons.LinkTail(node);
        // Records of frames a handler destroys leave these lists with their frames.
        SendMouse(frame, msgId, record, IdOf(frame) == hitId && hitId);
    }
    while (FrameButtonRecord* node = aside.Head()) s_buttons.LinkTail(node);
}

// FRAME_MSG_MOUSE_UP for every record of button, oldest first, with over for the hit frame.
void ReleaseHolders(uint32_t button, const MouseRecord& record, uint32_t hitId) {
    ButtonList mine;
    for (FrameButtonRecord* node = s_buttons.Head(); node;) {
        FrameButtonRecord* next = s_buttons.Next(node);
        if (node->button == button) mine.LinkTail(node);
        node = next;
    }
    while (FrameButtonRecord* node = mine.Head()) {
        CFrame* frame = node->frame;
        delete node;
        MouseRecord up = record;
        up.button = button;
        SendMouse(frame, FRAME_MSG_MOUSE_UP, up, hitId && IdOf(frame) == hitId);
    }
}

void Move(float x, float y) {
    s_flags &= ~FLAG_RETEST;
    const MouseRecord record = Record(0, ModeFlag(), x, y);
    s_last = record;
    FrameCursorPointerMoved(x, y);
    uint32_t element;
    if (s_dragSource) {
        CFrame* hit = HitTest(x, y, FRAME_MOUSE_DRAG, &element);
        FrTipSetActive(hit);
        if (hit && !Enabled(hit)) hit = nullptr;
        if (hit != s_dragTarget) SetDragTarget(hit);
        s_accept = 0;
        if (s_dragTarget) SendDrag(s_dragTarget, FRAME_MSG_DRAG_QUERY, record);
        if (s_dragSource) SendDrag(s_dragSource, FRAME_MSG_DRAG_MOVE, record);
        return;
    }
    if ((s_flags & FLAG_IGNORE_MOVES) && s_mode == FRAME_INPUT_MOUSE) return;
    CFrame* hit = HitTest(x, y, FRAME_MOUSE_MOVE, &element);
    FrTipSetActive(hit);
    if (hit && !Enabled(hit)) hit = nullptr;
    const uint32_t hitId = IdOf(hit);
    if (s_held) {
        SendToHolders(FRAME_MSG_MOUSE_MOVE, record, hitId);
    } else {
        SetNonclient(hit);
        CFrame* next = hit && element == 1 && FrameValidate(hitId) ? hit : nullptr;
        if (next != s_focus) SetFocus(next);
        if (s_focus) SendMouse(s_focus, FRAME_MSG_MOUSE_MOVE, record, true);
    }
    if (s_nonclientFocus)
        FrNonclientMove(s_nonclientFocus, record.x, record.y, IdOf(s_nonclientFocus) == hitId ? element : 0);
}

void Press(float x, float y, uint32_t button, bool doubleClick) {
    if (button >= MOUSE_BUTTONS) {
        FrameKeyPress(button + KEY_BUTTON_BASE, 0);
        return;
    }
    // Why: a press of a button that is already down would give its frame a second record, and the second
    // release would then find the frame's bit clear; the input layer drops such presses, replays may not.
    if (s_held & (1u << button)) return;
    s_held |= 1u << button;
    const MouseRecord record =
        Record(button, ModeFlag() | (doubleClick ? (uint32_t)FRAME_MOUSE_DOUBLE_CLICK : 0u), x, y);
    if (s_dragSource && DropTest(record)) return;
    uint32_t element;
    CFrame* hit = HitTest(x, y, ButtonMask(button), &element);
    uint32_t hitId = IdOf(hit);
    // Why: activation and the ephemeral frame's end run handlers that may destroy the hit frame.
    const auto recheck = [&] {
        if (hit && !FrameValidate(hitId)) {
            hit = nullptr;
            hitId = element = 0;
        }
    };
    if (hit) FrameActivate(hitId);
    recheck();
    if (s_ephemeral && hit != s_ephemeral && !(hit && Inside(hit, s_ephemeral)) &&
        hit != FrameParent(s_ephemeral))
        FrameDestroy(IdOf(s_ephemeral));
    recheck();
    if (s_held == (1u << button)) {
        // The first press of a gesture chooses the frame; later buttons go where it went.
        if (hit && !Enabled(hit)) hit = nullptr;
        SetNonclient(hit);
        CFrame* next = hit && element == 1 && FrameValidate(hitId) ? hit : nullptr;
        if (next != s_focus) SetFocus(next);
    }
    if (s_focus) SendMouse(s_focus, FRAME_MSG_MOUSE_DOWN, record, true);
    if (s_nonclientFocus) FrNonclientPress(s_nonclientFocus, record.x, record.y, record.buttons, element);
}

void Release(float x, float y, uint32_t button) {
    if (button >= MOUSE_BUTTONS) {
        FrameKeyReleaseKey(button + KEY_BUTTON_BASE);
        return;
    }
    s_held &= ~(1u << button);
    const MouseRecord record = Record(button, ModeFlag(), x, y);
    if (s_dragSource) DropTest(record);
    uint32_t element;
    CFrame* hit = HitTest(x, y, ButtonMask(button), &element);
    const uint32_t hitId = IdOf(hit);
    if (s_nonclientFocus) FrNonclientRelease(s_nonclientFocus, IdOf(s_nonclientFocus) == hitId ? element : 0);
    ReleaseHolders(button, record, hitId);
}

void CancelButton0(float x, float y) {
    s_held &= ~1u;
    const MouseRecord record = Record(0, ModeFlag(), x, y);
    if (s_dragSource) {
        s_accept = 0;
        DragEnd(s_last);
    }
    if (s_nonclientFocus) FrNonclientRelease(s_nonclientFocus, 0);
    ReleaseHolders(0, record, 0);
}

void Wheel(float amount, uint32_t mask, unsigned msgId) {
    MouseRecord record = Record(0, ModeFlag(), s_last.x, s_last.y);
    record.amount = amount;
    uint32_t element;
    CFrame* hit = HitTest(record.x, record.y, mask, &element);
    if (hit && Enabled(hit)) SendMouse(hit, msgId, record, true);
}

void Relative(float dx, float dy, uint32_t button) {
    // Why: relative motion goes to the frames holding buttons; with none held it has nowhere to go.
    if (!s_held) return;
    const MouseRecord record = Record(button, ModeFlag(), dx, dy);
    SendToHolders(FRAME_MSG_MOUSE_RELATIVE, record, 0);
}

void SetMode(unsigned mode) {
    if (mode == s_mode) return;
    for (uint32_t button = MOUSE_BUTTONS; button > 0; --button) {
        const uint32_t bit = 1u << (button - 1);
        if (!(s_held & bit)) continue;
        s_held &= ~bit;
        const MouseRecord record = Record(button - 1, ModeFlag(), s_last.x, s_last.y);
        if (s_dragSource) DropTest(record);
        uint32_t element;
        CFrame* hit = HitTest(record.x, record.y, ButtonMask(button - 1), &element);
        const uint32_t hitId = IdOf(hit);
        if (s_nonclientFocus)
            FrNonclientRelease(s_nonclientFocus, IdOf(s_nonclientFocus) == hitId ? element : 0);
        ReleaseHolders(button - 1, record, hitId);
    }
    s_mode = mode;
}

// The first step of every mouse event but the leave; true when the press is the gamepad cursor's own.
bool Activity() {
    if (s_mode == FRAME_INPUT_GAMEPAD_CURSOR) {
        if (FrameGamepadMsSinceUse() < GAMEPAD_GRACE_MS) return true;
        FrameGamepadCursorOff();
    }
    s_activity = s_tick;
    if (s_flags & FLAG_CURSOR_HIDDEN) {
        s_flags &= ~FLAG_CURSOR_HIDDEN;
        FrameCursorShowStep(true);
    }
    return false;
}

void ReleaseFrame(CFrame* frame) {
    const uint32_t frameId = frame->msg.m_frameId;
    while (FrameButtonRecord* node = frame->mouse.m_dispatchList.Head()) {
        if (node->frame != frame) ASSERT_TEXT("node->frame == Frame::FromMouse(this)");
        MouseRecord record = s_last;
        record.button = node->button;
        delete node;
        SendMouse(frame, FRAME_MSG_MOUSE_UP, record, false);
        if (!FrameValidate(frameId)) return;
    }
    if (frame == s_dragSource) {
        s_accept = 0;
        DragEnd(s_last);
        if (!FrameValidate(frameId)) return;
    }
    if (frame == s_dragTarget) {
        ClearDragTarget();
        if (!FrameValidate(frameId)) return;
    }
    if (frame == s_focus) {
        SetFocus(nullptr);
        if (!FrameValidate(frameId)) return;
    }
    if (frame == s_nonclientFocus) {
        s_nonclientFocus = nullptr;
        FrNonclientEnd(frame);
    }
}

template <class T> bool ReadData(const EventHdr* hdr, const void* data, T* out) {
    // Why: replayed events come from a file; one too short for its id reaches nobody.
    if (hdr->bytes < sizeof(T)) return false;
    memcpy(out, data, sizeof(T));
    return true;
}

} // namespace

// ---- The part ----

CFrameMouse::CFrameMouse() {
    m_dispatchList.SetLinkOffset(offsetof(FrameButtonRecord, frameLink));
    s_flags |= FLAG_RETEST;
}

void FrameMouseAttach(CFrame* frame) {
    if (!(frame->style & FRAME_STYLE_EPHEMERAL)) return;
    if (s_ephemeral && !Inside(frame, s_ephemeral)) FrameDestroy(IdOf(s_ephemeral));
    s_ephemeral = frame;
}

void FrameMouseOnState(CFrame* frame, uint32_t state, uint32_t changed) {
    const uint32_t before = state ^ changed;
    if (!(before & FRAME_STATE_INVISIBLE) != !(state & FRAME_STATE_INVISIBLE)) s_flags |= FLAG_RETEST;
    if ((changed & FRAME_STATE_DISABLED) && (state & FRAME_STATE_DISABLED) &&
        FrameValidate(frame->msg.m_frameId))
        ReleaseFrame(frame);
}

void FrameMouseRelease(CFrame* frame) {
    if (frame == s_ephemeral) {
        CFrame* outer = FrameParent(frame);
        while (outer && !(outer->style & FRAME_STYLE_EPHEMERAL)) outer = FrameParent(outer);
        s_ephemeral = outer;
    }
    ReleaseFrame(frame);
    if (FrameParent(frame)) return;
    // The root goes last: the layer starts again from its first state (the cursor's count goes with it).
    s_mode = FRAME_INPUT_MOUSE;
    s_held = 0;
    s_flags = FLAG_RETEST;
    s_last = MouseRecord{};
}

void FrameMouseRemove(CFrame* frame) {
    if (frame->mouse.m_dispatchList.Head()) ASSERT_TEXT("!m_dispatchList.Head()");
    if (frame == s_dragSource) ASSERT_TEXT("Frame::FromMouse(this) != s_dragSource");
    if (frame == s_dragTarget) ASSERT_TEXT("Frame::FromMouse(this) != s_dragTarget");
    if (frame == s_ephemeral) ASSERT_TEXT("Frame::FromMouse(this) != s_ephemeral");
    if (frame == s_focus) ASSERT_TEXT("Frame::FromMouse(this) != s_focus");
    if (frame == s_nonclientFocus) ASSERT_TEXT("Frame::FromMouse(this) != s_nonclientFocus");
    if (frame->mouse.m_buttonState) ASSERT_TEXT("!m_buttonState");
    s_flags |= FLAG_RETEST;
}

// ---- Events ----

void FrameMouseOnEvent(const EventHdr* hdr, const void* data) {
    if (hdr->id == EVENT_MOUSE_LEAVE) {
        if (s_mode == FRAME_INPUT_MOUSE && s_focus) SetFocus(nullptr);
        return;
    }
    EventMouseData event;
    if (!ReadData(hdr, data, &event)) return;
    switch (hdr->id) {
    case EVENT_MOUSE_DOWN:
        Activity();
        if (s_mode == FRAME_INPUT_GAMEPAD_CURSOR) return;
        SetMode(FRAME_INPUT_MOUSE);
        s_flags &= ~FLAG_IGNORE_MOVES;
        s_tick = TimeGetMs();
        Press(event.x, event.y, event.button, event.doubleClick != 0);
        return;
    case EVENT_MOUSE_MOVE:
        Activity();
        Move(event.x, event.y);
        return;
    case EVENT_MOUSE_MOVE_RELATIVE:
        Activity();
        // Why: relative motion comes only while a button is held; a recorded one without is dropped.
        if (!event.buttons) return;
        Relative(event.x, event.y, event.button);
        return;
    case EVENT_MOUSE_UP:
        Activity();
        s_accept = 0;
        if (s_mode == FRAME_INPUT_MOUSE) Release(event.x, event.y, event.button);
        return;
    case EVENT_MOUSE_WHEEL:
        Activity();
        Wheel(event.wheel, FRAME_MOUSE_WHEEL, FRAME_MSG_MOUSE_WHEEL);
        return;
    default:
        return;
    }
}

void FrameMouseUpkeep() {
    if (s_flags & FLAG_RETEST) Move(s_last.x, s_last.y);
    s_tick = TimeGetMs();
}

void FrameMouseRetest() {
    s_flags |= FLAG_RETEST;
}

unsigned FrameMouseEscape(uint32_t key) {
    if (key != KEY_ESCAPE) return 0;
    if (s_dragSource) {
        s_accept = 0;
        DragEnd(s_last);
        return 1;
    }
    if (s_ephemeral) {
        FrameDestroy(IdOf(s_ephemeral));
        return 1;
    }
    return 0;
}

// ---- Other input sources ----

void FrameMouseTouchPress(float x, float y, bool doubleClick) {
    SetMode(FRAME_INPUT_TOUCH);
    s_flags |= FLAG_IGNORE_MOVES;
    FrameMouseHideCursor();
    Move(x, y);
    Press(x, y, 0, doubleClick);
}

void FrameMouseTouchMove(float x, float y) {
    if (s_mode == FRAME_INPUT_TOUCH) Move(x, y);
}

void FrameMouseTouchRelative(float dx, float dy) {
    if (s_mode == FRAME_INPUT_TOUCH) Relative(dx, dy, 0);
}

void FrameMouseTouchRelease(float x, float y) {
    if (s_mode == FRAME_INPUT_TOUCH) Release(x, y, 0);
}

void FrameMouseTouchCancel(float x, float y) {
    if (s_mode == FRAME_INPUT_TOUCH) CancelButton0(x, y);
}

void FrameMouseGamepadPress(float x, float y, bool doubleClick) {
    if (s_mode != FRAME_INPUT_GAMEPAD_CURSOR) {
        SetMode(FRAME_INPUT_GAMEPAD_CURSOR);
        Move(x, y);
    }
    Press(x, y, 0, doubleClick);
}

void FrameMouseGamepadMove(float x, float y) {
    SetMode(FRAME_INPUT_GAMEPAD_CURSOR);
    Move(x, y);
}

void FrameMouseGamepadRelease(float x, float y) {
    if (s_mode == FRAME_INPUT_GAMEPAD_CURSOR) Release(x, y, 0);
}

void FrameMouseGamepadScroll(float amountX, float amountY) {
    if (s_mode != FRAME_INPUT_GAMEPAD_CURSOR) return;
    Wheel(amountY, FRAME_MOUSE_WHEEL, FRAME_MSG_MOUSE_WHEEL);
    Wheel(amountX, FRAME_MOUSE_HWHEEL, FRAME_MSG_MOUSE_HWHEEL);
}

void FrameMouseSetInputMode(unsigned gamepadCursor) {
    SetMode(gamepadCursor ? FRAME_INPUT_GAMEPAD_CURSOR : FRAME_INPUT_MOUSE);
}

void FrameMouseSuppressMoves(unsigned resume) {
    if (!resume) {
        s_flags |= FLAG_IGNORE_MOVES;
        return;
    }
    s_flags &= ~FLAG_IGNORE_MOVES;
    s_tick = TimeGetMs();
}

void FrameMouseHideCursor() {
    if (s_flags & FLAG_CURSOR_HIDDEN) return;
    s_flags |= FLAG_CURSOR_HIDDEN;
    FrameCursorShowStep(false);
}

unsigned FrameMouseGetInputMode() {
    return s_mode;
}

uint32_t FrameMouseIdleMs() {
    return s_tick - s_activity;
}

CFrame* FrameMouseGetDragTarget() {
    return s_dragTarget;
}

bool FrameMouseIsDragging() {
    return s_dragSource != nullptr;
}

// ---- Entry points ----

void FrameDragBegin(uint32_t sourceFrameId, uint32_t button, uint32_t flags, uint32_t value, const void* data,
                    unsigned dataBytes) {
    CFrame* source = FrameArg(sourceFrameId, "sourceFrameId");
    if (s_dragSource) {
        s_accept = 0;
        DragEnd(s_last);
        // Why: the old source's end message may have destroyed the new one.
        if (!FrameValidate(sourceFrameId)) return;
    }
    s_dragButton = button;
    s_dragFlags = flags;
    s_dragSource = source;
    s_dragValue = value;
    s_accept = -1;
    if (dataBytes) {
        if (!data) ASSERT_TEXT("data");
        s_dragCopy = MemDup(data, dataBytes, 0, __FILE__, __LINE__);
        s_dragData = s_dragCopy;
    } else {
        s_dragData = data;
    }
    if (source != s_focus) SetFocus(source);
    Move(s_last.x, s_last.y);
}

void FrameDragCancel() {
    s_accept = 0;
    DragEnd(s_last);
}

void FrameSetMouseMask(uint32_t frameId, uint32_t set, uint32_t clear) {
    CFrame* frame = FrameArg(frameId);
    frame->mouse.m_mask = set | (frame->mouse.m_mask & ~clear);
}

uint32_t FrameGetMouseFocus() {
    return IdOf(s_focus);
}

unsigned FrameIsMouseButtonDown(unsigned button) {
    return EvtOsIsButtonDown(button);
}

int32_t FrameCaptureMouse(uint32_t button) {
    if (s_mode == FRAME_INPUT_GAMEPAD_CURSOR) return 1;
    if (s_mode == FRAME_INPUT_TOUCH) return FrameTouchCaptureMouse(button);
    EventCaptureMouse(button);
    return 0;
}
