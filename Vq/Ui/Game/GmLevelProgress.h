// GmLevelProgress.h: the experience bar of the HUD (view child 85): a thin bar filled with the character's
// experience within its level and captioned with the level, and after a level-up a button beside it until
// the player presses it. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

int32_t GmLevelProgressProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Children.
enum : uint32_t { GM_LEVEL_PROGRESS_CHILD_BUTTON = 0, GM_LEVEL_PROGRESS_CHILD_BAR = 1 };
// The flag preference that keeps the level-up button.
constexpr uint32_t GM_LEVEL_PROGRESS_PREF = 49;
// Notification to the parent: the level-up button was pressed.
constexpr uint32_t GM_LEVEL_PROGRESS_NOTIFY_PRESSED = 7;
// The frame style of the mobile HUD's bar (the button sits centred on it).
constexpr uint32_t GM_LEVEL_PROGRESS_STYLE_MOBILE = 0x1000;

// What the bar asks of the character, preference and agent modules, as one table tests replace.
struct GmLevelProgressCalls {
    uint32_t (*experience)();
    uint32_t (*level)();
    void (*levelRange)(uint32_t experience, uint32_t* start, uint32_t* term);
    uint32_t (*getFlag)(uint32_t pref);
    void (*setFlag)(uint32_t pref, uint32_t value);
    uint32_t (*controlledAgent)(); // 0 when none or not valid
    void (*selectManual)(uint32_t agent);
    bool (*keyAction148Held)();
    void (*callTarget)(uint32_t agent); // game message 35 {2, agent}
};
GmLevelProgressCalls GmLevelProgressDefaultCalls();
// Replaces the table; null restores the real calls.
void GmLevelProgressSetCallsForTest(const GmLevelProgressCalls* calls);
