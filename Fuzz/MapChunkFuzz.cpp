// MapChunkFuzz.cpp: the first byte picks one of the map's payload readers, the rest is its payload: the
// dependency list, the record headers of both encodings, the parameters, the mission, the visibility heights
// (decoded for every chunk of their table), the lights, the collision polygons with their path edges and
// the terrain textures' bloat.
// Nothing asserts, leaks or reads outside the payload; a refused payload changes nothing.
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Services/MsPathPack.h"

#include <cstdint>

static void ReadRecords(unsigned stage, const uint8_t* at, const uint8_t* end) {
    while (at < end) {
        unsigned tag = 0;
        uint32_t size = 0;
        const uint8_t* cursor = at;
        if (stage == MAP_STAGE_STRIP) {
            if (!MsChunkReadAny(stage, &cursor, end, &tag, nullptr)) return;
        } else {
            if (!MsChunkReadAny(stage, &cursor, end, &tag, &size)) return;
            cursor = at;
            if (!MsChunkSkip(stage, &cursor, end)) return;
        }
        at = cursor;
    }
}

static void ReadVisData(unsigned bytes, const uint8_t* data) {
    // Rectangles from one to four chunks across, so the table covers a part of the payload or all of it.
    const MapParams params = {{-3072, -3072, bytes % 2 ? 3072.0f : 6144.0f, 3072}, 0, {}};
    MapVisData* vis = MapVisDataLoad(params, bytes, data);
    if (!vis) return;
    MapVisCell cells[MAP_VIS_CHUNK_CELLS] = {};
    for (unsigned y = 0; y <= vis->chunksY; ++y)
        for (unsigned x = 0; x <= vis->chunksX; ++x) MapVisDataLowerHeights(vis, x, y, cells);
    MapVisDataDestroy(vis);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 0x100000) return 0;
    const uint8_t* payload = data + 1;
    const unsigned bytes = (unsigned)size - 1;
    switch (data[0] % 8) {
    case 0: {
        TArray<wchar> names;
        if (MapPathRead(bytes, payload, &names)) {
            names.Add(0);
            TArray<uint8_t> written;
            MapPathWrite(names, &written);
        }
        break;
    }
    case 1:
        ReadRecords(payload[0] % MAP_STAGES, payload + 1, payload + bytes);
        break;
    case 2: {
        MapParams params = {};
        MapParamsLoad(&params, u"fuzz.map", bytes, payload);
        break;
    }
    case 3: {
        MapMission mission;
        MapMissionCreate(&mission);
        MapMissionLoad(&mission, bytes, payload);
        break;
    }
    case 4:
        ReadVisData(bytes, payload);
        break;
    case 5: {
        MapLight* lights = MapLightCreate();
        MapLightLoad(lights, bytes, payload);
        MapLightDestroy(lights);
        break;
    }
    case 6: {
        Coll* collision = CollLoad(bytes, payload, 1);
        TArray<CollPathEdge> edges;
        TArray<CollPoint> points;
        CollAppendPathEdges(collision, &edges, &points);
        if (collision) CollDestroy(collision);
        break;
    }
    case 7: {
        TArray<uint8_t> out;
        MapBloatTerrainTexture(bytes, payload, &out);
        break;
    }
    }
    return 0;
}
