// VnUnlockItemTest.cpp: the item unlock page: the type filters and their stock requests, the stock grouped by
// profession with the groups' first state, items with nothing to unlock, the purchase type by target item
// type, the unlock request and its outcomes, and a replaced item keeping its place and selection.
#include "Vq/Ui/Game/Vendor/VnUnlockItem.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Ui/Game/Vendor/Tests/VnUnlockTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnCredit.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"

namespace {

struct VnUnlockItemWorld {
    std::map<uint32_t, uint32_t> costs;
    static VnUnlockItemWorld*& Current() {
        static VnUnlockItemWorld* s_world;
        return s_world;
    }
};

class VnUnlockItemTest : public VnUnlockTest {
protected:
    void SetUp() override {
        VnUnlockTest::SetUp();
        VnUnlockItemWorld::Current() = &m_items;
        m_unlockCalls.itemUnlockCost = [](uint32_t item) {
            auto it = VnUnlockItemWorld::Current()->costs.find(item);
            return it == VnUnlockItemWorld::Current()->costs.end() ? 0u : it->second;
        };
        m_unlockCalls.itemTypeText = [](uint32_t, uint32_t) { return 100298u; };
        m_world.primaryProfession = 3;
        Item(101, 3, 0, 3000); // the player's profession, an item unlock
        Item(102, 3, 0, 0);    // nothing to unlock
        Item(103, 5, 0, 500);  // another profession
        Item(104, 11, 5, 500); // an upgrade for item type 5: the header-less group
        Item(105, 3, 0, 700);
        m_world.items[106] = VnTestItem{};
        m_world.items[106].type = 2; // not a component
    }
    void TearDown() override {
        VnUnlockTest::TearDown();
        VnUnlockItemWorld::Current() = nullptr;
    }
    void Item(uint32_t id, uint32_t profession, uint32_t target, uint32_t cost) {
        VnTestItem& item = m_world.items[id];
        item.type = VN_UNLOCK_ITEM_TYPE_COMPONENT;
        item.profession = profession;
        item.property603 = target;
        m_items.costs[id] = cost;
    }
    void Open() {
        const VnServiceRecord record = {CHAR_TRANSACTION_UNLOCK_ITEM, {}, 0, 0, nullptr};
        InContext([&] {
            m_page = FrameCreate(m_parent, 0, 10, VnServicePageProc(CHAR_TRANSACTION_UNLOCK_ITEM), (uintptr_t)&record, nullptr);
            FrameSetRect(m_page, {0, 0}, {700, 600});
        });
    }
    void Stock(std::vector<uint32_t> items) {
        const CharUiIntList stock = {CHAR_TRANSACTION_UNLOCK_ITEM, (uint32_t)items.size(), items.data()};
        InContext([&] { FrameBroadcastMsg(UI_MSG_CHAR_0B8, (uintptr_t)&stock, nullptr); });
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_page, code); }
    uint32_t Group(uint32_t key) { return CtlFrameListGetItemFrameId(CtlViewGetPage(Child(VN_UNLOCK_ITEM_CHILD_LIST)), key); }
    uint32_t Items(uint32_t key) { return FrameGetChild(Group(key), VN_UNLOCK_ITEM_GROUP_CHILD_ITEMS); }
    void Select(uint32_t key, uint32_t item) {
        InContext([&] { CtlFrameListSelectItem(Items(key), item); });
    }
    uint32_t Detail() { return VnItemGetItemId(Child(VN_UNLOCK_ITEM_CHILD_DETAIL)); }
    bool Unlockable() { return FrameIsEnabled(Child(VN_UNLOCK_ITEM_CHILD_UNLOCK)) != 0; }
    std::vector<uint32_t> Order(uint32_t key) {
        std::vector<uint32_t> order;
        InContext([&] {
            uint32_t code = 0;
            CtlFrameListGetRelatedItem(Items(key), CTL_FRAMELIST_REL_FIRST, 0, nullptr, &code);
            while (code) {
                order.push_back(code);
                uint32_t next = 0;
                CtlFrameListGetRelatedItem(Items(key), CTL_FRAMELIST_REL_NEXT, code, nullptr, &next);
                code = next;
            }
        });
        return order;
    }

    VnUnlockItemWorld m_items;
    uint32_t m_page = 0;
};

} // namespace

TEST_F(VnUnlockItemTest, PurchaseTypeByTargetItemType) {
    struct Case {
        uint32_t type, target, cost, purchase;
    };
    const Case cases[] = {
        {8, 0, 10, VN_PURCHASE_TYPE_ITEM},    {8, 5, 10, VN_PURCHASE_TYPE_UPGRADE}, {8, 41, 10, VN_PURCHASE_TYPE_UPGRADE},
        {8, 5, 0, VN_PURCHASE_TYPE_NONE},     // nothing to unlock
        {2, 0, 10, VN_PURCHASE_TYPE_NONE},    // not a component
        {8, 3, 10, VN_PURCHASE_TYPE_NONE},    // a target type the prices do not know: an Error line
    };
    for (const Case& c : cases) {
        m_world.items[200] = VnTestItem{};
        m_world.items[200].type = c.type;
        m_world.items[200].property603 = c.target;
        m_items.costs[200] = c.cost;
        EXPECT_EQ(VnUnlockItemPurchaseType(200), c.purchase) << c.type << " " << c.target << " " << c.cost;
    }
    EXPECT_EQ(VnUnlockItemPurchaseType(0), VN_PURCHASE_TYPE_NONE);
    EXPECT_EQ(m_world.errors.size(), 1u);
}

TEST_F(VnUnlockItemTest, TypeZeroStartsCheckedAndOnlyANewFilterAsksForStock) {
    Open();
    EXPECT_TRUE(CtlBtnIsChecked(Child(VN_UNLOCK_ITEM_CHILD_FILTER)));
    InContext([&] { CtlBtnClick(Child(VN_UNLOCK_ITEM_CHILD_FILTER)); });
    EXPECT_TRUE(m_unlock.sent.empty());
    InContext([&] { CtlBtnClick(Child(VN_UNLOCK_ITEM_CHILD_FILTER + 1)); }); // item type 27
    EXPECT_EQ(m_unlock.sent, (std::vector<uint32_t>{0x0F000000u | 27}));
    EXPECT_FALSE(CtlBtnIsChecked(Child(VN_UNLOCK_ITEM_CHILD_FILTER)));
}

TEST_F(VnUnlockItemTest, StockGroupsUnlocksAndReplacements) {
    m_unlock.stats[11] = 2999;
    Open();
    Stock({101, 102, 103, 104, 105, 106});
    EXPECT_EQ(m_world.errors.size(), 1u); // 106 is no component
    // The player's profession starts open, another profession closed; the upgrades' group has no header.
    EXPECT_TRUE(FrameIsShown(Items(3)));
    EXPECT_FALSE(FrameIsShown(Items(5)));
    EXPECT_EQ(FrameGetChild(Group(0), VN_UNLOCK_ITEM_GROUP_CHILD_HEADER), 0u);
    EXPECT_EQ(Order(3), (std::vector<uint32_t>{101, 102, 105}));
    // Nothing to unlock: the tag, no price, no button.
    Select(3, 102);
    EXPECT_EQ(Detail(), 102u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Child(VN_UNLOCK_ITEM_CHILD_DETAIL), VN_UNLOCK_ITEM_ELEMENT_CHILD_TAG)));
    EXPECT_FALSE(FrameIsShown(Child(VN_UNLOCK_ITEM_CHILD_PRICE)));
    EXPECT_FALSE(Unlockable());
    // 3000 points wanted, 2999 held; a credit of kind 0 pays instead.
    Select(3, 101);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Child(VN_UNLOCK_ITEM_CHILD_DETAIL), VN_UNLOCK_ITEM_ELEMENT_CHILD_TAG)));
    EXPECT_TRUE(FrameIsShown(Child(VN_UNLOCK_ITEM_CHILD_PRICE)));
    EXPECT_FALSE(Unlockable());
    SetPoints(3000);
    EXPECT_TRUE(Unlockable());
    // Selecting in another group clears this one's selection.
    Select(0, 104);
    uint32_t selected = 7;
    InContext([&] { FrameSendMsg(Group(3), VN_UNLOCK_ITEM_GROUP_MSG_GET_SELECTION, 0, &selected); });
    EXPECT_EQ(selected, 0u);
    EXPECT_EQ(Detail(), 104u);
    Select(3, 101);
    InContext([&] { CtlBtnClick(Child(VN_UNLOCK_ITEM_CHILD_UNLOCK)); });
    ASSERT_EQ(m_world.transacts.size(), 1u);
    EXPECT_EQ(m_world.transacts[0], (VnTestTransact{CHAR_TRANSACTION_UNLOCK_ITEM, 0, {}, {}, 0, {101}, {}}));
    EXPECT_FALSE(Unlockable());
    Broadcast(VN_UI_TRANSACTION_DONE, {CHAR_TRANSACTION_UNLOCK_SKILL});
    EXPECT_FALSE(Unlockable());
    Broadcast(VN_UI_TRANSACTION_DONE, {CHAR_TRANSACTION_UNLOCK_ITEM});
    EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{VN_UNLOCK_ITEM_SOUND}));
    // The unlocked item is replaced by its next one, in its place and still selected.
    Item(107, 3, 0, 0);
    Broadcast(UI_MSG_CHAR_0BC, {CHAR_TRANSACTION_UNLOCK_ITEM, 101, 107});
    EXPECT_EQ(Order(3), (std::vector<uint32_t>{107, 102, 105}));
    EXPECT_EQ(Detail(), 107u);
    EXPECT_FALSE(Unlockable());
    // A failure of the page's kind while pending shows its box.
    Select(3, 105);
    InContext([&] { CtlBtnClick(Child(VN_UNLOCK_ITEM_CHILD_UNLOCK)); });
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_UNLOCK_ITEM, 1});
    EXPECT_NE(Child(VN_UNLOCK_ITEM_CHILD_MESSAGE), 0u);
    EXPECT_TRUE(Unlockable());
}
