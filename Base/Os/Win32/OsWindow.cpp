// OsWindow.cpp: the native window kit: the window table, the kit's window procedure, painting into the
// owner's buffer, DPI-scaled fonts and one-line text drawing with word wrap, and the kit's pump.
#include "Base/Os/Win32/OsWindow.h"

#include "Base/Os/Win32/OsSysInfo.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Platform/Font/PlatFont.h"

namespace {

// The system's button-face colour that a paint starts from.
constexpr uint8_t BUTTON_FACE = 0xF0;

// The height stays in 96-DPI units so that ChangeDpi can scale from the original each time and
// rounding does not add up.
struct FontEntry {
    // May be null; measuring and drawing test it before use.
    HPlatFont font;
    int height; // 96-DPI units, signed as the font's creation takes it
    bool bold;
    bool underline;
};

// State of one OsWindow, found through its m_slot. Records are allocated singly, so a pointer to
// one stays valid while the table grows; OsWindowDestroy frees it.
struct WindowRecord {
    // Owned here, three bytes a pixel in blue, green, red order; Paint replaces it when the
    // rounded client size changes.
    uint8_t* pixels;
    unsigned bufferWidth, bufferHeight; // client size rounded up to multiples of 4
    TArray<FontEntry> fonts;
    // True only while the owner's OnPaint runs. It stops a nested paint, and text is measured and
    // drawn only while it is set.
    bool painting;
    OsWindow* owner;
    // The size asked for at creation, from which ChangeDpi works out the new pixel size.
    unsigned width, height; // 96-DPI units
    unsigned dpi;
    unsigned flags;
    // Set by WM_CREATE and cleared by WM_DESTROY. The record outlives the native window until
    // OsWindowDestroy, so users must expect PLAT_WINDOW_NONE.
    HPlatWindow window;
};

// Indexed by slot, with null for a free one. The slot is also the native window's user data, so
// entries must not be moved.
TArray<WindowRecord*> s_table;
TArray<unsigned> s_freeSlots;
// The window created last, not the focused one; when it is destroyed this becomes PLAT_WINDOW_NONE
// and does not fall back to an older window.
HPlatWindow s_current;

WindowRecord* Record(const OsWindow* owner) {
    ASSERT(owner && owner->m_slot < s_table.Count() && s_table[owner->m_slot]);
    return s_table[owner->m_slot];
}

// Answers null instead of asserting, since a message may come for a window that has no record.
// Comparing the handle catches a slot since taken by another window.
WindowRecord* RecordOf(HPlatWindow window) {
    const uintptr_t slot = PlatWindowGetUserData(window);
    if (slot >= s_table.Count() || !s_table[(unsigned)slot] || s_table[(unsigned)slot]->window != window)
        return nullptr;
    return s_table[(unsigned)slot];
}

// From 96-DPI units to pixels, cut toward zero: 100 at 144 DPI is 150, and a font height of -11 is
// -16. The product is 64-bit so that it cannot overflow.
int Scale(int value, unsigned dpi) {
    return (int)((int64_t)value * (int)dpi / 96);
}

HPlatFont MakeFont(const FontEntry& entry, unsigned dpi) {
    return PlatFontCreate(Scale(entry.height, dpi), entry.bold, entry.underline);
}

void Paint(WindowRecord* rec) {
    // An owner that asks for a redraw from within OnPaint would otherwise recurse and could have
    // its buffer freed while drawing into it.
    if (rec->painting) return;
    unsigned width, height;
    if (!PlatWindowGetClientSize(rec->window, &width, &height)) return;
    // Rounds up to a multiple of 4: a client width of 637 gives a buffer width of 640.
    const unsigned bufferWidth = (width + 3) & ~3u, bufferHeight = (height + 3) & ~3u;
    if (bufferWidth != rec->bufferWidth || bufferHeight != rec->bufferHeight || !rec->pixels) {
        // The old pixels need not be kept, since each paint starts from a fresh background.
        MemFree(rec->pixels);
        rec->pixels = bufferWidth && bufferHeight
                          ? (uint8_t*)MemAlloc(bufferWidth * bufferHeight * 3, 0, __FILE__, __LINE__)
                          : nullptr;
        rec->bufferWidth = bufferWidth;
        rec->bufferHeight = bufferHeight;
    }
    // A client area without width or height has no buffer, and the owner is not called.
    if (!rec->pixels) return;
    MemSet(rec->pixels, BUTTON_FACE, bufferWidth * bufferHeight * 3);
    rec->painting = true;
    rec->owner->OnPaint(rec->pixels, bufferWidth, bufferHeight);
    rec->painting = false;
    // The row length is that of the buffer, but only the true client size is shown, so the
    // rounding columns and rows stay invisible.
    PlatWindowPresent(rec->window, rec->pixels, bufferWidth * 3, width, height);
}

void ChangeDpi(WindowRecord* rec, unsigned dpi) {
    rec->dpi = dpi;
    // Fonts are recreated at the new DPI, the old ones going first.
    for (unsigned i = 0; i < rec->fonts.Count(); ++i) {
        PlatFontDestroy(rec->fonts[i].font);
        rec->fonts[i].font = MakeFont(rec->fonts[i], dpi);
    }
    // Why: the suggested rectangle cannot ride in a 32-bit parameter; the window's own size at the new
    // DPI, kept where it is, is that rectangle.
    PlatWindowSetClientSize(rec->window, (unsigned)Scale((int)rec->width, dpi),
                            (unsigned)Scale((int)rec->height, dpi));
    // The buffer still has the old size; the next paint compares sizes and replaces it.
    PlatWindowInvalidate(rec->window);
}

// Picks the messages whose x and y are a position in the window; only these are converted to
// 96-DPI units.
bool ScalesPoint(uint32_t type) {
    return type == OS_MSG_MOUSE_DOWN || type == OS_MSG_MOUSE_MOVE || type == OS_MSG_MOUSE_UP ||
           type == OS_MSG_MOUSE_WHEEL || (type >= OS_MSG_TOUCH_DOWN && type <= OS_MSG_TOUCH_UP);
}

// Keeps the record in step with the native window, then offers the message to the input
// translation and the owner, and last to the default procedure. Only creation and destruction
// return early, and a paint skips the default.
uint32_t KitProc(HPlatWindow window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    if (message == WM_CREATE) {
        const uintptr_t slot = PlatWindowGetUserData(window);
        // The record is found by slot alone, because RecordOf compares the handle that is only
        // being stored here.
        if (slot < s_table.Count() && s_table[(unsigned)slot]) s_table[(unsigned)slot]->window = window;
        s_current = window;
        return 0;
    }
    WindowRecord* rec = RecordOf(window);
    bool handled = false;
    switch (message) {
    case WM_DESTROY:
        if (s_current == window) s_current = PLAT_WINDOW_NONE;
        // Only the handle is forgotten; the record, its fonts and its pixels stay until the owner
        // calls OsWindowDestroy.
        if (rec) rec->window = PLAT_WINDOW_NONE;
        return 0;
    case WM_PAINT:
        if (rec) Paint(rec);
        handled = true;
        break;
    case WM_LBUTTONDOWN:
        // With the mouse captured, the release reaches this window even when the pointer has left
        // it.
        PlatWindowSetCapture(window);
        break;
    case WM_LBUTTONUP:
        PlatWindowReleaseCapture();
        break;
    case WM_DPICHANGED: {
        // The two axes come in the low and high halves and the smaller is used: 0x00900090 gives
        // 144. A zero is ignored, because the DPI is divided by later.
        const unsigned x = wParam & 0xFFFF, y = wParam >> 16, dpi = x < y ? x : y;
        if (rec && dpi) ChangeDpi(rec, dpi);
        break;
    }
    default:
        break;
    }
    if (rec) {
        OsMsg msg{};
        if (OsInputTranslate(OsWinMsg{window, message, wParam, lParam, nullptr}, &msg)) {
            // The translation may have closed the window; the owner hears of it all the same.
            if (ScalesPoint(msg.type)) {
                // Back from pixels to the owner's units: x = 300 at 144 DPI becomes 200.
                msg.x = msg.x * 96 / (int)rec->dpi;
                msg.y = msg.y * 96 / (int)rec->dpi;
            }
            // Nothing below uses rec, so the owner may destroy its window from OnInput.
            rec->owner->OnInput(msg);
        }
    }
    if (!handled) PlatWindowDefProc(window, message, wParam, lParam);
    return 0;
}

// True when the code page group and the language name the same one of Japanese, Korean,
// traditional or simplified Chinese; one of the two alone is not enough.
bool CjkWrap() {
    const unsigned group = OsGetCodePageGroup(), language = OsGetUserLanguage();
    return (group == 5 && language == 8) || (group == 2 && language == 1) || (group == 3 && language == 6) ||
           (group == 4 && language == 7);
}

// The bytes of the line that text's first line keeps within width pixels, by the wrap rules.
unsigned WrapCut(HPlatFont font, const char* text, unsigned lineBytes, int width) {
    unsigned fit = 0;
    PlatFontMeasure(font, text, lineBytes, width, &fit);
    // The whole line fits, so no break is looked for.
    if (fit >= lineBytes) return lineBytes;
    // Why: a line that keeps nothing would leave the caller's next pointer where it was for ever.
    if (!fit) return PlatFontCharBytes(text);
    // In these languages a line may break between any two characters, so the measured cut stands.
    if (CjkWrap()) return fit;
    // Character boundaries up to the cut, to step back one character at a time.
    unsigned starts[1024];
    unsigned count = 0;
    for (unsigned at = 0; at <= fit && count < arrsize(starts);) {
        starts[count++] = at;
        if (at == fit) break;
        at += PlatFontCharBytes(text + at);
    }
    // Steps back from the cut to the nearest boundary that has a space on either side. "ab cd"
    // with 4 bytes fitting gives 3, so the line is "ab ". Stopping at index 2 keeps at least two
    // characters on the line.
    for (unsigned i = count; i-- > 2;) {
        const unsigned at = starts[i];
        if (text[at] == ' ' || text[starts[i - 1]] == ' ') return at;
    }
    // No space to break at: the word is split where the width ends.
    return fit;
}

} // namespace

bool OsWindowCreate(OsWindow* owner, const char* titleUtf8, unsigned width, unsigned height, bool closable) {
    ASSERT(owner);
    PlatWindowInit();
    unsigned dpi = PlatWindowGetDpi();
    if (!dpi) dpi = 96;
    unsigned slot;
    if (s_freeSlots.Count()) {
        // Freed slots are used again before the table grows.
        slot = *s_freeSlots.Top();
        s_freeSlots.Trim(s_freeSlots.Count() - 1);
    } else {
        slot = s_table.Add(nullptr);
    }
    WindowRecord* rec = new WindowRecord{};
    rec->owner = owner;
    rec->width = width;
    rec->height = height;
    rec->dpi = dpi;
    rec->flags = closable ? 0 : PLAT_WINDOW_NO_CLOSE;
    // The record must be in the table before the native window is made, since WM_CREATE looks it
    // up by slot to store the handle.
    s_table[slot] = rec;
    owner->m_slot = slot;

    const unsigned pixelWidth = (unsigned)Scale((int)width, dpi),
                   pixelHeight = (unsigned)Scale((int)height, dpi);
    unsigned screenWidth, screenHeight;
    PlatWindowGetScreenSize(&screenWidth, &screenHeight);
    // Centred, or at 0 when the window is as wide as the screen or wider, so its left edge stays
    // visible: 800 on 1920 pixels gives 560.
    const int x = pixelWidth < screenWidth ? (int)(screenWidth - pixelWidth) / 2 : 0;
    const int y = pixelHeight < screenHeight ? (int)(screenHeight - pixelHeight) / 2 : 0;
    if (PlatWindowCreate(titleUtf8, x, y, pixelWidth, pixelHeight, rec->flags, KitProc, slot) ==
        PLAT_WINDOW_NONE) {
        LogMsg(LOG_ERROR, "OsWindowCreate: no window for '%s'", titleUtf8);
        // Undoes the half-made state: the record is freed, the slot given back and m_slot reset,
        // so after false the owner has nothing to destroy.
        OsWindowDestroy(owner);
        return false;
    }
    return true;
}

void OsWindowDestroy(OsWindow* owner) {
    WindowRecord* rec = Record(owner);
    // An owner must not destroy itself from OnPaint; Paint still uses the record and its pixels
    // after that call.
    ASSERT(!rec->painting && "!data->memDc");
    MemFree(rec->pixels);
    for (unsigned i = rec->fonts.Count(); i-- > 0;) PlatFontDestroy(rec->fonts[i].font);
    // Done while the table still holds the record, so that a WM_DESTROY handled during the call
    // finds it.
    if (rec->window != PLAT_WINDOW_NONE) PlatWindowDestroy(rec->window);
    s_table[owner->m_slot] = nullptr;
    delete rec;
    s_freeSlots.Add(owner->m_slot);
    // An index that fails the range check in Record, so later use of the destroyed window asserts.
    owner->m_slot = ~0u;
    // Every slot is free, so both lists can start again from nothing.
    if (s_freeSlots.Count() == s_table.Count()) {
        s_table.Clear();
        s_freeSlots.Clear();
    }
}

// Closes only the native window. The record remains, and the owner must still call
// OsWindowDestroy; false when the window was already closed.
bool OsWindowClose(OsWindow* owner) {
    WindowRecord* rec = Record(owner);
    if (rec->window == PLAT_WINDOW_NONE) return false;
    return PlatWindowDestroy(rec->window);
}

bool OsWindowPump(bool wait) {
    bool any = false;
    for (unsigned i = 0; i < s_table.Count() && !any; ++i)
        any = s_table[i] && s_table[i]->window != PLAT_WINDOW_NONE;
    // No native window is left, which tells the caller's loop to end.
    if (!any) return false;
    PlatMsg msg;
    // OnIdle runs only when no message is waiting. With wait false the call then returns at once;
    // otherwise it goes on to get a message. At most one message is dispatched per call.
    if (!PlatWindowPeek(&msg, false)) {
        // Owners may create or destroy windows from OnIdle, so the table is read afresh each time.
        for (unsigned i = 0; i < s_table.Count(); ++i)
            if (s_table[i] && s_table[i]->window != PLAT_WINDOW_NONE) s_table[i]->owner->OnIdle();
        if (!wait) return true;
    }
    PlatWindowGet(&msg);
    PlatWindowDispatch(msg);
    return true;
}

unsigned OsWindowAddFont(OsWindow* owner, int height, bool bold, bool underline) {
    WindowRecord* rec = Record(owner);
    FontEntry entry{nullptr, height, bold, underline};
    entry.font = MakeFont(entry, rec->dpi);
    // The index is the font's lasting name: fonts are not removed singly, and ChangeDpi replaces
    // handles in place.
    return rec->fonts.Add(entry);
}

unsigned OsWindowGetFontHeight(OsWindow* owner, unsigned font) {
    WindowRecord* rec = Record(owner);
    ASSERT(font < rec->fonts.Count());
    const int height = rec->fonts[font].height;
    // The sign only matters to the font's creation; callers get the size in 96-DPI units.
    return (unsigned)(height < 0 ? -height : height);
}

unsigned OsWindowGetFontClass(OsWindow* owner, unsigned font) {
    const unsigned height = OsWindowGetFontHeight(owner, font);
    // Language 0, English and all languages without an index of their own, gets class 0 whatever
    // the height.
    if (!OsGetCodePageGroup() || !OsGetUserLanguage()) return 0;
    // Heights up to 11 are class 1, 12 to 17 class 2, and 18 or more class 3.
    return height <= 11 ? 1 : height <= 17 ? 2 : 3;
}

unsigned OsWindowMeasureText(OsWindow* owner, unsigned font, const char* text) {
    WindowRecord* rec = Record(owner);
    // Outside OnPaint the width is 0, as it is for an unknown font or one that could not be
    // created.
    if (!rec->painting || font >= rec->fonts.Count() || !rec->fonts[font].font) return 0;
    const int width = PlatFontMeasure(rec->fonts[font].font, text, StrLen(text), 0, nullptr);
    // Measured in pixels and returned in 96-DPI units, cut down: 100 pixels at 144 DPI are 66.
    return (unsigned)(width * 96 / (int)rec->dpi);
}

// Draws one line only: up to the line feed, or less when wrapping. A caller draws a longer text by
// passing the returned next as the text of the following call, until it points at the terminator.
void OsWindowDrawText(OsWindow* owner, unsigned font, OsWindowColour colour, const OsWindowRect& rect,
                      unsigned flags, const char* text, const char** next) {
    WindowRecord* rec = Record(owner);
    const int left = Scale(rect.left, rec->dpi), top = Scale(rect.top, rec->dpi);
    const int right = Scale(rect.right, rec->dpi), bottom = Scale(rect.bottom, rec->dpi);
    if (next) *next = text;
    const char* lineFeed = StrChr(text, '\n');
    const unsigned lineBytes = lineFeed ? (unsigned)(lineFeed - text) : StrLen(text);
    const HPlatFont handle = font < rec->fonts.Count() ? rec->fonts[font].font : nullptr;

    unsigned cut = lineBytes;
    if (handle && (flags & OS_WINDOW_TEXT_WRAP) && lineBytes)
        cut = WrapCut(handle, text, lineBytes, right - left);
    if (next) {
        // Why: next moves on even when nothing can be drawn, so a caller's line loop always ends.
        unsigned at = cut;
        while (text[at] == ' ') ++at;
        // Just one line feed is skipped, so empty lines survive: after "a" in "a\n\nb" the next
        // call starts at the second line feed, draws nothing and moves on to "b".
        if (text[at] == '\n') ++at;
        *next = text + at;
    }
    // Placed after next is set, so text can be stepped through outside OnPaint too.
    if (!rec->painting || !handle) return;

    // Only the part kept on this line is measured, so that right and centre alignment suit the
    // wrapped line.
    const int width = PlatFontMeasure(handle, text, cut, 0, nullptr);
    const int fontHeight = (int)PlatFontGetHeight(handle);
    int x = left;
    if (flags & OS_WINDOW_TEXT_RIGHT)
        x = right - width;
    else if (flags & OS_WINDOW_TEXT_CENTER)
        x = (left + right) / 2 - width / 2;
    int y = top;
    // Bottom wins over vertical centring, and text as tall as the rectangle or taller starts at
    // its top.
    if (flags & OS_WINDOW_TEXT_BOTTOM)
        y = bottom - fontHeight;
    else if ((flags & OS_WINDOW_TEXT_VCENTER) && fontHeight < bottom - top)
        y = top + (bottom - top - fontHeight) / 2;
    const PlatImage image{rec->pixels, rec->bufferWidth * 3, rec->bufferWidth, rec->bufferHeight};
    // Wrapped text is clipped only by the buffer, so it may run below the rectangle; other text is
    // cut at the rectangle's edges.
    const PlatClip clip = (flags & OS_WINDOW_TEXT_WRAP)
                              ? PlatClip{0, 0, (int)rec->bufferWidth, (int)rec->bufferHeight}
                              : PlatClip{left, top, right, bottom};
    const uint8_t bgr[3] = {colour.blue, colour.green, colour.red};
    PlatFontDraw(handle, image, clip, x, y, text, cut, bgr);
}

void OsWindowRedraw(OsWindow* owner) {
    WindowRecord* rec = Record(owner);
    // Paints at once instead of waiting for a WM_PAINT; called from OnPaint it does nothing, as
    // Paint refuses to nest.
    if (rec->window != PLAT_WINDOW_NONE) Paint(rec);
}

void OsWindowSetTimer(OsWindow* owner, unsigned ms) {
    // The kit uses the single timer number 1 for each window, and OsWindowKillTimer stops that
    // same number.
    PlatWindowSetTimer(Record(owner)->window, 1, ms);
}

void OsWindowKillTimer(OsWindow* owner) {
    PlatWindowKillTimer(Record(owner)->window, 1);
}

HPlatWindow OsWindowGetActive() {
    return s_current;
}

void OsWindowCenter(HPlatWindow window) {
    unsigned width, height, screenWidth, screenHeight;
    // Works from the client size, so the frame and title bar are not counted in the centring.
    if (!PlatWindowGetClientSize(window, &width, &height)) return;
    PlatWindowGetScreenSize(&screenWidth, &screenHeight);
    PlatWindowSetPos(window, width < screenWidth ? (int)(screenWidth - width) / 2 : 0,
                     height < screenHeight ? (int)(screenHeight - height) / 2 : 0);
}

void OsGetScreenSize(unsigned* width, unsigned* height) {
    // May be asked before a window exists, so the window layer is started here too.
    PlatWindowInit();
    PlatWindowGetScreenSize(width, height);
}

float OsGetUiScale() {
    PlatWindowInit();
    const unsigned dpi = PlatWindowGetDpi();
    // 144 DPI gives 1.5; an unknown DPI of 0 counts as unscaled.
    return dpi ? (float)dpi / 96.0f : 1.0f;
}

bool OsWindowMinimize(HPlatWindow window) {
    if (!PlatWindowIsWindow(window)) return false;
    // A window already minimized is left alone and still answers true.
    if (!PlatWindowIsMinimized(window)) PlatWindowMinimize(window);
    return true;
}

void OsWindowRestore(HPlatWindow window) {
    PlatWindowRestore(window);
}
