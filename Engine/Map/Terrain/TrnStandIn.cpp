// TrnStandIn.cpp: the terrain calls still to come with its texturing: there are no tile colours and
// terrain-texture containers stay empty.
#include "Engine/Map/Terrain/Trn.h"

const uint16_t* TrnGetColorTable(const TrnTerrain*, unsigned* count) {
    *count = 0;
    return nullptr;
}

void TrnTexFileFill(HRiff, const uint32_t*) {}
