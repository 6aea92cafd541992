// UiIcon.cpp: the icon caches (a hash table and a recency list per kind) and the composition of skill and
// file icons with the overlays of the skill frame.
#include "Vq/Ui/Controls/UiIcon.h"

#include "Vq/Composite/CpsIcon.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/UiServices.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"


namespace {

constexpr unsigned UI_ICON_MAX_ENTRIES = 65536;
constexpr unsigned UI_ICON_MIN_BUCKET_BITS = 3;
constexpr unsigned UI_ICON_MIN_BUCKETS = 1u << UI_ICON_MIN_BUCKET_BITS;
constexpr uint32_t UI_ICON_PVP_KEY_STRIDE = ITEM_PVP_ITEM_COUNT; // key = index * 340 + dye value
constexpr uint32_t UI_ICON_TEXTURE_FLAGS = 80;
constexpr uint32_t UI_ICON_MIXED_DYE = ITEM_COLOR_FLAG_MIXED;

constexpr uint32_t UI_ICON_OVERLAY_FILE = 104946;
constexpr uint32_t UI_ICON_LOCKED_FILE = 122685;
constexpr GrImageDims UI_ICON_OVERLAY_ART = {256, 128};
constexpr unsigned UI_ICON_OVERLAYS = 5;
enum : unsigned {
    UI_ICON_OVERLAY_FRAME = 0,
    UI_ICON_OVERLAY_EMPTY = 1,
    UI_ICON_OVERLAY_ELITE = 2,
    UI_ICON_OVERLAY_MARK_3 = 3,
    UI_ICON_OVERLAY_MARK_4 = 4,
};
// Copy modes of the overlays: bit 1 the second layer, bit 0 blended over what is there.
constexpr uint32_t UI_ICON_COPY = 2;
constexpr uint32_t UI_ICON_BLEND = 3;
// The icon itself goes into the first layer.
constexpr uint32_t UI_ICON_BASE_LAYER = 0;
constexpr GrPixel UI_ICON_ORIGIN = {0, 0};
constexpr GrPixel UI_ICON_SKILL_INSET = {4, 4};

struct UiIconGlobals {
    HFrameImageList overlaysSkills = nullptr;
    HGrTexture lockedSkill = nullptr;
};
UiIconGlobals s_icons;

HGrTexture UiIconCreateFileTexture(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, UI_ICON_TEXTURE_FLAGS);
}

HGrTexture UiIconCreateItem(uint32_t itemId) {
    return CpsGetItemIcon(itemId);
}

HGrTexture UiIconCreatePvpItem(uint32_t pvpIndex, uint32_t dyeValue) {
    const ConstItemPvpItem* item = ConstItemPvpGetItem(pvpIndex);
    return CpsGetPvpItemIcon(item->iconFileId, item->iconFlags | UI_ICON_MIXED_DYE, dyeValue, item->variant);
}

HGrTexture UiIconCreateUnlock(uint32_t unlockIndex) {
    const ConstItemPvpUnlock* unlock = ConstItemPvpGetUnlock(unlockIndex);
    return CpsGetUnlockIcon(unlock->iconFileId, unlock->flags | UI_ICON_MIXED_DYE);
}

HGrTexture UiIconCreateSkill(uint32_t skill) {
    return UiIconCreateFileTexture(UiGetSkillIconFile(skill, 0));
}

HGrTexture UiIconNewReference(HGrTexture texture) {
    return HandleCast<HGrTexture>(HandleDuplicate(texture));
}

void UiIconAddOverlay(HFrameImageList imageList, unsigned imageIndex, unsigned overlay, uint32_t mode) {
    FrameImageListCopyImage(imageList, imageIndex, s_icons.overlaysSkills, overlay, mode);
}

} // namespace

// ---- The caches ----

UiIconCache::UiIconCache(unsigned maxCount, FUiIconCreate create, FUiIconCreateVariant createVariant)
    : m_maxCount(maxCount), m_create(create), m_createVariant(createVariant) {
    if (!maxCount) ASSERT_TEXT("maxCount");
    ASSERT(maxCount <= UI_ICON_MAX_ENTRIES);
    // Twice as many buckets as entries, a power of two: the multiplicative hash's top bits pick one.
    unsigned buckets = UI_ICON_MIN_BUCKETS;
    m_bucketShift = 32 - UI_ICON_MIN_BUCKET_BITS;
    while (buckets < 2 * maxCount) {
        buckets <<= 1;
        --m_bucketShift;
    }
    m_nodes = (UiIconCacheNode*)MemAlloc((maxCount + 1) * (unsigned)sizeof(UiIconCacheNode), MEM_FLAG_ZERO,
                                         __FILE__, __LINE__);
    m_nodes[maxCount].newer = m_nodes[maxCount].older = maxCount; // the empty ring
    m_buckets = (uint32_t*)MemAlloc(buckets * (unsigned)sizeof(uint32_t), 0, __FILE__, __LINE__);
    for (unsigned b = 0; b < buckets; ++b) m_buckets[b] = UI_ICON_CACHE_NONE;
}

UiIconCache::~UiIconCache() {
    Clear();
    MemFree(m_buckets);
    MemFree(m_nodes);
}

// The recency list is a ring through the sentinel node m_maxCount: its older link is the newest entry, its
// newer link the oldest. Why: a ring needs no branch for the ends on the hit path.
void UiIconCache::UnlinkRecency(uint32_t n) {
    UiIconCacheNode& node = m_nodes[n];
    m_nodes[node.newer].older = node.older;
    m_nodes[node.older].newer = node.newer;
}

void UiIconCache::LinkFront(uint32_t n) {
    UiIconCacheNode& sentinel = m_nodes[m_maxCount];
    UiIconCacheNode& node = m_nodes[n];
    node.newer = m_maxCount;
    node.older = sentinel.older;
    m_nodes[sentinel.older].newer = n;
    sentinel.older = n;
}

void UiIconCache::Touch(uint32_t n) {
    if (n == m_nodes[m_maxCount].older) return;
    UnlinkRecency(n);
    LinkFront(n);
}

void UiIconCache::UnlinkBucket(uint32_t n) {
    uint32_t* link = &m_buckets[Bucket(m_nodes[n].key)];
    while (*link != n) link = &m_nodes[*link].chainNext;
    *link = m_nodes[n].chainNext;
}

uint32_t UiIconCache::Insert(uint32_t key, HGrTexture texture) {
    uint32_t n;
    if (m_count < m_maxCount) {
        ++m_count;
        if (m_free != UI_ICON_CACHE_NONE) {
            n = m_free;
            m_free = m_nodes[n].chainNext;
        } else {
            n = m_used++;
        }
    } else {
        // Full: the least recently used entry goes, and its node carries the new one.
        n = m_nodes[m_maxCount].newer;
        UnlinkBucket(n);
        UnlinkRecency(n);
        HandleClose(m_nodes[n].texture);
    }
    LinkFront(n);
    UiIconCacheNode& node = m_nodes[n];
    node.key = key;
    node.texture = texture;
    const uint32_t bucket = Bucket(key);
    node.chainNext = m_buckets[bucket];
    m_buckets[bucket] = n;
    return n;
}

HGrTexture UiIconCache::Get(uint32_t id) {
    if (!id) ASSERT_TEXT("id");
    uint32_t n = m_buckets[Bucket(id)];
    while (n != UI_ICON_CACHE_NONE && m_nodes[n].key != id) n = m_nodes[n].chainNext;
    if (n == UI_ICON_CACHE_NONE) {
        if (!m_create) ASSERT_TEXT("m_create");
        n = Insert(id, m_create(id));
        m_nodes[n].index = id;
        m_nodes[n].dyeValue = 0;
    } else {
        Touch(n);
    }
    return m_nodes[n].texture;
}

HGrTexture UiIconCache::GetVariant(uint32_t index, uint32_t dyeValue) {
    if (!m_createVariant) ASSERT_TEXT("m_createVariant");
    const uint32_t key = index * UI_ICON_PVP_KEY_STRIDE + dyeValue;
    // Why: index * 340 + dye value is the same for (1, 0) and (0, 340); the pair decides, not the key.
    uint32_t n = m_buckets[Bucket(key)];
    while (n != UI_ICON_CACHE_NONE &&
           (m_nodes[n].key != key || m_nodes[n].index != index || m_nodes[n].dyeValue != dyeValue))
        n = m_nodes[n].chainNext;
    if (n == UI_ICON_CACHE_NONE) {
        n = Insert(key, m_createVariant(index, dyeValue));
        m_nodes[n].index = index;
        m_nodes[n].dyeValue = dyeValue;
    } else {
        Touch(n);
    }
    return m_nodes[n].texture;
}

void UiIconCache::Delete(uint32_t n) {
    UnlinkBucket(n);
    UnlinkRecency(n);
    HandleClose(m_nodes[n].texture);
    m_nodes[n].texture = nullptr;
    m_nodes[n].chainNext = m_free;
    m_free = n;
    --m_count;
}

void UiIconCache::Forget(uint32_t id) {
    uint32_t n = m_buckets[Bucket(id)];
    while (n != UI_ICON_CACHE_NONE && m_nodes[n].key != id) n = m_nodes[n].chainNext;
    if (n != UI_ICON_CACHE_NONE) Delete(n);
}

void UiIconCache::Clear() {
    while (m_count) Delete(m_nodes[m_maxCount].older);
}

UiIconCache& UiIconGetCache(EUiIconCache cache) {
    // Why: function-local statics, so that no cache depends on the order of static initialisation.
    static UiIconCache s_items(89, UiIconCreateItem);
    static UiIconCache s_pvpItems(89, nullptr, UiIconCreatePvpItem);
    static UiIconCache s_unlocks(89, UiIconCreateUnlock);
    static UiIconCache s_skills(64, UiIconCreateSkill);
    switch (cache) {
    case UI_ICON_CACHE_ITEMS:
        return s_items;
    case UI_ICON_CACHE_PVP_ITEMS:
        return s_pvpItems;
    case UI_ICON_CACHE_UNLOCKS:
        return s_unlocks;
    case UI_ICON_CACHE_SKILLS:
        return s_skills;
    default:
        break;
    }
    ASSERT_TEXT("cache < UI_ICON_CACHES");
    return s_items;
}

HGrTexture UiIconGetItem(uint32_t itemId) {
    if (!itemId) ASSERT_TEXT("itemId");
    return UiIconNewReference(UiIconGetCache(UI_ICON_CACHE_ITEMS).Get(itemId));
}

HGrTexture UiIconGetPvpItem(uint32_t pvpIndex, uint32_t dyeValue) {
    if (!pvpIndex) ASSERT_TEXT("pvpIndex");
    return UiIconNewReference(UiIconGetCache(UI_ICON_CACHE_PVP_ITEMS).GetVariant(pvpIndex, dyeValue));
}

HGrTexture UiIconGetUnlock(uint32_t unlockIndex) {
    if (!unlockIndex) ASSERT_TEXT("unlockIndex");
    return UiIconNewReference(UiIconGetCache(UI_ICON_CACHE_UNLOCKS).Get(unlockIndex));
}

void UiIconItemChanged(uint32_t itemId) {
    UiIconGetCache(UI_ICON_CACHE_ITEMS).Forget(itemId);
    uint32_t record[2] = {itemId, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_ICON_CHANGED, (uintptr_t)record, nullptr);
}

void UiIconForgetItem(uint32_t itemId) {
    UiIconGetCache(UI_ICON_CACHE_ITEMS).Forget(itemId);
}

// ---- Icon images ----

HFrameImageList UiIconCreateImage(unsigned imageCount, uint32_t flags) {
    const GrImageDims dims = {UI_ICON_SIDE, UI_ICON_SIDE};
    HFrameImageList list;
    if (flags & UI_ICON_IMAGE_OPAQUE) {
        list = FrameImageListCreateEmpty(15, 7, 18, dims);
        FrameImageListAddLayer(list, 0, 7, 18);
    } else {
        list = FrameImageListCreateEmpty(21, 0, 0x100000, dims);
        FrameImageListAddLayer(list, 0, 7, 0);
    }
    FrameImageListSetParams(list, 2, 0);
    // The caller fills the images by index, so they are all allocated here.
    for (unsigned i = 0; i < imageCount; ++i) FrameImageListAllocIndex(list);
    return list;
}

void UiIconSetSkillImage(HFrameImageList imageList, unsigned imageIndex, unsigned skill, uint32_t flags) {
    if (flags & UI_ICON_SKILL_LOCKED) {
        if (!s_icons.lockedSkill) s_icons.lockedSkill = UiIconCreateFileTexture(UI_ICON_LOCKED_FILE);
        FrameImageListSetImage(imageList, imageIndex, s_icons.lockedSkill, UI_ICON_ORIGIN, 0,
                               UI_ICON_BASE_LAYER);
        UiIconAddOverlay(imageList, imageIndex, UI_ICON_OVERLAY_FRAME, UI_ICON_COPY);
    } else if (skill && UiGetSkillIconFile(skill, 0)) {
        const ConstSkillData* data = ConstSkillGetData(skill);
        HGrTexture texture = UiIconGetCache(UI_ICON_CACHE_SKILLS).Get(skill);
        FrameImageListSetImage(imageList, imageIndex, texture, UI_ICON_SKILL_INSET, 0, UI_ICON_BASE_LAYER);
        UiIconAddOverlay(imageList, imageIndex, UI_ICON_OVERLAY_FRAME, UI_ICON_COPY);
        if (data->flags & SKILLFLAG_ELITE)
            UiIconAddOverlay(imageList, imageIndex, UI_ICON_OVERLAY_ELITE, UI_ICON_BLEND);
    } else {
        // Why: the skill table is content; a row without an icon shows as an empty slot, not a missing file.
        if (skill) LogMsg(LOG_ERROR, "UiIconSetSkillImage: skill %u has no icon file; shown as an empty slot", skill);
        UiIconAddOverlay(imageList, imageIndex, UI_ICON_OVERLAY_EMPTY, UI_ICON_COPY);
    }
    if (flags & UI_ICON_SKILL_MARK_4)
        UiIconAddOverlay(imageList, imageIndex, UI_ICON_OVERLAY_MARK_4, UI_ICON_BLEND);
    if (flags & UI_ICON_SKILL_MARK_3)
        UiIconAddOverlay(imageList, imageIndex, UI_ICON_OVERLAY_MARK_3, UI_ICON_BLEND);
    if (flags & UI_ICON_SKILL_GREY) {
        MathVec2 dims, position;
        HGrTexture grey = FrameImageListNewImage(imageList, imageIndex, &dims, &position);
        GrTextureAdjustColor(grey, 0, 1, 0, 0.25f, 1);
        // Why: the overlays sit in the second layer, over the first; the composed grey image goes there so
        // that it covers them too, or the frame and marks would keep their colour over a grey icon.
        FrameImageListSetImage(imageList, imageIndex, grey, UI_ICON_ORIGIN, 0, UI_ICON_COPY);
        HandleClose(grey);
    }
}

void UiIconSetFileImage(HFrameImageList imageList, unsigned imageIndex, const wchar* fileName) {
    if (!fileName || !fileName[0]) ASSERT_TEXT("filename && filename[0]");
    HGrTexture texture = GrTextureCreateFromFile(fileName, UI_ICON_TEXTURE_FLAGS);
    FrameImageListSetImage(imageList, imageIndex, texture, UI_ICON_ORIGIN, 0, UI_ICON_BASE_LAYER);
    HandleClose(texture);
    UiIconAddOverlay(imageList, imageIndex, UI_ICON_OVERLAY_FRAME, UI_ICON_COPY);
}

void UiIconInit() {
    if (s_icons.overlaysSkills) ASSERT_TEXT("!s_overlaysSkills");
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(UI_ICON_OVERLAY_FILE, path);
    const GrImageDims dims = {UI_ICON_SIDE, UI_ICON_SIDE};
    s_icons.overlaysSkills = FrameImageListCreate(0, 7, 18, dims, UI_ICON_OVERLAY_ART, path, UI_ICON_OVERLAYS);
}

void UiIconShutdown() {
    if (s_icons.overlaysSkills) HandleClose(s_icons.overlaysSkills);
    if (s_icons.lockedSkill) HandleClose(s_icons.lockedSkill);
    s_icons = {};
    for (unsigned cache = 0; cache < UI_ICON_CACHES; ++cache) UiIconGetCache((EUiIconCache)cache).Clear();
}
