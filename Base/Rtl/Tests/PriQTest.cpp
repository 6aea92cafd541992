// PriQTest.cpp: the priority queue against a sorted reference under random steps, ticks across the wrap,
// equal priorities first in first out, and records that remove themselves.
#include "Base/Rtl/PriQ.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

namespace {

struct Item {
    unsigned tag;
    CPriority priority;
};

using Queue = TPriQ<Item>;

// Every element sits where its record says, and no child is strictly before its parent.
void ExpectHeap(const Queue& queue) {
    for (unsigned i = 0; i < queue.Count(); ++i) {
        const Item* item = queue[i];
        ASSERT_TRUE(item->priority.IsLinked());
        ASSERT_EQ(item->priority.Position(), i);
        if (i) {
            ASSERT_FALSE(CPriority::Before(item->priority.Get(), queue[(i - 1) / 2]->priority.Get())) << i;
        }
    }
}

// The smallest priority of the reference, by signed difference from base (all lie within 2^31 of it).
uint32_t ReferenceMin(const std::vector<Item*>& live, uint32_t base) {
    uint32_t best = live[0]->priority.Get();
    for (Item* item : live)
        if ((int32_t)(item->priority.Get() - base) < (int32_t)(best - base)) best = item->priority.Get();
    return best;
}

} // namespace

TEST(PriQ, RandomStepsMatchAReference) {
    std::mt19937 random(7);
    // Why: priorities straddle the 32-bit wrap, so an unsigned comparison would order them wrongly.
    const uint32_t base = 0xFFFF0000u;
    std::vector<Item> items(300);
    for (unsigned i = 0; i < items.size(); ++i) items[i].tag = i;
    Queue queue(offsetof(Item, priority));
    std::vector<Item*> live;
    for (int step = 0; step < 20000; ++step) {
        Item& item = items[random() % items.size()];
        const uint32_t priority = base + random() % 0x20000; // equal values are common
        switch (random() % 4) {
        case 0: // add or move
            if (item.priority.IsLinked()) {
                queue.SetPriority(&item, priority);
            } else {
                item.priority.Set(priority);
                queue.Add(&item);
                live.push_back(&item);
            }
            break;
        case 1: // remove at its position
            if (item.priority.IsLinked()) {
                queue.Remove(item.priority.Position());
                live.erase(std::find(live.begin(), live.end(), &item));
                EXPECT_FALSE(item.priority.IsLinked());
            }
            break;
        case 2: // take the root
            if (Item* root = queue.Root()) {
                ASSERT_EQ(root->priority.Get(), ReferenceMin(live, base));
                queue.Remove(0);
                live.erase(std::find(live.begin(), live.end(), root));
            }
            break;
        default: // an unlinked record takes a new priority without entering the queue
            if (!item.priority.IsLinked()) {
                queue.SetPriority(&item, priority);
                EXPECT_FALSE(item.priority.IsLinked());
                EXPECT_EQ(item.priority.Get(), priority);
            }
            break;
        }
        ASSERT_EQ(queue.Count(), live.size());
        ExpectHeap(queue);
        if (!live.empty()) {
            ASSERT_EQ(queue.Root()->priority.Get(), ReferenceMin(live, base));
        }
    }
    queue.Clear();
    for (Item& item : items) EXPECT_FALSE(item.priority.IsLinked());
}

TEST(PriQ, EqualPrioritiesLeaveFirstInFirstOut) {
    std::vector<Item> items(20);
    Queue queue(offsetof(Item, priority));
    for (unsigned i = 0; i < items.size(); ++i) {
        items[i].tag = i;
        items[i].priority.Set(i % 3 ? 50 : 49); // an earlier one among every three
        queue.Add(&items[i]);
    }
    queue.SetPriority(&items[0], 50); // moved back: now the last of the 50s
    std::vector<unsigned> order;
    while (Item* root = queue.Root()) {
        order.push_back(root->tag);
        queue.Remove(0);
    }
    EXPECT_EQ(order,
              (std::vector<unsigned>{3, 6, 9, 12, 15, 18, 1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 17, 19, 0}));
}

TEST(PriQ, SetPriorityMovesOnlyOnChange) {
    Item a{1}, b{2};
    Queue queue(offsetof(Item, priority));
    a.priority.Set(10);
    b.priority.Set(20);
    queue.Add(&a);
    queue.Add(&b);
    queue.SetPriority(&b, 5);
    EXPECT_EQ(queue.Root(), &b);
    queue.SetPriority(&b, 5); // equal: nothing moves
    EXPECT_EQ(queue.Root(), &b);
    EXPECT_EQ(b.priority.Position(), 0u);
    queue.SetPriority(&b, 0x80000010u); // more than 2^31 past 10 reads as before it
    EXPECT_EQ(queue.Root(), &b);
    queue.Clear();
}

TEST(PriQ, DestroyedRecordLeavesItsQueue) {
    Queue queue(offsetof(Item, priority));
    Item keep{1};
    keep.priority.Set(3);
    queue.Add(&keep);
    {
        Item gone[3] = {{2}, {3}, {4}};
        for (unsigned i = 0; i < 3; ++i) {
            gone[i].priority.Set(i);
            queue.Add(&gone[i]);
        }
        EXPECT_EQ(queue.Count(), 4u);
    }
    EXPECT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue.Root(), &keep);
    ExpectHeap(queue);
    queue.Clear();
}

TEST(PriQDeathTest, MisuseAsserts) {
    EXPECT_EXIT(
        {
            Queue queue;
            Item item{1};
            queue.Add(&item);
        },
        testing::ExitedWithCode(1), "m_linkOffset != LINK_OFFSET_UNINIT");
    EXPECT_EXIT(
        {
            Queue queue(offsetof(Item, priority));
            Item item{1};
            queue.Add(&item);
            queue.Add(&item);
        },
        testing::ExitedWithCode(1), "!priority->IsLinked\\(\\)");
    EXPECT_EXIT(
        {
            Queue queue(offsetof(Item, priority));
            queue.Remove(0);
        },
        testing::ExitedWithCode(1), "index < m_count");
}
