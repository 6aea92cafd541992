// VnSellTest.cpp: the merchant's sell page over real frames: the price of a unit, the whole stack offered,
// the question before a precious item goes, the request and its outcome, and a request the character module
// refuses.
#include "Vq/Ui/Game/Vendor/VnSell.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/Vendor/Tests/VnTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnInventory.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnQuantity.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"

#include <gtest/gtest.h>

namespace {

class VnSellTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        m_image = GmCtlItemImageQuietCalls(
            [](uint32_t item) { return VnTestWorld::Find(item) ? VnTestWorld::Find(item)->quantity : 0u; });
        GmCtlItemImageSetCallsForTest(&m_image);
        m_world.bagItem[0] = 100;
        m_world.items[100] = {5, 1, 0, true, 0, 9, u"Backpack", u""};
        // 20: a stack of 250 worth 4 each; 21: worthless; 22: worn; 23: a single one worth 7.
        m_world.items[20] = {11, 250, 0, true, 0, 9, u"Iron Ingot", u"", 4};
        m_world.items[21] = {3, 1, 0, true, 0, 9, u"Rag", u"", 0};
        m_world.items[22] = {3, 1, 0, true, 0, 9, u"Worn Helm", u"", 30};
        m_world.items[23] = {3, 1, 0, true, 0, 9, u"Ring", u"", 7};
        m_world.bagSlots[0] = {20, 21, 22, 23};
        m_world.prefs[61] = 1;
        m_parent = Create(0, 0, 50);
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            if (n.notifyId >= 7) m_pageNotes.push_back(n.notifyId);
            return 0;
        });
        const VnServiceRecord service = {CHAR_TRANSACTION_SELL, {}, 0, 0, nullptr};
        InContext([&] {
            m_page = FrameCreate(m_parent, 0, 11, VnSellProc, (uintptr_t)&service, nullptr);
            FrameSetRect(m_page, {0, 0}, {600, 500});
        });
    }
    void TearDown() override {
        InContext([this] {
            if (FrameIsValid(m_parent)) FrameDestroy(m_parent);
        });
        GmCtlItemImageSetCallsForTest(nullptr);
        FrameTest::TearDown();
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_page, code); }
    uint32_t Element(uint32_t item) {
        uint32_t frame = 0;
        InContext([&] { FrameSendMsg(Child(VN_SELL_CHILD_INVENTORY), VN_INVENTORY_MSG_GET_ELEMENT, item, &frame); });
        return frame;
    }
    void Pick(uint32_t item) {
        InContext([&] { FrameNotify(Element(item), VN_ITEM_NOTIFY_CLICK, 0, 0); });
    }
    void ClickSell() {
        InContext([&] { CtlBtnClick(Child(VN_SELL_CHILD_SELL)); });
    }
    uint32_t Picker() { return FrameGetChild(Child(VN_SELL_CHILD_DETAIL), VN_SELL_ITEM_CHILD_QUANTITY); }
    void Outcome(uint32_t msgId, uint32_t kind, uint32_t reason) {
        const uint32_t record[2] = {kind, reason};
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr); });
    }

    VnTestWorld m_world;
    VnTestWorldScope m_scope{&m_world};
    GmCtlItemImageCalls m_image;
    uint32_t m_parent = 0, m_page = 0;
    std::vector<unsigned> m_pageNotes;
};

} // namespace

TEST(VnSellPrice, UnitPriceIsTheValueRoundedThroughSinglePrecision) {
    VnTestWorld world;
    VnTestWorldScope scope(&world);
    world.items[1].value = 20;
    world.items[2].value = 16777217; // no single-precision number: the nearest one
    world.items[3].value = 0xFFFFFF7Fu; // the highest that rounds below 2^32
    world.items[4].value = 0xFFFFFF80u; // from here on single precision gives 2^32, past any unsigned
    world.items[5].value = 0xFFFFFFFFu;
    EXPECT_EQ(VnSellUnitPrice(1), 20u);
    EXPECT_EQ(VnSellUnitPrice(2), 16777216u);
    EXPECT_EQ(VnSellUnitPrice(3), VN_PRICE_MAX);
    EXPECT_EQ(VnSellUnitPrice(4), VN_PRICE_MAX);
    EXPECT_EQ(VnSellUnitPrice(5), VN_PRICE_MAX);
    EXPECT_EQ(VnSellUnitPrice(99), 0u);
}

TEST_F(VnSellTest, AWholeStackIsOfferedAndSoldForItsPrice) {
    // The first item is selected at opening: the stack of 250, offered whole.
    EXPECT_TRUE(FrameIsShown(Child(VN_SELL_CHILD_DETAIL)));
    EXPECT_TRUE(FrameIsEnabled(Child(VN_SELL_CHILD_SELL)));
    uint32_t value = 0, detailItem = 0;
    InContext([&] {
        value = VnQuantityGetValue(Picker());
        detailItem = VnItemGetItemId(Child(VN_SELL_CHILD_DETAIL));
    });
    EXPECT_EQ(detailItem, 20u);
    EXPECT_EQ(value, 250u);
    EXPECT_TRUE(FrameIsShown(Picker()));
    InContext([&] { VnQuantitySetValue(Picker(), 300); }); // the maximum is the stack
    InContext([&] { value = VnQuantityGetValue(Picker()); });
    EXPECT_EQ(value, 250u);
    InContext([&] { VnQuantitySetValue(Picker(), 3); });
    ClickSell();
    ASSERT_EQ(m_world.transacts.size(), 1u);
    EXPECT_EQ(m_world.transacts[0], (VnTestTransact{11, 0, {20}, {3}, 12, {}}));
    // A success of another kind plays nothing; ours plays the sale's sound once.
    Outcome(VN_UI_TRANSACTION_DONE, CHAR_TRANSACTION_TRADE_SELL, 0);
    Outcome(VN_UI_TRANSACTION_DONE, CHAR_TRANSACTION_SELL, 0);
    Outcome(VN_UI_TRANSACTION_DONE, CHAR_TRANSACTION_SELL, 0);
    EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{144761}));
    // A single item hides the picker; a worthless one cannot be sold.
    Pick(23);
    EXPECT_FALSE(FrameIsShown(Picker()));
    Pick(21);
    EXPECT_FALSE(FrameIsEnabled(Child(VN_SELL_CHILD_SELL)));
}

TEST_F(VnSellTest, APreciousItemAsksFirstAndChangingTheSelectionClosesTheQuestion) {
    m_world.items[22].equipSlot = 3;
    Pick(22);
    ClickSell();
    ASSERT_NE(Child(VN_SELL_CHILD_CONFIRM), 0u);
    EXPECT_TRUE(m_world.transacts.empty());
    // The other answer sells nothing.
    InContext([&] { FrameNotify(Child(VN_SELL_CHILD_CONFIRM), DLG_MSG_RESULT_NO, 0, 0); });
    EXPECT_TRUE(m_world.transacts.empty());
    // Asked again and answered yes: sold.
    ClickSell();
    InContext([&] { FrameNotify(Child(VN_SELL_CHILD_CONFIRM), DLG_MSG_RESULT_YES, 0, 0); });
    ASSERT_EQ(m_world.transacts.size(), 1u);
    EXPECT_EQ(m_world.transacts[0], (VnTestTransact{11, 0, {22}, {1}, 30, {}}));
    // Flags 0x10 and 0x20000, a set and a customizer ask too; a new selection closes the question unanswered.
    for (int what = 0; what < 4; ++what) {
        SCOPED_TRACE(what);
        VnTestItem& ring = m_world.items[23];
        ring.flags = what == 0 ? 0x10 : what == 1 ? 0x20000 : 0;
        ring.equipSetMask = what == 2 ? 1 : 0;
        ring.customized = what == 3;
        Pick(23);
        ClickSell();
        EXPECT_NE(Child(VN_SELL_CHILD_CONFIRM), 0u);
        Pick(20);
        EXPECT_EQ(Child(VN_SELL_CHILD_CONFIRM), 0u);
    }
    EXPECT_EQ(m_world.transacts.size(), 1u);
}

TEST_F(VnSellTest, ARefusedRequestShowsItsFailureAndLaterAnswersAreIgnored) {
    m_world.blocked = true;
    ClickSell();
    EXPECT_TRUE(m_world.transacts.empty());
    const uint32_t box = Child(VN_SELL_CHILD_MESSAGE);
    ASSERT_NE(box, 0u);
    // Nothing is pending: an answer arriving now opens no second box and plays nothing.
    Outcome(VN_UI_TRANSACTION_FAILED, CHAR_TRANSACTION_SELL, 5);
    Outcome(VN_UI_TRANSACTION_DONE, CHAR_TRANSACTION_SELL, 0);
    EXPECT_EQ(Child(VN_SELL_CHILD_MESSAGE), box);
    EXPECT_TRUE(m_world.sounds.empty());
    // A sent request that fails replaces the box; a second failure after that is ignored.
    m_world.blocked = false;
    ClickSell();
    Outcome(VN_UI_TRANSACTION_FAILED, CHAR_TRANSACTION_SELL, 5);
    const uint32_t failure = Child(VN_SELL_CHILD_MESSAGE);
    EXPECT_NE(failure, box);
    Outcome(VN_UI_TRANSACTION_FAILED, CHAR_TRANSACTION_SELL, 5);
    EXPECT_EQ(Child(VN_SELL_CHILD_MESSAGE), failure);
    // Exit asks the vendor frame to close.
    InContext([&] { CtlBtnClick(Child(VN_SELL_CHILD_EXIT)); });
    EXPECT_EQ(m_pageNotes, (std::vector<unsigned>{VN_PAGE_NOTIFY_CLOSE}));
}
