// StZnStandIn.h: what the sight bloat reads of the zones, declared here until the zones object is in the
// tree (its header Engine/Map/Zones/Zn.h then replaces this file, and StStubs.cpp goes).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

struct Zones;
struct ZnPlacement {
    const wchar* fileName;
    MathVec3 position, forward, up;
    float radius, scale;
};
// The zones' placements from zone level minMipLevel up (nonZeroOnly: only those with a model).
void ZnGetPlacements(Zones* zones, unsigned minMipLevel, unsigned nonZeroOnly,
                     TArray<ZnPlacement>* placementArray);
