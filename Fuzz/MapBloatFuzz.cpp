// MapBloatFuzz.cpp: any bytes as a stripped map, bloated into the client's form and, when that succeeds,
// loaded and destroyed, with the scripted terrain and path layers and scripted collision data for the
// props' models (every model one small footprint, and one box as its sight solid), so that no input opens a
// file.
#include "Engine/Map/Map.h"
#include "Engine/Map/MapProp.h"
#include "Engine/Map/Sight/St.h"
#include "Engine/Map/Tests/MapFakeLayers.h"

#include <cstdint>

static const wchar* Rename(const wchar* name, unsigned, wchar*, void*) {
    return name;
}

static bool ReadCollision(const wchar*, TArray<uint8_t>* vertices, TArray<uint8_t>* layers) {
    static const PropFootprintVertex square[] = {
        {1, 0, 1, 2, 0, 0, 0}, {1, 0, 0, 0, 10, 0, 0}, {1, 0, 0, 0, 10, 10, 0}, {0, 2, 0, 0, 0, 10, 0}};
    vertices->Add((const uint8_t*)square, sizeof(square));
    const uint32_t layer[4] = {0, 0x41200000, 0, 0}; // radius 10
    layers->Add((const uint8_t*)layer, sizeof(layer));
    return true;
}

static bool ReadPlanes(const wchar*, TArray<uint8_t>* flags, TArray<uint32_t>* counts, TArray<uint8_t>* planes) {
    static const float box[6][4] = {{1, 0, 0, -20}, {-1, 0, 0, -20}, {0, 1, 0, -20},
                                    {0, -1, 0, -20}, {0, 0, 1, -40}, {0, 0, -1, 0}};
    flags->Add(0x0C);
    counts->Add(6);
    planes->Add((const uint8_t*)box, sizeof(box));
    return true;
}

int MapBloatFuzzOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 0x1000000) return 0;
    g_propReadCollision = ReadCollision;
    g_stReadPlanes = ReadPlanes;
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
