// DnBloatTest.cpp: bloat types by magic and container type, which received files fail, and maps and terrain
// textures expanded by the map (models by the model engine).
#include "Vq/Download/DnBloat.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The smallest container these tests use: the magic "ffvc", the type in byte 4 and four zero
// bytes, nine bytes in all with no chunk after them.
std::vector<uint8_t> Container(uint8_t type) {
    return {'f', 'f', 'v', 'c', type, 0, 0, 0, 0};
}

// The bytes leave out the terminating null, so Text("ffv") is three bytes long, one short of a
// four-byte magic.
std::vector<uint8_t> Text(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Gives each test an empty archive in a folder of its own and makes it the default one.
// DnBloatFile takes no archive, so this is how its writes land here and how ReadStream finds them
// again.
class DnBloatMapTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the X's in place, so this has to be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/DnBloatMapTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        const std::string path = m_folder + "/Test.dat";
        // Widening char by char is right only because the path is plain ASCII.
        const std::u16string widePath(path.begin(), path.end());
        m_archive = ArchiveOpen(widePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
    }
    void TearDown() override {
        // The default is cleared before the handle is closed, so it does not go on naming a closed
        // archive; the folder goes last, once the archive file in it is closed.
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    std::string m_folder;
    HArchive m_archive = nullptr;
};

// Models are expanded into the default archive's streams, so the types run over a scratch archive too.
using DnBloatTypesTest = DnBloatMapTest;

TEST_F(DnBloatTypesTest, TypesAndOutcomes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        uint32_t type;
        // DnBloatIsMap answers DN_BLOAT_MAP itself for a map, not 1, and 0 for the rest.
        uint32_t isMap;
        uint32_t failed;
    };
    // A type that is recognised can still fail, as the server map does. Among the container types
    // without a use, 4, 6 and 7 are invalid and fail, while 9 counts as no bloat type and passes.
    const Case cases[] = {
        {"empty", {}, DN_BLOAT_NONE, 0, 0},
        {"three bytes", Text("ffv"), DN_BLOAT_NONE, 0, 0},
        {"plain text", Text("hello, world"), DN_BLOAT_NONE, 0, 0},
        {"texture", Text("ATEX and more"), DN_BLOAT_TEXTURE, 0, 0},
        {"texture set", Text("ATTX"), DN_BLOAT_TEXTURE_SET, 0, 0},
        {"server map", Container(1), DN_BLOAT_SERVER_MAP, 0, 1},
        {"model", Container(2), DN_BLOAT_MODEL, 0, 0},
        {"map without chunks", Container(3), DN_BLOAT_MAP, DN_BLOAT_MAP, 1},
        {"container 4", Container(4), DN_BLOAT_INVALID, 0, 1},
        {"model 5", Container(5), DN_BLOAT_MODEL_5, 0, 0},
        {"container 6", Container(6), DN_BLOAT_INVALID, 0, 1},
        {"container 7", Container(7), DN_BLOAT_INVALID, 0, 1},
        {"sound", Container(8), DN_BLOAT_SOUND, 0, 0},
        {"container 9", Container(9), DN_BLOAT_NONE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned bytes = (unsigned)c.data.size();
        EXPECT_EQ(DnBloatGetType(bytes, c.data.data()), c.type);
        EXPECT_EQ(DnBloatIsMap(bytes, c.data.data()), c.isMap);
        // 7 is neither outcome, so a call that leaves the flag unwritten shows up as a mismatch.
        uint32_t failed = 7;
        std::vector<uint8_t> newData;
        DnBloatFile(0x1234, bytes, c.data.data(), &failed, &newData, nullptr);
        EXPECT_EQ(failed, c.failed);
        // Empty new data means there is no replacement for the received bytes, which holds for
        // failing cases too.
        EXPECT_TRUE(newData.empty());
    }
}

// The same nine bytes fail in TypesAndOutcomes, where the last argument is null; with a
// progressive block whose first word is 1 the flag must come back 0.
TEST(DnBloat, AnUnfinishedSlicedExpansionIsNotJudged) {
    const std::vector<uint8_t> serverMap = Container(1);
    uint32_t progressive[4] = {1, 0, 0, 0};
    uint32_t failed = 7;
    std::vector<uint8_t> newData;
    DnBloatFile(1, (unsigned)serverMap.size(), serverMap.data(), &failed, &newData, progressive);
    EXPECT_EQ(failed, 0u);
}

} // namespace

// Files that the map expands, delivered through the downloader into a scratch archive.
namespace {

constexpr uint32_t MAP_ID = 0x2345;
constexpr unsigned STREAM_BLOATED = 1; // the local copy beside the map as delivered (stream 0)

std::u16string IdPath(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return path;
}

// A missing stream and an empty one both give an empty result. The bytes are copied while the file
// is locked, because the pointer belongs to the lock.
MapBytes ReadStream(uint32_t fileId, unsigned stream) {
    HFile file = FileOpenId(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
    if (!file) return {};
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    MapBytes copy((const uint8_t*)data, (const uint8_t*)data + bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return copy;
}

// A terrain texture as the content tools deliver it: one 256 x 256 DXT3 level.
ImgFileData TerrainTexture() {
    const Coord2u dims = {256, 256};
    void** argb = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    uint32_t* pixels = (uint32_t*)argb[0];
    // Red holds the column and blue the row, with full alpha: pixel 515 is column 3 of row 2, so
    // 0xFF030002.
    for (unsigned i = 0; i < 256 * 256; ++i) pixels[i] = 0xFF000000u | ((i % 256) << 16) | (i / 256);
    void** bits = ImgMemAlloc(GR_FORMAT_DXT3, dims, 1, nullptr);
    ImgBltConvert(bits, nullptr, GR_FORMAT_DXT3, nullptr, argb, nullptr, GR_FORMAT_ARGB_8888, nullptr, dims,
                  1, 0, nullptr);
    ImgFileData file;
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and this function has
    // to return the file.
    EXPECT_EQ(ImgAtexWriteAttx(bits, nullptr, GR_FORMAT_DXT3, dims, 1, &file), 1u);
    MemFree(bits);
    MemFree(argb);
    return file;
}

TEST_F(DnBloatMapTest, AStrippedMapIsBloatedIntoItsLocalCopy) {
    const MapBytes stripped = MapWriteFile(MapDescSmall(MAP_STAGE_STRIP, IdPath(MAP_ID)));
    ASSERT_EQ(DnBloatGetType((unsigned)stripped.size(), stripped.data()), DN_BLOAT_MAP);
    MapLogCapture log;
    uint32_t failed = 7;
    std::vector<uint8_t> newData;
    DnBloatFile(MAP_ID, (unsigned)stripped.size(), stripped.data(), &failed, &newData, nullptr);
    EXPECT_EQ(failed, 0u);
    EXPECT_TRUE(newData.empty()); // the received map is stored as it came
    EXPECT_EQ(log.Count(LOG_ERROR), 0u);

    // The local copy is what the map's own bloat makes of the same bytes, and it loads.
    TArray<uint8_t> expected;
    MsProgress progress(nullptr, nullptr);
    // The expected bytes come from the map's own expansion, run directly with the same path and
    // input, so the test pins that the downloader adds or loses nothing.
    ASSERT_EQ(MapDataBloat(IdPath(MAP_ID).c_str(), (unsigned)stripped.size(), stripped.data(),
                           MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &expected, nullptr, nullptr),
              1u);
    const MapBytes local = ReadStream(MAP_ID, STREAM_BLOATED);
    EXPECT_EQ(local, MapBytes(expected.Ptr(), expected.Term()));
    // Without this, a plain copy of the received bytes would pass if the expansion itself changed
    // nothing.
    EXPECT_NE(local, stripped);
    MapContext* map = MapDataLoad(MAP_TYPE_CLIENT, IdPath(MAP_ID).c_str(), 0, (unsigned)local.size(),
                                  local.data(), &progress);
    ASSERT_NE(map, nullptr);
    MapDataDestroy(map);
}

TEST_F(DnBloatMapTest, AMapThatCannotBeBloatedFailsAndWritesNothing) {
    MapDesc desc = MapDescSmall(MAP_STAGE_STRIP, IdPath(MAP_ID));
    MapDescRemove(desc, MAP_CHUNK_HEADER);
    // The first map is whole except for its header chunk; the second ends right after nine bytes
    // and differs from Container(3) only in byte 5.
    const MapBytes cases[] = {
        MapWriteFile(desc),
        {'f', 'f', 'v', 'c', 3, 1, 0, 0, 0},
    };
    for (const MapBytes& map : cases) {
        MapLogCapture log;
        // Starts at 0 because the expected outcome is 1.
        uint32_t failed = 0;
        std::vector<uint8_t> newData;
        DnBloatFile(MAP_ID, (unsigned)map.size(), map.data(), &failed, &newData, nullptr);
        EXPECT_EQ(failed, 1u); // requested again
        EXPECT_TRUE(newData.empty());
        EXPECT_GE(log.Count(LOG_ERROR), 1u);
        // Both cases share one id and one archive, so anything the first had written would still
        // be found here in the second.
        EXPECT_TRUE(ReadStream(MAP_ID, STREAM_BLOATED).empty());
    }
}

TEST_F(DnBloatMapTest, TerrainTexturesBecomeTheMapsLocalForm) {
    const ImgFileData texture = TerrainTexture();
    ASSERT_EQ(DnBloatGetType(texture.Count(), texture.Ptr()), DN_BLOAT_TEXTURE_SET);
    TArray<uint8_t> expected;
    ASSERT_EQ(MapBloatTerrainTexture(texture.Count(), texture.Ptr(), &expected), 1u);
    MapLogCapture log;
    uint32_t failed = 7;
    std::vector<uint8_t> newData;
    DnBloatFile(0x77, texture.Count(), texture.Ptr(), &failed, &newData, nullptr);
    EXPECT_EQ(failed, 0u);
    // Unlike a map, whose expansion goes to a second stream beside the received bytes, a terrain
    // texture is handed back as new data to take their place.
    EXPECT_EQ(newData, std::vector<uint8_t>(expected.Ptr(), expected.Term()));
    EXPECT_EQ(log.Count(LOG_ERROR), 0u); // a replacing expansion is no mismatch
}

// The magic alone makes this a texture set, so it reaches the texture expansion and is refused
// there. Unlike a map that cannot be expanded, it does not count as failed: the refusal is logged
// once and no replacement is returned.
TEST_F(DnBloatMapTest, ARefusedTerrainTextureIsStoredAsReceived) {
    const std::string truncated = "ATTX and nothing more";
    MapLogCapture log;
    uint32_t failed = 7;
    std::vector<uint8_t> newData;
    DnBloatFile(0x77, (unsigned)truncated.size(), truncated.data(), &failed, &newData, nullptr);
    EXPECT_EQ(failed, 0u);
    EXPECT_TRUE(newData.empty());
    EXPECT_EQ(log.Count(LOG_ERROR, "MapBloatTerrainTexture: not an image"), 1u);
}

} // namespace
