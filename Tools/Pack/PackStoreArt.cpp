// PackStoreArt.cpp: the store's logo plaque, top stripe and backdrop shade, drawn texel by texel.
#include "Tools/Pack/PackStoreArt.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t STORE_ART_CLEAR = 0x00000000;
constexpr unsigned STORE_ART_LOGO_BORDER = 4;

// The plaque: a rounded rectangle (the radius half its height) inset by two texels; the border a band of
// STORE_ART_LOGO_BORDER texels inside its edge.
std::vector<uint32_t> StoreArtLogo() {
    const float w = PACK_STORE_LOGO_WIDTH, h = PACK_STORE_LOGO_HEIGHT, inset = 2, r = h / 2 - inset;
    std::vector<uint32_t> texels((size_t)PACK_STORE_LOGO_WIDTH * PACK_STORE_LOGO_HEIGHT, STORE_ART_CLEAR);
    for (unsigned y = 0; y < PACK_STORE_LOGO_HEIGHT; ++y)
        for (unsigned x = 0; x < PACK_STORE_LOGO_WIDTH; ++x) {
            // Distance inside the rounded rectangle's edge (negative outside).
            const float px = x + 0.5f, py = y + 0.5f;
            const float cx = std::clamp(px, inset + r, w - inset - r), cy = h / 2;
            const float inside = r - std::hypot(px - cx, py - cy);
            if (inside < 0) continue;
            texels[(size_t)y * PACK_STORE_LOGO_WIDTH + x] =
                inside < STORE_ART_LOGO_BORDER ? PACK_STORE_LOGO_BORDER_ARGB : PACK_STORE_LOGO_FILL_ARGB;
        }
    return texels;
}

std::vector<uint32_t> StoreArtTopBar() {
    std::vector<uint32_t> texels((size_t)PACK_STORE_TOP_BAR_WIDTH * PACK_STORE_TOP_BAR_HEIGHT);
    for (unsigned y = 0; y < PACK_STORE_TOP_BAR_HEIGHT; ++y) {
        // Why the gold rows at the bottom: the bar sits at the store's top edge and the line marks its end.
        const uint32_t argb = y >= PACK_STORE_TOP_BAR_GOLD_ROW ? PACK_STORE_LOGO_BORDER_ARGB : 0xE0101828;
        std::fill_n(texels.begin() + (size_t)y * PACK_STORE_TOP_BAR_WIDTH, PACK_STORE_TOP_BAR_WIDTH, argb);
    }
    return texels;
}

std::vector<uint32_t> StoreArtOverlay() {
    std::vector<uint32_t> texels((size_t)PACK_STORE_OVERLAY_WIDTH * PACK_STORE_OVERLAY_HEIGHT);
    const unsigned span = PACK_STORE_OVERLAY_BOTTOM_ALPHA - PACK_STORE_OVERLAY_TOP_ALPHA;
    for (unsigned y = 0; y < PACK_STORE_OVERLAY_HEIGHT; ++y) {
        const uint32_t alpha = PACK_STORE_OVERLAY_TOP_ALPHA + span * y / (PACK_STORE_OVERLAY_HEIGHT - 1);
        std::fill_n(texels.begin() + (size_t)y * PACK_STORE_OVERLAY_WIDTH, PACK_STORE_OVERLAY_WIDTH,
                    alpha << 24 | PACK_STORE_OVERLAY_RGB);
    }
    return texels;
}

} // namespace

std::vector<PackUiDrawnFile> PackStoreArt() {
    return {
        {PACK_STORE_LOGO, PACK_STORE_LOGO_WIDTH, PACK_STORE_LOGO_HEIGHT, StoreArtLogo()},
        {PACK_STORE_OVERLAY, PACK_STORE_OVERLAY_WIDTH, PACK_STORE_OVERLAY_HEIGHT, StoreArtOverlay()},
        {PACK_STORE_TOP_BAR, PACK_STORE_TOP_BAR_WIDTH, PACK_STORE_TOP_BAR_HEIGHT, StoreArtTopBar()},
    };
}
