// StoreShopCartLimits.cpp: how many of a product the account may still buy, from its rights masks, its
// unlock counts and what the cart already holds; the add-button states built on it.
#include "Vq/Ui/Store/StoreShopCart.h"

#include "Base/Rtl/Assert.h"
#include "Vq/Ui/Store/StoreLocal.h"

#include <bit>
#include <cstring>

namespace {

// Who may buy an entry: the campaign bits it grants, the rights bits that mean it is owned or needed, and
// the unlock type that counts it on the account.
struct LimitRow {
    // False for an entry that no span covers (20 to 26, 30 and 85 to 87); LimitMax answers 0 for
    // it before it reads another field.
    bool present;
    // Bits 1, 2 and 4 line up with bits 0 to 2 of LimitInput::owned. The masks of Has are one
    // place higher, so grants 1 pairs with Has(2), 2 with Has(4) and 4 with Has(8).
    uint8_t grants;
    // Both rights words are tested against rightsEx (exLow and exHigh), not against the plain
    // rights mask.
    uint32_t rightsLow;
    uint32_t rightsHigh;
    uint32_t unlock;
};
struct LimitSpan {
    uint32_t first, last;
    uint8_t grants;
    uint32_t rightsLow, rightsHigh;
    // Indexed by entry minus first, so the array must be as long as the span: entry 74 in the span
    // from 69 reads index 5, type 104.
    const uint32_t* unlocks; // one per entry of the span, or null for none
};
constexpr uint32_t s_unlocks27[] = {15, 17, 18};
constexpr uint32_t s_unlocks49[] = {28, 29, 30, 31, 32, 88, 33};
constexpr uint32_t s_unlocks57[] = {87, 91, 92, 89, 90, 134, 93};
constexpr uint32_t s_unlocks69[] = {98, 99, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 112, 114, 115, 117};
constexpr uint32_t s_unlocks88[] = {118, 119, 120, 121, 122, 123, 124, 125, 126, 129, 130, 131, 132};
constexpr LimitSpan s_limitSpans[] = {
    {0, 6, 1, 0, 0, nullptr},          {7, 13, 2, 0, 0, nullptr},         {14, 15, 4, 0, 0, nullptr},
    {16, 16, 0, 0x10000, 0, nullptr},  {17, 17, 0, 0x20000, 0, nullptr},  {18, 18, 1, 0x20000, 0, nullptr},
    {19, 19, 0, 0, 0, nullptr},        {27, 29, 0, 0, 0, s_unlocks27},    {31, 36, 1, 0x3F80, 0, nullptr},
    {43, 48, 1, 0x3F80, 0, nullptr},   {37, 42, 0, 0x3F80, 0, nullptr},   {49, 55, 0, 0, 0, s_unlocks49},
    {56, 56, 0, 0, 2, nullptr},        {57, 63, 0, 0, 0, s_unlocks57},    {64, 64, 7, 0, 0, nullptr},
    {65, 65, 1, 0x20000, 0, nullptr},  {66, 66, 2, 0x20000, 0, nullptr},  {67, 67, 4, 0x20000, 0, nullptr},
    {68, 68, 7, 0x20000, 0, nullptr},  {69, 84, 0, 0, 0, s_unlocks69},    {88, 100, 0, 0, 0, s_unlocks88},
};
struct LimitTable {
    LimitRow row[STORE_ENTRIES];
};
// Spreads the spans into one row per entry at compile time, so a lookup is a plain index. Entries
// outside the spans keep the zeroed row. A null unlocks pointer leaves type 0, for which
// LimitByUnlock applies only the plain maximum.
constexpr LimitTable LimitBuild() {
    LimitTable table{};
    for (const LimitSpan& span : s_limitSpans)
        for (uint32_t e = span.first; e <= span.last; ++e)
            table.row[e] = {true, span.grants, span.rightsLow, span.rightsHigh,
                            span.unlocks ? span.unlocks[e - span.first] : 0};
    // Has to follow the loop, which writes whole rows and would put the type back to 0.
    table.row[19].unlock = 1;
    return table;
}
constexpr LimitTable s_limits = LimitBuild();
// Stops the build when a span edit drops entries or makes two spans overlap, as either lowers the
// number of present rows; adding a product means raising the 90 as well.
static_assert([] {
    unsigned rows = 0;
    for (const LimitRow& row : s_limits.row) rows += row.present;
    return rows;
}() == 90, "the eligibility table has 90 rows");

constexpr uint32_t CAMPAIGNS_ALL = 0xFFFFFFFFu;

// The cart entries that grant each campaign bit of StoreShopCartHasCampaign, as a bit per store entry.
struct CampaignBits {
    uint64_t bits[4][2]; // masks 2, 4, 8, 16
};
// Two 64-bit words hold the entries: 68 lands in word 1, bit 4. A bundle stands in several lists,
// so 68 alone in the cart satisfies each of the four masks.
constexpr CampaignBits CampaignBuild() {
    constexpr uint32_t grant2[] = {31, 32, 33, 34, 35, 36, 64, 18, 65, 68};
    constexpr uint32_t grant4[] = {7, 8, 9, 10, 11, 12, 64, 66, 68};
    constexpr uint32_t grant8[] = {14, 64, 67, 68};
    constexpr uint32_t grant16[] = {17, 18, 65, 66, 67, 68};
    CampaignBits table{};
    for (uint32_t e : grant2) table.bits[0][e / 64] |= 1ull << (e % 64);
    for (uint32_t e : grant4) table.bits[1][e / 64] |= 1ull << (e % 64);
    for (uint32_t e : grant8) table.bits[2][e / 64] |= 1ull << (e % 64);
    for (uint32_t e : grant16) table.bits[3][e / 64] |= 1ull << (e % 64);
    return table;
}
constexpr CampaignBits s_campaignBits = CampaignBuild();

// True when one campaign bit of mask is granted by the cart; several bits in mask mean "or". Only
// 2, 4, 8 and 16 are looked at, so CAMPAIGNS_ALL asks for these four and 14 for the first three.
bool CampaignInCart(const uint64_t present[2], uint32_t mask) {
    for (unsigned i = 0; i < 4; ++i)
        if ((mask & (2u << i)) &&
            ((present[0] & s_campaignBits.bits[i][0]) || (present[1] & s_campaignBits.bits[i][1])))
            return true;
    return false;
}

// Everything one limit decision reads, gathered once per call: the cart by entry and the account's masks.
struct LimitInput {
    uint32_t qty[STORE_ENTRIES];
    uint64_t present[2]; // a bit per entry in the cart
    uint64_t items;      // the quantities added up
    uint32_t owned;      // campaign rights, bits 0-5
    uint32_t rights;     // the low word of the rights mask
    uint32_t exLow;      // rightsEx, low word
    uint32_t exHigh;     // rightsEx, high word
    uint32_t Q(uint32_t entry) const { return qty[entry]; }
    // Unlock counts are not gathered by LimitRead: each call asks the store again, unlike the cart
    // and rights values copied above.
    uint32_t U(uint32_t type) const { return StoreCall().unlockCount(type); }
    bool Has(uint32_t mask) const { return CampaignInCart(present, mask); }
};

void LimitRead(const StoreShopCart* cart, LimitInput* in) {
    memset(in->qty, 0, sizeof(in->qty));
    in->present[0] = in->present[1] = 0;
    in->items = 0;
    for (unsigned i = 0; i < cart->entries.Count(); ++i) {
        const uint32_t e = StoreEntryOf(cart->entries[i].record);
        // Why: after a re-localisation two rows may hold one product; both count.
        in->qty[e] += cart->entries[i].quantity;
        // Set for the row, whatever its quantity. A row that StoreShopCartSetQuantity brought down
        // to 0 still counts for Has, while Q reads 0 for it.
        in->present[e / 64] |= 1ull << (e % 64);
        in->items += cart->entries[i].quantity;
    }
    const uint64_t rights = StoreCall().rights();
    const uint64_t ex = StoreCall().rightsEx();
    in->owned = (uint32_t)rights & 0x3F;
    in->rights = (uint32_t)rights;
    in->exLow = (uint32_t)ex;
    in->exHigh = (uint32_t)(ex >> 32);
}

// The "exclusive pair" rules of the unlock types: each held or carted member of the other side answers 0.
// pre: the type is not held or carted yet, and the account has or is buying a campaign.
bool LimitPre(const LimitInput& in, uint32_t type, int64_t q) {
    return !(in.U(type) || q || (!in.owned && !in.Has(CAMPAIGNS_ALL)));
}
// For products bought once per account: 1 while neither unlocked nor counted in q, else 0. With
// countCart 0 the caller passes q as 0, so only the unlock decides.
int64_t LimitOnce(const LimitInput& in, uint32_t type, int64_t q) {
    return !in.U(type) && !q ? 1 : 0;
}
// Mostly asked about the other side of a pair. The type and the entry must be the two names of one
// product in the span table, such as 104 and 74, or the account and the cart would be checked for
// different things.
bool LimitFree(const LimitInput& in, uint32_t type, uint32_t entry) {
    return !in.U(type) && !in.Q(entry);
}
// The rule of the needed-campaign types: without the right, a campaign of mask in the cart or entry 54.
int64_t LimitNeedsCampaign(const LimitInput& in, uint32_t type, int64_t q, bool hasRight, uint32_t mask) {
    if (!hasRight && !in.Has(mask) && !in.Q(54)) return 0;
    return LimitOnce(in, type, q);
}

// Picks the rule by unlock type and returns how many may be bought. m is the product's maximum and
// q its quantity in the cart, or 0 when the caller leaves the cart out. Rules that end in a bool
// give 1 or 0.
int64_t LimitByUnlock(const LimitInput& in, uint32_t type, int64_t m, int64_t q) {
    const bool bought = in.owned || in.Has(CAMPAIGNS_ALL);
    // Type 132 (entry 100) stands for the whole group 98, 99, 101, 108 to 110 and 129 to 131, so
    // having it closes each of those. Case 132 holds the opposite direction.
    const bool superseded = in.U(132) || in.Q(100);
    switch (type) {
    case 0:
        return m - q;
    case 1: {
        if (!bought) return 0;
        // The first campaign earns no allowance; each further one takes two unlocks off the count.
        // With owned bits 0 and 1 set and the 0x20000 right absent, n is 1, so an unlock count of
        // 5 leaves h = 3, and a maximum of 8 leaves 5.
        int64_t n = std::popcount(in.owned & 7) + ((in.exLow & 0x20000) ? 1 : 0) - 1;
        if (n < 0) n = 0;
        int64_t h = (int64_t)in.U(1) - 2 * n;
        if (h < 0) h = 0;
        return h + q < m ? m - h : 0;
    }
    case 15:
    case 17:
    case 18:
        return LimitOnce(in, type, q);
    case 27:
    case 88:
        // Nothing is left to gain once every part is unlocked: 15 or 29, 17 or 30, 18 or 31, and
        // 32 in each case.
        if ((in.U(15) || in.U(29)) && (in.U(17) || in.U(30)) && (in.U(18) ? in.U(32) : in.U(31) && in.U(32)))
            return 0;
        return LimitOnce(in, type, q);
    case 28:
        if (in.U(15) || in.U(17) || in.U(18)) return 0;
        return LimitNeedsCampaign(in, type, q, in.owned != 0, CAMPAIGNS_ALL);
    case 33:
        return LimitNeedsCampaign(in, type, q, in.owned != 0, CAMPAIGNS_ALL);
    case 29:
        return in.U(15) ? 0 : LimitNeedsCampaign(in, type, q, in.rights & 0x8, 2);
    case 30:
        return in.U(17) ? 0 : LimitNeedsCampaign(in, type, q, in.rights & 0x10, 4);
    case 31:
        return in.U(18) ? 0 : LimitNeedsCampaign(in, type, q, in.rights & 0x20, 8);
    case 32:
        return LimitNeedsCampaign(in, type, q, in.exHigh & 1, 16);
    case 89:
    case 90:
    case 91:
    case 92:
    case 93:
        if (!bought) return 0;
        return (int64_t)in.U(type) + q < m ? m - in.U(type) : 0;
    case 98:
    case 99:
        if (!LimitPre(in, type, q) || superseded) return 0;
        return LimitFree(in, 101, 71);
    case 101:
        if (!LimitPre(in, type, q) || superseded) return 0;
        // The pair stays on offer while at least one of its halves is missing; only having both
        // closes it. Types 110 and 131 work alike, whereas 104, 107, 123 and 126 are closed by a
        // single half.
        return LimitFree(in, 99, 70) || LimitFree(in, 98, 69);
    case 102:
    case 103:
        return LimitPre(in, type, q) && LimitFree(in, 104, 74);
    case 104:
        if (!LimitPre(in, type, q) || in.U(102) || in.Q(72)) return 0;
        return LimitFree(in, 103, 73);
    case 105:
    case 106:
        return LimitPre(in, type, q) && LimitFree(in, 107, 77);
    case 107:
        if (!LimitPre(in, type, q) || in.U(105) || in.Q(75)) return 0;
        return LimitFree(in, 106, 76);
    case 108:
    case 109:
        if (!LimitPre(in, type, q) || superseded) return 0;
        return LimitFree(in, 110, 80);
    case 110:
        if (!LimitPre(in, type, q) || superseded) return 0;
        return LimitFree(in, 108, 78) || LimitFree(in, 109, 79);
    case 112:
    case 114:
    case 115:
        return LimitPre(in, type, q) && LimitFree(in, 117, 84);
    case 117: {
        if (!LimitPre(in, type, q)) return 0;
        const int held = !LimitFree(in, 112, 81) + !LimitFree(in, 114, 82) + !LimitFree(in, 115, 83);
        // The set of three is still sold to someone who has one of its parts, but not to someone
        // who has two.
        return held <= 1;
    }
    case 118:
    case 119: {
        if (!bought || in.U(120) || in.Q(90)) return 0;
        // Both types draw on one shared count in which a 119 weighs three 118s. Two of 118 and one
        // of 119 give n = 5: one more 119 is allowed, and m - 5 of 118. From n = 6 on no 119 is
        // allowed, from 9 on no 118.
        const int64_t n = (int64_t)in.U(118) + in.Q(88) + 3 * (int64_t)in.U(119) + 3 * (int64_t)in.Q(89);
        if (type == 118) return n <= 8 ? m - n : 0;
        return n < 6 ? (n > 2 ? 1 : 2) : 0;
    }
    case 120:
        if (!bought || in.U(118) || in.Q(88) || in.U(119) || in.Q(89)) return 0;
        return LimitFree(in, 120, 90);
    case 121:
    case 122:
        return LimitPre(in, type, q) && LimitFree(in, 123, 93);
    case 123:
        if (!LimitPre(in, type, q) || in.U(122) || in.Q(92)) return 0;
        return LimitFree(in, 121, 91);
    case 124:
    case 125:
        return LimitPre(in, type, q) && LimitFree(in, 126, 96);
    case 126:
        if (!LimitPre(in, type, q) || in.U(124) || in.Q(94)) return 0;
        return LimitFree(in, 125, 95);
    case 129:
    case 130:
        if (!LimitPre(in, type, q) || superseded) return 0;
        return LimitFree(in, 131, 99);
    case 131:
        if (!LimitPre(in, type, q) || superseded) return 0;
        return LimitFree(in, 129, 97) || LimitFree(in, 130, 98);
    case 132: {
        if (!LimitPre(in, type, q)) return 0;
        for (uint32_t entry : {69u, 70u, 78u, 79u, 97u, 98u, 99u, 80u, 71u})
            if (in.Q(entry)) return 0;
        // Singles weigh 1 and pairs 2, so three complete groups make 6. Having 131, 110 and 98
        // gives 5 and the product is still offered; adding 99 gives 6 and it is not.
        int p = 0;
        for (uint32_t held : {98u, 99u, 108u, 109u, 130u, 129u}) p += in.U(held) != 0;
        for (uint32_t held : {131u, 110u, 101u}) p += in.U(held) ? 2 : 0;
        return p <= 5;
    }
    default:
        return m - q;
    }
}

// The rules of the 0x20000 rows (the bundles of 17, 18 and 65-68) and of the rights-high row 56.
bool LimitBundleBlocked(const LimitInput& in, const LimitRow& row, uint32_t entry) {
    // Mask 14 is 2, 4 and 8 together: no core campaign owned and none in the cart.
    const bool noCore = !(in.owned & 7) && !in.Has(14);
    if (!(row.rightsLow & 0x20000)) return (row.rightsHigh & 2) && noCore;
    struct Bundle {
        uint8_t grant;
        uint32_t entry, mask;
    };
    // Entry 18 grants bit 1 and so matches the first line: it is blocked by 17 or by a campaign of
    // mask 2 in the cart. Entry 17 grants nothing, passes the loop, and is blocked by another
    // bundle in the cart or by the lack of a core campaign.
    static constexpr Bundle bundles[] = {{1, 65, 2}, {2, 66, 4}, {4, 67, 8}};
    for (const Bundle& b : bundles)
        if (row.grants & b.grant)
            return entry != b.entry && (in.Q(17) || in.Has(b.mask));
    for (uint32_t other : {18u, 65u, 66u, 67u, 68u})
        if (in.Q(other)) return true;
    return noCore;
}

// The order of the tests matters, as the first match decides. The result may be negative, because
// cart quantities are not clamped on add; callers pass it through LimitClamp.
int64_t LimitMax(const LimitInput& in, uint32_t entry, uint32_t countCart) {
    const LimitRow& row = s_limits.row[entry];
    if (!row.present) return 0;
    const int64_t m = ConstStoreGetEntry(entry)->subKind;
    const int64_t q = countCart ? in.Q(entry) : 0;
    if (entry == 64 || entry == 68) {
        // Comes before the general owned test below, which would refuse these three-campaign
        // products to an account with just one of them. Here owned bits of 1 pass and 3 do not,
        // and a core campaign in the cart refuses.
        if (std::popcount(in.owned & 7) > 1 || in.Has(2) || in.Has(4) || in.Has(8)) return 0;
        return m - q;
    }
    if (((row.grants & 1) && in.Has(2)) || ((row.grants & 2) && in.Has(4)) || ((row.grants & 4) && in.Has(8)))
        return 0;
    if (in.owned & row.grants) return 0;
    if (entry >= 31 && entry <= 36) return m - q;
    if (entry == 57) {
        if (!in.owned || in.Has(30)) return 0;
        return in.U(87) ? 0 : m - q;
    }
    if (entry >= 65 && entry <= 67) {
        if (in.Q(17) || in.Has(2u << (entry - 65))) return 0;
        return in.U(row.unlock) ? 0 : m - q;
    }
    if ((in.exLow & row.rightsLow & 0x33F80) || (in.exHigh & 3 & row.rightsHigh)) return 0;
    if (LimitBundleBlocked(in, row, entry)) return 0;
    if (row.rightsLow & 0x3F80) {
        if (row.grants) return in.Q(18) ? 0 : m - q;
        // Entries 37 to 42 need campaign bit 0 on the account itself; having it in the cart is not
        // enough, which LimitCanAdd reports as STORE_CAN_ADD_NEEDS_FIRST.
        return (in.owned & 1) ? m - q : 0;
    }
    return LimitByUnlock(in, row.unlock, m, q);
}

} // namespace

bool StoreShopCartHasCampaign(const StoreShopCart* cart, uint32_t mask) {
    uint64_t present[2] = {0, 0};
    for (unsigned i = 0; i < cart->entries.Count(); ++i) {
        const uint32_t e = StoreEntryOf(cart->entries[i].record);
        present[e / 64] |= 1ull << (e % 64);
    }
    return CampaignInCart(present, mask);
}

namespace {
int32_t LimitClamp(int64_t most) {
    // Why: callers take any result but 0 as permission, so a limit already passed (a negative count) must
    // read as none left rather than as one more.
    return most <= 0 ? 0 : most > INT32_MAX ? INT32_MAX : (int32_t)most;
}
} // namespace

int32_t StoreShopCartMaxQuantity(const StoreShopCart* cart, uint32_t entry, uint32_t countCart) {
    ASSERT(entry < STORE_ENTRIES);
    LimitInput in;
    LimitRead(cart, &in);
    return LimitClamp(LimitMax(in, entry, countCart));
}

namespace {
// Asks the limit first, with the cart counted, and looks for a reason only when nothing is left.
// The switch repeats the prerequisites of LimitMax and LimitByUnlock, so a rule changed there must
// be changed here too.
uint32_t LimitCanAdd(const LimitInput& in, uint32_t entry) {
    if (LimitClamp(LimitMax(in, entry, 1))) return STORE_CAN_ADD;
    // When the prerequisite is met, the refusal must have another cause, such as the product being
    // owned or carted already, and the answer is STORE_CAN_ADD_NOT_OFFERED.
    const auto needs = [&](bool met, uint32_t missing) { return met ? STORE_CAN_ADD_NOT_OFFERED : missing; };
    uint32_t mask;
    switch (entry) {
    case 17:
    case 56:
        return needs((in.owned & 7) || in.Has(14), STORE_CAN_ADD_NEEDS_CORE);
    case 19:
    case 58: case 59: case 60: case 61: case 62: case 63:
    case 69: case 70: case 71: case 72: case 73: case 74: case 75: case 76:
    case 77: case 78: case 79: case 80: case 81: case 82: case 83: case 84:
    case 88:
    case 91: case 92: case 93: case 94: case 95: case 96: case 97: case 98: case 99: case 100:
        return needs(in.owned || in.Has(CAMPAIGNS_ALL), STORE_CAN_ADD_NEEDS_CORE);
    case 37: case 38: case 39: case 40: case 41: case 42:
        return needs(in.owned & 1, STORE_CAN_ADD_NEEDS_FIRST);
    case 57:
        return needs((in.owned & 7) || in.Has(30), STORE_CAN_ADD_NEEDS_CORE);
    case 49:
    case 55:
        if (in.owned) return STORE_CAN_ADD_NOT_OFFERED;
        mask = CAMPAIGNS_ALL;
        break;
    case 50:
        if (in.owned & 0x8) return STORE_CAN_ADD_NOT_OFFERED;
        mask = 2;
        break;
    case 51:
        if (in.owned & 0x10) return STORE_CAN_ADD_NOT_OFFERED;
        mask = 4;
        break;
    case 52:
        if (in.owned & 0x20) return STORE_CAN_ADD_NOT_OFFERED;
        mask = 8;
        break;
    case 53:
        if (in.exHigh & 1) return STORE_CAN_ADD_NOT_OFFERED;
        mask = 16;
        break;
    default:
        return STORE_CAN_ADD_NOT_OFFERED;
    }
    // Entry 54 in the cart replaces the campaign for entries 49 to 53 and 55, as in
    // LimitNeedsCampaign.
    return needs(in.Has(mask) || in.Q(54), STORE_CAN_ADD_NEEDS_CAMPAIGN);
}
} // namespace

uint32_t StoreShopCartCanAdd(const StoreShopCart* cart, uint32_t entry) {
    ASSERT(entry < STORE_ENTRIES);
    LimitInput in;
    LimitRead(cart, &in);
    // Tested first, so a full cart hides any other reason. It compares the summed quantities, not
    // the number of rows.
    if (in.items >= STORE_CART_ITEMS_MAX) return STORE_CAN_ADD_CART_FULL;
    return LimitCanAdd(in, entry);
}

// Leaves out the full-cart test, so that the removal cascade sees only what the entry itself
// lacks. A carted 71 answers STORE_CAN_ADD_NOT_OFFERED while a campaign is owned or carted, and
// STORE_CAN_ADD_NEEDS_CORE once the last one is gone.
uint32_t StoreShopCartNeeds(const StoreShopCart* cart, uint32_t entry) {
    ASSERT(entry < STORE_ENTRIES);
    LimitInput in;
    LimitRead(cart, &in);
    return LimitCanAdd(in, entry);
}
