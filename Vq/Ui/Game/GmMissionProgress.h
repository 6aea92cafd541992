// GmMissionProgress.h: the mission progress HUD (view child 90, "MissionProgress"): one entry per progress
// indicator the mission module holds, a lying bar under its caption when the entries are stacked, a standing
// bar when they stand side by side, stacked toward the screen's centre from the corner the list sits in;
// entries fade in when announced and fade out when removed. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// Orientations.
enum : uint32_t {
    MISSION_PROGRESS_LYING = 0,    // a lying bar with its caption above it
    MISSION_PROGRESS_STANDING = 1, // a standing bar without caption
    MISSION_PROGRESS_ORIENTATIONS = 2,
};
// Children of an entry and of a bar.
enum : uint32_t {
    MISSION_PROGRESS_ENTRY_CHILD_BAR = 0,
    MISSION_PROGRESS_ENTRY_CHILD_CAPTION = 1,
    MISSION_PROGRESS_BAR_CHILD_CONTROL = 0,
};
// Message 85 to an entry or a bar: msg the orientation; MISSION_PROGRESS_ORIENTATIONS or more is logged at
// Error and ignored.
constexpr unsigned MISSION_PROGRESS_MSG_ORIENTATION = 85;

constexpr uint32_t MISSION_PROGRESS_RANGE = 2048;      // the bar's maximum
constexpr uint32_t MISSION_PROGRESS_SMOOTH_MISSION = 467; // the mission whose bars glide
constexpr float MISSION_PROGRESS_SMOOTH_TIME = 0.5f;   // seconds
constexpr float MISSION_PROGRESS_FADE_IN = 0.2f, MISSION_PROGRESS_FADE_OUT = 0.4f;
constexpr float MISSION_PROGRESS_BAR_LENGTH = 150, MISSION_PROGRESS_BAR_THICKNESS = 16;
constexpr float MISSION_PROGRESS_STACK_GAP = 3, MISSION_PROGRESS_ROW_GAP = 2;
constexpr uint32_t MISSION_PROGRESS_BORDER_ART = 143005;

// The list: create it under the HUD; it follows UI_MSG_PROGRESS_BAR_ADDED and _REMOVED (record MissionUiWord).
int32_t MissionProgressListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// An entry (child code = progress id; create parameter const MissionUiWord* {progress id}).
int32_t MissionProgressEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A bar (create parameter as its entry's).
int32_t MissionProgressBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A caption: a label with the content insets {5, 2, 5, 5}.
int32_t MissionProgressTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The bar's value for a fill: max(0, fill) x 2048 to the nearest whole number (at most 2048).
uint32_t MissionProgressBarValue(float fill);
// One step of the glide toward target over t seconds (a critically damped approach, smoothing time 0.5 s).
void MissionProgressSmooth(float* shown, float* speed, float target, float t);

// The indicator as the list reads it.
struct MissionProgressData {
    uint32_t id;
    const wchar* caption; // coded
    const wchar* tooltip; // coded or null
    int32_t look;
    float rate; // the fill's change per second
    float fill;
    uint32_t fillColour, borderColour;
};
// What the HUD asks of the mission module, as one table tests replace.
struct GmMissionProgressCalls {
    bool (*get)(uint32_t id, MissionProgressData* out); // false when the module does not hold the id
    uint32_t (*mission)();
};
GmMissionProgressCalls GmMissionProgressDefaultCalls();
// Replaces the table; null restores the real calls.
void GmMissionProgressSetCallsForTest(const GmMissionProgressCalls* calls);
