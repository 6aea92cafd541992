// GmTradeCartTest.cpp: the trade cart over scripted item calls: adds by the window and by the player (a stack
// asks for its quantity), clearing and taking back, removing a slot closes the gap, a read-only cart refuses
// drops and removal presses, an item that leaves the inventory leaves the cart; and the vendor row placement.
#include "Vq/Ui/Game/GmTradeCart.h"

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/GmSplit.h"
#include "Vq/Ui/Game/GmTradeLocal.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/Vendor/GmVendorRow.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace {

// Drives one real trade cart whose item and gold calls are scripted over a small world of items
// that a test can change. The cart is child 5 of a parent frame, which writes the cart's
// notifications into the same world. A test acts through messages, drops or mouse records, then
// compares what the slots hold with what was reported. The world has to be in place before a cart
// is made and must outlive the frames that ask about it.
struct CartWorld {
    std::map<uint32_t, uint32_t> quantity; // items of the inventory and their quantities
    std::vector<std::pair<uint32_t, uint32_t>> added, emptied;
};
// The scripted lambdas capture nothing, so this pointer is their only way to the running test's
// world. It is set from SetUp to TearDown.
CartWorld* s_cart;

GmTradeCalls CartTestCalls() {
    // Starts from the defaults, so a call not replaced below stays the real one.
    GmTradeCalls calls = GmTradeDefaultCalls();
    calls.itemValid = [](uint32_t item) { return s_cart->quantity.count(item) != 0; };
    // The count check comes first because operator[] would insert a missing item with quantity 0,
    // and itemValid would then report it as held.
    calls.itemQuantity = [](uint32_t item) { return s_cart->quantity.count(item) ? s_cart->quantity[item] : 0u; };
    // This flag is what makes the cart refuse item 66; the other items have none.
    calls.itemFlags = [](uint32_t item) { return item == 66 ? 0x100u : 0u; };
    calls.itemInInventoryBag = [](uint32_t item) { return s_cart->quantity.count(item) != 0; };
    calls.itemIsBagInUse = [](uint32_t) { return false; };
    calls.itemTitle = [](uint32_t, uint32_t) -> const wchar* { return nullptr; };
    return calls;
}

GmGoldCalls CartGoldCalls() {
    GmGoldCalls calls = GmGoldDefaultCalls();
    calls.gold = [] { return 0u; };
    calls.storageGold = [] { return 0u; };
    calls.quantity = [](uint32_t item) { return s_cart->quantity.count(item) ? s_cart->quantity[item] : 0u; };
    return calls;
}

class GmTradeCartTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_cart = &m_world;
        // Twelve single items, more than the seven slots, so a test can overfill the cart.
        for (uint32_t item = 1; item <= 12; ++item) m_world.quantity[item] = 1;
        m_world.quantity[20] = 10; // a stack
        m_world.quantity[66] = 1;  // not tradeable
        // The tables are members because the setters take their addresses; TearDown sets null
        // before the members go.
        m_calls = CartTestCalls();
        m_gold = CartGoldCalls();
        GmTradeSetCallsForTest(&m_calls);
        GmGoldSetCallsForTest(&m_gold);
        InContext([this] {
            m_parent = Create();
            On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
                const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)msg;
                // Keeps only the notifications of child 5, the code MakeCart gives the cart, that
                // carry a record. The record is copied at once into the world's lists.
                if (notify.childCode != 5 || !notify.wparam) return 0;
                const GmTradeCartItem& item = *(const GmTradeCartItem*)notify.wparam;
                if (notify.notifyId == GM_TRADE_CART_NOTIFY_ADDED) m_world.added.push_back({item.item, item.quantity});
                if (notify.notifyId == GM_TRADE_CART_NOTIFY_EMPTIED)
                    m_world.emptied.push_back({item.item, item.quantity});
                return 0;
            });
            FrameSetRect(m_parent, {0, 0}, {800, 600});
        });
        LogClear();
    }
    void TearDown() override {
        // The frames go first, while the scripted calls and s_cart still stand for whatever their
        // destruction asks.
        InContext([this] { FrameDestroy(m_parent); });
        GmGoldSetCallsForTest(nullptr);
        GmTradeSetCallsForTest(nullptr);
        s_cart = nullptr;
        FrameTest::TearDown();
    }
    uint32_t MakeCart(uint32_t style) {
        InContext([&] {
            m_cart = FrameCreate(m_parent, style, 5, GmTradeCartProc, 0, nullptr);
            FrameSetRect(m_cart, {10, 10}, {500, 120});
        });
        return m_cart;
    }
    // Adds as the owning window does. This way skips the player's checks: it sends no ADDED
    // notification and works on a read-only cart too.
    void Add(uint32_t item, uint32_t quantity) {
        InContext([&] {
            const GmTradeCartItem record = {item, quantity};
            FrameSendMsg(m_cart, GM_TRADE_CART_MSG_ADD, (uintptr_t)&record, nullptr);
        });
    }
    void Send(unsigned msgId, uintptr_t msg = 0) {
        InContext([&] { FrameSendMsg(m_cart, msgId, msg, nullptr); });
    }
    // The slots are items of the list child, with codes from 0 to GM_TRADE_CART_SLOTS - 1. A slot
    // keeps its code while items move through it.
    uint32_t Slot(uint32_t code) {
        return CtlFrameListGetItemFrameId(FrameGetChild(m_cart, GM_TRADE_CART_CHILD_SLOTS), code);
    }
    // A slot's question to its cart, as the slot asks it.
    uint32_t Ask(uint32_t query, uint32_t slot, uint32_t item) {
        // Starts at 0, so a query that leaves the answer alone reads as a refusal.
        uint32_t answer = 0;
        InContext([&] {
            const GmTradeCartQuery record = {query, slot, item};
            FrameSendMsg(m_cart, GM_TRADE_CART_MSG_SLOT_QUERY, (uintptr_t)&record, &answer);
        });
        return answer;
    }
    // The drop of an inventory item of kind on slot code; the accept word the slot gave.
    int32_t Drop(uint32_t code, uint32_t kind, uint32_t item, bool drop = true) {
        // In these tests 3 means accepted and 0 refused. With drop false the slot only says what
        // it would do.
        int32_t accept = 0;
        InContext([&] { accept = GmTradeCartSlotDrop(Slot(code), kind, item, drop); });
        return accept;
    }
    // Reads each slot twice, from the cart's record and from the slot's image, and fails if they
    // disagree. Empty slots are left out, so the list shows the order of the items but not a gap
    // between them.
    std::vector<uint32_t> Items() {
        std::vector<uint32_t> items;
        InContext([&] {
            for (uint32_t slot = 0; slot < GM_TRADE_CART_SLOTS; ++slot) {
                uint32_t item = 0, count = 0;
                GmTradeCartGetSlot(m_cart, slot, &item, &count);
                const uint32_t shown = (uint32_t)FrameSendMsg(Slot(slot), GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, 0, nullptr);
                EXPECT_EQ(shown, item) << "slot " << slot << " shows what the cart holds";
                if (item) items.push_back(item);
            }
        });
        return items;
    }

    CartWorld m_world;
    GmTradeCalls m_calls;
    GmGoldCalls m_gold;
    uint32_t m_parent = 0, m_cart = 0;
};

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
using ItemList = std::vector<uint32_t>;

} // namespace

TEST_F(GmTradeCartTest, ClearingThreeItemsNotifiesThreeTimesAndTheCartTakesSevenAfterwards) {
    MakeCart(0x300);
    for (uint32_t item : {1, 2, 3}) Add(item, 1);
    EXPECT_TRUE(m_world.added.empty()) << "adds of the window are not the player's";
    Send(GM_TRADE_CART_MSG_CLEAR);
    // Clearing runs from the last filled slot to the first, hence 3, 2, 1; no item has to move
    // down on the way.
    EXPECT_EQ(m_world.emptied, (Pairs{{3, 1}, {2, 1}, {1, 1}}));
    EXPECT_EQ(Items(), ItemList{});
    // Nine adds for seven slots: 11 and 12 find no room and are dropped without a notification.
    for (uint32_t item = 4; item <= 12; ++item) Add(item, 2);
    EXPECT_EQ(Items(), (ItemList{4, 5, 6, 7, 8, 9, 10})) << "a full cart adds nothing";

    // Taking back the last item notifies nothing; a locked cart empties nothing.
    m_world.emptied.clear();
    // Takes out the last filled slot, here item 10, without the notification that a removal by the
    // player sends.
    Send(GM_TRADE_CART_MSG_TAKE_BACK);
    EXPECT_EQ(Items(), (ItemList{4, 5, 6, 7, 8, 9}));
    Send(GM_TRADE_CART_MSG_LOCK, 1);
    Send(GM_TRADE_CART_MSG_CLEAR);
    EXPECT_EQ(Items().size(), 6u);
    EXPECT_TRUE(m_world.emptied.empty());
}

TEST_F(GmTradeCartTest, RemovingSlotTwoOfFiveMovesThreeAndFourDown) {
    MakeCart(0x300);
    // Each quantity equals its item's id, so a count left behind in its old slot would show.
    for (uint32_t item : {1, 2, 3, 4, 5}) Add(item, item);
    // Slot 2 holds item 3. Once it is gone, 4 moves from slot 3 to 2 and 5 from slot 4 to 3.
    EXPECT_EQ(Ask(GM_TRADE_CART_QUERY_TAKE, 2, 0), 1u);
    EXPECT_EQ(Items(), (ItemList{1, 2, 4, 5}));
    EXPECT_EQ(m_world.emptied, (Pairs{{3, 3}}));
    uint32_t item = 0, count = 0;
    // Items skips empty slots, so only reading slot 3 directly proves that the gap was closed.
    InContext([&] { GmTradeCartGetSlot(m_cart, 3, &item, &count); });
    EXPECT_EQ(item, 5u);
    EXPECT_EQ(count, 5u) << "the count moves with its item";
}

TEST_F(GmTradeCartTest, ThePlayersDropsAddSinglesAtOnceAndAskForAStacksQuantity) {
    MakeCart(0x300);
    // Asks without dropping. Had this already added item 1, the real drop below would be refused
    // as a duplicate.
    EXPECT_EQ(Drop(0, MOUSE_OP_DRAG_ITEM, 1, false), 3);
    EXPECT_EQ(Drop(0, MOUSE_OP_DRAG_ITEM, 1), 3);
    EXPECT_EQ(m_world.added, (Pairs{{1, 1}}));
    EXPECT_EQ(Drop(1, MOUSE_OP_DRAG_ITEM, 1), 0) << "already in the cart";
    EXPECT_EQ(Drop(1, MOUSE_OP_DRAG_ITEM, 66), 0) << "not tradeable";
    EXPECT_EQ(Drop(1, MOUSE_OP_DRAG_ITEM, 99), 0) << "not in the inventory";
    EXPECT_EQ(Drop(1, MOUSE_OP_DRAG_TRADE_ITEM, 2), 0) << "another kind of drag";

    // The slot accepts the stack before its quantity is known; the item enters the cart only when
    // the split prompt answers.
    EXPECT_EQ(Drop(1, MOUSE_OP_DRAG_ITEM, 20), 3);
    EXPECT_EQ(m_world.added.size(), 1u) << "a stack waits for its quantity";
    const uint32_t split = FrameGetChild(m_cart, GM_TRADE_CART_CHILD_SPLIT);
    ASSERT_NE(split, 0u);
    // Stands in for the player's answer: the prompt notifies its cart with the item, 20, and the
    // chosen amount, 4 of the 10 held.
    InContext([&] { FrameNotify(split, GM_ITEM_SPLIT_NOTIFY_AMOUNT, 20, 4); });
    EXPECT_EQ(m_world.added, (Pairs{{1, 1}, {20, 4}}));
    EXPECT_EQ(Items(), (ItemList{1, 20}));

    // The prompt answering after the cart became read-only adds nothing.
    EXPECT_EQ(Drop(2, MOUSE_OP_DRAG_ITEM, 20), 0);
    // Item 20 is in the last filled slot, so this takes it out and it can be dropped again.
    Send(GM_TRADE_CART_MSG_TAKE_BACK);
    EXPECT_EQ(Drop(2, MOUSE_OP_DRAG_ITEM, 20), 3);
    Send(GM_TRADE_CART_MSG_READ_ONLY, 1);
    // The prompt opened while drops were still allowed, so the cart has to check again when the
    // amount arrives.
    InContext([&] { FrameNotify(FrameGetChild(m_cart, GM_TRADE_CART_CHILD_SPLIT), GM_ITEM_SPLIT_NOTIFY_AMOUNT, 20, 2); });
    EXPECT_EQ(Items(), (ItemList{1}));
}

TEST_F(GmTradeCartTest, APartnerCartIgnoresDropsAndRemovalPresses) {
    // Bit 0x1000 is the difference from the player's cart at 0x300: this one is read-only from its
    // creation, with no READ_ONLY message.
    MakeCart(0x1300);
    Add(1, 1);
    Add(2, 1);
    EXPECT_EQ(Drop(2, MOUSE_OP_DRAG_ITEM, 3), 0);
    EXPECT_EQ(Ask(GM_TRADE_CART_QUERY_TAKE, 0, 0), 0u);
    EXPECT_EQ(Ask(GM_TRADE_CART_QUERY_READ_ONLY, 0, 0), 1u);
    EXPECT_EQ(Items(), (ItemList{1, 2}));
    EXPECT_TRUE(m_world.added.empty());
    EXPECT_TRUE(m_world.emptied.empty());
}

TEST_F(GmTradeCartTest, AnItemLeavingTheInventoryLeavesTheCartWithANotification) {
    MakeCart(0x300);
    for (uint32_t item : {1, 2, 3}) Add(item, 1);
    InContext([&] {
        // The second field names the item. Item 2 is still in m_world.quantity, so the message
        // alone takes it out of the cart.
        const ItemUiBagItem taken = {1, 2, 0, 4};
        FrameBroadcastMsg(ITEM_UI_ITEM_TAKEN, (uintptr_t)&taken, nullptr);
        // Item 9 is held but not in the cart, so its leaving must touch no slot.
        const ItemUiBagItem other = {1, 9, 0, 4};
        FrameBroadcastMsg(ITEM_UI_ITEM_TAKEN, (uintptr_t)&other, nullptr);
    });
    EXPECT_EQ(Items(), (ItemList{1, 3}));
    EXPECT_EQ(m_world.emptied, (Pairs{{2, 1}}));

    // An item the module no longer holds leaves when its change is reported; a held one stays.
    m_world.quantity.erase(3);
    InContext([&] {
        // The first word is the item. The cart then asks the item calls about it: 3 was erased
        // above and leaves, 1 is still held and stays.
        const uint32_t changed[2] = {3, 0};
        FrameBroadcastMsg(ITEM_UI_CHANGED, (uintptr_t)changed, nullptr);
        const uint32_t held[2] = {1, 0};
        FrameBroadcastMsg(ITEM_UI_CHANGED, (uintptr_t)held, nullptr);
    });
    EXPECT_EQ(Items(), (ItemList{1}));
}

TEST_F(GmTradeCartTest, TheSlotsStandInOneRowOfFiftyTwoUnitsEach) {
    MakeCart(0x300);
    // The slots get their places in a layout pass, so one has to run before the geometry is read.
    RunPass(16);
    for (uint32_t code = 0; code < GM_TRADE_CART_SLOTS; ++code) {
        SCOPED_TRACE(code);
        MathVec2 position = {0, 0}, size = {0, 0};
        FrameGetGeometry(Slot(code), &position, &size, nullptr, nullptr);
        // Positions count from the slots' parent, not the window: slot 0 is at 0 although the cart
        // stands at 10. Slot 3 is at 156, and seven slots take 364 of the cart's 500.
        EXPECT_FLOAT_EQ(position.x, 52.0f * code);
        EXPECT_FLOAT_EQ(size.x, 52.0f);
        EXPECT_FLOAT_EQ(size.y, 64.0f);
    }
}

TEST_F(GmTradeCartTest, APressWithModifierBitZeroRemovesAndADragThatEndsElsewhereToo) {
    MakeCart(0x300);
    for (uint32_t item : {1, 2, 3}) Add(item, 1);
    // Sends the record straight to the slot's frame, so no hit test decides which slot gets it.
    auto mouse = [&](uint32_t slot, unsigned msgId, MathVec2 at, uint32_t modifiers) {
        FrameMsgMouse record = {};
        record.x = at.x, record.y = at.y;
        record.buttonState = msgId == FRAME_MSG_MOUSE_UP ? 0 : 1;
        record.modifiers = modifiers;
        InContext([&] { FrameMsgSend(FrameArg(Slot(slot)), msgId, (uintptr_t)&record, nullptr); });
    };
    // Reports the end of a drag with the accept word its target gave; no real target is involved.
    auto dragEnd = [&](uint32_t slot, int32_t accept) {
        FrameMsgDrag record = {};
        record.accept = accept;
        InContext([&] { FrameMsgSend(FrameArg(Slot(slot)), FRAME_MSG_DRAG_END, (uintptr_t)&record, nullptr); });
    };
    // The press alone removes the item, with no release needed. Item 3 then moves down into slot
    // 1.
    mouse(1, FRAME_MSG_MOUSE_DOWN, {10, 10}, 1);
    EXPECT_EQ(Items(), (ItemList{1, 3}));
    EXPECT_EQ(m_world.emptied, (Pairs{{2, 1}}));

    // A plain press and a move of less than 3 units start nothing; a drag ended on the cart keeps the item,
    // one the world took (accept 5) removes it.
    mouse(0, FRAME_MSG_MOUSE_DOWN, {10, 10}, 0);
    // From (10, 10) to (11, 12) is about 2.2 units, under the limit of 3, so no drag starts.
    mouse(0, FRAME_MSG_MOUSE_MOVE, {11, 12}, 0);
    dragEnd(0, 3);
    EXPECT_EQ(Items(), (ItemList{1, 3}));
    // Exactly 3 units from the press, which is enough: the limit itself already starts the drag.
    mouse(0, FRAME_MSG_MOUSE_MOVE, {13, 10}, 0);
    dragEnd(0, 5);
    // By now item 3 has moved into slot 0, and the release that ends the old press must not remove
    // it as well.
    mouse(0, FRAME_MSG_MOUSE_UP, {13, 10}, 0);
    EXPECT_EQ(Items(), (ItemList{3}));

    // Read-only, the same press removes nothing.
    Send(GM_TRADE_CART_MSG_READ_ONLY, 1);
    mouse(0, FRAME_MSG_MOUSE_DOWN, {10, 10}, 1);
    EXPECT_EQ(Items(), (ItemList{3}));
}
