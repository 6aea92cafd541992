// UiCtlDropMenu.h: the drop menu, a button that opens a pop-up list of entries for its owner to fill and
// reports the entry picked; the menu entry (an optional icon and a label); and the toggle icon button that
// usually serves as the menu's button.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Drop menu ----

// The create parameter (a pointer to it; null asserts): the button's class and its create parameter. The
// button's class takes message 87 {on} (set the on state without notifying) and 86 {value}, and notifies 8
// when it turns on and 7 when it turns off, as UiCtlToggleIconProc does.
struct UiCtlDropMenuCreate {
    FrameProc buttonProc;
    uintptr_t buttonParam;
};

// An entry to add: its class (null: UiCtlDropMenuEntryProc) and create parameter, and the value its pick
// reports.
struct UiCtlDropMenuEntrySpec {
    FrameProc proc;
    uintptr_t param;
    uint32_t userValue;
};

// Children: the button, and the open list (only while the menu is open).
enum : uint32_t {
    CTL_MENU_BUTTON = 0,
    CTL_LIST_ENTRIES = 1,
};

enum : unsigned {
    UI_CTL_DROP_MENU_MSG_ADD = 85,           // msg: const UiCtlDropMenuEntrySpec*; the menu must be open
    UI_CTL_DROP_MENU_MSG_ADD_DISABLED = 86,  // the same, the entry disabled
    UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR = 87, // msg: the separator's class, or null for UiCtlSeparatorProc
    UI_CTL_DROP_MENU_MSG_GET_BUTTON = 88,    // msg: uint32_t*, receives the button's frame
    UI_CTL_DROP_MENU_MSG_CLEAR = 89,         // empties the open list, then notifies 7 again
    UI_CTL_DROP_MENU_MSG_SET_ICON = 90,      // msg: the value passed to the button's message 86
};

// To the owner.
enum : unsigned {
    UI_CTL_DROP_MENU_NOTIFY_FILL = 7,   // the list opened or was cleared: add the entries now
    UI_CTL_DROP_MENU_NOTIFY_PICKED = 8, // wparam: the picked entry's user value
};

int32_t UiCtlDropMenuProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Menu entry ----

// The create parameter of UiCtlDropMenuEntryProc (a pointer to it, or null for an empty entry).
struct UiCtlDropMenuEntryCreate {
    uint32_t flags;
    FrameProc iconProc;     // null: no icon
    uintptr_t iconParam;    // the icon's create parameter
    const wchar* codedText; // the label, or null
};
enum : uint32_t {
    UI_CTL_DROP_MENU_ENTRY_ICON = 0,
    UI_CTL_DROP_MENU_ENTRY_LABEL = 1,
};
// Notifies 7 when the primary button is released over it while it is enabled.
int32_t UiCtlDropMenuEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Toggle icon button ----

// The create parameter is the icon value. With style UI_CTL_TOGGLE_ICON_NO_MOUSE the button ignores the
// mouse and draws no body. It asks the class below it to draw (FrameContentDraw): layer 0 the body (kind 2,
// or 1 while pressed or on), layer 1 the icon (kind 5, or 4 while pressed or on, with the icon value), layer
// 2 the highlight (kind 3) while highlighted and neither pressed nor on.
constexpr uint32_t UI_CTL_TOGGLE_ICON_NO_MOUSE = 0x1000;
enum : unsigned {
    UI_CTL_TOGGLE_ICON_MSG_HIGHLIGHT = 85, // msg: the forced highlight on or off
    UI_CTL_TOGGLE_ICON_MSG_SET_ICON = 86,  // msg: the icon value
    UI_CTL_TOGGLE_ICON_MSG_SET_ON = 87,    // msg: the on state; no notification
};
enum : unsigned {
    UI_CTL_TOGGLE_ICON_NOTIFY_OFF = 7, // lparam: the const FrameMsgMouse* of the input, or 0
    UI_CTL_TOGGLE_ICON_NOTIFY_ON = 8,  // lparam: the same
};
constexpr float UI_CTL_TOGGLE_ICON_MAX_SIDE = 24;
int32_t UiCtlToggleIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
