// GrWindowProcFuzz.cpp: random window-message records into the render window's procedure, on the dummy
// video driver. Nothing may assert, the owner must hear nothing after it heard the window's destruction,
// and the window count must come back to 0.
#include "Base/Os/Win32/Input/OsInput.h"
#include "Engine/Gr/Window/Win32/GrWindow.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

[[noreturn]] void Fail(const char* what, int line) {
    fprintf(stderr, "GrWindowProcFuzz: check failed at line %d: %s\ninput:", line, what);
    for (size_t i = 0; i < s_inputSize; ++i) fprintf(stderr, " %02x", s_input[i]);
    fprintf(stderr, "\n");
    abort();
}
#define Check(ok) ((ok) ? (void)0 : Fail(#ok, __LINE__))

bool s_destroyed;

void Heard(const GrWindowEvent* event, void*) {
    Check(!s_destroyed);
    if (event->type == GR_WINDOW_EVENT_DESTROY) s_destroyed = true;
}

// Messages of the system's range: those the procedure handles, and the input messages behind them.
constexpr uint32_t MESSAGES[] = {
    WM_CREATE,        WM_DESTROY,    WM_MOVE,       WM_SIZE,           WM_ACTIVATE,   WM_SETFOCUS,
    WM_KILLFOCUS,     WM_CLOSE,      WM_ERASEBKGND, WM_ACTIVATEAPP,    WM_SETCURSOR,  WM_NCHITTEST,
    WM_DISPLAYCHANGE, WM_KEYDOWN,    WM_KEYUP,      WM_CHAR,           WM_SYSKEYDOWN, WM_SYSKEYUP,
    WM_SYSCHAR,       WM_SYSCOMMAND, WM_MOUSEMOVE,  WM_LBUTTONDOWN,    WM_LBUTTONUP,  WM_LBUTTONDBLCLK,
    WM_RBUTTONDOWN,   WM_RBUTTONUP,  WM_MOUSEWHEEL, WM_CAPTURECHANGED, WM_MOUSELEAVE, WM_DPICHANGED,
};

} // namespace

int GrWindowProcFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        return PlatWindowInit();
    }();
    if (!s_ready) return 0;
    s_input = data;
    s_inputSize = size;
    s_destroyed = false;
    CWin32Window* window = GrWindowCreate("Fuzz", data && size ? data[0] & 1 : 0, Heard, nullptr);
    Check(window);
    const HPlatWindow hwnd = window->GetHwnd();
    // Records of 9 bytes: the message's index, then wParam and lParam little-endian.
    for (size_t at = 1; at + 9 <= size; at += 9) {
        const uint32_t message = MESSAGES[(data[at] & 0x3F) % (sizeof(MESSAGES) / sizeof(MESSAGES[0]))];
        uint32_t wParam, lParam;
        memcpy(&wParam, data + at + 1, 4);
        memcpy(&lParam, data + at + 5, 4);
        if (message == WM_SYSCOMMAND && (data[at] & 0x80))
            wParam = (data[at] & 0x40) ? SC_KEYMENU : SC_MAXIMIZE;
        PlatWindowSend(hwnd, message, wParam, lParam);
    }
    if (PlatWindowIsWindow(hwnd)) {
        if (s_destroyed)
            PlatWindowDestroy(hwnd);
        else
            window->Destroy();
    }
    Check(s_destroyed);
    Check(GrWindowGetCount() == 0);
    PlatMsg msg;
    while (PlatWindowPeek(&msg, true)) {
    }
    OsMsg record = {};
    while (OsInputReadMsg(&record)) record = {};
    return 0;
}
