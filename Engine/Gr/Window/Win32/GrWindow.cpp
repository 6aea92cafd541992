// GrWindow.cpp: the render window: creation, its procedure, its placement in windowed and full-screen
// modes, and its hardware cursor. The window is a platform window; what the system does not have here
// (sticky keys, the process priority, the floating-point precision, another program's window class) is
// left out.
#include "Engine/Gr/Window/Win32/GrWindow.h"

#include "Base/Os/Win32/Ime/Ime.h"
#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Log.h"
#include "Platform/Input/PlatKeyMap.h"
#include "Platform/Input/PlatKeyState.h"

namespace {

constexpr unsigned CURSOR_SIDE = 32;
constexpr uint32_t ALT_ENTER = 13;
constexpr unsigned SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;

// The thread's that made the windows.
unsigned s_windowCount;

int32_t Low16(uint32_t value) {
    return (int16_t)(value & 0xFFFF);
}
int32_t High16(uint32_t value) {
    return (int16_t)(value >> 16);
}

void Send(CWin32Window* window, uint32_t type, int32_t a = 0, int32_t b = 0) {
    const GrWindowEvent event = {type, a, b, window};
    if (window->m_callback) window->m_callback(&event, window->m_context);
}

CWin32Window* WindowOf(HPlatWindow window) {
    return (CWin32Window*)PlatWindowGetUserData(window);
}

// WM_DESTROY: the window leaves the count, its owner hears of it, and the object goes.
uint32_t OnDestroy(CWin32Window* object, HPlatWindow window, uint32_t wParam, uint32_t lParam) {
    if (object->m_mode != GR_MODE_HIDDEN) {
        object->m_mode = GR_MODE_HIDDEN;
        // Why: the last window the player could see is gone; nothing is left to run the game in.
        if (--s_windowCount == 0) PlatWindowPostQuit(0);
    }
    ImeShutdown(window);
    Send(object, GR_WINDOW_EVENT_DESTROY);
    PlatWindowSetGrab(window, false);
    // Why: a message that still reaches this window must not find the freed object.
    PlatWindowSetUserData(window, 0);
    delete object;
    return PlatWindowDefProc(window, WM_DESTROY, wParam, lParam);
}

void OnSysCommand(CWin32Window* object, uint32_t wParam, uint32_t lParam) {
    switch (wParam & 0xFFF0) {
    case SC_MAXIMIZE:
        if (PlatWindowIsMinimized(object->m_hwnd)) PlatWindowRestore(object->m_hwnd);
        Send(object, GR_WINDOW_EVENT_MAXIMIZE);
        break;
    case SC_KEYMENU:
        if (lParam != ALT_ENTER) break;
        if (object->m_mode == 2)
            Send(object, GR_WINDOW_EVENT_MAXIMIZE);
        else if (object->m_mode == 0)
            Send(object, GR_WINDOW_EVENT_RESTORE);
        break;
    default:
        break;
    }
}

// One message for a live window object: whether it was handled, and the result.
bool Handle(CWin32Window* object, uint32_t message, uint32_t wParam, uint32_t lParam, uint32_t* result) {
    switch (message) {
    case WM_CREATE:
        Send(object, GR_WINDOW_EVENT_CREATE);
        return false;
    case WM_MOVE:
        Send(object, GR_WINDOW_EVENT_MOVE, Low16(lParam), High16(lParam));
        return false;
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED && wParam != SIZE_MAXIMIZED)
            Send(object, GR_WINDOW_EVENT_SIZE, Low16(lParam), High16(lParam));
        return false;
    case WM_DISPLAYCHANGE:
        Send(object, GR_WINDOW_EVENT_DISPLAY_CHANGE);
        return false;
    case WM_CLOSE:
        return true;
    case WM_ERASEBKGND:
        *result = 1;
        return true;
    case WM_ACTIVATEAPP:
        // Full screen keeps the cursor in the window while the program is active.
        PlatWindowSetGrab(object->m_hwnd, wParam && object->m_mode == 0);
        return false;
    case WM_SETCURSOR:
        return (object->m_flags & GR_WINDOW_FLAG_OWN_CURSOR) != 0;
    case WM_NCHITTEST:
        if (object->m_mode != 0) return false;
        *result = 1;
        return true;
    case WM_CHAR:
        if (wParam == 9) Send(object, GR_WINDOW_EVENT_TAB, PlatKeyIsDown(VK_SHIFT) ? 1 : 0);
        return false;
    case WM_SYSCHAR:
        Send(object, GR_WINDOW_EVENT_SYSCHAR, (int32_t)(wParam & 0xFF));
        return false;
    case WM_SYSCOMMAND:
        // Handled whatever the command: the system never maximizes the window nor opens a menu for Alt.
        if ((wParam & 0xFFF0) != SC_MAXIMIZE && (wParam & 0xFFF0) != SC_KEYMENU) return false;
        OnSysCommand(object, wParam, lParam);
        return true;
    case WM_DPICHANGED: {
        const uint32_t x = wParam & 0xFFFF, y = wParam >> 16;
        object->m_dpi = x < y ? x : y;
        return false;
    }
    default:
        return false;
    }
}

} // namespace

uint32_t GrWindowProc(HPlatWindow window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    CWin32Window* object = WindowOf(window);
    if (!object) return PlatWindowDefProc(window, message, wParam, lParam);
    if (message == WM_CREATE) object->m_hwnd = window;
    if (message == WM_DESTROY) return OnDestroy(object, window, wParam, lParam);
    uint32_t result = 0;
    const bool handled = Handle(object, message, wParam, lParam, &result);
    if (object->m_mode != GR_MODE_HIDDEN && OsInputWindowProc(window, message, wParam, lParam)) return result;
    if (handled) return result;
    return PlatWindowDefProc(window, message, wParam, lParam);
}

unsigned GrWindowGetCount() {
    return s_windowCount;
}

CWin32Window* GrWindowCreate(const char* title, uint32_t flags, FGrWindowEventProc callback, void* context) {
    PlatWindowSetBlankCursor();
    PlatRect work = {0, 0, 640, 480};
    if (!PlatWindowGetPrimaryWorkArea(&work))
        LogMsg(LOG_ERROR, "GrWindowCreate: no work area; 640 x 480 used");
    ImeInit();
    CWin32Window* object = new CWin32Window;
    object->m_flags = flags;
    object->m_callback = callback;
    object->m_context = context;
    ++s_windowCount;
    const HPlatWindow window = PlatWindowCreate(
        title, work.left, work.top, (unsigned)(work.right - work.left), (unsigned)(work.bottom - work.top),
        PLAT_WINDOW_HIDDEN | PLAT_WINDOW_DOUBLE_CLICKS, GrWindowProc, (uintptr_t)object);
    if (window == PLAT_WINDOW_NONE) {
        // Why: a window that never existed must not keep the count up, or the last real one never quits.
        --s_windowCount;
        delete object;
        return nullptr;
    }
    ImeAttach(window);
    PlatWindowRegisterTouch(window);
    OsInputInit();
    PlatWindowGetBorders(window, &object->m_frame);
    if (const unsigned dpi = PlatWindowGetDpi()) object->m_dpi = dpi;
    // The input layer learns the starting DPI as if the system had reported a change.
    OsInputPostMsg(OsWinMsg{window, WM_DPICHANGED, object->m_dpi | object->m_dpi << 16, 0, nullptr});
    return object;
}

// ---- Operations ---------------------------------------------------------------------------------------

void CWin32Window::Destroy() {
    ClearCursor();
    const HPlatWindow window = m_hwnd;
    m_hwnd = PLAT_WINDOW_NONE;
    // The procedure frees this object on WM_DESTROY.
    if (window != PLAT_WINDOW_NONE) PlatWindowDestroy(window);
}

HPlatWindow CWin32Window::GetHwnd() {
    return m_hwnd;
}

bool CWin32Window::GetMonitor(PlatRect* bounds) {
    PlatRect work;
    return PlatWindowGetMonitor(m_hwnd, bounds, &work);
}

bool CWin32Window::IsMinimized() {
    return PlatWindowIsMinimized(m_hwnd);
}

PlatRect* CWin32Window::GetClientRect(PlatRect* out) {
    if (m_mode == 0) {
        *out = {0, 0, m_fullscreenSize[0], m_fullscreenSize[1]};
        return out;
    }
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
    PlatWindowGetPos(m_hwnd, &x, &y);
    PlatWindowGetClientSize(m_hwnd, &width, &height);
    *out = {x, y, x + (int)width, y + (int)height};
    return out;
}

PlatRect* CWin32Window::CalcClientRect(PlatRect* out, const PlatRect* desired, bool atWorkAreaOrigin) {
    PlatRect primary = {}, monitor, work;
    PlatWindowGetPrimaryWorkArea(&primary);
    const bool found = PlatWindowGetMonitor(m_hwnd, &monitor, &work);
    if (!found) {
        monitor = {0, 0, m_fullscreenSize[0], m_fullscreenSize[1]};
        work = primary;
    }
    if (m_style == GR_WINDOW_STYLE_WORK_AREA) return &(*out = work);
    if (m_style == GR_WINDOW_STYLE_MONITOR) return &(*out = monitor);
    const int top = m_parent != PLAT_WINDOW_NONE ? 0 : m_frame.top;
    const int workWidth = work.right - work.left, primaryWidth = primary.right - primary.left;
    const int maxWidth = workWidth > primaryWidth ? workWidth : primaryWidth;
    const int wantWidth = desired->right - desired->left, wantHeight = desired->bottom - desired->top;
    const int width = wantWidth < maxWidth ? wantWidth : maxWidth;
    const int maxHeight = work.bottom - work.top - top;
    const int height = wantHeight < maxHeight ? wantHeight : maxHeight;
    int left, y;
    if (atWorkAreaOrigin) {
        left = work.left;
        y = work.top + top;
    } else {
        left = desired->left;
        // At least the frame's thickness stays on the display.
        if (found && left < work.left + top - width) left = work.left + top - width;
        if (found && left > work.right - top) left = work.right - top;
        y = desired->top > work.top + top ? desired->top : work.top + top;
        if (y > work.bottom) y = work.bottom;
    }
    *out = {left, y, left + width, y + height};
    return out;
}

void CWin32Window::SetFullscreenSize(int width, int height) {
    m_fullscreenSize[0] = width;
    m_fullscreenSize[1] = height;
}

void CWin32Window::SetMode(unsigned mode, unsigned style, HPlatWindow parent) {
    if (m_mode != GR_MODE_HIDDEN) --s_windowCount;
    m_mode = mode;
    m_style = style;
    m_parent = parent;
    if (mode != GR_MODE_HIDDEN) ++s_windowCount;
    // Windows here are top-level: a parent is only remembered (it drops the frame from the placement).
    if (parent != PLAT_WINDOW_NONE) return;
    if (mode == 0) {
        PlatWindowSetFullscreen(m_hwnd, true);
    } else if (mode == 2) {
        PlatWindowSetGrab(m_hwnd, false);
        PlatWindowSetFullscreen(m_hwnd, false);
        PlatWindowSetBorderless(m_hwnd, style != GR_WINDOW_STYLE_FRAMED);
    }
}

void CWin32Window::SetClientRect(int x, int y, int width, int height) {
    if (m_mode == 0 && m_parent == PLAT_WINDOW_NONE) {
        // The full-screen window stays; only the input layer learns the size.
        PlatWindowSend(m_hwnd, WM_SIZE, SIZE_MAXIMIZED,
                       (uint32_t)(uint16_t)width | (uint32_t)(uint16_t)height << 16);
        return;
    }
    // Positions here are those of the client area already, so no frame is added around it.
    PlatWindowSetPos(m_hwnd, x, y);
    PlatWindowSetClientSize(m_hwnd, (unsigned)(width > 0 ? width : 0), (unsigned)(height > 0 ? height : 0));
}

void CWin32Window::SetTitle(const char* titleUtf8) {
    PlatWindowSetTitle(m_hwnd, titleUtf8);
}

void CWin32Window::Show() {
    PlatWindowShow(m_hwnd, m_mode != GR_MODE_HIDDEN);
}

void CWin32Window::ClearCursor() {
    if (!m_cursor) return;
    m_cursor = false;
    PlatWindowSetBlankCursor();
}

bool GrWindowCursorImage(unsigned format, const void* colorBits, const uint8_t* coverage, uint32_t* argb) {
    if (format != GR_FORMAT_ARGB8888 && format != GR_FORMAT_RGB565) return false;
    ASSERT(colorBits && coverage && argb);
    for (unsigned i = 0; i < CURSOR_SIDE * CURSOR_SIDE; ++i) {
        uint32_t rgb;
        if (format == GR_FORMAT_ARGB8888) {
            rgb = ((const uint32_t*)colorBits)[i] & 0xFFFFFF;
        } else {
            const uint32_t c = ((const uint16_t*)colorBits)[i];
            const uint32_t r = c >> 11 & 31, g = c >> 5 & 63, b = c & 31;
            rgb = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
        }
        argb[i] = rgb | (coverage[i] < 128 ? 0 : 0xFF000000u);
    }
    return true;
}

void CWin32Window::SetCursor(unsigned format, const void* colorBits, const uint8_t* coverage,
                             const GrPixel* hotspot) {
    ClearCursor();
    uint32_t image[CURSOR_SIDE * CURSOR_SIDE];
    if (!GrWindowCursorImage(format, colorBits, coverage, image)) return;
    ASSERT(hotspot);
    m_cursor = PlatWindowSetColorCursor(image, hotspot->x, hotspot->y);
}
