// UiCtlProgressAction.cpp: the action bar: one of four wide skins with a cross-fade between them, a text, a
// border, and a pulse of the border that brightens and fades; the bar applies its own opacity.
#include "Vq/Ui/Controls/UiCtlProgressLocal.h"

#include "Base/Rtl/Handle.h"

#include <algorithm>

namespace {

// Draws a skinned bar as separate content layers and animates it through model alpha instead of
// rebuilding it at each step. Registration fills one table of fill sources that all action bars
// share; each bar then keeps its own models, fade and pulse in a state object hung on its frame.
// Messages change that state and invalidate layers, the base's draw message rebuilds just the
// layers in its mask, and time steps move the fade and the pulse. Every such path ends by setting
// alpha again, because the frame's opacity is multiplied in here.
constexpr unsigned UI_ACTION_NO_SOURCE = UI_CTL_PROGRESS_ACTION_SKINS;
constexpr uint32_t UI_ACTION_SKIN_ART_FIRST = 205419;
// The six columns of the 256 wide skin images that mark the fill's end; the four skins share them.
constexpr unsigned UI_ACTION_HEAD_START = 180, UI_ACTION_HEAD_END = 186;
constexpr float UI_ACTION_FADE_SECONDS = 0.3f;
constexpr float UI_ACTION_PULSE_RISE = 0.2f, UI_ACTION_PULSE_FALL = 1.0f;
// The two kinds double as indices into UI_ACTION_PULSE_ART, so their values must stay 0 and 1.
constexpr unsigned UI_ACTION_PULSE_KIND_0 = 0, UI_ACTION_PULSE_KIND_1 = 1, UI_ACTION_PULSE_IDLE = 2;
constexpr uint32_t UI_ACTION_BORDER_ART = 205424;
constexpr uint32_t UI_ACTION_PULSE_ART[2] = {205423, 205425};
constexpr uint32_t UI_ACTION_BORDER_OPERATION = 7, UI_ACTION_PULSE_OPERATION = 4;
constexpr MathRect UI_ACTION_BORDER_CORNERS = {16, 16, 16, 16};
constexpr float UI_ACTION_TEXT_MIN_HEIGHT = 0.7f;
constexpr uint32_t UI_ACTION_TEXT_FONT_FLAGS = 64;
// The layers whose models the bar keeps to set their alpha.
constexpr unsigned UI_ACTION_KEPT_LAYERS[] = {4, 6, 8};

// Indexed by skin number. The materials are held from class registration until unregistration, so
// drawing with a skin is valid only in between.
UiCtlProgressFillSource s_actionFillSources[UI_CTL_PROGRESS_ACTION_SKINS] = {};

// Owns a reference to each model it holds. layerModels take the plain opacity; previousModel and
// pulseModel stand apart because each has a further factor of its own.
struct UiActionBar {
    uint32_t frameId = 0;
    TArray<HGrModel> layerModels[FRAME_CONTENT_LAYERS];
    float opacity = 1;
    // Seconds left of the cross-fade, counting down to 0; pulseSeconds counts up instead.
    float fade = 0;
    unsigned previousSource = UI_ACTION_NO_SOURCE;
    HGrModel previousModel = nullptr;
    unsigned currentSource = UI_ACTION_NO_SOURCE;
    float pulseSeconds = 0;
    HGrModel pulseModel = nullptr;
    float pulseFactor = 0;
    unsigned pulseState = UI_ACTION_PULSE_IDLE;
    unsigned skin = UI_CTL_PROGRESS_ACTION_SKINS;
};

void UiActionRegister() {
    UiCtlProgressFillImages images;
    UiCtlProgressFillImagesOpen(&images, {256, 16}, s_actionFillSources, UI_CTL_PROGRESS_ACTION_SKINS);
    for (unsigned i = 0; i < UI_CTL_PROGRESS_ACTION_SKINS; ++i) {
        HGrTexture texture =
            UiCtlProgressLoadTexture(UI_ACTION_SKIN_ART_FIRST + i, UI_CTL_PROGRESS_TEXTURE_FLAGS);
        UiCtlProgressFillImagesAdd(&images, texture, i, s_actionFillSources, UI_CTL_PROGRESS_ACTION_SKINS,
                                   UI_ACTION_HEAD_START, UI_ACTION_HEAD_END);
        // The image list has been given the texture by now, so the loading reference can go.
        HandleClose(texture);
    }
    UiCtlProgressFillImagesClose(&images, s_actionFillSources, UI_CTL_PROGRESS_ACTION_SKINS);
}

// Only the outgoing skin fades; the current one stays at the bar's opacity throughout. With fade
// at 0.15 of 0.3 s the step is 0.5, so at opacity 0.4 the old fill gets 0.5 * 0.4 = 0.2, an alpha
// of 51, while the current fill gets 102.
void UiActionApplyAlpha(UiActionBar* bar) {
    if (bar->previousModel)
        GrModelSetAlpha(bar->previousModel,
                        UiCtlProgressAlpha((1 - UiCtlProgressSmoothStep(bar->fade, UI_ACTION_FADE_SECONDS)) *
                                           bar->opacity));
    if (bar->pulseModel)
        GrModelSetAlpha(bar->pulseModel, UiCtlProgressAlpha(bar->opacity * bar->pulseFactor));
    const unsigned alpha = UiCtlProgressAlpha(bar->opacity);
    for (const TArray<HGrModel>& models : bar->layerModels)
        for (unsigned i = 0; i < models.Count(); ++i) GrModelSetAlpha(models[i], alpha);
}

void UiActionSetSkin(UiActionBar* bar, unsigned skin) {
    // Setting the same skin again must not restart a running fade.
    if (skin == bar->skin) return;
    bar->skin = skin;
    // Saved before currentSource is overwritten. A change during a fade therefore fades from the
    // newest skin, and the older one is dropped when layer 5 is redrawn.
    bar->previousSource = bar->currentSource;
    bar->currentSource = skin < UI_CTL_PROGRESS_ACTION_SKINS ? skin : UI_ACTION_NO_SOURCE;
    // A cross-fade needs two real skins; to or from the placeholder the change is immediate.
    if (bar->previousSource == UI_ACTION_NO_SOURCE || bar->currentSource == UI_ACTION_NO_SOURCE) {
        bar->fade = 0;
    } else {
        bar->fade = UI_ACTION_FADE_SECONDS;
        // The fade advances only in time steps, so without this subscription the old skin would
        // stay visible.
        FrameSubscribeMsg(bar->frameId, FRAME_MSG_TIME_STEP);
    }
    FrameContentInvalidateLayers(bar->frameId, UI_CTL_PROGRESS_LAYER_4 | UI_CTL_PROGRESS_LAYER_5);
}

// A new pulse replaces a running one and starts from zero brightness. State is set before layer 9
// is invalidated, because the redraw picks the art by kind and makes no model while idle.
void UiActionPulse(UiActionBar* bar, unsigned kind) {
    bar->pulseState = kind;
    bar->pulseSeconds = 0;
    bar->pulseFactor = 0;
    FrameSubscribeMsg(bar->frameId, FRAME_MSG_TIME_STEP);
    FrameContentInvalidateLayers(bar->frameId, UI_CTL_PROGRESS_LAYER_9);
}

void UiActionTimeStep(UiActionBar* bar, float seconds) {
    // Set when the fade moved but did not end, so that the exits without a pulse still update
    // alpha.
    bool reapply = false;
    if (bar->fade > 0) {
        bar->fade = std::max(0.0f, bar->fade - seconds);
        // At the end a redraw of layer 5 removes the old model, and that redraw sets alpha itself.
        if (bar->fade == 0)
            FrameContentInvalidateLayers(bar->frameId, UI_CTL_PROGRESS_LAYER_4 | UI_CTL_PROGRESS_LAYER_5);
        else
            reapply = true;
    }
    if (bar->pulseState == UI_ACTION_PULSE_IDLE) {
        if (reapply) UiActionApplyAlpha(bar);
        return;
    }
    if (bar->pulseState != UI_ACTION_PULSE_KIND_0 && bar->pulseState != UI_ACTION_PULSE_KIND_1)
        ASSERT_TEXT("pulseState < 3");
    // Rises for 0.2 s, then falls for 1 s. At t = 0.1 the factor is 0.5, at 0.2 the second branch
    // gives 1, so the halves meet at the peak, and at 0.7 it is 0.5 again.
    const float t = bar->pulseSeconds += seconds;
    if (t < UI_ACTION_PULSE_RISE) {
        bar->pulseFactor = UiCtlProgressSmoothStep(UI_ACTION_PULSE_RISE - t, UI_ACTION_PULSE_RISE);
    } else if (t < UI_ACTION_PULSE_RISE + UI_ACTION_PULSE_FALL) {
        bar->pulseFactor = UiCtlProgressSmoothStep(t - UI_ACTION_PULSE_RISE, UI_ACTION_PULSE_FALL);
    } else {
        bar->pulseState = UI_ACTION_PULSE_IDLE;
        bar->pulseFactor = 0;
        // Redrawing layer 9 while idle closes the pulse model and makes no new one.
        FrameContentInvalidateLayers(bar->frameId, UI_CTL_PROGRESS_LAYER_9);
        if (reapply) UiActionApplyAlpha(bar);
        return;
    }
    UiActionApplyAlpha(bar);
}

HGrModel UiActionFill(const MathRect& rect, unsigned source, uint32_t value, uint32_t maximum) {
    // Must come before the lookup, since the value for no source is one past the end of the table.
    if (source == UI_ACTION_NO_SOURCE) return UiCtlProgressBuildPlaceholder(rect, value, maximum);
    return UiCtlProgressBuildFill(rect, s_actionFillSources[source], value, maximum);
}

// The reference belongs to layerModels; made holds the same handle without owning it.
void UiActionAddKept(UiActionBar* bar, HGrModel model, unsigned layer, TArray<HGrModel>* made) {
    FrameContentAddModels(bar->frameId, 1, &model, layer);
    bar->layerModels[layer].Add(model);
    made->Add(model);
}

MathRect UiActionBorderRect(const MathRect& rect) {
    return {rect.x0 - 3, rect.y0 - 2, rect.x1 + 4, rect.y1 + 3};
}

void UiActionDrawText(UiActionBar* bar, const MathRect& rect, bool vertical, const wchar* text,
                      TArray<HGrModel>* made) {
    // Text needs a horizontal bar at least 0.7 of the text height: 14 units for a text height of
    // 20.
    if (!text || vertical || rect.y1 - rect.y0 < UI_ACTION_TEXT_MIN_HEIGHT * FrameGetTextHeight(bar->frameId))
        return;
    const float pixel = FrameGetPixelSize();
    const MathRect box = {rect.x0, rect.y0 + pixel, rect.x1, rect.y1 + pixel};
    TArray<HGrModel>& kept = bar->layerModels[6];
    // Text models are appended to the kept list, so the ones made by this call start at this
    // index.
    const unsigned first = kept.Count();
    FrameContentAddText(bar->frameId, text, ~0u, box, UI_CTL_PROGRESS_TEXT_LAYOUT, FRAME_TEXT_STYLE_DEFAULT,
                        UI_ACTION_TEXT_FONT_FLAGS, UI_CTL_PROGRESS_TEXT_COLOUR, nullptr, &kept, 6);
    for (unsigned i = first; i < kept.Count(); ++i) made->Add(kept[i]);
}

void UiActionDraw(UiActionBar* bar, const CtlProgressBar& draw) {
    for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
        // Layers outside the mask keep their models, which are still in the frame's content and
        // still need alpha updates.
        if (!(draw.layerMask & (1u << layer))) continue;
        TArray<HGrModel>& models = bar->layerModels[layer];
        for (unsigned i = models.Count(); i > 0; --i) HandleClose(models[i - 1]);
        models.Clear();
    }
    MathRect rect;
    const bool vertical = UiCtlProgressBuildRect(draw.rect, &rect);
    TArray<HGrModel> made; // Why: only for turning; every handle in it is kept by a list or a field.
    if (draw.layerMask & UI_CTL_PROGRESS_LAYER_4)
        UiActionAddKept(bar, UiActionFill(rect, bar->currentSource, draw.curr, draw.max), 4, &made);
    if (draw.layerMask & UI_CTL_PROGRESS_LAYER_5) {
        HandleCloseIfValid(bar->previousModel);
        bar->previousModel = nullptr;
        // The old skin is drawn at the same value as the current one, and only while a fade runs;
        // otherwise previousModel stays null and the alpha code skips it.
        if (bar->fade > 0) {
            bar->previousModel = UiActionFill(rect, bar->previousSource, draw.curr, draw.max);
            FrameContentAddModels(bar->frameId, 1, &bar->previousModel, 5);
            made.Add(bar->previousModel);
        }
    }
    if (draw.layerMask & UI_CTL_PROGRESS_LAYER_6) UiActionDrawText(bar, rect, vertical, draw.text, &made);
    if (draw.layerMask & UI_CTL_PROGRESS_LAYER_8) {
        HGrModel model = nullptr;
        FrameContentAddArtGridEx(bar->frameId, UiActionBorderRect(rect), UI_ACTION_BORDER_CORNERS,
                                 UiArtPath(UI_ACTION_BORDER_ART).text, {32, 32}, UI_ACTION_BORDER_OPERATION,
                                 0, 8, &model);
        bar->layerModels[8].Add(model);
        made.Add(model);
    }
    if (draw.layerMask & UI_CTL_PROGRESS_LAYER_9) {
        HandleCloseIfValid(bar->pulseModel);
        bar->pulseModel = nullptr;
        if (bar->pulseState != UI_ACTION_PULSE_IDLE) {
            FrameContentAddArtGridEx(bar->frameId, UiActionBorderRect(rect), UI_ACTION_BORDER_CORNERS,
                                     UiArtPath(UI_ACTION_PULSE_ART[bar->pulseState & 1]).text, {32, 32},
                                     UI_ACTION_PULSE_OPERATION, 0, 9, &bar->pulseModel);
            made.Add(bar->pulseModel);
        }
    }
    // Takes only models made in this draw. Those of untouched layers were turned when they were
    // built and would be turned twice.
    UiCtlProgressTurnBack(vertical, made);
    // New models have not had the bar's opacity, fade or pulse applied yet.
    UiActionApplyAlpha(bar);
}

void UiActionDestroy(UiActionBar* bar) {
    for (TArray<HGrModel>& models : bar->layerModels) {
        for (unsigned i = models.Count(); i > 0; --i) HandleClose(models[i - 1]);
        models.Clear();
    }
    HandleCloseIfValid(bar->previousModel);
    HandleCloseIfValid(bar->pulseModel);
    delete bar;
}

// True means handled: the procedure then returns 0 and the base never sees the message.
bool UiActionMessage(const FrameMsgHdr* hdr, UiActionBar* bar, uintptr_t msg) {
    switch (hdr->msgId) {
    case UI_CTL_PROGRESS_ACTION_MSG_PULSE:
        UiActionPulse(bar, UI_ACTION_PULSE_KIND_0);
        return true;
    case UI_CTL_PROGRESS_ACTION_MSG_PULSE_ALT:
        UiActionPulse(bar, UI_ACTION_PULSE_KIND_1);
        return true;
    case UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN:
        if (msg > UI_CTL_PROGRESS_ACTION_SKINS) ASSERT_TEXT("skin <= UI_CTL_PROGRESS_ACTION_SKINS");
        UiActionSetSkin(bar, (unsigned)msg);
        return true;
    case CTL_PROGRESS_MSG_DRAW_BAR:
        UiActionDraw(bar, *(const CtlProgressBar*)msg);
        return true;
    case CTL_PROGRESS_MSG_INVALIDATE: {
        const uint32_t parts = (uint32_t)msg;
        uint32_t layers = 0;
        // Value and maximum shape both fills, the outgoing one included. The border and pulse
        // layers depend on neither, so they are not redrawn.
        if (parts & (UI_CTL_PROGRESS_CHANGED_VALUE | UI_CTL_PROGRESS_CHANGED_MAX))
            layers = UI_CTL_PROGRESS_LAYER_4 | UI_CTL_PROGRESS_LAYER_5;
        if (parts & UI_CTL_PROGRESS_CHANGED_TEXT) layers |= UI_CTL_PROGRESS_LAYER_6;
        if (layers) FrameContentInvalidateLayers(bar->frameId, layers);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

int32_t UiCtlProgressActionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    UiActionBar* bar = UiCtlProgressState<UiActionBar>(hdr);
    // The state is null until creation, so class messages skip this and reach the switch.
    if (bar && UiActionMessage(hdr, bar, msg)) return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlProgressProc;
        break;
    case FRAME_MSG_CLASS_REGISTER:
        UiActionRegister();
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiCtlProgressFillSourcesRelease(s_actionFillSources, UI_CTL_PROGRESS_ACTION_SKINS);
        break;
    case FRAME_MSG_CREATE:
        if (bar) ASSERT_TEXT("!*hdr.param");
        bar = new UiActionBar;
        bar->frameId = hdr->frameId;
        // Only these three layers ever receive kept models.
        for (unsigned layer : UI_ACTION_KEPT_LAYERS) bar->layerModels[layer].SetChunk(16);
        *hdr->param = (uintptr_t)bar;
        // The bar multiplies opacity into its models' alpha itself, from the value each opacity
        // message brings.
        FrameSetOwnOpacity(hdr->frameId, 1);
        break;
    case FRAME_MSG_DESTROY:
        // Releases the models as well as the state; the frame's slot is then zeroed so that no
        // later message finds the deleted bar.
        UiActionDestroy(bar);
        *hdr->param = 0;
        break;
    case FRAME_MSG_GET_INSETS:
        if (!result) ASSERT_TEXT("clientBorder");
        *(MathRect*)result = {4, 2, 4, 2};
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        *measure->result = {measure->width, FrameGetTextHeight(hdr->frameId) + 2};
        return 0;
    }
    case FRAME_MSG_OPACITY: {
        const float opacity = ((const FrameMsgOpacity*)msg)->opacity;
        if (opacity != bar->opacity) {
            bar->opacity = opacity;
            UiActionApplyAlpha(bar);
        }
        break;
    }
    case FRAME_MSG_TIME_STEP:
        // Breaks out instead of returning, so the base also gets the time step.
        UiActionTimeStep(bar, ((const FrameMsgTimeStep*)msg)->raw);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
