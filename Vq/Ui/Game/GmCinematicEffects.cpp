// GmCinematicEffects.cpp: the cut-scene effects frame (bars, fade overlay, subtitle, title, skip button and
// vote count) and its skip button. Records come from the cut-scene client's broadcasts, which carry what the
// server sent: pointers, texts, seconds and texture operations are checked before use.
#include "Vq/Ui/Game/GmCinematicEffects.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Text/Text.h"
#include "Vq/Cinematic/Cli/CinematicCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmNotice.h"
#include "Vq/Ui/UiInput.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>

namespace {

// Turns broadcast UI messages into children of one effects frame. GmCineCreateFrame records the
// frame in s_gmCine and subscribes it, and the helpers then find their children by code under that
// id, so whether a child exists is itself the state. A start makes the skip button and the vote
// count and shows the bars; an end takes them away and fades the overlay back. A skip press
// travels from GmCinematicSkipProc as a button click to GmCinematicEffectsProc, which disables the
// button and calls requestSkip. GmCineLayout places whichever children exist at the time.
constexpr uint32_t GM_CINE_TEXT_SKIP = 755;
constexpr uint32_t GM_CINE_TEXT_SKIP_COUNT = 756;
constexpr uint32_t GM_CINE_TEXT_TITLE = 47340;
constexpr uint32_t GM_CINE_TEXT_TITLE_SUB = 47341;
constexpr uint32_t GM_CINE_BLACK = 0xFF000000;
// Lies below GR_TEXOP_FIRST_EFFECT, so the black covers made here pass the check in
// GmCinematicFade.
constexpr uint32_t GM_CINE_FADE_OP = 7;
constexpr uint32_t GM_CINE_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t GM_CINE_FADE_LAYER_FLAGS = 18;
constexpr uint32_t GM_CINE_DEV_KEY = 0x42;
constexpr uint32_t GM_CINE_DEV_KEY_FLAGS = 0x29;
constexpr uint32_t GM_CINE_DEV_MODIFIERS = 6;
// The timer is set on the effects frame, not on the subtitle, so destroying the subtitle does not
// stop it.
constexpr uint32_t GM_CINE_TIMER_SUBTITLE = 0;
constexpr float GM_CINE_END_FADE_SECONDS = 0.5f;
constexpr float GM_CINE_OPENING_TITLE_SECONDS = 5000;
constexpr uint32_t GM_CINE_TITLE_COLOUR = 0xFFFFFFFF;
constexpr int32_t GM_CINE_SUBTITLE_TEXT_STYLE = 11;
constexpr uint32_t GM_CINE_SUBTITLE_TEXT_FLAGS = 16;
constexpr uint32_t GM_CINE_SKIP_STYLE = 0x442000;
constexpr uint32_t GM_CINE_ALL_BITS = 0xFFFFFFFF;

// The record of the one effects frame.
struct GmCineFrame {
    // 0 means no live frame; GmCineChild, GmCinematicSetBars and GmCinematicFade test for it.
    uint32_t frameId = 0;
    uint32_t startedPlain = 0; // the value of the last start (0: the black opening with the title)
};
GmCineFrame s_gmCine;

bool GmCineRealIsDeveloper() {
    return MissionCliIsDeveloper() != 0;
}
const GmCinematicCalls GM_CINE_REAL_CALLS = {GmCineRealIsDeveloper, CinematicCliRequestSkip};
// Never null, since GmCinematicTestSetCalls puts the real table back for null; the callers use it
// unchecked.
const GmCinematicCalls* s_gmCineCalls = &GM_CINE_REAL_CALLS;

// Answers 0 both without a frame and without the child, so callers need a single test.
uint32_t GmCineChild(uint32_t code) {
    return s_gmCine.frameId ? FrameGetChild(s_gmCine.frameId, code) : 0;
}

void GmCineDestroyChild(uint32_t code) {
    if (const uint32_t child = GmCineChild(code)) FrameDestroy(child);
}

// Creates under the recorded frame, so s_gmCine.frameId must be set first. Explicit layers (fade
// -1, title 0, bars 1, skip button, count and subtitle 2) keep the stacking independent of the
// order in which messages create the children.
uint32_t GmCineCreate(uint32_t style, uint32_t code, FrameProc proc, uintptr_t param, int32_t layer) {
    const uint32_t child = FrameCreate(s_gmCine.frameId, style, code, proc, param, nullptr);
    if (child) FrameSetDepthLayer(child, layer);
    return child;
}

// The description lives on the stack, so its pointer is good only during the send.
void GmCineSetImage(uint32_t image, HGrMaterial material) {
    const CtlImgDesc desc = {material, {1, 1}, {0, 0}, {1, 1}};
    FrameSendMsg(image, CTL_IMG_MSG_SET_IMAGE, (uintptr_t)&desc, nullptr);
}

// Why: the seconds come from the server; the frame toolkit asserts on a time that is not finite or negative.
bool GmCineSecondsOk(const char* function, float seconds) {
    // Refuses NaN and infinity only. A negative time passes, and the callers deal with it:
    // GmCineFadeBack raises it to 0 and GmCinematicFade treats it as an immediate cover.
    if (std::isfinite(seconds)) return true;
    LogMsg(LOG_ERROR, "%s: a fade time that is not finite; dropped", function);
    return false;
}

// Uncovers the picture by fading the overlay from 1 to 0 and asks for its destruction with the
// fade. Without an overlay there is nothing to do.
void GmCineFadeBack(float seconds) {
    if (!GmCineSecondsOk("GmCineFadeBack", seconds)) return;
    if (const uint32_t fade = GmCineChild(GM_CINEMATIC_CHILD_FADE))
        FrameFadeOpacity(fade, 1, 0, seconds > 0 ? seconds : 0, FRAME_FADE_DESTROY);
}

void GmCineShowTitle(const wchar* text, const wchar* subText, float seconds) {
    // The old title goes first, so that one child at most answers to the title's code.
    GmCineDestroyChild(GM_CINEMATIC_CHILD_TITLE);
    const GmLabelParams params = {text, subText, 0, seconds, GM_CINE_TITLE_COLOUR};
    if (const uint32_t label = GmLabelShow(s_gmCine.frameId, GM_CINEMATIC_CHILD_TITLE, params))
        FrameSetDepthLayer(label, 0);
}

// The message value is itself the argument here, not a pointer to a record: 0 asks for the black
// opening with its title, any other value for bars and skip controls alone.
void GmCineStart(uint32_t frameId, uintptr_t value) {
    // Why: the start and end come from the server's script; a start while running is refused rather than
    // stacking a second skip button.
    if (FrameGetChild(frameId, GM_CINEMATIC_CHILD_SKIP) || FrameGetChild(frameId, GM_CINEMATIC_CHILD_SKIP_COUNT)) {
        LogMsg(LOG_ERROR, "GmCineStart: a cut-scene start while one runs; dropped");
        return;
    }
    // These two children mark a running cut-scene: GmCineStart refuses while either exists, and
    // GmCineEnd needs both.
    GmCineCreate(0x100, GM_CINEMATIC_CHILD_SKIP, GmCinematicSkipProc, 0, 2);
    GmCineCreate(0x101, GM_CINEMATIC_CHILD_SKIP_COUNT, CtlTextProc, 0, 2);
    // Hidden until GmCineSkipCount receives a record with something to show.
    if (const uint32_t count = GmCineChild(GM_CINEMATIC_CHILD_SKIP_COUNT)) FrameShow(count, 0);
    GmCinematicSetBars(true);
    if (value == 0) {
        // Zero seconds covers the screen at once instead of fading in.
        GmCinematicFade(GM_CINE_BLACK, GM_CINE_FADE_OP, 0);
        GmCineShowTitle(TextGet(GM_CINE_TEXT_TITLE), TextGet(GM_CINE_TEXT_TITLE_SUB), GM_CINE_OPENING_TITLE_SECONDS);
    }
    // Kept for GmCineEnd, which decides by it whether the title goes too.
    s_gmCine.startedPlain = (uint32_t)value;
}

// Undoes GmCineStart, then lets the overlay fade for half a second after the controls and bars are
// gone.
void GmCineEnd(uint32_t frameId) {
    if (!FrameGetChild(frameId, GM_CINEMATIC_CHILD_SKIP) || !FrameGetChild(frameId, GM_CINEMATIC_CHILD_SKIP_COUNT)) {
        LogMsg(LOG_ERROR, "GmCineEnd: a cut-scene end while none runs; dropped");
        return;
    }
    GmCineDestroyChild(GM_CINEMATIC_CHILD_SKIP);
    GmCineDestroyChild(GM_CINEMATIC_CHILD_SKIP_COUNT);
    GmCinematicSetBars(false);
    GmCineDestroyChild(GM_CINEMATIC_CHILD_SUBTITLE);
    // Left running, the timer could fire in a later cut-scene and remove that one's subtitle
    // early.
    FrameKillTimer(frameId, GM_CINE_TIMER_SUBTITLE);
    GmCineFadeBack(GM_CINE_END_FADE_SECONDS);
    // After a start with a value other than 0, a title still showing is left to its label's own
    // time.
    if (s_gmCine.startedPlain == 0) GmCineDestroyChild(GM_CINEMATIC_CHILD_TITLE);
}

// When record->a is 0 the count is hidden and its old text stays. Otherwise the two numbers fill
// consecutive parameters of the text: 2 and 5 become NUM1 = 2 and NUM1 + 1 = 5.
void GmCineSkipCount(uintptr_t msg) {
    const CinematicUiSignal* record = (const CinematicUiSignal*)msg;
    const uint32_t count = GmCineChild(GM_CINEMATIC_CHILD_SKIP_COUNT);
    if (!record || !count) return;
    if (record->a) CtlTextSetText(count, TextFormat(GM_CINE_TEXT_SKIP_COUNT, TEXT_PARAM_NUM1, record->a,
                                                    TEXT_PARAM_NUM1 + 1, record->b));
    // Shown only after the text is set, so stale numbers do not appear.
    FrameShow(count, record->a ? 1 : 0);
}

// The record is checked before anything is destroyed, so a refused one leaves the current subtitle
// and its timer alone.
void GmCineSubtitle(uint32_t frameId, uintptr_t msg) {
    const CinematicUiSubtitle* record = (const CinematicUiSubtitle*)msg;
    if (!record || !record->text || !record->text[0]) {
        LogMsg(LOG_ERROR, "GmCineSubtitle: a subtitle without text; dropped");
        return;
    }
    GmCineDestroyChild(GM_CINEMATIC_CHILD_SUBTITLE);
    // Stops the previous subtitle's remaining time from cutting the new one short.
    FrameKillTimer(frameId, GM_CINE_TIMER_SUBTITLE);
    const uint32_t text = GmCineCreate(0x100, GM_CINEMATIC_CHILD_SUBTITLE, CtlTextMlProc, 0, 2);
    if (!text) return;
    FrameSetTextStyle(text, GM_CINE_SUBTITLE_TEXT_STYLE);
    FrameSendMsg(text, CTLTEXTML_MSG_SET_TEXT_FLAGS, GM_CINE_SUBTITLE_TEXT_FLAGS, nullptr);
    FrameSendMsg(text, CTLTEXTML_MSG_SET_TEXT, (uintptr_t)record->text, nullptr);
    // The record counts milliseconds and the timer seconds: 2500 becomes 2.5. It is set only once
    // the subtitle exists.
    FrameSetTimer(frameId, GM_CINE_TIMER_SUBTITLE, record->milliseconds / 1000.0f);
}

// A refused record leaves the title on screen as it was. The time is converted from milliseconds,
// so 3000 gives 3 seconds.
void GmCineTitle(uintptr_t msg) {
    const CinematicUiTexts* record = (const CinematicUiTexts*)msg;
    if (!record || !record->first || !record->first[0]) {
        LogMsg(LOG_ERROR, "GmCineTitle: a title without text; dropped");
        return;
    }
    // Why: a label of 0 seconds holds its default time; the cut-scene's 0 means the same.
    GmCineShowTitle(record->first, record->second, record->value / 1000.0f);
}

// Only the pointer is checked here; GmCinematicFade checks the operation and the seconds.
void GmCineColourFade(uintptr_t msg) {
    const CinematicUiColorFade* record = (const CinematicUiColorFade*)msg;
    if (!record) return;
    GmCinematicFade(record->color, record->kind, record->seconds);
}

void GmCineCreateFrame(uint32_t frameId, uint32_t style) {
    s_gmCine = GmCineFrame{};
    // Must come before the black cover below, because GmCinematicFade returns at once while no
    // frame is recorded.
    s_gmCine.frameId = frameId;
    FrameSetMouseMask(frameId, 0, GM_CINE_ALL_BITS);
    if (s_gmCineCalls->isDeveloper()) FrameRegisterKey(frameId, GM_CINE_DEV_KEY, GM_CINE_DEV_KEY_FLAGS);
    // Covers the picture from creation, without waiting for a cut-scene start.
    if (style & GM_CINEMATIC_STYLE_BLACK) GmCinematicFade(GM_CINE_BLACK, GM_CINE_FADE_OP, 0);
    // Each id here has its case in GmCinematicEffectsProc; a new message needs both the
    // subscription and the case.
    for (uint32_t id : {UI_MSG_CINEMATIC_SIGNAL, UI_MSG_CINEMATIC_BEGIN, UI_MSG_CINEMATIC_SUBTITLE, UI_MSG_CINEMATIC_078,
                        UI_MSG_GAME_079, UI_MSG_CINEMATIC_END, UI_MSG_CINEMATIC_07B, UI_MSG_CINEMATIC_07C,
                        UI_MSG_CINEMATIC_07D, UI_MSG_MISSION_08C})
        FrameSubscribeMsg(frameId, id);
}

// Coordinates grow upward, so the bottom bar starts at 0 and the top one at h - b. Absent children
// are skipped, which lets a layout run at any stage of a cut-scene.
void GmCineLayout(uint32_t frameId, const FrameMsgLayout& layout) {
    const float w = layout.width, h = layout.height, b = GmCinematicBarHeight({w, h});
    if (const uint32_t bar = FrameGetChild(frameId, GM_CINEMATIC_CHILD_BAR_BOTTOM)) FrameSetRect(bar, {0, 0}, {w, b});
    if (const uint32_t bar = FrameGetChild(frameId, GM_CINEMATIC_CHILD_BAR_TOP)) FrameSetRect(bar, {0, h - b}, {w, b});
    if (const uint32_t fade = FrameGetChild(frameId, GM_CINEMATIC_CHILD_FADE)) FrameSetRect(fade, {0, 0}, {w, h});
    MathVec2 size = {0, 0};
    if (const uint32_t skip = FrameGetChild(frameId, GM_CINEMATIC_CHILD_SKIP)) {
        FrameMeasure(&size, skip, {w, b});
        // Flush with the right edge: on a width of 1024, a button 120 wide starts at 904.
        FrameSetRect(skip, {w - size.x, 0}, size);
    }
    if (const uint32_t count = FrameGetChild(frameId, GM_CINEMATIC_CHILD_SKIP_COUNT)) {
        FrameMeasure(&size, count, {w, b});
        // Centred on the middle of the top bar: with h = 768, b = 107 and a text 20 high, y is 768
        // - 53.5 - 10 = 704.5.
        FrameSetRect(count, {(w - size.x) / 2, h - b / 2 - size.y / 2}, size);
    }
    if (const uint32_t subtitle = FrameGetChild(frameId, GM_CINEMATIC_CHILD_SUBTITLE)) {
        // Offers four fifths of the width, so a long subtitle is measured with a margin in mind:
        // 819.2 of 1024.
        FrameMeasure(&size, subtitle, {0.8f * w, b});
        FrameSetRect(subtitle, {(w - size.x) / 2, b / 2 - size.y / 2}, size);
    }
    if (const uint32_t title = FrameGetChild(frameId, GM_CINEMATIC_CHILD_TITLE)) FrameSetRect(title, {0, 0}, {w, h});
}

} // namespace

// Works out the height both bars cover together, clamps it, and returns half. A 1024 x 768 root
// leaves 768 - 553.5 = 214.5, so each bar is about 107. A 1920 x 1080 root leaves only 42.2, which
// is raised to 1080 / 8 = 135, so each bar is 67.5.
float GmCinematicBarHeight(const MathVec2& root) {
    const float w = root.x, h = root.y;
    float cover = h - w / 1.85f;
    if (cover > h / 2) cover = h / 2;
    if (cover < h / 8) cover = h / 8;
    return cover / 2;
}

// Measures the root, not the effects frame, so it works without a live frame and whether or not
// bars show. The insets match the drawn bars only while the frame fills the root.
void GmCinematicGetBarInsets(MathRect* insets) {
    MathVec2 root = {0, 0};
    FrameGetRootSize(&root);
    const float b = GmCinematicBarHeight(root);
    *insets = {0, b, 0, b};
}

void GmCinematicSetBars(bool show) {
    if (!s_gmCine.frameId) return;
    // The bars are made and destroyed as a pair, so the bottom one stands for both when the
    // present state is compared with the wanted one.
    const uint32_t bottom = GmCineChild(GM_CINEMATIC_CHILD_BAR_BOTTOM), top = GmCineChild(GM_CINEMATIC_CHILD_BAR_TOP);
    ASSERT(!bottom || top);
    if (show == (bottom != 0)) return;
    if (!show) {
        FrameDestroy(bottom);
        FrameDestroy(top);
        return;
    }
    // One material serves both bars; this function's own handle is closed after both images are
    // set.
    const HGrMaterial black = GrMaterialCreateColorEx(&GM_CINE_BLACK, GM_CINE_MATERIAL_FLAGS, 0);
    for (uint32_t code : {GM_CINEMATIC_CHILD_BAR_BOTTOM, GM_CINEMATIC_CHILD_BAR_TOP})
        if (const uint32_t bar = GmCineCreate(0x100, code, CtlImgProc, 0, 1)) GmCineSetImage(bar, black);
    HandleClose(black);
    // New bars have no rectangle until GmCineLayout runs. Hiding needs no layout, since no other
    // child's place depends on whether bars exist.
    FrameInvalidateLayout(s_gmCine.frameId);
}

void GmCinematicFade(uint32_t colour, uint32_t textureOp, float seconds) {
    if (!s_gmCine.frameId) return;
    // Why: the operation and the time come from the server's script; the renderer asserts on an effect
    // operation and the frame toolkit on a time that is not finite.
    if (textureOp >= GR_TEXOP_FIRST_EFFECT) {
        LogMsg(LOG_ERROR, "GmCinematicFade: texture operation %u is no plain operation; dropped", textureOp);
        return;
    }
    if (!GmCineSecondsOk("GmCinematicFade", seconds)) return;
    // Reached only after the checks, so a refused fade neither creates an overlay nor changes the
    // one shown. An existing overlay is reused and just gets a new image.
    uint32_t fade = GmCineChild(GM_CINEMATIC_CHILD_FADE);
    if (!fade) {
        fade = GmCineCreate(0x80, GM_CINEMATIC_CHILD_FADE, CtlImgProc, 0, -1);
        if (!fade) return;
        // A new overlay starts transparent, so it does not flash at full strength before its fade
        // begins.
        FrameSetOpacity(fade, 0);
        FrameInvalidateLayout(s_gmCine.frameId);
    }
    const HGrTexture texture = GrTextureCreateColor(&colour);
    const HGrMaterial material = GrMaterialCreate(1, &texture, &textureOp, &GM_CINE_FADE_LAYER_FLAGS, nullptr, nullptr,
                                                  GM_CINE_MATERIAL_FLAGS, 0);
    GmCineSetImage(fade, material);
    HandleClose(material);
    HandleClose(texture);
    // A time of 0 or below takes the second branch, where both opacities are 1 and the time is 0,
    // so no negative time reaches the toolkit.
    if (seconds > 0)
        FrameFadeOpacity(fade, 0, 1, seconds, 0);
    else
        FrameFadeOpacity(fade, 1, 1, 0, FRAME_FADE_FROM_SOURCE);
}

// Keeps the pointer, not a copy, so the table must outlive its use.
void GmCinematicTestSetCalls(const GmCinematicCalls* calls) {
    s_gmCineCalls = calls ? calls : &GM_CINE_REAL_CALLS;
}

// Messages handled completely return 0; creation, destruction and whatever is not recognised go on
// to the base procedure.
int32_t GmCinematicEffectsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: GmCineCreateFrame(frameId, hdr->styles); break;
    case FRAME_MSG_DESTROY:
        // Compares ids so that destroying some other frame does not wipe the live one's record.
        if (s_gmCine.frameId == frameId) s_gmCine = GmCineFrame{};
        break;
    case FRAME_MSG_KEY_DOWN: {
        const FrameMsgKey* key = (const FrameMsgKey*)msg;
        // Developer status is asked again at the press, because it may have changed since the key
        // was registered.
        if (key && key->key == GM_CINE_DEV_KEY && key->modifiers == GM_CINE_DEV_MODIFIERS &&
            s_gmCineCalls->isDeveloper()) {
            GmCinematicSetBars(!FrameGetChild(frameId, GM_CINEMATIC_CHILD_BAR_BOTTOM));
            return 0;
        }
        break;
    }
    case FRAME_MSG_TIMER:
        if (msg && ((const FrameMsgTimer*)msg)->code == GM_CINE_TIMER_SUBTITLE) {
            if (const uint32_t subtitle = FrameGetChild(frameId, GM_CINEMATIC_CHILD_SUBTITLE)) FrameDestroy(subtitle);
            // Killed explicitly so that one subtitle gets one expiry.
            FrameKillTimer(frameId, GM_CINE_TIMER_SUBTITLE);
            return 0;
        }
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)msg;
        if (notify && notify->childCode == GM_CINEMATIC_CHILD_SKIP && notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // Disabled before the request, so further clicks do not ask again; the next start
            // creates a fresh, enabled button.
            if (const uint32_t skip = FrameGetChild(frameId, GM_CINEMATIC_CHILD_SKIP)) FrameEnable(skip, 0);
            s_gmCineCalls->requestSkip();
            return 0;
        }
        break;
    }
    case FRAME_MSG_LAYOUT:
        if (msg) GmCineLayout(frameId, *(const FrameMsgLayout*)msg);
        return 0;
    // Takes all the room offered, since the bars and the overlay span the frame.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        *measure->result = {measure->width, measure->height};
        return 0;
    }
    case UI_MSG_CINEMATIC_SIGNAL: GmCineSkipCount(msg); return 0;
    case UI_MSG_CINEMATIC_BEGIN: GmCineStart(frameId, msg); return 0;
    case UI_MSG_CINEMATIC_SUBTITLE: GmCineSubtitle(frameId, msg); return 0;
    case UI_MSG_CINEMATIC_078: GmCineTitle(msg); return 0;
    // Switches the bars alone, by the number msg points to, without starting or ending a
    // cut-scene.
    case UI_MSG_GAME_079:
        if (msg) GmCinematicSetBars(*(const uint32_t*)msg != 0);
        return 0;
    case UI_MSG_CINEMATIC_END: GmCineEnd(frameId); return 0;
    // Disables the button without sending a request, unlike the click above.
    case UI_MSG_CINEMATIC_07B:
        if (const uint32_t skip = FrameGetChild(frameId, GM_CINEMATIC_CHILD_SKIP)) FrameEnable(skip, 0);
        return 0;
    case UI_MSG_CINEMATIC_07C:
        if (msg) GmCineFadeBack(((const CinematicUiFade*)msg)->seconds);
        return 0;
    case UI_MSG_CINEMATIC_07D: GmCineColourFade(msg); return 0;
    case UI_MSG_MISSION_08C:
        // Dropped first, then registered again only for a developer, so the key follows the
        // current status and is not registered twice.
        FrameUnregisterKeys(frameId);
        if (s_gmCineCalls->isDeveloper()) FrameRegisterKey(frameId, GM_CINE_DEV_KEY, GM_CINE_DEV_KEY_FLAGS);
        return 0;
    default: break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Sits on UiCtlBtnProc and adds the caption, the key and the gamepad glyph.
int32_t GmCinematicSkipProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate& create = *(FrameClassCreate*)msg;
        *create.style |= GM_CINE_SKIP_STYLE;
        // Chosen while the class is created, so that the FrameCallBaseProc calls below reach the
        // button's own handling.
        create.baseProc = UiCtlBtnProc;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // The base procedure runs first, because the caption needs a button that is already set
        // up.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        CtlBtnSetText(hdr->frameId, TextGet(GM_CINE_TEXT_SKIP));
        FrameRegisterKey(hdr->frameId, GM_CINEMATIC_BINDING_SKIP, 0);
        return answer;
    }
    case FRAME_MSG_KEY_DOWN: {
        const FrameMsgKey* key = (const FrameMsgKey*)msg;
        if (key && key->key == GM_CINEMATIC_BINDING_SKIP) {
            // Sent as a button click, so the key takes the same route to requestSkip as the mouse.
            FrameSendMsg(hdr->frameId, CTL_BTN_MSG_CLICK, 0, nullptr);
            return 0;
        }
        break;
    }
    case FRAME_MSG_CONTENT: {
        // The button's own content comes first and its answer is returned on every path, with or
        // without a glyph.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        const FrameMsgContent* content = (const FrameMsgContent*)msg;
        if (!content || !(content->layerMask & 0x10) || !FrameIsGamepadActive()) return answer;
        HFrameImageList list = nullptr;
        unsigned index = 0;
        if (!UiInputGetBindingArt(GM_CINEMATIC_BINDING_SKIP, &list, &index, nullptr, nullptr, nullptr) || !list)
            return answer;
        const MathRect& c = content->client;
        // The rectangle's y values may come in either order, hence the absolute height and the
        // lower edge. With x0 = 900 and y from 10 to 50, h is 40 and the glyph spans x 800 to 850
        // and y 5 to 55: a square of 1.25 h, clear of the button's left edge by the same amount.
        const float h = std::fabs(c.y1 - c.y0), x = c.x0, y = c.y0 < c.y1 ? c.y0 : c.y1;
        FrameContentAddImage(hdr->frameId, {x - 2.5f * h, y - 0.125f * h, x - 1.25f * h, y + 1.125f * h}, list,
                             index, 4, nullptr);
        return answer;
    }
    default: break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
