// AtnFrame.h: the automatic tournament window's frames: the window ("AutoTourn" in the game view's dialog
// registry) with its tournament page and parties view, the tournament list with its entries and detail panel,
// and the party list with its categories, rows and column header; their child codes and messages. Each reads
// the mission module through AtnCallsGet (AtnLocal.h). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// What the window's pages share: a frame's measured size at a width (zero for no frame), and a text button
// of their style under a parent, at least ATN_BUTTON_MIN_WIDTH wide where a page lays its buttons out.
MathVec2 AtnFrameMeasure(uint32_t frame, float width = 0);
void AtnFrameButton(uint32_t parent, uint32_t code, uint32_t text);
constexpr float ATN_BUTTON_MIN_WIDTH = 120;

// The window. Create parameter: a pointer to the id of the agent that offered the tournaments, or null.
int32_t AutoTourn(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : uint32_t { ATN_CHILD_VIEW = 0, ATN_CHILD_PAGE = 1 };
enum : unsigned {
    ATN_MSG_SHOW_TOURNAMENT = 85, // msg: the tournament id; the parties view of it alone (no way back)
};

// The tournament page.
int32_t AtnTournamentPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : uint32_t { ATN_PAGE_CHILD_CLOSE = 0, ATN_PAGE_CHILD_VIEW = 1, ATN_PAGE_CHILD_CAPTION = 2, ATN_PAGE_CHILD_LIST = 3 };

// The tournament list: a view whose page is the list of entries (item code = tournament id), and the detail
// panel.
int32_t AtnTournamentListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : uint32_t { ATN_LIST_CHILD_VIEW = 0, ATN_LIST_CHILD_DETAIL = 1 };
enum : uint32_t { ATN_ENTRY_CHILD_HIGHLIGHT = 0, ATN_ENTRY_CHILD_NAME = 1, ATN_ENTRY_CHILD_MARK = 2 };
int32_t AtnTournamentEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The detail panel: 0 description, 1 prize, 2 ticket, 3 title and date, 4 entry numbers, 5 schedule.
int32_t AtnTournamentDetailProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : uint32_t {
    ATN_DETAIL_CHILD_DESCRIPTION = 0,
    ATN_DETAIL_CHILD_PRIZE = 1,
    ATN_DETAIL_CHILD_TICKET = 2,
    ATN_DETAIL_CHILD_TITLE = 3,
    ATN_DETAIL_CHILD_NUMBERS = 4,
    ATN_DETAIL_CHILD_SCHEDULE = 5,
};

// Messages of the page, the list and the detail panel.
enum : unsigned {
    ATN_MSG_REFRESH = 85,
    ATN_MSG_MARK_OWN = 86,   // page and list: mark the tournaments holding the player's instance
    ATN_MSG_DETAIL_SET = 86, // detail panel: msg the tournament id
};

// The parties view.
int32_t AtnViewPartiesProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : uint32_t {
    ATN_VIEW_CHILD_DETAIL = 0,
    ATN_VIEW_CHILD_BACK = 1,
    ATN_VIEW_CHILD_CLOSE = 2,
    ATN_VIEW_CHILD_SCHEDULE = 3,
    ATN_VIEW_CHILD_INSTANCES = 4,
    ATN_VIEW_CHILD_SORT = 5,
    ATN_VIEW_CHILD_PARTIES = 6,
};
enum : unsigned {
    ATN_VIEW_MSG_SHOW_BACK = 85,  // msg: 0 or 1
    ATN_VIEW_MSG_REFRESH = 86,
    ATN_VIEW_MSG_INSTANCE = 87,   // msg: the instance (from 1)
    ATN_VIEW_MSG_SORT = 88,       // msg: the sort mode
    ATN_VIEW_MSG_REREAD = 89,
    ATN_VIEW_MSG_TOURNAMENT = 90, // msg: the tournament id
};
// What the view and the page tell the window.
enum : unsigned {
    ATN_NOTIFY_BACK = 7,     // view: back to the list; page: close
    ATN_NOTIFY_CLOSE = 8,    // view: close; page: view the tournament in wparam
    ATN_NOTIFY_INSTANCE = 9, // view: wparam the instance chosen
    ATN_NOTIFY_SORT = 10,    // view: wparam the sort mode chosen
};

// The party list: 0 a view whose page holds the categories (item code = category), 1 a view whose page is
// the text shown without party data.
int32_t AtnPartyListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : uint32_t { ATN_PARTIES_CHILD_LIST = 0, ATN_PARTIES_CHILD_EMPTY = 1 };
enum : unsigned {
    ATN_PARTIES_MSG_REFRESH = 85,
    ATN_PARTIES_MSG_SET = 86,  // msg: const uint32_t[2] {tournament id, instance}
    ATN_PARTIES_MSG_SORT = 87, // msg: the sort mode
};

// A category: 0 its heading, 1 its rows (item code = position); a row: 0 name, 1 ordinal, 2 score X,
// 3 score Y, 4 status.
int32_t AtnPartyCategoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t AtnPartyRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t AtnPartyListHeaderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : uint32_t { ATN_CATEGORY_CHILD_HEADING = 0, ATN_CATEGORY_CHILD_ROWS = 1 };
enum : uint32_t {
    ATN_ROW_CHILD_NAME = 0,
    ATN_ROW_CHILD_ORDINAL = 1,
    ATN_ROW_CHILD_SCORE_X = 2,
    ATN_ROW_CHILD_SCORE_Y = 3,
    ATN_ROW_CHILD_STATUS = 4,
};
// A row's place in its pair (0 and 2 the first of a pair, 1 and 3 its partner, 4 none); for the tests.
uint32_t AtnPartyRowGetSequence(uint32_t rowFrame);
