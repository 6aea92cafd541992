// VnBuyTest.cpp: the merchant's buy page over real frames: prices and the quantity box's bounds from the gold
// and the caps, the buy button following what the player can pay and staying off while a purchase is pending,
// the request and its outcome, and a request the character module refuses.
#include "Vq/Ui/Game/Vendor/VnBuy.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/Vendor/Tests/VnTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnQuantity.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

TEST(VnBuyPrice, UnitPriceAndMaximum) {
    VnTestWorld world;
    VnTestWorldScope scope(&world);
    world.items[1].value = 10;
    EXPECT_EQ(VnBuyUnitPrice(1, 1.0f), 20u);
    EXPECT_EQ(VnBuyUnitPrice(1, 0.5f), 10u);
    EXPECT_EQ(VnBuyUnitPrice(1, -3.0f), 0u); // a server's negative scale gives no negative price
    struct Case {
        uint32_t unit, gold, flags, maximum;
    };
    const Case cases[] = {
        {20, 95, 0, 4},         {20, 5, 0, 1},           // at least one
        {20, 100000, 0, 10},    {20, 100000, 0x80000, 250}, // the caps
        {0, 0, 0, 10},          {0, 0, 0x80000, 250},    // free: the cap
    };
    for (const Case& c : cases)
        EXPECT_EQ(VnBuyMaximum(c.unit, c.gold, c.flags), c.maximum) << c.unit << " " << c.gold << " " << c.flags;
}

namespace {

class VnBuyTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        m_image = GmCtlItemImageQuietCalls();
        GmCtlItemImageSetCallsForTest(&m_image);
        m_gold = GmGoldDefaultCalls();
        m_gold.gold = [] { return VnTestWorld::Current()->goldCarried; };
        m_gold.storageGold = [] { return 0u; };
        m_gold.quantity = [](uint32_t) { return 1u; };
        GmGoldSetCallsForTest(&m_gold);
        m_world.items[30] = {3, 1, 0, true, 0, 9, u"Short Bow", u"", 10};
        m_world.items[31] = {11, 1, 0, true, 0, 9, u"Arrows", u"", 1, 0x80000};
        m_world.goldCarried = 95;
        m_parent = Create(0, 0, 50);
        const uint32_t offers[2] = {30, 31};
        const CharUiDialogueChoice record = {{CHAR_TRANSACTION_BUY, 5, 0, 1}, 1.0f, 2, offers, nullptr, 0};
        InContext([&] {
            m_page = FrameCreate(m_parent, 0, 1, VnBuyProc, (uintptr_t)&record, nullptr);
            FrameSetRect(m_page, {0, 0}, {600, 500});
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
    uint32_t Child(uint32_t code) { return FrameGetChild(m_page, code); }
    uint32_t List() { return CtlViewGetPage(Child(VN_BUY_CHILD_LIST)); }
    void Choose(uint32_t item) {
        InContext([&] { CtlFrameListSelectItem(List(), item); });
    }
    uint32_t Picker() { return FrameGetChild(Child(VN_BUY_CHILD_DETAIL), VN_BUY_ITEM_CHILD_QUANTITY); }
    void SetQuantity(uint32_t value) {
        InContext([&] {
            const uint32_t edit = FrameGetChild(Picker(), VN_QUANTITY_CHILD_EDIT);
            wchar text[16];
            StrPrintf(text, 16, u"%u", value);
            CtlEditSetText(edit, text);
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    }
    void Click() {
        InContext([&] { CtlBtnClick(Child(VN_BUY_CHILD_BUY)); });
    }
    void Outcome(uint32_t msgId, uint32_t kind, uint32_t reason) {
        const uint32_t record[2] = {kind, reason};
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr); });
    }
    void GoldChanges(uint32_t gold) {
        m_world.goldCarried = gold;
        const uint32_t record[2] = {1, gold};
        InContext([&] { FrameBroadcastMsg(UI_MSG_ITEM_0EC, (uintptr_t)record, nullptr); });
    }
    uint32_t Maximum() {
        // The box's maximum: a value set far above it is clamped to it.
        uint32_t value = 0;
        InContext([&] {
            const uint32_t before = VnQuantityGetValue(Picker());
            VnQuantitySetValue(Picker(), 0xFFFFFFFF);
            value = VnQuantityGetValue(Picker());
            VnQuantitySetValue(Picker(), before);
        });
        return value;
    }

    VnTestWorld m_world;
    VnTestWorldScope m_scope{&m_world};
    GmCtlItemImageCalls m_image;
    GmGoldCalls m_gold;
    uint32_t m_parent = 0, m_page = 0;
};

} // namespace

TEST_F(VnBuyTest, ThreeUnitsAtTwentyGoOutAsSixtyAndThePurchaseSoundPlays) {
    // The list selects its first offer at opening; the detail shows it. The list wears the panel backdrop.
    EXPECT_TRUE(FrameIsShown(Child(VN_BUY_CHILD_DETAIL)));
    InContext([&] { EXPECT_TRUE(FrameHasClass(Child(VN_BUY_CHILD_LIST), UiCtlBackdropProc)); });
    uint32_t shown = 0;
    InContext([&] { shown = VnItemGetItemId(Child(VN_BUY_CHILD_DETAIL)); });
    EXPECT_EQ(shown, 30u);
    EXPECT_EQ(Maximum(), 4u); // 95 gold at 20
    EXPECT_TRUE(FrameIsEnabled(Child(VN_BUY_CHILD_BUY)));
    SetQuantity(3);
    Click();
    ASSERT_EQ(m_world.transacts.size(), 1u);
    EXPECT_EQ(m_world.transacts[0], (VnTestTransact{1, 60, {}, {}, 0, {30}, {3}}));
    // Pending: the button is off, so a second click buys nothing more.
    EXPECT_FALSE(FrameIsEnabled(Child(VN_BUY_CHILD_BUY)));
    Click();
    EXPECT_EQ(m_world.transacts.size(), 1u);
    Outcome(VN_UI_TRANSACTION_DONE, CHAR_TRANSACTION_SELL, 0); // another kind
    EXPECT_TRUE(m_world.sounds.empty());
    Outcome(VN_UI_TRANSACTION_DONE, CHAR_TRANSACTION_BUY, 0);
    EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{VN_BUY_SOUND}));
    EXPECT_TRUE(FrameIsEnabled(Child(VN_BUY_CHILD_BUY)));
}

TEST_F(VnBuyTest, TheGoldBoundsTheQuantityAndTheButton) {
    GoldChanges(5);
    EXPECT_EQ(Maximum(), 1u);
    EXPECT_FALSE(FrameIsShown(Picker())); // a maximum of 1 hides the box
    EXPECT_FALSE(FrameIsEnabled(Child(VN_BUY_CHILD_BUY))); // 1 x 20 > 5
    GoldChanges(100000);
    EXPECT_TRUE(FrameIsEnabled(Child(VN_BUY_CHILD_BUY)));
    EXPECT_EQ(Maximum(), 10u);
    Choose(31);
    EXPECT_EQ(Maximum(), 250u);
    // Spending the gold elsewhere turns the button off again.
    GoldChanges(1);
    EXPECT_FALSE(FrameIsEnabled(Child(VN_BUY_CHILD_BUY)));
}

TEST_F(VnBuyTest, ARefusedRequestShowsItsFailureAndLeavesThePageIdle) {
    Choose(30);
    m_world.blocked = true;
    Click();
    EXPECT_TRUE(m_world.transacts.empty());
    const uint32_t box = Child(VN_BUY_CHILD_MESSAGE);
    EXPECT_NE(box, 0u);
    EXPECT_TRUE(FrameIsEnabled(Child(VN_BUY_CHILD_BUY)));
    Outcome(VN_UI_TRANSACTION_FAILED, CHAR_TRANSACTION_BUY, 1); // nothing pending: ignored
    EXPECT_EQ(Child(VN_BUY_CHILD_MESSAGE), box);
    // A sent request that fails replaces the box and frees the button.
    m_world.blocked = false;
    Click();
    EXPECT_FALSE(FrameIsEnabled(Child(VN_BUY_CHILD_BUY)));
    Outcome(VN_UI_TRANSACTION_FAILED, CHAR_TRANSACTION_BUY, 1);
    EXPECT_NE(Child(VN_BUY_CHILD_MESSAGE), box);
    EXPECT_TRUE(FrameIsEnabled(Child(VN_BUY_CHILD_BUY)));
}
