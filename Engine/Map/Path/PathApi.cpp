// PathApi.cpp: the lifetime of a map's path data and its small queries.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathData.h"
#include "Engine/Map/Path/PathLocal.h"
#include "Engine/Map/Path/PathObstacle.h"

#include <span>

// Creates and frees a map's path state and answers small queries on it. The state owns a separate
// static part with the map id, the planes and the table that finds a plane by prop and layer,
// while the block marks sit in the state itself. PathCreate goes through PathStateNew, and
// PathDestroy undoes both allocations.
PathState* PathStateNew(const uint32_t* mapId) {
    ASSERT(mapId);
    PathStaticData* data = new PathStaticData;
    memcpy(data->mapId, mapId, sizeof(data->mapId));
    data->props.Initialize(offsetof(PathPropEntry, link), 8);
    return new PathState{data, {}, {}, 0, nullptr};
}

PathState* PathCreate(const uint32_t* mapId, unsigned startCount, const PathPlaneEntry* startPoints) {
    ASSERT(!startCount || startPoints);
    return PathStateNew(mapId);
}

void PathDestroy(PathState* path) {
    ASSERT(path);
    if (path->debugModel) HandleClose(path->debugModel);
    PathStaticData* data = path->staticData;
    for (PathMap& map : std::span(data->map.Ptr(), data->map.Count())) MemFree(map.block);
    // The table links entries through a member inside them, so it goes before the array that holds
    // them.
    data->props.Destroy();
    delete[] data->propEntries;
    delete data;
    delete path;
}

unsigned PathIsValid(const PathState* path) {
    ASSERT(path);
    return !path->staticData->stale;
}

unsigned PathGetMapIndex(const PathState* path, unsigned propIndex, unsigned layer) {
    ASSERT(path);
    // The key packs the prop above 16 bits of layer: prop 3, layer 2 gives 0x30002. A layer of
    // 65536 or more would run into the prop's bits.
    const PathPropEntry* entry = path->staticData->props.FindKey32(propIndex << 16 | layer);
    return entry ? entry->mapIndex : 0;
}

void PathGetProp(const PathState* path, unsigned mapIndex, int* propIndex, int* propLayer) {
    ASSERT(path);
    const PathStaticData* data = path->staticData;
    // Logged ahead of the assertion below, so a bad index is on record with its map id.
    if (mapIndex >= data->map.Count())
        LogMsg(LOG_PERF, "PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", mapIndex, data->mapId[0],
               data->mapId[1], data->mapId[2], data->mapId[3]);
    ASSERT(propIndex && propLayer);
    if (mapIndex >= data->map.Count()) ASSERT_TEXT("map < path.staticData->map.Count()");
    *propIndex = data->map[mapIndex].propIndex;
    *propLayer = data->map[mapIndex].propLayer;
}

void PathBlockMap(PathState* path, unsigned mapIndex) {
    ASSERT(path);
    // Bit 0 is a mark, not a count: one unblock undoes any number of blocks.
    path->mapFlags[mapIndex] |= 1;
}

void PathUnblockMap(PathState* path, unsigned mapIndex) {
    ASSERT(path);
    path->mapFlags[mapIndex] &= ~1u;
}

float PathFindObstacle(const PathState* path, const MathRect& mapRect, MathVec2 start, MathVec2 direction,
                       float radius, const MathRect& limit, MathVec2* obstacleCenter, float* obstacleRadius) {
    ASSERT(path);
    ASSERT(obstacleCenter);
    ASSERT(obstacleRadius);
    return PathObstacleFind(path->staticData->obstacles, mapRect, start, direction, radius, limit,
                            obstacleCenter, obstacleRadius);
}
