// PathObstacleTest.cpp: the obstacle grid's cells, its limits, its stored form, and the point and moving
// circle queries against it.
#include "Engine/Map/Path/PathObstacle.h"
#include "Engine/Map/Tests/MapLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The tests build grids from zone placements, then look at the cells directly, query them with
// points and moving circles, or pass them through the stored form. A cell is 1,024 units wide and
// high; columns count from the left edge and rows from the top, so on this map (512, 3584) falls
// in cell (0, 0). Cells refer to runs in one shared circle array, and a circle is copied into it
// once for each cell that lists it. A refused build or read has to leave the caller's grid as it
// was, so the tests for those start from a filled grid.
constexpr MathRect MAP = {0, 0, 4096, 4096};

PathObstacleGrid Build(const MathRect& rect, const std::vector<PathZonePlacement>& zones) {
    PathObstacleGrid grid;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a grid. After a failed build the caller goes on with whatever grid holds.
    EXPECT_EQ(PathObstacleGridBuild(rect, (unsigned)zones.size(), zones.data(), &grid), 1u);
    return grid;
}

// The cells (column, row) that list at least one circle.
std::vector<std::pair<unsigned, unsigned>> UsedCells(const PathObstacleGrid& grid) {
    std::vector<std::pair<unsigned, unsigned>> used;
    // Rows form the outer loop, so expected lists have to be written row by row: (0, 0), (1, 0),
    // (0, 1), (1, 1).
    for (unsigned row = 0; row < grid.cellsY; ++row)
        for (unsigned col = 0; col < grid.cellsX; ++col)
            if (grid.cells[row * grid.cellsX + col].count) used.push_back({col, row});
    return used;
}

TEST(PathObstacleGrid, CirclesAreListedInEveryCellTheirMarginReaches) {
    const struct {
        const char* name;
        MathRect rect;
        std::vector<PathZonePlacement> zones;
        // A partial cell counts as a whole one: 2,500 / 1,024 is 2.44 and gives 3 columns, 1,000
        // gives 1 row.
        unsigned cellsX, cellsY;
        std::vector<std::pair<unsigned, unsigned>> used;
        // Counts copies, not placements: the circle at the cell corner is one placement and four
        // entries. A box reaches further than its radius: the circle at x -150 with radius 100
        // ends at -50, off the map, and is still listed in (0, 3), while the one at x -500 is
        // dropped.
        unsigned entries;
    } cases[] = {
        {"radius 50 at a cell corner", MAP, {{1024, 3072, 50}}, 4, 4, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 4},
        {"inside one cell", MAP, {{512, 3584, 50}}, 4, 4, {{0, 0}}, 1},
        {"2,500 wide: the last column is partial", {0, 0, 2500, 1000}, {{2400, 500, 10}}, 3, 1, {{2, 0}}, 1},
        {"radius 0 adds nothing", MAP, {{512, 512, 0}}, 4, 4, {}, 0},
        {"a box off the map is skipped", MAP, {{-500, 512, 100}, {512, 5000, 100}}, 4, 4, {}, 0},
        {"clipped to the map", MAP, {{-150, 100, 100}}, 4, 4, {{0, 3}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PathObstacleGrid grid = Build(c.rect, c.zones);
        EXPECT_EQ(grid.cellsX, c.cellsX);
        EXPECT_EQ(grid.cellsY, c.cellsY);
        EXPECT_EQ(UsedCells(grid), c.used);
        EXPECT_EQ(grid.circles.Count(), c.entries);
    }
}

TEST(PathObstacleGrid, CellsKeepThePlacementOrder) {
    const PathObstacleGrid grid = Build(MAP, {{100, 4000, 5}, {3000, 100, 6}, {200, 3900, 7}});
    // The radii tell the circles apart. The first and third placements share this cell and have to
    // be adjacent in the array, although the second was placed between them.
    const PathObstacleCell& first = grid.cells[0];
    ASSERT_EQ(first.count, 2u);
    EXPECT_EQ(grid.circles[first.first].radius, 5.0f);
    EXPECT_EQ(grid.circles[first.first + 1].radius, 7.0f);
    // (3000, 100) is in column 2, as 3000 / 1024 is 2.93, and in row 3, as (4096 - 100) / 1024 is
    // 3.9: index 3 * 4 + 2 = 14.
    const PathObstacleCell& last = grid.cells[3 * 4 + 2];
    ASSERT_EQ(last.count, 1u);
    EXPECT_EQ(grid.circles[last.first].radius, 6.0f);
}

TEST(PathObstacleGrid, ANegativeRadiusIsSkippedWithAnErrorLine) {
    MapLogCapture log;
    // Build also checks that the call succeeds: a negative radius costs only its own circle, not
    // the grid.
    const PathObstacleGrid grid = Build(MAP, {{512, 512, -5}, {512, 512, 5}});
    EXPECT_EQ(grid.circles.Count(), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "negative radius"), 1u);
}

TEST(PathObstacleGrid, MoreThanTheStoredFormHoldsFailsAndKeepsTheGrid) {
    // 255 circles fit in one cell, 256 do not; 65,535 entries fit in the grid, 65,536 do not.
    std::vector<PathZonePlacement> cell(256, {512, 3584, 10});
    std::vector<PathZonePlacement> grid;
    for (unsigned row = 0; row < 256; ++row)
        for (unsigned col = 0; col < 256; ++col)
            grid.push_back({col * 1024.0f + 512, row * 1024.0f + 512, 1});
    // 256 x 256 cells with one circle of radius 1 at each centre make 65,536 entries, while no
    // cell comes near its own limit.
    const MathRect wide = {0, 0, 256 * 1024, 256 * 1024};
    const struct {
        const char* name;
        MathRect rect;
        std::vector<PathZonePlacement> zones;
        // The number of leading zones passed to the build that has to succeed; the full list is
        // one longer.
        unsigned fits;
        const char* line;
    } cases[] = {
        {"one cell", MAP, cell, 255, "circles in cell (0, 0)"},
        {"the grid", wide, grid, 65535, "more than 65535 circle entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PathObstacleGrid built;
        ASSERT_EQ(PathObstacleGridBuild(c.rect, c.fits, c.zones.data(), &built), 1u);
        EXPECT_EQ(built.circles.Count(), c.fits);
        MapLogCapture log;
        // The same grid is passed again, so the count checked afterwards shows that the failed
        // build did not replace the earlier result.
        EXPECT_EQ(PathObstacleGridBuild(c.rect, (unsigned)c.zones.size(), c.zones.data(), &built), 0u);
        EXPECT_EQ(log.Count(LOG_ERROR, c.line), 1u);
        EXPECT_EQ(built.circles.Count(), c.fits);
    }
}

TEST(PathObstacleGrid, ARectangleWithoutAStorableGridIsRefused) {
    // In turn: 65,536 columns, one more than 16 bits hold; a bottom of 100 above a top of 0; and a
    // width that is not a number.
    const MathRect cases[] = {{0, 0, 65536 * 1024.0f, 1024}, {0, 100, 1024, 0}, {0, 0, NAN, 1024}};
    for (const MathRect& rect : cases) {
        PathObstacleGrid grid = Build(MAP, {{512, 512, 5}});
        MapLogCapture log;
        EXPECT_EQ(PathObstacleGridBuild(rect, 0, nullptr, &grid), 0u);
        EXPECT_EQ(log.Count(LOG_ERROR, "no grid of 16-bit dimensions"), 1u);
        EXPECT_EQ(grid.cellsX, 4u);
    }
}

TEST(PathObstacleGrid, PointsInsideACircleAreBlocked) {
    // The second circle is centred on the map's left border, so its own centre is free while (1,
    // 2000), one unit further in, is blocked.
    const PathObstacleGrid grid = Build(MAP, {{1000, 1000, 100}, {0, 2000, 300}});
    const struct {
        MathVec2 point;
        unsigned inside;
    } cases[] = {
        {{1000, 1000}, 1}, {{1099, 1000}, 1}, {{1100, 1000}, 0}, // on the rim is free
        {{1000, 1101}, 0}, {{1080, 1070}, 0},                    // 80² + 70² > 100²
        {{0, 2000}, 0},                                          // on the map's border
        {{1, 2000}, 1},    {{5000, 1000}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathObstacleContains(grid, MAP, c.point), c.inside) << c.point.x << ", " << c.point.y;
}

struct Hit {
    float t;
    MathVec2 center;
    float radius;
};
Hit FindHit(const PathObstacleGrid& grid, const MathRect& rect, MathVec2 start, MathVec2 direction,
            float radius) {
    Hit hit;
    // rect is passed both as the area the grid covers and as the search limit, so the limit
    // excludes no cell of the map.
    hit.t = PathObstacleFind(grid, rect, start, direction, radius, rect, &hit.center, &hit.radius);
    return hit;
}

TEST(PathObstacleFind, ARayMeetsTheNearestCircleAhead) {
    // For the ray at y 550 the first circle is 50 off the line: half its chord is sqrt(100² - 50²)
    // = 86.6, so it is entered at x 413.4, 13.4 from a start at 400. The second is met only at
    // 870, and the third ends at the start and lies behind it.
    const PathObstacleGrid grid = Build(MAP, {{500, 600, 100}, {900, 550, 30}, {300, 550, 100}});
    const float inf = INFINITY;
    const struct {
        const char* name;
        MathVec2 start, direction;
        float radius;
        // An overlap at the start gives 0 only when the motion leads towards the centre; the same
        // start moving sideways gives no hit.
        float t;
        float centerX;
    } cases[] = {
        {"nearest ahead; the one behind is ignored", {400, 550}, {1, 0}, 0, 500 - sqrtf(7500) - 400, 500},
        {"t counts in lengths of the direction", {400, 550}, {2, 0}, 0, (500 - sqrtf(7500) - 400) / 2, 500},
        {"tangent misses", {0, 700}, {1, 0}, 0, inf, inf},
        {"the moving radius widens the circle",
         {0, 710},
         {1, 0},
         20,
         500 - sqrtf(120 * 120 - 110 * 110),
         500},
        {"without it the same ray misses", {0, 710}, {1, 0}, 0, inf, inf},
        {"already overlapping", {590, 600}, {-1, 0}, 20, 0, 500},
        {"overlapping but moving sideways", {590, 600}, {0, 1}, 20, inf, inf},
        {"zero direction", {0, 600}, {0, 0}, 0, inf, inf},
        {"moving away", {1000, 560}, {1, 0}, 0, inf, inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Hit hit = FindHit(grid, MAP, c.start, c.direction, c.radius);
        if (std::isinf(c.t)) {
            EXPECT_EQ(hit.t, INFINITY);
            EXPECT_EQ(hit.radius, 0.0f);
        } else {
            EXPECT_NEAR(hit.t, c.t, 0.01f);
        }
        // A miss sets the centre to infinity as well, which is why those rows expect inf here too.
        EXPECT_EQ(hit.center.x, c.centerX);
    }
}

TEST(PathObstacleFind, ACircleInALaterCellIsFound) {
    // The map is 2,500 units square, so its grid's cells reach past the map's lower and right edges. The ray
    // runs at y 1,600, in row 0 of the grid; the circle is listed only in column 2 of that row.
    const MathRect map = {0, 0, 2500, 2500};
    // Row 0 covers y 1476 to 2500 and column 2 starts at x 2048, so a ray from x 100 has to pass
    // two empty cells before it reaches the circle.
    const PathObstacleGrid grid = Build(map, {{2400, 1700, 10}});
    ASSERT_EQ(UsedCells(grid), (std::vector<std::pair<unsigned, unsigned>>{{2, 0}}));
    const Hit hit = FindHit(grid, map, {100, 1600}, {1, 0}, 150);
    // The radii add up to 160 and the centre is 100 off the line: sqrt(160² - 100²) = 124.9, so t
    // is about 2175.1.
    EXPECT_NEAR(hit.t, 2400 - sqrtf(160 * 160 - 100 * 100) - 100, 0.01f);
    EXPECT_EQ(hit.center.y, 1700.0f);
}

TEST(PathObstacleFind, OnlyCellsWithinTheLimitAreVisited) {
    const PathObstacleGrid grid = Build(MAP, {{3500, 500, 50}});
    MathVec2 center;
    float radius;
    // The limit ends at x 2048, before column 3 where the circle is listed. With the whole map as
    // limit the same ray meets it at 3500 - 50 - 100 = 3350.
    const MathRect near = {0, 0, 2048, 1024};
    EXPECT_EQ(PathObstacleFind(grid, MAP, {100, 500}, {1, 0}, 0, near, &center, &radius), INFINITY);
    EXPECT_NEAR(PathObstacleFind(grid, MAP, {100, 500}, {1, 0}, 0, MAP, &center, &radius), 3350, 0.01f);
}

TEST(PathObstacleStore, AGridReadsBackAsWritten) {
    const PathObstacleGrid grid = Build({0, 0, 3000, 2000}, {{100, 1900, 5}, {1500, 1000, 200}});
    TArray<uint8_t> bytes;
    PathObstacleWrite(grid, &bytes);
    // A header of 6 bytes, 3 for each of the 3 x 2 cells and 12 for each circle entry.
    EXPECT_EQ(bytes.Count(), 6 + 3 * 2 * 3 + 12 * grid.circles.Count());
    PathObstacleGrid read;
    // A successful read returns the number of bytes it used, here the whole buffer.
    ASSERT_EQ(PathObstacleRead(bytes.Count(), bytes.Ptr(), &read), bytes.Count());
    EXPECT_EQ(read.cellsX, 3u);
    EXPECT_EQ(read.cellsY, 2u);
    ASSERT_EQ(read.cells.Count(), grid.cells.Count());
    for (unsigned i = 0; i < grid.cells.Count(); ++i) {
        EXPECT_EQ(read.cells[i].count, grid.cells[i].count);
        EXPECT_EQ(read.cells[i].first, grid.cells[i].first);
    }
    ASSERT_EQ(read.circles.Count(), grid.circles.Count());
    EXPECT_EQ(memcmp(read.circles.Ptr(), grid.circles.Ptr(), grid.circles.Bytes()), 0);
}

TEST(PathObstacleStore, MalformedGridsAreRefused) {
    const struct {
        const char* name;
        // By the sizes above, the second row needs 12 bytes and has 9, and the third needs 21 and
        // has 9. The last has exactly the 9 it needs, so only the cell's contents can get it
        // refused.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no header", {1, 0, 1, 0}},
        {"cells past the end", {2, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"circles past the end", {1, 0, 1, 0, 1, 0, 1, 0, 0}},
        {"a cell beyond the circles", {1, 0, 1, 0, 0, 0, 2, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PathObstacleGrid grid = Build(MAP, {{512, 512, 5}});
        MapLogCapture log;
        EXPECT_EQ(PathObstacleRead((unsigned)c.bytes.size(), c.bytes.data(), &grid), 0u);
        EXPECT_EQ(log.Count(LOG_ERROR), 1u);
        EXPECT_EQ(grid.circles.Count(), 1u);
    }
}

} // namespace
