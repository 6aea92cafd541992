// MapProp.h: the map's props, the static models placed in its world: the prop set with its shared model
// records, keys and partition; the props payload in both stages and the collision build the bloat runs;
// culling against the visibility grid, animation and fading. The game thread; the set has no lock.
#pragma once

#include "Engine/Model/ModelApi.h"
#include "Engine/Services/Partition.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class MsProgress;

constexpr uint32_t PR_SIGNATURE = 0x39583392;
constexpr uint8_t PR_TYPE = 17;
constexpr uint8_t PR_TYPE_OLD = 18;          // still read; written back as PR_TYPE
constexpr unsigned PR_CELL_TILES = 16;       // terrain tiles across a partition cell
constexpr float PR_CELL_UNITS = 1536.0f;     // world units across a partition cell
constexpr unsigned PR_VIS_LEVEL = 3;         // the visibility level of a partition cell
constexpr float PR_DEFAULT_RADIUS = 200.0f;  // partition radius while a prop's model is unknown
constexpr float PR_VIEW_DISTANCE = 21504.0f; // times the distance factor
constexpr float PR_VIEW_DISTANCE_MAX = 36864.0f;
constexpr unsigned PR_VIS_MODES = 7, PR_VIS_MODE_NONE = 6; // PrCycleVisMode: 0 to 6, 6 showing nothing extra

// Prop flags, from the prop record.
enum : uint32_t {
    PROP_FLAG_NO_FOOTPRINT = 0x01,  // no collision footprint from the model
    PROP_FLAG_UNPARTITIONED = 0x02, // always listed; never an impostor
    PROP_FLAG_KEEP_IMPOSTOR = 0x04, // a keyed prop that still may use impostors
    PROP_FLAG_MODEL_40 = 0x08,      // the model is created with creation flag 0x40
    PROP_FLAG_NO_IMPOSTOR = 0x10,
    PROP_FLAG_CUBE_MAP = 0x20,
    PROP_FLAG_POST_SURFACE = 0x40, // drawn into the second draw list as well
    PROP_FLAG_SEE_THROUGH = 0x80,
};

#pragma pack(push, 1)
// A bloated prop record; its outline vertices ({x, y} floats in world units) follow it.
struct PropRecord {
    uint16_t nameIndex;
    MathVec3 position;
    MathVec3 up;
    MathVec3 forward;
    float scale;
    float radius; // partition radius; 0: the model's
    uint8_t flags;
    uint8_t outlineCount;
};
static_assert(sizeof(PropRecord) == 48);

// A point of the collision build, as the path layer takes it.
struct PropCollisionPoint {
    float x, y, z;
    uint32_t layer;  // 0: the ground
    uint32_t flags;  // bit 1 ends a polygon, bit 2: a portal edge starts here
    uint16_t portal; // 0: none
    uint16_t linked; // linked layer; 0: none
};
static_assert(sizeof(PropCollisionPoint) == 24);

// A footprint vertex of a model's collision data (model space).
struct PropFootprintVertex {
    uint8_t layer; // 0: the ground
    uint8_t flags; // bits 0 and 1 stop merging; bit 1 ends a polygon
    uint8_t portal;
    uint8_t linked;
    float x, y, z;
};
static_assert(sizeof(PropFootprintVertex) == 16);
#pragma pack(pop)

struct PropModelData {
    std::u16string name;
    float radius = 0, top = 0, bottom = 0; // from the first model created of the file
    uint32_t state = 0;                    // bit 0 bounds known, bit 1 the file has flag 0x40
};
constexpr uint32_t PROP_MODEL_BOUNDS = 0x1;
constexpr uint32_t PROP_MODEL_NO_FADE = 0x2;

namespace IProps {
struct Prop {
    PartitionEntry entry; // first: the partition finds it at offset 0; its words are the two query stamps
    uint32_t index;
    MathVec3 position; // z grows downward
    MathVec3 forward, up;
    float scale;
    uint32_t flags;
    PropModelData* modelData;
    HModel model; // null until first drawn
    uint32_t animCounter, frameStamp, grIndex, grCount;
    uint32_t animId, animFlags;
    uint16_t colorIndex, callbackIndex;
    float opacity, fadeTimer;
    uint32_t outlineFirst, outlineCount;
    bool hasKey;
    uint32_t key;
    std::u16string texture; // empty: none
};
} // namespace IProps

struct PropColor {
    uint32_t hash;
    float values[5]; // brightness, contrast, hue, saturation, value
};
typedef void (*FPropTextureCallback)(HGrTexture texture, uint32_t key, unsigned secondSlot);
// The cube map nearest a position (a reference the caller closes, or null), for props with
// PROP_FLAG_CUBE_MAP.
typedef HGrTexture (*FPropCubeMapSource)(const MathVec3& position);
struct PropCallback {
    uint32_t key;
    FPropTextureCallback callback;
};

struct Props {
    TArray<IProps::Prop*> propArray;             // in record order: a prop's position is its index
    std::unordered_map<uint32_t, uint32_t> keys; // key -> prop index
    std::unordered_map<std::u16string, std::unique_ptr<PropModelData>> modelData; // by upper-case name
    TArray<PropColor> colors;                                                     // entry 0: no adjustment
    TArray<PropCallback> callbacks;                                               // entry 0: no callback
    TArray<MathVec2> vertices;                                                    // the props' outlines
    MathRect rect;                                                                // the partition's world
    CPartition partition;
    TArray<IProps::Prop*> unpartitioned;
    float viewDistance;
    bool fade = true;
    TArray<PropCollisionPoint> collisionPoints;
    TArray<uint16_t> layerOwners;
    TArray<MathVec2> portalPoints;
    // The view of the last PrUpdateView and the drawn models of the last first pass.
    MathVec3 eye = {}, vec = {}, unit = {};
    float dist = 0;
    TArray<IProps::Prop*> lists[2];
    TArray<HGrModel> grModels;
    uint32_t frameStamp = 0;
    unsigned visMode = PR_VIS_MODE_NONE; // which diagnostic view the props' models show
    HGrTexture postSurface = nullptr;    // a reference to the scene surface flag-0x40 props last received
};

struct PropPlacement {
    const wchar* fileName;
    MathVec3 position, forward, up;
    float scale;
    int32_t key; // -1: none
    uint32_t flags;
    uint32_t index;
};

// ---- The set ---------------------------------------------------------------------------------------------
// An empty set over mapRect. A rectangle the partition cannot cover (no area, not finite, 256 cells or more
// across) is logged and replaced by an empty one; PrImport refuses it.
Props* PrCreate(const MathRect& mapRect);
bool PrRectValid(const MathRect& mapRect);
void PrDestroy(Props* props);
void PrSetDistanceFactor(float factor); // process-wide; 0 is taken as 1; read when a set is created
void PrEnableFade(Props* props, unsigned enable);
unsigned PrGetCount(const Props* props);
int PrFindIndex(const Props* props, uint32_t key); // -1 when no prop has key
// The model file name once the prop's model exists, else null.
const wchar* PrGetFileName(const Props* props, unsigned propIndex);
HModel PrGetModel(const Props* props, unsigned propIndex); // a duplicate the caller closes, or null
void PrPlaySequence(Props* props, unsigned propIndex, uint32_t animId, uint32_t flags);
void PrSetColorAdjust(Props* props, unsigned propIndex, const float values[5]);
// Takes the prop's colour adjustment off and restores its blit texture of slot from the model file (nothing
// more before the model exists), so that the model, made later or now, shows the file's colours.
void PrResetColor(Props* props, unsigned propIndex, unsigned slot);
void PrSetTextureCallback(Props* props, unsigned propIndex, uint32_t key, FPropTextureCallback callback);
void PrGetPlacements(const Props* props, TArray<PropPlacement>* placements);
// Restores a prop's blit texture of slot from its model file (nothing before the model exists).
void PrBlitTexture(Props* props, unsigned propIndex, unsigned slot);
// The next diagnostic view of every prop's model: 0 collision layers and paths, 1 collision solids, 2 both, 3
// light markers, 4 sounds, 5 the flat debug colours, 6 none.
void PrCycleVisMode(Props* props);
// Process-wide: where props with PROP_FLAG_CUBE_MAP find their cube map (null: they get none); set by
// the map.
void PrSetCubeMapSource(FPropCubeMapSource source);
void PrGetCollisionPoints(const Props* props, TArray<PropCollisionPoint>* collisionPoints,
                          TArray<MathVec2>* portalPoints); // appends
const uint16_t* PrGetLayerOwners(const Props* props, unsigned* count);
// The height of the prop's collision layer (0-based) under point; 0 without a model.
unsigned PrQueryAltitude(const Props* props, unsigned propIndex, unsigned layer, const MathVec3& point,
                         float radius, float* altitude);

// ---- The payload ----------------------------------------------------------------------------------------
// A set from a bloated payload whose model and texture names index fileNames (a dependency list: names
// each ended by 0, then an empty name; may be null when no prop names one). keep 1 keeps the collision
// build's output. Null when the payload is refused.
Props* PrImport(const MathRect& mapRect, unsigned bytes, const void* data, const TArray<wchar>* fileNames,
                unsigned keep);
// 1 after appending the bloated form of a stripped payload (with the collision build) to out; 0 when it is
// refused (out then holds what it held before).
unsigned PrBloat(unsigned bytes, const void* data, const TArray<wchar>* fileNames, MsProgress* progress,
                 TArray<uint8_t>* out);

// ---- The collision build --------------------------------------------------------------------------------
// Reads a model file's collision data: appends its footprint vertices (PropFootprintVertex records) and its
// layer records (16 bytes each); false when the data cannot be opened. Tests replace it.
typedef bool (*FPropReadCollision)(const wchar* fileName, TArray<uint8_t>* vertices, TArray<uint8_t>* layers);
extern FPropReadCollision g_propReadCollision;

struct PropCollisionOutput {
    TArray<PropCollisionPoint> points; // ground points, then layer points
    TArray<uint16_t> layerOwners;
    TArray<MathVec2> portalPoints;
};
// Builds the collision points of count bloated records at records (bytes long; each record's partition
// radius is filled in). False when a record or its outline does not fit or names no file.
bool PrBuildCollision(uint8_t* records, unsigned bytes, unsigned count, const TArray<wchar>* fileNames,
                      MsProgress* progress, PropCollisionOutput* output);

// ---- Culling, animation and fading ----------------------------------------------------------------------
// Lists the props in partition cells visible from eye (list 0) and below the threshold (list 1) within
// the view distance and far, from the visibility grid's level-3 bitmaps of both types (2 words a row, 50
// rows; MapVisGetLevel).
void PrUpdateView(Props* props, const MathVec3& eye, const MathVec3& target, float far,
                  const uint32_t* const bitmaps[2]);
const TArray<IProps::Prop*>& PrGetViewList(const Props* props, unsigned list);
// Pass 0 creates missing models, animates list 0 into drawList (and flag-0x40 props into secondList when
// given) and fades; pass 1 animates list 1 into drawList for the reflection.
void PrRender(Props* props, unsigned pass, float seconds, uint32_t updateCounter, TArray<HGrModel>* drawList,
              TArray<HGrModel>* secondList);
// One fading step of seconds for a prop that does or does not hide the view's target; 1 when its opacity
// changed.
bool PrFadeStep(IProps::Prop* prop, float seconds, bool occluding);
// 1 and the horizontal distance to the hit when the segment from start along the unit direction for
// *distance meets the prop's bounding cylinder; distances below 0.1 never hit.
unsigned PrIntersectCylinder(const Props* props, unsigned propIndex, const MathVec3& start,
                             const MathVec3& direction, float* distance);
// 1 when a graphics model the prop was drawn with this frame is hit from origin along the unit direction
// within *distance (shortened to the hit).
unsigned PrIntersectModels(const Props* props, unsigned propIndex, const MathVec3& origin,
                           const MathVec3& direction, float* distance);
// 1 when the segment from start to end meets a collision layer of a prop of the first view list: *distance
// shortened to the hit, the prop's index and the (1-based) layer stored; both 0 without a hit.
unsigned PrIntersectCollision(const Props* props, const MathVec3& start, const MathVec3& end, float* distance,
                              unsigned* propIndex, unsigned* propLayer);
