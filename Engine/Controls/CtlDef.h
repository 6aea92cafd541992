// CtlDef.h: what every control shares: the default control and dialog procedures with their focus rules
// (tab stops, Tab and Shift+Tab inside dialogs), enabling a dialog's subtree, and the tap and swipe trackers.
#pragma once

#include "Engine/Frame/Frame.h"

// The control takes the key focus when clicked and is a stop of Tab and Shift+Tab.
constexpr uint32_t CTL_STYLE_TAB_STOP = 0x1000;

// The default control procedure: names the toolkit's default procedure as its base; Tab and Shift+Tab
// inside a dialog move the key focus; the first button gives a tab stop the focus; draws no flat background.
int32_t CtlDefProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The default dialog procedure (no base): an activated, clicked or focused dialog gives the key focus to its
// first tab stop; enabling or disabling it does the same to every descendant outside popups.
int32_t CtlDefDlgProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Offered each eligible control of the tab order; nonzero ends the walk.
typedef int (*FCtlFocusCandidate)(uint32_t frameId, void* user);
enum : unsigned {
    CTL_FOCUS_BACKWARD = 1,
    CTL_FOCUS_SKIP_START = 2, // the start frame and its subtree are not offered
};
// Walks the tab order from startFrame (0: nothing): depth first along the children's order, each frame after
// its descendants, wrapping inside the nearest dialog and ending at the root elsewhere.
void CtlFocusMove(uint32_t startFrame, unsigned flags, FCtlFocusCandidate candidate, void* user);
// The subtree walk of CtlFocusMove: nonzero when a candidate was accepted or stopFrame was reached.
int CtlFocusSearch(uint32_t frameId, uint32_t stopFrame, unsigned firstRelation, unsigned nextRelation,
                   FCtlFocusCandidate candidate, void* user);
// The candidate of the focus rules: a tab stop gets the key focus (1); anything else is passed over (0).
int CtlFocusTake(uint32_t frameId, void* user);
// Enables or disables every descendant that is no popup; popups and their subtrees are left alone.
void CtlEnableTree(uint32_t frameId, unsigned enable);

// ---- Touch gestures ---------------------------------------------------------------------------------------

enum : uint32_t { CTL_GESTURE_IDLE = 0, CTL_GESTURE_PRESSED = 1, CTL_GESTURE_HELD = 2 };

// One tap gesture (frame units, seconds): a tap while pressed, a hold or drag once held.
struct CtlTapTracker {
    uint32_t id;
    MathVec2 start, last;
    float elapsed;
    uint32_t state;
};
// The hold time (seconds) and drag distance (frame units) that end a tap; both at least 0 (asserted).
void CtlSetTapThresholds(float holdTime, float dragDistance);
void CtlTapTrackerBegin(CtlTapTracker* tracker, uint32_t id, const MathVec2& point);
int CtlTapTrackerMove(CtlTapTracker* tracker, const MathVec2& point); // 1 when it became held
int CtlTapTrackerAddTime(CtlTapTracker* tracker, float seconds);      // 1 when it became held
void CtlTapTrackerReset(CtlTapTracker* tracker);

// One swipe gesture; state CTL_GESTURE_HELD means swiping.
struct CtlSwipeTracker {
    uint32_t state;
    MathVec2 start, last;
    MathVec2 delta;     // the latest movement, frame units
    MathVec2 unitDelta; // the latest movement in swipe units
};
struct CtlSwipeConfig {
    float threshold;   // swipe units (frame units when not enabled) at which a press becomes a swipe
    float smallScreen; // inches of the smaller side at and below which smallUnit applies
    float smallUnit;   // inches per swipe unit
    float largeScreen;
    float largeUnit;
    int32_t enabled; // 0: movements in frame units
};
constexpr CtlSwipeConfig CTL_SWIPE_CONFIG_DEFAULTS = {1.0f, 3.0f, 0.1f, 6.0f, 0.2f, 1};
// The configuration the scrolling view's trackers share (all zero until set).
CtlSwipeConfig* CtlSwipeConfigShared();
void CtlViewSetSwipeConfig(const CtlSwipeConfig& config);
// 1 once CtlViewSetSwipeConfig has set the configuration, which the scrolling view's defaults then keep.
unsigned CtlSwipeConfigIsSet();
void CtlSwipeTrackerReset(CtlSwipeTracker* tracker);
void CtlSwipeTrackerBegin(CtlSwipeTracker* tracker, const MathVec2& point);
// 1 when the press became a swipe. The window's size and DPI come from the event layer (96 DPI until the
// platform reports one).
int CtlSwipeTrackerMove(CtlSwipeTracker* tracker, const CtlSwipeConfig& config, const MathVec2& point);
// The swipe unit in inches for a screen whose smaller side is inches long.
float CtlSwipeUnit(const CtlSwipeConfig& config, float inches);
