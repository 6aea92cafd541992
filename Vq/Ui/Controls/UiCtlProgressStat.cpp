// UiCtlProgressStat.cpp: the stat bar: a skinned or team-coloured three-slice fill that cross-fades between
// fill sources, a low maximum shown as a second fill, a border, a text with rate arrows beside it, and marks.
#include "Vq/Ui/Controls/UiCtlProgressLocal.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrTexture.h"
#include "Vq/Const/ConstChar.h"

#include <algorithm>

namespace {

// Draws a progress bar in layers over the standard progress control, whose draw and invalidate
// messages arrive at UiCtlProgressStatProc. Registering the class fills one table of fill sources
// that the bars share, so it must come before any bar draws. Setter messages change the bar's
// state and invalidate the layers that depend on it, and the next draw message rebuilds those. A
// new fill source cross-fades with the old one, driven by time steps that change a held model's
// alpha instead of redrawing. The draw helpers collect model handles in one array, which
// UiStatDraw turns back for vertical bars and then closes.
constexpr unsigned UI_STAT_NO_SOURCE = FILL_SOURCE_INDICES;
// This index is kept for the low-maximum fill, so skins 7 and 8 skip over it and use sources 8 and
// 9.
constexpr unsigned UI_STAT_LOW_MAX_SOURCE = 7;
constexpr unsigned UI_STAT_SKIN_IMAGES = 10;
constexpr uint32_t UI_STAT_SKIN_ART_FIRST = 205426; // fill sources 0 to 8
constexpr uint32_t UI_STAT_SKIN_ART_LAST = 205436;  // fill source 9
constexpr uint32_t UI_STAT_TEAM_ART = 205435;
// These head columns are passed for the skin images and the team-coloured clones alike, so new art
// in either set has to share the same head layout.
constexpr unsigned UI_STAT_HEAD_START = 5, UI_STAT_HEAD_END = 4;
constexpr float UI_STAT_FADE_SECONDS = 0.2f;
constexpr unsigned UI_STAT_DIM_ALPHA = 60;
constexpr float UI_STAT_TEXT_MIN_HEIGHT = 0.7f;
constexpr float UI_STAT_TEXT_OVERFLOW = 5000;
constexpr uint32_t UI_STAT_TEXT_FONT_FLAGS = 16;
constexpr uint32_t UI_STAT_BORDER_ART = 205438, UI_STAT_LARGE_BORDER_ART = 205437;
constexpr uint32_t UI_STAT_OPEN_RIGHT_ART = 382133, UI_STAT_OPEN_LEFT_ART = 382134;
constexpr uint32_t UI_STAT_MARK_ART = 205439, UI_STAT_MARK_ALT_ART = 205440, UI_STAT_MARK_BOTH_ART = 205441;
// The marks are separate bits, so both can be set at once; UiStatDrawMarks has its own image for
// that case.
constexpr uint32_t UI_STAT_MARK = 0x1, UI_STAT_MARK_ALT = 0x2;
constexpr uint32_t UI_STAT_NO_LOW_MAX = 0xFFFFFFFF;

// Indexed by fill source: 0 to 9 are the skins, and the team colours start at
// FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST. The table is filled at class registration and released when
// the class is unregistered.
UiCtlProgressFillSource s_statFillSources[FILL_SOURCE_INDICES] = {};

struct UiStatBar {
    uint32_t frameId = 0;
    // Seconds left of the cross-fade; 0 means that none is running.
    float fade = 0;
    // FILL_SOURCE_INDICES, one past the last valid index, stands for no source, so test for it
    // before indexing the table.
    unsigned previousSource = UI_STAT_NO_SOURCE;
    // The bar's own duplicate handle to the fading fill on layer 5, kept so that time steps can
    // change its alpha. It is null while layer 5 shows the low maximum or nothing.
    HGrModel previousModel = nullptr;
    unsigned currentSource = UI_STAT_NO_SOURCE;
    // The default is the largest 32-bit value, so it can't be below any maximum and no second fill
    // is drawn until a message sets a lower one.
    uint32_t lowMax = UI_STAT_NO_LOW_MAX;
    int32_t rate = 0;
    // One past the last skin means that no skin is set; m_teamColorId uses COLOR_IDS in the same
    // way.
    unsigned skin = UI_CTL_PROGRESS_STAT_SKINS;
    unsigned m_teamColorId = COLOR_IDS;
    // The widest text drawn so far. It doesn't shrink, so the rate arrows don't move back and
    // forth as the text changes width.
    float widestText = 0;
    uint32_t marks = 0;
};

// The art ids have a gap where the team art sits: indices 0 to 8 give 205426 to 205434, and index
// 9 jumps over 205435 to 205436.
uint32_t UiStatSkinArt(unsigned skin) {
    return skin < UI_STAT_SKIN_IMAGES - 1 ? UI_STAT_SKIN_ART_FIRST + skin : UI_STAT_SKIN_ART_LAST;
}

// Builds the shared table in the order the image helpers need: open the list, add the images,
// close it. Closing asserts that every source got a material, so a new fill source index needs an
// image added here as well.
void UiStatInitSkins() {
    UiCtlProgressFillImages images;
    UiCtlProgressFillImagesOpen(&images, {16, 16}, s_statFillSources, FILL_SOURCE_INDICES);
    for (unsigned i = 0; i < UI_STAT_SKIN_IMAGES; ++i) {
        HGrTexture texture = UiCtlProgressLoadTexture(UiStatSkinArt(i), UI_CTL_PROGRESS_TEXTURE_FLAGS);
        UiCtlProgressFillImagesAdd(&images, texture, i, s_statFillSources, FILL_SOURCE_INDICES,
                                   UI_STAT_HEAD_START, UI_STAT_HEAD_END);
        // The image was copied into the list's cell, so the texture isn't needed after the add.
        HandleClose(texture);
    }
    // The team art is loaded with the modification flag because its clones have their colours
    // adjusted below.
    HGrTexture team = UiCtlProgressLoadTexture(UI_STAT_TEAM_ART, UI_CTL_PROGRESS_TEXTURE_FLAGS |
                                                                     GR_TEXTURE_ENABLE_MODIFICATION);
    for (unsigned colour = 0; colour < COLOR_IDS; ++colour) {
        // Each colour gets a fresh clone, so one colour's adjustment doesn't build on the one
        // before it.
        HGrTexture clone = GrTextureClone(team);
        // Why: the colour table has no colour 0; bars show it as colour 7.
        const ConstColorTint tint = ConstColorGetTint(colour ? colour : COLOR_ID_LAST);
        GrTextureAdjustColor(clone, tint.brightness, tint.contrast, tint.hue, tint.saturation,
                             tint.lightness);
        UiCtlProgressFillImagesAdd(&images, clone, FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST + colour,
                                   s_statFillSources, FILL_SOURCE_INDICES, UI_STAT_HEAD_START,
                                   UI_STAT_HEAD_END);
        HandleClose(clone);
    }
    UiCtlProgressFillImagesClose(&images, s_statFillSources, FILL_SOURCE_INDICES);
    HandleClose(team);
    UiCtlProgressAcquireRateArrows();
}

// Undoes UiStatInitSkins, including its hold on the rate arrows. Clearing the sources lets a later
// registration pass the check that they are empty.
void UiStatCloseSkins() {
    UiCtlProgressFillSourcesRelease(s_statFillSources, FILL_SOURCE_INDICES);
    UiCtlProgressReleaseRateArrows();
}

// Maps skin and team colour to a fill source. Without a team colour the skin decides: skin 6 gives
// source 6, skin 7 gives 8 and skin 8 gives 9. With a team colour, skin 5 gives the source of that
// colour and other skins give no source, which draws as the placeholder.
unsigned UiStatChooseSource(unsigned skin, unsigned colorId) {
    if (colorId == COLOR_IDS) {
        if (skin == UI_CTL_PROGRESS_STAT_SKINS) return UI_STAT_NO_SOURCE;
        if (skin == 7) return 8;
        if (skin == 8) return 9;
        return skin;
    }
    if (colorId >= FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST)
        ASSERT_TEXT(
            "m_teamColorId < (FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST)");
    return skin == 5 ? FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST + colorId : UI_STAT_NO_SOURCE;
}

// Call this after skin or m_teamColorId has changed. It moves the current source to previous
// before choosing again, so a change during a fade starts a new fade from the latest source and
// drops the older one.
void UiStatRechoose(UiStatBar* bar, uint32_t styles) {
    bar->previousSource = bar->currentSource;
    bar->currentSource = UiStatChooseSource(bar->skin, bar->m_teamColorId);
    // A fade needs a real source at both ends. Dim bars skip it because UiStatDraw sets one fixed
    // alpha on all their models, which would override the fade's alpha.
    if (bar->previousSource == UI_STAT_NO_SOURCE || bar->currentSource == UI_STAT_NO_SOURCE ||
        (styles & UI_CTL_PROGRESS_STYLE_DIM)) {
        bar->fade = 0;
    } else {
        bar->fade = UI_STAT_FADE_SECONDS;
        FrameSubscribeMsg(bar->frameId, FRAME_MSG_TIME_STEP);
    }
    FrameContentInvalidateLayers(bar->frameId, UI_CTL_PROGRESS_LAYER_4 | UI_CTL_PROGRESS_LAYER_5);
}

// Both the draw and the time step take the alpha from here, so a redraw in the middle of a fade
// continues at the same opacity.
unsigned UiStatFadeAlpha(float fade) {
    return UiCtlProgressAlpha(1 - UiCtlProgressSmoothStep(fade, UI_STAT_FADE_SECONDS));
}

void UiStatTimeStep(UiStatBar* bar, float seconds) {
    if (bar->fade <= 0) return;
    // Clamped at 0, so a long step ends the fade: 0.05 seconds left minus a step of 0.1 gives 0.
    bar->fade = std::max(0.0f, bar->fade - seconds);
    if (bar->fade > 0) {
        // The model is null when layer 5 shows the low maximum; the fade time still runs down.
        if (bar->previousModel) GrModelSetAlpha(bar->previousModel, UiStatFadeAlpha(bar->fade));
        return;
    }
    // The fade has just ended. Redrawing layer 5 with no fade left closes the held model and
    // leaves the old fill out.
    FrameContentInvalidateLayers(bar->frameId, UI_CTL_PROGRESS_LAYER_4 | UI_CTL_PROGRESS_LAYER_5);
}

// Checking for no source first keeps that sentinel from indexing one past the end of the table.
HGrModel UiStatFill(const MathRect& rect, unsigned source, uint32_t value, uint32_t maximum) {
    if (source == UI_STAT_NO_SOURCE) return UiCtlProgressBuildPlaceholder(rect, value, maximum);
    return UiCtlProgressBuildFill(rect, s_statFillSources[source], value, maximum);
}

// The handle passes to the made array, and UiStatDraw closes it once all layers are built.
void UiStatAdd(uint32_t frameId, HGrModel model, unsigned layer, TArray<HGrModel>* made) {
    FrameContentAddModels(frameId, 1, &model, layer);
    made->Add(model);
}

// The large border reaches 7 beyond the bar at the sides and 2 above and below, but an open side
// isn't widened. With x from 10 to 110 and the left side open, the border runs from 10 to 117. If
// both sides are open, neither is widened and the open-left art is used.
void UiStatDrawBorder(const FrameMsgHdr* hdr, const MathRect& rect, TArray<HGrModel>* made) {
    MathRect grown;
    uint32_t art;
    GrImageDims dims;
    if (hdr->styles & UI_CTL_PROGRESS_STYLE_LARGE_BORDER) {
        const bool openLeft = (hdr->styles & UI_CTL_PROGRESS_STYLE_OPEN_LEFT) != 0;
        const bool openRight = (hdr->styles & UI_CTL_PROGRESS_STYLE_OPEN_RIGHT) != 0;
        grown = {rect.x0 - (openLeft ? 0 : 7), rect.y0 - 2, rect.x1 + (openRight ? 0 : 7), rect.y1 + 2};
        art = openLeft    ? UI_STAT_OPEN_LEFT_ART
              : openRight ? UI_STAT_OPEN_RIGHT_ART
                          : UI_STAT_LARGE_BORDER_ART;
        dims = {32, 32};
    } else {
        grown = {rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 2};
        art = UI_STAT_BORDER_ART;
        dims = {16, 16};
    }
    HGrModel model = nullptr;
    FrameContentAddArtGrid(hdr->frameId, grown, UiArtPath(art).text, dims, 0, 0, 6, &model);
    made->Add(model);
}

// Draws the text and the rate arrows, which share layer 8 because the arrows' position depends on
// the text's width. A missing text doesn't stop the arrows.
void UiStatDrawText(const FrameMsgHdr* hdr, UiStatBar* bar, const MathRect& rect, bool vertical,
                    const wchar* text, TArray<HGrModel>* made) {
    const float textHeight = FrameGetTextHeight(hdr->frameId);
    const bool overflow = (hdr->styles & UI_CTL_PROGRESS_STYLE_TEXT_OVERFLOW) != 0;
    bool drawn = false;
    // Without the overflow style the text needs a horizontal bar of at least 0.7 of the text
    // height: with a text height of 20, a bar 14 high shows its text and one 13 high doesn't.
    if (text && (overflow || (!vertical && rect.y1 - rect.y0 >= UI_STAT_TEXT_MIN_HEIGHT * textHeight))) {
        const float pixel = FrameGetPixelSize();
        // Overflow widens the box by the same amount on both sides, so the text has room beyond
        // the bar and stays centred on it.
        const float widen = overflow ? UI_STAT_TEXT_OVERFLOW : 0;
        const MathRect box = {rect.x0 - widen, rect.y0 + pixel, rect.x1 + widen, rect.y1 + pixel};
        MathRect bounds = {};
        FrameTextParams params = {FRAME_TEXT_WANT_BOUNDS, &bounds, nullptr, nullptr, nullptr};
        FrameContentAddText(hdr->frameId, text, ~0u, box, UI_CTL_PROGRESS_TEXT_LAYOUT,
                            FRAME_TEXT_STYLE_DEFAULT, UI_STAT_TEXT_FONT_FLAGS, UI_CTL_PROGRESS_TEXT_COLOUR,
                            &params, made, 8);
        bar->widestText = std::max(bar->widestText, bounds.x1 - bounds.x0);
        drawn = true;
    }
    // No arrows are drawn for a rate of 0 or without a positive text height to size them by.
    if (!bar->rate || !(textHeight > 0)) return;
    // When no text was drawn the width is passed as 0, so the arrows leave no gap for a text that
    // isn't there.
    const UiCtlProgressRateArrowsDesc arrows = {
        hdr->frameId, 8, rect, bar->rate, textHeight, drawn ? bar->widestText : 0, made};
    UiCtlProgressAddRateArrows(arrows);
}

void UiStatDrawMarks(const FrameMsgHdr* hdr, const UiStatBar& bar, const MathRect& rect,
                     TArray<HGrModel>* made) {
    uint32_t art = 0;
    if (bar.marks & UI_STAT_MARK_ALT)
        art = (bar.marks & UI_STAT_MARK) ? UI_STAT_MARK_BOTH_ART : UI_STAT_MARK_ALT_ART;
    else if (bar.marks & UI_STAT_MARK)
        art = UI_STAT_MARK_ART;
    if (!art) return;
    const MathRect grown = {rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 2};
    HGrModel model = nullptr;
    FrameContentAddArtGrid(hdr->frameId, grown, UiArtPath(art).text, {16, 16}, 0, 0, 9, &model);
    made->Add(model);
}

// Rebuilds the layers named in the mask. Everything is built in the horizontal rectangle and
// turned back afterwards, so the helpers needn't know about vertical bars, apart from the text's
// fit check.
void UiStatDraw(const FrameMsgHdr* hdr, UiStatBar* bar, const CtlProgressBar& draw) {
    MathRect rect;
    const bool vertical = UiCtlProgressBuildRect(draw.rect, &rect);
    TArray<HGrModel> made;
    if (draw.layerMask & UI_CTL_PROGRESS_LAYER_4)
        UiStatAdd(hdr->frameId, UiStatFill(rect, bar->currentSource, draw.curr, draw.max), 4, &made);
    if (draw.layerMask & UI_CTL_PROGRESS_LAYER_5) {
        // The old handle is released before the choice below, so it doesn't outlive the layer it
        // belonged to when no new fading fill is made.
        HandleCloseIfValid(bar->previousModel);
        bar->previousModel = nullptr;
        // Layer 5 carries one extra fill, and the low maximum wins over the cross-fade. With
        // lowMax 80 and a maximum of 100 it is filled to 80 of 100.
        if (bar->lowMax < draw.max) {
            UiStatAdd(hdr->frameId, UiStatFill(rect, UI_STAT_LOW_MAX_SOURCE, bar->lowMax, draw.max), 5,
                      &made);
        } else if (bar->fade > 0) {
            HGrModel model = UiStatFill(rect, bar->previousSource, draw.curr, draw.max);
            GrModelSetAlpha(model, UiStatFadeAlpha(bar->fade));
            UiStatAdd(hdr->frameId, model, 5, &made);
            // The duplicate is needed because the loop at the end closes the handle in made.
            bar->previousModel = HandleCast<HGrModel>(HandleDuplicate(model));
        }
    }
    if (draw.layerMask & UI_CTL_PROGRESS_LAYER_6) UiStatDrawBorder(hdr, rect, &made);
    if (draw.layerMask & UI_CTL_PROGRESS_LAYER_8) UiStatDrawText(hdr, bar, rect, vertical, draw.text, &made);
    if (draw.layerMask & UI_CTL_PROGRESS_LAYER_9) UiStatDrawMarks(hdr, *bar, rect, &made);
    UiCtlProgressTurnBack(vertical, made);
    for (unsigned i = 0; i < made.Count(); ++i) {
        // This runs last, so the dim alpha replaces any alpha set while building.
        if (hdr->styles & UI_CTL_PROGRESS_STYLE_DIM) GrModelSetAlpha(made[i], UI_STAT_DIM_ALPHA);
        HandleClose(made[i]);
    }
}

// Turns the base's change bits into layers. The maximum scales both fills, so it redraws layers 4
// and 5; a new value alone redraws layer 4, as the low-maximum fill doesn't depend on it.
void UiStatChanged(uint32_t frameId, uint32_t parts) {
    uint32_t layers = 0;
    if (parts & UI_CTL_PROGRESS_CHANGED_MAX)
        layers = UI_CTL_PROGRESS_LAYER_4 | UI_CTL_PROGRESS_LAYER_5;
    else if (parts & UI_CTL_PROGRESS_CHANGED_VALUE)
        layers = UI_CTL_PROGRESS_LAYER_4;
    if (parts & UI_CTL_PROGRESS_CHANGED_TEXT) layers |= UI_CTL_PROGRESS_LAYER_8;
    if (layers) FrameContentInvalidateLayers(frameId, layers);
}

void UiStatSetMark(UiStatBar* bar, uint32_t mark, bool on) {
    const uint32_t marks = on ? bar->marks | mark : bar->marks & ~mark;
    if (marks == bar->marks) return;
    bar->marks = marks;
    FrameContentInvalidateLayers(bar->frameId, UI_CTL_PROGRESS_LAYER_9);
}

// The stat bar's own messages; false for the others.
bool UiStatMessage(const FrameMsgHdr* hdr, UiStatBar* bar, uintptr_t msg) {
    switch (hdr->msgId) {
    case UI_CTL_PROGRESS_STAT_MSG_SET_MARK:
        UiStatSetMark(bar, UI_STAT_MARK, msg != 0);
        return true;
    case UI_CTL_PROGRESS_STAT_MSG_SET_MARK_ALT:
        UiStatSetMark(bar, UI_STAT_MARK_ALT, msg != 0);
        return true;
    case UI_CTL_PROGRESS_STAT_MSG_SET_LOW_MAX:
        // Setting an unchanged value is dropped here and in the other setters, so callers may send
        // it repeatedly without causing a redraw.
        if ((uint32_t)msg == bar->lowMax) return true;
        bar->lowMax = (uint32_t)msg;
        FrameContentInvalidateLayers(bar->frameId, UI_CTL_PROGRESS_LAYER_5);
        return true;
    case UI_CTL_PROGRESS_STAT_MSG_SET_RATE:
        if ((int32_t)msg == bar->rate) return true;
        bar->rate = (int32_t)msg;
        FrameContentInvalidateLayers(bar->frameId, UI_CTL_PROGRESS_LAYER_8);
        return true;
    case UI_CTL_PROGRESS_STAT_MSG_SET_SKIN:
        // The limit itself is allowed, since it is how a caller removes the skin. The colour
        // message below accepts COLOR_IDS for the same reason.
        if (msg > UI_CTL_PROGRESS_STAT_SKINS) ASSERT_TEXT("skin <= UI_CTL_PROGRESS_STAT_SKINS");
        if ((unsigned)msg == bar->skin) return true;
        bar->skin = (unsigned)msg;
        UiStatRechoose(bar, hdr->styles);
        return true;
    case UI_CTL_PROGRESS_STAT_MSG_SET_COLOR_ID:
        if (msg > COLOR_IDS) ASSERT_TEXT("colorId <= COLOR_IDS");
        if ((unsigned)msg == bar->m_teamColorId) return true;
        bar->m_teamColorId = (unsigned)msg;
        UiStatRechoose(bar, hdr->styles);
        return true;
    case CTL_PROGRESS_MSG_DRAW_BAR:
        UiStatDraw(hdr, bar, *(const CtlProgressBar*)msg);
        return true;
    case CTL_PROGRESS_MSG_INVALIDATE:
        UiStatChanged(bar->frameId, (uint32_t)msg);
        return true;
    default:
        return false;
    }
}

} // namespace

int32_t UiCtlProgressStatProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    UiStatBar* bar = UiCtlProgressState<UiStatBar>(hdr);
    // Before creation there is no state, so the bar's own messages are skipped. Those that are
    // handled end here and don't reach the base control.
    if (bar && UiStatMessage(hdr, bar, msg)) return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlProgressProc;
        break;
    case FRAME_MSG_CLASS_REGISTER:
        UiStatInitSkins();
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiStatCloseSkins();
        break;
    case FRAME_MSG_CREATE:
        if (bar) ASSERT_TEXT("!*hdr.param");
        bar = new UiStatBar;
        bar->frameId = hdr->frameId;
        *hdr->param = (uintptr_t)bar;
        break;
    case FRAME_MSG_DESTROY:
        // Release the held model before the state goes, as the bar has the last record of this
        // handle.
        HandleCloseIfValid(bar->previousModel);
        delete bar;
        *hdr->param = 0;
        break;
    case FRAME_MSG_GET_INSETS:
        if (!result) ASSERT_TEXT("clientBorder");
        // The insets match the 2 that the plain border grows by. With the large border the result
        // is left as the caller passed it.
        if (!(hdr->styles & UI_CTL_PROGRESS_STYLE_LARGE_BORDER)) *(MathRect*)result = {2, 2, 2, 2};
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        *measure->result = {measure->width, FrameGetTextHeight(hdr->frameId) + 2};
        return 0;
    }
    case FRAME_MSG_TIME_STEP:
        UiStatTimeStep(bar, ((const FrameMsgTimeStep*)msg)->raw);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
