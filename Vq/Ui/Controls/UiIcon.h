// UiIcon.h: the game windows' icons: least-recently-used caches of the textures of items, PvP items, PvP
// unlocks and skills, and 56 x 56 icon images composed into image lists with the skill frame and marks
// drawn over them. The game thread.
#pragma once

#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// ---- The caches ----

// One cached texture. The key comes first (the hash table compares it); the PvP cache also keeps the pair
// the key was made from, because different pairs can make the same key.
struct UiIconCacheNode {
    uint32_t key;
    uint32_t index;
    uint32_t dyeValue;
    HGrTexture texture;
    CHashLink hashLink;
    TLink<UiIconCacheNode> recencyLink;
};

// The creation operations: a new texture (one reference, which the cache takes) for an id, or for a pair
// (index, dye value).
typedef HGrTexture (*FUiIconCreate)(uint32_t id);
typedef HGrTexture (*FUiIconCreateVariant)(uint32_t index, uint32_t dyeValue);

// A cache of at most maxCount textures (nonzero, asserted "maxCount"). A hit costs one hash lookup and a
// list move and allocates nothing; a miss over a full cache reuses the least recently used entry.
class UiIconCache {
public:
    UiIconCache(unsigned maxCount, FUiIconCreate create, FUiIconCreateVariant createVariant = nullptr);
    ~UiIconCache();
    UiIconCache(const UiIconCache&) = delete;
    UiIconCache& operator=(const UiIconCache&) = delete;

    // The cache's reference to id's texture (callers that keep it duplicate it); id 0 asserts "id".
    HGrTexture Get(uint32_t id);
    // The same for (index, dye value) under the key index * 340 + dye value; the cache needs a variant
    // creation operation (asserted).
    HGrTexture GetVariant(uint32_t index, uint32_t dyeValue);
    // Deletes id's entry (its texture closed) when cached; nothing otherwise.
    void Forget(uint32_t id);
    // Deletes every entry; the cache stays usable.
    void Clear();

    unsigned Count() const { return m_count; }
    unsigned MaxCount() const { return m_maxCount; }
    // The entries from the most to the least recently used.
    const UiIconCacheNode* Newest() const { return m_recency.Head(); }
    const UiIconCacheNode* Older(const UiIconCacheNode* node) const { return m_recency.Next(node); }

private:
    UiIconCacheNode* Find(uint32_t key, uint32_t hash) const;
    UiIconCacheNode* FindVariant(uint32_t key, uint32_t hash, uint32_t index, uint32_t dyeValue) const;
    UiIconCacheNode* Insert(uint32_t key, uint32_t hash, HGrTexture texture);
    void Delete(UiIconCacheNode* node);

    THashTable<UiIconCacheNode> m_hash;
    LIST_DECLARE(UiIconCacheNode, recencyLink) m_recency;
    unsigned m_count = 0;
    unsigned m_maxCount;
    FUiIconCreate m_create;
    FUiIconCreateVariant m_createVariant;
};

// The four caches of the process (items 89, PvP items 89, unlocks 89, skills 64), for tests and tools.
enum EUiIconCache : unsigned {
    UI_ICON_CACHE_ITEMS = 0,
    UI_ICON_CACHE_PVP_ITEMS = 1,
    UI_ICON_CACHE_UNLOCKS = 2,
    UI_ICON_CACHE_SKILLS = 3,
    UI_ICON_CACHES = 4,
};
UiIconCache& UiIconGetCache(EUiIconCache cache);

// A new reference (the caller closes it) to the icon of item itemId (asserts "itemId" for 0).
HGrTexture UiIconGetItem(uint32_t itemId);
// A new reference to the icon of PvP item pvpIndex (1..339; 0 asserts "pvpIndex") in dyeValue.
HGrTexture UiIconGetPvpItem(uint32_t pvpIndex, uint32_t dyeValue);
// A new reference to the icon of PvP unlock unlockIndex (1..389; 0 asserts "unlockIndex").
HGrTexture UiIconGetUnlock(uint32_t unlockIndex);
// Forgets the item's icon and broadcasts UI_MSG_ITEM_ICON_CHANGED {item id, 0}, cached or not.
void UiIconItemChanged(uint32_t itemId);
// Forgets the item's icon without a broadcast.
void UiIconForgetItem(uint32_t itemId);

// ---- Icon images ----

// Flags of UiIconCreateImage.
constexpr uint32_t UI_ICON_IMAGE_OPAQUE = 0x1; // DXT1 images; otherwise DXTL
// Flags of UiIconSetSkillImage.
enum : uint32_t {
    UI_ICON_SKILL_GREY = 0x1,
    UI_ICON_SKILL_LOCKED = 0x4,
    UI_ICON_SKILL_MARK_3 = 0x8,
    UI_ICON_SKILL_MARK_4 = 0x10,
};
constexpr unsigned UI_ICON_SIDE = 56;

// A list of imageCount 56 x 56 images (indexes 0..imageCount - 1 ready to use), with a second layer that
// carries the frame and marks. The caller closes it.
HFrameImageList UiIconCreateImage(unsigned imageCount, uint32_t flags);
// Composes skill's icon (0: the empty slot) into image imageIndex of a list of UiIconCreateImage; needs
// UiIconInit.
void UiIconSetSkillImage(HFrameImageList imageList, unsigned imageIndex, unsigned skill, uint32_t flags);
// Composes the texture file fileName (not null or empty, asserted) under the skill frame into the image.
void UiIconSetFileImage(HFrameImageList imageList, unsigned imageIndex, const wchar* fileName);

// Creates the overlay list (a second call before UiIconShutdown asserts "!s_overlaysSkills"); when the game
// view or character creation starts.
void UiIconInit();
// Closes the overlays and the locked-skill texture and empties the four caches; when they close.
void UiIconShutdown();
