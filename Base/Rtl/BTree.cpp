// BTree.cpp: insertion with node splits, removal with merges and rotations, lookups and the backward
// iterator.
#include "Base/Rtl/BTree.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

#include <cstring>

namespace {

bool IsLeaf(const BTreeNode* node) {
    return !node->child[0];
}

BTreeNode* NewNode() {
    return static_cast<BTreeNode*>(MEM_ALLOC_ZERO(sizeof(BTreeNode)));
}

// Number of items of node that the key does not come before (the key's position); *found when the last of
// them is equal to the key. The items are ordered, so a binary search gives what a scan from the top would.
unsigned Position(const BTreeNode* node, const void* key, BTreeCompareProc compare, void* userData,
                  bool* found) {
    unsigned low = 0, high = node->count;
    int lowResult = -1;
    while (low < high) {
        unsigned mid = (low + high) / 2;
        int result = compare(key, node->item[mid], userData);
        if (result >= 0) {
            low = mid + 1;
            lowResult = result;
        } else {
            high = mid;
        }
    }
    *found = low && lowResult == 0;
    return low;
}

void FreeNodes(BTreeNode* node) {
    if (!node) return;
    if (!IsLeaf(node))
        for (unsigned i = 0; i <= node->count; ++i) FreeNodes(node->child[i]);
    MemFree(node);
}

// Puts item (with rightChild to its right) at index pos of a node that has room.
void InsertAt(BTreeNode* node, unsigned pos, void* item, BTreeNode* rightChild) {
    unsigned count = node->count;
    memmove(&node->item[pos + 1], &node->item[pos], (count - pos) * sizeof(void*));
    memmove(&node->child[pos + 2], &node->child[pos + 1], (count - pos) * sizeof(BTreeNode*));
    node->item[pos] = item;
    node->child[pos + 1] = rightChild;
    node->count = count + 1;
}

// Takes out item index pos and the child to its right.
void RemoveAt(BTreeNode* node, unsigned pos) {
    unsigned count = node->count;
    memmove(&node->item[pos], &node->item[pos + 1], (count - pos - 1) * sizeof(void*));
    memmove(&node->child[pos + 1], &node->child[pos + 2], (count - pos - 1) * sizeof(BTreeNode*));
    node->child[count] = nullptr;
    node->count = count - 1;
}

// Joins child pos, the separating item pos and child pos + 1 into child pos.
void Merge(BTreeNode* parent, unsigned pos) {
    BTreeNode* left = parent->child[pos];
    BTreeNode* right = parent->child[pos + 1];
    unsigned count = left->count;
    ASSERT(count + 1 + right->count <= BTREE_MAX_ITEMS);
    left->item[count] = parent->item[pos];
    memcpy(&left->item[count + 1], right->item, right->count * sizeof(void*));
    memcpy(&left->child[count + 1], right->child, (right->count + 1) * sizeof(BTreeNode*));
    left->count = count + 1 + right->count;
    RemoveAt(parent, pos);
    MemFree(right);
}

// Moves the right sibling's first item up and the separating item down into child pos.
void RotateFromRight(BTreeNode* parent, unsigned pos) {
    BTreeNode* child = parent->child[pos];
    BTreeNode* sibling = parent->child[pos + 1];
    child->item[child->count] = parent->item[pos];
    child->child[child->count + 1] = sibling->child[0];
    child->count++;
    parent->item[pos] = sibling->item[0];
    memmove(&sibling->item[0], &sibling->item[1], (sibling->count - 1) * sizeof(void*));
    memmove(&sibling->child[0], &sibling->child[1], sibling->count * sizeof(BTreeNode*));
    sibling->child[sibling->count] = nullptr;
    sibling->count--;
}

// Moves the left sibling's last item up and the separating item down into child pos.
void RotateFromLeft(BTreeNode* parent, unsigned pos) {
    BTreeNode* child = parent->child[pos];
    BTreeNode* sibling = parent->child[pos - 1];
    memmove(&child->item[1], &child->item[0], child->count * sizeof(void*));
    memmove(&child->child[1], &child->child[0], (child->count + 1) * sizeof(BTreeNode*));
    child->item[0] = parent->item[pos - 1];
    child->child[0] = sibling->child[sibling->count];
    child->count++;
    parent->item[pos - 1] = sibling->item[sibling->count - 1];
    sibling->child[sibling->count] = nullptr;
    sibling->count--;
}

} // namespace

BTree::BTree(BTreeCompareProc compare, unsigned itemBytes)
    : m_root(nullptr), m_compare(compare), m_itemBytes(itemBytes), m_iterators(0) {
    ASSERT(compare);
}

BTree::~BTree() {
    Clear();
}

void BTree::Clear() {
    ASSERT(!m_iterators);
    FreeNodes(m_root);
    m_root = nullptr;
    m_pool.Clear();
}

void BTree::Insert(const void* item) {
    ASSERT(!m_iterators);
    void* record = m_pool.New(m_itemBytes, "BTreeSpare");
    memcpy(record, item, m_itemBytes);
    if (!m_root) {
        m_root = NewNode();
        m_root->count = 1;
        m_root->item[0] = record;
        return;
    }
    void* upItem;
    BTreeNode* upRight;
    if (InsertInto(m_root, record, &upItem, &upRight)) {
        BTreeNode* root = NewNode();
        root->count = 1;
        root->item[0] = upItem;
        root->child[0] = m_root;
        root->child[1] = upRight;
        m_root = root;
    }
}

// Inserts record below node; true when node split, with the promoted item and the new right half out.
bool BTree::InsertInto(BTreeNode* node, void* record, void** upItem, BTreeNode** upRight) {
    bool found;
    unsigned pos = Position(node, record, m_compare, nullptr, &found);
    void* item = record;
    BTreeNode* rightChild = nullptr;
    if (!IsLeaf(node) && !InsertInto(node->child[pos], record, &item, &rightChild)) return false;

    if (node->count < BTREE_MAX_ITEMS) {
        InsertAt(node, pos, item, rightChild);
        return false;
    }

    // A full node: the 17 items split into 8 on the left, the middle one promoted and 8 on the right.
    void* items[BTREE_MAX_ITEMS + 1];
    BTreeNode* children[BTREE_ORDER + 1];
    memcpy(items, node->item, pos * sizeof(void*));
    items[pos] = item;
    memcpy(&items[pos + 1], &node->item[pos], (BTREE_MAX_ITEMS - pos) * sizeof(void*));
    memcpy(children, node->child, (pos + 1) * sizeof(BTreeNode*));
    children[pos + 1] = rightChild;
    memcpy(&children[pos + 2], &node->child[pos + 1], (BTREE_MAX_ITEMS - pos) * sizeof(BTreeNode*));

    BTreeNode* right = NewNode();
    memcpy(node->item, items, BTREE_MIN_ITEMS * sizeof(void*));
    memcpy(node->child, children, (BTREE_MIN_ITEMS + 1) * sizeof(BTreeNode*));
    memset(&node->child[BTREE_MIN_ITEMS + 1], 0, (BTREE_ORDER - BTREE_MIN_ITEMS - 1) * sizeof(BTreeNode*));
    node->count = BTREE_MIN_ITEMS;
    memcpy(right->item, &items[BTREE_MIN_ITEMS + 1], BTREE_MIN_ITEMS * sizeof(void*));
    memcpy(right->child, &children[BTREE_MIN_ITEMS + 1], (BTREE_MIN_ITEMS + 1) * sizeof(BTreeNode*));
    right->count = BTREE_MIN_ITEMS;

    *upItem = items[BTREE_MIN_ITEMS];
    *upRight = right;
    return true;
}

bool BTree::Remove(const void* key) {
    ASSERT(!m_iterators);
    if (!m_root) return false;
    void* record = RemoveFrom(m_root, key);
    if (!m_root->count) {
        BTreeNode* old = m_root;
        m_root = old->child[0];
        MemFree(old);
    }
    if (!record) return false;
    m_pool.Delete(static_cast<BTreeSpare*>(record));
    return true;
}

// Removes from the subtree at node the item equal to key (its smallest item when key is null) and returns its
// record, or null when there is none. Node may be left short; its parent rebalances it.
void* BTree::RemoveFrom(BTreeNode* node, const void* key) {
    bool found = false;
    unsigned pos = 0;
    if (key)
        pos = Position(node, key, m_compare, nullptr, &found);
    else
        found = IsLeaf(node);

    if (IsLeaf(node)) {
        if (!found) return nullptr;
        unsigned index = key ? pos - 1 : 0;
        void* record = node->item[index];
        memmove(&node->item[index], &node->item[index + 1], (node->count - index - 1) * sizeof(void*));
        node->count--;
        return record;
    }

    void* record;
    if (found) {
        // An inner item gives way to its in-order successor, the smallest item of the subtree to its right.
        record = node->item[pos - 1];
        node->item[pos - 1] = RemoveFrom(node->child[pos], nullptr);
    } else {
        record = RemoveFrom(node->child[pos], key);
        if (!record) return nullptr;
    }
    Rebalance(node, pos);
    return record;
}

// Brings child pos back to the minimum by a merge or a rotation with a sibling.
void BTree::Rebalance(BTreeNode* parent, unsigned pos) {
    if (parent->child[pos]->count >= BTREE_MIN_ITEMS) return;
    if (pos == 0) {
        if (parent->child[1]->count <= BTREE_MIN_ITEMS)
            Merge(parent, 0);
        else
            RotateFromRight(parent, 0);
        return;
    }
    BTreeNode* left = parent->child[pos - 1];
    BTreeNode* right = pos < parent->count ? parent->child[pos + 1] : nullptr;
    if (left->count <= BTREE_MIN_ITEMS && right && right->count > BTREE_MIN_ITEMS)
        RotateFromRight(parent, pos);
    else if (left->count <= BTREE_MIN_ITEMS)
        Merge(parent, pos - 1);
    else
        RotateFromLeft(parent, pos);
}

const void* BTree::Find(const void* key, BTreeCompareProc compare, void* userData) const {
    // Why: a lookup that stopped at the first equal item met on the way down would hand the archive an
    // arbitrary fitting extent; going on to the leaf gives the first equal item in order, the best fit.
    const void* best = nullptr;
    const BTreeNode* node = m_root;
    while (node) {
        unsigned low = 0, high = node->count;
        int highResult = 1;
        while (low < high) {
            unsigned mid = (low + high) / 2;
            int result = compare(key, node->item[mid], userData);
            if (result > 0) {
                low = mid + 1;
            } else {
                high = mid;
                highResult = result;
            }
        }
        if (low < node->count && highResult == 0) best = node->item[low];
        node = node->child[low];
    }
    return best;
}

void BTreeIter::DescendLast(const BTreeNode* node) {
    for (; node; node = node->child[node->count]) {
        ASSERT(m_depth < BTREE_MAX_DEPTH);
        m_path[m_depth++] = Step{node, node->count};
    }
}

const void* BTreeIter::StartLast(BTree* tree) {
    Release();
    m_tree = tree;
    tree->m_iterators++;
    DescendLast(tree->m_root);
    const void* item = Next();
    if (!item) Release();
    return item;
}

const void* BTreeIter::Next() {
    while (m_depth) {
        Step& step = m_path[m_depth - 1];
        if (!step.pos) {
            m_depth--;
            continue;
        }
        step.pos--;
        const BTreeNode* node = step.node;
        const void* item = node->item[step.pos];
        DescendLast(node->child[step.pos]);
        return item;
    }
    return nullptr;
}

void BTreeIter::Release() {
    if (!m_tree) return;
    ASSERT(m_tree->m_iterators);
    m_tree->m_iterators--;
    m_tree = nullptr;
    m_depth = 0;
}
