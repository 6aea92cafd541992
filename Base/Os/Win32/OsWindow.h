// OsWindow.h: the native window kit: small fixed-size windows painted by their owners into a 24-bit image,
// with DPI-scaled fonts and text, input as OsMsg records in 96-DPI units, and their own message pump; also
// the primary screen's size and scale and a few window operations.
#pragma once

#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Types.h"
#include "Platform/Window/PlatWindow.h"

#include <cstdint>

// The owner of a kit window. Everything runs on the thread that created the window.
class OsWindow {
public:
    OsWindow() = default;
    OsWindow(const OsWindow&) = delete;
    OsWindow& operator=(const OsWindow&) = delete;

    // The pump found the thread's queue empty.
    virtual void OnIdle() {}
    // Input translated by OsInputTranslate; points of the mouse and touch types in 96-DPI units.
    virtual void OnInput(const OsMsg&) {}
    // Paint the whole buffer: top-down rows of width x 3 bytes {blue, green, red}; the size is the client
    // area rounded up to multiples of 4 pixels. Text goes through OsWindowDrawText.
    virtual void OnPaint(uint8_t* /*pixels*/, unsigned /*width*/, unsigned /*height*/) {}

    unsigned m_slot = ~0u; // the kit's; the window table's slot while a window exists

protected:
    ~OsWindow() = default;
};

// Text colour: {blue, green, red}.
struct OsWindowColour {
    uint8_t blue, green, red;
};
// Rectangle in 96-DPI units, right and bottom exclusive.
struct OsWindowRect {
    int left, top, right, bottom;
};

// OsWindowDrawText flags.
constexpr unsigned OS_WINDOW_TEXT_CENTER = 1;  // centred horizontally
constexpr unsigned OS_WINDOW_TEXT_RIGHT = 2;   // right-aligned
constexpr unsigned OS_WINDOW_TEXT_VCENTER = 4; // centred vertically
constexpr unsigned OS_WINDOW_TEXT_BOTTOM = 8;  // bottom-aligned
constexpr unsigned OS_WINDOW_TEXT_WRAP = 0x10; // cut the line where the rectangle's width ends (no clip)

// Creates owner's window, width x height 96-DPI units scaled to the primary screen's DPI, centred, with a
// close box when closable. False (and logged) when no window can be made. Window thread.
bool OsWindowCreate(OsWindow* owner, const char* titleUtf8, unsigned width, unsigned height, bool closable);
// Frees the window's fonts and buffer and destroys the window if it still exists. Destroying from inside
// the owner's own OnPaint is a fatal assertion.
void OsWindowDestroy(OsWindow* owner);
// Destroys the window, keeping the record until OsWindowDestroy; false when there was none.
bool OsWindowClose(OsWindow* owner);
// One step of the kit's message loop: false when no kit window exists. With wait, sleeps until a message.
bool OsWindowPump(bool wait);
// Appends a font of height 96-DPI units (bold, underlined) scaled to the window's DPI; its index.
unsigned OsWindowAddFont(OsWindow* owner, int height, bool bold, bool underline);
unsigned OsWindowGetFontHeight(OsWindow* owner, unsigned font); // |height| in 96-DPI units
// 0 without an Asian locale; else 1 up to 11 units, 2 for 12-17, 3 from 18.
unsigned OsWindowGetFontClass(OsWindow* owner, unsigned font);
// Width of UTF-8 text in 96-DPI units; 0 outside OnPaint or for a font out of range.
unsigned OsWindowMeasureText(OsWindow* owner, unsigned font, const char* text);
// Draws one line of UTF-8 text (up to a line feed, or cut where it no longer fits with the wrap flag).
// *next (when given) points at the following line: the terminator when all was drawn. Inside OnPaint only;
// elsewhere nothing is drawn (next still advances).
void OsWindowDrawText(OsWindow* owner, unsigned font, OsWindowColour colour, const OsWindowRect& rect,
                      unsigned flags, const char* text, const char** next);
// Paints now when the window exists.
void OsWindowRedraw(OsWindow* owner);
// OS_MSG_TIMER every ms milliseconds / no more.
void OsWindowSetTimer(OsWindow* owner, unsigned ms);
void OsWindowKillTimer(OsWindow* owner);
// The most recently created kit window that still exists, or none.
HPlatWindow OsWindowGetActive();
// Centres the window on the primary screen (0 on an axis where it is larger than the screen).
void OsWindowCenter(HPlatWindow window);
// Primary screen size in pixels (0 x 0 when unknown).
void OsGetScreenSize(unsigned* width, unsigned* height);
// The primary screen's DPI / 96; 1.0 when it cannot be read.
float OsGetUiScale();
bool OsWindowMinimize(HPlatWindow window); // false when not a window
void OsWindowRestore(HPlatWindow window);
