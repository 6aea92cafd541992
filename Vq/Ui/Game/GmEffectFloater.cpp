// GmEffectFloater.cpp: the key-framed pop of one image model (fade in, overshooting scale, settle) that the
// effect icons and the damage monitor play, and the upkeep icon's three-line tooltip.
#include "Vq/Ui/Game/GmEffect.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/GmEffectLocal.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Plays opacity, scale and centre key tracks over one model, and builds a small tooltip of text
// lines. On creation the floater turns the delays of its tracks into running times and takes the
// longest track as its length. Each time step then advances the clock, samples the tracks and asks
// for a redraw, and the content pass draws the model from those samples. At the end the floater
// stops its time steps and sends its done notification. The sampling functions can also be called
// from outside and expect times that already rise from key to key.
constexpr unsigned GM_FLOATER_LAYER = 5;
constexpr uint32_t GM_FLOATER_LAYER_MASK = 1u << GM_FLOATER_LAYER;
constexpr uint32_t GM_UPKEEP_INFO_AGENT_CHARACTER = 219;
constexpr uint32_t GM_UPKEEP_INFO_TEXT_OTHER = 704, GM_UPKEEP_INFO_TEXT_HINT = 1114;
constexpr uint32_t GM_UPKEEP_INFO_PLACE = FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;

// The effects strip's pop, as delays after the previous key.
constexpr GmEffectScalarKey s_gmPopOpacity[] = {{0, 0, 0.0f}, {0.2f, 3, 1.0f}};
// Once loaded these delays become the times 0, 0.2 and 0.5: the scale overshoots to 1.6 at 0.2 and
// is back at 1 at 0.5.
constexpr GmEffectScalarKey s_gmPopScaleSmall[] = {{0, 0, 0.25f}, {0.2f, 3, 1.6f}, {0.3f, 2, 1.0f}};
constexpr GmEffectScalarKey s_gmPopScaleLarge[] = {{0, 0, 0.25f}, {0.2f, 3, 4.0f}, {0.3f, 2, 1.0f}};

// The curve belongs to the key being approached, with t from 0 to 1. Curve 2 starts slowly and
// curve 3 starts fast: at t = 0.125 curve 3 has already gone half the way, since the cube root is
// 0.5. Any other number holds a until the next key is reached.
float GmFloaterCurve(uint32_t curve, float a, float b, float t) {
    switch (curve) {
    case 1: return a + (b - a) * t;
    case 2: return a + (b - a) * t * t * t;
    case 3: return a + (b - a) * std::pow(t, 0.3333333f);
    default: return a;
    }
}

// The first key whose time is greater than time (halving the range); count when none.
template <class K> unsigned GmFloaterUpperBound(const K* keys, unsigned count, float time) {
    unsigned low = 0;
    while (count) {
        const unsigned half = count / 2;
        if (keys[low + half].time <= time) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return low;
}

// Copies the keys, then rewrites each delay as the sum so far. The first key is forced to time 0
// with curve 0, whatever it held, so a track starts at the clock's own start. An empty track is
// refused, which lets OnCreate read the last key of each track.
template <class K> void GmFloaterLoad(TArray<K>* track, const K* keys, unsigned count) {
    if (!keys || !count) ASSERT_TEXT("track && keys");
    track->Assign(keys, count);
    float time = 0;
    for (unsigned i = 0; i < count; ++i) {
        // Why: a negative or non-finite delay would unsort the times the search halves over.
        const float delay = (*track)[i].time;
        if (i && std::isfinite(delay) && delay > 0) time += delay;
        (*track)[i].time = time;
        if (!i) (*track)[i].curve = 0;
    }
}

class GmEffectFloater : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const GmEffectFloaterCreate* create = *(const GmEffectFloaterCreate* const*)record;
        if (!create) ASSERT_TEXT("msg.createParam");
        FrameSetMouseMask(frameId, 0, ~0u);
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
        // The duplicated handle is the floater's own and OnDestroy closes it. A null model is
        // accepted here, but OnContent asserts on it.
        m_model = create->model ? HandleCast<HGrModel>(HandleDuplicate(create->model)) : nullptr;
        m_rect = {create->x0, create->y0, create->x1, create->y1};
        m_fx = create->fx, m_fy = create->fy;
        m_opacityKeys.SetChunk(21), m_centreKeys.SetChunk(16), m_scaleKeys.SetChunk(21);
        GmFloaterLoad(&m_opacityKeys, create->opacity, create->opacityCount);
        GmFloaterLoad(&m_centreKeys, create->centre, create->centreCount);
        GmFloaterLoad(&m_scaleKeys, create->scale, create->scaleCount);
        // The tracks may end at different times, and the longest decides. With the small pop the
        // opacity ends at 0.2 and the scale at 0.5, so the opacity holds its last value for the
        // remaining 0.3.
        m_total = std::max({m_opacityKeys.Top()->time, m_centreKeys.Top()->time, m_scaleKeys.Top()->time, 0.0f});
        // Samples at time 0 now, because content may be asked for before the first time step and
        // the scale member still holds 0.
        Sample();
    }

    void OnDestroy() override {
        HandleCloseIfValid(m_model);
        m_model = nullptr;
    }

    void OnTimeStep(uintptr_t record) override {
        const FrameMsgTimeStep* step = (const FrameMsgTimeStep*)record;
        if (!step || m_done) return;
        m_elapsed += step->smoothed;
        // The clock is cut to the total so that the last sample lands on the final keys, however
        // long the step was. The done flag keeps a later step from notifying twice.
        if (m_total <= m_elapsed) {
            m_elapsed = m_total;
            m_done = true;
        }
        Sample();
        FrameContentInvalidate(frameId);
        if (m_done) {
            FrameUnsubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
            FrameNotify(frameId, GM_EFFECT_FLOATER_NOTIFY_DONE, 0, 0);
        }
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        if (!(content->layerMask & GM_FLOATER_LAYER_MASK)) return;
        if (!m_model) ASSERT_TEXT("m_image.model");
        // Without the relative style the factors and the centre are used as they are; with it they
        // are fractions of the frame's size.
        float sx = m_scale * m_fx, sy = m_scale * m_fy, cx = m_centreX, cy = m_centreY;
        if (FrameTestStyles(frameId, GM_EFFECT_FLOATER_STYLE_RELATIVE)) {
            MathVec2 size;
            FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
            sx *= size.x, sy *= size.y, cx *= size.x, cy *= size.y;
        }
        const float w = m_rect.x1 - m_rect.x0, h = m_rect.y1 - m_rect.y0;
        if (!(w > 0 && h > 0)) ASSERT_TEXT("MathRectIsValid(rect)");
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        // Dividing by the model rectangle's size makes the drawn size exactly sx by sy. For a
        // rectangle 64 wide, a relative factor of 1, a frame 50 wide and a scale of 1.6, sx is 80
        // and the transform's scale is 1.25.
        const MathVec3 centre = {cx, cy, 0}, scale = {sx / w, sy / h, 1};
        // Brings the middle of the model's rectangle to 0, so that the model grows around its
        // middle and not around a corner. This shift is in model units, while the centre is in
        // frame units, hence one on each side of the scale.
        const MathVec3 origin = {-(m_rect.x0 + w / 2), -(m_rect.y0 + h / 2), 0};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &centre);
        // Why: a scale key of 0 would be a degenerate transform the graphics core refuses; draw nothing then.
        if (!(scale.x > 0 && scale.y > 0)) return;
        GrTransformScale(GR_TRANSFORM_WORLD, &scale);
        GrTransformTranslate(GR_TRANSFORM_WORLD, &origin);
        GrModelSetTransform(m_model, 0);
        // The clamp protects the packing below: an opacity of 1.2 would give 306, which no longer
        // fits the top byte. An opacity of 0.5 gives 128, so the colour is 0x80FFFFFF.
        const float alpha = std::clamp(m_opacity, 0.0f, 1.0f);
        const uint32_t colour = ((uint32_t)std::lround(alpha * 255) << 24) | 0xFFFFFF;
        GrModelSetColor(m_model, &colour);
        FrameContentAddModels(frameId, 1, &m_model, GM_FLOATER_LAYER);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void* result, int32_t* answer) {
        if (hdr->msgId != GM_EFFECT_FLOATER_MSG_GET_STATE) return false;
        if (result) *(GmEffectFloaterState*)result = {m_elapsed, m_total, m_opacity, m_scale, m_centreX, m_centreY};
        *answer = 0;
        return true;
    }

private:
    void Sample() {
        m_opacity = GmEffectSampleScalar(m_opacityKeys.Ptr(), m_opacityKeys.Count(), m_elapsed);
        m_scale = GmEffectSampleScalar(m_scaleKeys.Ptr(), m_scaleKeys.Count(), m_elapsed);
        GmEffectSamplePoint(m_centreKeys.Ptr(), m_centreKeys.Count(), m_elapsed, &m_centreX, &m_centreY);
    }

    HGrModel m_model = nullptr;
    MathRect m_rect = {};
    float m_fx = 1, m_fy = 1;
    // In the same unit as the key times; the elapsed time never passes the total once a step has
    // been handled.
    float m_elapsed = 0, m_total = 0;
    TArray<GmEffectScalarKey> m_opacityKeys;
    TArray<GmEffectPointKey> m_centreKeys;
    TArray<GmEffectScalarKey> m_scaleKeys;
    float m_opacity = 0, m_scale = 0, m_centreX = 0, m_centreY = 0;
    bool m_done = false;
};

// ---- The upkeep icon's tooltip.
class GmUpkeepInfo : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        *record->style |= 0x20;
        record->baseProc = UiCtlTipProc;
    }

    void OnCreate(uintptr_t record) override {
        const GmUpkeepInfoCreate* create = *(const GmUpkeepInfoCreate* const*)record;
        if (!create) ASSERT_TEXT("msg.createParam");
        const GmEffectCalls& calls = GmEffectCallsGet();
        const uint32_t skillName = calls.skillNameText(create->skillId);
        const wchar* target = nullptr;
        // The agent's type is asked for only when there is a target. No target, a target of
        // another type and a character without a name all end in the same fallback text on the
        // second line.
        if (create->targetAgent && calls.avGetType(create->targetAgent) == GM_UPKEEP_INFO_AGENT_CHARACTER)
            target = calls.agentName(create->targetAgent);
        Line(0, 0xFFFFFF80, skillName ? TextGet(skillName) : nullptr);
        Line(1, 0xFFFFFFFF, target ? target : TextGet(GM_UPKEEP_INFO_TEXT_OTHER));
        Line(2, 0xFFFFFFFF, TextGet(GM_UPKEEP_INFO_TEXT_HINT));
        FrameSetMouseMask(frameId, 0, ~0u);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // One margins rectangle goes through all three calls, so the space a line takes is gone
        // for the next. The codes 0 to 2 are therefore the order from the top.
        MathRect margins = {0, 0, layout.width, layout.height};
        for (uint32_t code = 0; code < 3; ++code)
            if (const uint32_t child = FrameGetChild(frameId, code))
                FrameMarginsPlace(child, GM_UPKEEP_INFO_PLACE, &margins, nullptr);
    }

    // Uses the same codes, flags and starting margins as OnLayout; a change to one needs the same
    // change in the other, or the tooltip's size no longer fits its lines.
    static void Measure(uint32_t frame, const FrameMsgMeasure& measure) {
        MathRect margins = {0, 0, measure.width, measure.height};
        MathVec2 occupied = {0, 0};
        for (uint32_t code = 0; code < 3; ++code)
            if (const uint32_t child = FrameGetChild(frame, code))
                FrameMarginsMeasure(child, GM_UPKEEP_INFO_PLACE, &margins, &occupied, nullptr);
        if (measure.result) *measure.result = occupied;
    }

private:
    // The child is made even when there is no string, and then stays without text.
    void Line(uint32_t code, uint32_t colour, const wchar* coded) {
        const uint32_t text = FrameCreate(frameId, 0x300, code, CtlTextProc, 0, nullptr);
        if (!text) return;
        FrameSetTextStyle(text, 0);
        CtlTextSetColor(text, colour);
        if (coded) CtlTextSetText(text, coded);
    }
};

} // namespace

// There must be at least one key, as the last one is read when none lies ahead. For the small pop
// at 0.35 the search gives key 2 and t is 0.5, so curve 2 yields 1.6 - 0.6 * 0.125 = 1.525.
float GmEffectSampleScalar(const GmEffectScalarKey* keys, unsigned count, float time) {
    const unsigned next = GmFloaterUpperBound(keys, count, time);
    if (next >= count) return keys[count - 1].value;
    if (next == 0) return keys[0].value;
    const GmEffectScalarKey& a = keys[next - 1];
    const GmEffectScalarKey& b = keys[next];
    const float span = b.time - a.time;
    const float t = span > 0 ? std::clamp((time - a.time) / span, 0.0f, 1.0f) : 1.0f;
    return GmFloaterCurve(b.curve, a.value, b.value, t);
}

// Both coordinates share one t and one curve, so a point moves on a straight line between two
// keys.
void GmEffectSamplePoint(const GmEffectPointKey* keys, unsigned count, float time, float* x, float* y) {
    const unsigned next = GmFloaterUpperBound(keys, count, time);
    if (next >= count || next == 0) {
        const GmEffectPointKey& key = keys[next >= count ? count - 1 : 0];
        *x = key.x, *y = key.y;
        return;
    }
    const GmEffectPointKey& a = keys[next - 1];
    const GmEffectPointKey& b = keys[next];
    const float span = b.time - a.time;
    const float t = span > 0 ? std::clamp((time - a.time) / span, 0.0f, 1.0f) : 1.0f;
    *x = GmFloaterCurve(b.curve, a.x, b.x, t);
    *y = GmFloaterCurve(b.curve, a.y, b.y, t);
}

// These arrays hold delays, not times. They have to go through GmFloaterLoad, as a floater's
// creation does, before they can be sampled.
const GmEffectScalarKey* GmEffectPopOpacityKeys(unsigned* count) {
    *count = (unsigned)std::size(s_gmPopOpacity);
    return s_gmPopOpacity;
}

const GmEffectScalarKey* GmEffectPopScaleKeys(bool small, unsigned* count) {
    *count = small ? (unsigned)std::size(s_gmPopScaleSmall) : (unsigned)std::size(s_gmPopScaleLarge);
    return small ? s_gmPopScaleSmall : s_gmPopScaleLarge;
}

int32_t GmEffectFloaterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmEffectFloater>::Proc(hdr, msg, result);
}

int32_t GmUpkeepInfoProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The base procedure measures first and the tooltip's own size then overwrites its result,
    // while the base's answer is what is returned. In the other order the base could replace the
    // size of the lines.
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        GmUpkeepInfo::Measure(hdr->frameId, *(const FrameMsgMeasure*)msg);
        return answer;
    }
    return UiCtlInstance<GmUpkeepInfo>::Proc(hdr, msg, result);
}
