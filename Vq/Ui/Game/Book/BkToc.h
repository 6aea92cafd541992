// BkToc.h: the book's own buttons (the large close and contents buttons, the small page-state button) and
// the tables of contents of the page-turning book. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Large button: its style picks the images; a click notifies the parent with 7.
constexpr uint32_t BK_BUTTON_STYLE_CLOSE = 0x1000000, BK_BUTTON_STYLE_TOC = 0x2000000;
constexpr unsigned BK_BUTTON_NOTIFY_CLICK = 7;
constexpr uint32_t BK_BUTTON_ART_CLOSE = 329767, BK_BUTTON_ART_TOC = 332772;
int32_t BkButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The image a large button draws: 2 unless it is enabled and not pushed, then 1 under the mouse, else 0.
unsigned BkButtonImage(bool enabled, bool pushed, bool hover);

// Small button: state (0..2, 3 automatic) and row; image state + 3 x row, none above 14.
constexpr unsigned BK_SMALL_BUTTON_MSG_STATE = 96, BK_SMALL_BUTTON_MSG_ROW = 97;
constexpr uint32_t BK_SMALL_STATE_AUTO = 3;
constexpr uint32_t BK_SMALL_ROW_CIPHER_INSERT = 2, BK_SMALL_ROW_PRESENT = 3, BK_SMALL_ROW_INSERT = 4,
                   BK_SMALL_ROW_NONE = 5;
constexpr uint32_t BK_SMALL_BUTTON_ART = 329741;
constexpr unsigned BK_SMALL_IMAGES = 15;
int32_t BkSmallButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The image index of (state, row) as drawn; BK_SMALL_IMAGES or more draws nothing.
unsigned BkSmallButtonImage(uint32_t state, uint32_t row, bool enabled, bool pushed, bool hover);

// Table-of-contents half (base: the page background): message 87 with a BkTocRange.
constexpr unsigned BK_TOC_MSG_FILL = 87;
struct BkTocRange {
    uint32_t first; // page index
    uint32_t end;   // exclusive
    uint32_t kind;  // 0 left paper, 1 right paper
};
// Notifications: an entry's button 7 {page index} (insert), its title 8 {page index} (go there).
constexpr unsigned BK_TOC_NOTIFY_INSERT = 7, BK_TOC_NOTIFY_GOTO = 8;
constexpr uint32_t BK_TOC_CHILD_DIVIDER = 0, BK_TOC_CHILD_PICTURE = 1, BK_TOC_CHILD_LIST = 2, BK_TOC_CHILD_TEXT = 3,
                   BK_TOC_CHILD_NAME = 4;
int32_t BkTocProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Entry: message 85 {page index}.
constexpr unsigned BK_TOC_ENTRY_MSG_PAGE = 85;
constexpr uint32_t BK_ENTRY_CHILD_BUTTON = 0, BK_ENTRY_CHILD_TITLE = 1, BK_ENTRY_CHILD_LEADER = 2,
                   BK_ENTRY_CHILD_NUMBER = 3;
int32_t BkTocEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The list page of a table half's view (0 when none).
uint32_t BkTocGetList(uint32_t toc);
