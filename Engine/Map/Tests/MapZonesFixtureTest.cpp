// MapZonesFixtureTest.cpp: the fixture map as the content-pack program stores it, loaded as the client
// loads it over the real terrain: its zones place trees only inside the zone of trees and grass only inside
// the zone of grass, each standing on the ground, and nothing the zones name fails to load.
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"
#include "Engine/Map/Zones/ZnLocal.h"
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

TEST(MapZonesFixtureTest, TreesAndGrassGrowInTheirZonesOnTheRealGround) {
    char folder[] = "/tmp/MapZonesFixtureTest.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dat = std::string(folder) + "/Test.dat";
    HArchive archive = ArchiveOpen(std::u16string(dat.begin(), dat.end()).c_str(),
                                   FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(archive, nullptr);
    ArchiveSetDefault(archive);
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    {
        MapLogCapture log;
        std::string error;
        ASSERT_TRUE(PackFixtureMap(archive, MAP_ID, &error)) << error;
        ASSERT_EQ(MapLoad(IdPath(MAP_ID).c_str(), 0, nullptr, nullptr), 1u);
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
        EXPECT_EQ(log.Count(LOG_ERROR, "Model"), 0u);
        MapUnload();
    }
    ModelShutdown();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
