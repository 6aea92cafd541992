// MapLight.cpp: the map's point lights, each a global omni light of the graphics core.
#include "Engine/Map/MapLocal.h"

#include <cstring>

// Turns a packed binary payload into omni lights of the graphics core. The load checks the
// seven-byte header and the total size before it adds anything, then decodes each record and
// passes it to the add, which stores the record and creates its light together. Records and
// handles therefore share one index, and destruction closes the handles before the arrays go.
static constexpr uint32_t LIGHT_SIGNATURE = 0x4554494c; // "LITE"
static constexpr uint8_t LIGHT_VERSION = 2;
static constexpr unsigned LIGHT_RECORD_BYTES = 24;

MapLight* MapLightCreate() {
    MapLight* lights = new MapLight;
    lights->records.SetChunk(9);
    lights->handles.SetChunk(64);
    return lights;
}

unsigned MapLightAdd(MapLight* lights, const MapLightRec& record) {
    const unsigned index = lights->records.Add(record);
    HGrLight light = GrLightCreateGlobal(GR_LIGHT_OMNI, record.rgb, record.intensity);
    lights->handles.Add(light);
    GrLightSetDiffuse(light, record.rgb, record.intensity);
    const MathVec3 position = {record.x, record.y, record.z};
    GrLightSetPosition(light, &position, 0);
    GrLightSetRange(light, record.rangeNear, record.rangeFar);
    return index;
}

unsigned MapLightLoad(MapLight* lights, unsigned bytes, const void* data) {
    const uint8_t* at = (const uint8_t*)data;
    if (!data || bytes < 7) return 0;
    uint32_t signature;
    uint16_t count;
    memcpy(&signature, at, 4);
    memcpy(&count, at + 5, 2);
    if (signature != LIGHT_SIGNATURE || at[4] != LIGHT_VERSION) return 0;
    // The earlier length test keeps bytes - 7 from wrapping. Bytes beyond the last record are
    // ignored, and a count of 0 succeeds with no lights added.
    if ((uint64_t)count * LIGHT_RECORD_BYTES > bytes - 7) return 0;
    for (const uint8_t* record = at + 7; count--; record += LIGHT_RECORD_BYTES) {
        int32_t x, y, z;
        uint32_t rangeNear, rangeFar;
        memcpy(&x, record, 4);
        memcpy(&y, record + 4, 4);
        memcpy(&z, record + 8, 4);
        memcpy(&rangeNear, record + 12, 4);
        memcpy(&rangeFar, record + 16, 4);
        // The record's last byte maps linearly to the intensity: 0 gives -30, 128 gives 0 and 255
        // gives 29.765625.
        MapLightRec light = {(float)x,
                             (float)y,
                             (float)z,
                             {record[20], record[21], record[22]},
                             0.234375f * record[23] - 30.0f,
                             (float)rangeNear,
                             (float)rangeFar};
        MapLightAdd(lights, light);
    }
    return 1;
}

void MapLightDestroy(MapLight* lights) {
    for (unsigned i = 0; i < lights->handles.Count(); ++i) HandleClose(lights->handles[i]);
    delete lights;
}
