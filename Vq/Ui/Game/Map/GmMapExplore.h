// GmMapExplore.h: what the character has explored, as the map view shows it: a corner of a 32 x 32 unit
// cell is as opaque as the share of explored cells among the four that meet there, carried as per-vertex
// coverage on the chunk pictures and as the explicit alpha of the satellite layer's block-compressed tiles
// (one cell is one 4 x 4 block). The grid is server data: bits past a short array, and cells outside the
// grid, read as unexplored. Pure functions, any thread; the geoset builder on the game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

constexpr unsigned MAP_EXPLORE_CELL = 32;         // map units a side
constexpr unsigned MAP_EXPLORE_CHUNK_CELLS = 16;  // cells a chunk side
constexpr unsigned MAP_EXPLORE_CHUNK_UNITS = 512; // map units a chunk side
constexpr unsigned MAP_CHUNK_VERTICES = 1024;
constexpr unsigned MAP_CHUNK_INDICES = 1536;
constexpr uint32_t MAP_CHUNK_FVF = 0x301; // position, two texture sets
constexpr unsigned MAP_DXT_BLOCK = 4;
constexpr unsigned MAP_DXT3_BLOCK_BYTES = 16;

// The exploration grid as the character module holds it: dims.x x dims.y cells, bit x + y * dims.x of the
// words (wordCount of them).
struct MapExploreGrid {
    const uint32_t* words;
    unsigned wordCount;
    uint32_t width, height;
};

// Whether cell (x, y) is explored; cells outside the grid and bits past the words are not.
bool MapExploreCell(const MapExploreGrid& grid, int64_t x, int64_t y);
// The 9-bit neighbourhood of cell (x, y): bit 3 x row + col for cell (x - 1 + col, y - 1 + row).
uint32_t MapExploreNeighbours(const MapExploreGrid& grid, int64_t x, int64_t y);
// The corner coverages of a cell from its neighbourhood mask: top-left, top-right, bottom-left,
// bottom-right, each 0, 0.25, 0.5, 0.75 or 1.
void MapExploreCorners(uint32_t mask, float corners[4]);
// The 8 explicit-alpha bytes of the 4 x 4 block of a cell with neighbourhood mask (pixel 4i + j in the
// nibble 4i + j, lowest first).
uint64_t MapExploreAlphaBlock(uint32_t mask);

// The chunk geoset's vertices (7 floats each: position, picture u v, coverage twice) and indices for chunk
// (chunkX, chunkY).
struct MapChunkVertex {
    float x, y, z, u, v, s, t;
};
static_assert(sizeof(MapChunkVertex) == 28);
void MapExploreChunkGeometry(const MapExploreGrid& grid, uint32_t chunkX, uint32_t chunkY,
                             MapChunkVertex vertices[MAP_CHUNK_VERTICES],
                             uint16_t indices[MAP_CHUNK_INDICES]);
HGrGeoset MapBuildChunkGeoset(const MapExploreGrid& grid, uint32_t chunkX, uint32_t chunkY);

// One satellite tile's share of an alpha update: the tile, and the DXT3 sub-image (origin in layer pixels,
// both multiples of 4; width and height powers of two from 4 to the tile size) that replaces its alpha.
struct MapAlphaUpdate {
    uint32_t tileX, tileY;
    uint32_t x, y, width, height;
};
// The updates for the pixel rectangle (x0, y0) .. (x1, y1) (exclusive) of a layer of tilesX x tilesY tiles
// of tileSize pixels, row by row of tiles; the count written (at most maxUpdates).
unsigned MapExploreAlphaUpdates(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t tileSize,
                                uint32_t tilesX, uint32_t tilesY, MapAlphaUpdate* updates,
                                unsigned maxUpdates);
// Fills the alpha halves of a DXT3 image of an update (width / 4 x height / 4 blocks of 16 bytes, colour
// halves left as they are).
void MapExploreFillAlpha(const MapExploreGrid& grid, const MapAlphaUpdate& update, uint8_t* blocks);

// Whether a map point lies on explored ground: a grid of width 0 counts as explored; points outside the
// grid do not.
bool MapIsExploredIn(const MapExploreGrid& grid, MathVec2 point);
// The same with the character's grid.
bool MapIsExplored(MathVec2 point);
// The character's grid now.
MapExploreGrid MapExploreGetGrid();
