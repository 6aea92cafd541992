// StoreProductList.h: the scrolling column of the current category's priced products on the store's product
// page, which slides out and back in when the category changes, and the product row it and the start page's
// featured row show. Game thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The list's frame procedure (no create parameter): child 0 is its view, whose page lists the rows (item
// code = store entry).
int32_t StoreProductListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// A product row; create parameter = the store entry. Style 0x2000: picture above the name, no icon and no
// highlight (the featured row); 0x4000: a 200-unit picture instead of 128.
constexpr uint32_t STORE_ROW_STYLE_FEATURED = 0x2000;
constexpr uint32_t STORE_ROW_STYLE_LARGE = 0x4000;
int32_t StoreProductRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

enum : uint32_t {
    STORE_ROW_CHILD_PICTURE = 0,
    STORE_ROW_CHILD_NAME = 1,
    STORE_ROW_CHILD_SELECTION = 2,
    STORE_ROW_CHILD_ICON = 3,
};
enum : uint32_t {
    STORE_ROW_MSG_ENTRY = 85,     // result: uint32_t* that receives the row's entry
    STORE_ROW_MSG_HIGHLIGHT = 86, // wparam: the shown entry
    STORE_ROW_MSG_HAS_PICTURE = 87, // result: uint32_t* 1 when the picture was set
    STORE_LIST_MSG_GET_VIEW = 88, // result: StoreProductListView*
};

struct StoreProductListView {
    uint32_t category; // 0, 1, or 2 before one was shown
    float position;    // 0 hidden above, 1 in place
    float target;
    uint32_t shownEntry;
    uint32_t page;     // the frame list holding the rows
    uint32_t view;
};

// The picture's shown size of an entry (frame units; the top left of a 256 x 256 image).
void StoreProductPictureSize(uint32_t entry, float* width, float* height);
