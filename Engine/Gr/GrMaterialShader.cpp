// GrMaterialShader.cpp: the generated shaders of materials (layered and multi-pass), interned by their
// stages, the passes they hand the back ends, and the back ends' shader service routines.
#include "Engine/Gr/GrMaterialLocal.h"

#include "Engine/Gr/DdiId.h"

#include <cstring>

namespace {

// These bits come in with a layer's texFlags and say where a stage takes its non-texture argument
// from. CompleteLayeredRecords translates them into the separate argFlags bits below.
constexpr uint32_t FLAG_ARG_CONST_COLOR = 0x08, FLAG_ARG_CONST_ALPHA = 0x10;
constexpr uint32_t FLAG_ARG_VERTEX_COLOR = 0x20, FLAG_ARG_VERTEX_ALPHA = 0x40;

// argFlags of a stage record.
constexpr uint32_t ARG_TEX_COLOR = 0x1, ARG_TEX_ALPHA = 0x2;
constexpr uint32_t ARG1_CONST_COLOR = 0x4, ARG1_CONST_ALPHA = 0x8, ARG1_VERTEX_COLOR = 0x10,
                   ARG1_VERTEX_ALPHA = 0x20;
// The same four sources as for the first argument, shifted left by six bits: 0x4 becomes 0x100 and
// 0x20 becomes 0x800.
constexpr uint32_t ARG2_CONST_COLOR = 0x100, ARG2_CONST_ALPHA = 0x200, ARG2_VERTEX_COLOR = 0x400,
                   ARG2_VERTEX_ALPHA = 0x800;

constexpr uint32_t SHADER_CONSTANT = 0x20000, SHADER_DXTL = 0x40000, SHADER_VERTEX_COLOR = 0x80000;
constexpr uint32_t SHADER_GENERATED_COORDS = 0x100000, SHADER_PASS_BREAK = 0x40000000;

// The operations for which a layer's opaque-blend flag means something. BuildLayeredKey clears the
// flag for the others, so it cannot split otherwise equal shaders.
bool KeepsOpaqueBlend(uint32_t op) {
    return op == 1 || op == 2 || op == 4 || op == 5 || op == 7 || op == 8;
}

// Keeps just the layers and works out the stage records anew on each GetPass, since the split into
// passes depends on the room the back end reports in stageCounts.
class CIGrShaderLayered : public CIGrMaterialShader {
public:
    uint32_t GetPass(uint32_t pass, uint32_t* stageCounts, GrStageDef* stages, uint32_t* lastPass) override;
    uint32_t GetTextureMask(unsigned) const override { return 0xFFFFFFFF; }
    uint32_t IsBinary() const override { return 0; }
};

// Keeps finished stage records, so GetPass copies a slice of them.
class CIGrShaderMultiPass : public CIGrMaterialShader {
public:
    uint32_t GetPass(uint32_t pass, uint32_t* stageCounts, GrStageDef* stages, uint32_t* lastPass) override;
    uint32_t GetTextureMask(unsigned) const override { return 0xFFFFFFFF; }
    uint32_t IsBinary() const override { return 0; }
};

typedef TInternLink<CIGrMaterialShader> ShaderLink;

// Why: function-local, so that a material made from a static initialiser finds its tables set up.
THashTable<ShaderLink>& LayeredTable() {
    static TInternTable<ShaderLink> s_table;
    return s_table.m_table;
}
THashTable<ShaderLink>& MultiPassTable() {
    static TInternTable<ShaderLink> s_table;
    return s_table.m_table;
}

// ---- Layered ----

// Completes the records the stage compiler wrote: argument bits, coordinate sets and transforms.
void CompleteLayeredRecords(const CIGrShaderData& data, GrStageDef* stages, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        GrStageDef& stage = stages[i];
        // Generated shaders run no material programs, so both ids are -1 in each record, the
        // terminator included.
        stage.pixelProgramId = stage.vertexProgramId = -1;
        stage.argFlags = 0;
        // The count includes the terminator, which is the last record. Its operations stay as the
        // stage compiler wrote them.
        if (i + 1 == count) { // the terminator
            stage.texArray = GR_STAGE_NO_ARRAY;
            stage.texTransform = -1;
            continue;
        }
        const uint32_t flags = stage.texFlags;
        // A negative layer marks a stage without a texture. Its argument is the vertex colour or
        // else the constant, with vertex winning if both flags are set. With neither there is
        // nothing to apply, so the operation becomes keep. Alpha is settled separately in the same
        // way.
        if (stage.texLayer < 0) {
            if (flags & FLAG_ARG_VERTEX_COLOR)
                stage.argFlags |= ARG1_VERTEX_COLOR;
            else if (flags & FLAG_ARG_CONST_COLOR)
                stage.argFlags |= ARG1_CONST_COLOR;
            else
                stage.colorOp = GR_TEXOP_KEEP;
            if (stage.alphaOp != GR_TEXOP_KEEP) {
                if (flags & FLAG_ARG_VERTEX_ALPHA)
                    stage.argFlags |= ARG1_VERTEX_ALPHA;
                else if (flags & FLAG_ARG_CONST_ALPHA)
                    stage.argFlags |= ARG1_CONST_ALPHA;
                else
                    stage.alphaOp = GR_TEXOP_KEEP;
            }
            stage.texArray = GR_STAGE_NO_ARRAY;
            stage.texTransform = -1;
            continue;
        }
        stage.argFlags |= ARG_TEX_COLOR;
        // The first stage of a pass has no earlier result to combine with, so its second argument
        // must be the vertex colour or the constant. With neither flag the operation is replaced
        // by a plain load: operation 4 on a bare texture becomes GR_TEXOP_LOAD. A DXTL layer takes
        // the constant colour here, but gets no such treatment for alpha below.
        if (!i) {
            if (flags & FLAG_ARG_VERTEX_COLOR)
                stage.argFlags |= ARG2_VERTEX_COLOR;
            else if (flags & (FLAG_ARG_CONST_COLOR | GR_TEXFLAG_DXTL))
                stage.argFlags |= ARG2_CONST_COLOR;
            else
                stage.colorOp = GR_TEXOP_LOAD;
        }
        if (stage.alphaOp != GR_TEXOP_KEEP) {
            stage.argFlags |= ARG_TEX_ALPHA;
            if (!i) {
                if (flags & FLAG_ARG_VERTEX_ALPHA)
                    stage.argFlags |= ARG2_VERTEX_ALPHA;
                else if (flags & FLAG_ARG_CONST_ALPHA)
                    stage.argFlags |= ARG2_CONST_ALPHA;
                else
                    stage.alphaOp = GR_TEXOP_LOAD;
            }
        }
        // The stage's place in the pass differs from its layer once a shader takes several passes,
        // so the array and transform are looked up by texLayer and not by i.
        const unsigned layer = (unsigned)stage.texLayer;
        if (layer >= data.m_texArray.Count()) ASSERT_TEXT("curr->texLayer < m_data->normal.texArray.Count()");
        if (layer >= data.m_texTransform.Count())
            ASSERT_TEXT("curr->texLayer < m_data->normal.texTransform.Count()");
        stage.texArray = data.m_texArray[layer];
        stage.texTransform = data.m_texTransform[layer];
    }
}

uint32_t CIGrShaderLayered::GetPass(uint32_t pass, uint32_t* stageCounts, GrStageDef* stages,
                                    uint32_t* lastPass) {
    const CIGrShaderData& data = *m_data;
    GrStageAssign(data.m_texOp.Count(), data.m_texOp.Ptr(), data.m_texFlags.Ptr(), pass, stageCounts, stages,
                  lastPass);
    // Must follow GrStageAssign, because it edits the records in place and takes their number from
    // stageCounts[pass].
    CompleteLayeredRecords(data, stages, stageCounts[pass]);
    return 1;
}

// Flags of a new layered shader derived from its layers.
void DeriveLayered(CIGrMaterialShader* shader) {
    // Reads the first and last layer without a test, so there must be at least one;
    // IGrShaderGetLayered asserts that. The derived flags are added to the given ones and do not
    // replace them.
    const CIGrShaderData& data = *shader->m_data;
    const unsigned count = data.m_texOp.Count();
    uint32_t flags = 0;
    bool allOpaqueBlend = true, sameOp = true;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t layerFlags = data.m_texFlags[i];
        const int32_t array = data.m_texArray[i];
        // The range is one more than the highest index in use: arrays 0 and 1 give 2. Negative
        // arrays are left out of it.
        if (array >= 0 && (uint32_t)array + 1 > shader->m_texArrayRange) shader->m_texArrayRange = array + 1;
        if ((layerFlags & GR_TEXFLAG_TRANSFORM) &&
            (uint32_t)data.m_texTransform[i] + 1 > shader->m_texTransformRange)
            shader->m_texTransformRange = data.m_texTransform[i] + 1;
        if (array == -2 || array == -3) flags |= SHADER_GENERATED_COORDS;
        if (layerFlags & GR_TEXFLAG_DXTL)
            flags |= SHADER_DXTL;
        else if (layerFlags & (FLAG_ARG_CONST_COLOR | FLAG_ARG_CONST_ALPHA))
            flags |= SHADER_CONSTANT;
        if (layerFlags & (FLAG_ARG_VERTEX_COLOR | FLAG_ARG_VERTEX_ALPHA)) flags |= SHADER_VERTEX_COLOR;
        if (layerFlags & GR_TEXFLAG_PASS_BREAK) flags |= SHADER_PASS_BREAK;
        if (!(layerFlags & GR_TEXFLAG_OPAQUE_BLEND)) allOpaqueBlend = false;
        if (i && data.m_texOp[i] != data.m_texOp[0]) sameOp = false;
    }
    const uint32_t first = data.m_texOp[0], last = data.m_texOp[count - 1];
    if (first != GR_TEXOP_LOAD) flags |= GR_SHADER_READS_FRAME_BUFFER;
    // Translucent needs all three: a first operation that does not load, a last one other than 1
    // or 2, and some layer without the opaque-blend flag. The order of drawing then stops
    // mattering only if all layers share operation 3 or all share 13. So 3, 3 stays free of the
    // order flag, while 3, 4 gets it.
    if (!GrStageIsLoadOp(first) && last != 1 && last != 2 && !allOpaqueBlend) {
        flags |= GR_SHADER_TRANSLUCENT;
        if (!((first == 3 || first == 13) && sameOp)) flags |= GR_SHADER_ORDER_DEPENDENT;
    }
    shader->m_flags |= flags;
}

// The layers as the shader keeps them: optional arrays as zeros, flags normalised.
struct LayeredKey {
    // Lives on the stack, so a search that finds its shader allocates nothing. The arrays match
    // the limit of 32 layers asserted by IGrShaderGetLayered. Entries from count on are not set
    // and must not be read.
    unsigned count;
    uint32_t flags;
    uint32_t texOp[32];
    int32_t texArray[32];
    int32_t texTransform[32];
    uint32_t texFlags[32];
};

// An argument flag and the operation-argument flag must come together, and a colour or alpha
// argument may name one source at most.
void ValidateLayerFlags(uint32_t flags) {
    if ((flags & GR_TEXFLAG_TEXTURE_IDENTITY) && !(flags & GR_TEXFLAG_OP_ARG_MASK))
        ASSERT_TEXT("!(flags & GR_TEXFLAG_TEXTURE_IDENTITY) || (flags & GR_TEXFLAG_OP_ARG_MASK)");
    const uint32_t color = flags & GR_TEXFLAG_ARG_COLOR_MASK, alpha = flags & GR_TEXFLAG_ARG_ALPHA_MASK;
    if ((flags & GR_TEXFLAG_OP_ARG_MASK) && !color && !alpha)
        ASSERT_TEXT("!(flags & GR_TEXFLAG_OP_ARG_MASK) || (flags & GR_TEXFLAG_ARG_COLOR_MASK) || (flags & "
                    "GR_TEXFLAG_ARG_ALPHA_MASK)");
    if ((color || alpha) && !(flags & GR_TEXFLAG_OP_ARG_MASK))
        ASSERT_TEXT("!(flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK)) || (flags & "
                    "GR_TEXFLAG_OP_ARG_MASK)");
    // Clearing the lowest set bit leaves zero if at most one bit was set: binary 1000 & 0111 is 0,
    // but 1010 & 1001 is 1000 and asserts.
    if (color & (color - 1)) ASSERT_TEXT("MathIsPow2(flags & GR_TEXFLAG_ARG_COLOR_MASK)");
    if (alpha & (alpha - 1)) ASSERT_TEXT("MathIsPow2(flags & GR_TEXFLAG_ARG_ALPHA_MASK)");
    if ((flags & GR_TEXFLAG_DXTL) && (flags & GR_TEXFLAG_OP_ARG_MASK))
        ASSERT_TEXT("!(flags & GR_TEXFLAG_DXTL) || !(flags & GR_TEXFLAG_OP_ARG_MASK)");
}

// Brings different spellings of the same layers to one form before hashing. A value that the flags
// make meaningless is replaced by a fixed one, so that callers who pass it differently still share
// a shader.
void BuildLayeredKey(LayeredKey* key, unsigned count, const uint32_t* texOp, const uint32_t* texFlags,
                     const int32_t* texArray, const int32_t* texTransform, uint32_t shaderFlags) {
    key->count = count;
    key->flags = shaderFlags & GR_SHADER_GIVEN_MASK;
    bool anyDxtl = false, anyConstant = false;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t flags = texFlags ? texFlags[i] : 0;
        ValidateLayerFlags(flags);
        anyDxtl |= (flags & GR_TEXFLAG_DXTL) != 0;
        anyConstant |= (flags & (FLAG_ARG_CONST_COLOR | FLAG_ARG_CONST_ALPHA)) != 0;
        const uint32_t op = texOp[i];
        const int32_t array = texArray ? texArray[i] : 0;
        if (!KeepsOpaqueBlend(op)) flags &= ~GR_TEXFLAG_OPAQUE_BLEND;
        if (array < 0)
            flags |= DDI_TEXFLAG_PROCEDURAL_3D;
        else
            flags &= ~GR_TEXFLAG_GENERATED_3D;
        key->texOp[i] = op;
        key->texArray[i] = array;
        // The index counts only with the transform flag: it is the caller's value, or 0 if there
        // is no array. Without the flag it is -1, whatever the caller passed.
        key->texTransform[i] = (flags & GR_TEXFLAG_TRANSFORM) && texTransform ? texTransform[i]
                               : (flags & GR_TEXFLAG_TRANSFORM)               ? 0
                                                                              : -1;
        key->texFlags[i] = flags;
    }
    // A first-stage DXTL layer uses the constant colour as its own argument, so no other layer of
    // the shader may ask for the constant.
    if (anyDxtl && anyConstant) ASSERT_TEXT("!anyDxtl || !anyConstant");
}

// The target mask is left out of the hash. IGrShaderGetLayered compares it itself, so shaders that
// differ just in that mask share a hash chain.
uint32_t HashLayered(const LayeredKey& key) {
    uint32_t h = IGrInternHash(key.count, key.flags);
    h = IGrInternHash(h, key.texOp, key.count);
    h = IGrInternHash(h, key.texArray, key.count);
    h = IGrInternHash(h, key.texTransform, key.count);
    return IGrInternHash(h, key.texFlags, key.count);
}

bool EqualsLayered(const CIGrMaterialShader* shader, const LayeredKey& key) {
    const CIGrShaderData& data = *shader->m_data;
    // The shader's flags are masked because DeriveLayered has since added bits that the key does
    // not have. One count is enough, as the four layer arrays are assigned with the same length.
    if ((shader->m_flags & GR_SHADER_GIVEN_MASK) != key.flags || data.m_texOp.Count() != key.count)
        return false;
    // Why: a word loop; a hit compares a layer or two, where calls to memcmp cost more than the words.
    for (unsigned i = 0; i < key.count; ++i)
        if (data.m_texOp[i] != key.texOp[i] || data.m_texArray[i] != key.texArray[i] ||
            data.m_texTransform[i] != key.texTransform[i] || data.m_texFlags[i] != key.texFlags[i])
            return false;
    return true;
}

// ---- Multi-pass ----

uint32_t CIGrShaderMultiPass::GetPass(uint32_t pass, uint32_t* stageCounts, GrStageDef* stages,
                                      uint32_t* lastPass) {
    const CIGrShaderData& data = *m_data;
    ASSERT(pass < data.m_passRecords.Count());
    const uint32_t records = data.m_passRecords[pass];
    // The entry of stageCounts is the back end's room on the way in and the record count on the
    // way out. With passes of 3 and 2 records, pass 1 starts at record 3 and needs room for 2;
    // room for 1 returns 0 and writes nothing.
    if (stageCounts[pass] < records) return 0;
    unsigned first = 0;
    for (unsigned p = 0; p < pass; ++p) first += data.m_passRecords[p];
    stageCounts[pass] = records;
    memcpy(stages, data.m_records.Ptr() + first, records * sizeof(GrStageDef));
    *lastPass = pass + 1 == data.m_passRecords.Count();
    return 1;
}

bool IsOpaqueBufferOp(uint32_t op) {
    return op == 1 || op == 2 || op == GR_TEXOP_KEEP || op == 17 || op == 18;
}

// Flags of a new multi-pass shader derived from its records.
void DeriveMultiPass(CIGrMaterialShader* shader) {
    const CIGrShaderData& data = *shader->m_data;
    uint32_t flags = 0, arrayBits = 0;
    // Walking lasts until the first pass that loads, since that pass replaces whatever lay below
    // it. Buffer operations 5 and then load set translucent and clear it again; load and then 5
    // leave it clear, because the walk has ended by then.
    bool anyLoadPass = false, translucent = false, walking = true, previousOpaque = false;
    for (unsigned i = 0; i < data.m_records.Count(); ++i) {
        const GrStageDef& r = data.m_records[i];
        if (r.alphaOp == GR_TEXOPS) { // a terminator
            if (r.colorOp == GR_TEXOP_LOAD) {
                anyLoadPass = true;
                if (walking) translucent = false;
                walking = false;
            } else if (walking && !IsOpaqueBufferOp(r.colorOp) && !previousOpaque) {
                translucent = true;
            }
            if (r.texFlags & GR_TEXFLAG_PASS_BREAK) flags |= SHADER_PASS_BREAK;
            continue;
        }
        // Stages that keep alpha do not touch this, so a terminator is judged by the last stage
        // that did set alpha.
        if (r.alphaOp != GR_TEXOP_KEEP) previousOpaque = (r.texFlags & GR_TEXFLAG_OPAQUE_BLEND) != 0;
        if (r.texArray >= 0 && r.texArray < 32) {
            arrayBits |= 1u << r.texArray;
            if ((uint32_t)r.texArray + 1 > shader->m_texArrayRange) shader->m_texArrayRange = r.texArray + 1;
        }
        if ((r.texFlags & GR_TEXFLAG_TRANSFORM) && (uint32_t)r.texTransform + 1 > shader->m_texTransformRange)
            shader->m_texTransformRange = r.texTransform + 1;
        if (r.texFlags & GR_TEXFLAG_BUMP) flags |= GR_SHADER_BUMP;
        if (r.texArray == -2 || r.texArray == -3) flags |= SHADER_GENERATED_COORDS;
        if (r.argFlags & (ARG1_CONST_COLOR | ARG1_CONST_ALPHA | ARG2_CONST_COLOR | ARG2_CONST_ALPHA))
            flags |= SHADER_CONSTANT;
        if (r.argFlags & (ARG1_VERTEX_COLOR | ARG1_VERTEX_ALPHA | ARG2_VERTEX_COLOR | ARG2_VERTEX_ALPHA))
            flags |= SHADER_VERTEX_COLOR;
        if (r.texFlags & GR_TEXFLAG_PASS_BREAK) flags |= SHADER_PASS_BREAK;
    }
    // The array indices in use must run from 0 without gaps. Arrays 0 and 1 give range 2 and mask
    // 3, equal to the bits seen. Arrays 0 and 2 give range 3 and mask 7 against bits 5, which
    // asserts.
    if ((1u << shader->m_texArrayRange) - 1 != arrayBits)
        ASSERT_TEXT("(1u << m_texArrayRange) - 1 == texArrayBits");
    if (!anyLoadPass) flags |= GR_SHADER_READS_FRAME_BUFFER;
    if (translucent) {
        flags |= GR_SHADER_TRANSLUCENT;
        // GR_TEXOPS stands for no terminator seen yet. Drawing order is irrelevant only if each
        // pass blends with the same operation and that is 3 or 13: 3 and 3 set nothing, while 3
        // and 13 set the flag on the second pass.
        uint32_t firstOp = GR_TEXOPS;
        for (unsigned i = 0; i < data.m_records.Count(); ++i) {
            const GrStageDef& r = data.m_records[i];
            if (r.alphaOp != GR_TEXOPS) continue;
            if (firstOp == GR_TEXOPS) firstOp = r.colorOp;
            if ((r.colorOp != 3 && r.colorOp != 13) || r.colorOp != firstOp)
                flags |= GR_SHADER_ORDER_DEPENDENT;
        }
    }
    shader->m_flags |= flags;
}

// Operations 17 to 22 are stored as their counterparts in the table: 19 has index 2 and becomes 4.
// Others pass unchanged. Since this happens before hashing, either form finds the same shader.
uint32_t StoredBufferOp(uint32_t op) {
    static const uint32_t s_stored[6] = {1, 2, 4, 5, 7, 8}; // for 17..22
    return op >= 17 && op <= 22 ? s_stored[op - 17] : op;
}

// Hashes the records as 32-bit words, hence the division by 4. The split into passes enters
// through the pass count and the terminators among the records.
uint32_t HashMultiPass(uint32_t flags, const CIGrShaderData& data) {
    const uint32_t h = IGrInternHash(data.m_passRecords.Count(), flags & GR_SHADER_GIVEN_MASK);
    return IGrInternHash(h, data.m_records.Ptr(), data.m_records.Bytes() / 4);
}

bool EqualsMultiPass(const CIGrMaterialShader* shader, uint32_t flags, const CIGrShaderData& data) {
    const CIGrShaderData& other = *shader->m_data;
    // The records are compared as raw bytes, so each field must have been given a value, even
    // those a stage does not use. The counts are tested first so that memcmp reads no further than
    // either array goes.
    return (shader->m_flags & GR_SHADER_GIVEN_MASK) == (flags & GR_SHADER_GIVEN_MASK) &&
           other.m_passRecords.Count() == data.m_passRecords.Count() &&
           other.m_records.Count() == data.m_records.Count() &&
           !memcmp(other.m_passRecords.Ptr(), data.m_passRecords.Ptr(), data.m_passRecords.Bytes()) &&
           !memcmp(other.m_records.Ptr(), data.m_records.Ptr(), data.m_records.Bytes());
}

} // namespace

void IGrShaderCompleteLayered(const CIGrShaderData& data, GrStageDef* stages, unsigned count) {
    CompleteLayeredRecords(data, stages, count);
}

// Layered and multi-pass shaders have m_data, whose kind tells which table holds the link.
// Programmable shaders leave m_data unset and unlink themselves from their own table in their own
// destructor.
CIGrMaterialShader::~CIGrMaterialShader() {
    if (m_data) {
        (m_data->m_kind == CIGrShaderData::KIND_LAYERED ? LayeredTable() : MultiPassTable()).Unlink(&m_link);
        m_data->DecRef();
    }
}

// Returns the shared shader without adding a reference for the caller. The key is normalised
// first, so the search and a new shader both work from the same form of the layers.
CIGrMaterialShader* IGrShaderGetLayered(unsigned layerCount, const uint32_t* texOp, const uint32_t* texFlags,
                                        const int32_t* texArray, const int32_t* texTransform,
                                        uint32_t shaderFlags, uint32_t targetMask) {
    ASSERT(layerCount && layerCount <= 32);
    LayeredKey key;
    BuildLayeredKey(&key, layerCount, texOp, texFlags, texArray, texTransform, shaderFlags);
    const uint32_t hash = HashLayered(key);
    THashTable<ShaderLink>& table = LayeredTable();
    for (ShaderLink* link = table.FindHash(hash); link; link = table.FindHashNext(link))
        if (link->m_object->m_targetMask == targetMask && EqualsLayered(link->m_object, key))
            return link->m_object;

    CIGrShaderData* data = new CIGrShaderData(CIGrShaderData::KIND_LAYERED);
    // This is the shader's reference to its data, given back in the shader's destructor.
    data->IncRef();
    data->m_texOp.Assign(key.texOp, layerCount);
    data->m_texArray.Assign(key.texArray, layerCount);
    data->m_texTransform.Assign(key.texTransform, layerCount);
    data->m_texFlags.Assign(key.texFlags, layerCount);
    CIGrShaderLayered* shader = new CIGrShaderLayered;
    shader->m_data = data;
    shader->m_flags = key.flags;
    shader->m_targetMask = targetMask;
    table.Add(&shader->m_link, hash);
    shader->AssignId(DDI_SHADER);
    // Runs after the flags are set to the key's, because it adds to them, and after the layer
    // arrays are filled, because it reads them.
    DeriveLayered(shader);
    return shader;
}

// Buffer operations and stage counts are indexed by pass, the other arrays by a stage number that
// runs through all passes. Unlike the layered case, the data object is built before the search and
// dropped again if an equal shader exists.
CIGrMaterialShader* IGrShaderGetMultiPass(unsigned passCount, const uint32_t* bufferOp,
                                          const uint32_t* stageCount, unsigned stageTotalCount,
                                          const uint32_t* argFlags, const int32_t* texLayer,
                                          const uint32_t* texColorOp, const uint32_t* texAlphaOp,
                                          const uint32_t* texFlags, const int32_t* texArray,
                                          const int32_t* texTransform, uint32_t shaderFlags,
                                          uint32_t targetMask) {
    CIGrShaderData* data = new CIGrShaderData(CIGrShaderData::KIND_MULTI_PASS);
    data->IncRef();
    unsigned s = 0;
    for (unsigned p = 0; p < passCount; ++p) {
        // Certain flags spread from a stage to the later stages of its pass and to the terminator.
        // With a pass break on the second of three stages, the first lacks it while the third and
        // the terminator have it. The next pass starts again from zero.
        uint32_t carry = 0;
        if (s + stageCount[p] > stageTotalCount) ASSERT_TEXT("stage < stageTotalCount");
        for (unsigned n = 0; n < stageCount[p]; ++n, ++s) {
            // All nine fields must be set, since the hash and the comparison read the whole
            // record.
            GrStageDef& r = *data->m_records.New();
            r.argFlags = argFlags ? argFlags[s] : 0;
            r.colorOp = texColorOp[s];
            r.alphaOp = texAlphaOp[s];
            r.texLayer = texLayer[s];
            r.texArray = texArray ? texArray[s] : 0;
            uint32_t flags = (texFlags ? texFlags[s] : 0) | carry;
            r.texTransform = (flags & GR_TEXFLAG_TRANSFORM) ? (texTransform ? texTransform[s] : 0) : -1;
            r.pixelProgramId = r.vertexProgramId = -1;
            // The array decides the two 3D flags, whatever the caller gave: a negative one adds
            // the procedural flag, any other removes the generated one. BuildLayeredKey follows
            // the same rule.
            if (r.texArray < 0)
                flags |= DDI_TEXFLAG_PROCEDURAL_3D;
            else
                flags &= ~GR_TEXFLAG_GENERATED_3D;
            if (r.colorOp == GR_TEXOP_BUMP || r.alphaOp == GR_TEXOP_BUMP) flags |= GR_TEXFLAG_BUMP;
            r.texFlags = flags;
            carry |= flags & (GR_TEXFLAG_CARRY | GR_TEXFLAG_PASS_BREAK);
        }
        // Closes the pass. GR_TEXOPS as the alpha operation marks the record as a terminator, and
        // its colour operation is how the pass goes into the frame buffer.
        const GrStageDef terminator = {GR_STAGE_NO_ARRAY, StoredBufferOp(bufferOp[p]), GR_TEXOPS, carry, -1,
                                       GR_STAGE_NO_ARRAY, GR_STAGE_NO_ARRAY,           -1,        -1};
        data->m_records.Add(terminator);
        // The terminator is counted too, so a pass with 2 stages has 3 records. GetPass adds up
        // these counts to find where a pass begins.
        data->m_passRecords.Add(stageCount[p] + 1);
    }
    if (s != stageTotalCount) ASSERT_TEXT("stage == stageTotalCount");

    const uint32_t flags = shaderFlags & GR_SHADER_GIVEN_MASK;
    const uint32_t hash = HashMultiPass(flags, *data);
    THashTable<ShaderLink>& table = MultiPassTable();
    for (ShaderLink* link = table.FindHash(hash); link; link = table.FindHashNext(link)) {
        CIGrMaterialShader* found = link->m_object;
        if (found->m_targetMask != targetMask || !EqualsMultiPass(found, flags, *data)) continue;
        // Gives back the one reference taken at the top, as the shader found has its own equal
        // data.
        data->DecRef();
        return found;
    }
    CIGrShaderMultiPass* shader = new CIGrShaderMultiPass;
    shader->m_data = data;
    shader->m_flags = flags;
    shader->m_targetMask = targetMask;
    table.Add(&shader->m_link, hash);
    shader->AssignId(DDI_SHADER);
    DeriveMultiPass(shader);
    return shader;
}

// The flags and target mask are written before the pass is fetched, so the caller has them even
// when 0 is returned. A result of 0 means that stages holds the substitute pass and not the
// shader's own.
uint32_t DdiShaderGetPass(uint32_t shaderId, uint32_t pass, uint32_t* stageCounts, void* stageDefs,
                          uint32_t* shaderFlags, uint32_t* targetMask, uint32_t* lastPass) {
    ASSERT(stageCounts && stageDefs && shaderFlags && targetMask && lastPass);
    CIGrMaterialShader* shader = static_cast<CIGrMaterialShader*>(DdiIdDeref(DDI_SHADER, shaderId));
    *shaderFlags = shader->m_flags;
    *targetMask = shader->m_targetMask;
    GrStageDef* stages = static_cast<GrStageDef*>(stageDefs);
    if (shader->GetPass(pass, stageCounts, stages, lastPass)) return 1;
    // Why: a back end that cannot fit the pass still draws something: the vertex colour, replacing the frame
    // buffer.
    stageCounts[pass] = 2;
    // The 0x10 is ARG1_VERTEX_COLOR, on a stage without a texture. The second record is the
    // terminator, whose load operation replaces the frame buffer.
    stages[0] = {0x10, GR_TEXOP_LOAD, GR_TEXOP_KEEP, 0, -1, -1, -1, -1, -1};
    stages[1] = {0, GR_TEXOP_LOAD, GR_TEXOPS, 0, -1, -1, -1, -1, -1};
    return 0;
}

// Answered by the shader's class; the generated shaders return 0.
uint32_t DdiShaderIsBinary(uint32_t shaderId) {
    return static_cast<CIGrMaterialShader*>(DdiIdDeref(DDI_SHADER, shaderId))->IsBinary();
}
