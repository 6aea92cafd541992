// VnInventoryTest.cpp: the player inventory panel and its bag selector over real frames: the lists and
// headings from the scripted inventory, the selection that moves on as items go, bags switched by their
// buttons and by attach and detach broadcasts, the owner's filter and the bag preference flags.
#include "Vq/Ui/Game/Vendor/VnInventory.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/Vendor/Tests/VnTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <set>

namespace {

std::set<uint32_t> s_vnHidden; // what the test filter hides

uint32_t VnTestFilter(uint32_t item, uintptr_t) {
    return s_vnHidden.count(item) ? 1u : 0u;
}

class VnInventoryTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        m_image = GmCtlItemImageQuietCalls();
        GmCtlItemImageSetCallsForTest(&m_image);
        s_vnHidden.clear();
        // Bags 0, 1 and 3 exist (bag items 100, 101, 103); bag 1 is empty. Equipped: 10.
        for (int32_t bag : {0, 1, 3}) {
            m_world.bagItem[bag] = 100 + (uint32_t)bag;
            m_world.items[100 + (uint32_t)bag] = {5, 1, 0, true, 0, 9, u"Bag " + std::u16string(1, u'A' + bag), u""};
        }
        m_world.bagSlots[0] = {20, 0, 21, 22};
        m_world.bagSlots[3] = {30};
        for (uint32_t item : {10u, 20u, 21u, 22u, 30u}) m_world.items[item] = {3, 1, 0, true, 0, 9, u"Item", u""};
        m_world.equipped[2] = 10;
        for (uint32_t pref : {61u, 62u, 63u, 64u, 79u}) m_world.prefs[pref] = 1;
        m_parent = Create(0, 0, 50);
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            if (n.notifyId == VN_INVENTORY_NOTIFY_SELECTION) m_selections.push_back(n.wparam ? *(const uint32_t*)n.wparam : 0);
            else if (n.notifyId == VN_INVENTORY_NOTIFY_ADDED) m_added.push_back((uint32_t)n.wparam);
            else if (n.notifyId == VN_INVENTORY_NOTIFY_DOUBLE_CLICK) m_doubleClicks.push_back((uint32_t)n.wparam);
            return 0;
        });
    }
    void TearDown() override {
        InContext([this] {
            if (FrameIsValid(m_parent)) FrameDestroy(m_parent);
        });
        GmCtlItemImageSetCallsForTest(nullptr);
        FrameTest::TearDown();
    }
    uint32_t Make(uint32_t bagSelectStyle = VN_BAG_SELECT_STYLE_EQUIPPED) {
        const VnPlayerInventoryCreate create = {bagSelectStyle, VnTestFilter, 0, VnItemFrameProc};
        InContext([&] {
            m_panel = FrameCreate(m_parent, 0, 4, VnPlayerInventoryProc, (uintptr_t)&create, nullptr);
            FrameSetRect(m_panel, {0, 0}, {300, 500});
        });
        return m_panel;
    }
    uint32_t Page() { return CtlViewGetPage(FrameGetChild(m_panel, VN_INVENTORY_CHILD_LIST)); }
    uint32_t BagButton(int32_t bag) { return FrameGetChild(FrameGetChild(m_panel, VN_INVENTORY_CHILD_BAG_SELECT), (uint32_t)bag); }
    std::u16string Heading(unsigned index) {
        TArray<wchar> text;
        InContext([&] { CtlTextGetCodedText(FrameGetChild(Page(), index), &text); });
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    std::u16string Expected(uint32_t textId, uint32_t bagItem) {
        std::u16string out;
        InContext([&] {
            TArray<wchar> name;
            name.Assign(VnCallsGet().itemName(bagItem, 2), StrLenOf(VnCallsGet().itemName(bagItem, 2)) + 1);
            out = textId ? TextFormat(textId, TEXT_PARAM_SEGMENT1, name.Ptr()) : name.Ptr();
        });
        return out;
    }
    static unsigned StrLenOf(const wchar* text) { return (unsigned)std::char_traits<char16_t>::length(text); }
    uint32_t Shown(uint32_t item) {
        uint32_t shown = 0;
        InContext([&] { FrameSendMsg(m_panel, VN_INVENTORY_MSG_IS_SHOWN, item, &shown); });
        return shown;
    }
    uint32_t ElementOf(uint32_t item) {
        uint32_t frame = 0;
        InContext([&] { FrameSendMsg(m_panel, VN_INVENTORY_MSG_GET_ELEMENT, item, &frame); });
        return frame;
    }
    void Broadcast(uint32_t msgId, std::vector<uint32_t> words) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)words.data(), nullptr); });
    }
    void Take(int32_t bag, uint32_t item) { Broadcast(UI_MSG_ITEM_0F1, {1, item, (uint32_t)bag, 0}); }
    void Place(int32_t bag, uint32_t item) { Broadcast(UI_MSG_ITEM_0EE, {1, item, (uint32_t)bag, 0}); }

    VnTestWorld m_world;
    VnTestWorldScope m_scope{&m_world};
    GmCtlItemImageCalls m_image;
    uint32_t m_parent = 0, m_panel = 0;
    std::vector<uint32_t> m_selections, m_added, m_doubleClicks;
};

} // namespace

TEST_F(VnInventoryTest, ListsEveryBagWithItsHeadingAndSelectsTheFirstItem) {
    Make();
    EXPECT_EQ(m_added, (std::vector<uint32_t>{10, 20, 21, 22, 30}));
    EXPECT_EQ(m_selections, (std::vector<uint32_t>{10}));
    for (uint32_t item : {10u, 20u, 21u, 22u, 30u}) EXPECT_EQ(Shown(item), 1u) << item;
    EXPECT_EQ(ElementOf(99), 0u);
    EXPECT_EQ(Heading(1), Expected(0, 100));    // bag 0 holds items: its name
    EXPECT_EQ(Heading(2), Expected(1041, 101)); // bag 1 is empty: text 1041 around its name
    // Bags without a bag item are off; the others as their flags say.
    EXPECT_FALSE(FrameIsEnabled(BagButton(2)));
    EXPECT_TRUE(CtlBtnIsChecked(BagButton(3)));
    EXPECT_TRUE(CtlBtnIsChecked(BagButton(VN_BAG_EQUIPPED)));
    // Emptying a bag turns its heading into 1041's form.
    Take(3, 30);
    EXPECT_EQ(Heading(4), Expected(1041, 103));
}

TEST_F(VnInventoryTest, RemovingTheSelectionMovesToNextThenLaterBagThenPreviousThenNone) {
    Make();
    m_selections.clear();
    // The selection on 21 (a click); removing it selects 22, the next in its bag.
    InContext([&] { FrameNotify(ElementOf(21), VN_ITEM_NOTIFY_CLICK, 0, 0); });
    Take(0, 21);
    // 22 is the last of bag 0: the first of a later bag (30 in bag 3).
    Take(0, 22);
    // 30 is alone in bag 3, the last bag: back to the previous item before it, bag 0's last (20).
    Take(3, 30);
    // 20 is alone: the equipped item 10 (before bag 0).
    Take(0, 20);
    // Nothing left: none.
    Broadcast(UI_MSG_ITEM_0F2, {1, 10, 2});
    EXPECT_EQ(m_selections, (std::vector<uint32_t>{21, 22, 30, 20, 10, 0}));
    // With nothing selected, a newly placed item in a bag that is on becomes the selection, shown on its element.
    m_world.items[40] = {3, 1, 0, true, 0, 9, u"New", u""};
    Place(0, 40);
    EXPECT_EQ(m_selections.back(), 40u);
    uint32_t state = 0;
    InContext([&] {
        FrameSendMsg(FrameGetChild(ElementOf(40), VN_ITEM_CHILD_SELECTION), GM_CTL_SELECTION_MSG_GET_STATE, 0, &state);
    });
    EXPECT_EQ(state, GM_CTL_SELECTION_SELECTED);
}

TEST_F(VnInventoryTest, BagSwitchesMoveTheSelectionAndAttachingLeavesThePreferenceAlone) {
    m_world.prefs[64] = 0; // bag 3 off by its flag
    Make(0);               // equipped off too
    EXPECT_FALSE(CtlBtnIsChecked(BagButton(3)));
    EXPECT_EQ(m_selections, (std::vector<uint32_t>{20}));
    // Switching bag 0 off by its button: the flag follows and the selection leaves bag 0 (nothing else on).
    InContext([&] { CtlBtnClick(BagButton(0)); });
    EXPECT_EQ(m_world.prefs[61], 0u);
    EXPECT_EQ(m_selections.back(), 0u);
    // Attaching bag 3 checks its button and shows it, but the flag stays 0.
    Broadcast(UI_MSG_ITEM_0E3, {1, 3, 103});
    EXPECT_TRUE(CtlBtnIsChecked(BagButton(3)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Page(), 7 + 4)));
    EXPECT_EQ(m_world.prefs[64], 0u);
    EXPECT_EQ(m_selections.back(), 30u);
    // Detaching it unchecks and disables the button; a broadcast of another inventory changes nothing.
    Broadcast(UI_MSG_ITEM_0E6, {2, 3});
    EXPECT_TRUE(CtlBtnIsChecked(BagButton(3)));
    Broadcast(UI_MSG_ITEM_0E6, {1, 3});
    EXPECT_FALSE(CtlBtnIsChecked(BagButton(3)));
    EXPECT_FALSE(FrameIsEnabled(BagButton(3)));
    EXPECT_EQ(m_selections.back(), 0u);
    // A bag slot out of range in a broadcast is refused with an Error line.
    Broadcast(UI_MSG_ITEM_0E3, {1, 9, 5});
    EXPECT_EQ(m_world.errors.size(), 1u);
}

TEST_F(VnInventoryTest, UnlistedTypesFilterAndReplacedElements) {
    m_world.items[22].type = 6; // never listed
    s_vnHidden = {20};          // hidden by the owner's filter
    Make();
    EXPECT_EQ(ElementOf(22), 0u);
    EXPECT_EQ(Shown(20), 0u);
    EXPECT_EQ(Shown(21), 1u);
    // The item changes so that the filter rejects it: hidden at once (and the selection moves off it).
    InContext([&] { FrameNotify(ElementOf(21), VN_ITEM_NOTIFY_CLICK, 0, 0); });
    s_vnHidden = {20, 21};
    Broadcast(UI_MSG_ITEM_106, {21});
    EXPECT_EQ(Shown(21), 0u);
    EXPECT_EQ(m_selections.back(), 30u);
    s_vnHidden.clear();
    Broadcast(UI_MSG_ITEM_106, {20});
    EXPECT_EQ(Shown(20), 1u);
    // An item placed twice replaces its element; a double click reaches the owner.
    const uint32_t before = ElementOf(30);
    Place(3, 30);
    EXPECT_NE(ElementOf(30), before);
    InContext([&] { FrameNotify(ElementOf(30), VN_ITEM_NOTIFY_DOUBLE_CLICK, 0, 0); });
    EXPECT_EQ(m_doubleClicks, (std::vector<uint32_t>{30}));
}

TEST(VnBagPref, FlagsOfTheBagButtons) {
    const int32_t bags[] = {0, 1, 2, 3, 4, 5, VN_BAG_EQUIPPED, -1};
    const uint32_t prefs[] = {61, 62, 63, 64, 79, PREF_FLAGS, PREF_FLAGS, PREF_FLAGS};
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(VnBagGetFlagPref(bags[i]), prefs[i]) << bags[i];
}
