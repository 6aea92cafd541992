// FeatBoard.h: the feat board (a ranked table of one competition's best results in three pages, medals for
// the first three places and a detail tooltip naming the people behind an entry) and the badge list (up to
// three badges side by side, each a mode icon with its own tooltip). The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t FEAT_BOARDS = 13;    // board indices 0..12; 13: no board yet
constexpr uint32_t FEAT_PAGES = 3;      // page codes 0..2
constexpr unsigned FEAT_NAMES_MAX = 8;  // member names an entry shows at most
constexpr float FEAT_REFRESH_SECONDS = 30; // an open board asks again this often

// UI messages the board follows.
constexpr uint32_t FEAT_UI_MSG_SHOW = 0x10000042; // {agent id, board index}
constexpr uint32_t FEAT_UI_MSG_LIST = 0x10000085; // {board index, page}: the module's list is ready

// Children of the board window.
enum : uint32_t {
    FEAT_BOARD_CHILD_DESCRIPTION = 0,
    FEAT_BOARD_CHILD_TABS = 1,
};
// Children of a page (the scrolling view's page).
enum : uint32_t {
    FEAT_PAGE_CHILD_HEADING = 0,
    FEAT_PAGE_CHILD_LIST = 1,
};
// Page messages.
enum : unsigned {
    FEAT_PAGE_MSG_ADD = 85,   // msg: const MissionCliFeatEntry*
    FEAT_PAGE_MSG_CLEAR = 86,
};
// Children of an entry row.
enum : uint32_t {
    FEAT_ENTRY_CHILD_RANK = 0,
    FEAT_ENTRY_CHILD_SCORE = 1,
    FEAT_ENTRY_CHILD_NAME = 2,
    FEAT_ENTRY_CHILD_MEDAL = 3,
};
// Children of the detail tooltip: names at FEAT_DETAIL_CHILD_NAME0 + i, their bullets at
// FEAT_DETAIL_CHILD_BULLET0 + i (a bullet before every name but the first).
enum : uint32_t {
    FEAT_DETAIL_CHILD_MEDAL = 0,
    FEAT_DETAIL_CHILD_PLACE = 1,
    FEAT_DETAIL_CHILD_MISSION = 2,
    FEAT_DETAIL_CHILD_NAME0 = 3,
    FEAT_DETAIL_CHILD_BULLET0 = 11,
};

// The detail tooltip's create record (copied by the toolkit).
struct FeatDetailCreate {
    uint32_t board;
    uint32_t page;
    uint32_t rank;
};

// The board window: the floating dialog "FeatBoard"; no create parameter. A board index of 13 or more is
// logged at Error and ignored.
int32_t FeatBoardProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A page of the board; an entry row (create parameter: const MissionCliFeatEntry*, asserted); the detail
// tooltip (create parameter: const FeatDetailCreate*).
int32_t FeatPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t FeatEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t FeatDetailProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Badge list (create parameter: the initial badge bits) ----

constexpr unsigned CHAR_BADGES = 3;
enum : unsigned {
    GM_CTL_BADGE_LIST_MSG_SET_BITS = 85,    // msg: the bits (bit i: badge i)
    GM_CTL_BADGE_LIST_MSG_SET_VALUE = 86,   // msg: the value badges without a text get (mode icon message 86)
    GM_CTL_BADGE_LIST_MSG_SET_TEXT = 87,    // msg: const GmCtlBadgeText*
    GM_CTL_BADGE_LIST_MSG_SET_COMPACT = 88, // msg: 0 or 1
};
struct GmCtlBadgeText {
    uint32_t index;        // below CHAR_BADGES (asserted)
    const wchar* codedText; // copied; null removes the text
};
int32_t GmCtlBadgeListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The list's natural size for bits (width 64 per badge, 16 per further badge when compact; height 64).
MathVec2 GmCtlBadgeListNaturalSize(uint32_t bits, bool compact);
// The rectangles (x0, y0, x1, y1 from the bottom-left) of the set badges, in badge order, in a frame of
// size; the number written (at most CHAR_BADGES).
unsigned GmCtlBadgeListPlace(uint32_t bits, bool compact, const MathVec2& size, MathRect* rects);
// The measured size within available (a dimension of 0 does not limit).
MathVec2 GmCtlBadgeListMeasure(uint32_t bits, bool compact, const MathVec2& available);
