// TrnStandIn.cpp: the map's terrain calls that live in the terrain's texturing, linked into every program
// through the map's stand-in objects.
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnTexture.h"

const uint16_t* TrnGetColorTable(const TrnTerrain* terrain, unsigned* count) {
    if (!terrain || !terrain->texState) {
        *count = 0;
        return nullptr;
    }
    return TrnGetTileColors(terrain, count);
}

void TrnTexFileFill(HRiff riff, const uint32_t* pixels) {
    TrnTileFillContainer(riff, pixels);
}
