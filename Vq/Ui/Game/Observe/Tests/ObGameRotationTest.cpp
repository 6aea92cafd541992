// ObGameRotationTest.cpp: the automatic observer's rotation: every new game once before any comes round
// again, excluded games never, a single visited game that was the last one giving nothing without hanging,
// the cursor kept on its game when earlier ones go, and random offers against the rules a pick must keep.
#include "Vq/Ui/Game/Observe/ObGameRotation.h"

#include "Base/Rtl/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

TEST(ObGameRotation, NewGamesFirstThenVisitedAgain) {
    RandomSeed(7, 11);
    ObGameRotation r;
    r.SetGames({0, 30, 10, 20, 20}); // 0 is no game; a key offered twice joins once
    EXPECT_EQ(r.pending.size(), 3u);
    std::set<uint32_t> seen;
    for (int i = 0; i < 3; ++i) seen.insert(r.Next());
    EXPECT_EQ(seen, (std::set<uint32_t>{10, 20, 30}));
    EXPECT_TRUE(r.pending.empty());
    // Then the visited ones come round, never the one just returned twice in a row.
    uint32_t previous = r.last;
    for (int i = 0; i < 20; ++i) {
        const uint32_t key = r.Next();
        ASSERT_NE(key, 0u);
        EXPECT_NE(key, previous);
        previous = key;
    }
    // A game offered later is taken before any visited one.
    r.SetGames({10, 20, 30, 40});
    EXPECT_EQ(r.Next(), 40u);
}

TEST(ObGameRotation, ExcludedGamesAreNeverPicked) {
    RandomSeed(3, 5);
    ObGameRotation r;
    r.SetGames({1, 2, 3, 4, 5});
    r.SetExcluded({4, 2});
    for (int i = 0; i < 50; ++i) {
        const uint32_t key = r.Next();
        EXPECT_TRUE(key == 1 || key == 3 || key == 5) << key;
    }
    EXPECT_EQ(std::count(r.pending.begin(), r.pending.end(), 2u), 1) << "excluded games stay pending";
    // Everything excluded: nothing, at once.
    r.SetExcluded({1, 2, 3, 4, 5});
    EXPECT_EQ(r.Next(), 0u);
}

TEST(ObGameRotation, WalkEndsWithoutAGame) {
    struct Case {
        const char* name;
        std::vector<uint32_t> visited;
        unsigned cursor;
        uint32_t last;
        std::vector<uint32_t> excluded;
        uint32_t next;
    };
    const Case cases[] = {
        {"one visited, the last one", {8}, 0, 8, {}, 0},
        {"one visited, the last one, cursor past it", {8}, 1, 8, {}, 0},
        {"one visited, excluded", {8}, 0, 0, {8}, 0},
        {"one visited, another was last", {8}, 0, 9, {}, 8},
        {"two, the other excluded, cursor at the end", {8, 9}, 1, 8, {9}, 0},
        {"two, cursor at the front", {8, 9}, 0, 8, {}, 9},
        {"none", {}, 0, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObGameRotation r;
        r.visited = c.visited;
        r.cursor = c.cursor;
        r.last = c.last;
        r.SetExcluded(c.excluded);
        EXPECT_EQ(r.Next(), c.next);
    }
}

TEST(ObGameRotation, GamesThatGoLeaveTheCursorOnItsGame) {
    ObGameRotation r;
    r.visited = {1, 2, 3, 4};
    r.cursor = 2; // on 3
    r.SetGames({2, 3, 4});
    EXPECT_EQ(r.visited, (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(r.cursor, 1u);
    EXPECT_EQ(r.visited[r.cursor], 3u);
    r.SetGames({2});
    EXPECT_EQ(r.visited, (std::vector<uint32_t>{2}));
    EXPECT_EQ(r.cursor, 1u) << "removals at and after the cursor leave it";
    r.last = 0;
    EXPECT_EQ(r.Next(), 2u);
}

TEST(ObGameRotation, RandomOffersKeepTheRules) {
    RandomSeed(1234, 5678);
    ObGameRotation r;
    uint32_t state = 99;
    auto next = [&] { return state = state * 1103515245u + 12345u; };
    for (int step = 0; step < 2000; ++step) {
        std::vector<uint32_t> offered;
        for (unsigned n = next() >> 29; n-- > 0;) offered.push_back(next() >> 28);
        if (next() & 1) r.SetGames(offered);
        if ((next() & 7) == 0) {
            std::vector<uint32_t> excluded;
            for (unsigned n = next() >> 30; n-- > 0;) excluded.push_back(next() >> 28);
            r.SetExcluded(excluded);
        }
        const uint32_t key = r.Next();
        if (!key) continue;
        const bool known = std::count(r.visited.begin(), r.visited.end(), key) == 1;
        ASSERT_TRUE(known) << step;
        ASSERT_FALSE(std::binary_search(r.excluded.begin(), r.excluded.end(), key)) << step;
        ASSERT_LE(r.cursor, r.visited.size());
    }
}

} // namespace
