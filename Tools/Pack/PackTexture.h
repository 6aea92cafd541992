// PackTexture.h: texture files as fixture content names them: TGA (32 bits) of plain colours or of given
// texels, and terrain tile textures in the form the file servers deliver.
#pragma once

#include <cstdint>
#include <vector>

// A texture file of width x height texels (powers of two), ARGB, row by row from the top; empty when it
// cannot be encoded.
std::vector<uint8_t> PackImageTexture(unsigned width, unsigned height, const std::vector<uint32_t>& texels);
// A texture file of width x height texels (powers of two) in bands of the colours (ARGB), the first at the
// top, each of height / bands rows (height a multiple of the count, asserted); empty when it cannot be
// encoded.
std::vector<uint8_t> PackBandTexture(unsigned width, unsigned height, const std::vector<uint32_t>& bands);
// A cube-map file (DDS, ARGB 8888, one level) of six side x side faces (ARGB, row by row from the top, in
// the order +x, -x, +y, -y, +z, -z); empty when it cannot be encoded.
std::vector<uint8_t> PackCubeTexture(unsigned side, const std::vector<std::vector<uint32_t>>& faces);
// A 16 x 16 texture file of one colour.
std::vector<uint8_t> PackPlainTexture(uint32_t argb);

// The side of a terrain tile texture in texels.
constexpr unsigned PACK_TILE_SIDE = 256;
// A terrain tile texture of PACK_TILE_SIDE x PACK_TILE_SIDE texels (ARGB, row by row, count asserted) as
// the file servers deliver one: compressed to DXT3, one level, in the engine's texture-set form, which the
// client turns into the terrain's own form. Empty when it cannot be encoded.
std::vector<uint8_t> PackTileTexture(const std::vector<uint32_t>& texels);
