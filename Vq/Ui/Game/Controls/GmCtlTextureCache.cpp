// GmCtlTextureCache.cpp: the skill images' icon texture cache and its shared instance.
#include "Vq/Ui/Game/Controls/GmCtlTextureCache.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"

#include <cstddef>

namespace {

// Icons are one level, never modified: the loader shares them by name.
constexpr uint32_t GM_CTL_TEXTURE_FLAGS = 48;
constexpr unsigned GM_CTL_TEXTURE_SLOTS = 64;
// Trimming counts referenced records too but skips them: with 130 cached and 90 of those
// referenced, the 40 others lose 30 and 100 remain. Loads do not trim, so the cache can grow past
// this between calls.
constexpr unsigned GM_CTL_TEXTURE_TRIM = 100;

} // namespace

GmCtlTextureCache::GmCtlTextureCache() {
    // The table links records through the member inside them, so it allocates nothing per record
    // and deletes nothing: whoever unlinks a record also deletes it.
    m_textureTable.Initialize(offsetof(GmCtlTextureRecord, link), GM_CTL_TEXTURE_SLOTS);
    // Why: thousands of skill icons may be cached; chains stay short beyond the default limit.
    m_textureTable.SetSlotLimit(16384);
}

GmCtlTextureCache::~GmCtlTextureCache() {
    while (GmCtlTextureRecord* record = m_textureTable.Head()) {
        if (record->referenceCount) ASSERT_TEXT("!imageRecord->GetReferenceCount()");
        // Unlink before delete, because the link is part of the record. The loop then reads the
        // head afresh instead of following a freed record.
        m_textureTable.Unlink(record);
        // This closes the cache's own handle. Handles given out by AddReference and GetTexture are
        // duplicates that their callers close.
        HandleCloseIfValid(record->texture);
        delete record;
        --m_textureCount;
    }
    ASSERT(!m_textureCount);
    delete m_conversion;
    m_textureTable.Destroy();
}

void GmCtlTextureCache::SetConversion(const GmCtlTextureConversion* conversion) {
    if (!conversion) {
        delete m_conversion;
        m_conversion = nullptr;
        return;
    }
    // The allocation is made once and then overwritten, so the caller's struct need not outlive
    // the call.
    if (!m_conversion) m_conversion = new GmCtlTextureConversion;
    *m_conversion = *conversion;
}

// A hit changes neither the count nor the use order. A miss adds a record with no references,
// which the next Trim may evict unless AddReference follows.
GmCtlTextureRecord* GmCtlTextureCache::FindOrLoad(uint32_t fileId) {
    ASSERT(fileId);
    if (GmCtlTextureRecord* found = m_textureTable.FindKey32(fileId)) return found;

    GmCtlTextureRecord* record = new GmCtlTextureRecord{fileId, {}, nullptr, 0};
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, 0, path);
    // A file not in the archive yet is still cached: the texture fills in when it arrives.
    HGrTexture texture = GrTextureCreateFromFile(path, GM_CTL_TEXTURE_FLAGS);
    if (m_conversion) {
        const GrImageDims dims = {m_conversion->width, m_conversion->height};
        HGrTexture converted = GrTextureCreateEmpty(m_conversion->format, &dims, 0, GM_CTL_TEXTURE_FLAGS);
        GrTextureCopy(converted, nullptr, texture, 0);
        // The record keeps just the converted texture, so the source handle is closed once it has
        // been copied.
        HandleClose(texture);
        texture = converted;
    }
    record->texture = texture;
    m_textureTable.Add(record, HashData(fileId));
    ++m_textureCount;
    // Trim lowers m_textureCount but not this one: an icon evicted and loaded again counts twice
    // here.
    ++m_loadCount;
    return record;
}

void GmCtlTextureCache::MarkUsed(GmCtlTextureRecord* record) {
    // Why: adding again appends to the list of all records, which is the use order.
    m_textureTable.Add(record, m_textureTable.HashOf(record));
}

void GmCtlTextureCache::AddReference(uint32_t fileId, HGrTexture* texture) {
    GmCtlTextureRecord* record = FindOrLoad(fileId);
    ++record->referenceCount;
    // The reference taken above still holds off Trim, even when no handle is wanted and the use
    // order stays as it was.
    if (!texture) return;
    *texture = HandleCast<HGrTexture>(HandleDuplicate(record->texture));
    MarkUsed(record);
}

// This looks up and does not load, so the caller must already hold a reference from AddReference.
void GmCtlTextureCache::GetTexture(uint32_t fileId, HGrTexture* texture) {
    ASSERT(texture);
    GmCtlTextureRecord* record = m_textureTable.FindKey32(fileId);
    if (!record) ASSERT_TEXT("textureRecord");
    if (!record->referenceCount) ASSERT_TEXT("textureRecord->GetReferenceCount()");
    *texture = HandleCast<HGrTexture>(HandleDuplicate(record->texture));
    MarkUsed(record);
}

void GmCtlTextureCache::Release(uint32_t fileId) {
    GmCtlTextureRecord* record = m_textureTable.FindKey32(fileId);
    if (!record) ASSERT_TEXT("textureRecord");
    if (!record->referenceCount) ASSERT_TEXT("m_referenceCount");
    // Reaching 0 closes nothing; it makes the record a candidate for Trim at its present place in
    // the use order.
    --record->referenceCount;
}

void GmCtlTextureCache::Preload(uint32_t fileId) {
    FindOrLoad(fileId);
}

void GmCtlTextureCache::Trim(unsigned maxCount) {
    if (m_textureCount <= maxCount) return;
    // The check above keeps this subtraction from wrapping: 103 cached with a limit of 100 gives 3
    // to evict.
    unsigned excess = m_textureCount - maxCount;
    GmCtlTextureRecord* record = m_textureTable.Head();
    while (record && excess) {
        // The successor is read first, since the record and the link inside it may be deleted
        // below.
        GmCtlTextureRecord* next = m_textureTable.Next(record);
        if (!record->referenceCount) {
            HandleCloseIfValid(record->texture);
            m_textureTable.Unlink(record);
            delete record;
            --m_textureCount;
            --excess;
        }
        record = next;
    }
}

uint32_t GmCtlTextureCache::ReferenceCount(uint32_t fileId) const {
    const GmCtlTextureRecord* record = m_textureTable.FindKey32(fileId);
    return record ? record->referenceCount : 0;
}

namespace Controls::SkillImage {

GmCtlTextureCache* s_iconTextureCache = nullptr;
// The cache pointer is set exactly while this count is nonzero.
uint32_t s_iconTextureCacheReferenceCount = 0;

void AddCacheReference() {
    if (!s_iconTextureCacheReferenceCount) {
        if (s_iconTextureCache) ASSERT_TEXT("!Controls::SkillImage::s_iconTextureCache");
        s_iconTextureCache = new GmCtlTextureCache;
    }
    ++s_iconTextureCacheReferenceCount;
}

void ReleaseCacheReference() {
    if (!s_iconTextureCacheReferenceCount) ASSERT_TEXT("Controls::SkillImage::s_iconTextureCacheReferenceCount");
    // Every icon reference must be released before the last cache reference goes, as the cache's
    // destructor asserts it.
    if (--s_iconTextureCacheReferenceCount) return;
    delete s_iconTextureCache;
    s_iconTextureCache = nullptr;
}

void PreloadIcons(unsigned count, const uint32_t* iconFileIdFirst) {
    if (!s_iconTextureCache) ASSERT_TEXT("Controls::SkillImage::s_iconTextureCache");
    if (count && !iconFileIdFirst) ASSERT_TEXT("iconFileIdFirst");
    for (unsigned i = 0; i < count; ++i) s_iconTextureCache->Preload(iconFileIdFirst[i]);
}

void TrimCache() {
    if (!s_iconTextureCache) ASSERT_TEXT("Controls::SkillImage::s_iconTextureCache");
    s_iconTextureCache->Trim(GM_CTL_TEXTURE_TRIM);
}

} // namespace Controls::SkillImage
