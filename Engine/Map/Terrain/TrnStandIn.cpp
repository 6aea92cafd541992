// TrnStandIn.cpp: the terrain until it is built: any payload is accepted and kept as it is, the terrain is
// flat at altitude 0 and draws nothing.
#include "Engine/Map/Terrain/Trn.h"

struct TrnTerrain {
    uint32_t flags;
};

TrnTerrain* TrnCreate(const MapParams*, uint32_t flags) {
    return new TrnTerrain{flags};
}

TrnTerrain* TrnImport(const MapParams*, uint32_t flags, unsigned, const void*, const TArray<wchar>*,
                      MsProgress*) {
    return new TrnTerrain{flags};
}

unsigned TrnBloat(MapBloatState*, unsigned bytes, const void* data, MsProgress*, TArray<uint8_t>* out) {
    out->Add((const uint8_t*)data, data ? bytes : 0);
    return 1;
}

void TrnDestroy(TrnTerrain* terrain) {
    delete terrain;
}
