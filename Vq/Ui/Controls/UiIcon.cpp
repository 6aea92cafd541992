// UiIcon.cpp: the icon caches (a hash table and a recency list per kind) and the composition of skill and
// file icons with the overlays of the skill frame.
#include "Vq/Ui/Controls/UiIcon.h"

#include "Vq/Composite/CpsIcon.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/UiMsg.h"
#include "Vq/Ui/UiServices.h"

#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Exe/File.h"

#include <new>

namespace {

constexpr unsigned UI_ICON_HASH_SLOTS = 8;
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
    m_hash.Initialize(offsetof(UiIconCacheNode, hashLink), UI_ICON_HASH_SLOTS);
}

UiIconCache::~UiIconCache() {
    Clear();
}

UiIconCacheNode* UiIconCache::Find(uint32_t key, uint32_t hash) const {
    for (UiIconCacheNode* node = m_hash.FindHash(hash); node; node = m_hash.FindHashNext(node))
        if (node->key == key) return node;
    return nullptr;
}

UiIconCacheNode* UiIconCache::FindVariant(uint32_t key, uint32_t hash, uint32_t index,
                                          uint32_t dyeValue) const {
    // Why: index * 340 + dye value is the same for (1, 0) and (0, 340); the pair decides, not the key.
    for (UiIconCacheNode* node = m_hash.FindHash(hash); node; node = m_hash.FindHashNext(node))
        if (node->key == key && node->index == index && node->dyeValue == dyeValue) return node;
    return nullptr;
}

UiIconCacheNode* UiIconCache::Insert(uint32_t key, uint32_t hash, HGrTexture texture) {
    UiIconCacheNode* node;
    if (m_count < m_maxCount) {
        ++m_count;
        node = new (MemAlloc(sizeof(UiIconCacheNode), 0, __FILE__, __LINE__)) UiIconCacheNode();
    } else {
        // Full: the least recently used entry goes, and its node carries the new one.
        node = m_recency.Tail();
        m_hash.Unlink(node);
        HandleClose(node->texture);
    }
    node->key = key;
    node->texture = texture;
    m_hash.Add(node, hash);
    return node;
}

HGrTexture UiIconCache::Get(uint32_t id) {
    if (!id) ASSERT_TEXT("id");
    const uint32_t hash = HashData(id);
    UiIconCacheNode* node = Find(id, hash);
    if (!node) {
        node = Insert(id, hash, m_create(id));
        node->index = id;
        node->dyeValue = 0;
    }
    m_recency.LinkHead(node);
    return node->texture;
}

HGrTexture UiIconCache::GetVariant(uint32_t index, uint32_t dyeValue) {
    if (!m_createVariant) ASSERT_TEXT("m_createVariant");
    const uint32_t key = index * UI_ICON_PVP_KEY_STRIDE + dyeValue;
    const uint32_t hash = HashData(key);
    UiIconCacheNode* node = FindVariant(key, hash, index, dyeValue);
    if (!node) {
        node = Insert(key, hash, m_createVariant(index, dyeValue));
        node->index = index;
        node->dyeValue = dyeValue;
    }
    m_recency.LinkHead(node);
    return node->texture;
}

void UiIconCache::Delete(UiIconCacheNode* node) {
    m_hash.Unlink(node);
    m_recency.Unlink(node);
    HandleClose(node->texture);
    node->~UiIconCacheNode();
    MemFree(node);
    --m_count;
}

void UiIconCache::Forget(uint32_t id) {
    if (UiIconCacheNode* node = Find(id, HashData(id))) Delete(node);
}

void UiIconCache::Clear() {
    while (UiIconCacheNode* node = m_recency.Head()) Delete(node);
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
    } else if (skill) {
        const ConstSkillData* data = ConstSkillGetData(skill);
        HGrTexture texture = UiIconGetCache(UI_ICON_CACHE_SKILLS).Get(skill);
        FrameImageListSetImage(imageList, imageIndex, texture, UI_ICON_SKILL_INSET, 0, UI_ICON_BASE_LAYER);
        UiIconAddOverlay(imageList, imageIndex, UI_ICON_OVERLAY_FRAME, UI_ICON_COPY);
        if (data->flags & SKILLFLAG_ELITE)
            UiIconAddOverlay(imageList, imageIndex, UI_ICON_OVERLAY_ELITE, UI_ICON_BLEND);
    } else {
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
