// StoreShopCart.h: the store's cart and the price catalog behind it: shop item codes, prices and sales,
// re-localisation of the cart to the account's region, and the purchase limits. Game thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Vq/Ui/Store/Store.h"

#include <cstdint>

struct StoreCartEntry {
    const ConstStoreEntry* record;
    uint32_t quantity;
};

// discountMode values.
enum : uint32_t {
    STORE_DISCOUNT_NONE = 0,    // before the catalog
    STORE_DISCOUNT_EMPTIED = 2, // emptied with a featured campaign set and no purchase made
    STORE_DISCOUNT_CATALOG = 3, // after the catalog
};

// Lives in the store frame's handler; panels reach it with STORE_MSG_GET_CART.
struct StoreShopCart {
    TArray<StoreCartEntry> entries; // insertion order, except that a removal moves the last row into its place
    uint32_t currency = 0;          // the account's price slot, below STORE_CURRENCIES
    uint32_t discountMode = STORE_DISCOUNT_NONE;
    uint32_t promotionBits = 0;     // StorePromotionBits of the store's create record
    uint32_t featuredCampaign = STORE_ENTRY_NONE; // the first campaign put into the cart
    uint32_t purchaseMark = 0;      // 1 once a purchase result carried a third amount above 0
};

// A price as the price texts show it.
struct StorePriceRecord {
    float prices[STORE_CURRENCIES];
    uint32_t currency;
    float listPrice; // shown struck through; 0 = none
};

// add-button states of StoreShopCartCanAdd.
enum : uint32_t {
    STORE_CAN_ADD = 0,
    STORE_CAN_ADD_NOT_OFFERED = 1,    // owned, or no further purchase
    STORE_CAN_ADD_NEEDS_CORE = 2,     // needs a core campaign, owned or in the cart
    STORE_CAN_ADD_NEEDS_FIRST = 3,    // needs campaign bit 0 owned
    STORE_CAN_ADD_NEEDS_CAMPAIGN = 4, // needs a particular campaign, owned or in the cart, or entry 54 in the cart
    STORE_CAN_ADD_CART_FULL = 5,      // the cart holds STORE_CART_ITEMS_MAX items or more
};

// ---- Store entries (entry < STORE_ENTRIES, asserted, wherever an entry is taken) -------------------------

uint32_t StoreShopItemCode(uint32_t entry); // the server's item code; 31 for an entry past the mapping
bool StoreIsCampaign(uint32_t entry);       // 7-12, 14, 31-36
uint32_t StoreEntryOf(const ConstStoreEntry* record); // the index of a record of the store table
// The account's store region: ConstStoreGetRegion of its territory and the text language.
uint32_t StoreAccountRegion();
// The record belongs to the account: its region key is the account's region or 0.
bool StoreEntryInRegion(const ConstStoreEntry* record, uint32_t region);

// ---- The cart (every operation broadcasts what it changed) ----------------------------------------------

// One more of entry: its row's quantity + 1 (STORE_MSG_UPDATE_TO_CART), or a new row of 1
// (STORE_MSG_ADD_TO_CART). Not clamped: the add buttons follow StoreShopCartCanAdd.
void StoreShopCartAdd(StoreShopCart* cart, uint32_t entry);
// quantity, at most StoreShopCartMaxQuantity (entry, 0); STORE_MSG_UPDATE_TO_CART. An entry not in the cart
// (a row still fading out) is ignored.
void StoreShopCartSetQuantity(StoreShopCart* cart, uint32_t entry, uint32_t quantity);
// Removes the row (STORE_MSG_REMOVE_TO_CART), then the add-ons that can no longer be bought without it,
// cascading. An entry not in the cart is ignored.
void StoreShopCartRemove(StoreShopCart* cart, uint32_t entry);
// Empties the cart: STORE_MSG_REMOVE_TO_CART per row, then with (uint32_t)-1.
void StoreShopCartClear(StoreShopCart* cart);
uint32_t StoreShopCartGetQuantity(const StoreShopCart* cart, uint32_t entry); // 0 when absent
int32_t StoreShopCartFind(const StoreShopCart* cart, uint32_t entry);         // row, or -1
uint32_t StoreShopCartItemCount(const StoreShopCart* cart);                   // the quantities added up

// Applies a catalog read by StoreCatalogRead: the currency, and the prices of every entry whose item code
// the catalog lists (all zero for the others). A price that is not finite or below 0 counts as 0.
void StoreShopCartSetCatalog(StoreShopCart* cart, const StoreCatalogRecord& catalog);
void StoreShopCartMarkPurchase(StoreShopCart* cart, const StorePurchaseRecord& result);
// Moves every row to the product of the same item code that belongs to the account's region
// (STORE_MSG_CART_ITEM_REPLACED per row, then STORE_MSG_CART_LOCALIZED); nothing when the first row's
// product already belongs to it. A row whose product another row holds already joins that row
// (STORE_MSG_REMOVE_TO_CART for it, STORE_MSG_UPDATE_TO_CART with the quantities added).
void StoreShopCartLocalize(StoreShopCart* cart);

// ---- Prices ------------------------------------------------------------------------------------------------

// Priced in the account's slot (slot 1 while the currency is 0) and of the account's region.
bool StoreShopCartIsPriced(const StoreShopCart* cart, uint32_t entry);
bool StoreShopCartIsDiscounted(const StoreShopCart* cart, uint32_t entry, bool strict);
void StoreShopCartGetPrices(uint32_t entry, float out[STORE_CURRENCIES]);
void StoreShopCartGetHalfPrices(uint32_t entry, float out[STORE_CURRENCIES]);
// The list price shown struck through beside a fixed sale price of that currency; 0 for any other.
float StorePriceSaleTarget(uint32_t currency, float price);
// The price of the entry on the product page, and in a cart row.
StorePriceRecord StoreShopCartProductPrice(const StoreShopCart* cart, uint32_t entry);
StorePriceRecord StoreShopCartRowPrice(const StoreShopCart* cart, uint32_t entry);

// ---- Purchase limits (from the account's rights and unlocks, read at every call) -------------------------

// How many more of entry the account may buy; never below 0. countCart != 0: the entry's own quantity in the
// cart counts against the limit.
int32_t StoreShopCartMaxQuantity(const StoreShopCart* cart, uint32_t entry, uint32_t countCart);
uint32_t StoreShopCartCanAdd(const StoreShopCart* cart, uint32_t entry); // STORE_CAN_ADD_...
// The cart holds an entry granting one of the campaigns of mask (bits 2, 4, 8, 16; -1 for all).
bool StoreShopCartHasCampaign(const StoreShopCart* cart, uint32_t mask);
