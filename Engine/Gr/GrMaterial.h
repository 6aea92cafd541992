// GrMaterial.h: materials beyond the plain layered form of Gr.h (explicit passes, readiness), the stage
// record the back ends read passes in, and the named shader constants.
#pragma once

#include "Engine/Gr/Gr.h"

// ---- Texture operations, layer flags, material flags and sort orders -------------------------------------

// Texture operations: how a layer (or a pass) combines with the colour so far. Layers of GrMaterialCreate
// use ops below GR_TEXOP_FIRST_EFFECT; 16..23 are for explicit passes; GR_TEXOPS marks a pass's terminator.
constexpr uint32_t GR_TEXOP_LOAD = 0;
constexpr uint32_t GR_TEXOP_FIRST_EFFECT = 16;
constexpr uint32_t GR_TEXOP_KEEP = 16; // a stage that leaves colour or alpha as they are
constexpr uint32_t GR_TEXOP_BUMP = 23;
constexpr uint32_t GR_TEXOPS = 24;

// Layer flags.
constexpr uint32_t GR_TEXFLAG_OP_ARG_MASK = 0x7;           // which argument operation the argument flags feed
constexpr uint32_t GR_TEXFLAG_MODULATE_2X_ARG = 0x4;       // argument operation 14
constexpr uint32_t GR_TEXFLAG_ARG_COLOR_MASK = 0x28;       // 0x08 constant colour, 0x20 vertex colour
constexpr uint32_t GR_TEXFLAG_ARG_ALPHA_MASK = 0x50;       // 0x10 constant alpha, 0x40 vertex alpha
constexpr uint32_t GR_TEXFLAG_TRANSFORM = 0x800;           // the layer uses its texture transform
constexpr uint32_t GR_TEXFLAG_GENERATED_3D = 0x1000;       // kept only with a negative texArray
constexpr uint32_t GR_TEXFLAG_OPAQUE_BLEND = 0x40000;      // kept only on ops 1, 2, 4, 5, 7, 8
constexpr uint32_t GR_TEXFLAG_CARRY = 0x80000;             // carried into every later stage
constexpr uint32_t GR_TEXFLAG_DXTL = 0x100000;             // colour from the constant colour
constexpr uint32_t GR_TEXFLAG_TEXTURE_IDENTITY = 0x200000; // no texture: only the argument operation
constexpr uint32_t GR_TEXFLAG_PASS_BREAK = 0x400000;       // starts a pass of its own
constexpr uint32_t GR_TEXFLAG_BUMP = 0x800000;             // set by the core for op 23
constexpr uint32_t DDI_TEXFLAG_PROCEDURAL_3D = 0x1000000;  // set by the core for a negative texArray

constexpr uint32_t GR_MATERIAL_DISABLE_CULLING = 0x80;
constexpr uint32_t GR_MATERIAL_WAIT_FOR_TEXTURES = 0x2; // GrMaterialIsLoaded waits for every texture

// Sort orders: 0 lets the material choose; 1, 2, 3, 12, 13, 14 are for opaque materials, the rest for
// translucent ones.
constexpr uint32_t GR_SORT_DEFAULT = 0;
constexpr uint32_t GR_SORTS = 17;

// ---- Stage records ----------------------------------------------------------------------------------------

// One stage of a pass as the back ends receive it (nine 32-bit words). A pass is its stages and a
// terminator: colorOp the frame-buffer op, alphaOp GR_TEXOPS, texLayer -1.
struct GrStageDef {
    uint32_t argFlags;      // 0x1/0x2 colour/alpha from the texture; 0x4/0x8 argument 1 the constant colour/
                            // alpha, 0x10/0x20 the vertex colour/alpha; 0x100/0x200/0x400/0x800 the same
                            // for argument 2
    uint32_t colorOp;       // texture op; in a terminator the frame-buffer op
    uint32_t alphaOp;       // texture op; 16 keeps alpha; GR_TEXOPS in a terminator
    uint32_t texFlags;      // layer flags after normalisation
    int32_t texLayer;       // index in the texture set, -1 without a texture
    int32_t texArray;       // coordinate set; -1..-3 generated; 0x7FFFFFFF without texture and in terminators
    int32_t texTransform;   // texture transform, -1 for none
    int32_t pixelProgramId; // -1 unless a programmable pass
    int32_t vertexProgramId;
};
static_assert(sizeof(GrStageDef) == 36 && offsetof(GrStageDef, texLayer) == 16 &&
              offsetof(GrStageDef, vertexProgramId) == 32);
constexpr int32_t GR_STAGE_NO_ARRAY = 0x7FFFFFFF;

// ---- Materials --------------------------------------------------------------------------------------------
// Equal materials are shared: creating one equal to a live one gives a new handle on it. The game thread of
// the interactive context; bad arguments assert.

// A material of explicit passes: pass p has stageCount[p] stages, taken in order from the per-stage arrays
// (stageTotalCount entries each; textures may hold nulls, the optional arrays may be null for zeros).
// bufferOp[p] is how pass p combines with the frame buffer.
HGrMaterial GrMaterialCreateMultiPass(unsigned passCount, const uint32_t* bufferOp,
                                      const uint32_t* stageCount, unsigned stageTotalCount,
                                      const uint32_t* argFlags, const HGrTexture* textures,
                                      const uint32_t* texColorOp, const uint32_t* texAlphaOp,
                                      const uint32_t* texFlags, const int32_t* texArray,
                                      const int32_t* texTransform, uint32_t flags, uint32_t sortOrder);
// 1 when the material can be drawn with its final look: with GR_MATERIAL_WAIT_FOR_TEXTURES, once every
// texture reports ready (remembered once true).
unsigned GrMaterialIsLoaded(HGrMaterial material);

// ---- Named shader constants -------------------------------------------------------------------------------
// Each distinct name (case matters) gets one id for the whole run, 0, 1, 2 ... in the order names are first
// seen. Not locked: the threads that build shaders take turns.

// The id of name, registering it with registers 4-float registers when new; a known name asked with another
// count logs the conflict at Error and keeps the smaller count.
uint32_t GrMatConstGetId(const char* name, uint32_t registers);
// GrMatConstGetId(name, 1).
uint32_t GrMatConstFind(const char* name);
// The name of id; "" for an id never handed out.
const char* GrMatConstGetName(uint32_t id);

// ---- Material files ---------------------------------------------------------------------------------------
// A material whose layers, settings and precompiled shading come from an "AMAT" file image. The caller hands
// over every texture and texture transform the material may use (transforms: indices of the model's
// transforms). Both creators assert their arguments and PropIsInteractive(); content problems never fail
// the call: they are logged at Error and leave a material that GrMaterialIsValid reports invalid.

// By file name (an archive path or a disk path). Files with one name share their contents; the file loads
// in the background (GrMaterialFileUpdate) and at the latest when the material is first drawn or asked.
// flags: material flags without 0x718418.
HGrMaterial GrMaterialCreateFromFile(const wchar* fileName, unsigned textureCount, const HGrTexture* textures,
                                     unsigned texTransformCount, const uint32_t* texTransforms,
                                     uint32_t flags);
// From a file image of bytes bytes (copied; equal images are shared), bound at once. Only the low 24 bits of
// flags are checked and reach the shader.
HGrMaterial GrMaterialCreateFromMemory(unsigned bytes, const void* data, unsigned textureCount,
                                       const HGrTexture* textures, unsigned texTransformCount,
                                       const uint32_t* texTransforms, uint32_t flags);
// One non-blocking load step of every file still loading; once a frame (GrDeviceEndFrame). The game thread.
void GrMaterialFileUpdate();

// ---- Material programs ------------------------------------------------------------------------------------
// Pixel and vertex programs in the back ends' shader bytecode (opaque here) with the ordered names of the
// shader constants they read, and materials whose passes run them. The game thread of the interactive
// context; bad arguments assert.

HANDLE_DECLARE(HGrMaterialProgram);
constexpr uint32_t GR_PROGRAM_PIXEL = 0;
constexpr uint32_t GR_PROGRAM_VERTEX = 1;

// A program of kind (GR_PROGRAM_PIXEL or GR_PROGRAM_VERTEX) from size bytes of bytecode (copied), reading
// constantCount named constants in order (copied). Equal bytecode of one kind is one program: a later call
// with other constants gets the first call's.
HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, unsigned size, const void* data,
                                           unsigned constantCount, const char* const* constants);
// A material of passCount passes: pass p runs pixelPrograms[p] (and vertexPrograms[p] when that array is
// given; its entries may be null), samples the next textureCount[p] textures of textures in order and
// combines with the frame buffer by frameBlend[p] (a texture op). texFlags, texArray and texTransform hold
// one entry per texture, or are null for zeros.
HGrMaterial GrMaterialCreateProgrammable(unsigned passCount, const HGrMaterialProgram* pixelPrograms,
                                         const HGrMaterialProgram* vertexPrograms,
                                         const uint32_t* textureCount, const HGrTexture* textures,
                                         const uint32_t* texFlags, const int32_t* texArray,
                                         const int32_t* texTransform, const uint32_t* frameBlend,
                                         uint32_t flags, uint32_t sortOrder);
