// PlatWindowFrame.cpp: window frames, displays, full screen, the cursor clip and colour cursors on SDL,
// with a table of fake displays for tests.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Platform/Library/PlatSdl.h"
#include "Platform/Window/PlatWindowLocal.h"

#include <SDL_syswm.h>

#include <cstring>

namespace {

// One display of the table that PlatWindowFakeMonitors fills. While that table is in force,
// PlatWindowGetMonitor and PlatWindowGetPrimaryWorkArea answer from it instead of asking SDL.
struct FakeMonitor {
    PlatRect bounds;
    PlatRect work;
};
bool s_fakeMonitors;
PlatRect s_fakePrimaryWork;
TArray<FakeMonitor> s_monitors;
// The colour or blank cursor installed last, owned here and freed when SetCursor replaces it; null
// before the first.
SDL_Cursor* s_cursor;

// SDL gives origin and size, PlatRect holds edges: x 1920 with w 1280 becomes left 1920, right
// 3200.
PlatRect FromSdl(const SDL_Rect& rect) {
    return {rect.x, rect.y, rect.x + rect.w, rect.y + rect.h};
}

// Right and bottom are exclusive, so displays side by side never share a pixel: with an edge at
// 1920, x 1919 is on the left one and x 1920 on the right one.
bool Holds(const PlatRect& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Takes ownership of the cursor. A new one is installed before the old one is freed, so the cursor
// being freed is no longer the one in use.
void SetCursor(SDL_Cursor* cursor) {
    PlatSdl().SDL_SetCursor(cursor);
    if (s_cursor) PlatSdl().SDL_FreeCursor(s_cursor);
    s_cursor = cursor;
}

} // namespace

bool PlatWindowGetBorders(HPlatWindow window, PlatRect* thickness) {
    *thickness = {};
    SDL_Window* sdl = PlatWindowSdl(window);
    if (!sdl) return false;
    // SDL's order is top, left, bottom, right, unlike PlatRect's. A nonzero result means failure;
    // it zeroes the thickness again but still returns true, as false is kept for a bad window.
    if (PlatSdl().SDL_GetWindowBordersSize(sdl, &thickness->top, &thickness->left, &thickness->bottom,
                                           &thickness->right))
        *thickness = {};
    return true;
}

bool PlatWindowGetPrimaryWorkArea(PlatRect* area) {
    if (s_fakeMonitors) {
        *area = s_fakePrimaryWork;
        return true;
    }
    SDL_Rect rect;
    // Display 0 is the primary one; SDL returns 0 on success.
    if (PlatSdl().SDL_GetDisplayUsableBounds(0, &rect)) return false;
    *area = FromSdl(rect);
    return true;
}

// The two rectangles are written only on success, so a caller must not read them after false.
bool PlatWindowGetMonitor(HPlatWindow window, PlatRect* bounds, PlatRect* work) {
    SDL_Window* sdl = PlatWindowSdl(window);
    if (!sdl) return false;
    if (s_fakeMonitors) {
        int x = 0, y = 0;
        // The position is the real window's even with fake displays, so a test moves the window to
        // change its display.
        PlatSdl().SDL_GetWindowPosition(sdl, &x, &y);
        for (unsigned i = 0; i < s_monitors.Count(); ++i) {
            if (!Holds(s_monitors[i].bounds, x, y)) continue;
            *bounds = s_monitors[i].bounds;
            *work = s_monitors[i].work;
            return true;
        }
        return false;
    }
    const int display = PlatSdl().SDL_GetWindowDisplayIndex(sdl);
    SDL_Rect whole, usable;
    if (display < 0 || PlatSdl().SDL_GetDisplayBounds(display, &whole) ||
        PlatSdl().SDL_GetDisplayUsableBounds(display, &usable))
        return false;
    *bounds = FromSdl(whole);
    *work = FromSdl(usable);
    return true;
}

void PlatWindowFakeMonitors(const PlatRect& primaryWork, const PlatRect* bounds, const PlatRect* works,
                            unsigned count) {
    // Rectangles are copied, so the caller's arrays may go afterwards. With count 0 they are not
    // read at all, and clearing the flag hands the queries back to SDL.
    s_monitors.Clear();
    s_fakeMonitors = count != 0;
    s_fakePrimaryWork = primaryWork;
    for (unsigned i = 0; i < count; ++i) s_monitors.Add(FakeMonitor{bounds[i], works[i]});
}

bool PlatWindowShow(HPlatWindow window, bool show) {
    SDL_Window* sdl = PlatWindowSdl(window);
    if (!sdl) return false;
    if (show)
        PlatSdl().SDL_ShowWindow(sdl);
    else
        PlatSdl().SDL_HideWindow(sdl);
    return true;
}

bool PlatWindowIsVisible(HPlatWindow window) {
    SDL_Window* sdl = PlatWindowSdl(window);
    return sdl && (PlatSdl().SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
}

bool PlatWindowSetTitle(HPlatWindow window, const char* titleUtf8) {
    SDL_Window* sdl = PlatWindowSdl(window);
    if (!sdl) return false;
    PlatSdl().SDL_SetWindowTitle(sdl, titleUtf8);
    return true;
}

bool PlatWindowSetBorderless(HPlatWindow window, bool borderless) {
    SDL_Window* sdl = PlatWindowSdl(window);
    if (!sdl) return false;
    PlatSdl().SDL_SetWindowBordered(sdl, borderless ? SDL_FALSE : SDL_TRUE);
    return true;
}

bool PlatWindowSetFullscreen(HPlatWindow window, bool fullscreen) {
    SDL_Window* sdl = PlatWindowSdl(window);
    if (!sdl) return false;
    // The desktop variant covers the screen at its current resolution without a mode switch; 0
    // goes back to a window.
    if (PlatSdl().SDL_SetWindowFullscreen(sdl, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0)) {
        LogMsg(LOG_ERROR, "PlatWindowSetFullscreen: %s; the window keeps its mode", PlatSdl().SDL_GetError());
        return false;
    }
    return true;
}

bool PlatWindowSetGrab(HPlatWindow window, bool grab) {
    SDL_Window* sdl = PlatWindowSdl(window);
    if (!sdl) return false;
    PlatSdl().SDL_SetWindowGrab(sdl, grab ? SDL_TRUE : SDL_FALSE);
    return true;
}

bool PlatWindowSetColorCursor(const uint32_t* argb, int hotX, int hotY) {
    // The surface wraps the caller's pixels without copying them, at 32 * 4 = 128 bytes a row. The
    // cast is there because SDL takes a non-const pointer.
    SDL_Surface* surface = PlatSdl().SDL_CreateRGBSurfaceWithFormatFrom((void*)argb, 32, 32, 32, 32 * 4,
                                                                        SDL_PIXELFORMAT_ARGB8888);
    SDL_Cursor* cursor = surface ? PlatSdl().SDL_CreateColorCursor(surface, hotX, hotY) : nullptr;
    if (surface) PlatSdl().SDL_FreeSurface(surface);
    // A failed surface ends up here too. Returning before SetCursor leaves the previous cursor in
    // place.
    if (!cursor) {
        LogMsg(LOG_ERROR, "PlatWindowSetColorCursor: %s; no cursor", PlatSdl().SDL_GetError());
        return false;
    }
    SetCursor(cursor);
    return true;
}

void PlatWindowSetBlankCursor() {
    // One bit per pixel: 32 pixels take 4 bytes a row, over 32 rows. A pixel whose data and mask
    // bits are both 0 is transparent, so one array serves as both.
    static const uint8_t s_none[4 * 32] = {};
    SetCursor(PlatSdl().SDL_CreateCursor(s_none, s_none, 32, 32, 0, 0));
}

bool PlatWindowIsX11() {
    if (!PlatWindowInit()) return false;
    const char* driver = PlatSdl().SDL_GetCurrentVideoDriver();
    return driver && strcmp(driver, "x11") == 0;
}

uint64_t PlatWindowGetX11Window(HPlatWindow window) {
    SDL_Window* sdl = PlatWindowSdl(window);
    if (!sdl) return 0;
    SDL_SysWMinfo info;
    // SDL reads the version to learn which layout of the structure the caller has, so it must be
    // set before the call.
    SDL_VERSION(&info.version);
    // The subsystem is checked first because info.info is a union, whose x11 member is valid only
    // for X11.
    if (!PlatSdl().SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return (uint64_t)info.info.x11.window;
}
