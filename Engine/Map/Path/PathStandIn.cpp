// PathStandIn.cpp: the path data until it is built: any payload is accepted and kept as it is.
#include "Engine/Map/Path/Path.h"

#include <cmath>

struct PathState {
    uint32_t guid[4];
};

static PathState* NewPath(const uint32_t* guid) {
    return new PathState{{guid[0], guid[1], guid[2], guid[3]}};
}

PathState* PathCreate(const uint32_t* guid, unsigned, const PathPlaneEntry*) {
    return NewPath(guid);
}

PathState* PathCreateFromData(const uint32_t* guid, unsigned, const void*, MsProgress*) {
    return NewPath(guid);
}

unsigned PathBloat(uint8_t, MapBloatState*, uint32_t, unsigned bytes, const void* data, const TArray<wchar>*,
                   MsProgress*, TArray<uint8_t>* out) {
    out->Add((const uint8_t*)data, data ? bytes : 0);
    return 1;
}

void PathDestroy(PathState* path) {
    delete path;
}

// The path data's queries: no planes besides the ground, nothing to display.
unsigned PathIsValid(const PathState*) {
    return 1;
}
unsigned PathGetMapIndex(const PathState*, unsigned, unsigned) {
    return 0;
}
void PathGetProp(const PathState*, unsigned, int* propIndex, int* propLayer) {
    *propIndex = *propLayer = -1;
}
void PathBlockMap(PathState*, unsigned) {}
void PathUnblockMap(PathState*, unsigned) {}
float PathFindObstacle(const PathState*, const MathRect&, MathVec2, MathVec2, float, const MathRect&, MathVec2*,
                       float*) {
    return INFINITY;
}
void PathToggleDebugModel(PathState*, uint32_t) {}
void PathGetDebugModels(const PathState*, TArray<HGrModel>*) {}

// Point location, walks and searches: nothing is located or found.
unsigned PathLocatePoint(const PathState*, const MapPoint&, MapPoint*) {
    return 0;
}
void PathWalk(const PathState*, const MapPoint&, MathVec2, float, uint32_t, unsigned, unsigned* count,
              MapPoint*) {
    *count = 0;
}
void PathFind(const PathState*, const MapPoint&, const MapPoint&, float, unsigned, unsigned* count, MapPoint*) {
    *count = 0;
}
unsigned PathIsObstructed(const PathState*, const MathRect&, MathVec2) {
    return 0;
}

PathMapHooks g_pathMapHooks = {};
