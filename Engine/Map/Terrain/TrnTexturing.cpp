// TrnTexturing.cpp: tile corner codes.
#include "Engine/Map/Terrain/TrnTexturing.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrMaterial.h"

namespace {

// Works out values for texturing: codes that rank each tile's four corners by tile type, a
// darkened shadow colour, and the light constants for the device. Corner pairs a type with the
// corner it came from, so that sorting by type still tells which corner is which.
// TrnSetLightColors sends what TrnTexComputeLightColors calculates.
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

// Sorts the corners of each tile by type and packs their numbers two bits apiece, lowest type in
// the lowest bits. Types 5, 2, 5, 1 at corners 0 to 3 end in the order 3, 1, 2, 0, which gives 39;
// four equal types give 228.
void TrnTexComputeCornerCodes(const TrnTerrain* terrain, TrnDims chunk,
                              uint8_t codes[CHUNK_SIZE * CHUNK_SIZE]) {
    ASSERT(chunk.x < terrain->gridDims.x && chunk.y < terrain->gridDims.y);
    const unsigned x0 = chunk.x * CHUNK_SIZE, y0 = chunk.y * CHUNK_SIZE;
    for (unsigned r = 0; r < CHUNK_SIZE; ++r) {
        for (unsigned c = 0; c < CHUNK_SIZE; ++c) {
            // Tile ids are map data: one beyond the tile-type table reads as type 0.
            Corner k[4];
            // Bit 0 of i steps in x and bit 1 in y. On the last row and column this reads tiles of
            // the next chunk.
            for (unsigned i = 0; i < 4; ++i)
                k[i] = {TrnMapGetTileType(terrain, {x0 + c + (i & 1), y0 + r + (i >> 1)}), i};
            // Six exchanges sort four entries. Their order also settles ties, as the two 5s above
            // end up swapped, so rearranging them would change codes.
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

// Scales all channels by one factor, set by the brightest, so the tint is kept. White becomes 38
// in each channel, then 5, 9, 5 in RGB 565, and returns 0x29252925. A top value of 38 passes
// unchanged; 39 is already scaled.
uint32_t TrnTexShadowColor(const uint8_t bgr[3]) {
    unsigned b = bgr[0], g = bgr[1], r = bgr[2];
    const unsigned top = b > g ? (b > r ? b : r) : (g > r ? g : r);
    const float m = (float)top / 255;
    // Shadows stay dark: at most 15% brightness.
    if (m > 0.15f) {
        const float scale = 0.15f / m;
        b = (unsigned)MathRound((float)b * scale);
        g = (unsigned)MathRound((float)g * scale);
        r = (unsigned)MathRound((float)r * scale);
    }
    // Adding 128, about half of 255, rounds each channel instead of cutting it off.
    const uint32_t packed = ((r * 31 + 128) / 255) << 11 | ((g * 63 + 128) / 255) << 5 | (b * 31 + 128) / 255;
    return packed | packed << 16;
}

void TrnTexComputeLightColors(const uint8_t diffuseBgr[3], float diffuseIntensity,
                              const uint8_t ambientBgr[3], float ambientIntensity, const MathVec3& direction,
                              float ambient[4], float diffusePlusAmbient[4]) {
    for (unsigned c = 0; c < 3; ++c) {
        // Colour bytes come as B, G, R; the constants are R, G, B.
        ambient[c] = (float)ambientBgr[2 - c] / 255 * ambientIntensity;
        // Only the diffuse part is weighted by direction.z. Ambient 0.2 with full diffuse at z 0.5
        // gives 0.7; at z 0.9 the sum 1.1 is held to 1. The ambient output itself is not limited.
        const float lit = ambient[c] + direction.z * diffuseIntensity * (float)diffuseBgr[2 - c] / 255;
        diffusePlusAmbient[c] = lit < 1 ? lit : 1;
    }
    ambient[3] = diffusePlusAmbient[3] = 1;
}

void TrnSetLightColors(TrnTerrain* terrain, HGrDevice device, const uint8_t diffuseBgr[3],
                       float diffuseIntensity, const uint8_t ambientBgr[3], float ambientIntensity,
                       const MathVec3& direction) {
    ASSERT(terrain);
    ASSERT(terrain->type == TERRAIN_TYPE_CLIENT);
    // The constant ids are looked up on the first call and reused by later ones.
    static const uint32_t s_ambientId = GrMatConstFind("lightAmbient");
    static const uint32_t s_litId = GrMatConstFind("lightDiffusePlusAmbient");
    float ambient[4], lit[4];
    TrnTexComputeLightColors(diffuseBgr, diffuseIntensity, ambientBgr, ambientIntensity, direction, ambient,
                             lit);
    GrDeviceSetConstant(device, s_ambientId, ambient);
    GrDeviceSetConstant(device, s_litId, lit);
}
