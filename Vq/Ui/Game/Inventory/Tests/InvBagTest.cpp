// InvBagTest.cpp: the bag pane over the scripted item world: the grid in its three styles, the title bar by
// style, the double click as a table of item kinds, the item broadcasts (an index past the slots is dropped),
// and trade locks.
#include "Vq/Ui/Game/Inventory/InvBag.h"

#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"
#include "Vq/Ui/Game/Inventory/Tests/InvTestWorld.h"

#include <gtest/gtest.h>

namespace {

// The calls the world records carry these ids in plain digits, as in "equip 120 500", so
// renumbering an item means changing its expected strings too. The ids from P_SWORD on follow the
// order in which SetUp fills the backpack, so an item's entry there is its id less 120: the
// potion, 123, lies in entry 3.
enum : uint32_t {
    P_BACKPACK = 100,
    P_BELT = 101,
    P_SWORD = 120,
    P_CHARM = 121,   // flag 0x1000000 items below are applied or used
    P_RUNE = 122,
    P_POTION = 123,
    P_DYE = 124,
    P_TRINKET = 125, // type 21
    P_KIT_1 = 126,
    P_KIT_2 = 127,
    P_KIT_3 = 128,
    P_KIT_6 = 129,
    P_KIT_7 = 130,
    P_KIT_9 = 131,
    P_KIT_NONE = 132, // a tool without a kind
    P_LOOSE_BAG = 133,
    P_STONE = 134,
};
constexpr uint32_t P_APPLIED = 0x1000000;

// SetUp fills the world but opens no pane, so a test can still change the world first, as the
// trade test does with its offered list. Once a pane is open, the tests reach it through
// broadcasts and messages.
class InvBagTest : public InvTest {
protected:
    void SetUp() override {
        InvTest::SetUp();
        m_world.AddBag(0, P_BACKPACK, 20);
        // The belt stays empty with entries 0 to 6, which makes 7 the first index past its end in
        // the broadcast test.
        m_world.AddBag(1, P_BELT, 7);
        const struct {
            uint32_t item;
            InvTestItem data;
        } items[] = {
            {P_SWORD, {.type = 24, .equipMask = 1, .setMask = 1}},
            {P_CHARM, {.type = 34, .flags = P_APPLIED}},
            {P_RUNE, {.type = 8, .flags = P_APPLIED}},
            {P_POTION, {.type = 9, .flags = P_APPLIED}},
            {P_DYE, {.type = 10, .flags = P_APPLIED, .dye = 0x3}},
            {P_TRINKET, {.type = 21, .flags = P_APPLIED}},
            {P_KIT_1, {.type = 29, .flags = P_APPLIED, .toolKind = 1}},
            {P_KIT_2, {.type = 29, .flags = P_APPLIED, .toolKind = 2}},
            {P_KIT_3, {.type = 29, .flags = P_APPLIED, .toolKind = 3}},
            {P_KIT_6, {.type = 29, .flags = P_APPLIED, .toolKind = 6}},
            {P_KIT_7, {.type = 29, .flags = P_APPLIED, .toolKind = 7}},
            {P_KIT_9, {.type = 29, .flags = P_APPLIED, .toolKind = 9}},
            {P_KIT_NONE, {.type = 29, .flags = P_APPLIED, .toolKind = 10}},
            {P_LOOSE_BAG, {.type = ITEM_TYPE_BAG}},
            {P_STONE, {.type = 30}},
        };
        // Entries are handed out in array order, and the trade test reads two of them by number:
        // Slot(0) must be the sword and Slot(3) the potion. The 15 items leave five of the 20
        // entries free.
        unsigned slot = 0;
        for (const auto& i : items) m_world.Put(0, slot++, i.item, i.data);
    }
    // Only the newest pane is remembered and an earlier one is not destroyed here, so a test that
    // opens several in turn has to destroy each itself.
    uint32_t Pane(uint32_t bagSlot, uint32_t style = 0) {
        m_pane = Make(InvBagProc, bagSlot, {300, 400}, style);
        return m_pane;
    }
    // The slots' child ids start at INV_BAG_CHILD_FIRST_SLOT and run with the bag's index. The
    // state is zeroed first, so a message that fills nothing in reads as an empty, unlocked slot.
    InvSlotState Slot(unsigned index) {
        InvSlotState state = {};
        InContext([&] { FrameSendMsg(FrameGetChild(m_pane, INV_BAG_CHILD_FIRST_SLOT + index), INV_SLOT_MSG_GET_STATE,
                                     0, &state); });
        return state;
    }
    uint32_t m_pane = 0;
};

} // namespace

TEST_F(InvBagTest, TheGridContinuesTheBagsBeforeAndWidensByStyle) {
    // Seven slots after bags of thirteen, continuous: column 3 of a row above the pane, then one row below.
    const InvBagGrid grid = InvBagGridGet(211, 50, 1, INV_BAG_STYLE_CONTINUOUS, 13);
    EXPECT_EQ(grid.columns, 5u);
    // The 13 slots before fill two rows of five and three cells of a third, 13 % 5 = 3, so slot 0
    // of this pane starts in column 3.
    EXPECT_EQ(grid.continuation, 3u);
    const MathVec2 first = InvBagSlotPosition(grid, 0), third = InvBagSlotPosition(grid, 2);
    // y grows upwards, so the row at 50 is above the row at 0. Slot 0 takes cell 3, at x 4 + 123 =
    // 127; slot 2 takes cell 3 + 2 = 5, which wraps to column 0 of the next row.
    EXPECT_FLOAT_EQ(first.x, 4 + 41 * 3);
    EXPECT_FLOAT_EQ(first.y, 50) << "the continued row lies on the pane above";
    EXPECT_FLOAT_EQ(third.x, 4);
    EXPECT_FLOAT_EQ(third.y, 0);
    const MathVec2 size = InvBagMeasure(211, 1, INV_BAG_STYLE_CONTINUOUS, 13, 7, false);
    // Three continued cells and seven slots make ten cells, or two rows. The upper one belongs to
    // the pane above, which leaves one row of 50.
    EXPECT_FLOAT_EQ(size.y, 50) << "one row below the continued one";
    EXPECT_FLOAT_EQ(size.x, 41 * 5 + 6);

    struct Width {
        float width;
        unsigned columns;
    };
    // A width of 300 holds seven columns of 41 (287) beside a border of 6. A width of 150 holds
    // only three but still gets five, and so does the enormous width, instead of a huge count.
    for (const Width& w : {Width{300, 7}, Width{150, 5}, Width{205, 5}, Width{1e30f, 5}}) {
        SCOPED_TRACE(w.width);
        EXPECT_EQ(InvBagGridGet(w.width, 100, 1, INV_BAG_STYLE_WIDE, 0).columns, w.columns);
    }
    // A plain pane: a border of 6 and rows of 50; an empty bag measures 1 high.
    EXPECT_FLOAT_EQ(InvBagMeasure(400, 1, 0, 0, 12, false).y, 50 * 3 + 6);
    EXPECT_FLOAT_EQ(InvBagMeasure(400, 1, 0, 0, 0, false).y, 1);
    // Five slots before end on a full row, 5 % 5 = 0, so nothing is continued and the pane's own
    // five slots need one row. The plain pane's border of 6 is not added to the height in this
    // style.
    EXPECT_FLOAT_EQ(InvBagMeasure(400, 1, INV_BAG_STYLE_CONTINUOUS, 5, 5, false).y, 50);
}

// One pane serves all the cases, so a case that leaves its item held has to release it before the
// next begins. InvBagUseItem is called directly, without a mouse message, and judged by the
// recorded calls, the logged errors and the slot's held flag.
TEST_F(InvBagTest, ADoubleClickUsesTheItemByItsKind) {
    struct Case {
        const char* what;
        uint32_t item;
        const char* calls;
        uint32_t heldKind; // the slot's item rides on the cursor (0: not)
    };
    const Case cases[] = {
        {"an equippable item asks the equipment pane's agent", P_SWORD, "equip 120 500", 0},
        {"used at once", P_CHARM, "126 121", 0},
        {"a consumable used at once", P_POTION, "126 123", 0},
        {"an upgrade on the cursor", P_RUNE, "overlay 111825 4", MOUSE_OP_APPLY_UPGRADE},
        {"a dye tinted on the cursor", P_DYE, "overlay 9079 68 dye 3, sound 91633", MOUSE_OP_APPLY_DYE},
        {"type 21", P_TRINKET, "overlay 9079 4", MOUSE_OP_APPLY_OTHER},
        {"a tool of kind 1", P_KIT_1, "overlay 152353 4, sound 91621", MOUSE_OP_APPLY_TOOL},
        {"a salvage kit without picture", P_KIT_2, "sound 91621", MOUSE_OP_APPLY_SALVAGE},
        {"kind 3 without picture", P_KIT_3, "sound 91621", MOUSE_OP_APPLY_SALVAGE},
        {"kind 6 without picture", P_KIT_6, "sound 91621", MOUSE_OP_APPLY_SALVAGE},
        {"kind 7 used at once", P_KIT_7, "126 130", 0},
        {"any other kind", P_KIT_9, "overlay 111825 4, sound 91621", MOUSE_OP_APPLY_TOOL},
        {"a tool without a kind is any other", P_KIT_NONE, "overlay 111825 4, sound 91621", MOUSE_OP_APPLY_TOOL},
        {"a loose bag goes to the first free bag slot", P_LOOSE_BAG, "107 133 -1", 0},
        {"nothing for a plain item", P_STONE, "", 0},
    };
    Pane(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.calls.clear();
        // The capture lives for one case, so the error count below belongs to this use alone.
        GrLogCapture log;
        InContext([&] { InvBagUseItem(m_pane, c.item); });
        EXPECT_EQ(m_world.Calls(), c.calls);
        // Tool kinds 9 and 10 end in the same calls, but only 10, P_KIT_NONE, is logged as an
        // error.
        EXPECT_EQ(log.Count(LOG_ERROR, "InvBagUseItem"), c.item == P_KIT_NONE ? 1u : 0u);
        // The search stops only on a match, so a case must use an item that SetUp put in bag 0.
        unsigned index = 0;
        while (m_world.bags[0][index] != c.item) ++index;
        const InvSlotState state = Slot(index);
        EXPECT_EQ((state.flags & INV_SLOT_FLAG_HELD) != 0, c.heldKind != 0);
        if (c.heldKind) {
            // A second double click leaves the held item alone; then the place lets it go.
            InContext([&] { InvBagUseItem(m_pane, c.item); });
            // Calls() empties the record as it returns it, so the first use's overlay, already
            // read above, cannot show up here. A match would mean that the second use put up
            // another one.
            EXPECT_EQ(m_world.Calls().find("overlay"), std::string::npos);
            InContext([&] {
                // The item leaves and returns by broadcast only. m_world.bags keeps it throughout,
                // and the same index in both records puts it back in the slot it came from.
                const ItemUiBagItem taken = {1, c.item, 0, index};
                FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, (uintptr_t)&taken, nullptr);
                const ItemUiBagItem back = {1, c.item, 0, index};
                FrameBroadcastMsg(UI_MSG_ITEM_ADDED, (uintptr_t)&back, nullptr);
            });
        }
    }
    // Nine cases end with the item held, but kinds 2, 3 and 6 show no picture, which leaves six
    // overlays. The repeated uses add none.
    EXPECT_EQ(m_world.overlays, 6u);
}

TEST_F(InvBagTest, ItemBroadcastsKeepTheSlotsAndAnIndexPastThemIsDropped) {
    Pane(1);
    EXPECT_EQ(Slot(0).item, 0u);
    InContext([&] {
        // The third field is the bag slot, which has to match the pane's own: 1 does, while the 0
        // in the next record does not, so that item must not appear in entry 4.
        const ItemUiBagItem added = {1, P_SWORD, 1, 3};
        FrameBroadcastMsg(UI_MSG_ITEM_ADDED, (uintptr_t)&added, nullptr);
        const ItemUiBagItem otherBag = {1, P_STONE, 0, 4};
        FrameBroadcastMsg(UI_MSG_ITEM_ADDED, (uintptr_t)&otherBag, nullptr);
    });
    EXPECT_EQ(Slot(3).item, P_SWORD);
    // The sword's setMask of 1 in SetUp is what places it in a weapon set.
    EXPECT_EQ(Slot(3).flags, 0xA25u) << "an item of a weapon set carries mark A";
    EXPECT_EQ(Slot(4).item, 0u) << "another bag's item";
    GrLogCapture log;
    InContext([&] {
        const ItemUiBagItem past = {1, P_STONE, 1, 7};
        FrameBroadcastMsg(UI_MSG_ITEM_ADDED, (uintptr_t)&past, nullptr);
        // Added to the first slot's child id, this index would wrap round to the id just before
        // it, so the bound has to be checked on the index itself.
        const ItemUiBagItem far = {1, P_STONE, 1, 0xFFFFFFFF};
        FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, (uintptr_t)&far, nullptr);
    });
    // One error comes from the add and one from the remove, so both handlers have to check the
    // index.
    EXPECT_EQ(log.Count(LOG_ERROR, "InvBag"), 2u);
    InContext([&] {
        const ItemUiBagItem removed = {1, P_SWORD, 1, 3};
        FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, (uintptr_t)&removed, nullptr);
    });
    EXPECT_EQ(Slot(3).item, 0u);

    // A resize rebuilds the slots and tells the parent.
    m_world.bags[1].assign(9, 0);
    // Called only to discard the notes gathered so far, so that the check below sees just what the
    // resize sends.
    Notes();
    InContext([&] {
        const ItemUiBagResized resized = {1, 1, 9};
        FrameBroadcastMsg(UI_MSG_BAG_RESIZED, (uintptr_t)&resized, nullptr);
    });
    // Index 8 is the last of nine slots and did not exist while the pane had seven.
    EXPECT_NE(FrameGetChild(m_pane, INV_BAG_CHILD_FIRST_SLOT + 8), 0u);
    EXPECT_EQ(Notes(), "1:8 0");
    // Its bag removed, the pane goes.
    InContext([&] {
        const ItemUiBagSlot removed = {1, 1};
        FrameBroadcastMsg(UI_MSG_BAG_REMOVED, (uintptr_t)&removed, nullptr);
    });
    // The pane is destroyed during the broadcast, so m_pane holds a dead id from here on.
    EXPECT_FALSE(FrameIsValid(m_pane));
}

TEST_F(InvBagTest, OfferedItemsAreLockedAndUnlockedByTheTradeBroadcasts) {
    // The list has to be set before the pane opens, since no broadcast announces this offer.
    m_world.offered = {P_POTION};
    Pane(0);
    EXPECT_TRUE(Slot(3).locked) << "offered before the pane opened";
    InContext([&] {
        // Trade broadcasts point to a bare item id, without bag slot or index, so the pane has to
        // find the slot that holds the item.
        const uint32_t sword = P_SWORD;
        FrameBroadcastMsg(UI_MSG_TRADE_ITEM_OFFERED, (uintptr_t)&sword, nullptr);
        const uint32_t potion = P_POTION;
        FrameBroadcastMsg(UI_MSG_TRADE_ITEM_WITHDRAWN, (uintptr_t)&potion, nullptr);
    });
    EXPECT_TRUE(Slot(0).locked);
    EXPECT_FALSE(Slot(3).locked);
    EXPECT_EQ(Slot(0).displayFlags & 0x1000u, 0x1000u) << "a locked item looks held";
}

TEST_F(InvBagTest, AMoveDropOnASlotAsksTheViewToMoveThere) {
    Pane(1);
    InContext([&] {
        // The second field asks for a split, and the last number of a recorded move tells whether
        // one was made. Both drops ask, yet both moves carry 0, because SetUp gives neither item a
        // quantity; with the stone raised to 10 below, the 1 survives.
        const InvSlotMoveDrop drop = {P_STONE, 1};
        FrameNotify(FrameGetChild(m_pane, INV_BAG_CHILD_FIRST_SLOT + 2), INV_SLOT_NOTIFY_MOVE_DROP, (uintptr_t)&drop, 0);
        const InvSlotMoveDrop single = {P_SWORD, 1};
        FrameNotify(FrameGetChild(m_pane, INV_BAG_CHILD_FIRST_SLOT + 4), INV_SLOT_NOTIFY_MOVE_DROP, (uintptr_t)&single, 0);
    });
    EXPECT_EQ(m_world.Calls(), "move 134 1 2 0, move 120 1 4 0") << "a split of a single item is a plain move";
    m_world.items[P_STONE].quantity = 10;
    InContext([&] {
        // A put names an item and a split but no entry, and the recorded move carries 255 where
        // the two drops carried 2 and 4.
        const InvBagPut put = {P_STONE, 1};
        FrameSendMsg(m_pane, INV_BAG_MSG_PUT, (uintptr_t)&put, nullptr);
    });
    EXPECT_EQ(m_world.Calls(), "move 134 1 255 1");
}

TEST_F(InvBagTest, APaneWearsTheTitleBarUnlessItsStyleSaysNone) {
    const struct {
        const char* what;
        uint32_t style;
        bool titled;
    } cases[] = {
        {"the inventory window's pane", 0, true},
        {"the all-bags window, separate", INV_BAG_STYLE_WIDE, true},
        {"no title bar", INV_BAG_STYLE_NO_TITLE_BAR, false},
        {"the all-bags window, continuous",
         INV_BAG_STYLE_NO_TITLE_BAR | INV_BAG_STYLE_WIDE | INV_BAG_STYLE_CONTINUOUS, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pane(0, c.style);
        MathRect insets = {};
        MathVec2 size = {};
        InContext([&] {
            FrameGetInsets(&insets, m_pane);
            FrameMeasure(&size, m_pane, {300, 0});
        });
        // The band is taken from the top of the client and added to the pane's height, nothing else.
        const float band = c.titled ? UI_CTL_TITLE_BAR_HEIGHT : 0;
        EXPECT_EQ(insets.y1, band);
        EXPECT_EQ(insets.x0, 0);
        // In style 0 the 20 slots make four rows of five, so the pane is 50 * 4 + 6 = 206 high
        // plus the band. Taking the base from InvBagMeasure lets one check serve the other styles
        // too.
        EXPECT_EQ(size.y, InvBagMeasure(300, 1, c.style, 0, 20, false).y + band);
        // Pane() does not close the pane before it, so each case removes its own.
        InContext([&] { FrameDestroy(m_pane); });
    }
}
