// PathStandIn.cpp: the path data until it is built: any payload is accepted and kept as it is.
#include "Engine/Map/Path/Path.h"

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
