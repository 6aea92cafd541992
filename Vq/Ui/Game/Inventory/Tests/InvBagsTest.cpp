// InvBagsTest.cpp: the bags strip and the trash over the scripted item world: key labels from the remap
// table, the drop rule for bags and items, the bag broadcasts, and the trash's question before 105.
#include "Vq/Ui/Game/Inventory/InvBags.h"

#include "Engine/Controls/DlgMsg.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"
#include "Vq/Ui/Game/Inventory/Tests/InvTestWorld.h"

#include <gtest/gtest.h>

namespace {

// Bag slot 2 is left without a bag, which gives the tests an empty place to drop on. The ids also
// appear as digits in the expected call strings.
enum : uint32_t {
    G_BACKPACK = 100, // bag slot 0
    G_BELT = 101,     // bag slot 1, holds a stone
    G_SPARE = 102,    // bag slot 3, empty
    G_PACK = 104,     // bag slot 4
    G_LOOSE_BAG = 110, // a bag item in bag slot 0, not in use
    G_STONE = 120,
    G_STACK_OF_ONE = 121,
    G_WORN_SWORD = 122,
};

class InvBagsTest : public InvTest {
protected:
    void SetUp() override {
        InvTest::SetUp();
        m_world.AddBag(0, G_BACKPACK, 20);
        m_world.AddBag(1, G_BELT, 5);
        m_world.AddBag(3, G_SPARE, 5);
        m_world.AddBag(4, G_PACK, 10);
        // Its type says bag, but no AddBag call names it, so it is mere contents of the backpack.
        // The drop rule and the trash both turn on that difference.
        m_world.Put(0, 0, G_LOOSE_BAG, {.type = ITEM_TYPE_BAG});
        // The stone makes the belt a bag with contents, in contrast to the empty G_SPARE, and its
        // quantity of 10 leaves something to split.
        m_world.Put(1, 0, G_STONE, {.type = 30, .quantity = 10});
        m_world.Put(0, 1, G_STACK_OF_ONE, {.type = 30, .quantity = 1});
        // Entered among the items but put in no bag, because it is worn; a drop of it has to end
        // in an unequip call, not a move.
        m_world.items[G_WORN_SWORD] = {.type = 24, .equipMask = 1, .equipSlot = 0};
    }
    uint32_t Strip() {
        m_strip = Make(InvBagsProc, 0, {300, 64});
        return m_strip;
    }
    // A place's number is also its child id on the strip, so p is passed on unchanged. A place
    // that fills nothing in reads as 0, the same as an empty one.
    uint32_t PlaceItem(uint32_t p) {
        uint32_t item = 0;
        InContext([&] { FrameSendMsg(FrameGetChild(m_strip, p), INV_SLOT_MSG_GET_ITEM, 0, &item); });
        return item;
    }
    // Sends the strip the notification a place gives when something is dropped on it. No drag
    // query comes first, so this tests the strip's choice of call and not whether the place would
    // accept.
    void DropOn(uint32_t p, uint32_t item, uint32_t split) {
        InContext([&] {
            const InvSlotMoveDrop drop = {item, split};
            FrameNotify(FrameGetChild(m_strip, p), INV_SLOT_NOTIFY_MOVE_DROP, (uintptr_t)&drop, 0);
        });
    }
    // Serves both the query and the drop. The trash answers through the pointer to accept, which
    // starts at 0, so a message it leaves unanswered counts as a refusal.
    int32_t Trash(unsigned msg, uint32_t kind, uint32_t item) {
        int32_t accept = 0;
        InContext([&] {
            const GmDragSource source = {GM_DRAG_SOURCE_ITEM, item, 0};
            FrameMsgDrag drag = {0, 0, kind, &source, 0, &accept, 0, 0};
            FrameMsgSend(FrameFromId(FrameGetChild(m_strip, INV_BAGS_CHILD_TRASH)), msg, (uintptr_t)&drag, nullptr);
        });
        return accept;
    }
    uint32_t m_strip = 0;
};

} // namespace

TEST_F(InvBagsTest, KeyLabelsComeFromTheRemapTableAndPlaceFourNeverHasOne) {
    uint32_t table[117];
    // Each key first stands for itself, 0 to 116, so none gives a place's code until the entries
    // below are changed. Places 0, 1 and 2 go by 178, 179 and 180.
    for (uint32_t k = 0; k < 117; ++k) table[k] = k;
    table[40] = 178; // place 0
    table[41] = 178; // the last key standing for it wins
    table[42] = 180; // place 2; nothing stands for 179
    InContext([&] { FrameSetKeyRemapTable(117, table); });
    // The array starts uninitialised, so the zeros expected below have to be written by
    // InvBagsKeyLabels, also for places without a key.
    uint32_t labels[INV_BAGS_PLACES];
    InContext([&] { InvBagsKeyLabels(labels); });
    EXPECT_EQ(labels[0], 41u);
    EXPECT_EQ(labels[1], 0u) << "no key bound to 179";
    EXPECT_EQ(labels[2], 42u);
    EXPECT_EQ(labels[3], 0u);
    EXPECT_EQ(labels[4], 0u);
}

TEST_F(InvBagsTest, ThePlacesShowTheBasicBagsAndFollowTheBroadcasts) {
    Strip();
    EXPECT_EQ(PlaceItem(0), G_BACKPACK);
    EXPECT_EQ(PlaceItem(2), 0u);
    InContext([&] {
        // Only the broadcasts tell of these changes; m_world keeps its old layout. The places
        // checked below can therefore be right only if the strip takes its items from the records
        // and does not read the bags again.
        const ItemUiBagsSwapped swapped = {1, 1, 3};
        FrameBroadcastMsg(UI_MSG_BAGS_SWAPPED, (uintptr_t)&swapped, nullptr);
        const ItemUiBagAdded added = {1, 2, 777};
        FrameBroadcastMsg(UI_MSG_BAG_ADDED, (uintptr_t)&added, nullptr);
        const ItemUiBagSlot removed = {1, 4};
        FrameBroadcastMsg(UI_MSG_BAG_REMOVED, (uintptr_t)&removed, nullptr);
        const ItemUiBagAdded storage = {1, 9, 778}; // a storage bag has no place on the strip
        FrameBroadcastMsg(UI_MSG_BAG_ADDED, (uintptr_t)&storage, nullptr);
    });
    EXPECT_EQ(PlaceItem(1), G_SPARE);
    EXPECT_EQ(PlaceItem(3), G_BELT);
    EXPECT_EQ(PlaceItem(2), 777u);
    EXPECT_EQ(PlaceItem(4), 0u);
    // The highlight: the given slot's place shows kind 13, the others their silhouettes.
    InContext([&] { FrameSendMsg(m_strip, INV_BAGS_MSG_HIGHLIGHT, 2, nullptr); });
    for (uint32_t p = 0; p < INV_BAGS_PLACES; ++p) {
        InvSlotState state = {};
        InContext([&] { FrameSendMsg(FrameGetChild(m_strip, p), INV_SLOT_MSG_GET_STATE, 0, &state); });
        EXPECT_EQ(state.kind, p == 2 ? 13u : INV_BAGS_SILHOUETTES[p]) << "place " << p;
        // The flags are the same for all places, so the highlight changes only the kind.
        EXPECT_EQ(state.flags, 0x7u);
    }
}

TEST_F(InvBagsTest, TheDropRuleByWhatIsDroppedAndWhere) {
    struct Case {
        const char* what;
        uint32_t place, item, split;
        const char* calls;
    };
    // The recorded calls do not change the world, so each case starts from the layout in SetUp:
    // place 2 is still empty for the loose bag although two earlier cases swapped a bag into it.
    // The split cases differ only in quantity: 10 keeps the split at 1, while 1 turns it into 0.
    const Case cases[] = {
        {"a bag in use holding items swaps slots", 2, G_BELT, 0, "116 1 2"},
        {"an empty bag in use onto an empty place swaps", 2, G_SPARE, 0, "116 3 2"},
        {"an empty bag in use onto a bag goes into it", 0, G_SPARE, 0, "125 102 0 255"},
        {"a loose bag onto an empty place becomes its bag", 2, G_LOOSE_BAG, 0, "107 110 2"},
        {"a loose bag onto a bag moves into it", 1, G_LOOSE_BAG, 0, "move 110 1 255 0"},
        {"a worn weapon is unequipped into that bag", 3, G_WORN_SWORD, 0, "unequip 500 0 3 255"},
        {"a stack with the split modifier asks", 3, G_STONE, 1, "move 120 3 255 1"},
        {"a stack of one with the split modifier moves", 3, G_STACK_OF_ONE, 1, "move 121 3 255 0"},
        {"an item the module no longer holds", 3, 999, 0, ""},
    };
    Strip();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.calls.clear();
        DropOn(c.place, c.item, c.split);
        EXPECT_EQ(m_world.Calls(), c.calls);
    }
}

TEST_F(InvBagsTest, TheTrashRefusesTheBackpackAndAsksBeforeDestroying) {
    Strip();
    // An answer of 0 refuses and 4 accepts. Both bags in use are refused and the loose one is
    // taken under the same drag kind, so the trash has to look at the item as well as the kind.
    EXPECT_EQ(Trash(FRAME_MSG_DRAG_QUERY, MOUSE_OP_DRAG_BAG, G_BACKPACK), 0);
    EXPECT_EQ(Trash(FRAME_MSG_DRAG_QUERY, MOUSE_OP_DRAG_BAG, G_BELT), 0) << "a bag in use";
    EXPECT_EQ(Trash(FRAME_MSG_DRAG_QUERY, MOUSE_OP_DRAG_BAG, G_LOOSE_BAG), 4);
    EXPECT_EQ(Trash(FRAME_MSG_DRAG_QUERY, MOUSE_OP_DRAG_ITEM, G_STONE), 4);
    // The stone was accepted just above; here the drag kind alone makes the trash refuse it.
    EXPECT_EQ(Trash(FRAME_MSG_DRAG_QUERY, MOUSE_OP_APPLY_DYE, G_STONE), 0);

    const uint32_t trash = FrameGetChild(m_strip, INV_BAGS_CHILD_TRASH);
    // The drop is accepted as soon as the question is put, so a 4 here does not mean that the item
    // is gone.
    EXPECT_EQ(Trash(FRAME_MSG_DROP, MOUSE_OP_DRAG_ITEM, G_STONE), 4);
    EXPECT_EQ(m_world.Calls(), "") << "nothing goes before the answer";
    const uint32_t box = FrameGetChild(trash, 0);
    ASSERT_NE(box, 0u);
    // The box carries the item's id as its user data, which ties the later answer to the item it
    // was asked about.
    EXPECT_EQ(FrameGetUserData(box), G_STONE);
    InContext([&] { FrameNotify(box, DLG_MSG_RESULT_OK, 0, 0); });
    EXPECT_EQ(m_world.Calls(), "105 120");
    InContext([&] { FrameDestroy(box); }); // the box closes itself when its button is pressed

    // The item leaves before the answer: nothing is sent.
    EXPECT_EQ(Trash(FRAME_MSG_DROP, MOUSE_OP_DRAG_ITEM, G_STACK_OF_ONE), 4);
    const uint32_t second = FrameGetChild(trash, 0);
    ASSERT_NE(second, 0u);
    // Erased between question and answer, so the trash has to look the item up again when the
    // answer comes instead of relying on its check at the drop.
    m_world.items.erase(G_STACK_OF_ONE);
    GrLogCapture log;
    InContext([&] { FrameNotify(second, DLG_MSG_RESULT_OK, 0, 0); });
    EXPECT_EQ(m_world.Calls(), "");
    // The lost item is logged as an error, not passed over in silence. The capture begins after
    // the drop, so the count covers the answer alone.
    EXPECT_EQ(log.Count(LOG_ERROR, "InvTrash"), 1u);
}
