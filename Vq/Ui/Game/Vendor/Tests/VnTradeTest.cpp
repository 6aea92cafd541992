// VnTradeTest.cpp: the trader's pages over real frames: prices from the price lists, the quote's state
// machine (request, firm quote, trade, outcome, cancel on a tab change or when the page goes), the profession
// filter, the sell filter, the lot count of a stack and the price checks of the items shown.
#include "Vq/Ui/Game/Vendor/VnTrade.h"

#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/Vendor/Tests/VnTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Vendor/VnInventory.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnProfession.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

TEST(VnTradeSellFilter, KindsAndTheirItems) {
    VnTestWorld world;
    VnTestWorldScope scope(&world);
    struct Case {
        uint32_t kind, type, flags, components, property603;
        bool shown;
    };
    const Case cases[] = {
        {10, 10, 0, 3, 0, true},       {10, 10, 0, 0, 0, false},    {10, 10, 0, 1, 0, false},
        {10, 10, 0, 14, 0, false},     {10, 10, 0x100, 3, 0, false}, {10, 11, 0, 3, 0, false},
        {11, 11, 0x20, 0, 0, true},    {11, 11, 0, 0, 0, false},    {11, 11, 0x120, 0, 0, false},
        {14, 14, 0, 0, 0, true},       {14, 31, 0, 0, 0, false},    {31, 31, 0x100, 0, 0, true},
        {257, 8, 0, 0, 0, true},       {257, 8, 0, 0, 2, false},    {257, 8, 0x800000, 0, 0, false},
        {258, 11, 0, 0, 0, true},      {258, 11, 0x20, 0, 0, false}, {258, 11, 0x20000, 0, 0, false},
        {12, 12, 0, 0, 0, false}, // a kind the filter does not know takes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.type << " " << c.flags << " " << c.components);
        VnTestItem& item = world.items[1];
        item.type = c.type;
        item.flags = c.flags;
        item.components = c.components;
        item.property603 = c.property603;
        EXPECT_EQ(VnTradeSellFilter(1, c.kind) == 0, c.shown);
    }
}

TEST(VnProfessionCell, ByProfession) {
    const unsigned cells[] = {20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16, 20};
    for (uint32_t profession = 0; profession <= VN_PROFESSION_NONE; ++profession)
        EXPECT_EQ(VnProfessionCell(profession), cells[profession]) << profession;
}

namespace {

class VnTradeTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        m_image = GmCtlItemImageQuietCalls(
            [](uint32_t item) { return VnTestWorld::Find(item) ? VnTestWorld::Find(item)->quantity : 0u; });
        GmCtlItemImageSetCallsForTest(&m_image);
        m_gold = GmGoldDefaultCalls();
        m_gold.gold = [] { return VnTestWorld::Current()->goldCarried; };
        m_gold.storageGold = [] { return 0u; };
        m_gold.quantity = [](uint32_t) { return 1u; };
        GmGoldSetCallsForTest(&m_gold);
        m_parent = Create(0, 0, 50);
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            if (n.notifyId == VN_PAGE_NOTIFY_CLOSE) ++m_closes;
            return 0;
        });
    }
    void TearDown() override {
        InContext([this] {
            if (FrameIsValid(m_parent)) FrameDestroy(m_parent);
        });
        GmGoldSetCallsForTest(nullptr);
        GmCtlItemImageSetCallsForTest(nullptr);
        FrameTest::TearDown();
    }
    void Open(uint32_t kind, uint32_t traderKind, uint32_t lot) {
        const VnServiceRecord service = {kind, {}, traderKind, lot, nullptr};
        InContext([&] {
            m_page = FrameCreate(m_parent, 0, kind, kind == CHAR_TRANSACTION_TRADE_BUY ? VnTradeBuyProc : VnTradeSellProc,
                                 (uintptr_t)&service, nullptr);
            FrameSetRect(m_page, {0, 0}, {700, 500});
        });
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_page, code); }
    uint32_t List() { return CtlViewGetPage(Child(VN_TRADE_BUY_CHILD_LIST)); }
    uint32_t Offer(uint32_t item) { return CtlFrameListGetItemFrameId(List(), item); }
    void Prices(uint32_t kind, std::vector<uint32_t> ids, std::vector<uint32_t> prices) {
        const CharUiIntListPairs list = {kind, (uint32_t)ids.size(), ids.data(), prices.data()};
        InContext([&] { FrameBroadcastMsg(VN_UI_PRICE_LIST, (uintptr_t)&list, nullptr); });
    }
    void Quote(uint32_t item, uint32_t price) {
        const uint32_t record[2] = {item, price};
        InContext([&] { FrameBroadcastMsg(VN_UI_QUOTE, (uintptr_t)record, nullptr); });
    }
    void Broadcast(uint32_t msgId, std::vector<uint32_t> words) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)words.data(), nullptr); });
    }
    void Click(uint32_t code) {
        InContext([&] { CtlBtnClick(Child(code)); });
    }
    void Choose(uint32_t item) {
        InContext([&] { CtlFrameListSelectItem(List(), item); });
    }
    uint32_t DetailItem(uint32_t code) {
        uint32_t item = 0;
        InContext([&] { item = VnItemGetItemId(Child(code)); });
        return item;
    }
    std::u16string Text(uint32_t frame) {
        TArray<wchar> coded;
        InContext([&] { CtlTextGetCodedText(frame, &coded); });
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }

    VnTestWorld m_world;
    VnTestWorldScope m_scope{&m_world};
    GmCtlItemImageCalls m_image;
    GmGoldCalls m_gold;
    uint32_t m_parent = 0, m_page = 0;
    unsigned m_closes = 0;
};

} // namespace

TEST_F(VnTradeTest, BuyPageListsThePricesAndBuysOneLotAtTheFirmQuote) {
    for (uint32_t item : {40u, 41u, 42u}) m_world.items[item] = {3, 1, 0, false, 0, 9, u"Hide", u""};
    m_world.goldCarried = 50;
    Open(CHAR_TRANSACTION_TRADE_BUY, 3, 10);
    EXPECT_FALSE(FrameIsEnabled(Child(VN_TRADE_BUY_CHILD_REQUEST)));
    Prices(CHAR_TRANSACTION_TRADE_SELL, {40}, {5}); // another page's list
    EXPECT_EQ(Offer(40), 0u);
    Prices(CHAR_TRANSACTION_TRADE_BUY, {40, 41, 42}, {120, 0, 30});
    // A known price shows the gold; price 0 the unknown-price text instead. The lot names the count.
    for (uint32_t item : {40u, 41u}) {
        SCOPED_TRACE(item);
        const uint32_t offer = Offer(item);
        ASSERT_NE(offer, 0u);
        EXPECT_EQ(FrameIsShown(FrameGetChild(offer, VN_TRADE_ITEM_CHILD_GOLD)) != 0, item == 40);
        EXPECT_EQ(FrameIsShown(FrameGetChild(offer, VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN)) != 0, item == 41);
    }
    ASSERT_FALSE(m_world.textCalls.empty());
    EXPECT_EQ(m_world.textCalls.back().count, 10u);

    Choose(40);
    EXPECT_TRUE(FrameIsEnabled(Child(VN_TRADE_BUY_CHILD_REQUEST)));
    Click(VN_TRADE_BUY_CHILD_REQUEST);
    ASSERT_EQ(m_world.quotes.size(), 1u);
    EXPECT_EQ(m_world.quotes[0], (VnTestQuote{CHAR_TRANSACTION_TRADE_BUY, false, {}, {40}}));
    EXPECT_FALSE(FrameIsEnabled(Child(VN_TRADE_BUY_CHILD_REQUEST)));
    // A quote for another item is ignored.
    Quote(41, 10);
    EXPECT_FALSE(FrameIsShown(Child(VN_TRADE_BUY_CHILD_DETAIL)));
    // The firm quote: the detail replaces the request; too little gold keeps Buy off until gold arrives.
    Quote(40, 110);
    EXPECT_TRUE(FrameIsShown(Child(VN_TRADE_BUY_CHILD_DETAIL)));
    EXPECT_EQ(DetailItem(VN_TRADE_BUY_CHILD_DETAIL), 40u);
    EXPECT_FALSE(FrameIsShown(Child(VN_TRADE_BUY_CHILD_REQUEST)));
    EXPECT_FALSE(FrameIsShown(Child(VN_TRADE_BUY_CHILD_HELP_QUOTE)));
    EXPECT_FALSE(FrameIsEnabled(Child(VN_TRADE_BUY_CHILD_BUY)));
    m_world.goldCarried = 110;
    Broadcast(UI_MSG_ITEM_0EC, {1, 110});
    EXPECT_TRUE(FrameIsEnabled(Child(VN_TRADE_BUY_CHILD_BUY)));

    Click(VN_TRADE_BUY_CHILD_BUY);
    ASSERT_EQ(m_world.transacts.size(), 1u);
    EXPECT_EQ(m_world.transacts[0], (VnTestTransact{CHAR_TRANSACTION_TRADE_BUY, 110, {}, {}, 0, {40}, {}}));
    EXPECT_FALSE(FrameIsEnabled(Child(VN_TRADE_BUY_CHILD_BUY)));
    Click(VN_TRADE_BUY_CHILD_BUY); // pending: no second purchase
    EXPECT_EQ(m_world.transacts.size(), 1u);
    // Another kind's success changes nothing; ours plays the sound once and the page is idle again.
    Broadcast(VN_UI_TRANSACTION_DONE, {CHAR_TRANSACTION_BUY});
    EXPECT_TRUE(m_world.sounds.empty());
    Broadcast(VN_UI_TRANSACTION_DONE, {CHAR_TRANSACTION_TRADE_BUY});
    Broadcast(VN_UI_TRANSACTION_DONE, {CHAR_TRANSACTION_TRADE_BUY});
    EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{VN_TRADE_SOUND}));
    EXPECT_FALSE(FrameIsShown(Child(VN_TRADE_BUY_CHILD_DETAIL)));
    EXPECT_TRUE(FrameIsShown(Child(VN_TRADE_BUY_CHILD_REQUEST)));
    EXPECT_TRUE(FrameIsEnabled(Child(VN_TRADE_BUY_CHILD_REQUEST)));
    // A completed trade has no quote left to cancel.
    EXPECT_TRUE(m_world.cancels.empty());
    InContext([&] { CtlBtnClick(Child(VN_TRADE_BUY_CHILD_EXIT)); });
    EXPECT_EQ(m_closes, 1u);
}

TEST_F(VnTradeTest, AHeldOrRequestedQuoteIsCancelledByATabChangeAndWhenThePageGoes) {
    m_world.items[40] = {3, 1, 0, false, 0, 9, u"Hide", u""};
    m_world.goldCarried = 1000;
    Open(CHAR_TRANSACTION_TRADE_BUY, 3, 1);
    Prices(CHAR_TRANSACTION_TRADE_BUY, {40}, {30});
    Choose(40);
    Click(VN_TRADE_BUY_CHILD_REQUEST);
    Quote(40, 30);
    ASSERT_TRUE(FrameIsEnabled(Child(VN_TRADE_BUY_CHILD_BUY)));
    InContext([&] { FrameSendMsg(m_page, VN_PAGE_MSG_TABS_CHANGED, 0, nullptr); });
    EXPECT_EQ(m_world.cancels, (std::vector<uint32_t>{CHAR_TRANSACTION_TRADE_BUY}));
    EXPECT_FALSE(FrameIsEnabled(Child(VN_TRADE_BUY_CHILD_BUY)));
    EXPECT_FALSE(FrameIsShown(Child(VN_TRADE_BUY_CHILD_DETAIL)));
    // A quote arriving late is ignored; a tab change while idle cancels nothing.
    Quote(40, 30);
    EXPECT_FALSE(FrameIsShown(Child(VN_TRADE_BUY_CHILD_DETAIL)));
    InContext([&] { FrameSendMsg(m_page, VN_PAGE_MSG_TABS_CHANGED, 0, nullptr); });
    EXPECT_EQ(m_world.cancels.size(), 1u);
    // The page going while a quote is being requested cancels it.
    Click(VN_TRADE_BUY_CHILD_REQUEST);
    InContext([&] { FrameDestroy(m_page); });
    EXPECT_EQ(m_world.cancels, (std::vector<uint32_t>{CHAR_TRANSACTION_TRADE_BUY, CHAR_TRANSACTION_TRADE_BUY}));
}

TEST_F(VnTradeTest, BuyFailuresShowTheirBoxAndReasonTenDropsTheOfferOnlyWhileRequesting) {
    for (uint32_t item : {40u, 41u}) m_world.items[item] = {3, 1, 0, false, 0, 9, u"Hide", u""};
    m_world.goldCarried = 1000;
    Open(CHAR_TRANSACTION_TRADE_BUY, 3, 1);
    Prices(CHAR_TRANSACTION_TRADE_BUY, {40, 41}, {30, 40});
    // A refused request (blocked character): the failure box, the page stays idle, a later quote is ignored.
    m_world.blocked = true;
    Choose(40);
    Click(VN_TRADE_BUY_CHILD_REQUEST);
    const uint32_t refused = Child(VN_TRADE_BUY_CHILD_MESSAGE);
    EXPECT_NE(refused, 0u);
    EXPECT_TRUE(FrameIsEnabled(Child(VN_TRADE_BUY_CHILD_REQUEST)));
    Quote(40, 30);
    EXPECT_FALSE(FrameIsShown(Child(VN_TRADE_BUY_CHILD_DETAIL)));
    m_world.blocked = false;
    // Reason 10 during a purchase: a box, the offer stays.
    Click(VN_TRADE_BUY_CHILD_REQUEST);
    Quote(40, 30);
    Click(VN_TRADE_BUY_CHILD_BUY);
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_TRADE_BUY, 10});
    const uint32_t failed = Child(VN_TRADE_BUY_CHILD_MESSAGE);
    EXPECT_NE(failed, refused);
    EXPECT_NE(Offer(40), 0u);
    EXPECT_TRUE(FrameIsEnabled(Child(VN_TRADE_BUY_CHILD_REQUEST)));
    // Reason 10 while requesting: the offer goes. Nothing was left to cancel either time.
    Click(VN_TRADE_BUY_CHILD_REQUEST);
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_TRADE_BUY, 10});
    EXPECT_EQ(Offer(40), 0u);
    EXPECT_NE(Offer(41), 0u);
    EXPECT_NE(Child(VN_TRADE_BUY_CHILD_MESSAGE), failed);
    EXPECT_TRUE(m_world.cancels.empty());
    // While idle a failure opens no box.
    const uint32_t box = Child(VN_TRADE_BUY_CHILD_MESSAGE);
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_TRADE_BUY, 3});
    EXPECT_EQ(Child(VN_TRADE_BUY_CHILD_MESSAGE), box);
}

TEST_F(VnTradeTest, ProfessionTraderChecksThePrimaryProfessionAndFiltersByIt) {
    struct Offer {
        uint32_t item, profession;
    };
    const Offer offers[] = {{40, 3}, {41, 5}, {42, 0}, {43, 11}};
    for (const Offer& o : offers) {
        m_world.items[o.item] = {3, 1, 0, false, 0, 9, u"Tome", u""};
        m_world.items[o.item].profession = o.profession;
    }
    m_world.primaryProfession = 3;
    Open(CHAR_TRANSACTION_TRADE_BUY, VN_TRADER_KIND_PROFESSIONS, 1);
    // profBtnN has code N + 3; profBtn2 is profession 3, profBtn10 profession 0.
    uint32_t professions[VN_TRADE_BUY_PROFESSION_BUTTONS] = {};
    InContext([&] {
        for (uint32_t n = 0; n < VN_TRADE_BUY_PROFESSION_BUTTONS; ++n)
            professions[n] = VnProfessionButtonGet(Child(VN_TRADE_BUY_CHILD_PROFESSION + n));
    });
    const uint32_t expected[VN_TRADE_BUY_PROFESSION_BUTTONS] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 0};
    for (uint32_t n = 0; n < VN_TRADE_BUY_PROFESSION_BUTTONS; ++n) EXPECT_EQ(professions[n], expected[n]) << n;
    Prices(CHAR_TRANSACTION_TRADE_BUY, {40, 41, 42, 43}, {1, 1, 1, 1});
    EXPECT_TRUE(CtlBtnIsChecked(Child(VN_TRADE_BUY_CHILD_PROFESSION + 2)));
    const auto shown = [&] {
        std::vector<uint32_t> items;
        for (const Offer& o : offers)
            if (CtlFrameListIsItemShown(List(), o.item)) items.push_back(o.item);
        return items;
    };
    EXPECT_EQ(shown(), (std::vector<uint32_t>{40}));
    // Profession 0 also shows offers of no profession.
    Click(VN_TRADE_BUY_CHILD_PROFESSION + 10);
    EXPECT_EQ(shown(), (std::vector<uint32_t>{42, 43}));
    Click(VN_TRADE_BUY_CHILD_PROFESSION + 4);
    EXPECT_EQ(shown(), (std::vector<uint32_t>{41}));
    // Other traders have no buttons; kind 14 has its own help text.
    InContext([&] { FrameDestroy(m_page); });
    Open(CHAR_TRANSACTION_TRADE_BUY, VN_TRADER_KIND_ALT_HELP, 1);
    EXPECT_EQ(Child(VN_TRADE_BUY_CHILD_PROFESSION), 0u);
    EXPECT_EQ(Text(Child(VN_TRADE_BUY_CHILD_HELP)), std::u16string(TextGet(99907)));
}

TEST_F(VnTradeTest, AFilterHidingTheChosenOfferCancelsItsQuoteAndChoosesAShownOne) {
    for (uint32_t item : {40u, 41u, 42u}) {
        m_world.items[item] = {3, 1, 0, false, 0, 9, u"Tome", u""};
        m_world.items[item].profession = item == 41 ? 5 : 3;
    }
    m_world.primaryProfession = 3;
    m_world.goldCarried = 100;
    Open(CHAR_TRANSACTION_TRADE_BUY, VN_TRADER_KIND_PROFESSIONS, 1);
    Prices(CHAR_TRANSACTION_TRADE_BUY, {40, 41, 42}, {10, 10, 10});
    const auto selected = [&] {
        uint32_t code = 0;
        InContext([&] {
            if (!CtlFrameListGetSelection(List(), &code)) code = 0;
        });
        return code;
    };
    // A profession that still shows the chosen offer keeps it and its quote.
    Choose(40);
    Click(VN_TRADE_BUY_CHILD_REQUEST);
    Quote(40, 10);
    ASSERT_TRUE(FrameIsEnabled(Child(VN_TRADE_BUY_CHILD_BUY)));
    Click(VN_TRADE_BUY_CHILD_PROFESSION + 2); // profession 3 again
    EXPECT_EQ(selected(), 40u);
    EXPECT_TRUE(m_world.cancels.empty());
    EXPECT_TRUE(FrameIsEnabled(Child(VN_TRADE_BUY_CHILD_BUY)));
    // Hidden by the filter: the held quote is cancelled and nothing hidden can be bought or quoted; the
    // choice moves to the offer shown.
    Click(VN_TRADE_BUY_CHILD_PROFESSION + 4); // profession 5
    EXPECT_EQ(selected(), 41u);
    EXPECT_EQ(m_world.cancels, (std::vector<uint32_t>{CHAR_TRANSACTION_TRADE_BUY}));
    EXPECT_FALSE(FrameIsShown(Child(VN_TRADE_BUY_CHILD_DETAIL)));
    EXPECT_FALSE(FrameIsEnabled(Child(VN_TRADE_BUY_CHILD_BUY)));
    Click(VN_TRADE_BUY_CHILD_REQUEST);
    ASSERT_EQ(m_world.quotes.size(), 2u);
    EXPECT_EQ(m_world.quotes[1], (VnTestQuote{CHAR_TRANSACTION_TRADE_BUY, false, {}, {41}}));
    // A profession without offers leaves nothing chosen and nothing to request.
    Quote(41, 10);
    Click(VN_TRADE_BUY_CHILD_PROFESSION + 0); // profession 1
    EXPECT_EQ(selected(), 0u);
    EXPECT_EQ(m_world.cancels.size(), 2u);
    EXPECT_FALSE(FrameIsEnabled(Child(VN_TRADE_BUY_CHILD_REQUEST)));
    EXPECT_FALSE(FrameIsEnabled(Child(VN_TRADE_BUY_CHILD_BUY)));
}

namespace {

class VnTradeSellTest : public VnTradeTest {
protected:
    void SetUp() override {
        VnTradeTest::SetUp();
        m_world.bagItem[0] = 100;
        m_world.items[100] = {5, 1, 0, true, 0, 9, u"Backpack", u""};
        m_world.prefs[61] = 1; // bag 0 shown
    }
    // Items 1..count of type 11 with flag 0x20 (what trader kind 11 takes) in bag 0, quantities as given.
    void Stock(std::vector<uint32_t> quantities) {
        std::vector<uint32_t>& slots = m_world.bagSlots[0];
        for (uint32_t i = 0; i < quantities.size(); ++i) {
            m_world.items[i + 1] = {11, quantities[i], 0, true, 0, 9, u"Ore", u"", 0, 0x20 | 0x80000};
            slots.push_back(i + 1);
        }
    }
    uint32_t Element(uint32_t item) {
        uint32_t frame = 0;
        InContext([&] { FrameSendMsg(Child(VN_TRADE_SELL_CHILD_INVENTORY), VN_INVENTORY_MSG_GET_ELEMENT, item, &frame); });
        return frame;
    }
    void Pick(uint32_t item) {
        InContext([&] { FrameNotify(Element(item), VN_ITEM_NOTIFY_CLICK, 0, 0); });
    }
};

} // namespace

TEST_F(VnTradeSellTest, TwentyItemsArePricedInBatchesOfSixteenAndFourAndThePricesArrive) {
    Stock(std::vector<uint32_t>(20, 5));
    m_world.items[21] = {3, 1, 0, true, 0, 9, u"Sword", u""}; // not taken by this trader: never priced
    m_world.bagSlots[0].push_back(21);
    Open(CHAR_TRANSACTION_TRADE_SELL, 11, 1);
    ASSERT_EQ(m_world.quotes.size(), 2u);
    std::vector<uint32_t> last16, first4;
    for (uint32_t i = 5; i <= 20; ++i) last16.push_back(i);
    for (uint32_t i = 1; i <= 4; ++i) first4.push_back(i);
    EXPECT_EQ(m_world.quotes[0], (VnTestQuote{CHAR_TRANSACTION_TRADE_SELL, true, last16, {}}));
    EXPECT_EQ(m_world.quotes[1], (VnTestQuote{CHAR_TRANSACTION_TRADE_SELL, true, first4, {}}));
    Prices(CHAR_TRANSACTION_TRADE_SELL, {3, 4}, {7, 0});
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Element(3), VN_TRADE_ITEM_CHILD_GOLD)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Element(3), VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Element(4), VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN)));
    // An item arriving later is priced at once, alone.
    m_world.items[22] = {11, 1, 0, true, 0, 9, u"Ore", u"", 0, 0x20};
    Broadcast(UI_MSG_ITEM_0EE, {1, 22, 0, 21});
    ASSERT_EQ(m_world.quotes.size(), 3u);
    EXPECT_EQ(m_world.quotes[2], (VnTestQuote{CHAR_TRANSACTION_TRADE_SELL, true, {22}, {}}));
}

TEST_F(VnTradeSellTest, AStackBelowALotIsRedAndCannotBeQuoted) {
    Stock({3, 25, 10});
    Open(CHAR_TRANSACTION_TRADE_SELL, 11, 10);
    struct Case {
        uint32_t item, lots, colour;
    };
    const Case cases[] = {{1, 0, 0xFFFC423B}, {2, 2, 0xFFFFEAB8}, {3, 1, 0xFFFFEAB8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const uint32_t text = FrameGetChild(Element(c.item), VN_TRADE_ITEM_CHILD_QUANTITY);
        EXPECT_TRUE(FrameIsShown(text));
        std::u16string lots;
        InContext([&] { lots = TextFormat(1044, TEXT_PARAM_NUM1, c.lots); });
        EXPECT_EQ(Text(text), lots);
        uint32_t colour = 0;
        InContext([&] { colour = CtlTextGetColor(text); });
        EXPECT_EQ(colour, c.colour);
    }
    // The first item is selected at opening; three of a lot of ten cannot be quoted.
    EXPECT_FALSE(FrameIsEnabled(Child(VN_TRADE_SELL_CHILD_REQUEST)));
    Pick(2);
    EXPECT_TRUE(FrameIsEnabled(Child(VN_TRADE_SELL_CHILD_REQUEST)));
    // The selected stack shrinking below a lot disables the request.
    m_world.items[2].quantity = 9;
    Broadcast(UI_MSG_ITEM_106, {2});
    EXPECT_FALSE(FrameIsEnabled(Child(VN_TRADE_SELL_CHILD_REQUEST)));
}

TEST_F(VnTradeSellTest, ALotOfZeroFromTheServerCountsAsOne) {
    Stock({3, 1});
    Open(CHAR_TRANSACTION_TRADE_SELL, 11, 0);
    // Three lots of one in the normal colour; a single one shows no count.
    const uint32_t text = FrameGetChild(Element(1), VN_TRADE_ITEM_CHILD_QUANTITY);
    EXPECT_TRUE(FrameIsShown(text));
    std::u16string lots;
    uint32_t colour = 0;
    InContext([&] {
        lots = TextFormat(1044, TEXT_PARAM_NUM1, 3u);
        colour = CtlTextGetColor(text);
    });
    EXPECT_EQ(Text(text), lots);
    EXPECT_EQ(colour, 0xFFFFEAB8u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Element(2), VN_TRADE_ITEM_CHILD_QUANTITY)));
    // The stack selected at opening holds a lot: its price can be asked.
    EXPECT_TRUE(FrameIsEnabled(Child(VN_TRADE_SELL_CHILD_REQUEST)));
}

TEST_F(VnTradeSellTest, SellsOneLotAtTheFirmQuoteAndTheStackGoingEndsIt) {
    Stock({20, 30});
    Open(CHAR_TRANSACTION_TRADE_SELL, 11, 10);
    m_world.quotes.clear();
    Pick(2);
    Click(VN_TRADE_SELL_CHILD_REQUEST);
    ASSERT_EQ(m_world.quotes.size(), 1u);
    EXPECT_EQ(m_world.quotes[0], (VnTestQuote{CHAR_TRANSACTION_TRADE_SELL, false, {2}, {}}));
    Quote(1, 99); // another item's quote
    EXPECT_FALSE(FrameIsEnabled(Child(VN_TRADE_SELL_CHILD_SELL)));
    Quote(2, 70);
    EXPECT_TRUE(FrameIsEnabled(Child(VN_TRADE_SELL_CHILD_SELL)));
    EXPECT_EQ(DetailItem(VN_TRADE_SELL_CHILD_DETAIL), 2u);
    EXPECT_FALSE(FrameIsShown(Child(VN_TRADE_SELL_CHILD_REQUEST)));
    Click(VN_TRADE_SELL_CHILD_SELL);
    ASSERT_EQ(m_world.transacts.size(), 1u);
    EXPECT_EQ(m_world.transacts[0], (VnTestTransact{CHAR_TRANSACTION_TRADE_SELL, 0, {2}, {}, 70, {}, {}}));
    // One lot gone: the stack still holds a lot, nothing ends; the success plays the sound.
    m_world.items[2].quantity = 20;
    Broadcast(UI_MSG_ITEM_106, {2});
    EXPECT_TRUE(m_world.sounds.empty());
    Broadcast(VN_UI_TRANSACTION_DONE, {CHAR_TRANSACTION_TRADE_SELL});
    EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{VN_TRADE_SOUND}));
    EXPECT_FALSE(FrameIsShown(Child(VN_TRADE_SELL_CHILD_DETAIL)));
    // Again, and this time the stack is taken from the bag before the answer: idle with the sound.
    Click(VN_TRADE_SELL_CHILD_REQUEST);
    Quote(2, 70);
    Click(VN_TRADE_SELL_CHILD_SELL);
    Broadcast(UI_MSG_ITEM_0F1, {1, 2, 0, 1});
    EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{VN_TRADE_SOUND, VN_TRADE_SOUND}));
    Broadcast(VN_UI_TRANSACTION_DONE, {CHAR_TRANSACTION_TRADE_SELL});
    EXPECT_EQ(m_world.sounds.size(), 2u);
    // A held quote whose stack drops below a lot ends quietly, cancelled.
    Pick(1);
    Click(VN_TRADE_SELL_CHILD_REQUEST);
    Quote(1, 70);
    m_world.items[1].quantity = 4;
    Broadcast(UI_MSG_ITEM_106, {1});
    EXPECT_FALSE(FrameIsEnabled(Child(VN_TRADE_SELL_CHILD_SELL)));
    EXPECT_EQ(m_world.cancels, (std::vector<uint32_t>{CHAR_TRANSACTION_TRADE_SELL}));
    EXPECT_EQ(m_world.sounds.size(), 2u);
}

TEST_F(VnTradeSellTest, ARefusedQuoteShowsTheFailureBoxAndAFailureEndsTheRequest) {
    Stock({20});
    Open(CHAR_TRANSACTION_TRADE_SELL, 11, 10);
    m_world.blocked = true;
    Click(VN_TRADE_SELL_CHILD_REQUEST);
    const uint32_t box = Child(VN_TRADE_SELL_CHILD_MESSAGE);
    EXPECT_NE(box, 0u);
    Quote(1, 5);
    EXPECT_FALSE(FrameIsEnabled(Child(VN_TRADE_SELL_CHILD_SELL)));
    m_world.blocked = false;
    Click(VN_TRADE_SELL_CHILD_REQUEST);
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_TRADE_SELL, 4});
    EXPECT_NE(Child(VN_TRADE_SELL_CHILD_MESSAGE), box);
    EXPECT_TRUE(FrameIsEnabled(Child(VN_TRADE_SELL_CHILD_REQUEST)));
    EXPECT_TRUE(m_world.cancels.empty());
}
