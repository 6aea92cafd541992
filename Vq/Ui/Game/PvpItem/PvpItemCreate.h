// PvpItemCreate.h: the PvP item creation window: for the player's character or one of its heroes, pages of
// the PvP items that fit an equipment slot, the account's upgrades for the chosen item and a dye, and the
// one create request (game message 134). Row 39 of the game view's floating-dialog registry. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Window children.
enum : uint32_t {
    PVP_ITEM_CREATE_CHILD_ROSTER = 0,  // the agent selector
    PVP_ITEM_CREATE_CHILD_CREATE = 1,  // the create button
    PVP_ITEM_CREATE_CHILD_EQUIP = 2,   // "equip the new item" check button
    PVP_ITEM_CREATE_CHILD_PAGES = 3,   // the eight pages
    PVP_ITEM_CREATE_CHILD_NOTE = 4,    // shown instead of the check button
    PVP_ITEM_CREATE_CHILD_NOTICE = 6,  // message box: the equipped item cannot be replaced
    PVP_ITEM_CREATE_CHILD_CONFIRM = 7, // message box: replace the equipped item?
};
enum : uint32_t {
    PVP_ITEM_CREATE_TEXT_CREATE = 50505,
    PVP_ITEM_CREATE_TEXT_EQUIP = 50504,
    PVP_ITEM_CREATE_TEXT_NOTE = 70165,
    PVP_ITEM_CREATE_TEXT_NOTICE = 70164,
    PVP_ITEM_CREATE_TEXT_CONFIRM = 55532,
    PVP_ITEM_PAGE_TEXT_LABEL = 50506,
};
// The trailing value of the create request when the new item is not equipped.
constexpr uint32_t PVP_ITEM_CREATE_TRAILING_UNEQUIPPED = 255;
// Item flags: the equipped item may be replaced without asking (PLAIN) / is kept (KEPT) when both are set.
constexpr uint32_t PVP_ITEM_FLAG_REPLACEABLE = 0x10000000, PVP_ITEM_FLAG_KEPT = 0x10;

// The registry's frame procedure of the window.
int32_t PvpItemCreate(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The profession an item is made for: the controlled character's (its character data), a party hero's
// (its hero record), else 11 (none).
uint32_t PvpItemCreateGetProfession(uint32_t agent);
// Enables the panel's create button (child 1) exactly when the agent chosen in child 0 (its message 85) has
// an inventory whose PvP equipment record the item module holds and ready (the panel's unlocks-ready flag) is
// set; disables it otherwise. A panel without the button is left alone.
void PvpItemCreateUpdateButton(uint32_t panel, uint32_t ready);
// A control class that passes every message on to the default handling.
int32_t PvpItemCreatePanelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Message 86 {out PvpItemPageSelection*} fills the record from the frame's children: the item (child 4), the
// upgrades of children 5, 6 and 3 while shown, the code of child 0's value (9, 2, 3, 4, 5, 6, 7, 8 for 0-7)
// while shown; anything else, or a child missing, gives 0. Every other message goes to the base class.
int32_t PvpItemCreateSelectionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Pages

// A page's create parameter (a pointer to it).
struct PvpItemPageCreate {
    uint32_t agent;
    uint32_t page; // 0-7
};
// Page messages.
enum : unsigned {
    PVP_ITEM_PAGE_MSG_SHOW_EQUIPPED = 85, // the agent's equipped PvP piece of the page
    PVP_ITEM_PAGE_MSG_GET_SELECTION = 86, // result: PvpItemPageSelection*
    PVP_ITEM_PAGE_MSG_SET_AGENT = 87,     // msg: the agent
    PVP_ITEM_PAGE_MSG_SET_DYE = 88,       // msg: the picker's value, passed to the picker
};
// Page notifications to the window.
enum : unsigned {
    PVP_ITEM_PAGE_NOTIFY_DYE = 7,     // wparam: the picker's value
    PVP_ITEM_PAGE_NOTIFY_CHANGED = 8, // a list's selection changed
};
enum : uint32_t {
    PVP_ITEM_PAGE_CHILD_PICKER = 0,
    PVP_ITEM_PAGE_CHILD_LABEL = 2,
    PVP_ITEM_PAGE_CHILD_UPGRADE3 = 3,
    PVP_ITEM_PAGE_CHILD_ITEMS = 4,
    PVP_ITEM_PAGE_CHILD_UPGRADE1 = 5,
    PVP_ITEM_PAGE_CHILD_UPGRADE2 = 6,
};
// Upgrade kind masks of the three upgrade lists.
constexpr uint32_t PVP_ITEM_MASK_UPGRADE1 = 0x10000, PVP_ITEM_MASK_UPGRADE2 = 0x100000;
constexpr uint32_t PVP_ITEM_MASK_UPGRADE3 = 0x4000000;
constexpr unsigned PVP_ITEM_DYES = 8;

// Page message 86's answer: the item, the shown upgrade lists' selections (0 for hidden ones) and the dye.
struct PvpItemPageSelection {
    uint32_t pvpItem;
    uint32_t upgrades[3];
    uint32_t dye;
};

int32_t PvpItemPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The default item type of an equipment entry naming no PvP item, by its slot.
uint32_t PvpItemDefaultType(uint32_t slot);
