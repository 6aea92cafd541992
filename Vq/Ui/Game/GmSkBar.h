// GmSkBar.h: the skill bar, the eight skill-bar slots (GmSkSlot.h, child codes 0..7) with which the player
// uses skills: their grid fitted to the bar's rectangle, a border by the screen edge it is docked to and the
// kind of map, and the gamepad modifier labels while a gamepad is in use. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t SKILL_BAR_MODE_EDGES = 4;
constexpr uint32_t SKILL_BAR_MODE_TYPES = 2;
constexpr unsigned SKILL_BAR_SLOTS = 8;

// Styles: 0x1000, 0x2000 and 0x4000 go on to the slots (GmSkSlot.h).
constexpr uint32_t SKILL_BAR_STYLE_BORDER = 0x8000;
constexpr uint32_t SKILL_BAR_STYLE_SINGLE_ROW = 0x10000;

// Messages.
enum : unsigned {
    GM_SKILL_BAR_MSG_GET_ICON_DIMS = 85, // result: MathVec2* (required), the size of slot 0
    GM_SKILL_BAR_MSG_SET_AGENT = 86,     // msg: const uint32_t* agent id; sent on to the slots when it changes
};

// Children beside the slots: the gamepad modifier labels over slots 0 and 4.
enum : uint32_t {
    GM_SKILL_BAR_CHILD_MODIFIER_1 = 9,
    GM_SKILL_BAR_CHILD_MODIFIER_2 = 10,
};

// A row of the mode table: border art, its outsets, mirror flags and the tooltip placement of the slots.
struct GmSkillBarMode {
    uint32_t artFileId;
    const wchar* artName;
    uint32_t artWidth, artHeight;
    float outsetLeft, outsetY0, outsetRight, outsetY1;
    uint32_t flags; // 0x1 swap x0 and x1, 0x2 swap y0 and y1
    uint32_t tipAnchor, tipAlign;
    MathVec2 tipOffset;
};
// The row for {type, edge}; null (with an Error line) for values out of range.
const GmSkillBarMode* GmSkillBarGetMode(uint32_t modeType, uint32_t modeEdge);

// The grid for size {w, h}: columns, rows, cell size and the gap between slots 3 and 4.
struct GmSkillBarGrid {
    unsigned cols, rows;
    float cell;
    float gap;
};
GmSkillBarGrid GmSkillBarComputeGrid(float w, float h, bool singleRow, bool gamepad);
// The edge a bar of rectangle {x, y, w, h} docks to in a parent of {pw, ph}.
uint32_t GmSkillBarEdgeFromRect(const FrameMsgRectChanged& rect);

int32_t GmSkillBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmSkillBarModifierLabelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
