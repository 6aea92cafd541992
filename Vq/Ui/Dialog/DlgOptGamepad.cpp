// DlgOptGamepad.cpp: the gamepad options page: the support switch, the cursor speed's presets, slider and
// value text kept in step, and the targeting mode's check box, each written to its preference at once.
#include "Vq/Ui/Dialog/DlgOptGamepad.h"

#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Dialog/DlgOptPage.h"
#include "Vq/Ui/UiInput.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <algorithm>

namespace {

// Runs a page whose preset list, slider and value text show one number, the cursor speed as a
// slider value. Creation reads the stored value, brings it into the range the tuning's presets
// span, and sets the three controls from it. Afterwards the frame procedure passes child
// notifications to one handler, which updates the other controls and then commits: preference,
// text, engine tuning. The page object must exist before its children do, and its layout is built
// once, after them. The presets are read from the tuning on each use, so no copy is held here.
constexpr uint32_t DLG_OPT_GAMEPAD_PREF_ENABLE = 93;
constexpr uint32_t DLG_OPT_GAMEPAD_PREF_DYNAMIC = 102;
constexpr int32_t DLG_OPT_GAMEPAD_HEADER_TEXT_STYLE = 8;
constexpr unsigned DLG_OPT_GAMEPAD_TEXT_HEADER = 79606;
constexpr unsigned DLG_OPT_GAMEPAD_TEXT_ENABLE = 79571;
constexpr unsigned DLG_OPT_GAMEPAD_TEXT_OFF = 79555;
constexpr unsigned DLG_OPT_GAMEPAD_TEXT_ON = 79556;
constexpr unsigned DLG_OPT_GAMEPAD_TEXT_SPEED = 79616;
constexpr unsigned DLG_OPT_GAMEPAD_TEXT_DYNAMIC = 79612;
constexpr unsigned DLG_OPT_GAMEPAD_PRESETS = 3;
// Item texts in preset order, with the custom item last. An item's position doubles as its index
// into the tuning's cursorSpeeds, and the fourth position must stay equal to
// DLG_OPT_GAMEPAD_ITEM_CUSTOM (3).
constexpr unsigned DLG_OPT_GAMEPAD_PRESET_TEXTS[DLG_OPT_GAMEPAD_PRESETS + 1] = {79615, 79613, 79614, 79554};
constexpr unsigned DLG_OPT_GAMEPAD_VALUE_CHARS = 32;
constexpr float DLG_OPT_GAMEPAD_SPACE = 6;
constexpr float DLG_OPT_GAMEPAD_LABEL_WIDTH = 180;
constexpr float DLG_OPT_GAMEPAD_VALUE_WIDTH = 60;
constexpr unsigned DLG_OPT_GAMEPAD_DIMS_FIXED = 2;

// Adds nothing but the layout to the shared options page; the frame id and m_layout come from the
// base class.
class DlgOptGamepadPage : public DlgOptPage {
public:
    explicit DlgOptGamepadPage(uint32_t frameId) : DlgOptPage(frameId) {}
    void BuildLayout(Ui::CLayout* layout) override;
};

// Both ends are slider values, not speeds, and both belong to the range.
struct DlgOptGamepadRange {
    uint32_t min, max;
};

// The slider's range: from the first preset's value to the third's. Why ordered: the presets come from the
// tuning file, and a slider whose minimum lies above its maximum has no position for any value.
DlgOptGamepadRange DlgOptGamepadGetRange() {
    const UiTuning& tuning = UiGetTuning();
    const uint32_t first = UiGamepadSpeedToSlider(tuning.cursorSpeeds[0]);
    const uint32_t last = UiGamepadSpeedToSlider(tuning.cursorSpeeds[DLG_OPT_GAMEPAD_PRESETS - 1]);
    // Falling presets are logged and then tolerated. With speeds 3.0, 2.0, 1.0 the ends are 301
    // and 101, and the result is still 101 to 301.
    if (first > last)
        LogMsg(
            LOG_ERROR,
            "DlgOptGamepadGetRange: the tuning's cursor speeds fall (%u above %u); the slider runs from the "
            "lower",
            first, last);
    return {std::min(first, last), std::max(first, last)};
}

// Brings a slider value into the presets' range. Code that sets the slider goes through here
// first, because the control asserts on a value outside its range.
uint32_t DlgOptGamepadClamp(uint32_t value) {
    const DlgOptGamepadRange range = DlgOptGamepadGetRange();
    return std::clamp(value, range.min, range.max);
}

uint32_t DlgOptGamepadChild(uint32_t frameId, uint32_t code) {
    return FrameGetChild(frameId, code);
}

// The preset whose speed the value stands for, else the custom item. Why compared as slider values: a preset
// the file gives with more than two decimals becomes the nearest step on the slider, and is still that
// preset when read back.
uint32_t DlgOptGamepadMatchPreset(uint32_t value) {
    const UiTuning& tuning = UiGetTuning();
    // The first match wins, so two presets that land on the same slider step both read back as the
    // earlier one.
    for (uint32_t i = 0; i < DLG_OPT_GAMEPAD_PRESETS; ++i)
        if (UiGamepadSpeedToSlider(tuning.cursorSpeeds[i]) == value) return i;
    return DLG_OPT_GAMEPAD_ITEM_CUSTOM;
}

// Selects the list item that fits the value. A value of 0 stands for no speed given, since speed 0
// is already slider value 1, and the slider's present position is used instead. A child that does
// not exist is skipped.
void DlgOptGamepadSelectPreset(uint32_t frameId, uint32_t value) {
    const uint32_t slider = DlgOptGamepadChild(frameId, DLG_OPT_GAMEPAD_CHILD_SLIDER);
    if (!value && slider) value = (uint32_t)CtlSliderGetValue(slider);
    if (const uint32_t presets = DlgOptGamepadChild(frameId, DLG_OPT_GAMEPAD_CHILD_PRESETS))
        CtlDropListSetSelection(presets, (int32_t)DlgOptGamepadMatchPreset(value));
}

void DlgOptGamepadShowSpeed(uint32_t frameId, uint32_t value) {
    const uint32_t text = DlgOptGamepadChild(frameId, DLG_OPT_GAMEPAD_CHILD_VALUE);
    if (!text) return;
    wchar shown[DLG_OPT_GAMEPAD_VALUE_CHARS];
    // At least two characters wide with two decimals: slider value 151 is speed 1.5 and is shown
    // as 1.50.
    StrPrintf(shown, DLG_OPT_GAMEPAD_VALUE_CHARS, u"%2.2f", (double)UiGamepadSliderToSpeed(value));
    CtlTextSetLiteral(text, shown);
}

// The one place where a speed chosen by the player takes effect. It stores the slider value but
// gives the engine the converted speed, so 151 is stored and 1.5 is applied. It moves neither the
// slider nor the preset list; callers bring those in step first.
void DlgOptGamepadCommit(uint32_t frameId, uint32_t value) {
    PrSetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED, value);
    DlgOptGamepadShowSpeed(frameId, value);
    FrameSetGamepadTuning2(UiGamepadSliderToSpeed(value), 0.0f);
}

uint32_t DlgOptGamepadCreateLabel(uint32_t frameId, uint32_t code, unsigned textId) {
    const uint32_t label = FrameCreate(frameId, 0, code, CtlTextProc, (uintptr_t)TextGet(textId), nullptr);
    CtlTextSetColor(label, DLG_OPT_GAMEPAD_LABEL_COLOUR);
    return label;
}

// Each item's data is its index in texts, so selection numbers and array positions agree. Nothing
// is selected here; the caller does that once it knows the value.
uint32_t DlgOptGamepadCreateList(uint32_t frameId, uint32_t code, const unsigned* texts, unsigned count) {
    const uint32_t list = FrameCreate(frameId, 0, code, UiCtlDropListSkinProc, 0, nullptr);
    for (unsigned i = 0; i < count; ++i) CtlDropListAddItem(list, TextGet(texts[i]), i);
    return list;
}

void DlgOptGamepadCreate(uint32_t frameId) {
    const uint32_t header =
        DlgOptGamepadCreateLabel(frameId, DLG_OPT_GAMEPAD_CHILD_HEADER, DLG_OPT_GAMEPAD_TEXT_HEADER);
    FrameSetTextStyle(header, DLG_OPT_GAMEPAD_HEADER_TEXT_STYLE);
    DlgOptGamepadCreateLabel(frameId, DLG_OPT_GAMEPAD_CHILD_ENABLE_LABEL, DLG_OPT_GAMEPAD_TEXT_ENABLE);
    const unsigned switchTexts[] = {DLG_OPT_GAMEPAD_TEXT_OFF, DLG_OPT_GAMEPAD_TEXT_ON};
    const uint32_t enable = DlgOptGamepadCreateList(frameId, DLG_OPT_GAMEPAD_CHILD_ENABLE, switchTexts, 2);
    CtlDropListSetSelection(enable, PrGetFlag(DLG_OPT_GAMEPAD_PREF_ENABLE) ? 1 : 0);

    DlgOptGamepadCreateLabel(frameId, DLG_OPT_GAMEPAD_CHILD_SPEED_LABEL, DLG_OPT_GAMEPAD_TEXT_SPEED);
    // Created without text; DlgOptGamepadShowSpeed fills it further down, when the value is known.
    FrameCreate(frameId, 0, DLG_OPT_GAMEPAD_CHILD_VALUE, CtlTextProc, 0, nullptr);
    DlgOptGamepadCreateList(frameId, DLG_OPT_GAMEPAD_CHILD_PRESETS, DLG_OPT_GAMEPAD_PRESET_TEXTS,
                            DLG_OPT_GAMEPAD_PRESETS + 1);
    const DlgOptGamepadRange range = DlgOptGamepadGetRange();
    const CtlSliderRange sliderRange = {(int32_t)range.min, (int32_t)range.max};
    const uint32_t slider = FrameCreate(frameId, 0, DLG_OPT_GAMEPAD_CHILD_SLIDER, UiCtlSliderSkinProc,
                                        (uintptr_t)&sliderRange, nullptr);

    uint32_t value = PrGetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED);
    if (value > range.max) value = range.max; // shown so; stored only when the player commits a change
    // A stored 0 means no speed was chosen yet, as real speeds start at slider value 1. The
    // tuning's default is then written back, unlike a value that was merely limited for display.
    // With a range of 51 to 201, a stored 250 shows as 201 and stays 250 in the preferences.
    if (!value) {
        value = UiGamepadSpeedToSlider(UiTuningGetDefaultSpeed());
        PrSetValue(PREF_VALUE_GAMEPAD_CURSOR_SPEED, value);
    }
    // Why clamped again: the slider asserts a value outside its range, and a stored speed below the first
    // preset (or a default outside the presets) would be one.
    value = DlgOptGamepadClamp(value);
    CtlSliderSetValue(slider, (int32_t)value);
    DlgOptGamepadSelectPreset(frameId, value);
    DlgOptGamepadShowSpeed(frameId, value);

    const uint32_t dynamic =
        FrameCreate(frameId, CTL_BTN_STYLE_CHECKBOX, DLG_OPT_GAMEPAD_CHILD_DYNAMIC, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(dynamic, TextGet(DLG_OPT_GAMEPAD_TEXT_DYNAMIC));
    CtlBtnSetChecked(dynamic, PrGetFlag(DLG_OPT_GAMEPAD_PREF_DYNAMIC) ? 1 : 0);
}

// Handles what the children report. Each case checks the notification id itself, because a child
// sends more than one kind.
void DlgOptGamepadNotify(uint32_t frameId, const FrameNotifyRecord& record) {
    switch (record.childCode) {
    case DLG_OPT_GAMEPAD_CHILD_ENABLE:
        if (record.notifyId != CTL_DROPLIST_NOTIFY_SELECTED) return;
        // Item 1 is on. The engine is switched first and the flag stored after it, both from the
        // same comparison.
        FrameGamepadSetActive(record.wparam == 1 ? 1 : 0);
        PrSetFlag(DLG_OPT_GAMEPAD_PREF_ENABLE, record.wparam == 1 ? 1 : 0);
        break;
    case DLG_OPT_GAMEPAD_CHILD_PRESETS: {
        // Picking the custom item (3) ends here: it names no speed, so the slider and the stored
        // value stay as they are. The same test keeps the index inside cursorSpeeds.
        if (record.notifyId != CTL_DROPLIST_NOTIFY_SELECTED || record.wparam >= DLG_OPT_GAMEPAD_PRESETS)
            return;
        // Clamped because the range comes from the first and third presets alone. With speeds 0.5,
        // 3.0, 2.0 the range is 51 to 201, and the middle preset's 301 becomes 201.
        const uint32_t value =
            DlgOptGamepadClamp(UiGamepadSpeedToSlider(UiGetTuning().cursorSpeeds[record.wparam]));
        if (const uint32_t slider = DlgOptGamepadChild(frameId, DLG_OPT_GAMEPAD_CHILD_SLIDER))
            CtlSliderSetValue(slider, (int32_t)value);
        DlgOptGamepadCommit(frameId, value);
        break;
    }
    case DLG_OPT_GAMEPAD_CHILD_SLIDER: {
        if (record.notifyId != CTL_SLIDER_NOTIFY_CHANGED && record.notifyId != CTL_SLIDER_NOTIFY_RELEASED)
            return;
        const uint32_t value = (uint32_t)record.wparam;
        DlgOptGamepadSelectPreset(frameId, value);
        // While the slider is dragged, just the preset list and the text follow. The preference
        // and the engine's tuning change on release, so one drag causes one write and not one per
        // step.
        if (record.notifyId == CTL_SLIDER_NOTIFY_RELEASED)
            DlgOptGamepadCommit(frameId, value);
        else
            DlgOptGamepadShowSpeed(frameId, value);
        break;
    }
    case DLG_OPT_GAMEPAD_CHILD_DYNAMIC:
        if (record.notifyId == CTL_BTN_NOTIFY_CHECKED || record.notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            PrSetFlag(DLG_OPT_GAMEPAD_PREF_DYNAMIC, record.notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0);
        break;
    default:
        break;
    }
}

} // namespace

// The header, the two labelled rows with a label column of 180, the value and slider row under them, and
// the check box.
void DlgOptGamepadPage::BuildLayout(Ui::CLayout* layout) {
    // The result tells DlgOptPageEndWrap whether a wrapper was opened, so it must be handed
    // unchanged to the call at the end. Every BeginColumn and BeginRow in between needs its own
    // End.
    const bool wrapped = DlgOptPageBeginWrap(layout);
    layout->BeginColumn(0, 0, 1);
    layout->AddFrame(DLG_OPT_GAMEPAD_CHILD_HEADER, 0, 0, 1);
    layout->AddSpace(DLG_OPT_GAMEPAD_SPACE, 0, 0);
    const uint32_t rows[][2] = {{DLG_OPT_GAMEPAD_CHILD_ENABLE_LABEL, DLG_OPT_GAMEPAD_CHILD_ENABLE},
                                {DLG_OPT_GAMEPAD_CHILD_SPEED_LABEL, DLG_OPT_GAMEPAD_CHILD_PRESETS}};
    for (const auto& row : rows) {
        layout->BeginRow(3, 0, 1);
        layout->AddFrame(row[0], 0, 1, 1)
            ->SetDims({DLG_OPT_GAMEPAD_LABEL_WIDTH, 0}, DLG_OPT_GAMEPAD_DIMS_FIXED);
        layout->AddFrame(row[1], 3, 0, 1);
        layout->End();
    }
    layout->BeginRow(3, 0, 1);
    // An empty stretch as wide as the label column, so that the value text starts where the
    // controls of the rows above start.
    layout->AddSpace(DLG_OPT_GAMEPAD_LABEL_WIDTH, 0, 0);
    layout->AddFrame(DLG_OPT_GAMEPAD_CHILD_VALUE, 0, 1, 1)
        ->SetDims({DLG_OPT_GAMEPAD_VALUE_WIDTH, 0}, DLG_OPT_GAMEPAD_DIMS_FIXED);
    layout->AddFrame(DLG_OPT_GAMEPAD_CHILD_SLIDER, 3, 1, 1);
    layout->End();
    layout->AddSpace(DLG_OPT_GAMEPAD_SPACE, 0, 0);
    layout->AddFrame(DLG_OPT_GAMEPAD_CHILD_DYNAMIC, 0, 0, 1);
    layout->End();
    DlgOptPageEndWrap(layout, wrapped);
}

// CLASS_CREATE comes before there is a page object and names the base procedure. CREATE and
// DESTROY bound the object's life, and the messages that fetch it with Get rely on falling between
// them. Notifications and layout go on to the base after the page has handled them.
int32_t DlgOptGamepadProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        // Why first: the children tell the page of their creation while it is still being built.
        DlgOptGamepadPage* page = CtlInstance::Create<DlgOptGamepadPage>(hdr);
        DlgOptGamepadCreate(hdr->frameId);
        page->BuildLayout(&page->m_layout);
        FrameInvalidateLayout(hdr->frameId);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlInstance::Destroy<DlgOptGamepadPage>(hdr);
        return 0;
    case FRAME_MSG_NOTIFY:
        DlgOptGamepadNotify(hdr->frameId, *(const FrameNotifyRecord*)msg);
        break;
    case FRAME_MSG_MEASURE: {
        // The base measures first and the page's own measure then works on the same message; the
        // base's answer is what is returned.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        DlgOptPageMeasure(*CtlInstance::Get<DlgOptGamepadPage>(hdr), msg);
        return answer;
    }
    case FRAME_MSG_LAYOUT:
        DlgOptPageArrange(*CtlInstance::Get<DlgOptGamepadPage>(hdr), msg);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
