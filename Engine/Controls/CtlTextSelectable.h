// CtlTextSelectable.h: the selectable text: a one-text item of a frame list (a coded string shown once
// decoded, or a plain text), optionally after a number in a column of fixed width, highlighted when selected
// or hovered, that asks its list for the selection and reports its activation; and the natural order of
// item texts ("item 2" before "item 10").
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

#include <cstdint>

// Styles.
constexpr uint32_t CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE = 0x2000; // notification 9 on the release
constexpr uint32_t CTL_TEXTSEL_STYLE_SINGLE_LINE = 0x4000; // one line; measures a line high before decoding
constexpr uint32_t CTL_TEXTSEL_STYLE_SELECT_ON_HOVER = 0x8000; // the pointer over it asks for selection

// Messages 85 and 86 are the frame list's item messages (CTL_FRAMELIST_ITEM_MSG_...).
enum : unsigned {
    CTL_TEXTSEL_MSG_GET_NUMBER = 87,     // result: CtlTextSelectableNumber*
    CTL_TEXTSEL_MSG_IS_SELECTABLE = 88,  // result: uint32_t*
    CTL_TEXTSEL_MSG_IS_SELECTED = 89,    // result: uint32_t*
    CTL_TEXTSEL_MSG_GET_TEXT = 90,       // result: TArray<wchar>*
    CTL_TEXTSEL_MSG_SET_NUMBER = 91,     // msg: const CtlTextSelectableNumber*
    CTL_TEXTSEL_MSG_SET_SELECTABLE = 92, // msg: the flag
    CTL_TEXTSEL_MSG_SET_TEXT = 93,       // msg: a coded string or null
    CTL_TEXTSEL_MSG_SET_LITERAL = 94,    // msg: a plain text or null
    CTL_TEXTSEL_MSG_DRAW_TEXT = 95,      // msg: const FrameTextMsg*, sent by the item to itself
    CTL_TEXTSEL_MSG_DRAW_NUMBER = 96,    // msg: const FrameTextMsg*, sent by the item to itself
    CTL_TEXTSEL_MSG_DRAW_HIGHLIGHT = 97, // msg: const FrameMsgContent*, sent by the item to itself
};
// To the parent (the list).
enum : unsigned {
    CTL_TEXTSEL_NOTIFY_DESELECT = 7, // the selected item became unselectable or disabled
    CTL_TEXTSEL_NOTIFY_SELECT = 8,   // the item asks to be selected
    CTL_TEXTSEL_NOTIFY_ACTIVATE = 9, // wparam: const FrameMsgMouse*
    CTL_TEXTSEL_NOTIFY_DECODED = 10, // wparam: the decode's code
};

struct CtlTextSelectableNumber {
    int32_t number; // -1: none
    float width;    // of the number's column
};

// The item's frame procedure (base CtlDefProc); its create parameter is a coded string or null.
int32_t CtlTextSelectableProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

CtlTextSelectableNumber CtlTextSelectableGetNumber(uint32_t frameId);
uint32_t CtlTextSelectableIsSelectable(uint32_t frameId);
uint32_t CtlTextSelectableIsSelected(uint32_t frameId);
// The display text with its terminator into unencodedText (asserted); "" while not decoded.
void CtlTextSelectableGetText(uint32_t frameId, TArray<wchar>* unencodedText);
void CtlTextSelectableSetNumber(uint32_t frameId, int32_t number, float width);
void CtlTextSelectableSetSelectable(uint32_t frameId, uint32_t selectable);
// Shows codedText once decoded; null clears the text; the same coded string again changes nothing.
void CtlTextSelectableSetText(uint32_t frameId, const wchar* codedText);
// Shows text as it stands, at once; null clears the text.
void CtlTextSelectableSetLiteral(uint32_t frameId, const wchar* text);

// Nonzero when item a's display text sorts after item b's in the natural order: a frame list's sort handler.
uint32_t CtlTextSelectableCompare(uint32_t itemA, uint32_t itemB);
// -1, 0 or 1: the natural order of two texts. Digit runs compare as numbers (prefixes as in C: 0 octal, 0x
// hexadecimal), but a number difference decides only when the rest up to the next digit run is equal.
int CtlTextNaturalCompare(const wchar* str1, const wchar* str2);
