// MapTerrainTest.cpp: maps loaded with the real terrain: the written terrain payload, its grids read back
// through the map, and terrain data the map cannot use falling back to the default map.
#include "Engine/Map/Map.h"
#include "Engine/Map/MapOverlay.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Map/Terrain/Trn.h"

#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"
#include "Tools/Terrain/TwTerrain.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrNull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

// Each test gets its own property context and temporary folder. Load sends a description through
// the real file format: MapWriteFile makes the bytes, a file holds them and MapLoad reads them
// back. A load that fell back to the default map also returns 1, so a test needs IsDefault and the
// captured log besides Load's result.
class MapTerrainTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the X's in place, so this has to be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/MapTerrainTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        // The map goes first, while its property context is still current. This also runs after a
        // test that has already unloaded its map or stopped at a failed ASSERT.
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
        // The stream is a temporary, destroyed at the end of this statement, so the bytes are
        // flushed and the file closed before MapLoad opens it.
        std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
        const std::u16string wide(path.begin(), path.end());
        return MapLoad(wide.c_str(), 0, nullptr, nullptr);
    }
    // Recognises the default map by its rectangle alone, 6144 units or 64 cells of 96 a side. A
    // map described with the same rectangle also passes.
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
    // The fallback logs errors and still returns 1, so an empty error log and a rectangle other
    // than the default one show that the written map itself was loaded.
    EXPECT_EQ(log.Count(LOG_ERROR), 0u);
    ASSERT_FALSE(IsDefault());
    ASSERT_TRUE(MapGetContext()->terrain);
    // The payload keeps heights by chunk of 32 x 32 cells, while the map answers in rows across
    // both chunks. Cell (5, 2) of chunk 1 goes to 2 * 64 + 32 + 5 = 165.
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
    // Filled with ones so that the zeros counted below must have been written by the call.
    std::vector<uint8_t> tiles(64 * 32, 1);
    MapGetTerrainTexBytes(0, 0, 64, 32, tiles.data());
    EXPECT_EQ(std::count(tiles.begin(), tiles.end(), 0), 64 * 32);
}

TEST_F(MapTerrainTest, UnusableTerrainFallsBackToTheDefaultMap) {
    struct Case {
        const char* name;
        MathRect rect;
        void (*change)(MapDesc&);
        // A part of the terrain's own error message, expected once. It tells the causes apart,
        // since the map's two messages are the same for every case.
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
             // This payload covers 3072 / 96 = 32 cells a side, but the map's rectangle needs 64.
             MapDescFind(d, MAP_CHUNK_TERRAIN).data = MapWriteTerrain(MAP_STAGE_BLOAT, {0, 0, 3072, 3072});
         },
         "do not fit the map rectangle"},
        {"no payload, a rectangle no grid covers",
         {0, -3072, 96.0f * 4097, 0},
         [](MapDesc& d) { MapDescRemove(d, MAP_CHUNK_TERRAIN); },
         "cannot be covered"},
    };
    // The first three rectangles equal the default map's, so for them the log counts are what
    // tells a fallback from a loaded map.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapDesc desc = MapDescSmall(MAP_STAGE_BLOAT, u"terrain.map", c.rect);
        c.change(desc);
        MapLogCapture log;
        EXPECT_EQ(Load(desc), 1u);
        EXPECT_TRUE(IsDefault());
        EXPECT_TRUE(MapGetContext()->terrain);
        EXPECT_EQ(log.Count(LOG_ERROR, c.terrainLine), 1u);
        // Expected even where the terrain chunk was removed: a missing payload ends in the same
        // report as a damaged one.
        EXPECT_EQ(log.Count(LOG_ERROR, "corrupt chunk 'Terrain Bloated Data'"), 1u);
        EXPECT_EQ(log.Count(LOG_ERROR, "Creating default map"), 1u);
        MapUnload();
    }
}

// The map's altitude query and its overlays reach the real terrain: a generated ramp answers the same through
// the map as asked directly, higher up the ramp, and an overlay circle's geometry lies on the ground's
// vertices.
TEST_F(MapTerrainTest, AltitudeAndOverlaysReachTheGeneratedGround) {
    // The recording back end must be installed before a device is created on it, and it is
    // uninstalled only after that device is closed.
    DdiRecordInstall();
    DdiIdResetContexts();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
    ASSERT_TRUE(device);
    const MathRect rect = {0, -3072, 6144, 0};
    MapDesc desc = MapDescSmall(MAP_STAGE_BLOAT, u"terrain.map", rect);
    const TwTerrain ramp = TwMakeTerrain(64, 32, TwShape::Ramp, 400);
    MapBytes payload;
    TwWriteBloated(ramp, &payload);
    MapDescFind(desc, MAP_CHUNK_TERRAIN).data = payload;
    ASSERT_EQ(Load(desc), 1u);
    TrnTerrain* terrain = MapGetContext()->terrain;
    ASSERT_TRUE(terrain);
    std::vector<float> heights(65 * 33);
    MapGetTerrainHeights(0, 0, 65, 33, heights.data());

    struct Case {
        float x, y, radius;
    } cases[] = {{500, -1500, 0}, {3000, -1500, 0}, {5500, -1500, 0}, {3000, -200, 30}, {4321, -2345, 150}};
    // NaN marks that there is no earlier height, so the first case skips the ramp comparison. The
    // two cases with a radius skip it too, leaving 500 to 3000 and 3000 to 5500 compared along one
    // row.
    float last = NAN;
    for (const Case& c : cases) {
        // NaN equals nothing, itself included, so a height that either query leaves unwritten
        // fails the comparison.
        float viaMap = NAN, direct = NAN;
        MathVec3 normalViaMap = {}, normalDirect = {};
        EXPECT_EQ(MapQueryAltitude({c.x, c.y, 0, 0}, c.radius, &viaMap, &normalViaMap), 1u);
        // The direct query takes the radius as the third component of its position, where the
        // map's query has a separate argument.
        EXPECT_EQ(TrnQueryAltitude(terrain, {c.x, c.y, c.radius}, &direct, &normalDirect), 1u);
        EXPECT_EQ(viaMap, direct) << c.x << "," << c.y;
        EXPECT_EQ(normalViaMap.x, normalDirect.x);
        EXPECT_EQ(normalViaMap.z, normalDirect.z);
        if (c.radius == 0 && !std::isnan(last))
            EXPECT_NE(viaMap, last) << "the ramp's height changes along x";
        last = viaMap;
    }

    const uint32_t white = 0xFFFFFFFF, flags = 0;
    HGrTexture texture = GrTextureCreateColor(&white);
    HMapOverlay overlay = MapOverlayCreateRadius(200, 1, &texture, &flags);
    const float cx = 2000, cy = -1000;
    // Overlays are cut from the ground around the camera.
    TrnSetCamera(terrain, {cx, cy, -1000}, {0, 0, 1}, 1);
    MapOverlaySetPosition(overlay, {cx, cy, 0, 0}, {0, 1});
    TArray<HGrModel> models;
    MapOverlaysRender(MapGetContext(), 0.1f, &models);
    ASSERT_EQ(models.Count(), 1u);
    // Five floats a vertex, of which only the leading x, y and z are read. The count is checked
    // against the room for 1000 before the loop indexes by it.
    std::vector<float> vertices(5 * 1000);
    const unsigned count = GrNullModelGetVertices(models[0], 0, vertices.data(), 1000);
    ASSERT_GT(count, 0u);
    ASSERT_LE(count, 1000u);
    for (unsigned v = 0; v < count; ++v) {
        const float x = vertices[5 * v], y = vertices[5 * v + 1], z = vertices[5 * v + 2];
        // Within the circle's bounding square, widened by a cell; on a grid vertex, at its height.
        EXPECT_LE(std::fabs(x - cx), 200.0f + 96) << v;
        EXPECT_LE(std::fabs(y - cy), 200.0f + 96) << v;
        // Rows count down from the map's upper edge at y = 0, hence the sign. A vertex at (1920,
        // -960) gives column 20 and row 10, so its height is heights[10 * 65 + 20]. A point
        // between grid vertices would leave a fraction and stop the test before the lookup.
        const float gx = x / 96, gy = -y / 96;
        ASSERT_EQ(gx, std::round(gx)) << v;
        ASSERT_EQ(gy, std::round(gy)) << v;
        EXPECT_EQ(z, heights[(size_t)gy * 65 + (size_t)gx]) << x << "," << y;
    }
    HandleClose(overlay);
    HandleClose(texture);
    // Unloaded here and not left to TearDown, which runs only after the device and the back end
    // are gone.
    MapUnload();
    HandleClose(device);
    DdiRecordUninstall();
}
