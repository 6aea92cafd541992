// PartitionLightsTest.cpp: the partition as the graphics core's light zones reach it: registered before
// the first call, each object listed once however many cells it covers, moves, removals and a circle outside
// the area.
#include "Engine/Gr/GrLightPartition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// 4 x 4 cells of 192 units (2 terrain tiles); rows count from the top (y 768) down.
const MathRect AREA = {0, 0, 768, 768};

std::vector<void*> Found(const GrLightPartitionProcs* procs, void* partition, const MathRect& rect) {
    TArray<void*> out;
    out.Add(nullptr); // emptied first
    procs->query(partition, rect, &out);
    std::vector<void*> found(out.Ptr(), out.Term());
    std::sort(found.begin(), found.end());
    return found;
}

TEST(PartitionLights, RegisteredAtStartUp) {
    EXPECT_NE(GrLightPartitionGetProcs(), nullptr);
}

TEST(PartitionLights, QueriesMovesAndRemovals) {
    const GrLightPartitionProcs* procs = GrLightPartitionGetProcs();
    ASSERT_NE(procs, nullptr);
    void* partition = procs->create(AREA, 2);
    int a = 0, b = 0, outside = 0, never = 0;
    procs->insertCircle(partition, &a, {288, 288}, 100); // cells 0..2 across, rows 1..3
    procs->insertCircle(partition, &b, {700, 700}, 10);  // cell (3, 0)
    procs->insertCircle(partition, &outside, {-500, 100}, 10);
    std::vector<void*> ab = {&a, &b};
    std::sort(ab.begin(), ab.end());
    struct Case {
        const char* what;
        MathRect rect;
        std::vector<void*> found;
    };
    const Case cases[] = {
        {"the whole area: each once, the outside circle in no cell", AREA, ab},
        {"a corner of a's cells", {10, 10, 20, 20}, {&a}},
        {"b's cell", {600, 600, 610, 610}, {&b}},
        {"an empty cell", {600, 10, 610, 20}, {}},
        {"outside the area", {-600, 0, -400, 200}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Found(procs, partition, c.rect), c.found);
    }

    procs->insertCircle(partition, &a, {650, 100}, 10); // moved to cell (3, 3): out of its old cells
    EXPECT_TRUE(Found(procs, partition, {10, 10, 20, 20}).empty());
    EXPECT_EQ(Found(procs, partition, {640, 90, 660, 110}), std::vector<void*>{&a});
    procs->remove(partition, &b);
    procs->remove(partition, &never); // not in it: nothing
    EXPECT_EQ(Found(procs, partition, AREA), std::vector<void*>{&a});
    procs->removeAll(partition);
    EXPECT_TRUE(Found(procs, partition, AREA).empty());
    procs->insertCircle(partition, &b, {700, 700}, 10); // usable after removeAll; destroy forgets it
    EXPECT_EQ(Found(procs, partition, AREA), std::vector<void*>{&b});
    procs->destroy(partition);
}

} // namespace
