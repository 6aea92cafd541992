// GrDrawBatchLocal.h: the draw batches' sort, shown to tests and benchmarks.
#pragma once

#include "Engine/Gr/GrModelLocal.h"

// Sorts count items in place by the rules of sortType (1 opaque groups by nearest depth, 2 far to near,
// 3 by state), reading the nearest-depth tables of the last GrDeviceDrawModels for type 1. Not stable.
void GrDrawSort(unsigned sortType, GrSubmodel** items, unsigned count);
// The order GrDrawSort puts items in: 1 when a goes before b.
bool GrDrawLess(unsigned sortType, const GrSubmodel* a, const GrSubmodel* b);
