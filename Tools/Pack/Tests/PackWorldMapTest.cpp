// PackWorldMapTest.cpp: the test world as the tables read it back (its world row, its grids of art, the
// missions' markers and areas, chapter 0 opening it) with every other world left without art; and its art
// as the image front end reads it from an archive: the own overview image a 300 x 200 DXT1 picture of 3 x 2
// solid cells, every file of the list present once.
#include "Tools/Pack/PackWorldMap.h"

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Img/ImgFile.h"
#include "Tools/Pack/Pack.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstLoad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// The art file's image as the image front end reads it out of the default archive; 0 when it does not load.
unsigned PackWorldMapTestLoad(uint32_t fileId, void*** bits, unsigned* format, Coord2u* dims,
                              unsigned* levels) {
    // The load runs between FileLock and FileUnlock because it reads the locked bytes in place.
    // The image it returns is still used by the tests after the file is unlocked and closed, and
    // each caller releases it with GrImageFree.
    HFile file = FileOpenId(fileId, FILE_OPEN_READ, nullptr);
    // A file missing from the archive ends here with 0, the same answer as a failed load, and the
    // output parameters keep what the caller put in them.
    if (!file) return 0;
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    const unsigned loaded = GrImageLoadFromMemory(bytes, data, bits, nullptr, format, dims, levels);
    FileUnlock(file, data);
    HandleClose(file);
    return loaded;
}

// Each test starts with tables built from the placeholder image plus the rows of the test world.
// The getters take no table handle, so what SetUp loads is state shared with the other tests of
// the program, and TearDown has to replace it.
class PackWorldMapTables : public ::testing::Test {
protected:
    // The order matters: the riff is opened on a finished placeholder image, PackWorldMapRows
    // edits it, and only then does RiffWrite turn it into the image that ConstLoadTables takes.
    // Rows added after RiffWrite would not be in the loaded tables.
    void SetUp() override {
        TArray<uint8_t> placeholder;
        ConstImageWritePlaceholder(&placeholder);
        HRiff riff = RiffOpen(RIFF_CREATE_WRITE, placeholder.Count(), placeholder.Ptr());
        PackWorldMapRows(riff);
        TArray<uint8_t> image;
        RiffWrite(riff, &image);
        HandleClose(riff);
        ASSERT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));
    }
    // Loads the bare placeholder again, so that a test running later in the same program does not
    // find the test world in its tables.
    void TearDown() override {
        TArray<uint8_t> placeholder;
        ConstImageWritePlaceholder(&placeholder);
        EXPECT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
    }
};

TEST_F(PackWorldMapTables, TheWorldsGridsNameItsArtCellByCell) {
    const ConstWorldData& world = ConstWorldGetData(PACK_WORLD_MAP_WORLD);
    EXPECT_EQ(world.chunkCX, 4u);
    EXPECT_EQ(world.chunkCY, 4u);
    EXPECT_EQ(world.parchmentCX, 2u);
    EXPECT_EQ(world.satelliteCY, 2u);
    EXPECT_EQ(world.pixelWidth, 2048u);
    // The satellite layer is 4 exploration cells a pixel wide: a grid of 64 cells.
    EXPECT_EQ(world.satelliteCX * PACK_WORLD_MAP_SATELLITE_SIDE / 4, 64u);
    // One row per layer of art: the getter to call, the side of its square grid and the file id of
    // its first cell. Keeping them in a table lets one loop check the three layers.
    struct Grid {
        const char* kind;
        const wchar* (*file)(unsigned, ConstWorldCell);
        unsigned side;
        uint32_t first;
    } grids[] = {{"chunk", ConstWorldMapGetChunkFile, 4, PACK_WORLD_MAP_CHUNK_ART},
                 {"parchment", ConstWorldMapGetParchmentFile, 2, PACK_WORLD_MAP_PARCHMENT_ART},
                 {"satellite", ConstWorldMapGetSatelliteFile, 2, PACK_WORLD_MAP_SATELLITE_ART}};
    // Ids run row by row from the layer's first one. For the chunk layer, cell x 3, y 2 is first +
    // 2 * 4 + 3 = first + 11, and the last cell is first + 15.
    for (const Grid& grid : grids)
        for (unsigned y = 0; y < grid.side; ++y)
            for (unsigned x = 0; x < grid.side; ++x) {
                SCOPED_TRACE(std::string(grid.kind) + " " + std::to_string(x) + ", " + std::to_string(y));
                const wchar* path = grid.file(PACK_WORLD_MAP_WORLD, {x, y});
                // Must be fatal: the next line builds a string from path, which is undefined for a
                // null pointer.
                ASSERT_NE(path, nullptr);
                EXPECT_EQ(std::u16string(path), ExeTestIdPath(grid.first + y * grid.side + x));
            }
    // No other world has a grid of art.
    for (unsigned w = 0; w < WORLDS; ++w) {
        if (w == PACK_WORLD_MAP_WORLD) continue;
        const ConstWorldData& other = ConstWorldGetData(w);
        // The counts are unsigned, so the sum of the three products is 0 only when each layer has
        // an empty grid; one check covers them all.
        EXPECT_EQ(other.chunkCX * other.chunkCY + other.parchmentCX * other.parchmentCY +
                      other.satelliteCX * other.satelliteCY,
                  0u)
            << "world " << w;
    }
}

TEST_F(PackWorldMapTables, MissionsAreMarkedAndCoverTheirAreas) {
    constexpr unsigned GAME_MAP = 1, OUTPOST = CONST_MAP_KIND_OUTPOST, W = PACK_WORLD_MAP_WORLD;
    // One marker query and its expected point. The numbers are compared exactly, which works
    // because they are small whole numbers a float holds without rounding, and because INFINITY
    // equals itself, unlike NaN.
    struct MarkCase {
        const char* name;
        uint32_t mission;
        unsigned world, mapKind;
        float x, y; // INFINITY: none
    } cases[] = {
        {"entry: its position raised by 35", PACK_WORLD_MAP_ENTRY, W, GAME_MAP, 350, 265},
        {"outpost: the centre of its area", PACK_WORLD_MAP_OUTPOST, W, OUTPOST, 1350, 1200},
        {"outpost from a game map: the outpost area stands in", PACK_WORLD_MAP_OUTPOST, W, GAME_MAP, 1350,
         1200},
        {"stand-in: its own position", PACK_WORLD_MAP_STAND_IN, W, GAME_MAP, 450, 265},
        {"another world shows none", PACK_WORLD_MAP_ENTRY, 1, GAME_MAP, INFINITY, INFINITY},
        {"a placeholder mission (world 0) has none here", 5, W, GAME_MAP, INFINITY, INFINITY},
    };
    // Map y grows downwards, as the area's bottom minus top below also shows, so raising a marker
    // subtracts: an entry position of y 300 gives 300 - 35 = 265.
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ConstMapPoint p = ConstMissionGetMapMarker(c.mission, c.world, c.mapKind);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
    // Asked for with the game map kind on purpose: the rectangle must come from the outpost's area
    // here too, as in the third marker case. Its size equals that of the overview image, so one
    // map unit is one image pixel.
    const ConstMissionRect& area = ConstMissionGetMapRect(PACK_WORLD_MAP_OUTPOST, GAME_MAP);
    EXPECT_EQ(area.right - area.left, PACK_WORLD_MAP_IMAGE_WIDTH);
    EXPECT_EQ(area.bottom - area.top, PACK_WORLD_MAP_IMAGE_HEIGHT);
    EXPECT_EQ(ConstMissionGetClientData(PACK_WORLD_MAP_OUTPOST).imageFileId, PACK_WORLD_MAP_IMAGE);
    const ConstMissionClientData& standIn = ConstMissionGetClientData(PACK_WORLD_MAP_STAND_IN);
    EXPECT_TRUE(standIn.flags & CONST_MISSION_FLAG_SUCCESSOR);
    EXPECT_EQ(standIn.successor, PACK_WORLD_MAP_ENTRY);
    const ConstMissionChapterData& chapter = ConstMissionGetChapterData(0);
    EXPECT_EQ(chapter.firstMission, PACK_WORLD_MAP_ENTRY);
    // Fatal, so that worlds[0] is read only when the chapter has an entry there.
    ASSERT_EQ(chapter.worldCount, 1u);
    EXPECT_EQ(chapter.worlds[0], PACK_WORLD_MAP_WORLD);
    // Opposite sides for the frontier: the entry faction 1, the stand-in faction 0.
    EXPECT_EQ(ConstMissionGetClientData(PACK_WORLD_MAP_ENTRY).value44, 1u);
    EXPECT_EQ(standIn.value44, 0u);
    unsigned count = 0;
    const uint32_t* ids = ConstMissionGetWorldMissions(PACK_WORLD_MAP_WORLD, &count);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + count),
              (std::vector<uint32_t>{PACK_WORLD_MAP_ENTRY, PACK_WORLD_MAP_OUTPOST, PACK_WORLD_MAP_STAND_IN}));
}

// Writes the world's art into a scratch archive opened as the default one, which is where
// PackWorldMapTestLoad looks when it opens a file by id. The fixture is built anew for each test,
// so the art is written again each time.
class PackWorldMapArtTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure inside OpenAsDefault only returns from that function. The wrapper makes
        // SetUp stop as well, before it writes to an archive that did not open.
        ASSERT_NO_FATAL_FAILURE(m_scratch.OpenAsDefault("PackWorldMapTest"));
        std::string error;
        ASSERT_TRUE(PackWriteWorldMap(m_scratch.Archive(), &error)) << error;
    }
    void TearDown() override { m_scratch.Close(); }

    CExeScratchArchive m_scratch;
};

TEST_F(PackWorldMapArtTest, TheOverviewImageIsDxt1OfSolidCells) {
    void** bits = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {0, 0};
    ASSERT_EQ(PackWorldMapTestLoad(PACK_WORLD_MAP_IMAGE, &bits, &format, &dims, &levels), 1u);
    EXPECT_EQ(format, (unsigned)GR_FORMAT_DXT1);
    EXPECT_EQ(dims.x, 300u);
    EXPECT_EQ(dims.y, 200u);
    EXPECT_EQ(levels, 1u);
    // The stored blocks cannot be compared pixel by pixel, so they are expanded into a 32-bit
    // buffer of one level first.
    void** pixels = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    ImgBltConvert(pixels, nullptr, GR_FORMAT_ARGB_8888, nullptr, bits, nullptr, GR_FORMAT_DXT1, nullptr, dims,
                  1, 0, nullptr);
    const uint32_t* argb = (const uint32_t*)pixels[0];
    unsigned wrong = 0;
    std::set<uint32_t> colours;
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x) {
            // Cells are 100 pixels square and numbered row by row: pixel x 250, y 120 lies in cell
            // 1 * 3 + 2 = 5. As 100 is a multiple of 4, no 4 x 4 DXT1 block straddles two cells,
            // so each block needs a single colour.
            const uint32_t want = PackFlatArtColor(PACK_WORLD_MAP_IMAGE, (y / 100) * 3 + x / 100);
            colours.insert(want);
            // Mismatches are counted and checked once after the loop; an expectation per pixel
            // could print up to 60000 failures.
            wrong += argb[y * dims.x + x] != want;
        }
    EXPECT_EQ(wrong, 0u);
    // Six different colours are needed for the comparison to mean anything: with equal colours,
    // swapped cells would go unnoticed.
    EXPECT_EQ(colours.size(), 6u);
    // The two buffers have different owners: pixels came from ImgMemAlloc and goes back through
    // MemFree, bits came from the image loader and goes back through GrImageFree.
    MemFree(pixels);
    GrImageFree(bits);
}

TEST_F(PackWorldMapArtTest, EveryArtFileIsThereOnce) {
    // Serves twice: insert reports a duplicate id in the list, and after the loop the set shows
    // whether the ids from the first chunk up to, but not including, the overview image are there
    // without a gap.
    std::set<uint32_t> seen;
    for (const PackUiArt& art : PackWorldMapArt()) {
        SCOPED_TRACE(art.fileId);
        EXPECT_TRUE(seen.insert(art.fileId).second);
        void** bits = nullptr;
        unsigned format = 0, levels = 0;
        Coord2u dims = {0, 0};
        ASSERT_EQ(PackWorldMapTestLoad(art.fileId, &bits, &format, &dims, &levels), 1u);
        EXPECT_EQ(dims.x, art.width);
        EXPECT_EQ(dims.y, art.height);
        GrImageFree(bits);
    }
    // The grids' files are all among them.
    for (uint32_t id = PACK_WORLD_MAP_CHUNK_ART; id < PACK_WORLD_MAP_IMAGE; ++id)
        EXPECT_TRUE(seen.count(id)) << id;
}

} // namespace
