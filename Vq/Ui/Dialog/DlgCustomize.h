// DlgCustomize.h: the interface customisation page of the options dialog (its page 4, in the game only): a
// check box per game window the player may show or hide, a placement handle over each window the player may
// move or resize, and the buttons that reset every listed window to its default placement and undo the
// changes made since the page opened. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The record broadcast with UI_MSG_PLACE_QUERY: zeroed by the page, filled by the game view. The arrays
// hold count entries each and stay the game view's; they need to live only while the page is created.
struct UiCustomizeQuery {
    uint32_t parent; // the frame whose children are the customisable windows
    uint32_t count;
    const uint32_t* childCodes; // each window's child code under parent
    const uint32_t* flags;      // UI_CUSTOMIZE_FLAG_...
    const uint32_t* prefs;      // each window's window preference
    uint32_t firstHandleCode;   // the handles' child codes under parent, consecutive from here
};
enum : uint32_t {
    UI_CUSTOMIZE_FLAG_NO_CHECK_BOX = 0x1,
    UI_CUSTOMIZE_FLAG_NO_HANDLE = 0x2,
};

// Child codes of the page.
enum : uint32_t {
    DLG_CUSTOMIZE_CHILD_RESET = 0,
    DLG_CUSTOMIZE_CHILD_UNDO = 1,
    DLG_CUSTOMIZE_CHILD_RESET_TEXT = 2,
    DLG_CUSTOMIZE_CHILD_UNDO_TEXT = 3,
    DLG_CUSTOMIZE_CHILD_HEADER = 4,
    DLG_CUSTOMIZE_CHILD_LIST = 5, // the scrolling view; its page is the check-box list
};

// The page's procedure (base CtlDefProc), the options dialog's page 4. Its check boxes' child codes are the
// windows' preference ids.
int32_t DlgCustomizeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The check-box list; its create parameter is a pointer to the query (asserted "data.createParam").
int32_t DlgCustomizeListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
