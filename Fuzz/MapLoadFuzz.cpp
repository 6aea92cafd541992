// MapLoadFuzz.cpp: any bytes as a bloated client map through the whole chunk system with the scripted
// terrain and path layers: it loads and is destroyed, or is refused with every layer made before the
// refusal destroyed.
#include "Engine/Map/Map.h"
#include "Engine/Map/Tests/MapFakeLayers.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 0x1000000) return 0;
    MapFakeReset(); // the fake's call record would grow with every input
    MsProgress progress;
    // The last byte picks an archive name (the dependency names are checked) or a disk name.
    const wchar* name = data[size - 1] & 1 ? u"\x0101\x0102" : u"Maps\\fuzz.map";
    if (MapContext* map = MapDataLoad(MAP_TYPE_CLIENT, name, 0, (unsigned)size, data, &progress))
        MapDataDestroy(map);
    return 0;
}
