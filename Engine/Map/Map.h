// Map.h: the map of an event context: the map file's chunks turned into a MapContext with its parameters,
// mission data, visibility heights, lights and the layers of the later subsystems; bloating a map as
// delivered into its local form. Every call: the game thread.
#pragma once

#include "Engine/Gr/GrLight.h"
#include "Engine/Map/Services/MapPoint.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

// ---- Map file ------------------------------------------------------------------------------------------

enum EMapType : unsigned {
    MAP_TYPE_CLIENT = 0, // the only type the client loads or creates
    MAP_TYPE_EDIT = 1,
    MAP_TYPE_SERVER = 2,
    MAP_TYPE_FULL = 3,
    MAP_TYPES = 4,
};

enum EMapChunkKind : unsigned {
    MAP_CHUNK_HEADER = 0,
    MAP_CHUNK_EDITOR_OLD = 1,
    MAP_CHUNK_TERRAIN = 2,
    MAP_CHUNK_ZONES = 3,
    MAP_CHUNK_PROPS = 4,
    MAP_CHUNK_OBSOLETE1 = 5,
    MAP_CHUNK_WATER = 6,
    MAP_CHUNK_MISSION = 7,
    MAP_CHUNK_PATH = 8,
    MAP_CHUNK_ENVIRONMENT = 9,
    MAP_CHUNK_LOCATIONS = 10,
    MAP_CHUNK_OBSOLETE2 = 11,
    MAP_CHUNK_PARAMS = 12,
    MAP_CHUNK_EDITOR = 13,
    MAP_CHUNK_COLLISION = 14,
    MAP_CHUNK_LIGHT = 15,
    MAP_CHUNK_SHORE = 16,
    MAP_CHUNK_SIGHT = 17,
    MAP_CHUNK_SOUND = 18,
    MAP_CHUNK_CUBEMAP = 19,
    MAP_CHUNK_VISDATA = 20,
    MAP_CHUNK_OCCLUDERS = 21,
    MAP_CHUNK_PATHENGINE = 22,
    MAP_CHUNK_KINDS = 23,
};

enum EMapChunkType : unsigned {
    MAP_CHUNK_TYPE_DATA = 0,
    MAP_CHUNK_TYPE_DEPENDENCIES = 1,
};

constexpr unsigned MAP_CHUNK_TYPE_SHIFT = 24;
constexpr uint32_t MAP_HEADER_SIGNATURE = 0x39871124;
constexpr uint32_t MAP_HEADER_VERSION = 3;

// The container chunk id of a kind's data or dependency list at a stage.
uint32_t MapChunkId(unsigned stage, unsigned chunkType, unsigned kind);

// ---- Small payloads ------------------------------------------------------------------------------------

constexpr float CHUNK_DIMS = 3072.0f; // world units across a terrain chunk
constexpr float MAP_DEFAULT_DIMS = 6144.0f;

struct MapParams {
    MathRect rect;  // x0, y0, x1, y1
    uint32_t flags; // bits 0-23 flags (0x20: version 3 or more); high byte: version 1..3
    uint32_t guid[4];
};
constexpr uint32_t MAP_PARAMS_FLAG_V3 = 0x20;
inline unsigned MapParamsVersion(const MapParams& params) {
    return params.flags >> 24;
}

constexpr unsigned MAP_MISSION_START_TYPES = 3;
struct MapStartPoint {
    float x, y, angle; // angle in radians
    uint32_t value;
};
struct MapMission {
    TArray<MapStartPoint> starts[MAP_MISSION_START_TYPES];
    MathVec3 viewPoint, viewDir;
};

struct MapVisData {
    uint32_t chunksX, chunksY;
    TArray<uint8_t> heights; // the payload's height block
};
struct MapVisCell {
    float top, bottom; // z points down: a smaller top is higher
};
constexpr unsigned MAP_VIS_CHUNK_CELLS = 256; // 16 x 16 cells of one terrain chunk
constexpr uint32_t MAP_VIS_NO_DATA = 0xFFFFFFFF;

struct MapLightRec {
    float x, y, z;
    uint8_t rgb[3];
    float intensity, rangeNear, rangeFar;
};
struct MapLight {
    TArray<MapLightRec> records;
    TArray<HGrLight> handles;
};

struct Coll;
struct Props;
struct Locations;
struct Occluders;
struct TrnTerrain;
struct PathState;
struct PeHolder;
struct CEnvironment;
struct MapWater;
struct MapOverlayList;
struct Shore;
struct MapSound;
struct CubeMapSet;
struct Sight;
struct Zones;

// The one loaded map of an event context. A layer slot is null while its layer does not exist; the slots
// of layers built later (zones, props, water, environment, locations, shore, sight, sounds, cube maps,
// occluders) are added with them.
struct MapContext {
    uint32_t type;
    MapParams params;
    MapMission mission;
    PathState* path;
    PeHolder* pathEngine;
    TrnTerrain* terrain;
    Coll* collision;
    MapLight* lights;
    MapVisData* visData;
    Props* props;
    Locations* locations;
    Occluders* occluders;
    CEnvironment* environment;
    MapWater* water;
    uint32_t missionId;     // set by the user interface when it loads the map
    uint32_t cinematicHold; // 1 while a cut-scene holds the map
    uint32_t mapFlags; // every bit set at creation: bit 0 overlays drawn, bit 1 cells below water visible
    // The frame (MapUpdate, MapRender): the camera of the last update, the frame counter, the update flags
    // (bit 0 the camera was taken since the load or a MapRenderView, bit 1 the device was recreated) and the
    // render list, empty between renders.
    MathVec3 eye, target, up;
    MathVec3 viewDirection; // of the last update with the eye off the target
    uint32_t frameCounter;
    uint32_t updateFlags;
    TArray<HGrModel> renderModels;
    MapOverlayList* overlays; // made with the map, detached at its destruction
    Shore* shore;             // the later layers' slots
    MapSound* sounds;
    CubeMapSet* cubeMaps;
    uint32_t minimap; // 1 while the terrain shows the path data's tile map (MapToggleTileMap)
    Zones* zones;
    Sight* sight; // line-of-sight solids (Sight/St.h)
};

// The bloat state: the parameters and the layers built from the freshly bloated chunks, so that later
// chunks can be built from earlier ones. Lives for one MapDataBloat.
struct MapBloatState {
    MapParams params;
    TrnTerrain* terrain;
    Coll* collision;
    Props* props; // imported from the bloated props with the collision build's output kept
    Zones* zones; // loaded from the freshly bloated zones chunk; null when the map has none
};

// ---- The chunk system ----------------------------------------------------------------------------------

// A map from a container image (kept by the caller until the call returns). 0 for fileName's chunks that are
// missing or corrupt, with an Error line naming the chunk; the layers made before it are destroyed.
// loadValue goes to every chunk loader unchanged.
MapContext* MapDataLoad(unsigned mapType, const wchar* fileName, uint32_t loadValue, unsigned bytes,
                        const void* data, MsProgress* progress);
// A map whose every layer is created empty, over dims (whole multiples of CHUNK_DIMS, asserted).
MapContext* MapDataCreate(unsigned mapType, MathVec2 dims, MsProgress* progress);
// 1 after converting every chunk of a stripped container into targetStage and appending the container to
// out; 0 (Error line) otherwise, out then holds what it held before. renameProc (may be null) gets each
// dependency name (name, 260, buffer, renameValue) and answers the name to store.
typedef const wchar* (*FMapRename)(const wchar* name, unsigned chars, wchar* buffer, void* renameValue);
unsigned MapDataBloat(const wchar* fileName, unsigned bytes, const void* data, unsigned mapType,
                      unsigned targetStage, MsProgress* progress, TArray<uint8_t>* out, FMapRename renameProc,
                      void* renameValue);
void MapDataDestroy(MapContext* map);

// Logs "Map '<display name>' <problem> chunk '<kind> <stage> <type>'".
void MapDataReportChunk(unsigned severity, const wchar* fileName, const char* problem, unsigned kind,
                        unsigned stage, unsigned chunkType);
// The kind's name ("Header", "Terrain", ...).
const char* MapChunkName(unsigned kind);

// ---- Parameters ----------------------------------------------------------------------------------------

// Parameters of an empty map of dims (whole multiples of CHUNK_DIMS, asserted), centred on the origin.
void MapParamsCreate(MapParams* params, MathVec2 dims);
// 1 after reading a "Map Parameters" payload whose guid words are unmasked with fileName's mask.
unsigned MapParamsLoad(MapParams* params, const wchar* fileName, unsigned bytes, const void* data);
// The mask of fileName's guid words.
uint32_t MapParamsGuidMask(const wchar* fileName);
// The model texture mode as the map parameters last set it (1: the richer mode).
unsigned MapParamsGetTexMode();
void MapParamsApplyTexMode(const MapParams& params); // end of a successful load
void MapParamsResetTexMode();                        // map destruction

// ---- Mission data --------------------------------------------------------------------------------------

void MapMissionCreate(MapMission* mission);
unsigned MapMissionLoad(MapMission* mission, unsigned bytes, const void* data); // 1 on success
// The start point of type (below MAP_MISSION_START_TYPES, asserted) at index, or null past the list.
const MapStartPoint* MapMissionGetStartPoint(const MapContext* map, unsigned type, unsigned index);
unsigned MapMissionGetStartCount(const MapContext* map, unsigned type);
void MapMissionGetView(const MapContext* map, MathVec3* point, MathVec3* direction);

// ---- Visibility heights --------------------------------------------------------------------------------

// The heights of a "VisData" payload, or null (silently) when it is refused: a bad signature or version, a
// block that does not fit, or a chunk's offset or run-length list that leaves the block.
MapVisData* MapVisDataLoad(const MapParams& params, unsigned bytes, const void* data);
// Lowers each cell's top to the stored height of chunk (x, y) where that is higher; cells without a
// height and chunks without data or outside the table keep theirs.
void MapVisDataLowerHeights(const MapVisData* visData, unsigned x, unsigned y,
                            MapVisCell cells[MAP_VIS_CHUNK_CELLS]);
void MapVisDataDestroy(MapVisData* visData);

// ---- Lights --------------------------------------------------------------------------------------------

MapLight* MapLightCreate();
unsigned MapLightLoad(MapLight* lights, unsigned bytes, const void* data); // 1 on success
unsigned MapLightAdd(MapLight* lights, const MapLightRec& record);         // its index
void MapLightDestroy(MapLight* lights);                                    // closes every light

// ---- The map of the event context ----------------------------------------------------------------------

constexpr uint32_t MAP_FLAG_OVERLAYS = 0x1;
constexpr uint32_t MAP_FLAG_BELOW_WATER = 0x2;

// Loads fileName (an archive path: its bloated local copy, re-bloated once from the copy as delivered when
// it fails; a disk path; or "(null)") into the current property context's map, replacing the map there after
// the new one is built. A map that cannot be loaded becomes the empty 6144 x 6144 default map ("Creating
// default map"). callback (may be null) receives value and the fraction 0..1. Always 1.
unsigned MapLoad(const wchar* fileName, uint32_t loadValue, FMsProgress callback, void* value);
void MapUnload();                // stops every sound and releases the map; nothing without one
unsigned MapIsCreated();         // 1 when the context has a map
// Asked between maps (a server message may be), these log an Error and answer for no map: an empty
// rectangle, mission id 0, a set that is dropped.
void MapGetRect(MathRect* rect); // the world rectangle
uint32_t MapGetMissionId();
void MapSetMissionId(uint32_t id);
MapContext* MapGetContext(); // the current map, or null

// Process-wide preferences kept across maps: 0 debug display, 1 reflections (0-3), 2 terrain texture quality
// (0-4), 3 high-detail mode (0 or 1; not readable). Another pref is ignored by the setter and an assertion
// for the getter.
void MapSetPref(unsigned pref, unsigned value);
unsigned MapGetPref(unsigned pref);
void MapApplyTerrainPrefs();              // with a map: its terrain re-reads the texture quality
void MapSetTerrainBudget(unsigned level); // below MAP_TERRAIN_BUDGETS; requires a map
void MapSetTerrainActive(unsigned on);    // 0 suspends the terrain; requires a map
void MapCinematicBegin();                 // requires a map
void MapCinematicEnd();                   // nothing without a map

// Loads fileName as map type from buffer when it holds data, else from the file (copied into buffer when
// one is given); archive maps that fail are re-bloated once. Null (logged, unless replaying) on failure.
MapContext* MapLoadFile(const wchar* fileName, unsigned mapType, uint32_t loadValue, TArray<uint8_t>* buffer,
                        MsProgress* progress);
// Bloats the stripped map (bytes at data) of fileId into out and writes it as the file's stream 1.
unsigned MapBloatFile(uint32_t fileId, unsigned mapType, unsigned bytes, const void* data,
                      TArray<uint8_t>* out, MsProgress* progress);
// Turns a terrain texture as delivered (an image file of 256 x 256 DXT3 pixels) into its local form appended
// to out: the "ATTX" texture with every mip level, the terrain-texture container (type 7) and a 12-byte
// trailer {u32 bytes of out after the texture, u32 0, "XTTA"}. 0 with an Error line (out unchanged) for any
// other image or data that is no image.
unsigned MapBloatTerrainTexture(unsigned bytes, const void* data, TArray<uint8_t>* out);
// MapBloatFile for a client map with a tracker of its own; out may be null (a scratch array is used).
unsigned MapBloatToBuffer(uint32_t fileId, unsigned bytes, const void* data, TArray<uint8_t>* out,
                          FMsProgress callback, void* value);

// The corner heights of the current map's terrain for the vertex rectangle x0, y0 to x1, y1 (exclusive), in
// row order into heights ((x1 - x0) x (y1 - y0) floats); zeros without a terrain. Requires a map.
void MapGetTerrainHeights(unsigned x0, unsigned y0, unsigned x1, unsigned y1, float* heights);

// The terrain's per-cell texture bytes for the cell rectangle x0, y0 to x1, y1 (exclusive), in row order into
// bytes ((x1 - x0) x (y1 - y0)); zeros without a terrain. Requires a map.
void MapGetTerrainTexBytes(unsigned x0, unsigned y0, unsigned x1, unsigned y1, uint8_t* bytes);
// The terrain's RGB 565 colour of each texture byte, count entries; null (count 0) without a terrain or
// while the terrain has no textures. Requires a map.
const uint16_t* MapGetTerrainColors(unsigned* count);

// The mission's fireworks messages (MapEnvFireworksMap.cpp): a show over the current map with the particles'
// four textures, a sky texture for the night, its sound and palette (EnvFireworksStart); 1 when this call
// started it, 0 when one already runs or there is no map (Error line). Stopping without a show does nothing.
unsigned MapStartFireworks(const wchar* const textures[4], const wchar* skyTexture, const wchar* soundName,
                           unsigned palette);
void MapStopFireworks();

// ---- Visibility grid -----------------------------------------------------------------------------------
// Which cells of a 400 x 400 window of 192-unit cells around the camera (25 x 25 chunks, the camera's chunk
// at 12) the camera can see: rays cast over the terrain's height ranges, clipped to the view frustum, kept
// in five levels (400, 200, 100, 50, 25 cells a side) for two types: 0 visible, 1 visible below the
// threshold altitude. Row 0 is the window's top (high y); bit x of a row is bit x & 31 of word x >> 5. One
// map at a time; the game thread.

constexpr unsigned MAP_CX = 400, MAP_CY = 400;
constexpr unsigned MAP_CX_DWORDS = 13;
constexpr unsigned MAP_VIS_TYPES = 2;
constexpr unsigned MAP_VIS_LEVELS = 5;
constexpr float MAP_VIS_DEFAULT_HEIGHT_OFFSET = 240.0f;

// Updates the grid from the camera (x, y, z) and the threshold z; changed is 1 when the height grid was
// rebuilt or the rays were recast, belowVisible 1 when any cell below the threshold is visible. Requires a
// current map.
void MapVisUpdate(float x, float y, float z, float thresholdZ, int* changed, int* belowVisible);
void MapVisReset();                       // a new map: every cached chunk dropped, offset 240
void MapVisSetHeightOffset(float offset); // raises every cell's top by offset
float MapVisGetHeightOffset();
void MapVisSetAllVisible(); // every bit of every level of both types
// Switches the grid's use of the map's "VisData" heights (on at start-up; kept across maps) and drops every
// cached chunk, as MapVisReset does, so that the next update reads the terrain again.
void MapToggleVisData();
// The first word of a level's bitmap (((400 >> level) + 31) >> 5 words a row); end (may be null) receives
// its end.
const uint32_t* MapVisGetLevel(unsigned visType, unsigned level, const uint32_t** end);

// The grid's debug display, while the map's debug display preference is 1. MapVisDebugUpdate (after
// MapVisUpdate; requires a map) redraws a 256 x 256 picture of the window's first 512 x 512 terrain cells
// (terrain colours, water where the terrain lies at or below the threshold, hidden cells darkened) and the
// wireframe boxes of the 32 x 32 cells around the camera (green seen, red hidden, blue the camera's).
void MapVisDebugUpdate();
// Append the picture's or the boxes' model to models (not referenced), when MapVisDebugUpdate made it.
void MapVisDebugAddImage(TArray<HGrModel>* models);
void MapVisDebugAddLines(TArray<HGrModel>* models);
void MapVisDebugDestroy(); // map unload: the picture's and the boxes' models are closed

// ---- The frame ---------------------------------------------------------------------------------------------
// Once per frame the game view hands the map its camera (MapUpdate), then asks for the frame's models
// (MapRender), after the optional water reflection pass (MapRenderReflection). Each requires a map.

constexpr uint32_t MAP_UPDATE_CAMERA_TAKEN = 0x1;
constexpr uint32_t MAP_UPDATE_DEVICE_RECREATED = 0x2;

// Moves every layer to the camera and stores the unit view direction in *direction. With the eye on the
// target the previous direction is kept (the first one looks down +y).
void MapUpdate(float elapsedSeconds, const MathVec3& eye, const MathVec3& target, const MathVec3& up,
               MathVec3* direction);
// Appends the frame's models to models (asserted) and those that a second pass draws to extra (may be
// null). *clear (may be null; then clearColor may be too) is 1 with the haze colour in *clearColor (ARGB,
// alpha 255) while water cells are visible, else 0.
void MapRender(float elapsedSeconds, TArray<HGrModel>* models, TArray<HGrModel>* extra, unsigned* clear,
               uint32_t* clearColor);
// Draws the mirrored scene into the water's reflection target, as the reflection preference and the water's
// flags allow; extra models (count at models) are added at reflection level 2 or 3.
void MapRenderReflection(float elapsedSeconds, unsigned count, const HGrModel* models);
// The eye and target of the camera the map last followed (its last MapUpdate; a MapRenderView's camera is
// not kept). Requires a map (asserted).
void MapGetViewCamera(MathVec3* eye, MathVec3* target);
// One picture of the map from another camera, into target (a render target texture) or, when null, through
// the post-processing renderer; the map's camera is restored afterwards. Overlays are not drawn.
void MapRenderView(const MathVec3& eye, const MathVec3& target, const MathVec3& up, HGrTexture renderTarget);
// The 8-bit source picture (srcX x srcY) as the red channel of an RGB 565 picture of dstX x dstY (powers of
// two, at least the source's; asserted): equal sizes mark every non-zero byte 0x7800; larger ones take the
// area-weighted mean of the source texels each pixel covers, scaled to 0..15.
void MapStripCopy(unsigned srcX, unsigned srcY, const uint8_t* src, unsigned dstX, unsigned dstY, uint16_t* dst);

// The map's queries and the forwarders to its layers: MapQuery.h.
