// PackFlatArtTest.cpp: flat art read back through the image library's own reader and converter: every pixel
// holds its cell's colour, cells and nearby files never share one, and art the format cannot hold exactly is
// refused with nothing written.
#include "Tools/Pack/Pack.h"

#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// The art decoded to ARGB 8888, rows top first; empty when the file does not load as one DXT1 level.
std::vector<uint32_t> FlatArtDecode(const std::vector<uint8_t>& file, Coord2u* dims) {
    unsigned format = 0, levels = 0;
    if (!ImgAtexProbe(file.data(), (uint32_t)file.size(), &format, dims, &levels)) return {};
    if (format != GR_FORMAT_DXT1 || levels != 1) return {};
    void** blocks = ImgMemAlloc(GR_FORMAT_DXT1, *dims, 1, nullptr);
    ImgAtexRead(file.data(), (uint32_t)file.size(), format, *dims, 1, blocks, nullptr);
    void** pixels = ImgMemAlloc(GR_FORMAT_ARGB_8888, *dims, 1, nullptr);
    ImgBltConvert(pixels, nullptr, GR_FORMAT_ARGB_8888, nullptr, blocks, nullptr, GR_FORMAT_DXT1, nullptr,
                  *dims, 1, 0, nullptr);
    const uint32_t* argb = (const uint32_t*)pixels[0];
    std::vector<uint32_t> result(argb, argb + (size_t)dims->x * dims->y);
    MemFree(pixels);
    MemFree(blocks);
    return result;
}

struct FlatArtCase {
    const char* name;
    PackFlatArtDesc desc;
};
const FlatArtCase s_flatArtCases[] = {
    {"one cell", {134699, 64, 32, 0, 0}},
    {"square grid", {382135, 32, 16, 8, 8}},
    {"tall cells", {143005, 16, 8, 4, 8}},
    {"a row of wide cells", {300838, 128, 4, 32, 4}},
    // Cells off the block grid: blocks shared by two cells, and a strip past the last cell.
    {"one row of 21 x 21 cells", {134699, 128, 32, 21, 21}},
    {"one column of 4 x 6 cells", {134700, 4, 16, 4, 6}},
};

TEST(PackFlatArt, EveryPixelShowsItsCellsColour) {
    for (const FlatArtCase& c : s_flatArtCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(PackFlatArtFile(c.desc, &file, &error)) << error;
        Coord2u dims = {};
        const std::vector<uint32_t> argb = FlatArtDecode(file, &dims);
        ASSERT_FALSE(argb.empty());
        ASSERT_EQ(dims.x, c.desc.width);
        ASSERT_EQ(dims.y, c.desc.height);
        const uint32_t cw = c.desc.cellWidth ? c.desc.cellWidth : c.desc.width;
        const uint32_t ch = c.desc.cellHeight ? c.desc.cellHeight : c.desc.height;
        const uint32_t columns = dims.x / cw, rows = dims.y / ch;
        unsigned wrong = 0;
        for (uint32_t y = 0; y < dims.y; ++y)
            for (uint32_t x = 0; x < dims.x; ++x) {
                const unsigned cell = std::min(y / ch, rows - 1) * columns + std::min(x / cw, columns - 1);
                wrong += argb[(size_t)y * dims.x + x] != PackFlatArtColor(c.desc.fileId, cell);
            }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(PackFlatArt, ColoursAreOpaqueAndApart) {
    // Every cell of a run of neighbouring files (the dialog and skin art lie in such runs), and the cells of
    // one file, each get a colour of their own.
    std::set<uint32_t> seen;
    for (uint32_t fileId = 134699; fileId < 134699 + 64; ++fileId)
        for (unsigned cell = 0; cell < 16; ++cell) {
            const uint32_t argb = PackFlatArtColor(fileId, cell);
            EXPECT_EQ(argb >> 24, 0xFFu);
            EXPECT_TRUE(seen.insert(argb).second) << fileId << " cell " << cell;
        }
    seen.clear();
    for (unsigned cell = 0; cell < 256; ++cell)
        EXPECT_TRUE(seen.insert(PackFlatArtColor(382125, cell)).second);
}

TEST(PackFlatArt, ArtTheCodingCannotHoldIsRefused) {
    const FlatArtCase cases[] = {
        {"no width", {1, 0, 16, 0, 0}},
        {"side not a multiple of 4", {1, 18, 16, 0, 0}},
        {"four cells meet in a block", {1, 36, 36, 6, 6}},
        {"one-pixel columns", {1, 8, 4, 1, 4}},
        {"cell wider than the art", {1, 16, 16, 20, 4}},
        {"side too large", {1, 65536, 4, 0, 0}},
    };
    for (const FlatArtCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(PackFlatArtFile(c.desc, &file, &error));
        EXPECT_TRUE(file.empty());
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
