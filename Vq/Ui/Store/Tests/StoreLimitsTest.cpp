// StoreLimitsTest.cpp: how many of a product the account may buy and the add-button states, as tables of
// accounts and carts.
#include "Vq/Ui/Store/Tests/StoreTestWorld.h"

#include <utility>

namespace {

// Checks the cart's limit queries by table: how many of an entry may be bought, which state the
// add button gets, and which campaign bits a cart entry answers. For a table row, the tests write
// the account's state into the fixture where it matters, fill a new cart, ask one query and
// compare the answer with the row. Rows must not depend on their neighbours, so the account fields
// a table varies are set again on each pass. The full-cart test changes one cart in place instead,
// to step across the boundary.
struct LimitsCase {
    const char* what;
    uint64_t rights;
    // A type listed twice would keep only its last count, as the counts are assigned, not summed.
    std::vector<std::pair<uint32_t, uint32_t>> unlocks; // {type, count}
    std::vector<std::pair<uint32_t, uint32_t>> cart;    // {entry, quantity}
    uint32_t entry;
    // With 1 the quantity already in the cart can use up the limit; with 0 it is ignored. For 22
    // of entry 19 in the cart, that is 0 against 22.
    uint32_t countCart;
    // The most the cart may hold in total, not how many more fit: with 21 of entry 19 already
    // carted the answer is still 26 - 4 = 22.
    int32_t most;
};

// m (most per purchase) of the fixture rows: 19 → 26, 88 → 9, the others used here → 1.
const LimitsCase s_limitsCases[] = {
    {"two owned core campaigns forbid 64", 0x3, {}, {}, 64, 1, 0},
    {"two owned core campaigns forbid 68", 0x5, {}, {}, 68, 1, 0},
    {"one owned core campaign allows 64", 0x1, {}, {}, 64, 1, 1},
    {"a core campaign in the cart forbids 64", 0, {}, {{7, 1}}, 64, 1, 0},
    {"19: six slots, two owned campaigns: m - 4", 0x3, {{1, 6}}, {}, 19, 1, 22},
    {"19: 4 + q below m", 0x3, {{1, 6}}, {{19, 21}}, 19, 1, 22},
    {"19: 4 + q reaches m", 0x3, {{1, 6}}, {{19, 22}}, 19, 1, 0},
    {"19: q not counted", 0x3, {{1, 6}}, {{19, 22}}, 19, 0, 22},
    {"19: nothing owned or carted", 0, {}, {}, 19, 1, 0},
    {"19: a carted campaign will do", 0, {}, {{7, 1}}, 19, 1, 26},
    {"17 in the cart blocks 65", 0, {}, {{17, 1}}, 65, 1, 0},
    {"17 in the cart blocks 66", 0, {}, {{17, 1}}, 66, 1, 0},
    {"17 in the cart blocks 67", 0, {}, {{17, 1}}, 67, 1, 0},
    {"65 alone", 0, {}, {}, 65, 1, 1},
    {"18 in the cart blocks 17", 0x1, {}, {{18, 1}}, 17, 1, 0},
    {"65 in the cart blocks 17", 0x1, {}, {{65, 1}}, 17, 1, 0},
    {"68 in the cart blocks 17", 0x1, {}, {{68, 1}}, 17, 1, 0},
    {"17 with a core campaign", 0x1, {}, {}, 17, 1, 1},
    {"17 without a core campaign", 0x8, {}, {}, 17, 1, 0},
    {"an owned campaign is not sold again", 0x2, {}, {}, 7, 1, 0},
    {"a quantity past the most reads as none left", 0, {}, {{0, 3}}, 0, 1, 0},
    {"no eligibility row", 0x3F, {}, {}, 20, 1, 0},
    // The unlock triples 102, 103 | 104 (entries 72, 73 | 74): the third excludes the first two and each
    // of them the third, owned or in the cart; the first two go together.
    {"102 owned excludes 104", 0x1, {{102, 1}}, {}, 74, 1, 0},
    {"103 in the cart excludes 104", 0x1, {}, {{73, 1}}, 74, 1, 0},
    {"104 alone", 0x1, {}, {}, 74, 1, 1},
    {"104 owned excludes 102", 0x1, {{104, 1}}, {}, 72, 1, 0},
    {"104 in the cart excludes 103", 0x1, {}, {{74, 1}}, 73, 1, 0},
    {"102 owned allows 103", 0x1, {{102, 1}}, {}, 73, 1, 1},
    {"103 in the cart allows 102", 0x1, {}, {{73, 1}}, 72, 1, 1},
    {"102 already owned", 0x1, {{102, 1}}, {}, 72, 1, 0},
    {"102 needs a campaign", 0, {}, {}, 72, 1, 0},
    // 118 counts 119 three times: n = U(118) + Q(88) + 3 (U(119) + Q(89)).
    {"118: n = 4", 0x1, {{118, 1}, {119, 1}}, {}, 88, 1, 5},
    {"118: n = 9", 0x1, {{118, 3}, {119, 2}}, {}, 88, 1, 0},
    {"118: 120 excludes it", 0x1, {{120, 1}}, {}, 88, 1, 0},
};

class StoreLimitsTest : public StoreTestWorld {};

TEST_F(StoreLimitsTest, MostQuantityCases) {
    for (const LimitsCase& c : s_limitsCases) {
        // The rows share one EXPECT line, so this text is what tells which row failed.
        SCOPED_TRACE(c.what);
        m_rights = c.rights;
        // Without this, 104 owned in one row would still exclude 103 in the later row that expects
        // 1.
        m_unlocks.clear();
        for (auto [type, count] : c.unlocks) m_unlocks[type] = count;
        StoreShopCart cart;
        for (auto [entry, quantity] : c.cart) {
            StoreShopCartAdd(&cart, entry);
            // Written directly, so a row can hold more than the limit, such as 3 of entry 0. The
            // add must come first: the find gives -1 for an absent entry, which the cast would
            // turn into a huge index.
            cart.entries[(unsigned)StoreShopCartFind(&cart, entry)].quantity = quantity;
        }
        EXPECT_EQ(StoreShopCartMaxQuantity(&cart, c.entry, c.countCart), c.most);
    }
}

struct CanAddCase {
    const char* what;
    uint64_t rights;
    uint64_t rightsEx;
    std::vector<uint32_t> cart;
    uint32_t entry;
    uint32_t state;
};
// The two rows for 50 differ in the cart: 31 meets the campaign need, so the 50 already there
// becomes the reason for the refusal.
const CanAddCase s_canAddCases[] = {
    {"may add", 0, 0, {}, 0, STORE_CAN_ADD},
    {"owned", 0x1, 0, {}, 0, STORE_CAN_ADD_NOT_OFFERED},
    {"17 needs a core campaign", 0, 0, {}, 17, STORE_CAN_ADD_NEEDS_CORE},
    {"19 needs any campaign", 0, 0, {}, 19, STORE_CAN_ADD_NEEDS_CORE},
    {"37 needs campaign bit 0 owned", 0x2, 0, {}, 37, STORE_CAN_ADD_NEEDS_FIRST},
    {"50 needs a campaign of bit 2", 0, 0, {}, 50, STORE_CAN_ADD_NEEDS_CAMPAIGN},
    {"50 with its campaign in the cart, already bought", 0, 0, {31, 50}, 50, STORE_CAN_ADD_NOT_OFFERED},
    {"51 with 54 in the cart", 0, 0, {54}, 51, STORE_CAN_ADD},
    {"53 needs a campaign of bit 16", 0, 0, {}, 53, STORE_CAN_ADD_NEEDS_CAMPAIGN},
    {"53 with its right in rightsEx", 0, 1ull << 32, {}, 53, STORE_CAN_ADD},
    {"no eligibility row", 0, 0, {}, 25, STORE_CAN_ADD_NOT_OFFERED},
};

TEST_F(StoreLimitsTest, AddButtonStates) {
    for (const CanAddCase& c : s_canAddCases) {
        SCOPED_TRACE(c.what);
        m_rights = c.rights;
        // Set for every row, or the bit 32 given to entry 53 would carry over into the next one.
        m_rightsEx = c.rightsEx;
        StoreShopCart cart;
        for (uint32_t entry : c.cart) StoreShopCartAdd(&cart, entry);
        EXPECT_EQ(StoreShopCartCanAdd(&cart, c.entry), c.state);
    }
}

TEST_F(StoreLimitsTest, ACartOf127ItemsStillTakesMoreAnd128IsFull) {
    StoreShopCart cart;
    StoreShopCartAdd(&cart, 6);
    StoreShopCartAdd(&cart, 19);
    // Index 0 is entry 6, added first. The limit counts quantities over all entries: 126 + 1 = 127
    // here, then 127 + 1 = 128 below.
    cart.entries[0].quantity = 126;
    EXPECT_EQ(StoreShopCartCanAdd(&cart, 0), STORE_CAN_ADD);
    EXPECT_EQ(StoreShopCartCanAdd(&cart, 17), STORE_CAN_ADD_NEEDS_CORE);
    cart.entries[0].quantity = 127;
    EXPECT_EQ(StoreShopCartCanAdd(&cart, 0), STORE_CAN_ADD_CART_FULL);
    // Entry 25 has no eligibility row and otherwise reads as not offered, so a full cart is
    // reported ahead of the product's own reason.
    EXPECT_EQ(StoreShopCartCanAdd(&cart, 25), STORE_CAN_ADD_CART_FULL);
}

TEST_F(StoreLimitsTest, CampaignsInTheCartByBit) {
    struct HasCase {
        uint32_t entry;
        // A sum of the bits: 18 answers 2 and 16, while 30 for entry 68 means all four.
        uint32_t bits; // of 2, 4, 8, 16 that it answers
    };
    static const HasCase cases[] = {{31, 2}, {36, 2}, {18, 2 | 16}, {65, 2 | 16}, {7, 4},      {12, 4},
                                    {66, 4 | 16}, {14, 8}, {67, 8 | 16}, {17, 16}, {64, 2 | 4 | 8}, {68, 30},
                                    {0, 0},  {13, 0}, {15, 0}};
    for (const HasCase& c : cases) {
        StoreShopCart cart;
        StoreShopCartAdd(&cart, c.entry);
        for (uint32_t bit : {2u, 4u, 8u, 16u})
            EXPECT_EQ(StoreShopCartHasCampaign(&cart, bit), (c.bits & bit) != 0) << c.entry << " bit " << bit;
        // A mask of all ones asks for any campaign: yes for entry 18, no for entry 13, whose bits
        // are 0.
        EXPECT_EQ(StoreShopCartHasCampaign(&cart, 0xFFFFFFFFu), c.bits != 0) << c.entry;
    }
}

} // namespace
