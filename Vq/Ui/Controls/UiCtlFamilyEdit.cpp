// UiCtlFamilyEdit.cpp: the family's composites with behaviour of their own: the game and auto-complete
// edits, the labelled edit, the slanted button and the hover panel.
#include "Vq/Ui/Controls/UiCtlFamily.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlEditAuto.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Vq/Ui/Controls/UiCtlEditBox.h"

#include "Base/Rtl/Log.h"

#include <algorithm>

namespace {

// ---- Labelled edit ----

constexpr uint32_t UI_LABEL_EDIT_CHILD_STYLE = FRAME_STYLE_LAYOUT_PARENT | FRAME_STYLE_SIZES_PARENT;
constexpr uint32_t UI_LABEL_EDIT_PLACE_LABEL = 148; // left, top, taking its width off the margins
constexpr uint32_t UI_LABEL_EDIT_PLACE_EDIT = 48;   // top, the whole width left

// The label frame is made even without a text, so the layout finds it and keeps the gap before the
// edit.
void UiLabelEditCreate(uint32_t frameId, const UiCtlLabelEditCreate* param) {
    const uint32_t style = param ? param->style : 0;
    FrameCreate(frameId, style | UI_LABEL_EDIT_CHILD_STYLE, UI_CTL_LABEL_EDIT_CHILD_EDIT, UiCtlGameEditProc,
                0, nullptr);
    const wchar* label = param ? param->codedText : nullptr;
    const uint32_t labelId = FrameCreate(frameId, UI_LABEL_EDIT_CHILD_STYLE, UI_CTL_LABEL_EDIT_CHILD_LABEL,
                                         CtlTextMlProc, (uintptr_t)label, nullptr);
    CtlTextMlSetTextFlags(labelId, 16);
    // The label takes no mouse input.
    FrameSetMouseMask(labelId, 0, ~0u);
}

// A child that is not there has id 0 and size {0, 0}, so the sums and comparisons made with these
// sizes still hold.
struct UiLabelEditParts {
    uint32_t edit, label;
    MathVec2 editSize, labelSize;
};

// Layout and measure both start from here, so they agree on the sizes. Each child is measured
// against the whole space, not against what the other leaves.
UiLabelEditParts UiLabelEditMeasureParts(uint32_t frameId, const MathVec2& available) {
    UiLabelEditParts parts = {FrameGetChild(frameId, UI_CTL_LABEL_EDIT_CHILD_EDIT),
                              FrameGetChild(frameId, UI_CTL_LABEL_EDIT_CHILD_LABEL),
                              {0, 0},
                              {0, 0}};
    if (parts.label) FrameMeasure(&parts.labelSize, parts.label, available);
    if (parts.edit) FrameMeasure(&parts.editSize, parts.edit, available);
    return parts;
}

// The label goes first, because the edit gets the width it leaves. In a width of 300 with a label
// 60 wide and a text height of 16, the edit starts at 60 + 8 = 68 and is 232 wide.
void UiLabelEditLayout(uint32_t frameId, const FrameMsgLayout& layout) {
    const UiLabelEditParts parts = UiLabelEditMeasureParts(frameId, {layout.width, layout.height});
    MathRect margins = {0, 0, layout.width, layout.height};
    if (parts.label) {
        // The label sits level with the middle of the edit, which keeps to the top.
        MathRect labelMargins = margins;
        // An edit 24 high beside a label 16 high gives a drop of 4. A label taller than the edit
        // gives a negative drop and stays at the top.
        const float drop = (parts.editSize.y - parts.labelSize.y) / 2;
        if (drop > 0) FrameMarginsShrink(drop, FRAME_MARGINS_TOP, &labelMargins);
        FrameMarginsPlace(parts.label, UI_LABEL_EDIT_PLACE_LABEL, &labelMargins, nullptr);
        // Only the left edge is taken over. The labelMargins copy also has its top moved down by
        // the drop, which must not reach the edit.
        margins.x0 = labelMargins.x0;
        FrameMarginsShrink(FrameGetTextHeight(frameId) / 2, FRAME_MARGINS_LEFT, &margins);
    }
    if (parts.edit) FrameMarginsPlace(parts.edit, UI_LABEL_EDIT_PLACE_EDIT, &margins, nullptr);
}

void UiLabelEditMeasure(uint32_t frameId, const FrameMsgMeasure& measure) {
    const UiLabelEditParts parts = UiLabelEditMeasureParts(frameId, {measure.width, measure.height});
    // The half-line gap must match the one in UiLabelEditLayout. A label of 60, a gap of 8 and an
    // edit of 150 give 218, used only when the caller's width is zero or less; a positive width is
    // returned unchanged.
    const float natural = parts.labelSize.x + FrameGetTextHeight(frameId) / 2 + parts.editSize.x;
    *measure.result = {measure.width > 0 ? measure.width : natural,
                       std::max(parts.editSize.y, parts.labelSize.y)};
}

// The upper bound is exclusive: 96 still goes to the edit, while 97 and 98 are the labelled edit's
// own.
bool UiLabelEditIsEditMsg(unsigned msgId) {
    return msgId >= FRAME_MSG_EX && msgId < UI_CTL_LABEL_EDIT_MSG_LABEL_SIZE;
}

// ---- Hover panel ----

constexpr unsigned UI_HOVER_MSG_GET_LAYOUT = 85; // result: Ui::CLayout**

// One per panel frame, allocated on create, kept in the frame's param slot and deleted on destroy.
// It starts as not over, which matches the idle opacity set on create.
struct UiHoverPanel {
    Ui::CLayout layout;
    bool over = false;
};

void UiHoverFocus(uint32_t frameId, UiHoverPanel* panel, const FrameMsgMouseFocus& focus) {
    const bool over = focus.focus && FrameIsValid(focus.focus) && FrameIsAncestor(frameId, focus.focus);
    // Moving the mouse from one child to another leaves the state as it was, so the fade must not
    // start again.
    if (over == panel->over) return;
    panel->over = over;
    const float idle = UI_CTL_HOVER_PANEL_IDLE_OPACITY;
    FrameFadeOpacity(frameId, over ? idle : 1.0f, over ? 1.0f : idle, UI_CTL_HOVER_PANEL_FADE_SECONDS, 0);
}

} // namespace

// D picks the side: shapes 0 and 1 take the points above the line, 2 and 3 those below. B makes
// the line rise for 0 and 3 and fall for 1 and 2. In a 100 x 100 window with shape 0 at 0.5, point
// (20, 60) compares 0.6 with 0.2 and hits; (60, 20) misses.
bool UiCtlSlantHit(const UiCtlSlantShape& shape, const MathVec2& point, const MathVec2& size) {
    static const float A[4] = {0, 1, 1, 0}, B[4] = {1, -1, -1, 1}, D[4] = {1, 1, -1, -1};
    // This has to come before the shape is used as an index into the four-entry tables.
    if (shape.shape > 3) {
        LogMsg(LOG_ERROR, "UiCtlSlantHit: shape %u is not one of 0 to 3; the point is outside.", shape.shape);
        return false;
    }
    // Why: a frame without area has no side to click, and dividing by its size would give no number.
    if (!(size.x > 0) || !(size.y > 0)) return false;
    const unsigned k = shape.shape;
    // A larger offset grows the clickable side for each shape, since D also sets which way the
    // line moves. For shape 0 an offset of 0.75 lowers it by 0.5; for shape 2 it raises it by 0.5.
    const float line =
        A[k] - 2 * D[k] * (shape.offset - 0.5f) + (point.x / size.x) * (size.y * B[k] / size.x);
    // A point exactly on the line belongs to shapes 2 and 3, not to 0 and 1. At 0.5, shapes 0 and
    // 3 therefore split a frame with no overlap and no gap, as do 1 and 2.
    return (point.y / size.y > line) == (D[k] > 0);
}

int32_t UiCtlGameEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlEditProc;
        return 0;
    case FRAME_MSG_CREATE:
        // The edit box class is added to this same frame, on top of the edit, so there is no
        // wrapper and edit messages need no forwarding.
        FrameAddClass(hdr->frameId, UiCtlEditBoxProc, 0);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlAutoEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlEditAutoCompleteProc;
        return 0;
    case FRAME_MSG_CREATE:
        FrameAddClass(hdr->frameId, UiCtlEditBoxProc, 0);
        return 0;
    case CTL_EDIT_AUTO_MSG_GET_LIST_DESC: {
        // Only the two procs are set, giving the popup and its items the game's skins; the other
        // fields stay as the sender filled them.
        CtlEditAutoCompleteListDesc* desc = (CtlEditAutoCompleteListDesc*)result;
        desc->itemProc = UiCtlSelTextSkinProc;
        desc->listProc = UiCtlAutoPopupSkinProc;
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlLabelEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t frameId = hdr->frameId;
    // This comes before the switch, so the edit's messages never reach this control's base. If the
    // edit is gone the answer is 0 and result is not written.
    if (frameId && UiLabelEditIsEditMsg(hdr->msgId)) {
        const uint32_t edit = FrameGetChild(frameId, UI_CTL_LABEL_EDIT_CHILD_EDIT);
        return edit ? FrameSendMsg(edit, hdr->msgId, msg, result) : 0;
    }
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        UiLabelEditCreate(frameId, *(const UiCtlLabelEditCreate* const*)msg);
        return 0;
    case FRAME_MSG_ENABLE:
        // Only the edit is switched here; the message then goes on to the base for the frame
        // itself.
        if (const uint32_t edit = FrameGetChild(frameId, UI_CTL_LABEL_EDIT_CHILD_EDIT))
            FrameEnable(edit, (unsigned)msg);
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord& record = *(const FrameNotifyRecord*)msg;
        // The repeat is sent in this control's own name with the same parameters, so a parent need
        // not know about the inner frames.
        if (record.notifyId >= CTL_EDIT_NOTIFY_CHANGED && record.notifyId <= CTL_EDIT_NOTIFY_TAB)
            FrameNotify(frameId, record.notifyId, record.wparam, record.lparam);
        break;
    }
    case FRAME_MSG_LAYOUT:
        UiLabelEditLayout(frameId, *(const FrameMsgLayout*)msg);
        return 0;
    case FRAME_MSG_MEASURE:
        UiLabelEditMeasure(frameId, *(const FrameMsgMeasure*)msg);
        return 0;
    case UI_CTL_LABEL_EDIT_MSG_LABEL_SIZE: {
        const uint32_t label = FrameGetChild(frameId, UI_CTL_LABEL_EDIT_CHILD_LABEL);
        // Without a label the caller's result is left as it was, so it should be set beforehand.
        if (label) FrameGetPreferredSize((MathVec2*)result, label);
        return 0;
    }
    case UI_CTL_LABEL_EDIT_MSG_LABEL_COLOR:
        if (const uint32_t label = FrameGetChild(frameId, UI_CTL_LABEL_EDIT_CHILD_LABEL))
            FrameSendMsg(label, CTLTEXTML_MSG_SET_COLOR, msg, nullptr);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlSlantBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        create->baseProc = CtlBtnProc;
        // CtlBtnProc is given no create parameter.
        create->baseCreateParam = 0;
        return 0;
    }
    case FRAME_MSG_HIT_TEST: {
        const FrameMsgHitTest& test = *(const FrameMsgHitTest*)msg;
        // The result arrives already filled in. This class can only take a hit away, so a point
        // that is no hit stays none and the shape is not asked for.
        if (!*test.result) return 0;
        UiCtlSlantShape shape = {0, 0.5f};
        FrameSendMsg(hdr->frameId, UI_CTL_SLANT_MSG_GET_SHAPE, 0, &shape);
        if (!UiCtlSlantHit(shape, test.point, test.size)) *test.result = FRAME_NC_NONE;
        return 0;
    }
    case CTL_BTN_MSG_GET_METRICS:
        *(CtlBtnMetrics*)result = {0, 0, 0, CTL_BTN_IMAGE_STRETCH, 0, 0, 0, 0};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlHoverPanelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Null until create has stored the object and again after destroy, so the handlers check it
    // before use.
    UiHoverPanel* panel = hdr->param ? (UiHoverPanel*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        panel = new UiHoverPanel;
        *hdr->param = (uintptr_t)panel;
        panel->layout.SetFrame(hdr->frameId);
        FrameSetOpacity(hdr->frameId, UI_CTL_HOVER_PANEL_IDLE_OPACITY);
        // Focus may go to a frame inside the panel, so the panel subscribes to hear of every
        // change. Destroy must undo this.
        FrameSubscribeMsg(hdr->frameId, FRAME_MSG_MOUSE_FOCUS);
        return 0;
    case FRAME_MSG_DESTROY:
        // Unsubscribing comes before the delete, so no focus change is delivered for a panel that
        // is gone.
        FrameUnsubscribeMsg(hdr->frameId, FRAME_MSG_MOUSE_FOCUS);
        delete panel;
        *hdr->param = 0;
        return 0;
    case FRAME_MSG_MOUSE_FOCUS:
        if (panel) UiHoverFocus(hdr->frameId, panel, *(const FrameMsgMouseFocus*)msg);
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)msg;
        // Sizes below zero are raised to 0 before the layout sees them: -1 x 40 is measured as 0 x
        // 40.
        if (panel)
            panel->layout.Measure(measure.result,
                                  {std::max(measure.width, 0.0f), std::max(measure.height, 0.0f)});
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)msg;
        if (panel) panel->layout.Arrange({0, 0, layout.width, layout.height});
        return 0;
    }
    // The pointer leads into the panel's own object, so it must not be deleted or kept past the
    // frame's destroy.
    case UI_HOVER_MSG_GET_LAYOUT:
        *(Ui::CLayout**)result = panel ? &panel->layout : nullptr;
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// The result stays null if nothing answers. The message number, 85, also lies in the range a
// labelled edit passes to its edit, so frameId must be a hover panel's.
Ui::CLayout* UiCtlHoverPanelGetLayout(uint32_t frameId) {
    Ui::CLayout* layout = nullptr;
    FrameSendMsg(frameId, UI_HOVER_MSG_GET_LAYOUT, 0, &layout);
    return layout;
}
