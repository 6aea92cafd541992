// StoreCheckout.h: the panels that frame a purchase: the checkout panel (the cart list in checkout mode, the
// amounts panel, and the purchase list the store frame reads from it), the confirmation panel shown after a
// successful purchase, and the amounts panel. Game thread only.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Ui/Store/Store.h"

#include <cstdint>

// ---- Checkout panel (store child 5) -------------------------------------------------------------------------

enum : uint32_t {
    STORE_CHECKOUT_CHILD_CART = 0,
    STORE_CHECKOUT_CHILD_AMOUNTS = 3,
    STORE_CHECKOUT_CHILD_TEXT = 4,
    STORE_CHECKOUT_CHILD_ERROR = 6, // its error box for a failed purchase
};
constexpr uint32_t STORE_CHECKOUT_ERROR_SOURCE = 61;
constexpr uint32_t STORE_ERROR_TRANSACTION_IN_PROGRESS = 34;
// Messages: STORE_CHECKOUT_MSG_GET and STORE_CHECKOUT_MSG_UPDATE_CART (StoreFrame.h), the broadcast
// STORE_MSG_CHECKOUT_COMPLETE, and purchase results (record 59) from the posted records.
int32_t StoreCheckoutProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Confirmation panel (store child 7) ---------------------------------------------------------------------

enum : uint32_t {
    STORE_CONFIRM_CHILD_CONTINUE = 0, // notifies the store 8
    STORE_CONFIRM_CHILD_CLOSE = 1,    // notifies the store 7
    STORE_CONFIRM_CHILD_TEXT = 2,
};
constexpr uint32_t STORE_CONFIRM_MSG_RESULT = 85; // msg: const StorePurchaseRecord*
int32_t StoreConfirmProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Amounts panel (child 3 of the checkout panel) ----------------------------------------------------------

constexpr uint32_t STORE_AMOUNTS_MSG_COST = 85; // msg: const StorePurchaseRecord* (its slot and amounts)
constexpr unsigned STORE_AMOUNTS = 5;
// The value child (0..4) that shows amount i (0..4).
uint32_t StoreAmountChild(unsigned amount);
int32_t StoreAmountsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
