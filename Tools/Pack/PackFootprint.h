// PackFootprint.h: the footprint atlases the agent view lays under steps: 4 columns (two pairs of print
// variants) by 2 rows (the surface rows), one for the plain prints and one for the lit set-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PACK_FOOTPRINT_PLAIN_ID = 87548, PACK_FOOTPRINT_LIT_ID = 191423;
constexpr unsigned PACK_FOOTPRINT_CELL = 32; // texels of a cell's side

// An atlas's file (TGA, 128 x 64, as below), the plain or the lit one; empty when it cannot be encoded.
std::vector<uint8_t> PackFootprintAtlas(bool lit);
// Stores both atlases (TGA, 128 x 64: each cell a dark sole on a clear ground, its alpha the print's
// depth, row 1 deeper than row 0, a clear border round each cell) into the default archive. False with the
// reason in error.
bool PackFootprintArt(std::string* error);
