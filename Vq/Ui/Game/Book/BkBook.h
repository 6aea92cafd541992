// BkBook.h: the page-turning book (book type 0): its page turner, the hit elements of a spread, the content
// frame, the two sheets that show spreads and fold them, and the page holders that carry half pages.
// Coordinates of the turner are book units from the spread's top-left corner (512 x 450). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr float BK_SPREAD_WIDTH = 512, BK_SPREAD_HEIGHT = 450, BK_HALF_WIDTH = 256;
constexpr uint32_t BK_ELEMENT_NONE = 6; // PAGE_ELEMENTS: nothing held
constexpr uint32_t BK_DIRECTION_BACK = 0, BK_DIRECTION_FORWARD = 1, BK_DIRECTION_NONE = 2;
constexpr uint32_t BK_TURNER_FLAG_SHEET_SOUND = 1;
// Page sounds.
constexpr uint32_t BK_SOUND_CANCEL = 332785, BK_SOUND_TURN = 332789, BK_SOUND_TURN_MANY = 332791;

struct BkTurner {
    float smoothTime = 0.15f;
    float position = 0; // where the turning page's edge is, 0..512
    float target = 0;
    float velocity = 0;
    uint32_t flags = 0;
    uint32_t direction = BK_DIRECTION_NONE;
    uint32_t grabbed = BK_ELEMENT_NONE;
    float grabX = 0, grabY = 0;
    uint32_t grabTime = 0; // ms
    int32_t pageInMotion = -1;
    uint32_t pageCount = 0;
    uint32_t pageFront = 0xFFFFFFFF;  // the page at rest
    uint32_t pageTarget = 0xFFFFFFFF; // the page being turned to
};

// The element of a spread at (x, y): 0..3 the corners, 4 and 5 the halves, BK_ELEMENT_NONE outside.
uint32_t BkHitTestElement(float x, float y);
// One step of seconds; the next sheet of a turn over several pages starts when the last one settled.
void BkTurnerUpdate(BkTurner* turner, float seconds);
// Turns to page (< pageCount, asserted) or, for jump, puts it at rest at once; for a jump, whether nothing
// was moving.
bool BkTurnerGoto(BkTurner* turner, uint32_t page, bool jump);
// Turns to page animating at most three sheets.
void BkTurnerTurnTo(BkTurner* turner, uint32_t page);
// The mouse: a press of button 0 (ms: the press time), a move with the buttons held, a release.
void BkTurnerPress(BkTurner* turner, float x, float y, uint32_t ms);
void BkTurnerMove(BkTurner* turner, float x, uint32_t buttonState);
void BkTurnerRelease(BkTurner* turner, float x, float y, uint32_t ms);

// The content frame of book type 0 and its parts.
int32_t BkBookProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t BkSheetProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t BkPageHolderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

struct BkSheetSlot {
    uint32_t front; // 1: the resting sheet
    int32_t page;   // -1: empty
};
// The book content frame's turner and its two sheet slots; nulls when frameId is no book content frame.
struct BkBookState {
    const BkTurner* turner;
    const BkSheetSlot* slots;
};
BkBookState BkBookGetState(uint32_t frameId);

// Messages.
constexpr unsigned BK_SHEET_MSG_LAYOUT = 85;         // BkSheetCurl*
constexpr unsigned BK_SHEET_MSG_PAGE = 86;           // page index (int32_t, -1 empty)
constexpr unsigned BK_HOLDER_MSG_CONTENT = 0x7FFFFFFF; // const BkHolderContent*
constexpr unsigned BK_BOOK_MSG_STATE = 0x7FFFFFF0;     // BkBookState*
// Notifications of a sheet to the book content frame.
constexpr unsigned BK_SHEET_NOTIFY_ACTION = 7, BK_SHEET_NOTIFY_INSERT = 10, BK_SHEET_NOTIFY_TAKE_OUT = 11,
                   BK_SHEET_NOTIFY_TOC_INSERT = 13, BK_SHEET_NOTIFY_TOC_GOTO = 14;
struct BkSheetCurl {
    float position;
    uint32_t front;
    uint32_t direction;
};
// Where a sheet puts its halves and shading strips for a curl (x in book units from the spread's left).
struct BkCurlGeometry {
    bool shown;      // false: a moving sheet without a direction hides everything
    bool leftShown;  // the left half; the right half is shown whenever the sheet is
    float leftX;     // the left half's x (whole unit + 0.5)
    float rightX;    // the right half's x (whole unit)
    float width;     // each half's width (whole units)
    float rightOffset; // the right half's content offset: it shows the outer end of its half
    bool shaded;     // a moving sheet: the strips are shown (the first only with the left half)
    bool swapShades; // backward: the strips exchange roles
    float fold;      // where the strips meet
    float shadeWidth;
    float shadeOpacity;
    uint32_t mirror;
};
BkCurlGeometry BkSheetCurlGeometry(const BkSheetCurl& curl);
struct BkHolderContent {
    uint32_t style;
    FrameProc proc;
    uintptr_t createParam;
};
// Child codes.
constexpr uint32_t BK_BOOK_CHILD_SHEET0 = 0, BK_BOOK_CHILD_SHEET1 = 1, BK_BOOK_CHILD_CLOSE = 2, BK_BOOK_CHILD_TOC = 3;
constexpr uint32_t BK_SHEET_CHILD_LEFT = 0, BK_SHEET_CHILD_RIGHT = 1, BK_SHEET_CHILD_SHADE_A = 2,
                   BK_SHEET_CHILD_SHADE_B = 3, BK_SHEET_CHILD_TOC_LEFT = 4, BK_SHEET_CHILD_TOC_RIGHT = 5;
