// MapEnvSky.h: the sky of the environment: which of the blended sky layers show and how strongly, the dome
// and sun geometry, the scroll of the cloud textures and the values the sky's programs read. The graphics
// objects (models, materials, programs, the texture cache) are built on top of these. The game thread.
#pragma once

#include "Engine/Map/MapEnv.h"

#include "Engine/Gr/GrMaterial.h"

#include <cstdint>

constexpr unsigned ENV_SKY_RINGS = 11;
constexpr unsigned ENV_SKY_RING_VERTICES = 24; // the last repeats the first for the texture seam
constexpr unsigned ENV_SKY_DOME_VERTICES = ENV_SKY_RINGS * ENV_SKY_RING_VERTICES;
constexpr unsigned ENV_SKY_DOME_INDICES = (ENV_SKY_RINGS - 1) * (ENV_SKY_RING_VERTICES - 1) * 6;
constexpr uint32_t ENV_SKY_VERTEX_FORMAT = 265; // position, colour, one texture coordinate
constexpr float ENV_SKY_FAR_DIST = 34069.0f;
constexpr float ENV_SKY_SUN_SCALE = 25000.0f; // half-width of the sun quad per unit of sunSize

// One vertex of ENV_SKY_VERTEX_FORMAT.
struct EnvSkyVertex {
    float x, y, z;
    uint32_t color; // ARGB
    float u, v;
};

// Values the sky's programs read, or the fixed-function forms of the same.
struct EnvSkyConstants {
    float hazeScale[4];    // skyHazeScale: 1 / height^2, -offset, 1 / dome size, 0
    float cloudScroll1[4]; // skyCloudScroll1: the main dome's u offset in [0, 1)
    float cloudScroll2[4]; // skyCloudScroll2: the upper dome's
    float upperScale;      // uniform scale of the upper dome
};

void EnvSkyInit(CEnvSky* sky, float domeSize);
// The next update selects the layers again, as after EnvFade changed the records behind the keys.
void EnvSkyInvalidate(CEnvSky* sky);
// The drawn layers from the blend's sky list (not changed): sorted heaviest first (stable, so equal
// weights keep their list order), at most two, and with more than two the kept pair renormalised.
// Returns the number kept; an empty list keeps nothing.
unsigned EnvSkyPickLayers(const EnvSelectionList& list, EnvSelection out[ENV_SKY_MAX_LAYERS]);
// Advances the sky by one frame (EnvUpdate calls it with the blend just made): picks the layers and
// reports whether the layer keys changed or the sky was invalidated (the materials must be rebuilt)
// through *layersChanged, also kept in sky->layersChanged; the scroll moves by elapsed x the current scroll
// speeds / 32. False with an Error line when the blend's sky list is empty (the state stays as it was).
bool EnvSkyUpdate(CEnvSky* sky, const CEnvironment* env, float elapsedSeconds, bool* layersChanged);
// The sky section of a selection key: an entry's, or the global record's for -1 or a key out of range.
const EnvSky& EnvSkyOf(const CEnvironment* env, int32_t key);
// The weight constants of a two-layer sky ((0, 0, 0, w) each) and, without programs, the dome's grey level
// 255 - floor(255 x first weight) in all four bytes. Only meaningful with two layers.
void EnvSkyBlend(const CEnvSky* sky, float weights0[4], float weights1[4], uint32_t* domeColor);
void EnvSkyGetConstants(const CEnvSky* sky, const EnvSky& current, EnvSkyConstants* out);

// The main dome's material where no programs are used: the arguments of GrMaterialCreate. texture[i] is
// the slot of layer i's texture: 2 k the first texture of sky layer k, 2 k + 1 its second.
constexpr uint32_t ENV_SKY_FIXED_MATERIAL_FLAGS = 0x1C0;
constexpr uint32_t ENV_SKY_SORT_ORDER = 3;
struct EnvSkyFixedMaterial {
    unsigned layerCount; // 1 to 4
    unsigned texture[4];
    uint32_t operation[4];
    uint32_t layerFlags[4];
    const int32_t* texArray;     // null: zeros
    const int32_t* texTransform; // null: zeros
};
// For skyLayers (1 or 2) sky layers; hasSecond: some layer's second texture is a real one (not the
// placeholder).
void EnvSkyGetFixedMaterial(unsigned skyLayers, bool hasSecond, EnvSkyFixedMaterial* out);

// The dome: 11 rings of 24 vertices around the origin, z down, and 16-bit triangle indices.
void EnvSkyBuildDome(float domeSize, EnvSkyVertex vertices[ENV_SKY_DOME_VERTICES],
                     uint16_t indices[ENV_SKY_DOME_INDICES]);
// The sun quad at -sunDirection x domeSize facing the origin; false when the section has no sun (no texture
// or sunSize 0).
bool EnvSkyBuildSun(const EnvSky& section, const MathVec3& sunDirection, float domeSize,
                    EnvSkyVertex vertices[4]);

// ---- Graphics objects (MapEnvSkyDraw.cpp) ----------------------------------------------------------------
// Made at the first update while a device exists; without one (the map tool, tests of the blend) the sky
// keeps its frame values only. The capability bits (device metric 19) decide the form.
constexpr uint32_t ENV_SKY_CAPS_PROGRAMS = 0x8000;       // with the next: programs and the upper dome
constexpr uint32_t ENV_SKY_CAPS_SHADERS = 0x2000000;
constexpr uint32_t ENV_SKY_CAPS_PROGRAM_PATH = 0x200;     // programmable materials; else the stored images
constexpr unsigned ENV_SKY_CATEGORY = 4;

struct EnvSkyCacheNode {
    const wchar* name; // a pool name
    HGrTexture texture;
};
struct EnvSkyObjects {
    uint32_t useShaders;
    HGrModel dome, upperDome, sun; // upperDome only with shaders; sun null without one
    HGrMaterialProgram pixel[4];   // main one layer, main two, upper one, upper two
    HGrMaterialProgram vertex[2];  // upper, main
    HGrTexture placeholder;        // 4 x 4 transparent black
    TArray<EnvSkyCacheNode> cache; // each sky's first texture, by name
    uint32_t hazeScaleId, weights0Id, weights1Id, scroll1Id, scroll2Id, fogColorId;
    // What the sun was built from.
    float sunSize, sunAngle;
    const wchar* sunTexture;
};

// Makes the objects when there are none yet and a device exists; rebuilds the sun when its size, texture
// or angle changed and the materials when the layers did (layersChanged); sets the blend of two layers.
void EnvSkyUpdateObjects(CEnvSky* sky, const CEnvironment* env, bool layersChanged);
// Appends the domes and the sun with the frame's constants or texture transform (current: the sky section
// of the blend).
void EnvSkyRender(CEnvSky* sky, const EnvSky& current, const EnvHaze& haze, TArray<HGrModel>* models);
// Adds a texture to the cache unless one of that name is there.
void EnvSkyCacheTexture(CEnvSky* sky, const wchar* name);
void EnvSkyDestroyObjects(CEnvSky* sky);
