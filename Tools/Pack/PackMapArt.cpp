// PackMapArt.cpp: the fixture map's skies, sea, shore, ground tile and water frames.
#include "Tools/Pack/PackMapArt.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Map/MapWater.h"
#include "Tools/Pack/PackTexture.h"

#include <cmath>

namespace {

constexpr float TWO_PI = 6.2831853f;

// Channel c (0 blue, 1 green, 2 red) of an ARGB colour.
float Channel(uint32_t argb, unsigned c) {
    return (float)(argb >> (8 * c) & 0xFF);
}

// a + (b - a) * t per channel, opaque; t from 0 to 1.
uint32_t Mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0xFF000000;
    for (unsigned c = 0; c < 3; ++c)
        out |= (uint32_t)lroundf(Channel(a, c) + (Channel(b, c) - Channel(a, c)) * t) << (8 * c);
    return out;
}

// The colour made lighter (amount > 0) or darker (< 0) by amount per channel, clamped, opaque.
uint32_t Shade(uint32_t argb, float amount) {
    uint32_t out = 0xFF000000;
    for (unsigned c = 0; c < 3; ++c) {
        const float v = fminf(fmaxf(Channel(argb, c) + amount, 0.0f), 255.0f);
        out |= (uint32_t)lroundf(v) << (8 * c);
    }
    return out;
}

// A repeatable value from 0 to 1 for texel (x, y): speckle that needs no state.
float Speckle(unsigned x, unsigned y) {
    uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (float)((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

} // namespace

std::vector<uint8_t> PackSkyTexture(uint32_t horizonArgb) {
    constexpr unsigned WIDTH = 16, HEIGHT = 64;
    std::vector<uint32_t> texels;
    for (unsigned y = 0; y < HEIGHT; ++y)
        texels.insert(texels.end(), WIDTH, Mix(PACK_SKY_ZENITH_ARGB, horizonArgb, (float)y / (HEIGHT - 1)));
    return PackImageTexture(WIDTH, HEIGHT, texels);
}

std::vector<uint8_t> PackSeaTexture() {
    constexpr unsigned SIDE = 64;
    std::vector<uint32_t> texels;
    for (unsigned y = 0; y < SIDE; ++y)
        for (unsigned x = 0; x < SIDE; ++x) {
            // Whole periods across the texture, so that it tiles.
            const float u = (float)x / SIDE, v = (float)y / SIDE;
            const float ripple = sinf(TWO_PI * (2 * u + v)) + 0.5f * sinf(TWO_PI * (3 * v - u));
            texels.push_back(Shade(PACK_SEA_ARGB, 8 * ripple));
        }
    return PackImageTexture(SIDE, SIDE, texels);
}

std::vector<uint8_t> PackShoreTexture() {
    return PackBandTexture(16, 16,
                           {PACK_FOAM_ARGB, Mix(PACK_FOAM_ARGB, PACK_SAND_ARGB, 0.5f), PACK_SAND_ARGB,
                            Shade(PACK_SAND_ARGB, -12)});
}

std::vector<uint8_t> PackGroundTile() {
    constexpr unsigned SIDE = PACK_TILE_SIDE;
    std::vector<uint32_t> texels;
    texels.reserve((size_t)SIDE * SIDE);
    for (unsigned y = 0; y < SIDE; ++y)
        for (unsigned x = 0; x < SIDE; ++x) {
            // Patches of earth from two waves of whole periods (so that the tile repeats without a seam), and
            // blades of grass as speckle.
            const float u = (float)x / SIDE, v = (float)y / SIDE;
            const float patches = sinf(TWO_PI * (u + 2 * v)) * sinf(TWO_PI * (3 * u - v));
            const float earth = fminf(fmaxf((patches - 0.45f) * 4, 0.0f), 1.0f);
            const uint32_t base = Mix(PACK_GROUND_ARGB, PACK_EARTH_ARGB, earth);
            texels.push_back(Shade(base, 12 * (Speckle(x, y) - 0.5f)));
        }
    return PackTileTexture(texels);
}

std::vector<uint8_t> PackWaterFrame(unsigned frame) {
    ASSERT(frame < MAP_WATER_ANIM_FRAMES);
    constexpr unsigned SIDE = 32;
    const float phase = TWO_PI * (float)frame / MAP_WATER_ANIM_FRAMES;
    std::vector<uint32_t> texels;
    for (unsigned y = 0; y < SIDE; ++y)
        for (unsigned x = 0; x < SIDE; ++x) {
            const float u = (float)x / SIDE, v = (float)y / SIDE;
            texels.push_back(Shade(PACK_WATER_FRAME_ARGB, 10 * sinf(TWO_PI * (u + v) + phase)));
        }
    return PackImageTexture(SIDE, SIDE, texels);
}
