// CtlSlider.cpp: the slider's position (a fraction of its range), its thumb model moved by transform, paging
// toward the pointer on frame timer 0, thumb drags and arrow keys.
#include "Engine/Controls/CtlSlider.h"

#include "Engine/Controls/CtlDef.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"

#include <cmath>

namespace {

// Keeps the slider's position as a fraction from 0 to 1 and turns it into a whole value when it is
// read, drawn or reported. CtlSliderProc routes presses, drags, timer ticks and keys to SetPos,
// which clamps the position, moves the thumb and notifies the parent when the whole value changes.
// A press off the thumb pages toward target, one step at a time, while a press on it starts a
// drag. DrawSlider measures the thumb and track sizes that the pointer arithmetic depends on, so
// those are zero until the first draw.
constexpr unsigned SLIDER_TRACK_LAYER = 4, SLIDER_THUMB_LAYER = 5;
constexpr uint32_t SLIDER_MATERIAL_FLAGS = 0x20003e0;
constexpr uint32_t PAGING_TIMER = 0;
constexpr float FIRST_REPEAT = 0.25f;
constexpr CtlSliderMetrics DEFAULT_METRICS = {4.0f, 16.0f, 8.0f};
constexpr uint32_t KEY_LEFT = 29, KEY_UP = 31, KEY_DOWN = 28, KEY_RIGHT = 30;

// One per frame, created and deleted by CtlSliderProc. track is the distance the thumb can travel,
// the content size less the thumb, not the length of the drawn track.
struct SSlider {
    bool dragging = false;
    // The pointer's signed distance from the thumb's centre at the press; subtracting it from a
    // later coordinate gives the new centre.
    float grabOffset = 0;
    uint32_t frame = 0;
    CtlSliderRange range = {0, 0};
    float position = 0;
    float target = 0;
    MathVec2 thumb = {0, 0};
    MathVec2 track = {0, 0};
    // Owned handle, replaced when the thumb layer is redrawn; while it is null, a move is shown by
    // redrawing the layer.
    HGrModel thumbModel = nullptr;

    bool Vertical() const { return FrameTestStyles(frame, CTL_SLIDER_STYLE_VERTICAL) != 0; }
    // The number of steps between the ends, one less than the number of values. An empty or
    // reversed range gives 0, which callers test before dividing.
    unsigned Span() const { return range.max > range.min ? (unsigned)(range.max - range.min) : 0; }
    // An empty range has no steps: the position stays 0.
    float Step() const { return Span() ? 1.0f / (float)Span() : 0; }
    // Rounds to the nearest step: range 10 to 20 at position 0.34 gives 10 + 3 = 13.
    int32_t Value() const { return range.min + (int32_t)MathRoundUnsigned((float)Span() * position); }
    float Along(const MathVec2& v) const { return Vertical() ? v.y : v.x; }
    MathRect ThumbRect() const {
        if (Vertical()) return {0, position * track.y, thumb.x, position * track.y + thumb.y};
        return {position * track.x, 0, position * track.x + thumb.x, thumb.y};
    }
    // Takes the coordinate where the thumb's centre should be. With a travel of 184 and a thumb of
    // 16, coordinate 100 gives (100 - 8) / 184 = 0.5; points beyond the ends are held to 0 or 1.
    float PosFromPoint(float along) const {
        const float length = Vertical() ? track.y : track.x;
        const float half = (Vertical() ? thumb.y : thumb.x) * 0.5f;
        if (length <= 0) return 0;
        return std::fmin(1.0f, std::fmax(0.0f, (along - half) / length));
    }
};

SSlider* SliderState(const FrameMsgHdr* hdr) {
    return hdr->param ? (SSlider*)*hdr->param : nullptr;
}

// The frame sends the question to itself, and CtlSliderProc fills in DEFAULT_METRICS if the
// message reaches it.
CtlSliderMetrics SliderMetrics(uint32_t frameId) {
    CtlSliderMetrics metrics = {0, 0, 0};
    FrameSendMsg(frameId, CTL_SLIDER_MSG_GET_METRICS, 0, &metrics);
    return metrics;
}

// The thumb sits on whole values.
void MoveThumb(const SSlider& s) {
    const unsigned span = s.Span();
    const float length = s.Vertical() ? s.track.y : s.track.x;
    // Rounds first and scales after: with 10 steps, a travel of 184 and position 0.34, the thumb
    // is drawn at step 3, offset 55.2, while position keeps the exact fraction.
    const float along = span ? (float)MathRoundUnsigned((float)span * s.position) * length / (float)span : 0;
    const MathVec3 offset = s.Vertical() ? MathVec3{0, along, 0} : MathVec3{along, 0, 0};
    // The world transform is reset first so that whatever was set there before does not add to the
    // offset, then it is stored in the model.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &offset);
    GrModelSetTransform(s.thumbModel, 0);
}

// The single path for moving the thumb by input or by value. An unchanged position returns early,
// with no redraw and no message.
void SetPos(SSlider* s, float position, bool notify) {
    if (!s->Span()) position = 0;
    position = std::fmin(1.0f, std::fmax(0.0f, position));
    if (position == s->position) return;
    const int32_t old = s->Value();
    s->position = position;
    if (s->thumbModel)
        MoveThumb(*s);
    else
        FrameContentInvalidateLayers(s->frame, 1u << SLIDER_THUMB_LAYER);
    // Compares whole values, so a drag from 0.31 to 0.34 over 10 steps moves the position but
    // reports nothing.
    if (notify && s->Value() != old)
        FrameNotify(s->frame, CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)s->Value(), 0);
}

// One step toward the target; false once it is reached (or there are no steps).
bool StepToTarget(SSlider* s) {
    const float step = s->target >= s->position ? s->Step() : -s->Step();
    const float next = s->position + step;
    // Stops as soon as another step would not come closer, so paging ends on the value nearest the
    // target instead of swinging around it. With a step of 0.1 and target 0.58, it goes from 0.3
    // to 0.6 and stops.
    if (step == 0 || std::fabs(s->target - s->position) <= std::fabs(s->target - next)) return false;
    SetPos(s, next, true);
    return true;
}

// Refreshes the thumb and track sizes on each content message, whichever layers are asked for,
// then rebuilds just those layers.
void DrawSlider(SSlider* s, const FrameMsgContent& content) {
    const CtlSliderMetrics metrics = SliderMetrics(s->frame);
    s->thumb = {metrics.thumbWidth, metrics.thumbHeight};
    s->track = {content.width - s->thumb.x, content.height - s->thumb.y};
    const bool vertical = s->Vertical();
    const float cx = content.width * 0.5f, cy = content.height * 0.5f;
    if (content.layerMask & (1u << SLIDER_THUMB_LAYER)) {
        // The old model is released before the draw call writes a new handle into the same field.
        HandleCloseIfValid(s->thumbModel);
        s->thumbModel = nullptr;
        // Drawn at the start of the axis, because MoveThumb adds the whole offset as a transform.
        const MathRect thumb = vertical ? MathRect{cx - s->thumb.x / 2, 0, cx + s->thumb.x / 2, s->thumb.y}
                                        : MathRect{0, cy - s->thumb.y / 2, s->thumb.x, cy + s->thumb.y / 2};
        FrameContentDraw(s->frame, CTL_SLIDER_DRAW_THUMB, 0, thumb, SLIDER_THUMB_LAYER, &s->thumbModel);
        if (s->thumbModel) MoveThumb(*s);
    }
    if (content.layerMask & (1u << SLIDER_TRACK_LAYER)) {
        const float half = metrics.trackThickness / 2;
        const MathRect track = vertical ? MathRect{cx - half, 0, cx + half, content.height}
                                        : MathRect{0, cy - half, content.width, cy + half};
        FrameContentDraw(s->frame, CTL_SLIDER_DRAW_TRACK, 0, track, SLIDER_TRACK_LAYER, nullptr);
    }
}

void DrawSliderKind(uint32_t frameId, const FrameMsgDrawLayer& layer) {
    // A disabled slider gets its thumb in the track's colour.
    const uint32_t colour =
        layer.kind == CTL_SLIDER_DRAW_THUMB && FrameIsEnabled(frameId) ? 0xff808080u : 0xffc8c8c8u;
    HGrMaterial material = GrMaterialCreateColorEx(&colour, SLIDER_MATERIAL_FLAGS, 0);
    FrameContentAddMaterial(frameId, layer.rect, material, {0, 0}, {1, 1}, layer.layer, layer.outModel);
    HandleClose(material);
}

void SliderMouseDown(SSlider* s, const FrameMsgMouse& mouse) {
    FrameNotify(s->frame, CTL_SLIDER_NOTIFY_PRESSED, 0, 0);
    if (!FrameIsValid(s->frame)) return;
    const MathRect thumb = s->ThumbRect();
    const bool onThumb =
        mouse.x >= thumb.x0 && mouse.x < thumb.x1 && mouse.y >= thumb.y0 && mouse.y < thumb.y1;
    const float along = s->Vertical() ? mouse.y : mouse.x;
    if (!onThumb) {
        // Off the thumb the press does not jump to the pointer; it takes one step now and leaves
        // the rest to the timer.
        s->target = s->PosFromPoint(along);
        if (StepToTarget(s)) FrameSetTimer(s->frame, PAGING_TIMER, FIRST_REPEAT);
        return;
    }
    const float centre = s->Vertical() ? (thumb.y0 + thumb.y1) / 2 : (thumb.x0 + thumb.x1) / 2;
    // If the thumb's centre is at 100 and the press at 104, this is 4, and a later pointer at 154
    // puts the centre at 150.
    s->grabOffset = along - centre;
    SetPos(s, s->PosFromPoint(centre), true);
    s->dragging = true;
}

void SliderMouseUp(SSlider* s, const FrameMsgMouse& mouse) {
    if (s->dragging) {
        const float position = s->PosFromPoint((s->Vertical() ? mouse.y : mouse.x) - s->grabOffset);
        const unsigned span = s->Span();
        // Releasing snaps the fraction to a whole step, 0.34 of 10 steps to 0.3. It sends no
        // change notification, since the release message below carries the final value.
        SetPos(s, span ? (float)MathRoundUnsigned((float)span * position) / (float)span : 0, false);
        s->dragging = false;
    } else {
        FrameKillTimer(s->frame, PAGING_TIMER);
    }
    FrameNotify(s->frame, CTL_SLIDER_NOTIFY_RELEASED, (uintptr_t)s->Value(), 0);
}

// The wanted length grows with the number of steps, half the cross size for each: 10 steps at
// cross size 16 ask for 80.
void MeasureSlider(const SSlider& s, const FrameMsgMeasure& measure) {
    const CtlSliderMetrics metrics = SliderMetrics(s.frame);
    if (s.Vertical()) {
        const float width = std::fmax(metrics.trackThickness, metrics.thumbWidth);
        *measure.result = {width, (float)s.Span() * width * 0.5f};
    } else {
        const float height = std::fmax(metrics.trackThickness, metrics.thumbHeight);
        *measure.result = {(float)s.Span() * height * 0.5f, height};
    }
}

} // namespace

int32_t CtlSliderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // May be null for messages that come before create, such as the class ones; the destroy case
    // tests for it.
    SSlider* s = SliderState(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        break;
    case FRAME_MSG_CREATE: {
        s = new SSlider;
        s->frame = hdr->frameId;
        // The create parameter is an optional pointer to a range; without one the range stays 0 to
        // 0 and the slider cannot move.
        if (const CtlSliderRange* range = (const CtlSliderRange*)*(const uintptr_t*)msg) s->range = *range;
        *hdr->param = (uintptr_t)s;
        break;
    }
    case FRAME_MSG_DESTROY:
        if (s) {
            HandleCloseIfValid(s->thumbModel);
            delete s;
            *hdr->param = 0;
        }
        break;
    case CTL_SLIDER_MSG_SET_RANGE:
        s->range = *(const CtlSliderRange*)msg;
        // Otherwise the fraction is kept and the value scales with the range: 5 in 0 to 10 becomes
        // 10 in 0 to 20, without a notification.
        if (!s->Span()) s->position = 0;
        FrameContentInvalidateLayers(hdr->frameId, 1u << SLIDER_THUMB_LAYER);
        // The measured length depends on the number of steps, so a new range needs a new layout.
        FrameInvalidateSize(hdr->frameId);
        return 0;
    case CTL_SLIDER_MSG_SET_VALUE: {
        const int32_t value = (int32_t)msg;
        if (!(value >= s->range.min)) ASSERT_TEXT("value >= m_range.min");
        if (!(value <= s->range.max)) ASSERT_TEXT("value <= m_range.max");
        // Changes made by the program are not reported to the parent, unlike those made by keys or
        // the mouse.
        SetPos(s, s->Span() ? (float)(value - s->range.min) / (float)s->Span() : 0, false);
        return 0;
    }
    case CTL_SLIDER_MSG_GET_VALUE:
        if (!result) ASSERT_TEXT("value");
        *(int32_t*)result = s->Value();
        return 0;
    case CTL_SLIDER_MSG_GET_METRICS:
        *(CtlSliderMetrics*)result = DEFAULT_METRICS;
        return 0;
    case FRAME_MSG_DRAW_LAYER: {
        const FrameMsgDrawLayer* layer = (const FrameMsgDrawLayer*)msg;
        if (layer->kind != CTL_SLIDER_DRAW_TRACK && layer->kind != CTL_SLIDER_DRAW_THUMB) break;
        DrawSliderKind(hdr->frameId, *layer);
        return 0;
    }
    case FRAME_MSG_CONTENT:
        DrawSlider(s, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_KEY_DOWN:
        switch (((const FrameMsgKey*)msg)->key) {
        case KEY_DOWN:
        case KEY_RIGHT:
            // SetPos holds the result at the end of the range; handled keys are not passed on to
            // the base procedure.
            SetPos(s, s->position + s->Step(), true);
            return 0;
        case KEY_LEFT:
        case KEY_UP:
            SetPos(s, s->position - s->Step(), true);
            return 0;
        default:
            break;
        }
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (((const FrameMsgMouse*)msg)->button == 0) {
            SliderMouseDown(s, *(const FrameMsgMouse*)msg);
            if (!FrameIsValid(hdr->frameId)) return 0;
        }
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)msg;
        const float along = s->Vertical() ? mouse->y : mouse->x;
        // During a drag the thumb follows the pointer directly; while paging, a move only shifts
        // the target that the next timer tick steps toward.
        if (s->dragging)
            SetPos(s, s->PosFromPoint(along - s->grabOffset), true);
        else if (mouse->buttonState & 1)
            s->target = s->PosFromPoint(along);
        break;
    }
    case FRAME_MSG_MOUSE_UP:
        if (((const FrameMsgMouse*)msg)->button == 0) {
            SliderMouseUp(s, *(const FrameMsgMouse*)msg);
            if (!FrameIsValid(hdr->frameId)) return 0;
        }
        break;
    case FRAME_MSG_TIMER:
        // The step fraction serves as the delay in seconds, so paging across the whole range takes
        // about a second whatever its size: 0.1 for 10 steps, 0.01 for 100.
        if (((const FrameMsgTimer*)msg)->code == PAGING_TIMER && StepToTarget(s))
            FrameSetTimer(hdr->frameId, PAGING_TIMER, s->Step());
        break;
    case FRAME_MSG_MEASURE:
        MeasureSlider(*s, *(const FrameMsgMeasure*)msg);
        return 0;
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateSize(hdr->frameId);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void CtlSliderSetRange(uint32_t frameId, int32_t min, int32_t max) {
    // A local is enough here, because the handler copies the range out of the message.
    const CtlSliderRange range = {min, max};
    FrameSendMsg(frameId, CTL_SLIDER_MSG_SET_RANGE, (uintptr_t)&range, nullptr);
}

// The value must lie within the current range, which the handler asserts, so set a new range
// before a value that needs it.
void CtlSliderSetValue(uint32_t frameId, int32_t value) {
    FrameSendMsg(frameId, CTL_SLIDER_MSG_SET_VALUE, (uintptr_t)value, nullptr);
}

int32_t CtlSliderGetValue(uint32_t frameId) {
    int32_t value = 0;
    FrameSendMsg(frameId, CTL_SLIDER_MSG_GET_VALUE, 0, &value);
    return value;
}
