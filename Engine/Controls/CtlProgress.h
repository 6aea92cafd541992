// CtlProgress.h: the progress bar: a current value against a maximum shown as a growing bar, with a coded
// label or an automatic percent or fraction text, which can advance by itself at a rate and reports its
// end. Skin classes above it replace the look by answering its drawing messages.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/RtlMath.h"

// Automatic texts; a bar with either takes no label.
enum : uint32_t {
    CTL_PROGRESS_STYLE_PERCENT = 0x2000,  // "<curr * 100 / max>%"
    CTL_PROGRESS_STYLE_FRACTION = 0x4000, // "<curr> / <max>"
    CTL_PROGRESS_AUTO_TEXT_STYLE_MASK = 0x6000,
};

enum : unsigned {
    CTL_PROGRESS_MSG_GET_CURRENT = 85, // result: uint32_t*
    CTL_PROGRESS_MSG_GET_MAX = 86,     // result: uint32_t*
    CTL_PROGRESS_MSG_SET_CURRENT = 87, // msg: the value
    CTL_PROGRESS_MSG_SET_RATE =
        88,                        // msg: const float*, increments per second (0 stops, negative counts down)
    CTL_PROGRESS_MSG_SET_MAX = 89, // msg: the value
    CTL_PROGRESS_MSG_SET_PERCENT = 90, // msg: the percent of the maximum
    CTL_PROGRESS_MSG_SET_LABEL = 91,   // msg: a coded string or null
    CTL_PROGRESS_MSG_DRAW_TEXT = 92,   // msg: const FrameTextMsg*, sent by the bar to itself
    CTL_PROGRESS_MSG_DRAW_BAR = 93,    // msg: const CtlProgressBar*, sent by the bar to itself
    CTL_PROGRESS_MSG_INVALIDATE = 94,  // msg: bits 0 and 1 the bar (layer 4), bit 2 the text (layer 6)
};

constexpr unsigned CTL_PROGRESS_NOTIFY_DONE = 7; // the automatic advance stopped at 0 or at the maximum

// What message 93 draws: the layers asked for, the client rectangle, the values and the display text (null
// when empty).
struct CtlProgressBar {
    uint32_t layerMask;
    MathRect rect;
    uint32_t curr, max;
    const wchar* text;
};

// The frame procedure (base CtlDefProc).
int32_t CtlProgressProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

uint32_t CtlProgressGetCurrent(uint32_t frameId);
uint32_t CtlProgressGetMax(uint32_t frameId);
void CtlProgressSetCurrent(uint32_t frameId, uint32_t value);
void CtlProgressSetRate(uint32_t frameId, float incrementsPerSecond);
void CtlProgressSetMax(uint32_t frameId, uint32_t value);
void CtlProgressSetPercent(uint32_t frameId, uint32_t percent);
void CtlProgressSetLabel(uint32_t frameId, const wchar* codedLabel);

// For skins: a rectangle taller than wide is a vertical bar; such a rectangle turned into the horizontal one
// it is built in, and the models built there turned back (world transform index 0 of each model).
unsigned CtlProgressRectIsVertical(const MathRect& rect);
void CtlProgressRectToHorizontal(MathRect* rect);
void CtlProgressRotateModels(unsigned count, const HGrModel* models);
