// StoreCartFuzz.cpp: an arbitrary account, catalog and purchase result, then an arbitrary sequence of cart
// operations (add, set quantity, remove, clear, re-localise, a new catalog) against the purchase limits:
// nothing may assert; a quantity set is never above the most the limits allowed just before; limits and
// add-button states stay in range; the featured campaign is a campaign in the cart or none; every price
// is a finite amount of 0 or more.
//
// Input: bytes 0-7 the rights, 8-15 rightsEx, 16-19 the promotion bits (all little-endian), 20 the
// territory, 21 the language, 22-37 the unlock counts (type t holds byte 22 + t % 16, low 3 bits); then
// 2,572 bytes as a catalog record and 36 as a purchase result (each read only when that many remain); the
// rest operations of three bytes {operation, entry, value}.
#include "Vq/Ui/Store/StoreLocal.h"
#include "Vq/Ui/Store/StoreShopCart.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct CartFuzzAccount {
    uint64_t rights, rightsEx;
    uint32_t territory, language;
    uint8_t unlocks[16];
};
CartFuzzAccount s_cartFuzzAccount;

[[noreturn]] void CartFuzzFail(const char* what, uint32_t entry) {
    fprintf(stderr, "StoreCartFuzz: %s (entry %u)\n", what, entry);
    abort();
}

const StoreCalls s_cartFuzzCalls = {
    [] { return s_cartFuzzAccount.rights; },
    [] { return s_cartFuzzAccount.rightsEx; },
    [](uint32_t type) { return (uint32_t)(s_cartFuzzAccount.unlocks[type % 16] & 7); },
    [] { return s_cartFuzzAccount.territory; },
    [] { return s_cartFuzzAccount.language; },
    [](uint32_t, uintptr_t) {},
    [](uint32_t) {},
    [](uint32_t) { return (HFile) nullptr; },
    [](HFile) { return false; },
    [](HFile) {},
};

uint64_t CartFuzzU64(const uint8_t* data) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | data[i];
    return value;
}

void CartFuzzCheckPrice(const StorePriceRecord& price, uint32_t entry) {
    for (float p : price.prices)
        if (!std::isfinite(p) || p < 0.0f) CartFuzzFail("a price that is no amount", entry);
    if (!std::isfinite(price.listPrice) || price.listPrice < 0.0f) CartFuzzFail("a list price that is no amount", entry);
}

void CartFuzzCheck(const StoreShopCart& cart, uint32_t entry) {
    if (cart.featuredCampaign != STORE_ENTRY_NONE &&
        (!StoreIsCampaign(cart.featuredCampaign) || StoreShopCartFind(&cart, cart.featuredCampaign) < 0))
        CartFuzzFail("the featured campaign is not a campaign in the cart", cart.featuredCampaign);
    if (StoreShopCartMaxQuantity(&cart, entry, 1) < 0 || StoreShopCartMaxQuantity(&cart, entry, 0) < 0)
        CartFuzzFail("a negative limit", entry);
    if (StoreShopCartCanAdd(&cart, entry) > STORE_CAN_ADD_CART_FULL) CartFuzzFail("an unknown add state", entry);
    CartFuzzCheckPrice(StoreShopCartProductPrice(&cart, entry), entry);
    CartFuzzCheckPrice(StoreShopCartRowPrice(&cart, entry), entry);
    StoreShopCartIsPriced(&cart, entry);
}

} // namespace

int StoreCartFuzzOneInput(const uint8_t* data, size_t size) {
    constexpr size_t HEAD = 38;
    if (size < HEAD || size > 8192) return 0;
    StoreTestSetCalls(&s_cartFuzzCalls);
    s_cartFuzzAccount.rights = CartFuzzU64(data);
    s_cartFuzzAccount.rightsEx = CartFuzzU64(data + 8);
    s_cartFuzzAccount.territory = data[20] % 4;
    s_cartFuzzAccount.language = data[21] % 12;
    memcpy(s_cartFuzzAccount.unlocks, data + 22, 16);
    StoreShopCart cart;
    cart.promotionBits = (uint32_t)CartFuzzU64(data + 16);
    size_t at = HEAD;

    StoreCatalogRecord catalog = {};
    bool haveCatalog = false;
    if (size - at >= sizeof(StoreCatalogRecord)) {
        haveCatalog = StoreCatalogRead(data + at, sizeof(StoreCatalogRecord), &catalog) != 0;
        if (haveCatalog) StoreShopCartSetCatalog(&cart, catalog);
        at += sizeof(StoreCatalogRecord);
    }
    if (size - at >= sizeof(StorePurchaseRecord)) {
        StorePurchaseRecord result;
        if (StorePurchaseRead(data + at, sizeof(StorePurchaseRecord), &result)) StoreShopCartMarkPurchase(&cart, result);
        at += sizeof(StorePurchaseRecord);
    }

    for (; size - at >= 3; at += 3) {
        const uint32_t entry = data[at + 1] % STORE_ENTRIES;
        const uint32_t value = data[at + 2];
        switch (data[at] % 7) {
        case 0:
            StoreShopCartAdd(&cart, entry);
            break;
        case 1: {
            const int32_t most = StoreShopCartMaxQuantity(&cart, entry, 0);
            const bool inCart = StoreShopCartFind(&cart, entry) >= 0;
            StoreShopCartSetQuantity(&cart, entry, value);
            if (inCart && StoreShopCartGetQuantity(&cart, entry) > (uint32_t)most)
                CartFuzzFail("a quantity set above its most", entry);
            if (!inCart && StoreShopCartFind(&cart, entry) >= 0) CartFuzzFail("setting added a row", entry);
            break;
        }
        case 2:
            StoreShopCartRemove(&cart, entry);
            if (StoreShopCartFind(&cart, entry) >= 0) CartFuzzFail("a removed row stayed", entry);
            break;
        case 3:
            StoreShopCartClear(&cart);
            if (cart.entries.Count()) CartFuzzFail("a cleared cart holds rows", entry);
            break;
        case 4:
            s_cartFuzzAccount.territory = value % 4;
            s_cartFuzzAccount.language = (value >> 2) % 12;
            StoreShopCartLocalize(&cart);
            break;
        case 5:
            if (haveCatalog) StoreShopCartSetCatalog(&cart, catalog);
            break;
        default:
            cart.promotionBits ^= 1u << (value % 32);
            break;
        }
        CartFuzzCheck(cart, entry);
    }
    StoreTestSetCalls(nullptr);
    return 0;
}
