// StoreShopCart.cpp: the cart's rows, the price table the catalog fills, item codes, discounts, the prices
// the panels show and re-localisation.
#include "Vq/Ui/Store/StoreShopCart.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/Ui/Store/StoreLocal.h"

#include <cmath>
#include <cstring>

namespace {

// One row per store entry, one price per currency slot; shared by the whole store and kept when it closes
// (the next catalog replaces it).
float s_storePrices[STORE_ENTRIES][STORE_CURRENCIES];

// The order in which campaigns compete for the featured place.
constexpr uint32_t s_campaignOrder[] = {14, 7, 8, 9, 10, 11, 12, 31, 32, 33, 34, 35, 36};

// Add-ons that may need the removed row; checked in this order after a removal.
constexpr uint32_t s_cartDependents[] = {88, 89, 90, 85, 81, 86, 82, 83, 87, 84, 75, 76, 77,
                                         78, 79, 80, 74, 72, 73, 71, 69, 70, 61, 62, 58, 59,
                                         60, 63, 19, 56, 17, 49, 50, 51, 52, 53, 55, 57};

struct StoreCodeRange {
    uint32_t first, last;
    int32_t code;   // the code of the range's entries, or with byEntry the offset added to the entry
    bool byEntry;
};
constexpr StoreCodeRange s_storeCodeRanges[] = {
    {0, 5, 1, false},     {6, 6, 15, false},    {7, 12, 2, false},    {13, 13, 16, false},
    {14, 14, 13, false},  {15, 15, 17, false},  {16, 16, 23, false},  {17, 17, 21, false},
    {18, 18, 32, false},  {19, 28, -16, true},  {29, 29, 14, false},  {30, 30, 22, false},
    {31, 36, 18, false},  {37, 42, 19, false},  {43, 48, 20, false},  {49, 55, -25, true},
    {56, 56, 33, false},  {57, 57, 35, false},  {58, 58, 38, false},  {59, 59, 39, false},
    {60, 60, 36, false},  {61, 61, 37, false},  {62, 62, 78, false},  {63, 63, 41, false},
    {64, 64, 40, false},  {65, 71, -23, true},  {72, 72, 50, false},  {73, 73, 49, false},
    {74, 80, -23, true},  {81, 81, 59, false},  {82, 82, 61, false},  {83, 83, 62, false},
    {84, 84, 64, false},  {85, 85, 58, false},  {86, 86, 60, false},  {87, 87, 63, false},
    {88, 96, -23, true},  {97, 97, 75, false},  {98, 98, 74, false},  {99, 99, 76, false},
    {100, 100, 77, false},
};
constexpr uint32_t STORE_CODE_OTHER = 31;

struct StoreCodeTable {
    uint32_t code[STORE_ENTRIES];
};
constexpr StoreCodeTable StoreBuildCodes() {
    StoreCodeTable table{};
    for (uint32_t e = 0; e < STORE_ENTRIES; ++e) table.code[e] = STORE_CODE_OTHER;
    for (const StoreCodeRange& r : s_storeCodeRanges)
        for (uint32_t e = r.first; e <= r.last; ++e) table.code[e] = r.byEntry ? (uint32_t)(e + r.code) : r.code;
    return table;
}
constexpr StoreCodeTable s_storeCodes = StoreBuildCodes();

void CartBroadcast(uint32_t msgId, uintptr_t wparam) {
    StoreCall().broadcast(msgId, wparam);
}

uint32_t CartFirstCampaign(const StoreShopCart* cart) {
    for (uint32_t campaign : s_campaignOrder)
        if (StoreShopCartFind(cart, campaign) >= 0) return campaign;
    return STORE_ENTRY_NONE;
}

// Why: a catalog comes from the server; a price that is not a finite amount of money must not reach the
// price texts or the sale comparisons.
float CartSanePrice(float price) {
    return std::isfinite(price) && price > 0.0f ? price : 0.0f;
}

// The first product of the record's category with the same item code that belongs to region; null when
// none does.
const ConstStoreEntry* CartRegionalCopy(const ConstStoreEntry* record, uint32_t region) {
    if (record->category >= ConstStoreGetCategoryCount()) return nullptr;
    const uint32_t code = StoreShopItemCode(StoreEntryOf(record));
    const ConstStoreCategory* category = ConstStoreGetCategory(record->category);
    for (const ConstStoreEntry* const* it = category->first; it <= category->last; ++it)
        if (StoreShopItemCode(StoreEntryOf(*it)) == code && StoreEntryInRegion(*it, region)) return *it;
    return nullptr;
}

void CartUpdate(uint32_t entry, uint32_t quantity) {
    const StoreCartUpdate update = {entry, quantity};
    CartBroadcast(STORE_MSG_UPDATE_TO_CART, (uintptr_t)&update);
}

} // namespace

// ---- Store entries -----------------------------------------------------------------------------------------

uint32_t StoreShopItemCode(uint32_t entry) {
    return entry < STORE_ENTRIES ? s_storeCodes.code[entry] : STORE_CODE_OTHER;
}

bool StoreIsCampaign(uint32_t entry) {
    return (entry >= 7 && entry <= 12) || entry == 14 || (entry >= 31 && entry <= 36);
}

uint32_t StoreEntryOf(const ConstStoreEntry* record) {
    const ConstStoreEntry* first = ConstStoreGetEntry(0);
    ASSERT(record >= first && record < first + STORE_ENTRIES);
    return (uint32_t)(record - first);
}

uint32_t StoreAccountRegion() {
    return ConstStoreGetRegion(StoreCall().territory(), StoreCall().language());
}

bool StoreEntryInRegion(const ConstStoreEntry* record, uint32_t region) {
    return record->region == region || record->region == 0;
}

// ---- The cart ----------------------------------------------------------------------------------------------

int32_t StoreShopCartFind(const StoreShopCart* cart, uint32_t entry) {
    ASSERT(entry < STORE_ENTRIES);
    const ConstStoreEntry* record = ConstStoreGetEntry(entry);
    for (unsigned i = 0; i < cart->entries.Count(); ++i)
        if (cart->entries[i].record == record) return (int32_t)i;
    return -1;
}

uint32_t StoreShopCartGetQuantity(const StoreShopCart* cart, uint32_t entry) {
    const int32_t row = StoreShopCartFind(cart, entry);
    return row < 0 ? 0 : cart->entries[(unsigned)row].quantity;
}

uint32_t StoreShopCartItemCount(const StoreShopCart* cart) {
    // Why: quantities are not clamped on add, so the sum is taken wide and saturated, not wrapped.
    uint64_t total = 0;
    for (unsigned i = 0; i < cart->entries.Count(); ++i) total += cart->entries[i].quantity;
    return total > UINT32_MAX ? UINT32_MAX : (uint32_t)total;
}

void StoreShopCartAdd(StoreShopCart* cart, uint32_t entry) {
    const int32_t row = StoreShopCartFind(cart, entry);
    if (row >= 0) {
        StoreCartEntry& line = cart->entries[(unsigned)row];
        if (line.quantity != UINT32_MAX) ++line.quantity;
        CartUpdate(entry, line.quantity);
        return;
    }
    cart->entries.SetChunk(32);
    cart->entries.Add({ConstStoreGetEntry(entry), 1});
    if (StoreIsCampaign(entry))
        cart->featuredCampaign = cart->featuredCampaign == STORE_ENTRY_NONE ? entry : CartFirstCampaign(cart);
    CartBroadcast(STORE_MSG_ADD_TO_CART, entry);
}

void StoreShopCartSetQuantity(StoreShopCart* cart, uint32_t entry, uint32_t quantity) {
    // Why: a row fading out after its entry left the cart can still be clicked; there is nothing to set.
    const int32_t row = StoreShopCartFind(cart, entry);
    if (row < 0) return;
    const uint32_t most = (uint32_t)StoreShopCartMaxQuantity(cart, entry, 0);
    const uint32_t value = quantity < most ? quantity : most;
    cart->entries[(unsigned)row].quantity = value;
    CartUpdate(entry, value);
}

void StoreShopCartRemove(StoreShopCart* cart, uint32_t entry) {
    const int32_t row = StoreShopCartFind(cart, entry);
    if (row < 0) return;
    TArray<StoreCartEntry>& entries = cart->entries;
    entries[(unsigned)row] = entries[entries.Count() - 1];
    entries.Trim(entries.Count() - 1);
    if (cart->featuredCampaign == entry) {
        cart->featuredCampaign = STORE_ENTRY_NONE;
        cart->featuredCampaign = CartFirstCampaign(cart);
    }
    CartBroadcast(STORE_MSG_REMOVE_TO_CART, entry);
    for (uint32_t dependent : s_cartDependents) {
        if (StoreShopCartFind(cart, dependent) < 0) continue;
        // Why: an add-on goes only for a missing prerequisite; a full cart says nothing about what the
        // add-on needs, and taking it out for that would drop the player's choice.
        if (StoreShopCartNeeds(cart, dependent) > STORE_CAN_ADD_NOT_OFFERED) StoreShopCartRemove(cart, dependent);
    }
}

void StoreShopCartClear(StoreShopCart* cart) {
    // Why: the rows are taken out before anyone hears of it, so a panel that asks the cart while handling
    // the removal sees it empty, as after a single removal.
    uint32_t removed[STORE_ENTRIES];
    unsigned count = 0;
    for (unsigned i = 0; i < cart->entries.Count() && count < STORE_ENTRIES; ++i)
        removed[count++] = StoreEntryOf(cart->entries[i].record);
    cart->entries.Clear();
    for (unsigned i = 0; i < count; ++i) CartBroadcast(STORE_MSG_REMOVE_TO_CART, removed[i]);
    CartBroadcast(STORE_MSG_REMOVE_TO_CART, (uintptr_t)(uint32_t)-1);
    if (cart->featuredCampaign != STORE_ENTRY_NONE) {
        cart->featuredCampaign = STORE_ENTRY_NONE;
        if (!cart->purchaseMark) cart->discountMode = STORE_DISCOUNT_EMPTIED;
    }
}

void StoreShopCartSetCatalog(StoreShopCart* cart, const StoreCatalogRecord& catalog) {
    if (catalog.currency >= STORE_CURRENCIES || catalog.itemCount > STORE_CATALOG_ITEMS) {
        LogMsg(LOG_ERROR, "StoreShopCartSetCatalog: currency %u, %u items: catalog not applied",
               catalog.currency, catalog.itemCount);
        return;
    }
    cart->currency = catalog.currency;
    memset(s_storePrices, 0, sizeof(s_storePrices));
    for (uint32_t i = 0; i < catalog.itemCount; ++i)
        for (uint32_t e = 0; e < STORE_ENTRIES; ++e)
            if (s_storeCodes.code[e] == catalog.codes[i])
                for (uint32_t slot = 0; slot < STORE_CURRENCIES; ++slot)
                    s_storePrices[e][slot] = CartSanePrice(catalog.prices[slot][i]);
    cart->discountMode = STORE_DISCOUNT_CATALOG;
}

void StoreShopCartMarkPurchase(StoreShopCart* cart, const StorePurchaseRecord& result) {
    if (result.amounts[2] > 0.0f) cart->purchaseMark = 1;
}

void StoreShopCartLocalize(StoreShopCart* cart) {
    const uint32_t region = StoreAccountRegion();
    if (cart->entries.Count() && cart->entries[0].record->region == region) return;
    // Why: index loop re-checked each time, because a panel hearing of a replacement may change the cart.
    for (unsigned i = 0; i < cart->entries.Count();) {
        const ConstStoreEntry* before = cart->entries[i].record;
        const ConstStoreEntry* after = CartRegionalCopy(before, region);
        if (!after) {
            ++i;
            continue;
        }
        if (cart->featuredCampaign == StoreEntryOf(before)) cart->featuredCampaign = StoreEntryOf(after);
        const int32_t held = after == before ? -1 : StoreShopCartFind(cart, StoreEntryOf(after));
        if (held < 0) {
            cart->entries[i].record = after;
            const StoreCartReplaced replaced = {before, after};
            CartBroadcast(STORE_MSG_CART_ITEM_REPLACED, (uintptr_t)&replaced);
            ++i;
            continue;
        }
        // Why: two copies of one product would become two rows of the same product, which removal and
        // checkout cannot tell apart; the row joins the one that holds the product already.
        StoreCartEntry& into = cart->entries[(unsigned)held];
        const uint64_t total = (uint64_t)into.quantity + cart->entries[i].quantity;
        into.quantity = total > UINT32_MAX ? UINT32_MAX : (uint32_t)total;
        const uint32_t quantity = into.quantity;
        cart->entries[i] = cart->entries[cart->entries.Count() - 1];
        cart->entries.Trim(cart->entries.Count() - 1);
        CartBroadcast(STORE_MSG_REMOVE_TO_CART, StoreEntryOf(before));
        CartUpdate(StoreEntryOf(after), quantity);
    }
    CartBroadcast(STORE_MSG_CART_LOCALIZED, 0);
}

// ---- Prices ------------------------------------------------------------------------------------------------

bool StoreShopCartIsPriced(const StoreShopCart* cart, uint32_t entry) {
    ASSERT(entry < STORE_ENTRIES);
    const uint32_t slot = cart->currency ? cart->currency : 1;
    if (slot >= STORE_CURRENCIES || !(s_storePrices[entry][slot] > 0.0f)) return false;
    return StoreEntryInRegion(ConstStoreGetEntry(entry), StoreAccountRegion());
}

bool StoreShopCartIsDiscounted(const StoreShopCart* cart, uint32_t entry, bool strict) {
    const uint32_t bits = cart->promotionBits;
    if (StoreIsCampaign(entry)) {
        if (bits & STORE_PROMO_ALL_CAMPAIGNS) return true;
        if (!(bits & STORE_PROMO_CAMPAIGN_SALE)) return false;
        if (!strict) return true;
        if (cart->discountMode == STORE_DISCOUNT_EMPTIED)
            return entry == cart->featuredCampaign || cart->featuredCampaign == STORE_ENTRY_NONE;
        if (entry == cart->featuredCampaign) return false;
        for (uint32_t campaign : s_campaignOrder)
            if (campaign != cart->featuredCampaign && StoreShopCartFind(cart, campaign) >= 0)
                return campaign == entry;
        return cart->featuredCampaign != STORE_ENTRY_NONE;
    }
    switch (entry) {
    case 17:
    case 64:
        return bits & STORE_PROMO_ALL_CAMPAIGNS;
    case 19:
        return bits & STORE_PROMO_BIT_2000;
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 88:
        return bits & STORE_PROMO_BIT_800;
    case 61:
        return bits & (STORE_PROMO_BIT_8 | STORE_PROMO_BIT_2000);
    case 71:
    case 80:
    case 99:
        return bits & STORE_PROMO_BIT_1000;
    default:
        return false;
    }
}

void StoreShopCartGetPrices(uint32_t entry, float out[STORE_CURRENCIES]) {
    ASSERT(entry < STORE_ENTRIES);
    memcpy(out, s_storePrices[entry], sizeof(s_storePrices[entry]));
}

void StoreShopCartGetHalfPrices(uint32_t entry, float out[STORE_CURRENCIES]) {
    StoreShopCartGetPrices(entry, out);
    for (uint32_t slot = 0; slot < STORE_CURRENCIES; ++slot) out[slot] *= 0.5f;
}

float StorePriceSaleTarget(uint32_t currency, float price) {
    switch (currency) {
    case 0:
    case 1:
        if (price == 4.95f) return 9.95f;
        return price == 4.99f || price == 7.49f ? 9.99f : 0.0f;
    case 2:
        return price == 4.49f || price == 6.74f ? 8.99f : 0.0f;
    case 3:
        return price == 2.99f || price == 4.49f ? 5.99f : 0.0f;
    default:
        return 0.0f;
    }
}

StorePriceRecord StoreShopCartProductPrice(const StoreShopCart* cart, uint32_t entry) {
    StorePriceRecord price = {};
    StoreShopCartGetPrices(entry, price.prices);
    price.currency = cart->currency;
    const uint32_t slot = cart->currency < STORE_CURRENCIES ? cart->currency : 0;
    if (StoreShopCartIsDiscounted(cart, entry, false)) {
        if (entry != 64)
            price.listPrice = StorePriceSaleTarget(cart->currency, price.prices[slot]);
        else if (StoreShopCartIsDiscounted(cart, entry, true)) {
            price.listPrice = price.prices[slot];
            StoreShopCartGetHalfPrices(entry, price.prices);
        }
    }
    if (cart->currency == 0 && price.listPrice == 0.0f && price.prices[3] > price.prices[1])
        price.listPrice = price.prices[3];
    return price;
}

StorePriceRecord StoreShopCartRowPrice(const StoreShopCart* cart, uint32_t entry) {
    StorePriceRecord price = {};
    StoreShopCartGetPrices(entry, price.prices);
    price.currency = cart->currency;
    const uint32_t slot = cart->currency < STORE_CURRENCIES ? cart->currency : 0;
    if (!StoreShopCartIsDiscounted(cart, entry, true)) return price;
    if (StoreIsCampaign(entry) || entry == 17 || entry == 64) {
        price.listPrice = price.prices[slot];
        StoreShopCartGetHalfPrices(entry, price.prices);
    } else {
        price.listPrice = StorePriceSaleTarget(cart->currency, price.prices[slot]);
    }
    return price;
}
