// DdiDrawConst.h: what both back ends compute for the constants of one draw item: the vertex-program key's
// flags, the light, colour and time constants, the transforms (world from a bone record, the clip plane
// folded into the projection, GL's depth range), the value of a material constant, and the shadow filter
// that keeps unchanged constants off the device.
#pragma once

#include "Engine/Gr/DdiDispatch.h"
#include "Engine/Gr/DdiShaderGen.h"

#include <cstdint>

// Lights of one list a program can take: its key's count fields are 3 bits wide.
constexpr unsigned DRAW_MAX_LIGHTS = 7;

// Item flags the constants read.
constexpr uint32_t DRAW_ITEM_NO_HAZE = 0x100, DRAW_ITEM_KEY_WRAP = 0x800, DRAW_ITEM_NO_DIFFUSE = 0x1000;

// The lights of an item: directional and point lists (at most DRAW_MAX_LIGHTS each) and the ambient sum
// (red, green, blue).
struct DrawLightList {
    uint32_t dirCount, pointCount;
    const DdiLight* dir[DRAW_MAX_LIGHTS];
    const DdiLight* point[DRAW_MAX_LIGHTS];
    float ambient[3];
};

// Values of the single-register built-in constants of an item, by id; `set` has bit id for each written.
struct DrawConstValues {
    float v[SC_BUILTIN_COUNT][4];
    uint64_t set;
};

// Haze mode of an item: none while haze is off or the item asks for none, else height or distance.
uint32_t DrawHazeMode(bool hazeOn, bool heightHazeOn, uint32_t itemFlags);
// The key's shaderFlags: key info (with 0x8 for the item's wrap flag) << 8, haze mode << 6, the list counts.
uint32_t DrawShaderFlags(uint32_t keyInfo, uint32_t itemFlags, uint32_t hazeMode,
                         const DrawLightList& lights);

// grLightAmbient, and per listed light its direction / position and diffuse colour; with no directional
// light, grLightDirDir0 and grLightDirDiffuse0 are zero.
void DrawLightConstants(const DrawLightList& lights, DrawConstValues* values);
// grModelColor from an ARGB colour, each channel / 255.
void DrawModelColor(uint32_t argb, float out[4]);
// grTime from a file time (100 ns units): the seconds within an eight-hour cycle, in all four components.
void DrawTime(uint64_t fileTime, float out[4]);

// The constants a binary shader's pass map (built-ins other than these write nothing): the ambient sum, the
// first directional light's diffuse colour (zero without one or with the item's no-diffuse flag) and
// direction, the model colour and the haze colour.
void DrawPassConstants(const DrawLightList& lights, uint32_t itemFlags, uint32_t argb,
                       const float hazeColor[4], DrawConstValues* values);

// Matrices: 4 x 4 floats, row-major, used with row vectors (v x M).
void DrawMatMul(const float a[16], const float b[16], float out[16]); // out = a x b; out may not alias
bool DrawMatInvert(const float m[16], float out[16]);                 // false when singular
void DrawMatTranspose(const float m[16], float out[16]);
// The world matrix of a bone record of 12 floats (m0-m11, a transposed 3 x 4).
void DrawWorldFromBone(const float bone[12], float world[16]);
// Makes clip-space depth the distance to plane (a, b, c, d, in world space): projection becomes projection x
// C with C's third column the plane taken to clip space. False, projection unchanged, when view x projection
// cannot be inverted.
bool DrawClipPlaneProjection(const float plane[4], const float view[16], float projection[16]);
// GL's depth range: depth 0..1 mapped to -1..1 (projection x D).
void DrawGlDepth(float projection[16]);

// Entries of an item's constants: {material constant id, four values}, sorted by id.
struct DrawItemConst {
    uint32_t id;
    float v[4];
};
static_assert(sizeof(DrawItemConst) == 20);
// The value of material constant m: the item's, else the device's when m is below deviceCount, else null.
const float* DrawMaterialValue(uint32_t m, const DrawItemConst* items, uint32_t itemCount,
                               const float* device, uint32_t deviceCount);

// n vec4 at location through a shadow of shadowCount vec4: true, with the shadow updated, when they must be
// sent (any differs, or they reach past the shadow, whose part inside is still kept); false when the device
// holds them already.
bool DrawShadowWrite(float (*shadow)[4], uint32_t shadowCount, uint32_t location, const float* values,
                     uint32_t n);

// ---- Writing an item's built-in constants ----------------------------------------------------------------

// Where writes go once the shadow let them through: vec4Count vec4 at a register or uniform location.
// locate (may be null) answers where a constant of a program's constant map lives, 0xFFFFFFFF when the
// program has no such uniform; without it the location is the map word's low 16 bits (a register).
struct DrawConstSink {
    void* target;
    void (*write)(void* target, uint32_t location, const float* values, uint32_t vec4Count);
    uint32_t (*locate)(void* target, uint32_t constantId, uint32_t word) = nullptr;
};
// A back end's shadow of the program's constants: count vec4, indexed by location.
struct DrawConstShadow {
    float (*v)[4];
    uint32_t count;
};

// The camera whose matrices the constants use, fetched only when the id changes.
struct DrawCamera {
    uint32_t id = DDI_INVALID_ID;
    float view[16], projection[16], viewProj[16];
    float eye[4]; // x, y, z, 0
};
// Loads cameraId unless it is the one loaded: view, projection and eye from the core, then the clip plane
// (when given) folded into the projection, then GL's depth range (when gles).
void DrawCameraLoad(DrawCamera* camera, uint32_t cameraId, const DdiServiceTable& services,
                    const float* clipPlane, bool gles);

// The bone records of a model's submodel: count records of 12 floats, valid until the next call. The back
// ends call the core's models through this; back-end tests that have no models put their own in.
using FDdiModelGetMatrices = void (*)(uint32_t modelId, uint32_t submodel, uint32_t* count,
                                      const float** matrices);
extern FDdiModelGetMatrices g_drawModelGetMatrices;

struct DrawItemInputs {
    const DrawCamera* camera;
    const float* bones; // boneCount records of 12 floats; null for a pre-transformed item
    uint32_t boneCount;
    uint32_t colour;             // ARGB
    const DrawLightList* lights; // null for an unlit item
    const float* hazeColor;      // the context's haze colour and vectors
    const float* haze;
    const float* heightHaze;
    uint64_t fileTime;
};
// Writes the built-in constants the program uses (locations: 0xFFFFFFFF for unused, else location | vec4
// count
// << 16) through the shadow: matrices transposed with their location's count, the bones raw from the first.
void DrawConstWriteBuiltins(const DrawItemInputs& item, const uint32_t locations[SC_BUILTIN_COUNT],
                            DrawConstShadow shadow, const DrawConstSink& sink);

// One matrix (row-major 4 x 4) written transposed at a location word (location | vec4 count << 16; nothing
// for 0xFFFFFFFF) through the shadow: a texture transform.
void DrawConstWriteMatrix(uint32_t locationWord, const float matrix[16], DrawConstShadow shadow,
                          const DrawConstSink& sink);

// A bump matrix (m00, m01, m10, m11) as the model gives it: false, with an Error line, when the model left
// it unwritten (first word all ones) or an entry lies outside [-1, 1]; the stage then keeps what it had.
bool DrawBumpMatrixValid(const float matrix[4]);

// The values a map's constants take besides the built-ins: the item's constants over the device's.
struct DrawMaterialSource {
    const DrawItemConst* items;
    uint32_t itemCount;
    const float* device; // deviceCount vec4 by material constant id
    uint32_t deviceCount;
};
// The material constants (ids from 54 up) of a vertex program's constant map (pairs {id, word}): each written
// once with its value; one neither the item nor the device sets is left unwritten.
void DrawConstWriteMaterial(const uint32_t* constMap, uint32_t pairs, const DrawMaterialSource& source,
                            DrawConstShadow shadow, const DrawConstSink& sink);
// A binary shader pass's constant map: the built-ins of DrawPassConstants (others write nothing) and the
// material constants, zero when neither the item nor the device sets them.
void DrawConstWritePass(const uint32_t* constMap, uint32_t pairs, const DrawConstValues& passValues,
                        const DrawMaterialSource& source, DrawConstShadow shadow, const DrawConstSink& sink);
