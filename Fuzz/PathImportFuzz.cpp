// PathImportFuzz.cpp: the bloated path payload's import, then the obstacle queries and the prop lookups of
// every plane on what it accepted; a refused payload must leave nothing behind. The same bytes as a stripped
// payload: converted around no planes twice to the same bytes, and what the conversion writes imports.
//
// Input: the bytes of a bloated or a stripped path payload.
#include "Base/Rtl/Assert.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathConvert.h"
#include "Engine/Map/Path/PathData.h"
#include "Engine/Map/Path/PathFormat.h"
#include "Engine/Map/Path/PathObstacle.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    PathIsValid(path);
    PathDestroy(path);
    return 0;
}
