// MapZonesFixtureTest.cpp: the fixture map as the content-pack program stores it, loaded as the client
// loads it over the real terrain: its zones place trees only inside the zone of trees and grass only inside
// the zone of grass, each standing on the ground, and nothing the zones name fails to load; its seas stay
// under its ground whatever their waves do; every file it names is stored with it, and its ground takes its
// grass tile.
#include "Engine/Map/MapEnv.h"
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/MapWater.h"
#include "Engine/Map/Terrain/TrnData.h"
#include "Engine/Map/Terrain/TrnTexture.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"
#include "Engine/Map/Zones/ZnLocal.h"
#include "Tools/Pack/PackMapArt.h"
#include "Tools/Pack/PackZones.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Model/Model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

constexpr uint32_t MAP_ID = 0x6100;

std::u16string IdPath(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return path;
}

bool Inside(const MapDescZone& zone, const MathVec3& p) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const MathVec2& v : zone.vertices) {
        x0 = std::min(x0, v.x), y0 = std::min(y0, v.y);
        x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
    }
    return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

} // namespace

// The fixture map as the content-pack program stores it, loaded from an archive of the test's own.
class MapZonesFixtureTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(mkdtemp(m_folder), nullptr);
        const std::string dat = std::string(m_folder) + "/Test.dat";
        m_archive = ArchiveOpen(std::u16string(dat.begin(), dat.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        std::string error;
        ASSERT_TRUE(PackFixtureMap(m_archive, MAP_ID, &error)) << error;
        ASSERT_EQ(MapLoad(IdPath(MAP_ID).c_str(), 0, nullptr, nullptr), 1u);
    }
    void TearDown() override {
        if (MapIsCreated()) MapUnload();
        ModelShutdown();
        PropContextSet(nullptr);
        if (m_context) PropContextDestroy(m_context);
        ArchiveSetDefault(nullptr);
        if (m_archive) HandleClose(m_archive);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    char m_folder[32] = "/tmp/MapZonesFixtureTest.XXXXXX";
    HArchive m_archive = nullptr;
    PropContext* m_context = nullptr;
    MapLogCapture m_log;
};

TEST_F(MapZonesFixtureTest, TreesAndGrassGrowInTheirZonesOnTheRealGround) {
    Zones* zones = MapGetContext()->zones;
    ASSERT_TRUE(zones);
    ASSERT_EQ(zones->set.zones.size(), 2u) << "the fixture map loaded, not the default one";
    // Every level's placements over the whole map, as the path and sight builds take them.
    TArray<ZnPlacement> placements;
    ZnGetPlacements(zones, 0, 0, &placements);
    const MapDescZones desc = MapDescZonesSmall();
    const std::u16string tree = IdPath(MAP_ID + PACK_ZONE_TREE), grass = IdPath(MAP_ID + PACK_ZONE_GRASS);
    unsigned trees = 0, tufts = 0;
    for (unsigned i = 0; i < placements.Count(); ++i) {
        const ZnPlacement& p = placements[i];
        const bool isTree = p.fileName == tree;
        ASSERT_TRUE(isTree || p.fileName == grass);
        EXPECT_TRUE(Inside(desc.zones[isTree ? 0 : 1], p.position));
        EXPECT_EQ(p.position.z, 0.0f) << "on the ground";
        (isTree ? trees : tufts)++;
    }
    // About three trees in four cells of 384 units and two or three tufts a cell of 96 (49 and 2,820
    // today).
    EXPECT_GE(trees, 30u);
    EXPECT_GE(tufts, 1000u);
    EXPECT_EQ(m_log.Count(LOG_ERROR, "Model"), 0u);
}

// A sea that reaches the ground shows through it as its waves rise and fall: the ground flickers. Where the
// player starts (in the global environment) and in the west sea's environment, the sea stays under the flat
// ground, the map's lowest, through a minute of waves.
TEST_F(MapZonesFixtureTest, TheSeasStayUnderTheGroundThroughTheirWaves) {
    MapContext* map = MapGetContext();
    ASSERT_TRUE(map->environment && map->water);
    constexpr float FLAT_GROUND = 0; // z grows downward
    for (const MathVec3 at : {MathVec3{100, -200, FLAT_GROUND}, MathVec3{-1500, -100, FLAT_GROUND}}) {
        SCOPED_TRACE(testing::Message() << at.x << ", " << at.y);
        unsigned visible = 0;
        for (unsigned step = 0; step < 600; ++step) {
            EnvUpdate(map->environment, map->water, 0.1f, at, {0, 1, 0});
            if (!map->water->visible) continue;
            ++visible;
            ASSERT_GT(MapWaterGetHeight(map->water), FLAT_GROUND) << "after " << (step + 1) * 0.1f << " s";
        }
        EXPECT_GT(visible, 0u) << "a sea to look at";
    }
}

// A named texture missing from the archive is waited for without end, and its layer keeps its blank
// stand-in: every texture the map's layers name (the ground's tile, the water's frames, the skies and the
// sea, the shore) is stored with it, and so is every sound it names (ambience and music). The ground takes its tile (no white stand-in), whose colour is the
// grass's.
TEST_F(MapZonesFixtureTest, EveryTextureTheMapNamesIsStoredAndTheGroundTakesItsTile) {
    HFile file = FileOpenId(m_archive, MAP_ID, 0, FILE_OPEN_READ, nullptr);
    ASSERT_NE(file, nullptr);
    unsigned bytes = 0;
    const uint8_t* data = (const uint8_t*)FileLock(file, &bytes);
    const MapBytes map(data, data + bytes);
    FileUnlock(file, data);
    HandleClose(file);
    unsigned names = 0;
    for (const unsigned kind :
         {MAP_CHUNK_TERRAIN, MAP_CHUNK_WATER, MAP_CHUNK_ENVIRONMENT, MAP_CHUNK_SHORE, MAP_CHUNK_SOUND})
        for (const std::u16string& name : MapReadNames(map, kind)) {
            SCOPED_TRACE(kind);
            ++names;
            EXPECT_TRUE(ExtractArchiveFileId(name.c_str(), nullptr) && FileExists(m_archive, name.c_str()));
        }
    EXPECT_EQ(names, 1u + MAP_WATER_ANIM_FRAMES + 3 + 1 + 3);

    const TrnTexState* tex = MapGetContext()->terrain->texState;
    ASSERT_TRUE(tex);
    ASSERT_EQ(tex->tiles.textures.Count(), 1u);
    EXPECT_EQ(std::u16string(tex->tiles.textures[0]->name.Ptr()), IdPath(MAP_ID + PACK_ZONE_GROUND_TEXTURE));
    ASSERT_EQ(tex->tileColors.Count(), 1u);
    const uint16_t color = tex->tileColors[0];
    // RGB 565 against the grass's colour, which the earth and the speckle shift a little.
    const int got[3] = {(color >> 11) << 3, (color >> 5 & 0x3F) << 2, (color & 0x1F) << 3};
    for (unsigned c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], (int)(PACK_GROUND_ARGB >> (16 - 8 * c) & 0xFF), 40) << c;
    EXPECT_EQ(m_log.Count(LOG_ERROR), 0u);
}
