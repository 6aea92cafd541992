// PlatWindow.cpp: windows and input on SDL; SDL's events become window messages on one message queue.
#include "Platform/Window/PlatWindow.h"

#include "Platform/Window/PlatWindowLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Fifo.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Ime/PlatImeSystem.h"
#include "Platform/Input/PlatKeyMap.h"
#include "Platform/Input/PlatKeyState.h"
#include "Platform/Library/PlatSdl.h"
#include "Platform/Window/PlatWindowFake.h"

#include <SDL.h>

namespace {

// Gives SDL windows a message-driven interface. PlatWindowPeek and PlatWindowGet call Fill, which
// polls SDL until Convert has put messages on the queue; the caller then passes them through
// PlatWindowDispatch to the window's procedure, while PlatWindowSend calls that procedure
// directly. Quit, paint and timers wait as flags or records and become messages only once the
// queue and SDL's events are used up. Windows are named by id because their records move within
// the array when one is destroyed. The state is global and nothing here locks it, so calls belong
// on one thread.
struct WindowRec {
    // Comes from a rising counter, so a destroyed window's id is not handed to the next window and
    // a late message finds nobody.
    HPlatWindow id;
    SDL_Window* sdl;
    // SDL's events name their window by this number; FindSdl leads from it back to the record.
    uint32_t sdlId;
    FPlatWindowProc proc;
    uintptr_t userData;
    unsigned flags;
    // Good for one WM_MOUSELEAVE: posting the message clears it, and the window has to ask again.
    bool trackLeave;
    // A paint is wanted. Being a flag, it merges several requests into one WM_PAINT.
    bool invalid;
    // Once set, fingers arrive as WM_TOUCH and the mouse events SDL makes from them are dropped.
    bool touch;
};

// Window and id together are the key; PlatWindowSetTimer keeps at most one record for a pair.
struct TimerRec {
    HPlatWindow window;
    uint32_t id;
    unsigned intervalMs;
    // A tick count that may wrap, so it is compared by signed difference and not by size.
    uint32_t dueMs;
};

// Raw-input and touch records are kept in small rings; a handle is a sequence number, so a handle that
// was overwritten by later input is recognised as stale instead of answering someone else's record.
constexpr unsigned RING = 64;
struct RawSlot {
    uint32_t handle;
    PlatRawMouse raw;
};
struct TouchSlot {
    uint32_t handle;
    PlatTouchInput input;
};

bool s_inited;
uint32_t s_nextId = 1;
TArray<WindowRec> s_windows;
TFifo<PlatMsg> s_queue;
TArray<TimerRec> s_timers;
HPlatWindow s_capture;
HPlatWindow s_focus;
bool s_quit;
int s_quitCode;
bool s_rawMouse;
// When not zero, PlatWindowGetDpi answers this in place of the measured density.
unsigned s_fakeDpi;
RawSlot s_raw[RING];
// Starts at 1 because handle 0 means no record, which is also what an unused slot holds.
uint32_t s_rawNext = 1;
TouchSlot s_touch[RING];
uint32_t s_touchNext = 1;

WindowRec* Find(HPlatWindow window) {
    if (window == PLAT_WINDOW_NONE) return nullptr;
    for (unsigned i = 0; i < s_windows.Count(); ++i)
        if (s_windows[i].id == window) return &s_windows[i];
    return nullptr;
}

WindowRec* FindSdl(uint32_t sdlId) {
    for (unsigned i = 0; i < s_windows.Count(); ++i)
        if (s_windows[i].sdlId == sdlId) return &s_windows[i];
    return nullptr;
}

// The window an event is for: its own, else (keys and text) the focus window.
HPlatWindow Target(uint32_t sdlId, bool orFocus) {
    if (WindowRec* rec = FindSdl(sdlId)) return rec->id;
    return orFocus ? s_focus : PLAT_WINDOW_NONE;
}

uint32_t Point(int x, int y) {
    // Going through 16 bits keeps a negative x from spilling its sign bits into y: (-5, 10)
    // becomes 0x000AFFFB. A reader has to take both halves as signed.
    return (uint32_t)(uint16_t)(int16_t)x | (uint32_t)(uint16_t)(int16_t)y << 16;
}

void Post(HPlatWindow window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    s_queue.Push(PlatMsg{window, message, wParam, lParam});
}

void SetKey(unsigned vk, bool down) {
    PlatKeySetDown(vk, down);
    // Why: the side-neutral codes read as down while either side is, as the system's key state does.
    PlatKeySetDown(VK_SHIFT, PlatKeyIsDown(VK_LSHIFT) || PlatKeyIsDown(VK_RSHIFT));
    PlatKeySetDown(VK_CONTROL, PlatKeyIsDown(VK_LCONTROL) || PlatKeyIsDown(VK_RCONTROL));
    PlatKeySetDown(VK_MENU, PlatKeyIsDown(VK_LMENU) || PlatKeyIsDown(VK_RMENU));
}

// Messages carry the side-neutral code, while the key state table keeps left and right apart.
unsigned NeutralVk(unsigned vk) {
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return vk;
    }
}

void OnKey(const SDL_KeyboardEvent& key) {
    HPlatWindow window = Target(key.windowID, true);
    unsigned scan;
    bool extended;
    PlatKeyFromSystemScancode(key.keysym.scancode, &scan, &extended);
    const unsigned vk = PlatKeyScanToVkState(scan, extended, (key.keysym.mod & KMOD_NUM) != 0);
    const bool down = key.type == SDL_KEYDOWN;
    // Taken before the state changes: letting go of Alt clears VK_MENU, yet that release must
    // still count as made with Alt and go out as WM_SYSKEYUP.
    const bool altBefore = PlatKeyIsDown(VK_MENU);
    if (vk) SetKey(vk, down);
    // Comes after SetKey, so the key state stays right even when no window takes the message.
    if (window == PLAT_WINDOW_NONE) return;
    const bool alt = down ? PlatKeyIsDown(VK_MENU) : altBefore;
    // Alt together with Control gives ordinary key messages, which keeps AltGr typing out of the
    // system keys. F10 is a system key even without Alt.
    const bool sys = (alt && !PlatKeyIsDown(VK_CONTROL)) || vk == VK_F10;
    // The low word is the repeat count, fixed at 1, and the scan code starts at bit 16. Scan code
    // 0x1E gives 0x001E0001 when first pressed and 0xC01E0001 when released.
    uint32_t lParam = 1 | scan << 16;
    if (extended) lParam |= 1u << 24;
    if (alt) lParam |= 1u << 29;
    // Why: as the system reports keys, a release always says the key was down before.
    if (key.repeat || !down) lParam |= 1u << 30;
    if (!down) lParam |= 1u << 31;
    const uint32_t message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    Post(window, message, NeutralVk(vk), lParam);
}

void OnText(const SDL_TextInputEvent& text) {
    HPlatWindow window = Target(text.windowID, true);
    if (window == PLAT_WINDOW_NONE) return;
    // The input method sees the text first; when it answers true the text is dealt with and no
    // WM_CHAR follows.
    if (PlatImeSystemOnCommit(window, text.text)) return;
    // UTF-8 never decodes to more units than it has bytes, so the event's own text size plus a
    // terminator is enough.
    wchar units[SDL_TEXTINPUTEVENT_TEXT_SIZE + 1];
    int count = StrFromUtf8(units, text.text, arrsize(units));
    for (int i = 0; i < count; ++i) Post(window, WM_CHAR, units[i], 1);
}

void OnMouseMotion(const SDL_MouseMotionEvent& motion) {
    WindowRec* rec = FindSdl(motion.windowID);
    // Without the touch test, a finger on a touch window would be reported twice, as touch and as
    // mouse.
    if (!rec || (rec->touch && motion.which == SDL_TOUCH_MOUSEID)) return;
    if (s_rawMouse) {
        // The record stays readable until 64 newer ones have come: handle 70 lies in slot 6, and
        // handle 134 overwrites it.
        const uint32_t handle = s_rawNext++;
        s_raw[handle % RING] = RawSlot{handle, PlatRawMouse{0, motion.xrel, motion.yrel}};
        Post(rec->id, WM_INPUT, 0, handle);
    }
    Post(rec->id, WM_MOUSEMOVE, 0, Point(motion.x, motion.y));
}

void OnMouseButton(const SDL_MouseButtonEvent& button) {
    WindowRec* rec = FindSdl(button.windowID);
    if (!rec || (rec->touch && button.which == SDL_TOUCH_MOUSEID)) return;
    // Ordered by SDL's button numbers: 1 left, 2 middle, 3 right, then the two extra buttons,
    // which share one message.
    static const uint32_t s_down[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN, WM_XBUTTONDOWN,
                                      WM_XBUTTONDOWN};
    // Why: the button number comes from the system and indexes the table; mice with more buttons exist.
    if (button.button < 1 || button.button > arrsize(s_down)) {
        LOG_ONCE(LOG_ERROR, "PlatWindow: mouse button %u has no message; ignored", button.button);
        return;
    }
    const unsigned index = button.button - 1u;
    // The high word tells the extra buttons apart: SDL button 4 gives 0x10000 and button 5 gives
    // 0x20000.
    const uint32_t wParam = index == 3 ? 1u << 16 : index == 4 ? 2u << 16 : 0;
    // The message numbers lie side by side, so release is press plus 1 and double click is press
    // plus 2. In windows that ask for double clicks, the second and fourth of a fast series are
    // double clicks, the first and third plain presses.
    uint32_t message = s_down[index];
    if (button.type == SDL_MOUSEBUTTONUP)
        message += 1;
    else if ((rec->flags & PLAT_WINDOW_DOUBLE_CLICKS) && button.clicks >= 2 && button.clicks % 2 == 0)
        message += 2;
    Post(rec->id, message, wParam, Point(button.x, button.y));
}

void OnWheel(const SDL_MouseWheelEvent& wheel) {
    WindowRec* rec = FindSdl(wheel.windowID);
    if (!rec || wheel.which == SDL_TOUCH_MOUSEID) return;
    float notches = wheel.preciseY;
    // SDL reports a flipped wheel with its sign reversed; this turns it back, so the same sign
    // means the same direction on either setting.
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    // A full notch is 120 units, so a fine wheel's quarter notch is 30. The limits below keep the
    // value within the signed 16 bits that the message's high word holds.
    float delta = notches * 120.0f;
    if (delta > 32767.0f) delta = 32767.0f;
    if (delta < -32768.0f) delta = -32768.0f;
    // The cast cuts toward zero, so half a unit is first added away from zero: 59.6 becomes 60 and
    // -59.6 becomes -60. A move that rounds to 0 sends no message.
    const int16_t value = (int16_t)(delta < 0 ? delta - 0.5f : delta + 0.5f);
    if (!value) return;
    int x = 0, y = 0;
    PlatSdl().SDL_GetWindowPosition(rec->sdl, &x, &y);
    // The wheel message carries screen coordinates, unlike the other mouse messages here, so the
    // window's position is added.
    Post(rec->id, WM_MOUSEWHEEL, (uint32_t)(uint16_t)value << 16, Point(x + wheel.mouseX, y + wheel.mouseY));
}

void OnFinger(const SDL_TouchFingerEvent& finger) {
    // SDL may not know a finger's window and then gives 0; the focus window takes the contact.
    WindowRec* rec = finger.windowID ? FindSdl(finger.windowID) : Find(s_focus);
    if (!rec || !rec->touch) return;
    int x = 0, y = 0, w = 0, h = 0;
    PlatSdl().SDL_GetWindowPosition(rec->sdl, &x, &y);
    PlatSdl().SDL_GetWindowSize(rec->sdl, &w, &h);
    const uint32_t flags = finger.type == SDL_FINGERDOWN ? TOUCHEVENTF_DOWN
                           : finger.type == SDL_FINGERUP ? TOUCHEVENTF_UP
                                                         : TOUCHEVENTF_MOVE;
    // Why: the contact's 64-bit ids fold into the 32-bit id the touch records carry.
    const uint64_t id64 = (uint64_t)finger.fingerId ^ ((uint64_t)finger.touchId << 7);
    // SDL gives the finger as a fraction of the window, while the record wants hundredths of a
    // pixel on the screen. A window at x 100 and 800 wide, touched at 0.5, gives (100 + 400) * 100
    // = 50000.
    PlatTouchInput input{(int32_t)((x + finger.x * (float)w) * 100.0f),
                         (int32_t)((y + finger.y * (float)h) * 100.0f),
                         (uint32_t)id64 ^ (uint32_t)(id64 >> 32), flags};
    const uint32_t handle = s_touchNext++;
    s_touch[handle % RING] = TouchSlot{handle, input};
    // wParam is the number of contacts. It is 1 here, as each finger event gets its own message
    // and handle.
    Post(rec->id, WM_TOUCH, 1, handle);
}

void OnFocusLost(WindowRec* rec) {
    // This calls the old capture window's procedure at once, so WM_CAPTURECHANGED arrives ahead of
    // the messages queued below.
    if (s_capture != PLAT_WINDOW_NONE) PlatWindowReleaseCapture();
    Post(rec->id, WM_ACTIVATE, 0, 0);
    Post(rec->id, WM_ACTIVATEAPP, 0, 0);
    Post(rec->id, WM_KILLFOCUS, 0, 0);
    Post(rec->id, WM_IME_SETCONTEXT, 0, 0);
    if (s_focus == rec->id) s_focus = PLAT_WINDOW_NONE;
}

void OnWindowEvent(const SDL_WindowEvent& event) {
    WindowRec* rec = FindSdl(event.windowID);
    if (!rec) return;
    switch (event.event) {
    case SDL_WINDOWEVENT_EXPOSED:
        rec->invalid = true;
        break;
    case SDL_WINDOWEVENT_MOVED:
        Post(rec->id, WM_MOVE, 0, Point(event.data1, event.data2));
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        Post(rec->id, WM_SIZE, 0, Point(event.data1, event.data2));
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // Minimising is told by wParam 1 and a size of zero, so a receiver should look at wParam
        // before it uses the size.
        Post(rec->id, WM_SIZE, 1, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED: {
        // The restore event brings no size of its own, so SDL is asked for the current one.
        int w = 0, h = 0;
        PlatSdl().SDL_GetWindowSize(rec->sdl, &w, &h);
        Post(rec->id, WM_SIZE, 0, Point(w, h));
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // A repeated gain must not activate the window a second time.
        if (s_focus == rec->id) break;
        // If the new window's gain comes first, the old window's messages are queued here, ahead
        // of the new one's. SDL's later loss event for the old window then finds the focus
        // elsewhere and does nothing.
        if (WindowRec* old = Find(s_focus)) OnFocusLost(old);
        s_focus = rec->id;
        Post(rec->id, WM_ACTIVATEAPP, 1, 0);
        Post(rec->id, WM_ACTIVATE, 1, 0);
        Post(rec->id, WM_IME_SETCONTEXT, 1, 0);
        Post(rec->id, WM_SETFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (s_focus == rec->id) OnFocusLost(rec);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        if (rec->trackLeave) {
            rec->trackLeave = false;
            Post(rec->id, WM_MOUSELEAVE, 0, 0);
        }
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // This is a request; the window lives on until its procedure, or PlatWindowDefProc,
        // destroys it.
        if (!(rec->flags & PLAT_WINDOW_NO_CLOSE)) Post(rec->id, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: {
        const unsigned dpi = PlatWindowGetDpi();
        // Both halves carry the same figure, horizontal and vertical: 120 becomes 0x00780078.
        if (dpi) Post(rec->id, WM_DPICHANGED, dpi | dpi << 16, 0);
        break;
    }
    default:
        break;
    }
}

void PostToAll(uint32_t message, uint32_t wParam, uint32_t lParam) {
    for (unsigned i = 0; i < s_windows.Count(); ++i) Post(s_windows[i].id, message, wParam, lParam);
}

// Turns one SDL event into the window messages it stands for; events without one are dropped.
void Convert(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        OnKey(event.key);
        break;
    case SDL_TEXTINPUT:
        OnText(event.text);
        break;
    case SDL_TEXTEDITING: {
        HPlatWindow window = Target(event.edit.windowID, true);
        if (window != PLAT_WINDOW_NONE)
            PlatImeSystemOnEditing(window, event.edit.text, event.edit.start, event.edit.length);
        break;
    }
    case SDL_MOUSEMOTION:
        OnMouseMotion(event.motion);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        OnMouseButton(event.button);
        break;
    case SDL_MOUSEWHEEL:
        OnWheel(event.wheel);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        OnFinger(event.tfinger);
        break;
    case SDL_WINDOWEVENT:
        OnWindowEvent(event.window);
        break;
    case SDL_KEYMAPCHANGED:
        if (s_focus != PLAT_WINDOW_NONE) Post(s_focus, WM_INPUTLANGCHANGE, 0, 0);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        PostToAll(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        PostToAll(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
        break;
    case SDL_DISPLAYEVENT: {
        unsigned w = 0, h = 0;
        // For this message wParam is the colour depth, given as a fixed 32 bits.
        if (PlatWindowGetScreenSize(&w, &h)) PostToAll(WM_DISPLAYCHANGE, 32, Point((int)w, (int)h));
        break;
    }
    default:
        break;
    }
}

// Fills the queue when it is empty: first from the system's events, then a quit, a paint or a timer.
void Fill() {
    // Waiting messages go first, so a new event cannot overtake them.
    if (s_queue.Count()) return;
    if (s_inited) {
        // Polling stops at the first event that yields a message; the rest stay with SDL, behind
        // whatever that event queued.
        SDL_Event event;
        while (!s_queue.Count() && PlatSdl().SDL_PollEvent(&event)) Convert(event);
        if (s_queue.Count()) return;
    }
    if (s_quit) {
        // Clearing the flag makes one request yield one WM_QUIT. Input that was already waiting
        // has been delivered by now.
        s_quit = false;
        Post(PLAT_WINDOW_NONE, WM_QUIT, (uint32_t)s_quitCode, 0);
        return;
    }
    for (unsigned i = 0; i < s_windows.Count(); ++i) {
        if (!s_windows[i].invalid) continue;
        // Cleared before the message is handled, so a window invalidated while it paints gets
        // another WM_PAINT.
        s_windows[i].invalid = false;
        Post(s_windows[i].id, WM_PAINT, 0, 0);
        return;
    }
    const uint32_t now = PlatClockTickMs();
    for (unsigned i = 0; i < s_timers.Count(); ++i) {
        TimerRec& timer = s_timers[i];
        // The signed difference stays right when the tick count wraps: due at 0xFFFFFFF0 and now
        // 0x10 gives 32, so the timer fires. Intervals must stay below 2^31 milliseconds for this
        // to hold.
        if ((int32_t)(now - timer.dueMs) < 0) continue;
        // Counts from now and not from the missed time, so a late timer does not fire in a burst.
        // Due at 1000 every 100 ms and noticed at 1350, it sends one message and is next due at
        // 1450.
        timer.dueMs = now + timer.intervalMs;
        Post(timer.window, WM_TIMER, timer.id, 0);
        return;
    }
}

// Milliseconds until the next timer is due (0 when one is), or -1 with no timer.
int NextTimerWait() {
    const uint32_t now = PlatClockTickMs();
    int wait = -1;
    for (unsigned i = 0; i < s_timers.Count(); ++i) {
        int32_t left = (int32_t)(s_timers[i].dueMs - now);
        // An overdue timer counts as 0; a negative value would look like having no timer.
        if (left < 0) left = 0;
        if (wait < 0 || left < wait) wait = left;
    }
    return wait;
}

} // namespace

SDL_Window* PlatWindowSdl(HPlatWindow window) {
    WindowRec* rec = Find(window);
    return rec ? rec->sdl : nullptr;
}

bool PlatWindowSetUserData(HPlatWindow window, uintptr_t userData) {
    WindowRec* rec = Find(window);
    if (!rec) return false;
    rec->userData = userData;
    return true;
}

bool PlatWindowInit() {
    if (s_inited) return true;
    const PlatSdlApi* sdl = PlatSdlLoad();
    if (!sdl) return false;
    // Why: the process keeps its own SIGINT and SIGTERM behaviour and its crash handlers.
    sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Why: the system draws the input method's candidate list, which SDL does not hand over.
    sdl->SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    // Why: windows painted from a pixel buffer (PlatWindowPresent) would otherwise get a GL renderer of
    // SDL's own, whose context stays current on the window thread; EGL then refuses to make the game
    // window's context current on that thread (EGL_BAD_ACCESS) for as long as such a window lives.
    sdl->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Why: the relative mode's raw device motion misses pointer input that comes through the X server's test
    // extension (remote desktops, input tools), so mouse look never turned; with the pointer warped back to
    // the window's middle the motion comes from ordinary pointer events, which every input source makes.
    sdl->SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_MODE_WARP, "1");
    if (sdl->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        LogMsg(LOG_ERROR, "PlatWindowInit: no window system (%s); windows cannot be created",
               sdl->SDL_GetError());
        return false;
    }
    s_inited = true;
    return true;
}

void PlatWindowShutdown() {
    while (s_windows.Count()) PlatWindowDestroy(s_windows[s_windows.Count() - 1].id);
    // Cleared after the windows are gone, so messages that their procedures post during WM_DESTROY
    // are dropped too.
    s_queue.Clear();
    s_timers.Clear();
    s_quit = false;
    s_rawMouse = false;
    s_focus = s_capture = PLAT_WINDOW_NONE;
    if (s_inited) PlatSdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_inited = false;
}

HPlatWindow PlatWindowCreate(const char* titleUtf8, int x, int y, unsigned width, unsigned height,
                             unsigned flags, FPlatWindowProc proc, uintptr_t userData) {
    // The window system is started by the first window, so a caller need not call PlatWindowInit
    // beforehand.
    if (!PlatWindowInit()) return PLAT_WINDOW_NONE;
    Uint32 sdlFlags = (flags & PLAT_WINDOW_HIDDEN) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (flags & PLAT_WINDOW_FULLSCREEN) sdlFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* sdl = PlatSdl().SDL_CreateWindow(titleUtf8, x, y, (int)width, (int)height, sdlFlags);
    if (!sdl) {
        LogMsg(LOG_ERROR, "PlatWindowCreate: %s; no window", PlatSdl().SDL_GetError());
        return PLAT_WINDOW_NONE;
    }
    WindowRec* rec = s_windows.New();
    const Uint32 sdlId = PlatSdl().SDL_GetWindowID(sdl);
    *rec = WindowRec{(HPlatWindow)s_nextId++, sdl, sdlId, proc, userData, flags, false, true, false};
    // Copied because the procedures called below may create or destroy windows, after which rec
    // may no longer point at this one.
    const HPlatWindow id = rec->id;
    // Sent once the record is in the table, so the procedure can already use the id with the other
    // calls.
    PlatWindowSend(id, WM_CREATE, 0, 0);
    // Why: the system's creation tells the procedure the new client area's size and place, as a later
    // placement tells it only of a change; without these a window placed at the size it was made with
    // never reports its size, and whoever sizes its drawing from WM_SIZE never draws.
    unsigned w = 0, h = 0;
    int left = 0, top = 0;
    // Both queries look the id up again, so nothing more is sent if the procedure destroyed the
    // window during an earlier message.
    if (PlatWindowGetClientSize(id, &w, &h)) PlatWindowSend(id, WM_SIZE, 0, Point((int)w, (int)h));
    if (PlatWindowGetPos(id, &left, &top)) PlatWindowSend(id, WM_MOVE, 0, Point(left, top));
    return id;
}

bool PlatWindowDestroy(HPlatWindow window) {
    if (!Find(window)) return false;
    if (s_capture == window) PlatWindowReleaseCapture();
    // Sent while the window still exists, so the procedure can read its user data and size one
    // last time.
    PlatWindowSend(window, WM_DESTROY, 0, 0);
    // The procedure may have destroyed it already.
    WindowRec* rec = Find(window);
    if (!rec) return true;
    PlatSdl().SDL_DestroyWindow(rec->sdl);
    const unsigned index = (unsigned)(rec - s_windows.Ptr());
    // The last record fills the gap, which makes removal cheap but changes the order and moves
    // that record.
    s_windows[index] = s_windows[s_windows.Count() - 1];
    s_windows.Trim(s_windows.Count() - 1);
    // Runs backwards because the record moved into the gap comes from the end and has already been
    // checked; a forward loop would skip it.
    for (unsigned i = s_timers.Count(); i-- > 0;) {
        if (s_timers[i].window != window) continue;
        s_timers[i] = s_timers[s_timers.Count() - 1];
        s_timers.Trim(s_timers.Count() - 1);
    }
    if (s_focus == window) s_focus = PLAT_WINDOW_NONE;
    // Messages already queued for the window stay there; PlatWindowSend finds no record for them
    // and answers 0.
    return true;
}

bool PlatWindowIsWindow(HPlatWindow window) {
    return Find(window) != nullptr;
}

uintptr_t PlatWindowGetUserData(HPlatWindow window) {
    WindowRec* rec = Find(window);
    return rec ? rec->userData : 0;
}

unsigned PlatWindowGetFlags(HPlatWindow window) {
    WindowRec* rec = Find(window);
    return rec ? rec->flags : 0;
}

bool PlatWindowGetClientSize(HPlatWindow window, unsigned* width, unsigned* height) {
    *width = *height = 0;
    WindowRec* rec = Find(window);
    if (!rec) return false;
    int w = 0, h = 0;
    PlatSdl().SDL_GetWindowSize(rec->sdl, &w, &h);
    *width = (unsigned)w;
    *height = (unsigned)h;
    return true;
}

bool PlatWindowGetPos(HPlatWindow window, int* x, int* y) {
    WindowRec* rec = Find(window);
    if (!rec) return false;
    PlatSdl().SDL_GetWindowPosition(rec->sdl, x, y);
    return true;
}

bool PlatWindowSetPos(HPlatWindow window, int x, int y) {
    WindowRec* rec = Find(window);
    if (!rec) return false;
    PlatSdl().SDL_SetWindowPosition(rec->sdl, x, y);
    return true;
}

bool PlatWindowSetClientSize(HPlatWindow window, unsigned width, unsigned height) {
    WindowRec* rec = Find(window);
    if (!rec) return false;
    PlatSdl().SDL_SetWindowSize(rec->sdl, (int)width, (int)height);
    // Asks for a paint directly, without waiting for an expose event from SDL.
    rec->invalid = true;
    return true;
}

bool PlatWindowScreenToClient(HPlatWindow window, int* x, int* y) {
    int left, top;
    // When the window is unknown the point stays as it was. For a window at (100, 50), screen
    // point (130, 70) becomes (30, 20).
    if (!PlatWindowGetPos(window, &left, &top)) return false;
    *x -= left;
    *y -= top;
    return true;
}

bool PlatWindowIsMinimized(HPlatWindow window) {
    WindowRec* rec = Find(window);
    return rec && (PlatSdl().SDL_GetWindowFlags(rec->sdl) & SDL_WINDOW_MINIMIZED);
}

bool PlatWindowMinimize(HPlatWindow window) {
    WindowRec* rec = Find(window);
    if (!rec) return false;
    PlatSdl().SDL_MinimizeWindow(rec->sdl);
    return true;
}

bool PlatWindowRestore(HPlatWindow window) {
    WindowRec* rec = Find(window);
    if (!rec) return false;
    PlatSdl().SDL_RestoreWindow(rec->sdl);
    return true;
}

void PlatWindowInvalidate(HPlatWindow window) {
    if (WindowRec* rec = Find(window)) rec->invalid = true;
}

bool PlatWindowPresent(HPlatWindow window, const uint8_t* pixels, unsigned stride, unsigned width,
                       unsigned height) {
    WindowRec* rec = Find(window);
    if (!rec) return false;
    SDL_Surface* surface = PlatSdl().SDL_GetWindowSurface(rec->sdl);
    if (!surface) {
        LogMsg(LOG_ERROR, "PlatWindowPresent: no surface (%s); nothing shown", PlatSdl().SDL_GetError());
        return false;
    }
    // The image is cut to the surface and not scaled; a smaller one covers just the top left
    // corner.
    if (width > (unsigned)surface->w) width = (unsigned)surface->w;
    if (height > (unsigned)surface->h) height = (unsigned)surface->h;
    // Some surfaces may be written only while locked; the macro tells which.
    if (SDL_MUSTLOCK(surface)) PlatSdl().SDL_LockSurface(surface);
    // The source is 24-bit pixels with stride bytes from row to row; the conversion follows the
    // surface's own format and pitch, which need not match.
    int converted =
        PlatSdl().SDL_ConvertPixels((int)width, (int)height, SDL_PIXELFORMAT_BGR24, pixels, (int)stride,
                                    surface->format->format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) PlatSdl().SDL_UnlockSurface(surface);
    if (converted != 0 || PlatSdl().SDL_UpdateWindowSurface(rec->sdl) != 0) {
        LogMsg(LOG_ERROR, "PlatWindowPresent: %s; nothing shown", PlatSdl().SDL_GetError());
        return false;
    }
    return true;
}

bool PlatWindowPeek(PlatMsg* msg, bool remove) {
    // Even a look without removal may move an event or a timer into the queue, where it stays for
    // the next call.
    Fill();
    if (!s_queue.Count()) return false;
    *msg = remove ? *s_queue.Pop() : s_queue[0];
    return true;
}

bool PlatWindowGet(PlatMsg* msg) {
    while (!PlatWindowPeek(msg, true)) {
        if (!s_inited) {
            // Why: without the window system nothing can arrive but timers, so sleep until the next one.
            int wait = NextTimerWait();
            PlatSdl().SDL_Delay(wait < 0 ? 100 : (Uint32)wait);
            continue;
        }
        int wait = NextTimerWait();
        // With a null event SDL only waits and leaves the event in its own queue for the next
        // peek. The wait ends in time for the next timer, or after a second when there is none.
        PlatSdl().SDL_WaitEventTimeout(nullptr, wait < 0 ? 1000 : wait);
    }
    // False ends the usual message loop. The message is still filled in, with the exit code in
    // wParam.
    return msg->message != WM_QUIT;
}

uint32_t PlatWindowDispatch(const PlatMsg& msg) {
    return PlatWindowSend(msg.window, msg.message, msg.wParam, msg.lParam);
}

uint32_t PlatWindowSend(HPlatWindow window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    WindowRec* rec = Find(window);
    // Covers messages for a window destroyed since they were posted, and those for no window, such
    // as WM_QUIT.
    if (!rec || !rec->proc) return 0;
    return rec->proc(window, message, wParam, lParam);
}

void PlatWindowPost(HPlatWindow window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    Post(window, message, wParam, lParam);
}

void PlatWindowPostQuit(int exitCode) {
    // Queues nothing yet: Fill makes the message once the queue and SDL's events are used up. A
    // second call before then just replaces the exit code.
    s_quit = true;
    s_quitCode = exitCode;
}

uint32_t PlatWindowDefProc(HPlatWindow window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    // A procedure that wants to keep its window open must handle WM_CLOSE itself and not pass it
    // on to here.
    if (message == WM_CLOSE) PlatWindowDestroy(window);
    // Alt with a key is the window menu's key, as the system reports it: Alt+Enter as character 13.
    if (message == WM_SYSKEYDOWN && wParam == VK_RETURN && (lParam >> 29 & 1) && !(lParam >> 30 & 1))
        PlatWindowSend(window, WM_SYSCOMMAND, SC_KEYMENU, 13);
    return 0;
}

bool PlatWindowSetTimer(HPlatWindow window, uint32_t id, unsigned ms) {
    if (!Find(window)) return false;
    const uint32_t due = PlatClockTickMs() + ms;
    for (unsigned i = 0; i < s_timers.Count(); ++i) {
        // Setting a timer that already exists restarts it with the new interval and adds no second
        // one.
        if (s_timers[i].window != window || s_timers[i].id != id) continue;
        s_timers[i].intervalMs = ms;
        s_timers[i].dueMs = due;
        return true;
    }
    s_timers.Add(TimerRec{window, id, ms, due});
    return true;
}

bool PlatWindowKillTimer(HPlatWindow window, uint32_t id) {
    for (unsigned i = 0; i < s_timers.Count(); ++i) {
        if (s_timers[i].window != window || s_timers[i].id != id) continue;
        s_timers[i] = s_timers[s_timers.Count() - 1];
        s_timers.Trim(s_timers.Count() - 1);
        // A WM_TIMER that is already queued is not withdrawn, so one more may arrive after this.
        return true;
    }
    return false;
}

void PlatWindowSetCapture(HPlatWindow window) {
    if (!Find(window) || s_capture == window) return;
    // The old holder hears of its loss before the new window is entered as the holder.
    if (s_capture != PLAT_WINDOW_NONE) PlatWindowReleaseCapture();
    s_capture = window;
    if (s_inited) PlatSdl().SDL_CaptureMouse(SDL_TRUE);
}

void PlatWindowReleaseCapture() {
    if (s_capture == PLAT_WINDOW_NONE) return;
    HPlatWindow old = s_capture;
    // Cleared before the message goes out, so a procedure that asks for the capture or releases it
    // again while handling the message finds none, and the call does not recurse.
    s_capture = PLAT_WINDOW_NONE;
    if (s_inited) PlatSdl().SDL_CaptureMouse(SDL_FALSE);
    PlatWindowSend(old, WM_CAPTURECHANGED, 0, 0);
}

HPlatWindow PlatWindowGetCapture() {
    return s_capture;
}

bool PlatWindowTrackMouseLeave(HPlatWindow window) {
    WindowRec* rec = Find(window);
    if (!rec) return false;
    rec->trackLeave = true;
    return true;
}

HPlatWindow PlatWindowGetFocus() {
    return s_focus;
}

bool PlatWindowGetCursorPos(int* x, int* y) {
    if (!s_inited) return false;
    PlatSdl().SDL_GetGlobalMouseState(x, y);
    return true;
}

void PlatWindowSetCursorPos(int x, int y) {
    if (s_inited) PlatSdl().SDL_WarpMouseGlobal(x, y);
}

void PlatWindowSetRelativeMouse(HPlatWindow window, bool on) {
    WindowRec* rec = Find(window);
    if (!s_inited) return;
    // The mode belongs to the whole mouse and not to a window; the window matters only for the
    // fallback below.
    if (PlatSdl().SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0) return;
    // Drivers without a relative mode still hide the cursor and keep it in the window.
    PlatSdl().SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
    if (rec) PlatSdl().SDL_SetWindowGrab(rec->sdl, on ? SDL_TRUE : SDL_FALSE);
}

void PlatWindowRegisterRawMouse() {
    s_rawMouse = true;
}

bool PlatWindowGetRawInput(uint32_t handle, PlatRawMouse* raw) {
    const RawSlot& slot = s_raw[handle % RING];
    // Handle 0 needs its own test because it would match a slot that was never filled. A handle
    // whose slot now holds newer input fails the comparison.
    if (!handle || slot.handle != handle) return false;
    *raw = slot.raw;
    return true;
}

bool PlatWindowRegisterTouch(HPlatWindow window) {
    WindowRec* rec = Find(window);
    if (!rec) return false;
    rec->touch = true;
    return true;
}

bool PlatWindowGetTouchInput(uint32_t handle, unsigned count, PlatTouchInput* inputs) {
    const TouchSlot& slot = s_touch[handle % RING];
    // A touch message stands for one contact, so any other count is refused.
    if (!handle || slot.handle != handle || count != 1) return false;
    inputs[0] = slot.input;
    return true;
}

void PlatWindowCloseTouchInput(uint32_t handle) {
    TouchSlot& slot = s_touch[handle % RING];
    // Marks the record as closed, so reading it again fails. If newer input has taken the slot,
    // the handles differ and that record is left alone.
    if (handle && slot.handle == handle) slot.handle = 0;
}

bool PlatWindowGetScreenSize(unsigned* width, unsigned* height) {
    *width = *height = 0;
    SDL_DisplayMode mode;
    if (!s_inited || PlatSdl().SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    *width = (unsigned)mode.w;
    *height = (unsigned)mode.h;
    return true;
}

bool PlatWindowGetDisplayMode(unsigned index, unsigned* width, unsigned* height, unsigned* colorBits,
                              unsigned* refreshRate) {
    *width = *height = *colorBits = *refreshRate = 0;
    if (!s_inited) return false;
    const int count = PlatSdl().SDL_GetNumDisplayModes(0);
    // An index past the end answers false, so a caller can list the modes by counting up from 0
    // until that happens.
    if (count <= 0 || index >= (unsigned)count) return false;
    SDL_DisplayMode mode;
    if (PlatSdl().SDL_GetDisplayMode(0, (int)index, &mode) != 0) return false;
    // Why: the system's numbers are signed; a negative one would read as a huge size.
    *width = mode.w > 0 ? (unsigned)mode.w : 0;
    *height = mode.h > 0 ? (unsigned)mode.h : 0;
    *colorBits = SDL_BITSPERPIXEL(mode.format);
    *refreshRate = mode.refresh_rate > 0 ? (unsigned)mode.refresh_rate : 0;
    return true;
}

unsigned PlatWindowGetDpi() {
    // Tested first, so a set value works even without a window system.
    if (s_fakeDpi) return s_fakeDpi;
    float horizontal, vertical;
    if (!s_inited || PlatSdl().SDL_GetDisplayDPI(0, nullptr, &horizontal, &vertical) != 0) return 0;
    // When the two directions differ, the lower density decides and the scale comes out smaller.
    float dpi = horizontal < vertical ? horizontal : vertical;
    // Why: the system reports the screen's physical density, while the program wants a scale setting,
    // which comes in steps of 25% (24 DPI) and never below 100%.
    unsigned steps = (unsigned)(dpi / 24.0f + 0.5f);
    // 110 DPI is 4.58 steps, rounds to 5 and gives 120; 160 DPI rounds to 7 steps and gives 168.
    // Fewer than 4 steps become 96, which is 100%.
    return steps < 4 ? 96 : steps * 24;
}

void PlatWindowFakeDpi(unsigned dpi) {
    s_fakeDpi = dpi;
}

bool PlatWindowIsKeyToggled(unsigned vk) {
    const SDL_Keymod mod = PlatSdl().SDL_GetModState();
    // Only Caps Lock and Num Lock are answered from SDL's modifier state; other keys read as not
    // toggled.
    if (vk == VK_CAPITAL) return (mod & KMOD_CAPS) != 0;
    if (vk == VK_NUMLOCK) return (mod & KMOD_NUM) != 0;
    return false;
}

void PlatWindowSendKeyDown(unsigned vk) {
    WindowRec* rec = Find(s_focus);
    if (!s_inited || !rec) return;
    // These keys share their scan codes with the numeric keypad, and the extended mark picks the
    // separate key. The range from VK_LEFT to VK_DOWN is the four arrows.
    const bool extended = vk == VK_PRIOR || vk == VK_NEXT || vk == VK_END || vk == VK_HOME ||
                          (vk >= VK_LEFT && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE;
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = rec->sdlId;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = (SDL_Scancode)PlatKeyToSystemScancode(PlatKeyVkToScanUs(vk), extended);
    event.key.keysym.mod = PlatSdl().SDL_GetModState();
    // Goes through SDL's own queue, so the press comes back through OnKey in order with real input
    // and updates the key state the same way.
    PlatSdl().SDL_PushEvent(&event);
}

bool PlatWindowMessageBox(const char* titleUtf8, const char* textUtf8) {
    return PlatSdl().SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, titleUtf8, textUtf8, nullptr) == 0;
}
