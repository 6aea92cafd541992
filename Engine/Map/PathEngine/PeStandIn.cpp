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
