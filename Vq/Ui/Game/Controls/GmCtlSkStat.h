// GmCtlSkStat.h: the skill stat control, one cost or timing figure of a skill as a small icon and a number
// with a tooltip naming the figure, as skill tooltips, cards and list entries place them. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// The figures, by stat type.
enum : uint32_t {
    GM_CTL_SKILL_STAT_TYPE_NONE = 0,
    GM_CTL_SKILL_STAT_TYPE_ADRENALINE = 1,       // strikes: ceil(adrenaline / 25)
    GM_CTL_SKILL_STAT_TYPE_5 = 2,                // the number 5 in the per-cent wrapper
    GM_CTL_SKILL_STAT_TYPE_ENERGY = 3,
    GM_CTL_SKILL_STAT_TYPE_HEALTH_SACRIFICE = 4, // per cent
    GM_CTL_SKILL_STAT_TYPE_ACTIVATION = 5,       // seconds in quarters
    GM_CTL_SKILL_STAT_TYPE_RECHARGE = 6,         // seconds
    GM_CTL_SKILL_STAT_TYPE_UPKEEP = 7,           // the number 1
    GM_CTL_SKILL_STAT_TYPE_8 = 8,
    GM_CTL_SKILL_STAT_TYPE_EXTRA_COST = 9,       // the stat-9 amount
    GM_CTL_SKILL_STAT_TYPES = 10,
};

// The create parameter (required).
struct GmCtlSkStatCreate {
    uint32_t skillId;
    uint32_t statType; // < GM_CTL_SKILL_STAT_TYPES (asserted)
};

// Children.
enum : uint32_t {
    GM_CTL_SKILL_STAT_CHILD_ICON = 0, // image-list control
    GM_CTL_SKILL_STAT_CHILD_TEXT = 1, // the value
};

// The frame procedure; its class art (file 9131) is made on FRAME_MSG_CLASS_REGISTER.
int32_t GmCtlSkillStatProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Scratch coded value of the figure statType (< GM_CTL_SKILL_STAT_TYPES, asserted) of skill; a skill past
// the table logs at Error and reads as text 3.
const wchar* GmCtlSkillGetStatText(unsigned skill, uint32_t statType);
// Scratch coded tooltip of the figure: its naming text with the value as parameter 10.
const wchar* GmCtlSkillGetStatTooltip(unsigned skill, uint32_t statType);
// The image of s_iconImageList the figure shows.
uint32_t GmCtlSkillGetStatIcon(uint32_t statType);

// The focus-releasing numeric edit of the party search and guild windows: the game's edit field (owners give
// it CTL_EDIT_STYLE_NUMERIC) that clears the key focus when it notifies itself of enter (10), escape (11) or
// tab (12), unless its style keeps the focus for that notification. Why these bits: the lowest style bits
// are the toolkit's own (0x1 hidden, 0x2 disabled), and the edit classes use those up to 0x4000000.
constexpr uint32_t GM_CTL_NUM_EDIT_STYLE_KEEP_FOCUS_ENTER = 0x10000000;
constexpr uint32_t GM_CTL_NUM_EDIT_STYLE_KEEP_FOCUS_ESCAPE = 0x20000000;
constexpr uint32_t GM_CTL_NUM_EDIT_STYLE_KEEP_FOCUS_TAB = 0x40000000;
int32_t GmCtlNumEditDropFocusProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
