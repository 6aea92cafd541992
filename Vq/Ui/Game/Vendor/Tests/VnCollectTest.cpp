// VnCollectTest.cpp: the collector's page: which stacks give how many trophies, whole stacks going without
// give amounts, the missing count following the inventory's messages (only the five bags count), a
// collection without a trophy, and one that would need more stacks than a request carries.
#include "Vq/Ui/Game/Vendor/VnCollect.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Ui/Game/Vendor/Tests/VnUnlockTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"

TEST(VnCollectPlan, SmallestStacksFirst) {
    struct Case {
        std::vector<uint32_t> items, quantities;
        uint32_t needed;
        std::vector<uint32_t> given, amounts;
    };
    const Case cases[] = {
        {{11, 12, 13}, {3, 1, 4}, 5, {12, 11, 13}, {1, 3, 1}}, // 1, 3 and 1 from the stacks of 1, 3 and 4
        {{11, 12}, {5, 9}, 5, {11}, {5}},                      // one stack covers it
        {{11, 12, 13}, {2, 2, 9}, 3, {11, 12}, {2, 1}},        // equal stacks by item id
        {{11}, {2}, 5, {11}, {2}},                             // not enough: all there is
        {{11}, {4}, 0, {}, {}},                                // nothing needed
    };
    for (const Case& c : cases) {
        TArray<VnCollectGive> plan;
        VnCollectPlan(c.items.data(), c.quantities.data(), (unsigned)c.items.size(), c.needed, &plan);
        std::vector<uint32_t> given, amounts;
        for (unsigned i = 0; i < plan.Count(); ++i) {
            given.push_back(plan[i].item);
            amounts.push_back(plan[i].amount);
        }
        EXPECT_EQ(given, c.given) << c.needed;
        EXPECT_EQ(amounts, c.amounts) << c.needed;
    }
}

namespace {

class VnCollectTest : public VnUnlockTest {
protected:
    void SetUp() override {
        VnUnlockTest::SetUp();
        Stack(900, 5); // the trophy the collector offers: 5 wanted
        Stack(800, 1); // the rewards
        Stack(801, 1);
    }
    void Stack(uint32_t item, uint32_t quantity, uint32_t definition = 77) {
        m_world.items[item].quantity = quantity;
        m_unlock.definitions[item] = definition;
    }
    void Open(uint32_t trophy) {
        const uint32_t rewards[] = {800, 801};
        const CharUiDialogueChoice record = {{CHAR_TRANSACTION_COLLECT, 5, 0, 1}, 1.0f, 2, rewards, nullptr, trophy};
        InContext([&] {
            m_page = FrameCreate(m_parent, 0, 10, VnServicePageProc(CHAR_TRANSACTION_COLLECT), (uintptr_t)&record, nullptr);
            FrameSetRect(m_page, {0, 0}, {600, 500});
        });
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_page, code); }
    void Choose(uint32_t reward) {
        InContext([&] { CtlFrameListSelectItem(CtlViewGetPage(Child(VN_COLLECT_CHILD_LIST)), reward); });
    }
    bool Collectable() { return FrameIsEnabled(Child(VN_COLLECT_CHILD_COLLECT)) != 0; }
    void Collect() {
        InContext([&] { CtlBtnClick(Child(VN_COLLECT_CHILD_COLLECT)); });
    }
    void Placed(uint32_t item, uint32_t bag) { Broadcast(UI_MSG_ITEM_0EE, {1, item, bag, 0}); }
    std::u16string Missing(uint32_t count) {
        return Coded([&] {
            TArray<wchar> name;
            const TextArg args[] = {TextArg(TEXT_PARAM_STR1), TextArg(u""), TextArg(0u)};
            TextFormatIntoList(&name, 8, args);
            return std::u16string(TextFormat(969, TEXT_PARAM_NUM1, count, TEXT_PARAM_SEGMENT1, name.Ptr()));
        });
    }

    uint32_t m_page = 0;
};

} // namespace

TEST_F(VnCollectTest, GivesTheSmallestStacksAndWholeStacksWithoutAmounts) {
    Stack(11, 3);
    Stack(12, 1);
    Stack(13, 4);
    Stack(14, 9, 78); // another kind of item
    m_world.inventory = {13, 14, 11, 12};
    Open(900);
    EXPECT_TRUE(Collectable()); // the first reward is chosen on arrival
    Choose(801);
    EXPECT_TRUE(Collectable());
    EXPECT_FALSE(FrameIsShown(Child(VN_COLLECT_CHILD_MISSING)));
    Collect();
    ASSERT_EQ(m_world.transacts.size(), 1u);
    EXPECT_EQ(m_world.transacts[0], (VnTestTransact{CHAR_TRANSACTION_COLLECT, 0, {12, 11, 13}, {1, 3, 1}, 0, {801}, {}}));
    Broadcast(VN_UI_TRANSACTION_DONE, {CHAR_TRANSACTION_COLLECT});
    EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{VN_COLLECT_SOUND}));
    // Exactly five in one stack: no give amounts (the whole stack).
    m_world.transacts.clear();
    m_world.inventory = {15};
    Stack(15, 5);
    InContext([&] { FrameDestroy(m_page); });
    Open(900);
    Choose(800);
    Collect();
    ASSERT_EQ(m_world.transacts.size(), 1u);
    EXPECT_EQ(m_world.transacts[0], (VnTestTransact{CHAR_TRANSACTION_COLLECT, 0, {15}, {}, 0, {800}, {}}));
}

TEST_F(VnCollectTest, MissingCountFollowsTheBags) {
    Stack(11, 3);
    Stack(12, 1);
    Stack(13, 4);
    m_world.inventory = {11};
    m_world.items[900].name = u"";
    Open(900);
    Choose(800);
    EXPECT_TRUE(FrameIsShown(Child(VN_COLLECT_CHILD_MISSING)));
    EXPECT_EQ(TextOf(Child(VN_COLLECT_CHILD_MISSING)), Missing(2));
    EXPECT_FALSE(Collectable());
    Placed(12, 0);
    EXPECT_EQ(TextOf(Child(VN_COLLECT_CHILD_MISSING)), Missing(1));
    Placed(13, 5); // a bag beyond the player's five
    EXPECT_FALSE(Collectable());
    Placed(13, 2);
    EXPECT_TRUE(Collectable());
    EXPECT_FALSE(FrameIsShown(Child(VN_COLLECT_CHILD_MISSING)));
    // Removing a stack, or a stack shrinking, counts again.
    Broadcast(UI_MSG_ITEM_0F1, {1, 13, 2, 0});
    EXPECT_FALSE(Collectable());
    Placed(13, 1);
    m_world.items[13].quantity = 0;
    Broadcast(UI_MSG_ITEM_106, {13});
    EXPECT_FALSE(Collectable());
}

TEST_F(VnCollectTest, WithoutATrophyNothingIsGiven) {
    Open(0);
    EXPECT_EQ(Child(VN_COLLECT_CHILD_MISSING), 0u);
    EXPECT_EQ(Child(VN_COLLECT_CHILD_TROPHY), 0u);
    Choose(800);
    EXPECT_TRUE(Collectable());
    Collect();
    ASSERT_EQ(m_world.transacts.size(), 1u);
    EXPECT_EQ(m_world.transacts[0], (VnTestTransact{CHAR_TRANSACTION_COLLECT, 0, {}, {}, 0, {800}, {}}));
    // A failure of the page's kind shows its box.
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_COLLECT, 1});
    EXPECT_NE(Child(VN_COLLECT_CHILD_MESSAGE), 0u);
}

TEST_F(VnCollectTest, MoreThanSixteenStacksAreExplainedNotSent) {
    Stack(900, 17);
    for (uint32_t item = 20; item < 40; ++item) {
        Stack(item, 1);
        m_world.inventory.push_back(item);
    }
    Open(900);
    Choose(800);
    EXPECT_TRUE(Collectable());
    Collect();
    EXPECT_TRUE(m_world.transacts.empty());
    EXPECT_NE(Child(VN_COLLECT_CHILD_MESSAGE), 0u);
}
