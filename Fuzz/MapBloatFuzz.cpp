// MapBloatFuzz.cpp: any bytes as a stripped map, bloated into the client's form and, when that succeeds,
// loaded and destroyed, with the scripted terrain and path layers.
#include "Engine/Map/Map.h"
#include "Engine/Map/Tests/MapFakeLayers.h"

#include <cstdint>

static const wchar* Rename(const wchar* name, unsigned, wchar*, void*) {
    return name;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 0x1000000) return 0;
    MapFakeReset(); // the fake's call record would grow with every input
    MsProgress progress;
    TArray<uint8_t> out;
    if (!MapDataBloat(u"Maps\\fuzz.map", (unsigned)size, data, MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress,
                      &out, data[0] & 1 ? Rename : nullptr, nullptr))
        return 0;
    if (MapContext* map =
            MapDataLoad(MAP_TYPE_CLIENT, u"Maps\\fuzz.map", 0, out.Count(), out.Ptr(), &progress))
        MapDataDestroy(map);
    return 0;
}
