// GrWindow.h: the render window: one top-level window per device context, which a back end moves, sizes,
// styles and shows, whose events it hears through one callback, and whose messages go on to the input
// layer. Everything runs on the thread that created the window.
#pragma once

#include "Engine/Gr/GrDdi.h"
#include "Platform/Window/PlatWindow.h"

class CWin32Window;

// Events of the window to its owner.
enum EGrWindowEvent : uint32_t {
    GR_WINDOW_EVENT_CREATE = 0,  // window
    GR_WINDOW_EVENT_DESTROY = 1, // the window is freed when the callback returns
    GR_WINDOW_EVENT_MOVE = 2,    // a, b = client x, y
    GR_WINDOW_EVENT_SIZE = 3,    // a, b = client width, height
    GR_WINDOW_EVENT_DISPLAY_CHANGE = 4,
    GR_WINDOW_EVENT_MAXIMIZE = 5, // the maximize command, or Alt+Enter while windowed
    GR_WINDOW_EVENT_RESTORE = 6,  // Alt+Enter in full screen
    GR_WINDOW_EVENT_TAB = 7,      // a = 1 with Shift down
    GR_WINDOW_EVENT_SYSCHAR = 8,  // a = the character's low 8 bits
};
struct GrWindowEvent {
    uint32_t type;
    int32_t a, b;
    CWin32Window* window; // the window the event is about (the address the first word stood for)
};
typedef void (*FGrWindowEventProc)(const GrWindowEvent* event, void* context);

// Window styles of windowed mode.
constexpr unsigned GR_WINDOW_STYLE_FRAMED = 0, GR_WINDOW_STYLE_WORK_AREA = 1, GR_WINDOW_STYLE_MONITOR = 2;
// m_flags bit: WM_SETCURSOR is answered, so the system never replaces the cursor.
constexpr uint32_t GR_WINDOW_FLAG_OWN_CURSOR = 1;

class CWin32Window {
public:
    virtual ~CWin32Window() = default;
    // Clears the cursor and destroys the system window; the object is freed by the window procedure when
    // the system window goes (the owner hears GR_WINDOW_EVENT_DESTROY first).
    virtual void Destroy();
    virtual HPlatWindow GetHwnd();
    // The display the window is on: its bounds; false when none.
    virtual bool GetMonitor(PlatRect* bounds);
    virtual bool IsMinimized();
    // Full screen: {0, 0, full-screen size}; otherwise the client area in screen coordinates. Returns out.
    virtual PlatRect* GetClientRect(PlatRect* out);
    // Where the client area goes in windowed mode for the desired rectangle. Returns out.
    virtual PlatRect* CalcClientRect(PlatRect* out, const PlatRect* desired, bool atWorkAreaOrigin);
    virtual void SetFullscreenSize(int width, int height);
    // Mode (0 full screen, GR_MODE_HIDDEN, 2 windowed), windowed style and parent (kept only: windows here
    // are top-level).
    virtual void SetMode(unsigned mode, unsigned style, HPlatWindow parent);
    virtual void SetClientRect(int x, int y, int width, int height);
    virtual void SetTitle(const char* titleUtf8);
    // Hidden in GR_MODE_HIDDEN, shown otherwise.
    virtual void Show();
    virtual void ClearCursor();
    // The 32 x 32 hardware cursor: format 0 (ARGB 8888) or 5 (RGB 565) colour bits, a coverage byte per
    // pixel (below 128 transparent), the hot spot. Any other format leaves no cursor.
    virtual void SetCursor(unsigned format, const void* colorBits, const uint8_t* coverage,
                           const GrPixel* hotspot);

    uint32_t m_flags = 0;
    FGrWindowEventProc m_callback = nullptr;
    void* m_context = nullptr;
    unsigned m_mode = 2;
    unsigned m_style = GR_WINDOW_STYLE_FRAMED;
    HPlatWindow m_hwnd = PLAT_WINDOW_NONE;
    HPlatWindow m_parent = PLAT_WINDOW_NONE;
    bool m_cursor = false;
    int m_fullscreenSize[2] = {};
    PlatRect m_frame = {}; // frame thickness left, top, right, bottom
    unsigned m_dpi = 96;
};

// A new render window titled title (UTF-8), windowed and not yet shown, on the primary work area; null when
// the system refuses one. callback hears the window's events with context.
CWin32Window* GrWindowCreate(const char* title, uint32_t flags, FGrWindowEventProc callback, void* context);
// The procedure of every render window.
uint32_t GrWindowProc(HPlatWindow window, uint32_t message, uint32_t wParam, uint32_t lParam);
// Windows not in GR_MODE_HIDDEN.
unsigned GrWindowGetCount();
// The cursor image SetCursor shows: 32 x 32 ARGB, alpha 0 where coverage is below 128; false (nothing
// written) for a format that makes no cursor.
bool GrWindowCursorImage(unsigned format, const void* colorBits, const uint8_t* coverage, uint32_t* argb);
