// BTreeTest.cpp: the B-tree's shape rules, removal cases, best-fit lookups, the backward iterator, and random
// use against std::multiset.
#include "Base/Rtl/BTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <vector>

namespace {

// A free extent as the archive keeps them: ordered by size, then offset.
struct Extent {
    uint32_t size;
    uint32_t offset;
    // Putting size first keeps the extents that are large enough for a request in one run at the
    // end of the order, which CompareFits depends on. std::multiset uses this operator too, so
    // tree and reference sort alike.
    bool operator<(const Extent& other) const {
        return size != other.size ? size < other.size : offset < other.offset;
    }
    bool operator==(const Extent& other) const { return size == other.size && offset == other.offset; }
};

// Uses only operator<, so a result of 0 means that both size and offset match.
int CompareExtent(const void* key, const void* item, void*) {
    const Extent& a = *static_cast<const Extent*>(key);
    const Extent& b = *static_cast<const Extent*>(item);
    return a < b ? -1 : b < a ? 1 : 0;
}

// Best fit: every item at least as large as the key counts as equal.
int CompareFits(const void* key, const void* item, void*) {
    // The key's offset plays no part. In tree order the results are a run of 1s followed by 0s,
    // never -1: for a need of 513, sizes 512, 1024, 4096 give 1, 0, 0. The best fit is the first
    // 0, so Find must give the first of several matches.
    return static_cast<const Extent*>(item)->size < static_cast<const Extent*>(key)->size ? 1 : 0;
}

// Two comparisons instead of a - b, which could overflow for ints far apart.
int CompareInt(const void* key, const void* item, void*) {
    int a = *static_cast<const int*>(key), b = *static_cast<const int*>(item);
    return (a > b) - (a < b);
}

// Checks the node rules below node and appends its items in order; returns the leaves' depth.
template <typename T> int CheckNode(const BTreeNode* node, bool isRoot, int depth, std::vector<T>* items) {
    EXPECT_LE(node->count, BTREE_MAX_ITEMS);
    // The root alone may fall below the minimum, down to one item; an empty tree has no root at
    // all.
    EXPECT_GE(node->count, isRoot ? 1u : BTREE_MIN_ITEMS);
    bool leaf = !node->child[0];
    // A node with count items uses children 0 to count, so the slots after that must be null.
    for (unsigned i = node->count + 1; i < BTREE_ORDER; ++i) EXPECT_EQ(node->child[i], nullptr);
    int leafDepth = depth;
    for (unsigned i = 0; i <= node->count; ++i) {
        if (leaf) {
            EXPECT_EQ(node->child[i], nullptr);
        } else {
            EXPECT_NE(node->child[i], nullptr);
            // The failure is already recorded; returning here avoids following the null pointer.
            if (!node->child[i]) return -1;
            int d = CheckNode(node->child[i], false, depth + 1, items);
            // The first child sets the depth that its siblings must match.
            if (i == 0) leafDepth = d;
            EXPECT_EQ(d, leafDepth) << "leaves at different depths";
        }
        if (i < node->count) items->push_back(*static_cast<const T*>(node->item[i]));
    }
    return leafDepth;
}

// Every rule of the tree, and its items in order equal to the reference's.
template <typename T> void CheckTree(const BTree& tree, const std::multiset<T>& reference) {
    std::vector<T> items;
    items.reserve(reference.size()); // Why: the checks run thousands of times; regrowing was a tenth of them
    if (tree.GetRoot()) CheckNode(tree.GetRoot(), true, 0, &items);
    // Must come before std::equal, which takes its length from items alone and would run past the
    // end of a shorter reference.
    ASSERT_EQ(items.size(), reference.size());
    EXPECT_TRUE(std::equal(items.begin(), items.end(), reference.begin()));
}

} // namespace

TEST(BTree, SeventeenAscendingInsertsSplitTheRoot) {
    BTree tree(CompareInt, sizeof(int));
    // The same variable's address is passed each time, so the test relies on the tree holding its
    // own copy of the sizeof(int) bytes.
    for (int i = 1; i <= 16; ++i) tree.Insert(&i);
    ASSERT_EQ(tree.GetRoot()->count, 16u);
    EXPECT_EQ(tree.GetRoot()->child[0], nullptr);
    int last = 17;
    tree.Insert(&last);

    const BTreeNode* root = tree.GetRoot();
    ASSERT_EQ(root->count, 1u);
    // The 17 keys split as 1 to 8, the middle key 9 moved up, and 10 to 17.
    EXPECT_EQ(*static_cast<const int*>(root->item[0]), 9);
    ASSERT_NE(root->child[0], nullptr);
    ASSERT_NE(root->child[1], nullptr);
    EXPECT_EQ(root->child[0]->count, 8u);
    EXPECT_EQ(root->child[1]->count, 8u);
    EXPECT_EQ(*static_cast<const int*>(root->child[0]->item[7]), 8);
    EXPECT_EQ(*static_cast<const int*>(root->child[1]->item[0]), 10);
}

// Every removal from every tree of a few shapes: merges and rotations at the first, middle and last child,
// in two and three levels, each checked against the rules and the reference.
TEST(BTree, EveryRemovalKeepsTheRules) {
    // 17 is the smallest size with two levels. Two levels hold at most 16 + 17 * 16 = 288 items,
    // so 300 needs a third.
    for (int n : {17, 18, 25, 26, 27, 34, 35, 43, 52, 153, 170, 300}) {
        for (int order = 0; order < 2; ++order) {
            std::vector<int> keys(n);
            // Ascending or descending insertion of the same keys 1 to n, which fills the nodes
            // from opposite ends.
            for (int i = 0; i < n; ++i) keys[i] = order ? n - i : i + 1;
            for (int remove = 1; remove <= n; ++remove) {
                SCOPED_TRACE(testing::Message() << "n " << n << " order " << order << " remove " << remove);
                // Rebuilt for each key, so that every removal starts from the same shape.
                BTree tree(CompareInt, sizeof(int));
                std::multiset<int> reference(keys.begin(), keys.end());
                for (int k : keys) tree.Insert(&k);
                ASSERT_TRUE(tree.Remove(&remove));
                reference.erase(remove);
                CheckTree(tree, reference);
                // The keys are distinct, so a second removal must find nothing.
                ASSERT_FALSE(tree.Remove(&remove));
            }
        }
    }
}

TEST(BTree, RemovingEverythingLeavesAnEmptyTree) {
    BTree tree(CompareInt, sizeof(int));
    for (int i = 0; i < 200; ++i) tree.Insert(&i);
    // Odd keys go from the top down, then even keys from the bottom up, so nodes run low at both
    // ends of the tree.
    for (int i = 199; i >= 0; i -= 2) ASSERT_TRUE(tree.Remove(&i));
    for (int i = 0; i < 200; i += 2) ASSERT_TRUE(tree.Remove(&i));
    EXPECT_EQ(tree.GetRoot(), nullptr);
    int any = 5;
    EXPECT_FALSE(tree.Remove(&any));
    EXPECT_EQ(tree.Find(&any, CompareInt, nullptr), nullptr);
    tree.Insert(&any); // usable again
    EXPECT_EQ(tree.GetRoot()->count, 1u);
}

TEST(BTree, FindGivesTheBestFit) {
    BTree tree(CompareExtent, sizeof(Extent));
    const Extent extents[] = {{512, 9000}, {1024, 0}, {1024, 4096}, {4096, 512}, {512, 100}, {8192, 20000}};
    for (const Extent& e : extents) tree.Insert(&e);
    struct FitCase {
        uint32_t need;
        Extent fit; // size 0: none
    };
    const FitCase cases[] = {
        {1, {512, 100}},                       // the smallest, lowest offset among equals
        {512, {512, 100}},                     // exact size
        {513, {1024, 0}},                      // next larger
        {4097, {8192, 20000}}, {8193, {0, 0}}, // nothing large enough
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.need);
        Extent key{c.need, 0};
        // The lookup may use another comparison than the tree's own, provided it agrees with the
        // tree's order.
        const Extent* found = static_cast<const Extent*>(tree.Find(&key, CompareFits, nullptr));
        if (!c.fit.size) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, c.fit);
    }
    // The absent key falls between {1024, 0} and {1024, 4096}: a matching size alone must not
    // count.
    Extent exact{1024, 4096}, absent{1024, 4095};
    EXPECT_EQ(*static_cast<const Extent*>(tree.Find(&exact, CompareExtent, nullptr)), exact);
    EXPECT_EQ(tree.Find(&absent, CompareExtent, nullptr), nullptr);
}

TEST(BTree, BackwardIteratorVisitsInDescendingOrder) {
    for (int n : {0, 1, 16, 17, 500, 5000}) {
        SCOPED_TRACE(n);
        BTree tree(CompareInt, sizeof(int));
        std::multiset<int> reference;
        std::mt19937 rng(n);
        for (int i = 0; i < n; ++i) {
            // Only 1000 different keys, so the run of 5000 is certain to contain duplicates.
            int k = (int)(rng() % 1000);
            tree.Insert(&k);
            reference.insert(k);
        }
        std::vector<int> seen;
        BTreeIter iter;
        for (const void* item = iter.StartLast(&tree); item; item = iter.Next())
            seen.push_back(*static_cast<const int*>(item));
        // The form with four iterators also compares the lengths, so a walk that stops early
        // fails.
        EXPECT_TRUE(std::equal(seen.begin(), seen.end(), reference.rbegin(), reference.rend()));
        // Needed before the insert, which asserts while an iterator is open. For n = 0 it is
        // called although StartLast found nothing.
        iter.Release();
        int more = 1; // the tree takes changes again once the iterator is released
        tree.Insert(&more);
    }
}

TEST(BTree, IteratorOnAnEmptyTreeIsNotKeptOpen) {
    BTree tree(CompareInt, sizeof(int));
    BTreeIter iter;
    EXPECT_EQ(iter.StartLast(&tree), nullptr);
    int one = 1;
    tree.Insert(&one); // would assert if the iterator had stayed open
    tree.Clear();
}

// 100,000 random inserts, removes and lookups against std::multiset, with duplicates.
TEST(BTree, RandomStepsMatchMultiset) {
    BTree tree(CompareExtent, sizeof(Extent));
    std::multiset<Extent> reference;
    std::mt19937 rng(1234);
    // 300 sizes by 200 offsets. The braces fix the order of the two rng calls, so the seed gives
    // the same steps with any compiler.
    auto randomExtent = [&] { return Extent{1 + (uint32_t)(rng() % 300), (uint32_t)(rng() % 200)}; };
    for (int step = 0; step < 100000; ++step) {
        unsigned op = rng() % 10;
        Extent key = randomExtent();
        // Half the steps insert, and so does any step on an empty reference; the branches below
        // can therefore count on at least one item.
        if (op < 5 || reference.empty()) {
            tree.Insert(&key);
            reference.insert(key);
        } else if (op < 8) {
            if (op == 7) // mostly remove what is there
                key = *std::next(reference.begin(), rng() % std::min<size_t>(reference.size(), 64));
            bool present = reference.count(key) != 0;
            ASSERT_EQ(tree.Remove(&key), present) << "step " << step;
            // Erasing by iterator drops one of several equal extents, as Remove does; erasing by
            // key would drop them all.
            if (present) reference.erase(reference.find(key));
        } else if (op == 8) {
            // Offset 0 is the lowest possible, so this is the first extent of at least key.size,
            // the one CompareFits should lead to.
            auto expected = reference.lower_bound(Extent{key.size, 0});
            const Extent* found = static_cast<const Extent*>(tree.Find(&key, CompareFits, nullptr));
            if (expected == reference.end()) {
                ASSERT_EQ(found, nullptr) << "step " << step;
            } else {
                ASSERT_NE(found, nullptr) << "step " << step;
                ASSERT_EQ(*found, *expected) << "step " << step;
            }
        } else {
            const Extent* found = static_cast<const Extent*>(tree.Find(&key, CompareExtent, nullptr));
            ASSERT_EQ(found != nullptr, reference.count(key) != 0) << "step " << step;
            if (found) {
                ASSERT_EQ(*found, key);
            }
        }
        if (step % 1000 == 999) {
            CheckTree(tree, reference);
            // A fatal failure inside CheckTree leaves only that function, so the loop has to stop
            // itself.
            if (HasFailure()) return;
        }
    }
    CheckTree(tree, reference);
}

TEST(BTreeDeathTest, ChangesWhileAnIteratorIsOpenAssert) {
    // EXPECT_EXIT runs this in a child process. The iterator stays in scope during the change; if
    // the change returned without asserting, the child would not exit with code 1 and the test
    // would fail.
    auto withOpenIterator = [](void (*change)(BTree&)) {
        BTree tree(CompareInt, sizeof(int));
        int one = 1;
        tree.Insert(&one);
        BTreeIter iter;
        iter.StartLast(&tree);
        change(tree);
    };
    EXPECT_EXIT(withOpenIterator([](BTree& t) {
                    int k = 2;
                    t.Insert(&k);
                }),
                testing::ExitedWithCode(1), "!m_iterators");
    EXPECT_EXIT(withOpenIterator([](BTree& t) {
                    // The key is in the tree, so this would be a real removal.
                    int k = 1;
                    t.Remove(&k);
                }),
                testing::ExitedWithCode(1), "!m_iterators");
    EXPECT_EXIT(withOpenIterator([](BTree& t) { t.Clear(); }), testing::ExitedWithCode(1), "!m_iterators");
}
