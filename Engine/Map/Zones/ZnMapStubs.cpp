// ZnMapStubs.cpp: stand-ins for the ground-cover clusters while their library is not in this tree: no
// clusters, no models. Weak, so that the real definitions take their place.
#include "Engine/Map/Zones/ZnLocal.h"

__attribute__((weak)) ZnGroundCover* ZnGcCreate(const ZnGcModel*, unsigned, uint32_t) {
    return nullptr;
}
__attribute__((weak)) void ZnGcDestroy(ZnGroundCover*) {}
__attribute__((weak)) void ZnGcRebuildCluster(ZnGroundCover*, ZnCluster*, int, int, const ZnGcSprite*,
                                              unsigned, const ZnGcBounds&) {}
__attribute__((weak)) void ZnGcReleaseCluster(ZnCluster* cluster) {
    cluster->model = nullptr;
}
__attribute__((weak)) void ZnGcUpdateCluster(ZnGroundCover*, ZnCluster*, float, float, unsigned) {}
__attribute__((weak)) void ZnGcAdvanceSway(ZnGroundCover*, float, float) {}
