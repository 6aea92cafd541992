// CpsTabardStandIn.cpp: the tabard composer until the composite module is built: a blank texture, and the
// emblem it would draw reported to the stand-in log.
#include "Vq/Composite/CpsTabard.h"

#include "Base/Rtl/StandIn.h"

namespace {
constexpr uint32_t CPS_TABARD_SIDE = 64;
constexpr unsigned CPS_TABARD_FORMAT_ARGB = 0;
} // namespace

HGrTexture CpsCreateTabardTexture(uint32_t fullResolution) {
    StandInCall("CpsCreateTabardTexture", "%u", fullResolution);
    const GrImageDims dims = {CPS_TABARD_SIDE, CPS_TABARD_SIDE};
    return GrTextureCreateEmpty(CPS_TABARD_FORMAT_ARGB, &dims, 0,
                                GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIP_LEVELS);
}

void CpsTexComposeEmblem(HGrTexture, uint32_t fullResolution, const uint32_t* cape, uint32_t value) {
    const CStandInList capeWords(cape ? CPS_TABARD_CAPE_WORDS : 0, cape);
    StandInCall("CpsTexComposeEmblem", "full %u cape %s value %u", fullResolution,
                cape ? capeWords.Str() : "none", value);
}
