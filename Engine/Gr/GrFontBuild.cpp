// GrFontBuild.cpp: the steps of building a text model that work on a band after its glyphs are placed: the
// underline and middle lines, the page region of a band with at most one glyph, and moving the band's quads
// into the page region its image was copied to.
#include "Engine/Gr/GrFontLocal.h"

#include "Base/Rtl/Assert.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float PAGE_TEXELS = (float)FONT_MAX_CY;
constexpr float HALF_TEXEL = 1.0f / (2.0f * FONT_MAX_CY);

} // namespace

void FntDrawLine(uint8_t* level0, const FntDims& bandDims, int32_t row, int32_t x0, int32_t x1) {
    ASSERT(level0);
    if (row < 0 || (uint32_t)row >= bandDims.y) return;
    const int32_t left = std::max(x0, 0);
    const int32_t right = (int32_t)std::min<int64_t>(x1, (int64_t)bandDims.x);
    if (left >= right) return;
    memset(level0 + (size_t)row * bandDims.x + (size_t)left, 0xFF, (size_t)(right - left));
}

uint32_t FntNarrowRegionWidth(uint32_t extent, uint32_t bandWidth) {
    // Why: a lone glyph needs only its own columns of the page, rounded up to whole 4-texel blocks.
    uint32_t width = (extent + 4) & ~3u;
    if (width < 4) width = 4;
    return std::min(width, bandWidth);
}

void FntMoveToPage(FntVertex* vertices, unsigned count, const FntDims& bandDims, const FntPoint& region) {
    ASSERT(count % 4 == 0);
    for (unsigned i = 0; i < count; ++i) {
        FntVertex& v = vertices[i];
        v.u = (v.u * (float)bandDims.x + (float)region.x) / PAGE_TEXELS;
        v.v = (v.v * (float)bandDims.y + (float)region.y) / PAGE_TEXELS;
        // Why: half a texel inward on the left (first, third) and right (second, fourth) edges keeps
        // filtering from reading the neighbouring region of the shared page.
        v.u += (i % 2 == 0) ? HALF_TEXEL : -HALF_TEXEL;
        v.v += HALF_TEXEL;
    }
}
