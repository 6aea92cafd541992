// PeStandIn.cpp: the external path-finder is not present: a holder never has a mesh.
#include "Engine/Map/PathEngine/Pe.h"

struct PeHolder {
    unsigned loaded;
};

PeHolder* PeCreate() {
    return new PeHolder{0};
}

PeHolder* PeLoad(unsigned, const void*) {
    return new PeHolder{0};
}

void PeDestroy(PeHolder* holder) {
    delete holder;
}

unsigned PeIsLoaded(const PeHolder* holder) {
    return holder->loaded;
}
unsigned PeQueryAltitude(const PeHolder*, const MapPoint&, float* altitude) {
    *altitude = 0;
    return 0;
}
void PeWalk(const PeHolder*, const MapPoint&, const MathVec2&, uint32_t, unsigned, unsigned* count, MapPoint*) {
    *count = 0;
}
void PeFindPath(const PeHolder*, const MapPoint&, const MapPoint&, float, unsigned, unsigned* count, MapPoint*) {
    *count = 0;
}
