// InvSlotTest.cpp: the item place over the scripted item world: the accept values of every drag kind against
// slot flags and held items, what each drop does, the display flags, the drag threshold, the hover timer,
// the apply mode's cursors, and an item removed while it is held.
#include "Vq/Ui/Game/Inventory/InvSlot.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/Gr.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/Inventory/Tests/InvTestWorld.h"

#include <gtest/gtest.h>

namespace {

// Items of the world.
enum : uint32_t {
    S_SWORD = 11,      // equippable in slot 0
    S_HELM = 12,       // equippable in slot 4
    S_WORN_SWORD = 13, // worn in slot 0
    S_STONE = 14,      // a plain item
    S_BAG_FREE = 15,   // a bag item not in use
    S_BAG_USED = 16,   // opens bag slot 2
    S_PACK = 17,       // opens bag slot 4 (the equipment pack)
    S_RUNE = 18,       // an upgrade that fits
    // Set to fit just as S_RUNE is, so when a plain sword refuses it the reason is not the fit.
    S_RUNE_SPECIAL = 19,
    S_DYE = 20,
    S_KIT = 21,        // a tool of kind 1
    S_SALVAGE = 22,    // a salvage tool of kind 2
    S_ARMOUR = 23,     // salvageable armour
    S_POTION = 24,     // no equipment slot (type 9)
    S_BOOK = 25,
    // Of an armour type like the helm, but carrying flag 0x200, with which dyes are refused.
    S_DYE_REFUSED = 26,
};

// Places are driven directly by messages: Place builds one, DragMsg and Mouse act on it, and State
// reads the result back. What a place tells its parent is read with Notes(), and what it asks of
// the game with the world's Calls().
class InvSlotTest : public InvTest {
protected:
    void SetUp() override {
        InvTest::SetUp();
        auto& items = m_world.items;
        // In equipMask bit n stands for equipment slot n: 0x1 is slot 0, 0x10 is slot 4 and 0x4 is
        // slot 2.
        items[S_SWORD] = {.type = 24, .equipMask = 0x1};
        items[S_HELM] = {.type = 11, .equipMask = 0x10};
        // Same type and mask as S_SWORD, differing only in being worn, so a different answer for
        // the two comes from that. Slot 0 is a real slot and does not mean "not worn".
        items[S_WORN_SWORD] = {.type = 24, .equipMask = 0x1, .equipSlot = 0};
        items[S_STONE] = {.type = 30, .quantity = 10};
        items[S_BAG_FREE] = {.type = ITEM_TYPE_BAG};
        // ownBag is what separates a bag in use from a free one. The free bag above leaves it at
        // its default.
        items[S_BAG_USED] = {.type = ITEM_TYPE_BAG, .ownBag = 2};
        items[S_PACK] = {.type = ITEM_TYPE_BAG, .ownBag = 4};
        items[S_RUNE] = {.type = 8, .flags = 0x10000, .property603 = 2, .fits = true};
        items[S_RUNE_SPECIAL] = {.type = 8, .flags = 0x4000000, .fits = true};
        items[S_DYE] = {.type = 10, .dye = 0x30};
        items[S_KIT] = {.type = 29, .toolKind = 1};
        items[S_SALVAGE] = {.type = 29, .toolKind = 2};
        items[S_ARMOUR] = {.type = 11, .equipMask = 0x4, .property603 = 46, .formula = 7};
        items[S_POTION] = {.type = 9};
        items[S_BOOK] = {.type = 43};
        items[S_DYE_REFUSED] = {.type = 11, .flags = 0x200};
    }
    // Makes a place and sets its item, flags and mask, with item 0 for an empty place. The frame
    // stays alive until the caller destroys it, which the tests over tables do after each row.
    uint32_t Place(uint32_t item, uint32_t flags, uint32_t equipMask = 0) {
        const uint32_t slot = Make(InvSlotProc, 0, {52, 64});
        InContext([&] {
            FrameSendMsg(slot, INV_SLOT_MSG_SET_ITEM, item, nullptr);
            FrameSendMsg(slot, INV_SLOT_MSG_SET_FLAGS, flags, nullptr);
            FrameSendMsg(slot, INV_SLOT_MSG_SET_EQUIP_MASK, equipMask, nullptr);
        });
        return slot;
    }
    // Hands the place one drag message without any mouse movement and returns its answer. The
    // hover message uses accept to say whether the drag is over the place, 1, or leaving it, 0.
    int32_t DragMsg(uint32_t slot, unsigned msg, uint32_t kind, uint32_t item, uint32_t modifiers = 0,
                    int32_t accept = 0) {
        int32_t answer = 0;
        InContext([&] {
            // The payload's type depends on the kind: a book page travels as InvBookDrag, the
            // other kinds as a GmDragSource. A mismatch would make the place read the wrong
            // structure.
            if (kind == MOUSE_OP_DRAG_BOOK_ITEM) {
                const InvBookDrag book = {item, 3};
                answer = InvSlotDragMsg(slot, msg, kind, &book, accept, modifiers);
            } else {
                // A local is enough for the payload, as the call returns before it goes out of
                // scope. A place must not keep this pointer.
                const GmDragSource source = {GM_DRAG_SOURCE_ITEM, item, 0};
                answer = InvSlotDragMsg(slot, msg, kind, &source, accept, modifiers);
            }
        });
        return answer;
    }
    InvSlotState State(uint32_t slot) {
        InvSlotState state = {};
        InContext([&] { FrameSendMsg(slot, INV_SLOT_MSG_GET_STATE, 0, &state); });
        return state;
    }
    // Sends the mouse message straight to the given frame, so the test chooses the receiver and
    // the exact coordinates.
    void Mouse(uint32_t slot, unsigned msg, float x, float y, uint32_t flags = 0, uint32_t over = 1) {
        InContext([&] {
            FrameMsgMouse mouse = {};
            mouse.button = 0;
            mouse.flags = flags;
            mouse.x = x, mouse.y = y;
            mouse.over = over;
            FrameMsgSend(FrameFromId(slot), msg, (uintptr_t)&mouse, nullptr);
        });
    }
};

struct QueryCase {
    const char* what;
    uint32_t slotItem, flags, equipMask, kind, dragged;
    // The expected answer, where 0 refuses. The rows use 3 for a move, 6 for equipping, 2 for an
    // upgrade, 7 for a dye, 12 for salvage, 13 for a tool, and 8 over a bag in use whose place has
    // no moves.
    int32_t accept;
};
// The rows below show the bits at work: 0x1 takes bags not in use, 0x2 bags in use, 0x4 lets items
// be moved in, and 0x200 refuses a worn item when the place is occupied. 0x7 is the first three
// together, and 0xA05 includes 0x1, 0x4 and 0x200 but not 0x2.
constexpr uint32_t S_BAG_PLACE = 0x7, S_BAG_PANE = 0xA05;
// Many rows come in pairs that differ in one thing. Equipping needs a shared mask bit and no 0x4:
// the sword's 0x1 against the place's 0x1 gives 6, against 0x10 it gives 0. With flags 0x104 the
// 0x100 locks equipping and the 0x4 still allows the move, hence 3. The last row drags an id the
// world does not hold, which must be refused and not looked into.
const QueryCase s_queries[] = {
    {"book page on an empty place", 0, S_BAG_PANE, 0, MOUSE_OP_DRAG_BOOK_ITEM, S_BOOK, 3},
    {"book page on an occupied place", S_STONE, S_BAG_PANE, 0, MOUSE_OP_DRAG_BOOK_ITEM, S_BOOK, 0},
    {"move into an empty bag slot", 0, S_BAG_PANE, 0, MOUSE_OP_DRAG_ITEM, S_STONE, 3},
    {"an item onto itself", S_STONE, S_BAG_PANE, 0, MOUSE_OP_DRAG_ITEM, S_STONE, 0},
    {"a place without moves", 0, 0, 0, MOUSE_OP_DRAG_ITEM, S_STONE, 0},
    {"equip place takes its slot's item", 0, 0, 0x1, MOUSE_OP_DRAG_ITEM, S_SWORD, 6},
    {"helm place refuses a sword", 0, 0, 0x10, MOUSE_OP_DRAG_ITEM, S_SWORD, 0},
    {"helm place takes a helm", 0, 0, 0x10, MOUSE_OP_DRAG_ITEM, S_HELM, 6},
    {"locked equip place takes no equip, still moves", 0, 0x104, 0x1, MOUSE_OP_DRAG_ITEM, S_SWORD, 3},
    {"worn item onto an occupied 0x200 place", S_STONE, S_BAG_PANE, 0, MOUSE_OP_DRAG_ITEM, S_WORN_SWORD, 0},
    {"worn item onto an empty 0x200 place", 0, S_BAG_PANE, 0, MOUSE_OP_DRAG_ITEM, S_WORN_SWORD, 3},
    {"anything over a bag in use", S_BAG_USED, S_BAG_PLACE, 0, MOUSE_OP_DRAG_ITEM, S_STONE, 3},
    {"bag in use over a place without moves", S_BAG_USED, 0, 0, MOUSE_OP_DRAG_ITEM, S_STONE, 8},
    {"pack place refuses what cannot be worn", S_PACK, S_BAG_PLACE, 0, MOUSE_OP_DRAG_ITEM, S_STONE, 0},
    {"pack place takes what can be worn", S_PACK, S_BAG_PLACE, 0, MOUSE_OP_DRAG_ITEM, S_SWORD, 3},
    {"free bag onto a bag place", 0, S_BAG_PLACE, 0, MOUSE_OP_DRAG_BAG, S_BAG_FREE, 3},
    {"used bag onto a place taking free ones only", 0, 0x1, 0, MOUSE_OP_DRAG_BAG, S_BAG_USED, 0},
    {"used bag onto a place taking used ones", 0, 0x2, 0, MOUSE_OP_DRAG_BAG, S_BAG_USED, 3},
    {"upgrade onto an item it fits", S_SWORD, S_BAG_PANE, 0, MOUSE_OP_APPLY_UPGRADE, S_RUNE, 2},
    {"special upgrade onto a plain item", S_SWORD, S_BAG_PANE, 0, MOUSE_OP_APPLY_UPGRADE, S_RUNE_SPECIAL, 0},
    {"upgrade onto an empty place", 0, S_BAG_PANE, 0, MOUSE_OP_APPLY_UPGRADE, S_RUNE, 0},
    {"dye onto armour", S_HELM, S_BAG_PANE, 0, MOUSE_OP_APPLY_DYE, S_DYE, 7},
    {"dye onto a dye", S_DYE, S_BAG_PANE, 0, MOUSE_OP_APPLY_DYE, S_DYE, 0},
    {"dye onto an item refusing dyes", S_DYE_REFUSED, S_BAG_PANE, 0, MOUSE_OP_APPLY_DYE, S_DYE, 0},
    {"tool onto another item", S_STONE, S_BAG_PANE, 0, MOUSE_OP_APPLY_TOOL, S_KIT, 13},
    {"tool onto itself", S_KIT, S_BAG_PANE, 0, MOUSE_OP_APPLY_TOOL, S_KIT, 0},
    {"tool over a bag in use", S_BAG_USED, S_BAG_PLACE, 0, MOUSE_OP_APPLY_TOOL, S_KIT, 13},
    {"salvage tool onto salvageable armour", S_ARMOUR, S_BAG_PANE, 0, MOUSE_OP_APPLY_SALVAGE, S_SALVAGE, 12},
    {"salvage tool onto a potion", S_POTION, S_BAG_PANE, 0, MOUSE_OP_APPLY_SALVAGE, S_SALVAGE, 0},
    {"a kind the place knows nothing of", S_STONE, S_BAG_PANE, 0, MOUSE_OP_DRAG_GOLD, S_STONE, 0},
    {"an item the module no longer holds", 0, S_BAG_PANE, 0, MOUSE_OP_DRAG_ITEM, 999, 0},
};

struct CursorCase {
    uint32_t kind;
    int32_t accept;
    uint32_t art;
    bool overlay, refused;
};
// An answer of 0 marks the cursor as refused whatever the kind. Upgrade, dye, tool and other share
// one art and carry the overlay; salvage has its own art, a different one for answer 11, and no
// overlay.
const CursorCase s_cursors[] = {
    {MOUSE_OP_DRAG_ITEM, 3, 9075, false, false},         {MOUSE_OP_DRAG_BAG, 0, 8957, false, true},
    {MOUSE_OP_APPLY_UPGRADE, 2, 9085, true, false},      {MOUSE_OP_APPLY_DYE, 0, 9085, true, true},
    {MOUSE_OP_APPLY_TOOL, 13, 9085, true, false},        {MOUSE_OP_APPLY_OTHER, 0, 9085, true, true},
    {MOUSE_OP_APPLY_SALVAGE, 12, 111825, false, false},  {MOUSE_OP_APPLY_SALVAGE, 8, 111825, false, false},
    {MOUSE_OP_APPLY_SALVAGE, 11, 265534, false, false},  {MOUSE_OP_APPLY_SALVAGE, 0, 111825, false, true},
};

struct DisplayCase {
    uint32_t flags;
    bool hover, locked;
    uint32_t kind, item;
    uint32_t display;
};
// Display bits are not the flag bits passed through: flag 0x40 becomes 0x80, and 0x8 becomes 0x6.
// The kind adds its own bits, so kind 10 gives 0x1 only while empty, and kinds 13 and 16 give 0x3
// with an item. An inactive or locked place leaves the kind's bits out.
const DisplayCase s_displays[] = {
    {0, false, false, 15, 0, 0x0},           // no silhouette: nothing at all
    {0, false, false, 10, 0, 0x1},           // an empty bag place with its silhouette
    {0, false, false, 10, 5, 0x0},           // occupied
    {0, false, false, 13, 5, 0x3},           // the open bag
    {0, false, false, 16, 5, 0x3},           // an equipment place holding an item
    {0x8, false, false, 16, 5, 0x6},         // inactive wins over the kind
    {0xA25, true, false, 15, 5, 0x860},      // count, mark A, hover
    {0x40, false, false, 15, 5, 0x80},       // mark B
    {0x80, false, true, 10, 0, 0x1100},      // locked: dragged look, nothing of the kind
    {0x1400, false, false, 10, 0, 0x1800},   // held and selected
};

} // namespace

TEST_F(InvSlotTest, EveryDragKindIsJudgedByFlagsMaskAndItems) {
    for (const QueryCase& c : s_queries) {
        SCOPED_TRACE(c.what);
        const uint32_t slot = Place(c.slotItem, c.flags, c.equipMask);
        // The query both answers and sets the hover, so one message is enough for the two checks.
        EXPECT_EQ(DragMsg(slot, FRAME_MSG_DRAG_QUERY, c.kind, c.dragged), c.accept);
        EXPECT_EQ(State(slot).hover, c.accept != 0) << "the hover follows the answer";
        // Each row gets a new place, so hover, item and flags do not carry over from the row
        // before.
        InContext([&] { FrameDestroy(slot); });
    }
}

// A drop ends in a note to the parent, in requests to the game, or in nothing; no row here has
// both. In a note the number after the colon is the notify's code: "12 11" equips item 11, "11 14"
// moves item 14.
TEST_F(InvSlotTest, DropsNotifyTheParentOrSendTheirRequests) {
    struct DropCase {
        const char* what;
        uint32_t slotItem, flags, equipMask, kind, dragged, modifiers;
        const char* notes;
        const char* calls;
    };
    // The order of ids differs between requests. 106 names the dyed item 24 before the dye 20,
    // while 108 names the tool 21 before its target 14, and 119 has inventory 1, tool 22, target
    // 23. The salvage row also fixes that the pair, target first, is remembered before 119 goes
    // out.
    const DropCase cases[] = {
        {"equip drop", 0, 0, 0x1, MOUSE_OP_DRAG_ITEM, S_SWORD, 0, "1:12 11", ""},
        {"move drop with split", 0, S_BAG_PANE, 0, MOUSE_OP_DRAG_ITEM, S_STONE, 0x4, "1:11 14 split", ""},
        {"bag drop", 0, S_BAG_PLACE, 0, MOUSE_OP_DRAG_BAG, S_BAG_FREE, 0, "1:11 15", ""},
        {"book page", 0, S_BAG_PANE, 0, MOUSE_OP_DRAG_BOOK_ITEM, S_BOOK, 0, "1:7 ptr", ""},
        {"over a bag in use nothing happens", S_BAG_USED, 0, 0, MOUSE_OP_DRAG_ITEM, S_STONE, 0, "", ""},
        {"upgrade", S_SWORD, S_BAG_PANE, 0, MOUSE_OP_APPLY_UPGRADE, S_RUNE, 0, "", "sound 144763, upgrade 0 0 11 18"},
        {"dye on a potion dyes at once", S_POTION, S_BAG_PANE, 0, MOUSE_OP_APPLY_DYE, S_DYE, 0, "", "106 24 20, sound 91632"},
        {"dye on armour asks the dye window", S_HELM, S_BAG_PANE, 0, MOUSE_OP_APPLY_DYE, S_DYE, 0, "", "dye 20 12"},
        {"tool", S_STONE, S_BAG_PANE, 0, MOUSE_OP_APPLY_TOOL, S_KIT, 0, "", "108 21 14, sound 91622"},
        {"salvage", S_ARMOUR, S_BAG_PANE, 0, MOUSE_OP_APPLY_SALVAGE, S_SALVAGE, 0, "",
         "salvage pending 23 22, 119 1 22 23, sound 91622"},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t slot = Place(c.slotItem, c.flags, c.equipMask);
        // Building the place may already have logged or notified something, so both records are
        // emptied before the drop. Notes() is called here only for that effect.
        m_world.calls.clear();
        Notes();
        // No query comes before, and accept is left at 0, so the place has to judge the drop
        // itself from its own flags, mask and item.
        DragMsg(slot, FRAME_MSG_DROP, c.kind, c.dragged, c.modifiers);
        EXPECT_EQ(Notes(), c.notes);
        EXPECT_EQ(m_world.Calls(), c.calls);
        EXPECT_FALSE(State(slot).hover);
        InContext([&] { FrameDestroy(slot); });
    }
}

TEST_F(InvSlotTest, DisplayFlagsFollowFlagsHoverLockKindAndItem) {
    for (const DisplayCase& c : s_displays) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.flags << " kind " << std::dec << c.kind);
        EXPECT_EQ(InvSlotDisplayFlags(c.flags, c.hover, c.locked, c.kind, c.item), c.display);
    }
    // The place sends them to its picture as they change.
    const uint32_t slot = Place(S_STONE, S_BAG_PANE);
    // Locking is a message of its own and not one of the flags, and it must refresh the picture at
    // once.
    InContext([&] { FrameSendMsg(slot, INV_SLOT_MSG_SET_LOCKED, 1, nullptr); });
    // The expected value comes from the function checked row by row above; 15 is the kind a place
    // has when none was set.
    EXPECT_EQ(State(slot).displayFlags, InvSlotDisplayFlags(S_BAG_PANE, false, true, 15, S_STONE));
    InContext([&] { FrameSendMsg(slot, INV_SLOT_MSG_SET_ITEM, S_SWORD, nullptr); });
    EXPECT_FALSE(State(slot).locked) << "a new item is not locked";
}

// The threshold is compared as a squared distance: 3 units are 9, and 2 by 2 units give only 8.
TEST_F(InvSlotTest, AMoveOfThreeUnitsStartsADragAndLessDoesNot) {
    const uint32_t slot = Place(S_STONE, S_BAG_PANE);
    Mouse(slot, FRAME_MSG_MOUSE_DOWN, 10, 10);
    Mouse(slot, FRAME_MSG_MOUSE_MOVE, 12, 12); // 8 squared units
    EXPECT_FALSE(State(slot).flags & INV_SLOT_FLAG_HELD);
    // Measured from the press at 10,10 this is 0 + 9 = 9 and starts the drag. From the previous
    // move at 12,12 it would be only 4 + 1 = 5, so the test also fixes that the press point is the
    // reference.
    Mouse(slot, FRAME_MSG_MOUSE_MOVE, 10, 13); // 9
    EXPECT_TRUE(State(slot).flags & INV_SLOT_FLAG_HELD);
    // The drag's end gives the item back and tells the parent.
    Notes();
    DragMsg(slot, FRAME_MSG_DRAG_END, MOUSE_OP_DRAG_ITEM, S_STONE);
    EXPECT_FALSE(State(slot).flags & INV_SLOT_FLAG_HELD);
    // Code 13 with item 0: the parent learns that the drag is over, not which item it was.
    EXPECT_EQ(Notes(), "1:13 0");

    // A locked equipment place never drags; a press and release without a drag is a click.
    const uint32_t locked = Place(S_SWORD, 0x100);
    Mouse(locked, FRAME_MSG_MOUSE_DOWN, 10, 10);
    // Twenty units each way, far past the threshold, so only the 0x100 flag can be what holds the
    // drag back.
    Mouse(locked, FRAME_MSG_MOUSE_MOVE, 30, 30);
    EXPECT_FALSE(State(locked).flags & INV_SLOT_FLAG_HELD);
    Notes();
    Mouse(locked, FRAME_MSG_MOUSE_UP, 30, 30);
    // Only the code is compared, 8 for a click and 9 below for a double click; what follows it is
    // left open.
    EXPECT_EQ(Notes().substr(0, 4), "1:8 ");
    // The double click is told by the press itself, before the button is released.
    Mouse(locked, FRAME_MSG_MOUSE_DOWN, 10, 10, FRAME_MOUSE_DOUBLE_CLICK);
    EXPECT_EQ(Notes().substr(0, 4), "1:9 ");
}

TEST_F(InvSlotTest, HalfASecondOfHoverNotifiesTheItemExceptOverThePackWithWhatCannotBeWorn) {
    const uint32_t slot = Place(S_BAG_USED, S_BAG_PLACE);
    // The hover message with accept 1 starts the timer. After 300 ms nothing may have come, and
    // after 600 ms the half second has passed and the note names the bag, item 16.
    DragMsg(slot, FRAME_MSG_DRAG_HOVER, MOUSE_OP_DRAG_ITEM, S_STONE, 0, 1);
    RunPass(300);
    EXPECT_EQ(Notes(), "");
    RunPass(300);
    EXPECT_EQ(Notes(), "1:10 16");
    DragMsg(slot, FRAME_MSG_DRAG_HOVER, MOUSE_OP_DRAG_ITEM, S_STONE, 0, 1);
    // The leaving message follows before any pass, so the timer is stopped with no time elapsed,
    // and a full 600 ms afterwards stays silent.
    DragMsg(slot, FRAME_MSG_DRAG_HOVER, MOUSE_OP_DRAG_ITEM, S_STONE, 0, 0);
    RunPass(600);
    EXPECT_EQ(Notes(), "") << "leaving kills the timer";

    const uint32_t pack = Place(S_PACK, S_BAG_PLACE);
    // The query comes first, as in a real drag, and refuses the stone because it has no equipment
    // slot. The hover after it must then not notify, even though it arrives with accept 1.
    EXPECT_EQ(DragMsg(pack, FRAME_MSG_DRAG_QUERY, MOUSE_OP_DRAG_ITEM, S_STONE), 0);
    DragMsg(pack, FRAME_MSG_DRAG_HOVER, MOUSE_OP_DRAG_ITEM, S_STONE, 0, 1);
    RunPass(600);
    EXPECT_EQ(Notes(), "");
}

// The cursor depends on the kind and the answer alone, so no place has to be built for these rows.
TEST_F(InvSlotTest, ApplyModeCursorsByKindAndAnswer) {
    for (const CursorCase& c : s_cursors) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " accept " << c.accept);
        const InvSlotCursor cursor = InvSlotDragCursor(c.kind, c.accept);
        EXPECT_EQ(cursor.art, c.art);
        EXPECT_EQ(cursor.overlay, c.overlay);
        EXPECT_EQ(cursor.refused, c.refused);
    }
}

// Applying an item makes the place hold it as a drag does, together with the cursor's overlay. The
// item can vanish meanwhile, and then both the held flag and the overlay have to go.
TEST_F(InvSlotTest, AnItemRemovedWhileHeldIsLetGoAndTheDragCancelled) {
    const uint32_t slot = Place(S_DYE, S_BAG_PANE);
    InContext([&] {
        const uint32_t white = 0xFFFFFFFF;
        HGrTexture texture = GrTextureCreateColor(&white);
        const InvSlotApply apply = {MOUSE_OP_APPLY_DYE, texture};
        FrameSendMsg(slot, INV_SLOT_MSG_APPLY, (uintptr_t)&apply, nullptr);
        // The test gives up its own handle straight away. The place still reports an overlay
        // afterwards, so it cannot rely on the caller keeping the texture open.
        HandleClose(texture);
    });
    EXPECT_TRUE(State(slot).holdsOverlay);
    EXPECT_TRUE(State(slot).flags & INV_SLOT_FLAG_HELD);
    InContext([&] {
        // The broadcast reaches the place for any item, so it must compare the id before it lets
        // go of anything.
        const ItemUiBagItem other = {1, S_STONE, 0, 0};
        FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, (uintptr_t)&other, nullptr);
    });
    EXPECT_TRUE(State(slot).holdsOverlay) << "another item's removal leaves the held one";
    InContext([&] {
        const ItemUiBagItem taken = {1, S_DYE, 0, 0};
        FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, (uintptr_t)&taken, nullptr);
    });
    const InvSlotState state = State(slot);
    EXPECT_FALSE(state.holdsOverlay);
    EXPECT_FALSE(state.flags & INV_SLOT_FLAG_HELD);
    // A second apply after the cancel is allowed (the overlay was released).
    InContext([&] {
        // Salvage comes without a texture here, in line with its cursor having no overlay. The
        // place has to accept null and still mark the item as held.
        const InvSlotApply apply = {MOUSE_OP_APPLY_SALVAGE, nullptr};
        FrameSendMsg(slot, INV_SLOT_MSG_APPLY, (uintptr_t)&apply, nullptr);
    });
    EXPECT_TRUE(State(slot).flags & INV_SLOT_FLAG_HELD);
}

// The count is shared by the places, so it can only start at 0 here if earlier tests left none
// alive. It rises with each place and must be back at 0 once both are destroyed.
TEST_F(InvSlotTest, TheSilhouetteListLivesFromTheFirstPlaceToTheLast) {
    EXPECT_EQ(InvSlotLiveCount(), 0u);
    const uint32_t a = Place(0, 0), b = Place(0, 0);
    EXPECT_EQ(InvSlotLiveCount(), 2u);
    InContext([&] {
        FrameDestroy(a);
        FrameDestroy(b);
    });
    EXPECT_EQ(InvSlotLiveCount(), 0u);
}
