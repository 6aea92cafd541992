// GmMapExplore.cpp: neighbourhoods, corner coverage, chunk geosets and satellite alpha blocks of the
// exploration grid (GmMapExplore.h).
#include "Vq/Ui/Game/Map/GmMapExplore.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Vq/Ui/Game/Map/GmMapLocal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Gives 1 for 0 and 1, and 8 for 5. The cap at 0x80000000 matters: one more shift would make p
// zero and the loop would never end for larger values.
uint32_t RoundUpPow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

} // namespace

// Coordinates are signed so that callers can ask for neighbours at -1. In a grid 40 wide, cell (3,
// 2) is bit 83: word 2, bit 19. The word count is tested before the read, so a null words pointer
// with count 0 is never followed.
bool MapExploreCell(const MapExploreGrid& grid, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= grid.width || y >= grid.height) return false;
    const uint64_t bit = (uint64_t)x + (uint64_t)y * grid.width;
    return bit / 32 < grid.wordCount && (grid.words[bit / 32] >> (bit % 32) & 1);
}

uint32_t MapExploreNeighbours(const MapExploreGrid& grid, int64_t x, int64_t y) {
    if (!grid.wordCount) return 0;
    uint32_t mask = 0;
    for (unsigned row = 0; row < 3; ++row)
        for (unsigned col = 0; col < 3; ++col)
            if (MapExploreCell(grid, x - 1 + col, y - 1 + row)) mask |= 1u << (3 * row + col);
    return mask;
}

void MapExploreCorners(uint32_t mask, float corners[4]) {
    // Each row lists the mask bits of the four cells that meet at one corner; bit 4, the cell
    // itself, is in all of them. Neighbouring cells count the same four cells for a shared corner,
    // so their coverages agree along the edge. Mask 0x18 (left and centre) gives 0.5, 0.25, 0.5,
    // 0.25.
    static const unsigned cells[4][4] = {{0, 1, 3, 4}, {1, 2, 4, 5}, {3, 4, 6, 7}, {4, 5, 7, 8}};
    for (unsigned c = 0; c < 4; ++c) {
        unsigned n = 0;
        for (unsigned bit : cells[c]) n += mask >> bit & 1;
        corners[c] = (float)n / 4;
    }
}

namespace {

uint64_t AlphaBlockOf(uint32_t mask) {
    if (!mask) return 0;
    float c[4];
    MapExploreCorners(mask, c);
    // The weights stop at 0.75 because the position at 1 is the first pixel of the next block. For
    // mask 0x18 each row runs 0.5, 0.4375, 0.375, 0.3125, which times 15 and floored is 7, 6, 5,
    // 4: the nibbles 0x4567, lowest first. Full coverage gives 15, so a value always fits its
    // nibble.
    static const float w[4] = {0, 0.25f, 0.5f, 0.75f};
    uint64_t block = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const float left = c[0] * (1 - w[i]) + c[2] * w[i];
        const float right = c[1] * (1 - w[i]) + c[3] * w[i];
        for (unsigned j = 0; j < 4; ++j) {
            const float value = left + (right - left) * w[j];
            const uint64_t alpha = (uint64_t)std::floor(value * 15);
            block |= alpha << (4 * (4 * i + j));
        }
    }
    return block;
}

// Why a table: a block's alpha depends on its 9-bit neighbourhood alone, and the satellite update asks for
// thousands of blocks at a time.
const uint64_t* AlphaTable() {
    // Built on the first call; C++ makes concurrent first callers wait for the one construction,
    // and afterwards the table is only read.
    static const struct Table {
        uint64_t blocks[512];
        Table() {
            for (uint32_t mask = 0; mask < 512; ++mask) blocks[mask] = AlphaBlockOf(mask);
        }
    } table;
    return table.blocks;
}

// The explored bits of row y from column x - 1 to x + 1 (bit 0 the left one); outside the grid 0.
uint32_t RowBits(const MapExploreGrid& grid, int64_t x, int64_t y) {
    if (y < 0 || y >= grid.height) return 0;
    uint32_t bits = 0;
    for (unsigned c = 0; c < 3; ++c)
        if (MapExploreCell(grid, x - 1 + c, y)) bits |= 1u << c;
    return bits;
}

} // namespace

uint64_t MapExploreAlphaBlock(uint32_t mask) {
    // The mask keeps stray high bits from indexing past the 512 entries.
    return AlphaTable()[mask & 0x1FF];
}

// Each cell gets four vertices of its own, so 16 x 16 cells fill exactly 1024 vertices and 1536
// indices. Neighbourhoods are read in grid coordinates, across chunk borders, so adjoining chunks
// agree on coverage at their common edge.
void MapExploreChunkGeometry(const MapExploreGrid& grid, uint32_t chunkX, uint32_t chunkY,
                             MapChunkVertex vertices[MAP_CHUNK_VERTICES],
                             uint16_t indices[MAP_CHUNK_INDICES]) {
    const float x0 = (float)chunkX * MAP_EXPLORE_CHUNK_UNITS, y0 = (float)chunkY * MAP_EXPLORE_CHUNK_UNITS;
    const float cell = (float)MAP_EXPLORE_CHUNK_UNITS / MAP_EXPLORE_CHUNK_CELLS;
    const int64_t offsetX = (int64_t)chunkX * MAP_EXPLORE_CHUNK_CELLS,
                  offsetY = (int64_t)chunkY * MAP_EXPLORE_CHUNK_CELLS;
    unsigned n = 0, k = 0;
    for (unsigned i = 0; i < MAP_EXPLORE_CHUNK_CELLS; ++i)
        for (unsigned j = 0; j < MAP_EXPLORE_CHUNK_CELLS; ++j) {
            float c[4];
            MapExploreCorners(MapExploreNeighbours(grid, j + offsetX, i + offsetY), c);
            const float xa = x0 + cell * (float)j, xb = x0 + cell * (float)(j + 1);
            // Map y grows downwards and vertex y upwards, hence the sign. In chunk (1, 0), the
            // cell i = 0, j = 2 spans x 576 to 608 and y 0 to -32.
            const float ya = -(y0 + cell * (float)i), yb = -(y0 + cell * (float)(i + 1));
            const float ua = (float)j / 16, ub = (float)(j + 1) / 16, va = (float)i / 16,
                        vb = (float)(i + 1) / 16;
            vertices[n + 0] = {xa, ya, 0, ua, va, c[0], c[0]};
            vertices[n + 1] = {xb, ya, 0, ub, va, c[1], c[1]};
            vertices[n + 2] = {xa, yb, 0, ua, vb, c[2], c[2]};
            vertices[n + 3] = {xb, yb, 0, ub, vb, c[3], c[3]};
            // Both triangles share the top-left to bottom-right diagonal and wind the same way;
            // keep that if the vertex order changes.
            const uint16_t tri[6] = {(uint16_t)n, (uint16_t)(n + 3), (uint16_t)(n + 2),
                                     (uint16_t)n, (uint16_t)(n + 1), (uint16_t)(n + 3)};
            std::copy(tri, tri + 6, indices + k);
            n += 4;
            k += 6;
        }
}

HGrGeoset MapBuildChunkGeoset(const MapExploreGrid& grid, uint32_t chunkX, uint32_t chunkY) {
    // Static to keep about 31 KB off the stack. Each call overwrites both buffers, so two calls
    // must not overlap.
    static MapChunkVertex vertices[MAP_CHUNK_VERTICES];
    static uint16_t indices[MAP_CHUNK_INDICES];
    MapExploreChunkGeometry(grid, chunkX, chunkY, vertices, indices);
    return GrGeosetCreate(MAP_CHUNK_VERTICES, MAP_CHUNK_FVF, vertices, MAP_CHUNK_INDICES, indices, 0);
}

unsigned MapExploreAlphaUpdates(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t tileSize,
                                uint32_t tilesX, uint32_t tilesY, MapAlphaUpdate* updates,
                                unsigned maxUpdates) {
    if (tileSize < MAP_DXT_BLOCK || !tilesX || !tilesY) return 0;
    // Rounds the origin down to a block boundary, since compressed tiles are replaced in whole 4 x
    // 4 blocks.
    x0 = std::max<int64_t>(x0, 0) & ~(int64_t)3;
    y0 = std::max<int64_t>(y0, 0) & ~(int64_t)3;
    const int64_t S = tileSize, totalX = (int64_t)tilesX * S, totalY = (int64_t)tilesY * S;
    unsigned count = 0;
    for (uint32_t ty = 0; ty < tilesY; ++ty)
        for (uint32_t tx = 0; tx < tilesX; ++tx) {
            const int64_t left = tx * S, top = ty * S, right = left + S, bottom = top + S;
            if (std::min(x1, right) - std::max(x0, left) <= 0 ||
                std::min(y1, bottom) - std::max(y0, top) <= 0)
                continue;
            int64_t ox = std::max(x0, left), oy = std::max(y0, top);
            // With 256-pixel tiles, x from 250 to 270 starts at 248: the first tile gets 8 pixels
            // from 248, the second 14 from 256, rounded up to 16.
            auto size = [&](int64_t extent) {
                int64_t v = std::max<int64_t>(extent, 1);
                v = RoundUpPow2((uint32_t)std::min<int64_t>(v, S));
                return std::clamp<int64_t>(v, MAP_DXT_BLOCK, S);
            };
            const int64_t w = size(std::min(x1, right) - ox), h = size(std::min(y1, bottom) - oy);
            // Rounding up can push the rectangle past the layer's far edge, so the origin moves
            // back: in a single 256-pixel tile, 200 to 256 becomes width 64 from 192.
            if (ox + w > totalX) ox = totalX - w;
            if (oy + h > totalY) oy = totalY - h;
            // A tile yields at most one update, so tilesX * tilesY entries are always enough; with
            // fewer, the later tiles are left out.
            if (count < maxUpdates)
                updates[count++] = {tx, ty, (uint32_t)ox, (uint32_t)oy, (uint32_t)w, (uint32_t)h};
        }
    return count;
}

// blocks must hold width / 4 x height / 4 x 16 bytes. As a cell is one block, pixel origins
// divided by 4 are cell coordinates.
void MapExploreFillAlpha(const MapExploreGrid& grid, const MapAlphaUpdate& update, uint8_t* blocks) {
    const uint32_t bw = update.width / MAP_DXT_BLOCK, bh = update.height / MAP_DXT_BLOCK;
    const uint64_t* table = AlphaTable();
    const int64_t x0 = (int64_t)update.x / MAP_DXT_BLOCK, y0 = (int64_t)update.y / MAP_DXT_BLOCK;
    for (uint32_t row = 0; row < bh; ++row) {
        const int64_t y = y0 + row;
        // The neighbourhood slides along the row: three rows of three bits, shifted one column a block.
        uint32_t above = RowBits(grid, x0, y - 1), middle = RowBits(grid, x0, y),
                 below = RowBits(grid, x0, y + 1);
        for (uint32_t col = 0; col < bw; ++col) {
            if (col) {
                // The column entering on the right is one past the current cell. A row of 110
                // followed by an unexplored cell becomes 011, so a step reads three cells instead
                // of nine.
                const int64_t x = x0 + col + 1;
                above = above >> 1 | (uint32_t)MapExploreCell(grid, x, y - 1) << 2;
                middle = middle >> 1 | (uint32_t)MapExploreCell(grid, x, y) << 2;
                below = below >> 1 | (uint32_t)MapExploreCell(grid, x, y + 1) << 2;
            }
            // Same bit order as MapExploreNeighbours; three bits a row keep the index below 512.
            const uint32_t mask = grid.wordCount ? above | middle << 3 | below << 6 : 0;
            const uint64_t alpha = table[mask];
            uint8_t* block = blocks + ((size_t)row * bw + col) * MAP_DXT3_BLOCK_BYTES;
            memcpy(block, &alpha, 8); // little-endian: the first nibble the lowest
        }
    }
}

bool MapIsExploredIn(const MapExploreGrid& grid, MathVec2 point) {
    if (!grid.width) return true;
    // Written as negations so that NaN coordinates are rejected too.
    if (!(point.x >= 0) || !(point.y >= 0)) return false;
    const double bx = std::floor((double)point.x / MAP_EXPLORE_CELL),
                 by = std::floor((double)point.y / MAP_EXPLORE_CELL);
    // Compared as doubles before the casts, because a huge or infinite value would not fit an
    // int64_t.
    if (bx >= grid.width || by >= grid.height) return false;
    return MapExploreCell(grid, (int64_t)bx, (int64_t)by);
}

MapExploreGrid MapExploreGetGrid() {
    const GmMapCalls& calls = GmMapCallsGet();
    const uint32_t* dims = calls.mapDims();
    const TArray<uint32_t>* bits = calls.mapBits();
    // The grid borrows the array's storage, so use it before the array can change. Without an
    // array the count is 0 and all cells read as unexplored.
    return {bits ? bits->Ptr() : nullptr, bits ? bits->Count() : 0, dims[0], dims[1]};
}

bool MapIsExplored(MathVec2 point) {
    return MapIsExploredIn(MapExploreGetGrid(), point);
}
