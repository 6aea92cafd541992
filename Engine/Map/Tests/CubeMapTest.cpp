// CubeMapTest.cpp: the map's cube-map samples on the recording back end: the chunk with inline DDS cube
// files, the nearest sample, the grey fallback, the global sample and undecodable images; the old raw
// payload brought to the current version.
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
#include <string>
#include <vector>

namespace {

// Checks how cube-map payloads are loaded, searched and converted from the old layout. The fixture
// makes a property context current and compares the number of cube textures before and after, so a
// test also fails when a texture is left over. Loading tests write their payloads with the map
// writer and recognise a sample by its first texel. Conversion tests spell out the old and new
// bytes with Raw and compare whole buffers, or damage single bytes at computed offsets and expect
// a refusal that leaves the output alone.
const uint32_t RED[6] = {0xFFFF0000, 0xFFFF0001, 0xFFFF0002, 0xFFFF0003, 0xFFFF0004, 0xFFFF0005};
const uint32_t BLUE[6] = {0xFF0000FF, 0xFF0001FF, 0xFF0002FF, 0xFF0003FF, 0xFF0004FF, 0xFF0005FF};

class CubeMapTest : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        // Taken after the base set-up, so textures that the device fixture may hold do not count
        // against the test.
        m_cubes = IGrTextureCubeCount();
    }
    void TearDown() override {
        // The set has to go before the count is compared, and while its context and device still
        // exist. Tests that load nothing pass null here.
        CubeMapDestroy(m_set);
        EXPECT_EQ(IGrTextureCubeCount(), m_cubes); // every texture released
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        GrDeviceFixture::TearDown();
    }
    CubeMapSet* Load(const MapBytes& bytes) {
        // Overwrites m_set without releasing it, so a test that loads twice must destroy the first
        // set itself.
        return m_set = CubeMapLoad((unsigned)bytes.size(), bytes.data(), nullptr);
    }
    // The first texel of face 0 as its format stores it: ARGB for the samples, the DXT1 block's first
    // colour (RGB 565) for the one-colour cubes.
    static uint32_t FirstTexel(HGrTextureCube texture, unsigned face = 0) {
        GrTextureCubeState state;
        IGrTextureCubeGetState(texture, &state);
        uint32_t texel = 0;
        // Only the format's own bytes are copied into a zeroed word, so an RGB 565 colour compares
        // as a plain 16-bit value.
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
    // 0x80 keeps 16 in five bits and 32 in six: 16 << 11 | 32 << 5 | 16 is 0x8410.
    EXPECT_EQ(FirstTexel(grey), 0x8410u); // 0x808080 in RGB 565
    EXPECT_EQ(CubeMapGetGlobal(m_set, CUBE_MAP_KIND_GLOBAL), nullptr);
}

TEST_F(CubeMapTest, NearestSampleInThreeDimensionsAndTheEarlierOnATie) {
    ASSERT_TRUE(Load(MapWriteCubeMaps({{{0, 0, 0}, 0, MapWriteCubeDds(8, RED)},
                                       {{200, 0, 0}, 0, MapWriteCubeDds(4, BLUE)},
                                       {{100, 0, -300}, 0, MapWriteCubeDds(8, BLUE)}})));
    ASSERT_EQ(m_set->samples.Count(), 3u);
    HGrTextureCube red = m_set->samples[0].texture, blue = m_set->samples[1].texture;
    // The six face colours differ in one digit, so swapped or repeated faces would show up here.
    for (unsigned face = 0; face < 6; ++face) {
        EXPECT_EQ(FirstTexel(red, face), RED[face]);
        EXPECT_EQ(FirstTexel(blue, face), BLUE[face]);
    }
    EXPECT_EQ(CubeMapFindNearest(m_set, {10, 0, 0}), red);
    EXPECT_EQ(CubeMapFindNearest(m_set, {180, 0, 0}), blue);
    // Red and blue are both 100 away. The third sample has the same x and y as the point but lies
    // 300 off in z; if height were ignored it would win with distance 0.
    EXPECT_EQ(CubeMapFindNearest(m_set, {100, 0, 0}), red); // a tie: the first
    EXPECT_EQ(CubeMapFindNearest(m_set, {100, 0, -250}), m_set->samples[2].texture); // height counts
}

TEST_F(CubeMapTest, OnlyKindOneGivesTheGlobalSample) {
    ASSERT_EQ(CubeMapGetGlobal(nullptr, CUBE_MAP_KIND_GLOBAL), nullptr);
    ASSERT_TRUE(Load(MapWriteCubeMaps({{{0, 0, 0}, CUBE_MAP_FLAG_GLOBAL, MapWriteCubeDds(4, RED)},
                                       {{9, 0, 0}, CUBE_MAP_FLAG_GLOBAL, MapWriteCubeDds(4, BLUE)}})));
    // Both samples carry the global flag, so the null result comes from the kind asked for and not
    // from the data.
    EXPECT_EQ(CubeMapGetGlobal(m_set, 0), nullptr);
    EXPECT_EQ(CubeMapGetGlobal(m_set, 2), nullptr);
    HGrTextureCube global = CubeMapGetGlobal(m_set, CUBE_MAP_KIND_GLOBAL);
    ASSERT_TRUE(global);
    EXPECT_NE(global, m_set->samples[0].texture); // a handle of the caller's own
    EXPECT_EQ(FirstTexel(global), RED[0]);
    // The handle has to be closed here, or its texture would still be counted in TearDown.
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
    // Byte 112 is the second capabilities word of a DDS file: 4 bytes of magic and 108 bytes into
    // the header. Without its cube-map bits the file describes a flat image.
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
    // A bad image does not stop the load: its sample stays in the list with a white cube, 0xFFFF
    // in RGB 565, and the good sixth sample still gets its own colours.
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(FirstTexel(m_set->samples[i].texture), 0xFFFFu) << i;
    EXPECT_EQ(FirstTexel(m_set->samples[5].texture), BLUE[0]);
    EXPECT_EQ(log.Count(LOG_ERROR, "Failed to load cubeMap sample cube texture data."), 5u);
}

TEST_F(CubeMapTest, RefusedPayloadsReleaseWhatTheyMade) {
    const MapBytes good = MapWriteCubeMaps({{{0, 0, 0}, 0, MapWriteCubeDds(4, RED)}});
    // Entries 0, 2 and 3 start as good payloads and are damaged below; entries 1 and 4 are already
    // wrong as built.
    std::vector<MapBytes> cases = {good, MapWriteCubeMaps({}, 1), good, good, {}};
    cases[0][0] ^= 1;    // signature
    // Byte 8 is the first one after the 4-byte signature and the 4-byte version.
    cases[2][8] = 1;     // sample tag
    cases[3].back() = 0; // end tag
    // Shorter and shorter prefixes would hide where a read overruns, so the cuts fall at 1, 8, 15
    // and so on, in the middle of fields as well as between them.
    for (size_t cut = 1; cut < good.size(); cut += 7)
        cases.push_back(MapBytes(good.begin(), good.begin() + cut));
    for (const MapBytes& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        MapLogCapture log;
        EXPECT_EQ(CubeMapLoad((unsigned)bytes.size(), bytes.data(), nullptr), nullptr);
        EXPECT_EQ(log.Count(LOG_ERROR, "CubeMapLoad"), 1u);
        // Compared after every payload, so a leak is reported with the case that caused it.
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
        // MapFindCubeMap and MapUnload take no map argument, so the loaded one must be in the slot
        // first.
        PropSetSlot(PROP_SLOT_MAP, map);
        ASSERT_TRUE(map->cubeMaps);
        // The point is 400 from the red sample and 100 from the blue one. Without the chunk the
        // set is there but empty, and the grey cube answers.
        EXPECT_EQ(FirstTexel(MapFindCubeMap({400, 0, 0})), withChunk ? BLUE[0] : 0x8410u);
        MapUnload();
    }
}

namespace {

// Little-endian bytes written field by field, and raw records (tag byte, u32 size, payload).
struct Raw {
    MapBytes bytes;
    // The argument's type decides how many bytes are written, which is why the values are cast:
    // (uint16_t)2 gives 02 00, a plain 2 would give four bytes.
    template <typename T> Raw& operator()(T value) {
        const uint8_t* p = (const uint8_t*)&value;
        bytes.insert(bytes.end(), p, p + sizeof(T));
        return *this;
    }
    // The size field comes from the payload, so a record built here is consistent; tests that need
    // a wrong size patch the bytes afterwards.
    Raw& Record(uint8_t tag, const Raw& payload) {
        (*this)(tag)((uint32_t)payload.bytes.size());
        bytes.insert(bytes.end(), payload.bytes.begin(), payload.bytes.end());
        return *this;
    }
};

// The old raw payload: two samples (3 and 0 bytes of image data), two 11-byte records and an empty end.
Raw OldSamples() {
    // Each sample is an image size, three floats and the image bytes: 2 + (4 + 12 + 3) + (4 + 12)
    // makes 37 bytes.
    return Raw()((uint16_t)2)((uint32_t)3)(1.0f)(2.0f)(3.0f)((uint8_t)0xA1)((uint8_t)0xA2)((uint8_t)0xA3)(
        (uint32_t)0)(4.0f)(5.0f)(6.0f);
}
Raw OldRecords() {
    return Raw()((uint16_t)2)((uint16_t)0x1111)((uint8_t)0x22)((uint32_t)0x33333333)((uint32_t)0x44444444)(
        (uint16_t)0x5555)((uint8_t)0x66)((uint32_t)0x77777777)((uint32_t)0x88888888);
}
// The version can be set apart from the layout, which lets a test label old records as version 2.
Raw OldChunk(uint32_t version = 1) {
    return Raw()(CUBE_MAP_SIGNATURE)(version)
        .Record(0, OldSamples())
        .Record(1, OldRecords())
        .Record(255, Raw());
}

} // namespace

TEST_F(CubeMapTest, TheOldRawPayloadGainsItsFlagWords) {
    // The new zero word stands between the position and the image bytes, and in the records below
    // at the end of each. The payloads grow from 37 to 45 and from 24 to 32 bytes.
    const Raw samples = Raw()((uint16_t)2)((uint32_t)3)(1.0f)(2.0f)(3.0f)((uint32_t)0)((uint8_t)0xA1)(
        (uint8_t)0xA2)((uint8_t)0xA3)((uint32_t)0)(4.0f)(5.0f)(6.0f)((uint32_t)0);
    const Raw records = Raw()((uint16_t)2)((uint16_t)0x1111)((uint8_t)0x22)((uint32_t)0x33333333)(
        (uint32_t)0x44444444)((uint32_t)0)((uint16_t)0x5555)((uint8_t)0x66)((uint32_t)0x77777777)(
        (uint32_t)0x88888888)((uint32_t)0);
    const MapBytes expected =
        Raw()(CUBE_MAP_SIGNATURE)((uint32_t)2).Record(0, samples).Record(1, records).Record(255, Raw()).bytes;
    const MapBytes old = OldChunk().bytes;
    TArray<uint8_t> out;
    out.Add((uint8_t)0xEE); // what the caller had stays in front
    MapLogCapture log;
    ASSERT_EQ(CubeMapConvert((unsigned)old.size(), old.data(), &out), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR), 0u);
    ASSERT_EQ(out.Count(), 1 + expected.size());
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(MapBytes(out.Ptr() + 1, out.Ptr() + out.Count()), expected);

    // Empty records and an end record with contents of its own, copied as they are.
    const Raw end = Raw()((uint32_t)0xDEADBEEF);
    const MapBytes empty = Raw()(CUBE_MAP_SIGNATURE)((uint32_t)1)
                               .Record(0, Raw()((uint16_t)0))
                               .Record(1, Raw()((uint16_t)0))
                               .Record(7, end)
                               .bytes;
    out.Trim(0);
    ASSERT_EQ(CubeMapConvert((unsigned)empty.size(), empty.data(), &out), 1u);
    MapBytes emptyOut = empty;
    // Byte 4 is the low byte of the version after the signature. With no samples or records to
    // widen, it is the only byte that may change.
    emptyOut[4] = 2;
    EXPECT_EQ(MapBytes(out.Ptr(), out.Ptr() + out.Count()), emptyOut);
}

TEST_F(CubeMapTest, AMalformedOldPayloadIsRefusedAndNothingWritten) {
    const MapBytes good = OldChunk().bytes;
    // Offsets of the two payloads: 8 bytes of signature and version plus a 5-byte record header
    // give 13, and 13 + 37 + 5 gives 55. A record's size field starts 4 bytes before its payload,
    // its tag 5 bytes before.
    const size_t samples = 8 + 5, records = samples + OldSamples().bytes.size() + 5;
    struct Case {
        const char* name;
        MapBytes bytes;
    };
    std::vector<Case> cases = {
        {"another signature", Raw()(0x45425544u).bytes},
        {"already version 2", OldChunk(2).bytes},
        {"a trailing byte", good},
        {"a sample running past its record", good},
        {"a sample record with bytes left over", good},
        {"an 11-byte record of the wrong size", good},
        {"records in another order", good},
        {"no data", {}},
    };
    // Everything after the signature comes from the good payload, so the signature alone can cause
    // the refusal.
    cases[0].bytes.insert(cases[0].bytes.end(), good.begin() + 4, good.end());
    cases[2].bytes.push_back(0);
    cases[3].bytes[samples + 2] = 4; // 4 image bytes of the 3 there are
    cases[4].bytes.insert(cases[4].bytes.begin() + records - 5, {0, 0}); // two bytes after the samples
    cases[4].bytes[samples - 4] += 2;                                     // that the record's size counts
    cases[5].bytes.insert(cases[5].bytes.begin() + records + 2 + 22, 0);  // one byte after the records
    cases[5].bytes[records - 4] += 1;
    cases[6].bytes[samples - 5] = 1; // the sample record tagged 1
    for (size_t cut = 1; cut < good.size(); cut += 5)
        cases.push_back({"cut short", MapBytes(good.begin(), good.begin() + cut)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.bytes.size()));
        TArray<uint8_t> out;
        out.Add((uint8_t)0xEE);
        MapLogCapture log;
        EXPECT_EQ(CubeMapConvert((unsigned)c.bytes.size(), c.bytes.data(), &out), 0u);
        EXPECT_EQ(log.Count(LOG_ERROR, "CubeMapConvert"), 1u);
        // The caller's one byte must be all there is: a payload that fails late may not leave
        // converted parts behind.
        ASSERT_EQ(out.Count(), 1u);
        EXPECT_EQ(out[0], 0xEE);
    }
}
