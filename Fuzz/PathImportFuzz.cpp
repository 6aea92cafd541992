// PathImportFuzz.cpp: the bloated path payload's import, then the obstacle queries and the prop lookups of
// every plane on what it accepted, and per plane a location, four searches, four walks and an obstacle ray
// whose points must name a trapezoid of the plane they give, with the search scratch empty afterwards; a
// refused payload must leave nothing behind. The same bytes as a stripped payload: converted around no
// planes twice to the same bytes, and what the conversion writes imports.
//
// Input: the bytes of a bloated or a stripped path payload.
#include "Base/Rtl/Assert.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathConvert.h"
#include "Engine/Map/Path/PathData.h"
#include "Engine/Map/Path/PathFormat.h"
#include "Engine/Map/Path/PathObstacle.h"
#include "Engine/Map/Path/PathSearch.h"
#include "Engine/Map/Path/PathWalk.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const uint32_t s_mapId[4] = {1, 2, 3, 4};

void Convert(const uint8_t* data, size_t size) {
    const PathObstacleGrid grid;
    const uint8_t noMaps[4] = {0, 0, 0, 0};
    TArray<uint8_t> maps, first, second;
    maps.Add(noMaps, 4);
    first.Add(7); // what the caller had appended before stays
    const unsigned ok = PathConvert((unsigned)size, data, maps, 0, nullptr, grid, &first);
    ASSERT(ok || first.Count() == 1);
    if (!ok) return;
    ASSERT(PathConvert((unsigned)size, data, maps, 0, nullptr, grid, &second));
    ASSERT(first.Count() == second.Count() + 1 && !memcmp(first.Ptr() + 1, second.Ptr(), second.Count()));
    // Why: the conversion copies the sequence as it stands; the import alone refuses a fast-saved one.
    uint32_t sequence;
    memcpy(&sequence, second.Ptr() + 8, 4);
    PathState* path = PathCreateFromData(s_mapId, second.Count(), second.Ptr(), nullptr);
    ASSERT(path || sequence == PATH_SEQUENCE_FAST_SAVE);
    if (path) PathDestroy(path);
}

// Every point names a plane of the data and, when located, a trapezoid of that plane.
void CheckPoints(const PathState* path, unsigned count, const MapPoint* points) {
    const PathStaticData& statics = *path->staticData;
    for (unsigned i = 0; i < count; ++i) {
        ASSERT(points[i].plane < statics.map.Count());
        if (!points[i].trapezoid) continue;
        const PathMap& map = statics.map[points[i].plane];
        ASSERT(map.trapezoidCount);
        const uint32_t id = points[i].trapezoid - 1;
        ASSERT(id >= map.trapezoids[0].id && id - map.trapezoids[0].id < map.trapezoidCount);
    }
}

MapPoint Centre(const PathTrapezoid& t, unsigned plane) {
    return {(t.xTopLeft + t.xTopRight + t.xBottomLeft + t.xBottomRight) / 4, (t.yTop + t.yBottom) / 2, plane,
            0};
}

void QueryPlane(PathState* path, const MathRect& rect, unsigned plane) {
    const PathMap& map = path->staticData->map[plane];
    if (!map.trapezoidCount) return;
    const MapPoint from = Centre(map.trapezoids[0], plane);
    MapPoint points[16];
    unsigned count = 0;
    if (PathLocatePoint(path, from, points)) CheckPoints(path, 1, points);
    const unsigned next = (plane + 1) % path->staticData->map.Count();
    const PathMap& other = path->staticData->map[next];
    const MapPoint targets[4] = {
        Centre(map.trapezoids[map.trapezoidCount - 1], plane),
        Centre(map.trapezoids[map.trapezoidCount / 2], plane),
        map.pointCount ? MapPoint{map.points[0].x, map.points[0].y, plane, 0}
                       : MapPoint{from.x + 500, from.y, plane, 0},
        other.trapezoidCount ? Centre(other.trapezoids[0], next) : MapPoint{from.x, from.y - 700, plane, 0},
    };
    for (const MapPoint& to : targets) {
        PathFindPath(path, from, to, 1e5f, 16, &count, points);
        ASSERT(count <= 16);
        CheckPoints(path, count, points);
        ASSERT(!path->openList.Count() && !path->usedNodes.Count() && !path->nodeCache.Count());
    }
    const MathVec2 directions[4] = {{1, 0}, {0, 1}, {-0.6f, -0.8f}, {0.8f, -0.6f}};
    for (unsigned i = 0; i < 4; ++i) {
        PathWalkDirection(path, from, directions[i], 2000, i & 1, 16, &count, points);
        ASSERT(count <= 16);
        CheckPoints(path, count, points);
    }
    MathVec2 center;
    float radius;
    PathFindObstacle(path, rect, {from.x, from.y}, {0.8f, 0.6f}, 20, rect, &center, &radius);
}

} // namespace

int PathImportFuzzOneInput(const uint8_t* data, size_t size) {
    Convert(data, size);
    PathState* path = PathCreateFromData(s_mapId, (unsigned)size, data, nullptr);
    if (!path) return 0;
    const PathStaticData& statics = *path->staticData;
    const PathObstacleGrid& grid = statics.obstacles;
    const MathRect rect = {0, 0, 1024.0f * (float)grid.cellsX, 1024.0f * (float)grid.cellsY};
    // Why: a few points across the grid and past its edges, however large the grid says it is.
    const float stepX = (rect.x1 + 300) / 5, stepY = (rect.y1 + 300) / 5;
    for (float x = -100; x < rect.x1 + 200; x += stepX) {
        for (float y = -100; y < rect.y1 + 200; y += stepY) {
            PathObstacleContains(grid, rect, {x, y});
            MathVec2 center;
            float radius;
            PathFindObstacle(path, rect, {x, y}, {0.6f, -0.8f}, 30, rect, &center, &radius);
        }
    }
    for (unsigned i = 0; i < statics.map.Count(); ++i) {
        int prop, layer;
        PathGetProp(path, i, &prop, &layer);
        const unsigned found = PathGetMapIndex(path, (unsigned)prop, (unsigned)layer);
        ASSERT(found < statics.map.Count());
        PathBlockMap(path, i);
        PathUnblockMap(path, i);
    }
    for (unsigned i = 0; i < statics.map.Count(); ++i) QueryPlane(path, rect, i);
    for (unsigned i = 0; i < path->searchNodes.Count(); ++i) ASSERT(!path->searchNodes[i]);
    PathIsValid(path);
    PathDestroy(path);
    return 0;
}
