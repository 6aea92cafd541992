// MapData.cpp: the map file as a whole: its chunk lists per map type, and loading, creating, bloating and
// destroying a map chunk by chunk.
#include "Engine/Map/MapOverlay.h"
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/Zones/Zn.h"
#include "Engine/Map/MapProp.h"
#include "Engine/Map/Services/MsPathPack.h"
#include "Engine/Map/Terrain/Trn.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"

#include <new>

namespace {

// One step of a map type's chunk walk. Entries that give only a kind leave flags at zero, so their
// dependency list is handled normally.
struct ChunkEntry {
    uint8_t kind;
    uint8_t flags; // bit 0: the bloat neither reads nor writes the kind's dependency list
};
// Tested by BloatEntry alone. MapDataLoad still looks for the list of such a kind, and a container
// written by the bloat simply has none.
constexpr uint8_t ENTRY_NO_DEPENDENCIES = 0x1;

// Order matters: load, create and bloat walk the list forwards and DestroyLayers walks it
// backwards. MapDataLoad takes a created layer's size from map->params, so the entry that fills it
// must precede any layer that may be created.
constexpr ChunkEntry s_clientList[] = {
    {MAP_CHUNK_HEADER},    {MAP_CHUNK_PARAMS},    {MAP_CHUNK_PROPS},       {MAP_CHUNK_ZONES},
    {MAP_CHUNK_COLLISION}, {MAP_CHUNK_CUBEMAP},   {MAP_CHUNK_TERRAIN},     {MAP_CHUNK_MISSION},
    {MAP_CHUNK_WATER},     {MAP_CHUNK_PATH},      {MAP_CHUNK_ENVIRONMENT}, {MAP_CHUNK_LOCATIONS},
    {MAP_CHUNK_LIGHT},     {MAP_CHUNK_SHORE},     {MAP_CHUNK_SIGHT},       {MAP_CHUNK_SOUND},
    {MAP_CHUNK_VISDATA},   {MAP_CHUNK_OCCLUDERS}, {MAP_CHUNK_PATHENGINE},
};
static_assert(arrsize(s_clientList) == 19);

// The client list with the two editor kinds added, one right after the params and one at the very
// end. Two rows of s_typeInfo share it, so a change here affects both.
constexpr ChunkEntry s_fullList[] = {
    {MAP_CHUNK_HEADER},    {MAP_CHUNK_PARAMS},    {MAP_CHUNK_EDITOR_OLD}, {MAP_CHUNK_PROPS},
    {MAP_CHUNK_ZONES},     {MAP_CHUNK_COLLISION}, {MAP_CHUNK_CUBEMAP},    {MAP_CHUNK_TERRAIN},
    {MAP_CHUNK_MISSION},   {MAP_CHUNK_WATER},     {MAP_CHUNK_PATH},       {MAP_CHUNK_ENVIRONMENT},
    {MAP_CHUNK_LOCATIONS}, {MAP_CHUNK_LIGHT},     {MAP_CHUNK_SHORE},      {MAP_CHUNK_SIGHT},
    {MAP_CHUNK_SOUND},     {MAP_CHUNK_VISDATA},   {MAP_CHUNK_OCCLUDERS},  {MAP_CHUNK_PATHENGINE},
    {MAP_CHUNK_EDITOR},
};
static_assert(arrsize(s_fullList) == 21);

// Keeps the client list's relative order.
constexpr ChunkEntry s_serverList[] = {
    {MAP_CHUNK_HEADER},
    {MAP_CHUNK_PARAMS},
    {MAP_CHUNK_PROPS, ENTRY_NO_DEPENDENCIES},
    {MAP_CHUNK_TERRAIN, ENTRY_NO_DEPENDENCIES},
    {MAP_CHUNK_MISSION},
    {MAP_CHUNK_PATH},
    {MAP_CHUNK_LOCATIONS},
    {MAP_CHUNK_SIGHT},
    {MAP_CHUNK_PATHENGINE},
};
static_assert(arrsize(s_serverList) == 9);

// stage is the one at which MapDataLoad and MapDataCreate handle the type's chunks. The bloat
// takes its target stage from the caller and uses only the list and containerType.
struct MapTypeInfo {
    const ChunkEntry* list;
    unsigned count;
    unsigned stage;
    unsigned containerType;
};
// Indexed by map type, so the rows must follow the order of the type values. The second row is the
// only one whose maps load at the raw stage.
constexpr MapTypeInfo s_typeInfo[MAP_TYPES] = {
    {s_clientList, arrsize(s_clientList), MAP_STAGE_BLOAT, 3},
    {s_fullList, arrsize(s_fullList), MAP_STAGE_RAW, 1},
    {s_serverList, arrsize(s_serverList), MAP_STAGE_BLOAT, 1},
    {s_fullList, arrsize(s_fullList), MAP_STAGE_BLOAT, 1},
};

// Indexed by the stage number that MapChunkId packs into an id; s_typeText is indexed by the chunk
// type in the same way. Reordering either would mislabel the log.
const char* const s_stageText[MAP_STAGES] = {"Raw", "Stripped", "Bloated"};
const char* const s_typeText[] = {"Data", "Dependencies"};

// mapStage is only checked, not used for the lookup: the returned row's own stage can differ from
// it, as when bloating to another stage.
const MapTypeInfo& TypeInfo(unsigned mapType, unsigned mapStage) {
    if (!(mapType < MAP_TYPES)) ASSERT_TEXT("mapType < MAP_TYPES");
    if (!(mapStage < MAP_STAGES)) ASSERT_TEXT("mapStage < MAP_STAGES");
    if (!(mapType != MAP_TYPE_EDIT || mapStage == MAP_STAGE_RAW))
        ASSERT_TEXT("mapType != MAP_TYPE_EDIT || mapStage == MAP_STAGE_RAW");
    return s_typeInfo[mapType];
}

bool IsValidContainer(const wchar* fileName, unsigned bytes, const void* data) {
    // An empty buffer is given the invalid type without its data being read.
    const unsigned type = bytes ? RiffGetType(bytes, data) : RIFF_TYPE_INVALID;
    // These are the two container types that s_typeInfo hands to the bloat. Either is accepted
    // whatever map type is being loaded.
    if (type == 1 || type == 3) return true;
    FileNameRec name;
    FileNameRecInit(&name, fileName);
    LogMsg(LOG_ERROR, "Map '%S' is not a valid riff type", name.name);
    return false;
}

// Why: a map from the archive names the files it needs by archive id or by a name relative to the content;
// an absolute name or one that climbs out with ".." could reach any file of the player's.
bool IsSafeDependency(const wchar* name) {
    // An archive id is not a path, so it is accepted before the path rules are applied.
    if (ExtractArchiveFileId(name, nullptr)) return true;
    // Catches a leading slash of either kind and a drive prefix such as "C:". Testing name[0]
    // first keeps an empty name from being read past its terminator.
    if (name[0] == u'/' || name[0] == u'\\' || (name[0] && name[1] == u':')) return false;
    for (const wchar* part = name; *part;) {
        const wchar* end = part;
        while (*end && *end != u'/' && *end != u'\\') ++end;
        // Only a component of exactly two dots is refused: "a/../b" fails at its second part,
        // while "a..b" is one four-character part and passes.
        if (end - part == 2 && part[0] == u'.' && part[1] == u'.') return false;
        part = *end ? end + 1 : end;
    }
    return true;
}

// Reads the kind's dependency list at stage into names (terminated); false after reporting it corrupt.
bool ReadDependencies(HRiff riff, const wchar* fileName, unsigned stage, unsigned kind, TArray<wchar>* names,
                      bool* present) {
    const uint32_t id = MapChunkId(stage, MAP_CHUNK_TYPE_DEPENDENCIES, kind);
    unsigned bytes = 0;
    const void* data = RiffChunkLock(riff, id, &bytes);
    *present = data != nullptr;
    // Having no list is not an error. names is left untouched and the caller learns of the absence
    // through present.
    if (!data) return true;
    bool ok = MapPathRead(bytes, data, names) != 0;
    RiffChunkUnlock(riff, id);
    // Closes the list with an empty name, which the walk below relies on. A list without entries
    // therefore still has a count of 1, which is why MapDataLoad tests for more than 1.
    names->Add(0);
    // Names are checked only when the map itself is named by an archive id; a map opened by an
    // ordinary path may list files anywhere.
    if (ok && ExtractArchiveFileId(fileName, nullptr)) {
        unsigned cursor = 0;
        while (const wchar* name = MapPathNext(*names, &cursor)) {
            if (IsSafeDependency(name)) continue;
            LogMsg(LOG_ERROR, "MapPath: Invalid filename '%S'", name);
            ok = false;
            break;
        }
    }
    if (!ok) MapDataReportChunk(LOG_ERROR, fileName, "corrupt", kind, stage, MAP_CHUNK_TYPE_DEPENDENCIES);
    return ok;
}

// Records the type because MapDataDestroy later finds the chunk list through it. The mission is
// created here, ahead of every chunk.
MapContext* NewMap(unsigned mapType) {
    MapContext* map = new MapContext{};
    map->type = mapType;
    map->mapFlags = 0xFFFFFFFF;
    MapMissionCreate(&map->mission);
    return map;
}

// Undoes the first count entries, last one first. If a load breaks at index 3, count is 3 and
// entries 2, 1 and 0 are destroyed; the failing entry is not passed to its destroy.
void DestroyLayers(MapContext* map, const MapTypeInfo& info, unsigned count) {
    for (unsigned i = count; i > 0; --i) {
        const MapChunkInfo& chunk = MapChunkGetInfo(info.list[i - 1].kind);
        if (chunk.destroy) chunk.destroy(info.stage, map);
    }
}

// Width and height of the map rectangle: x from -100 to 200 and y from -50 to 150 give 300 by 200.
MathVec2 RectDims(const MapParams& params) {
    return {params.rect.x1 - params.rect.x0, params.rect.y1 - params.rect.y0};
}

} // namespace

// Packs stage into the top four bits, the chunk type from MAP_CHUNK_TYPE_SHIFT up and the kind
// below it. The checks keep the fields from overlapping: stage 16 would shift out of 32 bits and
// give the same id as stage 0.
uint32_t MapChunkId(unsigned stage, unsigned chunkType, unsigned kind) {
    if (!(kind < (1u << MAP_CHUNK_TYPE_SHIFT))) ASSERT_TEXT("baseId < (1 << TYPE_SHIFT)");
    if (!(stage < 16)) ASSERT_TEXT("stage < 16");
    ASSERT(chunkType < 2);
    return stage << 28 | chunkType << MAP_CHUNK_TYPE_SHIFT | kind;
}

// Yields lines such as "Map 'x' missing chunk '<kind> Bloated Data'", with problem inserted as
// given.
void MapDataReportChunk(unsigned severity, const wchar* fileName, const char* problem, unsigned kind,
                        unsigned stage, unsigned chunkType) {
    if (!(stage < arrsize(s_stageText))) ASSERT_TEXT("mapStage < arrsize(s_stageText)");
    if (!(chunkType < arrsize(s_typeText))) ASSERT_TEXT("chunkType < arrsize(s_typeText)");
    FileNameRec name;
    FileNameRecInit(&name, fileName);
    LogMsg(severity, "Map '%S' %s chunk '%s %s %s'", name.name, problem, MapChunkName(kind),
           s_stageText[stage], s_typeText[chunkType]);
}

const char* MapChunkName(unsigned kind) {
    return MapChunkGetInfo(kind).name;
}

// Returns a map the caller must end with MapDataDestroy, or null after undoing the finished
// layers. The container is opened in place, so data must stay valid until the call returns.
MapContext* MapDataLoad(unsigned mapType, const wchar* fileName, uint32_t loadValue, unsigned bytes,
                        const void* data, MsProgress* progress) {
    // The inner test keeps the table read in bounds for a bad mapType, so that TypeInfo gets to
    // report it.
    const MapTypeInfo& info = TypeInfo(mapType, s_typeInfo[mapType < MAP_TYPES ? mapType : 0].stage);
    if (!IsValidContainer(fileName, bytes, data)) return nullptr;
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
    MapContext* map = NewMap(mapType);
    const unsigned stage = info.stage;
    TArray<wchar> names;
    unsigned done = 0;
    // done outlives the loop as the count of finished entries. Each break leaves it at the failing
    // index, so it equals info.count only on full success.
    for (; done < info.count; ++done) {
        const unsigned kind = info.list[done].kind;
        const MapChunkInfo& chunk = MapChunkGetInfo(kind);
        progress->Push(1.0f / (float)info.count);
        if (!chunk.load) ASSERT_TEXT("info.load");
        bool listed = false;
        if (!ReadDependencies(riff, fileName, stage, kind, &names, &listed)) break;
        const uint32_t dataId = MapChunkId(stage, MAP_CHUNK_TYPE_DATA, kind);
        unsigned chunkBytes = 0;
        const void* chunkData = RiffChunkLock(riff, dataId, &chunkBytes);
        // A kind with neither data nor list is created from scratch, or fails the load if it has
        // no create. With a list alone, load still runs and must accept null chunkData.
        if (!chunkData && !listed) {
            if (!chunk.create) {
                MapDataReportChunk(LOG_ERROR, fileName, "missing", kind, stage, MAP_CHUNK_TYPE_DATA);
                break;
            }
            // Why: a layer that cannot be made for the map's rectangle fails the load like a corrupt chunk,
            // so the caller falls back to the default map instead of keeping a map without that layer.
            if (!chunk.create(RectDims(map->params), mapType, stage, progress, map)) {
                MapDataReportChunk(LOG_ERROR, fileName, "corrupt", kind, stage, MAP_CHUNK_TYPE_DATA);
                break;
            }
        } else {
            const unsigned loaded = chunk.load(stage, fileName, mapType, loadValue, chunkBytes, chunkData,
                                               names.Count() > 1 ? &names : nullptr, progress, map);
            // Released before the result is checked, so a failed load does not leave the chunk
            // locked.
            if (chunkData) RiffChunkUnlock(riff, dataId);
            if (!loaded) {
                MapDataReportChunk(LOG_ERROR, fileName, "corrupt", kind, stage, MAP_CHUNK_TYPE_DATA);
                break;
            }
        }
        progress->Pop();
        // names is shared by all entries and ReadDependencies does not clear it, so leftovers
        // would be passed to the next kind as its own dependencies.
        names.Trim(0);
    }
    HandleClose(riff);
    if (done < info.count) {
        // Why: the failing entry's pushed task is still open; the caller's tracker must be left as it was.
        progress->Pop();
        DestroyLayers(map, info, done);
        delete map;
        return nullptr;
    }
    // Reached only once every layer is in place; MapDataDestroy resets the mode again.
    MapParamsApplyTexMode(map->params);
    return map;
}

// Builds a map without a file. Kinds that have no create are skipped, and a create that fails is
// an assertion here, not a null return as in MapDataLoad.
MapContext* MapDataCreate(unsigned mapType, MathVec2 dims, MsProgress* progress) {
    const MapTypeInfo& info = TypeInfo(mapType, s_typeInfo[mapType < MAP_TYPES ? mapType : 0].stage);
    MapContext* map = NewMap(mapType);
    for (unsigned i = 0; i < info.count; ++i) {
        const MapChunkInfo& chunk = MapChunkGetInfo(info.list[i].kind);
        progress->Push(1.0f / (float)info.count);
        // The default map's dimensions always fit every layer.
        if (chunk.create && !chunk.create(dims, mapType, info.stage, progress, map))
            ASSERT_TEXT("chunk.create");
        progress->Pop();
    }
    return map;
}

void MapDataDestroy(MapContext* map) {
    ASSERT(map);
    MapParamsResetTexMode();
    const MapTypeInfo& info = s_typeInfo[map->type];
    // Runs over the full list, including kinds MapDataCreate skipped, so a chunk's destroy must
    // cope with a layer that was never made.
    DestroyLayers(map, info, info.count);
    MapOverlayListDestroy(map->overlays);
    delete map;
}

// Frees whatever the bloat steps left in the state; pointers still null are passed over. Clearing
// it afterwards keeps a second call from freeing anything twice.
static void DestroyBloatState(MapBloatState* state) {
    if (state->terrain) TrnFree(state->terrain);
    if (state->collision) CollDestroy(state->collision);
    if (state->props) PrDestroy(state->props);
    if (state->zones) ZnDestroy(state->zones);
    *state = {};
}

// One entry of the bloat; false after reporting why it stopped.
static bool BloatEntry(const wchar* fileName, HRiff source, HRiff target, unsigned mapType, unsigned stage,
                       const ChunkEntry& entry, MapBloatState* state, MsProgress* progress,
                       FMapRename renameProc, void* renameValue) {
    const unsigned kind = entry.kind;
    // Each bloat advances one stage: target 2 reads the chunks of stage 1. Target 0 has nothing
    // below it and reads stage 0.
    const unsigned sourceStage = stage ? stage - 1 : 0;
    const MapChunkInfo& chunk = MapChunkGetInfo(kind);
    TArray<wchar> names;
    bool listed = false;
    if (!(entry.flags & ENTRY_NO_DEPENDENCIES) &&
        !ReadDependencies(source, fileName, sourceStage, kind, &names, &listed))
        return false;
    const uint32_t sourceId = MapChunkId(sourceStage, MAP_CHUNK_TYPE_DATA, kind);
    unsigned bytes = 0;
    const void* data = RiffChunkLock(source, sourceId, &bytes);
    if (!data && !listed) {
        // A kind that can be created may be left out of the target, since MapDataLoad will make it
        // when it finds no chunk.
        if (chunk.create) return true;
        MapDataReportChunk(LOG_ERROR, fileName, "missing", kind, sourceStage, MAP_CHUNK_TYPE_DATA);
        return false;
    }
    const uint32_t targetId = MapChunkId(stage, MAP_CHUNK_TYPE_DATA, kind);
    TArray<uint8_t>* out = RiffChunkWriteLock(target, targetId);
    out->SetChunk(0x20000);
    // Stays 1 for a kind without a bloat function, which sends it to the plain copy below.
    unsigned result = 1;
    if (chunk.bloat)
        result = chunk.bloat(stage, mapType, bytes, data, listed ? &names : nullptr, state, progress, out);
    // Success with no output means the source bytes are carried over unchanged, so a bloat
    // function cannot drop non-empty data by writing nothing. The copy must come before the source
    // chunk is unlocked.
    if (result && !out->Count() && data) out->Add((const uint8_t*)data, bytes);
    if (data) RiffChunkUnlock(source, sourceId);
    RiffChunkWriteUnlock(target, targetId);
    if (!result) {
        MapDataReportChunk(LOG_ERROR, fileName, "corrupt", kind, sourceStage, MAP_CHUNK_TYPE_DATA);
        return false;
    }
    if (listed) {
        TArray<wchar> renamed;
        const TArray<wchar>* written = &names;
        // Renaming comes after chunk.bloat, which has therefore seen the source names; only the
        // written list carries the new ones.
        if (renameProc) {
            unsigned cursor = 0;
            while (const wchar* name = MapPathNext(names, &cursor)) {
                wchar buffer[MAX_PATH] = {};
                const wchar* newName = renameProc(name, MAX_PATH, buffer, renameValue);
                ASSERT(newName);
                unsigned n = 0;
                while (newName[n]) ++n;
                // Copies the terminator too, so "ab" adds three characters. The name is taken over
                // at once because it may lie in buffer, which lasts for this pass only.
                renamed.Add(newName, n + 1);
            }
            renamed.Add(0);
            written = &renamed;
        }
        const uint32_t listId = MapChunkId(stage, MAP_CHUNK_TYPE_DEPENDENCIES, kind);
        TArray<uint8_t>* list = RiffChunkWriteLock(target, listId);
        MapPathWrite(*written, list);
        RiffChunkWriteUnlock(target, listId);
    }
    return true;
}

// Returns 1 on success and 0 on failure, and writes the container to out only in the first case.
unsigned MapDataBloat(const wchar* fileName, unsigned bytes, const void* data, unsigned mapType,
                      unsigned targetStage, MsProgress* progress, TArray<uint8_t>* out, FMapRename renameProc,
                      void* renameValue) {
    ASSERT(fileName);
    ASSERT(data && bytes);
    const MapTypeInfo& info = TypeInfo(mapType, targetStage);
    if (!out) ASSERT_TEXT("buffer");
    out->SetChunk(0x20000);
    if (!IsValidContainer(fileName, bytes, data)) return 0;
    HRiff source = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
    HRiff target = RiffCreate(info.containerType);
    // One state serves the whole walk, so what one kind's bloat stores in it is there for later
    // kinds. It is freed only after the loop, on success and failure alike.
    MapBloatState state = {};
    unsigned done = 0;
    for (; done < info.count; ++done) {
        progress->Push(1.0f / (float)info.count);
        const bool ok = BloatEntry(fileName, source, target, mapType, targetStage, info.list[done], &state,
                                   progress, renameProc, renameValue);
        // Popped before the result is checked, so the tracker is balanced even when the entry
        // fails.
        progress->Pop();
        if (!ok) break;
    }
    DestroyBloatState(&state);
    // A partly filled target is discarded, never written out.
    if (done == info.count) RiffWrite(target, out);
    HandleClose(source);
    HandleClose(target);
    return done == info.count;
}
