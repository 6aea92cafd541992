// MapDebugStubs.cpp: stand-ins for what the path library adds in parallel work: until it lands, the path data
// has no tile map. Removed when the path library's own definition arrives.
#include "Engine/Map/Path/Path.h"

__attribute__((weak)) void PathGetTileMap(const PathState*, uint32_t* tileDims, TArray<uint8_t>* tileMap) {
    tileDims[0] = tileDims[1] = 0;
    tileMap->Clear();
}
