// TrnTexturing.h: what the terrain's texturing derives from its tile data: per tile of a chunk, the order
// of its four corners by tile type. The game thread only.
#pragma once

#include "Engine/Map/Terrain/TrnData.h"

// One byte per tile of the chunk, row by row (32 x 32): bits 0-1 the corner (0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right) of the lowest tile type, bits 2-3 the second, 4-5 the third, 6-7 the
// highest. Equal types keep the order of a fixed sorting network.
void TrnTexComputeCornerCodes(const TrnTerrain* terrain, TrnDims chunk,
                              uint8_t codes[CHUNK_SIZE * CHUNK_SIZE]);
