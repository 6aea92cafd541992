// PathOutputTest.cpp: planes built from segment lists, their portals attached and written, then bloated and
// read back by the import: portals split, refused, cut at gaps and trimmed to their partner; the extents of
// horizontal portals registered before the planes are built; the written trapezoids come back as built; the
// bytes do not depend on the run.
#include "Engine/Map/Path/PathOutput.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathData.h"
#include "Engine/Map/Path/Tests/PathLocateTestMaps.h"
#include "Engine/Map/Path/Tests/PathTestSupport.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Tests/MapLogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Each test describes its planes as wall segments, portal entries and seed points, and checks what
// the builder writes or what the import makes of it. BuildPlane appends one plane to a byte array;
// BuildAndImport puts the plane count in front, builds the planes in order, converts the result
// and loads it as a path state. One pair table is passed along through all planes of a call, which
// lets a later plane's portal be cut to the range its partner got earlier, so the order of the
// planes matters. A segment refers to its portal by index into its plane's entries, with -1 for a
// plain wall.
struct Plane {
    uint16_t map;
    std::vector<PathSegment> segments;
    std::vector<PathPortalEntry> portals;
    std::vector<PathSeedPoint> seeds;
};

// Returns 1 on success and 0 on failure. It only appends to out, so the caller has to write the
// plane count first, and pairs has to be the same table for all planes that share a crossing.
int BuildPlane(const Plane& p, PathPortalPairTable* pairs, TArray<uint8_t>* out) {
    return PathBuildMap(MAP_STAGE_BLOAT, p.map, uint32_t(p.segments.size()), p.segments.data(),
                        uint32_t(p.portals.size()), p.portals.data(), uint32_t(p.seeds.size()),
                        p.seeds.data(), nullptr, pairs, out);
}

using Path = std::unique_ptr<PathState, PathTestFree>;

// Builds the planes in order into one maps chunk and imports it; null when a plane fails.
Path BuildAndImport(const std::vector<Plane>& planes) {
    PathPortalPairTable pairs;
    TArray<uint8_t> maps;
    const uint32_t count = uint32_t(planes.size());
    // The count goes in as 4 raw bytes before any plane is written. It is the number of planes
    // asked for, which stays true because one failed plane abandons the whole chunk.
    maps.Add((const uint8_t*)&count, 4);
    for (const Plane& p : planes)
        if (!BuildPlane(p, &pairs, &maps)) return nullptr;
    const std::vector<uint8_t> strip = PwWriteStrip({1, {{100, 100}}, 0});
    // The conversion is given one prop id for each plane, the ground included, so the list has to
    // be as long as planes.
    std::vector<uint16_t> propIds(planes.size(), 42);
    const PathObstacleGrid grid;
    TArray<uint8_t> out;
    if (!PathConvert(unsigned(strip.size()), strip.data(), maps, unsigned(propIds.size()), propIds.data(),
                     grid, &out))
        return nullptr;
    return Path(PathCreateFromData(PATH_TEST_MAP_ID, out.Count(), out.Ptr(), nullptr));
}

// The order of the walls is relied on: bottom, top, left, right. A test that turns the west wall
// into a crossing does so through index 2.
void RoomBetween(std::vector<PathSegment>* out, double x0, double x1) {
    out->push_back(PathTestSeg(x0, 0, x1, 0));
    out->push_back(PathTestSeg(x0, 1000, x1, 1000));
    out->push_back(PathTestSeg(x0, 0, x0, 1000));
    out->push_back(PathTestSeg(x1, 0, x1, 1000));
}

// The ground 0..1000 whose right wall is a crossing (id 7) onto plane 1 from y 1000 down to 600, a wall to
// 400 and the same crossing again below: the gap ends the crossing's run.
Plane GroundWithGap() {
    // Both crossing pieces of the right wall use entry 0; the piece between them takes
    // PathTestSeg's default of -1 and stays a wall.
    Plane p = {0, {}, {{0, 1, 7, 1, {0, 0}}}, {{100, 100, 0}}};
    p.segments = {PathTestSeg(0, 0, 1000, 0),        PathTestSeg(0, 1000, 1000, 1000),
                  PathTestSeg(0, 0, 0, 1000),        PathTestSeg(1000, 1000, 1000, 600, 0),
                  PathTestSeg(1000, 600, 1000, 400), PathTestSeg(1000, 400, 1000, 0, 0)};
    return p;
}

TEST(PathOutput, PortalInsideThePlaneBecomesOneDefinitionPerSide) {
    // The wall at x 500 cuts the room into two closed halves, so each needs its own seed. The
    // entry names plane 0 on both sides, which makes the portal one inside the plane.
    Plane p = {0, {}, {{0, 0, 3, 1, {0, 0}}}, {{100, 100, 0}, {900, 100, 0}}};
    RoomBetween(&p.segments, 0, 1000);
    p.segments.push_back(PathTestSeg(500, 1000, 500, 0, 0));
    const Path path = BuildAndImport({p});
    ASSERT_TRUE(path);
    const PathMap& map = path->staticData->map[0];
    ASSERT_EQ(map.portalCount, 2u);
    const PathPortal &left = map.portals[0], &right = map.portals[1];
    EXPECT_EQ(left.flags, 1u);
    EXPECT_EQ(right.flags, 4u); // the copy of a portal open from its first side only
    // Without this a portal with no trapezoids would pass the loops below, and the last-element
    // access at the end would be out of range.
    ASSERT_GE(left.trapezoidCount, 1u);
    ASSERT_GE(right.trapezoidCount, 1u);
    for (uint32_t i = 0; i < left.trapezoidCount; ++i) {
        EXPECT_EQ(left.trapezoids[i]->xTopRight, 500);
        // Trapezoids left of the wall touch it with their right side and carry index 0, the first
        // definition; those on the other side mirror this with portalLeft and index 1.
        EXPECT_EQ(left.trapezoids[i]->portalRight, 0u);
    }
    for (uint32_t i = 0; i < right.trapezoidCount; ++i) {
        EXPECT_EQ(right.trapezoids[i]->xTopLeft, 500);
        EXPECT_EQ(right.trapezoids[i]->portalLeft, 1u);
    }
    // The last trapezoid of the run reaches the bottom of the room, so the portal covers the wall
    // down to its lower end.
    EXPECT_EQ(left.trapezoids[left.trapezoidCount - 1]->yBottom, 0);
}

TEST(PathOutput, TwoSidedPortalToAnotherPlaneFailsThePlane) {
    // Compared with the portal in the test above, this entry leads to plane 1 and has 3 as its
    // last number before the point, where that one has 1.
    Plane p = {0, {}, {{0, 1, 3, 3, {0, 0}}}, {{100, 100, 0}, {900, 100, 0}}};
    RoomBetween(&p.segments, 0, 1000);
    p.segments.push_back(PathTestSeg(500, 1000, 500, 0, 0));
    PathPortalPairTable pairs;
    TArray<uint8_t> out;
    MapLogCapture log;
    EXPECT_EQ(BuildPlane(p, &pairs, &out), 0);
    EXPECT_EQ(log.Count(LOG_ERROR, "Failure: Dual-sided portal singleton at (500.000000, 1000.000000)"), 1u);
    // A failed plane appends nothing, so bytes already in the array are not followed by half a
    // plane.
    EXPECT_EQ(out.Count(), 0u);
}

TEST(PathOutput, GapEndsThePortalRunAndThePropPlaneIsTrimmedToItsPartner) {
    // The seed lies in the deck's own area and carries its plane number, 1.
    Plane bridge = {1, {}, {{1, 0, 7, 2, {0, 0}}}, {{1500, 500, 1}}};
    RoomBetween(&bridge.segments, 1000, 2000);
    bridge.segments[2].portal = 0; // its west wall x = 1000 is the crossing back
    // The ground has to come first: its range, y 1000 to 600, must be in the pair table when the
    // deck is built. The deck's west wall is a crossing over its full height, 1000 to 0, and would
    // otherwise keep all of it.
    const Path path = BuildAndImport({GroundWithGap(), bridge});
    ASSERT_TRUE(path);
    const PathMap& ground = path->staticData->map[0];
    const PathMap& deck = path->staticData->map[1];
    // Each run covers y 1000 down to 600: the ground's ends at its gap, the deck's at its partner's bottom.
    // (A zero-height trapezoid on the crossing at the top corner is kept with it.)
    for (const PathMap* map : {&ground, &deck}) {
        // The ground's lower piece, y 400 to 0, has the same portal entry but yields no second
        // portal.
        ASSERT_EQ(map->portalCount, 1u);
        const PathPortal& portal = map->portals[0];
        ASSERT_GE(portal.trapezoidCount, 1u);
        EXPECT_EQ(portal.trapezoids[0]->yTop, 1000);
        EXPECT_EQ(portal.trapezoids[portal.trapezoidCount - 1]->yBottom, 600);
        for (uint32_t i = 0; i < portal.trapezoidCount; ++i) EXPECT_GE(portal.trapezoids[i]->yBottom, 600);
    }
    // The import links the two sides by pointer, so a walker on the deck's portal can reach the
    // ground's definition directly.
    EXPECT_EQ(deck.portals[0].pair, &ground.portals[0]);
    // The deck's part below the partner's range is a wall.
    unsigned walls = 0;
    for (uint32_t i = 0; i < deck.trapezoidCount; ++i)
        if (deck.trapezoids[i].xTopLeft == 1000 && deck.trapezoids[i].yTop <= 600) {
            EXPECT_EQ(deck.trapezoids[i].portalLeft, PATH_PORTAL_NONE);
            ++walls;
        }
    // Shows that the loop did meet trapezoids below y 600; without it the portalLeft check could
    // pass by never running.
    EXPECT_GE(walls, 1u);
}

TEST(PathOutput, WrittenPlaneReadsBackAsBuiltAndTheSameEveryRun) {
    Plane p = {0, {}, {}, {{100, 100, 0}}};
    RoomBetween(&p.segments, 0, 1000);
    // The four walls close a square, 400 to 600 both ways, inside the room. The only seed is
    // outside it, at (100, 100).
    for (const PathSegment& s : {PathTestSeg(400, 400, 600, 400), PathTestSeg(600, 400, 600, 600),
                                 PathTestSeg(600, 600, 400, 600), PathTestSeg(400, 600, 400, 400)})
        p.segments.push_back(s);
    PathPortalPairTable pairs;
    TArray<uint8_t> first, second;
    ASSERT_EQ(BuildPlane(p, &pairs, &first), 1);
    // The pair table is reused on purpose-neutral ground: the plane has no portals, so the first
    // build has nothing to hand to the second.
    ASSERT_EQ(BuildPlane(p, &pairs, &second), 1);
    ASSERT_EQ(first.Count(), second.Count());
    EXPECT_EQ(memcmp(first.Ptr(), second.Ptr(), first.Count()), 0);
    // No portals: empty portal trapezoid list and portal sub-chunks end the plane.
    const uint8_t tail[10] = {10, 0, 0, 0, 0, 9, 0, 0, 0, 0};
    ASSERT_GE(first.Count(), 10u);
    EXPECT_EQ(memcmp(first.Ptr() + first.Count() - 10, tail, 10), 0);

    // The same plane is built once more, directly, to have the builder's own trapezoids for
    // comparison with the imported ones.
    CPathBuilder* b = PathBuilderCreate();
    ASSERT_EQ(PathBuilderBuild(b, 0, uint32_t(p.segments.size()), p.segments.data(), 0, nullptr, 1,
                               p.seeds.data(), nullptr, nullptr),
              1);
    std::vector<IPath::IBuild::Trapezoid*> built;
    // The list order is the order in which the trapezoids are written, so built[i] and
    // map.trapezoids[i] are the same trapezoid; the checks below rest on this.
    for (IPath::IBuild::Trapezoid* t = PathBuilderFirstTrapezoid(b); t; t = t->next) built.push_back(t);
    const Path path = BuildAndImport({p});
    ASSERT_TRUE(path);
    const PathMap& map = path->staticData->map[0];
    ASSERT_EQ(map.trapezoidCount, built.size());
    for (size_t i = 0; i < built.size(); ++i) {
        const PathTrapezoid& t = map.trapezoids[i];
        // The builder works in double and the stored form in float, so its values are narrowed
        // before an exact comparison.
        EXPECT_EQ(t.yTop, float(built[i]->top.y));
        EXPECT_EQ(t.yBottom, float(built[i]->bottom.y));
        EXPECT_EQ(t.xTopLeft, float(built[i]->xTopLeft));
        EXPECT_EQ(t.xBottomRight, float(built[i]->xBottomRight));
        for (int k = 0; k < 2; ++k) {
            // Neighbours are pointers into different memory on the two sides, so both are turned
            // into list positions, with -1 for no neighbour.
            EXPECT_EQ(t.above[k] ? t.above[k] - map.trapezoids : -1,
                      built[i]->above[k]
                          ? std::find(built.begin(), built.end(), built[i]->above[k]) - built.begin()
                          : -1);
        }
        // The imported query graph finds each trapezoid where the builder's does.
        const float x = float(
            (built[i]->xTopLeft + built[i]->xTopRight + built[i]->xBottomLeft + built[i]->xBottomRight) / 4);
        // The mean of the four corner x values at half height is the middle of the trapezoid: for
        // corners at 0 and 400, top and bottom, it is x 200.
        const float y = float((built[i]->top.y + built[i]->bottom.y) / 2);
        // The query goes to the builder's own graph, which has to return the very trapezoid the
        // point was taken from.
        EXPECT_EQ(PathBuilderLocate(b, {x, y}), built[i]);
    }
    // The builder owns the trapezoids that built points to, so it is released only after the last
    // comparison.
    PathBuilderDestroy(b);
}

TEST(PathOutput, HorizontalPortalsAreRegisteredBeforeTheBuildAsTheXRangeTheyCover) {
    auto seg = [](uint16_t map, double ax, double ay, double bx, double by, int16_t portal) {
        PathSegment s = PathTestSeg(ax, ay, bx, by, portal);
        // PathTestSeg leaves the plane number at 0, so it is set here for the segments of other
        // planes.
        s.map = map;
        return s;
    };
    // The shift binds before the or: the portal's number 7 sits in the low 16 bits and plane 1
    // above them, giving 65543.
    const uint32_t deckKey = 7 | 1u << 16;
    struct Case {
        const char* name;
        std::vector<PathSegment> segments;
        std::vector<PathPortalEntry> portals;
        bool registered;
        // The expected range runs from the smallest to the largest x of all pieces, gaps included:
        // 900 to 1000 and 1100 to 1300 register as 900 to 1300.
        double lo, hi, y;
    } cases[] = {
        // clang-format off
        {"one segment",
         {seg(0, 0, 0, 10, 0, -1), seg(1, 1300, 1000, 1100, 1000, 0)},
         {{1, 0, 7, 2, {0, 0}}},
         true, 1100, 1300, 1000},
        {"two segments on one line, with a gap",
         {seg(1, 900, 1000, 1000, 1000, 0), seg(1, 1100, 1000, 1300, 1000, 0)},
         {{1, 0, 7, 2, {0, 0}}},
         true, 900, 1300, 1000},
        {"the plane's second portal, after the ground's entries",
         {seg(0, 0, 0, 0, 10, 0), seg(1, 0, 50, 10, 50, 0), seg(1, 20, 80, 60, 80, 1)},
         {{0, 1, 3, 1, {0, 0}}, {1, 1, 2, 1, {0, 0}}, {1, 0, 7, 2, {0, 0}}},
         true, 20, 60, 80},
        {"a line and a vertical piece",
         {seg(1, 900, 1000, 1000, 1000, 0), seg(1, 1000, 1000, 1000, 1200, 0)},
         {{1, 0, 7, 2, {0, 0}}},
         false, 0, 0, 0},
        {"pieces on two lines",
         {seg(1, 900, 1000, 1000, 1000, 0), seg(1, 1000, 1200, 1100, 1200, 0)},
         {{1, 0, 7, 2, {0, 0}}},
         false, 0, 0, 0},
        {"a portal inside the plane", {seg(1, 900, 1000, 1000, 1000, 0)}, {{1, 1, 7, 2, {0, 0}}}, false, 0, 0, 0},
        {"a portal index beyond the plane's entries",
         {seg(1, 900, 1000, 1000, 1000, 1)},
         {{1, 0, 7, 2, {0, 0}}},
         false, 0, 0, 0},
        {"an entry of another plane", {seg(1, 900, 1000, 1000, 1000, 0)}, {{2, 0, 7, 2, {0, 0}}}, false, 0, 0, 0},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathPortalPairTable pairs;
        // A segment's portal index counts only its own plane's entries. In the third case, index 1
        // on plane 1 means the third entry of the whole list, which gives 20 to 60 at y 80.
        PathRegisterHorizontalPortals(uint32_t(c.segments.size()), c.segments.data(),
                                      uint32_t(c.portals.size()), c.portals.data(), &pairs);
        ASSERT_EQ(pairs.size(), c.registered ? 1u : 0u);
        if (!c.registered) continue;
        // Checked before the lookup below, because operator[] would insert an empty pair for a key
        // that is not there.
        ASSERT_EQ(pairs.count(deckKey), 1u);
        const PathPortalPair& pair = pairs[deckKey];
        // On a horizontal line the right end counts as the top, the same order in which
        // PathTestSeg arranges a segment's ends.
        EXPECT_EQ(pair.top.x, c.hi);
        EXPECT_EQ(pair.bottom.x, c.lo);
        EXPECT_EQ(pair.top.y, c.y);
        EXPECT_EQ(pair.bottom.y, c.y);
    }
}

} // namespace
