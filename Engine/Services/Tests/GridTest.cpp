// GridTest.cpp: the block-grid iterator's positions and runs, the ray walker against cells found by
// sampling along the ray, and the point tests.
#include "Engine/Services/Grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

TEST(GridBlockIter, BlockOffsetAndRun) {
    std::vector<uint8_t> storage(12 * 4096);
    GridBlocks grid = {4, {}};
    for (unsigned b = 0; b < 12; ++b) grid.blocks.Add(storage.data() + b * 4096);
    const struct {
        bool bytes;
        unsigned x, y, x1;
        unsigned block, offset, run;
    } cases[] = {
        {false, 33, 70, 100, 9, 6 * 128 + 1 * 4, 31},
        {false, 33, 70, 40, 9, 6 * 128 + 1 * 4, 7},
        {true, 33, 70, 100, 9, 6 * 32 + 1, 31},
        {false, 0, 0, 1, 0, 0, 1},
        {false, 33, 100, 300, 0, 0, 32}, // block 13 is past the 12 blocks: restarts at (0, 0)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        GridBlockIter iter = {&grid, 0, 0, c.x1, 128};
        if (c.bytes)
            GridBlockIterBeginBytes(&iter, c.x, c.y);
        else
            GridBlockIterBegin(&iter, c.x, c.y);
        EXPECT_EQ(iter.block, c.block);
        EXPECT_EQ(iter.cell, grid.blocks[c.block] + c.offset);
        EXPECT_EQ(iter.run, c.run);
        EXPECT_EQ(iter.last, iter.cell + (c.run - 1) * (c.bytes ? 1 : 4));
    }
}

namespace {

// The cells a segment passes through, found by sampling it finely (a sample near a cell's corner may
// miss a cell the ray only grazes, so the walker must find at least these, in this order).
std::vector<std::pair<unsigned, unsigned>> Sampled(const MathRect& w, unsigned nx, unsigned ny, MathVec2 a,
                                                   MathVec2 b) {
    std::vector<std::pair<unsigned, unsigned>> cells;
    const float csx = (w.x1 - w.x0) / (float)nx, csy = (w.y1 - w.y0) / (float)ny;
    for (int i = 0; i <= 20000; ++i) {
        const float t = (float)i / 20000;
        const float x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
        if (!(x >= w.x0 && x < w.x1 && y >= w.y0 && y < w.y1)) continue;
        const std::pair<unsigned, unsigned> cell = {(unsigned)floorf((x - w.x0) / csx),
                                                    (unsigned)floorf((w.y1 - y) / csy)};
        if (cells.empty() || cells.back() != cell) cells.push_back(cell);
    }
    return cells;
}

} // namespace

TEST(GridRayWalker, SegmentsVisitTheCellsTheyCross) {
    const MathRect world = {-400, -200, 400, 200};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(-600, 600), y(-400, 400);
    for (int n = 0; n < 300; ++n) {
        const MathVec2 a = {x(random), y(random)}, b = {x(random), y(random)};
        SCOPED_TRACE(::testing::Message() << a.x << "," << a.y << " -> " << b.x << "," << b.y);
        GridRayWalker walker;
        GridRayWalkerInit(&walker, world, 8, 4);
        std::vector<std::pair<unsigned, unsigned>> walked;
        if (GridRayWalkerBeginSegment(&walker, a, b)) {
            walked.push_back({walker.cellX, walker.cellY});
            while (GridRayWalkerNext(&walker)) walked.push_back({walker.cellX, walker.cellY});
        }
        const auto sampled = Sampled(world, 8, 4, a, b);
        // Every sampled cell is walked, in order; the walk steps only between neighbours.
        size_t at = 0;
        for (const auto& cell : walked)
            if (at < sampled.size() && cell == sampled[at]) ++at;
        EXPECT_EQ(at, sampled.size());
        for (size_t i = 1; i < walked.size(); ++i)
            EXPECT_EQ(abs((int)walked[i].first - (int)walked[i - 1].first) +
                          abs((int)walked[i].second - (int)walked[i - 1].second),
                      1);
    }
}

TEST(GridRayWalker, WindowAndEdges) {
    const MathRect world = {0, 0, 400, 400};
    GridRayWalker walker;
    GridRayWalkerInit(&walker, world, 4, 4);
    // A ray along +x through the second row from the top, in a window of columns 1..2.
    ASSERT_EQ(GridRayWalkerBeginWindow(&walker, {150, 250}, {1, 0}, {100, 200, 300, 300}), 1u);
    EXPECT_EQ(walker.cellX, 1u);
    EXPECT_EQ(walker.cellY, 1u);
    const MathRect r = GridRayWalkerGetCellRect(&walker);
    EXPECT_EQ(r.x0, 100.0f);
    EXPECT_EQ(r.y0, 200.0f);
    EXPECT_EQ(r.x1, 200.0f);
    EXPECT_EQ(r.y1, 300.0f);
    EXPECT_EQ(GridRayWalkerNext(&walker), 1u);
    EXPECT_EQ(walker.cellX, 2u);
    EXPECT_EQ(GridRayWalkerNext(&walker), 0u); // column 3 lies outside the window

    // Starting outside the window fails; a zero-length segment outside the grid fails.
    EXPECT_EQ(GridRayWalkerBeginWindow(&walker, {50, 250}, {1, 0}, {100, 200, 300, 300}), 0u);
    EXPECT_EQ(GridRayWalkerBeginSegment(&walker, {-10, -10}, {-10, -10}), 0u);
    // A segment that stops short of the grid fails; one that reaches it starts at the edge cell.
    EXPECT_EQ(GridRayWalkerBeginSegment(&walker, {-100, 50}, {-1, 50}), 0u);
    ASSERT_EQ(GridRayWalkerBeginSegment(&walker, {-100, 50}, {10, 50}), 1u);
    EXPECT_EQ(walker.cellX, 0u);
    EXPECT_EQ(walker.cellY, 3u);
    EXPECT_NEAR(walker.remaining, 10.0f, 1e-4);
    // Upward along the left column leaves through the top: cell y -1 is outside.
    ASSERT_EQ(GridRayWalkerBeginSegment(&walker, {50, 350}, {50, 1000}), 1u);
    EXPECT_EQ(GridRayWalkerNext(&walker), 0u);
}

TEST(PointInPolygon, SquareAndConcaveShapes) {
    const MathVec2 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const MathVec2 notch[] = {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};
    const struct {
        const MathVec2* polygon;
        unsigned count;
        MathVec2 point;
        unsigned inside;
    } cases[] = {
        {square, 4, {5, 5}, 1},  {square, 4, {15, 5}, 0}, {square, 4, {5, -1}, 0}, {notch, 8, {5, 20}, 1},
        {notch, 8, {15, 20}, 0}, {notch, 8, {25, 20}, 1}, {notch, 8, {15, 5}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(PointInPolygon(c.point, c.polygon, c.count), c.inside);
    }
    // The winding does not depend on the direction the polygon runs.
    const MathVec2 reversed[] = {{0, 10}, {10, 10}, {10, 0}, {0, 0}};
    EXPECT_EQ(PointInPolygon({5, 5}, reversed, 4), 1u);

    MathVec2 centre;
    float extent;
    PointSetExtent(square, 4, &centre, &extent);
    EXPECT_EQ(centre.x, 5.0f);
    EXPECT_EQ(centre.y, 5.0f);
    EXPECT_EQ(extent, 50.0f);
}
