// BkCipher.h: the cipher book (book type 1): a panel that unrolls beside a model, holding either the table of
// the pages a chosen item can fill or the one inserted page; the table's tile drags the chosen item. The
// game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t BK_CIPHER_NONE = 0xFFFFFFFF; // no chosen item
constexpr uint32_t BK_DRAG_PAGE = 1, BK_DRAG_ITEM = 5; // drag kinds: a page out of a book, an item
constexpr int32_t BK_DROP_ACCEPT = 3;
constexpr unsigned UI_MSG_BK_ITEM_TAKEN = 0x100000f1; // {inventory, item, bag, slot}

// Children of the cipher book.
constexpr uint32_t BK_CIPHER_CHILD_CLOSE = 0, BK_CIPHER_CHILD_MODEL = 1, BK_CIPHER_CHILD_TABLE = 2,
                   BK_CIPHER_CHILD_PAGE = 3, BK_CIPHER_CHILD_STRIP = 4;
// The cipher page: 87 {page index} shows it, 88 {enable} the take-out button, which notifies 10.
constexpr unsigned BK_CIPHER_PAGE_MSG_SHOW = 87, BK_CIPHER_PAGE_MSG_ENABLE = 88;
constexpr unsigned BK_CIPHER_PAGE_NOTIFY_TAKE_OUT = 10;
constexpr uint32_t BK_CIPHER_PAGE_CHILD_BUTTON = 0, BK_CIPHER_PAGE_CHILD_DIVIDER = 1, BK_CIPHER_PAGE_CHILD_BODY = 2,
                   BK_CIPHER_PAGE_CHILD_TITLE = 4;
// The cipher table: 87 with a BkTocRange (inclusive here); it asks its parent for the chosen item with notify
// 10 (lparam: uint32_t* answer, preset 0) and reports a finished tile drag with 11. Entries notify as in the
// turning book's contents (7 and 8 {page index}).
constexpr unsigned BK_CIPHER_TABLE_MSG_FILL = 87;
constexpr unsigned BK_CIPHER_TABLE_NOTIFY_ASK = 10, BK_CIPHER_TABLE_NOTIFY_DRAGGED = 11;
constexpr uint32_t BK_CIPHER_TABLE_CHILD_CAPTION = 0, BK_CIPHER_TABLE_CHILD_DIVIDER = 1, BK_CIPHER_TABLE_CHILD_TILE = 2,
                   BK_CIPHER_TABLE_CHILD_LIST = 3, BK_CIPHER_TABLE_CHILD_NAME = 4, BK_CIPHER_TABLE_CHILD_HINT = 5;
// The tile: 85 {page index}; it asks with notify 8 and reports a drop of its drag with 7.
constexpr unsigned BK_CIPHER_TILE_MSG_PAGE = 85;
constexpr unsigned BK_CIPHER_TILE_NOTIFY_DRAGGED = 7, BK_CIPHER_TILE_NOTIFY_ASK = 8;
constexpr unsigned BK_CIPHER_MSG_STATE = 0x7FFFFFF0; // result: const BkCipherState**

struct BkCipherState {
    uint32_t open = 1;
    uint32_t chosen = BK_CIPHER_NONE;
    uint32_t pageShown = 0; // 0: none
    float position = 1, target = 1, velocity = 0;
};
// The state of a cipher book content frame; null for any other frame.
const BkCipherState* BkCipherGetState(uint32_t frameId);

// Where the side strip and the visible panel go at position (0 rolled up, 1 unrolled) in a frame of
// width x height; x from the frame's left.
struct BkCipherGeometry {
    float stripWidth, stripOffset;
    bool stripShown;
    float panelX, panelWidth, panelOffset;
};
BkCipherGeometry BkCipherGetGeometry(float position, float width, float height);

int32_t BkCipherBookProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t BkCipherPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t BkTocCipherProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t BkCipherTileProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
