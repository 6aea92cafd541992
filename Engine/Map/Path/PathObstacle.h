// PathObstacle.h: the obstacle circles of a map (its zones' placements with a radius), listed per 1,024-unit
// cell of the map rectangle, their stored form, and the two questions agents ask of them. The game thread.
#pragma once

#include "Engine/Map/Path/PathData.h"

constexpr float PATH_OBSTACLE_CELL = 1024.0f;
constexpr unsigned PATH_OBSTACLE_CELL_MAX = 255;    // circles one cell can store
constexpr unsigned PATH_OBSTACLE_TOTAL_MAX = 65535; // circle entries the grid can store

// What the path build reads of a zone placement.
struct PathZonePlacement {
    float x, y, radius;
};

// Builds grid over rect from the placements in order. A radius of 0 adds nothing; a negative radius or a
// circle whose box misses the map is skipped. 0 with an Error line, grid unchanged, when a cell would hold
// more than 255 circles or the grid more than 65,535 entries (the stored form cannot hold them).
unsigned PathObstacleGridBuild(const MathRect& rect, unsigned count, const PathZonePlacement* placements,
                               PathObstacleGrid* grid);

// 1 when a circle strictly contains point; points on or outside the map's border are free.
unsigned PathObstacleContains(const PathObstacleGrid& grid, const MathRect& rect, MathVec2 point);

// The first contact of a circle of radius moving from start along direction, visiting the cells the ray
// crosses within limit: t in units of |direction| (0 when already overlapping), with that obstacle in
// center and obstacleRadius; +infinity, center (+inf, +inf) and radius 0 when nothing is met.
float PathObstacleFind(const PathObstacleGrid& grid, const MathRect& rect, MathVec2 start, MathVec2 direction,
                       float radius, const MathRect& limit, MathVec2* center, float* obstacleRadius);

// The obstacles chunk's content: appended to out, and read back from the bytes of a chunk: the bytes its
// counts call for (at least 6), or 0 with an Error line and grid unchanged when they do not fit or a cell
// lists circles beyond the stored ones.
void PathObstacleWrite(const PathObstacleGrid& grid, TArray<uint8_t>* out);
unsigned PathObstacleRead(unsigned bytes, const uint8_t* data, PathObstacleGrid* grid);
