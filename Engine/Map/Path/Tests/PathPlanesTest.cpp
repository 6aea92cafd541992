// PathPlanesTest.cpp: pathing points turned into every plane's segments, portal entries and seeds, and the
// planes built from them in index order: seed rounding, orientation, portal numbering and sides, planes
// that fail or come out short, and a crossing along a horizontal line between planes whose portals overlap
// only in part, which searches and walks cross only where both planes have it, and which a slide along a
// wall ending on it goes on across; slides where walls wall off one plane's side of a crossing, or run on
// across it, find the wall that goes on.
#include "Engine/Map/Path/PathPlanes.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathSearch.h"
#include "Engine/Map/Path/PathWalk.h"
#include "Engine/Map/Path/PathWalkable.h"
#include "Engine/Map/Path/Tests/PathLocateTestMaps.h"
#include "Engine/Map/Path/Tests/PathTestSupport.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Tests/MapLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

PathPoint Pt(float x, float y, int32_t map = 0, int32_t flags = 0, uint16_t portal = 0, uint16_t target = 0) {
    return {x, y, 0, map, flags, portal, target};
}

TEST(PathPlanes, GroundSeedsRoundToMultiplesOfFour) {
    struct Case {
        MathVec2 src;
        unsigned ok;
        double x, y;
    } cases[] = {
        {{5.5f, -5.5f}, 1, 4, -4}, {{-7.9f, 7.9f}, 1, -8, 8},
        {{2.5f, 1.49f}, 1, 0, 0},  {{131070.0f, -131070.0f}, 1, 131068, -131068},
        {{131071.0f, 0}, 0, 0, 0}, {{0, -131071.0f}, 0, 0, 0},
        {{NAN, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MapLogCapture log;
        PathSeedPoint seed = {};
        EXPECT_EQ(PathRoundSeed(c.src, &seed), c.ok) << c.src.x;
        if (c.ok) {
            EXPECT_EQ(seed.x, c.x);
            EXPECT_EQ(seed.y, c.y);
            EXPECT_EQ(seed.map, 0u);
        } else {
            EXPECT_EQ(log.Count(LOG_ERROR, "lies outside +-131071"), 1u);
        }
    }
}

TEST(PathPlanes, SegmentsAreOrientedAndPortalsGetTheirSides) {
    struct Case {
        PathPoint a, b;
        double startX, startY;
        uint8_t sides; // 0xFF: no portal
    } cases[] = {
        {Pt(0, 0), Pt(10, 0), 10, 0, 0xFF}, // equal y: the larger x starts
        {Pt(10, 0), Pt(0, 0), 10, 0, 0xFF},
        {Pt(0, 0), Pt(0, 10), 0, 10, 0xFF},        // the larger y starts
        {Pt(0, 10, 0, 4 | 8), Pt(0, 0), 0, 10, 1}, // a starts: flag 8 is side 1
        {Pt(0, 0, 0, 4 | 8), Pt(0, 10), 0, 10, 2}, // reversed: flag 8 is side 2
        {Pt(0, 10, 0, 4 | 0x10), Pt(0, 0), 0, 10, 2},
        {Pt(0, 0, 0, 4 | 0x10), Pt(0, 10), 0, 10, 1},
        {Pt(0, 0, 0, 4 | 8 | 0x10), Pt(0, 10), 0, 10, 3},
    };
    for (const Case& c : cases) {
        TArray<PathSegment> segs;
        TArray<PathPortalEntry> portals;
        PathAddSegment(c.a, c.b, 0, &segs, &portals);
        ASSERT_EQ(segs.Count(), 1u);
        EXPECT_EQ(segs[0].start.x, c.startX);
        EXPECT_EQ(segs[0].start.y, c.startY);
        EXPECT_EQ(segs[0].vector.x, segs[0].end.x - segs[0].start.x);
        EXPECT_EQ(segs[0].vector.y, segs[0].end.y - segs[0].start.y);
        if (c.sides == 0xFF) {
            EXPECT_EQ(segs[0].portal, -1);
            EXPECT_EQ(portals.Count(), 0u);
        } else {
            EXPECT_EQ(segs[0].portal, 0);
            ASSERT_EQ(portals.Count(), 1u);
            EXPECT_EQ(portals[0].sides, c.sides);
        }
    }
    MapLogCapture log;
    TArray<PathSegment> segs;
    TArray<PathPortalEntry> portals;
    PathAddSegment(Pt(3, 4, 0, 4), Pt(3, 4), 0, &segs, &portals);
    EXPECT_EQ(segs.Count() + portals.Count(), 0u);
    EXPECT_EQ(log.Count(LOG_DEBUG, "Degenerate pathing segment at (3, 4)"), 1u);
}

TEST(PathPlanes, PointsBecomeSeedsSegmentsAndPortalsNumberedPerPlane) {
    const std::vector<PathPoint> points = {
        Pt(0, 0, 0, 4, 1, 1), Pt(0, 10, 0, 4, 2, 2),  Pt(10, 10, 0, 2), // plane 0: two portals, then the end
        Pt(5, 5, 0, 1),                                                 // a seed of plane 0
        Pt(20, 0, 1, 0),      Pt(20, 10, 1, 4, 1, 0), Pt(30, 10, 1, 2), // plane 1: its first portal is 0
        Pt(25, 5, 1, 1),      Pt(40, 0, 2, 4, 2, 0),  Pt(40, 10, 2, 2), // plane 2: likewise
    };
    TArray<PathSegment> segs;
    TArray<PathPortalEntry> portals;
    TArray<PathSeedPoint> seeds;
    ASSERT_EQ(PathAddPropSegments(unsigned(points.size()), points.data(), &segs, &portals, &seeds), 1u);
    ASSERT_EQ(segs.Count(), 5u);
    const int16_t portalOf[5] = {0, 1, -1, 0, 0};
    const uint16_t mapOf[5] = {0, 0, 1, 1, 2};
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(segs[i].portal, portalOf[i]) << i;
        EXPECT_EQ(segs[i].map, mapOf[i]) << i;
    }
    ASSERT_EQ(portals.Count(), 4u);
    EXPECT_EQ(portals[2].map, 1u);
    EXPECT_EQ(portals[2].id, 1u);
    EXPECT_EQ(portals[3].targetMap, 0u);
    ASSERT_EQ(seeds.Count(), 2u);
    EXPECT_EQ(seeds[1].map, 1u);
    EXPECT_EQ(seeds[1].x, 25);

    // Unusable points fail with a log line.
    const std::vector<std::vector<PathPoint>> bad = {
        {Pt(NAN, 0), Pt(1, 1, 0, 2)},
        {Pt(0, 0, -1), Pt(1, 1, -1, 2)},
        {Pt(0, 0, 0x10000), Pt(1, 1, 0x10000, 2)},
        {Pt(0, 0), Pt(1, 1)}, // the last point does not end its polyline
    };
    for (const auto& b : bad) {
        MapLogCapture log;
        TArray<PathSegment> s;
        TArray<PathPortalEntry> p;
        TArray<PathSeedPoint> k;
        EXPECT_EQ(PathAddPropSegments(unsigned(b.size()), b.data(), &s, &p, &k), 0u);
        EXPECT_EQ(log.Count(LOG_ERROR, "PathAddPropSegments"), 1u);
    }
}

std::vector<PathSegment> Room(uint16_t map, double x0, double x1) {
    auto seg = [&](double ax, double ay, double bx, double by) {
        PathDPoint a = {ax, ay}, b = {bx, by};
        if (b.y > a.y || (b.y == a.y && b.x >= a.x)) std::swap(a, b);
        return PathSegment{a, b, {b.x - a.x, b.y - a.y}, map, -1};
    };
    return {seg(x0, 0, x1, 0), seg(x0, 1000, x1, 1000), seg(x0, 0, x0, 1000), seg(x1, 0, x1, 1000)};
}

TEST(PathPlanes, PlanesBuildInOrderAndShortOrSkippedOnesFail) {
    std::vector<PathSegment> segs = Room(0, 0, 1000);
    for (const PathSegment& s : Room(1, 2000, 3000)) segs.push_back(s);
    const std::vector<PathSeedPoint> seeds = {{500, 500, 0}, {2500, 500, 1}};
    struct Case {
        const char* name;
        unsigned expected, segmentCount;
        uint16_t secondMap;
        unsigned ok, built;
        const char* line;
    } cases[] = {
        {"two planes", 2, 8, 1, 1, 2, nullptr},
        {"a prop plane missing", 3, 8, 1, 0, 2,
         "This map has 3 pathable props but only 2 pathing maps were built."},
        {"only the ground", 2, 4, 1, 0, 1,
         "This map has 2 pathable props but only 1 pathing maps were built."},
        {"a skipped plane", 0, 8, 2, 0, 1, "PathBuildAllMaps: the segments of plane 2 follow plane 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PathSegment> list(segs.begin(), segs.begin() + c.segmentCount);
        for (size_t i = 4; i < list.size(); ++i) list[i].map = c.secondMap;
        MapLogCapture log;
        TArray<uint8_t> out;
        unsigned built = 99;
        EXPECT_EQ(PathBuildAllMaps(MAP_STAGE_BLOAT, c.expected, unsigned(list.size()), list.data(), 0,
                                   nullptr, 2, seeds.data(), nullptr, &out, &built),
                  c.ok);
        EXPECT_EQ(built, c.built);
        uint32_t written = 0;
        ASSERT_GE(out.Count(), 4u);
        memcpy(&written, out.Ptr(), 4);
        EXPECT_EQ(written, c.built);
        if (c.line)
            EXPECT_EQ(log.Count(LOG_ERROR, c.line), 1u);
        else
            EXPECT_EQ(log.Count(LOG_ERROR), 0u);
    }
}

TEST(PathPlanes, FailedPlaneIsLoggedAndEndsTheBuild) {
    // Plane 1's seed lies outside its room: the plane reaches no trapezoid.
    std::vector<PathSegment> segs = Room(0, 0, 1000);
    for (const PathSegment& s : Room(1, 2000, 3000)) segs.push_back(s);
    const std::vector<PathSeedPoint> seeds = {{500, 500, 0}, {9000, 9000, 1}};
    MapLogCapture log;
    TArray<uint8_t> out;
    unsigned built = 0;
    EXPECT_EQ(PathBuildAllMaps(MAP_STAGE_BLOAT, 2, unsigned(segs.size()), segs.data(), 0, nullptr, 2,
                               seeds.data(), nullptr, &out, &built),
              0u);
    EXPECT_EQ(built, 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "Failed to build path map for map index 1"), 1u);
}

// A 1,000-unit square room of plane map from x0 to x1 with a seed in its middle; its west wall is two
// segments. Each wall may be a portal: the link id, or -1 for a plain wall, and the target plane.
struct SideWall {
    int id = -1;
    uint16_t target = 0;
};
void AddRoom(std::vector<PathPoint>* pts, int32_t map, float x0, float x1, SideWall east,
             SideWall westUpper = {}, SideWall westLower = {}) {
    auto flags = [](SideWall w) {
        return w.id < 0 ? 0 : PATH_POINT_PORTAL | PATH_POINT_SIDE_A | PATH_POINT_SIDE_B;
    };
    auto add = [&](float x, float y, int32_t f, SideWall w) {
        pts->push_back(Pt(x, y, map, f, uint16_t(w.id < 0 ? 0 : w.id), w.target));
    };
    add((x0 + x1) / 2, 500, PATH_POINT_SEED, {});
    add(x0, 0, 0, {});
    add(x1, 0, flags(east), east);
    add(x1, 1000, 0, {});
    add(x0, 1000, flags(westUpper), westUpper);
    add(x0, 500, flags(westLower), westLower);
    add(x0, 0, PATH_POINT_END, {});
}

TEST(PathPlanes, PortalsThatTheImportCannotPairFailTheBuild) {
    // The import pairs a portal with the one its target plane wrote under the same link id and refuses a
    // second partner, or a target plane that was not written.
    struct Case {
        const char* name;
        SideWall groundEast, propEast, propWestUpper, propWestLower;
        bool secondProp; // a second prop plane whose west wall links to the ground with id 7
        unsigned ok, built;
        const char* line;
    } cases[] = {
        // clang-format off
        {"a crossing", {7, 1}, {}, {7, 0}, {}, false, 1, 2, nullptr},
        {"the prop's wall in two portals of one id", {7, 1}, {}, {7, 0}, {7, 0}, false, 0, 1,
         "plane 1 portal link 7 to plane 0 is paired twice"},
        {"two props claim the ground's portal", {7, 1}, {}, {7, 0}, {}, true, 0, 2,
         "plane 2 portal link 7 to plane 0 is paired twice"},
        {"a portal to a plane that is not there", {7, 2}, {}, {}, {}, false, 0, 2,
         "PathBuildAllMaps: a portal of plane 0 leads to plane 2 of 2"},
        {"a portal inside the plane", {}, {3, 1}, {}, {}, false, 1, 2, nullptr},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PathPoint> pts;
        AddRoom(&pts, 0, 0, 1000, c.groundEast);
        AddRoom(&pts, 1, 1000, 2000, c.propEast, c.propWestUpper, c.propWestLower);
        if (c.secondProp) AddRoom(&pts, 2, 1000, 2000, {}, {7, 0});
        TArray<PathSegment> segments;
        TArray<PathPortalEntry> portals;
        TArray<PathSeedPoint> seeds;
        ASSERT_EQ(PathAddPropSegments(unsigned(pts.size()), pts.data(), &segments, &portals, &seeds), 1u);
        MapLogCapture log;
        TArray<uint8_t> out;
        unsigned built = 0;
        EXPECT_EQ(PathBuildAllMaps(MAP_STAGE_BLOAT, 0, segments.Count(), segments.Ptr(), portals.Count(),
                                   portals.Ptr(), seeds.Count(), seeds.Ptr(), nullptr, &out, &built),
                  c.ok);
        EXPECT_EQ(built, c.built);
        if (c.line)
            EXPECT_EQ(log.Count(LOG_ERROR, c.line), 1u);
        else
            EXPECT_EQ(log.Count(LOG_ERROR), 0u);
    }
}

// The ground: a room 0..3000 square around a closed block 1000..1200 x 1000..2000 whose south face (y 1000)
// is a crossing onto plane 1; plane 1 a deck x0..x1 x 1000..2000 whose south edge is the crossing back.
// Mirrored, the crossing is the block's north face and the deck's north edge (y 2000), which puts the
// planes' trapezoids on the other side of it.
struct Layout {
    bool mirrored;
    float Y(float y) const { return mirrored ? 3000 - y : y; }
    float line() const { return Y(1000); }
};

std::vector<PathPoint> GroundAndDeck(const Layout& m, float x0, float x1) {
    const int32_t portal = PATH_POINT_PORTAL | PATH_POINT_SIDE_A | PATH_POINT_SIDE_B;
    return {
        Pt(100, m.Y(100), 0, PATH_POINT_SEED),
        Pt(0, 0),
        Pt(3000, 0),
        Pt(3000, 3000),
        Pt(0, 3000),
        Pt(0, 0, 0, PATH_POINT_END),
        Pt(1000, m.Y(1000), 0, portal, 7, 1),
        Pt(1200, m.Y(1000)),
        Pt(1200, m.Y(2000)),
        Pt(1000, m.Y(2000)),
        Pt(1000, m.Y(1000), 0, PATH_POINT_END),
        Pt((x0 + x1) / 2, 1500, 1, PATH_POINT_SEED),
        Pt(x0, m.Y(1000), 1, portal, 7, 0),
        Pt(x1, m.Y(1000), 1),
        Pt(x1, m.Y(2000), 1),
        Pt(x0, m.Y(2000), 1),
        Pt(x0, m.Y(1000), 1, PATH_POINT_END),
    };
}

// The maps chunk built from points; empty when the build fails.
TArray<uint8_t> BuildMaps(const std::vector<PathPoint>& points) {
    TArray<PathSegment> segments;
    TArray<PathPortalEntry> portals;
    TArray<PathSeedPoint> seeds;
    TArray<uint8_t> out;
    unsigned built = 0;
    if (!PathAddPropSegments(unsigned(points.size()), points.data(), &segments, &portals, &seeds) ||
        !PathBuildAllMaps(MAP_STAGE_BLOAT, 2, segments.Count(), segments.Ptr(), portals.Count(),
                          portals.Ptr(), seeds.Count(), seeds.Ptr(), nullptr, &out, &built))
        out.Trim(0);
    return out;
}

using PathHandle = std::unique_ptr<PathState, PathTestFree>;

PathHandle ImportMaps(const TArray<uint8_t>& maps) {
    const std::vector<uint8_t> strip = PwWriteStrip({1, {{100, 100}}, 0});
    const uint16_t propIds[2] = {0, 42};
    const PathObstacleGrid grid;
    TArray<uint8_t> out;
    if (!PathConvert(unsigned(strip.size()), strip.data(), maps, 2, propIds, grid, &out)) return nullptr;
    return PathHandle(PathCreateFromData(PATH_TEST_MAP_ID, out.Count(), out.Ptr(), nullptr));
}

struct Stretch {
    bool any;
    float lo, hi;
};

// The stretch of line y that a plane's crossing covers: its trapezoids' sides on the portal.
Stretch PortalStretch(const PathMap& map, float y) {
    Stretch s = {false, INFINITY, -INFINITY};
    if (map.portalCount != 1) return s;
    const PathPortal& portal = map.portals[0];
    for (uint32_t i = 0; i < portal.trapezoidCount; ++i) {
        const PathTrapezoid& t = *portal.trapezoids[i];
        const bool right = t.portalRight == 0;
        s.any = true;
        s.lo = std::fmin(s.lo, right ? t.xBottomRight : t.xBottomLeft);
        s.hi = std::fmax(s.hi, right ? t.xTopRight : t.xTopLeft);
        EXPECT_EQ(t.yTop, y);
        EXPECT_EQ(t.yBottom, y);
    }
    return s;
}

TEST(PathPlanes, HorizontalCrossingIsWhereBothPlanesPortalsOverlap) {
    struct Case {
        const char* name;
        float deck0, deck1; // the deck's x range; the ground's crossing is 1000..1200
        bool open;
        float lo, hi; // the overlap
    } cases[] = {
        {"full", 1000, 1200, true, 1000, 1200},
        {"partial left", 900, 1100, true, 1000, 1100},
        {"partial right", 1100, 1300, true, 1100, 1200},
        {"the deck inside the ground's", 1050, 1150, true, 1050, 1150},
        {"the ground's inside the deck", 900, 1300, true, 1000, 1200},
        {"disjoint", 1300, 1500, false, 0, 0},
        {"touching at one point", 1200, 1400, false, 0, 0},
    };
    for (const Layout m : {Layout{false}, Layout{true}})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (m.mirrored ? ", mirrored" : ""));
            MapLogCapture log;
            const TArray<uint8_t> maps = BuildMaps(GroundAndDeck(m, c.deck0, c.deck1));
            ASSERT_GT(maps.Count(), 0u);
            const TArray<uint8_t> again = BuildMaps(GroundAndDeck(m, c.deck0, c.deck1));
            ASSERT_EQ(again.Count(), maps.Count());
            EXPECT_EQ(memcmp(again.Ptr(), maps.Ptr(), maps.Count()), 0);
            const PathHandle path = ImportMaps(maps);
            ASSERT_TRUE(path);
            EXPECT_EQ(log.Count(LOG_ERROR), 0u);

            // Both planes store the overlap, and nothing when there is none.
            for (unsigned plane = 0; plane < 2; ++plane) {
                const Stretch s = PortalStretch(path->staticData->map[plane], m.line());
                EXPECT_EQ(s.any, c.open) << "plane " << plane;
                if (s.any && c.open) {
                    EXPECT_EQ(s.lo, c.lo) << "plane " << plane;
                    EXPECT_EQ(s.hi, c.hi) << "plane " << plane;
                }
            }

            // Every change of plane lies on the line within the overlap; a way that must change plane
            // does, unless there is no overlap.
            auto checkCrossings = [&](const char* what, MapPoint from, const std::vector<MapPoint>& points) {
                uint32_t plane = from.plane;
                for (const MapPoint& p : points) {
                    if (p.plane != plane) {
                        EXPECT_TRUE(c.open) << what << " from " << from.x << ", " << from.y;
                        EXPECT_NEAR(p.y, m.line(), 0.05) << what << " from " << from.x << ", " << from.y;
                        EXPECT_GE(p.x, c.lo - 0.6f) << what << " from " << from.x << ", " << from.y;
                        EXPECT_LE(p.x, c.hi + 0.6f) << what << " from " << from.x << ", " << from.y;
                    }
                    plane = p.plane;
                }
            };
            auto inOverlap = [&](float x) { return c.open && x > c.lo && x < c.hi; };
            const float toDeck = m.mirrored ? -1 : 1; // the y direction from the ground across the line
            for (float x = 912.5f; x < 1300; x += 25) {
                const MapPoint ground = {x, m.Y(500), 0, 0}, deck = {x, 1500, 1, 0};
                const bool onDeck = c.deck0 < x && x < c.deck1;
                const bool onFace = 1000 < x && x < 1200; // facing the ground's crossing
                MapPoint points[64];
                unsigned count = 0;
                // Straight at the line: across within the overlap, stopped on it elsewhere.
                if (onFace) {
                    EXPECT_EQ(PathWalkDirection(path.get(), ground, {0, toDeck}, 1000, 1, 64, &count, points),
                              1u);
                    const std::vector<MapPoint> across(points, points + count);
                    checkCrossings("walk onto the deck", ground, across);
                    ASSERT_GT(count, 0u);
                    EXPECT_EQ(across.back().plane, inOverlap(x) ? 1u : 0u) << "from " << x;
                    if (!inOverlap(x)) EXPECT_NEAR(across.back().y, m.line(), 0.05) << "from " << x;
                }
                if (onDeck) {
                    EXPECT_EQ(PathWalkDirection(path.get(), deck, {0, -toDeck}, 1000, 1, 64, &count, points),
                              1u);
                    const std::vector<MapPoint> across(points, points + count);
                    checkCrossings("walk off the deck", deck, across);
                    ASSERT_GT(count, 0u);
                    EXPECT_EQ(across.back().plane, inOverlap(x) ? 0u : 1u) << "from " << x;
                    if (!inOverlap(x)) EXPECT_NEAR(across.back().y, m.line(), 0.05) << "from " << x;
                }
                // Aslant, sliding along what is a wall.
                for (const float dx : {-0.1f, 0.1f}) {
                    const MathVec2 slant = {dx, 0.995f * toDeck}, back = {dx, -0.995f * toDeck};
                    if (onFace) {
                        EXPECT_EQ(PathWalkDirection(path.get(), ground, slant, 1000, 0, 64, &count, points),
                                  1u);
                        checkCrossings("slide onto the deck", ground, {points, points + count});
                    }
                    if (onDeck) {
                        EXPECT_EQ(PathWalkDirection(path.get(), deck, back, 1000, 0, 64, &count, points), 1u);
                        checkCrossings("slide off the deck", deck, {points, points + count});
                    }
                }
                // Searches between the planes: through the overlap, or not at all.
                for (float gx = c.deck0 + 25; gx < c.deck1; gx += 50) {
                    PathFindPath(path.get(), ground, {gx, 1500, 1, 0}, 1e6f, 64, &count, points);
                    const std::vector<MapPoint> way(points, points + count);
                    checkCrossings("search onto the deck", ground, way);
                    if (c.open) {
                        ASSERT_GT(count, 0u);
                        EXPECT_EQ(way.back().plane, 1u) << "from " << x << " to " << gx;
                    }
                }
                if (onDeck) {
                    PathFindPath(path.get(), deck, {x, m.Y(500), 0, 0}, 1e6f, 64, &count, points);
                    const std::vector<MapPoint> way(points, points + count);
                    checkCrossings("search off the deck", deck, way);
                    if (c.open) {
                        ASSERT_GT(count, 0u);
                        EXPECT_EQ(way.back().plane, 0u) << "from " << x;
                    }
                }
            }
        }
}

// A wall of one plane ending on a crossing between planes, and where a walk's points may lie there.
struct WallOnCrossing {
    const PathState* path;
    uint32_t plane;     // the wall's
    MathVec2 foot, top; // the wall's ends: on the crossing, and away from it
    MathVec2 beyond;    // the far end of the other plane's wall from the same foot; the foot when it has none
    bool (*onFloor)(const MapPoint&);
    MathRect crossing; // where a walk may change plane
};

// A slide from `from` aslant along the wall to its foot goes on across the crossing there.
void ExpectCrossesAtFoot(const WallOnCrossing& w, const MapPoint& from, MathVec2 direction) {
    SCOPED_TRACE(testing::Message() << "from " << from.x << ", " << from.y);
    MapPoint points[64];
    unsigned count = 0;
    const unsigned ok = PathWalkDirection(w.path, from, direction, 1000, 0, 64, &count, points);
    EXPECT_EQ(ok, 1u);
    unsigned i = 0;
    while (i < count && points[i].plane == w.plane) ++i;
    if (!ok || i == count) {
        ADD_FAILURE() << "the walk does not cross";
        return;
    }
    EXPECT_NEAR(points[i].x, w.foot.x, 0.05);
    EXPECT_NEAR(points[i].y, w.foot.y, 0.05);
    EXPECT_EQ(points[count - 1].plane, 1 - w.plane);
}

// Random slides from the box x0..x1 by y0..y1 of the wall's plane, aslant to `towards` by up to 1.3 radians:
// each succeeds, changes plane only on the crossing, stays on the floor of the plane it names and passes the
// wall only round its ends. Returns how many failed.
unsigned FailedSlides(const WallOnCrossing& w, MathRect box, MathVec2 towards, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> alongX(box.x0, box.x1), alongY(box.y0, box.y1), angle(-1.3f, 1.3f);
    unsigned failed = 0;
    for (int walk = 0; walk < 300; ++walk) {
        const float a = angle(random), c = std::cos(a), s = std::sin(a);
        const MapPoint from = {alongX(random), alongY(random), w.plane, 0};
        const MathVec2 direction = {towards.x * c - towards.y * s, towards.x * s + towards.y * c};
        SCOPED_TRACE(testing::Message() << "from " << from.x << ", " << from.y << " towards " << direction.x
                                        << ", " << direction.y);
        MapPoint points[64];
        unsigned count = 0;
        if (!PathWalkDirection(w.path, from, direction, 1000, 0, 64, &count, points)) {
            if (!failed++) ADD_FAILURE() << "the first failed slide";
            continue;
        }
        MapPoint previous = from;
        for (unsigned i = 0; i < count; ++i) {
            const MapPoint& p = points[i];
            EXPECT_TRUE(w.onFloor(p))
                << "point " << i << ": " << p.x << ", " << p.y << " on plane " << p.plane;
            if (p.plane != previous.plane)
                EXPECT_TRUE(p.x >= w.crossing.x0 && p.x <= w.crossing.x1 && p.y >= w.crossing.y0 &&
                            p.y <= w.crossing.y1)
                    << "point " << i << ": " << p.x << ", " << p.y;
            if (p.plane == previous.plane)
                EXPECT_FALSE(PathTestCrosses({previous.x, previous.y}, {p.x, p.y}, w.foot,
                                             p.plane == w.plane ? w.top : w.beyond))
                    << "the leg from " << previous.x << ", " << previous.y << " to " << p.x << ", " << p.y;
            previous = p;
        }
    }
    return failed;
}

// The y direction from the crossing's line across a plane's floor.
float FloorSide(const Layout& m, uint32_t plane) {
    return (plane == 0) != m.mirrored ? -1 : 1;
}

// GroundAndDeck with the crossing 1000..1200 on both planes and walls ending on it at x: on the given plane,
// or on both. A wall runs 300 units from the line across its plane's floor.
std::vector<PathPoint> GroundAndDeckWithWall(const Layout& m, uint32_t plane, float x, bool onBoth) {
    std::vector<PathPoint> points = GroundAndDeck(m, 1000, 1200);
    auto wall = [&](uint32_t p) {
        return std::vector<PathPoint>{Pt(x, m.line(), int32_t(p)),
                                      Pt(x, m.line() + FloorSide(m, p) * 300, int32_t(p), PATH_POINT_END)};
    };
    // The ground's points come before the deck's.
    if (plane == 0 || onBoth) {
        const std::vector<PathPoint> w = wall(0);
        points.insert(points.begin() + 11, w.begin(), w.end());
    }
    if (plane == 1 || onBoth) {
        const std::vector<PathPoint> w = wall(1);
        points.insert(points.end(), w.begin(), w.end());
    }
    return points;
}

TEST(PathPlanes, SlideAlongAWallEndingOnAHorizontalCrossingGoesOnAcrossIt) {
    // A wall meeting the crossing in a T: the ground's meets it from below, the deck's from above (mirrored
    // the other way round), at the crossing's middle and near its ends; or one wall on each plane from the
    // same foot, as if the wall ran on across the crossing.
    const struct {
        uint32_t plane;
        float x;
        bool onBoth;
    } walls[] = {
        {0, 1100, false}, {0, 1001, false}, {0, 1010, false}, {0, 1190, false}, {0, 1199, false},
        {1, 1100, false}, {1, 1001, false}, {1, 1010, false}, {1, 1190, false}, {1, 1199, false},
        {0, 1100, true},  {0, 1001, true},  {0, 1199, true},  {1, 1100, true},  {1, 1010, true},
    };
    for (const Layout m : {Layout{false}, Layout{true}})
        for (const auto& c : walls) {
            SCOPED_TRACE(testing::Message() << (c.plane ? "deck" : "ground") << (c.onBoth ? " and other" : "")
                                            << " wall at " << c.x << (m.mirrored ? ", mirrored" : ""));
            const TArray<uint8_t> maps = BuildMaps(GroundAndDeckWithWall(m, c.plane, c.x, c.onBoth));
            ASSERT_GT(maps.Count(), 0u);
            const PathHandle path = ImportMaps(maps);
            ASSERT_TRUE(path);
            const float away = FloorSide(m, c.plane); // from the line across the wall's plane
            const WallOnCrossing w = {
                path.get(),
                c.plane,
                {c.x, m.line()},
                {c.x, m.line() + away * 300},
                {c.x, m.line() - (c.onBoth ? away * 300 : 0)},
                // The deck lies over the block, the ground outside it.
                [](const MapPoint& p) {
                    const bool over = p.x > 999.95f && p.x < 1200.05f && p.y > 999.95f && p.y < 2000.05f;
                    const bool in = p.x > 1000.05f && p.x < 1199.95f && p.y > 1000.05f && p.y < 1999.95f;
                    return p.plane == 1 ? over : p.plane == 0 && !in;
                },
                {999.4f, m.line() - 0.05f, 1200.6f, m.line() + 0.05f}};

            // Aslant into either face of the wall, towards the line.
            for (const float face : {-1.0f, 1.0f}) {
                const float room = face < 0 ? c.x - 1000 : 1200 - c.x; // to the crossing's end on that face
                ExpectCrossesAtFoot(
                    w, {c.x + face * std::fmin(50.0f, room / 2), m.line() + away * 200, c.plane, 0},
                    {-face * 0.2955f, -away * 0.9553f});
            }
            const MathRect box = {
                c.plane ? 1000.5f : 900, std::fmin(m.line() + away * 5, m.line() + away * 400),
                c.plane ? 1199.5f : 1300, std::fmax(m.line() + away * 5, m.line() + away * 400)};
            const unsigned seed = unsigned(c.x) * 4 + c.plane * 2 + c.onBoth + (m.mirrored ? 7919 : 0);
            EXPECT_EQ(FailedSlides(w, box, {0, -away}, seed), 0u);
        }
}

TEST(PathPlanes, SlideAlongAWallEndingOnAVerticalCrossingGoesOnAcrossIt) {
    // The ground 0..1000 square, its east wall a crossing onto a deck 1000..2000 by 0..1000, and a ground
    // wall from (600, 500) ending on the crossing. The deck's own walls make the deck's trapezoid at the
    // wall's foot have a neighbour above, or end level with the foot, where the deck's side of the crossing
    // is split.
    const int32_t portal = PATH_POINT_PORTAL | PATH_POINT_SIDE_A | PATH_POINT_SIDE_B;
    const struct {
        const char* name;
        std::vector<PathPoint> deckWall;
    } cases[] = {
        {"an open deck", {}},
        {"a deck wall above the foot's level", {Pt(1500, 700, 1), Pt(1600, 700, 1, PATH_POINT_END)}},
        {"a deck wall from the foot's level", {Pt(1500, 500, 1), Pt(1600, 600, 1, PATH_POINT_END)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // clang-format off
        std::vector<PathPoint> points = {
            Pt(100, 100, 0, PATH_POINT_SEED),
            Pt(0, 0), Pt(1000, 0, 0, portal, 7, 1), Pt(1000, 1000), Pt(0, 1000), Pt(0, 0, 0, PATH_POINT_END),
            Pt(600, 500), Pt(1000, 500, 0, PATH_POINT_END),
            Pt(1500, 300, 1, PATH_POINT_SEED),
            Pt(1000, 1000, 1, portal, 7, 0), Pt(1000, 0, 1), Pt(2000, 0, 1), Pt(2000, 1000, 1),
            Pt(1000, 1000, 1, PATH_POINT_END)};
        // clang-format on
        points.insert(points.end(), c.deckWall.begin(), c.deckWall.end());
        const TArray<uint8_t> maps = BuildMaps(points);
        ASSERT_GT(maps.Count(), 0u);
        const PathHandle path = ImportMaps(maps);
        ASSERT_TRUE(path);
        const WallOnCrossing w = {
            path.get(),
            0,
            {1000, 500},
            {600, 500},
            {1000, 500},
            [](const MapPoint& p) { return p.plane == 0 ? p.x <= 1000.05f : p.plane == 1 && p.x >= 999.95f; },
            {999.95f, -0.05f, 1000.05f, 1000.05f}};
        // Aslant under and over the wall towards the crossing.
        ExpectCrossesAtFoot(w, {960, 480, 0, 0}, {0.2955f, 0.9553f});
        ExpectCrossesAtFoot(w, {960, 520, 0, 0}, {0.2955f, -0.9553f});
        EXPECT_EQ(FailedSlides(w, {600, 10, 990, 990}, {1, 0}, 99), 0u);
    }
}

// Ground and deck sharing a crossing, with walls: along the horizontal line y = m.line() (GroundAndDeck over
// 1000..1200), or the vertical line x = 1000 (the ground 0..1000 square west of it, the deck 1000..2000 by
// 0..1000 east of it).
struct CrossedLayout {
    bool vertical;
    Layout m;
    struct SideWall {
        uint32_t plane;
        MathVec2 a, b;
    };
    std::vector<SideWall> walls;

    std::vector<PathPoint> Points() const {
        const int32_t portal = PATH_POINT_PORTAL | PATH_POINT_SIDE_A | PATH_POINT_SIDE_B;
        // clang-format off
        std::vector<PathPoint> points = vertical ? std::vector<PathPoint>{
            Pt(100, 100, 0, PATH_POINT_SEED),
            Pt(0, 0), Pt(1000, 0, 0, portal, 7, 1), Pt(1000, 1000), Pt(0, 1000), Pt(0, 0, 0, PATH_POINT_END),
            Pt(1900, 900, 1, PATH_POINT_SEED),
            Pt(1000, 1000, 1, portal, 7, 0), Pt(1000, 0, 1), Pt(2000, 0, 1), Pt(2000, 1000, 1),
            Pt(1000, 1000, 1, PATH_POINT_END)} : GroundAndDeck(m, 1000, 1200);
        // clang-format on
        // The ground's points come before the deck's seed.
        auto deck = points.begin() + (vertical ? 6 : 11);
        for (const SideWall& w : walls) {
            const std::vector<PathPoint> wall = {Pt(w.a.x, w.a.y, int32_t(w.plane)),
                                                 Pt(w.b.x, w.b.y, int32_t(w.plane), PATH_POINT_END)};
            if (w.plane == 0) {
                deck = points.insert(deck, wall.begin(), wall.end()) + 2;
            } else {
                points.insert(points.end(), wall.begin(), wall.end());
            }
        }
        return points;
    }
    bool OnLine(const MapPoint& p) const {
        return vertical ? std::fabs(p.x - 1000) < 0.05f : std::fabs(p.y - m.line()) < 0.05f;
    }
    bool InOutline(const MapPoint& p) const {
        if (vertical) return p.plane == 0 ? p.x <= 1000.05f : p.plane == 1 && p.x >= 999.95f;
        const bool over = p.x > 999.95f && p.x < 1200.05f && p.y > 999.95f && p.y < 2000.05f;
        const bool in = p.x > 1000.05f && p.x < 1199.95f && p.y > 1000.05f && p.y < 1999.95f;
        return p.plane == 1 ? over : p.plane == 0 && !in;
    }
    // A point of a plane's floor depth units from the crossing's line, along it at s; the unit direction
    // from the floor towards the line.
    MapPoint From(uint32_t plane, float s, float depth) const {
        const float away = vertical ? (plane == 0 ? -1.0f : 1.0f) : FloorSide(m, plane);
        return vertical ? MapPoint{1000 + away * depth, s, plane, 0}
                        : MapPoint{s, m.line() + away * depth, plane, 0};
    }
    MathVec2 Towards(uint32_t plane) const {
        const float away = vertical ? (plane == 0 ? -1.0f : 1.0f) : FloorSide(m, plane);
        return vertical ? MathVec2{-away, 0} : MathVec2{0, -away};
    }
};

// The layout's planes built and imported; null when either step fails.
PathHandle ImportLayout(const CrossedLayout& l) {
    const TArray<uint8_t> maps = BuildMaps(l.Points());
    return maps.Count() ? ImportMaps(maps) : nullptr;
}

// The slide's points: each on the floor outline of the plane it names, changing plane only on the crossing's
// line, each leg clear of its plane's walls. The first leg starts where the walk does: at from as located,
// moved onto the floor when it lies off it. false (with the failure added) when one is not.
bool SlideKeepsToTheFloor(const PathState* path, const CrossedLayout& l, const MapPoint& from,
                          const MapPoint* points, unsigned count) {
    PathPos located;
    PathLocate(path, {from.x, from.y, from.plane, nullptr}, &located);
    MapPoint previous = {located.x, located.y, from.plane, 0};
    for (unsigned i = 0; i < count; ++i) {
        const MapPoint& p = points[i];
        const bool inOutline = l.InOutline(p), onLine = p.plane == previous.plane || l.OnLine(p);
        bool clear = true;
        for (const CrossedLayout::SideWall& w : l.walls)
            if (w.plane == p.plane && p.plane == previous.plane &&
                PathTestCrosses({previous.x, previous.y}, {p.x, p.y}, w.a, w.b))
                clear = false;
        if (!inOutline || !onLine || !clear) {
            ADD_FAILURE() << "point " << i << ": " << p.x << ", " << p.y << " on plane " << p.plane
                          << (inOutline ? "" : " lies off its plane")
                          << (onLine ? "" : " changes plane off the line")
                          << (clear ? "" : " after a leg through a wall");
            return false;
        }
        previous = p;
    }
    return true;
}

TEST(PathPlanes, SlideWhereTheOtherPlaneIsWalledOffAtTheCrossingSucceeds) {
    // Walls crossing each other on one plane enclose a pocket on the crossing, which cuts that plane's run of
    // the crossing short: across from the pocket, and beyond it, the other plane's crossing leads to no
    // floor. Or walls of both planes meet a vertical crossing at one point, the wall running on across it.
    // Each case: a slide that hits it, where it ends, then random slides of both planes towards the crossing.
    const struct {
        const char* name;
        CrossedLayout layout;
        MapPoint from;
        MathVec2 direction;
        MapPoint end;
    } cases[] = {
        {"a deck wall's foot across from a ground pocket",
         {false,
          {true},
          {{0, {1035, 2000}, {1080, 2125}},
           {0, {1002, 2081}, {1105, 2000}},
           {1, {1059, 2000}, {1138, 1952}}}},
         {1049.84644f, 1929.66138f, 1, 0},
         {0.230035424f, 0.973182261f},
         {1059, 2000, 1, 0}},
        {"a foot of both planes beside a deck pocket",
         {false,
          {true},
          {{0, {1136, 2012}, {1136, 2077}},
           {0, {1163, 2168}, {1115, 2000}},
           {1, {1082, 2000}, {1082, 1778}},
           {1, {1054, 1933}, {1115, 2000}}}},
         {1080.40723f, 2109.77515f, 0, 0},
         {0.464292109f, -0.885682106f},
         {1115, 2000, 0, 0}},
        {"a ground slide past a deck pocket to the crossing's end",
         {true,
          {false},
          {{0, {917, 56}, {853, 46}}, {1, {1000, 911}, {1056, 911}}, {1, {1130, 899}, {1000, 918}}}},
         {789.423645f, 740.14447f, 0, 0},
         {0.844845057f, 0.535011053f},
         {1000, 1000, 0, 0}},
        {"a deck pocket under a slanted deck wall",
         {true, {false}, {{1, {1000, 950}, {1016, 845}}, {1, {1031, 847}, {1000, 925}}}},
         {738.974915f, 365.168152f, 0, 0},
         {0.805466712f, 0.592640996f},
         {1000, 1000, 0, 0}},
        {"a wall running on across near the crossing's lower end",
         {true, {false}, {{0, {1000, 3}, {919, 3}}, {1, {1000, 3}, {1045, 3}}}},
         {1038.15186f, -8.97165394f, 1, 0},
         {-0.274651647f, 0.961543798f},
         {677.69519f, 847.798035f, 0, 0}},
        {"a wall running on across with a slanted deck wall from its foot",
         {true,
          {false},
          {{0, {1000, 997}, {865, 997}}, {1, {1000, 997}, {1014, 997}}, {1, {1121, 927}, {1000, 997}}}},
         {872.740845f, 376.096985f, 0, 0},
         {0.302500695f, 0.95314914f},
         {1000, 997, 0, 0}},
    };
    unsigned seed = 17;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CrossedLayout& l = c.layout;
        const PathHandle path = ImportLayout(l);
        ASSERT_TRUE(path);

        MapPoint points[64];
        unsigned count = 0;
        EXPECT_EQ(PathWalkDirection(path.get(), c.from, c.direction, 1000, 0, 64, &count, points), 1u);
        if (count) {
            EXPECT_NEAR(points[count - 1].x, c.end.x, 0.05);
            EXPECT_NEAR(points[count - 1].y, c.end.y, 0.05);
            EXPECT_EQ(points[count - 1].plane, c.end.plane);
            SlideKeepsToTheFloor(path.get(), l, c.from, points, count);
        } else {
            ADD_FAILURE() << "no points";
        }

        std::mt19937 random(seed++);
        const float lo = l.vertical ? 0 : 1000, hi = l.vertical ? 1000 : 1200;
        std::uniform_real_distribution<float> along(lo - 20, hi + 20), depth(1, 300), angle(-1.3f, 1.3f);
        unsigned failed = 0, strayed = 0;
        for (int walk = 0; walk < 400; ++walk) {
            const uint32_t plane = walk & 1;
            const MapPoint from = l.From(plane, along(random), depth(random));
            const float a = angle(random), co = std::cos(a), si = std::sin(a);
            const MathVec2 t = l.Towards(plane), direction = {t.x * co - t.y * si, t.x * si + t.y * co};
            SCOPED_TRACE(testing::Message() << "from " << from.x << ", " << from.y << " on plane " << plane
                                            << " towards " << direction.x << ", " << direction.y);
            if (!PathWalkDirection(path.get(), from, direction, 1000, 0, 64, &count, points)) {
                if (!failed++) ADD_FAILURE() << "the first failed slide";
                continue;
            }
            if (!strayed && !SlideKeepsToTheFloor(path.get(), l, from, points, count)) ++strayed;
        }
        EXPECT_EQ(failed, 0u);
    }
}

// A walk that crosses a long vertical crossing just below where a wall of the other plane ends on it enters
// that plane below the wall's end, never past it.
TEST(PathPlanes, AWalkEntersThePlaneAcrossOnlyWhereTheCrossingIsOpen) {
    const CrossedLayout l = {true, {false}, {{0, {1000, 3}, {980, 85}}, {0, {951, 33}, {1000, 16}}}};
    const PathHandle path = ImportLayout(l);
    ASSERT_TRUE(path);
    const MapPoint from = {1262.65f, 87.46f, 1, 0};
    MapPoint points[64];
    unsigned count = 0;
    for (unsigned slide : {0u, 1u}) {
        SCOPED_TRACE(slide);
        EXPECT_EQ(PathWalkDirection(path.get(), from, {-0.9996f, -0.0269f}, 1000, slide, 64, &count, points),
                  1u);
        SlideKeepsToTheFloor(path.get(), l, from, points, count);
    }
}

// A walk that meets a horizontal crossing just short of its end, where the zero-height trapezoid on the
// crossing has a long edge beyond that end, crosses to the other plane there; it was moved along the crossing
// to its end and walked on, on its own plane, beside the other plane's floor.
TEST(PathPlanes, AWalkMeetingACrossingNearItsEndCrossesThere) {
    const struct {
        const char* name;
        CrossedLayout layout;
        MapPoint from;
        MathVec2 direction;
        MapPoint crossing, end;
    } cases[] = {
        {"up to the deck beside its right wall, walls of both planes near the crossing's end",
         {false,
          {false},
          {{0, {1117, 1000}, {963, 869}}, {0, {1196, 915}, {1196, 780}}, {1, {1130, 1000}, {1197, 1021}}}},
         {1185.68872f, 634.952515f, 0, 0},
         {0.0366993956f, 0.999326348f},
         {1199.09f, 1000, 1, 0},
         {1200, 1634.69f, 1, 0}},
        {"up to the deck near its right end, no walls",
         {false, {false}, {}},
         {1185.68872f, 634.952515f, 0, 0},
         {0.0366993956f, 0.999326348f},
         {1199.09f, 1000, 1, 0},
         {1200, 1634.69f, 1, 0}},
        {"down to the mirrored deck near its left end, no walls",
         {false, {true}, {}},
         {1014.31128f, 2365.04749f, 0, 0},
         {-0.0366993956f, -0.999326348f},
         {1000.91f, 2000, 1, 0},
         {1000, 1365.31f, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CrossedLayout& l = c.layout;
        const PathHandle path = ImportLayout(l);
        ASSERT_TRUE(path);
        MapPoint points[64];
        unsigned count = 0;
        EXPECT_EQ(PathWalkDirection(path.get(), c.from, c.direction, 1000, 0, 64, &count, points), 1u);
        ASSERT_GE(count, 2u);
        EXPECT_NEAR(points[0].x, c.crossing.x, 0.05);
        EXPECT_NEAR(points[0].y, c.crossing.y, 0.05);
        EXPECT_EQ(points[0].plane, c.crossing.plane);
        EXPECT_NEAR(points[count - 1].x, c.end.x, 0.05);
        EXPECT_NEAR(points[count - 1].y, c.end.y, 0.05);
        EXPECT_EQ(points[count - 1].plane, c.end.plane);
        SlideKeepsToTheFloor(path.get(), l, c.from, points, count);
    }
}

// A walk that meets an exactly horizontal wall just short of its end slides along the wall from where it
// meets it, here into the corner with a slanted wall; it was moved onto the wall's end and went on past it.
TEST(PathPlanes, AWalkMeetingAHorizontalWallNearItsEndSlidesAlongIt) {
    const CrossedLayout l = {false, {false}, {{0, {1102, 1000}, {1109, 969}}, {0, {1005, 974}, {1164, 974}}}};
    const PathHandle path = ImportLayout(l);
    ASSERT_TRUE(path);
    const MapPoint from = {1189.28845f, 751.77124f, 0, 0};
    MapPoint points[64];
    unsigned count = 0;
    EXPECT_EQ(PathWalkDirection(path.get(), from, {-0.115528248f, 0.993304193f}, 1000, 0, 64, &count, points),
              1u);
    ASSERT_GE(count, 1u);
    EXPECT_NEAR(points[count - 1].x, 1107.87f, 0.05);
    EXPECT_NEAR(points[count - 1].y, 974, 0.05);
    EXPECT_EQ(points[count - 1].plane, 0u);
    SlideKeepsToTheFloor(path.get(), l, from, points, count);
}

} // namespace
