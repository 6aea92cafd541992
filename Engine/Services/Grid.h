// Grid.h: grids stored in blocks of 32 x 32 cells and the iterator that finds a cell and its run within a
// block; the walker that steps a ray from cell to cell of a regular grid; the point-in-polygon test. Rows
// count from the top of the world (its largest y) down. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

constexpr unsigned GRID_BLOCK_CELLS = 32; // cells across and down a block

// A grid's blocks, owned by the grid's user: blocksPerRow blocks make a row of blocks; each block holds
// 32 x 32 cells in row order (4 or 1 bytes each).
struct GridBlocks {
    unsigned blocksPerRow;
    TArray<uint8_t*> blocks;
};

struct GridBlockIter {
    const GridBlocks* grid;
    unsigned x0, y0, x1, y1; // the iteration rectangle, set by the caller; x1, y1 exclusive
    unsigned x, y;
    unsigned block;
    unsigned run;  // cells from the current one to the end of the run within its block row
    uint8_t* cell; // the current cell
    uint8_t* last; // the run's last cell
};

// Positions iter at cell (x, y) of a grid of 4-byte cells; a block index past the grid restarts at (0, 0).
void GridBlockIterBegin(GridBlockIter* iter, unsigned x, unsigned y);
// The same for a grid of 1-byte cells.
void GridBlockIterBeginBytes(GridBlockIter* iter, unsigned x, unsigned y);

struct GridRayEdge {
    MathVec2 start, delta;
};

struct GridRayWalker {
    uint32_t window; // 1: the walk stays inside the window cells
    unsigned windowX0, windowY0, windowX1, windowY1;
    float remaining; // distance left to walk
    unsigned nx, ny; // cells across and down
    MathRect world;
    MathVec2 position, direction;
    unsigned cellX, cellY;
    GridRayEdge edges[4]; // top (+x), bottom (-x), left (+y), right (-y) of the current cell
    MathVec2 cellSize;
};

void GridRayWalkerInit(GridRayWalker* walker, const MathRect& world, unsigned nx, unsigned ny);
// Walks from start to end: 1 when the segment enters the grid (the walker is then at its first cell).
unsigned GridRayWalkerBeginSegment(GridRayWalker* walker, MathVec2 start, MathVec2 end);
// Walks from start along the unit direction without a length, within the cells that window covers.
unsigned GridRayWalkerBeginWindow(GridRayWalker* walker, MathVec2 start, MathVec2 direction,
                                  const MathRect& window);
// Enters the cell at the walker's position (moving it onto the grid first when it lies outside); 1 when a
// cell was entered.
unsigned GridRayWalkerBegin(GridRayWalker* walker);
// 1 when the ray went on into a neighbouring cell inside the grid (or the window).
unsigned GridRayWalkerNext(GridRayWalker* walker);
MathRect GridRayWalkerGetCellRect(const GridRayWalker* walker);

// 1 when point lies inside the polygon of count points (winding number; the polygon closes by itself).
unsigned PointInPolygon(MathVec2 point, const MathVec2* points, unsigned count);
// The mean of count (> 0) points and the largest squared distance of a point from it.
void PointSetExtent(const MathVec2* points, unsigned count, MathVec2* centre, float* maxDistSq);
