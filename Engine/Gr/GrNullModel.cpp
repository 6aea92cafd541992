// GrNullModel.cpp: the headless core's models and its one adapter: each object keeps what it was made with
// so that tests can see it, and draws nothing. Models hold real geosets and materials.
#include "Engine/Gr/GrNullLocal.h"

#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrGeosetLocal.h"
#include "Engine/Gr/GrMaterialLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Str.h"
#include "Platform/Kernel/PlatCritSect.h"

#include <atomic>
#include <cstring>

namespace {

constexpr uint32_t GR_MODEL_KEY = HANDLE_KEY('g', 'r', 'm', 'd');

std::atomic<uint32_t> s_adapterFlags{GR_ADAPTER_HW_CURSOR};
std::atomic<uint64_t> s_adapterMemory{0};
std::atomic<unsigned> s_live[GR_NULL_OBJECT_KINDS];

// Why: a reference may be dropped on any thread (handles are closed where their owner ends), so the
// objects count themselves atomically.
class CGrNullObject : public CDdiObject {
public:
    explicit CGrNullObject(unsigned kind) : m_kind(kind) { ++s_live[kind]; }
    ~CGrNullObject() override { --s_live[m_kind]; }

private:
    unsigned m_kind;
};

class CGrNullModel : public CGrNullObject {
public:
    CGrNullModel() : CGrNullObject(GR_NULL_MODELS) {}
    ~CGrNullModel() override {
        for (unsigned i = 0; i < m_geosets.Count(); ++i) m_geosets[i]->DecRef();
        for (unsigned i = 0; i < m_materials.Count(); ++i)
            if (m_materials[i]) m_materials[i]->DecRef();
    }
    TArray<CIGrGeoset*> m_geosets;
    TArray<CIGrMaterial*> m_materials;
    unsigned m_transforms = 0;
    GrMatrix m_world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    unsigned m_cameras = 0;
    uint32_t m_tag = 0;
    unsigned m_category = 0;
    unsigned m_alpha = 255;
    bool m_visible = true;
    int32_t m_cacheRefs = 0;
};

template <class T> T* Object(HHandle handle, uint32_t key) {
    ASSERT(handle);
    return static_cast<T*>(HandleGetObject(handle, key));
}
} // namespace

// ---- The adapter ----

unsigned GrDeviceEnumAdapter(unsigned interfaceId, unsigned adapter, unsigned nameChars, wchar* name,
                             uint32_t* flags, void* info) {
    GrNullCoreRecord(GR_NULL_CALL_ENUM_ADAPTER, adapter, (float)interfaceId);
    if (interfaceId || adapter) return 0;
    if (name && nameChars) StrCopy(name, u"Null", nameChars);
    if (flags) *flags = s_adapterFlags.load();
    if (info) static_cast<GrAdapterInfo*>(info)->videoMemoryBytes = s_adapterMemory.load();
    return 1;
}

void GrNullSetAdapterMemory(uint64_t bytes) {
    s_adapterMemory.store(bytes);
}

void GrNullSetAdapterFlags(uint32_t flags) {
    s_adapterFlags.store(flags);
}

// ---- Materials, geosets, models ----

HGrModel GrModelCreate(unsigned count, const HGrGeoset* geosets, const HGrMaterial* materials,
                       unsigned reserved1, unsigned reserved2) {
    ASSERT(count && geosets && materials && !reserved1 && !reserved2);
    GrNullCoreRecord(GR_NULL_CALL_MODEL_CREATE, 0, (float)count);
    CGrNullModel* model = new CGrNullModel;
    for (unsigned i = 0; i < count; ++i) {
        CIGrGeoset* geoset = IGrGeosetFromHandle(geosets[i]);
        CIGrMaterial* material = materials[i] ? IGrMaterialFromHandle(materials[i]) : nullptr;
        geoset->IncRef();
        if (material) material->IncRef();
        model->m_geosets.Add(geoset);
        model->m_materials.Add(material);
    }
    return HandleCast<HGrModel>(HandleCreate(model, "HGrModel", GR_MODEL_KEY, nullptr, nullptr));
}

void GrModelSetTransform(HGrModel model, unsigned index) {
    ASSERT(!index);
    CGrNullModel* object = Object<CGrNullModel>(model, GR_MODEL_KEY);
    ++object->m_transforms;
    object->m_world = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    GrNullCoreRecord(GR_NULL_CALL_MODEL_SET_TRANSFORM, 0, (float)index);
}

void GrModelSetSubmodelMaterial(HGrModel model, unsigned submodel, HGrMaterial material) {
    CGrNullModel* object = Object<CGrNullModel>(model, GR_MODEL_KEY);
    ASSERT(submodel < object->m_materials.Count());
    CIGrMaterial* next = material ? IGrMaterialFromHandle(material) : nullptr;
    if (next) next->IncRef();
    if (object->m_materials[submodel]) object->m_materials[submodel]->DecRef();
    object->m_materials[submodel] = next;
    GrNullCoreRecord(GR_NULL_CALL_MODEL_SET_MATERIAL, 0, (float)submodel);
}

// ---- Viewport-era additions: modifiable textures, colours, model state ----

namespace {

CGrNullModel* Model(HGrModel model) {
    return Object<CGrNullModel>(model, GR_MODEL_KEY);
}

void MaterialInfo(const CIGrMaterial* material, GrNullMaterialInfo* info) {
    *info = {};
    if (!material) return;
    info->flags = material->m_flags;
    info->sortOrder = (int32_t)material->m_sortOrder;
    const TArray<CIGrTexture*>& textures = material->m_textures->m_texture;
    info->layers = textures.Count();
    const CIGrShaderData* data = material->m_shader->m_data;
    const bool layered = data && data->m_kind == CIGrShaderData::KIND_LAYERED;
    for (unsigned i = 0; i < info->layers && i < 2; ++i) {
        info->operations[i] = layered ? data->m_texOp[i] : 0;
        info->layerFlags[i] = layered ? data->m_texFlags[i] : 0;
        info->textureIds[i] = IGrTextureGetDdiId(textures[i]);
    }
}

const CIGrGeosetData* Geoset(HGrModel model, unsigned submodel) {
    const CGrNullModel* object = Model(model);
    ASSERT(submodel < object->m_geosets.Count());
    return object->m_geosets[submodel]->m_data;
}

} // namespace

void GrModelsCache(unsigned count, const HGrModel* models) {
    ASSERT(!count || models);
    GrNullCoreRecord(GR_NULL_CALL_MODELS_CACHE, 0, (float)count);
    for (unsigned i = 0; i < count; ++i) {
        CGrNullModel* object = Model(models[i]);
        object->IncRef();
        ++object->m_cacheRefs;
    }
}

void GrModelsUncache(unsigned count, const HGrModel* models) {
    ASSERT(!count || models);
    GrNullCoreRecord(GR_NULL_CALL_MODELS_UNCACHE, 0, (float)count);
    for (unsigned i = 0; i < count; ++i) {
        CGrNullModel* object = Model(models[i]);
        ASSERT(object->m_cacheRefs > 0);
        --object->m_cacheRefs;
        object->DecRef();
    }
}

void GrModelSetTag(HGrModel model, uint32_t tag) {
    Model(model)->m_tag = tag;
}

void GrModelSetCategory(HGrModel model, unsigned category) {
    ASSERT(category < 32);
    Model(model)->m_category = category;
}

void GrModelSetAlpha(HGrModel model, unsigned alpha) {
    ASSERT(alpha <= 255);
    Model(model)->m_alpha = alpha;
}

void GrModelSetVisible(HGrModel model, unsigned visible) {
    Model(model)->m_visible = visible != 0;
}

void GrModelSetCamera(HGrModel model) {
    ++Model(model)->m_cameras;
}

void GrModelsSetCamera(unsigned count, const HGrModel* models) {
    ASSERT(!count || models);
    for (unsigned i = 0; i < count; ++i) ++Model(models[i])->m_cameras;
}

void GrNullModelGetInfo(HGrModel model, GrNullModelInfo* info) {
    ASSERT(info);
    const CGrNullModel* object = Model(model);
    *info = {object->m_tag,     object->m_category,  object->m_alpha,
             object->m_visible, object->m_cacheRefs, object->m_transforms,
             object->m_world,   object->m_cameras,   object->m_geosets.Count()};
}

void GrNullModelGetMaterial(HGrModel model, unsigned submodel, GrNullMaterialInfo* info) {
    ASSERT(info);
    const CGrNullModel* object = Model(model);
    ASSERT(submodel < object->m_materials.Count());
    MaterialInfo(object->m_materials[submodel], info);
}

void GrNullMaterialGetInfo(HGrMaterial material, GrNullMaterialInfo* info) {
    ASSERT(info);
    MaterialInfo(IGrMaterialFromHandle(material), info);
}

unsigned GrNullModelGetVertices(HGrModel model, unsigned submodel, float* floats, unsigned count) {
    const CIGrGeosetData* geoset = Geoset(model, submodel);
    const unsigned total = geoset->m_vertexCount;
    const unsigned copied = count < total ? count : total;
    ConvertFvf(floats, 0, GR_VERTEX_XYZ_UV, geoset->m_vertices.Ptr(), geoset->m_fvf, copied, nullptr, 0);
    return total;
}

unsigned GrNullModelGetIndices(HGrModel model, unsigned submodel, uint16_t* indices, unsigned count) {
    const CIGrGeosetData* geoset = Geoset(model, submodel);
    const unsigned total = geoset->m_index.Count();
    const unsigned copied = count < total ? count : total;
    if (copied) memcpy(indices, geoset->m_index.Ptr(), copied * sizeof(uint16_t));
    return total;
}

namespace {

const CIGrTexture* FirstTexture(HGrModel model, unsigned submodel) {
    const CGrNullModel* object = Model(model);
    ASSERT(submodel < object->m_materials.Count());
    const CIGrMaterial* material = object->m_materials[submodel];
    if (!material || !material->m_textures->m_texture.Count()) return nullptr;
    return material->m_textures->m_texture[0];
}

} // namespace

uint32_t GrNullModelTexel(HGrModel model, unsigned submodel, unsigned x, unsigned y) {
    const CIGrTexture* texture = FirstTexture(model, submodel);
    return texture ? IGrTexture2dTexel(IGrTextureGetDdiId(texture), x, y) : 0;
}

uint32_t GrNullModelTextureId(HGrModel model, unsigned submodel) {
    const CIGrTexture* texture = FirstTexture(model, submodel);
    return texture ? IGrTextureGetDdiId(texture) : DDI_INVALID_ID;
}

unsigned GrNullLiveCount(unsigned kind) {
    ASSERT(kind < GR_NULL_OBJECT_KINDS);
    if (kind == GR_NULL_TEXTURES) return IGrTexture2dCount();
    if (kind == GR_NULL_GEOSETS) return IGrGeosetLiveCount();
    if (kind == GR_NULL_MATERIALS) return IGrMaterialLiveCount();
    return s_live[kind].load();
}

uint32_t GrNullTextureTexel(HGrTexture texture, unsigned x, unsigned y) {
    return IGrTexture2dTexel(GrTextureGetDdiId(texture), x, y);
}

uint32_t GrNullTextureIdTexel(uint32_t textureId, unsigned x, unsigned y) {
    return IGrTexture2dTexel(textureId, x, y);
}

uint32_t GrNullColorTexel(uint32_t argb) {
    HGrTexture texture = GrTextureCreateColorEx(&argb, 0);
    const uint32_t texel = GrNullTextureTexel(texture, 0, 0);
    HandleClose(texture);
    return texel;
}
