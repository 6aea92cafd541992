// VnFrame.h: the vendor window (`VnFrameProc`, registry row "Vendor"): one tab page per service an NPC
// announced, the tabs titled by the service kinds; it tells every page when the tabs change and closes when a
// page asks. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : unsigned {
    VN_FRAME_MSG_ADD_SERVICE = 85, // msg: the announcement record (it starts with the service kind)
};
constexpr uint32_t VN_FRAME_CHILD_PAGES = 0;
constexpr unsigned VN_PAGE_MSG_TABS_CHANGED = 85; // sent to every page, no parameter

int32_t VnFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The page procedure of a service kind; null for a kind without a page of its own here (the window then
// shows an empty page under its tab) and for kinds 7 and 17 and above (no tab at all).
FrameProc VnServicePageProc(uint32_t kind);
