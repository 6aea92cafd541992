// TrnBlend.h: how a tile shows up to three tile textures: the texture of its lowest corner type as a base
// in one of four variants, each higher type laid over the corners that carry it. Full-detail chunks get
// three texture coordinates per tile vertex into the tile atlas; the others a DXT1 texture blended once on
// the processor from the tile textures' low-resolution variants. The game thread only.
#pragma once

#include "Base/Rtl/Random.h"
#include "Engine/Map/Terrain/TrnData.h"

struct TrnTexState;
struct TrnTileSet;

constexpr unsigned TILE_LEVELS = 4;
constexpr unsigned TRN_TILE_LAYERS = 3;
constexpr uint32_t TRN_LAYER_UNUSED = 0xFFFF0000;

// A tile's layers: layer 0 the base (mask = its base variant 0..3), then the overlays by ascending type,
// each the corner mask it covers and its texture.
struct TrnTileLayers {
    unsigned count;
    unsigned texture[TRN_TILE_LAYERS];
    unsigned mask[TRN_TILE_LAYERS];
};

// The layers of a tile from its corner texture indices (corner order 0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right), its corner code and stored variant (0: drawn, 1..3 fixed). Draws one number from random
// in every case. A tile that needs a fourth layer keeps its lowest three (logged once).
void TrnTileSelectLayers(const TrnTerrain* terrain, const uint8_t corners[4], uint8_t code, unsigned stored,
                         CRandom* random, TrnTileLayers* layers);
// The generator's seed for a chunk: (x << 16) XOR y.
void TrnTexSeedRandom(CRandom* random, TrnDims chunk);
// The tile's corner texture indices and stored variant (the cell marks) on the terrain's grids.
void TrnTileCorners(const TrnTerrain* terrain, unsigned x, unsigned y, uint8_t corners[4], unsigned* stored);

// The three 32-bit layer codes at full detail: texture index | quadrant << 16 | turned << 31, or
// TRN_LAYER_UNUSED.
void TrnTileLayerCodes(const TrnTileLayers& layers, uint32_t codes[TRN_TILE_LAYERS]);
// Writes sets 0..2 of the texture coordinates of the tile's four vertices (corner order, stride floats
// apart, starting at uv[0]) from its layers: an unused layer, or one whose texture is past the tile set,
// samples the atlas's empty cell.
void TrnTexBlendTileHi(const TrnTileSet* tiles, const TrnTileLayers& layers, float* uv, unsigned stride);

// One tile of the low-resolution texture at blend level (0..3): its (8 >> level)-square of DXT1 blocks at
// out, rows pitchBlocks blocks apart. A texture index past the tile set blends as opaque white.
void TrnTexBlendTileLo(const TrnTileSet* tiles, unsigned level, const TrnTileLayers& layers, uint8_t* out,
                       unsigned pitchBlocks);
// One DXT1 block from 16 RGB 565 texels (raster order): endpoints the texels of smallest and largest
// key blue + 5 green + 3 red, each texel the nearest of the four palette positions between them by key.
void TrnDxt1EncodeKeyed(const uint16_t texels[16], uint8_t out[8]);
// The 16 colours of a DXT colour half in four-colour mode, as RGB 565.
void TrnDxtDecodeColors(const uint8_t half[8], uint16_t texels[16]);
// Builds levels from+1 .. of a DXT1 chain of side at bits (levels one after another) from level from.
void TrnDxt1BuildMips(uint8_t* bits, unsigned side, unsigned from);
