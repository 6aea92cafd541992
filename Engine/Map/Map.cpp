// Map.cpp: the map of the event context: loading with the re-bloat of a stale local copy and the default
// map, unloading, the process-wide preferences, the cinematic hold and the downloader's bloat entry.
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/MapProp.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Zones/Zn.h"
#include "Engine/Services/Grid.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/Event.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/Snd.h"

#include <cstring>

static unsigned AskEventContext() {
    return PropGetSlot(PROP_SLOT_EVENT) ? EventIsPlayback() : 0;
}
unsigned (*g_mapIsPlayback)() = AskEventContext;

static constexpr unsigned STREAM_STRIPPED = 0;
static constexpr unsigned STREAM_BLOATED = 1;

namespace {

struct MapPrefs {
    unsigned debugDisplay = 0;
    unsigned reflections = 2;
    unsigned highDetail = 0;
};
MapPrefs s_prefs;

// Why: a map still current when its property context ends is released with it.
void DestroySlot(void* object) {
    MapDataDestroy(static_cast<MapContext*>(object));
}
const unsigned s_slot = PropRegisterDestroy(PROP_SLOT_MAP, DestroySlot);

void LogUnlessPlayback(const wchar* fileName, const char* format) {
    if (g_mapIsPlayback()) return;
    FileNameRec name;
    FileNameRecInit(&name, fileName);
    LogMsg(LOG_ERROR, format, name.name);
}

// Loads the opened file's data, copying it into buffer when one is given; null when the file is empty.
MapContext* LoadOpened(HFile file, const wchar* fileName, unsigned mapType, uint32_t loadValue,
                       TArray<uint8_t>* buffer, MsProgress* progress, bool* hadData) {
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    *hadData = bytes != 0;
    MapContext* map = nullptr;
    if (bytes) {
        if (buffer) buffer->Assign((const uint8_t*)data, bytes);
        map = MapDataLoad(mapType, fileName, loadValue, bytes, data, progress);
    }
    FileUnlock(file, data);
    return map;
}

// Re-bloats stream 0 of an archive map into its stream 1; false when that fails.
bool Rebloat(uint32_t fileId, unsigned mapType) {
    HFile stripped = FileOpenId(nullptr, fileId, STREAM_STRIPPED, FILE_OPEN_READ, nullptr);
    if (!stripped) return false;
    unsigned bytes = 0;
    const void* data = FileLock(stripped, &bytes);
    TArray<uint8_t> scratch;
    MsProgress scratchProgress;
    const bool bloated = bytes && MapBloatFile(fileId, mapType, bytes, data, &scratch, &scratchProgress);
    FileUnlock(stripped, data);
    HandleClose(stripped);
    return bloated;
}

// The name "(null)", compared only as far as fileName goes.
bool IsNullName(const wchar* fileName) {
    static const wchar NULL_NAME[] = u"(null)";
    unsigned i = 0;
    for (; NULL_NAME[i]; ++i)
        if (fileName[i] != NULL_NAME[i]) return false;
    return fileName[i] == 0;
}

} // namespace

MapContext* MapLoadFile(const wchar* fileName, unsigned mapType, uint32_t loadValue, TArray<uint8_t>* buffer,
                        MsProgress* progress) {
    ASSERT(fileName);
    if (buffer && buffer->Count()) {
        MapContext* map = MapDataLoad(mapType, fileName, loadValue, buffer->Count(), buffer->Ptr(), progress);
        if (!map) LogUnlessPlayback(fileName, "Map '%S' failed to load");
        return map;
    }
    if (IsNullName(fileName)) {
        MapContext* map = MapDataCreate(mapType, {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS}, progress);
        ASSERT(map);
        return map;
    }
    const uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
    for (unsigned attempt = 1;; ++attempt) {
        HFile file = fileId ? FileOpenId(nullptr, fileId, STREAM_BLOATED, FILE_OPEN_READ, nullptr)
                            : FileOpen(fileName, FILE_OPEN_READ, nullptr);
        if (file) {
            bool hadData = false;
            MapContext* map = LoadOpened(file, fileName, mapType, loadValue, buffer, progress, &hadData);
            HandleClose(file);
            if (map) return map;
        }
        if (attempt == 2 || !fileId) break;
        FileNameRec name;
        FileNameRecInit(&name, fileName);
        LogMsg(LOG_PERF, "Map file '%S' failed to load.  Attempting to re-bloat.", name.name);
        if (!Rebloat(fileId, mapType)) break;
    }
    LogUnlessPlayback(fileName, "Map '%S' failed to load");
    return nullptr;
}

unsigned MapBloatFile(uint32_t fileId, unsigned mapType, unsigned bytes, const void* data,
                      TArray<uint8_t>* out, MsProgress* progress) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    out->Trim(0);
    if (!MapDataBloat(path, bytes, data, mapType, MAP_STAGE_BLOAT, progress, out, nullptr, nullptr)) return 0;
    HFile file = FileOpenId(nullptr, fileId, STREAM_BLOATED, FILE_OPEN_WRITE, nullptr);
    if (!file) {
        LogUnlessPlayback(path, "Map '%S' could not be opened for writing");
        return 0;
    }
    FileWrite(file, out->Ptr(), out->Count());
    HandleClose(file);
    return 1;
}

unsigned MapBloatToBuffer(uint32_t fileId, unsigned bytes, const void* data, TArray<uint8_t>* out,
                          FMsProgress callback, void* value) {
    MsProgress progress(callback, value);
    TArray<uint8_t> scratch;
    return MapBloatFile(fileId, MAP_TYPE_CLIENT, bytes, data, out ? out : &scratch, &progress);
}

MapContext* MapGetContext() {
    return static_cast<MapContext*>(PropGetSlot(PROP_SLOT_MAP));
}

static MapContext* Current() {
    MapContext* map = MapGetContext();
    ASSERT(map);
    return map;
}

unsigned MapLoad(const wchar* fileName, uint32_t loadValue, FMsProgress callback, void* value) {
    if (!fileName) ASSERT_TEXT("filename");
    MapVisReset();
    MsProgress progress(callback, value);
    MapContext* map = MapLoadFile(fileName, MAP_TYPE_CLIENT, loadValue, nullptr, &progress);
    if (!map) {
        if (!g_mapIsPlayback()) LogMsg(LOG_ERROR, "Creating default map");
        progress.Set(0.0f);
        map = MapDataCreate(MAP_TYPE_CLIENT, {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS}, &progress);
        ASSERT(map);
    }
    if (MapContext* old = MapGetContext()) MapDataDestroy(old);
    PropSetSlot(PROP_SLOT_MAP, map);
    return 1;
}

void MapUnload() {
    SndStopAll(500);
    MapVisDebugDestroy();
    if (MapContext* map = MapGetContext()) MapDataDestroy(map);
    PropSetSlot(PROP_SLOT_MAP, nullptr);
}

unsigned MapIsCreated() {
    return MapGetContext() != nullptr;
}

// The current map, or null with an Error line naming caller; for the calls that game modules may make
// between maps (the map's own calls keep Current's assertion).
static MapContext* AskedMap(const char* caller) {
    MapContext* map = MapGetContext();
    if (!map) LogMsg(LOG_ERROR, "%s: no map is loaded; answered as for no map", caller);
    return map;
}

void MapGetRect(MathRect* rect) {
    const MapContext* map = AskedMap(__func__);
    *rect = map ? map->params.rect : MathRect{};
}

uint32_t MapGetMissionId() {
    const MapContext* map = AskedMap(__func__);
    return map ? map->missionId : 0;
}

void MapSetMissionId(uint32_t id) {
    if (MapContext* map = AskedMap(__func__)) map->missionId = id;
}

static void SetHighDetail(unsigned on) {
    if (on == s_prefs.highDetail) return;
    s_prefs.highDetail = on;
    // The environment and zones take their detail levels here once they are built; the props read theirs
    // when a map's prop set is made.
    PrSetDistanceFactor(on ? 2.0f : 1.0f);
    TrnSetViewRangeScale(on ? 2 : 1);
    ZnSetDetailLevel(on ? 2 : 1); // read when a map's zones are made
    MapContext* map = MapGetContext();
    TrnSetLodScale(map ? map->terrain : nullptr, on ? 10.0f : 1.0f);
    ModelForceHighLod(on);
    ModelSuppressImpostors(on);
}

void MapSetPref(unsigned pref, unsigned value) {
    switch (pref) {
    case 0:
        s_prefs.debugDisplay = value;
        break;
    case 1:
        s_prefs.reflections = value;
        TrnPrefsSet(1, value);
        break;
    case 2:
        TrnPrefsSet(2, value);
        break;
    case 3:
        SetHighDetail(value != 0);
        break;
    default:
        break;
    }
}

unsigned MapGetPref(unsigned pref) {
    switch (pref) {
    case 0:
        return s_prefs.debugDisplay;
    case 1:
        return s_prefs.reflections;
    case 2:
        return TrnPrefsGet(2);
    default:
        ASSERT_NO_CASE(pref);
    }
}

void MapApplyTerrainPrefs() {
    MapContext* map = MapGetContext();
    if (map && map->terrain) TrnPrefsApply(map->terrain);
}

void MapSetTerrainBudget(unsigned level) {
    ASSERT(level < MAP_TERRAIN_BUDGETS);
    TrnSetBudget(Current()->terrain, level);
}

void MapSetTerrainActive(unsigned on) {
    TrnEnableUpdates(Current()->terrain, on);
}

void MapCinematicBegin() {
    MapContext* map = Current();
    map->cinematicHold = 1;
    TrnSetBudget(map->terrain, 1);
    if (map->zones) ZnSetActive(map->zones, 0);
    // The props and map sounds hold their activity here once they are built.
}

void MapCinematicEnd() {
    MapContext* map = MapGetContext();
    if (!map) return;
    map->cinematicHold = 0;
    TrnSetBudget(map->terrain, 0);
    TrnEnableUpdates(map->terrain, 1);
    if (map->zones) ZnSetActive(map->zones, 1);
}

void MapGetTerrainHeights(unsigned x0, unsigned y0, unsigned x1, unsigned y1, float* heights) {
    MapContext* map = Current();
    const unsigned width = x1 - x0;
    if (!map->terrain) {
        memset(heights, 0, sizeof(float) * width * (y1 - y0));
        return;
    }
    GridBlockIter iter;
    TrnMapHeightIterBegin(&iter, map->terrain, {x0, y0, x1, y1});
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1;) {
            GridBlockIterBegin(&iter, x, y);
            // Why: a terrain whose blocks do not reach (x, y) restarts the iterator at its first cell, whose
            // run is measured from there; never copy past the rectangle.
            const unsigned run = iter.run < x1 - x ? iter.run : x1 - x;
            ASSERT(run); // x < x1, and a run holds at least its first cell
            memcpy(heights + (y - y0) * width + (x - x0), iter.cell, sizeof(float) * run);
            x += run;
        }
}

void MapGetTerrainTexBytes(unsigned x0, unsigned y0, unsigned x1, unsigned y1, uint8_t* bytes) {
    MapContext* map = Current();
    const unsigned width = x1 - x0;
    if (!map->terrain) {
        memset(bytes, 0, (size_t)width * (y1 - y0));
        return;
    }
    GridBlockIter iter;
    TrnMapTileIterBegin(&iter, map->terrain, {x0, y0, x1, y1});
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1;) {
            GridBlockIterBeginBytes(&iter, x, y);
            // Why: as for the heights, a restarted iterator's run is never copied past the rectangle.
            const unsigned run = iter.run < x1 - x ? iter.run : x1 - x;
            ASSERT(run);
            memcpy(bytes + (size_t)(y - y0) * width + (x - x0), iter.cell, run);
            x += run;
        }
}

const uint16_t* MapGetTerrainColors(unsigned* count) {
    MapContext* map = Current();
    if (!map->terrain) {
        *count = 0;
        return nullptr;
    }
    return TrnGetColorTable(map->terrain, count);
}
