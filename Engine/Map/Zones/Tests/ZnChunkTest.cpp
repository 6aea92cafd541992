// ZnChunkTest.cpp: the zones chunk in both forms: definitions and their layers, the names they take, the
// ground-cover list, zones through bloat and load, and content that must be refused.
#include "Engine/Map/Zones/ZnLocal.h"

#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Builds small zone descriptions in memory, writes them as chunk bytes and runs those through the
// engine's own conversion and loader. A stripped chunk goes through ZnBloat and then ZnLoad, while
// a chunk written straight in the bloated form goes to ZnLoad alone, so the two stages can be
// checked apart. Sample supplies the sound content, and the refusal tests spoil one thing in it at
// a time. The name list has to suit the definitions, because loading hands the names out by
// position. A loaded Zones belongs to the test, which releases it with ZnDestroy. The detail level
// is state shared between tests, so the fixture resets it.
const MathRect RECT = {-6144, -6144, 6144, 6144};

// The digit is a single character counted up from '0', so the names stay model0 to model9 only
// while count is at most 10.
TArray<wchar> Names(unsigned count) {
    std::vector<std::u16string> names;
    for (unsigned i = 0; i < count; ++i)
        names.push_back(u"model" + std::u16string(1, (char16_t)(u'0' + i)) + u".mdl");
    return MapNameList(names);
}

// The first number of a model is a running share that ends at exactly 1: two models get 0.5 and 1.
// With models at 0 the loop does not run, so nothing is divided by zero and the layer is simply
// empty.
MapDescZoneLayer SpacedLayer(float spacing, unsigned models, uint32_t fadeClass = 1) {
    MapDescZoneLayer layer;
    layer.spacing = spacing;
    layer.fadeClass = fadeClass;
    for (unsigned i = 0; i < models; ++i) layer.models.push_back({(float)(i + 1) / (float)models, 0});
    return layer;
}

// The corners keep one winding because a zone's inside is told by the side of its edges; reversing
// the list would turn the square inside out.
MapDescZone SquareZone(uint32_t defId, float x0, float y0, float side, uint16_t heightCode = 32768) {
    MapDescZone zone;
    zone.defId = defId;
    zone.heightCode = heightCode;
    zone.seed = 7;
    // Clockwise seen with y up: the inside is on the right of each edge.
    zone.vertices = {{x0, y0}, {x0, y0 + side}, {x0 + side, y0 + side}, {x0 + side, y0}};
    return zone;
}

// Two definitions (3 and 2 models) and a zone of each; ground cover names model 4.
MapDescZones Sample() {
    // The layers hold 2 + 1 models in the first definition and 2 in the second, so a matching name
    // list has five entries: indices 0 to 2 go to the first and 3 to 4 to the second. A cover
    // entry pairs such a name index with a size code. The two height codes are the ends of the
    // 16-bit range.
    MapDescZones desc;
    MapDescZoneDef first;
    first.id = 1;
    first.name = u"trees";
    first.layers = {SpacedLayer(200, 2), SpacedLayer(50, 1)};
    MapDescZoneDef second;
    second.id = 2;
    second.name = u"grass";
    second.layers = {SpacedLayer(5, 2)};
    desc.defs = {first, second};
    desc.cover = {{4, 1}, {3, 0}};
    desc.zones = {SquareZone(1, 0, 0, 1000, 0), SquareZone(2, -2000, -2000, 500, 65535)};
    return desc;
}

// The bloated chunk of a stripped one; empty when refused.
MapBytes Bloat(const MapBytes& stripped) {
    // A return of 0 means refusal; otherwise the bytes from Ptr() up to Term() are the whole
    // chunk, since the buffer started empty.
    TArray<uint8_t> out;
    if (!ZnBloat(RECT, 0, (unsigned)stripped.size(), stripped.data(), &out)) return {};
    return MapBytes(out.Ptr(), out.Term());
}

// The caller owns the result and passes it to ZnDestroy; it is null when the chunk is refused.
Zones* Load(const MapBytes& bloated, const TArray<wchar>& names) {
    return ZnLoad(RECT, 0, (unsigned)bloated.size(), bloated.data(), &names);
}

// The detail level outlives a test, and a failed ASSERT leaves a test body early. Resetting it in
// TearDown as well as in SetUp keeps a raised level from reaching whatever runs next.
struct ZnChunkTest : ::testing::Test {
    void SetUp() override { ZnSetDetailLevel(1); }
    void TearDown() override { ZnSetDetailLevel(1); }
};

} // namespace

TEST_F(ZnChunkTest, EmptyChunkLoadsAndPlacesNothing) {
    const MapBytes bloated = Bloat(MapWriteZones(MAP_STAGE_STRIP, {}));
    ASSERT_FALSE(bloated.empty());
    const TArray<wchar> names = Names(0);
    Zones* zones = Load(bloated, names);
    ASSERT_TRUE(zones);
    EXPECT_TRUE(zones->set.zones.empty());
    TArray<ZnPlacement> placements;
    ZnGetPlacements(zones, 1, 0, &placements);
    EXPECT_EQ(placements.Count(), 0u);
    ZnDestroy(zones);
}

TEST_F(ZnChunkTest, DefinitionsTakeTheNamesInOrder) {
    const TArray<wchar> names = Names(5);
    Zones* zones = Load(Bloat(MapWriteZones(MAP_STAGE_STRIP, Sample())), names);
    ASSERT_TRUE(zones);
    // The array is indexed by definition id, so a highest id of 2 gives three slots, 0 to 2.
    ASSERT_EQ(zones->defArray.size(), 3u);
    const ZnDef* first = zones->defArray[1];
    const ZnDef* second = zones->defArray[2];
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->names, (std::vector<std::u16string>{u"model0.mdl", u"model1.mdl", u"model2.mdl"}));
    EXPECT_EQ(second->names, (std::vector<std::u16string>{u"model3.mdl", u"model4.mdl"}));
    // A layer's first counts within its own definition's names: the layer before it took two, so
    // this one starts at 2.
    EXPECT_EQ(first->layers[1].first, 2u);
    // Ground-cover entries in list order: name index 4 is the second model of the second definition.
    ASSERT_EQ(zones->coverList.size(), 2u);
    EXPECT_EQ(zones->coverList[0].name, u"model4.mdl");
    EXPECT_EQ(zones->coverList[0].width, 16u); // code 1: 16 x 8
    EXPECT_EQ(zones->coverList[0].height, 8u);
    EXPECT_EQ(zones->coverList[1].width, 8u);
    EXPECT_EQ(zones->coverByName.at(u"model4.mdl"), 1u);
    EXPECT_EQ(first->refCount, 1u);
    EXPECT_EQ(second->refCount, 1u);
    ZnDestroy(zones);
}

TEST_F(ZnChunkTest, LayerLevelsAndDistancesFollowSpacingAndDetail) {
    // The expected distance is the larger of d / 2 and d - fade, where d depends on the spacing
    // level and the detail. Fade classes 0, 1 and 2 stand for 500, 1000 and 2000. For spacing 9.5,
    // d is 1920 and the choice is between 960 and 920, so 960 wins. Going from detail 1 to 2
    // doubles d at level 3, from 12288 to 24576, but takes level 0 from 1920 to 7680.
    struct Case {
        unsigned detail;
        float spacing;
        uint32_t fadeClass;
        uint32_t level;
        float distance;
    } cases[] = {
        {1, 9.5f, 1, 0, 1920 / 2},    // d = 1920: half of it is more than d - 1000
        {1, 9.6f, 1, 1, 4416 - 1000}, // 9.6 is not below 9.6
        {1, 76.7f, 0, 3, 12288 - 500}, {1, 200, 1, 4, 15360 - 1000},
        {2, 5, 1, 0, 7680 - 1000},   // level 0 at detail 2: d = 3840 x 2
        {2, 50, 2, 3, 24576 - 2000}, // max(12288, 22576)
        {1, 50, 7, 3, 12288 - 1000}, // an unknown fade class fades over 1000
        {1, 20, 0, 2, 7296 - 500},
    };
    const TArray<wchar> names = Names(1);
    for (const Case& c : cases) {
        // Set before loading, because the distances checked below are read from the layers as
        // loaded.
        ZnSetDetailLevel(c.detail);
        MapDescZones desc;
        MapDescZoneDef def;
        def.id = 1;
        def.layers = {SpacedLayer(c.spacing, 1, c.fadeClass)};
        desc.defs = {def};
        Zones* zones = Load(MapWriteZones(MAP_STAGE_BLOAT, desc), names);
        ASSERT_TRUE(zones);
        EXPECT_EQ(zones->defArray[1]->layers[0].level, c.level) << c.spacing;
        EXPECT_FLOAT_EQ(zones->defArray[1]->layers[0].distance, c.distance) << c.spacing;
        ZnDestroy(zones);
    }
}

TEST_F(ZnChunkTest, BloatThenLoadKeepsEveryZone) {
    const MapDescZones desc = Sample();
    const TArray<wchar> names = Names(5);
    Zones* zones = Load(Bloat(MapWriteZones(MAP_STAGE_STRIP, desc)), names);
    ASSERT_TRUE(zones);
    ASSERT_EQ(zones->set.zones.size(), desc.zones.size());
    // Height codes 0 and 65535 from Sample, in zone order. The top code gives 24999, not 25000.
    const float heights[] = {-25000, 24999};
    for (size_t i = 0; i < desc.zones.size(); ++i) {
        const ZnZone* zone = zones->set.zones[i];
        EXPECT_EQ(zone->def, zones->defArray[desc.zones[i].defId]);
        EXPECT_EQ(zone->seed, desc.zones[i].seed);
        EXPECT_EQ(zone->height, heights[i]);
        ASSERT_EQ(zone->vertexCount, desc.zones[i].vertices.size());
        for (unsigned k = 0; k < zone->vertexCount; ++k) {
            // Compared exactly: coordinates must come through both stages unrounded and in the
            // same order.
            EXPECT_EQ(zones->set.vertices[zone->firstVertex + k].x, desc.zones[i].vertices[k].x);
            EXPECT_EQ(zones->set.vertices[zone->firstVertex + k].y, desc.zones[i].vertices[k].y);
        }
        EXPECT_TRUE(ZnZoneMaskFits(zones->set, zone));
    }
    // The mask answers inside the first zone: mask cell (2, 2) covers 384-576, wholly inside 0-1000.
    EXPECT_EQ(ZnMaskCode(zones->set, zones->set.zones[0], 2, 2), 3u);
    // Code 3 marks a cell wholly inside and code 1 a cell that an edge cuts. Cells are 192 units
    // wide, so column 5 starts at 5 x 192 = 960.
    EXPECT_EQ(ZnMaskCode(zones->set, zones->set.zones[0], 5, 2), 1u); // 960-1152 crosses x = 1000
    ZnDestroy(zones);
}

TEST_F(ZnChunkTest, ZonesOfTooManyOrTooFewVerticesAreSkipped) {
    MapDescZones desc = Sample();
    // One vertex over the limit of 100. The step of 0.0622 radians puts the last vertex at 6.22,
    // just short of a full turn of about 6.283, so the outline does not overlap itself; the
    // negative angle keeps it clockwise like SquareZone.
    MapDescZone many = SquareZone(1, 0, 0, 100);
    many.vertices.clear();
    for (unsigned k = 0; k < 101; ++k)
        many.vertices.push_back({500 * cosf(-(float)k * 0.0622f), 500 * sinf(-(float)k * 0.0622f)});
    MapDescZone two = SquareZone(1, 0, 0, 100);
    two.vertices.resize(2);
    // Put in front of the sound zones, so those two are found only if the reader steps over the
    // skipped vertices correctly.
    desc.zones.insert(desc.zones.begin(), {many, two});
    const TArray<wchar> names = Names(5);
    MapLogCapture log;
    const MapBytes bloated = Bloat(MapWriteZones(MAP_STAGE_STRIP, desc));
    // Only the zone of 101 vertices gives this message; the one of two vertices is dropped without
    // it.
    EXPECT_EQ(log.Count(LOG_ERROR, "Zone vertex count exceeded 100"), 1u);
    Zones* zones = Load(bloated, names);
    ASSERT_TRUE(zones);
    EXPECT_EQ(zones->set.zones.size(), 2u);
    ZnDestroy(zones);
    // The bloated form skips them too, and the rest of the chunk loads.
    MapDescZones bloatedDesc;
    bloatedDesc.defs = Sample().defs;
    MapDescZone stored;
    stored.defId = 1;
    stored.vertices = many.vertices;
    bloatedDesc.zones = {stored};
    zones = Load(MapWriteZones(MAP_STAGE_BLOAT, bloatedDesc), names);
    ASSERT_TRUE(zones);
    EXPECT_TRUE(zones->set.zones.empty());
    // The capture has been running since before the first bloat, so this is a total: one from that
    // bloat and one from this load. Loading the converted chunk in between added none, as the bad
    // zones were already gone.
    EXPECT_EQ(log.Count(LOG_ERROR, "Zone vertex count exceeded 100"), 2u);
    ZnDestroy(zones);
}

TEST_F(ZnChunkTest, MalformedContentIsRefused) {
    const TArray<wchar> names = Names(5);
    // The changes are lambdas without captures, which convert to plain function pointers, so each
    // row can edit its own fresh copy of Sample.
    struct Case {
        const char* what;
        void (*change)(MapDescZones* desc);
    } cases[] = {
        {"duplicate definition id", [](MapDescZones* d) { d->defs[1].id = 1; }},
        {"scale above 0.5", [](MapDescZones* d) { d->defs[0].layers[0].scale = 0.6f; }},
        {"negative scale", [](MapDescZones* d) { d->defs[0].layers[0].scale = -0.1f; }},
        {"zone without definition", [](MapDescZones* d) { d->zones[0].defId = 9; }},
        {"zone with definition 0", [](MapDescZones* d) { d->zones[0].defId = 0; }},
        {"ground cover past the names taken", [](MapDescZones* d) { d->cover[0].first = 5; }},
        {"model count unlike the layers' sum", [](MapDescZones* d) { d->defs[0].modelCountDelta = 1; }},
        {"more models than names",
         [](MapDescZones* d) {
             // Sample already uses all five names, 3 + 2, so a sixth model finds none left.
             d->defs[1].layers[0].models.push_back({1, 0});
         }},
        {"huge definition id", [](MapDescZones* d) { d->defs[0].id = 0xFFFFFFF0; }},
        {"vertex not finite", [](MapDescZones* d) { d->zones[1].vertices[2].x = NAN; }},
    };
    for (const Case& c : cases) {
        MapDescZones desc = Sample();
        c.change(&desc);
        MapLogCapture log;
        const MapBytes stripped = MapWriteZones(MAP_STAGE_STRIP, desc);
        TArray<uint8_t> out;
        // A byte already in the buffer shows that ZnBloat appends: the chunk then starts at Ptr()
        // + 1 and is Count() - 1 long.
        out.Add(0xAB);
        const unsigned bloated = ZnBloat(RECT, 0, (unsigned)stripped.size(), stripped.data(), &out);
        // Either stage may be the one to refuse. Content that passes the conversion must still be
        // stopped by the loader.
        Zones* zones = bloated ? ZnLoad(RECT, 0, out.Count() - 1, out.Ptr() + 1, &names) : nullptr;
        EXPECT_FALSE(zones) << c.what;
        if (zones) ZnDestroy(zones);
        if (!bloated) EXPECT_EQ(out.Count(), 1u) << c.what; // the buffer is as it was
        EXPECT_GE(log.Count(LOG_ERROR), 1u) << c.what;
    }
}

TEST_F(ZnChunkTest, StoredMasksOutsideTheBlockAreRefused) {
    const TArray<wchar> names = Names(5);
    const MapBytes good = Bloat(MapWriteZones(MAP_STAGE_STRIP, Sample()));
    Zones* zones = Load(good, names);
    ASSERT_TRUE(zones);
    MapDescZones desc = Sample();
    // The masks, offsets and rectangles are copied out of a loaded object to make a bloated
    // description by hand. This has to happen before ZnDestroy, and the shared index i is valid
    // because none of Sample's zones is skipped.
    desc.masks.assign(zones->set.masks.Ptr(), zones->set.masks.Term());
    for (size_t i = 0; i < desc.zones.size(); ++i) {
        desc.zones[i].maskOffset = zones->set.zones[i]->maskOffset;
        memcpy(desc.zones[i].maskRect, zones->set.zones[i]->maskRect, sizeof(desc.zones[i].maskRect));
    }
    ZnDestroy(zones);
    // The unspoiled description must load first; otherwise the refusals below could come from the
    // hand-made form itself and not from the change under test.
    zones = Load(MapWriteZones(MAP_STAGE_BLOAT, desc), names);
    ASSERT_TRUE(zones) << "the written form of a sound chunk loads";
    ZnDestroy(zones);
    // The huge rectangle keeps both x ends at multiples of 4, so the width rule alone does not
    // catch it. Its width, 2147483644 + 2147483648, does not fit a signed 32-bit integer.
    struct Case {
        const char* what;
        void (*change)(MapDescZone* zone);
    } cases[] = {
        {"offset past the block", [](MapDescZone* z) { z->maskOffset = 100000; }},
        {"rectangle too tall", [](MapDescZone* z) { z->maskRect[3] += 1000; }},
        {"width not a multiple of 4", [](MapDescZone* z) { z->maskRect[2] += 1; }},
        {"rectangle turned over", [](MapDescZone* z) { std::swap(z->maskRect[0], z->maskRect[2]); }},
        {"huge rectangle",
         [](MapDescZone* z) { z->maskRect[0] = INT32_MIN, z->maskRect[2] = INT32_MAX - 3; }},
    };
    for (const Case& c : cases) {
        MapDescZones bad = desc;
        // The second zone is spoiled, so the first has sound mask data and the refusal must cover
        // the whole chunk.
        c.change(&bad.zones[1]);
        MapLogCapture log;
        EXPECT_FALSE(Load(MapWriteZones(MAP_STAGE_BLOAT, bad), names)) << c.what;
        EXPECT_GE(log.Count(LOG_ERROR), 1u) << c.what;
    }
}

TEST_F(ZnChunkTest, TruncatedChunksFailCleanly) {
    const TArray<wchar> names = Names(5);
    const MapBytes stripped = MapWriteZones(MAP_STAGE_STRIP, Sample());
    const MapBytes bloated = Bloat(stripped);
    ASSERT_FALSE(bloated.empty());
    MapLogCapture log;
    // Tries each proper prefix, from no bytes at all to one byte short, so a cut inside any field
    // is met. The buffer must stay empty after a refusal.
    for (size_t length = 0; length < stripped.size(); ++length) {
        TArray<uint8_t> out;
        EXPECT_EQ(ZnBloat(RECT, 0, (unsigned)length, stripped.data(), &out), 0u) << length;
        EXPECT_EQ(out.Count(), 0u);
    }
    for (size_t length = 0; length < bloated.size(); ++length)
        EXPECT_FALSE(ZnLoad(RECT, 0, (unsigned)length, bloated.data(), &names)) << length;
    // Full length with one byte changed, so the version is the only reason left to refuse it.
    MapBytes wrong = bloated;
    wrong[4] = 9; // version
    EXPECT_FALSE(Load(wrong, names));
}

TEST_F(ZnChunkTest, ZeroModelDefinitionLoadsWithANote) {
    MapDescZones desc;
    MapDescZoneDef def;
    def.id = 3;
    def.layers = {SpacedLayer(50, 0)};
    desc.defs = {def};
    // A square of side 2000 has ample room for a spacing of 50, so the empty placement list below
    // comes from the lack of models and not from a lack of space.
    desc.zones = {SquareZone(3, 0, 0, 2000)};
    const TArray<wchar> names = Names(0);
    MapLogCapture log;
    Zones* zones = Load(Bloat(MapWriteZones(MAP_STAGE_STRIP, desc)), names);
    ASSERT_TRUE(zones);
    // Logged as a performance note, not an error, and the chunk still loads.
    EXPECT_EQ(log.Count(LOG_PERF, "Zone id #3 has zero models"), 1u);
    TArray<ZnPlacement> placements;
    ZnGetPlacements(zones, 1, 0, &placements);
    EXPECT_EQ(placements.Count(), 0u);
    ZnDestroy(zones);
}

TEST_F(ZnChunkTest, MapRectanglesNoGridCoversAreRefused) {
    const MapBytes stripped = MapWriteZones(MAP_STAGE_STRIP, Sample());
    const MapBytes bloated = Bloat(stripped);
    const TArray<wchar> names = Names(5);
    // In turn: far too wide, not a number, left and right swapped, and infinite. Both chunks are
    // sound for RECT, so only the rectangle can cause the refusal.
    const MathRect bad[] = {
        {0, 0, 1e9f, 3072}, {0, 0, 3072, NAN}, {3072, 0, 0, 3072}, {-INFINITY, 0, 0, 3072}};
    for (const MathRect& rect : bad) {
        MapLogCapture log;
        TArray<uint8_t> out;
        EXPECT_EQ(ZnBloat(rect, 0, (unsigned)stripped.size(), stripped.data(), &out), 0u);
        EXPECT_EQ(out.Count(), 0u);
        EXPECT_FALSE(ZnLoad(rect, 0, (unsigned)bloated.size(), bloated.data(), &names));
        // One error from each of the two refused calls.
        EXPECT_EQ(log.Count(LOG_ERROR), 2u);
        // An empty object for such a map stays inert.
        Zones* zones = ZnCreate(rect, 0);
        ZnUpdate(zones, {10, 10, 0}, {20, 20, 0});
        TArray<ZnPlacement> placements;
        ZnGetPlacements(zones, 1, 0, &placements);
        EXPECT_EQ(placements.Count(), 0u);
        ZnDestroy(zones);
    }
}
