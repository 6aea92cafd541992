// PeStandIn.cpp: the external path-finding library is not present on this platform: the adapter gets no
// entry, so a map never holds a mesh and answers from its own path data.
#include "Engine/Map/PathEngine/PeLibrary.h"

FPeEntry PeOpenLibrary() {
    return nullptr;
}
