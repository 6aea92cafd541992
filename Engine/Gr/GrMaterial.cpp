// GrMaterial.cpp: materials: their interned texture sets and material objects, the creators behind the
// handles, the sort order a material resolves to, and the readiness and draw information the draw code asks.
#include "Engine/Gr/GrMaterialLocal.h"

#include "Engine/Gr/DdiId.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"

#include <atomic>

namespace {

// The key stored with a handle in NewMaterialHandle and given back in IGrMaterialFromHandle; both
// must use the same value for the lookup to match.
constexpr uint32_t GR_MATERIAL_KEY = HANDLE_KEY('g', 'r', 'm', 't');
constexpr unsigned MAX_LAYERS = 32;

// Counts distinct material objects, not handles: GetMaterial raises it only when it makes a new
// object and the destructor lowers it.
std::atomic<unsigned> s_liveMaterials{0};

typedef TInternLink<CIGrMaterialTextures> SetLink;
typedef TInternLink<CIGrMaterial> MaterialLink;

// Why: function-local, so that a material made from a static initialiser finds its tables set up.
THashTable<SetLink>& TextureSetTable() {
    static TInternTable<SetLink> s_table;
    return s_table.m_table;
}
THashTable<MaterialLink>& MaterialTable() {
    static TInternTable<MaterialLink> s_table;
    return s_table.m_table;
}

// ---- Texture sets ----

bool SameTextures(const CIGrMaterialTextures* set, CIGrTexture* const* textures, unsigned count) {
    // Equality is by texture pointer and position, so the sets {A, B} and {B, A} are different
    // objects.
    if (set->m_texture.Count() != count) return false;
    for (unsigned i = 0; i < count; ++i)
        if (set->m_texture[i] != textures[i]) return false;
    return true;
}

CIGrMaterialTextures* GetTextureSet(CIGrTexture* const* textures, unsigned count) {
    // The count seeds the hash and the texture pointers are folded in by order. A hash match alone
    // proves nothing, so each candidate still goes through SameTextures.
    uint32_t hash = count;
    for (unsigned i = 0; i < count; ++i) hash = IGrInternHash(hash, textures[i]);
    THashTable<SetLink>& table = TextureSetTable();
    for (SetLink* link = table.FindHash(hash); link; link = table.FindHashNext(link)) {
        CIGrMaterialTextures* set = link->m_object;
        // The set is returned without a new reference, whether found or fresh. The caller gets one
        // only through a material, and calls DropIfUnused afterwards.
        if (SameTextures(set, textures, count)) return set;
    }
    CIGrMaterialTextures* set = new CIGrMaterialTextures;
    set->m_texture.Assign(textures, count);
    // The generation is noted before the ids are read, so if it moves on later, Ids() sees a stale
    // stamp and reads them again.
    set->m_generation = GrTextureGetGeneration();
    set->m_textureId.SetCount(count);
    for (unsigned i = 0; i < count; ++i) {
        // The set keeps one reference on every entry, released in its destructor; a texture listed
        // twice is counted twice.
        textures[i]->IncRef();
        set->m_textureId[i] = IGrTextureGetDdiId(textures[i]);
        if (IGrTextureGetType(textures[i]) == DDI_TEXTURE_CUBE) set->m_cubeMask |= 1u << (i % 32);
    }
    table.Add(&set->m_link, hash);
    // This id is what GrMaterialGetDrawInfo reports and what DdiMaterialGetTextures turns back
    // into the set.
    set->AssignId(DDI_MATERIAL_TEXTURES);
    return set;
}

// Bit i stands for entry i, so a plain texture followed by two render targets gives 0x6. Null
// entries are skipped.
uint32_t TargetMask(CIGrTexture* const* textures, unsigned count) {
    uint32_t mask = 0;
    for (unsigned i = 0; i < count; ++i)
        if (textures[i] && (IGrTextureGetFlags(textures[i]) & DDI_TEXTURE_RENDER_TARGET))
            mask |= 1u << (i % 32);
    return mask;
}

// ---- Flags and sort orders ----

// What the material flags (and a sort order of 1) ask of the generated shader.
uint32_t ShaderFlagsFromMaterial(uint32_t f, uint32_t sortOrder) {
    // Exactly one of the three culling bits is set, and disabled culling wins over 0x200000. For
    // example, flags 0x400 with sort order 1 give 0x4, then 0x800 from the table, 0x20000000 below
    // it and 0x2000 at the end: 0x20002804.
    uint32_t s = (f & GR_MATERIAL_DISABLE_CULLING) ? 0x10 : (f & 0x200000) ? 0x8 : 0x4;
    struct Pair {
        uint32_t material, shader;
    };
    static const Pair s_direct[] = {
        {0x1, 0x2},     {0x8, 0x20},      {0x10, 0x40},         {0x20, 0x80},        {0x40, 0x100},
        {0x400, 0x800}, {0x8000, 0x8000}, {0x1000000, 0x80000}, {0x800000, 0x20000}, {0x2000000, 0x80000000}};
    for (const Pair& p : s_direct)
        if (f & p.material) s |= p.shader;
    if (f & (0x400 | 0x8000)) s |= 0x20000000;
    // At most one of these four bits is passed on, the first match winning. Flags 0x300000 yield
    // 0x800000 here, though the culling choice above has still looked at 0x200000.
    // ResolveSortOrder tests the first three in the same order, so shader and sort order agree.
    if (f & 0x100000)
        s |= 0x800000;
    else if (f & 0x200000)
        s |= 0x1000000;
    else if (f & 0x400000)
        s |= 0x2000000;
    else if (f & 0x10000)
        s |= 0x10000;
    // This tests the order as the caller requested it, before ResolveSortOrder; a default order
    // does not set the bit.
    if (sortOrder == 1) s |= 0x2000;
    return s;
}

bool IsOpaqueSort(uint32_t sortOrder) {
    return sortOrder == 1 || sortOrder == 2 || sortOrder == 3;
}

uint32_t ResolveSortOrder(uint32_t requested, uint32_t materialFlags, bool translucent) {
    // The material flags choose the order only when the caller left it at default. An explicit
    // order is kept or replaced below without looking at them.
    if (requested == GR_SORT_DEFAULT) {
        if (materialFlags & 0x100000) return 12;
        if (materialFlags & 0x200000) return 13;
        if (materialFlags & 0x400000) return 14;
        return translucent ? 11 : 2;
    }
    // Orders 12 to 14 are accepted for translucent and opaque shaders alike, so they must be let
    // through before the two checks below, where an opaque shader would lose them.
    if (requested >= 12 && requested <= 14) return requested;
    if (translucent) {
        if (!IsOpaqueSort(requested)) return requested;
        LogMsg(LOG_ERROR, u"Sort order %u not valid for translucent material", requested);
        // A mismatch is logged and replaced, never refused: order 2 on a translucent shader
        // becomes 11, and order 5 on an opaque one becomes 2.
        return 11;
    }
    if (IsOpaqueSort(requested)) return requested;
    LogMsg(LOG_ERROR, u"Sort order %u not valid for opaque material", requested);
    return 2;
}

// The shared material of this texture set and shader, with one reference for the caller; a new material
// takes one on each of them.
CIGrMaterial* GetMaterial(CIGrMaterialTextures* textures, CIGrMaterialShader* shader, uint32_t flags,
                          uint32_t sortOrder) {
    if (sortOrder >= GR_SORTS) ASSERT_TEXT("sortOrder < GR_SORTS");
    // Why: a file material takes its sort order from its file; a shared shader already bound by another
    // material may be translucent, which must not turn the placeholder order into a complaint.
    const uint32_t order =
        shader->IsBinary()
            ? sortOrder
            : ResolveSortOrder(sortOrder, flags, (shader->m_flags & GR_SHADER_TRANSLUCENT) != 0);
    // These three bits matter only to an order-dependent shader. Clearing them before hashing and
    // comparing lets materials that differ in nothing else share one object: 0x20080 and 0x80 both
    // end as 0x80.
    if (!(shader->m_flags & GR_SHADER_ORDER_DEPENDENT)) flags &= ~(0x20000u | 0x40000u | 0x80000u);
    // The sort order is left out of the hash, so materials differing only in order land on the
    // same hash and are told apart by the comparison in the loop.
    const uint32_t hash = IGrInternHash(IGrInternHash(IGrInternHash(0, textures), shader), flags);
    THashTable<MaterialLink>& table = MaterialTable();
    for (MaterialLink* link = table.FindHash(hash); link; link = table.FindHashNext(link)) {
        CIGrMaterial* m = link->m_object;
        // Why: a file material's sort order comes from its file when it is bound, so it is not compared.
        if (m->m_textures == textures && m->m_shader == shader && m->m_flags == flags &&
            (shader->IsBinary() || m->m_sortOrder == order)) {
            // Found and new materials both leave here with one reference added for the caller,
            // which must release it or pass it to NewMaterialHandle.
            m->IncRef();
            return m;
        }
    }
    CIGrMaterial* material = new CIGrMaterial;
    textures->IncRef();
    shader->IncRef();
    material->m_textures = textures;
    material->m_shader = shader;
    material->m_flags = flags;
    material->m_sortOrder = order;
    // A file material starts unready, which is what makes BindIfNeeded bind it later; the others
    // are complete from the start.
    material->m_ready = shader->IsBinary() ? 0 : 1;
    table.Add(&material->m_link, hash);
    material->IncRef();
    ++s_liveMaterials;
    return material;
}

// Why: a freshly made texture set or shader has no reference until a material takes one; when the material
// turned out to exist already, one that nobody holds must go.
template <class T> void DropIfUnused(T* object) {
    // Must run after GetMaterial, since a fresh object has a count of zero until a material takes
    // its reference. The paired IncRef and DecRef send an unheld object through the ordinary
    // release path.
    if (!object->RefCount()) {
        object->IncRef();
        object->DecRef();
    }
}

HGrMaterial NewMaterialHandle(CIGrMaterial* material) {
    // Consumes the caller's reference on the material, so the caller must not release it again.
    HGrMaterial handle =
        HandleCast<HGrMaterial>(HandleCreate(material, "HGrMaterial", GR_MATERIAL_KEY, nullptr, nullptr));
    material->DecRef(); // the handle holds it now
    return handle;
}

} // namespace

// ---- Objects ----

CIGrMaterialTextures::~CIGrMaterialTextures() {
    // Unlinking keeps later lookups from finding a set that is being destroyed.
    TextureSetTable().Unlink(&m_link);
    for (unsigned i = 0; i < m_texture.Count(); ++i) m_texture[i]->DecRef();
}

const TArray<uint32_t>& CIGrMaterialTextures::Ids() {
    const uint32_t generation = GrTextureGetGeneration();
    // Texture ids can change when the global generation moves on, so the cached ones are refreshed
    // lazily here. They are rewritten in place and their count stays the same.
    if (generation != m_generation) {
        for (unsigned i = 0; i < m_texture.Count(); ++i) m_textureId[i] = IGrTextureGetDdiId(m_texture[i]);
        m_generation = generation;
    }
    return m_textureId;
}

CIGrMaterial::~CIGrMaterial() {
    // The material leaves the table before it lets go of its set and shader, which may themselves
    // be destroyed if this was their last user.
    MaterialTable().Unlink(&m_link);
    --s_liveMaterials;
    if (m_textures) m_textures->DecRef();
    if (m_shader) m_shader->DecRef();
}

CIGrMaterial* IGrMaterialFromHandle(HGrMaterial material) {
    ASSERT(material);
    return static_cast<CIGrMaterial*>(HandleGetObject(material, GR_MATERIAL_KEY));
}

unsigned IGrMaterialLiveCount() {
    return s_liveMaterials.load();
}

// ---- Creation ----

CIGrMaterial* GrMaterialCreateFromTextures(unsigned layerCount, CIGrTexture* const* textures,
                                           const uint32_t* texOps, const uint32_t* texFlags,
                                           const int32_t* texArray, const int32_t* texTransform,
                                           uint32_t flags, uint32_t sortOrder) {
    // The limit matches the 32 bits of the per-layer masks and the size of the array in
    // GrMaterialCreate.
    if (!layerCount || layerCount > MAX_LAYERS) ASSERT_TEXT("layerCount <= 32");
    // A loading layer hides every layer below it.
    unsigned first = 0;
    // The search runs from the top layer down and stops at the topmost load. With ops {0, 4, 0, 2}
    // it stops at layer 2, so layers 2 and 3 remain. Layer 0 needs no test, because first is
    // already 0, and a single layer skips the loop.
    for (unsigned layer = layerCount - 1; layer >= 1; --layer) {
        if (texOps[layer] >= GR_TEXOP_FIRST_EFFECT) ASSERT_TEXT("texOp[layer] < GR_TEXOP_FIRST_EFFECT");
        if (texOps[layer] == GR_TEXOP_LOAD) {
            first = layer;
            break;
        }
    }
    const unsigned count = layerCount - first;
    // All arrays move together so that index 0 is the lowest visible layer. The optional ones are
    // moved only when given, as a null must stay null to mean absent. A stack with hidden layers
    // thus shares its texture set with one made from the visible layers alone.
    textures += first;
    texOps += first;
    if (texFlags) texFlags += first;
    if (texArray) texArray += first;
    if (texTransform) texTransform += first;
    // Only the kept layers are checked. GetTextureSet takes a reference on each entry, so a null
    // must be caught before it.
    for (unsigned i = 0; i < count; ++i)
        if (!textures[i]) ASSERT_TEXT("m_texture[layer]");

    CIGrMaterialTextures* set = GetTextureSet(textures, count);
    CIGrMaterialShader* shader =
        IGrShaderGetLayered(count, texOps, texFlags, texArray, texTransform,
                            ShaderFlagsFromMaterial(flags, sortOrder), TargetMask(textures, count));
    CIGrMaterial* material = GetMaterial(set, shader, flags, sortOrder);
    DropIfUnused(set);
    DropIfUnused(shader);
    return material;
}

HGrMaterial GrMaterialCreate(unsigned layerCount, const HGrTexture* textures, const uint32_t* texOps,
                             const uint32_t* texFlags, const int32_t* texArray, const int32_t* texTransform,
                             uint32_t flags, uint32_t sortOrder) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    if (!layerCount) ASSERT_TEXT("layerCount");
    if (!textures) ASSERT_TEXT("texture");
    if (!texOps) ASSERT_TEXT("texOp");
    if (sortOrder >= GR_SORTS) ASSERT_TEXT("sortOrder < GR_SORTS");
    if (layerCount > MAX_LAYERS) ASSERT_TEXT("layerCount <= 32");
    // The array has a fixed size, so the layer count must be checked before it is filled.
    CIGrTexture* objects[MAX_LAYERS];
    for (unsigned i = 0; i < layerCount; ++i) objects[i] = IGrTextureFromHandle(textures[i]);
    return NewMaterialHandle(GrMaterialCreateFromTextures(layerCount, objects, texOps, texFlags, texArray,
                                                          texTransform, flags, sortOrder));
}

HGrMaterial GrMaterialCreateMultiPass(unsigned passCount, const uint32_t* bufferOp,
                                      const uint32_t* stageCount, unsigned stageTotalCount,
                                      const uint32_t* argFlags, const HGrTexture* textures,
                                      const uint32_t* texColorOp, const uint32_t* texAlphaOp,
                                      const uint32_t* texFlags, const int32_t* texArray,
                                      const int32_t* texTransform, uint32_t flags, uint32_t sortOrder) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    if (!passCount) ASSERT_TEXT("passCount");
    if (!bufferOp) ASSERT_TEXT("bufferOp");
    if (!stageCount) ASSERT_TEXT("stageCount");
    if (!stageTotalCount) ASSERT_TEXT("stageTotalCount");
    if (!textures) ASSERT_TEXT("texture");
    if (!texColorOp) ASSERT_TEXT("texColorOp");
    if (!texAlphaOp) ASSERT_TEXT("texAlphaOp");
    TArray<CIGrTexture*> objects;
    TArray<int32_t> texLayer;
    texLayer.SetCount(stageTotalCount);
    for (unsigned s = 0; s < stageTotalCount; ++s) {
        if (texColorOp[s] >= GR_TEXOPS) ASSERT_TEXT("texColorOp[stage] < GR_TEXOPS");
        if (texAlphaOp[s] >= GR_TEXOPS) ASSERT_TEXT("texAlphaOp[stage] < GR_TEXOPS");
        // Textures are packed without gaps, because a set cannot hold nulls, and texLayer maps
        // each stage to its place. Stages {A, none, B} give the set {A, B} and the layers {0, -1,
        // 1}.
        texLayer[s] = textures[s] ? (int32_t)objects.Add(IGrTextureFromHandle(textures[s])) : -1;
    }
    CIGrMaterialTextures* set = GetTextureSet(objects.Ptr(), objects.Count());
    CIGrMaterialShader* shader = IGrShaderGetMultiPass(
        passCount, bufferOp, stageCount, stageTotalCount, argFlags, texLayer.Ptr(), texColorOp, texAlphaOp,
        texFlags, texArray, texTransform, ShaderFlagsFromMaterial(flags, sortOrder),
        TargetMask(objects.Ptr(), objects.Count()));
    CIGrMaterial* material = GetMaterial(set, shader, flags, sortOrder);
    DropIfUnused(set);
    DropIfUnused(shader);
    return NewMaterialHandle(material);
}

// ---- Queries ----

unsigned GrMaterialIsReady(CIGrMaterial* material) {
    ASSERT(material);
    // The order of the tests matters: an invalid material is never ready, and one without the wait
    // flag is ready at once, even if its file is not bound yet. Unlike GrMaterialIsValid, this
    // never triggers binding, so it can be polled.
    if (!material->m_valid) return 0;
    if (!(material->m_flags & GR_MATERIAL_WAIT_FOR_TEXTURES)) return 1;
    if (!material->m_ready) return 0;
    CIGrMaterialTextures* set = material->m_textures;
    // The result is remembered on the texture set, so every material sharing the set skips the
    // scan once all its textures have loaded.
    if (!set->m_allLoaded) {
        for (unsigned i = 0; i < set->m_texture.Count(); ++i)
            if (!IGrTextureIsLoaded(set->m_texture[i])) return 0;
        set->m_allLoaded = 1;
    }
    return 1;
}

unsigned GrMaterialIsLoaded(HGrMaterial material) {
    return GrMaterialIsReady(IGrMaterialFromHandle(material));
}

// A file material is bound to its file's contents the first time its draw state, ranges or validity are
// asked for.
static void BindIfNeeded(CIGrMaterial* material) {
    if (!material->m_ready && material->m_shader->IsBinary()) IGrMaterialBind(material);
}

unsigned GrMaterialIsValid(CIGrMaterial* material) {
    ASSERT(material);
    BindIfNeeded(material);
    return material->m_valid;
}

void GrMaterialGetDrawInfo(CIGrMaterial* material, uint32_t* shaderId, uint32_t* shaderFlags,
                           uint32_t* texturesId, uint32_t* materialFlags, uint32_t* sortOrder) {
    ASSERT(material && shaderId && shaderFlags && texturesId && materialFlags && sortOrder);
    // This is tested before binding, so a file material must be created with a placeholder order
    // other than the default; GetMaterial stores that order unresolved.
    if (material->m_sortOrder == GR_SORT_DEFAULT) ASSERT_TEXT("m_sortOrder != GR_SORT_DEFAULT");
    if (!material->m_shader) ASSERT_TEXT("m_shader");
    // Binding has to come before the reads below, since a file material gets its sort order from
    // its file at that point.
    BindIfNeeded(material);
    *shaderId = material->m_shader->m_id;
    *shaderFlags = material->m_shader->m_flags;
    *texturesId = material->m_textures->m_id;
    *materialFlags = material->m_flags;
    *sortOrder = material->m_sortOrder;
}

uint32_t GrMaterialGetTexArrayRange(CIGrMaterial* material) {
    ASSERT(material);
    BindIfNeeded(material);
    return material->m_shader->m_texArrayRange;
}

uint32_t GrMaterialGetTexTransformRange(CIGrMaterial* material) {
    ASSERT(material);
    BindIfNeeded(material);
    return material->m_shader->m_texTransformRange;
}

void GrMaterialTouchTextures(CIGrMaterial* material, uint32_t contextIndex, unsigned maskIndex,
                             float distance) {
    ASSERT(material);
    // Going through Ids() rather than the cached array ensures that current texture ids are
    // touched. The shader's mask for maskIndex selects among them.
    const TArray<uint32_t>& ids = material->m_textures->Ids();
    DdiIdTouchTextures(contextIndex, ids.Count(), ids.Ptr(), material->m_shader->GetTextureMask(maskIndex),
                       distance);
}

void DdiMaterialGetTextures(uint32_t setId, uint32_t* count, const uint32_t** textureIds) {
    ASSERT(count && textureIds);
    CIGrMaterialTextures* set = static_cast<CIGrMaterialTextures*>(DdiIdDeref(DDI_MATERIAL_TEXTURES, setId));
    // The caller receives a pointer into the set's own array, not a copy: it must not outlive the
    // set, and a later Ids() call may rewrite the values.
    const TArray<uint32_t>& ids = set->Ids();
    *count = ids.Count();
    *textureIds = ids.Ptr();
}

// ---- Shared with the file and programmable kinds ----

CIGrMaterialTextures* IGrMaterialGetTextureSet(CIGrTexture* const* textures, unsigned count) {
    // A fresh set comes back with no reference; passing it to IGrMaterialGet either ties it to a
    // material or drops it.
    return GetTextureSet(textures, count);
}

uint32_t IGrMaterialTargetMask(CIGrTexture* const* textures, unsigned count) {
    return TargetMask(textures, count);
}

uint32_t IGrShaderFlagsFromMaterial(uint32_t materialFlags, uint32_t sortOrder) {
    return ShaderFlagsFromMaterial(materialFlags, sortOrder);
}

CIGrMaterial* IGrMaterialGet(CIGrMaterialTextures* textures, CIGrMaterialShader* shader, uint32_t flags,
                             uint32_t sortOrder) {
    // The returned material carries one reference for the caller, normally handed on to
    // IGrMaterialNewHandle. The set and shader are released here if no one holds them, so callers
    // should reach them through the material afterwards.
    CIGrMaterial* material = GetMaterial(textures, shader, flags, sortOrder);
    DropIfUnused(textures);
    DropIfUnused(shader);
    return material;
}

HGrMaterial IGrMaterialNewHandle(CIGrMaterial* material) {
    return NewMaterialHandle(material);
}
