// ZnPopulateTest.cpp: population over a scripted terrain: determinism, density and patterns, candidate
// sharing between layers, the site test, orientation, and the placements exported per level.
#include "Engine/Map/Zones/ZnLocal.h"

#include "Engine/Map/Tests/MapWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace {

const MathRect POPULATE_RECT = {-12288, -12288, 12288, 12288};
constexpr uint16_t HEIGHT_1000 = 34078; // a zone height of about 1000: the flat terrain at 0 lies above it

// The scripted terrain: flat at altitude 0 with one normal and one texture flag word everywhere.
struct FakeGround {
    float altitude = 0;
    MathVec3 normal = {0, 0, -1};
    uint32_t textureFlags = 0;
    unsigned fullLight = 0;
} s_ground;

std::map<std::u16string, float> s_radius; // the scripted model files' bounding radii

const ZnTerrainCalls FAKE_TERRAIN = {
    [](TrnTerrain*, float, float, float* z, MathVec3* normal) -> unsigned {
        *z = s_ground.altitude;
        *normal = s_ground.normal;
        return 1;
    },
    [](TrnTerrain*, const TrnRect& r, float* heights) {
        for (unsigned i = 0; i < (r.x1 - r.x0) * (r.y1 - r.y0); ++i) heights[i] = s_ground.altitude;
    },
    [](TrnTerrain*, const TrnRect& r, uint32_t* flags) {
        for (unsigned i = 0; i < (r.x1 - r.x0) * (r.y1 - r.y0); ++i) flags[i] = s_ground.textureFlags;
    },
    [](TrnTerrain*, float, float) -> unsigned { return s_ground.fullLight; },
};

bool ReadFakeModel(const wchar* name, uint32_t* classFlags, TArray<uint8_t>* records) {
    auto found = s_radius.find(name);
    if (found == s_radius.end()) return false;
    *classFlags = 0;
    uint8_t record[16] = {};
    const uint32_t type = 1;
    memcpy(record, &type, 4);
    memcpy(record + 4, &found->second, 4);
    records->Add(record, 16);
    return true;
}

MapDescZoneLayer Layer(float spacing, float density, uint8_t pattern, unsigned models = 1,
                       uint32_t flags = 0) {
    MapDescZoneLayer layer;
    layer.spacing = spacing;
    layer.density = density;
    layer.pattern = pattern;
    for (unsigned i = 0; i < models; ++i) layer.models.push_back({(float)(i + 1) / (float)models, flags});
    return layer;
}

MapDescZone Square(float x0, float y0, float x1, float y1, uint8_t seed = 3) {
    MapDescZone zone;
    zone.defId = 1;
    zone.seed = seed;
    zone.heightCode = HEIGHT_1000;
    zone.vertices = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    return zone;
}

struct ZnPopulateTest : ::testing::Test {
    void SetUp() override {
        saved = g_znTerrain;
        savedRead = g_znReadModel;
        g_znTerrain = FAKE_TERRAIN;
        g_znReadModel = ReadFakeModel;
        s_ground = {};
        s_radius.clear();
        ZnSetDetailLevel(1);
    }
    void TearDown() override {
        if (zones) ZnDestroy(zones);
        g_znTerrain = saved;
        g_znReadModel = savedRead;
    }
    // Loads one definition of layers over zones; model k of all layers is named "m<k>".
    void Load(const std::vector<MapDescZoneLayer>& layers, const std::vector<MapDescZone>& zoneList) {
        MapDescZones desc;
        MapDescZoneDef def;
        def.id = 1;
        def.layers = layers;
        desc.defs = {def};
        desc.zones = zoneList;
        std::vector<std::u16string> names;
        for (const MapDescZoneLayer& layer : layers)
            for (size_t i = 0; i < layer.models.size(); ++i) {
                names.push_back(u"m" + std::u16string(1, (char16_t)(u'0' + names.size())));
                s_radius[names.back()] = 10;
            }
        nameList = MapNameList(names);
        const MapBytes stripped = MapWriteZones(MAP_STAGE_STRIP, desc);
        TArray<uint8_t> bloated;
        ASSERT_TRUE(ZnBloat(POPULATE_RECT, 0, (unsigned)stripped.size(), stripped.data(), &bloated));
        zones = ZnLoad(POPULATE_RECT, 0, bloated.Count(), bloated.Ptr(), &nameList);
        ASSERT_TRUE(zones);
    }
    std::vector<ZnPlacement> Export(unsigned minLevel, unsigned nonZeroOnly = 0) {
        TArray<ZnPlacement> out;
        ZnGetPlacements(zones, minLevel, nonZeroOnly, &out);
        return std::vector<ZnPlacement>(out.Ptr(), out.Term());
    }

    ZnTerrainCalls saved;
    FZnReadModel savedRead;
    Zones* zones = nullptr;
    TArray<wchar> nameList;
};

bool SamePlacements(const std::vector<ZnPlacement>& a, const std::vector<ZnPlacement>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const ZnPlacement& p = a[i];
        const ZnPlacement& q = b[i];
        if (memcmp(&p.position, &q.position, sizeof(float) * 11) != 0 || p.scale != q.scale ||
            p.fileName != q.fileName)
            return false;
    }
    return true;
}

} // namespace

TEST_F(ZnPopulateTest, SameCellsGiveTheSamePropsBitForBit) {
    MapDescZoneLayer trees = Layer(200, 0.7f, 0, 3);
    trees.scale = 0.3f;
    trees.models[0].second = ZN_MODEL_TILT;
    s_ground.normal = {0.2f, 0.1f, -0.97f};
    Load({trees, Layer(50, 0.5f, 1, 2), Layer(20, 0.9f, 3)}, {Square(-4000, -3500, 5200, 4100)});
    const std::vector<ZnPlacement> first = Export(2);
    const std::vector<ZnPlacement> second = Export(2);
    EXPECT_GT(first.size(), 20u);
    EXPECT_TRUE(SamePlacements(first, second));
    // Another zone seed moves them.
    ZnDestroy(zones);
    zones = nullptr;
    Load({trees, Layer(50, 0.5f, 1, 2), Layer(20, 0.9f, 3)}, {Square(-4000, -3500, 5200, 4100, 4)});
    EXPECT_FALSE(SamePlacements(first, Export(2)));
}

TEST_F(ZnPopulateTest, DensityZeroPlacesNothingAndPatternFourFillsEveryCandidate) {
    Load({Layer(200, 0, 0)}, {Square(-10, -10, 4618, 4618)});
    EXPECT_TRUE(Export(1).empty());
    ZnDestroy(zones);
    zones = nullptr;
    // Level 4 (cells of 1536): a 3 x 3 block of whole cells, every candidate at d + spacing; the cells
    // around it are crossed by the zone's edge, and none of their candidates keeps its spacing inside.
    Load({Layer(200, 1, 4)}, {Square(-10, -10, 4618, 4618)});
    const std::vector<ZnPlacement> placements = Export(4);
    ASSERT_EQ(placements.size(), 45u);
    const float side = 1536, offset = (0.4f * side - 2 * 200) + 200;
    const float candidates[5][2] = {{0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};
    unsigned found = 0;
    for (int cy = 0; cy < 3; ++cy)
        for (int cx = 0; cx < 3; ++cx)
            for (const auto& c : candidates) {
                const float x = (float)cx * side + c[0] * side + offset,
                            y = (float)cy * side + c[1] * side + offset;
                for (const ZnPlacement& p : placements)
                    if (p.position.x == x && p.position.y == y) ++found;
            }
    EXPECT_EQ(found, 45u);
    EXPECT_EQ(placements[0].radius, 10.0f);
    EXPECT_EQ(placements[0].position.z, 0.0f); // the terrain's altitude
}

TEST_F(ZnPopulateTest, CandidatesTakenByALayerAreNotOfferedToLaterOnes) {
    MapDescZoneLayer full = Layer(200, 1, 4);
    MapDescZoneLayer later = Layer(200, 1, 4);
    Load({full, later}, {Square(-10, -10, 4618, 4618)});
    const std::vector<ZnPlacement> placements = Export(4);
    ASSERT_EQ(placements.size(), 45u);
    for (const ZnPlacement& p : placements) EXPECT_EQ(std::u16string(p.fileName), u"m0");
}

TEST_F(ZnPopulateTest, ExportTakesTheLevelsAskedFor) {
    // One layer per level 1-4, model "m<level - 1>".
    Load({Layer(10, 1, 4), Layer(20, 1, 4), Layer(40, 1, 4), Layer(100, 1, 4)}, {Square(0, 0, 6144, 6144)});
    for (unsigned minLevel = 1; minLevel < ZONE_LEVEL_COUNT; ++minLevel) {
        std::map<std::u16string, unsigned> byName;
        for (const ZnPlacement& p : Export(minLevel)) ++byName[p.fileName];
        for (unsigned level = 1; level < ZONE_LEVEL_COUNT; ++level) {
            const std::u16string name = u"m" + std::u16string(1, (char16_t)(u'0' + level - 1));
            EXPECT_EQ(byName.count(name) != 0, level >= minLevel) << minLevel << " " << level;
        }
    }
    // Radius 0 models leave nonZeroOnly exports.
    ZnDestroy(zones);
    zones = nullptr;
    Load({Layer(100, 1, 4)}, {Square(0, 0, 6144, 6144)});
    s_radius[u"m0"] = 0; // read on first use, which comes with the export
    EXPECT_TRUE(Export(2, 1).empty());
    EXPECT_FALSE(Export(2, 0).empty());
}

TEST_F(ZnPopulateTest, KeepOutRadiusOfCoarserPropsClearsFinerCandidates) {
    // Without a keep-out radius the finer layer fills the zone; with one that reaches across a level-4
    // cell only the candidates of cells whose parent holds no prop remain: those of the row and column
    // just outside the zone's low edges, whose jitter reaches a little way in.
    for (float radius : {0.0f, 3000.0f}) {
        MapDescZoneLayer big = Layer(200, 1, 4);
        big.radius = radius;
        Load({big, Layer(50, 1, 4)}, {Square(-10, -10, 4618, 4618)});
        unsigned coarse = 0, fine = 0, fineInside = 0;
        for (const ZnPlacement& p : Export(3)) {
            if (std::u16string(p.fileName) == u"m0") {
                ++coarse;
                continue;
            }
            ++fine;
            fineInside += p.position.x > 110 && p.position.y > 110;
        }
        EXPECT_EQ(coarse, 45u);
        if (radius == 0)
            EXPECT_GT(fineInside, 100u);
        else
            EXPECT_EQ(fineInside, 0u);
        EXPECT_GT(fine, 0u);
        ZnDestroy(zones);
        zones = nullptr;
    }
}

TEST_F(ZnPopulateTest, KeepOutReachesAcrossTheEdgeFromTheNeighbouringCoarserCell) {
    // Level-3 props (spacing 40, cells of 768) on pattern 4 stand 267.2 into their cell from its low corner:
    // slot 0 of coarse cell (1, 1) at (1496, 1649.6) pokes into the cell north of it, slot 1 of the same
    // cell at (1649.6, 1188.8) into the cell east of it. Level-2 candidates (spacing 20, cells of 384) near
    // them are refused only through that neighbour, as no prop of their own parent comes within 220.
    const struct {
        const char* what;
        MathVec2 candidate;
    } cases[] = {
        {"slot 0 of the cell south of the parent", {1439.2f, 1823.2f}},
        {"slot 1 of the cell west of the parent", {1669.6f, 1132.0f}},
    };
    for (float radius : {0.0f, 200.0f}) {
        MapDescZoneLayer coarse = Layer(40, 1, 4);
        coarse.radius = radius;
        Load({coarse, Layer(20, 1, 4)}, {Square(-10, -10, 4618, 4618)});
        const std::vector<ZnPlacement> placed = Export(2);
        for (const auto& c : cases) {
            bool found = false;
            for (const ZnPlacement& p : placed)
                found = found || (std::u16string(p.fileName) == u"m1" &&
                                  std::fabs(p.position.x - c.candidate.x) < 0.5f &&
                                  std::fabs(p.position.y - c.candidate.y) < 0.5f);
            EXPECT_EQ(found, radius == 0) << c.what << ", radius " << radius;
        }
        ZnDestroy(zones);
        zones = nullptr;
    }
}

TEST_F(ZnPopulateTest, SiteTestAnswers) {
    Load({Layer(100, 1, 4)}, {});
    struct Case {
        const char* what;
        float x, altitude;
        uint32_t textureFlags;
        MathVec3 normal;
        uint32_t modelFlags;
        unsigned fullLight;
        float spacing;
        unsigned result;
    } cases[] = {
        {"plain ground", 0, 0, 0, {0, 0, -1}, 0, 0, 50, 0},
        {"off the map", 13000, 0, 0, {0, 0, -1}, 0, 0, 50, 2},
        {"fully lit", 0, 0, 0, {0, 0, -1}, 0, 1, 50, 1},
        {"fully lit but wide", 0, 0, 0, {0, 0, -1}, 0, 1, 80, 0},
        {"texture 0x2", 0, 0, 0x2, {0, 0, -1}, 0, 0, 50, 2},
        {"texture 0x2 allowed", 0, 0, 0x2, {0, 0, -1}, ZN_MODEL_ANY_TEXTURE, 0, 50, 0},
        {"needs texture 0x40", 0, 0, 0, {0, 0, -1}, ZN_MODEL_NEEDS_TEXTURE, 0, 50, 2},
        {"has texture 0x40", 0, 0, 0x40, {0, 0, -1}, ZN_MODEL_NEEDS_TEXTURE, 0, 50, 0},
        {"ground below the zone height", 0, 990, 0, {0, 0, -1}, 0, 0, 50, 2},
        {"no height test", 0, 990, 0, {0, 0, -1}, ZN_MODEL_NO_HEIGHT_TEST, 0, 50, 0},
        {"at zone height: ground above", 0, 0, 0, {0, 0, -1}, ZN_MODEL_AT_ZONE_HEIGHT, 0, 50, 2},
        {"at zone height: ground below", 0, 1010, 0, {0, 0, -1}, ZN_MODEL_AT_ZONE_HEIGHT, 0, 50, 0},
        {"under water: too shallow", 0, 1100, 0, {0, 0, -1}, ZN_MODEL_UNDER_WATER, 0, 50, 2},
        {"under water: deep", 0, 1200, 0, {0, 0, -1}, ZN_MODEL_UNDER_WATER, 0, 50, 0},
        {"steep-only on a slope of 45", 0, 0, 0, {0.7071f, 0, -0.7071f}, ZN_MODEL_STEEP_ONLY, 0, 50, 2},
        {"steep-only on a slope of 20", 0, 0, 0, {0.342f, 0, -0.94f}, ZN_MODEL_STEEP_ONLY, 0, 50, 0},
        {"slope-only on flat ground", 0, 0, 0, {0, 0, -1}, ZN_MODEL_FACE_SLOPE, 0, 50, 2},
        {"slope-only on a slope of 70", 0, 0, 0, {0.94f, 0, -0.342f}, ZN_MODEL_FACE_SLOPE, 0, 50, 0},
    };
    const float height = zones->set.zones.empty() ? 1000.0f : 0.0f;
    for (const Case& c : cases) {
        s_ground = {c.altitude, c.normal, c.textureFlags, c.fullLight};
        MathVec3 normal;
        EXPECT_EQ(ZnSiteTest(zones, c.x, 0, c.spacing, height, c.modelFlags, &normal), c.result) << c.what;
    }
}

TEST_F(ZnPopulateTest, OrientationFollowsTheModelFlags) {
    Load({Layer(100, 1, 4)}, {});
    const float a = 0.7f;
    const MathVec3 level = {0, 0, -1};
    struct Case {
        uint32_t flags;
        MathVec3 normal;
        MathVec3 forward, up;
    } cases[] = {
        {0, level, {cosf(a), sinf(a), 0}, {0, 0, -1}},
        {ZN_MODEL_TILT, level, {sinf(a), -cosf(a), 0}, {0, 0, -1}},
        {ZN_MODEL_HALF_TILT, level, {sinf(a), -cosf(a), 0}, {0, 0, -1}},
        {ZN_MODEL_FACE_SLOPE, {0.6f, 0, -0.8f}, {1, 0, 0}, {0, 0, -1}},
        {ZN_MODEL_FACE_SLOPE, level, {cosf(a), sinf(a), 0}, {0, 0, -1}}, // no slope: the default
        {ZN_MODEL_FACE_SLOPE | ZN_MODEL_TILT, {0, 0.6f, -0.8f}, {0, 1, 0}, {0, 0, -1}}, // 0x8 decides first
    };
    for (const Case& c : cases) {
        MathVec3 forward, up;
        ZnOrient(zones, a, c.flags, c.normal, 0, 0, &forward, &up);
        EXPECT_NEAR(forward.x, c.forward.x, 0.005f) << c.flags;
        EXPECT_NEAR(forward.y, c.forward.y, 0.005f) << c.flags;
        EXPECT_NEAR(forward.z, c.forward.z, 0.005f) << c.flags;
        EXPECT_NEAR(up.x, c.up.x, 0.005f) << c.flags;
        EXPECT_NEAR(up.y, c.up.y, 0.005f) << c.flags;
        EXPECT_NEAR(up.z, c.up.z, 0.005f) << c.flags;
    }
    // Angle exactly 0 faces (0, 1, 0); a tilted model on a slope stands along the normal.
    MathVec3 forward, up;
    ZnOrient(zones, 0, 0, level, 0, 0, &forward, &up);
    EXPECT_EQ(forward.y, 1.0f);
    const MathVec3 slope = {0.6f, 0, -0.8f};
    ZnOrient(zones, a, ZN_MODEL_TILT, slope, 0, 0, &forward, &up);
    EXPECT_NEAR(up.z, -0.8f, 0.005f);     // n.z: the third row's last column
    EXPECT_NEAR(forward.z, 0.0f, 0.005f); // n.y
}

TEST_F(ZnPopulateTest, BadLayersPlaceNothing) {
    // A pattern above 4 skips its layer; a layer without models places nothing.
    Load({Layer(200, 1, 9), Layer(200, 1, 4, 0)}, {Square(-10, -10, 4618, 4618)});
    EXPECT_TRUE(Export(1).empty());
}

TEST_F(ZnPopulateTest, NoiseStaysInsideTheLattice) {
    for (int x = -40; x < 40; x += 3)
        for (int y = -40; y < 40; y += 5) {
            const float n = ZnNoise(0.5f, x, y);
            EXPECT_GE(n, 0.0f);
            EXPECT_LT(n, 1.0f);
        }
    EXPECT_FLOAT_EQ(ZnNoise(0.5f, 0, 0), 0.0607f);
    EXPECT_FLOAT_EQ(ZnNoise(0.5f, 2, 0), 0.5044f);
    EXPECT_FLOAT_EQ(ZnNoise(0.5f, 1, 0), (0.0607f + 0.5044f) / 2);
}
