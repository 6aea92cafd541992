// CpsIconStandIn.cpp: the icon builder until the composite module is built: a one-colour texture per call,
// its colour derived from the arguments so that different icons look different, each call reported to the
// stand-in log.
#include "Vq/Composite/CpsIcon.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/StandIn.h"

namespace {

// An opaque colour that differs for different arguments (the hash of the kind and the values).
HGrTexture CpsIconColourTexture(uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t words[4] = {kind, a, b, c};
    const uint32_t colour = 0xff000000u | (HashData(words, sizeof(words)) & 0xffffffu);
    return GrTextureCreateColor(&colour);
}

} // namespace

HGrTexture CpsGetItemIcon(uint32_t itemId) {
    if (!itemId) ASSERT_TEXT("itemId");
    StandInCall("CpsGetItemIcon", "%u", itemId);
    // Why: an odd multiplier is a bijection of the low 24 bits, so items below 2^24 never share a colour.
    const uint32_t colour = 0xff000000u | ((itemId * 0x9E3779B1u) & 0xffffffu);
    return GrTextureCreateColor(&colour);
}

HGrTexture CpsGetUnlockIcon(uint32_t iconFileId, uint32_t itemFlags) {
    StandInCall("CpsGetUnlockIcon", "file %u flags 0x%x", iconFileId, itemFlags);
    return CpsIconColourTexture(2, iconFileId, itemFlags, 0);
}

HGrTexture CpsGetPvpItemIcon(uint32_t iconFileId, uint32_t itemFlags, uint32_t dyeValue, uint32_t variant) {
    StandInCall("CpsGetPvpItemIcon", "file %u flags 0x%x dye %u variant %u", iconFileId, itemFlags, dyeValue,
                variant);
    return CpsIconColourTexture(3, iconFileId, dyeValue, variant);
}
