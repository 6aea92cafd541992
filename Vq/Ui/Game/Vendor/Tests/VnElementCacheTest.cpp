// VnElementCacheTest.cpp: the element cache against a std::multimap per element under random steps, its
// node reuse, its walks and its creation from the inventory; the transaction texts and tab titles.
#include "Vq/Ui/Game/Vendor/VnElementCache.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/Game/Vendor/Tests/VnTestWorld.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

// Checks a cache that groups material items by element and keeps each group in ascending quantity,
// with equal quantities in arrival order. The cache is reached through free functions and outlives
// a test unless TearDown destroys it. Each test on this fixture fills m_world, creates the cache
// and then adds, removes or updates items. Item data is read from the world during the call, so a
// test changes the world first. Results are read by cursor walks and totals; the transaction text
// tests at the end need no cache and compare against tables.
class VnElementCacheTest : public ::testing::Test {
protected:
    void TearDown() override { VnElementCacheDestroy(); }

    // A cursor of 0 starts the walk and an item id of 0 ends it, so no real item may have id 0.
    // The helper also checks that an exhausted walk leaves the end mark in the cursor.
    std::vector<uint32_t> Walk(uint32_t element) {
        std::vector<uint32_t> items;
        uint32_t cursor = 0;
        while (uint32_t item = VnElementCacheEnumItems(element, &cursor)) items.push_back(item);
        EXPECT_EQ(cursor, VN_ELEMENT_CURSOR_END);
        return items;
    }
    // The item is marked as in the inventory but not put in m_world.inventory, so creation does
    // not pick it up and a test must add it itself.
    void Material(uint32_t item, uint32_t element, uint32_t quantity) {
        m_world.items[item] = {VN_ELEMENT_ITEM_TYPE, quantity, element, true};
    }

    VnTestWorld m_world;
    VnTestWorldScope m_scope{&m_world};
};

} // namespace

TEST_F(VnElementCacheTest, RandomStepsAgreeWithAMultimapModel) {
    constexpr uint32_t ELEMENTS_USED = 4, ITEMS = 60;
    // The fixed seed repeats the same steps on every run, so a step number in a failure trace can
    // be reached again.
    std::mt19937 random(137);
    // Every fifth item, 12 of the 60, has type 3 and must be refused. The other 48 share four
    // elements and four quantities, which makes ties frequent.
    for (uint32_t item = 1; item <= ITEMS; ++item)
        m_world.items[item] = {item % 5 == 0 ? 3u : VN_ELEMENT_ITEM_TYPE, uint32_t(1 + random() % 4), uint32_t(random() % ELEMENTS_USED),
                               true};
    VnElementCacheCreate();
    // The model: per element quantity -> item, equal quantities in arrival order as a multimap inserts them.
    std::map<uint32_t, std::multimap<uint32_t, uint32_t>> model;
    // This keeps the quantity under which an item was filed, because the world's quantity changes
    // before the cache hears of it.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> cached; // item -> element, quantity
    // Several items can share a quantity, so the entry is found by item and not by key. The item
    // must be in cached, or the lookup would create an empty record for it.
    auto modelErase = [&](uint32_t item) {
        auto& list = model[cached[item].first];
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->second == item) {
                list.erase(it);
                break;
            }
        cached.erase(item);
    };
    for (unsigned step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const uint32_t item = 1 + random() % ITEMS;
        VnTestItem& data = m_world.items[item];
        const bool material = data.type == VN_ELEMENT_ITEM_TYPE;
        switch (random() % 3) {
        case 0: { // add (the model holds one entry per item, so only items not cached are added)
            if (cached.count(item)) break;
            const uint32_t added = VnElementCacheAddItem(item);
            EXPECT_EQ(added, material ? 1u : 0u);
            if (!added) break;
            model[data.element].insert({data.quantity, item});
            cached[item] = {data.element, data.quantity};
            break;
        }
        case 1: { // remove
            EXPECT_EQ(VnElementCacheRemoveItem(item), cached.count(item) ? 1u : 0u);
            if (cached.count(item)) modelErase(item);
            break;
        }
        default: { // quantity changes, then an update
            const uint32_t quantity = uint32_t(1 + random() % 4);
            // The comparison is with the filed quantity: an item filed under 2 that draws 2 again
            // must report no move. For an item that is not cached only the world changes, and a
            // later add files it under the new quantity.
            const bool moves = cached.count(item) && quantity != cached[item].second;
            data.quantity = quantity;
            EXPECT_EQ(VnElementCacheUpdateItem(item), moves ? 1u : 0u);
            if (moves) {
                modelErase(item);
                // A multimap inserts behind equal keys, so a moved item becomes the last of its
                // new quantity, as the cache must do.
                model[data.element].insert({quantity, item});
                cached[item] = {data.element, quantity};
            }
            break;
        }
        }
        // All four elements are compared after each step, so a step that disturbs a list other
        // than its own item's is caught at once.
        for (uint32_t element = 0; element < ELEMENTS_USED; ++element) {
            std::vector<uint32_t> expected;
            uint32_t total = 0;
            for (auto& [quantity, id] : model[element]) expected.push_back(id), total += quantity;
            ASSERT_EQ(Walk(element), expected) << "element " << element;
            ASSERT_EQ(VnElementCacheGetTotal(element), total) << "element " << element;
        }
    }
}

TEST_F(VnElementCacheTest, CreationTakesMaterialsOfTheFirst89InventoryItems) {
    for (uint32_t item = 1; item <= 95; ++item) {
        Material(item, 7, 2);
        m_world.inventory.push_back(item);
    }
    m_world.items[3].type = 6; // not a material
    VnElementCacheCreate();
    // Item 3 is skipped but still uses up one of the 89 places: 88 materials of 2 units give 176,
    // and the last one taken is item 89, not 90.
    EXPECT_EQ(VnElementCacheGetTotal(7), 88u * 2);
    const std::vector<uint32_t> items = Walk(7);
    ASSERT_EQ(items.size(), 88u);
    EXPECT_EQ(items.front(), 1u);
    EXPECT_EQ(items.back(), 89u);
}

TEST_F(VnElementCacheTest, EqualQuantitiesKeepArrivalOrderAndAnUpdateGoesLast) {
    Material(1, 2, 5);
    Material(2, 2, 5);
    Material(3, 2, 3);
    Material(4, 2, 9);
    VnElementCacheCreate();
    for (uint32_t item : {1u, 2u, 3u, 4u}) ASSERT_EQ(VnElementCacheAddItem(item), 1u);
    EXPECT_EQ(Walk(2), (std::vector<uint32_t>{3, 1, 2, 4}));
    m_world.items[3].quantity = 5;
    EXPECT_EQ(VnElementCacheUpdateItem(3), 1u);
    EXPECT_EQ(Walk(2), (std::vector<uint32_t>{1, 2, 3, 4}));
    // The total follows the update: 3 + 5 + 5 + 9 = 22 before, and 5 + 5 + 5 + 9 = 24 after.
    EXPECT_EQ(VnElementCacheGetTotal(2), 24u);
    // Unchanged quantity, an item outside the inventory and an unknown item move nothing.
    EXPECT_EQ(VnElementCacheUpdateItem(3), 0u);
    m_world.items[1].inInventory = false;
    m_world.items[1].quantity = 1;
    // Item 1 is first already and would stay first with quantity 1, so the return value is what
    // shows that it was not moved.
    EXPECT_EQ(VnElementCacheUpdateItem(1), 0u);
    EXPECT_EQ(VnElementCacheUpdateItem(77), 0u);
    EXPECT_EQ(Walk(2), (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST_F(VnElementCacheTest, WalksEndAtTheCursorsEndAndReleasedNodesAreReused) {
    Material(1, 0, 1);
    Material(2, 0, 2);
    Material(3, 0, 3);
    VnElementCacheCreate();
    uint32_t cursor = 0;
    EXPECT_EQ(VnElementCacheEnumItems(40, &cursor), 0u); // an empty element ends at once
    EXPECT_EQ(cursor, VN_ELEMENT_CURSOR_END);
    EXPECT_EQ(VnElementCacheEnumItems(0, &cursor), 0u); // a finished cursor stays finished

    VnElementCacheAddItem(1); // node 1
    VnElementCacheAddItem(2); // node 2
    EXPECT_EQ(VnElementCacheRemoveItem(1), 1u);
    EXPECT_EQ(VnElementCacheRemoveItem(1), 0u); // not cached any more
    EXPECT_EQ(VnElementCacheGetTotal(0), 2u);
    VnElementCacheAddItem(3); // takes node 1 again, after item 2
    cursor = 0;
    EXPECT_EQ(VnElementCacheEnumItems(0, &cursor), 2u);
    // The cursor names the node to visit next, not the one just returned: item 2 sits in node 2,
    // and its successor, item 3, in node 1. For the same reason the cursor reaches its end mark
    // together with the last item, one call before the walk returns 0.
    EXPECT_EQ(cursor, 1u); // the reused node
    EXPECT_EQ(VnElementCacheEnumItems(0, &cursor), 3u);
    EXPECT_EQ(cursor, VN_ELEMENT_CURSOR_END);
    EXPECT_EQ(VnElementCacheEnumItems(0, &cursor), 0u);
    EXPECT_EQ(cursor, VN_ELEMENT_CURSOR_END);
}

TEST_F(VnElementCacheTest, AnItemThatLostItsDataIsStillRemoved) {
    Material(1, 12, 4);
    VnElementCacheCreate();
    VnElementCacheAddItem(1);
    // With the world's entry gone, removal can learn neither element nor quantity from the item,
    // so the cache has to find the entry and take off the 4 units from what it stored itself.
    m_world.items.erase(1);
    EXPECT_EQ(VnElementCacheRemoveItem(1), 1u);
    EXPECT_EQ(VnElementCacheGetTotal(12), 0u);
    EXPECT_TRUE(Walk(12).empty());
}

TEST_F(VnElementCacheTest, AMaterialOfAnUnknownElementIsLeftOutWithOneErrorLine) {
    Material(1, 41, 4);
    Material(2, 0xFFFFFFFF, 4);
    m_world.items[3] = {2, 4, 41, true}; // not a material: no line
    VnElementCacheCreate();
    EXPECT_EQ(VnElementCacheAddItem(1), 0u);
    EXPECT_EQ(m_world.errors.size(), 1u);
    EXPECT_EQ(VnElementCacheAddItem(2), 0u);
    EXPECT_EQ(VnElementCacheAddItem(3), 0u);
    EXPECT_EQ(m_world.errors.size(), 2u);
    m_world.items[1].quantity = 9;
    EXPECT_EQ(VnElementCacheUpdateItem(1), 0u);
    EXPECT_EQ(VnElementCacheRemoveItem(1), 0u);
    // A refused material must not end up under some other element, so the totals of all of them
    // are checked.
    for (uint32_t element = 0; element < VN_ELEMENTS; ++element) EXPECT_EQ(VnElementCacheGetTotal(element), 0u);
}

TEST(VnTransactionText, ReasonsByKind) {
    struct Case {
        uint32_t kind, reason, text;
    };
    // The same reason can read differently by kind: reason 2 gives 58770 for kind 0, 1033 for kind
    // 8 and 1084 for kind 12. Text 1084 is also the fallback for reasons without a text of their
    // own, such as 4 or 20.
    const Case cases[] = {
        {0, 2, 58770},  {8, 2, 1033},   {12, 2, 1084},  {1, 1, 58771}, {3, 3, 1083},  {1, 5, 1085},
        {1, 6, 1086},   {1, 7, 1088},   {1, 8, 1089},   {1, 9, 1087},  {12, 10, 1055}, {1, 11, 1064},
        {8, 12, 1035},  {8, 14, 1034},  {1, 15, 1091},  {1, 17, 1090}, {1, 18, 1092}, {1, 19, 1093},
        {1, 0, 1084},   {1, 4, 1084},   {1, 13, 1084},  {1, 16, 1084}, {1, 20, 1084}, {1, 0xFFFFFFFF, 1084},
        {0xFFFFFFFF, 2, 1084},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.reason);
        EXPECT_EQ(VnTransactionErrorText(c.kind, c.reason), c.text);
    }
}

TEST(VnTransactionText, TabTitlesOfTheServiceKinds) {
    const uint32_t titles[] = {58765, 964,  968,  972,  977,  980,   1008, 100298, 1023,
                               1036,  1038, 1045, 1049, 1056, 36206, 1071, 1077};
    for (uint32_t kind = 0; kind < 17; ++kind) EXPECT_EQ(VnServiceTitleText(kind), titles[kind]) << kind;
    // Kind 17 is the first past the table, and the largest value checks that the kind is compared
    // as unsigned or otherwise bounded at both ends.
    EXPECT_EQ(VnServiceTitleText(17), VN_TEXT_NONE);
    EXPECT_EQ(VnServiceTitleText(0xFFFFFFFF), VN_TEXT_NONE);
}
