// UiCtlProgressTinted.cpp: the tinted bar: a fill image tinted by a fill colour with an untinted marker over
// it, a tinted border and rate arrows; both colours fade over half a second to each new colour.
#include "Vq/Ui/Controls/UiCtlProgressLocal.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrModel.h"

#include <algorithm>

namespace {

// Draws a progress bar whose fill and border can change colour without being rebuilt. The two fill
// sources are shared by the bars and are built at class registration, before any bar draws. Each
// bar keeps handles to its fill and border models, and every time step works out the current
// colours and sets them on those models. The colour messages therefore just restart a fade and
// invalidate nothing. Value, maximum and rate changes go through layer invalidation and
// UiTintedDraw, which replaces the models it draws.
constexpr uint32_t UI_TINTED_FILL_BASE_ART = 198581, UI_TINTED_FILL_MARKER_ART = 198582;
constexpr uint32_t UI_TINTED_BORDER_ART = 198583;
constexpr unsigned UI_TINTED_HEAD_START = 6, UI_TINTED_HEAD_END = 5;
constexpr uint32_t UI_TINTED_OPERATION = 7, UI_TINTED_LAYER_FLAGS = 410;
constexpr uint32_t UI_TINTED_MATERIAL_FLAGS = 0x20003e0;
constexpr float UI_TINTED_FADE_SECONDS = 0.5f;
constexpr uint32_t UI_TINTED_WHITE = 0xFFFFFFFF;

// Tinted and marker images are separate sources so that the fill colour can be set on one model
// and leave the other alone.
UiCtlProgressFillSource sm_fillBaseFillSource = {};
UiCtlProgressFillSource sm_fillMarkerFillSource = {};

// One running colour change. With both ends white by default, a bar that was given no colour shows
// its art untinted.
struct UiTintedFade {
    float secondsLeft = 0;
    uint32_t from = UI_TINTED_WHITE, to = UI_TINTED_WHITE;

    uint32_t Shown() const { return UiCtlProgressBlendColor(secondsLeft, from, to); }
};

// The bar owns both model handles. They are null until their layer is first drawn, so code that
// uses them between draws has to allow for that.
struct UiTintedBar {
    uint32_t frameId = 0;
    int32_t rate = 0;
    HGrModel borderModel = nullptr;
    UiTintedFade border;
    HGrModel fillModel = nullptr;
    UiTintedFade fill;
};

// A whole-texture fill source over the content file.
void UiTintedBuildSource(UiCtlProgressFillSource* source, uint32_t fileId) {
    HGrTexture texture = UiCtlProgressLoadTexture(fileId, UI_CTL_PROGRESS_TEXTURE_FLAGS);
    source->material = GrMaterialCreate(1, &texture, &UI_TINTED_OPERATION, &UI_TINTED_LAYER_FLAGS, nullptr,
                                        nullptr, UI_TINTED_MATERIAL_FLAGS, 0);
    // The source keeps just the material, so the texture handle is given up here.
    HandleClose(texture);
    // The image has a texture to itself rather than a cell in a shared list, so the coordinates
    // cover 0 to 1.
    source->uMin = source->vMin = 0;
    source->uMax = source->vMax = 1;
    source->imageWidth = source->imageHeight = 16;
    source->headStartColumn = UI_TINTED_HEAD_START;
    source->headEndColumn = UI_TINTED_HEAD_END;
}

// The asserts catch a second registration, which would overwrite materials that are still held.
// UiTintedUnregister clears both sources, so registering again after it passes.
void UiTintedRegister() {
    if (sm_fillBaseFillSource.material) ASSERT_TEXT("!sm_fillBaseFillSource.material");
    if (sm_fillMarkerFillSource.material) ASSERT_TEXT("!sm_fillMarkerFillSource.material");
    UiTintedBuildSource(&sm_fillBaseFillSource, UI_TINTED_FILL_BASE_ART);
    UiTintedBuildSource(&sm_fillMarkerFillSource, UI_TINTED_FILL_MARKER_ART);
    UiCtlProgressAcquireRateArrows();
}

void UiTintedUnregister() {
    UiCtlProgressFillSourcesRelease(&sm_fillBaseFillSource, 1);
    UiCtlProgressFillSourcesRelease(&sm_fillMarkerFillSource, 1);
    UiCtlProgressReleaseRateArrows();
}

// A null model is normal here: time steps are subscribed at creation and can come before the first
// draw.
void UiTintedColour(HGrModel model, const UiTintedFade& fade) {
    if (!model) return;
    const uint32_t colour = fade.Shown();
    GrModelSetColor(model, &colour);
}

// The order matters, because Shown reads all three fields and has to run before the target and the
// time change. A colour set 0.3 seconds into a fade starts from the blend at 0.2 seconds left,
// then takes a full half second again. The colour is copied, so the pointer needs to be valid just
// for the call.
void UiTintedSetColour(UiTintedFade* fade, const uint32_t* colour) {
    // Why: the new fade starts from what shows now, so that a colour set during a fade does not jump.
    fade->from = fade->Shown();
    fade->to = *colour;
    fade->secondsLeft = UI_TINTED_FADE_SECONDS;
}

// The two fades run down separately and stop at 0: 0.5 seconds left becomes 0.2 after a step of
// 0.3, and 0 after another. The colours are set on every step, which is how a newly set colour
// reaches the screen.
void UiTintedTimeStep(UiTintedBar* bar, float seconds) {
    bar->border.secondsLeft = std::max(0.0f, bar->border.secondsLeft - seconds);
    bar->fill.secondsLeft = std::max(0.0f, bar->fill.secondsLeft - seconds);
    UiTintedColour(bar->borderModel, bar->border);
    UiTintedColour(bar->fillModel, bar->fill);
}

// Builds the requested layers in a horizontal rectangle, then turns the new models back if the bar
// is vertical. Every model made here must be in the made array, or it would stay unturned on a
// vertical bar.
void UiTintedDraw(UiTintedBar* bar, const CtlProgressBar& draw) {
    MathRect rect;
    const bool vertical = UiCtlProgressBuildRect(draw.rect, &rect);
    TArray<HGrModel> made;
    if (draw.layerMask & UI_CTL_PROGRESS_LAYER_4) {
        // The previous fill's handle is released before its field is overwritten, since nothing
        // else in the bar refers to it.
        HandleCloseIfValid(bar->fillModel);
        bar->fillModel = UiCtlProgressBuildFill(rect, sm_fillBaseFillSource, draw.curr, draw.max);
        // Tinting straight away keeps a rebuilt fill at the current colour, instead of showing it
        // untinted until the next time step.
        UiTintedColour(bar->fillModel, bar->fill);
        FrameContentAddModels(bar->frameId, 1, &bar->fillModel, 4);
        // A duplicate goes into made, so the loop at the end closes that one and the bar's own
        // handle stays valid for the time steps.
        made.Add(HandleCast<HGrModel>(HandleDuplicate(bar->fillModel)));
    }
    if (draw.layerMask & UI_CTL_PROGRESS_LAYER_5) {
        // The marker is not tinted later, so its one handle goes into made and isn't kept.
        HGrModel marker = UiCtlProgressBuildFill(rect, sm_fillMarkerFillSource, draw.curr, draw.max);
        FrameContentAddModels(bar->frameId, 1, &marker, 5);
        made.Add(marker);
    }
    // The arrows have a layer of their own, so a change of rate doesn't rebuild the fill. This bar
    // draws no text, so the text width is passed as 0.
    if ((draw.layerMask & UI_CTL_PROGRESS_LAYER_6) && bar->rate) {
        const float height = FrameGetTextHeight(bar->frameId);
        if (height > 0) UiCtlProgressAddRateArrows({bar->frameId, 6, rect, bar->rate, height, 0, &made});
    }
    if (draw.layerMask & UI_CTL_PROGRESS_LAYER_8) {
        HandleCloseIfValid(bar->borderModel);
        // Cleared before the call that fills it in, so the field doesn't go on holding a closed
        // handle.
        bar->borderModel = nullptr;
        const MathRect grown = {rect.x0 - 3, rect.y0 - 3, rect.x1 + 3, rect.y1 + 3};
        FrameContentAddArtGrid(bar->frameId, grown, UiArtPath(UI_TINTED_BORDER_ART).text, {16, 16}, 0, 0, 8,
                               &bar->borderModel);
        UiTintedColour(bar->borderModel, bar->border);
        made.Add(HandleCast<HGrModel>(HandleDuplicate(bar->borderModel)));
    }
    UiCtlProgressTurnBack(vertical, made);
    for (unsigned i = 0; i < made.Count(); ++i) HandleClose(made[i]);
}

bool UiTintedMessage(const FrameMsgHdr* hdr, UiTintedBar* bar, uintptr_t msg) {
    switch (hdr->msgId) {
    case UI_CTL_PROGRESS_TINTED_MSG_SET_BORDER_COLOR:
        // Colours arrive as pointers to a 32-bit value, so null is a caller's mistake; the rate
        // below is carried in the message word itself.
        if (!msg) ASSERT_TEXT("borderColor");
        UiTintedSetColour(&bar->border, (const uint32_t*)msg);
        return true;
    case UI_CTL_PROGRESS_TINTED_MSG_SET_FILL_COLOR:
        if (!msg) ASSERT_TEXT("fillColor");
        UiTintedSetColour(&bar->fill, (const uint32_t*)msg);
        return true;
    case UI_CTL_PROGRESS_TINTED_MSG_SET_RATE:
        if ((int32_t)msg == bar->rate) return true;
        bar->rate = (int32_t)msg;
        FrameContentInvalidateLayers(bar->frameId, UI_CTL_PROGRESS_LAYER_6);
        return true;
    case CTL_PROGRESS_MSG_DRAW_BAR:
        UiTintedDraw(bar, *(const CtlProgressBar*)msg);
        return true;
    case CTL_PROGRESS_MSG_INVALIDATE:
        // The fill and the marker are both built from value and maximum, so either change redraws
        // both. A text change alone redraws nothing, because no layer here shows the text.
        if ((uint32_t)msg & (UI_CTL_PROGRESS_CHANGED_VALUE | UI_CTL_PROGRESS_CHANGED_MAX))
            FrameContentInvalidateLayers(bar->frameId, UI_CTL_PROGRESS_LAYER_4 | UI_CTL_PROGRESS_LAYER_5);
        return true;
    default:
        return false;
    }
}

} // namespace

int32_t UiCtlProgressTintedProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    UiTintedBar* bar = UiCtlProgressState<UiTintedBar>(hdr);
    // Handled messages stop here, including the base's own draw and invalidate messages, which
    // this bar answers in full.
    if (bar && UiTintedMessage(hdr, bar, msg)) return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlProgressProc;
        break;
    case FRAME_MSG_CLASS_REGISTER:
        UiTintedRegister();
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiTintedUnregister();
        break;
    case FRAME_MSG_CREATE:
        if (bar) ASSERT_TEXT("!*hdr.param");
        bar = new UiTintedBar;
        bar->frameId = hdr->frameId;
        *hdr->param = (uintptr_t)bar;
        // The subscription lasts from creation on, because the time steps also apply colours that
        // are set later.
        FrameSubscribeMsg(hdr->frameId, FRAME_MSG_TIME_STEP);
        break;
    case FRAME_MSG_DESTROY:
        // Both handles belong to the bar and must be closed before it is deleted; either may still
        // be null if its layer was never drawn.
        HandleCloseIfValid(bar->borderModel);
        HandleCloseIfValid(bar->fillModel);
        delete bar;
        *hdr->param = 0;
        break;
    case FRAME_MSG_GET_INSETS:
        if (!result) ASSERT_TEXT("clientBorder");
        *(MathRect*)result = {2, 2, 2, 2};
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        *measure->result = {measure->width, FrameGetTextHeight(hdr->frameId) + 2};
        return 0;
    }
    case FRAME_MSG_TIME_STEP:
        UiTintedTimeStep(bar, ((const FrameMsgTimeStep*)msg)->raw);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
