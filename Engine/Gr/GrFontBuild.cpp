// GrFontBuild.cpp: building a text model: the glyphs and lines drawn into each band, the band converted
// into ARGB 4444 and copied into a region of a shared font page, the band's quad moved into that region,
// and one submodel per band.
#include "Engine/Gr/GrFontLocal.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/GrTextureLocal.h"
#include "Engine/Gr/Img/Img.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Prop.h"

#include <algorithm>
#include <climits>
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

// ---- The text model --------------------------------------------------------------------------------------

namespace {

constexpr uint32_t TEXT_OPERATION = 7;
constexpr uint32_t TEXT_LAYER_FLAGS = 0x19A;
constexpr uint32_t TEXT_MATERIAL_FLAGS = 0x20003E0;
constexpr unsigned TEXT_CATEGORY = 6;

// The arrays of a build. Why: kept between builds, so that building a line does not touch the heap once they
// have grown; a build never builds text again before it returns (the game thread alone builds text).
struct FntBuildScratch {
    CFntBand band;
    TArray<FntPlacement> placed;
    TArray<FntVertex> vertices;
    TArray<uint16_t> quadIndices;
    TArray<uint32_t> pageStarts;
    TArray<HGrGeoset> geosets;
    TArray<HGrMaterial> materials;
    TArray<uint16_t> image;
};
FntBuildScratch s_buildScratch;

// Draws the placed glyphs and lines that fall into band (text columns [left, right), rows [top, bottom))
// into its coverage; returns how many glyphs it holds and their extent in band columns.
unsigned DrawBand(uint8_t* level0, const FntDims& dims, const FntPixelRect& clip, uint32_t cellHeight,
                  const TArray<FntPlacement>& placed, uint32_t textWidth, uint32_t flags, uint32_t* extent) {
    const int64_t left = (int32_t)clip.x0; // the first band starts one column before the text
    unsigned glyphs = 0;
    int64_t minLeft = INT64_MAX, maxRight = INT64_MIN;
    for (unsigned i = 0; i < placed.Count(); ++i) {
        const FntPlacement& p = placed[i];
        if (p.left >= clip.x1) break; // the cursor never moves left: the rest lie past the band too
        if (!p.glyph) continue;
        const int64_t width = (int64_t)p.right - p.left;
        const int64_t c0 = std::max<int64_t>(0, left - p.left);
        const int64_t c1 = std::min<int64_t>(width, (int64_t)clip.x1 - p.left);
        if (c0 >= c1) continue;
        const FntClip glyphClip = {(uint32_t)c0, clip.y0, (uint32_t)c1, clip.y1};
        FntGlyphDraw(*p.glyph, level0 + (p.left + c0 - left), p.block, dims.x, glyphClip);
        ++glyphs;
        minLeft = std::min(minLeft, p.left + c0 - left);
        maxRight = std::max(maxRight, p.left + c1 - left);
    }
    *extent = glyphs ? (uint32_t)(maxRight - minLeft) : 0;
    auto line = [&](uint32_t row, int64_t x0, int64_t x1) {
        FntDrawLine(level0, dims, (int32_t)row - (int32_t)clip.y0, (int32_t)(x0 - left), (int32_t)(x1 - left));
    };
    if (flags & GR_FONT_FLAG_UNDERLINE) {
        line(cellHeight - 1, 0, textWidth);
    } else if (flags & GR_FONT_FLAG_MARKERS) {
        for (unsigned i = 0; i < placed.Count(); ++i)
            if (placed[i].marked) line(cellHeight - 1, placed[i].left, placed[i].right);
    }
    if (flags & GR_FONT_FLAG_MIDDLE_LINE) line(cellHeight / 2, 0, textWidth);
    return glyphs;
}

// Copies image into a region of the first page with room (a new page when none has), returning the region's
// texture (one reference) and its corner.
CIGrTexture* PlaceInPage(const GrImageDims& regionDims, const GrImageDims& imageDims, const void* bits,
                         FntPoint* corner) {
    const void* const levels[1] = {bits};
    GrPixelRect rect = {};
    CIGrTexture* texture = nullptr;
    unsigned count = 0;
    void* const* pages = IGrFontPages(&count);
    for (unsigned i = 0; i < count && !texture; ++i)
        texture = GrTextureSheetAllocWithData(pages[i], &regionDims, levels, GR_FORMAT_ARGB_4444, &imageDims, 1,
                                              &rect);
    if (!texture)
        texture = GrTextureSheetAllocWithData(IGrFontAddPage(), &regionDims, levels, GR_FORMAT_ARGB_4444,
                                              &imageDims, 1, &rect);
    ASSERT(texture); // a band is at most a whole page
    *corner = {(uint32_t)rect.x0, (uint32_t)rect.y0};
    return texture;
}

// Moves the band's quad from the band layout's texture coordinates into band space.
void ToBandSpace(FntVertex* quad, const CFntBand& band, unsigned index, const FntDims& dims) {
    unsigned pageCount = 0, page = 0;
    FntDims full, last;
    FntPoint at;
    band.GetPageLayout(&pageCount, &full, &last, nullptr, nullptr);
    band.GetBandPosition(index, &page, &at);
    const FntDims& layout = page + 1 == pageCount ? last : full;
    for (unsigned k = 0; k < 4; ++k) {
        quad[k].u = (quad[k].u * (float)layout.x - (float)at.x) / (float)dims.x;
        quad[k].v = (quad[k].v * (float)layout.y - (float)at.y) / (float)dims.y;
    }
}

} // namespace

HGrModel GrFontBuildModel(HGrFont handle, const wchar* text, unsigned length, float height,
                          const MathVec3* position, const MathRect* rect, const uint32_t* colour, uint32_t flags) {
    CIGrFont* font = IGrFontFromHandle(handle);
    if (!text) ASSERT_TEXT("text");
    if (!(height > 0)) ASSERT_TEXT("height > 0");
    ASSERT(position && rect && colour);
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    GrFontCountBuild();

    const FntDims cell = font->CellSize();
    FntBuildScratch& scratch = s_buildScratch;
    TArray<FntPlacement>& placed = scratch.placed;
    placed.Trim(0);
    uint32_t textWidth = 0;
    font->Layout(text, length, 0xFFFFFFFFu, flags, &textWidth, &placed);
    const FntDims textDims = {textWidth, cell.y};
    const FntPos pos = {position->x, position->y, position->z};
    const FntRect clip = {rect->x0, rect->y0, rect->x1, rect->y1};
    CFntBand& band = scratch.band;
    band.Setup(height, pos, clip, textDims);
    const unsigned bandCount = band.BandCount();

    const uint8_t* levels = font->Levels();
    const uint32_t* ramp =
        FntColorGetRamp(GR_FORMAT_ARGB_4444, *colour, {levels[0], levels[1]}, {levels[2], levels[3]});
    TArray<FntVertex>& vertices = scratch.vertices;
    FntGeoBuild(height, pos, clip, textDims, band, bandCount, &vertices, &scratch.quadIndices,
                &scratch.pageStarts);

    TArray<HGrGeoset>& geosets = scratch.geosets;
    TArray<HGrMaterial>& materials = scratch.materials;
    TArray<uint16_t>& image = scratch.image;
    geosets.Trim(0);
    materials.Trim(0);
    for (unsigned i = 0; i < bandCount; ++i) {
        FntDims dims;
        FntPixelRect bandClip;
        band.GetBandRect(i, &dims, &bandClip, nullptr);
        uint8_t* level0 = band.Clear(dims);
        uint32_t extent = 0;
        const unsigned glyphs = DrawBand(level0, dims, bandClip, cell.y, placed, textWidth, flags, &extent);
        image.SetCount(dims.x * dims.y);
        uint8_t* const dest[1] = {(uint8_t*)image.Ptr()};
        FontConvert(dest, {0, 0}, dims.x, band.GetLevels(), dims, 1, flags, ramp, 2);

        // Why: the quad shows every column of the band's clip, margins and blanks before the glyph included;
        // a region cut to the glyph's own extent would let it sample the next region of the page.
        const uint32_t shown = bandClip.x1 - bandClip.x0;
        const GrImageDims imageDims = {dims.x, dims.y};
        const GrImageDims regionDims = {
            glyphs <= 1 ? FntNarrowRegionWidth(std::max(extent, shown - 1), dims.x) : dims.x, dims.y};
        FntPoint corner;
        CIGrTexture* region = PlaceInPage(regionDims, imageDims, image.Ptr(), &corner);

        FntVertex* quad = vertices.Ptr() + 4 * i;
        ToBandSpace(quad, band, i, dims);
        FntMoveToPage(quad, 4, dims, corner);
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        geosets.Add(GrGeosetCreate(4, GR_VERTEX_XYZ_UV, quad, 6, indices, 0));

        HGrTexture texture = IGrTextureCreateHandle(region);
        region->DecRef(); // the handle holds it now
        materials.Add(GrMaterialCreate(1, &texture, &TEXT_OPERATION, &TEXT_LAYER_FLAGS, nullptr, nullptr,
                                       TEXT_MATERIAL_FLAGS, 0));
        HandleClose(texture);
    }

    HGrModel model = GrModelCreate(bandCount, geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
    CIGrModel* object = IGrModelFromHandle(model);
    IGrModelSetCategory(object, TEXT_CATEGORY);
    if (bandCount) {
        GrMatrix identity;
        GrMatrixIdentity(&identity);
        object->m_combiner.RestoreTransforms(1, &identity);
    }
    for (unsigned i = 0; i < bandCount; ++i) {
        HandleClose(geosets[i]);
        HandleClose(materials[i]);
    }
    return model;
}
