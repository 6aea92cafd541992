// TrnData.h: the terrain of a map: its grids (heights, tile ids, light intensity, shadows, cell marks) and
// its chunk records. Cells are 96 world units, chunks 32 x 32 cells; cell rows count down from the map's
// top edge; heights grow downwards. The game thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Pool.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnChunkBox.h"
#include "Engine/Services/Grid.h"

constexpr unsigned XY_DIST = 96;
constexpr unsigned CHUNK_SIZE = 32;
constexpr unsigned CHUNK_SIZE_LOG2 = 5;
constexpr unsigned DIRECTIONS = 4; // left, right, up, down
constexpr unsigned TERRAIN_TYPE_CLIENT = 0;
constexpr unsigned TRN_MAX_CREATE_DIM = 4096;

// The light a new terrain starts with, until its map data sets its own.
constexpr float TRN_DEFAULT_AMBIENT = 0.55f;
constexpr float TRN_DEFAULT_DIFFUSE = 0.7f;
constexpr float TRN_DEFAULT_LIGHT_ANGLE = 0.6981317f; // 40 degrees

// A grid of (w + 1) x (h + 1) cells in 32 x 32 blocks: the interior blocks, then a zeroed edge area that
// holds the extra last column (one column of an edge block per block row) and the extra last row.
template <typename T> struct TBlockGrid {
    uint32_t w = 0, h = 0;
    uint32_t blockCols1 = 0, blockRows1 = 0; // blocks across and down, the edge included
    TArray<T*> table;                        // blockCols1 x blockRows1, row-major
    T* storage = nullptr;
    GridBlocks iterGrid = {0, {}}; // the same table for the block iterators

    void Init(unsigned width, unsigned height);
    void Free();
    T& At(unsigned x, unsigned y) { // x <= w, y <= h
        return table[(y >> CHUNK_SIZE_LOG2) * blockCols1 + (x >> CHUNK_SIZE_LOG2)][(y & 31) * 32 + (x & 31)];
    }
    const T& At(unsigned x, unsigned y) const {
        return table[(y >> CHUNK_SIZE_LOG2) * blockCols1 + (x >> CHUNK_SIZE_LOG2)][(y & 31) * 32 + (x & 31)];
    }
    T* Block(unsigned bx, unsigned by) { return table[by * blockCols1 + bx]; } // an interior block
    // Copies w x h cells stored block by block into the interior blocks, then repeats the last stored column
    // and row into the edge column and row (the corner included).
    void LoadBlocks(const uint8_t* data);
    // Fills every interior cell.
    void FillInterior(T value);
};

constexpr unsigned TRN_SHADOW_MASK_BYTES = 128; // one bit per cell of a chunk

struct TrnShadowRecord {
    uint32_t length;
    const uint8_t* data; // into m_shadowData
    uint8_t* mask;       // TRN_SHADOW_MASK_BYTES
};

struct TrnShadowStore {
    TArray<TrnShadowRecord> records;
    TrnDims chunks = {};
    TArray<uint8_t> masks;
    TArray<uint8_t> m_shadowData;

    void Init(TrnDims gridDims);
};

struct TrnHeightRange {
    float min, max;
};

struct TrnMapMgr {
    TrnDims dims = {};
    TBlockGrid<float> heights;
    TArray<TrnHeightRange> ranges; // one per chunk, row-major
    TBlockGrid<uint8_t> tileIds;
    TArray<uint32_t> tileTypes;
    TArray<uint8_t> tileKinds;
    TBlockGrid<uint8_t> intensity;
    TrnShadowStore shadows;
    TrnDims markDims = {};
    TArray<uint8_t> marks; // 2 bits per cell, dims.x / 4 bytes per row

    // Both tables hold one entry per tile; map data may give them different counts, so a lookup stays
    // within the shorter one.
    unsigned GetTileCount() const {
        return tileKinds.Count() < tileTypes.Count() ? tileKinds.Count() : tileTypes.Count();
    }
};

enum : uint32_t {
    CHUNK_FLAG_REFINE = 0x1,
    CHUNK_FLAG_AWAITING_TRIANGULATION = 0x2,
    CHUNK_FLAG_AWAITING_MODELING = 0x4,
    CHUNK_FLAG_AWAITING_INSTALL = 0x8,
    CHUNK_FLAG_BUILT = 0x10,
    CHUNK_FLAG_BUILDING = 0x20,
    CHUNK_FLAG_LIGHTING = 0x40,
    CHUNK_FLAG_TEXTURING = 0x80,
    CHUNK_FLAG_DESTROYED = 0x100,
    CHUNK_FLAG_FRESH = 0x200,
    CHUNK_FLAG_MODEL_DETAILED = 0x400,
    CHUNK_FLAG_UNREFINED = 0x800,
    CHUNK_FLAG_HAS_GEOSET = 0x1000,
    CHUNK_FLAG_DETAILED = 0x2000,
    CHUNK_FLAG_NEAR = 0x4000,
    CHUNK_FLAG_GEOSET_DETAILED = 0x8000,
    CHUNK_FLAG_MATERIAL_DETAILED = 0x10000,
    CHUNK_FLAG_BUILD_QUEUED = 0x20000,
    CHUNK_FLAG_LIGHT_QUEUED = 0x40000,
    CHUNK_FLAG_PREDECIMATE_QUEUED = 0x80000,
    CHUNK_FLAG_TEXTURE_QUEUED = 0x100000,
};

constexpr unsigned TRN_PEAK_ENTRIES = 341;   // boxes of a depth-5 quadtree over a chunk
constexpr unsigned TRN_PEAK_BYTES = 341 * 3; // 16-bit peaks, then 1-byte errors

struct TrnChunk {
    TrnDims coord;
    MathVec2 corner; // world X of the left edge, world Y of the top edge
    TrnChunk* m_neighbours[DIRECTIONS];
    float cameraDist;
    float cornerHeights[4]; // top-left, top-right, bottom-left, bottom-right
    uint8_t* m_errorField;
    uint8_t* m_peakField;
    float heightMax, heightMin;
    uint32_t flags;
    int32_t detailLevel;
    int32_t textureLevel;
    uint32_t triangleCount;
    TrnChunk* next; // the reusable list

    // Level of detail: the newest box selection, the one before it and the one the drawn mesh was made from.
    TrnBoxMap m_boxes, m_prevBoxes;
    TrnBoxMap* m_drawBoxes;
    // Splits this chunk forces on each neighbour, and which neighbours forced splits here (bits by
    // direction).
    TrnEdgeSplitList m_edgeSplits[DIRECTIONS];
    uint8_t m_splitsReceived;
    uint8_t m_splitsToBeSent;
    struct IndexBuffer {
        uint32_t count, vertexCount;
        uint16_t* indices; // owned until installed
    } m_indexBuffer;
    HGrGeoset geoset, pendingGeoset;
    HGrMaterial material, pendingMaterial;
    HGrModel model;
    HGrTexture lightMap;
    HGrModel outlineModel;

    bool FlagTest(uint32_t flag) const { return (flags & flag) != 0; }
};

struct TrnChunkMgr {
    TArray<TrnChunk*> grid; // row-major, null until requested
    TrnDims m_gridDims = {};
    TrnChunk* reusable = nullptr;        // most recently destroyed first
    TArray<TrnChainBlock> m_chunkBuffer; // the leaf chains of every chunk's box maps
};

// Walks the chunk pointers of a chunk rectangle row by row.
struct TrnChunkIter {
    TrnChunkMgr* m_mgr;
    TrnRect rect;
    unsigned x, y;
};

// ---- Work queues ----

enum : unsigned {
    TASK_BUILD,
    TASK_PREDECIMATE,
    TASK_DECIMATE,
    TASK_LIGHT,
    TASK_TEXTURE,
    TASKS,
    TASK_NONE = TASKS,
};

struct TrnTask {
    uint32_t key; // the generation that queued it
    TLink<TrnTask> link;
};
struct TrnChunkTask : TrnTask {
    uint32_t x, y; // the chunk
};
namespace ITerrain {
struct BuildTask : TrnChunkTask {
    uint32_t phase;
};
struct PredecimateTask : TrnChunkTask {};
struct DecimateTask : TrnTask {
    uint32_t phase;
};
struct LightTask : TrnChunkTask {};
struct TextureTask : TrnChunkTask {
    uint32_t phase;
    uint32_t step;
};
} // namespace ITerrain

struct TrnTaskQueue {
    LIST_DECLARE(TrnTask, link) m_queue;
    unsigned count = 0;
    uint32_t headKey = 0;
};

struct TrnTaskMgr {
    TrnTaskQueue queues[TASKS];
    TPool<ITerrain::BuildTask> buildPool;
    TPool<ITerrain::DecimateTask> decimatePool;
    TPool<ITerrain::LightTask> lightPool;
    TPool<ITerrain::PredecimateTask> predecimatePool;
    TPool<ITerrain::TextureTask> texturePool;
    uint32_t activeKey = 0;
    unsigned m_activeTask = TASK_NONE;
    unsigned count = 0;
};

// ---- Per-frame update ----

// A queued send of one chunk's forced splits toward its neighbour in direction.
struct TrnSendRecord {
    uint32_t x, y, direction;
};

struct TrnGeometryState;

enum : uint32_t {
    TRN_UPDATE_NEAR_REFINE = 0x1, // the camera is near a chunk marked CHUNK_FLAG_REFINE
    TRN_UPDATE_DISABLED = 0x2,
    TRN_UPDATE_VISIBILITY = 0x4, // a visibility pass is pending
    TRN_UPDATE_BOOST_HELD = 0x8, // the camera moved without an update; its boost waits for the next one
};

struct TrnUpdateState {
    int32_t activeKeySeen = 0; // -1 after the queues ran empty
    TrnRect activeRect = {};   // chunks
    uint32_t generation = 0;
    uint32_t boost = 3;
    uint32_t budgetLevel = 3;
    MathVec3 camera = {-50000.0f, 50000.0f, 0.0f};
    int32_t cameraChunk[2] = {INT32_MIN, INT32_MIN};
    int32_t cameraHalfCell[2] = {INT32_MIN, INT32_MIN};
    uint32_t flags = 0;
    uint32_t modelPos = 0, sendPos = 0, triangulatePos = 0;
    TArray<TrnDims> installList, modelList, triangulateList;
    TArray<TrnSendRecord> sendList;
    TrnGeometryState* geometry = nullptr; // the build's vertex buffers, made by the first build
    unsigned viewRadius = 8;             // chunks
};

// The light, shine and tile-texture settings that map data hands to the terrain's texturing.
struct TrnTexParams {
    unsigned viewRadius = 0; // chunks
    unsigned quality = 0;    // the texture quality the chunks are made for
    float ambientLevel = TRN_DEFAULT_AMBIENT;
    float diffuseLevel = TRN_DEFAULT_DIFFUSE;
    float lightAngle = TRN_DEFAULT_LIGHT_ANGLE;
    uint16_t shadowColor565 = 0;
    float shineNormalScale = 1, shineHeight = 0, shineScale = 0, shineStrength = 0;
    TArray<wchar> shineTexture; // zero-terminated; empty for none
    TArray<wchar> tileTextures; // zero-terminated names, one after another
    unsigned tileTextureCount = 0;
};

struct TrnTerrain {
    uint32_t type;
    TrnDims dims;
    TrnDims gridDims;
    uint32_t flags;
    MathRect mapRect;
    TrnMapMgr mapMgr;
    TrnChunkMgr chunkMgr;
    TrnTaskMgr taskMgr;
    TrnTexParams tex;
    TrnUpdateState update;
    struct TrnTexState* texState = nullptr; // TrnTexInit; freed with the terrain
    uint32_t showOutlines = 0;              // the chunks' debug outlines (TrnToggleOutlines)
};

// The map's cell dimensions and world rectangle: sides rounded to whole cells, 0 taken as 64, others rounded
// up to a multiple of 32. 0 (Error line) when a side is not finite, negative or over 4,096 cells. Creation
// and freeing are in Trn.h.
unsigned TrnAdjustDims(const MathRect& mapRect, TrnDims* adjDims, MathRect* adjRect);

// The terrain object with empty grids for dims (multiples of 32, at least 32; asserted): used by creation
// and import, which then fill the grids.
TrnTerrain* TrnAlloc(TrnDims dims, const MathRect& mapRect, uint32_t flags);

// Map data.
unsigned TrnMapGetTileType(const TrnTerrain* terrain, TrnDims cell);
const uint32_t* TrnMapGetTileTypes(const TrnTerrain* terrain, unsigned* count);
void TrnMapCopyHeights(const TrnTerrain* terrain, TrnDims* outDims, TArray<float>* heights);
void TrnMapGetChunkBounds(const TrnTerrain* terrain, TrnDims chunk, float box[6]);
void TrnMapCalcHeightRanges(TrnTerrain* terrain, const TrnRect& chunks);
void TrnMapCalcHeightRanges(TrnTerrain* terrain);
unsigned TrnMapDecodeChunkShadow(const TrnTerrain* terrain, TrnDims chunk, uint8_t* image);
void TrnMapResetShadows(TrnTerrain* terrain);
void TrnMapSetTileKinds(TrnTerrain* terrain, unsigned count, const uint8_t* bytes);
void TrnMapSetTileTypes(TrnTerrain* terrain, unsigned count, const uint32_t* values);

// Chunks.
TrnChunk* TrnChunkGet(TrnTerrain* terrain, TrnDims coord);
TrnChunk* TrnChunkGetOrCreate(TrnTerrain* terrain, TrnDims coord);
void TrnChunkDestroy(TrnTerrain* terrain, TrnDims coord);
void TrnChunkSetCoord(TrnTerrain* terrain, TrnChunk* chunk, TrnDims coord);
void TrnChunkSetCornerHeights(TrnChunk* chunk, float topLeft, float topRight, float bottomLeft,
                              float bottomRight);
// Close the held handle of that kind (the pending geoset, the pending material, the light map) and keep a
// duplicate of handle; the geoset and material forms note whether the chunk was detailed.
void TrnChunkSetGeoset(TrnChunk* chunk, HGrGeoset geoset);
void TrnChunkSetMaterial(TrnChunk* chunk, HGrMaterial material);
void TrnChunkSetLightMap(TrnChunk* chunk, HGrTexture lightMap);
void TrnChunkBuildQuadIndices(uint16_t indices[6144]);
void TrnChunkIterBegin(TrnTerrain* terrain, const TrnRect& rect, TrnChunkIter* iter);
// The next chunk slot of the rectangle (its pointer may be null), or null at the end.
TrnChunk** TrnChunkIterNext(TrnChunkIter* iter);

// Four process-wide scratch blocks of TRN_STACK_BYTES for the queries, taken and given back by index.
constexpr unsigned TRN_STACK_BLOCKS = 4;
constexpr unsigned TRN_STACK_BYTES = 16376;
void* TrnChunkStackAlloc(unsigned index);
void* TrnChunkStackGet(unsigned index);
void TrnChunkStackFree(unsigned index);
