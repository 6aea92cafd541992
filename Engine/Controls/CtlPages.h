// CtlPages.h: the tabbed page control, whose children come in pairs (a page and its tab button); exactly one
// page shows, chosen by clicking its tab. Skin classes answer its metrics query and are layered onto every
// page and tab.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t {
    CTL_PAGE_STYLE_AUTO_HIDE_TABS = 0x2000,    // with at most one tab the tabs are hidden and take no room
    CTL_PAGE_STYLE_HEIGHT_OF_CURRENT = 0x8000, // measures as high as the current page
    CTL_PAGE_STYLE_WIDTH_OF_CURRENT = 0x10000, // measures as wide as the current page
    CTL_PAGE_STYLE_WRAP_TABS = 0x20000,        // tabs wrap into further rows instead of shrinking
};

enum : unsigned {
    CTL_PAGE_MSG_ADD_PAGE = 85,        // msg: const CtlPageItem*; result: uint32_t* page frame, may be null
    CTL_PAGE_MSG_DISABLE_PAGE = 86,    // msg: the page code
    CTL_PAGE_MSG_ENABLE_PAGE = 87,     // msg: the page code
    CTL_PAGE_MSG_GET_CURRENT = 88,     // result: int32_t*
    CTL_PAGE_MSG_GET_PAGE_FRAME = 89,  // msg: the page code; result: uint32_t*
    CTL_PAGE_MSG_GET_PAGE_CODE = 90,   // msg: a tab button's code; result: uint32_t*
    CTL_PAGE_MSG_IS_PAGE_ENABLED = 91, // msg: the page code; result: uint32_t*
    CTL_PAGE_MSG_SELECT_PAGE = 92,     // msg: the page code; no notification
    CTL_PAGE_MSG_GET_METRICS = 93, // msg: the tabs-hidden flag; result: CtlPageMetrics*; a skin may answer
};

enum : unsigned {
    CTL_PAGE_NOTIFY_SELECTED = 7,    // wparam: the page code the user selected
    CTL_PAGE_NOTIFY_PAGE_NOTIFY = 8, // wparam: const CtlPageNotify*, valid during the call
};

// A tab button's child code is the complement of its page's (page codes are 0 or more).
constexpr bool CtlPageIsBtnCode(int32_t code) {
    return code < 0;
}

struct CtlPageItem {
    const wchar* caption; // coded caption of the tab button
    uint32_t style;       // the page's style
    int32_t code;         // the page code, 0 or more
    FrameProc proc;       // the page's class
    uintptr_t param;      // its create parameter
};

struct CtlPageMetrics {
    FrameProc pageClass; // added on top of every page, or null
    FrameProc tabClass;  // added on top of every tab button, or null
    float left;          // x where the tab rows start
    float spacing;       // gap after each tab
    float gap;           // gap between the tab rows and the pages
    float rowHeight;     // height of a tab row and of every tab
    float minTabWidth;
};

// What notification 8 carries: the page, its notification and that notification's wparam.
struct CtlPageNotify {
    int32_t pageCode;
    uint32_t notifyId;
    uintptr_t wparam;
};

// The frame procedure (base CtlDefProc).
int32_t CtlPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

uint32_t CtlPageAddPage(uint32_t frameId, const CtlPageItem& item); // the page frame
void CtlPageEnablePage(uint32_t frameId, int32_t pageCode, unsigned enable);
int32_t CtlPageGetCurrentPage(uint32_t frameId); // -1 when there is none
uint32_t CtlPageGetPageFrame(uint32_t frameId, int32_t pageCode);
int32_t CtlPageGetPageCode(uint32_t frameId, int32_t btnCode);
unsigned CtlPageIsPageEnabled(uint32_t frameId, int32_t pageCode);
void CtlPageSelectPage(uint32_t frameId, int32_t pageCode);
