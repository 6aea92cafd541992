// CtlTextBtn.h: a text that acts as a link button: one colour, another while the mouse is over it, clicked
// with the first mouse button or with Enter or Space while it has the key focus.
#pragma once

#include "Engine/Frame/Frame.h"

// Report the click when the button goes down instead of when it comes up.
constexpr uint32_t CTL_TEXTBTN_STYLE_NOTIFY_ON_PRESS = 0x2000;

// The control's messages; every argument is a pointer.
enum : unsigned {
    CTLTEXTBTN_MSG_CLICK = 85,           // reports a click unless pressed
    CTLTEXTBTN_MSG_GET_COLOR = 86,       // msg: uint32_t*
    CTLTEXTBTN_MSG_GET_HOVER_COLOR = 87, // msg: uint32_t*
    CTLTEXTBTN_MSG_GET_TEXT = 88,        // msg: CtlTextBtnText*
    CTLTEXTBTN_MSG_GET_TEXT_LENGTH = 89, // msg: uint32_t*
    CTLTEXTBTN_MSG_SET_COLOR = 90,       // msg: const uint32_t*
    CTLTEXTBTN_MSG_SET_TEXT_FLAGS = 91,  // msg: const uint32_t*
    CTLTEXTBTN_MSG_SET_HOVER_COLOR = 92, // msg: const uint32_t*
    CTLTEXTBTN_MSG_SET_TEXT = 94,        // msg: const wchar* const* (the coded string)
    CTLTEXTBTN_MSG_SET_LITERAL = 95,     // msg: const CtlTextBtnText*
};
// A text and a size in characters, terminator included (get), or the most characters to take (set).
struct CtlTextBtnText {
    wchar* text;
    unsigned chars;
};

// Notifications to the parent.
enum : unsigned {
    CTLTEXTBTN_NOTIFY_CLICK = 7,   // lparam: 0, or for a press under NOTIFY_ON_PRESS the mouse flags' bit 0
    CTLTEXTBTN_NOTIFY_HOVER = 8,   // wparam: 1 entered, 0 left
    CTLTEXTBTN_NOTIFY_DECODED = 9, // wparam: the decode's user value
};

// The frame procedure (base CtlDefProc); its create parameter is a coded string or null.
int32_t CtlTextBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The decoded text into text, at most chars characters with the terminator; "" while none.
void CtlTextBtnGetText(uint32_t frameId, wchar* text, unsigned chars);
void CtlTextBtnSetTextFlags(uint32_t frameId, uint32_t flags);
void CtlTextBtnSetText(uint32_t frameId, const wchar* codedText);
void CtlTextBtnSetLiteral(uint32_t frameId, const wchar* text, unsigned maxChars);
