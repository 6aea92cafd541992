// EvtOsInput.cpp: operating-system input records into events on the interactive context, the input state
// they keep, the copy of it that follows dispatch, the gamepad poll and relative mouse capture.
#include "Engine/Event/EventLocal.h"

#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <cmath>
#include <cstring>

namespace {

// Rounded up so that a last, partly used word is still there: 33 keys would take 2 words, 32 keys
// 1.
constexpr unsigned KEY_WORDS = (KEYS + 31) / 32;
// Keys 0, 1 and 2 (Alt, Ctrl, Shift) are the modifiers: key k sets modifier bit 1 << k.
constexpr unsigned MODIFIER_KEYS = 3;
// The one key whose release OnKeyUp accepts without an earlier press.
constexpr uint32_t PRINT_SCREEN = OS_KEY_PRINT_SCREEN;

// Heads of the input-method records whose sizes the events carry.
constexpr unsigned CANDIDATE_BLOCK_HEAD = 32;   // word 7: bytes that follow
// Must stay a multiple of 4 and cover the word that OnImeRecord reads from it: word 3 ends at byte
// 16, word 7 of the other two heads at byte 32.
constexpr unsigned READING_BLOCK_HEAD = 16;     // word 3: bytes that follow
constexpr unsigned COMPOSITION_BLOCK_HEAD = 32; // words 6 and 7: text and clause bytes that follow

// The flag is kept apart from the state because a connected gamepad at rest also reads as all
// zero.
struct PadState {
    bool connected;
    OsGamepadState state;
};

// The state as translated.
struct InputState {
    // One bit per key, set from the press until the release or until the window is deactivated.
    // Releases of keys whose bit is clear are dropped, so this decides which key-up events exist.
    uint32_t keys[KEY_WORDS];
    uint32_t modifiers;
    uint32_t buttons;
    // A subset of buttons: EvtOsBeginRelative adds only held ones, and a release or a lost capture
    // clears the bit here as well as there.
    uint32_t relativeButtons; // relative mode is on while nonzero
    // The last position reported, as fractions of the window with y growing upwards. OnMouseMove
    // compares against it to drop moves that change nothing; lastX is infinite after a press in
    // relative mode.
    float lastX, lastY;
    uint32_t width, height;
    uint32_t dpiX, dpiY;
    uint32_t imeStatus, imeLang;
    // One bit per touch slot that is down; its place in the mask is the slot number.
    uint32_t touch;
    PadState pads[OS_INPUT_MAX_GAMEPADS];
};

// The state as dispatched.
struct AsyncState {
    float x, y;
    uint32_t buttons;
    uint32_t keys[KEY_WORDS];
    uint32_t modifiers;
    uint32_t width, height;
    uint32_t dpiX, dpiY;
};

// s_input changes as soon as a message is translated, s_asyncState only when the queued record is
// handled. Between the two lie the events still waiting, so a key pressed in this poll is already
// set here while EvtOsIsKeyDown still reports it up.
InputState s_input = {};
AsyncState s_asyncState = {};

// Key 37 is bit 5 of word 1. The index is not checked here, so callers must have made sure that
// key is below KEYS.
bool KeyIsSet(const uint32_t* keys, unsigned key) {
    return (keys[key / 32] >> (key % 32)) & 1;
}
void KeySet(uint32_t* keys, unsigned key, bool down) {
    if (down)
        keys[key / 32] |= 1u << (key % 32);
    else
        keys[key / 32] &= ~(1u << (key % 32));
}

// Key 2 gives 4, key 3 and above give 0. Callers can therefore apply the result for any key:
// or-ing in 0 or clearing with ~0 leaves the modifiers as they were.
uint32_t ModifierBit(unsigned key) {
    return key < MODIFIER_KEYS ? 1u << key : 0;
}

// Pixel 200 in a window 800 wide gives 0.25. Until a size is known the width is 0 and the result
// is 0 instead of a division by zero. Positions outside the window are not clamped.
float NormX(int32_t px) {
    return s_input.width ? (float)px / (float)s_input.width : 0.0f;
}
// Flips the axis so that the bottom row is 0: with a height of 600, row 599 gives 1 - 600/600 = 0
// and row 0 gives 1 - 1/600, just under 1.
float NormY(int32_t py) {
    // Why: widened first, so that the row below the last one of a hostile record cannot overflow.
    return s_input.height ? 1.0f - (float)((int64_t)py + 1) / (float)s_input.height : 0.0f;
}

// Data and tail become one record, data first, which lets a fixed head and a variable rest be
// queued without joining them in a buffer beforehand. Callers get no result: they have already
// changed s_input, and that change stays even if the event is dropped.
void Queue(EventContext* context, unsigned id, const void* data, unsigned bytes, const void* tail = nullptr,
           unsigned tailBytes = 0) {
    // A closed queue (the context quits) takes nothing more; that is no error.
    if (context->postQueue.Push(id, bytes, data, tailBytes, tail) == EVT_PUSH_TOO_BIG)
        LOG_ONCE(LOG_ERROR, "EvtOsDispatchMsg: event %u of %u bytes does not fit one record; dropped", id,
                 bytes + tailBytes);
}

void QueueKey(EventContext* context, unsigned id, uint32_t key, uint32_t repeat, uint32_t modifiers) {
    const EventKeyData data = {key, repeat, modifiers};
    Queue(context, id, &data, sizeof(data));
}

// The buttons are passed in because OnCaptureLost reports none held while s_input still has them;
// the modifiers come from s_input as they stand at translation.
void QueueMouse(EventContext* context, unsigned id, uint32_t button, uint32_t doubleClick, float x, float y,
                uint32_t buttons) {
    EventMouseData data;
    data.button = button;
    data.doubleClick = doubleClick;
    data.x = x;
    data.y = y;
    data.buttons = buttons;
    data.modifiers = s_input.modifiers;
    Queue(context, id, &data, sizeof(data));
}

void QueueTouch(EventContext* context, unsigned id, uint32_t slot, float x, float y, uint32_t value,
                uint32_t slots) {
    const EventTouchData data = {slot, x, y, value, slots};
    Queue(context, id, &data, sizeof(data));
}

void QueuePair(EventContext* context, unsigned id, uint32_t a, uint32_t b) {
    const uint32_t data[2] = {a, b};
    Queue(context, id, data, sizeof(data));
}

void QueueTriple(EventContext* context, unsigned id, uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t data[3] = {a, b, c};
    Queue(context, id, data, sizeof(data));
}

// The state changes before the event is queued, so a modifier's own press already shows it: Ctrl
// (key 1) pressed alone carries modifiers 2. A press of a key already down is queued again, with
// the caller's repeat value.
void KeyDown(EventContext* context, unsigned key, uint32_t repeat) {
    KeySet(s_input.keys, key, true);
    s_input.modifiers |= ModifierBit(key);
    QueueKey(context, EVENT_KEY_DOWN, key, repeat, s_input.modifiers);
}

// Drops the release of a key that is not held, such as one OnDeactivate has already released. For
// a held modifier the bit goes before the event is queued, so its key-up no longer shows it.
void OnKeyUp(EventContext* context, unsigned key, uint32_t b) {
    if (!KeyIsSet(s_input.keys, key)) {
        // The system reports Print Screen's release alone; its press is made up so that the pair is whole.
        if (key != PRINT_SCREEN) return;
        KeyDown(context, key, 0);
    }
    KeySet(s_input.keys, key, false);
    s_input.modifiers &= ~ModifierBit(key);
    QueueKey(context, EVENT_KEY_UP, key, b, s_input.modifiers);
}

// Releases are made up for the held keys, since an inactive window may not get the real ones. They
// all carry modifiers 0, even with Shift held, so the dispatched modifiers are clear after the
// first of them.
void OnDeactivate(EventContext* context) {
    for (unsigned key = 0; key < KEYS; ++key)
        if (KeyIsSet(s_input.keys, key)) QueueKey(context, EVENT_KEY_UP, key, 0, 0);
    // Cleared only after the loop, which reads these bits to find the keys to release.
    memset(s_input.keys, 0, sizeof(s_input.keys));
    s_input.modifiers = 0;
}

// Ends the system's capture and tells handlers with a value of 1; EvtOsBeginRelative sends 0 for
// the start. The held buttons stay untouched: their release events are the caller's to queue.
void EndRelative(EventContext* context) {
    OsInputRelativeEnd();
    s_input.relativeButtons = 0;
    const uint32_t ended = 1;
    Queue(context, EVENT_MOUSE_RELATIVE, &ended, sizeof(ended));
}

// A difference needs no one-row shift as in NormY, only the sign change: in an 800 by 600 window a
// motion of (80, 60) gives (0.1, -0.1). The last position is left alone because a motion says
// nothing about where the pointer is.
void OnRelativeMotion(EventContext* context, int32_t dx, int32_t dy) {
    const float x = s_input.width ? (float)dx / (float)s_input.width : 0.0f;
    const float y = s_input.height ? -(float)dy / (float)s_input.height : 0.0f;
    QueueMouse(context, EVENT_MOUSE_MOVE_RELATIVE, EVENT_NO_BUTTON, 0, x, y, s_input.buttons);
}

void OnMouseMove(EventContext* context, const OsMsg& msg) {
    // While a button holds the capture, x and y of the message are taken as a motion and not as a
    // position.
    if (s_input.relativeButtons) {
        OnRelativeMotion(context, msg.x, msg.y);
        return;
    }
    const float x = NormX(msg.x), y = NormY(msg.y);
    // A message that repeats the last position gives no event. After a press in relative mode
    // lastX is infinite, which equals no pixel position, so the first absolute move afterwards
    // gets through.
    if (x == s_input.lastX && y == s_input.lastY) return;
    s_input.lastX = x;
    s_input.lastY = y;
    QueueMouse(context, EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, 0, x, y, s_input.buttons);
}

// A second press of a held button is ignored, which keeps presses and releases paired. The caller
// has checked that msg.a is a valid shift count.
void OnMouseDown(EventContext* context, const OsMsg& msg) {
    const uint32_t bit = 1u << msg.a;
    if (s_input.buttons & bit) return;
    if (s_input.relativeButtons) {
        // The pointer has no position while the mouse is captured relatively.
        s_input.lastX = INFINITY;
    } else {
        s_input.lastX = NormX(msg.x);
        s_input.lastY = NormY(msg.y);
    }
    s_input.buttons |= bit;
    QueueMouse(context, EVENT_MOUSE_DOWN, msg.a, msg.b, s_input.lastX, s_input.lastY, s_input.buttons);
}

// Releases without a press are dropped, such as those arriving after OnCaptureLost has let the
// buttons go.
void OnMouseUp(EventContext* context, const OsMsg& msg) {
    const uint32_t bit = 1u << msg.a;
    if (!(s_input.buttons & bit)) return;
    if (s_input.relativeButtons & bit) {
        s_input.relativeButtons &= ~bit;
        // Relative mode lasts until the last captured button is up: with buttons 0 and 1 captured
        // the mask is 3, releasing 0 leaves 2 and the mode goes on, releasing 1 ends it. The end
        // is queued ahead of that button's own release.
        if (!s_input.relativeButtons) EndRelative(context);
    } else {
        s_input.lastX = NormX(msg.x);
        s_input.lastY = NormY(msg.y);
    }
    s_input.buttons &= ~bit;
    QueueMouse(context, EVENT_MOUSE_UP, msg.a, 0, s_input.lastX, s_input.lastY, s_input.buttons);
}

// Relative mode ends first, then each held button gets a release at the last known position. Every
// one of them reports no buttons held, so the dispatched state is clear after the first.
void OnCaptureLost(EventContext* context) {
    if (s_input.relativeButtons) EndRelative(context);
    for (unsigned button = 0; button < EVENT_BUTTONS; ++button)
        if (s_input.buttons & (1u << button))
            QueueMouse(context, EVENT_MOUSE_UP, button, 0, s_input.lastX, s_input.lastY, 0);
    s_input.buttons = 0;
}

void OnWheel(EventContext* context, const OsMsg& msg) {
    if (s_input.relativeButtons) return;
    s_input.lastX = NormX(msg.x);
    s_input.lastY = NormY(msg.y);
    EventMouseData data;
    // The signed cast has to come before the float one: msg.a is unsigned, and a turn of -1
    // arrives as 0xFFFFFFFF, which would otherwise become about 4.29 billion.
    data.wheel = (float)(int32_t)msg.a;
    data.doubleClick = 0;
    data.x = s_input.lastX;
    data.y = s_input.lastY;
    data.buttons = s_input.buttons;
    data.modifiers = s_input.modifiers;
    Queue(context, EVENT_MOUSE_WHEEL, &data, sizeof(data));
}

// The slot mask in each event is the one after the change: with slot 0 down, slot 2 going down
// reports 5, and its release reports 1. A repeated press or a release of a slot that is not down
// is dropped; moves pass without that check.
void OnTouch(EventContext* context, const OsMsg& msg) {
    const uint32_t bit = 1u << msg.a;
    const float x = NormX(msg.x), y = NormY(msg.y);
    switch (msg.type) {
    case OS_MSG_TOUCH_DOWN:
        if (s_input.touch & bit) return;
        s_input.touch |= bit;
        QueueTouch(context, EVENT_TOUCH_DOWN, msg.a, x, y, msg.b, s_input.touch);
        return;
    case OS_MSG_TOUCH_MOVE:
        QueueTouch(context, EVENT_TOUCH_MOVE, msg.a, x, y, 0, s_input.touch);
        return;
    // Only a release gets here, since the caller passes on just the three touch types.
    default:
        if (!(s_input.touch & bit)) return;
        s_input.touch &= ~bit;
        QueueTouch(context, EVENT_TOUCH_UP, msg.a, x, y, 0, s_input.touch);
        return;
    }
}

// Lifts all touches at the one position the message gives, each event with an empty slot mask, and
// forgets them so that later releases of these slots are dropped.
void OnTouchCancel(EventContext* context, const OsMsg& msg) {
    const float x = NormX(msg.x), y = NormY(msg.y);
    for (unsigned slot = 0; slot < EVENT_TOUCH_SLOTS; ++slot)
        if (s_input.touch & (1u << slot)) QueueTouch(context, EVENT_TOUCH_UP, slot, x, y, 0, 0);
    s_input.touch = 0;
}

// Copied bytewise because the block is plain bytes with no promise of alignment for a word. The
// caller must know that the block reaches past the word.
uint32_t BlockWord(const uint8_t* block, unsigned index) {
    uint32_t word;
    memcpy(&word, block + index * 4, sizeof(word));
    return word;
}

// The input-method records: a head whose words give the bytes that follow, queued as one event with the
// head first. A block whose words claim more than it holds is dropped.
void OnImeRecord(EventContext* context, unsigned id, const OsMsg& msg) {
    // The block is only read here. EvtOsDispatchMsg frees it after the call, so the early returns
    // below leak nothing.
    const uint8_t* block = (const uint8_t*)msg.data;
    if (!block) return;
    const unsigned size = MemSize(block);
    unsigned head = CANDIDATE_BLOCK_HEAD;
    uint64_t tail = 0;
    if (id == EVENT_IME_READING) head = READING_BLOCK_HEAD;
    if (id == EVENT_IME_COMPOSITION) head = COMPOSITION_BLOCK_HEAD;
    // Why: the words that say how much follows are checked against the block before anything is copied.
    if (size < head) {
        LOG_ONCE(LOG_ERROR, "EvtOsDispatchMsg: an input-method record of %u bytes is shorter than its head",
                 size);
        return;
    }
    // The sum is made in 64 bits: two words of 0xFFFFFFFF and 1 would wrap to 0 in 32 bits and
    // slip through the check below.
    if (id == EVENT_IME_READING)
        tail = BlockWord(block, 3);
    else if (id == EVENT_IME_COMPOSITION)
        tail = (uint64_t)BlockWord(block, 6) + BlockWord(block, 7);
    else
        tail = BlockWord(block, 7);
    // The size is at least the head by now, so the subtraction cannot wrap. A block may hold more
    // than it claims; the excess is not queued.
    if (tail > size - head) {
        LOG_ONCE(LOG_ERROR, "EvtOsDispatchMsg: an input-method record claims %llu bytes of %u; dropped",
                 (unsigned long long)tail, size - head);
        return;
    }
    if (id != EVENT_IME_COMPOSITION) {
        Queue(context, id, block, head, block + head, (unsigned)tail);
        return;
    }
    // The composition's event carries a ninth word: the bytes that follow its head.
    uint32_t words[COMPOSITION_BLOCK_HEAD / 4 + 1];
    // 32 bytes of head fill words 0 to 7, and word 8 takes the tail length, so the event's fixed
    // part is 36 bytes.
    memcpy(words, block, COMPOSITION_BLOCK_HEAD);
    words[COMPOSITION_BLOCK_HEAD / 4] = (uint32_t)tail;
    Queue(context, id, words, sizeof(words), block + head, (unsigned)tail);
}

bool IsImeRecord(uint32_t type) {
    return type == OS_MSG_IME_CAND_CHANGE || type == OS_MSG_IME_CAND_OPEN || type == OS_MSG_IME_READING ||
           type == OS_MSG_IME_COMPOSITION;
}

// Queues what changed between two states of gamepad pad, in the fixed order: sticks, triggers, buttons.
void QueuePadChanges(EventContext* context, unsigned pad, const OsGamepadState& was,
                     const OsGamepadState& now) {
    const auto axis = [&](uint32_t number, float x, float y) {
        const EventGamepadAxisData data = {pad, number, x, y};
        Queue(context, EVENT_GAMEPAD_AXIS, &data, sizeof(data));
    };
    // A stick gives one event with both axes even if only one moved; a trigger sends its value as
    // x, with y at 0.
    if (now.leftX != was.leftX || now.leftY != was.leftY) axis(0, now.leftX, now.leftY);
    if (now.rightX != was.rightX || now.rightY != was.rightY) axis(1, now.rightX, now.rightY);
    if (now.leftTrigger != was.leftTrigger) axis(2, now.leftTrigger, 0);
    if (now.rightTrigger != was.rightTrigger) axis(3, now.rightTrigger, 0);
    // The exclusive or leaves the bits that differ: from 0101 to 0110 it is 0011, so bit 0 gives a
    // button-up and bit 1 a button-down.
    const uint32_t changed = now.buttons ^ was.buttons;
    for (unsigned bit = 0; bit < 32; ++bit) {
        if (!(changed & (1u << bit))) continue;
        QueuePair(context, (now.buttons & (1u << bit)) ? EVENT_GAMEPAD_BUTTON_DOWN : EVENT_GAMEPAD_BUTTON_UP,
                  pad, bit);
    }
}

// Longer data is accepted and only its start is read; out is left unwritten when the data is too
// short.
template <class T> bool ReadData(unsigned bytes, const void* data, T* out) {
    if (bytes < sizeof(T)) return false;
    memcpy(out, data, sizeof(T));
    return true;
}

} // namespace

// Takes the context as void* to fit the callback of OsInputPollProviders; EvtOsPoll also calls it
// directly for each message it reads. Either way it runs under the poll lock, which guards s_input
// here.
void EvtOsDispatchMsg(const OsMsg& msg, void* eventContext) {
    EventContext* context = static_cast<EventContext*>(eventContext);
    if (!context) ASSERT_TEXT("context");
    switch (msg.type) {
    case OS_MSG_CHAR:
    case OS_MSG_IME_CHAR: {
        // The character is cut to its low 16 bits, and the modifiers are those held when the
        // message is translated, not when the event is handled.
        const EventCharData data = {(uint16_t)msg.a, 0, msg.b, s_input.modifiers};
        Queue(context, msg.type == OS_MSG_CHAR ? EVENT_CHAR : EVENT_IME_CHAR, &data, sizeof(data));
        break;
    }
    case OS_MSG_APP0:
        Queue(context, EVENT_WINDOW_APP0, nullptr, 0);
        break;
    case OS_MSG_APP1:
        Queue(context, EVENT_WINDOW_APP1, nullptr, 0);
        break;
    case OS_MSG_IME_CAND_CLOSE:
        Queue(context, EVENT_IME_CAND_CLOSE, nullptr, 0);
        break;
    case OS_MSG_IME_READING_CLOSE:
        Queue(context, EVENT_IME_READING_CLOSE, nullptr, 0);
        break;
    case OS_MSG_KILL_FOCUS:
        Queue(context, EVENT_KILL_FOCUS, nullptr, 0);
        break;
    case OS_MSG_MOUSE_LEAVE:
        Queue(context, EVENT_MOUSE_LEAVE, nullptr, 0);
        break;
    case OS_MSG_OSK_DISMISSED:
        Queue(context, EVENT_OSK_DISMISSED, nullptr, 0);
        break;
    case OS_MSG_SET_FOCUS:
        Queue(context, EVENT_SET_FOCUS, nullptr, 0);
        break;
    case OS_MSG_DPI:
        s_input.dpiX = (uint32_t)msg.x;
        s_input.dpiY = (uint32_t)msg.y;
        QueuePair(context, EVENT_DPI, s_input.dpiX, s_input.dpiY);
        break;
    case OS_MSG_SIZE:
        // The new size takes effect at once, so mouse and touch messages later in the same poll
        // are scaled by it, although handlers have not yet seen the size event.
        s_input.width = (uint32_t)msg.x;
        s_input.height = (uint32_t)msg.y;
        QueuePair(context, EVENT_SIZE, s_input.width, s_input.height);
        break;
    case OS_MSG_WINDOW_MOVE:
        QueuePair(context, EVENT_WINDOW_MOVE, (uint32_t)msg.x, (uint32_t)msg.y);
        break;
    case OS_MSG_ACTIVATE_APP: {
        // Any nonzero value is reported as 1.
        const uint32_t active = msg.a ? 1 : 0;
        Queue(context, EVENT_ACTIVATE_APP, &active, sizeof(active));
        break;
    }
    case OS_MSG_IME_CAND_CHANGE:
        OnImeRecord(context, EVENT_IME_CAND_CHANGE, msg);
        break;
    case OS_MSG_IME_CAND_OPEN:
        OnImeRecord(context, EVENT_IME_CAND_OPEN, msg);
        break;
    case OS_MSG_IME_READING:
        OnImeRecord(context, EVENT_IME_READING, msg);
        break;
    case OS_MSG_IME_COMPOSITION:
        OnImeRecord(context, EVENT_IME_COMPOSITION, msg);
        break;
    case OS_MSG_IME_STATUS:
        s_input.imeStatus = msg.a;
        s_input.imeLang = msg.b;
        QueueTriple(context, EVENT_IME_STATUS, (uint32_t)msg.x, msg.a, msg.b);
        break;
    case OS_MSG_IME_SELECTION:
        QueueTriple(context, EVENT_IME_SELECTION, (uint32_t)msg.x, msg.a, msg.b);
        break;
    case OS_MSG_KEY_DOWN:
    case OS_MSG_KEY_UP:
        // Why: the key id indexes the key bits; a record from a provider may carry any value.
        if (msg.a >= KEYS) {
            LOG_ONCE(LOG_ERROR, "EvtOsDispatchMsg: key id %u is out of range; ignored", msg.a);
            break;
        }
        if (msg.type == OS_MSG_KEY_DOWN)
            KeyDown(context, msg.a, msg.b);
        else
            OnKeyUp(context, msg.a, msg.b);
        break;
    case OS_MSG_ACTIVATE:
        // Activation changes nothing and queues nothing; only the loss of it matters, for the keys
        // still held.
        if (!msg.a) OnDeactivate(context);
        break;
    case OS_MSG_MOUSE_MOVE_RELATIVE:
        OnRelativeMotion(context, msg.x, msg.y);
        break;
    case OS_MSG_MOUSE_MOVE:
        OnMouseMove(context, msg);
        break;
    case OS_MSG_MOUSE_DOWN:
    case OS_MSG_MOUSE_UP:
        // Why: the button is a shift count into the held mask.
        if (msg.a >= EVENT_BUTTONS) {
            LOG_ONCE(LOG_ERROR, "EvtOsDispatchMsg: mouse button %u is out of range; ignored", msg.a);
            break;
        }
        if (msg.type == OS_MSG_MOUSE_DOWN)
            OnMouseDown(context, msg);
        else
            OnMouseUp(context, msg);
        break;
    case OS_MSG_CAPTURE_LOST:
        OnCaptureLost(context);
        break;
    case OS_MSG_MOUSE_WHEEL:
        OnWheel(context, msg);
        break;
    case OS_MSG_TOUCH_DOWN:
    case OS_MSG_TOUCH_MOVE:
    case OS_MSG_TOUCH_UP:
        // Why: a slot past the last bit has none of its own; a shift by it would be undefined.
        if (msg.a >= EVENT_TOUCH_SLOTS) {
            LOG_ONCE(LOG_ERROR, "EvtOsDispatchMsg: touch slot %u is out of range; ignored", msg.a);
            break;
        }
        OnTouch(context, msg);
        break;
    case OS_MSG_TOUCH_CANCEL:
        OnTouchCancel(context, msg);
        break;
    default:
        break; // the device-change and timer records, and types this layer does not know, give nothing
    }
    // The input-method records own their block: it was copied into the queue, or dropped.
    if (IsImeRecord(msg.type)) MemFree(msg.data);
}

// Compares each gamepad with its state at the last poll, so a press and release between two polls
// go unseen.
void EvtOsPollGamepads(EventContext* context) {
    for (unsigned pad = 0; pad < OS_INPUT_MAX_GAMEPADS; ++pad) {
        PadState& stored = s_input.pads[pad];
        OsGamepadState now = {};
        const bool connected = OsInputGamepadGetState(pad, &now);
        if (connected && !stored.connected) {
            // Starting from all zero means that buttons already held when the gamepad appears are
            // reported as presses, after the connect event.
            stored.state = OsGamepadState{};
            Queue(context, EVENT_GAMEPAD_CONNECT, &pad, sizeof(pad));
            stored.connected = true;
        }
        // A gamepad that went away reads as all zero: its sticks come back to rest and its buttons go up.
        if (!connected) now = OsGamepadState{};
        QueuePadChanges(context, pad, stored.state, now);
        stored.state = now;
        // Queued after the changes, so handlers see buttons go up and sticks return to rest before
        // the gamepad is gone.
        if (!connected && stored.connected) {
            Queue(context, EVENT_GAMEPAD_DISCONNECT, &pad, sizeof(pad));
            stored.connected = false;
        }
    }
}

// Called in response to a press that has been handled, hence the check of the dispatched buttons.
// The translated ones are checked next, because the release may already wait in the queue and a
// capture begun then would have no release left to end it.
void EvtOsBeginRelative(unsigned button, EventContext* context) {
    if (!s_asyncState.buttons) ASSERT_TEXT("s_asyncState.buttonState");
    // Why: the button is the caller's number; only one of the held ones can be captured.
    if (button >= EVENT_BUTTONS || !(s_input.buttons & (1u << button))) return;
    if (!OsInputRelativeBegin()) return;
    const uint32_t bit = 1u << button;
    if (s_input.relativeButtons & bit) return;
    const bool first = !s_input.relativeButtons;
    s_input.relativeButtons |= bit;
    // Another button joining the capture only extends it; the start is announced once, as the end
    // is.
    if (!first) return;
    const uint32_t began = 0;
    Queue(context, EVENT_MOUSE_RELATIVE, &began, sizeof(began));
}

// Runs before the handlers of the same record, so a handler that asks for a key or button sees the
// state with its own event included.
void EvtOsTrackDispatched(unsigned id, unsigned bytes, const void* data) {
    // The data may come from a recording on disk: records too short for their id leave the state alone.
    switch (id) {
    case EVENT_DPI: {
        uint32_t dpi[2];
        if (!ReadData(bytes, data, &dpi)) return;
        s_asyncState.dpiX = dpi[0];
        s_asyncState.dpiY = dpi[1];
        return;
    }
    case EVENT_SIZE: {
        uint32_t size[2];
        if (!ReadData(bytes, data, &size)) return;
        s_asyncState.width = size[0];
        s_asyncState.height = size[1];
        return;
    }
    case EVENT_KEY_DOWN:
    case EVENT_KEY_UP: {
        EventKeyData key;
        if (!ReadData(bytes, data, &key)) return;
        // An id out of range leaves the key bits alone, but the modifiers that came with it are
        // still taken.
        if (key.key < KEYS) KeySet(s_asyncState.keys, key.key, id == EVENT_KEY_DOWN);
        s_asyncState.modifiers = key.modifiers;
        return;
    }
    case EVENT_MOUSE_DOWN:
    case EVENT_MOUSE_MOVE:
    case EVENT_MOUSE_UP:
    case EVENT_MOUSE_WHEEL: {
        EventMouseData mouse;
        if (!ReadData(bytes, data, &mouse)) return;
        s_asyncState.x = mouse.x;
        s_asyncState.y = mouse.y;
        // Relative moves are not among these cases, as their x and y are motions and would
        // overwrite the position. The modifiers are followed from key events alone.
        s_asyncState.buttons = mouse.buttons;
        return;
    }
    default:
        return;
    }
}

void EvtOsTestReset() {
    // The system's capture must be ended while the mask still shows it; after the clearing nothing
    // would remember it. No event is queued.
    if (s_input.relativeButtons) OsInputRelativeEnd();
    s_input = InputState{};
    s_asyncState = AsyncState{};
}

// ---- Queries ----

void EventGetDpi(uint32_t dpi[2]) {
    dpi[0] = s_asyncState.dpiX;
    dpi[1] = s_asyncState.dpiY;
}

// Gives the size last handled, not the last one received, and zeros until a size event has been
// handled.
void EventGetWindowSize(uint32_t size[2]) {
    size[0] = s_asyncState.width;
    size[1] = s_asyncState.height;
}

unsigned EvtOsIsButtonDown(unsigned button) {
    if (button >= EVENT_BUTTONS) ASSERT_TEXT("button < BUTTONS");
    return (s_asyncState.buttons >> button) & 1;
}

unsigned EvtOsIsKeyDown(unsigned key) {
    if (key >= KEYS) ASSERT_TEXT("key < KEYS");
    return KeyIsSet(s_asyncState.keys, key) ? 1 : 0;
}

// Asks the system input layer at the time of the call, unlike the two queries above, which answer
// from the dispatched state.
unsigned EvtOsIsKeyToggled(unsigned key) {
    if (key >= KEYS) ASSERT_TEXT("key < KEYS");
    return OsInputIsKeyToggled(key) ? 1 : 0;
}

// Reads the translated state: a status message shows here at once, before its event has been
// handled.
uint32_t EventGetImeStatus() {
    return s_input.imeStatus;
}

uint32_t EventGetImeLang() {
    return s_input.imeLang;
}

// Stores the values without queueing an event; the next status message overwrites them.
void EvtOsSetImeStatus(uint32_t status, uint32_t language) {
    s_input.imeStatus = status;
    s_input.imeLang = language;
}
