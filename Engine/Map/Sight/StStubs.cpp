// StStubs.cpp: a no-op stand-in for the zones' export until the zones object is in the tree.
#include "Engine/Map/Sight/StZnStandIn.h"

__attribute__((weak)) void ZnGetPlacements(Zones*, unsigned, unsigned, TArray<ZnPlacement>*) {}
