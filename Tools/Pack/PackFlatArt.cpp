// PackFlatArt.cpp: fixture art made of solid cells, each in a colour its file id and cell index give, so a
// picture of the interface can be checked by sampling.
#include "Tools/Pack/Pack.h"

#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgFile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t FLAT_ART_MAX_SIDE = 65535;

// Why: a bijection of the 16 bits, so that keys that differ (neighbouring cells, neighbouring files) never
// share a colour, while the multiplies scatter them far apart in RGB for a person looking at a picture.
uint16_t FlatArtScramble(uint32_t key) {
    uint32_t x = key & 0xFFFF;
    x = (x * 0x9E37u) & 0xFFFF;
    x ^= x >> 7;
    x = (x * 0x5A4Du) & 0xFFFF;
    x ^= x >> 8;
    return (uint16_t)x;
}

// 565 -> ARGB by repeating each channel's top bits, as DXT1 decoders widen their endpoints.
uint32_t FlatArt565ToArgb(uint16_t c) {
    const uint32_t r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

uint16_t FlatArtColor565(uint32_t fileId, unsigned cell) {
    return FlatArtScramble(fileId * 256u + cell);
}

bool FlatArtSideOk(uint32_t side, uint32_t cell) {
    return side && side % 4 == 0 && side <= FLAT_ART_MAX_SIDE && cell && cell <= side;
}

// The grid of image-list cells over the art: as many whole cells per row and column as fit; the pixels past
// the last whole cell of a row or column take that cell's colour.
struct FlatArtGrid {
    uint32_t cellWidth, cellHeight, columns, rows;
};

unsigned FlatArtCellAt(const FlatArtGrid& grid, uint32_t x, uint32_t y) {
    const uint32_t column = std::min(x / grid.cellWidth, grid.columns - 1);
    return std::min(y / grid.cellHeight, grid.rows - 1) * grid.columns + column;
}

// One DXT1 block of 4 x 4 pixels: one or two cell colours, exact as the endpoints that indices 0 and 1 name
// in either mode of the block. False when the block touches more than two cells.
bool FlatArtBlock(const PackFlatArtDesc& desc, const FlatArtGrid& grid, uint32_t x0, uint32_t y0,
                  uint8_t* block) {
    uint16_t colours[2] = {};
    unsigned count = 0;
    uint32_t picks = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint16_t c = FlatArtColor565(desc.fileId, FlatArtCellAt(grid, x0 + i % 4, y0 + i / 4));
        unsigned slot = 0;
        while (slot < count && colours[slot] != c) ++slot;
        if (slot == 2) return false;
        if (slot == count) colours[count++] = c;
        picks |= slot << (2 * i);
    }
    if (count == 1) colours[1] = colours[0];
    const uint8_t bytes[8] = {
        (uint8_t)colours[0], (uint8_t)(colours[0] >> 8), (uint8_t)colours[1],    (uint8_t)(colours[1] >> 8),
        (uint8_t)picks,      (uint8_t)(picks >> 8),      (uint8_t)(picks >> 16), (uint8_t)(picks >> 24)};
    memcpy(block, bytes, sizeof(bytes));
    return true;
}

// Fills the blocks row by row; the first block that cannot hold its cells exactly stops it (false, *bad set).
bool FlatArtFillBlocks(const PackFlatArtDesc& desc, const FlatArtGrid& grid, uint8_t* blocks, Coord2u* bad) {
    const uint32_t blocksPerRow = desc.width / 4;
    for (uint32_t by = 0; by < desc.height / 4; ++by)
        for (uint32_t bx = 0; bx < blocksPerRow; ++bx)
            if (!FlatArtBlock(desc, grid, bx * 4, by * 4, blocks + ((size_t)by * blocksPerRow + bx) * 8)) {
                *bad = {bx * 4, by * 4};
                return false;
            }
    return true;
}

FlatArtGrid FlatArtGridOf(const PackFlatArtDesc& desc) {
    FlatArtGrid grid = {desc.cellWidth ? desc.cellWidth : desc.width,
                        desc.cellHeight ? desc.cellHeight : desc.height, 1, 1};
    if (grid.cellWidth && grid.cellWidth <= desc.width) grid.columns = desc.width / grid.cellWidth;
    if (grid.cellHeight && grid.cellHeight <= desc.height) grid.rows = desc.height / grid.cellHeight;
    return grid;
}

} // namespace

uint32_t PackFlatArtColor(uint32_t fileId, unsigned cell) {
    return FlatArt565ToArgb(FlatArtColor565(fileId, cell));
}

bool PackFlatArtFile(const PackFlatArtDesc& desc, std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    const FlatArtGrid grid = FlatArtGridOf(desc);
    const std::string name = "art " + std::to_string(desc.fileId) + " (" + std::to_string(desc.width) +
                             " x " + std::to_string(desc.height) + ")";
    if (!FlatArtSideOk(desc.width, grid.cellWidth) || !FlatArtSideOk(desc.height, grid.cellHeight)) {
        *error = name + ": sides must be multiples of 4 below 65,536, cells no larger than the art";
        return false;
    }
    const Coord2u dims = {desc.width, desc.height};
    void** bits = ImgMemAlloc(GR_FORMAT_DXT1, dims, 1, nullptr);
    Coord2u bad = {};
    const bool filled = FlatArtFillBlocks(desc, grid, (uint8_t*)bits[0], &bad);
    ImgFileData data;
    const unsigned written = filled && ImgAtexWrite(bits, GR_FORMAT_DXT1, dims, 1, IMG_ATEX_MAGIC, &data);
    MemFree(bits);
    // Why: a DXT1 block holds two exact colours; a block where more cells meet could not show each exactly.
    if (!filled) {
        *error = name + ": more than two cells meet in the 4 x 4 block at " + std::to_string(bad.x) + ", " +
                 std::to_string(bad.y);
        return false;
    }
    if (!written) {
        *error = name + ": the texture writer refused it";
        return false;
    }
    out->assign(data.Ptr(), data.Ptr() + data.Count());
    return true;
}

bool PackWriteFlatArt(HArchive archive, const PackFlatArtDesc& desc, std::string* error) {
    std::vector<uint8_t> file;
    if (!PackFlatArtFile(desc, &file, error)) return false;
    PackWriteArchiveFile(archive, desc.fileId, file);
    return true;
}
