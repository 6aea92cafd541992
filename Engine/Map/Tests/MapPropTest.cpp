// MapPropTest.cpp: the props payload bloated and imported, the collision build over scripted collision
// data, the prop set's tables, and culling against scripted visibility bitmaps.
#include "Engine/Map/MapPropLocal.h"
#include "Engine/Map/Services/MsChunk.h"

#include "Engine/Map/MapLocation.h"
#include "Engine/Map/MapOccluder.h"
#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include "Engine/Gr/Tests/GrTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>

namespace {

const MathRect RECT = {-6144, -6144, 6144, 6144}; // 8 x 8 partition cells

// The scripted collision data of the model files, by name; a name that is not listed cannot be opened.
struct FakeModel {
    std::vector<PropFootprintVertex> vertices;
    std::vector<std::pair<uint32_t, float>> layers; // first word, radius
};
std::map<std::u16string, FakeModel> s_models;

bool ReadFake(const wchar* name, TArray<uint8_t>* vertices, TArray<uint8_t>* layers) {
    auto found = s_models.find(name);
    if (found == s_models.end()) return false;
    vertices->Add((const uint8_t*)found->second.vertices.data(),
                  (unsigned)(found->second.vertices.size() * sizeof(PropFootprintVertex)));
    for (auto [first, radius] : found->second.layers) {
        uint8_t record[16] = {};
        memcpy(record, &first, 4);
        memcpy(record + 4, &radius, 4);
        layers->Add(record, 16);
    }
    return true;
}

struct PropChunkTest : ::testing::Test {
    void SetUp() override {
        s_models.clear();
        g_propReadCollision = ReadFake;
    }
    void TearDown() override { s_models.clear(); }

    // The bloated payload of desc over names; empty when refused.
    MapBytes Bloat(const MapDescProps& desc, const TArray<wchar>* names) {
        const MapBytes stripped = MapWritePropsStripped(desc);
        TArray<uint8_t> out;
        if (!PrBloat((unsigned)stripped.size(), stripped.data(), names, nullptr, &out)) return {};
        return MapBytes(out.Ptr(), out.Term());
    }
};

PropFootprintVertex V(float x, float y, uint8_t layer = 0, uint8_t flags = 0, uint8_t portal = 0,
                      uint8_t linked = 0) {
    return {layer, flags, portal, linked, x, y, 0};
}

} // namespace

// ---- The payload ----

TEST_F(PropChunkTest, BloatThenImportKeepsEveryPlacement) {
    const TArray<wchar> names = MapNameList({u"rock.mdl", u"tree.mdl", u"bark.tex"});
    MapDescProps desc;
    desc.type = 18; // read, and written back as 17
    desc.props = {{0, {100, 200, -5}, {0, 0, 64}, 0, 0, {{10, 0}, {0, 10}, {-10, 0}}},
                  {1, {-3000, 4000, 0}, {64, 32, 0}, 255, 0x04, {}},
                  {1, {0, 0, 0}, {}, 127, PROP_FLAG_UNPARTITIONED, {}}};
    desc.keys = {{500, 1}, {501, 0}};
    desc.hasTextures = true;
    desc.textures = {{2, 2}, {0, 9}};
    const MapBytes bloated = Bloat(desc, &names);
    ASSERT_FALSE(bloated.empty());
    EXPECT_EQ(bloated[4], 17);

    Props* props = PrImport(RECT, (unsigned)bloated.size(), bloated.data(), &names, 1);
    ASSERT_TRUE(props);
    ASSERT_EQ(PrGetCount(props), 3u);
    TArray<PropPlacement> placements;
    PrGetPlacements(props, &placements);
    ASSERT_EQ(placements.Count(), 3u);
    EXPECT_EQ(std::u16string(placements[0].fileName), u"rock.mdl");
    EXPECT_EQ(placements[0].position.x, 100.0f);
    EXPECT_EQ(placements[0].key, 501);
    EXPECT_EQ(placements[2].key, -1);
    EXPECT_EQ(placements[1].index, 1u);
    // Angle codes 0, 0, 64 turn the forward a quarter turn: (1, 0, 0); up stays (0, 0, -1).
    EXPECT_NEAR(placements[0].forward.x, 1.0f, 1e-6f);
    EXPECT_NEAR(placements[0].forward.y, 0.0f, 1e-6f);
    EXPECT_NEAR(placements[0].up.z, -1.0f, 1e-6f);
    EXPECT_EQ(placements[2].forward.y, 1.0f);
    EXPECT_EQ(placements[0].scale, 0.0078125f); // scale codes 0 to 255 give 1/128 to 1.992
    EXPECT_FLOAT_EQ(placements[1].scale, 1.992218f);
    // A keyed prop gets flag 0x10 unless it has 0x04.
    EXPECT_EQ(placements[0].flags, (uint32_t)PROP_FLAG_NO_IMPOSTOR);
    EXPECT_EQ(placements[1].flags, (uint32_t)PROP_FLAG_KEEP_IMPOSTOR);
    EXPECT_EQ(PrFindIndex(props, 500), 1);
    EXPECT_EQ(PrFindIndex(props, 502), -1);
    EXPECT_EQ(props->propArray[2]->texture, u"bark.tex");
    EXPECT_EQ(props->propArray[0]->texture, u""); // a name index past the names gives none
    // The outline became world vertices.
    ASSERT_EQ(props->propArray[0]->outlineCount, 3u);
    EXPECT_EQ(props->vertices[props->propArray[0]->outlineFirst + 1].y, 210.0f);
    // Keep 1: the ground points of the outline are there.
    TArray<PropCollisionPoint> points;
    TArray<MathVec2> portals;
    PrGetCollisionPoints(props, &points, &portals);
    EXPECT_EQ(points.Count(), 3u);
    PrDestroy(props);

    props = PrImport(RECT, (unsigned)bloated.size(), bloated.data(), &names, 0);
    ASSERT_TRUE(props);
    points.Trim(0);
    PrGetCollisionPoints(props, &points, &portals);
    unsigned owners = 7;
    PrGetLayerOwners(props, &owners);
    EXPECT_EQ(points.Count(), 0u);
    EXPECT_EQ(portals.Count(), 0u);
    EXPECT_EQ(owners, 0u);
    PrDestroy(props);
}

TEST_F(PropChunkTest, StrippedPayloadsRefused) {
    const TArray<wchar> names = MapNameList({u"rock.mdl"});
    MapDescProps good;
    good.props = {{0, {0, 0, 0}, {}, 127, 0, {{1, 1}}}};
    MapDescProps badName = good;
    badName.props[0].nameIndex = 1;
    MapDescProps badVersion = good;
    badVersion.hasTextures = true;
    badVersion.textureVersion = 1;
    MapDescProps badType = good;
    badType.type = 16;
    const MapBytes whole = MapWritePropsStripped(good);
    const struct {
        const char* name;
        MapBytes stripped;
    } cases[] = {
        {"name index past the names", MapWritePropsStripped(badName)},
        {"texture version 1", MapWritePropsStripped(badVersion)},
        {"type 16", MapWritePropsStripped(badType)},
        {"cut before the end", MapBytes(whole.begin(), whole.end() - 1)},
        {"cut in the outline", MapBytes(whole.begin(), whole.begin() + 28)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TArray<uint8_t> out;
        out.Add(uint8_t(1));
        EXPECT_EQ(PrBloat((unsigned)c.stripped.size(), c.stripped.data(), &names, nullptr, &out), 0u);
        EXPECT_EQ(out.Count(), 1u);
    }
}

// A bloated payload written record by record; tags listed in skip are left out.
static MapBytes BloatedProps(std::vector<unsigned> skip, const std::vector<uint8_t>& textures = {},
                             uint16_t nameIndex = 0, uint16_t keyProp = 0, bool keyed = true) {
    TArray<uint8_t> out;
    const uint32_t signature = PR_SIGNATURE;
    out.Add((const uint8_t*)&signature, 4);
    out.Add(uint8_t(17));
    auto record = [&](unsigned tag, std::vector<uint8_t> body) {
        if (std::find(skip.begin(), skip.end(), tag) != skip.end()) return;
        MsChunkWrite(MAP_STAGE_BLOAT, tag, (uint32_t)body.size(), nullptr, &out);
        out.Add(body.data(), (unsigned)body.size());
    };
    std::vector<uint8_t> props = {1, 0};
    PropRecord prop = {nameIndex, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 1, 50, 0, 0};
    props.insert(props.end(), (uint8_t*)&prop, (uint8_t*)&prop + sizeof(prop));
    record(0, props);
    record(1, {0, 0, 0, 0});
    record(2, {0, 0, 0, 0});
    record(3, {0, 0, 0, 0});
    record(4, keyed ? std::vector<uint8_t>{1, 0, 9, 0, (uint8_t)keyProp, 0} : std::vector<uint8_t>{0, 0});
    if (!textures.empty()) record(6, textures);
    record(255, {});
    return MapBytes(out.Ptr(), out.Term());
}

TEST_F(PropChunkTest, BloatedPayloadsTable) {
    const TArray<wchar> names = MapNameList({u"rock.mdl"});
    MapBytes zeroProps = BloatedProps({}, {}, 0, 0, false);
    zeroProps[10] = 0; // count 0: the record still must be there, and tags 1 to 4 after it
    const struct {
        const char* name;
        MapBytes data;
        bool imports;
    } cases[] = {
        {"every tag", BloatedProps({}), true},
        {"no tag 6", BloatedProps({6}), true},
        {"tag 6 version 0", BloatedProps({}, {0, 1, 0, 0, 0, 0, 0}), true},
        {"tag 6 version 1", BloatedProps({}, {1, 0, 0}), false},
        {"tag 6 cut", BloatedProps({}, {0, 2, 0, 0, 0}), false},
        {"zero props", zeroProps, true},
        {"no tag 1", BloatedProps({1}), false},
        {"no tag 2", BloatedProps({2}), false},
        {"no tag 3", BloatedProps({3}), false},
        {"no tag 4", BloatedProps({4}), false},
        {"no tag 255", BloatedProps({255}), false},
        {"name index past the names", BloatedProps({}, {}, 1), false},
        {"key of a prop past the count", BloatedProps({}, {}, 0, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Props* props = PrImport(RECT, (unsigned)c.data.size(), c.data.data(), &names, 1);
        EXPECT_EQ(props != nullptr, c.imports);
        if (props) PrDestroy(props);
    }
    // A zero-prop payload without tags 1 to 4 is refused too.
    MapBytes zeroOnly = BloatedProps({1, 2, 3, 4}, {}, 0, 0, false);
    zeroOnly[10] = 0;
    EXPECT_EQ(PrImport(RECT, (unsigned)zeroOnly.size(), zeroOnly.data(), &names, 1), nullptr);
}

// ---- The collision build ----

TEST_F(PropChunkTest, CollisionBuildOfFootprints) {
    // A square of layer 1 with a portal to layer 2 on its first edge, a point of layer 2, and two ground
    // vertices that round to one point.
    s_models[u"house.mdl"] = {{V(0, 0, 1, 0, 1, 2), V(10, 0, 1), V(10, 10, 1), V(0, 10, 1, 2), V(5, 5, 2, 2),
                               V(20.2f, 0, 0, 1), V(20.4f, 0, 0, 2)},
                              {{1, 99}, {0, 30}}};
    s_models[u"wall.mdl"] = {{V(0, 0), V(1, 0), V(2, 0), V(3, 3, 0, 2)}, {{5, 12}}};
    const TArray<wchar> names = MapNameList({u"house.mdl", u"wall.mdl", u"missing.mdl"});
    MapDescProps desc;
    desc.props = {{0, {1000, 2000, 0}, {}, 127, 0, {{5, 5}, {-5, 5}}}, // forward (0, 1): no turn
                  {0, {0, 0, 0}, {}, 127, 0, {}},
                  {1, {0, 0, 0}, {}, 127, PROP_FLAG_NO_FOOTPRINT, {{1, 1}}},
                  {2, {0, 0, 0}, {}, 127, 0, {}}};
    for (auto& prop : desc.props) prop.scaleCode = 128; // 1.0039: placed points are rounded
    const MapBytes bloated = Bloat(desc, &names);
    ASSERT_FALSE(bloated.empty());
    Props* props = PrImport(RECT, (unsigned)bloated.size(), bloated.data(), &names, 1);
    ASSERT_TRUE(props);
    const float scale = 128 * 0.007781982421875f + 0.0078125f;

    // Partition radii: 30 (first layer record with first word 0) and 12 (the last record) times the scale;
    // an unopenable model gives 0.
    const uint8_t* record = bloated.data() + 5 + 5 + 2;
    const unsigned offsets[] = {0, 64, 112, 168}; // each record: 48 bytes and 8 per outline vertex
    const float radii[] = {30 * scale, 30 * scale, 12 * scale, 0};
    for (unsigned i = 0; i < 4; ++i) {
        float radius;
        memcpy(&radius, record + offsets[i] + 42, 4);
        EXPECT_FLOAT_EQ(radius, radii[i]) << i;
    }

    TArray<PropCollisionPoint> points;
    TArray<MathVec2> portals;
    PrGetCollisionPoints(props, &points, &portals);
    unsigned ownerCount = 0;
    const uint16_t* owners = PrGetLayerOwners(props, &ownerCount);
    // Ground: prop 0's outline (2), its footprint ground point once, prop 1's footprint ground point once,
    // prop 2's outline (1), wall nothing (flag 0x01); then the layer points of props 0 and 1.
    unsigned ground = 0;
    while (ground < points.Count() && points[ground].layer == 0) ++ground;
    EXPECT_EQ(ground, 2u + 1 + 1 + 1);
    EXPECT_EQ(points[1].flags, 2u); // the outline's last point ends it
    EXPECT_EQ(points[2].x, MathRoundF(20.2f * scale + 1000));
    EXPECT_EQ(points[2].y, 2000.0f);
    // Layers: prop 0 has layers 1 and 2, prop 1 the next two; the owners say so.
    ASSERT_EQ(ownerCount, 5u);
    EXPECT_EQ(owners[1], 0u);
    EXPECT_EQ(owners[2], 0u);
    EXPECT_EQ(owners[3], 1u);
    EXPECT_EQ(owners[4], 1u);
    unsigned maxLayer0 = 0, minLayer1 = 99;
    for (unsigned i = ground; i < points.Count(); ++i) {
        const bool second = points[i].x < 500; // prop 1 stands at the origin
        if (second)
            minLayer1 = std::min(minLayer1, points[i].layer);
        else
            maxLayer0 = std::max(maxLayer0, points[i].layer);
    }
    EXPECT_EQ(maxLayer0, 2u);
    EXPECT_EQ(minLayer1, 3u);
    // The portal vertex: flag 4, portal 1 for prop 0 and 2 for prop 1 (the base grew by one), linked layer
    // 2 and 4.
    const PropCollisionPoint& first = points[ground];
    EXPECT_EQ(first.flags, 4u);
    EXPECT_EQ(first.portal, 1u);
    EXPECT_EQ(first.linked, 2u);
    bool foundSecond = false;
    for (unsigned i = ground; i < points.Count(); ++i)
        if (points[i].portal == 2) {
            foundSecond = true;
            EXPECT_EQ(points[i].linked, 4u);
        }
    EXPECT_TRUE(foundSecond);
    EXPECT_EQ(portals.Count(), 0u); // no ground point carries a portal
    PrDestroy(props);
}

TEST_F(PropChunkTest, CollisionBuildMergesAndPortals) {
    // Points along a line within 2 units merge into the anchor; a ground portal gives an edge to the next
    // ground point, and a last ground point with a portal gives none.
    s_models[u"fence.mdl"] = {
        {V(0, 0), V(10, 1), V(20, 0), V(30, 0, 0, 2), V(40, 0, 0, 0, 3), V(50, 0), V(60, 0, 0, 2, 1)},
        {{0, 5}}};
    const TArray<wchar> names = MapNameList({u"fence.mdl"});
    MapDescProps desc;
    desc.props = {{0, {0, 0, 0}, {}, 128, 0, {}}};
    desc.props[0].scaleCode = 127; // about 0.996
    const MapBytes bloated = Bloat(desc, &names);
    ASSERT_FALSE(bloated.empty());
    Props* props = PrImport(RECT, (unsigned)bloated.size(), bloated.data(), &names, 1);
    ASSERT_TRUE(props);
    TArray<PropCollisionPoint> points;
    TArray<MathVec2> portals;
    PrGetCollisionPoints(props, &points, &portals);
    std::vector<float> xs;
    for (unsigned i = 0; i < points.Count(); ++i) xs.push_back(points[i].x);
    const float s = 127 * 0.007781982421875f + 0.0078125f;
    // (10, 1) lies 1 unit off the line from (0, 0) to (20, 0), and (20, 0) on the line to (30, 0): both
    // dropped; (30, 0) ends a polygon.
    EXPECT_EQ(xs, (std::vector<float>{0, MathRoundF(30 * s), MathRoundF(40 * s), MathRoundF(50 * s),
                                      MathRoundF(60 * s)}));
    ASSERT_EQ(portals.Count(), 2u);
    EXPECT_EQ(portals[0].x, MathRoundF(40 * s));
    EXPECT_EQ(portals[1].x, MathRoundF(50 * s));
    PrDestroy(props);
}

TEST_F(PropChunkTest, CollisionBuildRefusesPointsPastAnyCoordinate) {
    s_models[u"far.mdl"] = {{V(3.0e9f, 0), V(0, 0, 0, 2)}, {{0, 5}}};
    const TArray<wchar> names = MapNameList({u"far.mdl"});
    MapDescProps desc;
    desc.props = {{0, {0, 0, 0}, {}, 128, 0, {}}};
    EXPECT_TRUE(Bloat(desc, &names).empty());
}

// ---- The set ----

namespace {

PropRecord Record(float x, float y, float radius = 0, uint8_t flags = 0) {
    return {0, {x, y, 0}, {0, 0, -1}, {0, 1, 0}, 1, radius, flags, 0};
}

// The partition cells a prop covers: x0, y0, x1, y1.
std::vector<unsigned> CellsOf(const IProps::Prop* prop) {
    return {prop->entry.rect[0], prop->entry.rect[1], prop->entry.rect[2], prop->entry.rect[3]};
}

// Level-3 bitmaps of the visibility window with the given cells set (x, y in bits).
struct Bitmaps {
    uint32_t words[2][100] = {};
    void Set(unsigned type, unsigned x, unsigned y) { words[type][y * 2 + (x >> 5)] |= 1u << (x & 31); }
    void Clear() { memset(words, 0, sizeof(words)); }
    const uint32_t* maps[2] = {words[0], words[1]};
};

} // namespace

TEST(PropSet, TablesKeysAndNames) {
    Props* props = PrCreate(RECT);
    PropsAdd(props, Record(0, 0), u"a.mdl");
    PropsAdd(props, Record(10, 0), u"A.MDL");
    PropsAdd(props, Record(20, 0), u"b.mdl");
    EXPECT_EQ(props->modelData.size(), 2u); // names shared without regard to case
    EXPECT_EQ(props->propArray[0]->modelData, props->propArray[1]->modelData);
    const float grey[5] = {0.5f, 1, 0, 1, 1}, other[5] = {0.5f, 1, 0, 1, 2};
    PrSetColorAdjust(props, 0, grey);
    PrSetColorAdjust(props, 1, grey);
    PrSetColorAdjust(props, 2, other);
    EXPECT_EQ(props->propArray[0]->colorIndex, 1u);
    EXPECT_EQ(props->propArray[1]->colorIndex, 1u); // an equal adjustment reuses its entry
    EXPECT_EQ(props->propArray[2]->colorIndex, 2u);
    EXPECT_EQ(props->colors.Count(), 3u);
    auto callback = [](HGrTexture, uint32_t, unsigned) {};
    PrSetTextureCallback(props, 0, 5, callback);
    PrSetTextureCallback(props, 1, 5, callback);
    PrSetTextureCallback(props, 2, 0, callback);
    EXPECT_EQ(props->propArray[0]->callbackIndex, 1u);
    EXPECT_EQ(props->propArray[1]->callbackIndex, 1u);
    EXPECT_EQ(props->propArray[2]->callbackIndex, 0u);
    EXPECT_EQ(PrFindIndex(props, 5), -1);
    EXPECT_EQ(PrGetFileName(props, 0), nullptr); // no model yet
    EXPECT_EQ(PrGetModel(props, 0), nullptr);
    float altitude = 5;
    EXPECT_EQ(PrQueryAltitude(props, 0, 0, {0, 0, 0}, 1, &altitude), 0u);
    EXPECT_EQ(altitude, 0.0f);
    EXPECT_DEATH(PrGetFileName(props, 3), "propIndex < props->propArray.Count\\(\\)");
    PrDestroy(props);
}

TEST(PropSet, ViewDistanceFollowsTheDistanceFactor) {
    const struct { float factor, distance; } cases[] = {{1, 21504}, {0, 21504}, {1.5f, 32256}, {2, 36864}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        PrSetDistanceFactor(c.factor);
        Props* props = PrCreate(RECT);
        EXPECT_EQ(props->viewDistance, c.distance);
        PrDestroy(props);
    }
    PrSetDistanceFactor(1);
}

TEST(PropSet, PartitionRadius) {
    Props* props = PrCreate(RECT);
    // Radius 0 and an unknown model: 200 units, cells 3 to 4 across (x from -100 to 300).
    IProps::Prop* unknown = PropsAdd(props, Record(100, 100), u"a.mdl");
    EXPECT_EQ(CellsOf(unknown), (std::vector<unsigned>{3, 3, 5, 5}));
    IProps::Prop* given = PropsAdd(props, Record(100, 100, 10), u"a.mdl");
    EXPECT_EQ(CellsOf(given), (std::vector<unsigned>{4, 3, 5, 4}));
    // Once a model of the file told its radius, new props of radius 0 take it times their scale.
    unknown->modelData->radius = 20;
    unknown->modelData->state |= PROP_MODEL_BOUNDS;
    PropRecord scaled = Record(100, 100);
    scaled.scale = 2;
    EXPECT_EQ(CellsOf(PropsAdd(props, scaled, u"a.mdl")), (std::vector<unsigned>{4, 3, 5, 4}));
    // Unpartitioned props stay out of the partition.
    EXPECT_EQ(CellsOf(PropsAdd(props, Record(0, 0, 0, PROP_FLAG_UNPARTITIONED), u"a.mdl")),
              (std::vector<unsigned>{0, 0, 0, 0}));
    EXPECT_EQ(props->unpartitioned.Count(), 1u);
    PrDestroy(props);
}

TEST(PropSet, RectanglesThePartitionCannotCover) {
    MapLogCapture log;
    const MathRect bad[] = {{0, 0, 0, 0}, {0, 0, 400000, 3072}, {NAN, 0, 3072, 3072}};
    const MapBytes payload = BloatedProps({});
    const TArray<wchar> names = MapNameList({u"rock.mdl"});
    for (const MathRect& rect : bad) {
        EXPECT_EQ(PrImport(rect, (unsigned)payload.size(), payload.data(), &names, 0), nullptr);
        Props* props = PrCreate(rect);
        PropsAdd(props, Record(0, 0), u"a.mdl");
        Bitmaps bitmaps;
        bitmaps.Set(0, 20, 20);
        PrUpdateView(props, {0, 0, -100}, {0, 100, 0}, 30000, bitmaps.maps);
        EXPECT_EQ(PrGetViewList(props, 0).Count(), 0u);
        PrDestroy(props);
    }
    EXPECT_EQ(log.Count(LOG_ERROR, "cannot be partitioned"), 6u);
}

// ---- Culling ----

TEST(PropView, ListsFromVisibleCells) {
    Props* props = PrCreate(RECT);
    // The camera at the origin: partition cell c maps to bit c + 20 on both axes.
    IProps::Prop* wide = PropsAdd(props, Record(100, 100, 2000), u"a.mdl");   // cells 2 to 5
    IProps::Prop* lone = PropsAdd(props, Record(-5000, -5000, 10), u"a.mdl"); // cell (0, 7)
    IProps::Prop* always = PropsAdd(props, Record(0, 0, 0, PROP_FLAG_UNPARTITIONED), u"a.mdl");
    Bitmaps bitmaps;
    for (unsigned y = 22; y < 26; ++y)
        for (unsigned x = 22; x < 26; ++x) bitmaps.Set(0, x, y);
    bitmaps.Set(1, 20, 27);
    bitmaps.Set(1, 23, 23);
    PrUpdateView(props, {0, 0, -100}, {0, 100, 0}, 30000, bitmaps.maps);
    const TArray<IProps::Prop*>& list0 = PrGetViewList(props, 0);
    const TArray<IProps::Prop*>& list1 = PrGetViewList(props, 1);
    ASSERT_EQ(list0.Count(), 2u); // the wide prop once for its 16 visible cells
    EXPECT_EQ(list0[0], wide);
    EXPECT_EQ(list0[1], always);
    ASSERT_EQ(list1.Count(), 3u); // cells row by row from the top
    EXPECT_EQ(list1[0], wide);
    EXPECT_EQ(list1[1], lone);
    EXPECT_EQ(list1[2], always);

    // A short far distance: one cell around the camera's cell (4, 4) -> cells 3 and 4 only.
    bitmaps.Clear();
    bitmaps.Set(0, 20, 20);
    PrUpdateView(props, {0, 0, -100}, {0, 100, 0}, 1000, bitmaps.maps);
    EXPECT_EQ(PrGetViewList(props, 0).Count(), 1u); // cell 0 is out of range: only the unpartitioned one
    bitmaps.Set(0, 23, 23);
    PrUpdateView(props, {0, 0, -100}, {0, 100, 0}, 1000, bitmaps.maps);
    EXPECT_EQ(PrGetViewList(props, 0).Count(), 2u);
    PrDestroy(props);
}

TEST(PropView, ListsEqualACheckOfEveryProp) {
    std::mt19937 random(58);
    const MathRect rect = {-24576, -24576, 24576, 24576}; // 32 x 32 cells
    for (unsigned round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        Props* props = PrCreate(rect);
        for (unsigned i = 0; i < 300; ++i)
            PropsAdd(props,
                     Record((float)(random() % 49000) - 24500, (float)(random() % 49000) - 24500,
                            (float)(1 + random() % 3000), random() % 50 ? 0 : PROP_FLAG_UNPARTITIONED),
                     u"a.mdl");
        Bitmaps bitmaps;
        for (unsigned type = 0; type < 2; ++type)
            for (unsigned i = 0; i < 600; ++i) bitmaps.Set(type, random() % 50, random() % 50);
        const MathVec3 eye = {(float)(random() % 49000) - 24500, (float)(random() % 49000) - 24500, -500};
        const float far = (float)(random() % 40000);
        PrUpdateView(props, eye, {eye.x + 1, eye.y, eye.z}, far, bitmaps.maps);
        // Every prop whose cells meet a visible cell within range of the camera's cell, in any order.
        const unsigned col = (unsigned)((eye.x - rect.x0) / 96), row = (unsigned)((rect.y1 - eye.y) / 96);
        const int cx = (int)(col >> 4), cy = (int)(row >> 4);
        const int radius = (int)std::ceil(std::min(far, PR_VIEW_DISTANCE) / PR_CELL_UNITS);
        for (unsigned type = 0; type < 2; ++type) {
            std::multiset<const IProps::Prop*> expected, found;
            for (unsigned i = 0; i < props->propArray.Count(); ++i) {
                const IProps::Prop* prop = props->propArray[i];
                bool seen = (prop->flags & PROP_FLAG_UNPARTITIONED) != 0;
                for (int y = prop->entry.rect[1]; !seen && y < prop->entry.rect[3]; ++y)
                    for (int x = prop->entry.rect[0]; !seen && x < prop->entry.rect[2]; ++x) {
                        if (x < cx - radius || x >= cx + radius || y < cy - radius || y >= cy + radius)
                            continue;
                        const int bx = (x & 1) + ((x >> 1) - (int)(col >> 5) + 12) * 2;
                        const int by = (y & 1) + ((y >> 1) - (int)(row >> 5) + 12) * 2;
                        if (bx < 0 || by < 0 || bx >= 50 || by >= 50) continue;
                        seen = (bitmaps.words[type][by * 2 + (bx >> 5)] >> (bx & 31)) & 1;
                    }
                if (seen) expected.insert(prop);
            }
            const TArray<IProps::Prop*>& list = PrGetViewList(props, type);
            for (unsigned i = 0; i < list.Count(); ++i) found.insert(list[i]);
            EXPECT_EQ(found, expected);
        }
        PrDestroy(props);
    }
}

// ---- Fading and the cylinder ----

TEST(PropFade, TimerAndOpacity) {
    IProps::Prop prop = {};
    prop.opacity = 1;
    prop.fadeTimer = 1.5f;
    // Frames of an eighth of a second, which add up without rounding.
    auto run = [&](bool occluding, unsigned frames) {
        bool changed = false;
        for (unsigned i = 0; i < frames; ++i) changed |= PrFadeStep(&prop, 0.125f, occluding);
        return changed;
    };
    EXPECT_FALSE(run(true, 12)); // hides the target 1.5 s before it starts fading
    EXPECT_EQ(prop.fadeTimer, 0.0f);
    EXPECT_TRUE(run(true, 3)); // 2 per second
    EXPECT_EQ(prop.opacity, 0.25f);
    run(true, 1);
    EXPECT_EQ(prop.opacity, 0.2f); // not below 0.2
    EXPECT_FALSE(run(true, 8));
    EXPECT_FALSE(run(false, 4)); // returns 0.5 s after it stops hiding
    EXPECT_EQ(prop.fadeTimer, 0.5f);
    run(false, 1);
    EXPECT_NEAR(prop.opacity, 0.7f, 1e-6f); // 4 per second
    EXPECT_EQ(prop.fadeTimer, 0.5f);
    run(false, 1);
    EXPECT_EQ(prop.opacity, 1.0f);
    EXPECT_EQ(prop.fadeTimer, 1.5f);
    // An opaque prop that stops hiding before its timer ran out stays opaque, its timer back at 1.5.
    run(true, 8);
    EXPECT_EQ(prop.fadeTimer, 0.5f);
    EXPECT_FALSE(run(false, 1));
    EXPECT_EQ(prop.opacity, 1.0f);
    EXPECT_EQ(prop.fadeTimer, 1.5f);
}

TEST(PropFade, Cylinder) {
    Props* props = PrCreate(RECT);
    PropRecord record = Record(0, 0);
    record.position.z = 0;
    record.scale = 2;
    PropsAdd(props, record, u"a.mdl");
    PropModelData* data = props->propArray[0]->modelData;
    data->radius = 10; // 20 after scaling, from z -100 (top) to z 0
    data->top = 50;
    data->bottom = 0;
    const struct {
        const char* name;
        MathVec3 start, direction;
        float distance;
        unsigned hit;
        float result;
    } cases[] = {
        {"through the middle", {-100, 0, -50}, {1, 0, 0}, 200, 1, 80},
        {"short of it", {-100, 0, -50}, {1, 0, 0}, 70, 0, 70},
        {"passes above", {-100, 0, -150}, {1, 0, 0}, 200, 0, 200},
        {"passes below", {-100, 0, 10}, {1, 0, 0}, 200, 0, 200},
        {"misses the circle", {-100, 30, -50}, {1, 0, 0}, 200, 0, 200},
        {"distance below 0.1", {-10.05f, 0, -50}, {1, 0, 0}, 0.09f, 0, 0.09f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float distance = c.distance;
        EXPECT_EQ(PrIntersectCylinder(props, 0, c.start, c.direction, &distance), c.hit);
        EXPECT_NEAR(distance, c.result, 1e-3f);
    }
    PrDestroy(props);
}

// ---- In a map ----

TEST_F(PropChunkTest, MapBloatsAndLoadsItsLayers) {
    MapFakeReset();
    s_models[u"house.mdl"] = {{V(0, 0, 1), V(10, 0, 1), V(10, 10, 1, 2)}, {{0, 30}}};
    MapDesc desc = MapDescSmall(MAP_STAGE_STRIP, u"Maps\\props.map");
    MapDescProps props;
    props.props = {{0, {100, 200, 0}, {}, 127, 0, {{5, 5}, {-5, 5}}}, {0, {-300, 0, 0}, {}, 127, 0, {}}};
    props.keys = {{77, 1}};
    MapDescChunk& chunk = MapDescFind(desc, MAP_CHUNK_PROPS);
    chunk.data = MapWritePropsStripped(props);
    chunk.hasList = true;
    chunk.list = {u"house.mdl"};
    MapDescFind(desc, MAP_CHUNK_LOCATIONS).data = MapWriteLocations(MAP_STAGE_STRIP, {{1, {{1, 2, 128, 0}}}});
    MapDescFind(desc, MAP_CHUNK_OCCLUDERS).data =
        MapWriteOccluders({{3, {{0, 0, 0}, {10, 0, 0}, {10, 0, -10}, {0, 0, -10}}}});
    const MapBytes stripped = MapWriteFile(desc);
    TArray<uint8_t> bloated;
    MsProgress progress;
    ASSERT_EQ(MapDataBloat(u"Maps\\props.map", (unsigned)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
                           MAP_STAGE_BLOAT, &progress, &bloated, nullptr, nullptr),
              1u);
    // The path bloat received the collision build: 2 outline points, 3 layer points a prop.
    const MapFakePathProps& received = MapFakeGetPathProps();
    EXPECT_TRUE(received.present);
    EXPECT_EQ(received.points.size(), 2u + 6u);
    EXPECT_EQ(received.owners, (std::vector<uint16_t>{0, 0, 1}));

    MapContext* map =
        MapDataLoad(MAP_TYPE_CLIENT, u"Maps\\props.map", 0, bloated.Count(), bloated.Ptr(), &progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->props && map->locations && map->occluders);
    EXPECT_EQ(PrGetCount(map->props), 2u);
    EXPECT_EQ(PrFindIndex(map->props, 77), 1);
    EXPECT_EQ(map->props->collisionPoints.Count(), 0u); // loading keeps none
    ASSERT_EQ(map->locations->lists[1].Count(), 1u);
    EXPECT_EQ(map->occluders->occluders.Count(), 1u);
    MapDataDestroy(map);

    // Without the chunks the layers are created empty.
    MapDescRemove(desc, MAP_CHUNK_PROPS);
    MapDescRemove(desc, MAP_CHUNK_LOCATIONS);
    MapDescRemove(desc, MAP_CHUNK_OCCLUDERS);
    const MapBytes bare = MapWriteFile(desc);
    bloated.Trim(0);
    ASSERT_EQ(MapDataBloat(u"Maps\\props.map", (unsigned)bare.size(), bare.data(), MAP_TYPE_CLIENT,
                           MAP_STAGE_BLOAT, &progress, &bloated, nullptr, nullptr),
              1u);
    EXPECT_FALSE(MapFakeGetPathProps().present);
    map = MapDataLoad(MAP_TYPE_CLIENT, u"Maps\\props.map", 0, bloated.Count(), bloated.Ptr(), &progress);
    ASSERT_TRUE(map);
    EXPECT_EQ(PrGetCount(map->props), 0u);
    EXPECT_EQ(map->locations->lists[0].Count(), 0u);
    EXPECT_EQ(map->occluders->occluders.Count(), 0u);
    MapDataDestroy(map);
}

// ---- Drawing, on the recording back end ----

namespace {

// Props whose model files are missing are drawn as the model engine's white cylinder (radius 36, 72 up).
struct PropDrawTest : GrDeviceFixture {
    Props* props = nullptr;
    Bitmaps bitmaps;
    void SetUp() override {
        GrDeviceFixture::SetUp();
        props = PrCreate(RECT);
        for (unsigned y = 0; y < 50; ++y)
            for (unsigned x = 0; x < 50; ++x) bitmaps.Set(0, x, y);
    }
    void TearDown() override {
        PrDestroy(props);
        GrDeviceFixture::TearDown();
    }
    // Views from eye to target and draws one frame of seconds as update counter.
    unsigned Frame(MathVec3 eye, MathVec3 target, float seconds, uint32_t counter) {
        PrUpdateView(props, eye, target, 30000, bitmaps.maps);
        TArray<HGrModel> drawn;
        PrRender(props, 0, seconds, counter, &drawn, nullptr);
        return drawn.Count();
    }
};

} // namespace

TEST_F(PropDrawTest, ModelsAreMadeOnTheFirstDraw) {
    MapLogCapture log;
    IProps::Prop* prop = PropsAdd(props, Record(100, 100), u"missing-prop.mdl");
    IProps::Prop* always = PropsAdd(props, Record(-3000, 0, 0, PROP_FLAG_UNPARTITIONED), u"missing-prop.mdl");
    EXPECT_EQ(CellsOf(prop), (std::vector<unsigned>{3, 3, 5, 5})); // 200 while the model is unknown
    EXPECT_EQ(Frame({0, 0, -100}, {0, 100, -100}, 0.1f, 1), 2u);
    ASSERT_TRUE(PrGetFileName(props, 0));
    EXPECT_EQ(std::u16string(PrGetFileName(props, 0)), u"missing-prop.mdl");
    // Inserted again with the model's radius; the unpartitioned prop stays out of the partition, so it is
    // listed once.
    EXPECT_EQ(CellsOf(prop), (std::vector<unsigned>{4, 3, 5, 4}));
    EXPECT_EQ(CellsOf(always), (std::vector<unsigned>{0, 0, 0, 0}));
    PrUpdateView(props, {0, 0, -100}, {0, 100, -100}, 30000, bitmaps.maps);
    EXPECT_EQ(PrGetViewList(props, 0).Count(), 2u);
    HModel model = PrGetModel(props, 0);
    ASSERT_TRUE(model);
    HandleClose(model);
    float distance = 1000;
    EXPECT_EQ(PrIntersectModels(props, 0, {100, -500, -36}, {0, 1, 0}, &distance), 1u);
    EXPECT_LT(distance, 1000.0f);
}

TEST_F(PropDrawTest, APropHidingTheTargetFadesAndReturns) {
    IProps::Prop* prop = PropsAdd(props, Record(0, 500), u"missing-prop.mdl");
    const MathVec3 eye = {0, 0, -36}, hidden = {0, 1000, -36}, aside = {1000, 0, -36};
    uint32_t counter = 1;
    Frame(eye, hidden, 0.125f, counter++);
    ASSERT_GT(prop->modelData->top, 36.0f);
    for (unsigned i = 0; i < 11; ++i) Frame(eye, hidden, 0.125f, counter++);
    EXPECT_EQ(prop->opacity, 1.0f); // 1.5 s before it starts
    for (unsigned i = 0; i < 4; ++i) Frame(eye, hidden, 0.125f, counter++);
    EXPECT_EQ(prop->opacity, 0.2f);
    for (unsigned i = 0; i < 6; ++i) Frame(eye, aside, 0.125f, counter++);
    EXPECT_EQ(prop->opacity, 1.0f);

    // Fading off: opacities stay as they are.
    for (unsigned i = 0; i < 14; ++i) Frame(eye, hidden, 0.125f, counter++);
    const float opacity = prop->opacity;
    EXPECT_LT(opacity, 1.0f);
    PrEnableFade(props, 0);
    for (unsigned i = 0; i < 10; ++i) Frame(eye, aside, 0.125f, counter++);
    EXPECT_EQ(prop->opacity, opacity);
    PrEnableFade(props, 1);

    // The eye on its target: no direction to test, nothing changes, nothing asserts.
    Frame(hidden, hidden, 0.125f, counter++);
    EXPECT_EQ(prop->opacity, opacity);
}

TEST_F(PropDrawTest, LowPropsAndFlaggedModelsNeverFade) {
    IProps::Prop* prop = PropsAdd(props, Record(0, 500), u"missing-prop.mdl");
    uint32_t counter = 1;
    Frame({0, 0, -36}, {0, 1000, -36}, 0.125f, counter++);
    for (uint32_t state : {0u, PROP_MODEL_NO_FADE}) {
        prop->modelData->top = state ? 72.0f : 36.0f;
        prop->modelData->state = PROP_MODEL_BOUNDS | state;
        for (unsigned i = 0; i < 20; ++i) Frame({0, 0, -36}, {0, 1000, -36}, 0.125f, counter++);
        EXPECT_EQ(prop->opacity, 1.0f);
    }
}

TEST_F(PropDrawTest, AMapsPropsAreListedDrawnAndFade) {
    MapFakeReset();
    s_models.clear();
    g_propReadCollision = ReadFake; // no collision data for the fixture model: it stands on its outline
    MapDesc desc = MapDescSmall(MAP_STAGE_STRIP, u"Maps\\props.map");
    MapDescProps desc2;
    desc2.props = {{0, {0, 500, 0}, {}, 127, 0, {{36, 0}, {0, 36}}},
                   {0, {2000, 2000, 0}, {}, 127, 0, {}},
                   {0, {-5000, -5000, 0}, {}, 127, 0, {}}};
    MapDescChunk& chunk = MapDescFind(desc, MAP_CHUNK_PROPS);
    chunk.data = MapWritePropsStripped(desc2);
    chunk.hasList = true;
    chunk.list = {u"missing-prop.mdl"};
    const MapBytes stripped = MapWriteFile(desc);
    TArray<uint8_t> bloated;
    MsProgress progress;
    ASSERT_EQ(MapDataBloat(u"Maps\\props.map", (unsigned)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
                           MAP_STAGE_BLOAT, &progress, &bloated, nullptr, nullptr),
              1u);
    MapContext* map =
        MapDataLoad(MAP_TYPE_CLIENT, u"Maps\\props.map", 0, bloated.Count(), bloated.Ptr(), &progress);
    ASSERT_TRUE(map);
    PrDestroy(props);
    props = map->props;
    // The map is 4 x 4 cells (bits 22 to 25 from the origin): every cell is visible; the third prop stands
    // outside the map and is never listed.
    bitmaps.Clear();
    for (unsigned y = 22; y < 26; ++y)
        for (unsigned x = 22; x < 26; ++x) bitmaps.Set(0, x, y);
    const MathVec3 eye = {0, 0, -36}, hidden = {0, 1000, -36}, aside = {-1000, 0, -36};
    EXPECT_GT(Frame(eye, hidden, 0.125f, 1), 0u);
    EXPECT_EQ(PrGetViewList(props, 0).Count(), 2u);
    EXPECT_TRUE(PrGetFileName(props, 0) && PrGetFileName(props, 1));
    EXPECT_EQ(PrGetFileName(props, 2), nullptr);
    for (uint32_t counter = 2; counter < 17; ++counter) Frame(eye, hidden, 0.125f, counter);
    EXPECT_EQ(props->propArray[0]->opacity, 0.2f);
    EXPECT_EQ(props->propArray[1]->opacity, 1.0f);
    for (uint32_t counter = 17; counter < 23; ++counter) Frame(eye, aside, 0.125f, counter);
    EXPECT_EQ(props->propArray[0]->opacity, 1.0f);
    props = nullptr;
    MapDataDestroy(map);
    props = PrCreate(RECT);
}
