// PathImportTest.cpp: path data written by the content tools' writer, bloated around its planes and read
// back: the planes' links, portals and props as stored, the checksum's verdict, and malformed data refused
// with an Error line.
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathData.h"
#include "Engine/Map/Path/PathFormat.h"
#include "Engine/Map/Path/Tests/PathTestSupport.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Tests/MapLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Each import test describes a small map as a PathTestMap, often bending one field of it, lets
// PathTestBloat turn it into payload bytes and passes them to Import. Where the data should load,
// the test reads the resulting PathState and then releases it with PathDestroy. Where it should be
// refused, a MapLogCapture set up before the call shows which rule was reported. Later cases skip
// the description and overwrite or cut the bytes themselves, and the last test drives PathConvert,
// the step that joins a stripped payload and plane data. Y and SINK are the bases that node
// references in hand-written planes are combined with.
constexpr uint32_t Y = FIRST_Y_NODE_INDEX, SINK = FIRST_SINK_NODE_INDEX;

// The caller owns a non-null result and must pass it to PathDestroy; null means the payload was
// refused. Tests often hand in a temporary vector that is gone once the call returns, yet go on
// reading the state, so the state must not point into the payload.
PathState* Import(const std::vector<uint8_t>& bytes, MsProgress* progress = nullptr) {
    return PathCreateFromData(PATH_TEST_MAP_ID, (unsigned)bytes.size(), bytes.data(), progress);
}

// A plane of one 100 x 100 trapezoid whose root is its sink.
PwPlane Square() {
    // The yBottom and left corners are not set here, so the square relies on PwTrapezoid's
    // defaults for them. With no Y or X nodes, the single sink is the whole search tree, and its 0
    // is the index of the trapezoid.
    PwPlane plane;
    PwTrapezoid t;
    t.yTop = 100, t.xTopRight = t.xBottomRight = 100;
    plane.trapezoids = {t};
    plane.sinkNodes = {0};
    return plane;
}

// Radius starts at 1 so that the final 0 proves the obstacle query writes it even when it finds
// nothing and answers INFINITY. A prop lookup that matches no plane answers 0, the ground.
TEST(PathCreate, WithoutPlanesAnswersTheGroundAndIsValid) {
    PathState* path = PathCreate(PATH_TEST_MAP_ID, 0, nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->staticData->map.Count(), 0u);
    EXPECT_EQ(PathIsValid(path), 1u);
    EXPECT_EQ(PathGetMapIndex(path, 42, 0), 0u);
    MathVec2 center;
    float radius = 1;
    EXPECT_EQ(PathFindObstacle(path, {0, 0, 100, 100}, {1, 1}, {1, 0}, 5, {0, 0, 100, 100}, &center, &radius),
              INFINITY);
    EXPECT_EQ(radius, 0.0f);
    PathDestroy(path);
}

TEST(PathImport, GroundAndBridgeComeBackAsWritten) {
    MsProgress progress;
    PathState* path = Import(PathTestBloat({}), &progress);
    ASSERT_NE(path, nullptr);
    EXPECT_FLOAT_EQ(progress.Current(), 1.0f);
    const PathStaticData& data = *path->staticData;
    ASSERT_EQ(data.map.Count(), 2u);
    EXPECT_EQ(memcmp(data.mapId, PATH_TEST_MAP_ID, 16), 0);
    // Per-plane and per-trapezoid arrays are sized from the totals over the map: two flags for two
    // planes, and three search nodes for the ground's two trapezoids plus the bridge's one.
    EXPECT_EQ(data.trapezoidTotal, 3u);
    EXPECT_EQ(path->mapFlags.Count(), 2u);
    EXPECT_EQ(path->searchNodes.Count(), 3u);
    EXPECT_EQ(PathIsValid(path), 1u);

    const PathMap& ground = data.map[0];
    ASSERT_EQ(ground.trapezoidCount, 2u);
    const PathTrapezoid& upper = ground.trapezoids[0];
    const PathTrapezoid& lower = ground.trapezoids[1];
    EXPECT_EQ(upper.id, 0u);
    EXPECT_EQ(lower.id, 1u);
    // Neighbours are stored as indices and come back as pointers into the plane's own trapezoid
    // array, with null where there is no neighbour. The link has to hold from both sides: upper
    // lists lower below it, and lower lists upper above it.
    EXPECT_EQ(upper.below[0], &lower);
    EXPECT_EQ(upper.above[0], nullptr);
    EXPECT_EQ(lower.above[0], &upper);
    // A side portal stays an index into the plane's portals, so 0 is a real portal and
    // PATH_PORTAL_NONE marks a side without one.
    EXPECT_EQ(lower.portalRight, 0u);
    EXPECT_EQ(lower.portalLeft, PATH_PORTAL_NONE);
    EXPECT_EQ(lower.yTop, 500.0f);
    EXPECT_EQ(lower.xBottomRight, 1000.0f);
    ASSERT_EQ(ground.pointCount, 1u);
    EXPECT_EQ(ground.points[0].x, 100.0f);

    // The root is the Y node at the cut, above to the upper trapezoid's sink.
    ASSERT_EQ(ground.root, ground.yNodes);
    const PathYNode& cut = ground.yNodes[0];
    EXPECT_EQ(cut.type, Y_NODE);
    EXPECT_EQ(cut.id, 1u);
    EXPECT_EQ(cut.point.x, 0.0f);
    EXPECT_EQ(cut.point.y, 500.0f);
    // Children are held as general node pointers. The casts are valid because this tree has one
    // cut with a sink on either side; a deeper tree would need its node type checked first.
    EXPECT_EQ(((const PathSinkNode*)cut.aboveChild)->trapezoid, &upper);
    EXPECT_EQ(((const PathSinkNode*)cut.belowChild)->trapezoid, &lower);
    EXPECT_EQ(ground.sinkNodes[1].id, 3u);

    const PathMap& bridge = data.map[1];
    // Trapezoid ids run on from plane to plane instead of restarting: the ground uses 0 and 1, so
    // the bridge's first is 2. Node ids do the same in a count of their own, with the cut at 1,
    // the ground's second sink at 3 and the bridge's sink at 4.
    EXPECT_EQ(bridge.trapezoids[0].id, 2u);
    EXPECT_EQ(bridge.root, bridge.sinkNodes);
    EXPECT_EQ(bridge.sinkNodes[0].id, 4u);

    // One crossing: each portal pairs with the other and lists its own plane's trapezoid.
    ASSERT_EQ(ground.portalCount, 1u);
    ASSERT_EQ(bridge.portalCount, 1u);
    const PathPortal& down = ground.portals[0];
    const PathPortal& up = bridge.portals[0];
    EXPECT_EQ(down.map, 0u);
    EXPECT_EQ(down.targetMap, 1u);
    EXPECT_EQ(up.map, 1u);
    EXPECT_EQ(up.targetMap, 0u);
    EXPECT_EQ(down.pair, &up);
    EXPECT_EQ(up.pair, &down);
    ASSERT_EQ(down.trapezoidCount, 1u);
    EXPECT_EQ(down.trapezoids[0], &lower);
    EXPECT_EQ(up.trapezoids[0], &bridge.trapezoids[0]);

    // Both outputs start at 0, so the -1 pair shows that the call writes them for plane 0, which
    // belongs to no prop.
    int prop = 0, layer = 0;
    PathGetProp(path, 0, &prop, &layer);
    EXPECT_EQ(prop, -1);
    EXPECT_EQ(layer, -1);
    PathGetProp(path, 1, &prop, &layer);
    EXPECT_EQ(prop, 42);
    EXPECT_EQ(layer, 0);
    EXPECT_EQ(PathGetMapIndex(path, 42, 0), 1u);
    // Prop 42 has a single plane, so layer 1 of it matches nothing and the lookup falls back to
    // plane 0.
    EXPECT_EQ(PathGetMapIndex(path, 42, 1), 0u);

    PathBlockMap(path, 1);
    EXPECT_EQ(path->mapFlags[1], 1u);
    PathUnblockMap(path, 1);
    EXPECT_EQ(path->mapFlags[1], 0u);
    PathDestroy(path);
}

TEST(PathImport, PortalsPairOnlyWithTheMatchingLinkOfTheTargetPlane) {
    const struct {
        const char* name;
        uint16_t bridgeLink, bridgeTarget;
        bool paired;
    } cases[] = {
        {"same link id, planes swapped", 7, 0, true},
        {"other link id", 8, 0, false},
        {"leads into its own plane", 7, 1, false},
    };
    // Pairing is checked from both sides, since a half-made pair would let a crossing work in one
    // direction. In the last case the link ids agree, but the bridge's portal names plane 1 as its
    // target instead of plane 0, so both ends stay unpaired.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PathTestMap map;
        map.planes[1].portals[0].linkId = c.bridgeLink;
        map.planes[1].portals[0].targetMap = c.bridgeTarget;
        PathState* path = Import(PathTestBloat(map));
        ASSERT_NE(path, nullptr);
        const PathPortal& down = path->staticData->map[0].portals[0];
        const PathPortal& up = path->staticData->map[1].portals[0];
        EXPECT_EQ(down.pair, c.paired ? &up : nullptr);
        EXPECT_EQ(up.pair, c.paired ? &down : nullptr);
        PathDestroy(path);
    }
}

TEST(PathImport, APlaneWithoutPortalsHasBarePortalChunks) {
    PathTestMap map;
    map.planes = {Square()};
    map.propIds = {0};
    const std::vector<uint8_t> maps = PwWriteMaps(map.planes);
    // Each bare chunk is a tag byte and a four-byte size of zero, 5 bytes in all. The two of them
    // close the data of the one plane, which is why the last 10 bytes are compared.
    const uint8_t bare[10] = {PATH_CHUNK_PORTAL_TRAPEZOIDS, 0, 0, 0, 0, PATH_CHUNK_PORTALS, 0, 0, 0, 0};
    ASSERT_GE(maps.size(), 10u);
    EXPECT_EQ(memcmp(maps.data() + maps.size() - 10, bare, 10), 0);
    PathState* path = Import(PathTestBloat(map));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->staticData->map[0].portalCount, 0u);
    EXPECT_EQ(path->staticData->map[0].portalTrapezoidCount, 0u);
    PathDestroy(path);
}

TEST(PathImport, PropLayersCountRepeatsOfTheSameProp) {
    const struct {
        // The list may be shorter than the planes; planes past its end read back as prop 0, layer
        // 0, and do not count up as repeats.
        std::vector<uint16_t> ids;
        // A layer counts repeats in direct succession. For ids 9, 5, 5, 7, 5, planes 1 and 2 get
        // layers 0 and 1 of prop 5, plane 3 starts prop 7, and plane 4 starts prop 5 again at
        // layer 0. Planes 1 and 4 then share the key (5, 0).
        std::vector<std::pair<int, int>> props; // per plane
    } cases[] = {
        {{9}, {{-1, -1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {{9, 5, 5, 7, 5}, {{-1, -1}, {5, 0}, {5, 1}, {7, 0}, {5, 0}}},
        {{5, 5}, {{-1, -1}, {5, 0}, {0, 0}, {0, 0}, {0, 0}}}, // plane 0's id is not compared
    };
    for (const auto& c : cases) {
        PathTestMap map;
        map.planes.assign(5, Square());
        map.propIds = c.ids;
        PathState* path = Import(PathTestBloat(map));
        ASSERT_NE(path, nullptr);
        for (unsigned i = 0; i < 5; ++i) {
            int prop = 0, layer = 0;
            PathGetProp(path, i, &prop, &layer);
            EXPECT_EQ(std::make_pair(prop, layer), c.props[i]) << "plane " << i << " of " << c.ids.size();
        }
        if (c.ids.size() == 5) {
            EXPECT_EQ(PathGetMapIndex(path, 5, 0), 1u); // the first plane stored with that key
            EXPECT_EQ(PathGetMapIndex(path, 5, 1), 2u);
            EXPECT_EQ(PathGetMapIndex(path, 7, 0), 3u);
            EXPECT_EQ(PathGetMapIndex(path, 7, 1), 0u);
        }
        PathDestroy(path);
    }
}

TEST(PathImport, TheStoredChecksumDecidesValidity) {
    PathTestMap map;
    map.zones = {{500, 500, 40}};
    PathState* path = Import(PathTestBloat(map));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(PathIsValid(path), 1u);
    PathDestroy(path);

    // The expected checksum is computed here from the plane data and the obstacle grid together,
    // so the grid must be built from the same rectangle and zones as the map.
    PathObstacleGrid grid;
    ASSERT_EQ(PathObstacleGridBuild(map.rect, 1, map.zones.data(), &grid), 1u);
    const uint32_t good = PathTestChecksum(PathTestMaps(map), grid);
    // One value differs in the lowest bit and one in the highest, so a comparison of part of the
    // word would be noticed. A wrong checksum does not stop the import: the state is still created
    // and PathIsValid answers 0.
    for (uint32_t stored : {good ^ 1, good ^ 0x80000000, 0u}) {
        map.matchChecksum = false;
        map.strip.checksum = stored;
        path = Import(PathTestBloat(map));
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(PathIsValid(path), 0u) << std::hex << stored;
        PathDestroy(path);
    }
}

TEST(PathImport, EveryTruncationIsRefusedWithAnErrorLine) {
    const std::vector<uint8_t> bytes = PathTestBloat({});
    for (size_t size = 0; size < bytes.size(); ++size) {
        MapLogCapture log;
        // The prefix is copied into a vector of its own, so the bytes after the cut are not in the
        // buffer that the importer is given. Sizes run from 0 to one byte short of the full
        // payload.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + (ptrdiff_t)size);
        EXPECT_EQ(Import(cut), nullptr) << size;
        EXPECT_GE(log.Count(LOG_ERROR, "Path data"), 1u) << size;
    }
}

TEST(PathImport, DataBreakingTheFormatsRulesIsRefused) {
    const struct {
        const char* name;
        // Applied to a fresh default map for each case, so that one broken rule is the sole reason
        // for the refusal.
        std::function<void(PathTestMap&)> edit;
        // Text that exactly one Error line must contain; it ties the refusal to the intended rule
        // and not to some other failure.
        const char* line;
    } cases[] = {
        {"fast-save sequence", [](PathTestMap& m) { m.strip.sequence = PATH_SEQUENCE_FAST_SAVE; },
         "sequence"},
        {"root type 3", [](PathTestMap& m) { m.planes[0].rootType = 3; }, "root type"},
        {"root in an empty array", [](PathTestMap& m) { m.planes[0].rootType = 0; }, "root type"},
        {"neighbour past the trapezoids", [](PathTestMap& m) { m.planes[0].trapezoids[0].below[1] = 2; },
         "links trapezoid"},
        {"negative neighbour", [](PathTestMap& m) { m.planes[0].trapezoids[1].above[0] = -2; },
         "links trapezoid"},
        {"side portal past the portals", [](PathTestMap& m) { m.planes[0].trapezoids[0].portalLeft = 1; },
         "side portal"},
        {"Y node vertex", [](PathTestMap& m) { m.planes[0].yNodes[0].vertex = 2; }, "vertex"},
        {"Y node child", [](PathTestMap& m) { m.planes[0].yNodes[0].above = Y | 1; }, "links node"},
        {"sink child", [](PathTestMap& m) { m.planes[0].yNodes[0].below = SINK | 2; }, "links node"},
        {"X node child",
         [](PathTestMap& m) {
             // The third value is a child reference without the Y or SINK base, so it means X node
             // 1. The plane has just the X node 0 added here, which puts the reference one past
             // the end.
             m.planes[0].xNodes = {{0, 1, 1, SINK}};
         },
         "links node"},
        {"X node vertex",
         [](PathTestMap& m) {
             // Both children name sink 0, which exists, leaving the second vertex index, 2, as the
             // value to be refused.
             m.planes[0].xNodes = {{0, 2, SINK, SINK}};
         },
         "vertex"},
        {"sink trapezoid", [](PathTestMap& m) { m.planes[1].sinkNodes[0] = 1; }, "sink names trapezoid"},
        {"portal entry", [](PathTestMap& m) { m.planes[0].portalTrapezoids[0] = 2; }, "portal entry"},
        {"portal run", [](PathTestMap& m) { m.planes[1].portals[0].count = 2; }, "portal runs"},
        {"portal target", [](PathTestMap& m) { m.planes[0].portals[0].targetMap = 2; }, "leads to plane"},
        {"link paired twice",
         [](PathTestMap& m) {
             // The copy of the bridge carries the same link id and target, so planes 1 and 2 both
             // claim the ground's one portal. The extra prop id keeps one id for each plane.
             m.planes.push_back(m.planes[1]);
             m.propIds.push_back(43);
         },
         "paired twice"},
        {"top edge reversed", [](PathTestMap& m) { m.planes[0].trapezoids[0].xTopRight = -1; },
         "out of order"},
        {"bottom above top", [](PathTestMap& m) { m.planes[1].trapezoids[0].yBottom = 1e6f; },
         "out of order"},
        {"corner not a number", [](PathTestMap& m) { m.planes[0].trapezoids[1].xBottomLeft = NAN; },
         "out of order"},
        {"more props than planes",
         [](PathTestMap& m) {
             // Three ids for two planes are refused, whereas a list shorter than the planes is
             // accepted.
             m.propIds = {0, 1, 2};
         },
         "props for"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PathTestMap map;
        c.edit(map);
        const std::vector<uint8_t> bytes = PathTestBloat(map);
        // An empty payload would also be refused, so this makes sure that the writer produced the
        // malformed data before the refusal is credited to the edit.
        ASSERT_FALSE(bytes.empty());
        MapLogCapture log;
        EXPECT_EQ(Import(bytes), nullptr);
        EXPECT_EQ(log.Count(LOG_ERROR, c.line), 1u);
    }
}

// Patches the little-endian word at offset of a valid payload.
std::vector<uint8_t> Patched(size_t offset, uint32_t value) {
    // The word is copied in the host's byte order, which matches the file on a little-endian host.
    // The offset need not be aligned, but offset + 4 must lie within the payload, as nothing
    // checks it here.
    std::vector<uint8_t> bytes = PathTestBloat({});
    memcpy(bytes.data() + offset, &value, 4);
    return bytes;
}

TEST(PathImport, HeaderAndCountsAreCheckedBeforeTheyAreUsed) {
    // Offsets: header 12, source points chunk 5 + 2 (no points), maps chunk head 5, then the plane count and
    // plane 0's header chunk (5) with its eight counts.
    constexpr size_t MAPS = 12 + 7 + 5, COUNTS = MAPS + 4 + 5;
    // MAPS comes to 24 and COUNTS to 33, and each PATH_COUNT_ constant picks one four-byte count
    // after that. The values claim far more records than the payload holds, and 0xFFFFFFFF times a
    // record size does not fit 32 bits, so the size check has to cope with such products before
    // memory is reserved or read.
    const struct {
        const char* name;
        size_t offset;
        uint32_t value;
        const char* line;
    } cases[] = {
        {"magic", 0, 0x12345678, "magic"},
        {"version", 4, 11, "magic"},
        {"plane count", MAPS, 1000000, "planes cannot fit"},
        {"trapezoid count", COUNTS + 4 * PATH_COUNT_TRAPEZOIDS, 0x10000000, "needs"},
        {"vertex count", COUNTS + 4 * PATH_COUNT_VERTICES, 0xFFFFFFFF, "needs"},
        {"portal count", COUNTS + 4 * PATH_COUNT_PORTALS, 70000, "needs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapLogCapture log;
        EXPECT_EQ(Import(Patched(c.offset, c.value)), nullptr);
        EXPECT_EQ(log.Count(LOG_ERROR, c.line), 1u);
    }
}

TEST(PathConvert, AMalformedStrippedPayloadLeavesTheOutputAsItWas) {
    // Sequence 1, one source point at (5, 5) and checksum 0 make a payload of 27 bytes, and the
    // offsets below hold for exactly one point.
    const std::vector<uint8_t> good = PwWriteStrip({1, {{5, 5}}, 0});
    // Keeps the first size bytes. With 15, three of the point's eight bytes remain; with 24, three
    // of the checksum's four; with 26, just the end tag is missing.
    auto cut = [&](size_t size) {
        return std::vector<uint8_t>(good.begin(), good.begin() + (ptrdiff_t)size);
    };
    auto patched = [&](size_t offset, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[offset] = value;
        return bytes;
    };
    // Layout: magic 0, version 4, sequence 5, tag 7 at 9, count 10, points 12, tag 14 at 20, checksum 21,
    // byte 25, end tag 26.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"empty", {}, "no header"},
        {"magic", patched(0, 0), "no header"},
        {"version", patched(4, 11), "no header"},
        {"source points tag", patched(9, 8), "no source points"},
        {"source points cut", cut(15), "truncated source points"},
        {"checksum tag", patched(20, 13), "no checksum"},
        {"checksum cut", cut(24), "no checksum"},
        {"end tag", patched(26, 0), "no end"},
        {"no end", cut(26), "no end"},
    };
    const PathObstacleGrid grid;
    // Four zero bytes are a plane count of 0, the smallest plane data that the importer accepts.
    TArray<uint8_t> maps;
    const uint8_t noPlanes[4] = {};
    maps.Add(noPlanes, 4);
    TArray<uint8_t> out;
    // The unchanged payload is converted and imported first, with the same maps and grid, so the
    // refusals that follow can be put down to the altered strip alone.
    ASSERT_EQ(PathConvert((unsigned)good.size(), good.data(), maps, 0, nullptr, grid, &out), 1u);
    PathState* path = PathCreateFromData(PATH_TEST_MAP_ID, out.Count(), out.Ptr(), nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->staticData->map.Count(), 0u);
    PathDestroy(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TArray<uint8_t> kept;
        // The output starts with one byte in it: a count still at 1 after the refusal shows that
        // the conversion neither cleared the array nor left a partly written payload there.
        kept.Add((uint8_t)9);
        MapLogCapture log;
        EXPECT_EQ(PathConvert((unsigned)c.bytes.size(), c.bytes.data(), maps, 0, nullptr, grid, &kept), 0u);
        EXPECT_EQ(kept.Count(), 1u);
        EXPECT_EQ(log.Count(LOG_ERROR, c.line), 1u);
    }
}

} // namespace
