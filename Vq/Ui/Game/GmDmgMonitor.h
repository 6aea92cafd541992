// GmDmgMonitor.h: the damage monitor (HUD child 15 "DamageMonitor"): one row per skill that just hurt the
// player's character, with the skill's icon popping in, its name and from the second hit on a repeat count;
// a row fades about five seconds after its last hit and is then reused. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>

// The agent view's report of a health loss of the player's character: {points, skill}.
constexpr uint32_t GM_DMG_MSG_DAMAGE = UI_MSG_AGENT_00B;
struct GmDmgRecord {
    uint32_t points; // positive
    uint32_t skill;  // 0: none (ignored)
};

// Monitor child: the rows' list. Row children: the icon, the name, the repeat count.
constexpr uint32_t GM_DMG_CHILD_LIST = 0;
enum : uint32_t { GM_DMG_ROW_CHILD_ICON = 0, GM_DMG_ROW_CHILD_NAME = 1, GM_DMG_ROW_CHILD_COUNT = 2 };
// Row messages.
enum : unsigned {
    GM_DMG_ROW_MSG_RESET = 85,  // count 1, the count hidden
    GM_DMG_ROW_MSG_AGE = 86,    // result: float* seconds since the row was last set
    GM_DMG_ROW_MSG_GET = 87,    // result: GmDmgRecord* {amount, skill}; skill 0: the row is free
    GM_DMG_ROW_MSG_REPEAT = 88, // count + 1, shown
    GM_DMG_ROW_MSG_SET = 89,    // msg: const GmDmgRecord* {amount, skill}
    GM_DMG_ROW_MSG_COUNT = 90,  // result: uint32_t* the repeat count
};
// A row starts to fade this long after its last set, over GM_DMG_FADE_SECONDS; below GM_DMG_FREE_OPACITY it is
// free.
constexpr float GM_DMG_FADE_AGE = 4.75f, GM_DMG_FADE_SECONDS = 0.25f, GM_DMG_FREE_OPACITY = 0.05f;
constexpr float GM_DMG_ICON_SIDE = 32, GM_DMG_NAME_MIN_WIDTH = 100;
constexpr uint32_t GM_DMG_TEXT_COUNT = 55319;

int32_t GmDmgMonitorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmDmgMonitorRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The height of one row of monitor: half its text line height and the icon.
float GmDmgMonitorRowHeight(uint32_t monitor);
// Whether a row of width laid out under row's parent reaches past three quarters of the root's width.
bool GmDmgMonitorRowIsRightSide(uint32_t row, float width);

// What the monitor asks of other modules, as one table tests replace.
struct GmDmgMonitorCalls {
    void (*recordSkill)(uint32_t skill); // the help guide's recent skills
    uint32_t (*skillNameText)(uint32_t skill);
    bool (*holdRows)(); // the player's character is dead and the player no observer: rows do not fade
    // The row's icon list (the caller closes it with closeIcons), and the icon child (GM_DMG_ROW_CHILD_ICON) of
    // row made for skill, with its pop and tooltip; 0 when none could be made.
    HFrameImageList (*openIcons)();
    void (*closeIcons)(HFrameImageList icons);
    uint32_t (*makeIcon)(uint32_t row, HFrameImageList icons, unsigned index, uint32_t skill);
};
GmDmgMonitorCalls GmDmgMonitorDefaultCalls();
// Replaces the table; null restores the real calls.
void GmDmgMonitorSetCallsForTest(const GmDmgMonitorCalls* calls);
