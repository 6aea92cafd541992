// ZnLocal.h: the inside of the zones object: definitions and model tables, the zone set (polygons, BSP
// trees, coverage masks, partition), the population state and the zone map (level windows of props).
#pragma once

#include "Engine/Map/Zones/Zn.h"
#include "Engine/Map/Zones/ZnGroundCover.h"

#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Model/ModelApi.h"
#include "Engine/Services/Partition.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

constexpr unsigned SLOTS_PER_CHUNK = 5;   // props a cell holds at most
constexpr unsigned ZN_MAX_VERTICES = 100; // a zone with more is dropped
constexpr float ZN_CELL_UNITS = 96.0f;    // a level-0 cell, a terrain cell
constexpr float ZN_MASK_UNITS = 192.0f;   // a coverage-mask cell
constexpr float ZN_RANGE[ZONE_LEVEL_COUNT] = {1920, 4416, 7296, 12288, 15360};
constexpr int ZN_PAD[ZONE_LEVEL_COUNT] = {4, 1, 1, 1, 1};
constexpr unsigned ZN_DRAW_GROUP = 8;
// The creation flag of a prop's model on fully lit ground: the impostors keep it as a variant of its own.
constexpr uint32_t ZN_MODEL_CREATE_FULL_LIGHT = 0x40;

// Model flags of a layer's models.
enum : uint32_t {
    ZN_MODEL_NO_HEIGHT_TEST = 0x1,
    ZN_MODEL_NO_EXPORT = 0x2,
    ZN_MODEL_TILT = 0x4, // up along the ground normal
    ZN_MODEL_FACE_SLOPE = 0x8,
    ZN_MODEL_STEEP_ONLY = 0x10,
    ZN_MODEL_HALF_TILT = 0x20,
    ZN_MODEL_AT_ZONE_HEIGHT = 0x40,
    ZN_MODEL_BELOW_ZONE = 0x80,
    ZN_MODEL_UNDER_WATER = 0x100,
    ZN_MODEL_ANY_TEXTURE = 0x200,
    ZN_MODEL_NEEDS_TEXTURE = 0x400,
    ZN_MODEL_SMALL_SCALE = 0x800,
};

// ---- Definitions and model tables ----

struct ZnModelInfo {
    float radius = 0, size = 0, drawDistance = 3000;
    uint32_t noOcclusion = 0;
};

struct ZnLayer {
    uint32_t level, fadeClass;
    float distance, spacing, radius, density, scale;
    uint32_t pattern, modelCount;
    uint32_t first; // its first model in the definition's model arrays
};

struct ZnDef {
    uint32_t id = 0, refCount = 0;
    std::vector<ZnLayer> layers;
    // Per model of all layers, layer by layer.
    std::vector<float> thresholds;
    std::vector<uint32_t> modelFlags;
    std::vector<std::u16string> names;
    std::vector<const ZnModelInfo*> models; // resolved on first use (levels 1-4)
    std::vector<uint32_t> coverIndex;       // resolved on first use (level 0): ground-cover index, 0 none
    std::vector<float> modelDistances;
    std::vector<uint8_t> resolved;
};

struct ZnCoverEntry {
    std::u16string name;
    uint32_t width, height;
};

// ---- Zone set ----

struct ZnNode {
    float x, y, dx, dy;
    int32_t front, back;
};

struct ZnZone {
    PartitionEntry entry;
    uint32_t maskOffset;
    int32_t maskRect[4]; // x0, y0, x1, y1 in mask cells
    int32_t root;
    ZnDef* def;
    uint32_t queryStamp;
    uint32_t seed;
    float height;
    uint32_t vertexCount, firstVertex;
    MathRect box; // the vertices' bounding box
};

struct ZnLayerRef {
    ZnZone* zone;
    const ZnDef* def;
    const ZnLayer* layer;
    unsigned coverage;
};

struct ZnSet {
    TArray<uint8_t> masks;
    TArray<ZnNode> nodes;
    TArray<MathVec2> vertices;
    std::vector<ZnZone*> zones;
    CPartition partition;
    bool partitioned = false;
    uint32_t queryStamp = 0;
    TrnTerrain* terrain = nullptr;
    CEnvironment* environment = nullptr;
    // Population.
    std::vector<ZnZone*> reusableZones;
    std::vector<ZnLayerRef> reusableLayers;
    // The zones of the last partition rectangle a cell asked for, in creation order: the cells of a strip
    // share them. Cleared (zoneCacheValid false) before each strip, as the zones may have changed since.
    PartitionCellRect cachedRect = {0, 0, 0, 0};
    std::vector<ZnZone*> cachedZones;
    bool zoneCacheValid = false;
    TArray<ZnPlacement>* exportTarget = nullptr;
    unsigned exportNonZeroOnly = 0;
    std::unordered_set<uint64_t> exportedCells; // (level, x, y) of cells already exported
};

// ---- Zone map ----

struct ZnProp {
    HModel model;        // levels 1-4
    uint32_t coverIndex; // level 0: the ground-cover entry
    uint8_t level, modelIndex;
    float x, y, z;
    MathVec3 forward, up;
    float timer, opacity, scale;
    const ZnDef* def;
    const ZnLayer* layer;
    int32_t frame;
    uint32_t grIndex, grCount; // the graphics models the last normal pass added
};

struct ZnIRect {
    int x0, y0, x1, y1;
    bool operator==(const ZnIRect&) const = default;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

struct ZnLevel {
    ZnIRect window, bounds;
    TArray<uint32_t> slots; // W x H cell words, a ring buffer
    int w, h;
    int originX, originY, ringX, ringY;
};

// Cell word: bits 29-31 the prop count, 24-28 the candidate flags, 0-23 the prop block.
inline unsigned ZnWordCount(uint32_t word) {
    return word >> 29;
}
inline unsigned ZnWordFlags(uint32_t word) {
    return (word >> 24) & 0x1F;
}
inline uint32_t ZnWordBlock(uint32_t word) {
    return word & 0xFFFFFF;
}

struct ZnPropRef {
    uint8_t pool; // prop count - 1
    uint32_t index;
};

struct ZnMap {
    MathRect rect;
    uint32_t mapFlags;
    bool real; // windows exist (not the temporary object of a bloat)
    unsigned detail;
    int radius[ZONE_LEVEL_COUNT];    // R: half a window side in cells
    float fadeEnd[ZONE_LEVEL_COUNT]; // E
    ZnLevel levels[ZONE_LEVEL_COUNT];
    MathVec3 camera, target, direction;
    float distance;
    std::vector<ZnProp> pools[SLOTS_PER_CHUNK];        // pool n - 1 holds blocks of n props
    std::vector<uint32_t> freeBlocks[SLOTS_PER_CHUNK]; // released blocks
    bool propsInvalid, inactive;
    std::vector<ZnCluster> clusters; // one per 4 x 4 block of the level-0 ring
    ZnGroundCover* groundCover;
    TArray<ZnPropRef> visibleProps[2];
    TArray<uint32_t> visibleClusters[2];
    int cameraChunkX, cameraChunkY; // of the last visibility collection
};

struct Zones {
    std::vector<ZnDef*> defArray; // by id; entry 0 always null
    std::vector<uint32_t> freeIds;
    std::vector<const wchar*> takenNames; // the file names the definitions took, in order (load only)
    std::vector<ZnCoverEntry> coverList;  // entry k has index k + 1
    std::unordered_map<std::u16string, uint32_t> coverByName;  // folded name -> index
    std::unordered_map<std::u16string, ZnModelInfo> modelInfo; // folded name -> info
    ZnSet set;
    ZnMap map;
};

// ---- Seams: what the zones read of the terrain and the model files (tests replace them) ----

struct ZnTerrainCalls {
    // The ground altitude (z) and unit normal at (x, y); 0 when the point is off the terrain.
    unsigned (*altitude)(TrnTerrain* terrain, float x, float y, float* z, MathVec3* normal);
    // The corner heights of the vertex rectangle into heights, row by row ((x1 - x0) x (y1 - y0)).
    void (*heights)(TrnTerrain* terrain, const TrnRect& vertices, float* heights);
    // The texture flag word of each terrain cell of the rectangle, row by row.
    void (*cellFlags)(TrnTerrain* terrain, const TrnRect& cells, uint32_t* flags);
    // 1 when the terrain chunk's light map is fully lit at (x, y).
    unsigned (*fullLight)(TrnTerrain* terrain, float x, float y);
};
extern ZnTerrainCalls g_znTerrain;

// A model file's class flags and its bounding-cylinder records ({u32 type, float first, float second,
// float}); false when the file's collision data cannot be opened.
typedef bool (*FZnReadModel)(const wchar* fileName, uint32_t* classFlags, TArray<uint8_t>* records);
extern FZnReadModel g_znReadModel;

// ---- Shared inside the zones ----

// A name folded for the tables (ASCII letters in lower case), so that names compare without case.
std::u16string ZnFoldName(const wchar* name);
const ZnModelInfo* ZnGetModelInfo(Zones* zones, const wchar* fileName);

// The zone set.
void ZnSetInit(ZnSet* set, const MathRect& mapRect, bool partitioned);
void ZnSetFree(Zones* zones);
// A zone of vertexCount (3..100) vertices; maskOffset -1 computes its coverage mask (maskRect ignored).
// def (may be null) gains a reference. Null when a stored mask does not lie inside the mask block.
ZnZone* ZnZoneCreate(Zones* zones, ZnDef* def, unsigned vertexCount, const MathVec2* vertices, uint32_t seed,
                     float height, int64_t maskOffset, const int32_t maskRect[4], const MathRect& mapRect);
// 1 when the stored mask rectangle and offset fit the mask block.
bool ZnZoneMaskFits(const ZnSet& set, const ZnZone* zone);
void ZnSetTrim(ZnSet* set);
unsigned ZnZoneCoverage(const ZnSet& set, const ZnZone* zone, unsigned level, int cx, int cy); // 0, 1, 3
unsigned ZnZoneDiscInside(const ZnSet& set, const ZnZone* zone, MathVec2 point, float radius);
unsigned ZnZonePointInside(const ZnSet& set, const ZnZone* zone, MathVec2 point);
// The coverage code of mask cell (i, j) of a zone (0 outside the mask rectangle).
unsigned ZnMaskCode(const ZnSet& set, const ZnZone* zone, int i, int j);

// Population.
void ZnPopulateCell(Zones* zones, unsigned level, int cx, int cy);
float ZnNoise(float f, int ix, int iy);
// The site test: 0 or 1 when a model with flags may stand at (x, y) (1: the ground is fully lit there), 2
// when not; *normal receives the ground normal.
unsigned ZnSiteTest(const Zones* zones, float x, float y, float spacing, float height, uint32_t flags,
                    MathVec3* normal);
void ZnOrient(const Zones* zones, float angle, uint32_t flags, MathVec3 normal, float x, float y,
              MathVec3* forward, MathVec3* up);

// The zone map.
void ZnMapInit(ZnMap* map, const MathRect& mapRect, uint32_t mapFlags, bool real);
void ZnMapFree(Zones* zones);
void ZnMapAfterLoad(Zones* zones);
// The props of a cell of the level's window: null (count 0) when the cell holds none or lies outside.
const ZnProp* ZnCellProps(const ZnMap& map, unsigned level, int x, int y, unsigned* count, unsigned* flags);
void ZnCellStore(ZnMap* map, unsigned level, int x, int y, const ZnProp* props, unsigned count,
                 unsigned flags);
// The opacity of a level 1-4 prop from its planar distance to the camera (1 up to its fade start, 0 from
// the level's fade end).
float ZnOpacityAt(const ZnMap& map, const ZnProp& prop);
// One frame of the fade of a prop that may hide the camera's target: true when its opacity changed.
bool ZnFadeStep(ZnProp* prop, float elapsed, bool obstructing);
