// BTree.h: an ordered set of fixed-size items kept in a B-tree of order 17, each item copied into a pool
// record.
#pragma once

#include "Base/Rtl/Pool.h"

// Orders a key against an item of the tree: negative when the key comes before the item, 0 when they are
// equal, positive when it comes after. A lookup's procedure must agree with the tree's order: the items it
// calls equal form one run, with the items it places before the key ahead of that run.
typedef int (*BTreeCompareProc)(const void* key, const void* item, void* userData);

constexpr unsigned BTREE_ORDER = 17; // children of a full node
constexpr unsigned BTREE_MAX_ITEMS = 16;
constexpr unsigned BTREE_MIN_ITEMS = 8;  // every node but the root holds at least this many
constexpr unsigned BTREE_MAX_DEPTH = 24; // far beyond what any number of items in memory can reach

// One node. Items are in ascending order; child j holds the items between item j - 1 and item j.
struct BTreeNode {
    unsigned count;                // items, 1 to 16
    BTreeNode* child[BTREE_ORDER]; // all null in a leaf
    void* item[BTREE_MAX_ITEMS];   // pool records
};

struct BTreeSpare; // the item records' type, known only by its size

// Not locked: the owner locks. While an iterator is open the tree is read-only (changes assert).
class BTree {
public:
    // compare orders the items (it is called with null user data); items are itemBytes bytes each.
    BTree(BTreeCompareProc compare, unsigned itemBytes);
    ~BTree(); // as Clear
    BTree(const BTree&) = delete;
    BTree& operator=(const BTree&) = delete;

    // Copies itemBytes bytes from item into the tree; equal items are all kept.
    void Insert(const void* item);

    // Removes one item equal to key; false when there is none.
    bool Remove(const void* key);

    // The first item in order that compare calls equal to key, or null. Its bytes stay valid until the item
    // is removed or the tree cleared. With a procedure that calls every item at least as large as the key
    // equal, this is the best fit: the smallest such item.
    const void* Find(const void* key, BTreeCompareProc compare, void* userData) const;

    // Removes every item and frees every node and record.
    void Clear();

    const BTreeNode* GetRoot() const { return m_root; } // null when empty; for inspection

private:
    friend class BTreeIter;

    bool InsertInto(BTreeNode* node, void* record, void** upItem, BTreeNode** upRight);
    void* RemoveFrom(BTreeNode* node, const void* key);
    void Rebalance(BTreeNode* parent, unsigned pos);

    BTreeNode* m_root;
    BTreeCompareProc m_compare;
    TPool<BTreeSpare> m_pool;
    unsigned m_itemBytes;
    unsigned m_iterators; // iterators open on the tree
};

// Walks a tree from its greatest item down to its smallest. Open from a successful StartLast until Release or
// destruction; the tree must outlive it.
class BTreeIter {
public:
    BTreeIter() = default;
    ~BTreeIter() { Release(); }
    BTreeIter(const BTreeIter&) = delete;
    BTreeIter& operator=(const BTreeIter&) = delete;

    // Opens on tree and returns its greatest item; null for an empty tree, which leaves the iterator closed.
    const void* StartLast(BTree* tree);

    // The next smaller item; null after the smallest (the iterator stays open until released).
    const void* Next();

    // Closes the iterator; nothing when it is not open.
    void Release();

private:
    struct Step {
        const BTreeNode* node;
        unsigned pos; // items of the node below pos are still to come
    };
    void DescendLast(const BTreeNode* node);

    BTree* m_tree = nullptr;
    unsigned m_depth = 0;
    Step m_path[BTREE_MAX_DEPTH];
};
