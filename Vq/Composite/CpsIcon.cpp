// CpsIcon.cpp: the icons of items, PvP items and PvP unlocks are the interface's pictures of their models
// (LoadUiTexture): the item's own file, flags and dye; a PvP record's icon file and flags with the dye value
// of the icon asked for.
#include "Vq/Composite/CpsIcon.h"

#include "Base/Rtl/Assert.h"
#include "Vq/Composite/CpsApi.h"

HGrTexture CpsGetItemIcon(uint32_t itemId) {
    if (!itemId) ASSERT_TEXT("itemId");
    return CpsLoadItemUiTexture(itemId);
}

HGrTexture CpsGetUnlockIcon(uint32_t iconFileId, uint32_t itemFlags) {
    return CpsLoadUiTexture(iconFileId, itemFlags);
}

HGrTexture CpsGetPvpItemIcon(uint32_t iconFileId, uint32_t itemFlags, uint32_t dyeValue, uint32_t variant) {
    // Why: the record's variant is its material for the dye, as an item's dye byte is.
    return CpsLoadUiTextureDyed(iconFileId, itemFlags, dyeValue, variant);
}
