// InvAuxiliaryTest.cpp: the auxiliary bag window over the scripted item world: a place per entry of bag slot
// 6 in rows of four that take no moves, the items counted down as they leave (the last closes the window),
// and "AcceptAll" only while items remain.
#include "Vq/Ui/Game/Inventory/InvAuxiliary.h"

#include "Engine/Controls/CtlBtn.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"
#include "Vq/Ui/Game/Inventory/Tests/InvTestWorld.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t AUX_BAG_ITEM = 106;
constexpr uint32_t AUX_FIRST = 600; // the waiting items: 600, 601, ...

class InvAuxiliaryTest : public InvTest {
protected:
    // A bag of slots entries in slot 6, filled with items up to count.
    void Fill(unsigned slots, unsigned count) {
        m_world.AddBag(ITEM_BAG_SLOT_AUX, AUX_BAG_ITEM, slots);
        for (unsigned i = 0; i < count; ++i) {
            InvTestItem item;
            item.type = 2;
            item.equipMask = 1;
            m_world.Put(ITEM_BAG_SLOT_AUX, i, AUX_FIRST + i, item);
        }
    }
    uint32_t Window() {
        m_window = Make(InvAuxiliaryProc, 0, {200, 300});
        RunPass(16);
        return m_window;
    }
    uint32_t Place(unsigned i) {
        uint32_t place = 0;
        InContext([&] { place = FrameGetChild(m_window, INV_AUX_CHILD_SLOT_FIRST + i); });
        return place;
    }
    InvSlotState State(unsigned i) {
        InvSlotState state = {};
        InContext([&] { FrameSendMsg(Place(i), INV_SLOT_MSG_GET_STATE, 0, &state); });
        return state;
    }
    uint32_t Remaining() {
        uint32_t remaining = 99;
        InContext([&] { FrameSendMsg(m_window, INV_AUX_MSG_GET_REMAINING, 0, &remaining); });
        return remaining;
    }
    void Removed(uint32_t item, uint32_t bagSlot, uint32_t index) {
        const ItemUiBagItem record = {1, item, bagSlot, index};
        InContext([&] { FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, (uintptr_t)&record, nullptr); });
    }
    void AcceptAll() {
        InContext([&] { CtlBtnClick(FrameGetChild(m_window, INV_AUX_CHILD_ACCEPT_ALL)); });
    }
    bool Open() {
        bool open = false;
        InContext([&] { open = FrameIsValid(m_window) != 0; });
        return open;
    }

    uint32_t m_window = 0;
};

} // namespace

TEST_F(InvAuxiliaryTest, EachEntryIsAPlaceInRowsOfFourThatTakesNoMoves) {
    Fill(6, 5);
    Window();
    struct PlaceCase {
        unsigned index;
        uint32_t item;
        float x, y; // bottom-left corner in the window's 300 units of height
    };
    const PlaceCase cases[] = {
        {0, AUX_FIRST, 0, 252}, {3, AUX_FIRST + 3, 123, 252}, {4, AUX_FIRST + 4, 0, 202}, {5, 0, 41, 202},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.index);
        const InvSlotState state = State(c.index);
        EXPECT_EQ(state.item, c.item);
        EXPECT_EQ(state.flags, (uint32_t)INV_SLOT_FLAG_COUNT);
        MathVec2 at = {}, size = {};
        InContext([&] { FrameGetGeometry(Place(c.index), &at, &size, nullptr, nullptr); });
        EXPECT_FLOAT_EQ(at.x, c.x);
        EXPECT_FLOAT_EQ(at.y, c.y);
        EXPECT_FLOAT_EQ(size.x, 39);
        EXPECT_FLOAT_EQ(size.y, 48);
    }
    EXPECT_EQ(Place(6), 0u);
    EXPECT_EQ(Remaining(), 5u);
    // An item dropped on a place is not taken.
    const GmDragSource source = {GM_DRAG_SOURCE_ITEM, AUX_FIRST + 1, 0};
    int32_t accept = -1;
    InContext([&] { accept = InvSlotDragMsg(Place(5), FRAME_MSG_DRAG_QUERY, MOUSE_OP_DRAG_ITEM, &source, 0, 0); });
    EXPECT_EQ(accept, INV_ACCEPT_NONE);
}

TEST_F(InvAuxiliaryTest, ItemsLeavingTheBagAreCountedDownAndTheLastClosesTheWindow) {
    Fill(4, 2);
    Window();
    Removed(AUX_FIRST, 0, 0);      // from another bag slot
    Removed(999, ITEM_BAG_SLOT_AUX, 0); // never shown
    EXPECT_EQ(Remaining(), 2u);
    EXPECT_EQ(State(0).item, AUX_FIRST);
    Removed(AUX_FIRST, ITEM_BAG_SLOT_AUX, 0);
    EXPECT_EQ(Remaining(), 1u);
    EXPECT_EQ(State(0).item, 0u);
    EXPECT_EQ(State(0).flags, (uint32_t)INV_SLOT_FLAG_COUNT);
    Removed(AUX_FIRST, ITEM_BAG_SLOT_AUX, 0); // already gone
    EXPECT_EQ(Remaining(), 1u);
    AcceptAll();
    EXPECT_EQ(m_world.Calls(), "115");
    ASSERT_TRUE(Open());
    Removed(AUX_FIRST + 1, ITEM_BAG_SLOT_AUX, 1);
    EXPECT_FALSE(Open());
}

TEST_F(InvAuxiliaryTest, AcceptAllWithNothingLeftSendsNothing) {
    Fill(4, 0);
    Window();
    EXPECT_EQ(Remaining(), 0u);
    AcceptAll();
    EXPECT_EQ(m_world.Calls(), "");
    EXPECT_TRUE(Open());
}
