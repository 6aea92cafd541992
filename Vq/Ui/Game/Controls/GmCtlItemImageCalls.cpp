// GmCtlItemImageCalls.cpp: the item image's table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiIcon.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"

namespace {

// Binds the item image's outside calls to the real modules and holds the one table in use. Each
// lookup checks its id against the kind's own range before it reaches the module, so an unknown id
// or kind yields false, null or 0. The table starts with the real calls; tests swap it through
// GmCtlItemImageSetCallsForTest, and the control reads it through GmCtlItemImageCallsGet.
constexpr uint32_t ITEM_IMAGE_PREF_TINT = 88;
constexpr uint32_t ITEM_IMAGE_ENTRY_COMPOSITE = 0x4;

// The three outputs are cleared first, so a caller that ignores a false return reads file 0, no
// tint and no composite.
bool ItemImageCallsIconRecord(uint32_t type, uint32_t itemId, uint32_t* fileId, uint32_t* tintFlags,
                              bool* composite) {
    *fileId = 0;
    *tintFlags = 0;
    *composite = false;
    switch (type) {
    case GM_CTL_ITEM_TYPE_ITEM: {
        if (!ItemCliValidate(itemId)) return false;
        const ItemCliData* data = ItemCliGetData(itemId);
        *fileId = data->fileId;
        *tintFlags = data->flags;
        *composite = (data->flags & ITEM_FLAG_COMPOSITE) != 0;
        return true;
    }
    case GM_CTL_ITEM_TYPE_PVP_ITEM: {
        if (itemId >= ITEM_PVP_ITEM_COUNT) return false;
        const ConstItemPvpItem* entry = ConstItemPvpGetItem(itemId);
        if (!entry) return false;
        *fileId = entry->iconFileId;
        *tintFlags = entry->iconFlags;
        *composite = (entry->iconFlags & ITEM_IMAGE_ENTRY_COMPOSITE) != 0;
        return true;
    }
    // An unlock fills no tint flags: tintFlags keeps the 0 set at the top, and only the composite
    // bit is read from its flags.
    case GM_CTL_ITEM_TYPE_PVP_UNLOCK: {
        if (itemId >= ITEM_PVP_UNLOCK_COUNT) return false;
        const ConstItemPvpUnlock* entry = ConstItemPvpGetUnlock(itemId);
        if (!entry) return false;
        *fileId = entry->iconFileId;
        *composite = (entry->flags & ITEM_IMAGE_ENTRY_COMPOSITE) != 0;
        return true;
    }
    default:
        return false;
    }
}

uint32_t ItemImageCallsQuantity(uint32_t itemId) {
    // The id is validated before the quantity is asked for, so an unknown item counts as 0.
    return ItemCliValidate(itemId) ? ItemCliGetQuantity(itemId) : 0;
}

HGrTexture ItemImageCallsIconTexture(uint32_t type, uint32_t itemId, uint32_t variant) {
    switch (type) {
    case GM_CTL_ITEM_TYPE_ITEM:
        return ItemCliValidate(itemId) ? UiIconGetItem(itemId) : nullptr;
    case GM_CTL_ITEM_TYPE_PVP_ITEM:
        // Index 0 gives no texture here, although the icon record lookup above accepts it. Only
        // this kind passes the variant on.
        return itemId && itemId < ITEM_PVP_ITEM_COUNT ? UiIconGetPvpItem(itemId, variant) : nullptr;
    case GM_CTL_ITEM_TYPE_PVP_UNLOCK:
        return itemId && itemId < ITEM_PVP_UNLOCK_COUNT ? UiIconGetUnlock(itemId) : nullptr;
    default:
        return nullptr;
    }
}

uint32_t ItemImageCallsTintPreference() {
    return PrGetFlag(ITEM_IMAGE_PREF_TINT);
}

uint32_t ItemImageCallsFileExists(uint32_t fileId) {
    return FileExists(nullptr, fileId, 0) ? 1 : 0;
}

GmCtlItemImageCalls s_itemImageCalls = GmCtlItemImageDefaultCalls();

} // namespace

GmCtlItemImageCalls GmCtlItemImageDefaultCalls() {
    // Zeroed first, so a member added to the table but not bound here is null.
    GmCtlItemImageCalls calls = {};
    calls.iconRecord = ItemImageCallsIconRecord;
    calls.compositeGeometry = CpsGetCompositeGeometry;
    calls.quantity = ItemImageCallsQuantity;
    calls.iconTexture = ItemImageCallsIconTexture;
    calls.tintPreference = ItemImageCallsTintPreference;
    calls.fileExists = ItemImageCallsFileExists;
    return calls;
}

void GmCtlItemImageSetCallsForTest(const GmCtlItemImageCalls* calls) {
    // The table is copied, so the caller's own may go away after the call; its function pointers
    // must stay valid while it is in use.
    s_itemImageCalls = calls ? *calls : GmCtlItemImageDefaultCalls();
}

const GmCtlItemImageCalls& GmCtlItemImageCallsGet() {
    return s_itemImageCalls;
}
