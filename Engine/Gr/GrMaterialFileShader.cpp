// GrMaterialFileShader.cpp: what the core reads of a material file (the chunk walk, the layer chunk and its
// flag conversion), the interned binary shaders that hand a file's layers to the back ends, and the service
// routine through which the back ends fetch a file's chunks.
#include "Engine/Gr/GrMaterialLocal.h"

#include "Engine/Gr/DdiId.h"

#include <cstring>

namespace {

typedef TInternLink<CIGrMaterialShader> ShaderLink;

// Why: function-local, so that a material made from a static initialiser finds its table set up.
THashTable<ShaderLink>& BinaryTable() {
    static TInternTable<ShaderLink> s_table;
    return s_table.m_table;
}

uint32_t ReadU32(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, 4);
    return value;
}

// File op codes 0..15 as texture ops; codes from 16 on load.
uint32_t OpOfCode(uint32_t code) {
    static const uint8_t s_ops[16] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6};
    return code < 16 ? s_ops[code] : GR_TEXOP_LOAD;
}

struct FlagPair {
    uint32_t file, layer;
};
constexpr FlagPair FILE_FLAGS[] = {{0x1, 0x1},
                                   {0x2, 0x2},
                                   {0x200000, 0x4},
                                   {0x4, 0x8},
                                   {0x8, 0x10},
                                   {0x10, 0x20},
                                   {0x20, 0x40},
                                   {0x40, 0x80},
                                   {0x80, 0x100},
                                   {0x100, 0x200},
                                   {0x200, 0x400},
                                   {0x400, 0x800},
                                   {0x800, 0x1000},
                                   {0x1000, 0x2000},
                                   {0x2000, 0x4000},
                                   {0x4000, 0x8000},
                                   {0x10000, 0x20000},
                                   {0x20000, 0x40000},
                                   {0x100000, GR_TEXFLAG_TEXTURE_IDENTITY}};
static_assert(sizeof(FILE_FLAGS) / sizeof(FILE_FLAGS[0]) == 19);

// The field at fieldPos of the layer chunk's header locates an array of count words inside the chunk.
const uint8_t* LayerArray(const uint8_t* chunk, uint32_t chunkBytes, unsigned fieldPos, unsigned count) {
    const uint64_t start = (uint64_t)fieldPos + ReadU32(chunk + fieldPos);
    if (start + (uint64_t)count * 4 > chunkBytes) return nullptr;
    return chunk + start;
}

uint32_t HashBinary(const CIGrMaterialData* data, uint32_t flags, uint32_t targetMask, unsigned count,
                    const uint32_t* transforms) {
    const uint32_t h = IGrInternHash(count, transforms, count);
    return IGrInternHash(IGrInternHash(IGrInternHash(h, data), flags), targetMask);
}

} // namespace

// ---- The file layout ----

const uint8_t* IGrMaterialFindChunk(const CIGrShaderData& bytes, uint32_t id, bool* overrun) {
    if (overrun) *overrun = false;
    const uint8_t* data = bytes.m_bytes.Ptr();
    const uint64_t size = bytes.m_bytes.Count();
    for (uint64_t at = 8; at + 8 <= size;) {
        const uint32_t chunkBytes = ReadU32(data + at + 4);
        // Why: the size comes from the file; a chunk that claims more than is left ends the walk.
        if (chunkBytes > size - at - 8) {
            if (overrun) *overrun = true;
            return nullptr;
        }
        if (ReadU32(data + at) == id) return data + at;
        at += 8 + (uint64_t)chunkBytes;
    }
    return nullptr;
}

uint32_t IGrMaterialConvertLayerFlags(uint32_t fileFlags) {
    uint32_t flags = 0;
    for (const FlagPair& pair : FILE_FLAGS)
        if (fileFlags & pair.file) flags |= pair.layer;
    // Files are made consistent instead of asserted on.
    const uint32_t opArg = flags & GR_TEXFLAG_OP_ARG_MASK;
    if (opArg & (opArg - 1)) flags &= ~GR_TEXFLAG_OP_ARG_MASK;
    if ((flags & 0x28) == 0x28) flags &= ~0x28u;
    if ((flags & 0x50) == 0x50) flags &= ~0x50u;
    if (!(flags & GR_TEXFLAG_OP_ARG_MASK)) flags &= ~0x78u;
    if (!(flags & 0x78)) flags &= ~GR_TEXFLAG_OP_ARG_MASK;
    return flags;
}

const char* IGrMaterialReadLayers(const CIGrShaderData& bytes, unsigned texTransformCount,
                                  GrMaterialFileLayers* layers) {
    layers->count = 0;
    bool overrun = false;
    const uint8_t* header = IGrMaterialFindChunk(bytes, AMAT_CHUNK_LAYERS, &overrun);
    if (!header) return overrun ? "a chunk runs past the end of the file" : nullptr;
    const uint32_t chunkBytes = ReadU32(header + 4);
    const uint8_t* chunk = header + 8;
    if (chunkBytes < 24) return "the layer chunk is shorter than its header";
    const uint32_t count = ReadU32(chunk);
    if (!count || count > 32) return "the layer count is outside 1..32";
    const uint8_t* arrays[5];
    for (unsigned i = 0; i < 5; ++i)
        if (!(arrays[i] = LayerArray(chunk, chunkBytes, 4 + 4 * i, count)))
            return "a layer array lies outside the layer chunk";
    for (unsigned i = 0; i < count; ++i) {
        layers->texOp[i] = OpOfCode(ReadU32(arrays[0] + 4 * i));
        const int32_t array = (int32_t)ReadU32(arrays[1] + 4 * i);
        layers->texArray[i] = array < -3 ? -2 : array;
        const int32_t transform = (int32_t)ReadU32(arrays[2] + 4 * i);
        if (transform != -1 && ((uint32_t)transform & 0xFF) >= texTransformCount)
            return "a layer names a texture transform past the material's list";
        layers->texTransform[i] = transform;
        const uint32_t flags = IGrMaterialConvertLayerFlags(ReadU32(arrays[3] + 4 * i) & 0xFFFFFF);
        // Why: a layer without texture applies only its argument op; without one the stage compiler has
        // nothing to place.
        if ((flags & GR_TEXFLAG_TEXTURE_IDENTITY) && !(flags & GR_TEXFLAG_OP_ARG_MASK))
            return "a layer without texture has no argument op";
        layers->texFlags[i] = flags;
        layers->texture[i] = ReadU32(arrays[4] + 4 * i);
    }
    layers->count = count;
    return nullptr;
}

// ---- Binary shaders ----

CIGrShaderBinary::~CIGrShaderBinary() {
    BinaryTable().Unlink(&m_link);
    if (m_material) m_material->DecRef();
}

uint32_t CIGrShaderBinary::GetPass(uint32_t pass, uint32_t* stageCounts, GrStageDef* stages,
                                   uint32_t* lastPass) {
    GrMaterialFileLayers layers;
    // Why: a shader is shared by materials that were bound apart; a file that failed a material's checks
    // still reaches here through the draw of that invalid material, and gets the fallback pass.
    if (IGrMaterialReadLayers(m_material->Bytes(), m_texTransform.Count(), &layers) || !layers.count)
        return 0;
    GrStageAssign(layers.count, layers.texOp, layers.texFlags, pass, stageCounts, stages, lastPass);
    CIGrShaderData view(CIGrShaderData::KIND_LAYERED);
    view.m_texArray.Assign(layers.texArray, layers.count);
    view.m_texTransform.SetCount(layers.count);
    for (unsigned i = 0; i < layers.count; ++i) {
        const int32_t transform = layers.texTransform[i];
        view.m_texTransform[i] = transform == -1 ? -1 : (int32_t)m_texTransform[(uint32_t)transform & 0xFF];
    }
    const unsigned records = stageCounts[pass];
    IGrShaderCompleteLayered(view, stages, records);
    for (unsigned i = 0; i + 1 < records; ++i)
        if (stages[i].texLayer >= 0) stages[i].texLayer = (int32_t)layers.texture[stages[i].texLayer];
    return 1;
}

uint32_t CIGrShaderBinary::GetTextureMask(unsigned index) const {
    ASSERT(index < 4);
    m_material->Bytes();
    return m_material->m_textureMask[index];
}

CIGrShaderBinary* IGrShaderGetBinary(CIGrMaterialData* data, uint32_t flags, uint32_t targetMask,
                                     unsigned texTransformCount, const uint32_t* texTransforms) {
    const uint32_t hash = HashBinary(data, flags, targetMask, texTransformCount, texTransforms);
    THashTable<ShaderLink>& table = BinaryTable();
    // Why: the lists are compared, not only hashed: a collision must not hand one material another's
    // transforms.
    for (ShaderLink* link = table.FindHash(hash); link; link = table.FindHashNext(link)) {
        CIGrShaderBinary* found = static_cast<CIGrShaderBinary*>(link->m_object);
        if (found->m_material == data && found->m_keyFlags == flags && found->m_targetMask == targetMask &&
            found->m_texTransform.Count() == texTransformCount &&
            (!texTransformCount ||
             !memcmp(found->m_texTransform.Ptr(), texTransforms, texTransformCount * sizeof(uint32_t))))
            return found;
    }
    CIGrShaderBinary* shader = new CIGrShaderBinary;
    data->IncRef();
    shader->m_material = data;
    shader->m_flags = shader->m_keyFlags = flags;
    shader->m_targetMask = targetMask;
    shader->m_texTransform.Assign(texTransforms, texTransformCount);
    for (unsigned i = 0; i < texTransformCount; ++i)
        if (texTransforms[i] + 1 > shader->m_texTransformRange)
            shader->m_texTransformRange = texTransforms[i] + 1;
    table.Add(&shader->m_link, hash);
    shader->AssignId(DDI_SHADER);
    return shader;
}

const void* DdiShaderGetBinary(uint32_t shaderId, uint32_t chunkId, uint32_t* shaderFlags,
                               uint32_t* renderTargetMask, uint32_t* texTransformCount,
                               const void** texTransforms) {
    ASSERT(shaderFlags && renderTargetMask && texTransformCount && texTransforms);
    CIGrMaterialShader* shader = static_cast<CIGrMaterialShader*>(DdiIdDeref(DDI_SHADER, shaderId));
    if (!shader->IsBinary()) ASSERT_TEXT("shader->IsBinary()");
    CIGrShaderBinary* binary = static_cast<CIGrShaderBinary*>(shader);
    const uint8_t* chunk = IGrMaterialFindChunk(binary->m_material->Bytes(), chunkId);
    *shaderFlags = binary->m_flags;
    *renderTargetMask = binary->m_targetMask;
    *texTransformCount = binary->m_texTransform.Count();
    *texTransforms = binary->m_texTransform.Ptr();
    return chunk;
}
