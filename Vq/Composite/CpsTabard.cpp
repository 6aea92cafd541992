// CpsTabard.cpp: the tabard pictures of the guild, alliance and map windows: an emblem texture at the full or
// reduced resolution, painted from a guild's cape record (or the default look) and a team colour.
#include "Vq/Composite/CpsTabard.h"

#include "Vq/Composite/CpsTex.h"

#include <cstring>

namespace {

FCpsTabardObserver s_cpsTabardObserver;

static_assert(sizeof(CompositeTabard) == CPS_TABARD_CAPE_WORDS * sizeof(uint32_t));

} // namespace

HGrTexture CpsCreateTabardTexture(uint32_t fullResolution) {
    return CpsTexCreateBlitTexture(CPS_TEX_BLIT_EMBLEM, fullResolution ? 0 : 1, GR_TEXTURE_ENABLE_MODIFICATION);
}

void CpsTexComposeEmblem(HGrTexture texture, uint32_t fullResolution, const uint32_t* cape, uint32_t value) {
    if (s_cpsTabardObserver) s_cpsTabardObserver(fullResolution, cape, value);
    // Why: without a cape record the default look is the all-zero tabard (shape 0, no trim, emblem 0).
    CompositeTabard tabard = {};
    if (cape) memcpy(&tabard, cape, sizeof(tabard));
    CpsTexComposeEmblem(texture, fullResolution ? 0 : 1, cape || !value ? &tabard : nullptr, value);
}

void CpsTabardSetObserver(FCpsTabardObserver observer) {
    s_cpsTabardObserver = observer;
}
