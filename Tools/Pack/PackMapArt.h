// PackMapArt.h: the fixture map's own art, made from plain colours and a little arithmetic: its two skies,
// its sea's pattern, its shore, its ground tile and the water's animation frames.
#pragma once

#include <cstdint>
#include <vector>

// The colours (ARGB). A sky runs from its zenith colour at the top of its texture to its horizon colour at
// the bottom; the west's horizon is a cool blue, the east's a warm haze, so that walking between them shows.
constexpr uint32_t PACK_SKY_ZENITH_ARGB = 0xFF2A5CA8;
constexpr uint32_t PACK_SKY_WEST_HORIZON_ARGB = 0xFFA8C8E8, PACK_SKY_EAST_HORIZON_ARGB = 0xFFE0D0B8;
constexpr uint32_t PACK_SEA_ARGB = 0xFF1E5A8C;  // deep blue, with a faint ripple
constexpr uint32_t PACK_SAND_ARGB = 0xFFD8C48C; // the shore under its foam
constexpr uint32_t PACK_FOAM_ARGB = 0xFFF0F0E8;
constexpr uint32_t PACK_GROUND_ARGB = 0xFF4A7C34; // grass, with earth showing through in patches
constexpr uint32_t PACK_EARTH_ARGB = 0xFF7A5A3A;
constexpr uint32_t PACK_WATER_FRAME_ARGB = 0xFF808080; // neutral grey: a frame only stirs the sea

// Texture files (Tools/Pack/PackTexture.h forms); empty when one cannot be encoded.
std::vector<uint8_t> PackSkyTexture(uint32_t horizonArgb); // 16 x 64
std::vector<uint8_t> PackSeaTexture();                     // 64 x 64
std::vector<uint8_t> PackShoreTexture();                   // 16 x 16, foam at the top over sand
std::vector<uint8_t> PackGroundTile();                     // a terrain tile texture
// Frame frame (0 to 31) of the water's animation, 32 x 32: a ripple that moves on by a 32nd of its period
// from one frame to the next, so that the last leads back into the first.
std::vector<uint8_t> PackWaterFrame(unsigned frame);
