// EvtRecStream.cpp: recorded records parsed into a context's replay queue, each checked first against what
// the event loop and the input layer could have made, so that a damaged or hostile recording stops where it
// breaks instead of reaching the handlers.
#include "Engine/Event/EventLocal.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Log.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t MODIFIERS = EVENT_MOD_ALT | EVENT_MOD_CTRL | EVENT_MOD_SHIFT;
constexpr uint32_t ALL_BUTTONS = (1u << EVENT_BUTTONS) - 1;
// Heads of the input-method records and the word that gives the bytes after them.
constexpr unsigned CANDIDATE_HEAD = 32;
constexpr unsigned READING_HEAD = 16;
constexpr unsigned COMPOSITION_HEAD = 36;
// Farthest a normalised position of the input layer lies from the window: a pixel of a 32-bit coordinate
// over a window one pixel wide.
constexpr float POSITION_LIMIT = 4294967296.0f;

uint32_t Word(const uint8_t* data, unsigned index) {
    uint32_t word;
    memcpy(&word, data + 4 * index, sizeof(word));
    return word;
}

float Float(const uint8_t* data, unsigned index) {
    float value;
    memcpy(&value, data + 4 * index, sizeof(value));
    return value;
}

bool IsPosition(float value) {
    return std::isfinite(value) && std::fabs(value) <= POSITION_LIMIT;
}

// The mouse events: a button in range for presses and releases, none for moves; positions the input layer
// makes (x is +infinity while the mouse is captured relatively); held buttons that follow the presses.
bool CheckMouse(EvtStreamCheck* check, unsigned id, const uint8_t* data) {
    EventMouseData mouse;
    memcpy(&mouse, data, sizeof(mouse));
    if ((mouse.modifiers & ~MODIFIERS) || (mouse.buttons & ~ALL_BUTTONS)) return false;
    if (!IsPosition(mouse.y)) return false;
    if (!IsPosition(mouse.x) && !(id != EVENT_MOUSE_MOVE_RELATIVE && mouse.x == INFINITY)) return false;
    switch (id) {
    case EVENT_MOUSE_DOWN: {
        if (mouse.button >= EVENT_BUTTONS) return false;
        const uint32_t bit = 1u << mouse.button;
        if ((check->buttons & bit) || !(mouse.buttons & bit) || (mouse.buttons & ~(check->buttons | bit)))
            return false;
        check->buttons |= bit;
        return true;
    }
    case EVENT_MOUSE_UP: {
        if (mouse.button >= EVENT_BUTTONS) return false;
        const uint32_t bit = 1u << mouse.button;
        // A lost capture releases every button with none held after, so the word may say less than is held.
        if (!(check->buttons & bit) || (mouse.buttons & ~(check->buttons & ~bit))) return false;
        check->buttons &= ~bit;
        return true;
    }
    case EVENT_MOUSE_WHEEL:
        return std::isfinite(mouse.wheel) && !(mouse.buttons & ~check->buttons);
    default: // the moves
        return mouse.button == EVENT_NO_BUTTON && !(mouse.buttons & ~check->buttons);
    }
}

bool CheckTouch(EvtStreamCheck* check, unsigned id, const uint8_t* data) {
    EventTouchData touch;
    memcpy(&touch, data, sizeof(touch));
    if (touch.slot >= EVENT_TOUCH_SLOTS || !IsPosition(touch.x) || !IsPosition(touch.y)) return false;
    const uint32_t bit = 1u << touch.slot;
    switch (id) {
    case EVENT_TOUCH_DOWN:
        if ((check->touches & bit) || !(touch.slots & bit) || (touch.slots & ~(check->touches | bit)))
            return false;
        check->touches |= bit;
        return true;
    case EVENT_TOUCH_UP:
        // A cancel releases every slot with none held after.
        if (!(check->touches & bit) || (touch.slots & ~(check->touches & ~bit))) return false;
        check->touches &= ~bit;
        return true;
    default:
        return !(touch.slots & ~check->touches);
    }
}

bool CheckKey(EvtStreamCheck* check, unsigned id, const uint8_t* data) {
    EventKeyData key;
    memcpy(&key, data, sizeof(key));
    if (key.key >= KEYS || (key.modifiers & ~MODIFIERS)) return false;
    uint32_t& word = check->keys[key.key / 32];
    const uint32_t bit = 1u << (key.key % 32);
    if (id == EVENT_KEY_DOWN) {
        word |= bit; // a held key repeats
        return true;
    }
    if (!(word & bit)) return false;
    word &= ~bit;
    return true;
}

bool CheckGamepad(EvtStreamCheck* check, unsigned id, const uint8_t* data) {
    const uint32_t pad = Word(data, 0);
    if (pad >= OS_INPUT_MAX_GAMEPADS) return false;
    const uint32_t padBit = 1u << pad;
    switch (id) {
    case EVENT_GAMEPAD_CONNECT:
        if (check->padsConnected & padBit) return false;
        check->padsConnected |= padBit;
        return true;
    case EVENT_GAMEPAD_DISCONNECT:
        // The input layer releases a pad's buttons before it reports the pad gone.
        if (!(check->padsConnected & padBit) || check->padButtons[pad]) return false;
        check->padsConnected &= ~padBit;
        return true;
    case EVENT_GAMEPAD_AXIS:
        return Word(data, 1) < 4 && std::isfinite(Float(data, 2)) && std::isfinite(Float(data, 3));
    default: {
        const uint32_t button = Word(data, 1);
        if (button >= 32) return false;
        const uint32_t bit = 1u << button;
        const bool held = (check->padButtons[pad] & bit) != 0;
        if (held == (id == EVENT_GAMEPAD_BUTTON_DOWN)) return false;
        check->padButtons[pad] ^= bit;
        return true;
    }
    }
}

// The records of variable size carry heads whose words say how many bytes follow.
bool CheckVariable(unsigned id, unsigned bytes, const uint8_t* data) {
    switch (id) {
    case EVENT_START:
        return bytes >= sizeof(EventStartHead) && Word(data, 3) == bytes - sizeof(EventStartHead) &&
               (Word(data, 0) || Word(data, 1));
    case EVENT_POSTED:
        return bytes >= sizeof(EventPostHead) && Word(data, 2) == bytes - sizeof(EventPostHead);
    case EVENT_IME_CAND_CHANGE:
    case EVENT_IME_CAND_OPEN:
        return bytes >= CANDIDATE_HEAD && Word(data, 7) == bytes - CANDIDATE_HEAD;
    case EVENT_IME_READING:
        return bytes >= READING_HEAD && Word(data, 3) == bytes - READING_HEAD;
    case EVENT_IME_COMPOSITION:
        return bytes >= COMPOSITION_HEAD && Word(data, 8) == bytes - COMPOSITION_HEAD &&
               (uint64_t)Word(data, 6) + Word(data, 7) == Word(data, 8);
    default:
        ASSERT_NO_CASE(id);
    }
}

bool CheckValues(EvtStreamCheck* check, unsigned id, unsigned bytes, const uint8_t* data) {
    switch (id) {
    case EVENT_START:
    case EVENT_POSTED:
    case EVENT_IME_CAND_CHANGE:
    case EVENT_IME_CAND_OPEN:
    case EVENT_IME_READING:
    case EVENT_IME_COMPOSITION:
        return CheckVariable(id, bytes, data);
    case EVENT_TIME_STEP:
    case EVENT_RENDER:
        return Word(data, 0) <= EVT_MAX_ELAPSED_MS;
    case EVENT_ACTIVATE_APP:
    case EVENT_MOUSE_RELATIVE:
        return Word(data, 0) <= 1;
    case EVENT_CHAR:
    case EVENT_IME_CHAR:
        return !(Word(data, 2) & ~MODIFIERS);
    case EVENT_KEY_DOWN:
    case EVENT_KEY_UP:
        return CheckKey(check, id, data);
    case EVENT_MOUSE_MOVE_RELATIVE:
    case EVENT_MOUSE_DOWN:
    case EVENT_MOUSE_MOVE:
    case EVENT_MOUSE_UP:
    case EVENT_MOUSE_WHEEL:
        return CheckMouse(check, id, data);
    case EVENT_TOUCH_DOWN:
    case EVENT_TOUCH_MOVE:
    case EVENT_TOUCH_UP:
        return CheckTouch(check, id, data);
    case EVENT_GAMEPAD_CONNECT:
    case EVENT_GAMEPAD_DISCONNECT:
    case EVENT_GAMEPAD_AXIS:
    case EVENT_GAMEPAD_BUTTON_DOWN:
    case EVENT_GAMEPAD_BUTTON_UP:
        return CheckGamepad(check, id, data);
    // Raised by the replay, by timers, or never: a recording never holds them.
    case EVENT_PLAYBACK_DIVERGED:
    case EVENT_TIMER:
    case 42:
        return false;
    default:
        return true;
    }
}

} // namespace

bool EvtStreamCheckRecord(EvtStreamCheck* check, unsigned id, unsigned bytes, const uint8_t* data) {
    // A recording begins with the start event, and has one.
    if ((id == EVENT_START) == check->started) return false;
    if (!CheckValues(check, id, bytes, data)) return false;
    if (id == EVENT_START) check->started = true;
    return true;
}

EEvtStreamStop EvtStreamPush(EventContext* context, const uint8_t* data, unsigned* bytes) {
    const uint8_t* const end = data + *bytes;
    const uint8_t* at = data;
    EEvtStreamStop stop = EVT_STREAM_END;
    {
        CPlatCritSectScope scope(context->replayLock);
        while (at < end) {
            const unsigned id = *at & ~EVT_RECORD_SOURCE;
            const bool source = (*at & EVT_RECORD_SOURCE) != 0;
            if (id >= EVENT_IDS) {
                stop = EVT_STREAM_INVALID;
                break;
            }
            unsigned head = 1;
            unsigned size = s_recordSizes[id];
            if (size == EVT_RECORD_VAR) {
                if (end - at < 3) {
                    stop = EVT_STREAM_CUT;
                    break;
                }
                size = at[1] | (unsigned)at[2] << 8;
                head = 3;
            }
            if ((size_t)(end - at) - head < size) {
                stop = EVT_STREAM_CUT;
                break;
            }
            // Why: a recording comes from outside; a record the program could never have made is refused
            // before a handler sees it, and ends the stream as a bad id does.
            if (!EvtStreamCheckRecord(&context->streamCheck, id, size, at + head)) {
                stop = EVT_STREAM_INVALID;
                break;
            }
            if (context->streamQueue.Push(id, size, at + head, 0, nullptr, source ? 1 : 0) != EVT_PUSH_DONE) {
                stop = EVT_STREAM_CLOSED; // a recorded quit closed the queue: nothing behind it is replayed
                break;
            }
            at += head + size;
        }
    }
    if (stop == EVT_STREAM_INVALID) LogMsg(LOG_ERROR, u"Event log file invalid");
    *bytes = (unsigned)(at - data);
    return stop;
}

unsigned EventStreamPush(EventContext* context, const void* streamData, unsigned* streamBytes) {
    if (!context) ASSERT_TEXT("context");
    if (!streamData) ASSERT_TEXT("streamData");
    if (!streamBytes) ASSERT_TEXT("streamBytes");
    if (EvtStreamPush(context, (const uint8_t*)streamData, streamBytes) == EVT_STREAM_CLOSED) return 0;
    EventContextWake(context, ExeGetMs());
    return 1;
}
