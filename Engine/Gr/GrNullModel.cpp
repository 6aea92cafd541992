// GrNullModel.cpp: the headless core's textures and models, and its one adapter: each object keeps what it
// was made with so that tests can see it, and draws nothing. Models hold real geosets and materials.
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

constexpr uint32_t GR_TEXTURE_KEY = HANDLE_KEY('g', 'r', 't', 'x');
constexpr uint32_t GR_MODEL_KEY = HANDLE_KEY('g', 'r', 'm', 'd');
constexpr unsigned FILE_NAME_CHARS = 260;

std::atomic<uint32_t> s_adapterFlags{GR_ADAPTER_HW_CURSOR};
std::atomic<uint64_t> s_adapterMemory{0};
std::atomic<unsigned> s_live[GR_NULL_OBJECT_KINDS];
std::atomic<uint32_t> s_nextTexture{1};

// Why: a reference may be dropped on any thread (handles are closed where their owner ends), so the
// objects count themselves atomically.
// Textures take a DDI id, so that a device can name them to its back end.
class CGrNullObject : public CDdiObject {
public:
    explicit CGrNullObject(unsigned kind) : m_kind(kind) {
        if (kind == GR_NULL_TEXTURES) AssignId(DDI_TEXTURE);
        ++s_live[kind];
    }
    ~CGrNullObject() override { --s_live[m_kind]; }

private:
    unsigned m_kind;
};

class CGrNullTexture : public CGrNullObject {
public:
    CGrNullTexture() : CGrNullObject(GR_NULL_TEXTURES) {
        m_info.number = s_nextTexture.fetch_add(1);
        m_info.image = m_info.number;
    }
    ~CGrNullTexture() override;

    GrNullTextureInfo m_info = {};
    wchar m_fileName[FILE_NAME_CHARS] = {};
    TArray<uint32_t> m_texels; // ARGB texels, row by row, when made from ARGB bits or a colour
};

// Textures made from files, by name; an entry leaves when its texture goes.
CPlatCritSect& FileLock() {
    static CPlatCritSect s_lock;
    return s_lock;
}
TArray<CGrNullTexture*> s_fileTextures;

CGrNullTexture::~CGrNullTexture() {
    if (!m_info.fromFile) return;
    CPlatCritSectScope scope(FileLock());
    for (unsigned i = 0; i < s_fileTextures.Count(); ++i) {
        if (s_fileTextures[i] != this) continue;
        s_fileTextures[i] = *s_fileTextures.Top();
        s_fileTextures.Trim(s_fileTextures.Count() - 1);
        break;
    }
}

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
CGrNullTexture* Texture(HGrTexture texture) {
    return Object<CGrNullTexture>(texture, GR_TEXTURE_KEY);
}

HGrTexture NewTextureHandle(CGrNullTexture* texture) {
    return HandleCast<HGrTexture>(HandleCreate(texture, "HGrTexture", GR_TEXTURE_KEY, nullptr, nullptr));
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

// ---- Textures ----

HGrTexture GrTextureCreate(const void* bits, unsigned format, const GrImageDims* dims, unsigned levels,
                           uint32_t flags) {
    ASSERT(bits && dims && levels);
    CGrNullTexture* texture = new CGrNullTexture;
    texture->m_info.format = format;
    texture->m_info.dims = *dims;
    texture->m_info.flags = flags;
    if (format == GR_FORMAT_ARGB8888) {
        const unsigned texels = dims->width * dims->height;
        texture->m_texels.SetCount(texels);
        memcpy(texture->m_texels.Ptr(), bits, texels * sizeof(uint32_t));
    }
    GrNullCoreRecord(GR_NULL_CALL_TEXTURE_CREATE, texture->m_info.number, (float)format, (float)dims->width,
                     (float)dims->height, (float)flags);
    return NewTextureHandle(texture);
}

HGrTexture GrTextureCreateFromFile(const wchar* fileName, uint32_t flags) {
    ASSERT(fileName);
    CPlatCritSectScope scope(FileLock());
    for (unsigned i = 0; i < s_fileTextures.Count(); ++i) {
        if (StrCmp(s_fileTextures[i]->m_fileName, fileName)) continue;
        GrNullCoreRecord(GR_NULL_CALL_TEXTURE_FROM_FILE, s_fileTextures[i]->m_info.number, (float)flags);
        return NewTextureHandle(s_fileTextures[i]);
    }
    CGrNullTexture* texture = new CGrNullTexture;
    texture->m_info.format = GR_FORMAT_ARGB8888;
    texture->m_info.flags = flags;
    texture->m_info.fromFile = true;
    StrCopy(texture->m_fileName, fileName, FILE_NAME_CHARS);
    s_fileTextures.Add(texture);
    GrNullCoreRecord(GR_NULL_CALL_TEXTURE_FROM_FILE, texture->m_info.number, (float)flags);
    return NewTextureHandle(texture);
}

HGrTexture GrTextureClone(HGrTexture source) {
    const CGrNullTexture* from = Texture(source);
    CGrNullTexture* texture = new CGrNullTexture;
    const uint32_t number = texture->m_info.number;
    texture->m_info = from->m_info;
    texture->m_info.number = number;
    texture->m_info.fromFile = false;
    GrNullCoreRecord(GR_NULL_CALL_TEXTURE_CLONE, number, (float)from->m_info.number);
    return NewTextureHandle(texture);
}

void GrTextureCopy(HGrTexture dest, const GrPixel*, HGrTexture source, uint32_t) {
    CGrNullTexture* to = Texture(dest);
    const CGrNullTexture* from = Texture(source);
    to->m_info.image = from->m_info.image;
    GrNullCoreRecord(GR_NULL_CALL_TEXTURE_COPY, to->m_info.number, (float)from->m_info.number);
}

void GrNullTextureGetInfo(HGrTexture texture, GrNullTextureInfo* info) {
    ASSERT(info);
    *info = Texture(texture)->m_info;
}

uint32_t GrNullTextureImage(HGrTexture texture) {
    return Texture(texture)->m_info.image;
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

// The first texture of material, null without one.
const CGrNullTexture* FirstTexture(const CIGrMaterial* material) {
    if (!material || !material->m_textures->m_texture.Count()) return nullptr;
    return static_cast<const CGrNullTexture*>(material->m_textures->m_texture[0]);
}

void MaterialInfo(const CIGrMaterial* material, GrNullMaterialInfo* info) {
    *info = {};
    if (!material) return;
    info->flags = material->m_flags;
    info->sortOrder = (int32_t)material->m_sortOrder;
    const TArray<CDdiObject*>& textures = material->m_textures->m_texture;
    info->layers = textures.Count();
    const CIGrShaderData* data = material->m_shader->m_data;
    const bool layered = data && data->m_kind == CIGrShaderData::KIND_LAYERED;
    for (unsigned i = 0; i < info->layers && i < 2; ++i) {
        info->operations[i] = layered ? data->m_texOp[i] : 0;
        info->layerFlags[i] = layered ? data->m_texFlags[i] : 0;
        info->images[i] = static_cast<const CGrNullTexture*>(textures[i])->m_info.image;
    }
}

const CIGrGeosetData* Geoset(HGrModel model, unsigned submodel) {
    const CGrNullModel* object = Model(model);
    ASSERT(submodel < object->m_geosets.Count());
    return object->m_geosets[submodel]->m_data;
}

} // namespace

HGrTexture GrTextureCreateEmpty(unsigned format, const GrImageDims* dims, unsigned, uint32_t flags) {
    ASSERT(dims);
    CGrNullTexture* texture = new CGrNullTexture;
    texture->m_info.format = format;
    texture->m_info.dims = *dims;
    texture->m_info.flags = flags;
    GrNullCoreRecord(GR_NULL_CALL_TEXTURE_EMPTY, texture->m_info.number, (float)format, (float)dims->width,
                     (float)dims->height, (float)flags);
    return NewTextureHandle(texture);
}

HGrTexture GrTextureCreateColorEx(const uint32_t* colour, uint32_t flags) {
    ASSERT(colour);
    CGrNullTexture* texture = new CGrNullTexture;
    texture->m_info.dims = {1, 1};
    texture->m_info.flags = flags;
    texture->m_texels.Add(*colour);
    GrNullCoreRecord(GR_NULL_CALL_TEXTURE_COLOR, texture->m_info.number, (float)flags);
    return NewTextureHandle(texture);
}

void GrTextureBlt(HGrTexture dest, const GrPixel* position, HGrTexture source, const GrPixelRect* sourceRect,
                  unsigned level, uint32_t flags) {
    ASSERT(sourceRect);
    const CGrNullTexture* to = Texture(dest);
    const CGrNullTexture* from = Texture(source);
    const GrPixel at = position ? *position : GrPixel{0, 0};
    GrNullCoreRecord(GR_NULL_CALL_TEXTURE_BLT, to->m_info.number, (float)from->m_info.number, (float)at.x,
                     (float)at.y, (float)level, (float)flags);
}

HGrMaterial GrMaterialCreateColorEx(const uint32_t* colour, uint32_t materialFlags, uint32_t textureFlags) {
    HGrTexture texture = GrTextureCreateColorEx(colour, textureFlags);
    const uint32_t operation = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &operation, nullptr, nullptr, nullptr, materialFlags, 0);
    HandleClose(texture);
    return material;
}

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

uint32_t GrNullModelTexel(HGrModel model, unsigned submodel, unsigned x, unsigned y) {
    const CGrNullModel* object = Model(model);
    ASSERT(submodel < object->m_materials.Count());
    const CGrNullTexture* texture = FirstTexture(object->m_materials[submodel]);
    if (!texture) return 0;
    const GrImageDims& dims = texture->m_info.dims;
    if (x >= dims.width || y >= dims.height) return 0;
    const unsigned index = y * dims.width + x;
    return index < texture->m_texels.Count() ? texture->m_texels[index] : 0;
}

uint32_t GrNullTextureNumber(HGrTexture texture) {
    return Texture(texture)->m_info.number;
}

uint32_t GrNullModelImage(HGrModel model, unsigned submodel) {
    CGrNullModel* object = Object<CGrNullModel>(model, GR_MODEL_KEY);
    ASSERT(submodel < object->m_materials.Count());
    const CGrNullTexture* texture = FirstTexture(object->m_materials[submodel]);
    return texture ? texture->m_info.image : 0;
}

unsigned GrNullLiveCount(unsigned kind) {
    ASSERT(kind < GR_NULL_OBJECT_KINDS);
    if (kind == GR_NULL_GEOSETS) return IGrGeosetLiveCount();
    if (kind == GR_NULL_MATERIALS) return IGrMaterialLiveCount();
    return s_live[kind].load();
}

uint32_t GrTextureGetDdiId(HGrTexture texture) {
    return texture ? Texture(texture)->m_id : DDI_INVALID_ID;
}

// ---- What materials ask of textures ----

CDdiObject* IGrTextureFromHandle(HGrTexture texture) {
    if (!texture) ASSERT_TEXT("tex");
    return Texture(texture);
}

uint32_t IGrTextureGetDdiId(const CDdiObject* texture) {
    return texture->m_id;
}

uint32_t IGrTextureGetFlags(const CDdiObject* texture) {
    return static_cast<const CGrNullTexture*>(texture)->m_info.flags;
}

uint32_t IGrTextureGetType(const CDdiObject*) {
    return DDI_TEXTURE_2D;
}

unsigned IGrTextureIsLoaded(const CDdiObject*) {
    return 1;
}

uint32_t IGrTextureGetIdGeneration() {
    return 0; // a headless texture keeps its id for life
}
