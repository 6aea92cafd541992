// OsInput.cpp: the render window's messages into the queue and out of it as OsMsg records: physical key
// ids, mouse capture, relative motion from raw input, touch slots, and the direct key queries.
#include "Base/Os/Win32/Input/OsInputLocal.h"

#include "Base/Os/Win32/Ime/Ime.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Platform/Input/PlatKeyMap.h"
#include "Platform/Input/PlatKeyState.h"

#include <algorithm>
#include <cmath>

namespace {

// ---- Key table ------------------------------------------------------------------------------------------

struct KeyRow {
    // Windows virtual-key code; VK_EXTENDED is added for keys that carry the extended flag in
    // their message.
    uint32_t vk;
    // The physical key id the event loop receives. Several rows may share one id, but a vk stands
    // in the table once.
    uint32_t key;
};

constexpr uint32_t X = VK_EXTENDED;
// Without the extended flag the navigation codes come from the number pad, so VK_LEFT shares 99
// with VK_NUMPAD0 + 4, while X | VK_LEFT is the separate arrow key, 29. Enter is split the same
// way: 20 on the main block, 105 on the pad. A new row needs a vk not yet listed, since the lookup
// by vk expects one match.
constexpr KeyRow OsInputKeyTable[] = {
    {'A', 65},
    {'B', 66},
    {'C', 67},
    {'D', 68},
    {'E', 69},
    {'F', 70},
    {'G', 71},
    {'H', 72},
    {'I', 73},
    {'J', 74},
    {'K', 75},
    {'L', 76},
    {'M', 77},
    {'N', 78},
    {'O', 79},
    {'P', 80},
    {'Q', 81},
    {'R', 82},
    {'S', 83},
    {'T', 84},
    {'U', 85},
    {'V', 86},
    {'W', 87},
    {'X', 88},
    {'Y', 89},
    {'Z', 90},
    {'0', 48},
    {'1', 49},
    {'2', 50},
    {'3', 51},
    {'4', 52},
    {'5', 53},
    {'6', 54},
    {'7', 55},
    {'8', 56},
    {'9', 57},
    {VK_NUMPAD0, 95},
    {VK_NUMPAD0 + 1, 96},
    {VK_NUMPAD0 + 2, 97},
    {VK_NUMPAD0 + 3, 98},
    {VK_NUMPAD0 + 4, 99},
    {VK_NUMPAD0 + 5, 100},
    {VK_NUMPAD0 + 6, 101},
    {VK_NUMPAD0 + 7, 102},
    {VK_NUMPAD0 + 8, 103},
    {VK_NUMPAD0 + 9, 104},
    {VK_F1, 32},
    {VK_F1 + 1, 33},
    {VK_F1 + 2, 34},
    {VK_F1 + 3, 35},
    {VK_F1 + 4, 36},
    {VK_F1 + 5, 37},
    {VK_F1 + 6, 38},
    {VK_F1 + 7, 39},
    {VK_F1 + 8, 40},
    {VK_F1 + 9, 41},
    {VK_F1 + 10, 42},
    {VK_F1 + 11, 43},
    {VK_BACK, 18},
    {VK_CAPITAL, 5},
    {VK_CONTROL, 1},
    {VK_ESCAPE, 9},
    {VK_MENU, 0},
    {VK_RETURN, 20},
    {VK_SHIFT, 2},
    {VK_SPACE, 21},
    {VK_TAB, 22},
    {VK_KANA, 112},
    {VK_KANJI, 113},
    {VK_ADD, 91},
    {VK_CLEAR, 100},
    {VK_DECIMAL, 92},
    {VK_DELETE, 92},
    {VK_DOWN, 97},
    {VK_DIVIDE, 93},
    {VK_END, 96},
    {VK_HOME, 102},
    {VK_INSERT, 95},
    {VK_LEFT, 99},
    {VK_MULTIPLY, 94},
    {VK_NEXT, 98},
    {VK_PRIOR, 104},
    {VK_RIGHT, 101},
    {VK_SUBTRACT, 106},
    {VK_UP, 103},
    {VK_OEM_1, 14},
    {VK_OEM_PLUS, 8},
    {VK_OEM_COMMA, 6},
    {VK_OEM_MINUS, 7},
    {VK_OEM_PERIOD, 12},
    {VK_OEM_2, 15},
    {VK_OEM_3, 17},
    {VK_OEM_4, 10},
    {VK_OEM_5, 4},
    {VK_OEM_6, 13},
    {VK_OEM_7, 3},
    {X | VK_DELETE, 19},
    {X | VK_OEM_2, 93},
    {X | VK_DOWN, 28},
    {X | VK_END, 23},
    {X | VK_HOME, 24},
    {X | VK_INSERT, 25},
    {X | VK_LEFT, 29},
    {X | VK_NEXT, 26},
    {X | VK_NUMLOCK, 11},
    {X | VK_PRIOR, 27},
    {X | VK_RETURN, 105},
    {X | VK_RIGHT, 30},
    {X | VK_UP, 31},
    {X | VK_CONTROL, 115},
    {X | VK_MENU, 114},
};
constexpr unsigned KEY_ROWS = arrsize(OsInputKeyTable);
static_assert(KEY_ROWS == 111, "the key table has 111 rows");

// The same rows in two orders, so that both directions can use a binary search: byVk serves
// OsInputKeyFromVk and byKey serves OsInputGetKeyChar.
struct KeyTables {
    KeyRow byVk[KEY_ROWS];
    KeyRow byKey[KEY_ROWS];
};

// Both sorted copies are made at compile time, so no lookup can run before they exist.
constexpr KeyTables MakeKeyTables() {
    KeyTables tables{};
    for (unsigned i = 0; i < KEY_ROWS; ++i) tables.byVk[i] = tables.byKey[i] = OsInputKeyTable[i];
    std::sort(tables.byVk, tables.byVk + KEY_ROWS,
              [](const KeyRow& a, const KeyRow& b) { return a.vk < b.vk; });
    // Ties on key are broken by vk, which makes the reverse lookup predictable: lower_bound lands
    // on the smallest vk of a shared id. For 92 that is VK_DELETE (0x2E), ahead of VK_DECIMAL
    // (0x6E).
    std::sort(tables.byKey, tables.byKey + KEY_ROWS,
              [](const KeyRow& a, const KeyRow& b) { return a.key != b.key ? a.key < b.key : a.vk < b.vk; });
    return tables;
}
constexpr KeyTables s_keys = MakeKeyTables();

// ---- State ------------------------------------------------------------------------------------------------

struct TouchSlot {
    // A released slot stays in the array with inUse false, so the indexes of the other touches do
    // not shift.
    bool inUse;
    // The system's touch id; the event loop is given the slot index instead.
    uint32_t id;
};

struct InputState {
    // Zero means no capture is wanted: the first bit set takes the mouse capture and the last one
    // cleared gives it back.
    unsigned buttonsHeld; // bit per mouse button pressed in a window of the program and not released
    // Chooses the motion source: raw motion is reported while this is set, WM_MOUSEMOVE while it
    // is not.
    bool relative;
    // The window that had focus when relative mode began; ending the mode must address this one
    // even if focus has moved since.
    HPlatWindow relativeWindow;
    int savedX, savedY;     // cursor when relative mode began, screen pixels
    int lastAbsX, lastAbsY; // last absolute raw position, 0..65535
    // Screen size in pixels, read at init and refreshed by WM_DISPLAYCHANGE; it scales absolute
    // raw positions.
    unsigned screenW, screenH;
    // A mouse-leave request is pending. WM_MOUSELEAVE uses it up, so the next move has to ask
    // again.
    bool tracking;
    // Indexed by slot; it grows on demand up to OS_INPUT_TOUCH_SLOTS and is emptied by
    // OsInputReset.
    TArray<TouchSlot> touch;
};

InputState s_in{};

// The low word as a signed number. Coordinates need the sign because a captured mouse can be left
// of or above the client area: 0xFFFE gives -2.
int16_t Low(uint32_t value) {
    return (int16_t)(value & 0xFFFF);
}

// The high word as a signed number, such as the y of a packed position.
int16_t High(uint32_t value) {
    return (int16_t)(value >> 16);
}

// ---- Conversions in the window procedure --------------------------------------------------------------

// WM_INPUT becomes WM_OS_MOUSE_RELATIVE in place; false when the raw input cannot be read.
bool ConvertRawInput(OsWinMsg* record) {
    PlatRawMouse raw;
    if (!PlatWindowGetRawInput(record->lParam, &raw)) return false;
    int dx = raw.lastX, dy = raw.lastY;
    // Bit 0 marks an absolute position, as tablets and remote sessions send; without it lastX and
    // lastY are already a motion.
    if (raw.flags & 1) {
        // The step is taken from the previous absolute position and scaled to pixels: on a
        // 1920-pixel-wide screen, going from 32768 to 32802 is 34 / 65535 * 1920 = 0.996, rounded
        // to 1.
        dx = (int)lround((double)(raw.lastX - s_in.lastAbsX) / 65535.0 * s_in.screenW);
        dy = (int)lround((double)(raw.lastY - s_in.lastAbsY) / 65535.0 * s_in.screenH);
        s_in.lastAbsX = raw.lastX;
        s_in.lastAbsY = raw.lastY;
    }
    record->message = WM_OS_MOUSE_RELATIVE;
    // Both steps are packed as 16-bit values that Low and High unpack with their sign: dx = 2, dy
    // = -1 becomes 0xFFFF0002. Masking dx keeps a negative one from overwriting the dy half.
    record->lParam = (uint32_t)(dy & 0xFFFF) << 16 | (uint32_t)(dx & 0xFFFF);
    return true;
}

// Gives the touch the lowest free slot, extending the array only when all existing slots are in
// use. OS_INPUT_TOUCH_SLOTS as the result means there is no room.
unsigned TakeTouchSlot(uint32_t id) {
    unsigned slot = 0;
    while (slot < s_in.touch.Count() && s_in.touch[slot].inUse) ++slot;
    if (slot == s_in.touch.Count()) {
        // Why: the event loop keeps one bit per slot, so a slot beyond them could not be told apart.
        if (slot >= OS_INPUT_TOUCH_SLOTS) return OS_INPUT_TOUCH_SLOTS;
        s_in.touch.Add(TouchSlot{false, 0});
    }
    s_in.touch[slot] = TouchSlot{true, id};
    return slot;
}

// Compares ids only in slots in use, because a freed slot still holds its old id.
// OS_INPUT_TOUCH_SLOTS means not found.
unsigned FindTouchSlot(uint32_t id) {
    for (unsigned slot = 0; slot < s_in.touch.Count(); ++slot)
        if (s_in.touch[slot].inUse && s_in.touch[slot].id == id) return slot;
    return OS_INPUT_TOUCH_SLOTS;
}

// Splits one WM_TOUCH into a queue record per touch, with wParam as the slot and lParam as the
// packed client position. False means the batch was not read and nothing was posted.
bool ConvertTouch(HPlatWindow window, uint32_t wParam, uint32_t lParam) {
    const unsigned count = wParam & 0xFFFF;
    if (!count) return false;
    // Why: the count comes with the message; the batch is read into a bounded buffer.
    constexpr unsigned MAX_BATCH = 32;
    PlatTouchInput inputs[MAX_BATCH];
    if (count > MAX_BATCH || !PlatWindowGetTouchInput(lParam, count, inputs)) return false;
    for (unsigned i = 0; i < count; ++i) {
        const PlatTouchInput& input = inputs[i];
        uint32_t message;
        unsigned slot;
        if (input.flags & TOUCHEVENTF_DOWN) {
            message = WM_OS_TOUCH_DOWN;
            slot = TakeTouchSlot(input.id);
            if (slot >= OS_INPUT_TOUCH_SLOTS) {
                LOG_ONCE(LOG_ERROR, "OsInputWindowProc: more than %u touches at once; the new one is ignored",
                         OS_INPUT_TOUCH_SLOTS);
                continue;
            }
        } else if (input.flags & (TOUCHEVENTF_UP | TOUCHEVENTF_MOVE)) {
            message = (input.flags & TOUCHEVENTF_UP) ? WM_OS_TOUCH_UP : WM_OS_TOUCH_MOVE;
            slot = FindTouchSlot(input.id);
            // A touch that was refused a slot on its way down also ends here for its moves and its
            // release, so the event loop sees none of it.
            if (slot >= OS_INPUT_TOUCH_SLOTS) continue;
            // The slot is free from here on, before the release is translated. A later touch may
            // take it at once; its down record is then posted after this release.
            if (message == WM_OS_TOUCH_UP) s_in.touch[slot].inUse = false;
        } else {
            continue;
        }
        // Touch positions come in hundredths of a screen pixel: 12345 becomes 123.
        int x = input.x / 100, y = input.y / 100;
        if (!PlatWindowScreenToClient(window, &x, &y)) continue;
        OsInputPostMsg(OsWinMsg{window, message, slot, (uint32_t)y << 16 | ((uint32_t)x & 0xFFFF), nullptr});
    }
    // The touch handle belongs to the receiver once the batch is handled, so it is closed after
    // all entries have been gone through.
    PlatWindowCloseTouchInput(lParam);
    return true;
}

// ---- Pumping --------------------------------------------------------------------------------------------

// Whether a message waits; it stays in the thread's queue.
bool OsInputPeekMessage(PlatMsg* msg) {
    return PlatWindowPeek(msg, false);
}

// Takes the next message; false when it is the quit message. *eaten: the input method keeps the key.
bool OsInputGetMessage(PlatMsg* msg, bool* eaten) {
    return ImeGetMessage(msg, eaten);
}

// ---- Translation ------------------------------------------------------------------------------------------

bool OsInputTranslateKey(const OsWinMsg& record, OsMsg* msg) {
    // Builds the key id from the scan code rather than from wParam. If the scan code maps to
    // VK_LEFT, bit 24 of lParam decides between the arrow key (29) and the number pad's 4 (99).
    unsigned key;
    // Print Screen is recognised by its virtual key alone and skips the scan code lookup.
    if (record.wParam == VK_SNAPSHOT) {
        key = OS_KEY_PRINT_SCREEN;
    } else {
        // The key is the physical position on a US keyboard, whatever the user's layout calls it.
        uint32_t vk = PlatKeyScanToVkUs((record.lParam >> 16) & 0xFF);
        // The lookup must return a plain code, since the extended bit is added here from the
        // message.
        ASSERT(!(vk & VK_EXTENDED));
        if (record.lParam & (1u << 24)) vk |= VK_EXTENDED;
        key = OsInputKeyFromVk(vk);
    }
    // Alt+Enter and Alt+F4 give no key-down event. Only the press is held back; the release still
    // goes through.
    if (record.message == WM_SYSKEYDOWN && (key == OS_KEY_ENTER || key == OS_KEY_F4)) return false;
    // VK_PROCESSKEY in wParam says the input method has taken the key, although the scan code
    // would still name a physical key.
    if (record.wParam == VK_PROCESSKEY) return false;
    const bool down = record.message == WM_KEYDOWN || record.message == WM_SYSKEYDOWN;
    msg->type = down ? OS_MSG_KEY_DOWN : OS_MSG_KEY_UP;
    msg->a = key;
    // Bit 30 is the previous key state: on a press it marks auto-repeat, and on a release the
    // system has it set anyway.
    msg->b = (record.lParam & (1u << 30)) ? 0x4000 : 0;
    return true;
}

// Besides filling the event, this keeps the mouse captured from the first button pressed to the
// last one released, so a drag that leaves the window still delivers its moves and its release.
bool TranslateButton(const OsWinMsg& record, OsMsg* msg) {
    unsigned button;
    bool up = false, doubleClick = false;
    switch (record.message) {
    case WM_LBUTTONDOWN:
        button = 0;
        break;
    case WM_LBUTTONUP:
        button = 0;
        up = true;
        break;
    case WM_LBUTTONDBLCLK:
        button = 0;
        doubleClick = true;
        break;
    case WM_MBUTTONDOWN:
        button = 1;
        break;
    case WM_MBUTTONUP:
        button = 1;
        up = true;
        break;
    case WM_MBUTTONDBLCLK:
        button = 1;
        doubleClick = true;
        break;
    case WM_RBUTTONDOWN:
        button = 2;
        break;
    case WM_RBUTTONUP:
        button = 2;
        up = true;
        break;
    case WM_RBUTTONDBLCLK:
        button = 2;
        doubleClick = true;
        break;
    default:
        // Only the X button messages reach this branch; the high word of wParam tells the first
        // (button 3) from the second (button 4).
        button = (record.wParam >> 16) == 1 ? 3 : 4;
        up = record.message == WM_XBUTTONUP;
        doubleClick = record.message == WM_XBUTTONDBLCLK;
        break;
    }
    if (up) {
        s_in.buttonsHeld &= ~(1u << button);
        // With left and right held the mask is 5; releasing left leaves 4 and the capture stays,
        // releasing right leaves 0 and ends it. The bit is cleared first so that the resulting
        // WM_CAPTURECHANGED is not reported as a lost capture.
        if (!s_in.buttonsHeld) PlatWindowReleaseCapture();
    } else {
        if (!s_in.buttonsHeld) PlatWindowSetCapture(record.window);
        s_in.buttonsHeld |= 1u << button;
    }
    msg->type = up ? OS_MSG_MOUSE_UP : OS_MSG_MOUSE_DOWN;
    msg->x = Low(record.lParam);
    msg->y = High(record.lParam);
    msg->a = button;
    msg->b = doubleClick ? 1 : 0;
    return true;
}

bool TranslateTouch(const OsWinMsg& record, OsMsg* msg, uint32_t type) {
    // Why: the slot may come from any sender, and the event loop shifts by it.
    if (record.wParam >= OS_INPUT_TOUCH_SLOTS) {
        LOG_ONCE(LOG_ERROR, "OsInputTranslate: touch slot %u is out of range; ignored", record.wParam);
        return false;
    }
    msg->type = type;
    msg->a = record.wParam;
    msg->x = Low(record.lParam);
    msg->y = High(record.lParam);
    return true;
}

} // namespace

// Binary search in the copy sorted by vk. The extended bit is part of the comparison, so an
// extended code without its own row gives OS_KEY_UNKNOWN, not the plain key.
unsigned OsInputKeyFromVk(uint32_t vk) {
    const KeyRow* end = s_keys.byVk + KEY_ROWS;
    const KeyRow* row =
        std::lower_bound(s_keys.byVk, end, vk, [](const KeyRow& r, uint32_t v) { return r.vk < v; });
    return row != end && row->vk == vk ? row->key : OS_KEY_UNKNOWN;
}

void OsInputInit() {
    PlatWindowGetScreenSize(&s_in.screenW, &s_in.screenH);
    PlatWindowRegisterRawMouse();
}

// Runs inside the window procedure and mostly just queues; the meaning is worked out later by
// OsInputTranslate. WM_TOUCH is replaced by the records ConvertTouch posts, and raw input that
// cannot be read is not queued.
bool OsInputWindowProc(HPlatWindow window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    OsWinMsg record{window, message, wParam, lParam, nullptr};
    if (message == WM_TOUCH) return ConvertTouch(window, wParam, lParam);
    if (message == WM_INPUT && !ConvertRawInput(&record)) return false;
    // The filter must come before the post, because it may attach a data block to the record and
    // the queue has to receive the record with it.
    const bool consumed = ImeWindowFilter(&record);
    OsInputPostMsg(record);
    return consumed;
}

// Handles at most one message. The peek comes first because taking a message waits when none is
// there; false therefore means the thread's queue was empty.
bool OsInputPumpOne(bool* quit) {
    PlatMsg msg;
    if (!OsInputPeekMessage(&msg)) return false;
    bool eaten = false;
    // *quit is only ever set here, so the caller has to clear it beforehand.
    if (!OsInputGetMessage(&msg, &eaten)) *quit = true;
    // An eaten key still counts as a message handled, so the caller goes on pumping.
    if (eaten) return true;
    // The x87 precision bits that the system's dispatch could change do not exist on this build.
    PlatWindowDispatch(msg);
    return true;
}

// Turns a queued record into an event; false means there is none, though the state may have
// changed. Apart from WM_MOUSELEAVE, the cases handled here write just the fields they use, so
// other fields keep what the caller put there.
bool OsInputTranslate(const OsWinMsg& record, OsMsg* msg) {
    switch (record.message) {
    case WM_MOVE:
    case WM_SIZE:
        msg->type = record.message == WM_MOVE ? OS_MSG_WINDOW_MOVE : OS_MSG_SIZE;
        msg->x = Low(record.lParam);
        msg->y = High(record.lParam);
        return true;
    case WM_ACTIVATE:
        msg->type = OS_MSG_ACTIVATE;
        // The low word is the activation kind, zero for inactive; the high word holds the
        // minimized state and must not count.
        msg->a = (record.wParam & 0xFFFF) ? 1 : 0;
        return true;
    case WM_SETFOCUS:
        msg->type = OS_MSG_SET_FOCUS;
        return true;
    case WM_KILLFOCUS:
        msg->type = OS_MSG_KILL_FOCUS;
        return true;
    case WM_CLOSE:
        // Closing destroys the window right here, and no event is made of it.
        PlatWindowDestroy(record.window);
        return false;
    case WM_ACTIVATEAPP:
        msg->type = OS_MSG_ACTIVATE_APP;
        msg->a = record.wParam;
        return true;
    case WM_INPUTLANGCHANGE:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
    case WM_OS_IME_READING:
        return ImeTranslate(record, msg);
    case WM_OS_MSG:
    case WM_OS_IME_COMPOSITION:
    case WM_OS_IME_CAND_OPEN:
    case WM_OS_IME_CAND_CHANGE:
    case WM_OS_IME_CAND_CLOSE:
    case WM_OS_IME_READING_POST:
    case WM_OS_IME_READING_CLOSE:
        return ImeTranslateApp(record, msg);
    case WM_DISPLAYCHANGE:
        // Keeps the scale for absolute raw input in step with the new resolution; the event loop
        // is not told.
        s_in.screenW = record.lParam & 0xFFFF;
        s_in.screenH = record.lParam >> 16;
        return false;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return OsInputTranslateKey(record, msg);
    case WM_CHAR:
    case WM_OS_IME_CHAR: {
        const wchar ch = (wchar)record.wParam;
        // Control characters such as backspace (8), tab (9) and return (13) are dropped as text;
        // those keys are reported through the key messages.
        if (ch < 32 || ch == 127) return false;
        msg->type = record.message == WM_CHAR ? OS_MSG_CHAR : OS_MSG_IME_CHAR;
        msg->a = ch;
        msg->b = (record.lParam & (1u << 30)) ? 0x4000 : 0;
        return true;
    }
    case WM_TIMER:
        msg->type = OS_MSG_TIMER;
        return true;
    case WM_MOUSEMOVE:
        // Raw motion stands in for cursor motion in relative mode; passing both would report one
        // movement twice.
        if (s_in.relative) return false;
        // Storing the result means a request that failed is tried again on the next move.
        if (!s_in.tracking) s_in.tracking = PlatWindowTrackMouseLeave(record.window);
        msg->type = OS_MSG_MOUSE_MOVE;
        msg->x = Low(record.lParam);
        msg->y = High(record.lParam);
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK:
        return TranslateButton(record, msg);
    case WM_MOUSEWHEEL: {
        // Unlike the other mouse messages, the wheel message carries screen coordinates, hence the
        // conversion below.
        int x = Low(record.lParam), y = High(record.lParam);
        if (!PlatWindowScreenToClient(record.window, &x, &y)) return false;
        msg->type = OS_MSG_MOUSE_WHEEL;
        msg->x = x;
        msg->y = y;
        // The wheel step is signed and is widened with its sign: a high word of 0xFF88 is -120 and
        // is stored as 0xFFFFFF88.
        msg->a = (uint32_t)(int32_t)High(record.wParam);
        return true;
    }
    case WM_CAPTURECHANGED:
        // With no button held the change follows from a normal release. Otherwise something else
        // took the mouse, and clearing the mask lets the next press capture again.
        if (!s_in.buttonsHeld) return false;
        s_in.buttonsHeld = 0;
        msg->type = OS_MSG_CAPTURE_LOST;
        return true;
    case WM_DEVICECHANGE:
        if (record.wParam != DBT_DEVICEARRIVAL && record.wParam != DBT_DEVICEREMOVECOMPLETE) return false;
        msg->type = OS_MSG_DEVICE_CHANGE;
        msg->a = record.wParam == DBT_DEVICEARRIVAL ? 1 : 0;
        return true;
    case WM_MOUSELEAVE:
        *msg = OsMsg{OS_MSG_MOUSE_LEAVE, 0, 0, 0, 0, nullptr};
        s_in.tracking = false;
        return true;
    case WM_DPICHANGED:
        msg->type = OS_MSG_DPI;
        msg->x = Low(record.wParam);
        msg->y = High(record.wParam);
        return true;
    case WM_APP:
        msg->type = OS_MSG_APP0;
        return true;
    case WM_APP + 1:
        msg->type = OS_MSG_APP1;
        return true;
    case WM_OS_MOUSE_RELATIVE:
        // Raw motion still in the queue when relative mode ends is dropped here.
        if (!s_in.relative) return false;
        msg->type = OS_MSG_MOUSE_MOVE_RELATIVE;
        msg->x = Low(record.lParam);
        msg->y = High(record.lParam);
        return true;
    case WM_OS_TOUCH_DOWN:
        return TranslateTouch(record, msg, OS_MSG_TOUCH_DOWN);
    case WM_OS_TOUCH_MOVE:
        return TranslateTouch(record, msg, OS_MSG_TOUCH_MOVE);
    case WM_OS_TOUCH_UP:
        return TranslateTouch(record, msg, OS_MSG_TOUCH_UP);
    default:
        return false;
    }
}

// Starts relative mode in the focused window. A repeated call succeeds without touching the saved
// cursor position; without focus or a readable cursor nothing is changed.
bool OsInputRelativeBegin() {
    if (s_in.relative) return true;
    const HPlatWindow focus = PlatWindowGetFocus();
    int x, y;
    if (focus == PLAT_WINDOW_NONE || !PlatWindowGetCursorPos(&x, &y)) return false;
    s_in.savedX = x;
    s_in.savedY = y;
    PlatWindowSetRelativeMouse(focus, true);
    // Why: a screen size that could not be read must not divide.
    s_in.lastAbsX = s_in.screenW ? (int)lround((double)x / s_in.screenW * 65535.0) : 0;
    // The cursor is converted to the raw range so that the first absolute report is measured from
    // it: y = 540 on a 1080-pixel-high screen gives 32767.5, rounded to 32768.
    s_in.lastAbsY = s_in.screenH ? (int)lround((double)y / s_in.screenH * 65535.0) : 0;
    s_in.relative = true;
    s_in.relativeWindow = focus;
    return true;
}

// Puts the cursor back where it was when the mode began; does nothing when the mode is off, so
// OsInputReset can call it unconditionally.
void OsInputRelativeEnd() {
    if (!s_in.relative) return;
    PlatWindowSetCursorPos(s_in.savedX, s_in.savedY);
    s_in.relative = false;
    PlatWindowSetRelativeMouse(s_in.relativeWindow, false);
}

// Asks for the key's state directly instead of following queued events. Only the keys listed may
// be passed; another one runs into the assertion.
bool OsInputIsKeyDownAsync(unsigned key) {
    switch (key) {
    case OS_KEY_ALT:
        return PlatKeyIsDown(VK_MENU);
    case OS_KEY_CTRL:
        return PlatKeyIsDown(VK_CONTROL);
    case OS_KEY_SHIFT:
        return PlatKeyIsDown(VK_SHIFT);
    case OS_KEY_SPACE:
        return PlatKeyIsDown(VK_SPACE);
    case OS_KEY_RIGHT:
        return PlatKeyIsDown(VK_RIGHT);
    default:
        ASSERT_NO_CASE(key);
    }
}

bool OsInputIsShiftDown(unsigned key) {
    switch (key) {
    case OS_KEY_SHIFT:
        return PlatKeyIsDown(VK_SHIFT);
    default:
        ASSERT_NO_CASE(key);
    }
}

// Reports whether the lock is on, not whether the key is held down; Caps Lock is the only key
// accepted.
bool OsInputIsKeyToggled(unsigned key) {
    switch (key) {
    case OS_KEY_CAPS_LOCK:
        return PlatWindowIsKeyToggled(VK_CAPITAL);
    default:
        ASSERT_NO_CASE(key);
    }
}

// Goes from the key id back to a virtual key, then to its US scan code, and from there to a
// character; 0 when the id has no row. For an id shared by several rows, the one with the smallest
// vk is used.
wchar OsInputGetKeyChar(unsigned key) {
    const KeyRow* end = s_keys.byKey + KEY_ROWS;
    const KeyRow* row =
        std::lower_bound(s_keys.byKey, end, key, [](const KeyRow& r, unsigned k) { return r.key < k; });
    if (row == end || row->key != key) return 0;
    // The extended bit is this table's own addition to the code and is removed before the platform
    // lookup.
    return PlatKeyScanToChar(PlatKeyVkToScanUs(row->vk & ~VK_EXTENDED));
}

// Drops queued records and input state, but keeps the screen size, which is read only at init and
// on a display change.
void OsInputReset() {
    OsInputQueueReset();
    OsInputRelativeEnd();
    s_in.buttonsHeld = 0;
    s_in.tracking = false;
    s_in.touch.Clear();
}
