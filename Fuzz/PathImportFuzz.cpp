// PathImportFuzz.cpp: the bloated path payload's import, then the obstacle queries and the prop lookups of
// every plane on what it accepted; a refused payload must leave nothing behind.
//
// Input: the bytes of a bloated path payload.
#include "Base/Rtl/Assert.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathData.h"
#include "Engine/Map/Path/PathObstacle.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint32_t mapId[4] = {1, 2, 3, 4};
    PathState* path = PathCreateFromData(mapId, (unsigned)size, data, nullptr);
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
    PathIsValid(path);
    PathDestroy(path);
    return 0;
}
