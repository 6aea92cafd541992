// FrameGamepad.cpp: the gamepad layer's button side: actions offered to frames, the binding tables with
// their modifier levels, taps and holds, axis offers, the gamepad list and its modal stack, the gamepad focus
// with its binding overrides, and which input device is in use.
#include "Engine/Frame/FrameGamepadLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"

#include <climits>
#include <cstring>

namespace {

// Button -> action: 1 activate, 2 back, 3 left, 4 right, 5 up, 6 down.
constexpr uint32_t ACTION_MAPPING[GAMEPAD_BUTTON_COUNT] = {0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 6, 3, 5, 4, 0, 0, 0, 0};
static_assert(sizeof(ACTION_MAPPING) / sizeof(ACTION_MAPPING[0]) == GAMEPAD_BUTTON_COUNT);
constexpr uint32_t ACTION_BACK = 2;
// The four directions are consecutive, so TakeAction gets the navigation direction by subtracting
// ACTION_LEFT: left 0, right 1, up 2, down 3.
constexpr uint32_t ACTION_LEFT = 3, ACTION_DOWN = 6;
constexpr uint32_t BUTTON_A = 1;
constexpr uint32_t BACK_ESCAPE_KEY = 9;
// A button released within this many milliseconds is a tap; held this long it is a hold.
constexpr uint32_t TAP_MS = 250;
// The mouse must have rested this long before the gamepad takes the pointer over.
constexpr uint32_t MOUSE_IDLE_MS = 2000;
// The keyboard takes over again when the gamepad has rested this long.
constexpr uint32_t KEYBOARD_TAKEOVER_MS = 2000;
// A pressed key whose press an action took: its release is swallowed.
constexpr uint32_t KEY_TAKEN = 0xFFFFFFFF;

// A pressed button whose binding has a tap or hold key. It waits here with no key sent until
// ButtonUp makes it a tap or FrameGamepadTick makes it a hold.
struct PendingTap {
    uint32_t button, holdKey, tapKey, elapsed;
};

typedef LIST_DECLARE(CFrameGamepad, m_link) GamepadList;

// While this is off, the binding, flag, link and input device setters return without doing
// anything.
bool s_support = false;
// Switching off drops button and axis events; connects and disconnects are still broadcast.
bool s_gamepadSwitchedOn = true;
bool s_inUse = false;
int32_t s_index = -1;

// The bindings as they were set. The effective table below is the one that is read, and it differs
// from this one only in row 0, through the focus's overrides.
FrameGamepadBinding s_base[OS_GAMEPAD_MODIFIER_COUNT][GAMEPAD_BUTTON_COUNT];
FrameGamepadBinding s_effective[OS_GAMEPAD_MODIFIER_COUNT][GAMEPAD_BUTTON_COUNT];
uint32_t s_axes[OS_GAMEPAD_MODIFIER_COUNT][GAMEPAD_AXIS_COUNT];
// Whether the last focus set brought overrides, so that the bindings message goes out just when
// this changes.
bool s_overridesApplied = false;
uint32_t s_modifierKeys[OS_GAMEPAD_MODIFIER_COUNT];
// When nonzero, modifier keys work as toggles: a press switches the modifier and the release is
// ignored.
uint32_t s_latch = 0;
TArray<uint32_t> s_modifiers; // the held-modifier stack; modifier 0 at its bottom
// The key each button holds down, 0 for none, or KEY_TAKEN. The release uses this record and not
// the tables, since the bindings or the modifier may have changed since the press.
uint32_t s_pressed[GAMEPAD_BUTTON_COUNT];
TArray<PendingTap> s_taps;

GamepadList s_list;
TArray<CFrame*> s_modalStack;
TArray<CFrame*> s_savedFocus; // parallel to s_modalStack
CFrame* s_gamepadFocus = nullptr;

uint32_t s_gamepadTick = 0;
uint32_t s_lastUse = 0;
bool s_used = false;

// Shutdown empties the stack, so the bottom 0 is put back on demand. Go through here before
// indexing the stack.
uint32_t TopModifier() {
    if (!s_modifiers.Count()) s_modifiers.Add(0);
    return *s_modifiers.Top();
}

void BroadcastModifier(uint32_t modifier, uint32_t pressed) {
    FrameMsgGamepadModifier record = {modifier, pressed};
    FrameMsgBroadcast(FRAME_MSG_GAMEPAD_MODIFIER, (uintptr_t)&record, nullptr);
}

void ResetModifiers() {
    const uint32_t top = TopModifier();
    // The call above made sure of a bottom entry. The stack is reset before the broadcast, so
    // handlers already find modifier 0 in force.
    s_modifiers.Trim(1);
    s_modifiers[0] = 0;
    if (top) BroadcastModifier(top, 0);
}

void RemoveAt(TArray<uint32_t>* array, unsigned index) {
    for (unsigned i = index + 1; i < array->Count(); ++i) (*array)[i - 1] = (*array)[i];
    array->Trim(array->Count() - 1);
}

// Listeners see one modifier pressed at a time: the old top is reported released before the new
// one is reported pressed. A modifier already lower in the stack moves up, so pushing 1 on 0, 1, 2
// leaves 0, 2, 1. Pushing the current top again sends nothing.
void PushModifier(uint32_t modifier) {
    if (modifier == FRAME_GAMEPAD_MODIFIER_NONE) ASSERT_TEXT("modifierIndex != FRAME_GAMEPAD_MODIFIER_NONE");
    if (TopModifier() == modifier) return;
    for (unsigned i = 1; i < s_modifiers.Count(); ++i)
        if (s_modifiers[i] == modifier) {
            RemoveAt(&s_modifiers, i);
            break;
        }
    if (const uint32_t top = TopModifier()) BroadcastModifier(top, 0);
    s_modifiers.Add(modifier);
    BroadcastModifier(modifier, 1);
}

void PopModifier(uint32_t modifier) {
    // Starts above the bottom entry, which must stay.
    for (unsigned i = 1; i < s_modifiers.Count(); ++i) {
        if (s_modifiers[i] != modifier) continue;
        const bool wasTop = i + 1 == s_modifiers.Count();
        RemoveAt(&s_modifiers, i);
        // A covered modifier was reported released when another went on top of it, so its removal
        // is silent.
        if (!wasTop) return;
        BroadcastModifier(modifier, 0);
        // The modifier uncovered by the removal takes effect again: popping 2 from 0, 1, 2 reports
        // 2 released and then 1 pressed.
        if (const uint32_t top = TopModifier()) BroadcastModifier(top, 1);
        return;
    }
}

// Modifier 0 of the effective table: the base with the gamepad focus's overrides.
void ApplyOverrides() {
    // Starting from the whole base row wipes the overrides of the previous focus.
    memcpy(s_effective[0], s_base[0], sizeof(s_base[0]));
    if (!s_gamepadFocus) return;
    const CFrameGamepad& part = s_gamepadFocus->gamepad;
    for (unsigned i = 0; i < part.m_overrideCount; ++i) {
        const FrameGamepadOverride& entry = part.m_overrides[i];
        if (entry.button >= GAMEPAD_BUTTON_COUNT) ASSERT_TEXT("button < GAMEPAD_BUTTON_COUNT");
        // An override replaces the whole binding, tap and hold keys included, so the button sends
        // its key as soon as it goes down.
        s_effective[0][entry.button] = {entry.key, 0, 0};
    }
}

void PressKey(uint32_t key) {
    if (key) FrameKeyPress(key, 0);
}
void ReleaseKey(uint32_t key) {
    if (key) FrameKeyReleaseKey(key);
}

// A frame counts as part of its own subtree; a null frame belongs to none.
bool InSubtree(CFrame* frame, CFrame* ancestor) {
    for (; frame; frame = FrameParent(frame))
        if (frame == ancestor) return true;
    return false;
}

// The frames the gamepad list walk gives for mask, in its order: the highest depth layer first, within a
// layer from the end of the list toward its front. Ids, since the offers' handlers may destroy frames.
void ListWalk(uint32_t mask, TArray<uint32_t>* ids) {
    CFrame* modal = FrameGamepadTopModal();
    TArray<CFrame*> eligible;
    for (CFrameGamepad* part = s_list.Head(); part; part = s_list.Next(part)) {
        CFrame* frame = FrameOf(part);
        if ((part->m_flags & mask) != mask) continue;
        // While a modal frame is open, only it and its descendants are offered anything.
        if (modal && !InSubtree(frame, modal)) continue;
        eligible.Add(frame);
    }
    // Each pass takes the highest layer below the previous one. Frames A, B, C, D linked in that
    // order on layers 0, 5, 0, 5 come out as D, B, C, A.
    int32_t below = INT_MAX;
    bool first = true;
    for (;;) {
        int32_t maxLayer = INT_MIN;
        bool any = false;
        for (unsigned i = 0; i < eligible.Count(); ++i) {
            const int32_t layer = FrameGetDepthLayer(eligible[i]);
            // The first pass has no upper bound, so a frame on layer INT_MAX is not skipped.
            if ((first || layer < below) && (!any || layer > maxLayer)) {
                maxLayer = layer;
                any = true;
            }
        }
        if (!any) return;
        for (unsigned i = eligible.Count(); i > 0; --i)
            if (FrameGetDepthLayer(eligible[i - 1]) == maxLayer) ids->Add(eligible[i - 1]->msg.m_frameId);
        if (maxLayer == INT_MIN) return;
        below = maxLayer;
        first = false;
    }
}

// Offers msgId along the list walk for mask until a frame sets the result word.
bool Offer(uint32_t mask, unsigned msgId, uintptr_t msg) {
    TArray<uint32_t> ids;
    ListWalk(mask, &ids);
    for (unsigned i = 0; i < ids.Count(); ++i) {
        // A handler earlier in the walk may have destroyed this frame or cleared its flags, so
        // both are checked again just before sending.
        if (!FrameValidate(ids[i])) continue;
        CFrame* frame = FrameFromId(ids[i]);
        if ((frame->gamepad.m_flags & mask) != mask) continue;
        uint32_t taken = 0;
        FrameMsgSend(frame, msgId, msg, &taken);
        if (taken) return true;
    }
    return false;
}

// Lists a parent before its children, by id, so that the caller can check each frame again after
// the handlers before it have run.
void CollectSubtree(CFrame* frame, TArray<uint32_t>* ids) {
    ids->Add(frame->msg.m_frameId);
    const TList<CRelation>& children = frame->relation.m_childList;
    for (CRelation* child = children.Head(); child; child = children.Next(child))
        if (!child->IsMarker()) CollectSubtree(FrameOf(child), ids);
}

bool SendButton(CFrame* frame, const FrameMsgGamepadButton& record) {
    if (!(frame->gamepad.m_flags & FRAME_GAMEPAD_BUTTONS)) return false;
    uint32_t taken = 0;
    FrameMsgSend(frame, FRAME_MSG_GAMEPAD_BUTTON, (uintptr_t)&record, &taken);
    return taken != 0;
}

// The action's offers, in order; true when one took it.
bool TakeAction(uint32_t gamepad, uint32_t action) {
    // Back goes to the mouse's escape handling first, and if that takes it, no frame hears of the
    // press.
    if (action == ACTION_BACK && FrameMouseEscape(BACK_ESCAPE_KEY)) return true;
    const FrameMsgGamepadButton record = {gamepad, action, 0};
    // The keyboard focus is asked first, then the gamepad focus and its descendants. Cursor
    // navigation gets a direction when none of them took it.
    if (CFrame* focus = FrameKeyGetFocus())
        if (SendButton(focus, record)) return true;
    if (s_gamepadFocus) {
        TArray<uint32_t> ids;
        CollectSubtree(s_gamepadFocus, &ids);
        for (unsigned i = 0; i < ids.Count(); ++i)
            if (FrameValidate(ids[i]) && SendButton(FrameFromId(ids[i]), record)) return true;
    }
    if (FrameGamepadCursorMode() && FrameGamepadCursorUsers() > 0 && action >= ACTION_LEFT &&
        action <= ACTION_DOWN) {
        // Taken whatever navigation finds.
        FrameGamepadNavigate(action - ACTION_LEFT);
        return true;
    }
    return false;
}

// Runs for each button and axis event that gets through, so releases and stick moves also count as
// use.
void GamepadActivity(uint32_t gamepad) {
    FrameSetInputDevice(1, (int32_t)gamepad);
    // Why: the tick is refreshed per rendered frame; input before the first one would date from 0.
    s_gamepadTick = TimeGetMs();
    s_lastUse = s_gamepadTick;
    s_used = true;
    // A mouse moved within the last two seconds keeps its cursor, so a bumped stick does not take
    // the pointer away.
    if (FrameMouseIdleMs() > MOUSE_IDLE_MS) {
        FrameMouseHideCursor();
        FrameGamepadCursorRequest();
    }
}

// The press goes down a chain: cursor click, action, offer to the linked frames, then the bound
// key. The cursor and a taken action end it; the offer does not, so the key is still sent after a
// frame took the offer.
void ButtonDown(uint32_t gamepad, uint32_t button) {
    GamepadActivity(gamepad);
    if (FrameGamepadCursorMode() && button == BUTTON_A) {
        FrameGamepadCursorPressA();
        return;
    }
    const uint32_t action = ACTION_MAPPING[button];
    // Actions apply only with no modifier held; under a modifier the same button goes on to its
    // binding.
    if (action && TopModifier() == FRAME_GAMEPAD_MODIFIER_NONE && TakeAction(gamepad, action)) {
        s_pressed[button] = KEY_TAKEN;
        return;
    }
    const FrameMsgGamepadPress record = {gamepad, button};
    Offer(FRAME_GAMEPAD_DOWN_UP, FRAME_MSG_GAMEPAD_DOWN, (uintptr_t)&record);

    // Row 0 is read whatever modifier is on top, so a modifier button keeps its meaning while
    // another one is held. Its key goes out at once, without waiting for a tap or hold.
    const uint32_t key0 = s_effective[0][button].key;
    if (key0 && (key0 == s_modifierKeys[1] || key0 == s_modifierKeys[2])) {
        s_pressed[button] = key0;
        PressKey(key0);
        return;
    }
    const FrameGamepadBinding& entry = s_effective[TopModifier()][button];
    if (entry.tapKey || entry.holdKey) {
        // Nothing is written to s_pressed yet, as it is not known which key the button will send.
        s_taps.Add({button, entry.holdKey, entry.tapKey, 0});
        return;
    }
    // Recorded before the key is sent, so the record stands even if a handler changes the
    // bindings.
    s_pressed[button] = entry.key;
    PressKey(entry.key);
}

void ButtonUp(uint32_t gamepad, uint32_t button) {
    GamepadActivity(gamepad);
    if (FrameGamepadCursorMode() && button == BUTTON_A && FrameGamepadCursorReleaseA()) return;
    if (s_pressed[button] == KEY_TAKEN) {
        s_pressed[button] = 0;
        return;
    }
    const FrameMsgGamepadPress record = {gamepad, button};
    Offer(FRAME_GAMEPAD_DOWN_UP, FRAME_MSG_GAMEPAD_UP, (uintptr_t)&record);
    for (unsigned i = 0; i < s_taps.Count(); ++i) {
        if (s_taps[i].button != button) continue;
        // The entry is copied and removed before its keys go out, so their handlers find the
        // button no longer pending.
        const PendingTap tap = s_taps[i];
        for (unsigned j = i + 1; j < s_taps.Count(); ++j) s_taps[j - 1] = s_taps[j];
        s_taps.Trim(s_taps.Count() - 1);
        // A tap sends its press and release together. With ticks of 16 ms, a release after 15 of
        // them (240 ms) is still a tap; the 16th brings it to 256 and makes it a hold.
        if (tap.elapsed <= TAP_MS && tap.tapKey) {
            PressKey(tap.tapKey);
            ReleaseKey(tap.tapKey);
            return;
        }
        break;
    }
    // For a button that became a hold this is the hold key, left by FrameGamepadTick; for one
    // still pending without a tap key it is 0 and nothing is sent.
    const uint32_t key = s_pressed[button];
    s_pressed[button] = 0;
    ReleaseKey(key);
}

void Axis(const EventGamepadAxisData& data) {
    GamepadActivity(data.pad);
    // In cursor mode the first two axes drive the cursor and are not offered to frames; the others
    // go on to their bindings.
    if (FrameGamepadCursorMode() && data.axis <= 1) {
        FrameGamepadCursorStick(data.axis, data.x, data.y);
        return;
    }
    const uint32_t binding = s_axes[TopModifier()][data.axis];
    if (!binding) return;
    const FrameMsgGamepadAxis record = {data.pad, binding, data.x, data.y};
    Offer(FRAME_GAMEPAD_AXES, FRAME_MSG_GAMEPAD_AXIS, (uintptr_t)&record);
}

template <class T> bool ReadGamepadEvent(const EventHdr* hdr, const void* data, T* out) {
    // A record longer than T is accepted and its first bytes are used; the output is left
    // unwritten when this fails.
    if (hdr->bytes < sizeof(T)) {
        // Why: replayed events come from a file; one too short for its id reaches nobody.
        LogMsg(LOG_ERROR, "FrameGamepadOnEvent: event %u of %u bytes is too short, dropped", hdr->id,
               hdr->bytes);
        return false;
    }
    memcpy(out, data, sizeof(T));
    return true;
}

} // namespace

// ---- Events ----

void FrameGamepadOnEvent(const EventHdr* hdr, const void* data) {
    switch (hdr->id) {
    case EVENT_GAMEPAD_CONNECT:
    case EVENT_GAMEPAD_DISCONNECT: {
        uint32_t pad;
        if (!ReadGamepadEvent(hdr, data, &pad)) return;
        const bool connect = hdr->id == EVENT_GAMEPAD_CONNECT;
        FrameMsgBroadcast(connect ? FRAME_MSG_GAMEPAD_CONNECTED : FRAME_MSG_GAMEPAD_DISCONNECTED, pad,
                          nullptr);
        // Losing the pad in use hands input back to the mouse and keyboard; losing another pad
        // changes nothing here.
        if (!connect && s_inUse && s_index == (int32_t)pad) FrameSetInputDevice(0, 0);
        return;
    }
    case EVENT_GAMEPAD_AXIS: {
        EventGamepadAxisData axis;
        // The switch is tested first, so events dropped while the gamepad is off are not logged as
        // malformed.
        if (!s_gamepadSwitchedOn || !ReadGamepadEvent(hdr, data, &axis)) return;
        // Why: a recorded axis beyond the table would read past it.
        if (axis.axis >= GAMEPAD_AXIS_COUNT) {
            LogMsg(LOG_ERROR, "FrameGamepadOnEvent: axis %u out of range, dropped", axis.axis);
            return;
        }
        Axis(axis);
        return;
    }
    case EVENT_GAMEPAD_BUTTON_DOWN:
    case EVENT_GAMEPAD_BUTTON_UP: {
        uint32_t pair[2];
        if (!s_gamepadSwitchedOn || !ReadGamepadEvent(hdr, data, &pair)) return;
        // Why: the live source gives bits below 21, a replayed file may give anything.
        if (pair[1] >= GAMEPAD_BUTTON_COUNT) {
            LogMsg(LOG_ERROR, "FrameGamepadOnEvent: button %u out of range, dropped", pair[1]);
            return;
        }
        if (hdr->id == EVENT_GAMEPAD_BUTTON_DOWN)
            ButtonDown(pair[0], pair[1]);
        else
            ButtonUp(pair[0], pair[1]);
        return;
    }
    default:
        return;
    }
}

// ---- The part ----

void FrameGamepadAttach(CFrame* frame) {
    if (!(frame->style & FRAME_STYLE_MODAL)) return;
    s_modalStack.Add(frame);
    // The old focus is saved before it is cleared, at the same index as its modal, for
    // FrameGamepadRelease to restore.
    s_savedFocus.Add(s_gamepadFocus);
    FrameGamepadSetFocus(nullptr);
}

void FrameGamepadOnState(CFrame* frame, uint32_t state, uint32_t changed) {
    FrameGamepadCursorOnState(frame, state, changed);
}

void FrameGamepadRelease(CFrame* frame) {
    if (frame->style & FRAME_STYLE_MODAL) {
        if (!s_modalStack.Count()) ASSERT_TEXT("s_modalStack.Count()");
        unsigned index = (unsigned)-1;
        // Modal frames may close out of order, so the frame is searched for from the top down and
        // not assumed to be the last.
        for (unsigned i = s_modalStack.Count(); i > 0; --i)
            if (s_modalStack[i - 1] == frame) {
                index = i - 1;
                break;
            }
        if (index == (unsigned)-1) ASSERT_TEXT("index != (unsigned)-1");
        CFrame* saved = s_savedFocus[index];
        // Both arrays close the gap together, which keeps each saved focus next to its modal.
        for (unsigned i = index + 1; i < s_modalStack.Count(); ++i) {
            s_modalStack[i - 1] = s_modalStack[i];
            s_savedFocus[i - 1] = s_savedFocus[i];
        }
        s_modalStack.Trim(s_modalStack.Count() - 1);
        s_savedFocus.Trim(s_savedFocus.Count() - 1);
        // Why: the saved focus may be this frame's descendant, already gone.
        FrameGamepadSetFocus(saved && saved != frame && !InSubtree(saved, frame) ? saved : nullptr);
    } else if (frame == s_gamepadFocus) {
        FrameGamepadSetFocus(nullptr);
    }
    // The frame may also be the saved focus of modals still open; clearing it there keeps a later
    // release from bringing back a dead frame.
    for (unsigned i = 0; i < s_savedFocus.Count(); ++i)
        if (s_savedFocus[i] == frame) s_savedFocus[i] = nullptr;
    FrameGamepadCursorRelease(frame);
}

void FrameGamepadRemove(CFrame* frame) {
    // FrameGamepadRelease has to run first: it gives up the focus and the cursor that these checks
    // ask about.
    if (frame == s_gamepadFocus) ASSERT_TEXT("frame != s_gamepadFocus");
    if (frame->gamepad.m_cursorUser) ASSERT_TEXT("!m_cursorUser");
    frame->gamepad.m_link.Unlink();
}

void FrameGamepadTick(uint32_t ms) {
    s_gamepadTick = TimeGetMs();
    for (unsigned i = 0; i < s_taps.Count();) {
        PendingTap& tap = s_taps[i];
        // The sum saturates: a wrapped count would turn a long hold back into a fresh press.
        tap.elapsed = tap.elapsed + ms < tap.elapsed ? 0xFFFFFFFF : tap.elapsed + ms;
        if (tap.elapsed < TAP_MS) {
            ++i;
            continue;
        }
        // The entry is copied because tap is a reference into the array and the shift below
        // overwrites it. The index stays put, as the next entry moves into this place.
        const PendingTap held = tap;
        for (unsigned j = i + 1; j < s_taps.Count(); ++j) s_taps[j - 1] = s_taps[j];
        s_taps.Trim(s_taps.Count() - 1);
        // From here the button holds its hold key like an ordinary binding, and ButtonUp releases
        // it.
        s_pressed[held.button] = held.holdKey;
        PressKey(held.holdKey);
    }
    FrameGamepadCursorStep(ms);
}

// Drops the running state but keeps the settings: support, the switch, the base bindings, the
// modifier keys and the toggle mode. Keys still recorded as pressed are forgotten without a
// release being sent.
void FrameGamepadShutdown() {
    FrameGamepadCursorShutdown();
    s_taps.Clear();
    memset(s_pressed, 0, sizeof(s_pressed));
    s_modifiers.Clear();
    s_modalStack.Clear();
    s_savedFocus.Clear();
    s_gamepadFocus = nullptr;
    s_overridesApplied = false;
    memcpy(s_effective, s_base, sizeof(s_base));
    s_inUse = false;
    s_index = -1;
    s_used = false;
}

// Returns true for a modifier key, which is then used up here, and false for other keys.
bool FrameGamepadKeyHook(uint32_t key, bool down) {
    if (key && (key == s_modifierKeys[1] || key == s_modifierKeys[2])) {
        const uint32_t modifier = key == s_modifierKeys[1] ? 1 : 2;
        if (down) {
            if (s_latch) {
                // In toggle mode a second press of the same modifier switches it off, while a
                // press of the other one replaces it: 1 then 1 leaves none, 1 then 2 leaves only
                // 2.
                const bool wasTop = TopModifier() == modifier;
                ResetModifiers();
                if (wasTop) return true;
            }
            PushModifier(modifier);
        } else if (!s_latch) {
            PopModifier(modifier);
        }
        return true;
    }
    // Passes too when the gamepad was never used, since the time since use is then the largest
    // value.
    if (FrameGamepadMsSinceUse() >= KEYBOARD_TAKEOVER_MS) FrameSetInputDevice(0, 0);
    return false;
}

uint32_t FrameGamepadMsSinceUse() {
    // The time advances once per tick, not continuously; unsigned subtraction keeps the difference
    // right when the millisecond counter wraps.
    return s_used ? s_gamepadTick - s_lastUse : 0xFFFFFFFF;
}

// ---- What the cursor side asks ----

bool FrameGamepadSupported() {
    return s_support;
}

bool FrameGamepadSwitchedOn() {
    return s_gamepadSwitchedOn;
}

CFrame* FrameGamepadGetFocus() {
    return s_gamepadFocus;
}

void FrameGamepadSetFocus(CFrame* frame) {
    s_gamepadFocus = frame;
    // The table is rebuilt on each call, also when no message follows; the message only tells that
    // overrides came or went.
    ApplyOverrides();
    const bool applied = frame && frame->gamepad.m_overrideCount;
    if (applied == s_overridesApplied) return;
    s_overridesApplied = applied;
    FrameMsgBroadcast(FRAME_MSG_GAMEPAD_BINDINGS, 0, nullptr);
}

CFrame* FrameGamepadTopModal() {
    return s_modalStack.Count() ? *s_modalStack.Top() : nullptr;
}

// ---- Entry points ----

void FrameEnableGamepadSupport() {
    s_support = true;
}

void FrameGamepadSetActive(uint32_t enabled) {
    const bool on = enabled != 0;
    if (on == s_gamepadSwitchedOn) return;
    s_gamepadSwitchedOn = on;
    if (on) return;
    // Why: the releases of the buttons held now will be dropped; the keys they pressed would stay down.
    s_taps.Clear();
    for (uint32_t& key : s_pressed) {
        // The record is cleared before the release is sent, and a press taken by an action has no
        // key to release.
        const uint32_t pressed = key;
        key = 0;
        if (pressed != KEY_TAKEN) ReleaseKey(pressed);
    }
    FrameSetInputDevice(0, 0);
}

// Repeating the current device and pad does nothing. A change of pad alone is broadcast, but tips
// and the cursor side are told only when use of the gamepad starts or ends.
void FrameSetInputDevice(unsigned inUse, int32_t gamepad) {
    if (!s_support) return;
    const bool flag = inUse != 0;
    const int32_t index = flag ? gamepad : -1;
    if (flag != s_inUse) {
        s_inUse = flag;
        if (flag) FrTipSetActive(nullptr);
        FrameGamepadCursorInputDevice(flag);
    } else if (index == s_index) {
        return;
    }
    s_index = index;
    FrameMsgInputDevice record = {index, flag ? 1u : 0u};
    FrameMsgBroadcast(FRAME_MSG_INPUT_DEVICE, (uintptr_t)&record, nullptr);
}

int32_t FrameGetGamepadIndex() {
    return s_inUse ? s_index : -1;
}

unsigned FrameIsGamepadActive() {
    return s_inUse ? 1 : 0;
}

void FrameSetGamepadFlags(uint32_t frameId, uint32_t set, uint32_t clear) {
    if (!s_support) return;
    CFrameGamepad& part = FrameArg(frameId)->gamepad;
    // Clearing comes last, so a bit given in both masks ends up off.
    part.m_flags = (part.m_flags | set) & ~clear;
}

void FrameGamepadInit(uint32_t frameId, unsigned count, const FrameGamepadOverride* array) {
    if (!s_support) return;
    CFrame* frame = FrameArg(frameId);
    if (count && !array) ASSERT_TEXT("array");
    frame->gamepad.m_overrideCount = count;
    // The array is kept by pointer and read whenever the overrides are applied, so it must outlive
    // its use by the frame. Setting it does not rebuild the table; the next focus change or new
    // row 0 does.
    frame->gamepad.m_overrides = count ? array : nullptr;
}

void FrameGamepadSetValue(uint32_t frameId, float value) {
    if (!s_support) return;
    FrameArg(frameId)->gamepad.m_value = value;
}

void FrameGamepadLink(uint32_t frameId) {
    if (!s_support) return;
    CFrameGamepad* part = &FrameArg(frameId)->gamepad;
    // Linking again moves the frame to the tail, where the walk starts, so the latest linked is
    // asked first within its layer.
    part->m_link.Unlink();
    s_list.LinkTail(part);
}

void FrameSetGamepadBindings(unsigned modifier, unsigned buttonsCount, const FrameGamepadBinding* buttons,
                             unsigned axisCount, const uint32_t* axes) {
    if (!s_support) return;
    if (modifier >= OS_GAMEPAD_MODIFIER_COUNT)
        ASSERT_TEXT("modifierIndex >= 0 && modifierIndex < OS_GAMEPAD_MODIFIER_COUNT");
    if (buttonsCount != GAMEPAD_BUTTON_COUNT) ASSERT_TEXT("buttonsCount == GAMEPAD_BUTTON_COUNT");
    if (axisCount != GAMEPAD_AXIS_COUNT) ASSERT_TEXT("axisCount == GAMEPAD_AXIS_COUNT");
    if (!buttons) ASSERT_TEXT("buttons");
    if (!axes) ASSERT_TEXT("axes");
    memcpy(s_base[modifier], buttons, sizeof(s_base[modifier]));
    memcpy(s_effective[modifier], buttons, sizeof(s_effective[modifier]));
    memcpy(s_axes[modifier], axes, sizeof(s_axes[modifier]));
    // Why: copying the base over modifier 0 would drop the gamepad focus's overrides while they still apply.
    if (modifier == 0) ApplyOverrides();
}

void FrameSetGamepadModifierKeys(unsigned modifierKeyCount, const uint32_t* keys) {
    if (modifierKeyCount != OS_GAMEPAD_MODIFIER_COUNT)
        ASSERT_TEXT("modifierKeyCount == OS_GAMEPAD_MODIFIER_COUNT");
    if (!keys) ASSERT_TEXT("keys");
    // Entry 0 is copied with the rest but is never compared with a key, as modifier 0 means none.
    memcpy(s_modifierKeys, keys, sizeof(s_modifierKeys));
}

uint32_t FrameGetGamepadModifierKey(unsigned modifier) {
    if (!(modifier > 0 && modifier < OS_GAMEPAD_MODIFIER_COUNT))
        ASSERT_TEXT("modifierIndex > 0 && modifierIndex < OS_GAMEPAD_MODIFIER_COUNT");
    return s_modifierKeys[modifier];
}

unsigned FrameIsGamepadModifierHeld(unsigned modifier) {
    // No modifier counts as held at all times; for the others only the top of the stack counts, so
    // with 0, 1, 2 stacked, 1 is not held.
    if (modifier == FRAME_GAMEPAD_MODIFIER_NONE) return 1;
    return TopModifier() == modifier ? 1 : 0;
}

unsigned FrameFindGamepadBinding(uint32_t key, FrameGamepadBindingDesc* desc) {
    if (!desc) ASSERT_TEXT("bindingDesc");
    // The search starts at the place in desc, that place included, and writes the match back
    // there. To go on, the caller raises slot by one; a slot of 3 simply moves on to the next
    // button.
    for (uint32_t modifier = desc->modifier; modifier < OS_GAMEPAD_MODIFIER_COUNT; ++modifier) {
        for (uint32_t button = modifier == desc->modifier ? desc->button : 0; button < GAMEPAD_BUTTON_COUNT;
             ++button) {
            const bool resume = modifier == desc->modifier && button == desc->button;
            const FrameGamepadBinding& entry = s_effective[modifier][button];
            const uint32_t slots[3] = {entry.key, entry.tapKey, entry.holdKey};
            for (uint32_t slot = resume ? desc->slot : 0; slot < 3; ++slot) {
                if (slots[slot] != key) continue;
                *desc = {key, button, modifier, slot};
                return 1;
            }
        }
    }
    // Only the key is cleared on failure; the place in desc stays as the caller gave it.
    desc->key = 0;
    return 0;
}

void FrameSetGamepadHoldModifiers(uint32_t value) {
    s_latch = value;
    // Leaving toggle mode drops a modifier that was switched on, since its key release was ignored
    // and will not come again.
    if (!value) ResetModifiers();
}

// ---- Test seams ----

void FrameGamepadTestReset() {
    // These are the settings that FrameGamepadShutdown leaves standing; the focus, the modal stack
    // and the pending taps are cleared there and not here.
    s_support = false;
    s_gamepadSwitchedOn = true;
    memset(s_base, 0, sizeof(s_base));
    memset(s_effective, 0, sizeof(s_effective));
    memset(s_axes, 0, sizeof(s_axes));
    memset(s_modifierKeys, 0, sizeof(s_modifierKeys));
    s_latch = 0;
    FrameGamepadTestResetCursorTuning();
}
