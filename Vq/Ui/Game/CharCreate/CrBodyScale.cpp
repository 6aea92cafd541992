// CrBodyScale.cpp: the body-scale pane "BodyScale": a vertical slider for the height (-8..7) that stands
// beside the pregame scene's character, from its feet to its head, and fades out while the character is off
// screen. The slider's thumb is the marker model, whose texture the pane sways sideways.
#include "Vq/Ui/Game/CharCreate/CharCreate.h"
#include "Vq/Ui/Game/CharCreate/CrContext.h"
#include "Vq/Ui/Game/CharCreate/CrPanes.h"

#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"

#include <cmath>

namespace {

// Keeps a height slider aligned with the character on screen. On each prepare message the pane
// asks the context's model frame for the figure's vertical span and moves, fades in or fades out
// the slider accordingly. A drag comes in as a notification and is written to the context, whose
// change message then sets the slider's value and placement again. The slider draws its own thumb
// and hands the pane a second reference to that model, which the pane uses to sway the texture.
constexpr uint32_t CR_BODY_CHILD_LABEL = 0, CR_BODY_CHILD_SLIDER = 1, CR_BODY_CHILD_MARKER = 2;
constexpr uint32_t CR_BODY_LABEL_TEXT = 418, CR_BODY_LABEL_COLOUR = 0xffffeab8;
constexpr int32_t CR_BODY_LABEL_TEXT_STYLE = 8;
constexpr uint32_t CR_BODY_SOUND = 175332;
constexpr const wchar* CR_BODY_FORM = u"CharCreate-AppearanceBodyScale";
// The slider follows once the head has moved by more than a tenth of its reference height, or
// whenever the slider's own opacity is below 0.2.
constexpr float CR_BODY_FADE_SECONDS = 1, CR_BODY_REFERENCE_CHANGE = 0.1f, CR_BODY_VISIBLE = 0.2f;
constexpr float CR_BODY_OVERHANG = 16, CR_BODY_SLIDER_WIDTH = 32, CR_BODY_MARKER_SIDE = 32;
constexpr float CR_BODY_LABEL_LEFT = 144;
constexpr uint32_t CR_BODY_STRIP_ART = 164461, CR_BODY_MARKER_ART = 164463, CR_BODY_THUMB_ART = 164459;
constexpr unsigned CR_BODY_ART_LAYER = 0;
constexpr unsigned CR_BODY_MSG_MARKER_MODEL = 86; // to the pane; msg: HGrModel, a reference the pane takes
constexpr int32_t CR_BODY_NO_TEXTURE_TRANSFORM = -1, CR_BODY_THUMB_TEXTURE_TRANSFORM = 0;
// One full sway takes 2 * pi / 5.737337, about 1.1 seconds, and reaches 0.011021 to either side.
constexpr float CR_BODY_SWAY = 0.011021f, CR_BODY_SWAY_RATE = 5.737337f; // texture units, radians per second

// A material drawing the texture of art file fileId, through the model's texture transform textureTransform
// (-1 none); null when the file gives no texture.
HGrMaterial CrBodyArtMaterial(uint32_t fileId, int32_t textureTransform = CR_BODY_NO_TEXTURE_TRANSFORM) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(fileId).text, 0);
    if (!texture) return nullptr;
    const uint32_t operation = 0, layerFlags = 0;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &operation, &layerFlags, nullptr, &textureTransform, 0, 0);
    // Drops the local reference; from here on the caller owns just the returned material and must
    // close it.
    HandleClose(texture);
    return material;
}

// The height slider: the slider control whose thumb is the marker model, a quad of the marker texture seen
// through texture transform 0. Each thumb model built goes to the pane as a copy (CR_BODY_MSG_MARKER_MODEL).
int32_t CrBodySliderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Sets the slider control as the base class, so everything not handled here, such as dragging
    // and the track, goes to CtlSliderProc.
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        ((FrameClassCreate*)msg)->baseProc = CtlSliderProc;
        return 0;
    }
    if (hdr->msgId != FRAME_MSG_DRAW_LAYER || ((const FrameMsgDrawLayer*)msg)->kind != CTL_SLIDER_DRAW_THUMB)
        return FrameCallBaseProc(hdr, msg, result);
    const FrameMsgDrawLayer& draw = *(const FrameMsgDrawLayer*)msg;
    HGrMaterial art = CrBodyArtMaterial(CR_BODY_THUMB_ART, CR_BODY_THUMB_TEXTURE_TRANSFORM);
    // Why: without its texture the thumb keeps the slider's own look rather than vanishing.
    if (!art) return FrameCallBaseProc(hdr, msg, result);
    HGrModel model = nullptr;
    FrameContentAddMaterial(hdr->frameId, draw.rect, art, {0, 0}, {1, 1}, draw.layer, &model);
    HandleClose(art);
    // With no model built nothing is sent, and the pane keeps the marker it has.
    if (!model) return 0;
    // The pane and the slider each close their own reference, so the pane gets a duplicate. It is
    // made before the original is handed over or closed below.
    FrameSendMsg(FrameGetParent(hdr->frameId), CR_BODY_MSG_MARKER_MODEL, (uintptr_t)HandleDuplicate(model), nullptr);
    // The original goes to the caller when it asks for the model; otherwise it is closed here, or
    // it would leak.
    if (draw.outModel)
        *draw.outModel = model;
    else
        HandleClose(model);
    return 0;
}

// The slider's marker "SliderMarker": its art over the whole frame.
class CrBodyMarker : public UiCtlHandler {
public:
    // The art is loaded once and kept until OnDestroy. If it cannot be made the marker frame stays
    // empty.
    void OnCreate(uintptr_t) override { m_art = CrBodyArtMaterial(CR_BODY_MARKER_ART); }
    void OnDestroy() override {
        if (m_art) HandleClose(m_art);
        m_art = nullptr;
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (!m_art || !(content.layerMask & (1u << CR_BODY_ART_LAYER))) return;
        FrameContentAddMaterial(frameId, {0, 0, content.width, content.height}, m_art, {0, 0}, {1, 1},
                                CR_BODY_ART_LAYER, nullptr);
    }

private:
    HGrMaterial m_art = nullptr;
};

int32_t CrBodyMarkerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrBodyMarker>::Proc(hdr, msg, result);
}

// The pane holding label, slider and marker. Follow decides whether a move is needed and
// PlaceSlider carries it out; m_hidden carries the on-screen state between calls, so a fade out
// starts once and not on every prepare message.
class CrBodyScalePane : public UiCtlHandler {
public:
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        // Handled ahead of the context test because the message carries a reference that the pane
        // must take and later close in any case.
        if (hdr->msgId == CR_BODY_MSG_MARKER_MODEL) {
            *answer = 0;
            KeepMarker((HGrModel)msg);
            return true;
        }
        if (hdr->msgId != CR_MSG_PROPERTY_CHANGED && hdr->msgId != CR_MSG_SEX_CHANGED &&
            hdr->msgId != CR_MSG_PROFESSION_CHANGED)
            return false;
        *answer = 0;
        if (m_context) {
            // The context is the source of the value, so the slider is set from it whichever
            // control made the change.
            if (const uint32_t slider = FrameGetChild(frameId, CR_BODY_CHILD_SLIDER))
                CtlSliderSetValue(slider, CrHeightOf(m_context->GetWord()));
            PlaceSlider();
        }
        return true;
    }
    void OnCreate(uintptr_t record) override {
        const uintptr_t* param = (const uintptr_t*)record;
        m_context = param ? (CrContext*)*param : nullptr;
        if (!m_context) {
            LogMsg(LOG_ERROR, "CrBodyScalePane::OnCreate: no creation context; the pane stays empty");
            return;
        }
        const uint32_t label = FrameCreate(frameId, 0, CR_BODY_CHILD_LABEL, CtlTextProc,
                                           (uintptr_t)TextGet(CR_BODY_LABEL_TEXT), u"Label");
        FrameSetTextStyle(label, CR_BODY_LABEL_TEXT_STYLE);
        CtlTextSetColor(label, CR_BODY_LABEL_COLOUR);
        FrameSetMouseMask(label, 0, ~0u);
        // The same limits are tested again in OnNotify; change both together.
        const CtlSliderRange range = {-8, 7};
        const uint32_t slider = FrameCreate(frameId, CTL_SLIDER_STYLE_VERTICAL, CR_BODY_CHILD_SLIDER, CrBodySliderProc,
                                            (uintptr_t)&range, u"ScaleSlider");
        CtlSliderSetValue(slider, CrHeightOf(m_context->GetWord()));
        const uint32_t marker = FrameCreate(frameId, 0, CR_BODY_CHILD_MARKER, CrBodyMarkerProc, 0, u"SliderMarker");
        // The marker lies over the top 32 units of the slider, so its mouse mask is cleared to
        // keep it from catching the slider's mouse input.
        FrameSetMouseMask(marker, 0, ~0u);
        m_strip = CrBodyArtMaterial(CR_BODY_STRIP_ART);
        FrameApplyForm(frameId, CR_BODY_FORM);
        // The prepare message drives both the following of the character and the sway.
        FrameSubscribeMsg(frameId, FRAME_MSG_PREPARE);
        FrameSubscribeMsg(frameId, CR_MSG_PROPERTY_CHANGED);
        FrameSubscribeMsg(frameId, CR_MSG_SEX_CHANGED);
        FrameSubscribeMsg(frameId, CR_MSG_PROFESSION_CHANGED);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
        if (!m_context || !notify || notify->childCode != CR_BODY_CHILD_SLIDER) return;
        if (notify->notifyId != CTL_SLIDER_NOTIFY_CHANGED && notify->notifyId != CTL_SLIDER_NOTIFY_RELEASED) return;
        const int32_t value = (int32_t)notify->wparam;
        // Tested while still signed: after the cast below, -8 is a very large unsigned number and
        // a range test would no longer work.
        if (value < -8 || value > 7) return;
        m_context->SetProperty(CR_PROPERTY_HEIGHT, (unsigned)value);
        CharCreateCallsGet().playSound(CR_BODY_SOUND);
    }
    void OnShow(uintptr_t record) override {
        if (record) FrameFadeOpacity(frameId, 0, 1, CR_BODY_FADE_SECONDS, 0);
    }
    void OnPrepare(uintptr_t record) override {
        Follow();
        // The record points to the seconds passed; without one the sway stands still while the
        // slider still follows.
        if (record) Sway(*(const float*)record);
    }
    void OnDestroy() override {
        if (m_strip) HandleClose(m_strip);
        m_strip = nullptr;
        // Closes the last marker reference and takes no new one.
        KeepMarker(nullptr);
    }
    // The scale strip behind the slider, while the slider stands beside the character.
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // The rectangle is empty until PlaceSlider has run for a visible character, so no strip is
        // drawn before that.
        if (!m_strip || m_hidden || m_stripRect.x1 <= m_stripRect.x0 ||
            !(content.layerMask & (1u << CR_BODY_ART_LAYER)))
            return;
        FrameContentAddMaterial(frameId, m_stripRect, m_strip, {0, 0}, {1, 1}, CR_BODY_ART_LAYER, nullptr);
    }

private:
    // Takes the slider's new marker model (a reference of its own), closing the one before.
    void KeepMarker(HGrModel model) {
        // The slider can build its thumb again at any redraw, so the previous reference is
        // released each time. Passing null just releases it.
        if (m_marker) HandleClose(m_marker);
        m_marker = model;
    }
    // Shifts the marker's texture sideways along a sine of the time so far.
    void Sway(float seconds) {
        if (!std::isfinite(seconds) || seconds < 0) return;
        // Time runs on without a marker, so a rebuilt thumb continues the sway instead of starting
        // over.
        m_swayTime += seconds;
        if (!m_marker) return;
        const MathVec3 scale = {1, 1, 1}, offset = {CR_BODY_SWAY * std::sin(CR_BODY_SWAY_RATE * m_swayTime), 0, 0};
        // The texture transform is state outside this pane, so it is reset first; otherwise each
        // shift would add to whatever was there.
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformScaleOffset(GR_TRANSFORM_TEXTURE, &scale, &offset);
        // Slot 0 is the one the thumb's material was created with; another slot would leave the
        // texture unmoved.
        GrModelSetTextureTransform(m_marker, CR_BODY_THUMB_TEXTURE_TRANSFORM);
    }
    // Reads feet and head as heights from -1 (bottom) to 1 (top). False when there is no model
    // frame or no answer, as both stay 0, or when the feet are below -1 or the head above 1. The
    // finite tests are needed because NaN passes the negated comparisons. Needs a context.
    bool Span(float* bottom, float* top) const {
        float span[2] = {0, 0};
        if (const uint32_t model = m_context->GetModelFrame())
            FrameSendMsg(model, CR_MODEL_MSG_SPAN, 0, span);
        *bottom = span[0];
        *top = span[1];
        return !(span[0] == 0 && span[1] == 0) && !(span[1] > 1) && !(span[0] < -1) && std::isfinite(span[0]) &&
               std::isfinite(span[1]);
    }
    void Follow() {
        if (!m_context) return;
        float bottom = 0, top = 0;
        // PlaceSlider asks for the span itself and starts the fade out.
        if (!Span(&bottom, &top)) return PlaceSlider();
        const uint32_t slider = FrameGetChild(frameId, CR_BODY_CHILD_SLIDER);
        // With a reference of 0.5, a head at 0.54 is a change of 0.08 and the slider stays; at
        // 0.56 it is 0.12 and the slider moves. A reference of 0 counts as a full change, which
        // avoids dividing by it.
        const float change = m_referenceTop != 0 ? (top - m_referenceTop) / m_referenceTop : 1;
        if (std::fabs(change) > CR_BODY_REFERENCE_CHANGE || (slider && FrameGetOpacity(slider) < CR_BODY_VISIBLE)) {
            m_referenceBottom = bottom;
            m_referenceTop = top;
            PlaceSlider();
        }
    }
    void PlaceSlider() {
        const uint32_t slider = FrameGetChild(frameId, CR_BODY_CHILD_SLIDER);
        if (!slider) return;
        float bottom = 0, top = 0;
        if (!Span(&bottom, &top)) {
            // Only the first call after the character leaves starts the fade and the redraw that
            // removes the strip.
            if (!m_hidden) {
                FrameFadeOpacity(slider, 1, 0, CR_BODY_FADE_SECONDS, 0);
                FrameContentInvalidate(frameId);
            }
            m_hidden = true;
            return;
        }
        // Fades in on the character's return, or when the slider is not yet fully opaque.
        if (m_hidden || FrameGetOpacity(slider) != 1) FrameFadeOpacity(slider, 0, 1, CR_BODY_FADE_SECONDS, 0);
        m_hidden = false;
        MathVec2 size = {};
        FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
        const float centre = size.x / 2;
        // Maps -1..1 to the pane's height. In a pane 600 high, feet at -0.5 and head at 0.5 become
        // 150 and 450; with the overhang the slider runs from 134 to 466.
        const float feet = (bottom + 1) / 2 * size.y, head = (top + 1) / 2 * size.y;
        const float low = feet - CR_BODY_OVERHANG, high = head + CR_BODY_OVERHANG;
        FrameSetRect(slider, {centre - CR_BODY_SLIDER_WIDTH / 2, low}, {CR_BODY_SLIDER_WIDTH, high - low});
        // Equal to the slider's rectangle, so the strip drawn by the pane lies right behind it.
        m_stripRect = {centre - CR_BODY_SLIDER_WIDTH / 2, low, centre + CR_BODY_SLIDER_WIDTH / 2, high};
        FrameContentInvalidate(frameId);
        if (const uint32_t marker = FrameGetChild(frameId, CR_BODY_CHILD_MARKER))
            FrameSetRect(marker, {centre - CR_BODY_MARKER_SIDE / 2, high - CR_BODY_MARKER_SIDE},
                         {CR_BODY_MARKER_SIDE, CR_BODY_MARKER_SIDE});
        if (const uint32_t label = FrameGetChild(frameId, CR_BODY_CHILD_LABEL)) {
            MathVec2 labelSize = {};
            FrameGetPreferredSize(&labelSize, label);
            // The label's right edge is fixed 144 units left of the centre, so longer text grows
            // to the left, away from the character. Its top is level with the slider's.
            FrameSetRect(label, {centre - CR_BODY_LABEL_LEFT - labelSize.x, high - labelSize.y}, labelSize);
        }
    }

    CrContext* m_context = nullptr;
    float m_referenceBottom = 1, m_referenceTop = 1;
    bool m_hidden = false;
    HGrMaterial m_strip = nullptr;
    MathRect m_stripRect = {};
    HGrModel m_marker = nullptr; // the slider's thumb model
    float m_swayTime = 0;
};

} // namespace

int32_t CrBodyScaleProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrBodyScalePane>::Proc(hdr, msg, result);
}
