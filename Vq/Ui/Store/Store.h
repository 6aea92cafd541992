// Store.h: what every panel of the in-game store shares: entry ids, page states, the store messages by
// which panels talk to each other, and the account server's catalog and purchase-result records.
#pragma once

#include "Vq/Const/ConstText.h"

#include <cstddef>
#include <cstdint>

// ---- Store entries ---------------------------------------------------------------------------------------

// Store entries index the constant table of store products (ConstStoreGetEntry).
constexpr unsigned STORE_ENTRIES = CONST_STORE_ENTRIES; // 101
constexpr uint32_t STORE_ENTRY_NONE = STORE_ENTRIES;    // "no entry" (shown item, featured campaign)

// ---- Page states -------------------------------------------------------------------------------------------

// The store's page states (UiInterfaceState, 11 states). 2, 3, 5 and 6 are reserved numbers that no
// transition enters. The category of a product state is state - STORE_STATE_STORE_START.
enum : uint32_t {
    STORE_STATE_CHECKOUT = 0,
    STORE_STATE_CONFIRM = 1,
    STORE_STATE_LINK = 4, // initial: the shop is opening, no page is built
    STORE_STATE_PROMOTION = 7,
    STORE_STATE_START_PAGE = 8,
    STORE_STATE_STORE_START = 9, // products of category 0
    STORE_STATE_STORE_LAST = 10, // products of category 1
    STORE_STATES = 11,
    STORE_STATE_NEXT_READY = 11, // only ever a "next" state: the current page's input is complete
};

// ---- Store messages (broadcast with FrameBroadcastMsg unless noted) ----------------------------------------

enum : uint32_t {
    STORE_MSG_ADD_TO_CART = 0x20000000,        // wparam: entry
    STORE_MSG_CATEGORY_CHANGED = 0x20000001,   // wparam: category 0 / 1
    STORE_MSG_CHECKOUT_COMPLETE = 0x20000002,  // wparam: 1 success, 0 failure or cancel
    STORE_MSG_STORE_RESET = 0x20000003,        // none
    STORE_MSG_GET_CART = 0x20000004,           // lparam: StoreShopCart** that receives the cart
    STORE_MSG_GET_CATEGORY = 0x20000005,       // lparam: uint32_t* that receives the category (2: none)
    STORE_MSG_FILE_READY = 0x20000006,         // wparam: content file id
    STORE_MSG_ITEM_SHOW_DETAILS = 0x20000007,  // wparam: entry
    STORE_MSG_REMOVE_TO_CART = 0x20000008,     // wparam: entry; (uint32_t)-1 after the cart was emptied
    STORE_MSG_UPDATE_TO_CART = 0x20000009,     // wparam: const StoreCartUpdate*
    STORE_MSG_SET_CATEGORY = 0x2000000A,       // wparam: category 0 / 1
    STORE_MSG_SHOW_PROMOTION = 0x2000000B,     // none
    STORE_MSG_CART_ITEM_REPLACED = 0x2000000C, // wparam: const StoreCartReplaced*
    STORE_MSG_CART_LOCALIZED = 0x2000000D,     // none
};
// The answer of STORE_MSG_GET_CATEGORY outside the product states.
constexpr uint32_t STORE_CATEGORY_NONE = 2;

// STORE_MSG_UPDATE_TO_CART's record.
struct StoreCartUpdate {
    uint32_t entry;
    uint32_t quantity;
};

// STORE_MSG_CART_ITEM_REPLACED's record: the cart row's product before and after re-localisation (both the
// same record when it already belonged to the region).
struct StoreCartReplaced {
    const ConstStoreEntry* before;
    const ConstStoreEntry* after;
};

// ---- Running promotions (StorePromotionBits) ---------------------------------------------------------------

enum : uint32_t {
    STORE_PROMO_CAMPAIGN_SALE = 0x4,     // a second campaign with the first one in the cart
    STORE_PROMO_ALL_CAMPAIGNS = 0x10,    // every campaign, 17 and 64
    STORE_PROMO_BIT_8 = 0x8,             // entry 61
    STORE_PROMO_BIT_800 = 0x800,         // entries 49-53 and 88
    STORE_PROMO_BIT_1000 = 0x1000,       // entries 71, 80 and 99
    STORE_PROMO_BIT_2000 = 0x2000,       // entries 19 and 61
};

// ---- Account server records (FRAME_MSG_POSTED types) -------------------------------------------------------

enum : uint32_t {
    STORE_REC_SHOP_OPENED = 55, // {error}
    STORE_REC_CATALOG = 56,     // StoreCatalogRecord
    STORE_REC_PURCHASE = 59,    // StorePurchaseRecord
    STORE_REC_SHOP_ENDED = 62,  // ignored by the store
    STORE_REC_PROMOTION = 193,
};

constexpr uint32_t STORE_CURRENCIES = 4;      // price slots 0..3
constexpr uint32_t STORE_CATALOG_ITEMS = 79;  // the most items the store takes from one catalog
constexpr uint32_t STORE_CATALOG_SLOTS = 128; // item slots of the record (the account client's limit)
constexpr uint32_t STORE_CART_ITEMS_MAX = 128; // a cart holding this many items takes no more

// Record 56: the price catalog. Laid out as the account client posts it; the prices are single-precision
// values in each slot's column.
struct StoreCatalogRecord {
    uint32_t error; // 0 success
    uint32_t currency; // the account's price slot
    uint32_t itemCount;
    uint32_t codes[STORE_CATALOG_SLOTS];
    float prices[STORE_CURRENCIES][STORE_CATALOG_SLOTS];
};
static_assert(sizeof(StoreCatalogRecord) == 2572, "record 56 is 2,572 bytes");
static_assert(offsetof(StoreCatalogRecord, codes) == 12 && offsetof(StoreCatalogRecord, prices) == 524,
              "record 56's columns");

// Record 59: a purchase's result. The account client fills error and status; the other words read 0.
struct StorePurchaseRecord {
    uint32_t error;
    uint32_t status;
    uint32_t currency;
    uint32_t number; // shown by the confirmation panel
    float amounts[5];
};
static_assert(sizeof(StorePurchaseRecord) == 36, "record 59 is 36 bytes");
static_assert(offsetof(StorePurchaseRecord, amounts) == 16, "record 59's amounts");

// Copies a posted record into out when it has the record's size and its slots are in range: 1; otherwise
// an Error line naming the fault and 0, out untouched. A catalog must have its currency below
// STORE_CURRENCIES and at most STORE_CATALOG_ITEMS items; a purchase result its currency below
// STORE_CURRENCIES.
int StoreCatalogRead(const void* data, size_t bytes, StoreCatalogRecord* out);
int StorePurchaseRead(const void* data, size_t bytes, StorePurchaseRecord* out);
