// OsDialog.cpp: drawing the kit dialogs' controls into the paint buffer, and the edit boxes' text.
#include "Base/Os/Win32/OsDialog.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

namespace {

constexpr unsigned LINE_STARTS = 256;
constexpr unsigned LABEL_BYTES = 2048;
constexpr int PADDING = 3;

// Multiplies in 64 bits before dividing, so a large coordinate does not overflow on the way. The
// division drops the fraction: 13 units at 144 DPI are 19.5, so 19 pixels.
int ScaleToCanvas(int value, unsigned dpi) {
    return (int)((int64_t)value * (int)dpi / 96);
}

// Pixels of one row of the rectangle, clipped to the buffer.
void FillPixels(const OsDialogCanvas& canvas, int left, int top, int right, int bottom,
                OsWindowColour colour) {
    // Clipping comes before the loops. A rectangle wholly outside the buffer, or one whose edges
    // are swapped, then gives loops that write nothing.
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > (int)canvas.width) right = (int)canvas.width;
    if (bottom > (int)canvas.height) bottom = (int)canvas.height;
    for (int y = top; y < bottom; ++y) {
        // Rows lie one after the other with no padding, three bytes a pixel. In a buffer 100
        // pixels wide, the pixel at x 2, y 1 starts at byte (100 + 2) * 3 = 306.
        uint8_t* pixel = canvas.pixels + ((size_t)y * canvas.width + (size_t)left) * 3;
        for (int x = left; x < right; ++x, pixel += 3) {
            pixel[0] = colour.blue;
            pixel[1] = colour.green;
            pixel[2] = colour.red;
        }
    }
}

// Works in 96-DPI units, before scaling, so the gap grows with the screen's scale while a frame's
// thickness does not.
OsWindowRect Inset(const OsWindowRect& rect, int by) {
    return OsWindowRect{rect.left + by, rect.top + by, rect.right - by, rect.bottom - by};
}

// Where each wrapped line of text starts inside width, up to LINE_STARTS of them; their count.
unsigned WrapLines(const OsDialogCanvas& canvas, const OsWindowRect& rect, const char* text,
                   const char** starts) {
    // Why: the kit cuts lines only while it draws; drawing far above the buffer finds the cuts unseen.
    const OsWindowRect away{rect.left, -100000, rect.right, -99000};
    // The starts point into text itself, so they hold only as long as it does. Empty text gives a
    // count of 0, which the caller has to allow for.
    unsigned count = 0;
    const char* at = text;
    while (*at && count < LINE_STARTS) {
        starts[count++] = at;
        // Set to at beforehand, so that a draw which takes no character is noticed below and ends
        // the loop instead of repeating for ever.
        const char* next = at;
        OsWindowDrawText(canvas.owner, canvas.font, OS_DIALOG_BLACK, away, OS_WINDOW_TEXT_WRAP, at, &next);
        if (next == at) break;
        at = next;
    }
    // A text ending in a line feed has an empty last line, where the caret goes.
    if (at != text && at[-1] == '\n' && !*at && count < LINE_STARTS) starts[count++] = at;
    return count;
}

} // namespace

// Goes by the key's id and not by the character it types, so the result does not depend on the
// keyboard layout. An id without a case gives OS_DIALOG_KEY_NONE.
EOsDialogKey OsDialogKey(unsigned osKey) {
    switch (osKey) {
    case 9:
        return OS_DIALOG_KEY_ESCAPE;
    case 18:
        return OS_DIALOG_KEY_BACKSPACE;
    case 20:
    case 105:
        return OS_DIALOG_KEY_ENTER;
    case 22:
        return OS_DIALOG_KEY_TAB;
    case 21:
        return OS_DIALOG_KEY_SPACE;
    case 31:
    case 103:
        return OS_DIALOG_KEY_UP;
    case 28:
    case 97:
        return OS_DIALOG_KEY_DOWN;
    case 29:
    case 99:
        return OS_DIALOG_KEY_LEFT;
    case 30:
    case 101:
        return OS_DIALOG_KEY_RIGHT;
    case 27:
    case 104:
        return OS_DIALOG_KEY_PAGE_UP;
    case 26:
    case 98:
        return OS_DIALOG_KEY_PAGE_DOWN;
    default:
        return OS_DIALOG_KEY_NONE;
    }
}

OsDialogCanvas OsDialogBeginPaint(OsWindow* owner, uint8_t* pixels, unsigned width, unsigned height,
                                  unsigned font) {
    const unsigned dpi = PlatWindowGetDpi();
    // A DPI of 0 would scale every coordinate to 0 and leave the fills empty, hence the fall-back.
    // The canvas borrows owner and pixels and must not outlive the paint.
    return OsDialogCanvas{owner, pixels, width, height, dpi ? dpi : 96, font};
}

bool OsDialogHit(const OsWindowRect& rect, int x, int y) {
    // The right and bottom edges count as outside, so two rectangles that touch never both claim a
    // point: 0 to 10 holds 9 but not 10.
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

void OsDialogFill(const OsDialogCanvas& canvas, const OsWindowRect& rect, OsWindowColour colour) {
    // Scales the edges rather than the width and height. Rectangles that share an edge in units
    // therefore share it in pixels, with no gap or overlap from rounding.
    FillPixels(canvas, ScaleToCanvas(rect.left, canvas.dpi), ScaleToCanvas(rect.top, canvas.dpi),
               ScaleToCanvas(rect.right, canvas.dpi), ScaleToCanvas(rect.bottom, canvas.dpi), colour);
}

void OsDialogFrame(const OsDialogCanvas& canvas, const OsWindowRect& rect, OsWindowColour colour,
                   unsigned thickness) {
    const int left = ScaleToCanvas(rect.left, canvas.dpi), top = ScaleToCanvas(rect.top, canvas.dpi);
    const int right = ScaleToCanvas(rect.right, canvas.dpi), bottom = ScaleToCanvas(rect.bottom, canvas.dpi);
    // Not scaled, so a frame of 1 stays one pixel thin at any DPI. The four strips overlap at the
    // corners, which does no harm in a single colour.
    const int t = (int)thickness;
    FillPixels(canvas, left, top, right, top + t, colour);
    FillPixels(canvas, left, bottom - t, right, bottom, colour);
    FillPixels(canvas, left, top, left + t, bottom, colour);
    FillPixels(canvas, right - t, top, right, bottom, colour);
}

void OsDialogLabel(char* dest, unsigned bytes, const char* text) {
    ASSERT(dest && bytes && text);
    unsigned used = 0;
    // The test on used + 1 keeps the last byte for the terminator. "Save && &Exit" becomes "Save &
    // Exit".
    for (const char* at = text; *at && used + 1 < bytes; ++at) {
        if (*at == '&') {
            // At the end of the text at[1] is the terminator, so a lone marker there is dropped
            // and nothing beyond the text is read.
            if (at[1] != '&') continue;
            ++at;
        }
        dest[used++] = *at;
    }
    dest[used] = 0;
}

void OsDialogDrawButton(const OsDialogCanvas& canvas, const OsWindowRect& rect, const char* text,
                        bool isDefault, bool focused) {
    // Painted from back to front: the fill would cover a frame or label drawn before it.
    OsDialogFill(canvas, rect, OsWindowColour{0xE1, 0xE1, 0xE1});
    OsDialogFrame(canvas, rect, isDefault ? OS_DIALOG_BLACK : OS_DIALOG_SHADOW, isDefault ? 2 : 1);
    if (focused) OsDialogFrame(canvas, Inset(rect, 3), OS_DIALOG_SHADOW, 1);
    char label[LABEL_BYTES];
    OsDialogLabel(label, sizeof(label), text);
    OsWindowDrawText(canvas.owner, canvas.font, OS_DIALOG_BLACK, rect,
                     OS_WINDOW_TEXT_CENTER | OS_WINDOW_TEXT_VCENTER, label, nullptr);
}

void OsDialogDrawCheck(const OsDialogCanvas& canvas, const OsWindowRect& rect, const char* text, bool checked,
                       bool enabled, bool focused) {
    const int side = 13;
    // Centres the box in its row: in a row 20 units high it starts (20 - 13) / 2 = 3 units down.
    const int top = rect.top + (rect.bottom - rect.top - side) / 2;
    const OsWindowRect box{rect.left, top, rect.left + side, top + side};
    OsDialogFill(canvas, box, enabled ? OS_DIALOG_WHITE : OS_DIALOG_FACE);
    OsDialogFrame(canvas, box, OS_DIALOG_SHADOW, 1);
    // An inset of 3 on each side of the 13-unit box leaves a mark 7 units square.
    if (checked) OsDialogFill(canvas, Inset(box, 3), enabled ? OS_DIALOG_BLACK : OS_DIALOG_GREY);
    char label[LABEL_BYTES];
    OsDialogLabel(label, sizeof(label), text);
    const OsWindowRect textRect{rect.left + side + 5, rect.top, rect.right, rect.bottom};
    OsWindowDrawText(canvas.owner, canvas.font, enabled ? OS_DIALOG_BLACK : OS_DIALOG_GREY, textRect,
                     OS_WINDOW_TEXT_VCENTER, label, nullptr);
    if (focused)
        OsDialogFrame(canvas, OsWindowRect{textRect.left - 2, rect.top, rect.right, rect.bottom},
                      OS_DIALOG_SHADOW, 1);
}

void OsDialogDrawText(const OsDialogCanvas& canvas, const OsWindowRect& rect, const char* text,
                      OsWindowColour colour) {
    const int lineHeight = (int)OsWindowGetFontHeight(canvas.owner, canvas.font);
    int top = rect.top;
    const char* at = text;
    // A line is still drawn when at least half of it fits. With lines of 16 and a bottom at 40,
    // the line at 32 passes (48 <= 48) and the one at 48 does not.
    while (*at && top + lineHeight <= rect.bottom + lineHeight / 2) {
        const char* next = at;
        OsWindowDrawText(canvas.owner, canvas.font, colour,
                         OsWindowRect{rect.left, top, rect.right, top + lineHeight}, OS_WINDOW_TEXT_WRAP, at,
                         &next);
        // No progress means that not even one character was placed; going on would draw the same
        // text again on each lower line.
        if (next == at) break;
        at = next;
        top += lineHeight;
    }
}

void OsDialogDrawEdit(const OsDialogCanvas& canvas, const OsWindowRect& rect, const char* text,
                      bool multiLine, bool enabled, bool focused) {
    OsDialogFill(canvas, rect, enabled ? OS_DIALOG_WHITE : OS_DIALOG_FACE);
    OsDialogFrame(canvas, rect, focused ? OS_DIALOG_BLACK : OS_DIALOG_SHADOW, 1);
    const OsWindowRect inner = Inset(rect, PADDING);
    const int lineHeight = (int)OsWindowGetFontHeight(canvas.owner, canvas.font);
    const OsWindowColour colour = enabled ? OS_DIALOG_BLACK : OS_DIALOG_GREY;
    char line[LABEL_BYTES];
    // These values stand when a multi-line box is empty and the loop below has no line to draw:
    // the caret then waits at the top left.
    int caretX = inner.left, caretTop = inner.top;
    if (multiLine) {
        const char* starts[LINE_STARTS];
        const unsigned count = WrapLines(canvas, inner, text, starts);
        // A font height of 0 must not divide. With 50 units of height and lines of 16, 3 lines
        // fit, so of 10 lines the drawing starts at index 7.
        int fit = (inner.bottom - inner.top) / (lineHeight ? lineHeight : 1);
        // A box lower than one line still shows its last line.
        if (fit < 1) fit = 1;
        const unsigned first = count > (unsigned)fit ? count - (unsigned)fit : 0;
        int top = inner.top;
        for (unsigned i = first; i < count; ++i, top += lineHeight) {
            // A line runs to the start of the next one, the last to the end of the text. Its line
            // feeds are then cut off, so that they are neither drawn nor measured.
            const char* end = i + 1 < count ? starts[i + 1] : starts[i] + StrLen(starts[i]);
            unsigned bytes = (unsigned)(end - starts[i]);
            while (bytes && starts[i][bytes - 1] == '\n') --bytes;
            // The line is copied because the draw and measure calls take terminated text; one too
            // long for the buffer loses its end.
            if (bytes >= sizeof(line)) bytes = sizeof(line) - 1;
            MemCopy(line, starts[i], bytes);
            line[bytes] = 0;
            OsWindowDrawText(canvas.owner, canvas.font, colour,
                             OsWindowRect{inner.left, top, inner.right, top + lineHeight}, 0, line, nullptr);
            // Set again for each line, so the caret ends up after the last one drawn.
            caretX = inner.left + (int)OsWindowMeasureText(canvas.owner, canvas.font, line);
            caretTop = top;
        }
    } else {
        // The tail that fits: characters are dropped from the front until it does.
        const char* at = text;
        // Drops bytes, not characters, so it can stop inside a UTF-8 sequence. The loop after it
        // skips the leftover continuation bytes: of 0xC3 0xA9 with the first byte gone, 0xA9 goes
        // too.
        while (*at && (int)OsWindowMeasureText(canvas.owner, canvas.font, at) > inner.right - inner.left)
            ++at;
        while ((*at & 0xC0) == 0x80) ++at;
        OsWindowDrawText(canvas.owner, canvas.font, colour, inner, OS_WINDOW_TEXT_VCENTER, at, nullptr);
        caretX = inner.left + (int)OsWindowMeasureText(canvas.owner, canvas.font, at);
        caretTop = inner.top + (inner.bottom - inner.top - lineHeight) / 2;
    }
    if (focused && enabled) {
        // A line as wide as the box would put the caret on the frame or past it; it is held at the
        // last unit inside.
        if (caretX >= inner.right) caretX = inner.right - 1;
        OsDialogFill(canvas, OsWindowRect{caretX, caretTop, caretX + 1, caretTop + lineHeight},
                     OS_DIALOG_BLACK);
    }
}

COsDialogEdit::COsDialogEdit(unsigned limit, bool multiLine)
    : m_limit(limit < MAX_CHARS ? limit : MAX_CHARS), m_multiLine(multiLine) {}

void COsDialogEdit::Set(const wchar* text) {
    ASSERT(text);
    m_length = 0;
    // Copies units as they stand: unlike Type, it drops no control characters and leaves a
    // carriage return as it is.
    while (text[m_length] && m_length < m_limit) {
        m_text[m_length] = text[m_length];
        ++m_length;
    }
    // Why: a cut between the halves of a surrogate pair would leave half a character.
    if (m_length && m_text[m_length - 1] >= 0xD800 && m_text[m_length - 1] < 0xDC00) --m_length;
    m_text[m_length] = 0;
}

bool COsDialogEdit::Type(wchar ch) {
    // Converted before the test below, so that both forms of a line break meet the same rule.
    if (ch == u'\r') ch = u'\n';
    if (ch == u'\n' ? !m_multiLine : ch < 0x20 || ch == 0x7F) return false;
    // Why: both halves of a surrogate pair fit, or neither is taken.
    const unsigned room = ch >= 0xD800 && ch < 0xDC00 ? 2 : 1;
    if (m_length + room > m_limit) return false;
    m_text[m_length++] = ch;
    m_text[m_length] = 0;
    return true;
}

void COsDialogEdit::Backspace() {
    if (!m_length) return;
    --m_length;
    // m_text[m_length] is now the unit being removed. Only a low half with its high half before it
    // takes a second unit along; a stray half goes alone. Testing m_length first keeps the index
    // below from going under 0.
    if (m_length && m_text[m_length] >= 0xDC00 && m_text[m_length] < 0xE000 &&
        m_text[m_length - 1] >= 0xD800 && m_text[m_length - 1] < 0xDC00)
        --m_length;
    m_text[m_length] = 0;
}

void COsDialogEdit::Utf8(char* dest, unsigned bytes) const {
    StrToUtf8(dest, m_text, bytes);
}
