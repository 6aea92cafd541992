// MapWater.h: the map's sea: the water chunk (reflection quality, animation names), the slow composite wave
// that sets the water height, the rendering technique the device and the environment allow, and whether the
// frame needs a reflection. Every call: the game thread.
#pragma once

#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

#include <cstdint>

// The water settings of one frame, from the environment blend or the fixed block.
struct MapWaterParams {
    float level, extent;
    float waveAmplitude, patternScale, patternScale2, patternScrollSpeed, surfaceScale, surfaceScrollSpeed;
    float fresnel, specular, specularSize;
    float directionX, directionY;           // unit scroll direction in the ground plane
    uint32_t absorptionColor, surfaceColor; // A R G B
};

constexpr unsigned MAP_WATER_TECHNIQUES = 5;
constexpr unsigned MAP_WATER_NO_TECHNIQUE = 5; // nothing chosen or built yet
constexpr unsigned MAP_WATER_ANIM_FRAMES = 32;
constexpr float MAP_WATER_DEFAULT_EXTENT = 28072.0f;
constexpr uint32_t MAP_WATER_VERSION = 1;

// Device capability bits (metric 19) and the video memory (metric 25) the techniques need.
constexpr uint32_t MAP_WATER_CAPS_TECHNIQUES = 0x100000; // techniques 1 to 4
constexpr uint32_t MAP_WATER_CAPS_PROGRAMS = 0x8000;     // with the next bit: techniques 3 and 4
constexpr uint32_t MAP_WATER_CAPS_SHADERS = 0x2000000;
constexpr uint32_t MAP_WATER_HIGH_QUALITY_MEMORY = 0x4000000; // 64 MB

struct MapWater {
    uint32_t allowed[MAP_WATER_TECHNIQUES]; // cleared for good when a technique is refused
    float builtExtent;
    TArray<wchar> animNames;                     // 32 null-terminated names, or empty
    TArray<wchar> patternName, perturbationName; // empty: none
    unsigned reflectQuality;                     // 0 low, 1 high
    float height;
    unsigned technique;                 // 0 to 4, or MAP_WATER_NO_TECHNIQUE
    unsigned targetWidth, targetHeight; // of the reflection target
    uint32_t visible;
    float phases[4];
    HGrModel model;       // the disc with the technique's material; null until built
    HGrTexture reflection; // the reflection target of techniques 1 to 4
    unsigned reflectionWidth, reflectionHeight;
    float surfaceOffset[2]; // the surface layer's scroll
    // What the technique draws with (MapWaterTechnique.cpp); each null until built, which needs a device.
    HGrMaterial material[MAP_WATER_ANIM_FRAMES]; // technique 1 uses all, the others the first
    HGrTexture colorTexture;                     // techniques 1 and 2: 4 x 4 of colorTextureColor
    uint32_t colorTextureColor;                  // ARGB
    HGrTexture fresnel, noise[MAP_WATER_ANIM_FRAMES], pattern, perturbation, specular;
    HGrMaterialProgram pixel[2], vertex[2]; // the first pass's and the highlight pass's
    uint32_t constantIds[4];                // waterAbsorption, waterFresnel, waterPattern, waterSpecularColor
    uint32_t constantsFound;
    float patternOffset[2]; // the pattern's scroll (techniques 2 to 4)
    float frameClock;       // technique 1's animation, 0 to 32
    unsigned frame;
};

// What the water asks of the device: a metric of the current device (0 without one) and whether it accepts
// the first material of a technique (by default MapWaterValidateTechnique). Tests replace them.
struct MapWaterDevice {
    uint32_t (*getMetric)(unsigned metric);
    unsigned (*validateTechnique)(MapWater* water, unsigned technique);
};
extern MapWaterDevice g_mapWaterDevice;

MapWater* MapWaterCreate();
// The water of a chunk payload (u32 version 1, one byte: non-zero for the high reflection quality; an empty
// payload is high quality, anything else low) whose name list holds its 32 animation names. Null with an
// Error line when a name is missing.
MapWater* MapWaterLoad(unsigned bytes, const void* data, const TArray<wchar>* fileNames);
void MapWaterDestroy(MapWater* water); // null is ignored

// Each of these returns the water to no technique, so the next update chooses again. name: empty for none.
void MapWaterSetPattern(MapWater* water, const wchar* name);
void MapWaterSetPerturbation(MapWater* water, const wchar* name);
void MapWaterSetReflectQuality(MapWater* water, unsigned quality); // only when it changes

// Advances the wave, chooses the technique, sets visible and the frame's drawing state for a viewer at
// position under the sun (sunDirection points from the sun, lightColor is its ARGB colour); *reflectionNeeded
// is 1 when the technique draws a reflection and the colours let it show.
void MapWaterUpdate(MapWater* water, float elapsedSeconds, const MathVec3& position, const MathVec3& sunDirection,
                    uint32_t lightColor, const MapWaterParams& params, uint32_t* reflectionNeeded);
float MapWaterGetHeight(const MapWater* water);
const MapWaterParams& MapWaterGetDefaultParams(); // the pregame scene's fixed block

// The technique the parameters ask for: 4 with Fresnel and specular, 3 with Fresnel, 2 with a second
// pattern scale, else 1.
unsigned MapWaterRequestTechnique(const MapWaterParams& params);
// The reflection target for a back buffer of width x height at quality (0 or 1).
void MapWaterReflectionSize(unsigned width, unsigned height, unsigned quality, unsigned* targetWidth,
                            unsigned* targetHeight);

// ---- Drawing (MapWaterDraw.cpp) -------------------------------------------------------------------------

constexpr unsigned MAP_WATER_FRESNEL_WIDTH = 256, MAP_WATER_FRESNEL_HEIGHT = 4;
constexpr unsigned MAP_WATER_MAP_SIDE = 256; // the perturbation and specular textures
constexpr unsigned MAP_WATER_DISC_RINGS = 16, MAP_WATER_DISC_RING_VERTICES = 24;
constexpr unsigned MAP_WATER_DISC_VERTICES = 1 + MAP_WATER_DISC_RINGS * MAP_WATER_DISC_RING_VERTICES;
constexpr unsigned MAP_WATER_DISC_INDICES =
    (MAP_WATER_DISC_RING_VERTICES - 1) * 3 + (MAP_WATER_DISC_RINGS - 1) * (MAP_WATER_DISC_RING_VERTICES - 1) * 6;
constexpr unsigned MAP_WATER_CATEGORY = 7;

// One level of the Fresnel texture, width texels wide (every row the same): texel x = floor(255 /
// (1 + x / width)^8), how much of the reflection shows as the view flattens.
void MapWaterFresnelRow(unsigned width, uint8_t* row);
// One level of the perturbation texture (two signed channels per texel, n x m) at amplitude e (1 at the
// top level, 0.75 times less each level below).
void MapWaterPerturbationLevel(unsigned n, unsigned m, float e, int8_t* texels);
// One level of the specular highlight (8-bit, side x side): bright at the centre, nothing from 0.6 out.
void MapWaterSpecularLevel(unsigned side, uint8_t* texels);

// A vertex of the disc: position and the normal (0, 0, -1).
struct MapWaterVertex {
    float x, y, z, nx, ny, nz;
};
// The disc under the viewer: the centre, then 16 rings of 24 vertices out to extent (denser near the
// centre), a fan round the centre and bands between the rings.
void MapWaterBuildDisc(float extent, MapWaterVertex vertices[MAP_WATER_DISC_VERTICES],
                       uint16_t indices[MAP_WATER_DISC_INDICES]);

// Builds what the chosen technique still lacks (textures, materials, the disc) when a device exists, and sets
// its frame: the surface colour, the wave height, the texture transforms, the colours and the animation.
// From MapWaterUpdate while the water is visible.
void MapWaterUpdateModel(MapWater* water, float elapsedSeconds, const MathVec3& position,
                         const MathVec3& sunDirection, uint32_t lightColor, const MapWaterParams& params);
// Appends the disc while the water is visible and has one.
void MapWaterAddModel(MapWater* water, TArray<HGrModel>* models);
// Drops the disc (the next visible frame builds it again).
void MapWaterReleaseModel(MapWater* water);
// Draws count models into the reflection target, clipped to what lies above the water plane; nothing
// without a target.
void MapWaterRenderReflection(MapWater* water, unsigned count, const HGrModel* models);
// Makes the reflection target match the technique and the size chosen (each new target is touched, so
// the device keeps it); drops it when the technique draws no reflection. True when a new target was made.
bool MapWaterSyncTarget(MapWater* water);

// ---- Techniques (MapWaterTechnique.cpp) -------------------------------------------------------------------

// What a technique draws with.
constexpr uint32_t MAP_WATER_USES_TARGET = 0x1, MAP_WATER_USES_COLOR = 0x2, MAP_WATER_USES_NOISE = 0x4,
                   MAP_WATER_USES_PERTURBATION = 0x8, MAP_WATER_USES_FRESNEL = 0x10, MAP_WATER_USES_SPECULAR = 0x20,
                   MAP_WATER_USES_PROGRAMS = 0x40;
uint32_t MapWaterTechniqueUses(unsigned technique);
// Device capability bit (metric 19): programmable materials; without it techniques 3 and 4 take the stored
// material image.
constexpr uint32_t MAP_WATER_CAPS_PROGRAM_PATH = 0x200;
constexpr uint32_t MAP_WATER_SORT_ORDER = 5;

// With a device: the generated and file textures, the reflection target and the programs every technique
// may need (those already built are kept).
void MapWaterBuildTextures(MapWater* water);
// Releases what technique does not use (all of it for MAP_WATER_NO_TECHNIQUE), the target included.
void MapWaterKeepTextures(MapWater* water, unsigned technique);
// Releases every material (and the disc, which holds the first).
void MapWaterReleaseMaterials(MapWater* water);
// The default technique check: builds the first material of technique on the current device and keeps it
// when the device accepts it (1); else releases it (0). 1 without a device: nothing can be refused.
unsigned MapWaterValidateTechnique(MapWater* water, unsigned technique);
// Frame i of the technique's materials (i below 32 for technique 1, else 0), from the textures built.
HGrMaterial MapWaterCreateMaterial(const MapWater* water, unsigned technique, unsigned i);
