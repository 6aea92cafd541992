// UiCtlProgress.cpp: the building blocks every game progress bar draws with: the three-slice fill, the
// placeholder fill, the rate arrows and their shared image list, the smoothstep and the colour fade, and the
// packing of fill images into one image list at class registration.
#include "Vq/Ui/Controls/UiCtlProgressLocal.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/RtlMath.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a bar's value, or a count, into models and images that the bar kinds put into their
// frames. Fills and placeholders go through the same two steps: a strip of textured quads is built
// in the bar's own coordinates, then wrapped in a model with an identity transform. Fill sources
// are filled by an Open, Add, Close sequence at class registration and emptied by the release
// function, so a fill can be built only between those two points. The rate arrows share one image
// list behind a reference count, which has to be acquired before arrows are added.
constexpr unsigned UI_PROGRESS_MODEL_CATEGORY = 6;
constexpr uint32_t UI_PROGRESS_MATERIAL_FLAGS = 0x20003e0;
constexpr uint32_t UI_PROGRESS_PLACEHOLDER_FILLED = 0xFFFF00FF, UI_PROGRESS_PLACEHOLDER_EMPTY = 0xFF800080;

// The rate arrows: two images of 10 x 16 in art of 32 x 16; image 1 points up the bar, image 0 down it.
constexpr uint32_t UI_PROGRESS_ARROW_ART = 31522;
constexpr unsigned UI_PROGRESS_ARROW_UP = 1, UI_PROGRESS_ARROW_DOWN = 0;
constexpr float UI_PROGRESS_ARROW_ASPECT = 10.0f / 16.0f;

// Acquires not yet matched by a release. The list below is created on the step from 0 to 1 and
// closed on the step back to 0.
unsigned sm_referenceCount = 0;
HFrameImageList sm_rateArrowImageList = nullptr;

// One vertex of GR_VERTEX_XYZ_UV.
struct UiProgressVertex {
    float x, y, z, u, v;
};
static_assert(sizeof(UiProgressVertex) == 5 * sizeof(float), "five floats per vertex");

// Each edge is a vertical line at xs[e] and gives two vertices, the y0 one first; neighbouring
// edges share theirs, so the quads join without a seam. The y0 side takes vBottom and the y1 side
// vTop. The arrays hold at most 4 edges, which is 8 vertices and 3 quads of 6 indices.
HGrGeoset UiProgressStrip(unsigned edges, const float* xs, const float* us, const MathRect& rect, float vTop,
                          float vBottom) {
    UiProgressVertex vertices[8];
    uint16_t indices[18];
    for (unsigned e = 0; e < edges; ++e) {
        vertices[2 * e] = {xs[e], rect.y0, 0, us[e], vBottom};
        vertices[2 * e + 1] = {xs[e], rect.y1, 0, us[e], vTop};
    }
    for (unsigned q = 0; q + 1 < edges; ++q) {
        // Quad q starts at vertex 2q, the y0 end of its left edge. For q = 1 the indices are 2, 3,
        // 4 and 4, 3, 5, so both triangles wind the same way.
        const uint16_t a = (uint16_t)(2 * q);
        const uint16_t quad[6] = {
            a, (uint16_t)(a + 1), (uint16_t)(a + 2), (uint16_t)(a + 2), (uint16_t)(a + 1), (uint16_t)(a + 3)};
        std::copy(quad, quad + 6, indices + 6 * q);
    }
    return GrGeosetCreate(2 * edges, GR_VERTEX_XYZ_UV, vertices, 6 * (edges - 1), indices, 0);
}

HGrModel UiProgressModel(unsigned count, const HGrGeoset* geosets, const HGrMaterial* materials) {
    HGrModel model = GrModelCreate(count, geosets, materials, nullptr, nullptr);
    if (!model) ASSERT_TEXT("model");
    GrModelSetCategory(model, UI_PROGRESS_MODEL_CATEGORY);
    // GrModelSetTransform is given no matrix, so the world transform is reset first. The vertices
    // already hold final positions and must not be moved by whatever was set before.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

float UiProgressFraction(uint32_t value, uint32_t maximum) {
    return maximum ? (float)value / (float)maximum : 0.0f;
}

} // namespace

HGrModel UiCtlProgressBuildFill(const MathRect& rect, const UiCtlProgressFillSource& source, uint32_t value,
                                uint32_t maximum) {
    if (!source.material) ASSERT_TEXT("fillSource.material");
    if (!source.imageWidth) ASSERT_TEXT("fillSource.imageWidth");
    const float f = UiProgressFraction(value, maximum);
    // Subtracted as signed numbers, because unsigned ones would wrap if the end column lay before
    // the start column.
    const float d = (float)((int32_t)source.headEndColumn - (int32_t)source.headStartColumn);
    // The head travels over the width less its own size, so it starts at x0 for value 0 and ends
    // at x1 for a full bar. Rounding puts it on a whole coordinate. With x from 0 to 200, head
    // columns 180 to 186 and value 50 of 100, p is 194 * 0.5 = 97.
    const float p = (float)MathRound(rect.x0 + ((rect.x1 - rect.x0) - d) * f);
    const float lo = std::min(p, p + d), hi = std::max(p, p + d);
    const float width = (float)source.imageWidth;
    // hl and hr are where the whole image would begin and end if its head columns lay on lo to hi.
    // Continuing the example with a 256 wide image, hl = 97 - 180 = -83 and hr = 103 + 256 - 186 =
    // 173.
    const float hl = lo - (float)source.headStartColumn;
    const float hr = hi + width - (float)source.headEndColumn;
    const float left = std::max(rect.x0, hl);
    // Why: a head image narrower than its own head columns could end before it starts; it is then empty.
    const float right = std::max(left, std::min(rect.x1, hr));
    const float du = source.uMax - source.uMin;
    // Cutting the image at the rect moves u by the same share, so the visible part keeps its pixel
    // scale. In the example 83 of 256 columns are cut on the left and none on the right.
    const float uLeft = source.uMin + du * (left - hl) / width;
    const float uRight = source.uMax - du * (hr - right) / width;

    float xs[4], us[4];
    unsigned edges = 0;
    // The body exists only if the image starts inside the rect. Both of its edges carry uMin,
    // which is what stretches the first column; the tail below does the same with uMax. The
    // example has no body, an image from 0 to 173 and a tail from 173 to 200.
    if (hl > rect.x0) {
        xs[edges] = rect.x0;
        us[edges++] = source.uMin;
    }
    xs[edges] = left;
    us[edges++] = uLeft;
    xs[edges] = right;
    us[edges++] = uRight;
    if (hr < rect.x1) {
        xs[edges] = rect.x1;
        us[edges++] = source.uMax;
    }
    HGrGeoset geoset = UiProgressStrip(edges, xs, us, rect, source.vMin, source.vMax);
    HGrModel model = UiProgressModel(1, &geoset, &source.material);
    // The local geoset reference is dropped only after the model has been built from it; the
    // caller receives just the model.
    HandleClose(geoset);
    return model;
}

HGrModel UiCtlProgressBuildPlaceholder(const MathRect& rect, uint32_t value, uint32_t maximum) {
    // With x from 0 to 200 and value 30 of 120 the split is at 50. A maximum of 0 puts it at x0,
    // which leaves the first span with no width.
    const float split = rect.x0 + (rect.x1 - rect.x0) * UiProgressFraction(value, maximum);
    const uint32_t colours[2] = {UI_PROGRESS_PLACEHOLDER_FILLED, UI_PROGRESS_PLACEHOLDER_EMPTY};
    const float spans[2][2] = {{rect.x0, split}, {split, rect.x1}};
    HGrGeoset geosets[2];
    HGrMaterial materials[2];
    for (unsigned i = 0; i < 2; ++i) {
        const float us[2] = {0, 1};
        geosets[i] = UiProgressStrip(2, spans[i], us, rect, 0, 1);
        materials[i] = GrMaterialCreateColorEx(&colours[i], UI_PROGRESS_MATERIAL_FLAGS, 0);
    }
    HGrModel model = UiProgressModel(2, geosets, materials);
    for (unsigned i = 0; i < 2; ++i) {
        HandleClose(geosets[i]);
        HandleClose(materials[i]);
    }
    return model;
}

void UiCtlProgressAddRateArrows(const UiCtlProgressRateArrowsDesc& desc) {
    if (!desc.frameId) ASSERT_TEXT("frameId");
    if (desc.contentLayer >= FRAME_CONTENT_LAYERS) ASSERT_TEXT("contentLayer < FRAME_CONTENT_LAYERS");
    if (!MathRectIsValid(desc.boundingRect)) ASSERT_TEXT("MathRectIsValid(boundingRect)");
    if (!desc.arrows) ASSERT_TEXT("0 != arrows");
    if (!(desc.arrowHeight > 0.0f)) ASSERT_TEXT("arrowHeight > 0.0f");
    if (!(desc.textWidth >= 0.0f)) ASSERT_TEXT("textWidth >= 0.0f");
    if (!sm_rateArrowImageList) ASSERT_TEXT("sm_rateArrowImageList");

    const MathRect& r = desc.boundingRect;
    // Why: the magnitude of the most negative count does not fit its own type.
    const double n = std::fabs((double)desc.arrows);
    const float h = desc.arrowHeight, w = h * UI_PROGRESS_ARROW_ASPECT;
    const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    // Free space around the centre: one arrow width on either side of the text, or three arrow
    // widths in all without a text.
    const float gap = desc.textWidth > 0 ? desc.textWidth + 2 * w : 3 * w;
    const bool up = desc.arrows > 0;
    // The group's first arrow's left edge, stepping right for an increase; its right edge, stepping left,
    // for a decrease.
    const float start = up ? std::min(r.x1 - (float)((n + 1) * w), cx + gap / 2)
                           : std::max(r.x0 + (float)((n + 1) * w), cx - gap / 2);
    for (double i = 0; i < n; ++i) {
        const float left = up ? start + (float)i * w : start - (float)(i + 1) * w;
        // Also what ends the loop early for huge counts, since n itself can reach 2147483648.
        if (left < r.x0 || left + w > r.x1) break;
        const MathRect arrow = {left, cy - h / 2, left + w, cy + h / 2};
        HGrModel model = nullptr;
        FrameContentAddImage(desc.frameId, arrow, sm_rateArrowImageList,
                             up ? UI_PROGRESS_ARROW_UP : UI_PROGRESS_ARROW_DOWN, desc.contentLayer, &model);
        // The reference handed back in model has one owner: the caller's list if there is one,
        // otherwise it is closed here.
        if (desc.models)
            desc.models->Add(model);
        else
            HandleClose(model);
    }
}

// Expects a within 0..b; past b, c turns negative and the curve climbs again. For a = 0.1 and b =
// 0.5, c is 0.8 and the result 1.92 - 1.024 = 0.896.
float UiCtlProgressSmoothStep(float a, float b) {
    if (b <= 0) return 1;
    const float c = 1 - a / b;
    const float s = 3 * c * c - 2 * c * c * c;
    return std::clamp(s, 0.0f, 1.0f);
}

uint32_t UiCtlProgressBlendColor(float secondsLeft, uint32_t from, uint32_t to) {
    // The two ends return the exact colours, with no float arithmetic in between.
    if (secondsLeft == 0) return to;
    if (secondsLeft == 0.5f) return from;
    const float w = UiCtlProgressSmoothStep(secondsLeft, 0.5f);
    uint32_t result = 0;
    // All four bytes are blended, alpha included. With 0.25 s left w is 0.5, so a channel going
    // from 0 to 255 shows 127.
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const float a = (float)((from >> shift) & 0xFF), b = (float)((to >> shift) & 0xFF);
        const float channel = std::clamp(a + (b - a) * w, 0.0f, 255.0f);
        result |= (uint32_t)channel << shift;
    }
    return result;
}

void UiCtlProgressAcquireRateArrows() {
    if (!sm_referenceCount++)
        sm_rateArrowImageList =
            FrameImageListCreate(0, 0, 0, {10, 16}, {32, 16}, UiArtPath(UI_PROGRESS_ARROW_ART).text, 2);
}

void UiCtlProgressReleaseRateArrows() {
    // Checked before the decrement, as an unsigned count of 0 would wrap to a huge value.
    if (!sm_referenceCount) ASSERT_TEXT("sm_referenceCount");
    if (--sm_referenceCount) return;
    HandleClose(sm_rateArrowImageList);
    sm_rateArrowImageList = nullptr;
}

// ---- Fill images ----

void UiCtlProgressFillImagesOpen(UiCtlProgressFillImages* images, const GrImageDims& cell,
                                 const UiCtlProgressFillSource* sources, unsigned count) {
    // A source that still has a material was never released; filling it again would lose that
    // reference.
    for (unsigned i = 0; i < count; ++i)
        if (sources[i].material) ASSERT_TEXT("!ptr->material");
    images->list = FrameImageListCreateEmpty(0, 0, 0, cell);
    if (!images->list) ASSERT_TEXT("imageList");
    images->lut.Clear();
}

void UiCtlProgressFillImagesAdd(UiCtlProgressFillImages* images, HGrTexture texture, unsigned fillSource,
                                UiCtlProgressFillSource* sources, unsigned count, unsigned headStart,
                                unsigned headEnd) {
    if (fillSource >= count) ASSERT_TEXT("fillSourceIndex < FILL_SOURCE_INDICES");
    const unsigned imageIndex = FrameImageListAllocIndex(images->list);
    // The table is indexed by image index, so indices must come out as 0, 1, 2 and so on, one for
    // each entry added.
    if (images->lut.Count() != imageIndex)
        ASSERT_TEXT("imageIndexToFillSourceIndexLut.Count() == imageIndex");
    images->lut.Add(fillSource);
    FrameImageListSetImage(images->list, imageIndex, texture, {0, 0}, 0, 0);
    MathVec2 dims;
    FrameImageListGetImageDims(&dims, images->list);
    UiCtlProgressFillSource& source = sources[fillSource];
    source.imageWidth = (unsigned)dims.x;
    source.imageHeight = (unsigned)dims.y;
    source.headStartColumn = headStart;
    source.headEndColumn = headEnd;
}

void UiCtlProgressFillImagesClose(UiCtlProgressFillImages* images, UiCtlProgressFillSource* sources,
                                  unsigned count) {
    // Materials and page rectangles are fetched in one pass after the last Add. A source added
    // twice trips the assert on its second image, because the first has already set its material.
    for (unsigned imageIndex = 0; imageIndex < images->lut.Count(); ++imageIndex) {
        UiCtlProgressFillSource& source = sources[images->lut[imageIndex]];
        if (source.material) ASSERT_TEXT("!fillSource->material");
        MathVec2 texDims, texPos;
        source.material = FrameImageListGetImage(images->list, imageIndex, &texDims, &texPos);
        source.uMin = texPos.x;
        source.vMin = texPos.y;
        source.uMax = texPos.x + texDims.x;
        source.vMax = texPos.y + texDims.y;
    }
    HandleClose(images->list);
    images->list = nullptr;
    images->lut.Clear();
    // Catches a source for which no image was added.
    for (unsigned i = 0; i < count; ++i)
        if (!sources[i].material) ASSERT_TEXT("ptr->material");
}

void UiCtlProgressFillSourcesRelease(UiCtlProgressFillSource* sources, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        HandleCloseIfValid(sources[i].material);
        // Clearing the material to null is what lets the class be registered again through Open.
        sources[i] = {};
    }
}

HGrTexture UiCtlProgressLoadTexture(uint32_t fileId, uint32_t flags) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(fileId).text, flags);
    if (!texture) ASSERT_TEXT("texture");
    return texture;
}

// ---- Drawing helpers ----

bool UiCtlProgressBuildRect(const MathRect& rect, MathRect* out) {
    *out = rect;
    // The plain copy already suits a horizontal bar. On true the caller builds in the horizontal
    // rect and must hand its new models to UiCtlProgressTurnBack.
    if (!CtlProgressRectIsVertical(rect)) return false;
    CtlProgressRectToHorizontal(out);
    return true;
}

void UiCtlProgressTurnBack(bool vertical, const TArray<HGrModel>& models) {
    if (vertical && models.Count()) CtlProgressRotateModels(models.Count(), models.Ptr());
}

unsigned UiCtlProgressAlpha(float fraction) {
    // A fraction of 0.2 gives 51. Clamping first keeps out-of-range products of opacity and fade
    // factors from reaching the rounding.
    const int alpha = MathRound(std::clamp(fraction, 0.0f, 1.0f) * 255.0f);
    return (unsigned)std::clamp(alpha, 0, 255);
}
