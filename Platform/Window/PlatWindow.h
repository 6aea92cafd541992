// PlatWindow.h: windows, their message queue and the mouse, keyboard and touch input of the window system,
// delivered as the window messages (numbers and parameter layout) that the input layer reads.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// A window; 0 is none. Ids are never reused, so a stale id is simply "not a window".
enum class HPlatWindow : uint32_t {};
constexpr HPlatWindow PLAT_WINDOW_NONE{};

// Window messages. Parameters are 32-bit; points are two signed 16-bit halves (x low, y high).
constexpr uint32_t WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_INPUTLANGCHANGE = 0x0051, WM_DISPLAYCHANGE = 0x007E, WM_INPUT = 0x00FF;
constexpr uint32_t WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_IME_STARTCOMPOSITION = 0x010D, WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F, WM_TIMER = 0x0113;
constexpr uint32_t WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A, WM_XBUTTONDOWN = 0x020B;
constexpr uint32_t WM_XBUTTONUP = 0x020C, WM_XBUTTONDBLCLK = 0x020D, WM_CAPTURECHANGED = 0x0215;
constexpr uint32_t WM_DEVICECHANGE = 0x0219, WM_TOUCH = 0x0240, WM_IME_SETCONTEXT = 0x0281;
constexpr uint32_t WM_IME_NOTIFY = 0x0282, WM_MOUSELEAVE = 0x02A3, WM_DPICHANGED = 0x02E0;
constexpr uint32_t WM_ERASEBKGND = 0x0014, WM_SETCURSOR = 0x0020, WM_NCHITTEST = 0x0084;
constexpr uint32_t WM_SYSCHAR = 0x0106, WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_APP = 0x8000;
// WM_SYSCOMMAND's commands (wParam with its low 4 bits cleared); SC_KEYMENU's lParam is the character
// typed with Alt (13 for Alt+Enter).
constexpr uint32_t SC_MAXIMIZE = 0xF030, SC_KEYMENU = 0xF100;

// WM_DEVICECHANGE's wParam values that the program reads.
constexpr uint32_t DBT_DEVICEARRIVAL = 0x8000, DBT_DEVICEREMOVECOMPLETE = 0x8004;
// WM_IME_NOTIFY commands.
constexpr uint32_t IMN_CLOSESTATUSWINDOW = 1, IMN_OPENSTATUSWINDOW = 2, IMN_CHANGECANDIDATE = 3;
constexpr uint32_t IMN_CLOSECANDIDATE = 4, IMN_OPENCANDIDATE = 5, IMN_SETCONVERSIONMODE = 6;
constexpr uint32_t IMN_SETOPENSTATUS = 8, IMN_PRIVATE = 14;
// WM_IME_COMPOSITION's lParam flags: what changed.
constexpr uint32_t GCS_COMPSTR = 0x0008, GCS_COMPATTR = 0x0010, GCS_COMPCLAUSE = 0x0020;
constexpr uint32_t GCS_CURSORPOS = 0x0080, GCS_RESULTSTR = 0x0800;

// Key messages' lParam: bits 16-23 scan code, bit 24 extended key, bit 29 Alt held, bit 30 the key was
// down before, bit 31 the key is going up. Text arrives as WM_CHAR, one message per UTF-16 unit. The
// wheel's wParam high half counts 120 per notch; its lParam is a screen point.

struct PlatMsg {
    HPlatWindow window;
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
};

// A window procedure: called on the window thread for each dispatched or sent message; its result goes
// back to PlatWindowDispatch / PlatWindowSend.
typedef uint32_t (*FPlatWindowProc)(HPlatWindow window, uint32_t message, uint32_t wParam, uint32_t lParam);

// Window flags.
constexpr unsigned PLAT_WINDOW_NO_CLOSE = 1;      // no close box: the user cannot ask it to close
constexpr unsigned PLAT_WINDOW_DOUBLE_CLICKS = 2; // second clicks arrive as the double-click messages
constexpr unsigned PLAT_WINDOW_FULLSCREEN = 4;    // a full-screen (popup) window
constexpr unsigned PLAT_WINDOW_HIDDEN = 8;        // created hidden

// ---- Windows ------------------------------------------------------------------------------------------
// Everything below runs on the one thread that creates the windows and pumps their messages.

// Starts the window system once: true when it is usable. False and logged when there is no display.
bool PlatWindowInit();
// Stops the window system after the last window is gone (tests; the process's exit does it otherwise).
void PlatWindowShutdown();

// Creates a window with a client area of width x height pixels at screen (x, y); WM_CREATE, then WM_SIZE
// (the client size) and WM_MOVE (its place) reach proc
// before it returns. userData is kept for PlatWindowGetUserData. Null and logged on failure.
HPlatWindow PlatWindowCreate(const char* titleUtf8, int x, int y, unsigned width, unsigned height,
                             unsigned flags, FPlatWindowProc proc, uintptr_t userData);
// Sends WM_DESTROY, releases the capture it holds and destroys it; queued messages for it are dropped.
// False when it is not a window (already destroyed).
bool PlatWindowDestroy(HPlatWindow window);
bool PlatWindowIsWindow(HPlatWindow window);
uintptr_t PlatWindowGetUserData(HPlatWindow window); // 0 when not a window
unsigned PlatWindowGetFlags(HPlatWindow window);     // 0 when not a window
// Client size in pixels; false (0 x 0) when not a window.
bool PlatWindowGetClientSize(HPlatWindow window, unsigned* width, unsigned* height);
// Screen position of the client area's top-left pixel; false when not a window.
bool PlatWindowGetPos(HPlatWindow window, int* x, int* y);
bool PlatWindowSetPos(HPlatWindow window, int x, int y);
bool PlatWindowSetClientSize(HPlatWindow window, unsigned width, unsigned height);
// Screen point to client point in place; false (point untouched) when not a window.
bool PlatWindowScreenToClient(HPlatWindow window, int* x, int* y);
bool PlatWindowIsMinimized(HPlatWindow window);
bool PlatWindowMinimize(HPlatWindow window); // false when not a window
bool PlatWindowRestore(HPlatWindow window);
// Marks the window for a WM_PAINT, which comes when its queue is otherwise empty.
void PlatWindowInvalidate(HPlatWindow window);
// Copies width x height pixels of a top-down 24-bit image (bytes blue, green, red; rows of stride bytes)
// to the client area's top-left corner and shows it. False when not a window or the surface is lost.
bool PlatWindowPresent(HPlatWindow window, const uint8_t* pixels, unsigned stride, unsigned width,
                       unsigned height);

// ---- Messages -----------------------------------------------------------------------------------------

// The next message: true with it (taken when remove) or false when none is waiting. Reads the window
// system's events one at a time as the queue runs dry; timers and paints come when nothing else waits.
bool PlatWindowPeek(PlatMsg* msg, bool remove);
// Waits for the next message and takes it; false when it is WM_QUIT.
bool PlatWindowGet(PlatMsg* msg);
// Calls the message's window procedure; 0 when the window is gone.
uint32_t PlatWindowDispatch(const PlatMsg& msg);
// Calls the window procedure now; 0 when not a window.
uint32_t PlatWindowSend(HPlatWindow window, uint32_t message, uint32_t wParam, uint32_t lParam);
// Queues a message behind the waiting ones.
void PlatWindowPost(HPlatWindow window, uint32_t message, uint32_t wParam, uint32_t lParam);
void PlatWindowPostQuit(int exitCode);
// What a window does with a message it leaves alone: WM_CLOSE destroys it; the first WM_SYSKEYDOWN of
// Alt+Enter sends WM_SYSCOMMAND SC_KEYMENU with lParam 13; everything else nothing.
uint32_t PlatWindowDefProc(HPlatWindow window, uint32_t message, uint32_t wParam, uint32_t lParam);
// WM_TIMER with wParam = id every ms milliseconds (the program's clock); a second call resets it.
bool PlatWindowSetTimer(HPlatWindow window, uint32_t id, unsigned ms);
bool PlatWindowKillTimer(HPlatWindow window, uint32_t id); // false when there was no such timer

// ---- Mouse --------------------------------------------------------------------------------------------

// Routes the mouse to the window while a button is held outside it. Taking it from another window, and
// releasing it, send WM_CAPTURECHANGED to the window that had it; losing the focus does too.
void PlatWindowSetCapture(HPlatWindow window);
void PlatWindowReleaseCapture();
HPlatWindow PlatWindowGetCapture();
// Asks for one WM_MOUSELEAVE when the cursor leaves the window; false when not a window.
bool PlatWindowTrackMouseLeave(HPlatWindow window);
// The window with the keyboard focus (also the active one), or none.
HPlatWindow PlatWindowGetFocus();
// Cursor position in screen pixels; false when it cannot be read.
bool PlatWindowGetCursorPos(int* x, int* y);
void PlatWindowSetCursorPos(int x, int y);
// Hides the cursor, keeps it inside the window and reports raw motion (on), or undoes it (off).
void PlatWindowSetRelativeMouse(HPlatWindow window, bool on);
// From now on every mouse motion also arrives as WM_INPUT whose lParam is a raw-input handle.
void PlatWindowRegisterRawMouse();
// Raw mouse record of a WM_INPUT: flags bit 0 absolute (0..65535 per axis), else relative pixels.
struct PlatRawMouse {
    uint32_t flags;
    int32_t lastX, lastY;
};
// False when the handle is stale (the record was overwritten by later input) or unknown.
bool PlatWindowGetRawInput(uint32_t handle, PlatRawMouse* raw);

// ---- Touch --------------------------------------------------------------------------------------------

// Touch contacts reach this window as WM_TOUCH (wParam low half = count, lParam = touch handle) and no
// longer as mouse messages.
bool PlatWindowRegisterTouch(HPlatWindow window);
constexpr uint32_t TOUCHEVENTF_MOVE = 1, TOUCHEVENTF_DOWN = 2, TOUCHEVENTF_UP = 4;
struct PlatTouchInput {
    int32_t x, y; // screen position in hundredths of a pixel
    uint32_t id;  // the contact, the same from down to up
    uint32_t flags;
};
// Copies count entries of a WM_TOUCH's handle; false when the handle is stale or holds fewer entries.
bool PlatWindowGetTouchInput(uint32_t handle, unsigned count, PlatTouchInput* inputs);
void PlatWindowCloseTouchInput(uint32_t handle);

// ---- Screen and keyboard ------------------------------------------------------------------------------

// Primary screen size in pixels; false (0 x 0) when it cannot be read.
bool PlatWindowGetScreenSize(unsigned* width, unsigned* height);
// Display mode index of the primary screen as the window system lists them (largest first): its size in
// pixels, colour bits and refresh rate in Hz (0 when unknown); false (all 0) past the last mode or when
// the window system is not up.
bool PlatWindowGetDisplayMode(unsigned index, unsigned* width, unsigned* height, unsigned* colorBits,
                              unsigned* refreshRate);
// The primary screen's effective DPI (96 = 100%); 0 when it cannot be read.
unsigned PlatWindowGetDpi();

// Toggle state of Caps Lock (VK_CAPITAL) or Num Lock (VK_NUMLOCK); false for other keys.
bool PlatWindowIsKeyToggled(unsigned vk);
// Synthesises one key-down of the key (as if typed) for the focus window.
void PlatWindowSendKeyDown(unsigned vk);
// Shows a message box with one button and waits for it; false when none can be shown.
bool PlatWindowMessageBox(const char* titleUtf8, const char* textUtf8);

// ---- Window frames, displays and cursors (the render window) ----------------------------------------

// Whether windows are X11 windows (the window system runs on its x11 driver; Wayland sessions run under
// XWayland); false under the offscreen and dummy drivers or without a window system. Starts the window
// system when needed.
bool PlatWindowIsX11();
// The X11 window behind a window, for a graphics library to draw into; 0 when not a window or not X11.
uint64_t PlatWindowGetX11Window(HPlatWindow window);

struct PlatRect {
    int left, top, right, bottom;
};
// Replaces the window's user data; false when not a window.
bool PlatWindowSetUserData(HPlatWindow window, uintptr_t userData);
// Thickness of the window's frame on each side of the client area (all 0 when it has none or the system
// does not say); false when not a window.
bool PlatWindowGetBorders(HPlatWindow window, PlatRect* thickness);
// The primary display's usable area (without panels and docks); false when unknown.
bool PlatWindowGetPrimaryWorkArea(PlatRect* area);
// The display that holds the window: its whole bounds and its usable area; false when none.
bool PlatWindowGetMonitor(HPlatWindow window, PlatRect* bounds, PlatRect* work);
// Test seam: from now on the displays are this table (count 0: the system's again). A window is on the
// first display whose bounds hold its client area's top-left pixel, else on none.
void PlatWindowFakeMonitors(const PlatRect& primaryWork, const PlatRect* bounds, const PlatRect* works,
                            unsigned count);
// Visibility, caption, frame and desktop full screen; each false when not a window.
bool PlatWindowShow(HPlatWindow window, bool show);
bool PlatWindowIsVisible(HPlatWindow window);
bool PlatWindowSetTitle(HPlatWindow window, const char* titleUtf8);
bool PlatWindowSetBorderless(HPlatWindow window, bool borderless);
bool PlatWindowSetFullscreen(HPlatWindow window, bool fullscreen);
// Keeps the cursor inside the window (on) or lets it go (off).
bool PlatWindowSetGrab(HPlatWindow window, bool grab);
// Shows a 32 x 32 colour cursor (ARGB pixels, rows top first; alpha 0 is transparent) with its hot spot,
// over every window of the program, until PlatWindowSetBlankCursor; false when the system refuses.
bool PlatWindowSetColorCursor(const uint32_t* argb, int hotX, int hotY);
// No cursor at all over the program's windows.
void PlatWindowSetBlankCursor();
