// UiChDelete.cpp: the character delete dialog: its four children, the typed name compared after the name
// rules' normalising, the answer to the select screen, layout and measure.
#include "Vq/Ui/Char/UiChDelete.h"

#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Char/UiChSelect.h"
#include "Vq/Ui/Char/UiChSelectList.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/MsgRules.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <algorithm>

namespace {

constexpr int32_t UI_CH_DELETE_TEXT_STYLE = 8;
constexpr uint32_t UI_CH_DELETE_STYLE_TEXT = 0x300;
constexpr uint32_t UI_CH_DELETE_STYLE_EDIT = 0x2C300;
constexpr uint32_t UI_CH_DELETE_STYLE_DELETE = 0x44300;
constexpr uint32_t UI_CH_DELETE_STYLE_CANCEL = 0x42300;
constexpr unsigned UI_CH_DELETE_TEXT_ASK = 469, UI_CH_DELETE_TEXT_DELETE = 448;
constexpr uint32_t UI_CH_DELETE_PLACE_TEXT = 276, UI_CH_DELETE_PLACE_EDIT = 304, UI_CH_DELETE_PLACE_BTN = 137;
// The two buttons are 120 wide each, so the minimum width of 240 is what both need side by side;
// raise it if the button width grows.
constexpr float UI_CH_DELETE_BTN_WIDTH = 120, UI_CH_DELETE_MEASURE_WIDTH = 300, UI_CH_DELETE_MIN_WIDTH = 240;
// Characters read from the edit: more than a name holds, so that a longer text never compares equal.
constexpr unsigned UI_CH_DELETE_TYPED_CHARS = 64;

// OnCreate copies the name into m_name and builds the four children. From then on OnNotify drives
// the dialog: a change in the edit runs Typed, which enables or disables the delete button, and
// either button runs Answer, which tells the parent and then destroys the frame. m_name is the
// only state, and it stays as set at creation.
class UiChDelete : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlDefDlgProc; }
    // The record points at the create parameter, itself a pointer to the name. A null record or a
    // null name leaves m_name empty, and Typed then never enables the delete button.
    void OnCreate(uintptr_t record) override {
        const wchar* name = record ? *(const wchar* const*)record : nullptr;
        StrCopy(m_name, name ? name : u"", UI_CH_SELECT_NAME_CHARS);
        FrameSetTextStyle(frameId, UI_CH_DELETE_TEXT_STYLE);
        const uint32_t text =
            FrameCreate(frameId, UI_CH_DELETE_STYLE_TEXT, UI_CH_DELETE_CHILD_TEXT, CtlTextProc, 0, nullptr);
        CtlTextSetText(text, TextFormat(UI_CH_DELETE_TEXT_ASK, TEXT_PARAM_STR1, (const wchar*)m_name));
        const uint32_t edit = FrameCreate(frameId, UI_CH_DELETE_STYLE_EDIT, UI_CH_DELETE_CHILD_EDIT,
                                          UiCtlGameEditProc, 0, nullptr);
        const uint32_t remove = FrameCreate(frameId, UI_CH_DELETE_STYLE_DELETE, UI_CH_DELETE_CHILD_DELETE,
                                            UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(remove, TextGet(UI_CH_DELETE_TEXT_DELETE));
        // The button starts disabled because nothing has been typed yet; only Typed enables it.
        FrameEnable(remove, 0);
        const uint32_t cancel = FrameCreate(frameId, UI_CH_DELETE_STYLE_CANCEL, UI_CH_DELETE_CHILD_CANCEL,
                                            UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(cancel, TextGet(TEXT_ID_CANCEL));
        if (!name || !name[0])
            LogMsg(LOG_ERROR, "UiChDeleteProc: created without a name; delete stays disabled");
        FrameSetKeyFocus(edit);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
        // The edit and both buttons report through this one notification id, so the child code
        // tells them apart.
        if (note.notifyId != FRAME_NOTIFY_EX) return;
        switch (note.childCode) {
        case UI_CH_DELETE_CHILD_EDIT:
            return Typed();
        case UI_CH_DELETE_CHILD_DELETE:
            // Answer uses the pointer only as a sign that a name is to be sent; what the parent
            // receives is Answer's own copy.
            return Answer(UI_CH_SELECT_DLG_NOTIFY_DONE, (uintptr_t)m_name);
        case UI_CH_DELETE_CHILD_CANCEL:
            return Answer(UI_CH_SELECT_DLG_NOTIFY_CANCEL, 0);
        default:
            return;
        }
    }
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override;

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Only the typed text is normalised, so m_name must already be in the form GmNameNormalize
    // gives or no input will match it.
    void Typed() {
        wchar typed[UI_CH_DELETE_TYPED_CHARS] = {};
        CtlEditGetText(Child(UI_CH_DELETE_CHILD_EDIT), UI_CH_DELETE_TYPED_CHARS, typed);
        GmNameNormalize(typed);
        // The test of m_name[0] comes first because an empty edit would otherwise equal an empty
        // name and enable the button. The state is set on each edit notification, so changing a
        // matching text disables the button again.
        FrameEnable(Child(UI_CH_DELETE_CHILD_DELETE), m_name[0] && !StrCmp(typed, m_name));
    }
    // Why the copy: the parent may destroy the dialog while it is told, and the name lives in this object.
    void Answer(unsigned notifyId, uintptr_t name) {
        // The copy lives on this stack frame, so the parent may use the pointer only during the
        // notification and must copy the name to keep it.
        wchar copy[UI_CH_SELECT_NAME_CHARS];
        StrCopy(copy, m_name, UI_CH_SELECT_NAME_CHARS);
        // The frame id is saved in a local because this object may be gone once FrameNotify
        // returns; nothing after that call may touch a member.
        const uint32_t self = frameId;
        FrameNotify(self, notifyId, name ? (uintptr_t)copy : 0, 0);
        // The parent may already have destroyed the frame or begun to, so it is destroyed here
        // only if neither has happened.
        if (FrameIsValid(self) && !FrameIsDestroying(self)) FrameDestroy(self);
    }

    wchar m_name[UI_CH_SELECT_NAME_CHARS] = {};
};

// Places the text, then the edit, with one text height taken off the top after each, then the
// button row.
void UiChDelete::OnLayout(uintptr_t record) {
    const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
    if (layout.width <= 0 || layout.height <= 0) return;
    const float h = FrameGetTextHeight(frameId);
    MathRect margins = {0, 0, layout.width, layout.height};
    FrameMarginsPlace(Child(UI_CH_DELETE_CHILD_TEXT), UI_CH_DELETE_PLACE_TEXT, &margins, nullptr);
    FrameMarginsShrink(h, FRAME_MARGINS_TOP, &margins);
    FrameMarginsPlace(Child(UI_CH_DELETE_CHILD_EDIT), UI_CH_DELETE_PLACE_EDIT, &margins, nullptr);
    FrameMarginsShrink(h, FRAME_MARGINS_TOP, &margins);
    float used = 0;
    for (uint32_t code : {UI_CH_DELETE_CHILD_CANCEL, UI_CH_DELETE_CHILD_DELETE}) {
        // The parameters are built anew for each button because placedSize is read back from them;
        // the row's height is the taller of the two buttons.
        FrameMarginsParams params = {FRAME_MARGINS_INPUT_MIN_WIDTH, UI_CH_DELETE_BTN_WIDTH, 0, {}, {}};
        FrameMarginsPlace(Child(code), UI_CH_DELETE_PLACE_BTN, &margins, &params);
        used = std::max(used, params.placedSize.y);
    }
    FrameMarginsShrink(used, FRAME_MARGINS_BOTTOM, &margins);
}

// Adds up the same stack that OnLayout places, so a change to the gaps belongs in both. With a
// text height of 16, a text of 32, an edit of 20 and buttons of 24 the height is 32 + 16 + 20 + 16
// + 24 = 108. The width is the wider of text and edit, but at least 240.
void UiChDelete::OnMeasure(uintptr_t record) {
    const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
    const float h = FrameGetTextHeight(frameId);
    MathVec2 text = {}, edit = {}, remove = {}, cancel = {};
    FrameMeasure(&text, Child(UI_CH_DELETE_CHILD_TEXT), {UI_CH_DELETE_MEASURE_WIDTH, measure.height});
    FrameMeasure(&edit, Child(UI_CH_DELETE_CHILD_EDIT), {UI_CH_DELETE_MEASURE_WIDTH, measure.height});
    FrameMeasure(&remove, Child(UI_CH_DELETE_CHILD_DELETE), {UI_CH_DELETE_BTN_WIDTH, measure.height});
    FrameMeasure(&cancel, Child(UI_CH_DELETE_CHILD_CANCEL), {UI_CH_DELETE_BTN_WIDTH, measure.height});
    const float width = std::max({text.x, edit.x, UI_CH_DELETE_MIN_WIDTH});
    const float height = text.y + h + edit.y + h + std::max(remove.y, cancel.y);
    if (measure.result) *measure.result = {width, height};
}

} // namespace

int32_t UiChDeleteProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<UiChDelete>::Proc(hdr, msg, result);
}
