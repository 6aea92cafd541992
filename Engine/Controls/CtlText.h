// CtlText.h: the static label: shows the decoded form of a coded string, or a plain text, in the frame's
// text style; it ignores the mouse.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

// Drawing styles, passed to the toolkit's text drawing as flags 1, 2, 8, 4 and 0x10; the last also makes a
// label without text measure one line high.
constexpr uint32_t CTLTEXT_STYLE_DRAW_MASK = 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x80000;
constexpr uint32_t CTLTEXT_STYLE_ONE_LINE = 0x80000;

enum : unsigned {
    CTLTEXT_MSG_GET_CODED_TEXT = 85,   // result: TArray<wchar>*
    CTLTEXT_MSG_GET_COLOR = 86,        // result: uint32_t*
    CTLTEXT_MSG_GET_DECODED_TEXT = 87, // result: TArray<wchar>*
    CTLTEXT_MSG_SET_COLOR = 89,        // msg: const uint32_t*
    CTLTEXT_MSG_SET_TEXT_FLAGS = 90,   // msg: the flags
    CTLTEXT_MSG_SET_TEXT = 91,         // msg: the coded string
    CTLTEXT_MSG_SET_LITERAL = 92,      // msg: the plain text
};
// To the parent when a decoded text arrived: wparam the decode's user value.
constexpr unsigned CTLTEXT_NOTIFY_DECODED = 7;

// The label's frame procedure (base CtlDefProc); its create parameter is a coded string or null.
int32_t CtlTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The coded string, or the plain text, the label holds ("" for none).
void CtlTextGetCodedText(uint32_t frameId, TArray<wchar>* codedText);
uint32_t CtlTextGetColor(uint32_t frameId);
// The text shown: the decoded text, or the plain text ("" while a decode is pending).
void CtlTextGetDecodedText(uint32_t frameId, TArray<wchar>* decodedText);
// ARGB; alpha 0 means the text style's own colour.
void CtlTextSetColor(uint32_t frameId, uint32_t color);
void CtlTextSetTextFlags(uint32_t frameId, uint32_t flags);
// Shows codedText once decoded (nothing until then); a UI-language broadcast decodes it again.
void CtlTextSetText(uint32_t frameId, const wchar* codedText);
// Shows text as it stands, at once.
void CtlTextSetLiteral(uint32_t frameId, const wchar* text);
