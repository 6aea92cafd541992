// StoreNavBar.h: the store's navigation bar (cart, checkout and leave buttons, and the cart drop-down that
// grows upward from it), the category bar, and the cart list with its rows, shown as the drop-down and, in
// checkout mode, on the checkout panel. Game thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Navigation bar (store child 13; no create parameter) -------------------------------------------------

enum : uint32_t {
    STORE_NAV_CHILD_CART = 0,
    STORE_NAV_CHILD_CHECKOUT = 1,
    STORE_NAV_CHILD_LEAVE = 2,
    STORE_NAV_CHILD_DROP_DOWN = 3,
};
// Messages 86 (cart button rectangle), 87 (leave again) and 88 (cart ready) are StoreFrame.h's
// STORE_NAV_MSG_...; this one is for tests.
constexpr uint32_t STORE_NAV_MSG_GET_VIEW = 89; // result: StoreNavBarView*
struct StoreNavBarView {
    float dropTarget; // 1 open, 0 closed
    float dropValue;
    uint32_t lastShown;
};
int32_t StoreNavBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Category bar (store child 4) ---------------------------------------------------------------------------

int32_t StoreCategoryBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Cart list and rows ----------------------------------------------------------------------------------

constexpr uint32_t STORE_CART_STYLE_CHECKOUT = 0x1000; // the list on the checkout panel
enum : uint32_t {
    STORE_CART_CHILD_VIEW = 0, // its page, a frame list, holds the rows
    STORE_CART_CHILD_CHECKOUT = 1, // drop-down mode only
    STORE_CART_CHILD_CLOSE = 2,    // drop-down mode only
};
// Notifications of the list to its parent.
enum : uint32_t {
    STORE_CART_NOTIFY_NOT_EMPTY = 85, // wparam: 1 the cart holds rows, 0 empty
    STORE_CART_NOTIFY_CHECKOUT = 86,
    STORE_CART_NOTIFY_CLOSE = 87,
};
int32_t StoreCartListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// A cart row; create parameter = the store entry.
enum : uint32_t {
    STORE_CART_ROW_CHILD_REMOVE = 0,
    STORE_CART_ROW_CHILD_QUANTITY = 1,
    STORE_CART_ROW_CHILD_NAME = 2,
    STORE_CART_ROW_CHILD_PRICE = 3,
    STORE_CART_ROW_CHILD_ICON = 4,
};
enum : uint32_t {
    STORE_CART_ROW_MSG_ENTRY = 85,    // result: uint32_t* the row's entry (STORE_ENTRY_NONE once leaving)
    STORE_CART_ROW_MSG_QUANTITY = 86, // wparam: the quantity shown
    STORE_CART_ROW_MSG_LEAVE = 87,    // the row fades out and answers for no entry any more
};
constexpr uint32_t STORE_CART_ROW_NAME_COLOUR = 0xFFF0F0F0;
constexpr uint32_t STORE_CART_ROW_NAME_COLOUR_ZERO = 0xFFFF0000;
int32_t StoreCartRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The quantity typed into a row: its leading decimal digits, at most 3 (0 when it starts with none, an
// empty text among them).
uint32_t StoreQuantityParse(const wchar* text);

// The cart is ready for a purchase: at least one row, every quantity above 0.
struct StoreShopCart;
bool StoreCartIsReady(const StoreShopCart* cart);
// Checkout is offered only while the game platform's layer gives an account to pay with.
bool StoreCheckoutOffered();
