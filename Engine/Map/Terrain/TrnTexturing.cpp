// TrnTexturing.cpp: tile corner codes.
#include "Engine/Map/Terrain/TrnTexturing.h"

#include "Base/Rtl/Assert.h"

namespace {

struct Corner {
    unsigned type, index;
};

// Puts the lower type first; equal types stay as they are.
void Exchange(Corner& first, Corner& second) {
    if (first.type > second.type) {
        const Corner swap = first;
        first = second;
        second = swap;
    }
}

} // namespace

void TrnTexComputeCornerCodes(const TrnTerrain* terrain, TrnDims chunk,
                              uint8_t codes[CHUNK_SIZE * CHUNK_SIZE]) {
    ASSERT(chunk.x < terrain->gridDims.x && chunk.y < terrain->gridDims.y);
    const unsigned x0 = chunk.x * CHUNK_SIZE, y0 = chunk.y * CHUNK_SIZE;
    for (unsigned r = 0; r < CHUNK_SIZE; ++r) {
        for (unsigned c = 0; c < CHUNK_SIZE; ++c) {
            // Tile ids are map data: one beyond the tile-type table reads as type 0.
            Corner k[4];
            for (unsigned i = 0; i < 4; ++i)
                k[i] = {TrnMapGetTileType(terrain, {x0 + c + (i & 1), y0 + r + (i >> 1)}), i};
            Exchange(k[0], k[1]); // low1, high1
            Exchange(k[0], k[2]); // low2, rest2
            Exchange(k[0], k[3]); // minimum, rest3
            Exchange(k[1], k[2]); // a, b
            Exchange(k[1], k[3]); // second, c
            Exchange(k[2], k[3]); // third, highest
            codes[r * CHUNK_SIZE + c] =
                (uint8_t)(k[0].index | k[1].index << 2 | k[2].index << 4 | k[3].index << 6);
        }
    }
}
