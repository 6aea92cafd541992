// StoreProductPage.h: the store's product page (the product list, two cross-fading detail views, the shown
// product's price and its add button with the reason it is disabled), the picture that flies from a bought
// product to the cart button, and the promotion page. Game thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Product page (store child 15; no create parameter) ----------------------------------------------------

enum : uint32_t {
    STORE_PAGE_CHILD_LIST = 0,
    STORE_PAGE_CHILD_VIEW_1 = 1,
    STORE_PAGE_CHILD_VIEW_2 = 2,
    STORE_PAGE_CHILD_REASON = 3,
    STORE_PAGE_CHILD_PRICE = 4,
    STORE_PAGE_CHILD_ADD = 5,
    STORE_PAGE_CHILD_FLYER = 6, // one per purchase click
};
enum : uint32_t {
    STORE_PAGE_MSG_RESET = 85,    // the player continues shopping
    STORE_PAGE_MSG_GET_VIEW = 86, // result: StoreProductPageView*
};
constexpr uint32_t STORE_PAGE_CATEGORY_NONE = 2;

struct StoreProductPageView {
    uint32_t front;    // child code of the detail view in front: 1 or 2
    uint32_t category; // 0, 1, 2 none; UINT32_MAX before the first
    uint32_t selected; // store entry, UINT32_MAX none
    float listTarget;  // 1: the product list slides in, 0: out
    float viewTargets[2];
};
int32_t StoreProductPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The reason text id shown beside a disabled add button for StoreShopCartCanAdd's answer, and the campaign
// text it names (0: none).
struct StoreAddReason {
    uint32_t textId;
    uint32_t campaignTextId;
};
StoreAddReason StoreAddReasonText(uint32_t canAdd, uint32_t entry);

// The first entry of the category's product order that is priced for the cart; UINT32_MAX when none (or the
// category is not 0 or 1).
struct StoreShopCart;
uint32_t StoreCategoryFirstPriced(const StoreShopCart* cart, uint32_t category);

// ---- Flying picture ---------------------------------------------------------------------------------------

// Create parameter: const StoreFlyRecord*. It loops once on its way, fades at the end and destroys itself.
struct StoreFlyRecord {
    uint32_t fileId;
    float startX, startY, startW, startH;
    float endX, endY, endW, endH;
};
int32_t StoreFlyToCartProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Where the picture stands at t (0..1): its rectangle's position and size.
void StoreFlyPlace(const StoreFlyRecord& fly, float t, MathVec2* position, MathVec2* size);

// ---- Promotion page (store child 12; no create parameter) -------------------------------------------------

constexpr unsigned STORE_PROMO_TEXTS = 12; // children 5..16
// The text id of promotion text child (5..16) in the currency slot; 0 for another child.
uint32_t StorePromoTextId(uint32_t child, uint32_t slot);
int32_t StorePromoPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
