// MapMission.cpp: the mission's start points and view point.
#include "Engine/Map/MapLocal.h"

#include <cstring>

static constexpr uint32_t MISSION_SIGNATURE = 0x40010020;
static constexpr uint8_t MISSION_VERSION = 10;
static constexpr float MISSION_PI = 3.14159265358979f;

void MapMissionCreate(MapMission* mission) {
    for (TArray<MapStartPoint>& list : mission->starts) {
        list.Clear();
        list.Add({0, 0, 0, 0});
    }
    mission->viewPoint = {0, 0, -7000};
    mission->viewDir = {0, 1, 0};
}

// Reads a u16 count and count records of recordBytes into list; the cursor moves past the list when it
// fits. Returns false (cursor and list as they were) when the count or a record does not fit.
template <typename FRead>
static bool ReadStartList(const uint8_t** at, const uint8_t* end, unsigned recordBytes,
                          TArray<MapStartPoint>* list, FRead readRecord) {
    if (end - *at < 2) return false;
    uint16_t count;
    memcpy(&count, *at, 2);
    if ((uint64_t)(end - *at - 2) < (uint64_t)count * recordBytes) return false;
    const uint8_t* record = *at + 2;
    for (unsigned i = 0; i < count; ++i, record += recordBytes) list->Add(readRecord(record));
    *at = record;
    return true;
}

unsigned MapMissionLoad(MapMission* mission, unsigned bytes, const void* data) {
    const uint8_t* at = (const uint8_t*)data;
    if (!data || bytes < 29) return 0;
    const uint8_t* end = at + bytes;
    uint32_t signature;
    memcpy(&signature, at, 4);
    if (signature != MISSION_SIGNATURE || at[4] != MISSION_VERSION) return 0;
    MathVec3 point, direction;
    memcpy(&point, at + 5, 12);
    memcpy(&direction, at + 17, 12);
    at += 29;
    TArray<MapStartPoint> lists[MAP_MISSION_START_TYPES];
    auto readInt = [](const uint8_t* record) {
        int32_t x, y;
        uint32_t value;
        memcpy(&x, record, 4);
        memcpy(&y, record + 4, 4);
        memcpy(&value, record + 9, 4);
        return MapStartPoint{(float)x, (float)y, (float)(int8_t)record[8] * MISSION_PI / 127.0f, value};
    };
    // Why: a list whose records do not all fit is dropped whole; the lists after it cannot be found.
    if (ReadStartList(&at, end, 13, &lists[0], readInt) && ReadStartList(&at, end, 13, &lists[1], readInt))
        ReadStartList(&at, end, 8, &lists[2], [](const uint8_t* record) {
            MapStartPoint point = {};
            memcpy(&point.x, record, 4);
            memcpy(&point.y, record + 4, 4);
            return point;
        });
    for (unsigned t = 0; t < MAP_MISSION_START_TYPES; ++t)
        mission->starts[t] = static_cast<TArray<MapStartPoint>&&>(lists[t]);
    mission->viewPoint = point;
    mission->viewDir = direction;
    return 1;
}

static const TArray<MapStartPoint>& StartList(const MapContext* map, unsigned type) {
    if (!(type < MAP_MISSION_START_TYPES)) ASSERT_TEXT("type < MAP_MISSION_START_TYPES");
    return map->mission.starts[type];
}

const MapStartPoint* MapMissionGetStartPoint(const MapContext* map, unsigned type, unsigned index) {
    const TArray<MapStartPoint>& list = StartList(map, type);
    return index < list.Count() ? &list[index] : nullptr;
}

unsigned MapMissionGetStartCount(const MapContext* map, unsigned type) {
    return StartList(map, type).Count();
}

void MapMissionGetView(const MapContext* map, MathVec3* point, MathVec3* direction) {
    *point = map->mission.viewPoint;
    *direction = map->mission.viewDir;
}
