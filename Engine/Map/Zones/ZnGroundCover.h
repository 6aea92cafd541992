// ZnGroundCover.h: ground cover, the small sprite models that level-0 zone layers scatter in 96-unit cells
// around the camera, drawn in clusters of 4 x 4 cells: one graphics model per cluster whose submodels share
// one atlas of every ground-cover texture. The zone map builds the resources after a load, rebuilds a
// cluster when its cells are populated, releases it with them, updates fades every render and advances the
// sway. The game thread.
#pragma once

#include "Engine/Gr/Gr.h"

#include "Base/Rtl/RtlMath.h"

#include <cstdint>

struct ZnGcModel { // one per ground-cover list entry, in list order
    const wchar* name;
    uint32_t width, height; // the coded texture size
    unsigned used;          // named by a level-0 layer of a definition in use
};
struct ZnGcSprite {
    MathVec3 position, forward, up;
    unsigned coverIndex; // the prop's ground-cover list index
};
struct ZnGcBounds { // level-0 bounds of the zone map, in cells
    int x0, y0, x1, y1;
};
struct ZnCluster {
    float centerX, centerY, z, terrainOffsetX, terrainOffsetY;
    HGrModel model; // null: nothing to draw
    uint8_t alpha, flags;
};
constexpr uint8_t ZN_CLUSTER_FLAG_SWAYS = 0x1;      // a sprite sways: set 2 holds each sprite's ground x, y
constexpr uint8_t CLUSTER_FLAG_MULTITEXTURED = 0x2; // the material's first texture is the terrain light map

constexpr unsigned ZN_GC_CLUSTER_CELLS = 4;  // cells a cluster side
constexpr float ZN_GC_CELL = 96.0f;          // world units a level-0 cell side
constexpr unsigned ZN_GC_CLASSES = 17;       // atlas node classes: 8 x 8 (0) to 2048 x 2048 (16)
constexpr unsigned ZN_GC_MAX_SIDE = 512;     // a texture side above this reserves an 8 x 8 node
constexpr unsigned ZN_GC_SWAY_CONSTANTS = 4; // "znConst1" - "znConst3", "znAfs"

// What the cluster material asks of the device: its capability metric and the bits of it read.
constexpr unsigned ZN_GC_METRIC_CAPS = 19;
constexpr uint32_t ZN_GC_CAP_PROGRAMMABLE = 0x200, ZN_GC_CAP_PIXEL_PROGRAMS = 0x8000,
                   ZN_GC_CAP_VERTEX_PROGRAMS = 0x2000000;
constexpr uint32_t ZN_GC_MAP_FLAG_VARIANT = 0x20; // the map's flags word: the material files' second variant
constexpr float ZN_GC_LIGHT_MAP_UNITS = 3072.0f;  // world units a terrain chunk's light map spans
// The programmable material's state: refused by the device, not yet tried, accepted.
enum EZnGcProgrammable : unsigned {
    ZN_GC_PROGRAMMABLE_REFUSED = 0,
    ZN_GC_PROGRAMMABLE_UNTESTED = 1,
    ZN_GC_PROGRAMMABLE_ACCEPTED = 2
};

struct ZnGroundCover;

// The table and the atlas of the used models (null-safe to destroy). mapFlags: the zones chunk's flags word.
ZnGroundCover* ZnGcCreate(const ZnGcModel* models, unsigned count, uint32_t mapFlags);
void ZnGcDestroy(ZnGroundCover* gc);
// The cluster of cells (x0 .. x0 + 3, y0 .. y0 + 3) from their sprites (its old model released first); no
// model when there are none.
void ZnGcRebuildCluster(ZnGroundCover* gc, ZnCluster* cluster, int x0, int y0, const ZnGcSprite* sprites,
                        unsigned count, const ZnGcBounds& bounds);
void ZnGcReleaseCluster(ZnCluster* cluster);
// The fade by the planar distance from the eye at detailLevel and, for a multi-textured cluster, the light
// map's texture transform for the current view.
void ZnGcUpdateCluster(ZnGroundCover* gc, ZnCluster* cluster, float eyeX, float eyeY, unsigned detailLevel);
// The sway phase moves on by elapsed x swayRate and reaches the device as "znAfs".
void ZnGcAdvanceSway(ZnGroundCover* gc, float elapsed, float swayRate);

// Where clusters take the terrain's light map: the chunk's light map holding terrain vertex (x, y), a handle
// the caller closes, or null. The map's own by default; tests put theirs (null: back to the map's).
using FZnGcLightMap = HGrTexture (*)(unsigned vertexX, unsigned vertexY);
void ZnGcSetLightMapSource(FZnGcLightMap source);

// ---- The parts, for the zone map's tests ----

// A coded texture size as the atlas takes it: itself when 8 <= h <= w <= 2h and both are at most 512, else
// 8 x 8.
void ZnGcAtlasSize(uint32_t width, uint32_t height, uint32_t* atlasWidth, uint32_t* atlasHeight);
// Places count textures of the atlas sizes given in the smallest atlas of one node; false (every place (0,
// 0), a 2048 x 2048 atlas, an Error line) when more than one 2048 x 2048 node would be needed.
bool ZnGcPackAtlas(const uint32_t* widths, const uint32_t* heights, unsigned count, GrPixel* places,
                   GrImageDims* atlas);
// The fade of a cluster at dist world units from the eye at detailLevel: 0..255.
uint8_t ZnGcFadeAlpha(float dist, unsigned detailLevel);
// The current sway phase (radians, 0 .. 2 pi).
float ZnGcGetSwayPhase(const ZnGroundCover* gc);
// The table entry of a ground-cover list index: its texture rows into the atlas (u = a u + b v + c), flags
// (bit 0 sways) and geoset; false for an index past the list or an unused entry.
bool ZnGcGetEntry(const ZnGroundCover* gc, unsigned coverIndex, float uRow[3], float vRow[3], uint32_t* flags,
                  HGrGeoset* geoset);
HGrTexture ZnGcGetAtlas(const ZnGroundCover* gc);
EZnGcProgrammable ZnGcGetProgrammableState(const ZnGroundCover* gc);
