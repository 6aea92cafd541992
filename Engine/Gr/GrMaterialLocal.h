// GrMaterialLocal.h: the material objects (texture sets, shaders, materials) the model draw code and the
// back ends' service routines read, and the stage compiler. What they ask of textures: GrTextureLocal.h.
#pragma once

#include "Engine/Gr/DdiObject.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTextureLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Hash.h"

// ---- The stage compiler --------------------------------------------------------------------------------

// Fits layerCount (1..32) layers of ops texOp (below GR_TEXOP_FIRST_EFFECT) and layerFlags into passes and
// writes the records of pass pass into stages: colorOp, alphaOp, texFlags, texLayer and pixelProgramId (-1),
// the other words untouched. stageCount[p] for p < pass must hold what earlier calls returned; on input
// stageCount[pass] is the room in stages (at least 2), on output the records written (terminator
// included). *done becomes 1 when the pass built is the last. A pass past the last writes nothing. Pure;
// broken contracts assert.
void GrStageAssign(unsigned layerCount, const uint32_t* texOp, const uint32_t* layerFlags, unsigned pass,
                   uint32_t* stageCount, GrStageDef* stages, uint32_t* done);
// Ops that load the texture rather than combine it with the colour so far: 0, 1 and 2.
bool GrStageIsLoadOp(uint32_t op);

// ---- Material objects ---------------------------------------------------------------------------------
// Shared and interned: equal candidates resolve to one live object. The game thread; references may be
// dropped on any thread that closes a handle, as for every CRefObject.

// An interned object's entry in its table.
// Why: a struct of its own, so that the table finds the link at a fixed offset of a standard-layout type.
template <class T> struct TInternLink {
    explicit TInternLink(T* object) : m_object(object) {}
    CHashLink m_link;
    T* m_object;
};
// The intern tables' hash: 32-bit words folded in one at a time.
// Why: a creation that finds its material hashes its arguments three times; a multiply per word keeps that
// well below the byte-wise hash, and the tables only need equal contents to hash equally.
inline uint32_t IGrInternHash(uint32_t h, uint32_t word) {
    h = (h ^ word) * 0x9E3779B1u;
    return h ^ (h >> 15);
}
inline uint32_t IGrInternHash(uint32_t h, const void* words, unsigned count) {
    const uint32_t* w = static_cast<const uint32_t*>(words);
    for (unsigned i = 0; i < count; ++i) h = IGrInternHash(h, w[i]);
    return h;
}
inline uint32_t IGrInternHash(uint32_t h, const void* pointer) {
    const uint64_t value = (uint64_t)(uintptr_t)pointer;
    return IGrInternHash(IGrInternHash(h, (uint32_t)value), (uint32_t)(value >> 32));
}

// A table of such entries, set up when first used.
template <class Link> struct TInternTable {
    TInternTable() { m_table.Initialize(offsetof(Link, m_link), 8); }
    THashTable<Link> m_table;
};

// The ordered textures of a material with their DDI ids (DDI type 0).
class CIGrMaterialTextures : public CDdiObject {
public:
    ~CIGrMaterialTextures() override;
    // The DDI ids, re-read from the textures when the texture-id generation moved.
    const TArray<uint32_t>& Ids();

    uint32_t m_allLoaded = 0;
    TArray<CIGrTexture*> m_texture; // one reference each
    uint32_t m_generation = 0;
    TArray<uint32_t> m_textureId;
    uint32_t m_cubeMask = 0; // bit i: texture i is a cube texture
    TInternLink<CIGrMaterialTextures> m_link{this};
};

// How the stages of a shader are described: per layer (layered) or as finished records (multi-pass).
class CIGrShaderData : public CRefObject {
public:
    enum EKind : uint32_t { KIND_BYTES = 0, KIND_MULTI_PASS = 1, KIND_LAYERED = 2 };
    explicit CIGrShaderData(EKind kind) : m_kind(kind) {}

    EKind m_kind;
    // KIND_BYTES: a material file's contents.
    TArray<uint8_t> m_bytes;
    // KIND_LAYERED: one entry per layer.
    TArray<uint32_t> m_texOp;
    TArray<int32_t> m_texArray;
    TArray<int32_t> m_texTransform;
    TArray<uint32_t> m_texFlags;
    // KIND_MULTI_PASS: the record count of each pass (stages + terminator) and the records of all passes.
    TArray<uint32_t> m_passRecords;
    TArray<GrStageDef> m_records;
};

// The passes of a material (DDI type 7).
class CIGrMaterialShader : public CDdiObject {
public:
    ~CIGrMaterialShader() override;
    // Writes the records of pass pass when stageCounts[pass] records fit: 1, with stageCounts[pass] and
    // *lastPass set; 0 when they do not fit.
    virtual uint32_t GetPass(uint32_t pass, uint32_t* stageCounts, GrStageDef* stages,
                             uint32_t* lastPass) = 0;
    // The textures of the material this shader samples (mask index 0..3).
    virtual uint32_t GetTextureMask(unsigned index) const = 0;
    virtual uint32_t IsBinary() const = 0;

    CIGrShaderData* m_data = nullptr; // one reference
    uint32_t m_flags = 0;
    uint32_t m_targetMask = 0; // bit i: texture i is a render target
    uint32_t m_texArrayRange = 0;
    uint32_t m_texTransformRange = 0;
    TInternLink<CIGrMaterialShader> m_link{this};
};

// Shader flags the core derives and the draw code reads.
constexpr uint32_t GR_SHADER_BUMP = 0x4000;
constexpr uint32_t GR_SHADER_ORDER_DEPENDENT = 0x400000;
constexpr uint32_t GR_SHADER_TRANSLUCENT = 0x4000000;
constexpr uint32_t GR_SHADER_READS_FRAME_BUFFER = 0x8000000;
constexpr uint32_t GR_SHADER_GIVEN_MASK = 0xB381B9FE; // the bits a shader keeps of what it is given

class CIGrMaterial : public CRefObject {
public:
    ~CIGrMaterial() override;

    CIGrMaterialTextures* m_textures = nullptr; // one reference
    uint32_t m_flags = 0;
    uint32_t m_ready = 1;
    CIGrMaterialShader* m_shader = nullptr; // one reference
    uint32_t m_sortOrder = 0;               // 1..16, resolved at creation
    uint32_t m_valid = 1;
    TInternLink<CIGrMaterial> m_link{this};
};

// The interned shaders (one reference for the caller to add). Layered: layerCount (1..32) layers, the
// optional arrays null for zeros; multi-pass: texLayer holds each stage's index in the texture set (-1 for
// none). shaderFlags come from the material flags (only GR_SHADER_GIVEN_MASK is kept).
CIGrMaterialShader* IGrShaderGetLayered(unsigned layerCount, const uint32_t* texOp, const uint32_t* texFlags,
                                        const int32_t* texArray, const int32_t* texTransform,
                                        uint32_t shaderFlags, uint32_t targetMask);
CIGrMaterialShader* IGrShaderGetMultiPass(unsigned passCount, const uint32_t* bufferOp,
                                          const uint32_t* stageCount, unsigned stageTotalCount,
                                          const uint32_t* argFlags, const int32_t* texLayer,
                                          const uint32_t* texColorOp, const uint32_t* texAlphaOp,
                                          const uint32_t* texFlags, const int32_t* texArray,
                                          const int32_t* texTransform, uint32_t shaderFlags,
                                          uint32_t targetMask);

// The material behind handle; one that names no material asserts.
CIGrMaterial* IGrMaterialFromHandle(HGrMaterial material);
// Material objects alive now.
unsigned IGrMaterialLiveCount();

// GrMaterialCreate for callers that hold texture objects; the caller owns the one reference returned.
CIGrMaterial* GrMaterialCreateFromTextures(unsigned layerCount, CIGrTexture* const* textures,
                                           const uint32_t* texOps, const uint32_t* texFlags,
                                           const int32_t* texArray, const int32_t* texTransform,
                                           uint32_t flags, uint32_t sortOrder);
// What a draw item carries of its material.
void GrMaterialGetDrawInfo(CIGrMaterial* material, uint32_t* shaderId, uint32_t* shaderFlags,
                           uint32_t* texturesId, uint32_t* materialFlags, uint32_t* sortOrder);
uint32_t GrMaterialGetTexArrayRange(CIGrMaterial* material);
uint32_t GrMaterialGetTexTransformRange(CIGrMaterial* material);
unsigned GrMaterialIsReady(CIGrMaterial* material);
unsigned GrMaterialIsValid(CIGrMaterial* material);
// Marks the textures the shader samples (mask maskIndex) as used by device context contextIndex this frame;
// distance must not be negative.
void GrMaterialTouchTextures(CIGrMaterial* material, uint32_t contextIndex, unsigned maskIndex,
                             float distance);

// ---- Service routines of the back ends (the table in DdiService.cpp) --------------------------------------
void DdiMaterialGetTextures(uint32_t setId, uint32_t* count, const uint32_t** textureIds);
// The pass's records into stageDefs (GrStageDef); when they do not fit, the fallback pass (the vertex
// colour replacing the frame buffer) with stageCounts[pass] = 2, and 0.
uint32_t DdiShaderGetPass(uint32_t shaderId, uint32_t pass, uint32_t* stageCounts, void* stageDefs,
                          uint32_t* shaderFlags, uint32_t* targetMask, uint32_t* lastPass);
uint32_t DdiShaderIsBinary(uint32_t shaderId);

// ---- What the other material kinds share with the layered ones (GrMaterial.cpp) ---------------------------

// The interned texture set of count texture objects (no reference added: a material takes one).
CIGrMaterialTextures* IGrMaterialGetTextureSet(CIGrTexture* const* textures, unsigned count);
// Bit i: textures[i] is a render target.
uint32_t IGrMaterialTargetMask(CIGrTexture* const* textures, unsigned count);
// The shader flags a generated shader takes from the material flags and the requested sort order.
uint32_t IGrShaderFlagsFromMaterial(uint32_t materialFlags, uint32_t sortOrder);
// The shared material of this set and shader, one reference for the caller; a set or shader that no
// material ended up holding is destroyed.
CIGrMaterial* IGrMaterialGet(CIGrMaterialTextures* textures, CIGrMaterialShader* shader, uint32_t flags,
                             uint32_t sortOrder);
// A new handle that takes over the caller's reference.
HGrMaterial IGrMaterialNewHandle(CIGrMaterial* material);

// ---- Material files (GrMaterialFile.cpp, GrMaterialFileShader.cpp) ----------------------------------------

class CIGrMaterialFile;

// The contents of one file (by name) or file image (by bytes), shared by every material made from it.
class CIGrMaterialData : public CRefObject {
public:
    ~CIGrMaterialData() override;
    // The bytes: a blocking load when the file is still loading; an empty block when it never came.
    const CIGrShaderData& Bytes();

    CIGrShaderData* m_block = nullptr;  // KIND_BYTES, one reference; null until loaded
    CIGrMaterialFile* m_file = nullptr; // null for file images
    bool m_image = false;               // made from a file image (in the image table)
    uint32_t m_textureMask[4] = {};     // from the settings chunk, once a material bound
    TInternLink<CIGrMaterialData> m_link{this};
};

// The shader of a material file: the file's layers with the caller's texture transforms.
class CIGrShaderBinary : public CIGrMaterialShader {
public:
    ~CIGrShaderBinary() override;
    uint32_t GetPass(uint32_t pass, uint32_t* stageCounts, GrStageDef* stages, uint32_t* lastPass) override;
    uint32_t GetTextureMask(unsigned index) const override;
    uint32_t IsBinary() const override { return 1; }

    CIGrMaterialData* m_material = nullptr; // one reference
    TArray<uint32_t> m_texTransform;        // the caller's list
    uint32_t m_keyFlags = 0;                // the flags it was made with (what the table compares)
    bool m_settingsApplied = false;         // the settings chunk's flags and range are in m_flags
};

// Completes the records the stage compiler wrote for a layered shader's data (argument bits, coordinate sets
// and transforms from the data's per-layer arrays).
void IGrShaderCompleteLayered(const CIGrShaderData& data, GrStageDef* stages, unsigned count);
// The interned binary shader of (data, flags, target mask, transform list); no reference added.
CIGrShaderBinary* IGrShaderGetBinary(CIGrMaterialData* data, uint32_t flags, uint32_t targetMask,
                                     unsigned texTransformCount, const uint32_t* texTransforms);
// Binds a binary material to its file data once (sets m_ready; may clear m_valid).
void IGrMaterialBind(CIGrMaterial* material);

// What the file layout gives (GrMaterialFileShader.cpp).
constexpr uint32_t AMAT_SIGNATURE = 0x54414D41; // "AMAT"
constexpr uint32_t AMAT_VERSION = 4;
constexpr uint32_t AMAT_CHUNK_SETTINGS = 0x544D5247; // "GRMT"
constexpr uint32_t AMAT_CHUNK_LAYERS = 0x4E535247;   // "GRSN"
constexpr uint32_t AMAT_CHUNK_SHADING = 0x53395844;  // "DX9S"

// The first chunk of id in a file image: its header {id, size} followed by size bytes, or null. A chunk
// that runs past the end stops the walk (*overrun set when given).
const uint8_t* IGrMaterialFindChunk(const CIGrShaderData& bytes, uint32_t id, bool* overrun = nullptr);

// The layers of a file image as the stage compiler takes them.
struct GrMaterialFileLayers {
    unsigned count = 0;
    uint32_t texOp[32];
    uint32_t texFlags[32];
    int32_t texArray[32];
    int32_t texTransform[32];
    uint32_t texture[32];
};
// Reads the layer chunk: null when it is sound, else the reason (missing chunk, arrays outside it, layer
// count, flags the stage compiler refuses, a transform index past texTransformCount).
const char* IGrMaterialReadLayers(const CIGrShaderData& bytes, unsigned texTransformCount,
                                  GrMaterialFileLayers* layers);
// File layer flags as layer flags, made consistent.
uint32_t IGrMaterialConvertLayerFlags(uint32_t fileFlags);

// Service slot 26: the chunk chunkId of a binary shader's file with the shader's flags, target mask and
// transform list (loading the file first when needed); null when the file has no such chunk.
const void* DdiShaderGetBinary(uint32_t shaderId, uint32_t chunkId, uint32_t* shaderFlags,
                               uint32_t* renderTargetMask, uint32_t* texTransformCount,
                               const void** texTransforms);

// ---- Material programs (GrMaterialProgram.cpp) ------------------------------------------------------------

// An interned list of constant names.
class CIGrConstantNames : public CRefObject {
public:
    ~CIGrConstantNames() override;
    TArray<char*> m_names;      // owned copies
    TArray<const char*> m_view; // the same pointers, as the service slot hands them out
    TInternLink<CIGrConstantNames> m_link{this};
};

// A pixel (DDI type 8) or vertex (DDI type 9) program.
class CIGrMaterialProgram : public CDdiObject {
public:
    ~CIGrMaterialProgram() override;
    TArray<uint8_t> m_bytecode;
    uint32_t m_kind = GR_PROGRAM_PIXEL;
    CIGrConstantNames* m_constants = nullptr; // one reference; null without constants
    TInternLink<CIGrMaterialProgram> m_link{this};
};

// The programmable shader: per pass its pixel program, optional vertex program, texture count and records.
class CIGrShaderProgrammable : public CIGrMaterialShader {
public:
    ~CIGrShaderProgrammable() override;
    uint32_t GetPass(uint32_t pass, uint32_t* stageCounts, GrStageDef* stages, uint32_t* lastPass) override;
    uint32_t GetTextureMask(unsigned) const override { return 0xFFFFFFFF; }
    uint32_t IsBinary() const override { return 0; }

    TArray<CIGrMaterialProgram*> m_pixel;  // one reference each
    TArray<GrStageDef> m_records;          // each pass's stages and its terminator
    TArray<uint32_t> m_textureCount;       // per pass
    TArray<CIGrMaterialProgram*> m_vertex; // per pass, null entries allowed; empty when none were given
};

// The program behind handle; one that names no program asserts.
CIGrMaterialProgram* IGrMaterialProgramFromHandle(HGrMaterialProgram program);
// Service slots 27 (pixel) and 28 (vertex): the bytecode and constant names of a program.
void DdiPixelProgramGetInfo(uint32_t programId, uint32_t* bytes, const void** bytecode,
                            uint32_t* constantCount, const char* const** constantNames);
void DdiVertexProgramGetInfo(uint32_t programId, uint32_t* bytes, const void** bytecode,
                             uint32_t* constantCount, const char* const** constantNames);
