// PathTileMap.h: which 96-unit tiles of the map the ground's path map covers, for the map's overlay of the
// walkable ground. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

struct PathState;

// Writes 0 into every tile of tiles (cols x rows, row-major, row 0 at the north edge, the grid's north-west
// corner at corner) that a trapezoid of the ground plane covers; other tiles keep their value. Spans are
// clipped to the grid. Nothing with an Error line when the path data has no plane.
void PathClearTileMap(const PathState* path, MathVec2 corner, unsigned cols, unsigned rows, uint8_t* tiles);
// The map rectangle's tiles (each side's tile count rounded to the nearest whole number, halves up) in
// tileDims and tileMap: 0 where the ground's path map covers the tile, 1 where it does not.
void PathGetTileMap(const PathState* path, const MathRect& mapRect, uint32_t tileDims[2],
                    TArray<uint8_t>* tileMap);
