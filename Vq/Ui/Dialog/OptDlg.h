// OptDlg.h: the options dialog: a game dialog with the version line and a page control of the options
// pages (general, graphics, sound, key bindings, interface customisation, and gamepad when that feature is
// on). It remembers the page last shown, tells the customisation page's handles whether that page shows and
// keeps its window placement in a window preference.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Style bits of the dialog frame.
enum : uint32_t {
    OPT_STYLE_PREGAME = 0x1000,   // opened outside the game: no key-binding or customisation content
    OPT_STYLE_CUSTOMIZE = 0x2000, // opened on the customisation page; the page is not remembered
};

// Page indexes in the page control (also its page codes).
enum : unsigned {
    OPT_PAGE_GENERAL = 0,
    OPT_PAGE_GRAPHICS = 1,
    OPT_PAGE_SOUND = 2,
    OPT_PAGE_KEYS = 3,
    OPT_PAGE_CUSTOMIZE = 4,
    OPT_PAGE_GAMEPAD = 5,
    OPT_PAGES = 6,
};

// Child codes of the dialog.
enum : uint32_t {
    OPT_DLG_CHILD_VERSION = 0,
    OPT_DLG_CHILD_PAGES = 1,
};
// Window preferences of its placement: in the game / outside it.
constexpr uint32_t OPT_DLG_WINDOW_PREF = 72;
constexpr uint32_t OPT_DLG_WINDOW_PREF_PREGAME = 73;

// All calls: the game thread.

// The dialog's frame procedure, the lowest class of its frame (no base). Without a page's content procedure
// (the table below) that page's tab is disabled.
int32_t OptDlgProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Opens the dialog under parent as the options keys do: inGame 0 for the pregame screens
// (OPT_STYLE_PREGAME); customize for the interface-customisation key, which does nothing outside the game.
// hotkeyText is the coded name of the options key shown beside the title (null: none). Returns the new
// frame, or 0 when nothing opened (the customisation key outside the game, or a dialog already open).
uint32_t OptDlgOpen(uint32_t parent, unsigned inGame, unsigned customize, const wchar* hotkeyText);
// The open dialog, 0 when none.
uint32_t OptDlgGetOpen();
// Destroys the open dialog (the options key's second press); nothing when none is open.
void OptDlgClose();

// The page last chosen by the player in a dialog not opened on the customisation page (0 at start).
uint32_t OptDlgGetLastPage();

// Test seams: the content procedure of a page (null: absent), and the remembered page.
void OptDlgTestSetPageProc(unsigned page, FrameProc proc);
FrameProc OptDlgTestGetPageProc(unsigned page);
void OptDlgTestSetLastPage(uint32_t page);
