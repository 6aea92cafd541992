// TrnLightMap.cpp: a chunk's light map: its shadow mask, vertex light spread over each tile and darkened by
// the mask, and the DXT5 blocks of the result. Apart from the vertex light so that a tool that only lights
// vertices links without the chunk records.
#include "Engine/Map/Terrain/TrnLight.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Engine/Map/Terrain/TrnData.h"

#include <cstring>

namespace {

unsigned MaskBit(const uint8_t* mask, unsigned x, unsigned y) {
    return (mask[y * TRN_SHADOW_STRIDE + x / 8] >> (7 - x % 8)) & 1;
}

unsigned GroupBits(const uint8_t* mask, unsigned x, unsigned y, unsigned g) {
    unsigned count = 0;
    for (unsigned j = 0; j < g; ++j) {
        if (x % 8 + g <= 8) {
            // The row's bits share one byte: count them at once.
            const unsigned row = mask[(y + j) * TRN_SHADOW_STRIDE + x / 8] >> (8 - x % 8 - g);
            count += (unsigned)__builtin_popcount(row & ((1u << g) - 1));
        } else {
            for (unsigned i = 0; i < g; ++i) count += MaskBit(mask, x + i, y + j);
        }
    }
    return count;
}

} // namespace

void TrnTileShade(unsigned level, unsigned c00, unsigned c10, unsigned c01, unsigned c11, const uint8_t* mask,
                  unsigned maskX, unsigned maskY, uint8_t* out, unsigned stride) {
    ASSERT(level < TRN_LIGHT_LEVELS);
    const int n = 8 >> level, s = 3 - (int)level, g = 8 / n;
    const int a = (int)c00, b = (int)c10, c = (int)c01, d = (int)c11;
    // Level 0 and 1 soften the shadow edge with a 1-2-1 filter over the neighbouring groups.
    const unsigned fullWeight = level == 0 || level == 2 ? 16 : 64, fullShift = fullWeight == 16 ? 4 : 6;
    // Why counted once: the filter reads each group for up to nine texels; groups[j + 1][i + 1] holds
    // group (i, j), for i and j from -1 to n.
    unsigned groups[10][10];
    if (level < 2)
        for (int j = -1; j <= n; ++j)
            for (int i = -1; i <= n; ++i)
                groups[j + 1][i + 1] = GroupBits(mask, maskX + (unsigned)(i * g), maskY + (unsigned)(j * g),
                                                 (unsigned)g);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const int light = i + j <= n ? (n * a + n / 2 + i * (b - a) + j * (c - a)) >> s
                                         : (n * d + n / 2 - (n - i) * (d - c) - (n - j) * (d - b)) >> s;
            const unsigned gx = maskX + (unsigned)(i * g), gy = maskY + (unsigned)(j * g);
            unsigned w = 0;
            if (level < 2) {
                static const unsigned s_filter[3] = {1, 2, 1};
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        w += s_filter[dx + 1] * s_filter[dy + 1] * groups[j + dy + 1][i + dx + 1];
            } else {
                w = GroupBits(mask, gx, gy, (unsigned)g);
            }
            // Shadowed bits pull the texel towards the shade value, 0.
            out[j * (int)stride + i] = (uint8_t)(((fullWeight - w) * (unsigned)light) >> fullShift);
        }
    }
}

unsigned TrnLightDecodeShadow(const TrnTerrain* terrain, TrnDims chunk, TrnLightMapState* state) {
    if (TrnMapDecodeChunkShadow(terrain, chunk, state->shadowMask)) return 1;
    memset(state->shadowMask, 0, sizeof(state->shadowMask));
    LogMsg(LOG_ERROR, "Shadow decompression failure");
    return 0;
}

void TrnLightFillRows(const TrnTerrain* terrain, TrnDims chunk, unsigned level, unsigned firstRow,
                      unsigned rows, TrnLightMapState* state) {
    ASSERT(level < TRN_LIGHT_LEVELS && firstRow + rows <= CHUNK_SIZE);
    const unsigned n = 8u >> level, side = TRN_LIGHT_MAP_SIDE >> level;
    const TBlockGrid<uint8_t>& light = terrain->mapMgr.intensity;
    const uint8_t* cells = terrain->mapMgr.shadows.records[chunk.y * terrain->gridDims.x + chunk.x].mask;
    const unsigned x0 = chunk.x * CHUNK_SIZE, y0 = chunk.y * CHUNK_SIZE;
    for (unsigned t = firstRow; t < firstRow + rows; ++t) {
        for (unsigned u = 0; u < CHUNK_SIZE; ++u) {
            uint8_t* out = state->intensity + t * n * side + u * n;
            const unsigned cell = t * CHUNK_SIZE + u;
            if ((cells[cell / 8] >> (7 - cell % 8)) & 1) {
                // The whole cell lies in shadow.
                for (unsigned j = 0; j < n; ++j) memset(out + j * side, 0, n);
                continue;
            }
            TrnTileShade(level, light.At(x0 + u, y0 + t), light.At(x0 + u + 1, y0 + t),
                         light.At(x0 + u, y0 + t + 1), light.At(x0 + u + 1, y0 + t + 1), state->shadowMask,
                         8 + 8 * u, 8 + 8 * t, out, side);
        }
    }
}

void TrnLightMapEncodeBlock(const uint8_t* values, unsigned stride, uint32_t shadowColor, uint8_t block[16]) {
    // r[i] = 0x70000 / i: seven steps over a range of i in 16.16 fixed point.
    struct Table {
        uint32_t r[256];
        Table() {
            r[0] = 0;
            for (unsigned i = 1; i < 256; ++i) r[i] = 0x70000 / i;
        }
    };
    static const Table s_steps;
    unsigned lo = 255, hi = 0;
    for (unsigned j = 0; j < 4; ++j) {
        for (unsigned i = 0; i < 4; ++i) {
            const unsigned v = values[j * stride + i];
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
    }
    block[0] = (uint8_t)(255 - lo);
    block[1] = (uint8_t)(255 - hi);
    // Step k from alpha0 towards alpha1: 0 is index 0, 7 index 1, 1..6 the interpolated indices 2..7.
    static const uint8_t s_index[8] = {0, 2, 3, 4, 5, 6, 7, 1};
    uint64_t indices = 0;
    for (unsigned p = 0; p < 16; ++p) {
        const unsigned v = values[(p / 4) * stride + p % 4];
        const unsigned k = (s_steps.r[hi - lo] * (v - lo) + 0x8000) >> 16;
        indices |= (uint64_t)s_index[k] << (3 * p);
    }
    for (unsigned b = 0; b < 6; ++b) block[2 + b] = (uint8_t)(indices >> (8 * b));
    for (unsigned b = 0; b < 4; ++b) block[8 + b] = (uint8_t)(shadowColor >> (8 * b));
    memset(block + 12, 0, 4);
}

void TrnLightCompress(TrnLightMapState* state, unsigned level, uint32_t shadowColor, TArray<uint8_t>* bits) {
    ASSERT(level < TRN_LIGHT_LEVELS);
    const unsigned stride = TRN_LIGHT_MAP_SIDE >> level;
    uint8_t* buffer = state->intensity;
    for (unsigned side = stride; side; side /= 2) {
        const unsigned blocks = side / 4 ? side / 4 : 1;
        uint8_t* out = bits->New(blocks * blocks * 16);
        for (unsigned by = 0; by < blocks; ++by) {
            for (unsigned bx = 0; bx < blocks; ++bx, out += 16) {
                const uint8_t* src = buffer + by * 4 * stride + bx * 4;
                TrnLightMapEncodeBlock(src, stride, shadowColor, out);
                // The block's 2 x 2 averages become the next level's texels; they land where this block's
                // rows were already read.
                uint8_t avg[4];
                for (unsigned q = 0; q < 4; ++q) {
                    const uint8_t* p = src + (q / 2) * 2 * stride + (q % 2) * 2;
                    avg[q] = (uint8_t)((p[0] + p[1] + p[stride] + p[stride + 1]) >> 2);
                }
                for (unsigned q = 0; q < 4; ++q) buffer[(by * 2 + q / 2) * stride + bx * 2 + q % 2] = avg[q];
            }
        }
    }
}

HGrTexture TrnGetChunkLightMap(TrnTerrain* terrain, TrnDims coord, unsigned* level) {
    ASSERT(coord.x < terrain->dims.x && coord.y < terrain->dims.y);
    const TrnChunk* chunk = TrnChunkGet(terrain, {coord.x >> CHUNK_SIZE_LOG2, coord.y >> CHUNK_SIZE_LOG2});
    if (level) *level = chunk && chunk->textureLevel > 0 ? (unsigned)chunk->textureLevel : 0;
    return chunk && chunk->lightMap ? HandleCast<HGrTexture>(HandleDuplicate(chunk->lightMap)) : nullptr;
}
