// CtlImeReading.h: the input method's reading window, a child of the edit that shows the reading strings
// of the composition in a row or in a column with the selected one highlighted.
#pragma once

#include "Engine/Frame/Frame.h"

enum : unsigned {
    CTL_IME_READING_MSG_UPDATE = 85,    // msg: const FrameMsgImeReading*
    CTL_IME_READING_MSG_DRAW_TEXT = 86, // msg: FrameTextMsg*; a class on top may draw the string itself
};
// FrameMsgImeReading's head words.
enum : unsigned {
    CTL_IME_READING_HORIZONTAL = 0,
    CTL_IME_READING_COUNT = 1,
    CTL_IME_READING_SELECTION = 2,
};
constexpr unsigned CTL_IME_READING_MAX_STRINGS = 20;

// The reading window's frame procedure (base CtlDefProc). Drawing kinds: 0 the background, 1 the selected
// string's line.
int32_t CtlImeReadingProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
