// IdCacheTest.cpp: the id set's slot counts, its probing from id & mask, its rebuild at two-thirds full, and
// random steps compared with std::set.
#include "Base/Services/IdCache.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

TEST(IdCache, ReserveRoundsToAPowerOfTwo) {
    const unsigned cases[][2] = {{5, 16}, {4, 8}, {1, 2}, {0, 1}, {100, 256}};
    for (const auto& c : cases) {
        CIdCache set;
        set.Reserve(c[0]);
        EXPECT_EQ(set.SlotCount(), c[1]) << c[0];
    }
}

TEST(IdCache, CollidingIdsProbeOnward) {
    CIdCache set;
    set.Reserve(4); // 8 slots
    const uint32_t ids[] = {8, 16, 8};
    set.AddMany(3, ids);
    EXPECT_EQ(set.Count(), 2u); // the second 8 is not added again
    EXPECT_EQ(set.Slot(0), 8u);
    EXPECT_EQ(set.Slot(1), 16u);
    EXPECT_EQ(set.Contains(8), 1);
    EXPECT_EQ(set.Contains(16), 1);
    EXPECT_EQ(set.Contains(24), 0); // starts at slot 0 too, and stops at empty slot 2
    EXPECT_EQ(set.Contains(0), 0);
}

TEST(IdCache, RebuildsBeforeTwoThirdsFull) {
    CIdCache set;
    set.Reserve(4);
    const uint32_t five[] = {1, 2, 3, 4, 5};
    set.AddMany(5, five); // 5 x 3 = 15 < 16: stays at 8 slots
    EXPECT_EQ(set.SlotCount(), 8u);
    const uint32_t one = 6;
    set.AddMany(1, &one); // 6 x 3 = 18: rebuilt for 6 ids
    EXPECT_EQ(set.SlotCount(), 16u);
    EXPECT_EQ(set.Count(), 6u);
    for (uint32_t id = 1; id <= 6; ++id) EXPECT_EQ(set.Contains(id), 1) << id;
    set.Clear();
    EXPECT_EQ(set.Count(), 0u);
    EXPECT_EQ(set.SlotCount(), 16u);
    EXPECT_EQ(set.Contains(3), 0);
}

TEST(IdCache, IdZeroIsNeverStored) {
    CIdCache set;
    const uint32_t ids[] = {0, 7, 0};
    set.AddMany(3, ids);
    EXPECT_EQ(set.Count(), 1u);
    EXPECT_EQ(set.Contains(0), 0);
    EXPECT_EQ(set.Contains(7), 1);
}

TEST(IdCache, RandomStepsMatchAStandardSet) {
    std::mt19937 random(5);
    CIdCache set;
    std::set<uint32_t> reference;
    for (unsigned step = 0; step < 3000; ++step) {
        if (random() % 200 == 0) {
            set.Clear();
            reference.clear();
        }
        // Ids that share their low bits crowd the same probe paths.
        uint32_t ids[4];
        unsigned n = random() % 4;
        for (unsigned i = 0; i < n; ++i) ids[i] = (random() % 64) << (random() % 3 ? 0 : 8);
        set.AddMany(n, ids);
        for (unsigned i = 0; i < n; ++i)
            if (ids[i]) reference.insert(ids[i]);
        ASSERT_EQ(set.Count(), reference.size());
        uint32_t probe = (random() % 64) << (random() % 3 ? 0 : 8);
        ASSERT_EQ(set.Contains(probe), reference.count(probe) ? 1 : 0) << probe;
        ASSERT_LT(set.Count() * 3, set.SlotCount() * 2);
    }
}

TEST(IdCacheDeathTest, ReserveOnlyWhileEmpty) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CIdCache set;
    const uint32_t id = 3;
    set.AddMany(1, &id);
    EXPECT_EXIT(set.Reserve(8), testing::ExitedWithCode(1), "m_count");
}

} // namespace
