// TrnStandIn.cpp: the terrain calls still to come with its levels of detail and texturing: the
// level-of-detail scale is ignored, there are no tile colours and terrain-texture containers stay empty.
#include "Engine/Map/Terrain/Trn.h"

void TrnSetLodScale(TrnTerrain*, float) {}

const uint16_t* TrnGetColorTable(const TrnTerrain*, unsigned* count) {
    *count = 0;
    return nullptr;
}

void TrnTexFileFill(HRiff, const uint32_t*) {}
