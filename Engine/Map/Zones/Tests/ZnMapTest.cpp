// ZnMapTest.cpp: the zone map: window sizes per detail level, scrolling against windows populated afresh,
// distance and obstruction fades, rendering through the visibility grid; and the map's zones chunk loaded
// and bloated with a whole map.
#include "Engine/Map/Zones/Tests/ZnTestSupport.h"
#include "Engine/Map/Zones/ZnLocal.h"

#include "Engine/Map/MapLocal.h"
#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include "Engine/Gr/Tests/GrTestSupport.h"
#include "Engine/Model/MdlInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// 49152 units a side, which is 32 level-4 cells of 1536. At detail 1 the level-4 window is 22
// cells wide and fits while the camera stays near the middle.
const MathRect WORLD_RECT = {-24576, -24576, 24576, 24576};
constexpr uint16_t ZONE_HEIGHT_1000 = 34078;

// Reports failure for every model and leaves both outputs untouched. The window comparison still
// expects a model on each prop above level 0, so an unreadable file must not leave such a prop
// without one.
bool NoModelFile(const wchar*, uint32_t*, TArray<uint8_t>*) {
    return false;
}

// The corners run around the rectangle, starting at (x0, y0) and going to (x0, y1) first. defId 1
// must match the one definition in Fixture(); only the rectangle and the seed differ between
// zones.
MapDescZone RectZone(float x0, float y0, float x1, float y1, uint8_t seed) {
    MapDescZone zone;
    zone.defId = 1;
    zone.seed = seed;
    zone.heightCode = ZONE_HEIGHT_1000;
    zone.vertices = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    return zone;
}

// Grass (level 0), bushes (level 2) and trees (level 4) in a zone at the origin and one 10 km east.
MapDescZones Fixture() {
    // The zones leave a gap from x 3000 to 7000, so a camera moving between them meets cells
    // without props. The first argument of each layer is its spacing, and the spacings 5, 20 and
    // 200 put the layers on levels 0, 2 and 4. The first number of a cover pair picks a name from
    // FixtureNames(): 0 is grass0, 1 is grass1.
    MapDescZones desc;
    MapDescZoneDef def;
    def.id = 1;
    def.layers = {ZnTestLayer(5, 0.3f, 0), ZnTestLayer(20, 0.2f, 1), ZnTestLayer(200, 0.5f, 0)};
    desc.defs = {def};
    desc.cover = {{0, 2}, {1, 2}};
    desc.zones = {RectZone(-3000, -3000, 3000, 3000, 5), RectZone(7000, -1000, 13000, 5000, 9)};
    return desc;
}

TArray<wchar> FixtureNames() {
    // The order matters, since models are referred to by their position here: two names for each
    // layer, in layer order. The whole-map test repeats the same list for its chunk and has to
    // change with this one.
    return MapNameList({u"grass0", u"grass1", u"bush0", u"bush1", u"tree0", u"tree1"});
}

struct ZnMapTest : GrDeviceFixture {
    void SetUp() override {
        GrDeviceFixture::SetUp();
        // The terrain calls, the model reader and the detail level are global, so the first two
        // are saved before being replaced and all are put back in TearDown(). Otherwise one test's
        // stubs would reach the next.
        saved = g_znTerrain;
        savedRead = g_znReadModel;
        g_znTerrain = ZN_TEST_FLAT_TERRAIN;
        g_znReadModel = NoModelFile;
        ZnSetDetailLevel(1);
        names = FixtureNames();
    }
    void TearDown() override {
        // The window-size test ends at detail 2, and a test may leave its own terrain calls or
        // model reader installed; resetting here covers an early return from a failed ASSERT as
        // well.
        ZnSetDetailLevel(1);
        g_znTerrain = saved;
        g_znReadModel = savedRead;
        GrDeviceFixture::TearDown();
    }
    Zones* Load(const MapDescZones& desc) {
        // Takes the description through the same stages as map data: written stripped, bloated,
        // then loaded. The bloated bytes die when this returns, while the name list is a fixture
        // member and outlives the zones. The caller destroys the result.
        const MapBytes stripped = MapWriteZones(MAP_STAGE_STRIP, desc);
        TArray<uint8_t> bloated;
        // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function
        // returning void.
        EXPECT_TRUE(ZnBloat(WORLD_RECT, 0, (unsigned)stripped.size(), stripped.data(), &bloated));
        return ZnLoad(WORLD_RECT, 0, bloated.Count(), bloated.Ptr(), &names);
    }

    ZnTerrainCalls saved;
    FZnReadModel savedRead;
    TArray<wchar> names;
};

// Every window of a and b holds the same cells with the same props.
void ExpectSameWindows(const Zones* a, const Zones* b) {
    // Cells are read through ZnCellProps by their world cell coordinates, so the two maps may keep
    // the same cell at different places in their storage. A failed ASSERT leaves only this
    // function; the calling test goes on.
    for (unsigned level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        const ZnIRect& window = a->map.levels[level].window;
        ASSERT_EQ(window, b->map.levels[level].window) << level;
        unsigned props = 0;
        for (int y = window.y0; y < window.y1; ++y)
            for (int x = window.x0; x < window.x1; ++x) {
                unsigned countA, flagsA, countB, flagsB;
                const ZnProp* pa = ZnCellProps(a->map, level, x, y, &countA, &flagsA);
                const ZnProp* pb = ZnCellProps(b->map, level, x, y, &countB, &flagsB);
                ASSERT_EQ(countA, countB) << level << " " << x << "," << y;
                ASSERT_EQ(flagsA, flagsB);
                // Props are matched by index, so the order inside a cell has to be reproduced too,
                // and all values must be bit-for-bit equal. Populating a cell may therefore not
                // depend on the path the camera took to reach it.
                for (unsigned i = 0; i < countA; ++i) {
                    ASSERT_EQ(pa[i].x, pb[i].x);
                    ASSERT_EQ(pa[i].y, pb[i].y);
                    ASSERT_EQ(pa[i].forward.x, pb[i].forward.x);
                    ASSERT_EQ(pa[i].scale, pb[i].scale);
                    ASSERT_EQ(pa[i].modelIndex, pb[i].modelIndex);
                    ASSERT_EQ(pa[i].coverIndex, pb[i].coverIndex);
                    ASSERT_EQ(pa[i].level, level);
                    // Level-0 props carry no model of their own; they are drawn through the
                    // ground-cover clusters.
                    ASSERT_EQ(pa[i].model != nullptr, level != 0);
                }
                props += countA;
            }
        // Two empty maps would pass every comparison above, so the three levels the fixture fills
        // must hold something.
        if (level == 0 || level == 2 || level == 4) EXPECT_GT(props, 0u) << level;
    }
}

// Builds a free-standing prop that is in no cell or pool, unobstructed and opaque. The level must
// be one the fixture has a layer for (0, 2 or 4); for another the layer stays null, and the caller
// reads it.
ZnProp PropAt(const Zones* zones, unsigned level, float x, float y) {
    ZnProp prop = {};
    prop.level = (uint8_t)level;
    prop.x = x, prop.y = y;
    prop.def = zones->defArray[1];
    for (const ZnLayer& layer : prop.def->layers)
        if (layer.level == level) prop.layer = &layer;
    prop.timer = 1.5f;
    prop.opacity = 1;
    return prop;
}

} // namespace

TEST_F(ZnMapTest, WindowSizesFollowTheDetailLevel) {
    struct Case {
        unsigned detail;
        int sides[ZONE_LEVEL_COUNT];
        // Each fade ends one cell short of half the window, so a prop is gone before its cell
        // scrolls out. Level 0 at detail 1: (48 / 2 - 1) * 96 = 2208; level 4 at detail 2: (42 / 2
        // - 1) * 1536 = 30720.
        float fadeEnd[ZONE_LEVEL_COUNT];
    } cases[] = {
        {1, {48, 48, 40, 34, 22}, {2208, 4416, 7296, 12288, 15360}},
        {2, {168, 94, 78, 66, 42}, {7968, 8832, 14592, 24576, 30720}},
    };
    for (const Case& c : cases) {
        ZnSetDetailLevel(c.detail);
        // At detail 2 the level-4 window covers 42 * 1536 = 64512 units, more than the 49152 of
        // WORLD_RECT, so that rectangle would cut it.
        Zones* zones = ZnCreate({-98304, -98304, 98304, 98304}, 0); // wide enough for unclipped windows
        ZnUpdate(zones, {100, 100, -500}, {100, 300, 0});
        for (unsigned level = 0; level < ZONE_LEVEL_COUNT; ++level) {
            const ZnLevel& record = zones->map.levels[level];
            EXPECT_EQ(record.w, c.sides[level]) << c.detail << " " << level;
            EXPECT_EQ(record.window.x1 - record.window.x0, c.sides[level]) << c.detail << " " << level;
            EXPECT_EQ(record.window.y1 - record.window.y0, c.sides[level]) << c.detail << " " << level;
            EXPECT_EQ(zones->map.fadeEnd[level], c.fadeEnd[level]) << c.detail << " " << level;
        }
        ZnDestroy(zones);
    }
}

TEST_F(ZnMapTest, WindowsAfterAWalkAndAJumpEqualWindowsPopulatedAfresh) {
    // Each step of 130 units is longer than a 96-unit cell, so the level-0 window scrolls on every
    // update, while a level-4 cell of 1536 units lasts about twelve steps.
    Zones* walked = Load(Fixture());
    ASSERT_TRUE(walked);
    // A walk across the first zone in steps of 130 units, then a jump of 10 km.
    for (float x = -2500; x < 2500; x += 130) ZnUpdate(walked, {x, x * 0.3f, -200}, {x + 100, x * 0.3f, 0});
    // The walk ended at x 2440, so this moves 7560 units. The level-0 window is only 4608 wide and
    // shares no cell with its old place, while the level-4 window still overlaps: one update
    // covers both full replacement and scrolling.
    ZnUpdate(walked, {10000, 2000, -200}, {10100, 2000, 0});
    Zones* fresh = Load(Fixture());
    ZnUpdate(fresh, {10000, 2000, -200}, {10100, 2000, 0});
    ExpectSameWindows(walked, fresh);
    // And back again, by another walk.
    for (float y = 2000; y > -200; y -= 170) ZnUpdate(walked, {10000 - (2000 - y), y, -200}, {0, 0, 0});
    ZnDestroy(fresh);
    fresh = Load(Fixture());
    // Taking the camera from the walked map gives both the same position, here the loop's last
    // one, (7960, -40), without repeating its arithmetic.
    ZnUpdate(fresh, walked->map.camera, {0, 0, 0});
    ExpectSameWindows(walked, fresh);
    ZnDestroy(fresh);
    ZnDestroy(walked);
}

TEST_F(ZnMapTest, MovingInsideALevelFourCellLeavesLevelFourAlone) {
    Zones* zones = Load(Fixture());
    ASSERT_TRUE(zones);
    ZnUpdate(zones, {100, 100, -200}, {0, 0, 0}); // level-4 cell (0, 0): 0-1536
    // A reference, so the checks below read the state after the second update; the windows and
    // ring values to compare with are copies.
    const ZnLevel& level4 = zones->map.levels[4];
    const ZnIRect before = level4.window;
    const int ringX = level4.ringX, originX = level4.originX;
    const ZnIRect level1 = zones->map.levels[1].window;
    ZnUpdate(zones, {100 + 10 * 96, 100, -200}, {0, 0, 0}); // 10 cells east, same level-4 cell
    EXPECT_EQ(level4.window, before);
    EXPECT_EQ(level4.ringX, ringX);
    EXPECT_EQ(level4.originX, originX);
    // Shows that the second update did scroll: with level-1 cells of 192 units, x 100 lies in cell
    // 0 and x 1060 in cell 5.
    EXPECT_NE(zones->map.levels[1].window, level1);
    ZnDestroy(zones);
}

TEST_F(ZnMapTest, DistanceFadeRunsFromTheFadeStartToTheWindowEdge) {
    Zones* zones = Load(Fixture());
    ASSERT_TRUE(zones);
    ZnUpdate(zones, {0, 0, -200}, {0, 100, 0});
    // The prop shares the camera's y of 0, so setting its x below sets the horizontal distance
    // directly.
    ZnProp prop = PropAt(zones, 4, 0, 0);
    const unsigned m = prop.layer->first;
    // If the shorter model distance won, the fade would already be under way at s and the second
    // case would fall below 1.
    zones->defArray[1]->modelDistances[m] = 3000; // below the layer's distance: the layer's counts
    const float s = prop.layer->distance, e = zones->map.fadeEnd[4];
    struct Case {
        float dist, opacity;
    } cases[] = {{0, 1}, {s, 1}, {(s + e) / 2, 0.5f}, {e, 0}, {e + 500, 0}};
    for (const Case& c : cases) {
        prop.x = c.dist;
        EXPECT_NEAR(ZnOpacityAt(zones->map, prop), c.opacity, 1e-4f) << c.dist;
    }
    ZnDestroy(zones);
}

TEST_F(ZnMapTest, ObstructionFadeWaitsThenReturns) {
    ZnProp prop = {};
    prop.timer = 1.5f;
    prop.opacity = 1;
    // Exact steps add up without rounding, so the frame counts can be checked for equality; an
    // inexact step could cost an extra frame.
    const float dt = 0.0625f; // exact in binary
    unsigned frames = 0;
    while (prop.opacity > 0.2f) {
        ZnFadeStep(&prop, dt, true);
        ASSERT_LT(++frames, 100u);
    }
    // A frame waits 1/16 s, so 1.5 s takes 24 frames. After that each frame takes off 0.125: 0.8 /
    // 0.125 = 6.4, so the seventh frame is cut short to land on 0.2 exactly.
    EXPECT_EQ(frames, 24u + 7u); // 1.5 s of waiting, then 0.8 at 2 per second
    EXPECT_EQ(prop.opacity, 0.2f);
    EXPECT_FALSE(ZnFadeStep(&prop, dt, true)); // stays at 0.2
    // It stops hiding the target: 0.5 s of waiting, then 0.8 back at 4 per second.
    for (unsigned i = 0; i < 8; ++i) {
        // False is expected both at the lower limit and while waiting, true only while the opacity
        // climbs back.
        EXPECT_FALSE(ZnFadeStep(&prop, dt, false)) << i;
        EXPECT_EQ(prop.opacity, 0.2f);
    }
    frames = 0;
    while (prop.opacity < 1) {
        EXPECT_TRUE(ZnFadeStep(&prop, dt, false));
        ASSERT_LT(++frames, 100u);
    }
    // Each frame adds 0.25: 0.45, 0.7, 0.95, then held at 1.
    EXPECT_EQ(frames, 4u); // 0.2 s, rounded up to whole frames
    // With the timer back at its full 1.5 s, the next obstruction has to wait all over again.
    EXPECT_EQ(prop.timer, 1.5f);
}

TEST_F(ZnMapTest, RenderDrawsTheVisiblePropsAndPausedPropsTurnOpaque) {
    Zones* zones = Load(Fixture());
    ASSERT_TRUE(zones);
    MapVisSetAllVisible();
    ZnUpdate(zones, {0, 0, -200}, {0, 300, 0});
    EXPECT_GT(zones->map.visibleProps[0].Count(), 0u);
    // One update fills a list for each of the two views, 0 for the normal one and 1 for the
    // reflection; both start out with the same props.
    EXPECT_EQ(zones->map.visibleProps[0].Count(), zones->map.visibleProps[1].Count());
    TArray<HGrModel> normal, reflection;
    ZnRender(zones, 0, 0.1f, 1, 1, &normal);
    ZnRender(zones, 1, 0.1f, 1, 1, &reflection);
    EXPECT_GT(normal.Count(), 0u);
    EXPECT_GE(reflection.Count(), normal.Count()); // the reflection takes every listed prop
    // Paused: a prop faded by an obstruction returns to full opacity.
    ZnSetActive(zones, 0);
    EXPECT_TRUE(zones->map.inactive);
    const ZnPropRef ref = zones->map.visibleProps[0][0];
    // The reference is used across the update and renders below, so it relies on the prop keeping
    // its slot in the pool.
    ZnProp& prop = zones->map.pools[ref.pool][ref.index];
    // The state a long obstruction leaves behind: faded to 0.2 with no waiting left.
    prop.opacity = 0.2f, prop.timer = 0;
    // The camera and target lie on either side of the prop, the worst case for hiding the target.
    // Up is negative z, so the camera is 50 units above the prop's position.
    const MathVec3 at = {prop.x, prop.y - 10, prop.z - 50};
    ZnUpdate(zones, at, {prop.x, prop.y + 10, prop.z});
    for (int32_t frame = 2; frame < 40; ++frame) {
        TArray<HGrModel> models;
        ZnRender(zones, 0, 0.05f, 1, frame, &models);
    }
    if (prop.level >= 2) EXPECT_EQ(prop.opacity, 1.0f);
    // A render after an export, without an update in between, lists the props again.
    TArray<ZnPlacement> placements;
    ZnGetPlacements(zones, 2, 0, &placements);
    EXPECT_GT(placements.Count(), 0u);
    TArray<HGrModel> again;
    // The frame number goes on rising past the loop's last, 39, so this counts as a new frame.
    ZnRender(zones, 0, 0.1f, 1, 50, &again);
    EXPECT_GT(again.Count(), 0u);
    ZnDestroy(zones);
}

// Every block of cells holding ground cover gets a cluster, whichever entries of the ground-cover list the
// level-0 layer's models are: no sprite is refused for an entry the ground cover lacks.
TEST_F(ZnMapTest, GroundCoverClustersTakeEverySpriteTheListHolds) {
    const std::vector<std::pair<uint32_t, uint8_t>> lists[] = {{{0, 2}}, {{1, 2}}, {{0, 2}, {1, 2}}};
    for (const auto& list : lists) {
        SCOPED_TRACE(list.size() == 2 ? "both" : list[0].first ? "grass1" : "grass0");
        MapDescZones desc = Fixture();
        desc.cover = list;
        // Created before the load, so that errors from loading are counted as well as those from
        // building clusters.
        MapLogCapture log;
        Zones* zones = Load(desc);
        ASSERT_TRUE(zones);
        ZnUpdate(zones, {0, 0, -200}, {0, 300, 0});
        const ZnIRect& window = zones->map.levels[0].window;
        unsigned covered = 0, drawn = 0;
        // A cluster covers 4 x 4 cells, and blocks are counted from the window's low corner: 48
        // cells a side give 12 x 12 blocks.
        for (int by = window.y0; by < window.y1; by += 4)
            for (int bx = window.x0; bx < window.x1; bx += 4) {
                unsigned props = 0;
                for (int y = by; y < by + 4; ++y)
                    for (int x = bx; x < bx + 4; ++x) {
                        unsigned count, flags;
                        ZnCellProps(zones->map, 0, x, y, &count, &flags);
                        props += count;
                    }
                covered += props != 0;
            }
        for (const ZnCluster& cluster : zones->map.clusters) drawn += cluster.model != nullptr;
        EXPECT_GT(covered, 0u);
        // Equality catches both a block left without its cluster and a cluster built for a block
        // that holds no props.
        EXPECT_EQ(drawn, covered);
        EXPECT_EQ(log.Count(LOG_ERROR, "ground-cover"), 0u);
        ZnDestroy(zones);
    }
}

// Props of a small spacing on fully lit ground make their models with the full-light creation flag; wider
// props and props on ground that is not fully lit do not.
TEST_F(ZnMapTest, SmallPropsOnFullyLitGroundTakeTheFullLightModel) {
    // Static, so that the lambda below can read it without a capture and each pass can change the
    // ground's answer.
    static unsigned s_lit;
    ZnTerrainCalls ground = ZN_TEST_FLAT_TERRAIN;
    ground.fullLight = [](TrnTerrain*, float, float) -> unsigned { return s_lit; };
    g_znTerrain = ground;
    for (unsigned lit : {0u, 1u}) {
        // Has to be set before the update that populates the windows, as the flag is chosen when a
        // prop's model is made. Each pass loads new zones for the same reason.
        s_lit = lit;
        Zones* zones = Load(Fixture());
        ASSERT_TRUE(zones);
        ZnUpdate(zones, {0, 0, -200}, {0, 300, 0});
        // Level 2 holds the bushes (spacing 20), level 4 the trees (spacing 200).
        for (unsigned level : {2u, 4u}) {
            const ZnIRect& window = zones->map.levels[level].window;
            unsigned models = 0, fullLight = 0;
            for (int y = window.y0; y < window.y1; ++y)
                for (int x = window.x0; x < window.x1; ++x) {
                    unsigned count, flags;
                    const ZnProp* props = ZnCellProps(zones->map, level, x, y, &count, &flags);
                    for (unsigned i = 0; i < count; ++i) {
                        ASSERT_TRUE(props[i].model);
                        ++models;
                        const uint32_t instanceFlags = MdlInstanceFromHandle(props[i].model, "test")->m_flags;
                        fullLight += (instanceFlags & ZN_MODEL_CREATE_FULL_LIGHT) != 0;
                    }
                }
            EXPECT_GT(models, 0u) << level;
            // All or nothing: every bush when lit, and none in the other three combinations.
            EXPECT_EQ(fullLight, lit && level == 2 ? models : 0u) << level << " lit " << lit;
        }
        ZnDestroy(zones);
    }
}

// ---- The zones chunk in a whole map ----

struct ZnMapChunkTest : ::testing::Test {
    void SetUp() override {
        MapFakeReset();
        saved = g_znReadModel;
        g_znReadModel = NoModelFile;
    }
    void TearDown() override {
        g_znReadModel = saved;
        // Everything made through the fake layers must be gone after each test, which also covers
        // what the deliberately failed load had already created.
        EXPECT_EQ(MapFakeGetLive(), 0u);
    }
    FZnReadModel saved;
};

TEST_F(ZnMapChunkTest, MapBloatsAndLoadsItsZones) {
    const std::u16string name = u"Maps\\zones.map";
    MapDesc desc = MapDescSmall(MAP_STAGE_STRIP, name);
    MapDescChunk& chunk = MapDescFind(desc, MAP_CHUNK_ZONES);
    MapDescZones zones = Fixture();
    for (MapDescZone& zone : zones.zones)
        for (MathVec2& v : zone.vertices) v = {v.x / 10, v.y / 10}; // inside the small map
    chunk.data = MapWriteZones(MAP_STAGE_STRIP, zones);
    chunk.hasList = true;
    chunk.list = {u"grass0", u"grass1", u"bush0", u"bush1", u"tree0", u"tree1"};
    const MapBytes stripped = MapWriteFile(desc);
    TArray<uint8_t> bloated;
    MsProgress progress;
    ASSERT_TRUE(MapDataBloat(name.c_str(), (unsigned)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
                             MAP_STAGE_BLOAT, &progress, &bloated, nullptr, nullptr));
    MapContext* map =
        MapDataLoad(MAP_TYPE_CLIENT, name.c_str(), 0, bloated.Count(), bloated.Ptr(), &progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->zones);
    EXPECT_EQ(map->zones->set.zones.size(), 2u);
    // The map has to hand its own terrain to the zones.
    EXPECT_EQ(map->zones->set.terrain, map->terrain);
    MapDataDestroy(map);

    // A map without a zones chunk has empty zones; a corrupt one fails the load naming the chunk.
    MapDesc plain = MapDescSmall(MAP_STAGE_BLOAT, name);
    MapDescRemove(plain, MAP_CHUNK_ZONES);
    const MapBytes plainBytes = MapWriteFile(plain);
    map = MapDataLoad(MAP_TYPE_CLIENT, name.c_str(), 0, (unsigned)plainBytes.size(), plainBytes.data(),
                      &progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->zones);
    EXPECT_TRUE(map->zones->set.zones.empty());
    MapDataDestroy(map);
    MapDesc broken = MapDescSmall(MAP_STAGE_BLOAT, name);
    // Three bytes are too few for a zones chunk. The load returns null, so there is no map to
    // destroy afterwards.
    MapDescFind(broken, MAP_CHUNK_ZONES).data = {1, 2, 3};
    const MapBytes brokenBytes = MapWriteFile(broken);
    MapLogCapture log;
    EXPECT_FALSE(MapDataLoad(MAP_TYPE_CLIENT, name.c_str(), 0, (unsigned)brokenBytes.size(),
                             brokenBytes.data(), &progress));
    EXPECT_EQ(log.Count(LOG_ERROR, "corrupt chunk 'Zones"), 1u);
}

TEST_F(ZnMapTest, PropsHidingTheTargetFadeUnlessPaused) {
    // Models 100 units across, so that the props count as large enough to hide the target.
    g_znReadModel = [](const wchar*, uint32_t* classFlags, TArray<uint8_t>* records) {
        *classFlags = 0;
        // The first word of a record is an integer type, so the 0 here only holds its place until
        // the bytes of type are copied over it; the other three words stay floats.
        const float values[4] = {0, 10, 100, 0};
        uint8_t record[16];
        memcpy(record, values, 16);
        const uint32_t type = 1;
        memcpy(record, &type, 4);
        records->Add(record, 16);
        return true;
    };
    for (unsigned active : {1u, 0u}) {
        Zones* zones = Load(Fixture());
        ASSERT_TRUE(zones);
        MapVisSetAllVisible();
        ZnUpdate(zones, {0, 0, -200}, {0, 300, 0});
        // A tree near the camera: the camera and its target either side of it, at its foot.
        const ZnProp* tree = nullptr;
        for (unsigned i = 0; i < zones->map.visibleProps[0].Count() && !tree; ++i) {
            const ZnPropRef ref = zones->map.visibleProps[0][i];
            const ZnProp& prop = zones->map.pools[ref.pool][ref.index];
            // Only a tree will do, as the other layers' props are on lower levels; within 2000
            // units it is well inside the level-4 fade.
            if (prop.level == 4 && prop.x * prop.x + prop.y * prop.y < 2000.0f * 2000.0f) tree = &prop;
        }
        ASSERT_TRUE(tree);
        // Copied before the next update, which refills the visible list; from here on the tree is
        // recognised by its exact position.
        const float x = tree->x, y = tree->y, z = tree->z;
        ZnSetActive(zones, active);
        // The line from camera to target runs straight through the tree, 20 units above its foot.
        ZnUpdate(zones, {x, y - 400, z - 20}, {x, y + 400, z - 20});
        unsigned seen = 0;
        float lowest = 1;
        // 79 frames of 0.05 s make almost 4 s, well over the 1.5 s of waiting and 0.4 s of fading
        // needed to reach 0.2.
        for (int32_t frame = 1; frame < 80; ++frame) {
            TArray<HGrModel> models;
            ZnRender(zones, 0, 0.05f, 1, frame, &models);
            for (unsigned i = 0; i < zones->map.visibleProps[0].Count(); ++i) {
                const ZnPropRef ref = zones->map.visibleProps[0][i];
                const ZnProp& prop = zones->map.pools[ref.pool][ref.index];
                if (prop.x != x || prop.y != y) continue;
                ++seen;
                lowest = fminf(lowest, prop.opacity);
            }
        }
        // Without this, the paused pass would succeed even if the tree were never listed, since
        // lowest starts at 1.
        EXPECT_GT(seen, 0u);
        if (active)
            EXPECT_LT(lowest, 0.5f); // waited 1.5 s, then faded
        else
            EXPECT_EQ(lowest, 1.0f); // paused: no line-of-sight test
        ZnDestroy(zones);
    }
}
