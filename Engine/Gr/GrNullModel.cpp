// GrNullModel.cpp: the headless core's textures, materials, geosets and models, and its one adapter: each
// object keeps what it was made with so that tests can see it, and draws nothing.
#include "Engine/Gr/GrNullLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Str.h"
#include "Platform/Kernel/PlatCritSect.h"

#include <atomic>

namespace {

constexpr uint32_t GR_TEXTURE_KEY = HANDLE_KEY('g', 'r', 't', 'x');
constexpr uint32_t GR_MATERIAL_KEY = HANDLE_KEY('g', 'r', 'm', 't');
constexpr uint32_t GR_GEOSET_KEY = HANDLE_KEY('g', 'r', 'g', 's');
constexpr uint32_t GR_MODEL_KEY = HANDLE_KEY('g', 'r', 'm', 'd');
constexpr unsigned FILE_NAME_CHARS = 260;

std::atomic<uint32_t> s_adapterFlags{GR_ADAPTER_HW_CURSOR};
std::atomic<unsigned> s_live[GR_NULL_OBJECT_KINDS];
std::atomic<uint32_t> s_nextTexture{1};

// Why: a reference may be dropped on any thread (handles are closed where their owner ends), so the
// objects count themselves atomically.
class CGrNullObject : public CRefObject {
public:
    explicit CGrNullObject(unsigned kind) : m_kind(kind) { ++s_live[kind]; }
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

class CGrNullMaterial : public CGrNullObject {
public:
    CGrNullMaterial() : CGrNullObject(GR_NULL_MATERIALS) {}
    ~CGrNullMaterial() override {
        for (unsigned i = 0; i < m_textures.Count(); ++i)
            if (m_textures[i]) m_textures[i]->DecRef();
    }
    TArray<CGrNullTexture*> m_textures;
};

class CGrNullGeoset : public CGrNullObject {
public:
    CGrNullGeoset() : CGrNullObject(GR_NULL_GEOSETS) {}
    unsigned m_vertexCount = 0;
};

class CGrNullModel : public CGrNullObject {
public:
    CGrNullModel() : CGrNullObject(GR_NULL_MODELS) {}
    ~CGrNullModel() override {
        for (unsigned i = 0; i < m_geosets.Count(); ++i) m_geosets[i]->DecRef();
        for (unsigned i = 0; i < m_materials.Count(); ++i)
            if (m_materials[i]) m_materials[i]->DecRef();
    }
    TArray<CGrNullGeoset*> m_geosets;
    TArray<CGrNullMaterial*> m_materials;
    unsigned m_transforms = 0;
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
                             uint32_t* flags, void*) {
    GrNullCoreRecord(GR_NULL_CALL_ENUM_ADAPTER, adapter, (float)interfaceId);
    if (interfaceId || adapter) return 0;
    if (name && nameChars) StrCopy(name, u"Null", nameChars);
    if (flags) *flags = s_adapterFlags.load();
    return 1;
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

HGrMaterial GrMaterialCreate(unsigned layerCount, const HGrTexture* textures, const uint32_t*,
                             const uint32_t*, unsigned reserved1, unsigned reserved2, uint32_t materialFlags,
                             int32_t sortOrder) {
    ASSERT(layerCount && textures && !reserved1 && !reserved2);
    GrNullCoreRecord(GR_NULL_CALL_MATERIAL_CREATE, materialFlags, (float)layerCount, (float)sortOrder);
    CGrNullMaterial* material = new CGrNullMaterial;
    for (unsigned i = 0; i < layerCount; ++i) {
        CGrNullTexture* texture = textures[i] ? Texture(textures[i]) : nullptr;
        if (texture) texture->IncRef();
        material->m_textures.Add(texture);
    }
    return HandleCast<HGrMaterial>(HandleCreate(material, "HGrMaterial", GR_MATERIAL_KEY, nullptr, nullptr));
}

HGrGeoset GrGeosetCreate(unsigned vertexCount, unsigned vertexFormat, const void* vertices,
                         unsigned indexCount, const uint16_t* indices, uint32_t) {
    ASSERT(vertexFormat == GR_VERTEX_XYZ_UV);
    ASSERT(!vertexCount || vertices);
    ASSERT(!indexCount || indices);
    for (unsigned i = 0; i < indexCount; ++i) ASSERT(indices[i] < vertexCount);
    GrNullCoreRecord(GR_NULL_CALL_GEOSET_CREATE, 0, (float)vertexCount, (float)vertexFormat,
                     (float)indexCount);
    CGrNullGeoset* geoset = new CGrNullGeoset;
    geoset->m_vertexCount = vertexCount;
    return HandleCast<HGrGeoset>(HandleCreate(geoset, "HGrGeoset", GR_GEOSET_KEY, nullptr, nullptr));
}

HGrModel GrModelCreate(unsigned count, const HGrGeoset* geosets, const HGrMaterial* materials,
                       unsigned reserved1, unsigned reserved2) {
    ASSERT(count && geosets && materials && !reserved1 && !reserved2);
    GrNullCoreRecord(GR_NULL_CALL_MODEL_CREATE, 0, (float)count);
    CGrNullModel* model = new CGrNullModel;
    for (unsigned i = 0; i < count; ++i) {
        CGrNullGeoset* geoset = Object<CGrNullGeoset>(geosets[i], GR_GEOSET_KEY);
        CGrNullMaterial* material =
            materials[i] ? Object<CGrNullMaterial>(materials[i], GR_MATERIAL_KEY) : nullptr;
        geoset->IncRef();
        if (material) material->IncRef();
        model->m_geosets.Add(geoset);
        model->m_materials.Add(material);
    }
    return HandleCast<HGrModel>(HandleCreate(model, "HGrModel", GR_MODEL_KEY, nullptr, nullptr));
}

void GrModelSetTransform(HGrModel model, unsigned index) {
    ASSERT(!index);
    ++Object<CGrNullModel>(model, GR_MODEL_KEY)->m_transforms;
    GrNullCoreRecord(GR_NULL_CALL_MODEL_SET_TRANSFORM, 0, (float)index);
}

void GrModelSetSubmodelMaterial(HGrModel model, unsigned submodel, HGrMaterial material) {
    CGrNullModel* object = Object<CGrNullModel>(model, GR_MODEL_KEY);
    ASSERT(submodel < object->m_materials.Count());
    CGrNullMaterial* next = material ? Object<CGrNullMaterial>(material, GR_MATERIAL_KEY) : nullptr;
    if (next) next->IncRef();
    if (object->m_materials[submodel]) object->m_materials[submodel]->DecRef();
    object->m_materials[submodel] = next;
    GrNullCoreRecord(GR_NULL_CALL_MODEL_SET_MATERIAL, 0, (float)submodel);
}

uint32_t GrNullModelImage(HGrModel model, unsigned submodel) {
    CGrNullModel* object = Object<CGrNullModel>(model, GR_MODEL_KEY);
    ASSERT(submodel < object->m_materials.Count());
    const CGrNullMaterial* material = object->m_materials[submodel];
    if (!material || !material->m_textures.Count() || !material->m_textures[0]) return 0;
    return material->m_textures[0]->m_info.image;
}

unsigned GrNullLiveCount(unsigned kind) {
    ASSERT(kind < GR_NULL_OBJECT_KINDS);
    return s_live[kind].load();
}
