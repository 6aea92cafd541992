// MapChunks.cpp: the handlers of the chunk kinds the map owns or forwards to the terrain and path layers,
// and the table of all 23 kinds.
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/MapEnv.h"
#include "Engine/Map/MapLocation.h"
#include "Engine/Map/MapWater.h"
#include "Engine/Map/MapOccluder.h"
#include "Engine/Map/MapProp.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/PathEngine/Pe.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/CubeMap.h"
#include "Engine/Map/MapSound.h"
#include "Engine/Map/Shr.h"
#include "Engine/Map/Zones/Zn.h"
#include "Engine/Map/Sight/St.h"

#include "Base/Rtl/Log.h"

#include <cstring>

namespace {

// ---- Header ----

unsigned HeaderLoad(unsigned, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                    const TArray<wchar>*, MsProgress*, MapContext*) {
    // The size test comes before the copies because both words are read without further checks. A
    // null or short payload and a wrong signature fail silently; bytes past the first eight are
    // ignored.
    if (!data || bytes < 8) return 0;
    uint32_t signature, version;
    // Copied with memcpy rather than read through a cast pointer, so the payload may start at any
    // alignment.
    memcpy(&signature, data, 4);
    memcpy(&version, (const uint8_t*)data + 4, 4);
    if (signature != MAP_HEADER_SIGNATURE) return 0;
    // Tested after the signature, so the message appears just for data that really starts as a map
    // header. A right signature with version 2 logs "found 2, expected 3" and fails the chunk.
    if (version != MAP_HEADER_VERSION) {
        LogMsg(LOG_ERROR, "Map incorrect header version (found %u, expected %u)", version,
               MAP_HEADER_VERSION);
        return 0;
    }
    return 1;
}

// ---- Map parameters ----

unsigned ParamsCreate(MathVec2 dims, unsigned, unsigned, MsProgress*, MapContext* map) {
    // Must run before the handlers that read map->params: terrain, props, zones, shore,
    // environment and sight take the rectangle from it, path and sight the guid. For the default
    // map, 6144 x 6144 units, that is two 3072-unit terrain chunks a side.
    MapParamsCreate(&map->params, dims);
    return 1;
}

// The file name matters here: the guid words are unmasked with a mask computed from it. The path
// and sight layers are later built with that guid, so the parameters have to be loaded ahead of
// them, under the map's own name.
unsigned ParamsLoad(unsigned, const wchar* fileName, unsigned, uint32_t, unsigned bytes, const void* data,
                    const TArray<wchar>*, MsProgress*, MapContext* map) {
    return MapParamsLoad(&map->params, fileName, bytes, data);
}

// The payload is stored byte for byte whatever the target stage, and is also parsed into the bloat
// state. The terrain, props, zones, path and sight bloats take their rectangle, flags or version
// from there, so this has to run before them.
unsigned ParamsBloat(unsigned, unsigned, unsigned bytes, const void* data, const TArray<wchar>*,
                     MapBloatState* state, MsProgress*, TArray<uint8_t>* out) {
    out->Add((const uint8_t*)data, bytes);
    // Unmasked with a fixed name, as no file name reaches a bloat handler. The guid words in the
    // state therefore need not equal those that ParamsLoad gets for the same payload; the
    // rectangle and flags are what the handlers here read from it.
    MapParamsLoad(&state->params, u"FILT", bytes, data);
    return 1;
}

// ---- Mission ----

unsigned MissionCreate(MathVec2, unsigned, unsigned, MsProgress*, MapContext* map) {
    // The mission is a member held by value in the context, not a pointer slot, so there is no
    // null assertion here and no destroy handler in the table.
    MapMissionCreate(&map->mission);
    return 1;
}

unsigned MissionLoad(unsigned, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                     const TArray<wchar>*, MsProgress*, MapContext* map) {
    return MapMissionLoad(&map->mission, bytes, data);
}

// ---- Terrain ----

HGrTexture PropCubeMap(const MathVec3& position); // the chunks' shine reflects the same cube maps as props

// The dims argument goes unused: the size comes from the rectangle that ParamsCreate has already
// put into map->params.
unsigned TerrainCreate(MathVec2, unsigned mapType, unsigned, MsProgress*, MapContext* map) {
    // A slot must be empty before it is filled, or the layer it points to would be lost without
    // being freed. The destroy handlers set their slot back to null, which keeps this true for the
    // next create or load.
    ASSERT(!map->terrain);
    if (mapType != MAP_TYPE_CLIENT) ASSERT_TEXT("Client cannot create server maps");
    map->terrain = TrnCreate(map->params.rect, map->params.flags);
    // Terrain and zones may be made in either order: whichever comes second makes the link, here
    // or in the zones handlers.
    if (map->zones && map->terrain) ZnSetTerrain(map->zones, map->terrain);
    TrnSetCubeMapSource(PropCubeMap);
    return map->terrain != nullptr;
}

unsigned TerrainLoad(unsigned stage, const wchar*, unsigned mapType, uint32_t, unsigned bytes,
                     const void* data, const TArray<wchar>* filenames, MsProgress* progress,
                     MapContext* map) {
    ASSERT(!map->terrain);
    // Just the bloated form can be imported; a stripped terrain has to pass through TerrainBloat
    // first.
    if (stage != MAP_STAGE_BLOAT) ASSERT_NO_CASE(stage);
    if (mapType == MAP_TYPE_SERVER) ASSERT_TEXT("Clients cannot create server maps");
    // A server map is an assertion, while the edit and full types get here and fail the chunk
    // quietly.
    if (mapType != MAP_TYPE_CLIENT) return 0;
    map->terrain =
        TrnImport({map->params.rect, map->params.flags}, map->params.flags, bytes, data, filenames, progress);
    if (map->zones && map->terrain) ZnSetTerrain(map->zones, map->terrain);
    TrnSetCubeMapSource(PropCubeMap);
    return map->terrain != nullptr;
}

// Works in two halves: converts the delivered terrain into out, then imports the result into the
// bloat state. The import is there for later chunks, since PathLayerBloat refuses to run without
// state->terrain.
unsigned TerrainBloat(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                      const TArray<wchar>* filenames, MapBloatState* state, MsProgress* progress,
                      TArray<uint8_t>* out) {
    // For another target stage the chunk counts as done with nothing appended to out and nothing
    // placed in the state. The other stage-testing bloat handlers do the same.
    if (targetStage != MAP_STAGE_BLOAT) return 1;
    if (mapType != MAP_TYPE_CLIENT && mapType != MAP_TYPE_FULL)
        ASSERT_TEXT("Clients cannot bloat server maps");
    progress->Push(0.5f);
    const TrnImportContext context = {state->params.rect, state->params.flags};
    const unsigned bloated = TrnDataBloat(context, bytes, data, progress, out);
    // Popped before the result is tested, so that the early return leaves the progress tracker's
    // pushes and pops balanced.
    progress->Pop();
    if (!bloated) return 0;
    progress->Push(0.5f);
    ASSERT(!state->terrain);
    state->terrain = TrnImport(context, state->params.flags, out->Count(), out->Ptr(), filenames, progress);
    progress->Pop();
    if (state->zones && state->terrain) ZnSetTerrain(state->zones, state->terrain);
    return state->terrain != nullptr;
}

// The zones hold the terrain pointer given to them by ZnSetTerrain, so they are detached before
// the terrain is freed. If the zones were destroyed first their slot is null and the step is
// skipped, so the two can go in either order.
void TerrainDestroy(unsigned, MapContext* map) {
    ASSERT(map->terrain);
    if (map->zones) ZnSetTerrain(map->zones, nullptr);
    TrnFree(map->terrain);
    map->terrain = nullptr;
}

// ---- Path ----

// What the path data's walks and searches ask of the map (its rectangle, mission id and playback state).
static void SetPathHooks() {
    // The hooks are shared by the whole process and answer for the context's current map, which
    // during MapLoad is still the previous one or none. The lambda reads g_mapIsPlayback at each
    // call; storing the pointer's present value instead would miss a later replacement.
    g_pathMapHooks = {MapGetRect, MapGetMissionId, [] { return g_mapIsPlayback(); }};
}

unsigned PathLayerCreate(MathVec2, unsigned, unsigned, MsProgress*, MapContext* map) {
    ASSERT(!map->path);
    // Installed on both the create and the load route, because either may make the first path
    // layer of the process.
    SetPathHooks();
    // An empty map still gets one plane, with a zeroed entry. The count passed to PathCreate must
    // match this array's length.
    const PathPlaneEntry planes[1] = {{0, 0}};
    map->path = PathCreate(map->params.guid, 1, planes);
    return 1;
}

unsigned PathLayerLoad(unsigned stage, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                       const TArray<wchar>*, MsProgress* progress, MapContext* map) {
    // Needs map->params.guid, so the parameters chunk has to be loaded by now.
    ASSERT(!map->path);
    if (stage != MAP_STAGE_BLOAT) ASSERT_NO_CASE(stage);
    SetPathHooks();
    map->path = PathCreateFromData(map->params.guid, bytes, data, progress);
    return map->path != nullptr;
}

unsigned PathLayerBloat(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                        const TArray<wchar>* filenames, MapBloatState* state, MsProgress* progress,
                        TArray<uint8_t>* out) {
    if (targetStage != MAP_STAGE_BLOAT) return 1;
    if (mapType == MAP_TYPE_SERVER) ASSERT_TEXT("Only servers can bloat server maps");
    // Why: the path build stands on the terrain and the props' collision points (state->props, when the
    // map has props).
    if (!state->terrain) return 0;
    // The version is the high byte of the flags: 0x03000020 >> 24 gives 3. A shift by 24 leaves at
    // most 255, so the narrowing cast loses nothing. The whole state is passed along, which gives
    // the build access to the terrain, props and zones made so far.
    return PathBloat((uint8_t)MapParamsVersion(state->params), state, state->params.flags, bytes, data,
                     filenames, progress, out);
}

void PathLayerDestroy(unsigned, MapContext* map) {
    ASSERT(map->path);
    PathDestroy(map->path);
    map->path = nullptr;
}

// ---- Collision ----

unsigned CollisionCreate(MathVec2, unsigned, unsigned, MsProgress*, MapContext* map) {
    ASSERT(!map->collision);
    map->collision = CollCreate();
    return 1;
}

unsigned CollisionLoad(unsigned, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                       const TArray<wchar>*, MsProgress*, MapContext* map) {
    ASSERT(!map->collision);
    // The last argument is 0 for a map in play; CollisionBloat passes 1 when it loads the same
    // kind of payload into the bloat state.
    map->collision = CollLoad(bytes, data, 0);
    return map->collision != nullptr;
}

// Collision data needs no conversion: the bytes are appended unchanged and the same payload is
// then loaded into the state. A payload that cannot be loaded thus fails the bloat already, not
// just the later map load.
unsigned CollisionBloat(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                        const TArray<wchar>*, MapBloatState* state, MsProgress*, TArray<uint8_t>* out) {
    if (targetStage != MAP_STAGE_BLOAT) return 1;
    if (mapType != MAP_TYPE_CLIENT && mapType != MAP_TYPE_FULL)
        ASSERT_TEXT("Cannot bloat server collision data");
    out->Add((const uint8_t*)data, bytes);
    ASSERT(!state->collision);
    state->collision = CollLoad(bytes, data, 1);
    return state->collision != nullptr;
}

void CollisionDestroy(unsigned stage, MapContext* map) {
    // Leaves before the assertion for any stage but the bloated one. If destruction is run for
    // several stages, the layer is released once, and the calls for the others do not trip over an
    // empty slot.
    if (stage != MAP_STAGE_BLOAT) return;
    ASSERT(map->collision);
    CollDestroy(map->collision);
    map->collision = nullptr;
}

// ---- Light ----

unsigned LightCreate(MathVec2, unsigned, unsigned, MsProgress*, MapContext* map) {
    ASSERT(!map->lights);
    map->lights = MapLightCreate();
    return 1;
}

unsigned LightLoad(unsigned, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                   const TArray<wchar>*, MsProgress*, MapContext* map) {
    ASSERT(!map->lights);
    // Filled through a local pointer and stored in the map after success. On failure the partly
    // filled list is destroyed here, which closes the lights already added, and map->lights stays
    // null.
    MapLight* lights = MapLightCreate();
    if (!MapLightLoad(lights, bytes, data)) {
        MapLightDestroy(lights);
        return 0;
    }
    map->lights = lights;
    return 1;
}

void LightDestroy(unsigned stage, MapContext* map) {
    if (stage != MAP_STAGE_BLOAT) return;
    ASSERT(map->lights);
    MapLightDestroy(map->lights);
    map->lights = nullptr;
}

// ---- Visibility data ----

unsigned VisDataCreate(MathVec2, unsigned, unsigned, MsProgress*, MapContext*) {
    // Succeeds without making anything: an empty map has no stored heights, and a null visData is
    // a normal state.
    return 1;
}

unsigned VisDataLoad(unsigned, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                     const TArray<wchar>*, MsProgress*, MapContext* map) {
    ASSERT(!map->visData);
    // A refused payload leaves the slot null and still counts as success, so damaged visibility
    // data does not stop the map from loading. Code that uses visData must therefore allow for
    // null.
    map->visData = MapVisDataLoad(map->params, bytes, data);
    return 1;
    return 1;
}

void VisDataDestroy(unsigned, MapContext* map) {
    // Tests for null where the neighbouring handlers assert, because both VisDataCreate and a
    // refused payload leave the slot empty.
    if (!map->visData) return;
    MapVisDataDestroy(map->visData);
    map->visData = nullptr;
}

// ---- Props ----

// The cube map of a prop that reflects its surroundings: the current map's nearest sample, a reference of
// the prop's own.
HGrTexture PropCubeMap(const MathVec3& position) {
    // Looks up the map at each call instead of keeping a pointer, so the registered function stays
    // usable across map changes. While MapLoad is still building a map, that map is not current
    // yet, and the answer comes from the previous map or is null.
    const MapContext* map = MapGetContext();
    if (!map || !map->cubeMaps) return nullptr;
    const HGrTextureCube cube = CubeMapFindNearest(map->cubeMaps, position);
    // A search without a result is passed on as null; just a real cube is duplicated. The
    // duplicate belongs to the caller, who has to close it.
    return cube ? HandleCast<HGrTexture>(HandleDuplicate(cube)) : nullptr;
}

unsigned PropsCreate(MathVec2, unsigned, unsigned, MsProgress*, MapContext* map) {
    ASSERT(!map->props);
    map->props = PrCreate(map->params.rect);
    // The same function that the terrain handlers register, so chunks and props pick their
    // reflections from one set of samples.
    PrSetCubeMapSource(PropCubeMap);
    return 1;
}

unsigned PropsLoad(unsigned stage, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                   const TArray<wchar>* filenames, MsProgress*, MapContext* map) {
    ASSERT(!map->props);
    if (stage != MAP_STAGE_BLOAT) ASSERT_NO_CASE(stage);
    // The final 0 means that the collision build's output is not kept; PropsBloat passes 1, as the
    // path build needs it.
    map->props = PrImport(map->params.rect, bytes, data, filenames, 0);
    PrSetCubeMapSource(PropCubeMap);
    return map->props != nullptr;
}

unsigned PropsBloat(unsigned targetStage, unsigned, unsigned bytes, const void* data,
                    const TArray<wchar>* filenames, MapBloatState* state, MsProgress* progress,
                    TArray<uint8_t>* out) {
    if (targetStage != MAP_STAGE_BLOAT) return 1;
    // Marks where this chunk's bytes will begin, as out may already hold data. With 100 bytes in
    // out and 40 appended, the import below reads 40 bytes from offset 100. The pointer is taken
    // after the append because growing the array can move its storage.
    const unsigned before = out->Count();
    // The conversion gets nine tenths of this chunk's progress and the import the remaining tenth,
    // so the two shares add up to 1.
    progress->Push(0.9f);
    const unsigned bloated = PrBloat(bytes, data, filenames, progress, out);
    progress->Pop();
    if (!bloated) return 0;
    progress->Push(0.1f);
    ASSERT(!state->props);
    // Why: the path bloat later in the list builds on the collision build's output.
    state->props = PrImport(state->params.rect, out->Count() - before, out->Ptr() + before, filenames, 1);
    progress->Pop();
    return state->props != nullptr;
}

void PropsDestroy(unsigned, MapContext* map) {
    ASSERT(map->props);
    PrDestroy(map->props);
    map->props = nullptr;
}

// ---- Locations ----

unsigned LocationsCreate(MathVec2, unsigned, unsigned, MsProgress*, MapContext* map) {
    ASSERT(!map->locations);
    map->locations = LocCreate();
    return 1;
}

unsigned LocationsLoad(unsigned, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                       const TArray<wchar>*, MsProgress*, MapContext* map) {
    ASSERT(!map->locations);
    map->locations = LocImport(bytes, data);
    return map->locations != nullptr;
}

unsigned LocationsBloat(unsigned targetStage, unsigned, unsigned bytes, const void* data,
                        const TArray<wchar>*, MapBloatState*, MsProgress*, TArray<uint8_t>* out) {
    if (targetStage != MAP_STAGE_BLOAT) return 1;
    // Converts straight into out and leaves nothing in the bloat state, so later chunks cannot
    // draw on the locations.
    return LocBloat(bytes, data, out);
}

void LocationsDestroy(unsigned, MapContext* map) {
    ASSERT(map->locations);
    LocDestroy(map->locations);
    map->locations = nullptr;
}

// ---- Occluders ----

unsigned OccludersCreate(MathVec2, unsigned, unsigned, MsProgress*, MapContext* map) {
    ASSERT(!map->occluders);
    map->occluders = OccCreate();
    return 1;
}

unsigned OccludersLoad(unsigned, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                       const TArray<wchar>*, MsProgress*, MapContext* map) {
    ASSERT(!map->occluders);
    map->occluders = OccImport(bytes, data);
    return map->occluders != nullptr;
}

void OccludersDestroy(unsigned, MapContext* map) {
    OccDestroy(map->occluders);
    map->occluders = nullptr;
}

// ---- Water ----

unsigned WaterCreate(MathVec2, unsigned, unsigned, MsProgress*, MapContext* map) {
    ASSERT(!map->water);
    map->water = MapWaterCreate();
    return 1;
}

unsigned WaterLoad(unsigned, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                   const TArray<wchar>* filenames, MsProgress*, MapContext* map) {
    ASSERT(!map->water);
    // Has to come before the environment's load, which is handed map->water as it stands at that
    // moment.
    map->water = MapWaterLoad(bytes, data, filenames);
    return map->water != nullptr;
}

void WaterDestroy(unsigned, MapContext* map) {
    ASSERT(map->water);
    MapWaterDestroy(map->water);
    map->water = nullptr;
}

// ---- Environment ----

unsigned EnvironmentCreate(MathVec2, unsigned, unsigned, MsProgress*, MapContext* map) {
    // Creation requires the terrain first, since it is linked unconditionally below.
    // EnvironmentLoad is more lenient and tests for it.
    ASSERT(map->terrain);
    ASSERT(!map->environment);
    map->environment = EnvCreate(map->params.rect);
    EnvSetTerrain(map->environment, map->terrain, map->params.rect);
    return 1;
}

unsigned EnvironmentLoad(unsigned, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                         const TArray<wchar>* filenames, MsProgress*, MapContext* map) {
    ASSERT(!map->environment);
    // The water may be null here, when the map has none or its chunk has not been loaded yet.
    map->environment = EnvLoad(map->params.rect, bytes, data, filenames, map->water);
    // TerrainLoad does not make this link itself, so a terrain loaded after the environment would
    // stay unconnected to it. Keep the terrain earlier in the load order.
    if (map->environment && map->terrain) EnvSetTerrain(map->environment, map->terrain, map->params.rect);
    // ZonesLoad makes the same link from its side, so on loading the zones and the environment may
    // come in either order.
    if (map->zones && map->environment) ZnSetEnvironment(map->zones, map->environment);
    return map->environment != nullptr;
}

void EnvironmentDestroy(unsigned stage, MapContext* map) {
    if (stage != MAP_STAGE_BLOAT) return;
    ASSERT(map->environment);
    EnvDestroy(map->environment);
    map->environment = nullptr;
}

// ---- External path-finder ----

unsigned PathEngineCreate(MathVec2, unsigned, unsigned, MsProgress*, MapContext* map) {
    ASSERT(!map->pathEngine);
    map->pathEngine = PeCreate();
    return 1;
}

unsigned PathEngineLoad(unsigned, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                        const TArray<wchar>*, MsProgress*, MapContext* map) {
    ASSERT(!map->pathEngine);
    map->pathEngine = PeLoad(bytes, data);
    return map->pathEngine != nullptr;
}

void PathEngineDestroy(unsigned, MapContext* map) {
    ASSERT(map->pathEngine);
    PeDestroy(map->pathEngine);
    map->pathEngine = nullptr;
}

// ---- Shore, sounds, cube maps ----

unsigned ShoreCreate(MathVec2, unsigned, unsigned, MsProgress*, MapContext* map) {
    ASSERT(!map->shore);
    map->shore = ShrCreate(map->params.rect);
    return 1;
}

unsigned ShoreLoad(unsigned stage, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                   const TArray<wchar>* filenames, MsProgress*, MapContext* map) {
    ASSERT(!map->shore);
    if (stage != MAP_STAGE_BLOAT) ASSERT_NO_CASE(stage);
    map->shore = ShrLoad(map->params.rect, bytes, data, filenames);
    return map->shore != nullptr;
}

void ShoreDestroy(unsigned, MapContext* map) {
    ASSERT(map->shore);
    ShrDestroy(map->shore);
    map->shore = nullptr;
}

unsigned SoundCreate(MathVec2, unsigned, unsigned, MsProgress*, MapContext* map) {
    // The creation order is thus terrain, environment, sounds: the environment asserts the
    // terrain, and the sounds assert the environment. SoundLoad makes no such demand.
    ASSERT(map->environment);
    ASSERT(!map->sounds);
    map->sounds = MapSoundCreate();
    return 1;
}

unsigned SoundLoad(unsigned, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                   const TArray<wchar>* filenames, MsProgress*, MapContext* map) {
    ASSERT(!map->sounds);
    map->sounds = MapSoundLoad(bytes, data, filenames);
    return map->sounds != nullptr;
}

void SoundDestroy(unsigned stage, MapContext* map) {
    if (stage != MAP_STAGE_BLOAT) return;
    ASSERT(map->sounds);
    MapSoundDestroy(map->sounds);
    map->sounds = nullptr;
}

unsigned CubeMapsCreate(MathVec2, unsigned, unsigned, MsProgress*, MapContext* map) {
    ASSERT(!map->cubeMaps);
    map->cubeMaps = CubeMapCreate();
    return 1;
}

unsigned CubeMapsLoad(unsigned, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                      const TArray<wchar>* filenames, MsProgress*, MapContext* map) {
    ASSERT(!map->cubeMaps);
    map->cubeMaps = CubeMapLoad(bytes, data, filenames);
    return map->cubeMaps != nullptr;
}

void CubeMapsDestroy(unsigned stage, MapContext* map) {
    if (stage != MAP_STAGE_BLOAT) return;
    ASSERT(map->cubeMaps);
    CubeMapDestroy(map->cubeMaps);
    // With the slot cleared, PropCubeMap answers null for this map instead of searching a
    // destroyed set.
    map->cubeMaps = nullptr;
}

// ---- Zones ----

unsigned ZonesCreate(MathVec2, unsigned, unsigned, MsProgress*, MapContext* map) {
    ASSERT(!map->zones);
    map->zones = ZnCreate(map->params.rect, map->params.flags);
    // The counterpart of the link in TerrainCreate, for a terrain that was made before the zones.
    if (map->terrain) ZnSetTerrain(map->zones, map->terrain);
    return 1;
}

unsigned ZonesLoad(unsigned stage, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                   const TArray<wchar>* filenames, MsProgress*, MapContext* map) {
    ASSERT(!map->zones);
    if (stage != MAP_STAGE_BLOAT) ASSERT_NO_CASE(stage);
    map->zones = ZnLoad(map->params.rect, map->params.flags, bytes, data, filenames);
    // Returns before the links below, which need a live zones object.
    if (!map->zones) return 0;
    if (map->terrain) ZnSetTerrain(map->zones, map->terrain);
    if (map->environment) ZnSetEnvironment(map->zones, map->environment);
    return 1;
}

unsigned ZonesBloat(unsigned targetStage, unsigned, unsigned bytes, const void* data,
                    const TArray<wchar>* filenames, MapBloatState* state, MsProgress*, TArray<uint8_t>* out) {
    if (targetStage != MAP_STAGE_BLOAT) return 1;
    // Remembered for two uses: to find this chunk's own bytes for the reload, and to cut them off
    // again if that reload fails.
    const unsigned before = out->Count();
    if (!ZnBloat(state->params.rect, state->params.flags, bytes, data, out)) return 0;
    ASSERT(!state->zones);
    // Why: the path and sight bloats later in the list take the zones' placements.
    state->zones = ZnLoad(state->params.rect, state->params.flags, out->Count() - before, out->Ptr() + before,
                          filenames);
    if (!state->zones) {
        // Takes back the converted bytes, so that a failed reload leaves out at the length it had
        // on entry.
        out->Trim(before);
        return 0;
    }
    // TerrainBloat makes the same link when the zones come first, so the bloat state ends up
    // connected in either order.
    if (state->terrain) ZnSetTerrain(state->zones, state->terrain);
    return 1;
}

void ZonesDestroy(unsigned, MapContext* map) {
    ASSERT(map->zones);
    ZnDestroy(map->zones);
    // Clearing the slot also tells a later TerrainDestroy that there are no zones left to detach.
    map->zones = nullptr;
}

// ---- Sight ----

unsigned SightCreate(MathVec2, unsigned, unsigned, MsProgress*, MapContext* map) {
    ASSERT(!map->sight);
    map->sight = StCreate(map->params.guid, map->params.rect);
    return 1;
}

unsigned SightLoad(unsigned stage, const wchar*, unsigned, uint32_t, unsigned bytes, const void* data,
                   const TArray<wchar>*, MsProgress*, MapContext* map) {
    ASSERT(!map->sight);
    if (stage != MAP_STAGE_BLOAT) ASSERT_NO_CASE(stage);
    // Takes the guid and rectangle from the parameters, which must be loaded already.
    map->sight = StImport(map->params.guid, map->params.rect, bytes, data);
    return map->sight != nullptr;
}

unsigned SightBloat(unsigned targetStage, unsigned mapType, unsigned bytes, const void* data,
                    const TArray<wchar>*, MapBloatState* state, MsProgress*, TArray<uint8_t>* out) {
    if (targetStage != MAP_STAGE_BLOAT) return 1;
    if (mapType == MAP_TYPE_SERVER) ASSERT_TEXT("Only servers can bloat server maps");
    // Why: the solids are placed where the props stand; a map without props has nothing to build from.
    if (!state->props) return 0;
    // The zones may be null, for a map without a zones chunk; the props may not, as tested above.
    // The sight chunk therefore has to be bloated after both.
    return StBloat(state->params.rect, state->props, state->zones, bytes, data, out);
}

void SightDestroy(unsigned, MapContext* map) {
    ASSERT(map->sight);
    StDestroy(map->sight);
    map->sight = nullptr;
}

// A kind that the client never reads.
constexpr MapChunkInfo NONE(const char* name) {
    // A null handler means that the kind has no such step, so code that walks the table must test
    // each pointer before calling it.
    return {nullptr, nullptr, nullptr, nullptr, 0, name};
}

// Indexed by EMapChunkKind, so the rows must stay in the enum's order. That is not a usable
// processing order: "Map Parameters" is row 12, yet the terrain in row 2 already needs its
// rectangle. The non-zero numbers add up to 1 (0.5 + 0.05 + 0.15 + 0.15 + 0.1 + 0.03 + 0.02); keep
// that sum when changing one.
const MapChunkInfo s_chunkInfo[] = {
    {nullptr, nullptr, HeaderLoad, nullptr, 0, "Header"},
    NONE("Editor (old)"),
    {TerrainCreate, TerrainDestroy, TerrainLoad, TerrainBloat, 0.5f, "Terrain"},
    {ZonesCreate, ZonesDestroy, ZonesLoad, ZonesBloat, 0.05f, "Zones"},
    {PropsCreate, PropsDestroy, PropsLoad, PropsBloat, 0.15f, "Props"},
    NONE("Obsolete (1)"),
    {WaterCreate, WaterDestroy, WaterLoad, nullptr, 0, "Water"},
    {MissionCreate, nullptr, MissionLoad, nullptr, 0, "Mission"},
    {PathLayerCreate, PathLayerDestroy, PathLayerLoad, PathLayerBloat, 0.15f, "Path"},
    {EnvironmentCreate, EnvironmentDestroy, EnvironmentLoad, nullptr, 0, "Environment"},
    {LocationsCreate, LocationsDestroy, LocationsLoad, LocationsBloat, 0, "Locations"},
    NONE("Obsolete (2)"),
    {ParamsCreate, nullptr, ParamsLoad, ParamsBloat, 0, "Map Parameters"},
    NONE("Editor"),
    {CollisionCreate, CollisionDestroy, CollisionLoad, CollisionBloat, 0, "Collision"},
    {LightCreate, LightDestroy, LightLoad, nullptr, 0, "Light"},
    {ShoreCreate, ShoreDestroy, ShoreLoad, nullptr, 0, "Shore"},
    {SightCreate, SightDestroy, SightLoad, SightBloat, 0.1f, "Sight"},
    {SoundCreate, SoundDestroy, SoundLoad, nullptr, 0, "Sound"},
    {CubeMapsCreate, CubeMapsDestroy, CubeMapsLoad, nullptr, 0, "CubeMap"},
    {VisDataCreate, VisDataDestroy, VisDataLoad, nullptr, 0.03f, "VisData"},
    {OccludersCreate, OccludersDestroy, OccludersLoad, nullptr, 0.02f, "Occluders"},
    {PathEngineCreate, PathEngineDestroy, PathEngineLoad, nullptr, 0, "PathEngine"},
};
// Catches a missing or extra row, but not two rows that have been swapped.
static_assert(arrsize(s_chunkInfo) == MAP_CHUNK_KINDS);

} // namespace

// Valid kinds run from 0 to 22; 23 and above reach the assertion before the table is indexed. The
// reference points into a constant table that lives as long as the program, so callers may keep it
// and must not free it.
const MapChunkInfo& MapChunkGetInfo(unsigned kind) {
    if (!(kind < arrsize(s_chunkInfo))) ASSERT_TEXT("ptr->id < arrsize(s_chunkInfo)");
    return s_chunkInfo[kind];
}
