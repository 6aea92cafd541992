// VnPeerTest.cpp: the game-server peer's vendor: the merchant's visit as the client's descriptions carry it, and
// the answers to the vendor pages' requests as records, word for word: purchases and sales moving gold and
// stacks, the trader's quotes, price checks and lots, the trainer's skills, and the requests it refuses
// without changing anything.
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerVendorScript.h"

#include "Vq/Char/CharMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using VpWords = std::vector<uint32_t>;

// A request record as the peer decodes it: u32 fields, lists as their count and room.
class VpRec {
public:
    explicit VpRec(uint32_t id) { W(id); }
    VpRec& W(uint32_t value) {
        m_bytes.append((const char*)&value, 4);
        return *this;
    }
    VpRec& U32s(const VpWords& values) {
        W((uint32_t)values.size());
        for (unsigned i = 0; i < 16; ++i) W(i < values.size() ? values[i] : 0);
        return *this;
    }
    VpRec& U8s(const VpWords& values) {
        W((uint32_t)values.size());
        for (unsigned i = 0; i < 16; ++i) m_bytes += (char)(i < values.size() ? values[i] : 0);
        return *this;
    }
    operator std::string() const { return m_bytes; }

private:
    std::string m_bytes;
};

// 77 {kind, gold given, items given, their quantities, gold received, items received, their quantities}.
std::string VpDeal(uint32_t kind, uint32_t goldGiven, const VpWords& given, const VpWords& givenQuantities,
                   uint32_t goldReceived, const VpWords& received, const VpWords& receivedQuantities) {
    return VpRec(CHAR_CLI_TRANSACT_QUANTITIES)
        .W(kind)
        .W(goldGiven)
        .U32s(given)
        .U8s(givenQuantities)
        .W(goldReceived)
        .U32s(received)
        .U8s(receivedQuantities);
}

// 74 {kind, gold given, items given, gold received, items received}.
std::string VpTransact(uint32_t kind, uint32_t goldGiven, const VpWords& given, uint32_t goldReceived,
                       const VpWords& received) {
    return VpRec(CHAR_CLI_TRANSACT).W(kind).W(goldGiven).U32s(given).W(goldReceived).U32s(received);
}

// 76 {kind, price check, gold, items given, gold, items received}.
std::string VpQuote(uint32_t kind, uint32_t check, const VpWords& given, const VpWords& received) {
    return VpRec(CHAR_CLI_TRADE_QUOTE_REQUEST).W(kind).W(check).W(0).U32s(given).W(0).U32s(received);
}

// Each step's first keep words.
std::vector<VpWords> VpWordsOf(const std::vector<PeerGameStep>& steps, size_t keep = 12) {
    std::vector<VpWords> all;
    for (const PeerGameStep& step : steps) {
        VpWords words(std::min(step.record.size() / 4, keep));
        if (!words.empty()) memcpy(words.data(), step.record.data(), words.size() * 4);
        all.push_back(words);
    }
    return all;
}

std::vector<VpWords> VpAnswer(const std::string& request, size_t keep = 12) {
    return VpWordsOf(PeerVendorAnswer(request), keep);
}

uint32_t VpFloat(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

const uint32_t GOLD = ITEM_SRV_GOLD, TAKEN = ITEM_SRV_GOLD_TAKEN, PUT = ITEM_SRV_PUT, ITEM = ITEM_SRV_GENERAL_DETAILS,
               QUANTITY = ITEM_SRV_QUANTITY, REMOVE = ITEM_SRV_REMOVE, DONE = CHAR_SRV_DIALOG_CLOSE,
               FAILED = CHAR_SRV_DIALOG_NOTICE;
const uint32_t INV = PEER_ITEM_INVENTORY;

// The player's inventory of the item script's set-up phase and the merchant's visit, learnt afresh.
class VnPeerTest : public testing::Test {
protected:
    void SetUp() override {
        std::vector<PeerGameStep> played = PeerItemScript(PEER_ITEM_PHASE_SETUP);
        const std::vector<PeerGameStep> visit = PeerVendorVisitScript({0x80000000u | 5, 9});
        played.insert(played.end(), visit.begin(), visit.end());
        PeerVendorLearn(played, true);
        // The first empty slots of the basic bag, from the item script's own account of the set-up.
        for (const PeerItemBag& bag : PeerItemScriptModel(PEER_ITEM_PHASE_SETUP).bags)
            if (bag.bagId == PEER_ITEM_BAG_BASIC)
                for (uint32_t slot = 0; slot < bag.items.size(); ++slot)
                    if (!bag.items[slot]) m_empty.push_back(slot);
        ASSERT_GE(m_empty.size(), 3u);
        ASSERT_EQ(PeerVendorGold(), PEER_ITEM_GOLD);
    }
    // A stack of the plain offer the peer made, its first words.
    static VpWords Stack(uint32_t item, uint32_t quantity) {
        return {ITEM, item, 0x1000 + PEER_VENDOR_OFFER_PLAIN, 11, 0, 0, 0, 0, PEER_VENDOR_ITEM_STACKABLE,
                PEER_VENDOR_OFFER_VALUE, PEER_VENDOR_OFFER_PLAIN, quantity};
    }
    std::vector<uint32_t> m_empty;
};

} // namespace

TEST(VnPeerScript, TheVisitNamesTheMerchantAndAnnouncesItsPages) {
    const std::vector<PeerGameStep> visit = PeerVendorVisitScript({0x80000000u | 5, 9}, 250);
    for (const PeerGameStep& step : visit) {
        EXPECT_FALSE(step.record.empty()) << "every step is a record the client's descriptions carry";
        EXPECT_EQ(step.timeMs, 250u);
    }
    const std::vector<VpWords> words = VpWordsOf(visit, 19);
    ASSERT_EQ(words.size(), 8u);
    EXPECT_EQ(VpWords(words[0].begin(), words[0].begin() + 12),
              (VpWords{ITEM, PEER_VENDOR_OFFER_PLAIN, 0x1000 + PEER_VENDOR_OFFER_PLAIN, 11, 0, 0, 0, 0,
                       PEER_VENDOR_ITEM_STACKABLE, PEER_VENDOR_OFFER_VALUE, PEER_VENDOR_OFFER_PLAIN, 1}));
    EXPECT_EQ(VpWords(words[1].begin(), words[1].begin() + 12),
              (VpWords{ITEM, PEER_VENDOR_OFFER_WEAPON, 0x1000 + PEER_VENDOR_OFFER_WEAPON, 2, 0, 0, 0, 0, 0,
                       PEER_VENDOR_WEAPON_VALUE, PEER_VENDOR_OFFER_WEAPON, 1}));
    EXPECT_EQ(words[2], (VpWords{CHAR_SRV_DIALOG_PARTNER, PEER_VENDOR_MERCHANT}));
    EXPECT_EQ(VpWords(words[3].begin(), words[3].begin() + 4),
              (VpWords{CHAR_SRV_LIST0_APPEND, 2, PEER_VENDOR_OFFER_PLAIN, PEER_VENDOR_OFFER_WEAPON}));
    EXPECT_EQ(words[4], (VpWords{CHAR_SRV_DIALOG_FLOAT, 1, VpFloat(1.0f)}));
    EXPECT_EQ(words[5], (VpWords{CHAR_SRV_DIALOG_VALUE, 11, 0}));
    EXPECT_EQ(VpWords(words[6].begin(), words[6].begin() + 4), (VpWords{CHAR_SRV_LIST0_APPEND, 2, 0x80000005, 9}));
    EXPECT_EQ(words[7], (VpWords{CHAR_SRV_DIALOG_CHOICES, 10}));

    // Without skills no trainer; a trader's two pages carry its kind and lot.
    EXPECT_EQ(PeerVendorVisitScript({}).size(), 6u);
    EXPECT_EQ(VpWordsOf(PeerVendorTraderScript(257, 10)),
              (std::vector<VpWords>{{CHAR_SRV_DIALOG_EXTRA, 12, 257, 10, 0}, {CHAR_SRV_DIALOG_EXTRA, 13, 257, 10, 0}}));
}

TEST_F(VnPeerTest, APurchaseMovesGoldAndMakesAStackThatSalesTakeBack) {
    const uint32_t bag = PEER_ITEM_BAG_BASIC, stack = PEER_VENDOR_NEW_FIRST;
    // Three units at twice the value: 60 gold.
    EXPECT_EQ(VpAnswer(VpDeal(1, 60, {}, {}, 0, {PEER_VENDOR_OFFER_PLAIN}, {3})),
              (std::vector<VpWords>{{TAKEN, INV, 60}, Stack(stack, 3), {PUT, INV, stack, bag, m_empty[0]}, {DONE, 1}}));
    EXPECT_EQ(PeerVendorGold(), 440u);
    EXPECT_EQ(PeerVendorQuantity(stack), 3u);
    // Message 74 buys one of each: two stacks in the next empty slots.
    EXPECT_EQ(VpAnswer(VpTransact(1, 70, {}, 0, {PEER_VENDOR_OFFER_PLAIN, PEER_VENDOR_OFFER_WEAPON})).size(), 6u);
    EXPECT_EQ(PeerVendorQuantity(stack + 1), 1u);
    EXPECT_EQ(PeerVendorQuantity(stack + 2), 1u);
    EXPECT_EQ(PeerVendorGold(), 370u);

    // Part of the stack sold at its value, then the rest.
    EXPECT_EQ(VpAnswer(VpDeal(11, 0, {stack}, {2}, 20, {}, {})),
              (std::vector<VpWords>{{QUANTITY, stack, 1}, {GOLD, INV, 20}, {DONE, 11}}));
    EXPECT_EQ(VpAnswer(VpDeal(11, 0, {stack}, {1}, 7, {}, {})),
              (std::vector<VpWords>{{REMOVE, 0, stack}, {GOLD, INV, 7}, {DONE, 11}}));
    EXPECT_EQ(PeerVendorQuantity(stack), 0u);
    EXPECT_EQ(PeerVendorGold(), 397u);
    // Its slot is free again for the next purchase.
    EXPECT_EQ(VpAnswer(VpDeal(1, 20, {}, {}, 0, {PEER_VENDOR_OFFER_PLAIN}, {1}))[2],
              (VpWords{PUT, INV, stack + 3, bag, m_empty[0]}));
}

TEST_F(VnPeerTest, RequestsTheModelDoesNotGrantAreRefusedAndChangeNothing) {
    const uint32_t carried = PEER_ITEM_FIRST;
    struct Case {
        const char* what;
        std::string request;
        uint32_t kind;
    };
    const Case cases[] = {
        {"gold short of the price", VpDeal(1, 59, {}, {}, 0, {PEER_VENDOR_OFFER_PLAIN}, {3}), 1},
        {"gold past the price", VpDeal(1, 61, {}, {}, 0, {PEER_VENDOR_OFFER_PLAIN}, {3}), 1},
        {"no offer of the item", VpDeal(1, 20, {}, {}, 0, {carried}, {1}), 1},
        {"more than the gold carried", VpDeal(1, 550, {}, {}, 0, {PEER_VENDOR_OFFER_WEAPON}, {11}), 1},
        {"a quantity of 0", VpDeal(1, 0, {}, {}, 0, {PEER_VENDOR_OFFER_PLAIN}, {0}), 1},
        {"quantities that do not match the items", VpDeal(1, 20, {}, {}, 0, {PEER_VENDOR_OFFER_PLAIN}, {1, 1}), 1},
        {"more than the stack holds", VpDeal(11, 0, {carried}, {2}, 1, {}, {}), 11},
        {"above the value", VpDeal(11, 0, {carried}, {1}, 2, {}, {}), 11},
        {"an item not carried", VpDeal(11, 0, {PEER_VENDOR_OFFER_PLAIN}, {1}, 1, {}, {}), 11},
        {"one item twice", VpDeal(11, 0, {carried, carried}, {1, 1}, 0, {}, {}), 11},
        {"a list past its room", VpRec(CHAR_CLI_TRANSACT_QUANTITIES).W(11).W(0).W(17), 11},
        {"a trader's lot without a quote", VpTransact(12, 0, {}, 0, {PEER_VENDOR_OFFER_PLAIN}), 12},
        {"a kind without a page here", VpDeal(3, 0, {}, {}, 0, {PEER_VENDOR_OFFER_PLAIN}, {1}), 3},
        {"a skill the trainer does not offer", VpRec(CHAR_CLI_VENDOR_OPEN).W(PEER_VENDOR_LEARN_TAG | 7), 10},
        {"a skill without the learning tag", VpRec(CHAR_CLI_VENDOR_OPEN).W(9), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VpAnswer(c.request), (std::vector<VpWords>{{FAILED, c.kind, PEER_VENDOR_REFUSED}}));
        EXPECT_EQ(PeerVendorGold(), PEER_ITEM_GOLD);
        EXPECT_EQ(PeerVendorQuantity(carried), 1u);
        EXPECT_EQ(PeerVendorQuantity(PEER_VENDOR_NEW_FIRST), 0u);
    }
    // Records too short or of other requests: no answer at all.
    for (const std::string& request : {std::string(), std::string(6, '\0'), (std::string)VpRec(CHAR_CLI_TRANSACT),
                                       (std::string)VpRec(CHAR_CLI_ATTRIB_INCREASE).W(1).W(2).W(3)})
        EXPECT_TRUE(PeerVendorAnswer(request).empty());
}

TEST_F(VnPeerTest, TheTrainerTeachesTheSkillsItOffered) {
    EXPECT_EQ(VpAnswer(VpRec(CHAR_CLI_VENDOR_OPEN).W(PEER_VENDOR_LEARN_TAG | 9)),
              (std::vector<VpWords>{{CHAR_SRV_SKILL_VALUE_J, 9, 1}}));
    // The flag bit of an offer is not part of its id.
    EXPECT_EQ(VpAnswer(VpRec(CHAR_CLI_VENDOR_OPEN).W(PEER_VENDOR_LEARN_TAG | 5)),
              (std::vector<VpWords>{{CHAR_SRV_SKILL_VALUE_J, 5, 1}}));
}

TEST_F(VnPeerTest, ATraderQuotesALotAndTradesItAtTheQuotedPrice) {
    PeerVendorLearn(PeerVendorTraderScript(0, 10), false);
    const uint32_t stack = PEER_VENDOR_NEW_FIRST;
    // Buying: a quote for one lot of ten at twice the value, then the lot.
    EXPECT_EQ(VpAnswer(VpQuote(12, 0, {}, {PEER_VENDOR_OFFER_PLAIN})),
              (std::vector<VpWords>{{CHAR_SRV_NOTICE_PAIR, PEER_VENDOR_OFFER_PLAIN, 200}}));
    EXPECT_EQ(VpAnswer(VpTransact(12, 199, {}, 0, {PEER_VENDOR_OFFER_PLAIN})),
              (std::vector<VpWords>{{FAILED, 12, PEER_VENDOR_REFUSED}}))
        << "not the quoted price";
    EXPECT_EQ(VpAnswer(VpTransact(12, 200, {}, 0, {PEER_VENDOR_OFFER_PLAIN})),
              (std::vector<VpWords>{{TAKEN, INV, 200}, Stack(stack, 10), {PUT, INV, stack, PEER_ITEM_BAG_BASIC, m_empty[0]},
                                    {DONE, 12}}));
    EXPECT_EQ(VpAnswer(VpTransact(12, 200, {}, 0, {PEER_VENDOR_OFFER_PLAIN})),
              (std::vector<VpWords>{{FAILED, 12, PEER_VENDOR_REFUSED}}))
        << "a quote buys one lot";

    // Selling: a price check of the carried stack (an unknown item left out), a quote given up, a lot sold.
    EXPECT_EQ(VpAnswer(VpQuote(13, 1, {stack, 999}, {}), 3),
              (std::vector<VpWords>{{CHAR_SRV_LIST_APPEND, 0, 1}, {CHAR_SRV_LIST_APPEND, 2, 1}, {CHAR_SRV_LISTS_SHOW, 13}}));
    EXPECT_EQ(VpAnswer(VpQuote(13, 1, {stack}, {}), 5)[1], (VpWords{CHAR_SRV_LIST_APPEND, 2, 1, 100, 0}));
    EXPECT_EQ(VpAnswer(VpQuote(13, 0, {stack}, {})), (std::vector<VpWords>{{CHAR_SRV_NOTICE_PAIR, stack, 100}}));
    EXPECT_TRUE(PeerVendorAnswer(VpRec(CHAR_CLI_TRADE_QUOTE_CANCEL).W(13)).empty());
    EXPECT_EQ(VpAnswer(VpTransact(13, 0, {stack}, 100, {})), (std::vector<VpWords>{{FAILED, 13, PEER_VENDOR_REFUSED}}));
    EXPECT_EQ(VpAnswer(VpQuote(13, 0, {stack}, {})), (std::vector<VpWords>{{CHAR_SRV_NOTICE_PAIR, stack, 100}}));
    EXPECT_EQ(VpAnswer(VpTransact(13, 0, {stack}, 100, {})),
              (std::vector<VpWords>{{REMOVE, 0, stack}, {GOLD, INV, 100}, {DONE, 13}}));
    // A carried stack below a lot cannot be quoted.
    EXPECT_EQ(VpAnswer(VpQuote(13, 0, {PEER_ITEM_FIRST}, {})), (std::vector<VpWords>{{FAILED, 13, PEER_VENDOR_REFUSED}}));
}

TEST_F(VnPeerTest, ACollectorTakesTheTrophiesAndACrafterTheFormulasMaterials) {
    const uint32_t bag = PEER_ITEM_BAG_BASIC, five = PEER_VENDOR_NEW_FIRST, three = five + 1, made = five + 2;
    // Two stacks of the plain offer as materials and trophies: 5 and 3 units for 160 gold.
    ASSERT_EQ(VpAnswer(VpDeal(1, 100, {}, {}, 0, {PEER_VENDOR_OFFER_PLAIN}, {5})).size(), 4u);
    ASSERT_EQ(VpAnswer(VpDeal(1, 60, {}, {}, 0, {PEER_VENDOR_OFFER_PLAIN}, {3})).size(), 4u);
    const auto weapon = [](uint32_t item, uint32_t quantity) {
        return VpWords{ITEM, item, 0x1000 + PEER_VENDOR_OFFER_WEAPON, 2, 0, 0, 0, 0, 0, PEER_VENDOR_WEAPON_VALUE,
                       PEER_VENDOR_OFFER_WEAPON, quantity};
    };
    PeerVendorFormula(PEER_VENDOR_OFFER_WEAPON, 2);
    const struct {
        const char* what;
        std::string request;
    } refused[] = {
        {"more units than carried", VpDeal(3, 500, {five, three}, {}, 0, {PEER_VENDOR_OFFER_WEAPON}, {5})},
        {"no formula", VpDeal(3, 10, {five}, {}, 0, {PEER_VENDOR_OFFER_PLAIN}, {1})},
        {"more gold than carried", VpDeal(3, 341, {five}, {}, 0, {PEER_VENDOR_OFFER_WEAPON}, {1})},
        {"a stack the units do not need", VpDeal(3, 10, {five, three}, {}, 0, {PEER_VENDOR_OFFER_WEAPON}, {1})},
        {"a stack not carried", VpDeal(3, 10, {PEER_VENDOR_OFFER_PLAIN}, {}, 0, {PEER_VENDOR_OFFER_WEAPON}, {1})},
        {"a trophy amount past its stack", VpDeal(2, 0, {three}, {4}, 0, {PEER_VENDOR_OFFER_WEAPON}, {})},
        {"a collection that asks for gold", VpTransact(2, 0, {three}, 5, {PEER_VENDOR_OFFER_WEAPON})},
        {"a collection without a reward", VpTransact(2, 0, {three}, 0, {})},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VpAnswer(c.request), (std::vector<VpWords>{{FAILED, (uint32_t)c.request[4], PEER_VENDOR_REFUSED}}));
        EXPECT_EQ(PeerVendorGold(), 340u);
        EXPECT_EQ(PeerVendorQuantity(five), 5u);
        EXPECT_EQ(PeerVendorQuantity(three), 3u);
    }

    // Three units at 2 a unit: the 5-stack whole, 1 of the 3-stack; 300 gold paid; the crafted stack of 3 in
    // the first slot empty before the materials went (as for each reward below).
    ASSERT_GE(m_empty.size(), 4u);
    // The client's ones as the stacks' quantities are not read.
    EXPECT_EQ(VpAnswer(VpDeal(3, 300, {five, three}, {1, 1}, 0, {PEER_VENDOR_OFFER_WEAPON}, {3})),
              (std::vector<VpWords>{{TAKEN, INV, 300}, {REMOVE, 0, five}, {QUANTITY, three, 2}, weapon(made, 3),
                                    {PUT, INV, made, bag, m_empty[2]}, {DONE, 3}}));
    EXPECT_EQ(PeerVendorGold(), 40u);
    EXPECT_EQ(PeerVendorQuantity(made), 3u);

    // Handing in 1 of the 2 left (77 with the amount), then the whole stack (74): one reward each.
    EXPECT_EQ(VpAnswer(VpDeal(2, 0, {three}, {1}, 0, {PEER_VENDOR_OFFER_WEAPON}, {})),
              (std::vector<VpWords>{{QUANTITY, three, 1}, weapon(made + 1, 1), {PUT, INV, made + 1, bag, m_empty[0]},
                                    {DONE, 2}}));
    EXPECT_EQ(VpAnswer(VpTransact(2, 0, {three}, 0, {PEER_VENDOR_OFFER_WEAPON})),
              (std::vector<VpWords>{{REMOVE, 0, three}, weapon(made + 2, 1), {PUT, INV, made + 2, bag, m_empty[3]},
                                    {DONE, 2}}));
    EXPECT_EQ(PeerVendorQuantity(three), 0u);
    EXPECT_EQ(PeerVendorGold(), 40u);
}

TEST(VnPeerModel, APurchaseAfterTheWholeInventoryScriptTakesTheFirstSlotLeftEmpty) {
    // The inventory script moves, swaps and adds bags; the model follows it to where the client's bags are.
    std::vector<PeerGameStep> played = PeerItemScriptAll();
    const std::vector<PeerGameStep> visit = PeerVendorVisitScript({});
    played.insert(played.end(), visit.begin(), visit.end());
    PeerVendorLearn(played, true);
    const PeerItemModel model = PeerItemScriptModel(PEER_ITEM_PHASES - 1);
    ASSERT_EQ(PeerVendorGold(), model.gold);
    uint32_t bag = 0, slot = 0, bagSlot = 99;
    for (const PeerItemBag& each : model.bags) {
        if (each.bagId != PEER_ITEM_BAG_BASIC && each.bagId != PEER_ITEM_BAG_KIT && each.bagId != PEER_ITEM_BAG_SPARE)
            continue;
        for (uint32_t s = 0; s < each.items.size(); ++s)
            if (!each.items[s] && each.bagSlot < bagSlot) {
                bag = each.bagId, slot = s, bagSlot = each.bagSlot;
                break;
            }
    }
    ASSERT_NE(bag, 0u);
    const std::vector<VpWords> answer = VpAnswer(VpDeal(1, 20, {}, {}, 0, {PEER_VENDOR_OFFER_PLAIN}, {1}));
    ASSERT_EQ(answer.size(), 4u);
    EXPECT_EQ(answer[2], (VpWords{PUT, INV, PEER_VENDOR_NEW_FIRST, bag, slot}));
}
