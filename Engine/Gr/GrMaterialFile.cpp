// GrMaterialFile.cpp: materials made from material files: the shared contents of each file (by name) or
// file image (by bytes), the background loading of files, the creators, and the binding of a material to its
// file's settings the first time it is drawn or asked.
#include "Engine/Gr/GrMaterialLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"

#include <cstring>

// A file of a material data: pending from its creation until its bytes were copied or it failed to open.
class CIGrMaterialFile {
public:
    CIGrMaterialFile(const wchar* name, CIGrMaterialData* target);
    ~CIGrMaterialFile();

    wchar* m_name;
    void* m_file = nullptr;     // open while loading
    CIGrMaterialData* m_target; // the data that owns this file
    bool m_pending = true;
    bool m_named = false; // in the name table
    CHashLink m_hashLink; // the name table
    TLink<CIGrMaterialFile> m_pendingLink;
};

namespace {

constexpr uint32_t INVALID_FLAGS = 0x718418;
constexpr uint32_t DEFAULT_SORT = 2;

struct Tables {
    Tables() : pending(offsetof(CIGrMaterialFile, m_pendingLink)) {
        names.Initialize(offsetof(CIGrMaterialFile, m_hashLink), 8);
        images.Initialize(offsetof(TInternLink<CIGrMaterialData>, m_link), 8);
    }
    ~Tables() {
        // Why: files belong to their data, which may outlive these tables at exit; only the links go.
        pending.UnlinkAll();
        names.Destroy();
        images.Destroy();
    }
    THashTable<CIGrMaterialFile> names;               // files by name
    TList<CIGrMaterialFile> pending;                  // files opened and still loading, in poll order
    THashTable<TInternLink<CIGrMaterialData>> images; // data made from file images, by bytes
};

// Why: function-local, so that a material made from a static initialiser finds its tables set up.
Tables& State() {
    static Tables s_tables;
    return s_tables;
}

// ---- Loading ----

// The reason a file's bytes are not a material file, or null.
const char* CheckFileBytes(const uint8_t* bytes, unsigned size) {
    if (!bytes || size < 8) return "No or insufficient data";
    uint32_t word[2];
    memcpy(word, bytes, 8);
    if (word[0] != AMAT_SIGNATURE) return "Incorrect signature";
    if (word[1] != AMAT_VERSION) return "Incorrect version";
    return nullptr;
}

void LeavePending(CIGrMaterialFile* file) {
    file->m_pending = false;
    file->m_pendingLink.Unlink();
}

// One load step: 1 while the file may still bring bytes or has brought them, 0 when it does not exist.
unsigned LoadStep(CIGrMaterialFile* file, bool block) {
    if (!file->m_pending) return 1;
    const GrTextureFileProcs& files = GrTextureFiles();
    if (!file->m_file) {
        file->m_file = files.open(file->m_name);
        if (!file->m_file) {
            LeavePending(file);
            // Why: an archive file that is not there yet is not news; the material shows as invalid.
            if (ExtractArchiveFileId(file->m_name, nullptr)) return 1;
            LogMsg(LOG_ERROR, u"Material '%s' file not found", file->m_name);
            return 0;
        }
        State().pending.LinkTail(file);
    }
    if (!block && !files.isReady(file->m_file)) return 1;
    unsigned size = 0;
    const void* contents = files.lock(file->m_file, &size);
    if (const char* reason = CheckFileBytes((const uint8_t*)contents, size)) {
        FileNameRec name;
        FileNameRecInit(&name, file->m_name);
        LogMsg(LOG_ERROR, "Failed to load material from '%S': %s", name.name, reason);
    } else {
        CIGrShaderData* block = new CIGrShaderData(CIGrShaderData::KIND_BYTES);
        block->IncRef();
        block->m_bytes.Assign((const uint8_t*)contents, size);
        CIGrMaterialData* data = file->m_target;
        if (data->m_block) data->m_block->DecRef();
        data->m_block = block;
    }
    files.unlock(file->m_file, contents);
    files.close(file->m_file);
    file->m_file = nullptr;
    LeavePending(file);
    return 1;
}

// ---- Creation ----

// The flags of a file material's shader that come from the material flags.
uint32_t BinaryShaderFlags(uint32_t materialFlags) {
    struct Pair {
        uint32_t material, shader;
    };
    static const Pair s_pairs[] = {
        {GR_MATERIAL_DISABLE_CULLING, 0x10}, {0x1, 0x2}, {0x40, 0x100}, {0x20, 0x80}, {0x4000, 0x1000}};
    uint32_t flags = 0;
    for (const Pair& p : s_pairs)
        if (materialFlags & p.material) flags |= p.shader;
    return flags;
}

// The texture objects of handles (each must name a texture).
void ResolveTextures(unsigned count, const HGrTexture* textures, TArray<CIGrTexture*>* objects) {
    objects->SetCount(count);
    for (unsigned i = 0; i < count; ++i) {
        if (!textures[i]) ASSERT_TEXT("tex");
        (*objects)[i] = IGrTextureFromHandle(textures[i]);
    }
}

CIGrMaterial* MakeMaterial(CIGrMaterialData* data, const TArray<CIGrTexture*>& textures,
                           unsigned texTransformCount, const uint32_t* texTransforms, uint32_t shaderFlags,
                           uint32_t materialFlags) {
    CIGrMaterialTextures* set = IGrMaterialGetTextureSet(textures.Ptr(), textures.Count());
    CIGrShaderBinary* shader =
        IGrShaderGetBinary(data, shaderFlags, IGrMaterialTargetMask(textures.Ptr(), textures.Count()),
                           texTransformCount, texTransforms);
    return IGrMaterialGet(set, shader, materialFlags, DEFAULT_SORT);
}

CIGrMaterialData* FindImage(const void* bytes, unsigned size, uint32_t hash) {
    THashTable<TInternLink<CIGrMaterialData>>& table = State().images;
    for (TInternLink<CIGrMaterialData>* link = table.FindHash(hash); link; link = table.FindHashNext(link)) {
        const CIGrShaderData* block = link->m_object->m_block;
        if (block->m_bytes.Count() == size && !memcmp(block->m_bytes.Ptr(), bytes, size))
            return link->m_object;
    }
    return nullptr;
}

// ---- Binding ----

uint32_t SortOrderOfCode(uint32_t code) {
    static const uint8_t s_orders[12] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};
    return code < 12 ? s_orders[code] : DEFAULT_SORT;
}

uint32_t SettingsShaderFlags(uint32_t settings) {
    uint32_t flags = 0;
    if (settings & 0x1) flags |= 0x4000;
    if (settings & (0x2 | 0x4)) flags |= 0x80000;
    if (settings & 0x8) flags |= 0x300000;
    if (settings & 0x10) flags |= 0x40000000;
    if (settings & 0x20) flags |= 0x20000;
    if (settings & 0x40) flags |= 0x100000;
    if (settings & 0x80) flags |= GR_SHADER_TRANSLUCENT;
    if (settings & 0x100) flags |= GR_SHADER_ORDER_DEPENDENT;
    return flags;
}

// The settings chunk: {texArrayRange, textureCount, texTransformRange, sort code: u8; settings, texture
// types: u16; four u32 texture masks}.
struct Settings {
    uint32_t texArrayRange, textureCount, texTransformRange, sortCode, flags, textureTypes;
    uint32_t textureMask[4];
};
constexpr uint32_t SETTINGS_BYTES = 24;

bool ReadSettings(const CIGrShaderData& bytes, Settings* out) {
    const uint8_t* chunk = IGrMaterialFindChunk(bytes, AMAT_CHUNK_SETTINGS);
    if (!chunk) return false;
    uint32_t size;
    memcpy(&size, chunk + 4, 4);
    if (size < SETTINGS_BYTES) return false;
    const uint8_t* d = chunk + 8;
    uint16_t flags, types;
    memcpy(&flags, d + 4, 2);
    memcpy(&types, d + 6, 2);
    *out = {d[0], d[1], d[2], d[3], flags, types, {}};
    memcpy(out->textureMask, d + 8, 16);
    return true;
}

// What a message names a material's file by.
const wchar* NameOf(const CIGrMaterialData* data) {
    return data->m_file ? data->m_file->m_name : u"(embedded)";
}

// Why: content decides every check below; a material that fails one stays drawable as invalid.
void Invalidate(CIGrMaterial* material) {
    material->m_valid = 0;
}

} // namespace

// ---- Objects ----

CIGrMaterialFile::CIGrMaterialFile(const wchar* name, CIGrMaterialData* target)
    : m_name(StrDup(name)), m_target(target) {}

CIGrMaterialFile::~CIGrMaterialFile() {
    if (m_file) GrTextureFiles().close(m_file);
    if (m_named) State().names.Unlink(this);
    m_pendingLink.Unlink();
    MemFree(m_name);
}

CIGrMaterialData::~CIGrMaterialData() {
    delete m_file;
    if (m_image) State().images.Unlink(&m_link);
    if (m_block) m_block->DecRef();
}

const CIGrShaderData& CIGrMaterialData::Bytes() {
    if (m_file && m_file->m_pending) LoadStep(m_file, true);
    if (!m_block) {
        m_block = new CIGrShaderData(CIGrShaderData::KIND_BYTES);
        m_block->IncRef();
    }
    return *m_block;
}

// ---- Creators ----

HGrMaterial GrMaterialCreateFromFile(const wchar* fileName, unsigned textureCount, const HGrTexture* textures,
                                     unsigned texTransformCount, const uint32_t* texTransforms,
                                     uint32_t flags) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    if (!fileName) ASSERT_TEXT("filename");
    if (textureCount && !textures) ASSERT_TEXT("!textureCount || texture");
    if (texTransformCount && !texTransforms) ASSERT_TEXT("!texTransformCount || texTransform");
    if (flags & INVALID_FLAGS) ASSERT_TEXT("!(materialFlags & invalidFlags)");
    TArray<CIGrTexture*> objects;
    ResolveTextures(textureCount, textures, &objects);

    Tables& state = State();
    const uint32_t hash = StrHash(fileName);
    CIGrMaterialFile* file = state.names.FindHash(hash);
    while (file && StrCmp(file->m_name, fileName)) file = state.names.FindHashNext(file);
    CIGrMaterialData* data;
    CIGrMaterialFile* fresh = nullptr;
    if (file) {
        data = file->m_target;
    } else {
        data = new CIGrMaterialData;
        fresh = new CIGrMaterialFile(fileName, data);
        state.names.Add(fresh, hash);
        fresh->m_named = true;
    }
    CIGrMaterial* material =
        MakeMaterial(data, objects, texTransformCount, texTransforms, BinaryShaderFlags(flags), flags);
    if (fresh) {
        if (LoadStep(fresh, false)) {
            if (data->m_file) ASSERT_TEXT("!m_file");
            data->m_file = fresh;
        } else {
            delete fresh;
        }
    }
    return IGrMaterialNewHandle(material);
}

HGrMaterial GrMaterialCreateFromMemory(unsigned bytes, const void* data, unsigned textureCount,
                                       const HGrTexture* textures, unsigned texTransformCount,
                                       const uint32_t* texTransforms, uint32_t flags) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    if (!bytes || !data) ASSERT_TEXT("bytes && data");
    if (textureCount && !textures) ASSERT_TEXT("!textureCount || texture");
    if (texTransformCount && !texTransforms) ASSERT_TEXT("!texTransformCount || texTransform");
    const uint32_t shaderFlags = flags & 0xFFFFFF;
    if (shaderFlags & INVALID_FLAGS) ASSERT_TEXT("!(materialFlags & invalidFlags)");
    TArray<CIGrTexture*> objects;
    ResolveTextures(textureCount, textures, &objects);

    const uint32_t hash = HashData(data, bytes);
    CIGrMaterialData* image = FindImage(data, bytes, hash);
    if (!image) {
        image = new CIGrMaterialData;
        image->m_block = new CIGrShaderData(CIGrShaderData::KIND_BYTES);
        image->m_block->IncRef();
        image->m_block->m_bytes.Assign((const uint8_t*)data, bytes);
        State().images.Add(&image->m_link, hash);
        image->m_image = true;
    }
    CIGrMaterial* material =
        MakeMaterial(image, objects, texTransformCount, texTransforms, BinaryShaderFlags(shaderFlags), flags);
    if (!material->m_ready) IGrMaterialBind(material);
    return IGrMaterialNewHandle(material);
}

void GrMaterialFileUpdate() {
    TList<CIGrMaterialFile>& pending = State().pending;
    for (CIGrMaterialFile* file = pending.Head(); file;) {
        CIGrMaterialFile* next = pending.Next(file);
        LoadStep(file, false);
        file = next;
    }
}

// ---- Binding ----

void IGrMaterialBind(CIGrMaterial* material) {
    ASSERT(material && material->m_shader->IsBinary());
    material->m_ready = 1;
    CIGrShaderBinary* shader = static_cast<CIGrShaderBinary*>(material->m_shader);
    CIGrMaterialData* data = shader->m_material;
    const CIGrShaderData& bytes = data->Bytes();
    const wchar* name = NameOf(data);

    Settings settings;
    if (!ReadSettings(bytes, &settings)) {
        // Why: a file that never came (or was refused) was reported when it was loaded.
        if (bytes.m_bytes.Count())
            LOG_ONCE(LOG_ERROR, "IGrMaterialBind: material '%S' has no settings chunk; invalid", name);
        return Invalidate(material);
    }
    if (settings.texArrayRange >= 9) {
        LOG_ONCE(LOG_ERROR, "Material texArrayRange %u invalid.", settings.texArrayRange);
        return Invalidate(material);
    }
    if (settings.texTransformRange >= 9) {
        LOG_ONCE(LOG_ERROR, "Material texTransformRange %u invalid.", settings.texTransformRange);
        return Invalidate(material);
    }
    // Every material of one file adds the same settings, so the shared shader takes them once.
    if (!shader->m_settingsApplied) {
        shader->m_flags |= SettingsShaderFlags(settings.flags);
        shader->m_texArrayRange = settings.texArrayRange;
        shader->m_settingsApplied = true;
    }
    memcpy(data->m_textureMask, settings.textureMask, sizeof(settings.textureMask));

    const CIGrMaterialTextures* set = material->m_textures;
    const unsigned given = set->m_texture.Count();
    if (settings.textureCount != given) {
        LOG_ONCE(LOG_ERROR, "Material expected %u textures but got %u.", settings.textureCount, given);
        if (given < settings.textureCount) return Invalidate(material);
    }
    if (settings.textureTypes != set->m_cubeMask) {
        if (data->m_file)
            LOG_ONCE(LOG_ERROR, "Material '%S' texture types 0x%x don't match collage 0x%x!", name,
                     settings.textureTypes, set->m_cubeMask);
        else
            LOG_ONCE(LOG_ERROR, "Embedded material texture types 0x%x don't match collage 0x%x!",
                     settings.textureTypes, set->m_cubeMask);
    }
    const unsigned transforms = shader->m_texTransform.Count();
    if (settings.texTransformRange != transforms) {
        LOG_ONCE(LOG_ERROR, "Material %S expected %u texture transform indices but got %u.", name,
                 settings.texTransformRange, transforms);
        if (transforms < settings.texTransformRange) return Invalidate(material);
    }
    // Why: the layer chunk's offsets and indices come from the file; read unchecked they reach past the
    // chunk, past the material's textures or past its transforms.
    GrMaterialFileLayers layers;
    const char* reason = IGrMaterialReadLayers(bytes, transforms, &layers);
    for (unsigned i = 0; !reason && i < layers.count; ++i)
        if (!(layers.texFlags[i] & GR_TEXFLAG_TEXTURE_IDENTITY) && layers.texture[i] >= given)
            reason = "a layer samples a texture the material was not given";
    if (reason) {
        LOG_ONCE(LOG_ERROR, "IGrMaterialBind: material '%S' layers unusable (%s); invalid", name, reason);
        return Invalidate(material);
    }
    material->m_sortOrder = SortOrderOfCode(settings.sortCode);
}
