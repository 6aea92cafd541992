// InvAccountTest.cpp: the account storage window (unlocked pages and their tabs, the gold buttons, prompts
// and drags, the gold's border), the material storage page (element slots, rows, drops, highlight, broadcasts) and the all-bags
// window (its panes and arrangements) over the scripted item world.
#include "Vq/Ui/Game/Inventory/InvAccount.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/Inventory/InvAccountLocal.h"
#include "Vq/Ui/Game/Inventory/InvAggregate.h"
#include "Vq/Ui/Game/Inventory/InvBag.h"
#include "Vq/Ui/Game/Inventory/InvMaterial.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"
#include "Vq/Ui/Game/Inventory/Tests/InvTestWorld.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The account around the windows: chapters, bought pages, gold, the element table, preference 87.
struct InvStorageWorld {
    // With the three pages bought below, these chapters unlock six pages; the tests that use the
    // defaults count on that number.
    uint32_t chapters = 0x7; // bit 0 and two chapters
    uint32_t bought = 3;
    uint32_t carried = 0, stored = 0;
    std::map<uint32_t, uint32_t> itemElement;
    std::map<uint32_t, uint32_t> elementFlags; // elements not listed: shown, place = element
    bool continuous = false;
};
// The call tables are filled with lambdas that capture nothing, so they reach the running test's
// account through this pointer. It is valid from SetUp to TearDown.
InvStorageWorld* s_storage = nullptr;

enum : uint32_t {
    S_BACKPACK = 300,
    S_BELT = 301,
    S_STORAGE_BAG = 310, // storage bags 310 + bag slot
    S_ORE = 400,         // element 3
    S_WOOD = 401,        // element 5, hidden
    S_PLAIN_SWORD = 402, // no element
    S_STORED = 403,      // in the first storage bag
};

// Puts the account, gold and preference calls of the windows on top of the scripted item world.
// Tests change m_storage or m_world directly and then broadcast the message that makes the window
// read them again.
class InvAccountTest : public InvTest {
protected:
    void SetUp() override {
        InvTest::SetUp();
        s_storage = &m_storage;
        m_account.chapterMask = [] { return s_storage->chapters; };
        m_account.boughtPages = [] { return s_storage->bought; };
        // Counts the storage bag slots that hold a bag item in the scripted world, so StorageBags
        // alone decides how many pages have a bag.
        m_account.storageBagCount = [] {
            uint32_t count = 0;
            for (uint32_t slot = INV_ACCOUNT_STORAGE_FIRST; slot < ITEM_BAG_SLOTS; ++slot)
                count += InvTestWorldCurrent()->bagItem[slot] ? 1 : 0;
            return count;
        };
        // Records the request as "124 carried storage" and leaves the gold as it was. A test that
        // wants the move to have happened must set carried and stored itself.
        m_account.moveGold = [](uint32_t carried, uint32_t storage) {
            InvTestWorldCurrent()->calls.push_back("124 " + std::to_string(carried) + " " +
                                                   std::to_string(storage));
            return true;
        };
        // Elements without an entry get flags 0. The place equals the element, which is why
        // element 40 ends up without a slot on the material page.
        m_account.element = [](uint32_t element, uint32_t* flags, uint32_t* place) {
            if (element >= INV_ELEMENT_NONE) return false;
            auto it = s_storage->elementFlags.find(element);
            *flags = it == s_storage->elementFlags.end() ? 0 : it->second;
            *place = element;
            return true;
        };
        // An item not in the map has no element, which is how the sword comes to be refused by the
        // material page.
        m_account.itemElement = [](uint32_t item) {
            auto it = s_storage->itemElement.find(item);
            return it == s_storage->itemElement.end() ? INV_ELEMENT_NONE : it->second;
        };
        m_account.prefFlag = [](uint32_t pref) {
            return pref == INV_AGGREGATE_PREF_CONTINUOUS && s_storage->continuous;
        };
        InvAccountSetCallsForTest(&m_account);
        m_gold.gold = [] { return s_storage->carried; };
        m_gold.storageGold = [] { return s_storage->stored; };
        GmGoldSetCallsForTest(&m_gold); // the gold table is copied
        // Ore belongs to a shown element and wood to a hidden one; the sword is left out on
        // purpose of both maps.
        m_storage.itemElement = {{S_ORE, 3}, {S_WOOD, 5}};
        m_storage.elementFlags = {{5, INV_ELEMENT_FLAG_HIDDEN}};
    }
    void TearDown() override {
        // The base teardown runs while the account calls and s_storage are still in place, so a
        // call made during it still finds its data.
        InvTest::TearDown();
        InvAccountSetCallsForTest(nullptr);
        s_storage = nullptr;
    }
    // Storage bags of two slots in bag slots 7 .. 7 + count - 1.
    void StorageBags(unsigned count) {
        // Bag i goes into bag slot 7 + i with item 310 + i, so page p of the window shows bag slot
        // 7 + p.
        for (uint32_t i = 0; i < count; ++i)
            m_world.AddBag(INV_ACCOUNT_STORAGE_FIRST + i, S_STORAGE_BAG + i, 2);
    }
    // The material bag: one entry per element (41), ore in element 3.
    void MaterialBag() {
        // The entry index in this bag is the element number, so the ore must sit at index 3 to
        // match its element.
        m_world.AddBag(INV_MATERIAL_BAG_SLOT, 399, INV_ELEMENT_NONE);
        m_world.Put(INV_MATERIAL_BAG_SLOT, 3, S_ORE, {.type = 11, .quantity = 25});
    }
    // Remembers the window, since the helpers below look up children of m_window. A test that
    // builds a frame with Make directly must address that frame itself.
    uint32_t Window(uint32_t material, uint32_t extra) {
        const InvAccountCreate create = {0, material, extra};
        m_window = Make(InvAccountProc, (uintptr_t)&create, {400, 500});
        return m_window;
    }
    // Enters the context by itself, for use in a test's body. Code already inside an InContext
    // lambda uses ChildIn and its companions.
    uint32_t Child(uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_window, code); });
        return child;
    }
    uint32_t Pages() { return Child(INV_ACCOUNT_CHILD_PAGES); }
    // The same from inside a pass.
    uint32_t ChildIn(uint32_t code) const { return FrameGetChild(m_window, code); }
    uint32_t PagesIn() const { return ChildIn(INV_ACCOUNT_CHILD_PAGES); }
    // A tab's child code is the bitwise complement of its page: page 0 is 0xFFFFFFFF and page 2 is
    // 0xFFFFFFFD.
    uint32_t TabIn(int32_t page) const { return FrameGetChild(PagesIn(), (uint32_t)~page); }
    uint32_t Tab(int32_t page) {
        uint32_t tab = 0;
        InContext(
            [&] { tab = FrameGetChild(FrameGetChild(m_window, INV_ACCOUNT_CHILD_PAGES), (uint32_t)~page); });
        return tab;
    }
    bool Enabled(int32_t page) {
        unsigned enabled = 0;
        InContext(
            [&] { enabled = CtlPageIsPageEnabled(FrameGetChild(m_window, INV_ACCOUNT_CHILD_PAGES), page); });
        return enabled != 0;
    }
    bool ButtonEnabled(uint32_t code) {
        bool enabled = false;
        InContext([&] { enabled = FrameIsEnabled(FrameGetChild(m_window, code)) != 0; });
        return enabled;
    }
    void Click(uint32_t code) {
        InContext([&] { CtlBtnClick(FrameGetChild(m_window, code)); });
    }
    void Broadcast(uint32_t id, const void* record) {
        InContext([&] { FrameBroadcastMsg(id, (uintptr_t)record, nullptr); });
    }

    InvStorageWorld m_storage;
    InvAccountCalls m_account = {};
    uint32_t m_window = 0;
};

} // namespace

TEST(InvAccountPages, UnlockedCountAndEntries) {
    struct Case {
        uint32_t chapters, bought;
        bool extra;
        unsigned unlocked;
    };
    // The unlocked count adds a share for the chapters, the bought pages up to 9 and one for the
    // extra page. The mask 0x3E shows that the chapter share stops growing: 4 + 9 = 13.
    const Case cases[] = {
        {0x7, 3, false, 6},    // bit 0 and two chapters: 3, plus 3 bought
        {0x1, 0, false, 1},    // bit 0 alone
        {0x3E, 20, false, 13}, // five chapters count as 3 + 1, bought capped at 9
        {0x7, 3, true, 7},     // the extra page
        {0x0, 0, false, 1},    // no chapter at all still opens the first page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chapters);
        EXPECT_EQ(InvAccountUnlockedPages(c.chapters, c.bought, c.extra), c.unlocked);
    }
    // With the extra page and U = 7 it takes page 6; page 7 shows entry 6, page 14 keeps the material's.
    struct Entry {
        unsigned page;
        uint32_t icon, tooltip;
    };
    // Pages before the extra one keep their own entry, and those after it move down by one: page 7
    // shows entry 6 and page 13 shows entry 12.
    const Entry entries[] = {
        {5, 9, 87535}, {6, 16, 100279}, {7, 10, 87536}, {13, 12, 100285}, {14, 17, 18435}};
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.page);
        const unsigned entry = InvAccountPageEntry(e.page, 7, true);
        EXPECT_EQ(InvAccountEntryIcon(entry), e.icon);
        EXPECT_EQ(InvAccountEntryTooltip(entry), e.tooltip);
    }
    // Without the extra page nothing shifts.
    EXPECT_EQ(InvAccountPageEntry(6, 7, false), 6u);
}

TEST_F(InvAccountTest, PagesPastTheUnlockedOnesAreDisabledAndFaded) {
    // Every one of the fourteen pages gets a bag, so a disabled page here is disabled for being
    // locked and not for lacking a bag.
    StorageBags(14);
    MaterialBag();
    Window(1, 0);
    for (int32_t page = 0; page < 14; ++page) {
        SCOPED_TRACE(page);
        // The default account unlocks 3 + 3 = 6 pages, numbers 0 to 5.
        EXPECT_EQ(Enabled(page), page < 6);
        const InvAccountTabState tab = InvAccountTabGetState(Tab(page));
        EXPECT_EQ(tab.page, page);
        EXPECT_EQ(tab.faded, page >= 6);
    }
    // The material page stays open and unfaded though its index is past U.
    EXPECT_TRUE(Enabled(INV_ACCOUNT_PAGE_MATERIAL));
    const InvAccountTabState material = InvAccountTabGetState(Tab(INV_ACCOUNT_PAGE_MATERIAL));
    EXPECT_EQ(material.icon, INV_ACCOUNT_ICON_MATERIAL);
    EXPECT_FALSE(material.faded);
    uint32_t page = 0;
    InContext([&] { page = CtlPageGetPageFrame(PagesIn(), 0); });
    EXPECT_TRUE(FrameTestStyles(page, INV_ACCOUNT_PAGE_STYLE_TABS));
}

TEST_F(InvAccountTest, TheExtraPageTakesTheLastUnlockedTab) {
    // The extra page raises the unlocked count to 7, so it sits at page 6. Pages 7 and 8 have bags
    // but are locked, and page 9 is the first without a bag.
    StorageBags(9);
    Window(0, 1);
    EXPECT_EQ(InvAccountTabGetState(Tab(6)).icon, 16u);
    EXPECT_EQ(InvAccountTabGetState(Tab(7)).icon, 10u);
    EXPECT_TRUE(Enabled(6));
    EXPECT_FALSE(Enabled(7));
    // Pages without a bag are empty panes, never entered.
    EXPECT_FALSE(Enabled(9));
}

// With a single page there is nothing to switch between: the page goes without the tabs style and
// its tab is not shown.
TEST_F(InvAccountTest, OneBagWithoutMaterialsIsOneTitledPage) {
    StorageBags(1);
    Window(0, 0);
    uint32_t page = 0, second = 0;
    InContext([&] {
        page = CtlPageGetPageFrame(PagesIn(), 0);
        second = CtlPageGetPageFrame(PagesIn(), 1);
    });
    ASSERT_NE(page, 0u);
    EXPECT_EQ(second, 0u);
    EXPECT_FALSE(FrameTestStyles(page, INV_ACCOUNT_PAGE_STYLE_TABS));
    EXPECT_FALSE(FrameIsShown(Tab(0)));
}

TEST_F(InvAccountTest, WithoutItsCreateRecordTheWindowOpensWithoutOptionalPages) {
    StorageBags(2);
    MaterialBag();
    // Capturing starts before the window is made, because the line is logged while it is being
    // created.
    GrLogCapture log;
    m_window = Make(InvAccountProc, 0, {400, 500});
    // Each variable starts at the opposite of what is expected, so the checks fail if the lookup
    // leaves it unwritten.
    uint32_t material = 1, first = 0;
    InContext([&] {
        first = CtlPageGetPageFrame(PagesIn(), 0);
        material = CtlPageGetPageFrame(PagesIn(), INV_ACCOUNT_PAGE_MATERIAL);
    });
    EXPECT_NE(first, 0u);
    EXPECT_EQ(material, 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "without its create record"), 1u);
}

// Material is asked for, yet with no storage bag not even page 0 is built.
TEST_F(InvAccountTest, AStorageWithoutBagOpensEmptyWithAnErrorLine) {
    GrLogCapture log;
    Window(1, 0);
    uint32_t page = 0;
    InContext([&] { page = CtlPageGetPageFrame(PagesIn(), 0); });
    EXPECT_EQ(page, 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "no bag"), 1u);
}

TEST_F(InvAccountTest, TheGoldButtonsFollowTheLimits) {
    StorageBags(1);
    struct Case {
        uint32_t carried, stored;
        bool deposit, withdraw;
    };
    // The limits are 100,000 carried and 1,000,000 stored. A button needs gold on its own side and
    // room on the other, so 99,999 carried with nothing stored can deposit but not withdraw.
    const Case cases[] = {
        {500, 500, true, true},
        {100000, 500, true, false},  // carrying the most there is: nothing withdraws
        {500, 1000000, false, true}, // storage full: nothing deposits
        {0, 0, false, false},
        {99999, 0, true, false},
    };
    // One window serves all cases, so each broadcast must set both buttons afresh from the
    // account.
    Window(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carried);
        m_storage.carried = c.carried;
        m_storage.stored = c.stored;
        const ItemUiGold gold = {1, c.stored};
        Broadcast(ITEM_UI_GOLD_STORAGE, &gold);
        EXPECT_EQ(ButtonEnabled(INV_ACCOUNT_CHILD_DEPOSIT), c.deposit);
        EXPECT_EQ(ButtonEnabled(INV_ACCOUNT_CHILD_WITHDRAW), c.withdraw);
    }
}

TEST_F(InvAccountTest, OneGoldMovesAtOnceMoreAsksAndIsClampedWhenSent) {
    StorageBags(1);
    m_storage.carried = 1;
    Window(0, 0);
    Click(INV_ACCOUNT_CHILD_DEPOSIT);
    // The request names the totals after the move, not the amount: 1 - 1 carried and 0 + 1 stored.
    // Each expectation in this test covers only the calls made since the one before.
    EXPECT_EQ(m_world.Calls(), "124 0 1");
    EXPECT_EQ(Child(INV_ACCOUNT_CHILD_DEPOSIT_PROMPT), 0u);

    // There is room for just one more carried coin, so although 40 are stored the withdrawal is of
    // one and needs no prompt: 99999 + 1 and 40 - 1.
    m_storage.carried = 99999;
    m_storage.stored = 40;
    const ItemUiGold gold = {1, 40};
    Broadcast(ITEM_UI_GOLD_STORAGE, &gold);
    Click(INV_ACCOUNT_CHILD_WITHDRAW);
    EXPECT_EQ(m_world.Calls(), "124 100000 39");

    // More than one: the prompt asks; gold changes while it is open and the amount is clamped again.
    m_storage.carried = 5000;
    Broadcast(ITEM_UI_GOLD_STORAGE, &gold);
    Click(INV_ACCOUNT_CHILD_DEPOSIT);
    const uint32_t prompt = Child(INV_ACCOUNT_CHILD_DEPOSIT_PROMPT);
    ASSERT_NE(prompt, 0u);
    // No broadcast follows this change, so the clamp can only come from reading the gold again
    // when the prompt answers: 3000 becomes 700, giving 0 carried and 40 + 700 = 740 stored.
    m_storage.carried = 700;
    InContext([&] { FrameNotify(prompt, 7, 3000, 0); });
    EXPECT_EQ(m_world.Calls(), "124 0 740");
    // The recorded deposit moved nothing in the scripted account, so this starts from 700 and 40
    // again: 15 withdrawn gives 715 and 25.
    Click(INV_ACCOUNT_CHILD_WITHDRAW);
    InContext([&] { FrameNotify(ChildIn(INV_ACCOUNT_CHILD_WITHDRAW_PROMPT), 7, 15, 0); });
    EXPECT_EQ(m_world.Calls(), "124 715 25");
}

TEST_F(InvAccountTest, GoldDragsWithdrawAndDeposit) {
    StorageBags(1);
    m_storage.stored = 1;
    Window(0, 0);
    // Storage gold dragged onto a place that took it (accept 5) withdraws; a refused drag does nothing.
    for (int32_t accept : {0, 5}) {
        // Both drags are of one stored coin, and only the accepted one may add a call, so the
        // expected text holds a single move.
        FrameMsgDrag end = {0, 0, GM_GOLD_DRAG_KIND_STORAGE, nullptr, accept, nullptr, 0, 0};
        InContext([&] {
            FrameNotify(ChildIn(INV_ACCOUNT_CHILD_GOLD), GM_GOLD_NOTIFY_DRAG_END, (uintptr_t)&end, 0);
        });
    }
    EXPECT_EQ(m_world.Calls(), "124 1 0");
    // Carried gold over the window: taken while some may be stored; the drop presses Deposit.
    int32_t accept = -1;
    // Nothing is carried yet, so there is nothing to store and the query is refused.
    InContext([&] {
        accept = InvAccountDragMsg(m_window, FRAME_MSG_DRAG_QUERY, MOUSE_OP_DRAG_GOLD, nullptr, 0, 0);
    });
    EXPECT_EQ(accept, INV_ACCEPT_NONE);
    m_storage.carried = 1;
    m_storage.stored = 0;
    const ItemUiGold gold = {1, 1};
    // Sent before the query so that the window has seen the new gold by the time the drop presses
    // Deposit.
    Broadcast(ITEM_UI_GOLD, &gold);
    InContext([&] {
        accept = InvAccountDragMsg(m_window, FRAME_MSG_DRAG_QUERY, MOUSE_OP_DRAG_GOLD, nullptr, 0, 0);
        InvAccountDragMsg(m_window, FRAME_MSG_DROP, MOUSE_OP_DRAG_GOLD, nullptr, 0, 0);
    });
    EXPECT_EQ(accept, INV_ACCEPT_STORAGE_GOLD);
    EXPECT_EQ(m_world.Calls(), "124 0 1");
}

TEST_F(InvAccountTest, TabsTakeDropsAndSwitchAfterHalfASecond) {
    StorageBags(3);
    MaterialBag();
    // The type matters less than the missing element: the sword fits an ordinary storage page and
    // not the material page.
    m_world.items[S_PLAIN_SWORD] = {.type = 24};
    m_world.items[S_ORE].quantity = 25;
    Window(1, 0);
    const GmDragSource sword = {GM_DRAG_SOURCE_ITEM, S_PLAIN_SWORD, 0}, ore = {GM_DRAG_SOURCE_ITEM, S_ORE, 0};
    int32_t accepts[3] = {};
    InContext([&] {
        accepts[0] = InvAccountDragMsg(TabIn(2), FRAME_MSG_DRAG_QUERY, MOUSE_OP_DRAG_ITEM, &sword, 0, 0);
        accepts[1] = InvAccountDragMsg(TabIn(INV_ACCOUNT_PAGE_MATERIAL), FRAME_MSG_DRAG_QUERY,
                                       MOUSE_OP_DRAG_ITEM, &sword, 0, 0);
        accepts[2] = InvAccountDragMsg(TabIn(INV_ACCOUNT_PAGE_MATERIAL), FRAME_MSG_DRAG_QUERY,
                                       MOUSE_OP_DRAG_ITEM, &ore, 0, 0);
        InvAccountDragMsg(TabIn(2), FRAME_MSG_DROP, MOUSE_OP_DRAG_ITEM, &sword, 0, 0);
        // The last argument is the split bit. With 25 ore in the stack it turns the drop into a
        // split move.
        InvAccountDragMsg(TabIn(INV_ACCOUNT_PAGE_MATERIAL), FRAME_MSG_DROP, MOUSE_OP_DRAG_ITEM, &ore, 0, 0x4);
    });
    EXPECT_EQ(accepts[0], INV_ACCEPT_STORAGE_GOLD);
    EXPECT_EQ(accepts[1], INV_ACCEPT_NONE); // the material tab refuses what has no element
    EXPECT_EQ(accepts[2], INV_ACCEPT_STORAGE_GOLD);
    // The sword into page 2's bag (bag slot 9); the ore split into its element, the split pressing the tab
    // first.
    EXPECT_EQ(m_world.Calls(), "move 402 9 255 0, pref 20 14, move 400 5 3 1");

    // Hovering a tab half a second selects its page; leaving earlier does not.
    InContext([&] { InvAccountDragMsg(TabIn(1), FRAME_MSG_DRAG_HOVER, MOUSE_OP_DRAG_ITEM, &sword, 1, 0); });
    RunPass(300);
    InContext([&] { InvAccountDragMsg(TabIn(1), FRAME_MSG_DRAG_HOVER, MOUSE_OP_DRAG_ITEM, &sword, 0, 0); });
    // Far past half a second since the drag came in, so a timer that survived the leave would show
    // here. The page is still the material one, which the split drop selected.
    RunPass(600);
    int32_t current = -1;
    InContext([&] { current = CtlPageGetCurrentPage(PagesIn()); });
    EXPECT_EQ(current, (int32_t)INV_ACCOUNT_PAGE_MATERIAL);
    InContext([&] { InvAccountDragMsg(TabIn(1), FRAME_MSG_DRAG_HOVER, MOUSE_OP_DRAG_ITEM, &sword, 1, 0); });
    // Two passes of 300 add up to 600, so the half second runs out during the second.
    RunPass(300);
    RunPass(300);
    InContext([&] { current = CtlPageGetCurrentPage(PagesIn()); });
    EXPECT_EQ(current, 1);
    EXPECT_EQ(m_world.Calls(), "pref 20 1");
}

TEST_F(InvAccountTest, TheRememberedPageIsSelected) {
    // Three bags are needed for page 2 to exist; the preference must be in place before the window
    // is made, since it is read on opening.
    StorageBags(3);
    m_world.pref9 = 0;
    m_calls.prefValue = [](uint32_t pref) { return pref == INV_ACCOUNT_PREF_PAGE ? 2u : 0u; };
    Window(0, 0);
    int32_t current = -1;
    InContext([&] { current = CtlPageGetCurrentPage(PagesIn()); });
    EXPECT_EQ(current, 2);
}

// ---- Material storage page

TEST(InvElementBagRows, ThreeSlotsARow) {
    // Height is 20 for each started row of three plus 4 in all: 15 slots make 5 rows and 104, and
    // a sixteenth starts a sixth row for 124.
    const struct {
        unsigned slots;
        float height;
    } cases[] = {{14, 104}, {15, 104}, {16, 124}, {0, 4}, {1, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slots);
        EXPECT_EQ(InvElementBagMeasure(c.slots).x, 208);
        EXPECT_EQ(InvElementBagMeasure(c.slots).y, c.height);
    }
    // Slots fill from the bottom row up: slot 0 lies at 104 - 20 = 84, and slot 5, third in the
    // second row, lies 20 higher at 64.
    EXPECT_EQ(InvElementSlotPosition(0, 104).x, 4);
    EXPECT_EQ(InvElementSlotPosition(0, 104).y, 84);
    EXPECT_EQ(InvElementSlotPosition(5, 104).x, 144);
    EXPECT_EQ(InvElementSlotPosition(5, 104).y, 64);
}

TEST_F(InvAccountTest, TheMaterialPageShowsShownElementsAndTakesTheirItems) {
    MaterialBag();
    m_world.items[S_WOOD] = {.type = 11, .quantity = 4};
    m_world.items[S_PLAIN_SWORD] = {.type = 24};
    // The page is made on its own, without the storage window, and its create parameter is the bag
    // slot it shows.
    const uint32_t page = Make(InvElementBagProc, INV_MATERIAL_BAG_SLOT, {208, 200});
    // A slot's child code is its element plus one. For an element without a slot the state
    // returned is the empty default.
    auto slot = [&](uint32_t element) {
        InvElementSlotState state = {};
        InContext([&] {
            if (const uint32_t s = FrameGetChild(page, element + 1))
                FrameSendMsg(s, INV_ELEMENT_SLOT_MSG_GET_STATE, 0, &state);
        });
        return state;
    };
    // 41 elements less the hidden one and element 40, whose place (40) is no place: 39 slots.
    MathVec2 size = {};
    // 39 slots fill exactly 13 rows, so the rows measure 264 before the title bar is added.
    InContext([&] { FrameGetPreferredSize(&size, page); });
    // A page without the tabs style wears the title bar over its rows.
    EXPECT_EQ(size.y, InvElementBagMeasure(39).y + UI_CTL_TITLE_BAR_HEIGHT);
    uint32_t hidden = 1;
    InContext([&] { hidden = FrameGetChild(page, 5 + 1); });
    EXPECT_EQ(hidden, 0u);
    EXPECT_EQ(slot(3).item, (uint32_t)S_ORE);
    EXPECT_EQ(slot(3).count, 25u);
    EXPECT_EQ(slot(3).colour, INV_ELEMENT_COLOUR_HELD);
    EXPECT_EQ(slot(4).colour, INV_ELEMENT_COLOUR_EMPTY);

    // Hovering ore highlights element 3 until the drag leaves; wood (hidden) and a sword are refused.
    const GmDragSource ore = {GM_DRAG_SOURCE_ITEM, S_ORE, 0}, wood = {GM_DRAG_SOURCE_ITEM, S_WOOD, 0},
                       sword = {GM_DRAG_SOURCE_ITEM, S_PLAIN_SWORD, 0};
    int32_t accepts[3] = {};
    InContext([&] {
        accepts[0] = InvElementBagDragMsg(page, FRAME_MSG_DRAG_QUERY, MOUSE_OP_DRAG_ITEM, &wood, 0, 0);
        accepts[1] = InvElementBagDragMsg(page, FRAME_MSG_DRAG_QUERY, MOUSE_OP_DRAG_ITEM, &sword, 0, 0);
        accepts[2] = InvElementBagDragMsg(page, FRAME_MSG_DRAG_QUERY, MOUSE_OP_DRAG_ITEM, &ore, 0, 0);
    });
    EXPECT_EQ(accepts[0], INV_ACCEPT_NONE);
    EXPECT_EQ(accepts[1], INV_ACCEPT_NONE);
    EXPECT_EQ(accepts[2], INV_ACCEPT_MOVE);
    EXPECT_TRUE(slot(3).highlight);
    EXPECT_EQ(slot(3).colour, INV_ELEMENT_COLOUR_HIGHLIGHT);
    InContext([&] { InvElementBagDragMsg(page, FRAME_MSG_DRAG_HOVER, 0, nullptr, 0, 0); });
    EXPECT_FALSE(slot(3).highlight);
    // Dropped with the split bit: a move into the ore's element slot, split as the stack holds more than one.
    InContext([&] {
        // The query turns the highlight on again, so that the check after the drop shows the drop
        // clearing it.
        InvElementBagDragMsg(page, FRAME_MSG_DRAG_QUERY, MOUSE_OP_DRAG_ITEM, &ore, 0, 0);
        InvElementBagDragMsg(page, FRAME_MSG_DROP, MOUSE_OP_DRAG_ITEM, &ore, 0, 0x4);
        // A put of wood must add no call, as its element is hidden; the expected text below
        // therefore holds the ore's move alone.
        const InvBagPut put = {S_WOOD, 0};
        FrameSendMsg(page, INV_ELEMENT_BAG_MSG_PUT, (uintptr_t)&put, nullptr);
    });
    EXPECT_FALSE(slot(3).highlight);
    EXPECT_EQ(m_world.Calls(), "move 400 5 3 1");
}

TEST_F(InvAccountTest, TheMaterialPageFollowsItsBag) {
    MaterialBag();
    m_world.items[S_WOOD] = {.type = 11, .quantity = 4};
    const uint32_t page = Make(InvElementBagProc, INV_MATERIAL_BAG_SLOT, {208, 200});
    auto item = [&](uint32_t element) {
        InvElementSlotState state = {};
        InContext([&] {
            FrameSendMsg(FrameGetChild(page, element + 1), INV_ELEMENT_SLOT_MSG_GET_STATE, 0, &state);
        });
        return state.item;
    };
    GrLogCapture log;
    // The last two fields are the bag slot and the index in it. Index 41 is the first past the
    // elements 0 to 40.
    const ItemUiBagItem taken = {1, S_ORE, INV_MATERIAL_BAG_SLOT, 3},
                        put = {1, S_ORE, INV_MATERIAL_BAG_SLOT, 7}, other = {1, S_WOOD, 0, 7},
                        past = {1, S_WOOD, INV_MATERIAL_BAG_SLOT, 41};
    // The world's bag still holds the ore at index 3, so an empty slot shows that the page
    // followed the message rather than reading the bag.
    Broadcast(UI_MSG_ITEM_REMOVED, &taken);
    EXPECT_EQ(item(3), 0u);
    Broadcast(UI_MSG_ITEM_ADDED, &put);
    Broadcast(UI_MSG_ITEM_ADDED, &other); // another bag's
    EXPECT_EQ(item(7), (uint32_t)S_ORE);
    Broadcast(UI_MSG_ITEM_ADDED, &past);
    EXPECT_EQ(log.Count(LOG_ERROR, "index 41"), 1u);
    // A bag change reads the bag again.
    m_world.bags[INV_MATERIAL_BAG_SLOT][7] = 0;
    // Here the world is changed first and no item message is sent, so the new picture can only
    // come from reading the bag again.
    m_world.bags[INV_MATERIAL_BAG_SLOT][9] = S_ORE;
    const ItemUiBagSlot changed = {1, INV_MATERIAL_BAG_SLOT};
    Broadcast(UI_MSG_BAG_CHANGED, &changed);
    EXPECT_EQ(item(7), 0u);
    EXPECT_EQ(item(9), (uint32_t)S_ORE);
    // Every slot's icon lists go with the last slot.
    EXPECT_GT(InvElementSlotLiveCount(), 0u);
    // No other page is alive in this test, so the count must fall to zero with this one.
    InContext([&] { FrameDestroy(page); });
    EXPECT_EQ(InvElementSlotLiveCount(), 0u);
}

TEST_F(InvAccountTest, MaterialBagEntriesPastTheElementsAreIgnored) {
    // Four entries more than there are elements, with an item among the surplus: the slots stay at
    // 39 and the log gets one line, not one per entry.
    m_world.AddBag(INV_MATERIAL_BAG_SLOT, 399, 45);
    m_world.Put(INV_MATERIAL_BAG_SLOT, 43, S_ORE, {.type = 11});
    GrLogCapture log;
    const uint32_t page = Make(InvElementBagProc, INV_MATERIAL_BAG_SLOT, {208, 200});
    uint32_t children = 0;
    InContext([&] {
        // Slot codes run from 1 to 41, so 64 codes would also catch slots made for the surplus
        // entries.
        for (uint32_t code = 0; code < 64; ++code) children += FrameGetChild(page, code) ? 1 : 0;
    });
    EXPECT_EQ(children, 39u);
    EXPECT_EQ(log.Count(LOG_ERROR, "ignored"), 1u);
}

// ---- All-bags window

TEST_F(InvAccountTest, AllBagsShowsEachCarriedBagInTheChosenArrangement) {
    m_world.AddBag(0, S_BACKPACK, 20);
    const uint32_t window = Make(InvAggregateProc, 0, {665, 765});
    // Lists the panes in bag slot order, each as its slot and "c" for continuous or "s" for
    // separate, so one comparison covers both which bags show and how.
    auto panes = [&] {
        std::string shown;
        InContext([&] {
            const uint32_t list = InvAggregateList(window);
            for (uint32_t slot = 0; slot < 4; ++slot)
                if (const uint32_t pane = CtlFrameListGetItemFrameId(list, slot))
                    shown += std::to_string(slot) +
                             (FrameTestStyles(pane, INV_BAG_STYLE_CONTINUOUS) ? "c " : "s ");
        });
        return shown;
    };
    EXPECT_EQ(panes(), "0s ");
    // Slot 1 stays empty, which shows that panes are keyed by bag slot and not by their position
    // in the list.
    m_world.AddBag(2, S_BELT, 7);
    const ItemUiBagAdded added = {1, 2, 0};
    Broadcast(UI_MSG_BAG_ADDED, &added);
    EXPECT_EQ(panes(), "0s 2s ");
    m_storage.continuous = true;
    const PrefMsg other = {86, 1}, flag = {INV_AGGREGATE_PREF_CONTINUOUS, 1};
    // The continuous preference already reads true here, so an unchanged result means that a
    // message about another preference is ignored.
    Broadcast(PREF_MSG_FLAG, &other);
    EXPECT_EQ(panes(), "0s 2s ");
    Broadcast(PREF_MSG_FLAG, &flag);
    EXPECT_EQ(panes(), "0c 2c ");
}

TEST_F(InvAccountTest, AllBagsStacksThePanesWithGapsOnlyWhenSeparate) {
    m_world.AddBag(0, S_BACKPACK, 20);
    m_world.AddBag(2, S_BELT, 7);
    const uint32_t window = Make(InvAggregateProc, 0, {665, 765});
    constexpr float width = 600;
    auto height = [&] {
        MathVec2 size = {};
        // The list is measured directly at a fixed width, so the height depends only on the panes
        // and their arrangement.
        InContext([&] { FrameMeasure(&size, InvAggregateList(window), {width, 1000}); });
        return size.y;
    };
    // Separate: each pane its own grid under its title bar, 4 between them; continuous: no title bars, the
    // belt runs on after the backpack's twenty.
    const float separate = InvBagMeasure(width, 1, INV_AGGREGATE_STYLE_SEPARATE, 0, 20, false).y +
                           INV_AGGREGATE_GAP +
                           InvBagMeasure(width, 1, INV_AGGREGATE_STYLE_SEPARATE, 0, 7, false).y +
                           2 * UI_CTL_TITLE_BAR_HEIGHT;
    EXPECT_EQ(height(), separate);
    m_storage.continuous = true;
    const PrefMsg flag = {INV_AGGREGATE_PREF_CONTINUOUS, 1};
    Broadcast(PREF_MSG_FLAG, &flag);
    // The belt's measure starts from slot 20, the backpack's size, so its seven slots first fill
    // what the backpack left of its last row instead of starting a new one.
    const float continuous = InvBagMeasure(width, 1, INV_AGGREGATE_STYLE_CONTINUOUS, 0, 20, false).y +
                             InvBagMeasure(width, 1, INV_AGGREGATE_STYLE_CONTINUOUS, 20, 7, false).y;
    EXPECT_EQ(height(), continuous);
    // Guards against both arrangements measuring alike, which the two equalities alone would not
    // rule out.
    EXPECT_LT(continuous, separate);
}

TEST_F(InvAccountTest, TheStorageGoldWearsTheFrameBorder) {
    StorageBags(1);
    Window(0, 0);
    const uint32_t gold = Child(INV_ACCOUNT_CHILD_GOLD);
    ASSERT_NE(gold, 0u);
    MathRect insets = {};
    InContext([&] { FrameGetInsets(&insets, gold); });
    // The gold display has no insets of its own: these are the border's, keeping the amount inside it.
    for (float inset : {insets.x0, insets.y0, insets.x1, insets.y1}) EXPECT_EQ(inset, UI_FRAME_BORDER_WIDTH);
}
