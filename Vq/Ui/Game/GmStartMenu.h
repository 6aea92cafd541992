// GmStartMenu.h: the start-menu bar (the game view's HUD child "StartMenuBar"), its drop-down list of the
// start-menu items and the list's entry rows, and the operations the mobile menu button shares with the
// bar. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// The game view's child code of the bar, and the list's child code under the bar.
constexpr uint32_t GM_START_MENU_BAR_CHILD = 122;
constexpr uint32_t GM_START_MENU_LIST_CHILD = 0;

// Notifications (FRAME_MSG_NOTIFY ids).
enum : unsigned {
    GM_START_MENU_NOTIFY_DROPPED = 7, // entry → list: const MathVec2* in the list; list → bar: GmStartMenuDrop*
    GM_START_MENU_NOTIFY_CHOSEN = 8,  // entry → list; list → bar with the item as wparam
    GM_START_MENU_NOTIFY_DISMISS = 9,
    GM_START_MENU_NOTIFY_PLACE = 10,  // bar → game view: const GmStartMenuDrop* in the view's space
    GM_START_MENU_NOTIFY_RUN = 11,    // bar → game view: the item as wparam
};
// Class messages.
enum : unsigned {
    GM_START_MENU_LIST_MSG_CHOOSE = 85, // const MathVec2* in the list's space
    GM_START_MENU_LIST_MSG_TRACK = 86,  // const MathVec2*
    GM_START_MENU_ITEM_MSG_HIGHLIGHT = 85, // 0/1
    GM_START_MENU_MSG_TOGGLE = 96,         // bar: open or close the list
};
// The drag kind of an entry dragged out of the list, and of a start-menu button being dragged.
constexpr uint32_t GM_START_MENU_DRAG_ENTRY = 9;
constexpr uint32_t GM_START_MENU_DRAG_BUTTON = 10;

struct GmStartMenuDrop {
    uint32_t item;
    MathVec2 point;
};

// A frame that hosts the list (the bar or the mobile menu button) and the list's child code.
struct GmStartMenuPair {
    uint32_t frameId;
    uint32_t childCode;
};

int32_t GmStartMenuProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);     // the bar
int32_t GmStartMenuListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // the list
int32_t GmStartMenuItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // one entry (param: item)

// ---- Shared with the mobile menu button ----
void GmStartMenuOnClassCreate(FrameClassCreate* create); // adds the bar's button style bits
void GmStartMenuRegisterClass();   // the first frame of a class opens the shared image list
void GmStartMenuUnregisterClass(); // the last closes it
// Creates the list under the pair's frame and places it above or below it, towards the screen's middle.
void GmStartMenuOpen(uint32_t frameId, uint32_t childCode);
// Button 0 of a mouse-down: closes an open list or opens one; each out (may be null) set to 1 on its event.
void GmStartMenuOnMouseDown(const FrameMsgMouse& mouse, const GmStartMenuPair& pair, uint32_t* outOpened,
                            uint32_t* outClosed);
void GmStartMenuToggle(const GmStartMenuPair& pair, uint32_t* outOpened, uint32_t* outClosed);
// Notifications from the list: destroying unchecks the frame, a chosen enabled item goes on as
// GM_START_MENU_NOTIFY_RUN and closes the list, a dismissal closes it.
void GmStartMenuOnNotify(const FrameNotifyRecord& notify, const GmStartMenuPair& pair);
void GmStartMenuSendToggle(uint32_t barFrame); // message 96 to the bar (the start-menu key)
// Swaps rect's left and right when the frame's centre lies right of its parent's middle, bottom and top
// when it lies above it.
void GmStartMenuMirrorRect(uint32_t frameId, MathRect* rect);
// The child code of the list's first child (in child order) whose rectangle holds point (left and bottom
// inclusive in frame coordinates' left and top sense, see the source); START_MENU_ITEMS when none.
uint32_t GmStartMenuHitTest(uint32_t listFrame, const MathVec2& point);
