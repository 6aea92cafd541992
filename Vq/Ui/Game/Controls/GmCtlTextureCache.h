// GmCtlTextureCache.h: the icon textures of the game's skill images, keyed by archive file id, with a
// reference count per texture and an order of last use that trimming evicts from; and the one shared
// instance the skill image class and the game UI root hold references on. The game thread (an interactive
// context: textures are made here).
#pragma once

#include "Base/Rtl/Hash.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// What every loaded icon is copied into when a conversion is set: a new texture of this format and size.
struct GmCtlTextureConversion {
    uint32_t format; // GR_FORMATS
    uint32_t width, height;
};

// One cached texture. The file id comes first: the table finds records by their first 32-bit field.
struct GmCtlTextureRecord {
    uint32_t fileId;
    CHashLink link;
    HGrTexture texture; // owned by the record
    uint32_t referenceCount;
};

class GmCtlTextureCache {
public:
    GmCtlTextureCache();
    // Every record must be unreferenced (asserted); closes every texture.
    ~GmCtlTextureCache();
    GmCtlTextureCache(const GmCtlTextureCache&) = delete;
    GmCtlTextureCache& operator=(const GmCtlTextureCache&) = delete;

    // Copies the conversion (null: none) used by the loads that follow; cached textures stay as they are.
    void SetConversion(const GmCtlTextureConversion* conversion);
    // Finds or loads fileId's texture (fileId nonzero, asserted) and takes one reference; with texture not
    // null, *texture gets a new handle (the caller closes it) and the record becomes the last used.
    void AddReference(uint32_t fileId, HGrTexture* texture);
    // A new handle (the caller closes it) on a referenced record's texture; the record becomes the last used.
    // No record or no reference asserts.
    void GetTexture(uint32_t fileId, HGrTexture* texture);
    // Drops one reference (no record or no reference asserts); the texture stays cached.
    void Release(uint32_t fileId);
    // Finds or loads fileId's texture without touching its count or its place in the use order.
    void Preload(uint32_t fileId);
    // Evicts unreferenced records, the least recently used first, until at most maxCount remain or none is
    // left to evict.
    void Trim(unsigned maxCount);

    unsigned Count() const { return m_textureCount; }
    // For tests and tools: textures loaded so far, a record's count (0 when not cached), the use order
    // (least recently used first).
    unsigned LoadCount() const { return m_loadCount; }
    uint32_t ReferenceCount(uint32_t fileId) const;
    const GmCtlTextureRecord* Oldest() const { return m_textureTable.Head(); }
    const GmCtlTextureRecord* Newer(const GmCtlTextureRecord* record) const { return m_textureTable.Next(record); }

private:
    GmCtlTextureRecord* FindOrLoad(uint32_t fileId);
    void MarkUsed(GmCtlTextureRecord* record);

    THashTable<GmCtlTextureRecord> m_textureTable; // its list of all records is the use order
    unsigned m_textureCount = 0;
    unsigned m_loadCount = 0;
    GmCtlTextureConversion* m_conversion = nullptr;
};

// The shared cache over the skill images' icons, as the skill image class and the game UI root use it.
namespace Controls::SkillImage {

extern GmCtlTextureCache* s_iconTextureCache;
extern uint32_t s_iconTextureCacheReferenceCount;

// Creates the cache with the first reference, destroys it with the last (which must exist, asserted).
void AddCacheReference();
void ReleaseCacheReference();
// Preloads count icons (a null list with a nonzero count asserts); the cache must exist (asserted).
void PreloadIcons(unsigned count, const uint32_t* iconFileIdFirst);
// Trims the cache to 100 textures; the cache must exist (asserted).
void TrimCache();

} // namespace Controls::SkillImage
