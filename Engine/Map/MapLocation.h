// MapLocation.h: the map's marked points: two lists of locations, each with a facing angle and a value,
// bloated from their stripped form and kept with the map. The game thread.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

constexpr uint32_t LOC_SIGNATURE = 0x090923F8;
constexpr uint32_t LOC_VERSION = 0;
constexpr unsigned LOC_LISTS = 2;

struct MapLocation {
    float x, y;
    float value;
    float angle; // radians
};
static_assert(sizeof(MapLocation) == 16);

struct Locations {
    TArray<MapLocation> lists[LOC_LISTS];
};

Locations* LocCreate(); // two empty lists
// The lists of a bloated payload, or null when the header, a record or a location is refused.
Locations* LocImport(unsigned bytes, const void* data);
// 1 after appending the bloated form of a stripped payload to out; 0 when it is refused (out then holds
// what it held before).
unsigned LocBloat(unsigned bytes, const void* data, TArray<uint8_t>* out);
void LocDestroy(Locations* locations);
