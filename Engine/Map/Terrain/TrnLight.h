// TrnLight.h: the light intensity of the terrain's vertices from its heights and the sun's direction.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"

// Appends w x h intensity bytes (255 = full light) for w x h heights, both in 32 x 32-cell block order
// (w and h multiples of 32, asserted). The light direction's y is 0 (asserted).
void TrnComputeIntensity(unsigned w, unsigned h, const MathVec3& lightDir, const float* heights,
                         TArray<uint8_t>* out);

struct TrnTerrain;
struct TrnRect;
struct TrnDims;

// Recomputes the terrain's intensity grid for the vertices of rect (clipped to the grid) from its heights;
// the light direction's y is 0 (asserted).
void TrnIntensityUpdateRect(TrnTerrain* terrain, const TrnRect& vertices, const MathVec3& lightDir);

// ---- Light maps
// --------------------------------------------------------------------------------------------- A chunk's
// light map is a DXT5 texture of side 256 >> level whose alpha is the darkness of each texel: the vertex
// intensities interpolated over each tile and darkened by the chunk's shadow mask.

constexpr unsigned TRN_LIGHT_LEVELS = 4;
constexpr unsigned TRN_LIGHT_MAP_SIDE = 256;

struct TrnLightMapState {
    // Shadow bits of the chunk with one tile (8 bits) of border on every side, rows of 34 bytes, most
    // significant bit first.
    uint8_t shadowMask[272 * 34];
    uint8_t intensity[TRN_LIGHT_MAP_SIDE * TRN_LIGHT_MAP_SIDE]; // row stride = the level's side
};

// Decodes the chunk's shadow into the state's mask; a record that does not decode leaves the mask clear,
// logs an Error and returns 0.
unsigned TrnLightDecodeShadow(const TrnTerrain* terrain, TrnDims chunk, TrnLightMapState* state);
// Fills tile rows [firstRow, firstRow + rows) of the state's intensity buffer for the chunk at level (0..3).
void TrnLightFillRows(const TrnTerrain* terrain, TrnDims chunk, unsigned level, unsigned firstRow,
                      unsigned rows, TrnLightMapState* state);
// One tile of the light map: corner intensities c00 (top-left), c10, c01, c11 interpolated over the tile's
// (8 >> level)-square of texels, darkened by the shadow bits around mask bit (maskX, maskY).
void TrnTileShade(unsigned level, unsigned c00, unsigned c10, unsigned c01, unsigned c11, const uint8_t* mask,
                  unsigned maskX, unsigned maskY, uint8_t* out, unsigned stride);
// One DXT5 block from 4 x 4 light values (row stride stride): alpha = 255 - light, both colour endpoints
// from shadowColor (a 565 colour in both halves), colour indices 0.
void TrnLightMapEncodeBlock(const uint8_t* values, unsigned stride, uint32_t shadowColor, uint8_t block[16]);
// Appends the DXT5 levels of the light map of the state's buffer at level (the largest first, down to
// 1 x 1); the buffer is overwritten by the mip chain.
void TrnLightCompress(TrnLightMapState* state, unsigned level, uint32_t shadowColor, TArray<uint8_t>* bits);

// The light map of the chunk holding map vertex coord (inside the terrain's cells, asserted): a duplicated
// handle for the caller to close, or null when the chunk has none; level (when asked) gets the level the
// chunk's textures were made for, 0 when the chunk does not exist or has none yet.
HGrTexture TrnGetChunkLightMap(TrnTerrain* terrain, TrnDims coord, unsigned* level);
