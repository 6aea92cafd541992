// OsDialog.h: the controls that the native window kit's dialogs draw for themselves (frames, buttons,
// check boxes, edit boxes, wrapped text), the text typed into an edit box, and hit tests. Every measure
// is in 96-DPI units; everything runs on the kit's thread, inside the owner's OnPaint for the drawing.
#pragma once

#include "Base/Os/Win32/OsWindow.h"
#include "Base/Rtl/Types.h"

// The keys the dialogs answer, by their OS key ids (physical keys, see Input/OsInput.h).
enum EOsDialogKey : unsigned {
    OS_DIALOG_KEY_NONE,
    OS_DIALOG_KEY_ESCAPE,
    OS_DIALOG_KEY_BACKSPACE,
    OS_DIALOG_KEY_ENTER,
    OS_DIALOG_KEY_TAB,
    OS_DIALOG_KEY_SPACE,
    OS_DIALOG_KEY_UP,
    OS_DIALOG_KEY_DOWN,
    OS_DIALOG_KEY_LEFT,
    OS_DIALOG_KEY_RIGHT,
    OS_DIALOG_KEY_PAGE_UP,
    OS_DIALOG_KEY_PAGE_DOWN,
};
EOsDialogKey OsDialogKey(unsigned osKey); // the keypad's arrows and Enter count as the others

// One paint of a kit window: its buffer as OnPaint hands it over, the window's font and the scale.
struct OsDialogCanvas {
    OsWindow* owner;
    uint8_t* pixels;
    unsigned width, height; // buffer pixels
    unsigned dpi;           // the screen's, as the kit scales windows and text
    unsigned font;          // the owner's font for every control
};

constexpr OsWindowColour OS_DIALOG_BLACK{0x00, 0x00, 0x00};
constexpr OsWindowColour OS_DIALOG_GREY{0x80, 0x80, 0x80};
constexpr OsWindowColour OS_DIALOG_SHADOW{0x64, 0x64, 0x64};
constexpr OsWindowColour OS_DIALOG_WHITE{0xFF, 0xFF, 0xFF};
constexpr OsWindowColour OS_DIALOG_FACE{0xF0, 0xF0, 0xF0};
constexpr OsWindowColour OS_DIALOG_HIGHLIGHT{0xD7, 0x78, 0x00}; // selected rows: {blue, green, red}

// The canvas of the paint in progress (the screen's DPI, 96 when it cannot be read).
OsDialogCanvas OsDialogBeginPaint(OsWindow* owner, uint8_t* pixels, unsigned width, unsigned height,
                                  unsigned font);
bool OsDialogHit(const OsWindowRect& rect, int x, int y); // the point lies inside
void OsDialogFill(const OsDialogCanvas& canvas, const OsWindowRect& rect, OsWindowColour colour);
// A frame of thickness pixels along the rectangle's inside edges.
void OsDialogFrame(const OsDialogCanvas& canvas, const OsWindowRect& rect, OsWindowColour colour,
                   unsigned thickness);
// The label without its mnemonic markers ("&&" stays one "&"), cut to bytes - 1.
void OsDialogLabel(char* dest, unsigned bytes, const char* text);
// A push button; the default one has a heavier frame, the focused one a second inner frame.
void OsDialogDrawButton(const OsDialogCanvas& canvas, const OsWindowRect& rect, const char* text,
                        bool isDefault, bool focused);
// A check box with its label to the right.
void OsDialogDrawCheck(const OsDialogCanvas& canvas, const OsWindowRect& rect, const char* text, bool checked,
                       bool enabled, bool focused);
// Text (UTF-8, mnemonics shown plainly) wrapped at the rectangle's width from its top; lines that would
// start below its bottom are left out.
void OsDialogDrawText(const OsDialogCanvas& canvas, const OsWindowRect& rect, const char* text,
                      OsWindowColour colour);
// An edit box showing the end of its text: a multi-line one its last wrapped lines that fit, a single-line
// one the last characters that fit; with a caret after the text when focused.
void OsDialogDrawEdit(const OsDialogCanvas& canvas, const OsWindowRect& rect, const char* text,
                      bool multiLine, bool enabled, bool focused);

// Text typed into an edit box: UTF-16 units up to a limit, edited at the end.
class COsDialogEdit {
public:
    static constexpr unsigned MAX_CHARS = 1024;
    explicit COsDialogEdit(unsigned limit, bool multiLine);
    void Set(const wchar* text); // cut at the limit
    // Appends a typed character: true when taken. A carriage return is taken as a line feed by a
    // multi-line box; other control characters, and characters beyond the limit, are not taken.
    bool Type(wchar ch);
    void Backspace(); // removes the last character (both halves of a surrogate pair)
    const wchar* Text() const { return m_text; }
    unsigned Length() const { return m_length; }
    void Utf8(char* dest, unsigned bytes) const; // cut before a character that does not fit

private:
    wchar m_text[MAX_CHARS + 1] = {};
    unsigned m_length = 0;
    unsigned m_limit;
    bool m_multiLine;
};
