// InvAccount.h: the account storage window (floating dialog "InvAccount"): a page control of up to fourteen
// storage bag pages (bag slots 7-20) and the material storage page, whose tabs take item drops and switch
// pages under a drag after half a second; the storage gold with Deposit and Withdraw and their amount
// prompts. Pages past what the account unlocked show but cannot be entered. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The game view's create record; without one (the mobile menu's page) the window has neither optional page.
struct InvAccountCreate {
    uint32_t unused;
    uint32_t material; // nonzero: the material storage page is added
    uint32_t extra;    // nonzero: the account has the extra page
};
enum : uint32_t {
    INV_ACCOUNT_CHILD_PAGES = 0,
    INV_ACCOUNT_CHILD_GOLD = 1,
    INV_ACCOUNT_CHILD_DEPOSIT = 2,
    INV_ACCOUNT_CHILD_WITHDRAW = 3,
    INV_ACCOUNT_CHILD_DEPOSIT_PROMPT = 4,
    INV_ACCOUNT_CHILD_WITHDRAW_PROMPT = 5,
};
constexpr unsigned INV_ACCOUNT_PAGES = 15;
constexpr unsigned INV_ACCOUNT_PAGE_MATERIAL = 14;
constexpr unsigned INV_ACCOUNT_ENTRY_EXTRA = 13;
constexpr uint32_t INV_ACCOUNT_ICON_MATERIAL = 17;
constexpr uint32_t INV_ACCOUNT_PREF_PAGE = 20; // value preference: the last page selected
constexpr uint32_t INV_ACCOUNT_TEXT_SINGLE = 18435;
constexpr uint32_t INV_ACCOUNT_PAGE_STYLE_TABS = 0x1000;
constexpr uint32_t INV_ACCOUNT_STORAGE_FIRST = 7; // page i shows storage bag slot i + 7
constexpr uint32_t INV_ACCOUNT_NO_BAG = 21;       // the bag slot of an empty page's pane

// Tab notifications to the page control: 10 an item dropped (wparam: const InvBagPut*), 20 the tab's page
// (lparam: int32_t* out), 40 the extra page flag (lparam: uint32_t* out).
enum : unsigned {
    INV_ACCOUNT_TAB_NOTIFY_DROP = 10,
    INV_ACCOUNT_TAB_NOTIFY_PAGE = 20,
    INV_ACCOUNT_TAB_NOTIFY_EXTRA = 40,
};

// U: min(k + 1, 4) for k set chapter bits other than bit 0, plus min(bought, 9), plus 1 with the extra page.
unsigned InvAccountUnlockedPages(uint32_t chapterMask, uint32_t bought, bool extra);
// The same from the account's chapters and bought pages as the modules tell them.
unsigned InvAccountUnlockedPagesNow(bool extra);
// The table entry (0-14) that gives page its icon and tooltip: with the extra page it sits at U - 1, the
// pages above it (but the material page) taking their predecessor's entry.
unsigned InvAccountPageEntry(unsigned page, unsigned unlocked, bool extra);
uint32_t InvAccountEntryIcon(unsigned entry);    // entry < INV_ACCOUNT_PAGES (asserted)
uint32_t InvAccountEntryTooltip(unsigned entry); // text id; entry < INV_ACCOUNT_PAGES (asserted)

int32_t InvAccountProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t InvAccountPagesProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // over the page skin
int32_t InvAccountTabProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);   // over a tab button

// Test seam: a drag message to the window or a tab as the toolkit delivers it (FRAME_MSG_DRAG_QUERY or _DROP,
// answering the accept word given; FRAME_MSG_DRAG_HOVER with accept 1 entering, 0 leaving).
int32_t InvAccountDragMsg(uint32_t frame, unsigned frameMsg, uint32_t kind, const void* data, int32_t accept,
                          uint32_t modifiers);
// What a tab shows: its page, icon, whether it is faded.
struct InvAccountTabState {
    int32_t page;
    uint32_t icon;
    bool faded;
};
InvAccountTabState InvAccountTabGetState(uint32_t tab);
