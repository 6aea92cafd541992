// OsInput.h: the operating system's input between the window and the event loop: window messages queued
// as records and translated into OsMsg records, physical key ids, gamepads, input providers and key queries.
#pragma once

#include "Base/Rtl/Types.h"
#include "Platform/Window/PlatWindow.h"

#include <cstdint>

// ---- Records ------------------------------------------------------------------------------------------

// OsMsg types.
enum EOsMsgType : uint32_t {
    OS_MSG_CHAR = 0,          // a = character, b = 0x4000 on repeat
    OS_MSG_DEVICE_CHANGE = 1, // a = 1 arrival, 0 removal
    OS_MSG_APP0 = 2,
    OS_MSG_APP1 = 3,
    OS_MSG_DPI = 4,             // x, y = DPI
    OS_MSG_IME_CAND_CHANGE = 5, // data = candidate record
    OS_MSG_IME_CAND_OPEN = 6,   // data = candidate record
    OS_MSG_IME_CAND_CLOSE = 7,
    OS_MSG_IME_CHAR = 8,     // as OS_MSG_CHAR
    OS_MSG_IME_STATUS = 9,   // x = source, a = status, b = language
    OS_MSG_IME_READING = 10, // data = reading record
    OS_MSG_IME_READING_CLOSE = 11,
    OS_MSG_IME_SELECTION = 12,   // x = caret, a = start, b = end
    OS_MSG_IME_COMPOSITION = 13, // data = composition record
    OS_MSG_KEY_DOWN = 14,        // a = OS key id, b = 0x4000 on repeat
    OS_MSG_KEY_UP = 15,          // a = OS key id, b = 0x4000 bit of the message
    OS_MSG_KILL_FOCUS = 16,
    OS_MSG_MOUSE_MOVE_RELATIVE = 17, // x, y = motion in pixels
    OS_MSG_MOUSE_DOWN = 18,          // x, y; a = button; b = 1 for a double click
    OS_MSG_MOUSE_LEAVE = 19,
    OS_MSG_MOUSE_MOVE = 20, // x, y
    OS_MSG_MOUSE_UP = 21,   // x, y; a = button
    OS_MSG_CAPTURE_LOST = 22,
    OS_MSG_MOUSE_WHEEL = 23, // x, y; a = signed wheel delta (120 per notch)
    OS_MSG_WINDOW_MOVE = 24, // x, y
    OS_MSG_OSK_DISMISSED = 25,
    OS_MSG_ACTIVATE_APP = 26, // a = active
    OS_MSG_ACTIVATE = 27,     // a = 1 when activated
    OS_MSG_SET_FOCUS = 28,
    OS_MSG_SIZE = 29, // x = width, y = height
    OS_MSG_TIMER = 30,
    OS_MSG_TOUCH_CANCEL = 31, // x, y
    OS_MSG_TOUCH_DOWN = 32,   // x, y; a = slot
    OS_MSG_TOUCH_MOVE = 33,   // x, y; a = slot
    OS_MSG_TOUCH_UP = 34,     // x, y; a = slot
};

// One translated input record. Points are client pixels. data, used only by the input-method types, is
// a heap block (MemAlloc) that the receiver frees with MemFree.
struct OsMsg {
    uint32_t type;
    int32_t x;
    int32_t y;
    uint32_t a;
    uint32_t b;
    void* data;
};

// One window message as queued: data is null unless the input-method filter attached a block to it.
struct OsWinMsg {
    HPlatWindow window;
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
    void* data;
};

// Private window messages of the input layer and the input method.
constexpr uint32_t WM_OS_IME_READING = WM_APP + 2;     // data = reading record
constexpr uint32_t WM_OS_IME_CHAR = WM_APP + 3;        // a character the input method let through
constexpr uint32_t WM_OS_MSG = WM_APP + 4;             // data = a ready OsMsg (freed by the translation)
constexpr uint32_t WM_OS_IME_COMPOSITION = WM_APP + 5; // data = composition record
constexpr uint32_t WM_OS_IME_CAND_OPEN = WM_APP + 6;   // data = candidate record
constexpr uint32_t WM_OS_IME_CAND_CHANGE = WM_APP + 7; // data = candidate record
constexpr uint32_t WM_OS_IME_CAND_CLOSE = WM_APP + 8;
constexpr uint32_t WM_OS_IME_READING_POST = WM_APP + 9; // data = reading record
constexpr uint32_t WM_OS_IME_READING_CLOSE = WM_APP + 10;
constexpr uint32_t WM_OS_MOUSE_RELATIVE = WM_APP + 11; // lParam = dy << 16 | dx (16 bits each)
constexpr uint32_t WM_OS_TOUCH_DOWN = WM_APP + 12;     // wParam = slot, lParam = client point
constexpr uint32_t WM_OS_TOUCH_UP = WM_APP + 13;
constexpr uint32_t WM_OS_TOUCH_MOVE = WM_APP + 14;

// ---- Key ids ------------------------------------------------------------------------------------------
// Physical key positions of a US keyboard: letters and digits are their ASCII codes, F1-F12 32-43, the
// keypad's digits 95-104 whatever Num Lock says.

constexpr unsigned OS_KEY_ALT = 0, OS_KEY_CTRL = 1, OS_KEY_SHIFT = 2, OS_KEY_CAPS_LOCK = 5;
constexpr unsigned OS_KEY_ENTER = 20, OS_KEY_SPACE = 21, OS_KEY_RIGHT = 30, OS_KEY_PRINT_SCREEN = 16;
constexpr unsigned OS_KEY_F1 = 32, OS_KEY_F4 = 35, OS_KEY_NUMPAD0 = 95, OS_KEY_NUMPAD_ENTER = 105;
constexpr unsigned OS_KEY_RIGHT_ALT = 114, OS_KEY_RIGHT_CTRL = 115;
constexpr unsigned OS_KEY_UNKNOWN = 116;
constexpr unsigned KEYS = 117;

// Virtual key with this bit: the extended-scan-code variant of the key.
constexpr uint32_t VK_EXTENDED = 0x80000000;

// The OS key id of a virtual key (VK_EXTENDED for the extended variant); OS_KEY_UNKNOWN when it has none.
unsigned OsInputKeyFromVk(uint32_t vk);

// ---- Window messages and the queue --------------------------------------------------------------------
// All of this runs on the thread that owns the render window.

// Records the primary screen's size and asks for raw mouse input. Once, when the render window exists.
void OsInputInit();
// The render window's procedure hands every message here; true when it is consumed (the window procedure
// then returns 0 without the default procedure).
bool OsInputWindowProc(HPlatWindow window, uint32_t message, uint32_t wParam, uint32_t lParam);
// Appends a record to the queue; true.
bool OsInputPostMsg(const OsWinMsg& record);
// Takes and dispatches at most one waiting window message; false when none waits. *quit = true when it was
// the quit message.
bool OsInputPumpOne(bool* quit);
// The next record that translates into *msg (zeroed by the caller); false when the queue runs dry.
bool OsInputReadMsg(OsMsg* msg);
// One window message into *msg; false when it gives none. Also the native window kit's translator.
bool OsInputTranslate(const OsWinMsg& record, OsMsg* msg);
// Drops what was read, and what stayed unread for two compactions; once per presented frame.
void OsInputCompact(HPlatWindow window);

// ---- Mouse and keys -----------------------------------------------------------------------------------

// Relative mode: the cursor hidden and held in the focus window, motion as OS_MSG_MOUSE_MOVE_RELATIVE.
// True when it is (or already was) on; false when no window of the program is active.
bool OsInputRelativeBegin();
void OsInputRelativeEnd(); // puts the cursor back where relative mode began
// Whether the key is down right now: only OS_KEY_ALT, OS_KEY_CTRL, OS_KEY_SHIFT, OS_KEY_SPACE and
// OS_KEY_RIGHT; any other id is a fatal assertion.
bool OsInputIsKeyDownAsync(unsigned key);
bool OsInputIsShiftDown(unsigned key);  // only OS_KEY_SHIFT; any other id asserts
bool OsInputIsKeyToggled(unsigned key); // only OS_KEY_CAPS_LOCK; any other id asserts
// The character the key types on the user's layout (letters in capitals); 0 when none.
wchar OsInputGetKeyChar(unsigned key);
// Starts the Media Center shell where the system has one (this one has none: nothing happens).
void OsInputLaunchMediaCenter();
// One Page Down or Page Up key press (no release) as if typed.
void OsInputSendPageDown();
void OsInputSendPageUp();

// ---- Input providers ----------------------------------------------------------------------------------

struct OsInputOskRect {
    float left, top, right, bottom; // screen pixels
};
// Dispatches a record as if it had come from the queue.
typedef void (*FOsInputPostProc)(const OsMsg& msg, void* eventContext);

// A source of input besides the window (the platform layer's, which can show an on-screen keyboard).
class OsInputProvider {
public:
    virtual void Poll(FOsInputPostProc post, void* eventContext) = 0;
    virtual bool IsOskAvailable() = 0;
    virtual bool OskShow(const OsInputOskRect& rect) = 0; // true when shown
    virtual void OskHide() = 0;

protected:
    ~OsInputProvider() = default;
};

// Inserts before the first provider of lower priority; the list does not own the provider.
void OsInputRegisterProvider(OsInputProvider* provider, int priority);
void OsInputUnregisterProvider(OsInputProvider* provider); // absent: nothing
void OsInputPollProviders(FOsInputPostProc post, void* eventContext);
// The first available provider's on-screen keyboard; false when none is available.
bool OsInputOskShow(const OsInputOskRect& rect);
void OsInputOskHide();

// The edit control's text, selection and text rectangle for the input method.
void OsInputImeSetText(const wchar* text, unsigned chars);
void OsInputImeSetSelection(unsigned caret, unsigned start, unsigned end);
void OsInputImeSetTextRect(int left, int top, int right, int bottom);

// ---- Gamepads -----------------------------------------------------------------------------------------

constexpr unsigned OS_INPUT_MAX_GAMEPADS = 4;

struct OsGamepadState {
    float leftX, leftY, rightX, rightY; // -1..1, y up; exactly 0 inside the dead zone
    float leftTrigger, rightTrigger;    // 0..1
    uint32_t buttons;                   // bits 1-16 (OS_GAMEPAD_*); bit 0 never
};
constexpr unsigned OS_GAMEPAD_A = 1, OS_GAMEPAD_B = 2, OS_GAMEPAD_X = 3, OS_GAMEPAD_Y = 4;
constexpr unsigned OS_GAMEPAD_START = 5, OS_GAMEPAD_BACK = 6, OS_GAMEPAD_LEFT_SHOULDER = 7;
constexpr unsigned OS_GAMEPAD_RIGHT_SHOULDER = 8, OS_GAMEPAD_LEFT_TRIGGER = 9, OS_GAMEPAD_RIGHT_TRIGGER = 10;
constexpr unsigned OS_GAMEPAD_LEFT_THUMB = 11, OS_GAMEPAD_RIGHT_THUMB = 12, OS_GAMEPAD_DPAD_DOWN = 13;
constexpr unsigned OS_GAMEPAD_DPAD_LEFT = 14, OS_GAMEPAD_DPAD_UP = 15, OS_GAMEPAD_DPAD_RIGHT = 16;

// Support values.
constexpr unsigned OS_GAMEPAD_SUPPORT_NONE = 1, OS_GAMEPAD_SUPPORT_PRESENT = 2;

// Opens the controller library once per process; later calls do nothing. Any thread.
void OsInputGamepadLoad();
// OS_GAMEPAD_SUPPORT_PRESENT when controllers can be read, else OS_GAMEPAD_SUPPORT_NONE. index 0..3; a
// larger one asserts.
unsigned OsInputGamepadGetSupport(unsigned index);
// True with *state when controller index (0..3) is connected; false, state untouched, otherwise.
bool OsInputGamepadGetState(unsigned index, OsGamepadState* state);
// The program's state from a raw controller state (sticks with the dead zone rescaled). Pure.
struct PlatGamepadRaw;
void OsInputGamepadMap(const PlatGamepadRaw& raw, OsGamepadState* state);
