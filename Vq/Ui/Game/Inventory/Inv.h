// Inv.h: the inventory window, the player's main item window: from top to bottom the posse roster (whose
// equipment is shown), a divider, the equipment pane, the bags strip and at most one open bag pane. It opens
// and closes bag panes on strip clicks, bag keys and its host's requests, remembers the last open bag
// (value preference 9) and follows the item module's bag broadcasts. In the mobile HUD it also hosts an item
// tooltip pane, an item interactions pane and a gold display. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Messages the window answers; msg the bag slot where one is named.
enum : unsigned {
    INV_MSG_SHOW_LAST_BAG = 85,
    INV_MSG_RESTORE_BAG = 86,
    INV_MSG_OPEN_BAG = 87,
    INV_MSG_TOGGLE_BAG = 88,
    INV_MSG_GET_OPEN_BAG = 89, // result word: the open bag slot, ITEM_BAG_SLOTS when none
};
// Notifications to the host.
enum : unsigned {
    INV_NOTIFY_BAG_OPENED = 7,      // wparam: the bag slot
    INV_NOTIFY_BAG_PICKED = 8,
    INV_NOTIFY_QUERY_COMPANION = 9, // lparam: uint32_t* answer preset to 0; the answer word counts too
    INV_NOTIFY_CONFIG_EQUIP_SETS = 10,
    INV_NOTIFY_PVP_ITEM = 11,
};
// Children.
enum : uint32_t {
    INV_CHILD_BAGS = 6,
    INV_CHILD_EQUIPMENT = 7,
    INV_CHILD_DIVIDER = 8,
    INV_CHILD_ROSTER = 9,
    INV_CHILD_TIP = 10,
    INV_CHILD_INTERACTIONS = 11,
    INV_CHILD_GOLD = 12,
    INV_CHILD_PANE_OTHER = 13, // bag slots 5 and up open as child 13 + bag slot; 0-4 as child = bag slot
};
constexpr uint32_t INV_PREF_BAG = 9; // value preference: bag slot + 1, 0 none

// The child code of the pane of a bag slot.
uint32_t InvPaneCode(uint32_t bagSlot);

// The window (create parameter nonzero: the all-bags window's companion).
int32_t InventoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The mobile HUD's item interactions pane.
int32_t InvItemInteractionsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
