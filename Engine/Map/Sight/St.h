// St.h: sight, whether a segment between two points of the map is blocked by its static geometry and where.
// The blockers are convex solids from the collision data of the models that props and large zone items
// use, placed in the world; a 2D kd-tree over their footprints is built at bloat time and stored in the
// map's Sight chunk. Placements with a key have a state that the game changes (a gate opening), and solids
// can be limited to one state. The game thread.
#pragma once

#include "Engine/Map/Zones/Zn.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

#include <cstdint>
#include <unordered_map>

struct Props;
struct Zones;

constexpr uint32_t ST_SIGNATURE = 0x53474854;
constexpr uint32_t ST_VERSION = 2;
constexpr unsigned ST_TAG_NODES = 0, ST_TAG_PLACEMENTS = 1, ST_TAG_MODELS = 2, ST_TAG_END = 255;
constexpr unsigned ST_NODE_BYTES = 16;      // children, split, count; the placement indices follow
constexpr unsigned ST_PLACEMENT_BYTES = 56; // model offset, 3 x 4 world-to-model matrix, key
constexpr uint32_t ST_NO_KEY = 0xFFFFFFFF;
constexpr unsigned ST_MAX_DEPTH = 48; // deeper trees are refused at import and never built

// Solid flags.
enum : uint32_t {
    ST_SOLID_STATE1 = 0x01, // blocks only while its placement's state is 1
    ST_SOLID_STATE2 = 0x02, // only while the state is 2
    ST_SOLID_CLASS4 = 0x04, // query classes: a query blocks on a solid that shares one with its mask
    ST_SOLID_CLASS8 = 0x08,
};
constexpr uint32_t ST_SOLID_CLASSES = 0x0C;
constexpr uint32_t ST_DEFAULT_MASK = 0x08; // what a mask of 0 means

// A placement record as stored (ST_PLACEMENT_BYTES, little-endian).
struct StPlacement {
    uint32_t model;     // byte offset of the model in the model buffer
    float matrix[3][4]; // world point -> model space, row by row
    uint32_t key;       // ST_NO_KEY: none
};
static_assert(sizeof(StPlacement) == ST_PLACEMENT_BYTES);

// The imported data. Every offset in the buffers was checked at import, so a query reads them unchecked.
struct Sight {
    uint32_t guid[4];
    MathRect rect;         // the map's, as given at creation
    TArray<uint8_t> nodes; // the root at 0; empty: no tree
    TArray<StPlacement> placements;
    TArray<uint8_t> models;
    std::unordered_map<uint32_t, uint32_t> keys; // key -> placement index (the first with that key)
    TArray<uint32_t> stamps;                     // per placement: the last query that tested it
    TArray<uint32_t> states;                     // per placement, 0 after import
    // Per placement, derived at import: the world x, y bounds of its model's corner points, which a segment
    // must cross before its solids are clipped (x0 > x1: unknown, always clipped).
    TArray<MathRect> bounds;
    uint32_t queryCounter = 0;
};

Sight* StCreate(const uint32_t guid[4], const MathRect& rect); // no tree: never blocks
// The sight of a bloated payload, or null (with an Error line) when its header, a record, a node, a
// placement, a model or a solid is refused: every child offset lies after its parent's and inside the
// node buffer, every placement index below the placement count, every model and solid inside the model
// buffer, and the tree is at most ST_MAX_DEPTH deep.
Sight* StImport(const uint32_t guid[4], const MathRect& rect, unsigned bytes, const void* data);
void StDestroy(Sight* sight); // null allowed

// 1 when the segment from -> to is blocked by a solid whose flags share a class with mask (0 means 8) and
// whose state condition holds; *fraction (always written) is the smallest blocking fraction, 1 without a
// hit. With a radius above 0 the solids are widened by it and a segment starting inside one blocks at 0.
unsigned StTestSegment(Sight* sight, const MathVec3& from, const MathVec3& to, unsigned mask, float* fraction,
                       float radius);
// Sets the state of the placement with key; an unknown key is ignored.
void StSetState(Sight* sight, uint32_t key, uint32_t state);

// Appends to out the bloated form of a stripped payload (its header and end record alone), built from the
// props (except see-through ones) and the zones' placements from level 1 up, over the map rectangle. 0 when
// the stripped payload is refused (out then holds what it held before). zones may be null.
unsigned StBloat(const MathRect& rect, const Props* props, Zones* zones, unsigned bytes, const void* data,
                 TArray<uint8_t>* out);

// What the bloat reads of the world, replaced by tests.
// Per plane group of fileName's collision data: its flag byte, plane count and 16-byte planes {nx, ny, nz,
// d}; false when the data cannot be opened.
typedef bool (*FStReadPlanes)(const wchar* fileName, TArray<uint8_t>* flags, TArray<uint32_t>* planeCounts,
                              TArray<uint8_t>* planes);
extern FStReadPlanes g_stReadPlanes;

// One placement the bloat takes into the tree.
struct StSource {
    const wchar* fileName;
    MathVec3 position, forward, up;
    float scale;
    uint32_t key; // ST_NO_KEY: none
};
// The zones' export (ZnGetPlacements); the bloat asks for levels 1 and up with a model.
typedef void (*FStZonePlacements)(Zones* zones, unsigned minMipLevel, unsigned nonZeroOnly,
                                  TArray<ZnPlacement>* placements);
extern FStZonePlacements g_stZonePlacements;

// The core of the bloat: the tree of sources over rect written as the records after the header (nodes,
// placements, models) to out. Sources whose model has no usable solid are left out.
void StBuild(const MathRect& rect, const StSource* sources, unsigned count, TArray<uint8_t>* out);
