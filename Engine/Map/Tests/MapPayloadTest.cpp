// MapPayloadTest.cpp: the payloads the map owns: parameters, mission data, visibility heights, lights and
// collision polygons, read from written bytes, one change per case.
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/Map.h"

#include "Engine/Map/Tests/MapWriter.h"

#include "Base/Rtl/Hash.h"

#include <gtest/gtest.h>

#include <cmath>

// A chunk is 3072 units wide and the chunk count is halved rounding down, so an odd count leaves
// the extra chunk on the positive side. With 9216 / 3072 = 3 chunks, one lies below zero and two
// above: -3072 to 6144. A single chunk starts at 0.
TEST(MapParams, CreateCentresWholeChunksOnTheOrigin) {
    const struct {
        MathVec2 dims;
        MathRect rect;
    } cases[] = {
        {{6144, 6144}, {-3072, -3072, 3072, 3072}},
        {{9216, 3072}, {-3072, 0, 6144, 3072}},
        {{3072, 3072}, {0, 0, 3072, 3072}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dims.x);
        MapParams params;
        MapParamsCreate(&params, c.dims);
        EXPECT_EQ(params.rect.x0, c.rect.x0);
        EXPECT_EQ(params.rect.y0, c.rect.y0);
        EXPECT_EQ(params.rect.x1, c.rect.x1);
        EXPECT_EQ(params.rect.y1, c.rect.y1);
        EXPECT_EQ(params.flags, 0x03000020u);
        EXPECT_EQ(MapParamsGetTexMode(), 1u);
    }
    MapParams params;
    // 5000 holds one whole chunk, and 1 x 3072 is not 5000, so the assertion fires. The message is
    // matched as a regular expression, hence the escaped asterisk.
    EXPECT_DEATH(MapParamsCreate(&params, {5000, 3072}), "chunkDims.x \\* CHUNK_DIMS == dims.x");
}

TEST(MapParams, GuidMaskFollowsTheNameIgnoringCase) {
    EXPECT_EQ(MapParamsGuidMask(u"AB"), MapParamsGuidMask(u"ab"));
    EXPECT_NE(MapParamsGuidMask(u"ab"), MapParamsGuidMask(u"ac"));
    // Pins the formula itself, which the comparisons above do not. The guid words in a file are
    // masked by the map's name, so another formula would read other words from existing files.
    EXPECT_EQ(MapParamsGuidMask(u"q"), (StrHashI(u"") * 2) ^ StrHashI(u"q"));
}

TEST(MapParams, LoadTable) {
    const uint32_t guid[4] = {1, 2, 3, 0xFFFFFFFF};
    const MathRect rect = {-6144, -3072, 6144, 3072};
    struct Case {
        const char* name;
        MapBytes data;
        unsigned result;
        uint32_t flags;
    };
    // The top byte of the flags is the map's own version, here 2; it is separate from the chunk
    // version in byte 4 of the data. Bytes 0 to 3 are the signature, so each edit below breaks
    // exactly one check.
    MapBytes badSignature = MapWriteParams(rect, 2u << 24, guid, u"m");
    badSignature[3] ^= 0x80;
    MapBytes badVersion = MapWriteParams(rect, 2u << 24, guid, u"m");
    badVersion[4] = 3;
    MapBytes cut = MapWriteParams(rect, 2u << 24, guid, u"m");
    cut.pop_back();
    // The flags show what loading changes: version 2 keeps its low bits 0x5, version 3 gains 0x20,
    // and version 0 is stored as 1 in the top byte.
    const Case cases[] = {
        {"version 2", MapWriteParams(rect, 2u << 24 | 0x5, guid, u"m"), 1, 0x02000005},
        {"version 3 gets bit 0x20", MapWriteParams(rect, 3u << 24, guid, u"m"), 1, 0x03000020},
        {"version 0 becomes 1", MapWriteParams(rect, 0, guid, u"m"), 1, 0x01000000},
        {"signature", badSignature, 0, 0},
        {"chunk version", badVersion, 0, 0},
        {"cut", cut, 0, 0},
        {"16 bytes", MapBytes(16, 0), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapParams params = {};
        // A marker value that no case produces, so a refused load that wrote to the parameters
        // would be noticed.
        params.flags = 0xABCD;
        ASSERT_EQ(MapParamsLoad(&params, u"m", (unsigned)c.data.size(), c.data.data()), c.result);
        if (!c.result) {
            EXPECT_EQ(params.flags, 0xABCDu); // untouched
            continue;
        }
        EXPECT_EQ(params.flags, c.flags);
        EXPECT_EQ(params.rect.x0, -6144.0f);
        // The words come back as written because the same name, m, masks them in the writer and
        // unmasks them in the loader.
        EXPECT_EQ(params.guid[0], 1u);
        EXPECT_EQ(params.guid[3], 0xFFFFFFFFu);
    }
    // Another name unmasks other words.
    const MapBytes data = MapWriteParams(rect, 3u << 24, guid, u"m");
    MapParams params;
    ASSERT_EQ(MapParamsLoad(&params, u"n", (unsigned)data.size(), data.data()), 1u);
    EXPECT_NE(params.guid[0], 1u);
}

// The lists are optional and the part before them is not. A list that does not fit ends the
// reading with success, leaving it and the later ones empty, while a cut inside the view direction
// fails the whole load.
TEST(MapMission, ListsAreReadAsFarAsTheyFit) {
    MapDescMission desc;
    desc.lists[0] = {{10, -20, 127, 1}, {30, 40, -127, 2}};
    desc.lists[1] = {{5, 6, 0, 3}};
    desc.hasList2 = true;
    desc.list2 = {{1.5f, 2.5f}};
    const MapBytes full = MapWriteMission(desc);

    struct Case {
        const char* name;
        unsigned bytes;
        unsigned result;
        unsigned counts[3];
    };
    // The fixed part ends at byte 29. Each of the first two lists is a 2-byte count and 13 bytes
    // per start point, so list 0 with two points ends at 29 + 2 + 26 = 57 and list 1 with one
    // point at 57 + 2 + 13 = 72.
    const unsigned list0End = 29 + 2 + 2 * 13;
    const unsigned list1End = list0End + 2 + 13;
    const Case cases[] = {
        {"whole", (unsigned)full.size(), 1, {2, 1, 1}},
        {"list 2 cut", (unsigned)full.size() - 1, 1, {2, 1, 0}},
        {"list 2 absent", list1End, 1, {2, 1, 0}},
        {"list 1 does not fit", list1End - 1, 1, {2, 0, 0}},
        {"list 0 does not fit", list0End - 1, 1, {0, 0, 0}},
        {"no lists", 29, 1, {0, 0, 0}},
        {"view direction cut", 28, 0, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapContext map = {};
        // Creation puts one default start point into each list. The failed case therefore still
        // counts {1, 1, 1}, while a successful load without lists replaces the defaults with
        // nothing.
        MapMissionCreate(&map.mission);
        ASSERT_EQ(MapMissionLoad(&map.mission, c.bytes, full.data()), c.result);
        for (unsigned t = 0; t < 3; ++t) EXPECT_EQ(MapMissionGetStartCount(&map, t), c.counts[t]) << t;
    }

    MapContext map = {};
    ASSERT_EQ(MapMissionLoad(&map.mission, (unsigned)full.size(), full.data()), 1u);
    const MapStartPoint* a = MapMissionGetStartPoint(&map, 0, 0);
    const MapStartPoint* b = MapMissionGetStartPoint(&map, 0, 1);
    EXPECT_EQ(a->x, 10.0f);
    EXPECT_EQ(a->y, -20.0f);
    // Angles are stored as signed steps of pi / 127, so 127 is pi and -127 is -pi.
    EXPECT_NEAR(a->angle, 3.14159265f, 1e-6);
    EXPECT_NEAR(b->angle, -3.14159265f, 1e-6);
    EXPECT_EQ(b->value, 2u);
    const MapStartPoint* c = MapMissionGetStartPoint(&map, 2, 0);
    EXPECT_EQ(c->x, 1.5f);
    // Points of list 2 carry a position only, so their value reads as 0.
    EXPECT_EQ(c->value, 0u);
    MathVec3 point, direction;
    MapMissionGetView(&map, &point, &direction);
    EXPECT_EQ(point.z, -300.0f);
    EXPECT_DEATH(MapMissionGetStartCount(&map, 3), "type < MAP_MISSION_START_TYPES");

    MapBytes wrong = full;
    // Byte 4 is the chunk's version, and an unknown one is refused even though the rest of the
    // data is whole.
    wrong[4] = 9;
    EXPECT_EQ(MapMissionLoad(&map.mission, (unsigned)wrong.size(), wrong.data()), 0u);
}

namespace {

// A coded list of 256 cells: the given codes (covering cells), zeros (runs of 0 with counts), and a last cell
// of code 9.
MapBytes Codes(std::initializer_list<uint8_t> start, unsigned cells) {
    MapBytes codes(start);
    // The start codes cover the given number of cells and the closing 9 covers one, which leaves
    // 255 - cells zeros to write. The start must not end in 0, or that code would pair with the
    // first zero here and shift the meaning of the bytes after it.
    unsigned left = 255 - cells;
    while (left >= 2) {
        // Two equal codes are followed by a count of further repeats, so the three bytes 0, 0, run
        // cover run + 2 cells. For 6 start cells, left is 249 and run is 247: 6 + 249 + 1 = 256.
        const unsigned run = std::min(left - 2, 255u);
        codes.insert(codes.end(), {0, 0, (uint8_t)run});
        left -= run + 2;
    }
    // One remaining zero is written alone, since a count follows only a pair of equal codes.
    if (left) codes.push_back(0);
    codes.push_back(9);
    return codes;
}

// 6144 by 3072 units, which is two chunks along x and one along y; the payloads below must have a
// table of that size.
const MapParams TWO_BY_ONE = {{-3072, 0, 3072, 3072}, 0x03000020, {}};

} // namespace

// A cell's height is base + scale x code, here -100 - 10 x code: code 5 gives -150, 7 gives -170
// and 9 gives -190. Up is negative, so a cell takes the smaller of its old top and this height.
// The bytes 5, 5, 3 stand for a pair and three repeats, five cells in all.
TEST(MapVisData, RunLengthCodesLowerTheCells) {
    MapDescVisChunk chunk;
    chunk.base = -100;
    chunk.scale = -10;
    chunk.codes = Codes({5, 5, 3, 7}, 6); // five cells of 5, one of 7, zeros
    const MapBytes data = MapWriteVisData(42.0f, 2, 1, {{false}, chunk});
    MapVisData* vis = MapVisDataLoad(TWO_BY_ONE, (unsigned)data.size(), data.data());
    ASSERT_TRUE(vis);
    EXPECT_EQ(vis->chunksX, 2u);
    EXPECT_EQ(vis->chunksY, 1u);
    EXPECT_EQ(MapVisGetHeightOffset(), 42.0f);

    MapVisCell cells[MAP_VIS_CHUNK_CELLS];
    for (MapVisCell& cell : cells) cell = {-140.0f, 0.0f};
    MapVisDataLowerHeights(vis, 1, 0, cells);
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(cells[i].top, -150.0f) << i;
    EXPECT_EQ(cells[5].top, -170.0f);
    EXPECT_EQ(cells[6].top, -140.0f);   // code 0: no height
    EXPECT_EQ(cells[255].top, -190.0f); // the last cell of its own, code 9
    // Only lowered: a cell already higher keeps its top.
    cells[0].top = -1000.0f;
    MapVisDataLowerHeights(vis, 1, 0, cells);
    EXPECT_EQ(cells[0].top, -1000.0f);

    // No data, and chunks outside the table, change nothing.
    for (MapVisCell& cell : cells) cell = {7.0f, 0.0f};
    // Chunk (0, 0) was written without data. The next two calls step just past the 2 by 1 table,
    // once along x and once along y.
    MapVisDataLowerHeights(vis, 0, 0, cells);
    MapVisDataLowerHeights(vis, 2, 0, cells);
    MapVisDataLowerHeights(vis, 0, 1, cells);
    for (const MapVisCell& cell : cells) EXPECT_EQ(cell.top, 7.0f);
    MapVisDataDestroy(vis);
}

// The codes are checked while loading, so that expanding a chunk later can't run past its 256
// cells or past the end of the block. Each case differs from a valid payload in one respect.
TEST(MapVisData, BrokenPayloadsAreRefusedAtLoad) {
    MapDescVisChunk good;
    good.codes = Codes({1}, 1);
    MapDescVisChunk overrun = good;
    // The pair of 4s and its count 255 make 2 + 255 = 257 cells, one more than a chunk has.
    overrun.codes = {4, 4, 255, 4, 4, 0}; // 257 cells
    MapDescVisChunk shortList = good;
    // Three codes without a pair cover three cells, and the list stops there.
    shortList.codes = {1, 2, 3};
    MapDescVisChunk cutCount = good;
    // A pair of equal codes needs a count after it, and the data ends first.
    cutCount.codes = {1, 1};
    MapBytes badOffset = MapWriteVisData(0, 2, 1, {good, good});
    // The offset table starts after the 16-byte header with 4 bytes per chunk, so this is the low
    // byte of the second entry.
    badOffset[16 + 4] = 0xF0; // the second chunk's offset far past the block
    MapBytes smallBlock = MapWriteVisData(0, 2, 1, {good, good});
    // Byte 12 starts the block's size. The table alone needs 2 x 4 = 8 bytes, more than the 4
    // claimed here.
    smallBlock[12] = 4; // the block holds less than the table
    MapBytes badSignature = MapWriteVisData(0, 2, 1, {good});
    badSignature[0] = 'X';
    MapBytes longBlock = MapWriteVisData(0, 2, 1, {good});
    // The header still states the full block size, so the data is now one byte short of it.
    longBlock.pop_back();
    struct Case {
        const char* name;
        MapBytes data;
    };
    const Case cases[] = {
        {"count passes 256 cells", MapWriteVisData(0, 2, 1, {good, overrun})},
        {"list ends early", MapWriteVisData(0, 2, 1, {shortList})},
        {"count byte missing", MapWriteVisData(0, 2, 1, {cutCount})},
        {"offset past the block", badOffset},
        {"table past the block", smallBlock},
        {"signature", badSignature},
        {"block longer than the data", longBlock},
        {"header cut", MapBytes(15, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MapVisDataLoad(TWO_BY_ONE, (unsigned)c.data.size(), c.data.data()), nullptr);
    }
    // The unedited payload must load, which shows that the refusals above come from the edits.
    const MapBytes fine = MapWriteVisData(0, 2, 1, {good, good});
    MapVisData* vis = MapVisDataLoad(TWO_BY_ONE, (unsigned)fine.size(), fine.data());
    EXPECT_TRUE(vis);
    MapVisDataDestroy(vis);
}

// Each record becomes a light with a handle of its own. The intensity byte maps linearly to a
// range from -30 to just under 30, so 128 lands exactly on 0.
TEST(MapLight, RecordsBecomeGlobalLights) {
    const MapBytes data =
        MapWriteLights({{10, -20, -30, 100, 500, {255, 128, 0}, 128}, {0, 0, 0, 1, 2, {}, 255}});
    MapLight* lights = MapLightCreate();
    ASSERT_EQ(MapLightLoad(lights, (unsigned)data.size(), data.data()), 1u);
    ASSERT_EQ(lights->records.Count(), 2u);
    ASSERT_EQ(lights->handles.Count(), 2u);
    const MapLightRec& first = lights->records[0];
    EXPECT_EQ(first.z, -30.0f);
    EXPECT_EQ(first.rangeNear, 100.0f);
    EXPECT_EQ(first.rangeFar, 500.0f);
    EXPECT_EQ(first.rgb[1], 128);
    EXPECT_EQ(first.intensity, 0.0f);                    // 0.234375 x 128 - 30
    EXPECT_EQ(lights->records[1].intensity, 29.765625f); // 0.234375 x 255 - 30
    MapLightDestroy(lights);

    const struct {
        const char* name;
        MapBytes data;
        unsigned result;
    } cases[] = {
        {"no lights", MapWriteLights({}), 1},
        {"record cut", MapBytes(data.begin(), data.end() - 1), 0},
        {"count cut", MapBytes(data.begin(), data.begin() + 6), 0},
        {"version",
         [&] {
             MapBytes d = data;
             d[4] = 1;
             return d;
         }(),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapLight* empty = MapLightCreate();
        EXPECT_EQ(MapLightLoad(empty, (unsigned)c.data.size(), c.data.data()), c.result);
        // Holds for the refused cases too. With the last record cut by one byte the first would
        // still fit, yet no light is made, so a failed load leaves nothing half built.
        EXPECT_EQ(empty->handles.Count(), 0u);
        MapLightDestroy(empty);
    }
}

// Every vertex yields one edge, in file order across the polygons. The third number of a vertex
// holds its flags: 1 gives the edge 0xC, and 3 adds 0x10 to that, making 0x1C. The last vertex of
// a polygon gets 0x2.
TEST(Coll, PathEdgesMarkFlaggedVerticesAndPolygonEnds) {
    const MapBytes data =
        MapWriteCollision({{{{0, 0, 0}, {100, 0, 1}, {100, 100, 0}}}, {{{500, 500, 3}, {600, 500, 0}}}});
    Coll* collision = CollLoad((unsigned)data.size(), data.data(), 1);
    ASSERT_TRUE(collision);
    ASSERT_EQ(collision->polygons.Count(), 2u);
    EXPECT_EQ(collision->polygons[1].firstVertex, 3u);

    TArray<CollPathEdge> edges;
    TArray<CollPoint> points;
    CollAppendPathEdges(collision, &edges, &points);
    ASSERT_EQ(edges.Count(), 5u);
    const uint32_t flags[5] = {0, 0xC, 0x2, 0x1C, 0x2};
    // Flagged vertices are numbered from 0x8000 in the order they are met, and the other edges
    // keep id 0.
    const uint16_t ids[5] = {0, 0x8000, 0, 0x8001, 0};
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(edges[i].flags, flags[i]) << i;
        EXPECT_EQ(edges[i].id, ids[i]) << i;
    }
    // Each flagged vertex adds two points, itself and the next one, so two of them make four:
    // points 0 and 1 belong to id 0x8000, points 2 and 3 to id 0x8001.
    ASSERT_EQ(points.Count(), 4u);
    EXPECT_EQ(points[0].x, 100.0f); // the flagged vertex
    EXPECT_EQ(points[1].y, 100.0f); // and the one walked after it
    EXPECT_EQ(points[3].x, 600.0f);
    CollDestroy(collision);

    // A null collision is accepted and appends nothing, so the five edges from before remain.
    CollAppendPathEdges(nullptr, &edges, &points);
    EXPECT_EQ(edges.Count(), 5u);
}

// The last argument of CollLoad decides whether the polygons are read. With 0 an object still
// comes back, only empty, so callers must tell that from the null of a refused payload.
TEST(Coll, LoadTable) {
    const MapBytes data = MapWriteCollision({{{{0, 0, 0}, {100, 0, 1}}}});
    const struct {
        const char* name;
        MapBytes data;
        unsigned parse;
        bool loads;
        unsigned polygons;
    } cases[] = {
        {"parsed", data, 1, true, 1},
        {"not parsed on a client load", data, 0, true, 0},
        {"vertex cut", MapBytes(data.begin(), data.end() - 1), 1, false, 0},
        {"polygon count past the data",
         [&] {
             MapBytes d = data;
             // Byte 5 is the low byte of the polygon count. It now claims two polygons where the
             // data holds one.
             d[5] = 2;
             return d;
         }(),
         1, false, 0},
        {"version",
         [&] {
             MapBytes d = data;
             d[4] = 1;
             return d;
         }(),
         1, false, 0},
        {"header cut", MapBytes(data.begin(), data.begin() + 8), 1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Coll* collision = CollLoad((unsigned)c.data.size(), c.data.data(), c.parse);
        ASSERT_EQ(collision != nullptr, c.loads);
        // A refused load returns null, which leaves nothing to count or destroy.
        if (!collision) continue;
        EXPECT_EQ(collision->polygons.Count(), c.polygons);
        CollDestroy(collision);
    }
}
