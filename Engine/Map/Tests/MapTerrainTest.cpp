// MapTerrainTest.cpp: maps loaded with the real terrain: the written terrain payload, its grids read back
// through the map, and terrain data the map cannot use falling back to the default map.
#include "Engine/Map/Map.h"

#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"
#include "Tools/Terrain/TwTerrain.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class MapTerrainTest : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/MapTerrainTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        MapUnload();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    // Writes desc to a disk map and loads it: 1 and the map, or the default map when it failed.
    unsigned Load(const MapDesc& desc) {
        const std::string path = m_folder + "/terrain.map";
        const MapBytes bytes = MapWriteFile(desc);
        std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
        const std::u16string wide(path.begin(), path.end());
        return MapLoad(wide.c_str(), 0, nullptr, nullptr);
    }
    static bool IsDefault() {
        MathRect rect;
        MapGetRect(&rect);
        return rect.x0 == -3072 && rect.y0 == -3072 && rect.x1 == 3072 && rect.y1 == 3072;
    }

    std::string m_folder;
    PropContext* m_context = nullptr;
};

} // namespace

TEST_F(MapTerrainTest, WrittenGroundReadsBackThroughTheMap) {
    // A map of 64 x 32 cells whose ground is a ramp.
    const MathRect rect = {0, -3072, 6144, 0};
    MapDesc desc = MapDescSmall(MAP_STAGE_BLOAT, u"terrain.map", rect);
    const TwTerrain ramp = TwMakeTerrain(64, 32, TwShape::Ramp, 400);
    MapBytes payload;
    TwWriteBloated(ramp, &payload);
    MapDescFind(desc, MAP_CHUNK_TERRAIN).data = payload;
    MapLogCapture log;
    ASSERT_EQ(Load(desc), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR), 0u);
    ASSERT_FALSE(IsDefault());
    ASSERT_TRUE(MapGetContext()->terrain);
    std::vector<float> expect(64 * 32);
    for (unsigned c = 0; c < 2; ++c) {
        float chunk[1024];
        TwChunkHeights(ramp.heights[c], chunk);
        for (unsigned y = 0; y < 32; ++y)
            for (unsigned x = 0; x < 32; ++x) expect[y * 64 + c * 32 + x] = chunk[y * 32 + x];
    }
    // Every vertex, the extra last column and row (copies of the last cells) included.
    std::vector<float> heights(65 * 33);
    MapGetTerrainHeights(0, 0, 65, 33, heights.data());
    for (unsigned y = 0; y < 33; ++y)
        for (unsigned x = 0; x < 65; ++x)
            ASSERT_EQ(heights[y * 65 + x], expect[(y < 32 ? y : 31) * 64 + (x < 64 ? x : 63)])
                << x << "," << y;
    std::vector<uint8_t> tiles(64 * 32, 1);
    MapGetTerrainTexBytes(0, 0, 64, 32, tiles.data());
    EXPECT_EQ(std::count(tiles.begin(), tiles.end(), 0), 64 * 32);
}

TEST_F(MapTerrainTest, UnusableTerrainFallsBackToTheDefaultMap) {
    struct Case {
        const char* name;
        MathRect rect;
        void (*change)(MapDesc&);
        const char* terrainLine;
    };
    const Case cases[] = {
        {"damaged payload",
         {-3072, -3072, 3072, 3072},
         [](MapDesc& d) { MapDescFind(d, MAP_CHUNK_TERRAIN).data[0] ^= 1; },
         "Terrain: Failed to import data."},
        {"cut payload",
         {-3072, -3072, 3072, 3072},
         [](MapDesc& d) { MapDescFind(d, MAP_CHUNK_TERRAIN).data.resize(1000); },
         "Terrain: Failed to import data."},
        {"payload of a smaller map",
         {-3072, -3072, 3072, 3072},
         [](MapDesc& d) {
             MapDescFind(d, MAP_CHUNK_TERRAIN).data = MapWriteTerrain(MAP_STAGE_BLOAT, {0, 0, 3072, 3072});
         },
         "do not fit the map rectangle"},
        {"no payload, a rectangle no grid covers",
         {0, -3072, 96.0f * 4097, 0},
         [](MapDesc& d) { MapDescRemove(d, MAP_CHUNK_TERRAIN); },
         "cannot be covered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapDesc desc = MapDescSmall(MAP_STAGE_BLOAT, u"terrain.map", c.rect);
        c.change(desc);
        MapLogCapture log;
        EXPECT_EQ(Load(desc), 1u);
        EXPECT_TRUE(IsDefault());
        EXPECT_TRUE(MapGetContext()->terrain);
        EXPECT_EQ(log.Count(LOG_ERROR, c.terrainLine), 1u);
        EXPECT_EQ(log.Count(LOG_ERROR, "corrupt chunk 'Terrain Bloated Data'"), 1u);
        EXPECT_EQ(log.Count(LOG_ERROR, "Creating default map"), 1u);
        MapUnload();
    }
}
