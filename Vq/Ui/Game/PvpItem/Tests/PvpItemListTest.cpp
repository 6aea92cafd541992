// PvpItemListTest.cpp: the PvP item and unlock lists over a small table image: which rows a filter keeps,
// their looks and order, the selection and its fallback, row 0 following the equipped item.
#include "Vq/Ui/Game/PvpItem/PvpItemList.h"

#include "Base/Rtl/Log.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Ui/Game/PvpItem/Tests/PvpItemTestTables.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Table rows the tests name; every other row is unused.
struct PvpTestItem {
    // Profession 11 stands for any profession and chapter is a bit number in the mask of open
    // chapters. Kind is matched against the 1 that Items() and Unlocks() pass, so a row of kind 2
    // stays out of their lists.
    uint32_t index, type, profession, chapter, kind;
};
struct PvpTestUnlock {
    uint32_t index, type, chapter, kind, flags, profession;
};

// A requirement is not part of a row: a test puts it in m_world.requirements. Without one there,
// item 8 sorts by index, between 1 and 9.
const PvpTestItem kPvpItems[] = {
    {1, 5, 11, 0, 1},  // page 0, slot 0, any profession
    {2, 15, 6, 0, 1},  // page 0, profession 6 only
    {3, 15, 9, 0, 1},  // page 0, profession 9 only
    {4, 16, 11, 0, 1}, // page 3 (armour), slot 4
    {5, 5, 11, 2, 1},  // chapter 2
    {6, 5, 11, 0, 2},  // other kind bits
    {7, 12, 11, 0, 1}, // page 2, slot 1
    {8, 5, 11, 0, 1},  // has a requirement the agent meets
    {9, 26, 11, 0, 1}, // page 0
};
// Whether an unlock is owned is not in the table either; it comes from m_world.unlockBits, which
// SetUp fills.
const PvpTestUnlock kPvpUnlocks[] = {
    {1, 37, 0, 1, 0, 11}, // group 37: fits type 5
    {2, 5, 0, 1, 0, 11},  // type 5 itself
    {3, 0, 0, 1, 0, 11},  // group 0: armour
    {4, 37, 0, 1, 1, 11}, // hidden
    {5, 38, 0, 1, 0, 6},  // profession 6
    {6, 40, 1, 1, 0, 11}, // chapter 1
    {7, 5, 0, 2, 0, 11},  // other kind bits
};

// The loader asks for a row by index, and a linear search answers from the two tables above. An
// index found in neither gets a row whose first member is false, meaning unused.
bool PvpTestLoad() {
    return PvpItemTestLoad(
        [](uint32_t i) {
            for (const PvpTestItem& item : kPvpItems)
                if (item.index == i) return PvpItemTestItemRow{true, item.type, item.profession, item.chapter, item.kind};
            // Type 2 is one of page 1's types, so the filter case that expects nothing but row 0
            // on page 1 also shows that unused rows stay out of a list.
            return PvpItemTestItemRow{false, 2, 11, 0, 0};
        },
        [](uint32_t i) {
            for (const PvpTestUnlock& u : kPvpUnlocks)
                if (u.index == i) return PvpItemTestUnlockRow{true, u.type, u.chapter, u.kind, u.flags, u.profession};
            // Type 0 fits armour lists, so the armour case, which expects only rows 0 and 3, would
            // fail if unused unlocks were let in.
            return PvpItemTestUnlockRow{false, 0, 0, 0, 0, 11};
        });
}

// The world the lists ask about.
struct PvpTestWorld {
    // The agent the player controls. The tests leave it at 1 and use agent 2 as a hero.
    uint32_t controlled = 1;
    uint32_t chapters = 0x3; // chapters 0 and 1
    TBitArray unlockBits;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> equipped; // {inventory, slot} -> item
    // Read with operator[], so an item without an entry has flags 0; ranks works the same way and
    // gives rank 0.
    std::map<uint32_t, uint32_t> itemFlags;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> requirements; // PvP item -> {attribute, level}
    std::map<uint32_t, uint32_t> ranks;                               // attribute -> the agent's rank
    // Codes the list under test passed to Notify, oldest first. Tests clear it before a step whose
    // notifications they check.
    std::vector<int32_t> notified;
};
// The calls installed in SetUp capture nothing, so they reach the running test's world through
// this pointer. It is valid only between SetUp and TearDown.
PvpTestWorld* s_pvpWorld;

// Agent 1 gets inventory 101 and agent 2 gets 102. The offset keeps agent and inventory ids apart,
// so code that mixes them up finds no equipped item.
uint32_t PvpInventory(uint32_t agent) {
    return agent + 100;
}

// Gives every test a new world and routes the lists' questions to it. A list may keep what it read
// earlier, so a test that changes m_world under an open list must then call the matching event,
// such as OnUnlockChanged, OnAttribChanged or OnItemEquipped, before checking rows.
class PvpItemListTest : public ::testing::Test {
protected:
    // The image is loaded once for the suite and the placeholder rows put back after it.
    static void SetUpTestSuite() {
        ASSERT_TRUE(PvpTestLoad());
    }
    static void TearDownTestSuite() { PvpItemTestLoadPlaceholder(); }
    void SetUp() override {
        s_pvpWorld = &m_world;
        for (unsigned bit : {2u, 3u, 5u, 6u}) m_world.unlockBits.SetBit(bit); // unlock 1 stays locked
        PvpItemListCalls calls{};
        calls.controlledAgent = [] { return s_pvpWorld->controlled; };
        calls.chapterMaskPvp = [] { return s_pvpWorld->chapters; };
        calls.unlockBits = []() -> const TBitArray* { return &s_pvpWorld->unlockBits; };
        calls.agentInventory = PvpInventory;
        calls.equipped = [](uint32_t inventory, uint32_t slot) {
            // An empty slot answers item 0, which is what row 0 carries as its itemId when nothing
            // is equipped.
            auto it = s_pvpWorld->equipped.find({inventory, slot});
            return it == s_pvpWorld->equipped.end() ? 0u : it->second;
        };
        calls.itemFlags = [](uint32_t item) { return s_pvpWorld->itemFlags[item]; };
        // For an item without a requirement this returns 0 and leaves both outputs unwritten, so
        // the caller must check the result before using them.
        calls.requirement = [](uint32_t pvpItem, uint32_t* attribute, uint32_t* level) {
            auto it = s_pvpWorld->requirements.find(pvpItem);
            if (it == s_pvpWorld->requirements.end()) return 0u;
            *attribute = it->second.first;
            *level = it->second.second;
            return 1u;
        };
        // The agent is ignored: the player and a hero share the same ranks here, which is why item
        // 8 also comes first in the hero's page 0 case.
        calls.attributeRank = [](uint32_t, uint32_t attribute) { return s_pvpWorld->ranks[attribute]; };
        PvpItemListSetCallsForTest(&calls);
    }
    void TearDown() override {
        // The calls are taken out before the pointer is cleared, so none of them can run on a null
        // world.
        PvpItemListSetCallsForTest(nullptr);
        s_pvpWorld = nullptr;
    }
    static void Notify(void* owner, int32_t code) { static_cast<PvpTestWorld*>(owner)->notified.push_back(code); }
    // Passes the world as the owner, which Notify casts back to PvpTestWorld. The two types must
    // stay in step, as the cast is unchecked.
    PvpItemList Items(uint32_t agent = 1) { return PvpItemList(agent, 1, false, Notify, &m_world); }
    PvpItemList Unlocks(uint32_t agent = 1) { return PvpItemList(agent, 1, true, Notify, &m_world); }
    // Returns the codes of all rows in list order, hidden ones included. ShownCodes below leaves
    // the hidden ones out, so comparing the two tells a filtered row from a hidden one.
    static std::vector<uint32_t> Codes(const PvpItemList& list) {
        std::vector<uint32_t> codes;
        for (const PvpItemListRow& row : list.Rows()) codes.push_back(row.code);
        return codes;
    }
    static std::vector<uint32_t> ShownCodes(const PvpItemList& list) {
        std::vector<uint32_t> codes;
        for (const PvpItemListRow& row : list.Rows())
            if (row.shown) codes.push_back(row.code);
        return codes;
    }
    PvpTestWorld m_world;
};

using PvpCodes = std::vector<uint32_t>;

} // namespace

TEST(PvpItemTables, UnlockTypeFitsRowByRow) {
    struct FitCase {
        std::vector<uint32_t> listTypes;
        std::vector<uint32_t> accepted; // besides the list type itself
    };
    // List types on one line share the same extra groups. For list type 12 the unlock types 12, 39
    // and 40 must fit and the other 44 of 0 to 46 must not. The last line's types accept only
    // themselves.
    const FitCase cases[] = {
        {{2, 5, 15, 27, 32, 35, 36}, {37, 38, 40}},
        {{4, 7, 13, 16, 19}, {0}},
        {{12, 24, 39}, {39, 40}},
        {{22, 26}, {37, 40, 41}},
        {{3, 20, 28, 45}, {}},
    };
    for (const FitCase& c : cases) {
        for (uint32_t listType : c.listTypes) {
            for (uint32_t unlockType = 0; unlockType <= 46; ++unlockType) {
                const bool expected = unlockType == listType ||
                                      std::find(c.accepted.begin(), c.accepted.end(), unlockType) != c.accepted.end();
                EXPECT_EQ(PvpItemUnlockTypeFits(listType, unlockType), expected ? 1u : 0u)
                    << "list type " << listType << ", unlock type " << unlockType;
            }
        }
    }
    for (uint32_t unlockType = 0; unlockType <= 46; ++unlockType)
        EXPECT_EQ(PvpItemUnlockTypeFits(PVP_ITEM_TYPE_ANY, unlockType), 1u) << unlockType;
}

TEST(PvpItemTables, PagesHoldTheirTypesAndSlots) {
    // Page number and equipment slot are different things: pages 0 and 1 both fill slot 0, while
    // page 3 fills slot 4. No type stands on two pages, and some, such as 3 and 20, stand on none.
    const std::vector<uint32_t> types[PVP_ITEM_PAGES] = {{5, 15, 26, 32, 35}, {2, 22, 27, 28, 36}, {12, 24, 39},
                                                         {16}, {7}, {13}, {19}, {4}};
    const uint32_t slots[PVP_ITEM_PAGES] = {0, 0, 1, 4, 2, 6, 3, 5};
    for (uint32_t page = 0; page < PVP_ITEM_PAGES; ++page) {
        EXPECT_EQ(PvpItemPageSlot(page), slots[page]);
        for (uint32_t type = 0; type <= 46; ++type) {
            const bool expected = std::find(types[page].begin(), types[page].end(), type) != types[page].end();
            EXPECT_EQ(PvpItemPageHasItemType(page, type), expected ? 1u : 0u) << "page " << page << " type " << type;
        }
    }
    // Page numbers past the end must be answered rather than used as an index: no type belongs to
    // them and they have no slot.
    EXPECT_EQ(PvpItemPageHasItemType(8, 5), 0u);
    EXPECT_EQ(PvpItemPageHasItemType(0xFFFFFFFF, 5), 0u);
    EXPECT_EQ(PvpItemPageSlot(8), PVP_ITEM_SLOT_NONE);
}

TEST(PvpItemTables, RowLooks) {
    // The members are title colour, body colour, whether the row can be chosen, and the chapter
    // its tooltip names, with -1 for none.
    const PvpItemRowLook open{PVP_ITEM_COLOR_TITLE, PVP_ITEM_COLOR_BODY, true, -1};
    const PvpItemRowLook unmet{PVP_ITEM_COLOR_TITLE, PVP_ITEM_COLOR_BODY_UNMET, true, -1};
    const PvpItemRowLook grey{PVP_ITEM_COLOR_TITLE_GREY, PVP_ITEM_COLOR_BODY_GREY, false, -1};
    const PvpItemRowLook closed2{PVP_ITEM_COLOR_TITLE_GREY, PVP_ITEM_COLOR_BODY_GREY, false, 2};
    const PvpItemRowLook closed0{PVP_ITEM_COLOR_TITLE_GREY, PVP_ITEM_COLOR_BODY_GREY, false, 0};
    struct LookCase {
        const char* name;
        bool isUnlock;
        uint32_t index;
        bool locked, unmet;
        uint32_t chapter, mask;
        PvpItemRowLook expected;
    };
    // The cases fix which reason wins. A locked unlock is grey without a chapter tip even if its
    // chapter is closed too, and a closed chapter hides an unmet requirement. Mask 0x5 has bits 0
    // and 2, so chapter 2 is open; 0x1 closes it. Chapter 0 can be closed for unlocks but not for
    // items. Row 0 ignores chapters, and chapter 40 has no bit in a 32-bit mask, so it counts as
    // closed.
    const LookCase cases[] = {
        {"unlock locked", true, 3, true, false, 0, 0x1, grey},
        {"unlock locked, chapter closed", true, 3, true, false, 2, 0x1, grey},
        {"unlock open", true, 3, false, false, 2, 0x5, open},
        {"unlock, chapter closed", true, 3, false, false, 2, 0x1, closed2},
        {"unlock, chapter 0 closed", true, 3, false, false, 0, 0x2, closed0},
        {"no-upgrade row", true, 0, true, false, 2, 0x0, open},
        {"item open", false, 3, false, false, 1, 0x2, open},
        {"item, requirement unmet", false, 3, false, true, 1, 0x2, unmet},
        {"item, chapter 0 always open", false, 3, false, false, 0, 0x0, open},
        {"item, chapter closed", false, 3, false, true, 2, 0x1, closed2},
        {"item row 0", false, 0, false, false, 2, 0x0, open},
        {"item row 0, requirement unmet", false, 0, false, true, 2, 0x0, unmet},
        {"item, chapter beyond the mask", false, 3, false, false, 40, 0xFFFFFFFF, {PVP_ITEM_COLOR_TITLE_GREY,
                                                                                 PVP_ITEM_COLOR_BODY_GREY, false, 40}},
    };
    for (const LookCase& c : cases)
        EXPECT_EQ(PvpItemRowLookFor(c.isUnlock, c.index, c.locked, c.unmet, c.chapter, c.mask), c.expected) << c.name;
}

TEST_F(PvpItemListTest, ItemListsFilterByPageSlotProfessionKindAndChapter) {
    m_world.requirements[8] = {3, 5};
    m_world.ranks[3] = 5;
    struct FilterCase {
        const char* name;
        uint32_t agent, page, profession, slot;
        PvpCodes codes;
    };
    // For profession 6 on page 0, item 3 fails on profession, 5 on its chapter (mask 0x3 lacks bit
    // 2), 6 on its kind, and 4 and 7 on their type. That leaves 1, 2, 8 and 9 after row 0, which
    // an item list keeps even when nothing else fits.
    const FilterCase cases[] = {
        // Item 8's met requirement puts it first; items without one follow by index.
        {"page 0, profession 6", 1, 0, 6, 0, {0, 8, 1, 2, 9}},
        {"page 0, profession 9", 1, 0, 9, 0, {0, 8, 1, 3, 9}},
        {"page 0, profession 0", 1, 0, 0, 0, {0, 8, 1, 9}},
        {"page 2", 1, 2, 0, 1, {0, 7}},
        {"page 3, the player", 1, 3, 0, 4, {0, 4}},
        {"page 3, a hero", 2, 3, 0, 4, {0}},
        {"page 0, a hero", 2, 0, 6, 0, {0, 8, 1, 2, 9}},
        {"page 1 holds none", 1, 1, 0, 0, {0}},
    };
    for (const FilterCase& c : cases) {
        // A new list for each case, because a list given an equal filter keeps its old rows
        // instead of filling again.
        PvpItemList list = Items(c.agent);
        ASSERT_TRUE(list.Filter({c.agent, c.page, PVP_ITEM_TYPE_ANY, c.profession, c.slot})) << c.name;
        EXPECT_EQ(Codes(list), c.codes) << c.name;
    }
    // Opening chapter 2 adds item 5.
    m_world.chapters = 0x7;
    PvpItemList list = Items();
    ASSERT_TRUE(list.Filter({1, 0, PVP_ITEM_TYPE_ANY, 0, 0}));
    EXPECT_EQ(Codes(list), (PvpCodes{0, 8, 1, 5, 9}));
}

TEST_F(PvpItemListTest, HeroArmourPageShowsOnlyTheEquippedItem) {
    // The key is inventory 102, slot 4, so the list must look up the hero's inventory and not the
    // player's.
    m_world.equipped[{PvpInventory(2), 4}] = 77; // no PvP flags: shown for a hero on an armour page all the same
    PvpItemList hero = Items(2);
    ASSERT_TRUE(hero.Filter({2, 3, PVP_ITEM_TYPE_ANY, 0, 4}));
    EXPECT_EQ(Codes(hero), PvpCodes{0});
    EXPECT_EQ(ShownCodes(hero), PvpCodes{0});
    EXPECT_EQ(hero.Row(0)->itemId, 77u);

    // The player's own item without both flags stays hidden; with them it shows.
    m_world.equipped[{PvpInventory(1), 4}] = 78;
    PvpItemList player = Items(1);
    ASSERT_TRUE(player.Filter({1, 3, PVP_ITEM_TYPE_ANY, 0, 4}));
    EXPECT_EQ(ShownCodes(player), PvpCodes{4});
    // Changing the map alone does not reach the open list; OnItemEquipped makes it look at the
    // flags again. Both bits of 0x10000010 are needed: with 0x10000000 alone row 0 is hidden
    // again.
    m_world.itemFlags[78] = 0x10000010;
    player.OnItemEquipped(PvpInventory(1), 78, 4);
    EXPECT_EQ(ShownCodes(player), (PvpCodes{0, 4}));
    m_world.itemFlags[78] = 0x10000000;
    player.OnItemEquipped(PvpInventory(1), 78, 4);
    EXPECT_EQ(ShownCodes(player), PvpCodes{4});
}

TEST_F(PvpItemListTest, RequirementsSortAndMarkRows) {
    m_world.requirements = {{1, {3, 5}}, {8, {60, 1}}, {9, {4, 2}}}; // attribute 60 names none
    m_world.ranks = {{3, 4}, {4, 2}};
    PvpItemList list = Items();
    ASSERT_TRUE(list.Filter({1, 0, PVP_ITEM_TYPE_ANY, 0, 0}));
    // The order is met requirements, then unmet ones, then rows without any. Item 9 needs level 2
    // and has 2; item 1 needs 5 and has 4. Item 8's attribute 60 is not a real one, so it counts
    // as having no requirement and comes last, unmarked.
    EXPECT_EQ(Codes(list), (PvpCodes{0, 9, 1, 8}));
    EXPECT_TRUE(list.Row(1)->requirementUnmet);
    EXPECT_EQ(list.Row(1)->look.bodyColor, PVP_ITEM_COLOR_BODY_UNMET);
    EXPECT_FALSE(list.Row(8)->requirementUnmet);
    EXPECT_FALSE(list.Row(9)->requirementUnmet);

    // A raise meets item 1's requirement: it moves up and loses its mark.
    m_world.ranks[3] = 5;
    list.OnAttribChanged();
    EXPECT_EQ(Codes(list), (PvpCodes{0, 1, 9, 8}));
    EXPECT_EQ(list.Row(1)->look.bodyColor, PVP_ITEM_COLOR_BODY);
}

TEST_F(PvpItemListTest, UnlockListsFitTheItemType) {
    struct UnlockCase {
        const char* name;
        uint32_t itemType, profession;
        PvpCodes codes;
    };
    // List type 5 accepts 5, 37, 38 and 40, which brings in unlocks 1, 2, 5 and 6; profession 0
    // then drops 5. Where no unlock fits, as for type 28, the list lacks even the no-upgrade row
    // 0, unlike an item list.
    const UnlockCase cases[] = {
        // Unlock 1 is locked: last. Hidden 4, unlock 7 of other kind bits never show.
        {"type 5, profession 6", 5, 6, {0, 2, 5, 6, 1}},
        {"type 5, profession 0", 5, 0, {0, 2, 6, 1}},
        {"armour type 16", 16, 0, {0, 3}},
        {"any type", PVP_ITEM_TYPE_ANY, 0, {0, 2, 3, 6, 1}},
        {"nothing fits type 28", 28, 0, {}},
    };
    for (const UnlockCase& c : cases) {
        PvpItemList list = Unlocks();
        ASSERT_TRUE(list.Filter({1, 0, c.itemType, c.profession, 0})) << c.name;
        EXPECT_EQ(Codes(list), c.codes) << c.name;
        EXPECT_EQ(list.HasRows(), !c.codes.empty()) << c.name;
    }
    // Closing chapter 1 leaves unlock 6 out.
    m_world.chapters = 0x1;
    // A chapter that is closed when the list is filled leaves its rows out. One that closes later
    // only greys them, as ClosedChaptersGreyWithTheirTooltip checks.
    PvpItemList list = Unlocks();
    ASSERT_TRUE(list.Filter({1, 0, 5, 0, 0}));
    EXPECT_EQ(Codes(list), (PvpCodes{0, 2, 1}));
}

TEST_F(PvpItemListTest, LockedUnlocksAreGreyLastAndUnselectable) {
    PvpItemList list = Unlocks();
    ASSERT_TRUE(list.Filter({1, 0, 5, 0, 0}));
    ASSERT_EQ(Codes(list), (PvpCodes{0, 2, 6, 1}));
    // Used only until the list changes: OnUnlockChanged sorts the rows again, so the later checks
    // look row 1 up anew.
    const PvpItemListRow& locked = *list.Row(1);
    EXPECT_TRUE(locked.locked);
    EXPECT_FALSE(locked.look.enabled);
    EXPECT_EQ(locked.look.titleColor, PVP_ITEM_COLOR_TITLE_GREY);
    EXPECT_EQ(locked.imageFlags, PVP_ITEM_IMAGE_NO_BACKGROUND | PVP_ITEM_IMAGE_PLACEHOLDER);
    EXPECT_EQ(list.Row(2)->imageFlags, PVP_ITEM_IMAGE_NO_BACKGROUND);
    EXPECT_EQ(list.Row(0)->imageFlags, PVP_ITEM_IMAGE_NO_BACKGROUND);

    list.Click(1);
    EXPECT_EQ(list.Selection(), -1);
    EXPECT_TRUE(m_world.notified.empty());
    // The locked row is shown, so there is no fallback to another row, and it gets no highlight.
    // The check after Click(2) finds 2 as the only code, which proves this call notified nobody.
    list.SelectQuiet(1);
    EXPECT_FALSE(list.Row(1)->selected);

    // Owning it makes it usable and moves it up by its key; losing it again greys it and drops its highlight.
    list.Click(2);
    EXPECT_EQ(m_world.notified, std::vector<int32_t>{2});
    m_world.unlockBits.SetBit(1);
    list.OnUnlockChanged();
    EXPECT_EQ(Codes(list), (PvpCodes{0, 1, 2, 6}));
    EXPECT_TRUE(list.Row(1)->look.enabled);
    list.Click(1);
    EXPECT_TRUE(list.Row(1)->selected);
    // With no bits set every unlock is locked, so being locked no longer separates the rows and 1,
    // 2 and 6 fall back to key order.
    m_world.unlockBits = TBitArray();
    list.OnUnlockChanged();
    EXPECT_FALSE(list.Row(1)->selected);
    EXPECT_EQ(Codes(list), (PvpCodes{0, 1, 2, 6})); // all locked now: by key
}

TEST_F(PvpItemListTest, ClosedChaptersGreyWithTheirTooltip) {
    m_world.chapters = 0x7;
    PvpItemList items = Items();
    ASSERT_TRUE(items.Filter({1, 0, PVP_ITEM_TYPE_ANY, 0, 0}));
    PvpItemList unlocks = Unlocks();
    ASSERT_TRUE(unlocks.Filter({1, 0, 5, 0, 0}));
    // Both lists were filled under mask 0x7, so item 5 and unlock 6 are already rows. They must
    // stay, greyed, with their own chapter as the tip: 2 for the item and 1 for the unlock.
    m_world.chapters = 0x1; // chapters 1 and 2 close while the lists are open
    items.Refresh();
    unlocks.OnUnlockChanged();
    EXPECT_EQ(items.Row(5)->look, (PvpItemRowLook{PVP_ITEM_COLOR_TITLE_GREY, PVP_ITEM_COLOR_BODY_GREY, false, 2}));
    EXPECT_EQ(items.Row(1)->look.tipChapter, -1);
    EXPECT_EQ(unlocks.Row(6)->look, (PvpItemRowLook{PVP_ITEM_COLOR_TITLE_GREY, PVP_ITEM_COLOR_BODY_GREY, false, 1}));
    items.Click(5);
    EXPECT_EQ(items.Selection(), -1);
}

TEST_F(PvpItemListTest, SelectingAHiddenOrMissingRowSelectsTheFirstShown) {
    m_world.equipped[{PvpInventory(1), 0}] = 90; // without the flags: row 0 hidden
    PvpItemList list = Items();
    ASSERT_TRUE(list.Filter({1, 0, PVP_ITEM_TYPE_ANY, 0, 0}));
    ASSERT_EQ(ShownCodes(list), (PvpCodes{1, 8, 9}));
    // Row 0 is in the list but hidden, item 2 is for another profession, and 339 is not in the
    // list. All three fall back to row 1, and the owner is notified despite the quiet call, since
    // the selection is not the one it asked for.
    for (int32_t code : {0, 2, 339}) {
        // Drops the selection left by the previous code, so that row 1 is chosen afresh; the log
        // is cleared afterwards to hold only the fallback's notification.
        list.SelectQuiet(-1);
        m_world.notified.clear();
        list.SelectQuiet(code);
        EXPECT_EQ(list.Selection(), 1) << code;
        EXPECT_TRUE(list.Row(1)->selected) << code;
        EXPECT_EQ(m_world.notified, std::vector<int32_t>{1}) << code;
    }
    // A shown row asked without notification stays quiet; the old row loses its highlight.
    m_world.notified.clear();
    list.SelectQuiet(9);
    EXPECT_TRUE(m_world.notified.empty());
    EXPECT_FALSE(list.Row(1)->selected);
    EXPECT_TRUE(list.Row(9)->selected);

    // Row 0 selected, then its item leaves: the first shown row takes over and the owner hears it.
    m_world.itemFlags[90] = 0x10000010;
    list.OnItemEquipped(PvpInventory(1), 90, 0);
    list.SelectQuiet(0);
    ASSERT_EQ(list.Selection(), 0);
    m_world.notified.clear();
    // The world must lose the item before the event is sent, because the list asks for the slot's
    // item again and expects 0.
    m_world.equipped.clear();
    list.OnItemUnequipped(PvpInventory(1), 90, 0);
    EXPECT_EQ(list.Row(0)->itemId, 0u);
    EXPECT_FALSE(list.Row(0)->shown);
    EXPECT_EQ(list.Selection(), 1);
    EXPECT_EQ(m_world.notified, std::vector<int32_t>{1});

    // An empty list selects nothing.
    PvpItemList empty = Unlocks();
    ASSERT_TRUE(empty.Filter({1, 0, 28, 0, 0}));
    empty.SelectQuiet(3);
    EXPECT_EQ(empty.Selection(), -1);
}

TEST_F(PvpItemListTest, TheSameFilterKeepsRowsAndSelection) {
    PvpItemList unlocks = Unlocks();
    ASSERT_TRUE(unlocks.Filter({1, 0, 5, 0, 0}));
    unlocks.Click(2);
    m_world.notified.clear();
    // A refill would now give 0, 1, 2, 6, so finding the old order proves that a filter differing
    // only by page leaves an unlock list alone.
    m_world.unlockBits.SetBit(1); // would change the order on a refill
    ASSERT_TRUE(unlocks.Filter({1, 4, 5, 0, 0})); // only the page differs
    EXPECT_EQ(Codes(unlocks), (PvpCodes{0, 2, 6, 1}));
    EXPECT_EQ(unlocks.Selection(), 2);
    EXPECT_TRUE(m_world.notified.empty());
    // Another item type rebuilds an unlock list and clears the selection quietly.
    ASSERT_TRUE(unlocks.Filter({1, 0, 16, 0, 0}));
    EXPECT_EQ(Codes(unlocks), (PvpCodes{0, 3}));
    EXPECT_EQ(unlocks.Selection(), -1);
    EXPECT_TRUE(m_world.notified.empty());

    // An item list ignores the item type.
    PvpItemList items = Items();
    ASSERT_TRUE(items.Filter({1, 0, 5, 0, 0}));
    items.Click(9);
    // Types 5 and 16 would matter to an unlock list, but an item list chooses its types by page,
    // so row 9 stays selected.
    ASSERT_TRUE(items.Filter({1, 0, 16, 0, 0}));
    EXPECT_EQ(items.Selection(), 9);
}

TEST_F(PvpItemListTest, FiltersOutOfRangeAreRefused) {
    PvpItemList list = Items();
    ASSERT_TRUE(list.Filter({1, 0, PVP_ITEM_TYPE_ANY, 0, 0}));
    list.Click(1);
    std::vector<std::string> errors;
    // The handler captures nothing, so it finds the vector through this static pointer. The vector
    // is a local, so the handler has to be removed before the test returns.
    static std::vector<std::string>* s_errors;
    s_errors = &errors;
    auto handler = [](unsigned severity, const wchar* text) -> unsigned {
        if (severity == LOG_ERROR) {
            std::string line;
            for (; *text; ++text) line += (char)*text;
            s_errors->push_back(line);
        }
        return 0;
    };
    LogAddHandler(handler);
    // Slot 9 is refused, and so is profession 11: it marks table rows open to anyone but is no
    // profession to filter by. Every refusal logs one error, three in all, and leaves the earlier
    // rows and selection in place.
    EXPECT_FALSE(list.Filter({1, 0, PVP_ITEM_TYPE_ANY, 0, 9}));
    EXPECT_FALSE(list.Filter({1, 0, PVP_ITEM_TYPE_ANY, 11, 0}));
    EXPECT_FALSE(list.Filter({1, 0, PVP_ITEM_TYPE_ANY, 0xFFFFFFFF, 0xFFFFFFFF}));
    LogRemoveHandler(handler);
    EXPECT_EQ(errors.size(), 3u);
    EXPECT_EQ(Codes(list), (PvpCodes{0, 1, 8, 9}));
    EXPECT_EQ(list.Selection(), 1);
}

TEST_F(PvpItemListTest, UnlockLockedAnswers) {
    EXPECT_EQ(PvpItemUnlockIsLocked(1), 1u);
    EXPECT_EQ(PvpItemUnlockIsLocked(2), 0u);
    // Only low bits were set in SetUp, so index 389 lies past the stored words and must read as
    // locked, not run off the array. Once SetBit has extended the array, the same index reads as
    // owned.
    EXPECT_EQ(PvpItemUnlockIsLocked(389), 1u); // beyond the account's words
    m_world.unlockBits.SetBit(389);
    EXPECT_EQ(PvpItemUnlockIsLocked(389), 0u);
    // An index equal to the count is a caller's error and stops the program with the assertion
    // text, unlike an index merely missing from the account's bits.
    EXPECT_DEATH(PvpItemUnlockIsLocked(ITEM_PVP_UNLOCK_COUNT), "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
}
