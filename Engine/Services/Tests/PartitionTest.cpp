// PartitionTest.cpp: the cell grid of registered objects against the numbers worked out by hand and
// against a brute-force oracle over random inserts, moves and removes.
#include "Engine/Services/Partition.h"
#include "Engine/Services/BitArray2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The partition is handed bare object pointers and reaches the entry by byte offset, so the entry
// can sit anywhere in the object. With id ahead of it, the offset here is not zero.
struct Object {
    int id = 0;
    PartitionEntry entry;
};

struct PartitionFixture : ::testing::Test {
    // The offset has to be set before the first insert, since that is how the partition finds an
    // object's entry.
    PartitionFixture() { partition.m_entryOffset = offsetof(Object, entry); }
    // Unlinks the objects while both sides still exist. It runs over all 64, so Remove also has to
    // accept an object that was never inserted.
    ~PartitionFixture() override {
        for (Object& o : objects) partition.Remove(&o);
    }
    // The cells holding object, as (x, y) pairs, read from the cells' lists.
    std::set<std::pair<unsigned, unsigned>> CellsOf(const Object* object) const {
        // Reads the registration from the cells' side, while TagsOf reads it from the object's
        // side. A tag sits in both lists, so tests can compare the two views.
        std::set<std::pair<unsigned, unsigned>> cells;
        for (unsigned y = 0; y < partition.DimY(); ++y)
            for (unsigned x = 0; x < partition.DimX(); ++x) {
                const PartitionCell* cell = partition.GetCell(x, y);
                for (const IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag))
                    if (tag->object == object) cells.insert({x, y});
            }
        return cells;
    }
    // The object's tags with the cells they stood for; a tag given back and handed out again for another
    // cell counts as another.
    std::set<std::tuple<const IPartition::Tag*, unsigned, unsigned>> TagsOf(Object* object) const {
        std::set<std::tuple<const IPartition::Tag*, unsigned, unsigned>> tags;
        for (const IPartition::Tag* t = object->entry.tags.Head(); t; t = object->entry.tags.Next(t))
            tags.insert({t, t->x, t->y});
        return tags;
    }

    // Members are destroyed in reverse order, so the partition goes before the objects.
    Object objects[64];
    CPartition partition;
};

using Cells = std::set<std::pair<unsigned, unsigned>>;

} // namespace

using PartitionGrid = PartitionFixture;

TEST_F(PartitionGrid, CellsOfTheWorld) {
    // A cell of 16 tiles is 1536 units wide here, so the 6144-unit world gives 4 cells each way.
    partition.Create({-3072, -3072, 3072, 3072}, 16);
    ASSERT_EQ(partition.DimX(), 4u);
    ASSERT_EQ(partition.DimY(), 4u);
    // Row 0 is the top row: y falls as the row number grows, while x grows with the column.
    const PartitionCell* first = partition.GetCell(0, 0);
    EXPECT_EQ(first->x0, -3072.0f);
    EXPECT_EQ(first->x1, -1536.0f);
    EXPECT_EQ(first->y0, 1536.0f);
    EXPECT_EQ(first->y1, 3072.0f);

    // The end column and row are exclusive. For x from -10 to 10, (-10 + 3072) / 1536 is 1.99 and
    // (10 + 3072) / 1536 is 2.01, so columns 1 and 2 are covered and the end is 3.
    const struct {
        MathRect rect;
        PartitionCellRect cells;
    } cases[] = {
        {{-10, -10, 10, 10}, {1, 1, 3, 3}},
        {{-3072, -3072, 3072, 3072}, {0, 0, 4, 4}},
        {{-9000, 2000, -2000, 9000}, {0, 0, 1, 1}}, // clipped to the world
        {{4000, 0, 5000, 10}, {0, 0, 0, 0}},        // outside
        {{0, 0, 0, 10}, {0, 0, 0, 0}},              // no width
    };
    for (const auto& c : cases) {
        const PartitionCellRect r = partition.GetCellRect(c.rect);
        EXPECT_EQ(r.x0, c.cells.x0);
        EXPECT_EQ(r.y0, c.cells.y0);
        EXPECT_EQ(r.x1, c.cells.x1);
        EXPECT_EQ(r.y1, c.cells.y1);
    }
}

TEST_F(PartitionGrid, WorldNotAWholeNumberOfCellsStaysInsideTheGrid) {
    partition.Create({0, 0, 5000, 5000}, 16); // 3.26 cells: 3 across and down
    ASSERT_EQ(partition.DimX(), 3u);
    const PartitionCellRect r = partition.GetCellRect({4900, 0, 5000, 100});
    EXPECT_LE(r.x1, 3u);
    EXPECT_LE(r.y1, 3u);
    // Three cells of 1536 units reach only to 4608, yet this strip at 4900 must still land in the
    // last column and the last row.
    partition.InsertRect(&objects[0], {4900, 0, 5000, 100});
    EXPECT_EQ(CellsOf(&objects[0]), (Cells{{2, 2}}));
}

TEST_F(PartitionGrid, CircleMovesTouchOnlyTheCellsLeftAndEntered) {
    partition.Create({-3072, -3072, 3072, 3072}, 16);
    Object& o = objects[0];
    // The circle straddles the cell borders at x 0 and y 0, so it covers four cells.
    partition.InsertCircle(&o, {0, 0}, 10);
    EXPECT_EQ(CellsOf(&o), (Cells{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
    const auto before = TagsOf(&o);

    partition.InsertCircle(&o, {1, 0}, 10);
    EXPECT_EQ(TagsOf(&o), before); // the same tags: nothing was touched

    // The circle now spans x 1526 to 1546, across the border between columns 2 and 3.
    partition.InsertCircle(&o, {1536, 0}, 10);
    EXPECT_EQ(CellsOf(&o), (Cells{{2, 1}, {3, 1}, {2, 2}, {3, 2}}));
    // Column 2 kept its tags; column 1's went and column 3's came.
    unsigned kept = 0;
    // A tag counts as kept only if both its address and its cell match, so a recycled tag in
    // column 3 does not pass for an old one.
    for (const auto& tag : TagsOf(&o)) kept += (unsigned)before.count(tag);
    EXPECT_EQ(kept, 2u);
    EXPECT_EQ(o.entry.rect[0], 2u);
    EXPECT_EQ(o.entry.rect[2], 4u);

    // A marker value, to see that leaving the world resets the word.
    o.entry.words[0] = 5;
    partition.InsertCircle(&o, {9000, 9000}, 10); // outside the world: unregistered
    EXPECT_TRUE(CellsOf(&o).empty());
    EXPECT_TRUE(o.entry.tags.Empty());
    EXPECT_EQ(o.entry.words[0], 0xFFFFFFFFu);
    EXPECT_EQ(o.entry.rect[2], 0u);
}

TEST_F(PartitionGrid, QueryListsNonEmptyCellsAndEmptiesOnAnEmptyRect) {
    partition.Create({-3072, -3072, 3072, 3072}, 16);
    partition.InsertCircle(&objects[0], {-2000, 2000}, 10); // cell (0, 0)
    partition.InsertCircle(&objects[1], {2000, -2000}, 10); // cell (3, 3)
    // Query takes cell coordinates, not world units; the oversized end is cut to the 4 x 4 grid.
    partition.Query({0, 0, 255, 255});
    ASSERT_EQ(partition.Result().Count(), 2u);
    EXPECT_EQ(partition.Result()[0], partition.GetCell(0, 0));
    EXPECT_EQ(partition.Result()[1], partition.GetCell(3, 3));

    partition.Query({1, 1, 3, 3});
    EXPECT_EQ(partition.Result().Count(), 0u);
    // Fills the result first, so that a stale list would show up in the next check.
    partition.Query({0, 0, 4, 4});
    partition.Query({5, 5, 9, 9}); // clamped to nothing: no cell, not the last query's
    EXPECT_EQ(partition.Result().Count(), 0u);

    partition.RemoveAll();
    partition.Query({0, 0, 4, 4});
    EXPECT_EQ(partition.Result().Count(), 0u);
    EXPECT_EQ(objects[0].entry.words[1], 0xFFFFFFFFu);
}

TEST_F(PartitionGrid, RecreateDropsRegistrations) {
    partition.Create({-3072, -3072, 3072, 3072}, 16);
    partition.InsertCircle(&objects[0], {0, 0}, 10);
    // Cells of 32 tiles are 3072 units, so this world is 2 x 2. Creating again must first unlink
    // the old tags, which belong to cells of the former grid.
    partition.Create({0, 0, 6144, 6144}, 32);
    EXPECT_EQ(partition.DimX(), 2u);
    EXPECT_TRUE(objects[0].entry.tags.Empty());
    partition.InsertCircle(&objects[0], {10, 10}, 5);
    // y 10 lies near the bottom of the world, hence row 1.
    EXPECT_EQ(CellsOf(&objects[0]), (Cells{{0, 1}}));
}

TEST_F(PartitionGrid, RandomStepsMatchABruteForceOracle) {
    const MathRect world = {-6144, -3072, 6144, 3072};
    partition.Create(world, 8); // 768-unit cells: 16 x 8
    // The fixed seed makes a failing step repeatable.
    std::mt19937 random(57);
    // Centres reach past the world's edges, so some circles lie partly or wholly outside.
    std::uniform_real_distribution<float> x(-7000, 7000), y(-4000, 4000), r(0, 1500);
    std::uniform_int_distribution<int> pick(0, 63), action(0, 9);
    std::vector<MathRect> placed(64, MathRect{0, 0, 0, 0});
    std::vector<bool> registered(64, false);
    for (int step = 0; step < 3000; ++step) {
        const int i = pick(random);
        // About one step in ten removes, whether or not the object is registered at that moment.
        if (action(random) == 0) {
            partition.Remove(&objects[i]);
            registered[i] = false;
        } else {
            const float cx = x(random), cy = y(random), radius = r(random);
            placed[i] = {cx - radius, cy - radius, cx + radius, cy + radius};
            partition.InsertCircle(&objects[i], {cx, cy}, radius);
            registered[i] = true;
        }
        // The full comparison runs at every hundredth step and after the last one.
        if (step % 100 && step != 2999) continue;
        for (int k = 0; k < 64; ++k) {
            Cells expected;
            if (registered[k]) {
                // Oracle: every cell whose rectangle overlaps the object's rectangle with some area.
                for (unsigned cy = 0; cy < partition.DimY(); ++cy)
                    for (unsigned cx = 0; cx < partition.DimX(); ++cx) {
                        const PartitionCell* c = partition.GetCell(cx, cy);
                        const MathRect& p = placed[k];
                        // Strict comparisons: a rectangle that only touches a cell's edge does not
                        // belong to it.
                        if (std::min(p.x1, c->x1) > std::max(p.x0, c->x0) &&
                            std::min(p.y1, c->y1) > std::max(p.y0, c->y0))
                            expected.insert({cx, cy});
                    }
            }
            ASSERT_EQ(CellsOf(&objects[k]), expected) << "object " << k << " step " << step;
            // CellsOf returns a set and would hide a cell entered twice; the tag count shows it.
            ASSERT_EQ(TagsOf(&objects[k]).size(), expected.size());
        }
    }
}

// Each statement runs in a child process, so this partition is still not created when the last
// check inserts into it. In the fourth case, 256 cells of 192 units are one column more than the
// limit allows.
TEST(PartitionDeathTest, CreateChecksItsArguments) {
    CPartition partition;
    EXPECT_DEATH(partition.Create({0, 0, 3072, 3072}, 12), "MathIsPow2");
    EXPECT_DEATH(partition.Create({0, 0, 3072, 3072}, 1), "chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY");
    EXPECT_DEATH(partition.Create({0, 0, 3072, 3072}, 64), "MAP_VIS_MIP_LEVELS");
    EXPECT_DEATH(partition.Create({0, 0, 256 * 192, 192}, 2), "m_dims.x < 256");
    Object o;
    EXPECT_DEATH(partition.InsertCircle(&o, {0, 0}, 1), "m_created");
}

// The camera's chunk starts at bit 12 times the bits per chunk. At level 3 that is 24, so cell 17
// with the camera in chunk 1 comes to 17 - 2 + 24 = 39. In the last case 0 - 20 + 12 is -8, which
// comes out as 0 with the width of 2 kept.
TEST(PartitionCellsToVisBits, LevelsAroundTheCameraChunk) {
    const struct {
        PartitionCellRect cells;
        unsigned cx, cy, level;
        PartitionCellRect bits;
    } cases[] = {
        {{12, 12, 13, 13}, 12, 12, 4, {12, 12, 13, 13}}, // one chunk per bit: the camera's chunk is 12
        {{0, 0, 1, 1}, 0, 0, 0, {192, 192, 193, 193}},   // 16 bits per chunk at level 0
        {{17, 3, 19, 5}, 1, 0, 3, {39, 27, 41, 29}},     // two bits per chunk: low bit kept
        {{0, 0, 2, 2}, 20, 20, 4, {0, 0, 2, 2}},         // left of the window: raised to 0
    };
    for (const auto& c : cases) {
        const PartitionCellRect b = PartitionCellsToVisBits(c.cells, c.cx, c.cy, c.level);
        EXPECT_EQ(b.x0, c.bits.x0);
        EXPECT_EQ(b.y0, c.bits.y0);
        EXPECT_EQ(b.x1, c.bits.x1);
        EXPECT_EQ(b.y1, c.bits.y1);
    }
}

TEST(BitArray2d, LevelsShareTheirWordCount) {
    BitArray2d base;
    base.words.Add(0xFF);
    // Adds levels 1 and 2 as zeroed arrays of the base's length, one word.
    BitArray2dEnsureLevels(&base, 2);
    EXPECT_EQ(BitArray2dGetLevel(&base, 2)->Count(), 1u);
    EXPECT_EQ((*BitArray2dGetLevel(&base, 1))[0], 0u);
    // Word index 4 needs five words. All levels grow together, the old words stay and the new ones
    // are zero.
    BitArray2dEnsureWord(&base, 4);
    for (unsigned level = 0; level < 3; ++level) EXPECT_EQ(BitArray2dGetLevel(&base, level)->Count(), 5u);
    EXPECT_EQ((*BitArray2dGetLevel(&base, 0))[0], 0xFFu);
    EXPECT_EQ((*BitArray2dGetLevel(&base, 2))[4], 0u);
    BitArray2dEnsureLevels(&base, 1); // already there: nothing changes
    EXPECT_EQ(BitArray2dGetLevel(&base, 1)->Count(), 5u);
    EXPECT_DEATH(BitArray2dGetLevel(&base, 3), "array");
}
