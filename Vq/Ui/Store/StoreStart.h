// StoreStart.h: the store's start page: the headline, the promotion picture chosen by the running
// promotions, and the row of featured products with the category tile. Game thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr unsigned STORE_FEATURED_SLOTS = 6;
constexpr uint32_t STORE_ACCOUNT_RIGHT_EX_20000 = 0x20000; // rightsEx bit that turns promotion 256's offer

// The promotion picture number of the promotion bits (13 with none), given the account's rightsEx.
uint32_t StorePromotionPicture(uint32_t promotionBits, uint64_t rightsEx);
// The store entry the promotion picture leads to; STORE_ENTRY_NONE when a click does nothing.
uint32_t StorePromotionTarget(uint32_t promotionBits, uint64_t rightsEx);
// The six featured slots of the promotion bits (STORE_ENTRY_NONE: empty).
void StoreFeaturedSlots(uint32_t promotionBits, uint32_t out[STORE_FEATURED_SLOTS]);

enum : uint32_t {
    STORE_START_CHILD_BANNER = 0,
    STORE_START_CHILD_SECOND = 1,
    STORE_START_CHILD_SCROLL = 2,
    STORE_START_CHILD_HEADLINE = 4,
};
enum : uint32_t {
    STORE_FEATURED_CHILD_TILE = 0,
    STORE_FEATURED_CHILD_LIST = 1,
};

// The start page (store child 14); no create parameter. Its scroll view's page is the featured row.
int32_t StoreStartPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The featured row; create parameter = row kind 1. Child 1 lists product rows (item code = entry).
int32_t StoreFeaturedRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The category tile; create parameter = category 0 or 1. A click chooses the category.
int32_t StoreCategoryTileProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The featured row of a start page (0 when none yet).
uint32_t StoreStartGetFeaturedRow(uint32_t startPage);
