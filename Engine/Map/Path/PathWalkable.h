// PathWalkable.h: the ground plane's walls, derived from the terrain's heights. Every terrain triangle is
// classed by its slope, the walkable ones are flooded outward from the ground's seed points, and the border
// between flooded and other triangles is traced into closed loops, simplified and given out as plane-0
// pathing segments in a fixed shuffled order. The calling thread, once per path build.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Map/Path/PathBsp.h"

constexpr float PATH_CELL = 96.0f; // the terrain's cell, the flood grid's cell and the tile map's tile

enum : uint32_t {
    PATH_TRI_WALKABLE = 0,
    PATH_TRI_BLOCKED = 1,
    PATH_TRI_STEEP = 2,
    PATH_TRI_CLASS = 3,
    PATH_TRI_REACHED = 4,
    PATH_TRI_SEED = 0x10, // a seed or portal-line cell
    PATH_TRI_NEAR = 0x20, // within two cells of one
    PATH_LOOP_END = 0x40, // a loop point: the marker after each loop
};

struct PathFloodTri {
    float angle; // radians
    uint32_t flags;
};

// (cols x rows) cells of 96 units around the height samples: a ring of one cell outside the map on every
// side. Cell (0, 0) is the north-west one, at (west, north); each cell holds its north-west triangle (index
// 2 * col) and its south-east triangle (2 * col + 1) of the row.
struct PathFloodGrid {
    unsigned cols = 0, rows = 0;
    float west = 0, north = 0;
    float steepStep = 0; // a steep neighbour is entered only with an angle this close
    TArray<PathFloodTri> tris;

    PathFloodTri& At(unsigned col, unsigned row, unsigned se) { return tris[(row * cols + col) * 2 + se]; }
    const PathFloodTri& At(unsigned col, unsigned row, unsigned se) const {
        return tris[(row * cols + col) * 2 + se];
    }
};

struct PathFloodInput {
    unsigned slopeMode;                  // the map's kind byte: below 2 the stricter slopes
    unsigned samplesX = 0, samplesY = 0; // the height grid, row by row from the north
    const float* heights = nullptr;      // on the terrain's downward axis
    MathVec2 corner = {};                // the map's north-west corner (x0, y1)
    unsigned flood = 0;                  // 1: every triangle at or below the zero level is walkable
    unsigned seedCount = 0;
    const MathVec2* seeds = nullptr;
    unsigned portalPointCount = 0; // pairs, each a line that stays walkable
    const MathVec2* portalPoints = nullptr;
};

// A point of a traced loop: its position and the flags of the triangle it came from.
struct PathLoopPoint {
    MathVec2 pos;
    uint32_t flags;
};

// Classes the triangles, marks the seeds' and portal lines' cells and blocks the border ring. 0 with an
// Error line (grid untouched) when the height grid is under 2 x 2 samples or not there.
unsigned PathFloodGridBuild(const PathFloodInput& input, PathFloodGrid* grid);
// Floods from the triangle holding seed (clamped into the grid); nothing when it is blocked.
void PathFloodFrom(PathFloodGrid* grid, MathVec2 seed);
// Traces every flooded region into closed loops (first point repeated at the end, flooded side on the
// right), simplifies them and appends the kept ones, each followed by the end marker (flag
// PATH_LOOP_END), to loops. 0 with an Error line when the border cannot be followed.
unsigned PathFloodTrace(const PathFloodGrid& grid, TArray<PathLoopPoint>* loops);
// Simplifies the closed loop of count points in place; the number of points kept (0 when under 4).
unsigned PathSimplifyLoop(const PathFloodGrid& grid, PathLoopPoint* points, unsigned count);
// Appends the loops' edges as plane-0 walls.
void PathLoopsToSegments(const TArray<PathLoopPoint>& loops, TArray<PathSegment>* segments);
// The order every client gives the same list: a generator seeded with 0 picks each swap.
void PathShuffleSegments(TArray<PathSegment>* segments);

// The whole ground extraction: grid, one flood, trace and emission per seed, then the shuffle of all of
// segments. 0 with an Error line when the heights are unusable or a border cannot be followed; segments is
// then as it was.
unsigned PathFloodTerrain(const PathFloodInput& input, TArray<PathSegment>* segments);
