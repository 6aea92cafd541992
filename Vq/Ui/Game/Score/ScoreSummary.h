// ScoreSummary.h: the score summary banner of a scored match: one neutral line, or two texts side by side in
// their team colours with a pulse beside a text that changed. The game view keeps it as its child 112. The
// game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Children of the banner.
enum : uint32_t {
    SCORE_SUMMARY_CHILD_LEFT = 0,
    SCORE_SUMMARY_CHILD_RIGHT = 1,
    SCORE_SUMMARY_CHILD_PULSE_LEFT = 2,
    SCORE_SUMMARY_CHILD_PULSE_RIGHT = 3,
    SCORE_SUMMARY_CHILD_SINGLE = 4,
};

// The banner's update: msg const CharUiScoreText* (a null record is ignored). The create parameter is the
// same record (asserted).
constexpr unsigned SCORE_SUMMARY_MSG_UPDATE = 85;

int32_t ScoreSummaryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
