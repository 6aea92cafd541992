// CtlSlider.h: the slider: an integer value in an inclusive range picked with a thumb on a track, dragged,
// paged toward a pressed point with auto-repeat, or stepped with the arrow keys.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr uint32_t CTL_SLIDER_STYLE_VERTICAL = 0x2000; // the axis is y, else x

enum : unsigned {
    CTL_SLIDER_MSG_SET_RANGE = 85,   // msg: const CtlSliderRange*; the position's fraction stays
    CTL_SLIDER_MSG_SET_VALUE = 86,   // msg: the value, inside the range (asserted); no notification
    CTL_SLIDER_MSG_GET_VALUE = 87,   // result: int32_t*
    CTL_SLIDER_MSG_GET_METRICS = 88, // result: CtlSliderMetrics*, zeroed; a skin above may answer first
};

enum : unsigned {
    CTL_SLIDER_NOTIFY_PRESSED = 7,  // the first button went down on it
    CTL_SLIDER_NOTIFY_CHANGED = 8,  // wparam: the new value
    CTL_SLIDER_NOTIFY_RELEASED = 9, // wparam: the final value
};

// What the slider asks its classes to draw (FRAME_MSG_DRAW_LAYER kinds). The thumb's model, when the drawing
// gives one, is moved along the track as the value changes.
enum : uint32_t {
    CTL_SLIDER_DRAW_TRACK = 1,
    CTL_SLIDER_DRAW_THUMB = 2,
};

// Also the create parameter (null: 0..0). A range with min equal to max has no steps.
struct CtlSliderRange {
    int32_t min, max;
};
struct CtlSliderMetrics {
    float trackThickness, thumbHeight, thumbWidth;
};

// The frame procedure (base CtlDefProc).
int32_t CtlSliderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

void CtlSliderSetRange(uint32_t frameId, int32_t min, int32_t max);
void CtlSliderSetValue(uint32_t frameId, int32_t value);
int32_t CtlSliderGetValue(uint32_t frameId);
