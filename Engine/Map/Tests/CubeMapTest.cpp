// CubeMapTest.cpp: the map's cube-map samples on the recording back end: the chunk with inline DDS cube
// files, the nearest sample, the grey fallback, the global sample and undecodable images.
#include "Engine/Map/CubeMap.h"
#include "Engine/Map/Map.h"

#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrTextureLocal.h"
#include "Engine/Gr/Tests/GrTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const uint32_t RED[6] = {0xFFFF0000, 0xFFFF0001, 0xFFFF0002, 0xFFFF0003, 0xFFFF0004, 0xFFFF0005};
const uint32_t BLUE[6] = {0xFF0000FF, 0xFF0001FF, 0xFF0002FF, 0xFF0003FF, 0xFF0004FF, 0xFF0005FF};

class CubeMapTest : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        m_cubes = IGrTextureCubeCount();
    }
    void TearDown() override {
        CubeMapDestroy(m_set);
        EXPECT_EQ(IGrTextureCubeCount(), m_cubes); // every texture released
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        GrDeviceFixture::TearDown();
    }
    CubeMapSet* Load(const MapBytes& bytes) {
        return m_set = CubeMapLoad((unsigned)bytes.size(), bytes.data(), nullptr);
    }
    // The first texel of face 0 as its format stores it: ARGB for the samples, the DXT1 block's first
    // colour (RGB 565) for the one-colour cubes.
    static uint32_t FirstTexel(HGrTextureCube texture, unsigned face = 0) {
        GrTextureCubeState state;
        IGrTextureCubeGetState(texture, &state);
        uint32_t texel = 0;
        memcpy(&texel, state.faces[face][0], state.format == GR_FORMAT_ARGB_8888 ? 4 : 2);
        return texel;
    }
    PropContext* m_context = nullptr;
    CubeMapSet* m_set = nullptr;
    unsigned m_cubes = 0;
};

} // namespace

TEST_F(CubeMapTest, WithoutSamplesEveryPointGetsOneGreyCube) {
    ASSERT_TRUE(Load(MapWriteCubeMaps({})));
    HGrTextureCube grey = CubeMapFindNearest(m_set, {0, 0, 0});
    ASSERT_TRUE(grey);
    EXPECT_EQ(CubeMapFindNearest(m_set, {1e6f, -5, 3}), grey);
    EXPECT_EQ(FirstTexel(grey), 0x8410u); // 0x808080 in RGB 565
    EXPECT_EQ(CubeMapGetGlobal(m_set, CUBE_MAP_KIND_GLOBAL), nullptr);
}

TEST_F(CubeMapTest, NearestSampleInThreeDimensionsAndTheEarlierOnATie) {
    ASSERT_TRUE(Load(MapWriteCubeMaps({{{0, 0, 0}, 0, MapWriteCubeDds(8, RED)},
                                       {{200, 0, 0}, 0, MapWriteCubeDds(4, BLUE)},
                                       {{100, 0, -300}, 0, MapWriteCubeDds(8, BLUE)}})));
    ASSERT_EQ(m_set->samples.Count(), 3u);
    HGrTextureCube red = m_set->samples[0].texture, blue = m_set->samples[1].texture;
    for (unsigned face = 0; face < 6; ++face) {
        EXPECT_EQ(FirstTexel(red, face), RED[face]);
        EXPECT_EQ(FirstTexel(blue, face), BLUE[face]);
    }
    EXPECT_EQ(CubeMapFindNearest(m_set, {10, 0, 0}), red);
    EXPECT_EQ(CubeMapFindNearest(m_set, {180, 0, 0}), blue);
    EXPECT_EQ(CubeMapFindNearest(m_set, {100, 0, 0}), red); // a tie: the first
    EXPECT_EQ(CubeMapFindNearest(m_set, {100, 0, -250}), m_set->samples[2].texture); // height counts
}

TEST_F(CubeMapTest, OnlyKindOneGivesTheGlobalSample) {
    ASSERT_EQ(CubeMapGetGlobal(nullptr, CUBE_MAP_KIND_GLOBAL), nullptr);
    ASSERT_TRUE(Load(MapWriteCubeMaps({{{0, 0, 0}, CUBE_MAP_FLAG_GLOBAL, MapWriteCubeDds(4, RED)},
                                       {{9, 0, 0}, CUBE_MAP_FLAG_GLOBAL, MapWriteCubeDds(4, BLUE)}})));
    EXPECT_EQ(CubeMapGetGlobal(m_set, 0), nullptr);
    EXPECT_EQ(CubeMapGetGlobal(m_set, 2), nullptr);
    HGrTextureCube global = CubeMapGetGlobal(m_set, CUBE_MAP_KIND_GLOBAL);
    ASSERT_TRUE(global);
    EXPECT_NE(global, m_set->samples[0].texture); // a handle of the caller's own
    EXPECT_EQ(FirstTexel(global), RED[0]);
    HandleClose(global);
    CubeMapDestroy(m_set);
    // Sample 0 without the flag: none, even when a later one has it.
    ASSERT_TRUE(Load(MapWriteCubeMaps({{{0, 0, 0}, 0, MapWriteCubeDds(4, RED)},
                                       {{9, 0, 0}, CUBE_MAP_FLAG_GLOBAL, MapWriteCubeDds(4, BLUE)}})));
    EXPECT_EQ(CubeMapGetGlobal(m_set, CUBE_MAP_KIND_GLOBAL), nullptr);
}

TEST_F(CubeMapTest, UndecodableImagesGiveWhiteCubes) {
    MapBytes flat = MapWriteCubeDds(8, RED);
    const uint32_t caps2 = 0; // a 2D file
    memcpy(flat.data() + 112, &caps2, 4);
    MapBytes odd = MapWriteCubeDds(6, RED); // sides not a power of two
    MapBytes tiny = MapWriteCubeDds(2, RED);
    MapLogCapture log;
    ASSERT_TRUE(Load(MapWriteCubeMaps({{{0, 0, 0}, 0, flat},
                                       {{1, 0, 0}, 0, odd},
                                       {{2, 0, 0}, 0, tiny},
                                       {{3, 0, 0}, 0, {'D', 'D', 'S'}},
                                       {{4, 0, 0}, 0, {}},
                                       {{5, 0, 0}, 0, MapWriteCubeDds(4, BLUE)}})));
    ASSERT_EQ(m_set->samples.Count(), 6u);
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(FirstTexel(m_set->samples[i].texture), 0xFFFFu) << i;
    EXPECT_EQ(FirstTexel(m_set->samples[5].texture), BLUE[0]);
    EXPECT_EQ(log.Count(LOG_ERROR, "Failed to load cubeMap sample cube texture data."), 5u);
}

TEST_F(CubeMapTest, RefusedPayloadsReleaseWhatTheyMade) {
    const MapBytes good = MapWriteCubeMaps({{{0, 0, 0}, 0, MapWriteCubeDds(4, RED)}});
    std::vector<MapBytes> cases = {good, MapWriteCubeMaps({}, 1), good, good, {}};
    cases[0][0] ^= 1;    // signature
    cases[2][8] = 1;     // sample tag
    cases[3].back() = 0; // end tag
    for (size_t cut = 1; cut < good.size(); cut += 7)
        cases.push_back(MapBytes(good.begin(), good.begin() + cut));
    for (const MapBytes& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        MapLogCapture log;
        EXPECT_EQ(CubeMapLoad((unsigned)bytes.size(), bytes.data(), nullptr), nullptr);
        EXPECT_EQ(log.Count(LOG_ERROR, "CubeMapLoad"), 1u);
        EXPECT_EQ(IGrTextureCubeCount(), m_cubes);
    }
}

TEST_F(CubeMapTest, TheMapFindsItsCubeMapsAndCreatesAnEmptySet) {
    MapFakeReset();
    MsProgress progress;
    for (bool withChunk : {true, false}) {
        SCOPED_TRACE(withChunk);
        MapDesc desc = MapDescSmall(MAP_STAGE_BLOAT, u"cubes.map");
        if (withChunk)
            MapDescFind(desc, MAP_CHUNK_CUBEMAP).data = MapWriteCubeMaps(
                {{{0, 0, 0}, 0, MapWriteCubeDds(4, RED)}, {{500, 0, 0}, 0, MapWriteCubeDds(4, BLUE)}});
        else
            MapDescRemove(desc, MAP_CHUNK_CUBEMAP);
        const MapBytes file = MapWriteFile(desc);
        MapContext* map =
            MapDataLoad(MAP_TYPE_CLIENT, u"cubes.map", 0, (unsigned)file.size(), file.data(), &progress);
        ASSERT_TRUE(map);
        PropSetSlot(PROP_SLOT_MAP, map);
        ASSERT_TRUE(map->cubeMaps);
        EXPECT_EQ(FirstTexel(MapFindCubeMap({400, 0, 0})), withChunk ? BLUE[0] : 0x8410u);
        MapUnload();
    }
}
