// TwTerrain.h: writes terrain data for content packs and test maps: generated ground (flat, ramp, crater,
// cliff) made in the height code's coefficient space, so that it decodes to exactly the heights generated,
// and the terrain payload in its stripped or bloated form.
#pragma once

#include <cstdint>
#include <vector>

// The 64 sub-blocks of 4 x 4 coefficients of one 32 x 32-cell chunk, sub-blocks row by row, coefficients
// row-major (C[0][0] first).
struct TwChunkCoefs {
    int32_t c[64][16];
};

enum class TwShape { Flat, Ramp, Crater, Cliff };

// Coefficients for the (dimsX / 32) x (dimsY / 32) chunks of a map, in row-major chunk order. detail adds
// small coefficients of every kind (the ground then is no longer even within a sub-block).
std::vector<TwChunkCoefs> TwGenerate(TwShape shape, unsigned dimsX, unsigned dimsY, int32_t height,
                                     bool detail);
// The 1,024 heights of a chunk, row by row, that its coefficients stand for.
void TwChunkHeights(const TwChunkCoefs& coefs, float heights[1024]);
// Appends the height code of the chunks. slowTable codes every symbol with 10 bits; otherwise zero and the
// escape get 1- and 2-bit codes and the rest 12 bits.
void TwEncodeHeights(const std::vector<TwChunkCoefs>& chunks, bool slowTable, std::vector<uint8_t>* out);

// A terrain payload's contents, in the units of its stripped form.
struct TwTerrain {
    unsigned dimsX = 32, dimsY = 32;
    unsigned radiusChunks = 4;
    uint8_t sunByte = 113;
    uint16_t shadowColor = 0;
    uint8_t ambientByte = 70, diffuseByte = 89;
    std::vector<TwChunkCoefs> heights;             // dims / 32 chunks
    std::vector<uint8_t> tileIds;                  // dimsX * dimsY, block order
    std::vector<uint8_t> tileKinds;                // 0 to 255 entries
    std::vector<uint8_t> tileTypes;                // 0 to 255 entries
    std::vector<uint8_t> marks;                    // dimsX * dimsY / 4, block order
    std::vector<std::vector<uint8_t>> shadowCodes; // one run code per chunk; empty: no shadow records
    std::vector<std::vector<uint8_t>> shadowMasks; // 128 bytes per chunk
    bool shine = false;
    uint8_t shineBytes[17] = {};
};

// A terrain of dims with the given ground, tile ids 0, one tile, no marks and all-clear shadows.
TwTerrain TwMakeTerrain(unsigned dimsX, unsigned dimsY, TwShape shape, int32_t height);
void TwWriteStripped(const TwTerrain& terrain, std::vector<uint8_t>* out);
// The same terrain in the loaded (bloated) form: what the client's bloat makes of the stripped one.
void TwWriteBloated(const TwTerrain& terrain, std::vector<uint8_t>* out);
