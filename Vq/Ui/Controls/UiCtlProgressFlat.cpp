// UiCtlProgressFlat.cpp: the flat bar: a black background with a one-pixel frame around a flat coloured
// fill, both clones of one white unit quad placed by their transforms; a flash brightens the fill to white
// and falls back like a critically damped spring. The bar applies its own opacity.
#include "Vq/Ui/Controls/UiCtlProgressLocal.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrProcGeo.h"

#include <algorithm>

namespace {

// Draws the bar with two models that live as long as the frame and are changed in place: layout
// moves and scales them, colour changes rewrite their colour, and drawing merely adds them to the
// content again. Both are clones of a white quad made at class registration, so the class must be
// registered before a bar is created. Value changes lead to the layout step, while flash, colour
// and opacity changes lead to the colour step. A flash sets a level to 1 and time steps bring it
// back to its target.
constexpr uint32_t UI_FLAT_WHITE = 0xFFFFFFFF;
constexpr uint32_t UI_FLAT_OPERATION = 7, UI_FLAT_LAYER_FLAGS = 26;
constexpr uint32_t UI_FLAT_MATERIAL_FLAGS = 0x20003e0;
constexpr unsigned UI_FLAT_MODEL_CATEGORY = 6;
constexpr float UI_FLAT_SMOOTH_SECONDS = 0.5f;
// Counted in pixels and multiplied by the pixel size before use; stands in for zero where a scale
// has to stay positive.
constexpr float UI_FLAT_LEAST_PIXELS = 0.001f;

HGrModel sm_whiteRectangleModel = nullptr;

// Owns both clones from creation to destruction. flash is 0 for the plain colour and 1 for white;
// smoothTime and flashTarget keep their initial values.
struct UiFlatBar {
    uint32_t frameId = 0;
    float smoothTime = UI_FLAT_SMOOTH_SECONDS;
    float flash = 0;
    float flashTarget = 0;
    float flashVelocity = 0;
    float opacity = 1;
    HGrModel m_backgroundModel = nullptr;
    HGrModel m_foregroundModel = nullptr;
    uint32_t colour = UI_FLAT_WHITE;
};

void UiFlatRegister() {
    if (sm_whiteRectangleModel) ASSERT_TEXT("!sm_whiteRectangleModel");
    HGrTexture texture = GrTextureCreateColor(&UI_FLAT_WHITE);
    HGrMaterial material = GrMaterialCreate(1, &texture, &UI_FLAT_OPERATION, &UI_FLAT_LAYER_FLAGS, nullptr,
                                            nullptr, UI_FLAT_MATERIAL_FLAGS, 0);
    HandleClose(texture);
    // A unit square, so that a scale of width and height gives exactly that size.
    const MathRect unit = {0, 0, 1, 1};
    sm_whiteRectangleModel = GrBuildModelRect(&unit, 0, 1, material);
    HandleClose(material);
}

void UiFlatUnregister() {
    if (!sm_whiteRectangleModel) ASSERT_TEXT("sm_whiteRectangleModel");
    HandleClose(sm_whiteRectangleModel);
    sm_whiteRectangleModel = nullptr;
}

// The caller owns the clone and can place and colour it apart from other bars.
HGrModel UiFlatClone() {
    HGrModel model = GrModelClone(sm_whiteRectangleModel);
    GrModelSetCategory(model, UI_FLAT_MODEL_CATEGORY);
    return model;
}

void UiCtlProgressFlatApplyColor(const UiFlatBar& bar) {
    // Opacity enters squared, so 0.5 gives 0.25, an alpha of 64. The alpha byte of the set colour
    // is ignored, and the background is black with this alpha.
    const unsigned alpha = UiCtlProgressAlpha(bar.opacity * bar.opacity);
    const uint32_t background = alpha << 24;
    uint32_t foreground = alpha << 24;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const float c = (float)((bar.colour >> shift) & 0xFF);
        // Moves each channel toward 255 by the flash level: 55 at level 0.5 becomes 55 + 0.5 * 200
        // = 155.
        const int raised = MathRound(c + bar.flash * (255 - c));
        foreground |= (uint32_t)std::clamp(raised, 0, 255) << shift;
    }
    GrModelSetColor(bar.m_backgroundModel, &background);
    GrModelSetColor(bar.m_foregroundModel, &foreground);
}

void UiFlatPlace(HGrModel model, float x, float y, float width, float height) {
    // Translation and scale do not commute, so the order of these calls matters: the offset must
    // stay in frame units and not be multiplied by the size.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const MathVec3 offset = {x, y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &offset);
    const MathVec3 scale = {width, height, 1};
    GrTransformScale(GR_TRANSFORM_WORLD, &scale);
    GrModelSetTransform(model, 0);
}

void UiCtlProgressFlatLayout(const UiFlatBar& bar) {
    MathVec2 size;
    FrameGetGeometry(bar.frameId, nullptr, &size, nullptr, nullptr);
    // An empty frame keeps the previous placement, as a scale of zero is not allowed.
    if (!(size.x > 0) || !(size.y > 0)) return;
    const float p = FrameGetPixelSize();
    const float w = FrameRoundToPixels(size.x), h = FrameRoundToPixels(size.y);
    const uint32_t maximum = CtlProgressGetMax(bar.frameId);
    const float f = maximum ? (float)CtlProgressGetCurrent(bar.frameId) / (float)maximum : 0.0f;
    // The fill's length in whole pixels, inside a one-pixel frame on each side. At a pixel size of
    // 1, a width of 102 and value 50 of 200 give round(100 * 0.25) = 25. An empty bar gets the
    // tiny least length instead of 0.
    const float n = std::max(UI_FLAT_LEAST_PIXELS, MathRoundF((w - 2 * p) * f / p));
    UiFlatPlace(bar.m_backgroundModel, 0, 0, w, h);
    // Why: a bar no more than two pixels high has no inside; a scale must stay positive.
    UiFlatPlace(bar.m_foregroundModel, p, p, n * p, std::max(h - 2 * p, UI_FLAT_LEAST_PIXELS * p));
}

// A critically damped spring toward the target over the smooth time.
void UiFlatTimeStep(UiFlatBar* bar, float seconds) {
    // With a smooth time of 0.5 s omega is 4. A step of 0.25 s gives x = 1 and e = 0.375, so a
    // flash of 1 at rest falls to (1 + 1) * 0.375 = 0.75 with velocity -1.5.
    const float omega = 2 / bar->smoothTime;
    const float x = omega * seconds;
    // Approximates exp(-x) by the reciprocal of its series, which stays positive and shrinks for
    // long steps, so a slow frame does not make the spring blow up.
    const float e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float change = bar->flash - bar->flashTarget;
    // Uses the old velocity and so must be computed before the next line replaces it.
    const float temp = (bar->flashVelocity + omega * change) * seconds;
    bar->flashVelocity = (bar->flashVelocity - omega * temp) * e;
    bar->flash = bar->flashTarget + (change + temp) * e;
    UiCtlProgressFlatApplyColor(*bar);
}

// Adds the existing models without touching them; position and colour were set when they last
// changed.
void UiFlatDraw(const UiFlatBar& bar, const CtlProgressBar& draw) {
    if (draw.layerMask & UI_CTL_PROGRESS_LAYER_0)
        FrameContentAddModels(bar.frameId, 1, &bar.m_backgroundModel, 0);
    if (draw.layerMask & UI_CTL_PROGRESS_LAYER_1)
        FrameContentAddModels(bar.frameId, 1, &bar.m_foregroundModel, 1);
}

bool UiFlatMessage(const FrameMsgHdr* hdr, UiFlatBar* bar, uintptr_t msg) {
    switch (hdr->msgId) {
    case UI_CTL_PROGRESS_FLAT_MSG_FLASH:
        bar->flash = 1;
        UiCtlProgressFlatApplyColor(*bar);
        // The fall happens in time steps, so the frame has to receive them.
        FrameSubscribeMsg(bar->frameId, FRAME_MSG_TIME_STEP);
        return true;
    case UI_CTL_PROGRESS_FLAT_MSG_SET_COLOR: {
        if (!msg) ASSERT_TEXT("color");
        const uint32_t colour = *(const uint32_t*)msg;
        // Compares the alpha byte too, though only the other three reach the fill.
        if (colour == bar->colour) return true;
        bar->colour = colour;
        UiCtlProgressFlatApplyColor(*bar);
        return true;
    }
    case CTL_PROGRESS_MSG_DRAW_BAR:
        UiFlatDraw(*bar, *(const CtlProgressBar*)msg);
        return true;
    case CTL_PROGRESS_MSG_INVALIDATE:
        // A new value just rescales the fill's model, with no content invalidated here. A text
        // change needs nothing, as this bar draws none.
        if ((uint32_t)msg & (UI_CTL_PROGRESS_CHANGED_VALUE | UI_CTL_PROGRESS_CHANGED_MAX))
            UiCtlProgressFlatLayout(*bar);
        return true;
    default:
        return false;
    }
}

} // namespace

int32_t UiCtlProgressFlatProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    UiFlatBar* bar = UiCtlProgressState<UiFlatBar>(hdr);
    if (bar && UiFlatMessage(hdr, bar, msg)) return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlProgressProc;
        break;
    case FRAME_MSG_CLASS_REGISTER:
        UiFlatRegister();
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiFlatUnregister();
        break;
    case FRAME_MSG_CREATE:
        if (bar) ASSERT_TEXT("!*hdr.param");
        bar = new UiFlatBar;
        bar->frameId = hdr->frameId;
        bar->m_backgroundModel = UiFlatClone();
        bar->m_foregroundModel = UiFlatClone();
        *hdr->param = (uintptr_t)bar;
        FrameSetOwnOpacity(hdr->frameId, 1);
        // Both calls write to the clones, so they come after the cloning; they give the models a
        // colour and a place before the first draw.
        UiCtlProgressFlatApplyColor(*bar);
        UiCtlProgressFlatLayout(*bar);
        break;
    case FRAME_MSG_DESTROY:
        if (!bar->m_backgroundModel) ASSERT_TEXT("m_backgroundModel");
        if (!bar->m_foregroundModel) ASSERT_TEXT("m_foregroundModel");
        // These are the bar's own clones; the shared quad stays until the class is unregistered.
        HandleClose(bar->m_backgroundModel);
        HandleClose(bar->m_foregroundModel);
        delete bar;
        *hdr->param = 0;
        break;
    case FRAME_MSG_GET_INSETS:
        if (!result) ASSERT_TEXT("clientBorder");
        *(MathRect*)result = {0, 0, 0, 0};
        return 0;
    case FRAME_MSG_MEASURE: {
        // Three pixels are the least height with an inside: one for the fill and one for the frame
        // above and below.
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        *measure->result = {measure->width, 3 * FrameGetPixelSize()};
        return 0;
    }
    case FRAME_MSG_OPACITY: {
        const float opacity = ((const FrameMsgOpacity*)msg)->opacity;
        // Colours are rewritten only on a real change of opacity.
        if (opacity != bar->opacity) {
            bar->opacity = opacity;
            UiCtlProgressFlatApplyColor(*bar);
        }
        break;
    }
    case FRAME_MSG_LAYOUT:
        UiCtlProgressFlatLayout(*bar);
        return 0;
    case FRAME_MSG_TIME_STEP:
        UiFlatTimeStep(bar, ((const FrameMsgTimeStep*)msg)->raw);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
