// UiIcon.h: the game windows' icons: least-recently-used caches of the textures of items, PvP items, PvP
// unlocks and skills, and 56 x 56 icon images composed into image lists with the skill frame and marks
// drawn over them. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// ---- The caches ----

// One cached texture, with its links in the cache's recency list and in its hash bucket (node numbers). The
// PvP cache also keeps the pair the key was made from, because different pairs can make the same key.
struct UiIconCacheNode {
    uint32_t key;
    uint32_t index;
    uint32_t dyeValue;
    uint32_t newer, older; // recency neighbours (node numbers; the cache's sentinel at the ends)
    uint32_t chainNext;    // the next node of the bucket, or of the free list
    HGrTexture texture;
};
constexpr uint32_t UI_ICON_CACHE_NONE = 0xFFFFFFFF;

// The creation operations: a new texture (one reference, which the cache takes) for an id, or for a pair
// (index, dye value).
typedef HGrTexture (*FUiIconCreate)(uint32_t id);
typedef HGrTexture (*FUiIconCreateVariant)(uint32_t index, uint32_t dyeValue);

// A least-recently-used cache of at most maxCount textures (nonzero, asserted "maxCount"; at most 65,536).
// Its entries and hash buckets are made once, with the cache: a hit costs one hash lookup and a list move,
// and no lookup allocates.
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
    const UiIconCacheNode* Newest() const { return Node(m_nodes[m_maxCount].older); }
    const UiIconCacheNode* Older(const UiIconCacheNode* node) const { return Node(node->older); }

private:
    const UiIconCacheNode* Node(uint32_t n) const { return n == m_maxCount ? nullptr : &m_nodes[n]; }
    uint32_t Bucket(uint32_t key) const { return (key * 0x9E3779B1u) >> m_bucketShift; }
    uint32_t Insert(uint32_t key, HGrTexture texture);
    void LinkFront(uint32_t n);
    void Touch(uint32_t n);
    void UnlinkRecency(uint32_t n);
    void UnlinkBucket(uint32_t n);
    void Delete(uint32_t n);

    UiIconCacheNode* m_nodes; // maxCount entries, then the recency ring's sentinel
    uint32_t* m_buckets;
    unsigned m_bucketShift;
    unsigned m_count = 0;
    unsigned m_maxCount;
    uint32_t m_used = 0; // nodes ever handed out; the rest are fresh
    uint32_t m_free = UI_ICON_CACHE_NONE;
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
