// PackTexture.h: texture files of plain colours, as fixture content names them (TGA, 32 bits).
#pragma once

#include <cstdint>
#include <vector>

// A texture file of width x height texels (powers of two) in bands of the colours (ARGB), the first at the
// top, each of height / bands rows (height a multiple of the count, asserted); empty when it cannot be
// encoded.
std::vector<uint8_t> PackBandTexture(unsigned width, unsigned height, const std::vector<uint32_t>& bands);
// A 16 x 16 texture file of one colour.
std::vector<uint8_t> PackPlainTexture(uint32_t argb);
