// CpsCache.cpp: the composite texture cache (by texture file, with interim textures grown from reduced
// copies) and the creature skin cache (by creature class), both intrusive hash tables of 32-bit keys.
#include "Vq/Composite/CpsCache.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"
#include "Vq/Composite/Data/CpsData.h"

#include <cstddef>
#include <vector>

namespace {

constexpr uint32_t CPS_CACHE_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
constexpr uint32_t CPS_CACHE_HALF_KEY_BIT = 0x80000000u;

struct CpsCacheEntry {
    uint32_t key; // first: the table finds entries by it
    uint32_t interim;
    HGrTexture texture;
    CHashLink link;
};

struct CpsCacheTable {
    CpsCacheTable() { table.Initialize(offsetof(CpsCacheEntry, link), 64); }
    ~CpsCacheTable() { Flush(); }
    void Flush() {
        while (CpsCacheEntry* entry = table.Head()) {
            table.Unlink(entry);
            HandleCloseIfValid(entry->texture);
            delete entry;
            --count;
        }
    }
    CpsCacheEntry* Add(uint32_t key, uint32_t interim, HGrTexture texture) {
        CpsCacheEntry* entry = new CpsCacheEntry{key, interim, texture, {}};
        table.Add(entry, HashData(key));
        ++count;
        return entry;
    }
    void Remove(CpsCacheEntry* entry) {
        table.Unlink(entry);
        HandleCloseIfValid(entry->texture);
        delete entry;
        --count;
    }
    THashTable<CpsCacheEntry> table;
    unsigned count = 0;
};

// Why: function-local, so the tables exist whenever a static of another file first asks for them.
CpsCacheTable& CpsCacheTextures() {
    static CpsCacheTable s_table;
    return s_table;
}
CpsCacheTable& CpsCacheSkins() {
    static CpsCacheTable s_table;
    return s_table;
}

HGrTexture CpsCacheDuplicate(HGrTexture texture) {
    return HandleCast<HGrTexture>(HandleDuplicate(texture));
}

// The reduced copy reducedId read from the archive, grown into an interim texture: its top level the copy
// scaled to twice the size, its lower levels the copy's levels. Null when the copy cannot be read.
HGrTexture CpsCacheMakeInterim(uint32_t reducedId) {
    HFile file = FileOpenId(reducedId, FILE_OPEN_READ, nullptr);
    if (!file) return nullptr;
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    void** srcBits = nullptr;
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {0, 0};
    const unsigned loaded = bytes ? GrImageLoadFromMemory(bytes, data, &srcBits, nullptr, &format, &dims, &levels) : 0;
    FileUnlock(file, data);
    HandleClose(file);
    if (!loaded || !srcBits || !levels || !dims.x || !dims.y) {
        GrImageFree(srcBits);
        return nullptr;
    }
    if (ImgFmtClassify(format) & IMG_FMT_PALETTED) {
        // Why: a paletted copy cannot be grown without its palette; the caller loads the full file instead.
        GrImageFree(srcBits);
        return nullptr;
    }
    const Coord2u big = {dims.x * 2, dims.y * 2};
    const unsigned bigLevels = levels + 1;
    std::vector<size_t> offsets(bigLevels + 1, 0);
    for (unsigned level = 0; level < bigLevels; ++level)
        offsets[level + 1] = offsets[level] + (size_t)ImgCalcFormatLevelSize(format, big, level);
    std::vector<uint8_t> imgBits(offsets[bigLevels]);
    GrImageScale(imgBits.data(), nullptr, format, big, srcBits[0], nullptr, format, dims, 1.0f);
    std::vector<void*> lower(levels);
    for (unsigned level = 0; level < levels; ++level) lower[level] = imgBits.data() + offsets[level + 1];
    GrImageBlt(lower.data(), nullptr, format, srcBits, nullptr, format, dims, levels, 0);
    GrImageFree(srcBits);
    const GrImageDims texDims = {big.x, big.y};
    HGrTexture texture =
        GrTextureCreate(imgBits.data(), format, &texDims, bigLevels, CPS_CACHE_TEXTURE_FLAGS | GR_TEXTURE_FORCE_MIP_LEVELS);
    if (!texture) ASSERT_TEXT("texture");
    return texture;
}

} // namespace

HGrTexture CpsCacheGetTexture(uint32_t fileId, unsigned mode, uint32_t* interim) {
    if (!fileId) ASSERT_TEXT("fileId");
    if (!interim) ASSERT_TEXT("interim");
    const uint32_t key = (mode & 1) ? fileId | CPS_CACHE_HALF_KEY_BIT : fileId;
    CpsCacheTable& cache = CpsCacheTextures();
    CpsCacheEntry* entry = cache.table.FindKey32(key);
    // Why: a hit on a finished texture needs no path and no archive lookup; only an interim one asks whether
    // its full file has arrived.
    if (entry && (!entry->interim || (mode & 1))) {
        *interim = entry->interim;
        return CpsCacheDuplicate(entry->texture);
    }
    const uint32_t loadId = mode == CPS_CACHE_REDUCED ? fileId + 1 : fileId;
    wchar path[FILE_ID_MAX_PATH];
    CpsDataFileIdToPath(loadId, path, FILE_ID_MAX_PATH);
    if (entry && !FileExists(nullptr, path)) {
        *interim = entry->interim;
        return CpsCacheDuplicate(entry->texture);
    }
    // The full file has arrived: the interim texture makes way (models that use it keep it).
    if (entry) cache.Remove(entry);
    const bool present = FileExists(nullptr, path);

    HGrTexture texture = nullptr;
    uint32_t isInterim = 0;
    if (mode == CPS_CACHE_HALF) {
        texture = GrTextureCreateFromFile(path, CPS_CACHE_TEXTURE_FLAGS);
        if (!texture) ASSERT_TEXT("texture");
        GrTextureRemoveLevel(texture, 0);
    } else {
        if (mode == CPS_CACHE_INTERIM && !present) {
            texture = CpsCacheMakeInterim(fileId + 1);
            isInterim = texture ? 1 : 0;
        }
        if (!texture) texture = GrTextureCreateFromFile(path, CPS_CACHE_TEXTURE_FLAGS);
        if (!texture) ASSERT_TEXT("texture");
    }
    cache.Add(key, isInterim, texture);
    *interim = isInterim;
    return CpsCacheDuplicate(texture);
}

void CpsCacheFlush() {
    CpsCacheTextures().Flush();
    CpsCacheSkins().Flush();
}

unsigned CpsCacheGetCount() {
    return CpsCacheTextures().count;
}

unsigned CpsCacheGetSkinCount() {
    return CpsCacheSkins().count;
}

HGrTexture CpsCacheFindSkin(uint32_t classId) {
    CpsCacheEntry* entry = CpsCacheSkins().table.FindKey32(classId);
    return entry ? CpsCacheDuplicate(entry->texture) : nullptr;
}

void CpsCacheAddSkin(uint32_t classId, HGrTexture texture) {
    if (!texture) ASSERT_TEXT("texture");
    CpsCacheTable& skins = CpsCacheSkins();
    if (skins.table.FindKey32(classId)) return;
    skins.Add(classId, 0, CpsCacheDuplicate(texture));
}
