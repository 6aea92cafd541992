// InvTest.cpp: the inventory window over the scripted item world: the remembered bag at creation (0 and 22
// open none, slots past 4 are not remembered), bag keys, strip clicks and hovers, the host's messages and
// the companion answer, the bag broadcasts that close the open pane, the mobile gold's border, and where the
// gamepad cursor goes.
#include "Vq/Ui/Game/Inventory/Inv.h"

#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/Inventory/InvBags.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"
#include "Vq/Ui/Game/Inventory/Tests/InvTestWorld.h"

#include <gtest/gtest.h>

namespace {

class InvWindowTest : public InvTest {
protected:
    void SetUp() override {
        InvTest::SetUp();
        m_world.AddBag(0, 100, 20);
        m_world.AddBag(1, 101, 5);
        m_world.AddBag(2, 102, 10);
        m_world.AddBag(4, 104, 8);
        m_world.AddBag(6, 106, 4); // the auxiliary bag
    }
    uint32_t Window(uintptr_t companion = 0) {
        m_window = Make(InventoryProc, companion, {400, 700});
        return m_window;
    }
    uint32_t Open() {
        uint32_t bag = 0;
        InContext([&] { FrameSendMsg(m_window, INV_MSG_GET_OPEN_BAG, 0, &bag); });
        return bag;
    }
    void Send(unsigned msg, uintptr_t value = 0) {
        InContext([&] { FrameSendMsg(m_window, msg, value, nullptr); });
    }
    void Key(uint32_t key) {
        InContext([&] {
            const FrameMsgKey record = {key, 0, 0};
            FrameMsgSend(FrameFromId(m_window), FRAME_MSG_KEY_DOWN, (uintptr_t)&record, nullptr);
        });
    }
    void StripNotify(unsigned notify, uint32_t bag) {
        InContext([&] { FrameNotify(FrameGetChild(m_window, INV_CHILD_BAGS), notify, bag, 0); });
    }
    uint32_t m_window = 0;
};

} // namespace

TEST_F(InvWindowTest, TheRememberedBagOpensAtCreation) {
    struct Case {
        uint32_t pref, companion, open;
    };
    const Case cases[] = {
        {0, 0, ITEM_BAG_SLOTS},  // none remembered
        {22, 0, ITEM_BAG_SLOTS}, // an old block's "none"
        {3, 0, 2},               // bag slot 2
        {4, 0, ITEM_BAG_SLOTS},  // bag slot 3 holds no bag
        {3, 1, ITEM_BAG_SLOTS},  // the all-bags window is open: nothing remembered opens
        {0, 1, 4},               // ... and with nothing remembered the pack opens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pref " << c.pref << " companion " << c.companion);
        m_world.pref9 = c.pref;
        m_companion = c.companion;
        Window();
        EXPECT_EQ(Open(), c.open);
        if (c.open != ITEM_BAG_SLOTS) EXPECT_NE(FrameGetChild(m_window, InvPaneCode(c.open)), 0u);
        InContext([&] { FrameDestroy(m_window); });
    }
}

TEST_F(InvWindowTest, OpeningASlotPastFourLeavesThePreferenceAlone) {
    m_world.pref9 = 2;
    Window();
    EXPECT_EQ(Open(), 1u);
    m_world.calls.clear();
    Send(INV_MSG_OPEN_BAG, 6);
    EXPECT_EQ(Open(), 6u);
    EXPECT_NE(FrameGetChild(m_window, InvPaneCode(6)), 0u);
    EXPECT_EQ(m_world.pref9, 2u);
    EXPECT_EQ(m_world.Calls(), "");
    Send(INV_MSG_OPEN_BAG, 2);
    EXPECT_EQ(m_world.pref9, 3u);
    Send(INV_MSG_OPEN_BAG, 0xFFFFFFFF); // past every bag slot: nothing opens
    EXPECT_EQ(Open(), ITEM_BAG_SLOTS);
}

TEST_F(InvWindowTest, BagKeysAndStripClicks) {
    Window();
    Notes();
    Key(178 + 3); // slot 3 holds no bag: nothing, not even a notification
    EXPECT_EQ(Open(), ITEM_BAG_SLOTS);
    EXPECT_EQ(Notes(), "");
    Key(178 + 1);
    EXPECT_EQ(Open(), 1u);
    EXPECT_EQ(Notes(), "1:8 0, 1:7 1");
    Key(178 + 1); // the open bag's key: picked, stays open
    EXPECT_EQ(Open(), 1u);
    EXPECT_EQ(Notes(), "1:8 0");

    StripNotify(INV_BAGS_NOTIFY_CLICKED, 4);
    EXPECT_EQ(Open(), 4u);
    EXPECT_EQ(Notes(), "1:7 4") << "slot 4 opens without the picked notification";
    StripNotify(INV_BAGS_NOTIFY_CLICKED, 4);
    EXPECT_EQ(Open(), 4u) << "clicking the open slot does not close it";

    // Toggle closes the open one; open leaves it.
    Send(INV_MSG_OPEN_BAG, 4);
    EXPECT_EQ(Open(), 4u);
    Send(INV_MSG_TOGGLE_BAG, 4);
    EXPECT_EQ(Open(), ITEM_BAG_SLOTS);
    Send(INV_MSG_TOGGLE_BAG, 2);
    EXPECT_EQ(Open(), 2u);
    Send(INV_MSG_SHOW_LAST_BAG);
    EXPECT_EQ(Open(), 4u);
}

TEST_F(InvWindowTest, ACompanionIgnoresKeysClicksAndTheHostsOpenings) {
    m_companion = 1;
    Window(1);
    EXPECT_EQ(Open(), 4u);
    Key(178);
    StripNotify(INV_BAGS_NOTIFY_CLICKED, 1);
    Send(INV_MSG_OPEN_BAG, 2);
    Send(INV_MSG_TOGGLE_BAG, 2);
    EXPECT_EQ(Open(), 4u);
}

TEST_F(InvWindowTest, AHoverReplacesTheOpenPaneAndKeepsItHidden) {
    Window();
    Send(INV_MSG_OPEN_BAG, 0);
    const uint32_t first = FrameGetChild(m_window, 0);
    ASSERT_NE(first, 0u);
    StripNotify(INV_BAGS_NOTIFY_HOVERED, 2);
    EXPECT_EQ(Open(), 2u);
    EXPECT_TRUE(FrameIsValid(first));
    EXPECT_FALSE(FrameIsShown(first)) << "hidden, not destroyed";
    // A drag from the open pane ended: the hidden one goes.
    InContext([&] { FrameNotify(FrameGetChild(m_window, 2), 7, 0, 0); });
    EXPECT_FALSE(FrameIsValid(first));
}

TEST_F(InvWindowTest, SwappingOrRemovingTheOpenBagClosesItsPane) {
    Window();
    Send(INV_MSG_OPEN_BAG, 1);
    InContext([&] {
        const ItemUiBagsSwapped swapped = {1, 2, 1};
        FrameBroadcastMsg(UI_MSG_BAGS_SWAPPED, (uintptr_t)&swapped, nullptr);
    });
    EXPECT_EQ(Open(), ITEM_BAG_SLOTS);
    EXPECT_EQ(FrameGetChild(m_window, 1), 0u);
    InvSlotState strip0 = {};
    InContext([&] {
        FrameSendMsg(FrameGetChild(FrameGetChild(m_window, INV_CHILD_BAGS), 1), INV_SLOT_MSG_GET_STATE, 0, &strip0);
    });
    EXPECT_NE(strip0.kind, 13u) << "no highlight left";

    Send(INV_MSG_OPEN_BAG, 2);
    InContext([&] {
        const ItemUiBagSlot other = {1, 0};
        FrameBroadcastMsg(UI_MSG_BAG_REMOVED, (uintptr_t)&other, nullptr);
    });
    EXPECT_EQ(Open(), 2u);
    InContext([&] {
        const ItemUiBagSlot removed = {1, 2};
        FrameBroadcastMsg(UI_MSG_BAG_REMOVED, (uintptr_t)&removed, nullptr);
    });
    EXPECT_EQ(Open(), ITEM_BAG_SLOTS);
}

TEST_F(InvWindowTest, TheWindowTakesOnlyStorageGold) {
    Window();
    for (uint32_t kind : {(uint32_t)MOUSE_OP_DRAG_GOLD, (uint32_t)MOUSE_OP_DRAG_STORAGE_GOLD, MOUSE_OP_DRAG_ITEM}) {
        int32_t accept = 0;
        InContext([&] {
            FrameMsgDrag drag = {0, 0, kind, nullptr, 0, &accept, 0, 0};
            FrameMsgSend(FrameFromId(m_window), FRAME_MSG_DRAG_QUERY, (uintptr_t)&drag, nullptr);
        });
        EXPECT_EQ(accept, kind == MOUSE_OP_DRAG_STORAGE_GOLD ? 5 : 0) << kind;
    }
}

TEST_F(InvWindowTest, TheMobileWindowsGoldWearsTheFrameBorder) {
    m_world.mobile = true;
    Window();
    const uint32_t gold = FrameGetChild(m_window, INV_CHILD_GOLD);
    ASSERT_NE(gold, 0u);
    MathRect insets = {};
    InContext([&] { FrameGetInsets(&insets, gold); });
    // The gold display has no insets of its own: these are the border's.
    for (float inset : {insets.x0, insets.y0, insets.x1, insets.y1}) EXPECT_EQ(inset, UI_FRAME_BORDER_WIDTH);
}

namespace {

// The frame the gamepad cursor is sent on to from frame (0: none named).
uint32_t InvGamepadTarget(FrameTest& test, uint32_t frame) {
    FrameGamepadTarget target = {};
    target.x = target.y = GAMEPAD_TARGET_NONE;
    test.InContext([&] {
        const MathVec2 point = {0, 0};
        FrameMsgSend(FrameFromId(frame), FRAME_MSG_GAMEPAD_TARGET, (uintptr_t)&point, &target);
    });
    return target.frameId;
}

TEST_F(InvWindowTest, TheGamepadCursorGoesToTheOpenPaneOrElseTheStripsFirstPlace) {
    Window();
    ASSERT_EQ(Open(), ITEM_BAG_SLOTS);
    const uint32_t strip = FrameGetChild(m_window, INV_CHILD_BAGS);
    ASSERT_NE(strip, 0u);
    EXPECT_EQ(InvGamepadTarget(*this, m_window), strip);
    EXPECT_EQ(InvGamepadTarget(*this, strip), FrameGetChild(strip, 0));
    Send(INV_MSG_OPEN_BAG, 2);
    ASSERT_EQ(Open(), 2u);
    EXPECT_EQ(InvGamepadTarget(*this, m_window), FrameGetChild(m_window, InvPaneCode(2)));
    Send(INV_MSG_TOGGLE_BAG, 2); // closed again: back to the strip
    ASSERT_EQ(Open(), ITEM_BAG_SLOTS);
    EXPECT_EQ(InvGamepadTarget(*this, m_window), strip);
}

} // namespace
