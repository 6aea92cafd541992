// ScoreChart.h: the score chart window (floating dialog "ScoreChart"): one coloured line per team over the
// match's time slices, a drop list choosing which of the three score values is plotted and a scroll bar
// along the time axis that follows the newest data while it stands at the end. The chart itself
// (ScoreHistory) draws with the graphics core in an orthographic view. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t SCORE_TYPES = 3;                   // score values per team and time slice
constexpr float SCORE_HISTORY_SLICE = 32.0f / 15;     // units between two slices
constexpr float SCORE_HISTORY_LABEL_STEP = 32;        // units between two time labels (30 seconds)
constexpr float SCORE_HISTORY_AXIS = 12;              // the bottom strip kept for the time labels
constexpr float SCORE_HISTORY_RIBBON = 3;             // the line's width
constexpr unsigned SCORE_HISTORY_RANGE_PER_SLICE = 2; // scroll units per slice

// UI messages the chart follows (the character module's score history).
constexpr uint32_t SCORE_UI_MSG_HISTORY_SET = 0x1000015e;   // the whole history was replaced; no record
constexpr uint32_t SCORE_UI_MSG_HISTORY_SLICE = 0x1000015f; // const uint32_t* {the new slice count}

// Children of the window.
enum : uint32_t {
    SCORE_CHART_CHILD_HISTORY = 0,
    SCORE_CHART_CHILD_TYPES = 1,
    SCORE_CHART_CHILD_SCROLL = 2,
};
// Messages of the window (passed on to the chart) and of the chart.
enum : unsigned {
    SCORE_CHART_MSG_ENABLE = 85,   // msg: const uint32_t* {series index, enabled}
    SCORE_HISTORY_MSG_TYPE = 86,   // msg: the score type (< SCORE_TYPES)
    SCORE_HISTORY_MSG_SCROLL = 87, // msg: the position (int32_t in the word; negative ones are refused)
};
// The chart's notification to the window: wparam the scroll range in units.
constexpr unsigned SCORE_HISTORY_NOTIFY_RANGE = 7;

// The window (no create parameter) and the chart (create parameter: the score type).
int32_t ScoreChartProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t ScoreHistoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The score type the window shows first: the last one picked (2 at start), kept for the program's life.
uint32_t ScoreChartLastType();

// ---- What the chart computes (shared with the tests and the benchmark)

// The scroll range of slices slices in a chart width units wide: 2 x slices - floor(width), 0 when negative.
uint32_t ScoreHistoryScrollRange(uint32_t slices, float width);
// The time label of column x (a multiple of 32): x x 30 / 32 seconds, "mm:ss" below an hour, else
// "h:mm:ss"; always terminated within chars.
void ScoreHistoryLabelText(uint32_t x, wchar* out, unsigned chars);
// The label columns in view: from scroll with its low five bits cleared up to that + floor(width) + 32.
uint32_t ScoreHistoryFirstLabel(uint32_t scroll);
unsigned ScoreHistoryLabelCount(uint32_t scroll, float width);

// A series' ribbon: three vertices a slice (upper edge, centre, lower edge; z = 0) and the triangles between
// them, in chart units.
struct ScoreRibbon {
    TArray<MathVec3> vertices;
    TArray<uint16_t> indices;
};
// The ribbon of values from slice scroll / 2 on (at most floor(width) slices, and no more than 16-bit
// indices reach), the first at x = scroll, y = 12 + (height - 12) x value / 255. out is emptied first.
void ScoreHistoryBuildRibbon(const uint32_t* values, unsigned count, uint32_t scroll, float width,
                             float height, ScoreRibbon* out);
