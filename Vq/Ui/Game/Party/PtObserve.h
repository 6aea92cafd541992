// PtObserve.h: what an observer sees of a match's parties: the observe panel the party window shows him (a
// strip of the match's party buttons over the chosen party's roster) and the observed-parties panel of the
// HUD (the rosters of the followed parties side by side). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The record of a chosen party: a rectangle (left, top, right, bottom; of the menu button in the
// notifier's coordinates) and the party id. Notification 8 of the switch, the panel and the party window
// carries it as wparam, with lparam pointing at its rectangle.
struct PtObserveRecord {
    MathRect rect;
    uint32_t party;
};

// ---- Observe panel (the party window's child 2): children 0 the party switch, 1 the roster view.
enum : uint32_t {
    PT_OBSERVE_CHILD_SWITCH = 0,
    PT_OBSERVE_CHILD_VIEW = 1,
};
enum : unsigned {
    PT_OBSERVE_MSG_ROSTER_HEIGHT = 85, // result: float*, the roster view's height at width 0
    PT_OBSERVE_MSG_SELECT = 86,        // msg: const PtObserveRecord*; its party is chosen
};
// Notifications: 7 {party id} another party is shown; 8 {const PtObserveRecord*} the menu button was
// pressed; 9 the roster's size changed.
int32_t PtObserveProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Party switch: child party id + 1 per party of the match in the match's order, child 0 the menu.
enum : unsigned {
    PT_SWITCH_MSG_GET_PARTY = 85, // result: uint32_t*, the selected party id (0 none)
    PT_SWITCH_MSG_SELECT = 86,    // msg: const PtObserveRecord*
};
constexpr uint32_t PT_SWITCH_CHILD_MENU = 0;
constexpr float PT_SWITCH_BUTTON = 24, PT_SWITCH_ROW = 25;
int32_t PtObserveSwitchProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Party button (of a switch): message 96 gives its party; a button of style 0x2000000 is the menu.
enum : unsigned {
    PT_OBSERVE_BUTTON_MSG_PARTY = 96,     // msg: party id
    PT_OBSERVE_BUTTON_MSG_GET_LOOK = 120, // result: PtObserveButtonLook*
};
struct PtObserveButtonLook {
    uint32_t party;
    uint32_t teamValue; // the tint's colour value (0 read as 7)
    bool emblem;         // the party's team has a guild emblem
    uint32_t emblemFile; // its picture's file id; 0 without one
    bool hasMaterial;
    unsigned image;  // the frame image drawn now
    bool highlight;  // the highlight drawn over it (a party button the mouse is over)
};
int32_t PtObserveButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Observed-parties panel: the HUD's child 99 ("ObservedPartiesHud"); its child 0 the columns frame,
// whose children are the rosters (child code party id + PT_COLUMNS_CODE_BASE).
constexpr uint32_t PT_OBSERVED_CHILD_COLUMNS = 0;
constexpr uint32_t PT_COLUMNS_CODE_BASE = 0x1000000;
constexpr float PT_COLUMNS_WIDTH = 220, PT_COLUMNS_MAX_WIDTH = 280, PT_COLUMNS_GAP = 4;
int32_t PtObservedPartiesHudProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t PtObservedPartiesColumnsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The party ids the columns frame keeps, in list order (empty for a frame of another class).
enum : unsigned { PT_COLUMNS_MSG_GET_PARTIES = 120 }; // result: PtColumnsParties*
struct PtColumnsParties {
    const uint32_t* parties;
    unsigned count;
    bool active;
};
