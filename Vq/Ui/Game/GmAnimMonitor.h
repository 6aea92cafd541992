// GmAnimMonitor.h: the animation monitor (view child 0 "AnimMonitor"), a diagnostic window listing, for every
// agent whose animation the agent views report, its id, name, current sequence and animation. The game view
// makes it on the first report; it hides itself when the last row goes. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>

// The agent views' report of an agent's animation (GmAnimReport*), and of the end of a monitored agent's view
// (const uint32_t* agent id). The end's id is shared with the tournament notes, which carry no record.
constexpr uint32_t GM_ANIM_MSG_REPORT = UI_MSG_GAME_015;
constexpr uint32_t GM_ANIM_MSG_REPORT_END = UI_MSG_TOURN_NOTES;
struct GmAnimReport {
    uint32_t agent;
    const wchar* codedName; // null: none
    const wchar* sequence;  // plain texts; null: empty
    const wchar* animation;
};

// Rows kept at most (agents come from the server); further agents are dropped with an Error line.
constexpr unsigned GM_ANIM_ROWS_MAX = 64;

// Children of the window and of a row.
enum : uint32_t {
    GM_ANIM_CHILD_HEADINGS = 0, // 0..3
    GM_ANIM_CHILD_DIVIDER = 4,
    GM_ANIM_CHILD_VIEW = 5,
};
enum : uint32_t { GM_ANIM_ROW_CHILD_ID = 0, GM_ANIM_ROW_CHILD_NAME = 1, GM_ANIM_ROW_CHILD_SEQUENCE = 2,
                  GM_ANIM_ROW_CHILD_ANIMATION = 3 };

int32_t GmAnimMonitorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmAnimMonitorRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The window's list of rows (the view's page); 0 when none.
uint32_t GmAnimMonitorGetList(uint32_t monitor);
