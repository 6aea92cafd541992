// GmStartMenuCmd.h: what choosing a start-menu item does, from the desktop start menu, a start-menu button
// or the mobile controls, and the mobile menu that replaces most floating dialogs on the mobile HUD. The
// game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Mobile menu: child GM_MOBILE_MENU_CHILD of the view; its create parameter is the page it opens on.
constexpr uint32_t GM_MOBILE_MENU_CHILD = 92;
constexpr uint32_t GM_MOBILE_MENU_STYLE = 0x320;

// Runs item's command when the start menu reports it available; nonzero when run.
uint32_t GmViewStartMenuCommand(uint32_t view, unsigned item);
// Hiding destroys the mobile menu; showing activates an open one (it keeps its page) or opens it on page.
void GmViewMobileMenu(uint32_t view, bool show, uint32_t page);
// Opens the mobile menu on page when it is closed, closes it when it is open.
void GmViewMobileMenuToggle(uint32_t view, uint32_t page);

// The view's part in the start menu's notifications: the chosen item of the bar (child 122) or the mobile
// menu button (94) runs, the bar's dropped entry becomes a button; a button's click (7) runs its item and its
// removal (10, dropped on the bar) forgets it, and its move (12, lparam: const MathVec2* in the view) places
// it again there. True when the notification was one of these.
bool GmViewStartMenuNotify(uint32_t view, const FrameNotifyRecord& notify);
// What the view answers to a start-menu entry or button dragged over it (FRAME_MSG_DRAG_QUERY): it takes
// both (the answer is the drag's kind). False for other drags, whose answer is left alone.
bool GmViewStartMenuDragFeedback(const FrameMsgDrag& drag);

// The mobile menu button (child 94): the start-menu bar's list behaviour on a button of its own. Message 96
// answers a GmMobileMenuBtnAnswer, 97 toggles the start-menu list.
struct GmMobileMenuBtnAnswer {
    uint32_t frameId;
    float value; // 0.65
};
int32_t GmMobileMenuBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The mobile menu's frame (its pages come with the mobile controls): an empty frame until then.
int32_t GmMobileMenuProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// What the commands call in the game view's other modules, as one table that tests replace.
struct GmStartMenuCmdCalls {
    bool (*isMobileHud)();
    uint32_t (*dialogShow)(uint32_t view, unsigned dialog, bool show, uintptr_t createParam);
    uint32_t (*dialogToggle)(uint32_t view, unsigned dialog, uintptr_t createParam);
    void (*worldMapToggle)(uint32_t view);
    void (*partyWindowToggle)(uint32_t view);
    void (*leaveObserveQuestion)(uint32_t view);
    void (*broadcast)(uint32_t uiMsg);
};
GmStartMenuCmdCalls GmStartMenuCmdDefaultCalls();
void GmStartMenuCmdSetCallsForTest(const GmStartMenuCmdCalls* calls); // null restores the real calls
