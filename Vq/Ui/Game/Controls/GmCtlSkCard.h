// GmCtlSkCard.h: the skill card, one skill shown in full: its icon (from which it can be dragged onto a skill
// bar), name, an optional "known" or "unlocked" tag, its cost and timing figures and its description at the
// power level of the card's agent. It sits at the foot of the skill list and in the skill placement dialog.
// Owners set agent, flags and skill in any order. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Messages.
enum : unsigned {
    GM_CTL_SK_CARD_MSG_SET_AGENT = 85, // agent id, 0 none: the description by range
    GM_CTL_SK_CARD_MSG_SET_FLAGS = 86, // GM_CTL_SK_CARD_FLAG_... (the skill list entries' flags)
    GM_CTL_SK_CARD_MSG_SET_SKILL = 87, // skill id, 0 clears the card; ids past the table are logged and clear it
};

// Flags: bit 0 greys the icon; bit 1 tags the skill as known (text 903), else bit 2 as unlocked (text 904).
enum : uint32_t {
    GM_CTL_SK_CARD_FLAG_GREY = 0x1,
    GM_CTL_SK_CARD_FLAG_KNOWN = 0x2,
    GM_CTL_SK_CARD_FLAG_UNLOCKED = 0x4,
};

// Children, by child code. The stat children exist only for the figures the shown skill has.
enum : uint32_t {
    GM_CTL_SK_CARD_CHILD_ICON = 0,         // "ImgIcon", Controls::SkillImage
    GM_CTL_SK_CARD_CHILD_STAT_COST = 1,    // "SkillStat2": energy or adrenaline
    GM_CTL_SK_CARD_CHILD_STAT_ACTIVATION = 2, // "SkillStat3"
    GM_CTL_SK_CARD_CHILD_STAT_RECHARGE = 3,   // "SkillStat4"
    GM_CTL_SK_CARD_CHILD_STAT_UPKEEP = 4,     // "SkillStat1": upkeep, health sacrifice or extra cost
    GM_CTL_SK_CARD_CHILD_DESC = 5,         // "TxtDesc": a scrolling view whose page is a marked-up text
    GM_CTL_SK_CARD_CHILD_TAG = 6,          // "TxtTag", hidden without a tag
    GM_CTL_SK_CARD_CHILD_NAME = 7,         // "TxtName"
};

// Notifications to the parent, as the skill list's entries send them before a drag.
enum : unsigned {
    GM_CTL_SK_CARD_NOTIFY_DRAG_SIZE = 7,  // lparam: float[2], preset 56 x 56
    GM_CTL_SK_CARD_NOTIFY_DRAG_ALLOW = 8, // lparam: uint32_t*, preset 0; nonzero lets the drag start
};

constexpr uint32_t GM_CTL_SK_CARD_TEXT_KNOWN = 903, GM_CTL_SK_CARD_TEXT_UNLOCKED = 904;
constexpr float GM_CTL_SK_CARD_DRAG_SIZE = 56;

int32_t GmCtlSkCardProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
