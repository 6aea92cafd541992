// Shr.h: the shores: animated surf along the coastlines of a map. The chains of the map's shore chunk are
// cut into strips per map chunk (3072 x 3072 units) for the chunks of a window of at most 10 x 10 around
// the camera; each chunk's strips make one graphics model and a clone, scrolled and pulsed half a wave
// apart. Every call: the game thread of an interactive context.
#pragma once

#include "Engine/Gr/Gr.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

#include <cstdint>
#include <vector>

constexpr uint32_t SHR_SIGNATURE = 0x53484F52;
constexpr uint32_t SHR_VERSION = 3;
constexpr float SHR_CELL_SIZE = 3072.0f;           // one map chunk
constexpr int SHR_WINDOW_HALF = 5;                 // the window is [c - 5, c + 5) around the camera's chunk
constexpr int SHR_GRID = 11;                       // slots a side
constexpr unsigned SHR_VERTEX_FORMAT = 265;        // x, y, z, diffuse, u, v
constexpr unsigned SHR_MAX_STRIP_VERTICES = 65535; // 16-bit indices
constexpr unsigned SHR_DEFAULT_TEXTURE_SIZE = 128;
constexpr float SHR_MAX_COORDINATE = 1000000.0f; // a chain's points and height lie within +-this

struct ShrChain {
    float rate;                   // waves per unit of time; 0 freezes the wave at its middle
    float bounds[4];              // minX, minY, maxX, maxY
    float height;                 // strip vertices lie at height - 1
    uint32_t loop;                // 1: the last point joins the first
    float opacity;                // 0..1
    uint32_t texWidth, texHeight; // 0 until first asked
    wchar* texture;               // owned
    TArray<MathVec2> points;      // at least 2
};

struct ShrVertex {
    float x, y, z;
    uint32_t diffuse; // ARGB
    float u, v;
};
static_assert(sizeof(ShrVertex) == 24);

// One geoset's worth of a chain's strip in one chunk (at most SHR_MAX_STRIP_VERTICES vertices).
struct ShrStrip {
    std::vector<ShrVertex> vertices;
    std::vector<uint16_t> indices; // triangle list
};

struct ShrCell {
    unsigned count; // submodels
    float* rates;   // owned: per submodel 1 / rate of its chain, 0 for rate 0
    HGrModel model, clone;
};

struct ShrWindow {
    int x0, y0, x1, y1; // chunks, half-open
};

struct Shore {
    TArray<ShrChain*> chains;
    float cameraX, cameraY, cameraZ; // clamped into the map rectangle after the first update
    TArray<const ShrChain*> scratch;
    ShrWindow active, bounds;
    int originX, originY; // the chunk of slot (0, 0)
    ShrCell slots[SHR_GRID * SHR_GRID];
    double time;
    MathVec3 lightDir;
    uint8_t colour[3]; // red, green, blue
    MathRect rect;
    unsigned materialState; // 1 untested, 2 the two-stage material, 0 the single-layer one
    TArray<HGrModel> visible;
};

// Whether the device takes the two-stage material (the current device's answer); tests replace it.
extern unsigned (*g_shrValidateMaterial)(HGrMaterial material);

Shore* ShrCreate(const MathRect& mapRect); // no chains; never null
// The shore of a shore chunk payload (bytes at data) whose texture indices point into fileNames (may be
// null). Null with an Error line for a bad signature or version, a cut payload, a missing end record, an
// opacity outside 0..1, a rate that is not finite, a point or height beyond SHR_MAX_COORDINATE (or not a
// number), a chain of fewer than 2 points or a texture index past the names.
Shore* ShrLoad(const MathRect& mapRect, unsigned bytes, const void* data, const TArray<wchar>* fileNames);
void ShrDestroy(Shore* shore); // null is ignored
// Moves the window with the camera (chunks built and released), then advances the surf by elapsed and places
// it at the water level (waterLevel <= 0) or at 0.
void ShrUpdate(Shore* shore, float elapsed, float waterLevel, const MathVec3& camera);
// The surf colour from the light (colours ARGB; taken at the next update): per channel
// floor((direction.z x diffuse x diffuseIntensity + ambient x ambientIntensity)), within 0..255.
void ShrSetLight(Shore* shore, const MathVec3& direction, const uint32_t* diffuseColour,
                 float diffuseIntensity, const uint32_t* ambientColour, float ambientIntensity);
// Appends the models (each model, then its clone) of the window's chunks that the visibility grid's level 4
// shows; the number appended.
unsigned ShrGetModels(Shore* shore, TArray<HGrModel>* models);

// The pieces a shore is made of, for its tests and benchmark.
// The strips of chain for the chunk rectangle cell with a texture of width x height texels (both above 0);
// strips past SHR_MAX_STRIP_VERTICES are cut into several that share their border vertices. Appended to out.
void ShrBuildStrips(const ShrChain& chain, const MathRect& cell, float width, float height,
                    std::vector<ShrStrip>* out);
// The v offset and alpha of the wave at phase (0..1).
void ShrWave(float phase, float* vOffset, unsigned* alpha);
// The texture size of a chain, read once (128 x 128 with an Error line when the file cannot tell).
void ShrGetTextureSize(ShrChain* chain, unsigned* width, unsigned* height);
