// GmCtlItemImageQuiet.h: item pictures for tests, fuzzers and benchmarks whose content has no icons: no icon
// records, composites, textures, files or tint, each item's quantity from the caller's world (one by default).
#pragma once

#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"

inline uint32_t GmCtlItemImageQuietQuantity(uint32_t) {
    return 1;
}

inline GmCtlItemImageCalls GmCtlItemImageQuietCalls(uint32_t (*quantity)(uint32_t) = GmCtlItemImageQuietQuantity) {
    GmCtlItemImageCalls calls = GmCtlItemImageDefaultCalls();
    calls.iconRecord = [](uint32_t, uint32_t, uint32_t*, uint32_t*, bool*) { return false; };
    calls.compositeGeometry = [](uint32_t) { return 0u; };
    calls.quantity = quantity;
    calls.iconTexture = [](uint32_t, uint32_t, uint32_t) -> HGrTexture { return nullptr; };
    calls.tintPreference = [] { return 0u; };
    calls.fileExists = [](uint32_t) { return 0u; };
    return calls;
}
