// GmMissionProgress.cpp: the mission progress HUD: the list, its entries, their bars and captions.
#include "Vq/Ui/Game/GmMissionProgress.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlText.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlProgress.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cmath>

namespace {

// Style words for FrameCreate. Entry, bar, caption and the tinted control are each created with
// their own word.
constexpr uint32_t PROGRESS_ENTRY_STYLE = 0x100;
constexpr uint32_t PROGRESS_BAR_STYLE = 0x300;
constexpr uint32_t PROGRESS_CAPTION_STYLE = 0x80300;
constexpr uint32_t PROGRESS_CONTROL_STYLE = 0x80;
// Carries the indicator's look as a signed whole number. The fill's rate goes to the control by
// CTL_PROGRESS_MSG_SET_RATE instead.
constexpr unsigned PROGRESS_MSG_LOOK = UI_CTL_PROGRESS_TINTED_MSG_SET_RATE;
constexpr unsigned PROGRESS_MSG_FILL_COLOUR = UI_CTL_PROGRESS_TINTED_MSG_SET_FILL_COLOR;
constexpr unsigned PROGRESS_MSG_BORDER_COLOUR = UI_CTL_PROGRESS_TINTED_MSG_SET_BORDER_COLOR;
// Tooltip placements (anchor, alignment) for an entry in the left half and elsewhere.
constexpr uint32_t PROGRESS_TIP_LEFT_ANCHOR = 12, PROGRESS_TIP_LEFT_ALIGN = 10;
constexpr uint32_t PROGRESS_TIP_RIGHT_ANCHOR = 10, PROGRESS_TIP_RIGHT_ALIGN = 12;

// Null means the real calls. Only the pointer is kept, so a replacing table must live until it is
// replaced or reset.
const GmMissionProgressCalls* s_progressCalls;

// The real table is built on first use and kept. The override is looked up again on every call, so
// a change takes effect at once, also for frames that already exist.
const GmMissionProgressCalls& ProgressCalls() {
    static const GmMissionProgressCalls s_real = GmMissionProgressDefaultCalls();
    return s_progressCalls ? *s_progressCalls : s_real;
}

// Messages and create parameters carry a pointer to a MissionUiWord in a uintptr_t. A null record
// yields id 0.
uint32_t RecordId(uintptr_t record) {
    return record ? ((const MissionUiWord*)record)->value : 0;
}

// A missing frame (0) counts as zero size, so callers can add up a bar and a caption without
// testing for them first.
MathVec2 ProgressMeasuredSize(uint32_t frame, const MathVec2& available) {
    MathVec2 size = {0, 0};
    if (frame) FrameMeasure(&size, frame, available);
    return size;
}

// The two position flags of a rectangle's centre against a middle.
struct ProgressHalves {
    // Both flags false means the upper right quarter, which is where a list or an entry starts
    // before its first rectangle arrives.
    bool lower = false, left = false;
    bool operator!=(const ProgressHalves& o) const { return lower != o.lower || left != o.left; }
};
// A centre exactly on the middle counts as upper and right, since both tests are strict. Centre
// (300, 500) in a whole of 1000 x 800: 500 < 400 fails, so it is upper; 500 > 300 holds, so it is
// left.
ProgressHalves HalvesOf(const MathVec2& centre, const MathVec2& whole) {
    ProgressHalves h;
    h.lower = centre.y < whole.y / 2; // frame units grow upward
    h.left = whole.x / 2 > centre.x;
    return h;
}

// ---- Bar

class MissionProgressBar : public UiCtlHandler {
public:
    // The record points at the create parameter, which is itself a pointer to the id's record,
    // hence the two steps to reach the id. The control must exist before Refresh, which gives up
    // without it.
    void OnCreate(uintptr_t record) override {
        m_id = RecordId(record ? *(const uintptr_t*)record : 0);
        FrameSetMouseMask(frameId, 0, ~0u);
        const uint32_t control = FrameCreate(frameId, PROGRESS_CONTROL_STYLE, MISSION_PROGRESS_BAR_CHILD_CONTROL,
                                             UiCtlProgressTintedProc, 0, nullptr);
        // The maximum has to match the 0 to 2048 scale that MissionProgressBarValue returns.
        if (control) FrameSendMsg(control, CTL_PROGRESS_MSG_SET_MAX, MISSION_PROGRESS_RANGE, nullptr);
        // Decided once: a bar keeps its way of moving for its whole life, even if the mission
        // changes later.
        m_smooth = ProgressCalls().mission() == MISSION_PROGRESS_SMOOTH_MISSION;
        // For a gliding bar this first call only sets the target and sends m_shown, still 0, so
        // the bar starts empty and climbs to its fill.
        Refresh();
        FrameSubscribeMsg(frameId, UI_MSG_PROGRESS_BAR_CHANGED);
        // Other bars need no time steps, because their control counts on by the rate that Refresh
        // sends.
        if (m_smooth) FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
    }

    // An orientation out of range leaves the bar as it is but still counts as answered. The change
    // message returns false even when this bar has used it.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t*) {
        if (hdr->msgId == MISSION_PROGRESS_MSG_ORIENTATION) {
            if (msg < MISSION_PROGRESS_ORIENTATIONS) {
                m_orientation = (uint32_t)msg;
                FrameInvalidateSize(frameId);
            }
            return true;
        }
        // The change message reaches every bar that subscribed, so the id picks the one it is
        // meant for.
        if (hdr->msgId == UI_MSG_PROGRESS_BAR_CHANGED && RecordId(msg) == m_id) Refresh();
        return false;
    }

    // Moves m_shown toward the target found by the previous Refresh, then lets Refresh fetch the
    // newest target and send the moved value to the control.
    void OnTimeStep(uintptr_t record) override {
        if (!m_smooth || !record) return;
        MissionProgressSmooth(&m_shown, &m_speed, m_target, ((const FrameMsgTimeStep*)record)->smoothed);
        Refresh();
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (const uint32_t control = FrameGetChild(frameId, MISSION_PROGRESS_BAR_CHILD_CONTROL))
            FrameSetRect(control, {0, 0}, {layout.width, layout.height});
    }

    // The length follows the offered size but never falls below 150, and the thickness is fixed at
    // 16. Lying with a width of 400 offered gives 400 x 16, with 0 offered 150 x 16; standing
    // swaps the two axes.
    void Measure(const FrameMsgMeasure& measure) const {
        if (m_orientation == MISSION_PROGRESS_LYING)
            *measure.result = {std::max(measure.width, MISSION_PROGRESS_BAR_LENGTH), MISSION_PROGRESS_BAR_THICKNESS};
        else
            *measure.result = {MISSION_PROGRESS_BAR_THICKNESS, std::max(measure.height, MISSION_PROGRESS_BAR_LENGTH)};
    }

private:
    // Reads the whole indicator again by id, so a change message needs to carry nothing but the
    // id. If the indicator is no longer held, the control keeps its last values.
    void Refresh() {
        MissionProgressData data = {};
        if (!ProgressCalls().get(m_id, &data)) return; // the entry reports and removes itself
        const uint32_t control = FrameGetChild(frameId, MISSION_PROGRESS_BAR_CHILD_CONTROL);
        if (!control) return;
        // A plain bar jumps to the fill and lets the control count on: a rate of 0.5 per second
        // becomes 1024 units per second. A gliding bar sends no rate, since its movement comes
        // from OnTimeStep alone.
        if (!m_smooth) {
            FrameSendMsg(control, CTL_PROGRESS_MSG_SET_CURRENT, MissionProgressBarValue(data.fill), nullptr);
            // Why: a rate that is not a number would stall the control's counting for good.
            const float rate = std::isfinite(data.rate) ? data.rate * (float)MISSION_PROGRESS_RANGE : 0.0f;
            // The rate travels as the address of a local, so the receiver has to read it during
            // the call. The two colours below are passed the same way.
            FrameSendMsg(control, CTL_PROGRESS_MSG_SET_RATE, (uintptr_t)&rate, nullptr);
        } else {
            // A fill that is not finite would turn m_shown and m_speed into NaN in the next step,
            // and no later target could bring them back.
            m_target = std::isfinite(data.fill) ? data.fill : 0.0f;
            FrameSendMsg(control, CTL_PROGRESS_MSG_SET_CURRENT, MissionProgressBarValue(m_shown), nullptr);
        }
        FrameSendMsg(control, PROGRESS_MSG_LOOK, (uintptr_t)(intptr_t)data.look, nullptr);
        FrameSendMsg(control, PROGRESS_MSG_FILL_COLOUR, (uintptr_t)&data.fillColour, nullptr);
        FrameSendMsg(control, PROGRESS_MSG_BORDER_COLOUR, (uintptr_t)&data.borderColour, nullptr);
    }

    uint32_t m_id = 0, m_orientation = MISSION_PROGRESS_LYING;
    bool m_smooth = false;
    // Used only by a gliding bar, all on the scale where 1 is full: the fill on screen, the fill
    // it heads for, and the speed in fill per second carried from step to step.
    float m_shown = 0, m_target = 0, m_speed = 0;
};

// ---- Entry

class MissionProgressEntry : public UiCtlHandler {
public:
    // Both children are created before Refresh, which writes the caption's text. The bar receives
    // the same create parameter and so finds the same id by itself.
    void OnCreate(uintptr_t record) override {
        const uintptr_t param = record ? *(const uintptr_t*)record : 0;
        m_id = RecordId(param);
        FrameCreate(frameId, PROGRESS_BAR_STYLE, MISSION_PROGRESS_ENTRY_CHILD_BAR, MissionProgressBarProc, param, nullptr);
        FrameCreate(frameId, PROGRESS_CAPTION_STYLE, MISSION_PROGRESS_ENTRY_CHILD_CAPTION, MissionProgressTextProc, 0,
                    nullptr);
        // Matches the default of m_halves (not left) until the first rectangle tells where the
        // entry really is.
        FrameSetTooltipPlacement(frameId, PROGRESS_TIP_RIGHT_ANCHOR, PROGRESS_TIP_RIGHT_ALIGN, {0, 0});
        Refresh();
        FrameSubscribeMsg(frameId, UI_MSG_PROGRESS_BAR_CHANGED);
    }

    // Orientation comes from the list during its layout; value changes come by subscription and
    // are filtered by id.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t*) {
        if (hdr->msgId == MISSION_PROGRESS_MSG_ORIENTATION) {
            SetOrientation((uint32_t)msg);
            return true;
        }
        if (hdr->msgId == UI_MSG_PROGRESS_BAR_CHANGED && RecordId(msg) == m_id) Refresh();
        return false;
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (content.layerMask & 1u)
            UiCtlAddArtGrid(frameId, content.window, MISSION_PROGRESS_BORDER_ART, 32, 32, 0, nullptr);
    }

    // Chooses the tooltip's side by where the entry stands on the whole screen, so the origin is
    // mapped out of the parent first. With a root 1600 wide, an origin at 100 and a width of 200,
    // the centre is 200, below 800, and the entry is left.
    void OnRectChanged(uintptr_t record) override {
        const FrameMsgRectChanged& rect = *(const FrameMsgRectChanged*)record;
        MathVec2 origin = {0, 0}, root = {0, 0};
        FrameMapPoint(&origin, frameId, {0, 0}, 0);
        FrameGetRootSize(&root);
        const ProgressHalves halves = HalvesOf({origin.x + rect.size.x / 2, origin.y + rect.size.y / 2}, root);
        // m_placed lets the first rectangle through even when its halves equal the defaults. After
        // that only a move into another half does any work.
        if (!(halves != m_halves) && m_placed) return;
        m_halves = halves, m_placed = true;
        if (halves.left)
            FrameSetTooltipPlacement(frameId, PROGRESS_TIP_LEFT_ANCHOR, PROGRESS_TIP_LEFT_ALIGN, {0, 0});
        else
            FrameSetTooltipPlacement(frameId, PROGRESS_TIP_RIGHT_ANCHOR, PROGRESS_TIP_RIGHT_ALIGN, {0, 0});
        FrameInvalidateLayout(frameId);
    }

    // Units grow upward, so the caption hangs from the top edge and the bar takes what is left
    // below it. With a height of 40 and a caption 24 high, the caption sits at y 16 and the bar
    // fills 0 to 16. A caption taller than the entry leaves the bar height 0, not a negative one.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const uint32_t bar = FrameGetChild(frameId, MISSION_PROGRESS_ENTRY_CHILD_BAR);
        const uint32_t caption = FrameGetChild(frameId, MISSION_PROGRESS_ENTRY_CHILD_CAPTION);
        float top = layout.height;
        if (m_orientation == MISSION_PROGRESS_LYING && caption) {
            const MathVec2 size = ProgressMeasuredSize(caption, {layout.width, 0});
            FrameSetRect(caption, {0, top - size.y}, size);
            top -= size.y;
        }
        if (bar) FrameSetRect(bar, {0, 0}, {layout.width, std::max(0.0f, top)});
    }

    // Must agree with OnLayout: lying, the heights of bar and caption are added without a gap;
    // standing, the caption is left out and the bar's thickness is the width.
    void Measure(const FrameMsgMeasure& measure) const {
        const uint32_t bar = FrameGetChild(frameId, MISSION_PROGRESS_ENTRY_CHILD_BAR);
        const uint32_t caption = FrameGetChild(frameId, MISSION_PROGRESS_ENTRY_CHILD_CAPTION);
        if (m_orientation == MISSION_PROGRESS_LYING) {
            const float height = ProgressMeasuredSize(bar, {measure.width, 0}).y + ProgressMeasuredSize(caption, {measure.width, 0}).y;
            *measure.result = {measure.width, height};
        } else {
            *measure.result = {ProgressMeasuredSize(bar, {0, measure.height}).x, measure.height};
        }
    }

private:
    void Refresh() {
        MissionProgressData data = {};
        if (!ProgressCalls().get(m_id, &data) || !data.caption) {
            // Why: the mission module should announce only what it holds; an entry for an indicator it no
            // longer holds goes rather than showing stale values.
            LogMsg(LOG_ERROR, "MissionProgressEntryProc: progress %u is not held by the mission module; entry removed",
                   m_id);
            // A fade of 0 seconds from the present opacity that ends in destruction. Refresh also
            // runs inside OnCreate, so an entry can be on its way out before FrameCreate has
            // returned it to the list.
            FrameFadeOpacity(frameId, FrameGetOpacity(frameId), 0, 0, FRAME_FADE_DESTROY);
            return;
        }
        if (const uint32_t caption = FrameGetChild(frameId, MISSION_PROGRESS_ENTRY_CHILD_CAPTION))
            CtlTextSetText(caption, data.caption);
        // The size is in bytes and includes the closing zero: a text of 10 characters passes 11
        // times the size of a wchar.
        if (data.tooltip)
            FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)data.tooltip,
                            (StrLen(data.tooltip) + 1) * (unsigned)sizeof(wchar));
        // A new caption can have another height, which changes the size the list must stack.
        FrameInvalidateSize(frameId);
    }

    void SetOrientation(uint32_t orientation) {
        if (orientation >= MISSION_PROGRESS_ORIENTATIONS) {
            LogMsg(LOG_ERROR, "MissionProgressEntryProc: orientation %u ignored", orientation);
            return;
        }
        // The list sends the orientation on every layout pass. Without this return each pass would
        // invalidate the layout and size again and so ask for another pass.
        if (orientation == m_orientation) return;
        m_orientation = orientation;
        // The bar measures itself by its own copy of the orientation, so it has to be told before
        // the entry is measured again.
        if (const uint32_t bar = FrameGetChild(frameId, MISSION_PROGRESS_ENTRY_CHILD_BAR))
            FrameSendMsg(bar, MISSION_PROGRESS_MSG_ORIENTATION, orientation, nullptr);
        if (const uint32_t caption = FrameGetChild(frameId, MISSION_PROGRESS_ENTRY_CHILD_CAPTION))
            FrameShow(caption, orientation == MISSION_PROGRESS_LYING);
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }

    // Starts with the same orientation as a new bar, so the two agree before any orientation
    // message arrives.
    uint32_t m_id = 0, m_orientation = MISSION_PROGRESS_LYING;
    ProgressHalves m_halves;
    bool m_placed = false;
};

// ---- List

class MissionProgressList : public UiCtlHandler {
public:
    // Entries are made only by the added message. Indicators announced before this subscription
    // are not looked up here.
    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, 0, ~0u);
        FrameSubscribeMsg(frameId, UI_MSG_PROGRESS_BAR_ADDED);
        FrameSubscribeMsg(frameId, UI_MSG_PROGRESS_BAR_REMOVED);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t*) {
        if (hdr->msgId == UI_MSG_PROGRESS_BAR_ADDED && msg) {
            const uint32_t id = RecordId(msg);
            MissionProgressData data = {};
            // Asked before anything is created, because an entry for an unknown id would only log
            // and remove itself in its first Refresh.
            if (!ProgressCalls().get(id, &data)) {
                LogMsg(LOG_ERROR, "MissionProgressListProc: progress %u announced but not held; not shown", id);
                return false;
            }
            // The progress id is the child code, so announcing the same id twice finds the
            // existing entry and makes no second one.
            uint32_t entry = FrameGetChild(frameId, id);
            if (!entry) {
                entry = FrameCreate(frameId, PROGRESS_ENTRY_STYLE, id, MissionProgressEntryProc, msg, nullptr);
                // The entry may have begun its own removal while it was being created; such a
                // frame is left alone.
                if (entry && !FrameIsDestroying(entry)) FrameSetOpacity(entry, 0);
            }
            // A new entry fades in from 0; one still fading out turns back from where it stands.
            if (entry && !FrameIsDestroying(entry)) FrameFadeOpacity(entry, 0, 1, MISSION_PROGRESS_FADE_IN, 0);
            FrameInvalidateLayout(frameId);
        } else if (hdr->msgId == UI_MSG_PROGRESS_BAR_REMOVED && msg) {
            // The entry stays a child until the fade of 0.4 seconds ends, so a new announcement in
            // that time still finds it.
            if (const uint32_t entry = FrameGetChild(frameId, RecordId(msg)))
                FrameFadeOpacity(entry, 1, 0, MISSION_PROGRESS_FADE_OUT, FRAME_FADE_DESTROY);
        }
        return false;
    }

    // Compares the list with its parent, not with the screen as an entry does. No first-time flag
    // is needed, because unchanged halves already describe the right corner.
    void OnRectChanged(uintptr_t record) override {
        const FrameMsgRectChanged& rect = *(const FrameMsgRectChanged*)record;
        const ProgressHalves halves =
            HalvesOf({rect.position.x + rect.size.x / 2, rect.position.y + rect.size.y / 2}, rect.parentSize);
        if (!(halves != m_halves)) return;
        m_halves = halves;
        FrameInvalidateLayout(frameId);
    }

    // Places the entries in child order, starting from the edge the list sits at; along is the
    // distance used so far, gaps included. For a wide list of height 200 and entries 40 high, the
    // lower half gives y 0 and 43, the upper half 160 and 117.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float w = layout.width, h = layout.height;
        // A square list counts as not wide, so its entries stand.
        const bool wide = h < w;
        float along = 0;
        for (uint32_t entry = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); entry;
             entry = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, entry)) {
            // Sent before measuring, since an entry's size depends on its orientation.
            FrameSendMsg(entry, MISSION_PROGRESS_MSG_ORIENTATION,
                         wide ? MISSION_PROGRESS_LYING : MISSION_PROGRESS_STANDING, nullptr);
            if (wide) {
                const MathVec2 size = ProgressMeasuredSize(entry, {w, 0});
                const float x = m_halves.left ? 0 : w - size.x;
                const float y = m_halves.lower ? along : h - along - size.y;
                FrameSetRect(entry, {x, y}, size);
                along += size.y + MISSION_PROGRESS_STACK_GAP;
            } else {
                // Standing entries run side by side. In a list 100 wide with entries 16 wide, x is
                // 0 and 18 from the left, or 84 and 66 from the right.
                const MathVec2 size = ProgressMeasuredSize(entry, {0, h});
                const float x = m_halves.left ? along : w - along - size.x;
                const float y = m_halves.lower ? 0 : h - size.y;
                FrameSetRect(entry, {x, y}, size);
                along += size.x + MISSION_PROGRESS_ROW_GAP;
            }
        }
    }

private:
    ProgressHalves m_halves;
};

// The base procedure answers a measure first, then the class's own Measure overwrites the result.
// This needs a live instance; while the slot in hdr->param is empty the message takes the normal
// way through Proc.
template <class T> int32_t ProgressMeasured(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MEASURE && hdr->param && *hdr->param) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        UiCtlInstance<T>::Get(hdr)->Measure(*(const FrameMsgMeasure*)msg);
        return answer;
    }
    return UiCtlInstance<T>::Proc(hdr, msg, result);
}

// ---- Real calls

bool ProgressGet(uint32_t id, MissionProgressData* out) {
    MissionCliProgressRecord record = {};
    if (!MissionCliProgressGet(id, &record)) return false;
    *out = {record.id, record.text1, record.text2, record.style, record.rate, record.fill, record.value1, record.value2};
    return true;
}

} // namespace

uint32_t MissionProgressBarValue(float fill) {
    // Written as a negation so that NaN also ends here as 0. Together with the next test it keeps
    // the product within range before rounding: 0.25 gives 512, and anything from 1 up gives 2048.
    if (!(fill > 0)) return 0;
    if (fill >= 1) return MISSION_PROGRESS_RANGE;
    return MathRoundUnsigned(fill * (float)MISSION_PROGRESS_RANGE);
}

// A spring without overshoot, where k stands in for exp(-x) and stays between 0 and 1 for any t
// from 0 up, so a long frame cannot make it swing. From 0 at rest toward 1 with t = 0.1: omega 4,
// x 0.4, k about 0.671, d -1, h -0.4, so shown becomes about 0.061 and speed about 1.07. With t =
// 0 nothing changes.
void MissionProgressSmooth(float* shown, float* speed, float target, float t) {
    const float omega = 2.0f / MISSION_PROGRESS_SMOOTH_TIME;
    const float x = omega * t;
    const float k = 1.0f / (1.0f + x + 0.5f * x * x + 0.16666667f * x * x * x);
    const float d = *shown - target;
    const float h = t * (*speed + omega * d);
    *shown = target + k * (d + h);
    *speed = k * (*speed - omega * h);
}

// The list takes exactly the size it is offered, whatever the base procedure put in the result, so
// its shape and with it the entries' orientation is decided by its parent.
int32_t MissionProgressListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)msg;
        *measure.result = {measure.width, measure.height};
        return answer;
    }
    return UiCtlInstance<MissionProgressList>::Proc(hdr, msg, result);
}

int32_t MissionProgressEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return ProgressMeasured<MissionProgressEntry>(hdr, msg, result);
}

int32_t MissionProgressBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return ProgressMeasured<MissionProgressBar>(hdr, msg, result);
}

int32_t MissionProgressTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Names the text control as the base class, so all messages except the insets below are
    // handled by it.
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        ((FrameClassCreate*)msg)->baseProc = CtlTextProc;
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_GET_INSETS && result) {
        *(MathRect*)result = {5, 2, 5, 5};
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

GmMissionProgressCalls GmMissionProgressDefaultCalls() {
    // The order must follow the fields of GmMissionProgressCalls: get, then mission.
    return {ProgressGet, MissionCliGetMission};
}

void GmMissionProgressSetCallsForTest(const GmMissionProgressCalls* calls) {
    s_progressCalls = calls;
}
