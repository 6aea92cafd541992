// VnUnlockHeroTest.cpp: the hero unlock page: the hero list message with unlocked heroes and ids past the
// table, the price line and the unlock button against the reward points, the request and its outcomes, and
// the preview that follows the selection and gives way on a short list.
#include "Vq/Ui/Game/Vendor/VnUnlockHero.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Ui/Game/Vendor/Tests/VnUnlockTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"

namespace {

class VnUnlockHeroTest : public VnUnlockTest {
protected:
    void SetUp() override {
        VnUnlockTest::SetUp();
        m_unlock.heroes[1] = {5001, 5002, 3000};
        m_unlock.heroes[2] = {5003, 5004, 6000};
        m_unlock.stats[11] = 2999;
    }
    void Open(float height = 500) {
        InContext([&] {
            m_page = FrameCreate(m_parent, 0, 10, VnServicePageProc(VN_SERVICE_HERO_UNLOCK), 0, nullptr);
            FrameSetRect(m_page, {0, 0}, {600, height});
        });
        // Hero 2 is the account's already; 40 lies past the hero table.
        const CharUiEntry entries[] = {{1, 0, 20, 3, 0, 11, 12, 0}, {2, 0, 20, 6, 0, 21, 22, 2}, {40, 0, 20, 1, 0, 0, 0, 0}};
        const CharUiEntryList list = {0, 3, entries};
        InContext([&] { FrameBroadcastMsg(UI_MSG_CHAR_0B7, (uintptr_t)&list, nullptr); });
        RunPass(16);
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_page, code); }
    uint32_t List() { return Child(VN_UNLOCK_HERO_CHILD_LIST); }
    uint32_t Entries() { return CtlViewGetPage(FrameGetChild(List(), VN_UNLOCK_HERO_LIST_CHILD_VIEW)); }
    uint32_t Entry(uint32_t hero) { return CtlFrameListGetItemFrameId(Entries(), hero); }
    uint32_t Preview() { return FrameGetChild(List(), VN_UNLOCK_HERO_LIST_CHILD_PREVIEW); }
    void Select(uint32_t hero) {
        InContext([&] { CtlFrameListSelectItem(Entries(), hero); });
    }
    bool Unlockable() { return FrameIsEnabled(Child(VN_UNLOCK_HERO_CHILD_UNLOCK)) != 0; }
    void Unlock() {
        InContext([&] { CtlBtnClick(Child(VN_UNLOCK_HERO_CHILD_UNLOCK)); });
    }
    std::u16string PriceText(uint32_t cost) {
        return Coded([&] { return std::u16string(TextFormat(54516, TEXT_PARAM_NUM1, cost)); });
    }

    uint32_t m_page = 0;
};

} // namespace

TEST_F(VnUnlockHeroTest, PriceAndButtonFollowThePointsWithoutReselection) {
    Open();
    EXPECT_EQ(m_world.errors.size(), 1u); // hero 40
    EXPECT_NE(Entry(1), 0u);
    EXPECT_EQ(Entry(40), 0u);
    // The list selects the first hero it receives.
    const uint32_t price = Child(VN_UNLOCK_HERO_CHILD_PRICE);
    EXPECT_TRUE(FrameIsShown(price));
    EXPECT_EQ(TextOf(price), PriceText(3000));
    EXPECT_EQ(ColourOf(price), VN_UNLOCK_HERO_COLOR_UNAFFORDABLE);
    EXPECT_EQ(ColourOf(FrameGetChild(Entry(1), VN_UNLOCK_HERO_ENTRY_CHILD_PRICE)), VN_UNLOCK_HERO_COLOR_UNAFFORDABLE);
    EXPECT_FALSE(Unlockable());
    SetPoints(3000);
    EXPECT_EQ(ColourOf(price), VN_UNLOCK_HERO_COLOR_NORMAL);
    EXPECT_EQ(ColourOf(FrameGetChild(Entry(1), VN_UNLOCK_HERO_ENTRY_CHILD_PRICE)), VN_UNLOCK_HERO_COLOR_NORMAL);
    EXPECT_TRUE(Unlockable());
    EXPECT_EQ(TextOf(Child(VN_UNLOCK_HERO_CHILD_POINTS)),
              Coded([] { return std::u16string(TextFormat(1070, TEXT_PARAM_NUM1, 3000u)); }));
    // The account's hero: 1076 in its entry, a grey line naming it, no unlocking whatever the points.
    SetPoints(100000);
    Select(2);
    EXPECT_EQ(TextOf(FrameGetChild(Entry(2), VN_UNLOCK_HERO_ENTRY_CHILD_PRICE)),
              Coded([] { return std::u16string(TextGet(1076)); }));
    EXPECT_EQ(ColourOf(FrameGetChild(Entry(2), VN_UNLOCK_HERO_ENTRY_CHILD_PRICE)), VN_UNLOCK_HERO_COLOR_UNLOCKED);
    EXPECT_EQ(TextOf(price), Coded([] {
                  TArray<wchar> name;
                  TextGetInto(&name, 5003);
                  return std::u16string(TextFormat(54559, TEXT_PARAM_SEGMENT1, name.Ptr()));
              }));
    EXPECT_EQ(ColourOf(price), VN_UNLOCK_HERO_COLOR_UNLOCKED);
    EXPECT_FALSE(Unlockable());
    InContext([&] { CtlBtnClick(Child(VN_UNLOCK_HERO_CHILD_CLOSE)); });
    EXPECT_EQ(m_closes, 1u);
}

TEST_F(VnUnlockHeroTest, RequestWaitsForItsOwnKind) {
    SetPoints(3000);
    Open();
    Select(1);
    Unlock();
    EXPECT_EQ(m_unlock.sent, (std::vector<uint32_t>{0x0E000001}));
    EXPECT_FALSE(Unlockable());
    // Another page's success and a failure of another kind leave the hero pending.
    Broadcast(VN_UI_TRANSACTION_DONE, {CHAR_TRANSACTION_UNLOCK_ITEM});
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_UNLOCK_SKILL, 1});
    EXPECT_FALSE(Unlockable());
    EXPECT_EQ(Child(VN_UNLOCK_HERO_CHILD_MESSAGE), 0u);
    // A failure of kind 14: its box, the selection kept, the request may go again.
    Broadcast(VN_UI_TRANSACTION_FAILED, {VN_SERVICE_HERO_UNLOCK, 1});
    EXPECT_NE(Child(VN_UNLOCK_HERO_CHILD_MESSAGE), 0u);
    EXPECT_TRUE(Unlockable());
    // A double click on the entry presses the button.
    InContext([&] {
        FrameMsgMouse mouse = {};
        mouse.button = 0;
        mouse.flags = FRAME_MOUSE_DOUBLE_CLICK;
        FrameMsgSend(FrameFromId(Entry(1)), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
    });
    EXPECT_EQ(m_unlock.sent.size(), 2u);
    // Success: the entry turns unlocked and the button stays off.
    Broadcast(VN_UI_TRANSACTION_DONE, {VN_SERVICE_HERO_UNLOCK});
    EXPECT_EQ(TextOf(FrameGetChild(Entry(1), VN_UNLOCK_HERO_ENTRY_CHILD_PRICE)),
              Coded([] { return std::u16string(TextGet(1076)); }));
    EXPECT_EQ(ColourOf(Child(VN_UNLOCK_HERO_CHILD_PRICE)), VN_UNLOCK_HERO_COLOR_UNLOCKED);
    EXPECT_FALSE(Unlockable());
    // Outcomes with nothing pending are ignored; a refused request shows its box and sends nothing.
    Broadcast(VN_UI_TRANSACTION_FAILED, {VN_SERVICE_HERO_UNLOCK, 1});
    const uint32_t box = Child(VN_UNLOCK_HERO_CHILD_MESSAGE);
    Select(2);
    Select(1);
    EXPECT_EQ(Child(VN_UNLOCK_HERO_CHILD_MESSAGE), box);
    m_unlock.heroes[3] = {5005, 5006, 10};
    const CharUiEntry more[] = {{3, 0, 20, 2, 0, 0, 0, 0}};
    const CharUiEntryList list = {0, 1, more};
    InContext([&] { FrameBroadcastMsg(UI_MSG_CHAR_0B7, (uintptr_t)&list, nullptr); });
    Select(3);
    m_world.blocked = true;
    Unlock();
    EXPECT_NE(Child(VN_UNLOCK_HERO_CHILD_MESSAGE), box);
    EXPECT_EQ(m_unlock.sent.size(), 2u);
    EXPECT_TRUE(Unlockable());
}

TEST_F(VnUnlockHeroTest, PreviewFollowsTheSelectionAndGivesWayOnAShortList) {
    Open(700);
    const uint32_t name = FrameGetChild(Preview(), VN_HERO_PREVIEW_CHILD_NAME);
    // The first hero is selected on arrival and previewed.
    EXPECT_EQ(TextOf(name), Coded([] { return std::u16string(TextGet(5001)); }));
    // Cleared, the panel hides every child; the next hero shows them again.
    InContext([&] { FrameSendMsg(Preview(), VN_HERO_PREVIEW_MSG_CLEAR, 0, nullptr); });
    EXPECT_FALSE(FrameIsShown(name));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Preview(), VN_HERO_PREVIEW_CHILD_DOLL)));
    Select(2);
    RunPass(16);
    EXPECT_TRUE(FrameIsShown(Preview()));
    EXPECT_TRUE(FrameIsShown(name));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Preview(), VN_HERO_PREVIEW_CHILD_DOLL)));
    EXPECT_EQ(TextOf(name), Coded([] { return std::u16string(TextGet(5003)); }));
    MathVec2 size = {0, 0};
    InContext([&] { FrameMeasure(&size, Preview(), {400, 1000}); });
    EXPECT_EQ(size.y, VN_HERO_PREVIEW_MAX_HEIGHT);
    // The list shorter than twice the preview: the preview is hidden.
    InContext([&] { FrameSetRect(m_page, {0, 0}, {600, 300}); });
    RunPass(16);
    EXPECT_FALSE(FrameIsShown(Preview()));
    InContext([&] { FrameSetRect(m_page, {0, 0}, {600, 700}); });
    RunPass(16);
    EXPECT_TRUE(FrameIsShown(Preview()));
}
