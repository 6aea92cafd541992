// PathWalkableTest.cpp: the ground's walls from generated heights (flat ground, ramps, a crater, a cliff):
// slope classes in both modes, seed and portal cells, the border ring, the flood's steepness rule, the
// traced loops, the fixed shuffle; and the ground tile map's size and bounds.
#include "Engine/Map/Path/PathWalkable.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathData.h"
#include "Engine/Map/Path/PathTileMap.h"
#include "Engine/Map/Path/Tests/PathLocateTestMaps.h"
#include "Engine/Map/Path/Tests/PathTestSupport.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Services/Grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr float DEG = 3.14159265f / 180.0f;

// Heights of samplesX x samplesY samples from f(x, y) in world units (y up from the map's south edge), the
// map's north-west corner at (0, 96 * (samplesY - 1)).
struct Heights {
    unsigned sx, sy;
    std::vector<float> h;
    Heights(unsigned x, unsigned y, const std::function<float(float, float)>& f) : sx(x), sy(y), h(x * y) {
        for (unsigned r = 0; r < sy; ++r)
            for (unsigned c = 0; c < sx; ++c) h[r * sx + c] = f(c * PATH_CELL, North() - r * PATH_CELL);
    }
    float North() const { return PATH_CELL * (float)(sy - 1); }
    PathFloodInput Input(unsigned mode, const std::vector<MathVec2>& seeds = {},
                         const std::vector<MathVec2>& portals = {}) const {
        PathFloodInput in;
        in.slopeMode = mode;
        in.samplesX = sx;
        in.samplesY = sy;
        in.heights = h.data();
        in.corner = {0, North()};
        in.seedCount = unsigned(seeds.size());
        in.seeds = seeds.data();
        in.portalPointCount = unsigned(portals.size());
        in.portalPoints = portals.data();
        return in;
    }
};

// A ramp rising to the east at degrees (heights point down, so higher ground is more negative).
Heights Ramp(float degrees, float offset = 0, unsigned n = 10) {
    return Heights(n, n, [=](float x, float) { return offset - x * tanf(degrees * DEG); });
}

// The cell (col, row) of the flood grid holding a world point.
void CellOf(const PathFloodGrid& g, MathVec2 p, unsigned* col, unsigned* row) {
    *col = unsigned((p.x - g.west) / PATH_CELL);
    *row = unsigned((g.north - p.y) / PATH_CELL);
}

TEST(PathWalkable, SlopeClassesFollowTheThresholdsOfBothModes) {
    struct Case {
        unsigned mode;
        float degrees, offset;
        unsigned flood;
        uint32_t expected;
    } cases[] = {
        {0, 0, 0, 0, PATH_TRI_WALKABLE},
        {0, 20, 0, 0, PATH_TRI_WALKABLE},
        {0, 33, 0, 0, PATH_TRI_STEEP},
        {0, 40, 0, 0, PATH_TRI_BLOCKED},
        {1, 33, 0, 0, PATH_TRI_STEEP},
        {2, 20, 0, 0, PATH_TRI_WALKABLE},
        {2, 33, 0, 0, PATH_TRI_WALKABLE},
        {2, 43, 0, 0, PATH_TRI_STEEP},
        {2, 50, 0, 0, PATH_TRI_BLOCKED},
        {0, 0, 50, 0, PATH_TRI_BLOCKED},  // all corners more than 40 below the zero level
        {0, 0, 50, 1, PATH_TRI_WALKABLE}, // the flood flag keeps ground at or below the zero level walkable
        {0, 40, 1000, 1, PATH_TRI_WALKABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << ", " << c.degrees << " degrees, offset " << c.offset);
        const Heights h = Ramp(c.degrees, c.offset);
        PathFloodInput in = h.Input(c.mode);
        in.flood = c.flood;
        PathFloodGrid g;
        ASSERT_EQ(PathFloodGridBuild(in, &g), 1u);
        EXPECT_EQ(g.cols, 12u);
        for (unsigned se = 0; se < 2; ++se) {
            EXPECT_EQ(g.At(4, 4, se).flags & PATH_TRI_CLASS, c.expected);
            // The table-driven reciprocal square root (0.4%) reads flat ground as about 4.5 degrees.
            EXPECT_NEAR(g.At(4, 4, se).angle, c.degrees * DEG, 0.09f);
        }
        // Column X and row Y repeat their neighbours.
        EXPECT_EQ(g.At(10, 4, 0).flags, g.At(9, 4, 0).flags);
        EXPECT_EQ(g.At(4, 10, 1).angle, g.At(4, 9, 1).angle);
    }
}

TEST(PathWalkable, SeedAndPortalCellsAreWalkableAndTheBorderIsBlocked) {
    const Heights cliff = Ramp(60);                                   // blocked everywhere
    const std::vector<MathVec2> seeds = {{300, 300}, {-5000, 99999}}; // the second clamped to a corner
    const std::vector<MathVec2> portals = {{100, 700}, {700, 700}};
    PathFloodGrid g;
    ASSERT_EQ(PathFloodGridBuild(cliff.Input(0, seeds, portals), &g), 1u);
    unsigned col, row;
    CellOf(g, seeds[0], &col, &row);
    for (unsigned se = 0; se < 2; ++se) EXPECT_EQ(g.At(col, row, se).flags, PATH_TRI_SEED | PATH_TRI_NEAR);
    EXPECT_EQ(g.At(col + 2, row - 2, 0).flags, PATH_TRI_BLOCKED | PATH_TRI_NEAR);
    EXPECT_EQ(g.At(col + 3, row, 0).flags & (PATH_TRI_NEAR | PATH_TRI_CLASS), PATH_TRI_BLOCKED);
    for (float x = 100; x <= 700; x += 48) {
        CellOf(g, {x, 700}, &col, &row);
        EXPECT_EQ(g.At(col, row, 1).flags, PATH_TRI_SEED | PATH_TRI_NEAR) << x;
    }
    for (unsigned i = 0; i < g.cols; ++i)
        for (unsigned j : {0u, g.rows - 1})
            for (unsigned se = 0; se < 2; ++se) {
                EXPECT_EQ(g.At(i, j, se).flags, PATH_TRI_BLOCKED);
                EXPECT_EQ(g.At(j, i, se).flags, PATH_TRI_BLOCKED);
                EXPECT_FLOAT_EQ(g.At(i, j, se).angle, 3.14159265f / 2);
            }
}

TEST(PathWalkable, FloodEntersSteepGroundOnlyWithinTheStep) {
    // West of x = 600 the ground has slope west, east of it slope east (mode 0: steep 30-35, step 15).
    struct Case {
        float west, east;
        MathVec2 seed;
        bool eastReached, westReached;
    } cases[] = {
        {0, 33, {200, 500}, false, true}, // flat to steep: 33 degrees apart
        {0, 33, {900, 500}, true, true},  // steep to flat: walkable ground is always entered
        {25, 33, {200, 500}, true, true}, // 8 degrees apart
    };
    for (const Case& c : cases) {
        const Heights h(14, 12, [&](float x, float) {
            const float edge = 576;
            return x <= edge ? -x * tanf(c.west * DEG)
                             : -edge * tanf(c.west * DEG) - (x - edge) * tanf(c.east * DEG);
        });
        PathFloodGrid g;
        ASSERT_EQ(PathFloodGridBuild(h.Input(0, {c.seed}), &g), 1u);
        PathFloodFrom(&g, c.seed);
        unsigned col, row;
        CellOf(g, {1000, 500}, &col, &row);
        EXPECT_EQ((g.At(col, row, 0).flags & PATH_TRI_REACHED) != 0, c.eastReached)
            << c.west << " " << c.seed.x;
        CellOf(g, {100, 500}, &col, &row);
        EXPECT_EQ((g.At(col, row, 0).flags & PATH_TRI_REACHED) != 0, c.westReached)
            << c.west << " " << c.seed.x;
        for (const PathFloodTri& t : std::vector<PathFloodTri>(g.tris.Ptr(), g.tris.Term()))
            if (t.flags & PATH_TRI_REACHED) EXPECT_NE(t.flags & PATH_TRI_CLASS, PATH_TRI_BLOCKED);
    }
}

double SignedArea(const std::vector<MathVec2>& loop) {
    double a = 0;
    for (size_t i = 0; i + 1 < loop.size(); ++i)
        a += double(loop[i].x) * loop[i + 1].y - double(loop[i + 1].x) * loop[i].y;
    return a / 2;
}

std::vector<std::vector<MathVec2>> Loops(const TArray<PathLoopPoint>& points) {
    std::vector<std::vector<MathVec2>> loops(1);
    for (unsigned i = 0; i < points.Count(); ++i) {
        if (points[i].flags & PATH_LOOP_END)
            loops.emplace_back();
        else
            loops.back().push_back(points[i].pos);
    }
    loops.pop_back();
    return loops;
}

TEST(PathWalkable, LoopsAreClosedClockwiseAndHoldTheFloodedGround) {
    // A crater: a flat floor of radius 600 around (1500, 1500), its rim rising at 60 degrees; a flat map
    // whose one region reaches the border ring; a cliff: 600 units up east of x = 1056.
    const float crater = 600;
    struct Case {
        const char* name;
        Heights heights;
        MathVec2 seed;
        double minArea, maxArea;
        float maxX;
    } cases[] = {
        {"crater",
         Heights(32, 32,
                 [&](float x, float y) {
                     const float r = hypotf(x - 1500, y - 1500);
                     return r <= crater ? 0 : -(r - crater) * tanf(60 * DEG);
                 }),
         {1500, 1500},
         0.6 * 3.14159 * crater * crater,
         1.2 * 3.14159 * crater * crater,
         1e9f},
        {"flat",
         Heights(16, 16, [](float, float) { return 0.0f; }),
         {700, 700},
         0.8 * 1440.0 * 1440,
         1.2 * 1440.0 * 1440,
         1e9f},
        {"cliff",
         Heights(24, 16, [](float x, float) { return x > 1056 ? -600.0f : 0.0f; }),
         {300, 700},
         0.7 * 1056.0 * 1440,
         1.1 * 1056.0 * 1440,
         1056},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathFloodGrid g;
        ASSERT_EQ(PathFloodGridBuild(c.heights.Input(0, {c.seed}), &g), 1u);
        PathFloodFrom(&g, c.seed);
        TArray<PathLoopPoint> points;
        ASSERT_EQ(PathFloodTrace(g, &points), 1u);
        const auto loops = Loops(points);
        ASSERT_EQ(loops.size(), 1u);
        const std::vector<MathVec2>& loop = loops[0];
        ASSERT_GE(loop.size(), 4u);
        EXPECT_EQ(loop.front().x, loop.back().x);
        EXPECT_EQ(loop.front().y, loop.back().y);
        const double area = SignedArea(loop);
        EXPECT_LT(area, 0) << "clockwise, the flooded side on the right";
        EXPECT_GE(-area, c.minArea);
        EXPECT_LE(-area, c.maxArea);
        EXPECT_TRUE(PointInPolygon(c.seed, loop.data(), unsigned(loop.size()) - 1));
        for (const MathVec2& p : loop) EXPECT_LE(p.x, c.maxX);
        for (size_t i = 0; i + 1 < loop.size(); ++i)
            EXPECT_FALSE(loop[i].x == loop[i + 1].x && loop[i].y == loop[i + 1].y);
    }
}

TEST(PathWalkable, TerrainSegmentsFromSeeds) {
    const Heights flat(16, 16, [](float, float) { return 0.0f; });
    const Heights cliff = Ramp(60, 0, 16);
    TArray<PathSegment> none, flatSegs, twice, lone;
    ASSERT_EQ(PathFloodTerrain(flat.Input(0), &none), 1u);
    EXPECT_EQ(none.Count(), 0u) << "no seed: nothing traced";
    ASSERT_EQ(PathFloodTerrain(flat.Input(0, {{700, 700}}), &flatSegs), 1u);
    EXPECT_GE(flatSegs.Count(), 4u);
    for (unsigned i = 0; i < flatSegs.Count(); ++i) {
        const PathSegment& s = flatSegs[i];
        EXPECT_EQ(s.map, 0u);
        EXPECT_EQ(s.portal, -1);
        EXPECT_TRUE(s.start.y > s.end.y || (s.start.y == s.end.y && s.start.x > s.end.x));
        EXPECT_EQ(s.vector.x, s.end.x - s.start.x);
    }
    // Two seeds in one region trace it twice.
    ASSERT_EQ(PathFloodTerrain(flat.Input(0, {{700, 700}, {900, 900}}), &twice), 1u);
    EXPECT_EQ(twice.Count(), 2 * flatSegs.Count());
    // A seed on a cliff floods its own cell only; no chord may cut across a seed cell, so its square stays.
    ASSERT_EQ(PathFloodTerrain(cliff.Input(0, {{700, 700}}), &lone), 1u);
    EXPECT_EQ(lone.Count(), 4u);
}

// A clockwise square loop of side cells (first point repeated), every point with flags.
std::vector<PathLoopPoint> SquareLoop(unsigned side, uint32_t flags) {
    std::vector<PathLoopPoint> loop;
    const float s = PATH_CELL * (float)side;
    for (unsigned i = 0; i < side; ++i) loop.push_back({{PATH_CELL * i, s}, flags});
    for (unsigned i = 0; i < side; ++i) loop.push_back({{s, s - PATH_CELL * i}, flags});
    for (unsigned i = 0; i < side; ++i) loop.push_back({{s - PATH_CELL * i, 0}, flags});
    for (unsigned i = 0; i < side; ++i) loop.push_back({{0, PATH_CELL * i}, flags});
    loop.push_back(loop.front());
    return loop;
}

TEST(PathWalkable, SimplifiedLoopsKeepTheirCornersAndSmallOnesVanish) {
    PathFloodGrid g;
    const Heights flat(16, 16, [](float, float) { return 0.0f; });
    ASSERT_EQ(PathFloodGridBuild(flat.Input(0), &g), 1u);
    struct Case {
        unsigned side;
        unsigned kept;
    } cases[] = {{1, 0}, {6, 5}};
    for (const Case& c : cases) {
        std::vector<PathLoopPoint> loop = SquareLoop(c.side, 0);
        const unsigned kept = PathSimplifyLoop(g, loop.data(), unsigned(loop.size()));
        EXPECT_EQ(kept, c.kept) << c.side;
        if (!kept) continue;
        // The corners survive; the points along the sides go.
        const float s = PATH_CELL * (float)c.side;
        std::vector<std::pair<float, float>> got, corners = {{0, s}, {s, s}, {s, 0}, {0, 0}, {0, s}};
        for (unsigned i = 0; i < kept; ++i) got.push_back({loop[i].pos.x, loop[i].pos.y});
        EXPECT_EQ(got, corners);
    }
    std::vector<PathLoopPoint> two = {{{0, 0}, 0}, {{96, 0}, 0}};
    EXPECT_EQ(PathSimplifyLoop(g, two.data(), 2), 0u);
}

TEST(PathWalkable, OddPortalPointIsDroppedWithALogLine) {
    const Heights cliff = Ramp(60, 0, 16);
    const std::vector<MathVec2> portals = {{100, 700}, {1000, 700}, {500, 100}};
    MapLogCapture log;
    TArray<PathSegment> segs;
    ASSERT_EQ(PathFloodTerrain(cliff.Input(0, {{100, 700}}, portals), &segs), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "odd count of portal points (3)"), 1u);
    EXPECT_GE(segs.Count(), 4u) << "the portal line is walkable ground";
    // Unusable heights fail with a log line.
    PathFloodInput in = cliff.Input(0, {{100, 700}});
    in.samplesY = 1;
    EXPECT_EQ(PathFloodTerrain(in, &segs), 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "PathFloodGridBuild: no usable height grid"), 1u);
}

TEST(PathWalkable, ShuffleOrderIsFixed) {
    TArray<PathSegment> a, b;
    for (int i = 0; i < 10; ++i) {
        const PathSegment s = {{double(i), 1}, {double(i), 0}, {0, -1}, 0, -1};
        a.Add(s);
        b.Add(s);
    }
    PathShuffleSegments(&a);
    PathShuffleSegments(&b);
    std::vector<int> order, seen(10, 0);
    for (unsigned i = 0; i < 10; ++i) {
        EXPECT_EQ(a[i].start.x, b[i].start.x);
        order.push_back(int(a[i].start.x));
        ++seen[order.back()];
    }
    EXPECT_EQ(seen, std::vector<int>(10, 1));
    // The generator's recurrence from seed 0 (123459876), worked out apart from it: v mod 10 for every k.
    EXPECT_EQ(order, (std::vector<int>{1, 7, 9, 8, 6, 3, 5, 0, 2, 4}));
}

// ---- The ground tile map ----

std::unique_ptr<PathState, PathTestFree> GroundAndBridge() {
    const std::vector<uint8_t> bytes = PathTestBloat(PathTestMap());
    return std::unique_ptr<PathState, PathTestFree>(
        PathCreateFromData(PATH_TEST_MAP_ID, unsigned(bytes.size()), bytes.data(), nullptr));
}

TEST(PathTileMap, SizeRoundsToWholeTilesAndSpansStayInTheirRow) {
    const auto path = GroundAndBridge();
    ASSERT_TRUE(path);
    uint32_t dims[2];
    TArray<uint8_t> tiles;
    // The ground is the room 0..1000 x 0..1000.
    PathGetTileMap(path.get(), {0, 0, 1000, 1000}, dims, &tiles);
    EXPECT_EQ(dims[0], 10u); // 10.42 tiles
    PathGetTileMap(path.get(), {0, 0, 1008, 1000}, dims, &tiles);
    EXPECT_EQ(dims[0], 11u); // 10.5 tiles
    // The room's east wall at x 1000 lies on the grid's east edge: its spans count one tile more than the
    // row has (the last row's ran past the grid).
    PathGetTileMap(path.get(), {40, 40, 1000, 1000}, dims, &tiles);
    ASSERT_EQ(dims[0], 10u);
    ASSERT_EQ(dims[1], 10u);
    ASSERT_EQ(tiles.Count(), 100u);
    for (unsigned i = 0; i < 100; ++i) EXPECT_EQ(tiles[i], 0) << i;
    // A wider map: the tiles east of the room stay 1.
    PathGetTileMap(path.get(), {0, 0, 2000, 1000}, dims, &tiles);
    ASSERT_EQ(dims[0], 21u);
    for (unsigned r = 0; r < dims[1]; ++r)
        for (unsigned c = 0; c < dims[0]; ++c)
            EXPECT_EQ(tiles[r * dims[0] + c], c <= 10 ? 0 : 1) << c << "," << r;
}

TEST(PathTileMap, PathWithoutPlanesLeavesEveryTileUncovered) {
    PathState* path = PathCreate(PATH_TEST_MAP_ID, 0, nullptr);
    uint32_t dims[2];
    TArray<uint8_t> tiles;
    MapLogCapture log;
    PathGetTileMap(path, {0, 0, 960, 960}, dims, &tiles);
    EXPECT_EQ(log.Count(LOG_ERROR, "PathClearTileMap: the path data has no ground plane"), 1u);
    ASSERT_EQ(tiles.Count(), 100u);
    for (unsigned i = 0; i < 100; ++i) EXPECT_EQ(tiles[i], 1);
    PathDestroy(path);
}

} // namespace
