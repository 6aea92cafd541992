// StoreShopCartTest.cpp: the cart's rows and broadcasts, the catalog's prices, discounts and shown prices,
// re-localisation, item codes and the checked store records.
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Vq/Ui/Store/Tests/StoreTestWorld.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Drives the cart through its free functions and checks two results: the state left in the cart,
// and the messages collected in m_heard, compared in exact order. Each test gets a new fixture and
// so a new m_cart, while rights, unlocks, territory and language come from the base class and are
// set per test. Catalog prices are loaded through a cart but read back by StoreShopCartGetPrices,
// which takes no cart. Tests that check only one action's messages clear m_heard after their
// setup, because the setup's own adds are broadcast too.
class StoreShopCartTest : public StoreTestWorld {
protected:
    StoreShopCart m_cart;
};

TEST_F(StoreShopCartTest, AddingTwiceGivesOneRowOfTwoAndOneUpdate) {
    StoreShopCartAdd(&m_cart, 19);
    StoreShopCartAdd(&m_cart, 19);
    ASSERT_EQ(m_cart.entries.Count(), 1u);
    EXPECT_EQ(StoreShopCartGetQuantity(&m_cart, 19), 2u);
    // Only the first add announces a new row. The second finds the row and sends an update
    // carrying the new quantity, 2, in the last field.
    const std::vector<StoreTestHeard> expected = {{STORE_MSG_ADD_TO_CART, 19, 0},
                                                  {STORE_MSG_UPDATE_TO_CART, 19, 2}};
    EXPECT_EQ(m_heard, expected);
}

// The featured campaign follows a fixed campaign order, neither the order of adding nor the entry
// number: 14 displaces 9, which was added earlier and has the lower number, and adding 32 does not
// displace 14.
TEST_F(StoreShopCartTest, TheFirstCampaignAddedIsFeaturedUntilItLeaves) {
    StoreShopCartAdd(&m_cart, 9);
    StoreShopCartAdd(&m_cart, 14);
    EXPECT_EQ(m_cart.featuredCampaign, 14u); // a second campaign: the first of the campaign order in the cart
    StoreShopCartAdd(&m_cart, 32);
    EXPECT_EQ(m_cart.featuredCampaign, 14u);
    // Removing the featured campaign must pick a successor among those still in the cart: 14 gives
    // way to 9, then 9 to 32, and the last removal leaves STORE_ENTRY_NONE.
    StoreShopCartRemove(&m_cart, 14);
    EXPECT_EQ(m_cart.featuredCampaign, 9u);
    StoreShopCartRemove(&m_cart, 9);
    EXPECT_EQ(m_cart.featuredCampaign, 32u);
    StoreShopCartRemove(&m_cart, 32);
    EXPECT_EQ(m_cart.featuredCampaign, STORE_ENTRY_NONE);
}

TEST_F(StoreShopCartTest, RemovingACampaignRemovesTheAddOnsThatNeedItCascading) {
    // 17 needs a core campaign (14 here); 57 needs 17 or a campaign; 6 needs nothing.
    for (uint32_t entry : {14u, 17u, 57u, 6u}) StoreShopCartAdd(&m_cart, entry);
    m_heard.clear();
    // One call removes three rows. Once 14 is gone 17 loses its campaign, and once 17 is gone too
    // nothing is left to support 57, so a removed add-on has to count as missing for the others.
    StoreShopCartRemove(&m_cart, 14);
    const std::vector<StoreTestHeard> expected = {{STORE_MSG_REMOVE_TO_CART, 14, 0},
                                                  {STORE_MSG_REMOVE_TO_CART, 17, 0},
                                                  {STORE_MSG_REMOVE_TO_CART, 57, 0}};
    EXPECT_EQ(m_heard, expected);
    ASSERT_EQ(m_cart.entries.Count(), 1u);
    EXPECT_EQ(StoreEntryOf(m_cart.entries[0].record), 6u);

    // With another core campaign left, the add-ons stay.
    for (uint32_t entry : {14u, 7u, 17u, 57u}) StoreShopCartAdd(&m_cart, entry);
    StoreShopCartRemove(&m_cart, 14);
    EXPECT_EQ(StoreShopCartGetQuantity(&m_cart, 17), 1u);
    EXPECT_EQ(StoreShopCartGetQuantity(&m_cart, 57), 1u);
}

TEST_F(StoreShopCartTest, AFullCartStillDropsAnAddOnWhoseCampaignLeftAndKeepsTheOthers) {
    m_rights = 0x8; // owns a campaign but no core one: 19 needs nothing from the cart, 17 needs 14
    for (uint32_t entry : {14u, 17u, 19u, 6u}) StoreShopCartAdd(&m_cart, entry);
    // Writes the quantity straight into the row, past any cap in StoreShopCartSetQuantity, to fill
    // the cart. The index cast is valid because 6 was just added; for an absent entry
    // StoreShopCartFind returns -1.
    m_cart.entries[(unsigned)StoreShopCartFind(&m_cart, 6)].quantity = 200;
    // Makes sure the cart really counts as full before the removal. From here a full-cart answer
    // says nothing about whether an add-on's campaign is present, so the cascade must still tell
    // 17, which has to go, from 19, which stays.
    ASSERT_EQ(StoreShopCartCanAdd(&m_cart, 19), STORE_CAN_ADD_CART_FULL);
    StoreShopCartRemove(&m_cart, 14);
    EXPECT_EQ(StoreShopCartFind(&m_cart, 17), -1);
    EXPECT_EQ(StoreShopCartGetQuantity(&m_cart, 19), 1u); // 19 still has the owned campaign
    EXPECT_EQ(StoreShopCartGetQuantity(&m_cart, 6), 200u);
}

TEST_F(StoreShopCartTest, SetQuantityIsCappedByTheLimitAndEntriesNotInTheCartAreIgnored) {
    m_rights = 0x3; // two core campaigns owned
    // Of the 6 unlocked, 2 are the share of the two owned campaigns, leaving 4. The cap is then 26
    // - 4 = 22, which is what the request for 100 is cut to below.
    m_unlocks[1] = 6; // 19: 26 at most, 4 held beyond the owned campaigns' share
    StoreShopCartAdd(&m_cart, 19);
    m_heard.clear();
    StoreShopCartSetQuantity(&m_cart, 19, 100);
    EXPECT_EQ(StoreShopCartGetQuantity(&m_cart, 19), 22u);
    // Zero is a valid quantity and does not remove the row: it is sent as an update, not a
    // removal, and the row is still counted at the end of the test. A quantity of 0 therefore does
    // not prove that an entry is absent.
    StoreShopCartSetQuantity(&m_cart, 19, 0);
    EXPECT_EQ(StoreShopCartGetQuantity(&m_cart, 19), 0u);
    const std::vector<StoreTestHeard> expected = {{STORE_MSG_UPDATE_TO_CART, 19, 22},
                                                  {STORE_MSG_UPDATE_TO_CART, 19, 0}};
    EXPECT_EQ(m_heard, expected);

    // A row still fading out after it left the cart: nothing changes, nothing is said.
    m_heard.clear();
    // Entry 50 was never added. Setting its quantity must not create a row, and removing it must
    // not broadcast.
    StoreShopCartSetQuantity(&m_cart, 50, 1);
    StoreShopCartRemove(&m_cart, 50);
    EXPECT_TRUE(m_heard.empty());
    EXPECT_EQ(m_cart.entries.Count(), 1u);
}

TEST_F(StoreShopCartTest, ClearingAnnouncesEachRowThenTheEmptyCart) {
    StoreShopCartAdd(&m_cart, 7);
    StoreShopCartAdd(&m_cart, 19);
    m_heard.clear();
    StoreShopCartClear(&m_cart);
    // Rows are announced in the order they were added. The closing message carries 0xFFFFFFFF in
    // place of an entry, so listeners can tell the emptied cart from a single removal.
    const std::vector<StoreTestHeard> expected = {{STORE_MSG_REMOVE_TO_CART, 7, 0},
                                                  {STORE_MSG_REMOVE_TO_CART, 19, 0},
                                                  {STORE_MSG_REMOVE_TO_CART, 0xFFFFFFFFu, 0}};
    EXPECT_EQ(m_heard, expected);
    EXPECT_EQ(m_cart.entries.Count(), 0u);
    EXPECT_EQ(m_cart.featuredCampaign, STORE_ENTRY_NONE);
    EXPECT_EQ(m_cart.discountMode, STORE_DISCOUNT_EMPTIED);

    // After a purchase with an amount, emptying keeps the discount mode.
    StoreShopCart bought;
    bought.discountMode = STORE_DISCOUNT_CATALOG;
    StorePurchaseRecord result = {};
    // One non-zero amount in any slot tested here is enough: it sits in slot 2 while the record's
    // currency is still 0. Without a marked purchase, clearing sets STORE_DISCOUNT_EMPTIED, as
    // above.
    result.amounts[2] = 1.0f;
    StoreShopCartMarkPurchase(&bought, result);
    StoreShopCartAdd(&bought, 7);
    StoreShopCartClear(&bought);
    EXPECT_EQ(bought.discountMode, STORE_DISCOUNT_CATALOG);
}

TEST_F(StoreShopCartTest, WithTheCampaignSaleTheOtherCampaignsAreDiscountedInCartRowsButNotTheFeaturedOne) {
    m_cart.promotionBits = STORE_PROMO_CAMPAIGN_SALE;
    // Codes 2 and 13 are the shop items of entries 7 and 14, the two campaigns whose prices are
    // checked below.
    StoreShopCartSetCatalog(&m_cart, StoreTestCatalog(0, {{2, {10, 20, 30, 40}}, {13, {10, 20, 30, 40}}}));
    StoreShopCartAdd(&m_cart, 7);
    // With the last argument true the featured campaign is left out of the discount; with false it
    // is discounted like the others. Entry 8 shares code 2 with 7 and is still discounted, so the
    // exception goes by entry and not by shop item.
    EXPECT_FALSE(StoreShopCartIsDiscounted(&m_cart, 7, true));
    EXPECT_TRUE(StoreShopCartIsDiscounted(&m_cart, 7, false));
    for (uint32_t other : {8u, 14u, 31u}) EXPECT_TRUE(StoreShopCartIsDiscounted(&m_cart, other, true)) << other;

    const StorePriceRecord featured = StoreShopCartRowPrice(&m_cart, 7);
    EXPECT_EQ(featured.prices[0], 10.0f);
    EXPECT_EQ(featured.listPrice, 0.0f);
    // Entry 14 is not in the cart yet, but can already be priced as a row. The sale halves the
    // slots, 10 to 5 and 40 to 20, and listPrice keeps the full 10. A listPrice of 0, as for 7,
    // means there is no earlier price to show.
    const StorePriceRecord other = StoreShopCartRowPrice(&m_cart, 14);
    EXPECT_EQ(other.prices[0], 5.0f);
    EXPECT_EQ(other.prices[3], 20.0f);
    EXPECT_EQ(other.listPrice, 10.0f);

    // A second campaign in the cart takes the discount; the rest lose it.
    StoreShopCartAdd(&m_cart, 14);
    EXPECT_TRUE(StoreShopCartIsDiscounted(&m_cart, 7, true)); // 14 comes first in the campaign order
    EXPECT_FALSE(StoreShopCartIsDiscounted(&m_cart, 14, true));
    EXPECT_FALSE(StoreShopCartIsDiscounted(&m_cart, 8, true));
    EXPECT_FALSE(StoreShopCartIsDiscounted(&m_cart, 19, false));
}

TEST_F(StoreShopCartTest, ACatalogPricesEveryRegionalDuplicateOfItsCodes) {
    // Prices arrive by shop item code and are spread over the entries sharing it: code 1 covers
    // entries 0 to 5, code 18 covers 31 to 36. Entry 6 has code 15, which this catalog does not
    // list, so it reads as 0.
    StoreShopCartSetCatalog(&m_cart, StoreTestCatalog(2, {{1, {1, 2, 3, 4}}, {18, {5, 6, 7, 8}}}));
    EXPECT_EQ(m_cart.currency, 2u);
    EXPECT_EQ(m_cart.discountMode, STORE_DISCOUNT_CATALOG);
    float prices[STORE_CURRENCIES];
    for (uint32_t entry = 0; entry <= 5; ++entry) {
        StoreShopCartGetPrices(entry, prices);
        EXPECT_EQ(prices[2], 3.0f) << entry;
    }
    for (uint32_t entry = 31; entry <= 36; ++entry) {
        StoreShopCartGetPrices(entry, prices);
        EXPECT_EQ(prices[3], 8.0f) << entry;
    }
    StoreShopCartGetPrices(6, prices);
    EXPECT_EQ(prices[2], 0.0f);

    // The next catalog replaces every price.
    StoreShopCartSetCatalog(&m_cart, StoreTestCatalog(0, {{15, {1, 1, 1, 1}}}));
    StoreShopCartGetPrices(0, prices);
    EXPECT_EQ(prices[2], 0.0f);
    StoreShopCartGetPrices(6, prices);
    EXPECT_EQ(prices[0], 1.0f);
}

TEST_F(StoreShopCartTest, PricesThatAreNoAmountCountAsUnpricedAndOnlyTheAccountsRegionIsPriced) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each slot is judged on its own: NaN, infinity and -3 become 0 while the 2 in the last slot
    // survives. That 2 does not make entry 6 priced, since the slot read for currency 0 holds the
    // rejected infinity.
    StoreShopCartSetCatalog(&m_cart, StoreTestCatalog(0, {{1, {5, 5, 5, 5}}, {15, {nan, inf, -3, 2}}}));
    float prices[STORE_CURRENCIES];
    StoreShopCartGetPrices(6, prices);
    EXPECT_EQ(prices[0], 0.0f);
    EXPECT_EQ(prices[1], 0.0f);
    EXPECT_EQ(prices[2], 0.0f);
    EXPECT_EQ(prices[3], 2.0f);
    EXPECT_FALSE(StoreShopCartIsPriced(&m_cart, 6)); // currency 0 reads slot 1

    // Entries 0 and 2 both received the price 5, so the answers below differ only by region:
    // moving the account from region 1 to region 3 swaps which copy counts as priced.
    m_territory = 1; // region 1: entry 0 of the code-1 copies
    EXPECT_TRUE(StoreShopCartIsPriced(&m_cart, 0));
    EXPECT_FALSE(StoreShopCartIsPriced(&m_cart, 2));
    m_territory = 2;
    m_language = 2; // region 3
    EXPECT_FALSE(StoreShopCartIsPriced(&m_cart, 0));
    EXPECT_TRUE(StoreShopCartIsPriced(&m_cart, 2));
}

TEST_F(StoreShopCartTest, ACatalogBeyondTheStoresLimitsIsRefusedAndChangesNothing) {
    // Loads a valid catalog first, so that the refusal further down has a currency and prices it
    // could wrongly overwrite.
    StoreShopCartSetCatalog(&m_cart, StoreTestCatalog(1, {{1, {1, 2, 3, 4}}}));
    StoreCatalogRecord tooMany = StoreTestCatalog(0, {{2, {1, 1, 1, 1}}});
    tooMany.itemCount = STORE_CATALOG_ITEMS + 1;
    // STORE_CURRENCIES is one past the last valid currency index.
    StoreCatalogRecord badSlot = StoreTestCatalog(STORE_CURRENCIES, {{2, {1, 1, 1, 1}}});
    StoreCatalogRecord read;
    GrLogCapture log;
    EXPECT_EQ(StoreCatalogRead(&tooMany, sizeof(tooMany), &read), 0);
    EXPECT_EQ(StoreCatalogRead(&badSlot, sizeof(badSlot), &read), 0);
    EXPECT_EQ(StoreCatalogRead(&badSlot, sizeof(badSlot) - 1, &read), 0);
    StoreShopCartSetCatalog(&m_cart, tooMany);
    // The three refused reads log one error each. StoreShopCartSetCatalog checks the record again
    // for itself and logs under its own name, so a record that never went through StoreCatalogRead
    // is refused as well.
    EXPECT_EQ(log.Count(LOG_ERROR, "StoreCatalogRead:"), 3u);
    EXPECT_EQ(log.Count(LOG_ERROR, "StoreShopCartSetCatalog:"), 1u);
    EXPECT_EQ(m_cart.currency, 1u);
    float prices[STORE_CURRENCIES];
    StoreShopCartGetPrices(0, prices);
    EXPECT_EQ(prices[1], 2.0f);

    // The item limit is inclusive: exactly STORE_CATALOG_ITEMS is accepted and one more is
    // refused.
    StoreCatalogRecord most = StoreTestCatalog(3, {{2, {1, 1, 1, 1}}});
    most.itemCount = STORE_CATALOG_ITEMS;
    ASSERT_EQ(StoreCatalogRead(&most, sizeof(most), &read), 1);
    EXPECT_EQ(read.currency, 3u);

    StorePurchaseRecord purchase = {};
    purchase.currency = STORE_CURRENCIES;
    StorePurchaseRecord result;
    EXPECT_EQ(StorePurchaseRead(&purchase, sizeof(purchase), &result), 0);
    purchase.currency = 3;
    // The size must match exactly, so a larger one is refused even though the record's content is
    // now valid.
    EXPECT_EQ(StorePurchaseRead(&purchase, sizeof(purchase) + 4, &result), 0);
    EXPECT_EQ(StorePurchaseRead(&purchase, sizeof(purchase), &result), 1);
    EXPECT_EQ(log.Count(LOG_ERROR, "StorePurchaseRead:"), 2u);
}

TEST_F(StoreShopCartTest, ReLocalisationMovesRowsToTheAccountsRegionUnlessTheFirstRowIsThereAlready) {
    StoreShopCartAdd(&m_cart, 0); // region 1
    StoreShopCartAdd(&m_cart, 8); // region 2, featured
    m_heard.clear();
    m_territory = 2;
    m_language = 2; // region 3
    StoreShopCartLocalize(&m_cart);
    // The replacement message carries the old entry and then the new one. Regional copies lie side
    // by side, so region 3 is two after region 1 (0 to 2) and one after region 2 (8 to 9). The
    // featured campaign must move with its row, or it would name an entry no longer in the cart.
    const std::vector<StoreTestHeard> expected = {{STORE_MSG_CART_ITEM_REPLACED, 0, 2},
                                                  {STORE_MSG_CART_ITEM_REPLACED, 8, 9},
                                                  {STORE_MSG_CART_LOCALIZED, 0, 0}};
    EXPECT_EQ(m_heard, expected);
    EXPECT_EQ(StoreShopCartGetQuantity(&m_cart, 2), 1u);
    EXPECT_EQ(m_cart.featuredCampaign, 9u);

    // The first row matches the region: nothing happens, even to a later row of another region.
    StoreShopCart matching;
    StoreShopCartAdd(&matching, 2);
    StoreShopCartAdd(&matching, 7);
    m_heard.clear();
    StoreShopCartLocalize(&matching);
    EXPECT_TRUE(m_heard.empty());
    EXPECT_EQ(StoreShopCartGetQuantity(&matching, 7), 1u);
}

TEST_F(StoreShopCartTest, ReLocalisationJoinsTwoCopiesOfOneProductIntoOneRow) {
    StoreShopCartAdd(&m_cart, 0); // region 1
    StoreShopCartAdd(&m_cart, 0);
    StoreShopCartAdd(&m_cart, 2); // region 3
    m_heard.clear();
    m_territory = 2;
    m_language = 2; // region 3
    StoreShopCartLocalize(&m_cart);
    // Entry 0 maps to 2, which already has a row, so its quantity is added there: 2 + 1 = 3. The
    // old row is announced as removed before the update, and the surviving row still reports a
    // replacement, by itself.
    const std::vector<StoreTestHeard> expected = {{STORE_MSG_REMOVE_TO_CART, 0, 0},
                                                  {STORE_MSG_UPDATE_TO_CART, 2, 3},
                                                  {STORE_MSG_CART_ITEM_REPLACED, 2, 2},
                                                  {STORE_MSG_CART_LOCALIZED, 0, 0}};
    EXPECT_EQ(m_heard, expected);
    ASSERT_EQ(m_cart.entries.Count(), 1u);
    EXPECT_EQ(StoreShopCartGetQuantity(&m_cart, 2), 3u);
    // A single removal must empty the cart; a second row left behind for entry 2 would show up
    // here.
    StoreShopCartRemove(&m_cart, 2);
    EXPECT_EQ(m_cart.entries.Count(), 0u);
}

TEST_F(StoreShopCartTest, SaleTargetsByCurrency) {
    struct SaleCase {
        uint32_t currency;
        float price, target;
    };
    // The same price means different things by currency: 4.49 leads to 8.99 in currency 2, to 5.99
    // in currency 3 and to nothing in currency 0. A target of 0 means the price is no known sale
    // price, and an unknown currency such as 4 gives 0 too.
    static const SaleCase cases[] = {
        {2, 4.49f, 8.99f}, {2, 6.74f, 8.99f}, {3, 4.49f, 5.99f}, {3, 2.99f, 5.99f}, {0, 4.95f, 9.95f},
        {1, 4.99f, 9.99f}, {1, 7.49f, 9.99f}, {2, 4.99f, 0.0f},  {0, 4.49f, 0.0f},  {4, 4.49f, 0.0f},
        {3, 4.4900002f, 0.0f}, // the comparison is exact
    };
    for (const SaleCase& c : cases)
        EXPECT_EQ(StorePriceSaleTarget(c.currency, c.price), c.target) << c.currency << " " << c.price;
}

TEST_F(StoreShopCartTest, ProductPagePrices) {
    // Codes 40, 3 and 13 price entries 64, 19 and 14.
    StoreShopCartSetCatalog(&m_cart, StoreTestCatalog(0, {{40, {8, 8, 8, 8}}, {3, {4.99f, 4.99f, 0, 0}},
                                                         {13, {10, 10, 10, 12}}}));
    m_cart.promotionBits = STORE_PROMO_ALL_CAMPAIGNS | STORE_PROMO_BIT_2000;
    const StorePriceRecord bundle = StoreShopCartProductPrice(&m_cart, 64); // half price, struck full price
    EXPECT_EQ(bundle.prices[0], 4.0f);
    EXPECT_EQ(bundle.listPrice, 8.0f);
    // Here the catalog price is already the reduced one, so it is shown unhalved and only the
    // struck price is looked up. The result agrees with the sale target of 4.99 in currency 1,
    // which is 9.99.
    const StorePriceRecord slots = StoreShopCartProductPrice(&m_cart, 19); // a fixed sale price
    EXPECT_EQ(slots.prices[0], 4.99f);
    EXPECT_EQ(slots.listPrice, 9.99f);
    // Clearing the bits takes effect without reloading the catalog. Entry 14 then shows 12 as its
    // list price because slot 3 exceeds the 10 in slot 1, while entry 64 has 8 in each slot and so
    // shows none.
    m_cart.promotionBits = 0;
    const StorePriceRecord plain = StoreShopCartProductPrice(&m_cart, 14); // slot 3 above slot 1, currency 0
    EXPECT_EQ(plain.listPrice, 12.0f);
    EXPECT_EQ(StoreShopCartProductPrice(&m_cart, 64).listPrice, 0.0f);
}

TEST(StoreShopItemCode, EveryEntryMapsToItsShopItem) {
    // Indexed by entry. Runs of six equal codes are regional copies of one product: entries 0 to
    // 5, 7 to 12, 31 to 36, 37 to 42 and 43 to 48. Codes do not follow entry order, so they cannot
    // be computed from the entry number.
    static const uint32_t codes[STORE_ENTRIES] = {
        1,  1,  1,  1,  1,  1,  15, 2,  2,  2,  2,  2,  2,  16, 13, 17, 23, 21, 32, 3,  4,  5,  6,  7,  8,  9,
        10, 11, 12, 14, 22, 18, 18, 18, 18, 18, 18, 19, 19, 19, 19, 19, 19, 20, 20, 20, 20, 20, 20, 24, 25, 26,
        27, 28, 29, 30, 33, 35, 38, 39, 36, 37, 78, 41, 40, 42, 43, 44, 45, 46, 47, 48, 50, 49, 51, 52, 53, 54,
        55, 56, 57, 59, 61, 62, 64, 58, 60, 63, 65, 66, 67, 68, 69, 70, 71, 72, 73, 75, 74, 76, 77};
    for (uint32_t entry = 0; entry < STORE_ENTRIES; ++entry) EXPECT_EQ(StoreShopItemCode(entry), codes[entry]) << entry;
    // An entry past the end gives 31, a code that appears nowhere in the table, so it cannot be
    // mistaken for a real entry's item.
    EXPECT_EQ(StoreShopItemCode(STORE_ENTRIES), 31u);
}

} // namespace
