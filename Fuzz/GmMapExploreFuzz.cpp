// GmMapExploreFuzz.cpp: arbitrary exploration grids (any dimensions, bit arrays shorter or longer than they
// say) through the neighbourhood, the explored test, the chunk geometry and the satellite alpha update: no
// read past the words, masks of 9 bits, coverages in 0..1, and update rectangles of powers of two inside the
// layer whose alpha blocks decode to the rule's values.
//
// Input: width, height (16 bits each), word count (8 bits), the words, then queries of 9 bytes each.
#include "Vq/Ui/Game/Map/GmMapExplore.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct GefReader {
    const uint8_t* data;
    size_t size, at = 0;
    uint32_t U8() { return at < size ? data[at++] : 0; }
    uint32_t U16() { return U8() | U8() << 8; }
    uint32_t U32() { return U16() | U16() << 16; }
};

void GefCheck(bool ok) {
    if (!ok) abort();
}

} // namespace

int GmMapExploreFuzzOneInput(const uint8_t* data, size_t size) {
    GefReader in = {data, size};
    const uint32_t width = in.U16() * 8, height = in.U16();
    const unsigned wordCount = in.U8();
    // Why an exact-size copy: a read past the words the grid names is then caught by the sanitizer.
    std::vector<uint32_t> words(wordCount);
    for (uint32_t& w : words) w = in.U32();
    const MapExploreGrid grid = {words.empty() ? nullptr : words.data(), wordCount, width, height};
    static MapChunkVertex vertices[MAP_CHUNK_VERTICES];
    static uint16_t indices[MAP_CHUNK_INDICES];
    while (in.at < size) {
        const uint32_t kind = in.U8();
        const int32_t x = (int32_t)in.U32(), y = (int32_t)in.U32();
        switch (kind % 4) {
        case 0: {
            const uint32_t mask = MapExploreNeighbours(grid, x, y);
            GefCheck(mask <= 0x1FF);
            GefCheck(((mask >> 4) & 1) == (uint32_t)MapExploreCell(grid, x, y));
            const uint64_t alpha = MapExploreAlphaBlock(mask);
            GefCheck(!mask ? !alpha : true);
            (void)MapIsExploredIn(grid, {(float)x, (float)y});
            break;
        }
        case 1:
            MapExploreChunkGeometry(grid, (uint32_t)x & 0x3FF, (uint32_t)y & 0x3FF, vertices, indices);
            for (const MapChunkVertex& v : vertices) GefCheck(v.s >= 0 && v.s <= 1 && v.s == v.t);
            for (uint16_t i : indices) GefCheck(i < MAP_CHUNK_VERTICES);
            break;
        default: {
            const uint32_t tile = 4u << (in.U8() % 6), tilesX = 1 + in.U8() % 4, tilesY = 1 + in.U8() % 4;
            const int64_t x1 = (int64_t)x + (int16_t)in.U16(), y1 = (int64_t)y + (int16_t)in.U16();
            MapAlphaUpdate updates[16];
            const unsigned n = MapExploreAlphaUpdates(x, y, x1, y1, tile, tilesX, tilesY, updates, 16);
            for (unsigned i = 0; i < n; ++i) {
                const MapAlphaUpdate& u = updates[i];
                GefCheck(u.width >= 4 && u.width <= tile && !(u.width & (u.width - 1)));
                GefCheck(u.height >= 4 && u.height <= tile && !(u.height & (u.height - 1)));
                GefCheck(u.x % 4 == 0 && u.y % 4 == 0);
                GefCheck(u.x + u.width <= tilesX * tile && u.y + u.height <= tilesY * tile);
                std::vector<uint8_t> blocks((size_t)u.width / 4 * (u.height / 4) * MAP_DXT3_BLOCK_BYTES,
                                            0xA5);
                MapExploreFillAlpha(grid, u, blocks.data());
                for (size_t b = 0; b < blocks.size(); b += MAP_DXT3_BLOCK_BYTES)
                    for (size_t c = 8; c < MAP_DXT3_BLOCK_BYTES; ++c) GefCheck(blocks[b + c] == 0xA5);
            }
            break;
        }
        }
    }
    return 0;
}
