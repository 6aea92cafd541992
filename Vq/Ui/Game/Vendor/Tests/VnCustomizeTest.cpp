// VnCustomizeTest.cpp: the customizer's page over the inventory panel: which items it lists, the look of a
// customized one, the button against the gold and the price, the request and its outcomes.
#include "Vq/Ui/Game/Vendor/VnCustomize.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/Vendor/Tests/VnUnlockTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Vendor/VnInventory.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"

#include <set>

namespace {

// Runs the customize page on a scripted world and call table and checks what it lists, enables and
// sends. The fixture fills the world first and then creates the page from a service record. The
// tests act through frame notifications and broadcasts, and read back frame states, recorded
// transactions and sounds. The lambda that answers whether an item is customizable captures
// nothing and finds the running test's set through this pointer, so the pointer must be set before
// the filter asks.
std::set<uint32_t>* s_customizable;

class VnCustomizeTest : public VnUnlockTest {
protected:
    void SetUp() override {
        VnUnlockTest::SetUp();
        m_image = GmCtlItemImageQuietCalls([](uint32_t) { return 1u; });
        GmCtlItemImageSetCallsForTest(&m_image);
        s_customizable = &m_customizable;
        m_unlockCalls.itemCustomizable = [](uint32_t item) { return s_customizable->count(item) != 0; };
        m_world.bagItem[0] = 100;
        m_world.items[100].type = 5;
        // 30: may be customized; 31: no customizer flag; 32: customized already; 33: flagged but stacked.
        for (uint32_t item : {30u, 31u, 32u, 33u}) m_world.items[item].type = 3;
        m_world.items[30].flags = m_world.items[32].flags = m_world.items[33].flags = VN_CUSTOMIZE_ITEM_FLAG;
        m_world.items[32].customized = true;
        // Item 31 is in this set but lacks the flag, and 33 has the flag but is not in the set, so
        // each fails on one condition alone. Item 32 is not in the set either and is listed only
        // because it is customized already.
        m_customizable = {30, 31};
        m_world.bagSlots[0] = {30, 31, 32, 33};
        m_world.prefs[61] = 1;
        m_world.goldCarried = 500;
        // The record lives on this stack and the page receives only its address, so the pointer is
        // good until SetUp returns.
        const VnServiceRecord record = {CHAR_TRANSACTION_CUSTOMIZE, {5, 500, 1}, 0, 0, nullptr};
        InContext([&] {
            m_page = FrameCreate(m_parent, 0, 10, VnServicePageProc(CHAR_TRANSACTION_CUSTOMIZE), (uintptr_t)&record, nullptr);
            FrameSetRect(m_page, {0, 0}, {600, 500});
        });
    }
    // m_image is a member, so its pointer is withdrawn before the fixture goes, but only after the
    // base teardown, which may still need the image calls.
    void TearDown() override {
        VnUnlockTest::TearDown();
        GmCtlItemImageSetCallsForTest(nullptr);
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_page, code); }
    // The inventory answers through the pointer; 0 means that it wrote no frame.
    uint32_t Element(uint32_t item) {
        uint32_t frame = 0;
        InContext([&] { FrameSendMsg(Child(VN_CUSTOMIZE_CHILD_INVENTORY), VN_INVENTORY_MSG_GET_ELEMENT, item, &frame); });
        return frame;
    }
    bool Listed(uint32_t item) {
        uint32_t shown = 0;
        InContext([&] { FrameSendMsg(Child(VN_CUSTOMIZE_CHILD_INVENTORY), VN_INVENTORY_MSG_IS_SHOWN, item, &shown); });
        return shown != 0;
    }
    // A double click is sent without a click before it, so the item has to be chosen by an earlier
    // Pick.
    void Pick(uint32_t item, bool twice = false) {
        InContext([&] { FrameNotify(Element(item), twice ? VN_ITEM_NOTIFY_DOUBLE_CLICK : VN_ITEM_NOTIFY_CLICK, 0, 0); });
    }
    bool Customizable() { return FrameIsEnabled(Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE)) != 0; }
    // The world changes before the broadcast, so a handler sees the same amount in the message and
    // in the world.
    void Gold(uint32_t gold) {
        m_world.goldCarried = gold;
        Broadcast(UI_MSG_ITEM_0EC, {1, gold});
    }

    GmCtlItemImageCalls m_image;
    std::set<uint32_t> m_customizable;
    uint32_t m_page = 0;
};

} // namespace

TEST(VnCustomizeFilter, FlagAndCustomizable) {
    VnTestWorld world;
    VnTestWorldScope scope(&world);
    std::set<uint32_t> customizable = {1, 2};
    s_customizable = &customizable;
    VnUnlockCalls calls = {};
    calls.itemCustomizable = [](uint32_t item) { return s_customizable->count(item) != 0; };
    VnUnlockSetCallsForTest(&calls);
    world.items[1].flags = VN_CUSTOMIZE_ITEM_FLAG; // flagged, customizable: shown
    world.items[2].flags = 0;                      // not flagged: hidden
    world.items[3].flags = VN_CUSTOMIZE_ITEM_FLAG; // flagged, customized: shown
    world.items[3].customized = true;
    world.items[4].flags = VN_CUSTOMIZE_ITEM_FLAG; // flagged, neither: hidden
    // The filter answers 0 for an item to keep and non-zero for one to hide.
    EXPECT_EQ(VnCustomizeInventoryFilter(1, 0), 0u);
    EXPECT_NE(VnCustomizeInventoryFilter(2, 0), 0u);
    EXPECT_EQ(VnCustomizeInventoryFilter(3, 0), 0u);
    EXPECT_NE(VnCustomizeInventoryFilter(4, 0), 0u);
    // The call table is a local of this test and must be detached before it goes out of scope.
    VnUnlockSetCallsForTest(nullptr);
}

TEST_F(VnCustomizeTest, ListsLooksAndTheButtonAgainstTheGold) {
    EXPECT_TRUE(Listed(30));
    EXPECT_FALSE(Listed(31));
    EXPECT_TRUE(Listed(32));
    EXPECT_FALSE(Listed(33));
    // The customized item: grey with text 979, never customizable.
    const uint32_t customized = Element(32);
    InContext([&] { EXPECT_EQ(FrameIsShown(FrameGetChild(customized, VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED)), 1u); });
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Element(30), VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED)));
    Pick(32);
    EXPECT_TRUE(FrameIsShown(Child(VN_CUSTOMIZE_CHILD_DETAIL)));
    // The gold is still 500 here, so the price is met and the item's own state is what disables
    // the button.
    EXPECT_FALSE(Customizable());
    // Gold equal to the price: enabled; one less: disabled.
    Pick(30);
    EXPECT_TRUE(Customizable());
    Gold(499);
    EXPECT_FALSE(Customizable());
    Gold(500);
    EXPECT_TRUE(Customizable());
    // A double click on the chosen item presses Customize.
    Pick(30, true);
    ASSERT_EQ(m_world.transacts.size(), 1u);
    EXPECT_EQ(m_world.transacts[0], (VnTestTransact{CHAR_TRANSACTION_CUSTOMIZE, 500, {30}, {}, 0, {}, {}}));
    // The button goes off once the request is sent, before any outcome has arrived.
    EXPECT_FALSE(Customizable());
    Broadcast(VN_UI_TRANSACTION_DONE, {CHAR_TRANSACTION_CUSTOMIZE});
    EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{VN_CUSTOMIZE_SOUND}));
}
