// CtlEdit.h: the text-entry control: one line (or, with a style, several) of text with a cursor and a
// selection, characters filtered by style, editing keys, mouse selection, the clipboard, a prompt shown while
// empty, horizontal scrolling, a Caps Lock warning in password fields and the input method's composition.
#pragma once

#include "Engine/Frame/Frame.h"

// Styles (the frame's style word).
enum : uint32_t {
    CTL_EDIT_STYLE_ALPHA = 0x2000,             // filter: letters allowed
    CTL_EDIT_STYLE_LOWERCASE = 0x4000,         // A to Z become a to z
    CTL_EDIT_STYLE_UPPERCASE = 0x8000,         // a to z become A to Z; with LOWERCASE: words capitalised
    CTL_EDIT_STYLE_NO_PASTE = 0x10000,         // Ctrl+V does nothing
    CTL_EDIT_STYLE_ENABLE_IME = 0x20000,       // the input method is on while the edit has the key focus
    CTL_EDIT_STYLE_HIDE_SCROLLBAR = 0x40000,   // several lines: the scroll bar is created hidden
    CTL_EDIT_STYLE_MULTILINE = 0x80000,        // several lines; line feeds pass the filter
    CTL_EDIT_STYLE_MULTIWORD = 0x100000,       // single spaces between words only
    CTL_EDIT_STYLE_NO_LINEFEED = 0x200000,     // line feed rejected
    CTL_EDIT_STYLE_NO_WHITESPACE = 0x400000,   // white space rejected
    CTL_EDIT_STYLE_NUMERIC = 0x800000,         // digits 0 to 9 allowed
    CTL_EDIT_STYLE_PASSWORD = 0x1000000,       // shown as "*", never copied, Caps Lock warning
    CTL_EDIT_STYLE_KEEP_SELECTION = 0x2000000, // the focus neither selects all nor collapses the selection
};

// The control's messages; arguments by value unless said.
enum : unsigned {
    CTL_EDIT_MSG_IS_READ_ONLY = 85,     // result: uint32_t*
    CTL_EDIT_MSG_GET_TEXT = 86,         // msg: buffer size in characters; result: the wchar buffer
    CTL_EDIT_MSG_GET_TEXT_LENGTH = 87,  // result: uint32_t*
    CTL_EDIT_MSG_SET_MARKS = 88,        // msg: const CtlEditMarks*
    CTL_EDIT_MSG_SET_MAX_CHARS = 89,    // msg: capacity, terminator included (>= 1)
    CTL_EDIT_MSG_SET_READ_ONLY = 90,    // msg: flag
    CTL_EDIT_MSG_SET_PROMPT = 91,       // msg: coded string or null
    CTL_EDIT_MSG_SET_SELECTION = 92,    // msg: const CtlEditSelection*
    CTL_EDIT_MSG_SET_TEXT = 93,         // msg: terminated text
    CTL_EDIT_MSG_DRAW_TEXT = 94,        // msg: FrameTextMsg*; a class on top may draw the text itself
    CTL_EDIT_MSG_GET_CAPS_WARNING = 95, // result: CtlEditCapsWarning*, zeroed; answered by a class on top
    CTL_EDIT_MSG_GET_CHILD_PROCS = 96,  // result: CtlEditChildProcs*, prefilled; a class on top may change it
};

// Notifications to the parent (wparam and lparam 0).
enum : unsigned {
    CTL_EDIT_NOTIFY_CHANGED = 7, // the user changed the text
    CTL_EDIT_NOTIFY_FOCUS_GAINED = 8,
    CTL_EDIT_NOTIFY_FOCUS_LOST = 9,
    CTL_EDIT_NOTIFY_ENTER = 10,
    CTL_EDIT_NOTIFY_ESCAPE = 11,
    CTL_EDIT_NOTIFY_TAB = 12,
};

// Child codes.
enum : uint32_t {
    CTL_EDIT_CHILD_SCROLL = 0,
    CTL_EDIT_CHILD_CANDIDATES = 1,
    CTL_EDIT_CHILD_READING = 2,
    CTL_EDIT_CHILD_CAPS_WARNING = 3,
};

// Drawing kinds the edit sends itself (FRAME_MSG_DRAW_LAYER); a class on top may draw 0, 1, 12 and 13.
enum : uint32_t {
    CTL_EDIT_KIND_BACKGROUND = 0,
    CTL_EDIT_KIND_CARET = 1,
    CTL_EDIT_KIND_MARK = 2,        // + the mark value
    CTL_EDIT_KIND_COMPOSITION = 5, // + the clause attribute (0 to 6)
    CTL_EDIT_KIND_IME_INDICATOR = 12,
    CTL_EDIT_KIND_SELECTION = 13,
};

// A clause of the running composition: characters [start, end) and the input method's attribute.
struct CtlEditImeAttr {
    uint32_t start, end, attribute;
};
struct CtlEditSelection {
    uint32_t cursorIndex;
    uint32_t selectionTermIndex; // the anchor
};
// One mark value per character; count 0 clears them.
struct CtlEditMarks {
    uint32_t count;
    const uint32_t* entries;
};
struct CtlEditChildProcs {
    FrameProc candidates;
    FrameProc reading;
    FrameProc scroll;
};
// The Caps Lock warning of a password edit: its caption (null: no warning) and a class put on top of it.
struct CtlEditCapsWarning {
    uintptr_t createParam;
    FrameProc classProc;
};

// FRAME_MSG_IME_COMPOSITION's head words.
enum : unsigned {
    CTL_EDIT_IME_CURSOR = 0,
    CTL_EDIT_IME_ANCHOR = 1,
    CTL_EDIT_IME_COMPOSING = 3,
    CTL_EDIT_IME_TARGET_AS_SELECTION = 4,
};
// The input method's commands (GrDeviceImeCommand).
enum : unsigned {
    GR_IME_DISABLE = 0,
    GR_IME_ENABLE = 1,
    GR_IME_CLOSE_CANDIDATES = 2,
    GR_IME_SELECT_CANDIDATE = 3,
    GR_IME_SELECT_CANDIDATE_PAGE = 4,
    GR_IME_CANCEL_COMPOSITION = 5,
    GR_IME_COMPLETE_COMPOSITION = 6,
};
// The language word of FRAME_MSG_IME_STATUS meaning "on, language not reported yet".
constexpr uint32_t CTL_EDIT_IME_LANGUAGE_PENDING = 5;

// The edit's frame procedure (base CtlDefProc); the create parameter is not read.
int32_t CtlEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Copies at most maxChars - 1 characters of the text and a terminator into text (maxChars >= 1).
void CtlEditGetText(uint32_t frameId, unsigned maxChars, wchar* text);
unsigned CtlEditGetTextLength(uint32_t frameId);
void CtlEditSetMarks(uint32_t frameId, unsigned count, const uint32_t* entries);
void CtlEditSetMaxChars(uint32_t frameId, unsigned maxChars);
void CtlEditSetSelection(uint32_t frameId, uint32_t cursorIndex, uint32_t selectionTermIndex);
// Replaces the text without a notification; the cursor and the anchor go to its end.
void CtlEditSetText(uint32_t frameId, const wchar* text);
// Lets edits show the system's on-screen keyboard (process-wide; off at start).
void CtlEditEnableOsk(unsigned enable);
