// GmDialog.h: the floating dialogs of the game view (inventory, skills, map, quest log, friends, commanders,
// templates, vendor ...): one table of 58 rows fixes each kind's child code (dialog number + 19), procedure,
// name, chrome, remembered visibility and window preference; the calls here show, hide, toggle, close,
// place and reopen them and handle the notifications they send the view. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Pref/Pref.h"

#include <cstdint>

constexpr unsigned GM_DIALOGS = 58;             // dialog numbers 0..57
constexpr uint32_t GM_DIALOG_CHILD_FIRST = 19;  // child code of dialog 0
constexpr unsigned GM_TEMPLATE_KINDS = 7;       // template kinds 0..6
constexpr uint32_t GM_DIALOG_NO_TITLE = 100298; // title ids from here on: no title
constexpr uint32_t GM_DIALOG_NO_HOTKEY = 298;   // key action of "no hotkey"
constexpr uint32_t GM_START_MENU_ITEMS = 17;    // start-menu slot of "none"
constexpr uint32_t GM_WINDOW_PREF_NONE = 105;   // window preference of "none" (PREF_WINDOWS)

// Row flags.
enum : uint32_t {
    GM_DIALOG_ROW_REMEMBER = 0x1,   // visibility kept in the window preference
    GM_DIALOG_ROW_REOPEN = 0x2,     // reopened at map entry even without a start-menu slot
    GM_DIALOG_ROW_NO_GAMEPAD = 0x4, // not entered into gamepad navigation
};

// Dialog numbers the view and its HUD name.
enum : unsigned {
    GM_DIALOG_ANNOUNCEMENT = 7,
    GM_DIALOG_ATTRIBUTES = 8,
    GM_DIALOG_INVENTORY = 17,
    GM_DIALOG_INV_AGGREGATE = 19,
    GM_DIALOG_INV_AUXILIARY = 20,
    GM_DIALOG_INV_EQUIP_SET = 21,
    GM_DIALOG_MAP = 23,
    GM_DIALOG_NPC_INTERACT = 25,
    GM_DIALOG_PARTY_CONTEXT_MENU = 28,
    GM_DIALOG_PARTY_MINIONS = 29,
    GM_DIALOG_PVP_ITEM_CREATE = 39,
    GM_DIALOG_SELECT_MISSION = 43,
    GM_DIALOG_TRADE = 54,
    GM_DIALOG_VENDOR = 55,
    GM_DIALOG_NPC_VENDOR = 56,
};

// One row of the table.
struct GmDialogRow {
    FrameProc frameProc;
    const wchar* name;
    uint32_t classFlags;    // UI_CTL_DLG_* added with the dialog class (0x8/0x10 stored size, 0x100 pin box)
    uint32_t frameStyle;
    uint32_t rowFlags;      // GM_DIALOG_ROW_*
    uint32_t titleText;     // GM_DIALOG_NO_TITLE or more: none
    uint32_t hotkey;        // key action shown as the hotkey label; GM_DIALOG_NO_HOTKEY: none
    uint32_t startMenuSlot; // GM_START_MENU_ITEMS: none
    uint32_t windowPref;    // GM_WINDOW_PREF_NONE: none
};
// The row of dialog (asserted below GM_DIALOGS).
const GmDialogRow& GmDialogGetRow(unsigned dialog);
// The dialog of a child code, or GM_DIALOGS when the code is no dialog's.
unsigned GmDialogFromChildCode(uint32_t childCode);

// Shows (brings an open one to the front; a nonzero createParam rebuilds it) or hides (destroys) the dialog;
// the frame, or 0 when hidden. A remembered row's visibility is stored first.
uint32_t GmViewDialogShow(uint32_t view, unsigned dialog, bool show, uintptr_t createParam);
// With the mobile HUD the dialogs a mobile-menu page replaces open or close that page; otherwise shows the
// dialog when it is not open, else hides it.
uint32_t GmViewDialogToggle(uint32_t view, unsigned dialog, uintptr_t createParam);
// The stored placement of windowPref on frame (nothing with the mobile HUD); without widthApplies or
// heightApplies that dimension goes back to the toolkit's automatic size. A stored record whose offsets are
// not finite or lie far outside any screen is logged at Error and the frame keeps its form's placement.
void GmViewDialogApplyWindowPref(uint32_t frame, bool widthApplies, bool heightApplies, uint32_t windowPref);
// Sets frame's position from a stored window preference record (read from windowPref, named in the log);
// false, with an Error line and the frame left as it stands, when the record's offsets are not finite or lie
// far outside any screen.
bool GmViewPlaceFromWindowPref(uint32_t frame, const PrWindow& record, uint32_t windowPref);
// Stores frame's placement under windowPref, keeping the remembered visibility (nothing with the mobile HUD).
void GmViewDialogSaveWindowPref(uint32_t frame, uint32_t windowPref);
// Closes the NPC interactions and the party context menu (the player turned to something else).
void GmViewCloseTransientDialogs(uint32_t view);
// Asks every open dialog to close (FrameClose; pinned ones and those that refuse stay), except the trade
// window, and the party minions when escape is set; whether any closed. Then the chat drops its input.
bool GmViewCloseAllDialogs(uint32_t view, bool escape);
// The dialog of a template kind (asserted below GM_TEMPLATE_KINDS).
unsigned GmViewTemplateDialog(unsigned templateKind);
// At map entry: reopens the remembered dialogs whose preference says visible.
void GmViewDialogsRestore(uint32_t view);
// After a key remap: every open dialog's title and hotkey label again.
void GmViewDialogsKeyRemap(uint32_t view);
// A window was moved, resized or pinned (UI_MSG_WINDOW_PLACED {frame}): a dialog's placement is stored.
void GmViewDialogPlaced(uint32_t view, uint32_t frame);
// A notification of a dialog's frame (child codes 19..76); the answer word.
int32_t GmViewDialogNotify(uint32_t view, unsigned dialog, const FrameNotifyRecord& notify);
