// StoreFrame.h: the in-game store's full-size frame: it opens the shop on the account server, keeps the cart,
// steps an eleven-state page machine over its child panels, submits purchases and tints its backdrop by the
// shown product.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Model/ModelApi.h"
#include "Vq/Ui/Store/StoreShopCart.h"

#include <cstdint>

// Child codes of the store frame (rows of its child table, then its dialogs and boxes).
enum : uint32_t {
    STORE_CHILD_BTN_PREV = 2,
    STORE_CHILD_BTN_SHOP_PREV = 3,
    STORE_CHILD_CATEGORIES = 4,
    STORE_CHILD_CHECKOUT = 5,
    STORE_CHILD_CHECKOUT_NEXT = 6,
    STORE_CHILD_CONFIRM = 7,
    STORE_CHILD_LOGO = 11,
    STORE_CHILD_PROMO = 12,
    STORE_CHILD_NAV_BAR = 13,
    STORE_CHILD_START_PAGE = 14,
    STORE_CHILD_STORE = 15,
    STORE_CHILD_TOP_BAR = 16,
    STORE_CHILD_ROWS = 18,
    STORE_CHILD_LEAVE_DLG = 19,
    STORE_CHILD_PURCHASE_WAIT = 20,
    STORE_CHILD_WAIT = 22,
    STORE_CHILD_SHOP_ERROR = 24,
    STORE_CHILD_CATALOG_ERROR = 25,
    STORE_CHILD_PURCHASE_ERROR = 26,
    STORE_CHILD_SHOP_ERROR_11 = 27,
};

// The texture of the translucent quad over the backdrop.
constexpr uint32_t STORE_OVERLAY_ART = 200556;

// Messages of the panels the store frame sends to (their classes answer them).
enum : uint32_t {
    STORE_NAV_MSG_CART_READY = 88,      // NavBar: wparam 1 ready, 0 not
    STORE_NAV_MSG_EXIT_AGAIN = 87,      // NavBar: press the exit button again
    STORE_NAV_MSG_CART_RECT = 86,       // NavBar: result MathRect* of its cart button
    STORE_PANEL_MSG_RESET = 85,         // Store page: reset; Confirm: the purchase record
    STORE_CHECKOUT_MSG_GET = 85,        // Checkout: result StoreCheckoutList*
    STORE_CHECKOUT_MSG_UPDATE_CART = 86 // Checkout: STORE_MSG_UPDATE_CART
};

// The purchase list the checkout panel fills for STORE_CHECKOUT_MSG_GET.
struct StoreCheckoutList {
    uint32_t count;
    uint32_t codes[STORE_ENTRIES];
    uint32_t quantities[STORE_ENTRIES];
};

// The create record of the store frame (the opener's notification 11 record).
struct StoreCreateRecord {
    uint32_t openerRequest;
    uint32_t promotionBits;
    uint32_t showPromotion; // 1: show the promotion page once the catalog arrived
};

// The frame procedure; create parameter: const StoreCreateRecord* (null: all zero). Game thread only.
int32_t StoreFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- What tests read -------------------------------------------------------------------------------------

struct StoreFrameView {
    uint32_t state;     // the current page state
    uint32_t nextState; // its next link (UiInterfaceState::STATE_NONE: none)
    uint32_t prevState; // its back link
    uint32_t shownItem;
    float clearTarget[3]; // the backdrop's clear-colour target
    float clearValue[3];  // the clear colour now (0..255 per channel)
    float modelTargets[5];
    const StoreShopCart* cart;
};
// The state of a store frame; false when frameId is not one.
bool StoreFrameGetView(uint32_t frameId, StoreFrameView* out);

// The store frame's calls into the account-server client; tests without an account server replace them.
struct StoreFrameCalls {
    void (*shopInit)();
    void (*shopGetCatalog)();
    void (*shopCheckout)(unsigned count, const uint32_t* codes, const uint32_t* quantities, uint32_t value);
    void (*shopEnd)();
    HModel (*createModel)(uint32_t fileId); // a backdrop model (ModelCreate); a null member makes none
};
// Replaces the calls; null restores GcShopInit, GcShopGetCatalog, GcShopCheckout, GcShopEnd and ModelCreate.
// Game thread.
void StoreFrameTestSetCalls(const StoreFrameCalls* calls);
