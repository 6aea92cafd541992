// ListTest.cpp: intrusive lists: the terminator's shape, linking, moving, splicing, and random steps
// compared with std::list.
#include "Base/Rtl/List.h"

#include <gtest/gtest.h>

#include <list>
#include <random>
#include <vector>

namespace {

// Two links let one node be in two lists at once. A list finds a node's link by its offset, so
// moving a field changes the offsets that the tests rely on.
struct ListNode {
    uint64_t pad[2]; // puts the link at offset 16
    TLink<ListNode> link;
    TLink<ListNode> other;
    int value = 0;
};

using NodeList = LIST_DECLARE(ListNode, link);

std::vector<int> Values(const NodeList& list) {
    std::vector<int> values;
    for (ListNode* n = list.Head(); n; n = list.Next(n)) values.push_back(n->value);
    return values;
}

// Walks from the tail but inserts each value at the front, so the result reads in forward order.
// It equals Values() only if the previous links agree with the next links.
std::vector<int> ValuesBackward(const NodeList& list) {
    std::vector<int> values;
    for (ListNode* n = list.Tail(); n; n = list.Prev(n)) values.insert(values.begin(), n->value);
    return values;
}

} // namespace

TEST(List, EmptyListMarksItsTerminator) {
    TList<ListNode> list(offsetof(ListNode, link));
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    unsigned_ptr terminator = (unsigned_ptr)list.Terminator();
    // The next field holds a node's address, not a link's. For the terminator that is where a node
    // around it would start, 16 bytes earlier, plus 1 as the end mark. A terminator at 0x1010
    // would hold 0x1001, an odd value that no aligned node can have.
    EXPECT_EQ(list.Terminator()->NextNodeValue(), terminator - 16 + 1);
    EXPECT_EQ(list.Terminator()->PrevLink(), list.Terminator());
}

TEST(List, NullExistingNodeMeansTheEnds) {
    NodeList list;
    ListNode a, b, c;
    a.value = 1, b.value = 2, c.value = 3;
    // Null stands for the terminator: before it is the tail, after it the head. The order grows
    // from 1 to 2, 1 and then, with c placed after b, to 2, 3, 1.
    list.Link(&a, LIST_LINK_BEFORE); // tail
    list.Link(&b, LIST_LINK_AFTER);  // head
    list.Link(&c, LIST_LINK_AFTER, &b);
    EXPECT_EQ(Values(list), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(ValuesBackward(list), (std::vector<int>{2, 3, 1}));
}

TEST(List, LinkingMovesANodeBetweenLists) {
    NodeList first, second;
    ListNode a, b;
    a.value = 1, b.value = 2;
    first.LinkTail(&a);
    first.LinkTail(&b);
    // A link can be in one list at a time, so linking into the second list first takes the node
    // out of the first, with no Unlink by the caller.
    second.LinkTail(&a);
    EXPECT_EQ(Values(first), (std::vector<int>{2}));
    EXPECT_EQ(Values(second), (std::vector<int>{1}));
}

TEST(List, UnlinkingTheOnlyNodeRestoresTheEmptyShape) {
    NodeList list;
    unsigned_ptr emptyNext = list.Terminator()->NextNodeValue();
    {
        ListNode a;
        list.LinkTail(&a);
        EXPECT_TRUE(list.IsLinked(&a));
        list.Unlink(&a);
        EXPECT_FALSE(list.IsLinked(&a));
    }
    EXPECT_EQ(list.Terminator()->NextNodeValue(), emptyNext);
    EXPECT_EQ(list.Terminator()->PrevLink(), list.Terminator());
}

TEST(List, NodesUnlinkThemselvesWhenDestroyed) {
    NodeList list;
    ListNode a;
    {
        ListNode b;
        list.LinkTail(&a);
        list.LinkTail(&b);
    }
    // The inner scope has ended and b with it. Its link must have closed the gap, or a would still
    // point at a dead stack object.
    EXPECT_EQ(list.Head(), &a);
    EXPECT_EQ(list.Next(&a), nullptr);
}

TEST(List, OneNodeInTwoListsThroughTwoLinks) {
    NodeList byLink;
    LIST_DECLARE(ListNode, other) byOther;
    ListNode a;
    byLink.LinkTail(&a);
    byOther.LinkTail(&a);
    // Only the field named by the list's type is touched, so the node stays in byOther.
    byLink.Unlink(&a);
    EXPECT_EQ(byOther.Head(), &a);
}

TEST(List, SpliceMovesARun) {
    NodeList source, dest;
    ListNode nodes[6];
    for (int i = 0; i < 6; ++i) {
        nodes[i].value = i;
        source.LinkTail(&nodes[i]);
    }
    // The nodes strictly between 0 and 4 go to the empty destination.
    dest.Splice(source, &nodes[0], &nodes[4], LIST_LINK_BEFORE, nullptr);
    // Both bounds are exclusive: nodes 0 and 4 stay behind and become neighbours.
    EXPECT_EQ(Values(source), (std::vector<int>{0, 4, 5}));
    EXPECT_EQ(Values(dest), (std::vector<int>{1, 2, 3}));
    // A splice rewrites links in both directions at each seam, so the backward walk is checked
    // too.
    EXPECT_EQ(ValuesBackward(dest), (std::vector<int>{1, 2, 3}));
    // The whole source after node 2 of the destination.
    dest.Splice(source, nullptr, nullptr, LIST_LINK_AFTER, &nodes[2]);
    EXPECT_TRUE(source.Empty());
    // Null bounds take the whole source, here 0, 4, 5. It lands after value 2 with its own order
    // kept, and 3 follows the run.
    EXPECT_EQ(Values(dest), (std::vector<int>{1, 2, 0, 4, 5, 3}));
    EXPECT_EQ(ValuesBackward(dest), (std::vector<int>{1, 2, 0, 4, 5, 3}));
}

TEST(List, NewAndDeleteOwnTheirNodes) {
    NodeList list;
    // New allocates a node and links it at the tail. Delete and DeleteAll free nodes, so they suit
    // only nodes made this way, not the stack nodes of the other tests.
    list.New()->value = 7;
    list.New()->value = 8;
    EXPECT_EQ(Values(list), (std::vector<int>{7, 8}));
    list.Delete(list.Head());
    EXPECT_EQ(Values(list), (std::vector<int>{8}));
    list.DeleteAll();
    EXPECT_TRUE(list.Empty());
}

TEST(List, UnlinkAllLeavesNodesSelfLinked) {
    NodeList list;
    ListNode a, b;
    list.LinkTail(&a);
    list.LinkTail(&b);
    // The nodes are on the stack, so they must be unlinked without being freed.
    list.UnlinkAll();
    EXPECT_TRUE(list.Empty());
    EXPECT_FALSE(list.IsLinked(&a));
    EXPECT_FALSE(list.IsLinked(&b));
}

TEST(List, RandomStepsMatchStdList) {
    std::mt19937 random(1234);
    NodeList list;
    std::list<int> model;
    std::vector<ListNode> nodes(64);
    // Each value is unique and equals the node's index, so the model can identify a node by its
    // value alone. The vector must not grow later, because the links hold the nodes' addresses.
    for (int i = 0; i < 64; ++i) nodes[i].value = i;
    for (int step = 0; step < 20000; ++step) {
        ListNode& node = nodes[random() % nodes.size()];
        // Linking a node that is already in the list moves it, so the model drops the old position
        // first in every case.
        model.remove(node.value);
        switch (random() % 4) {
        case 0:
            list.LinkHead(&node), model.push_front(node.value);
            break;
        case 1:
            list.LinkTail(&node), model.push_back(node.value);
            break;
        case 2: {
            ListNode& existing = nodes[random() % nodes.size()];
            auto it = std::find(model.begin(), model.end(), existing.value);
            // Linking next to the node itself asserts, and a node outside the list gives no
            // position. Both cases become an unlink, which matches the model, where the node is
            // already removed.
            if (&existing == &node || it == model.end()) {
                list.Unlink(&node);
                break;
            }
            list.Link(&node, LIST_LINK_AFTER, &existing);
            // std::list inserts before the iterator, so the next position is passed to place the
            // value after the existing one.
            model.insert(std::next(it), node.value);
            break;
        }
        default:
            list.Unlink(&node);
            break;
        }
        ASSERT_EQ(Values(list), std::vector<int>(model.begin(), model.end())) << "step " << step;
    }
    list.UnlinkAll();
}

TEST(ListDeathTest, MisuseAsserts) {
    // The offset may change only while the list is empty, since nodes already linked were reached
    // through the old one.
    EXPECT_EXIT(
        {
            TList<ListNode> list(offsetof(ListNode, link));
            ListNode a;
            list.LinkTail(&a);
            list.SetLinkOffset(offsetof(ListNode, other));
        },
        testing::ExitedWithCode(1), "!Head\\(\\)");
    EXPECT_EXIT(
        {
            NodeList list;
            ListNode a;
            list.Link(&a, LIST_LINK_AFTER, &a);
        },
        testing::ExitedWithCode(1), "node != existingNode");
    // A TList built without an offset cannot locate a node's link, so the first use asserts.
    EXPECT_EXIT(
        {
            TList<ListNode> list;
            ListNode a;
            list.LinkTail(&a);
        },
        testing::ExitedWithCode(1), "LINK_OFFSET_UNINIT");
}
