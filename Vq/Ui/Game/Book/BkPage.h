// BkPage.h: the frame classes book contents share: the page background, the page picture, the text classes
// in the book's text styles, the book's scrolled view, the fold shading, and the two halves of a spread of
// the page-turning book. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Page background: messages and kinds.
constexpr unsigned BK_BACK_MSG_PLAIN = 85; // value: the plain flag (left paper without the picture frame)
constexpr unsigned BK_BACK_MSG_KIND = 86;  // value: kind
constexpr uint32_t BK_BACK_KIND_LEFT = 0, BK_BACK_KIND_RIGHT = 1, BK_BACK_KIND_NONE = 2;
constexpr float BK_PAGE_WIDTH = 256, BK_PAGE_HEIGHT = 450;

// Page picture: message 85 with a BkPictureSet.
constexpr unsigned BK_PICTURE_MSG_SET = 85;
struct BkPictureSet {
    uint32_t fromFile; // 1: the archive file id; 0: through the composite module's UI loader
    uint32_t id;
    uint32_t sizeForm; // 0: 64 x 64; 1: 240 x 330; other: no size
    uint32_t greyed;
};

// Halves: message 87 {page index}; the right half also 85 {missing}.
constexpr unsigned BK_PAGE_MSG_SHOW = 87;
constexpr unsigned BK_RIGHT_MSG_MISSING = 85;
// Notifications of the halves: right 7 {page index} (insert); left 8 (book action) and 9 (take out).
constexpr unsigned BK_PAGE_NOTIFY_INSERT = 7, BK_PAGE_NOTIFY_ACTION = 8, BK_PAGE_NOTIFY_TAKE_OUT = 9;
// Children of the halves.
constexpr uint32_t BK_LEFT_CHILD_TAKE_OUT = 0, BK_LEFT_CHILD_ACTION = 1, BK_LEFT_CHILD_DIVIDER = 2,
                   BK_LEFT_CHILD_PICTURE = 3, BK_LEFT_CHILD_NAME = 4;
constexpr uint32_t BK_RIGHT_CHILD_INSERT = 0, BK_RIGHT_CHILD_DIVIDER = 1, BK_RIGHT_CHILD_EMPTY = 2,
                   BK_RIGHT_CHILD_BODY = 3, BK_RIGHT_CHILD_INSERT_TEXT = 4, BK_RIGHT_CHILD_TITLE = 5,
                   BK_RIGHT_CHILD_MISSING_TEXT = 6, BK_RIGHT_CHILD_NUMBER = 7;

// Shading: message 85 {mirror}, one flag per class.
constexpr unsigned BK_SHADE_MSG_MIRROR = 85;

int32_t BkPageBackProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t BkPictureProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t BkLabelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);     // text style 13
int32_t BkNumberProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);    // text style 14
int32_t BkSmallTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // text style 12
int32_t BkBodyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);      // markup, style 12, no mouse
int32_t BkViewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);      // scrolled view, BkScrollBarProc bars
// The book's scroll bar: 16 wide, arrows from one image list, the thumb and the track from their art. Draw
// kinds of the bar: 1 and 2 the arrows, 3 the track, 4 the thumb.
constexpr uint32_t BK_SCROLL_DRAW_TRACK = 3, BK_SCROLL_DRAW_THUMB = 4;
int32_t BkScrollBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t BkLeftPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t BkRightPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t BkShadeProcA(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t BkShadeProcB(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Creates a BkViewProc child whose page is a BkBodyProc; BkViewSetBody shows coded (null: empty) on it.
uint32_t BkViewCreateBody(uint32_t parent, uint32_t style, uint32_t code);
void BkViewSetBody(uint32_t view, const wchar* coded, bool scrollToTop);
// The background of a page of the book: paper art by the book type, kind and plain flag; BK_ART_FILES none.
unsigned BkPageBackArt(uint32_t bookType, uint32_t kind, uint32_t plain);
