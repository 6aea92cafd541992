// DlgOptSound.cpp: the sound options page: its children read from the sound engine and the preferences,
// each change handed to both, the restore-defaults button, the speaker configuration text and the music
// plug-in's status icon.
#include "Vq/Ui/Dialog/DlgOptSound.h"

#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Dialog/DlgOptPage.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t DLG_OPT_SOUND_STYLE_TEXT = FRAME_STYLE_LAYOUT_PARENT | FRAME_STYLE_SIZES_PARENT; // 0x300
constexpr uint32_t DLG_OPT_SOUND_STYLE_CHECK = CTL_BTN_STYLE_CHECKBOX | DLG_OPT_SOUND_STYLE_TEXT;   // 0x10300
constexpr uint32_t DLG_OPT_SOUND_STYLE_BUTTON =
    CTL_BTN_STYLE_WIDTH_4_5 | CTL_BTN_STYLE_NO_BOX | DLG_OPT_SOUND_STYLE_TEXT;                    // 0x440300
constexpr uint32_t DLG_OPT_SOUND_STYLE_ICON = FRAME_STYLE_FILL_PARENT | FRAME_STYLE_SIZES_PARENT; // 0x280
constexpr int32_t DLG_OPT_SOUND_HEADER_TEXT_STYLE = 8;
constexpr int32_t DLG_OPT_SOUND_STATUS_LAYER = 1;
constexpr uint32_t DLG_OPT_SOUND_ICON_MOUSE_HOVER = 0x10;
constexpr const wchar* DLG_OPT_SOUND_STATUS_NAME = u"ZidovodeStatus";

constexpr int32_t DLG_OPT_SOUND_VOLUME_MAX = 100;
constexpr int32_t DLG_OPT_SOUND_QUALITY_MAX = 4;
// Codes 14 to 16 are used in this file alone, and they fill the gap in the header's list between
// 13 and 17. The quality label is 16, one below its slider 17, the same label-before-slider
// numbering that the volumes use. A new child must avoid these codes as well as the header's.
constexpr uint32_t DLG_OPT_SOUND_CHILD_QUALITY_LABEL = 16;
constexpr uint32_t DLG_OPT_SOUND_CHILD_VOLUME_NOTE = 14;
constexpr uint32_t DLG_OPT_SOUND_CHILD_QUALITY_NOTE = 15;
// Sliders keep one width, so that the settings column stands beside the volumes whatever the texts measure.
constexpr float DLG_OPT_SOUND_SLIDER_WIDTH = 200;
constexpr unsigned DLG_OPT_SOUND_DIMS_FIXED = 2;

constexpr unsigned DLG_OPT_SOUND_TEXT_HEADER = 1410;
constexpr unsigned DLG_OPT_SOUND_TEXT_MUTE = 50543;
constexpr unsigned DLG_OPT_SOUND_TEXT_VOLUME_NOTE = 1414;
constexpr unsigned DLG_OPT_SOUND_TEXT_QUALITY_NOTE = 50541;
constexpr unsigned DLG_OPT_SOUND_TEXT_QUALITY = 50542;
constexpr unsigned DLG_OPT_SOUND_TEXT_SOFTWARE_3D = 79620;
constexpr unsigned DLG_OPT_SOUND_TEXT_STEREO = 83476;
constexpr unsigned DLG_OPT_SOUND_TEXT_SPEAKERS = 83470;
constexpr unsigned DLG_OPT_SOUND_TEXT_SPEAKERS_UNKNOWN = 83471;
// The class names are consecutive text ids, so class 3 is 83472 + 3 - 1 = 83474.
constexpr unsigned DLG_OPT_SOUND_TEXT_SPEAKERS_FIRST = 83472; // classes 1..4
constexpr unsigned DLG_OPT_SOUND_SPEAKER_CLASSES = 4;
constexpr unsigned DLG_OPT_SOUND_TEXT_DEFAULTS = 22;

// The status icon's art: four 64 x 64 images on a 128 x 128 page.
constexpr uint32_t DLG_OPT_SOUND_STATUS_ART = 153578;
constexpr unsigned DLG_OPT_SOUND_STATUS_FORMAT = 2;
constexpr GrImageDims DLG_OPT_SOUND_STATUS_IMAGE = {64, 64};
constexpr GrImageDims DLG_OPT_SOUND_STATUS_PAGE = {128, 128};
constexpr unsigned DLG_OPT_SOUND_STATUS_IMAGES = 4;

// One row of the table below, which is indexed by plug-in state minus 1: state 2 takes row 1,
// image 3 with tooltip 482. The image order on the art page differs from the state order, hence
// the explicit index.
struct DlgOptSoundStatusInfo {
    unsigned imageIndex, tipText;
};
// By plug-in state 1 (found, not started), 2 (ready), 3 (playing); state 0 shows nothing.
constexpr DlgOptSoundStatusInfo DLG_OPT_SOUND_STATUS_INFO[] = {{1, 481}, {3, 482}, {0, 483}};

// A volume slider: its label's code and text, the sound type it sets and its value preference.
struct DlgOptSoundVolume {
    // The label has no field of its own: its code is the slider's minus 1, so the master slider 2
    // has label 1. Creation and layout both rely on this.
    uint32_t slider;
    unsigned labelText;
    // The master's value is one past the last sound type, so it must be tested for before the
    // number is handed to a per-type engine call.
    unsigned type; // SND_NUM_TYPES: the master volume
    uint32_t pref;
};
constexpr unsigned DLG_OPT_SOUND_MASTER = SND_NUM_TYPES;
// Creating, reading, restoring, notifying and laying out the volumes all walk this table, so a row
// added here reaches all of them. Its order is the top-to-bottom order on the page, not the order
// of the engine's type numbers: music, type 3, comes second.
constexpr DlgOptSoundVolume DLG_OPT_SOUND_VOLUMES[] = {
    {DLG_OPT_SOUND_CHILD_MASTER, 78870, DLG_OPT_SOUND_MASTER, PREF_VALUE_VOL_MASTER},
    {DLG_OPT_SOUND_CHILD_MUSIC, 1413, 3, PREF_VALUE_VOL_MUSIC},
    {DLG_OPT_SOUND_CHILD_BACKGROUND, 1411, 0, PREF_VALUE_VOL_BACKGROUND},
    {DLG_OPT_SOUND_CHILD_EFFECT, 1412, 1, PREF_VALUE_VOL_EFFECT},
    {DLG_OPT_SOUND_CHILD_DIALOG, 38705, 4, PREF_VALUE_VOL_DIALOG},
    {DLG_OPT_SOUND_CHILD_UI, 38706, 2, PREF_VALUE_VOL_UI},
};
constexpr unsigned DLG_OPT_SOUND_VOLUME_COUNT =
    sizeof(DLG_OPT_SOUND_VOLUMES) / sizeof(DLG_OPT_SOUND_VOLUMES[0]);
// One row per sound type and one for the master: six rows, so the types are 0 to 4. A type added
// to the engine stops the build here until it gets a slider. Only the number of rows is checked,
// not that each type appears once.
static_assert(DLG_OPT_SOUND_VOLUME_COUNT == SND_NUM_TYPES + 1);

// Lives from the page's create message to its destroy message and holds the layout that the
// measure and layout messages use. The settings themselves are not kept here: they stay in the
// engine and the preferences, and the controls are filled from those.
class DlgOptSoundPage : public DlgOptPage {
public:
    explicit DlgOptSoundPage(uint32_t frameId) : DlgOptPage(frameId) {}
    void BuildLayout(Ui::CLayout* layout) override;
};

// The percentage a slider shows for an engine volume: its integer part.
int32_t DlgOptSoundPercent(float volume) {
    // Rounds down, then clamps: 0.756 shows as 75, 1.2 as 100 and a negative volume as 0.
    return std::clamp((int32_t)std::floor(volume * 100.0f), 0, DLG_OPT_SOUND_VOLUME_MAX);
}

// The coded text travels as the creation parameter. It may be null, as for the speakers line,
// whose text is set once the child exists.
uint32_t DlgOptSoundCreateText(uint32_t frameId, uint32_t style, uint32_t code, const wchar* coded) {
    return FrameCreate(frameId, style, code, CtlTextProc, (uintptr_t)coded, nullptr);
}

// The slider starts with a range but no chosen value; DlgOptSoundRead supplies that afterwards.
// The range is a local, so its address holds only until this function returns.
void DlgOptSoundCreateSlider(uint32_t frameId, uint32_t code, int32_t max) {
    const CtlSliderRange range = {0, max};
    FrameCreate(frameId, 0, code, UiCtlSliderSkinProc, (uintptr_t)&range, nullptr);
}

// Serves both check boxes and the push button, which differ only in style. Unlike a text child,
// the caption is set after creation, not passed as the creation parameter.
uint32_t DlgOptSoundCreateButton(uint32_t frameId, uint32_t style, uint32_t code, unsigned textId) {
    const uint32_t button = FrameCreate(frameId, style, code, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(button, TextGet(textId));
    return button;
}

// Formats in two steps: the class name goes into a list of its own, which then fills the segment
// parameter of the surrounding sentence. The list must outlive the second call, since that call
// reads it through a pointer. This runs only while the page is built, so a speaker change made
// later shows when the page is next created.
void DlgOptSoundShowSpeakers(uint32_t frameId) {
    const uint32_t text = FrameGetChild(frameId, DLG_OPT_SOUND_CHILD_SPEAKERS);
    if (!text) return;
    TArray<wchar> speakers;
    TextFormatIntoList(&speakers, DlgOptSoundSpeakerTextId(SndGetSpeakerClass()), nullptr);
    CtlTextSetText(text, TextFormat(DLG_OPT_SOUND_TEXT_SPEAKERS, TEXT_PARAM_SEGMENT1, speakers.Ptr()));
}

// Creates the controls without their values. It has to run before DlgOptSoundRead, whose setters
// skip a child that does not exist yet.
void DlgOptSoundCreateChildren(uint32_t frameId) {
    const uint32_t header = DlgOptSoundCreateText(
        frameId, DLG_OPT_SOUND_STYLE_TEXT, DLG_OPT_SOUND_CHILD_HEADER, TextGet(DLG_OPT_SOUND_TEXT_HEADER));
    FrameSetTextStyle(header, DLG_OPT_SOUND_HEADER_TEXT_STYLE);
    for (const DlgOptSoundVolume& volume : DLG_OPT_SOUND_VOLUMES) {
        // Only the master's label takes the text style; the other volume labels are created with
        // style 0.
        const uint32_t style = volume.type == DLG_OPT_SOUND_MASTER ? DLG_OPT_SOUND_STYLE_TEXT : 0;
        DlgOptSoundCreateText(frameId, style, volume.slider - 1, TextGet(volume.labelText));
        DlgOptSoundCreateSlider(frameId, volume.slider, DLG_OPT_SOUND_VOLUME_MAX);
    }
    DlgOptSoundCreateButton(frameId, DLG_OPT_SOUND_STYLE_CHECK, DLG_OPT_SOUND_CHILD_MUTE_BACKGROUND,
                            DLG_OPT_SOUND_TEXT_MUTE);
    DlgOptSoundCreateText(frameId, DLG_OPT_SOUND_STYLE_TEXT, DLG_OPT_SOUND_CHILD_VOLUME_NOTE,
                          TextGet(DLG_OPT_SOUND_TEXT_VOLUME_NOTE));
    DlgOptSoundCreateText(frameId, DLG_OPT_SOUND_STYLE_TEXT, DLG_OPT_SOUND_CHILD_QUALITY_NOTE,
                          TextGet(DLG_OPT_SOUND_TEXT_QUALITY_NOTE));
    DlgOptSoundCreateText(frameId, 0, DLG_OPT_SOUND_CHILD_QUALITY_LABEL, TextGet(DLG_OPT_SOUND_TEXT_QUALITY));
    DlgOptSoundCreateSlider(frameId, DLG_OPT_SOUND_CHILD_QUALITY, DLG_OPT_SOUND_QUALITY_MAX);
    DlgOptSoundCreateButton(frameId, DLG_OPT_SOUND_STYLE_CHECK, DLG_OPT_SOUND_CHILD_SOFTWARE_3D,
                            DLG_OPT_SOUND_TEXT_SOFTWARE_3D);
    DlgOptSoundCreateButton(frameId, DLG_OPT_SOUND_STYLE_CHECK, DLG_OPT_SOUND_CHILD_STEREO,
                            DLG_OPT_SOUND_TEXT_STEREO);
    DlgOptSoundCreateText(frameId, DLG_OPT_SOUND_STYLE_TEXT, DLG_OPT_SOUND_CHILD_SPEAKERS, nullptr);
    // Must follow the creation of the speakers child: without it the lookup finds nothing and the
    // line stays empty.
    DlgOptSoundShowSpeakers(frameId);
    DlgOptSoundCreateButton(frameId, DLG_OPT_SOUND_STYLE_BUTTON, DLG_OPT_SOUND_CHILD_DEFAULTS,
                            DLG_OPT_SOUND_TEXT_DEFAULTS);
    // Created whatever the plug-in's state is, so the layout can name it unconditionally. In a
    // state without an icon it stays empty and measures zero.
    const uint32_t status = FrameCreate(frameId, DLG_OPT_SOUND_STYLE_TEXT, DLG_OPT_SOUND_CHILD_STATUS,
                                        DlgOptSoundStatusProc, 0, DLG_OPT_SOUND_STATUS_NAME);
    FrameSetDepthLayer(status, DLG_OPT_SOUND_STATUS_LAYER);
}

void DlgOptSoundSetSlider(uint32_t frameId, uint32_t code, int32_t value, int32_t max) {
    // Why clamped: the slider asserts a value outside its range, and the master volume's preference has no
    // range of its own, so a stored profile may hold any number.
    if (const uint32_t slider = FrameGetChild(frameId, code))
        CtlSliderSetValue(slider, std::clamp(value, 0, max));
}

// Any nonzero state counts as checked. The enabled state is written each time too, so a later read
// can enable the box again as well as disable it.
void DlgOptSoundSetCheck(uint32_t frameId, uint32_t code, int checked, bool enabled) {
    const uint32_t box = FrameGetChild(frameId, code);
    if (!box) return;
    CtlBtnSetChecked(box, checked ? 1 : 0);
    FrameEnable(box, enabled ? 1 : 0);
}

// Brings the controls in line with the current settings, both when the page is created and after
// the defaults are restored. The type volumes, quality and switches come from the engine, the
// master volume from its preference.
void DlgOptSoundRead(uint32_t frameId) {
    for (const DlgOptSoundVolume& volume : DLG_OPT_SOUND_VOLUMES) {
        // The master is limited while still unsigned. A stored 4294967295 thus becomes 100;
        // converted to a signed number first, it would turn into -1 and end up as 0.
        const int32_t value =
            volume.type == DLG_OPT_SOUND_MASTER
                ? (int32_t)std::min<uint32_t>(PrGetValue(volume.pref), DLG_OPT_SOUND_VOLUME_MAX)
                : DlgOptSoundPercent(SndGetTypeVolume(volume.type));
        DlgOptSoundSetSlider(frameId, volume.slider, value, DLG_OPT_SOUND_VOLUME_MAX);
    }
    // The box is the inverse of the engine's switch: global focus on means unchecked.
    DlgOptSoundSetCheck(frameId, DLG_OPT_SOUND_CHILD_MUTE_BACKGROUND, !SndGetGlobalFocus(), true);
    DlgOptSoundSetSlider(frameId, DLG_OPT_SOUND_CHILD_QUALITY, SndGetQuality(), DLG_OPT_SOUND_QUALITY_MAX);
    // With PARAM_SMX set the box is disabled but still shows the engine's state.
    DlgOptSoundSetCheck(frameId, DLG_OPT_SOUND_CHILD_SOFTWARE_3D, SndGetSoftware3d(),
                        !ParamGetFlag(PARAM_SMX));
    DlgOptSoundSetCheck(frameId, DLG_OPT_SOUND_CHILD_STEREO, SndGetOptimizeStereo(), true);
}

// The order matters: the engine is reset first, then this page's own defaults go on top, then the
// preferences are written from what the engine reports, and last the controls are read again.
// Writing the preferences earlier would store the values from before the reset.
void DlgOptSoundDefaults(uint32_t frameId) {
    SndResetOptions();
    // Software 3D defaults to on, except with PARAM_SMX, where it is off and its check box is
    // disabled.
    SndSetSoftware3d(ParamGetFlag(PARAM_SMX) ? 0 : 1);
    SndSetMasterVolume(1.0f);
    PrSetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO, (uint32_t)SndGetOptimizeStereo());
    // Hardware 3D and the reverb below have no control on this page, but the reset covers their
    // preferences as well.
    PrSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, (uint32_t)SndGetHardware3d());
    // The engine's reverb switch is its EAX setting.
    PrSetFlag(PREF_FLAG_SOUND_EAX, (uint32_t)SndGetReverb());
    PrSetFlag(PREF_FLAG_SOUND_SOFTWARE_3D, (uint32_t)SndGetSoftware3d());
    PrSetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS, (uint32_t)SndGetGlobalFocus());
    for (const DlgOptSoundVolume& volume : DLG_OPT_SOUND_VOLUMES) {
        // The master is written as the constant 100, matching the 1.0 set above; the types are
        // read back from the engine.
        const int32_t value = volume.type == DLG_OPT_SOUND_MASTER
                                  ? DLG_OPT_SOUND_VOLUME_MAX
                                  : DlgOptSoundPercent(SndGetTypeVolume(volume.type));
        PrSetValue(volume.pref, (uint32_t)value);
    }
    // Clamped while signed, so that a negative quality is stored as 0 and not as a huge unsigned
    // number.
    PrSetValue(PREF_VALUE_SOUND_QUALITY, (uint32_t)std::clamp(SndGetQuality(), 0, DLG_OPT_SOUND_QUALITY_MAX));
    // Has to come last, because the master slider is read from the preference written in the loop
    // above.
    DlgOptSoundRead(frameId);
}

// The engine takes a fraction and the preference keeps the whole percentage: 37 sets 0.37 and
// stores 37. Clamping first keeps both within range and in step.
void DlgOptSoundSetVolume(const DlgOptSoundVolume& volume, int32_t value) {
    value = std::clamp(value, 0, DLG_OPT_SOUND_VOLUME_MAX);
    if (volume.type == DLG_OPT_SOUND_MASTER)
        SndSetMasterVolume((float)value / 100.0f);
    else
        SndSetTypeVolume(volume.type, (float)value / 100.0f);
    PrSetValue(volume.pref, (uint32_t)value);
}

// Gives the engine and the preference the same value, so the choice holds now and is also stored.
// A code that is not one of the three check boxes changes nothing.
void DlgOptSoundSwitch(uint32_t code, uint32_t on) {
    switch (code) {
    case DLG_OPT_SOUND_CHILD_MUTE_BACKGROUND:
        // Checked mutes: the engine's switch is the opposite, keep playing in the background.
        SndSetGlobalFocus(on ? 0 : 1);
        PrSetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS, on ? 0 : 1);
        break;
    case DLG_OPT_SOUND_CHILD_STEREO:
        SndSetOptimizeStereo((int)on);
        PrSetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO, on);
        break;
    case DLG_OPT_SOUND_CHILD_SOFTWARE_3D:
        SndSetSoftware3d((int)on);
        PrSetFlag(PREF_FLAG_SOUND_SOFTWARE_3D, on);
        break;
    default:
        break;
    }
}

// Sorts by child code before looking at the notification id, and the button branches return at
// once, so a button's notification is never taken for a slider's value. Other notifications, such
// as those sent while the children are being created, fall through without effect.
void DlgOptSoundNotify(uint32_t frameId, const FrameNotifyRecord& record) {
    const uint32_t code = record.childCode;
    if (code == DLG_OPT_SOUND_CHILD_DEFAULTS) {
        if (record.notifyId == CTL_BTN_NOTIFY_CLICKED) DlgOptSoundDefaults(frameId);
        return;
    }
    if (code == DLG_OPT_SOUND_CHILD_MUTE_BACKGROUND || code == DLG_OPT_SOUND_CHILD_STEREO ||
        code == DLG_OPT_SOUND_CHILD_SOFTWARE_3D) {
        // Only the two state changes count; the new state comes from which of them arrived, not
        // from asking the box.
        if (record.notifyId == CTL_BTN_NOTIFY_CHECKED || record.notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            DlgOptSoundSwitch(code, record.notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0);
        return;
    }
    if (record.notifyId != CTL_SLIDER_NOTIFY_CHANGED) return;
    const int32_t value = (int32_t)record.wparam;
    if (code == DLG_OPT_SOUND_CHILD_QUALITY) {
        SndSetQuality(value);
        PrSetValue(PREF_VALUE_SOUND_QUALITY, (uint32_t)std::clamp(value, 0, DLG_OPT_SOUND_QUALITY_MAX));
        return;
    }
    // The slider's code selects the table row, which supplies the sound type and the preference. A
    // code without a row is ignored.
    for (const DlgOptSoundVolume& volume : DLG_OPT_SOUND_VOLUMES)
        if (volume.slider == code) DlgOptSoundSetVolume(volume, value);
}

// The plug-in's status: an image-list icon with a tooltip for states 1 to 3.
class DlgOptSoundStatus : public UiCtlHandler {
public:
    // The plug-in's state is read once, here, so the icon does not follow a change while the page
    // stays open. In a state without an icon no child is made, and OnMeasure relies on that.
    void OnCreate(uintptr_t) override {
        unsigned imageIndex = 0, tipText = 0;
        if (!DlgOptSoundStatusArt(SndGetMusicPluginState(), &imageIndex, &tipText)) return;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(DLG_OPT_SOUND_STATUS_ART, path);
        HFrameImageList list =
            FrameImageListCreate(DLG_OPT_SOUND_STATUS_FORMAT, 0, 0, DLG_OPT_SOUND_STATUS_IMAGE,
                                 DLG_OPT_SOUND_STATUS_PAGE, path, DLG_OPT_SOUND_STATUS_IMAGES);
        const CtlImageListDesc image = {list, (int32_t)imageIndex};
        const uint32_t icon =
            FrameCreate(frameId, DLG_OPT_SOUND_STYLE_ICON, 0, CtlImageListProc, (uintptr_t)&image, nullptr);
        FrameSetMouseMask(icon, DLG_OPT_SOUND_ICON_MOUSE_HOVER, 0);
        HandleClose(list); // the control keeps its own reference
        const wchar* tip = TextGet(tipText);
        // The size is in bytes and includes the terminator: a tip of 3 characters passes (3 + 1) *
        // 2 = 8.
        FrameSetTooltip(icon, 0, UiTipTextProc, (uintptr_t)tip, (StrLen(tip) + 1) * sizeof(wchar));
    }
    // Answers with the icon's own need within the offered space. Without an icon the lookup gives
    // 0 and the zero size stands, so the control takes no room of its own.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
        MathVec2 size = {0, 0};
        if (const uint32_t icon = FrameGetChild(frameId, 0))
            FrameMeasure(&size, icon, {measure->width, measure->height});
        *measure->result = size;
    }
};

} // namespace

// Both ends are checked before the arithmetic. The ids after the four class names belong to other
// texts: class 5 would otherwise give 83476, the stereo check box's caption.
unsigned DlgOptSoundSpeakerTextId(unsigned speakerClass) {
    if (speakerClass < 1 || speakerClass > DLG_OPT_SOUND_SPEAKER_CLASSES)
        return DLG_OPT_SOUND_TEXT_SPEAKERS_UNKNOWN;
    return DLG_OPT_SOUND_TEXT_SPEAKERS_FIRST + speakerClass - 1;
}

// On false the outputs are left untouched, so a caller must not rely on them. For state 3 it gives
// image 0 and tooltip 483.
bool DlgOptSoundStatusArt(int pluginState, unsigned* imageIndex, unsigned* tipTextId) {
    if (pluginState < 1 || pluginState > 3) return false;
    *imageIndex = DLG_OPT_SOUND_STATUS_INFO[pluginState - 1].imageIndex;
    *tipTextId = DLG_OPT_SOUND_STATUS_INFO[pluginState - 1].tipText;
    return true;
}

// Two columns: the volumes and quality on the left, the switches, speakers, defaults and status on the right.
void DlgOptSoundPage::BuildLayout(Ui::CLayout* layout) {
    // Half a text line separates the groups, so the spacing follows the page's text size; the
    // columns stand twice that apart, a full line.
    const float gap = DlgOptPageHalfLine(m_frameId);
    // The answer is kept for DlgOptPageEndWrap, so that exactly what was opened here gets closed.
    // Each Begin needs its End in reverse order: column, row, then the wrap.
    const bool wrapped = DlgOptPageBeginWrap(layout);
    layout->BeginRow(0, 0, 1);
    layout->BeginColumn(0, 0, 1);
    layout->AddFrame(DLG_OPT_SOUND_CHILD_HEADER, 0, 0, 1);
    layout->AddSpace(gap, 0, 0);
    for (const DlgOptSoundVolume& volume : DLG_OPT_SOUND_VOLUMES) {
        layout->AddFrame(volume.slider - 1, 0, 0, 1);
        // No space is added between a label and its slider, only after the pair, so the two read
        // as one group.
        layout->AddFrame(volume.slider, 0, 0, 1)
            ->SetDims({DLG_OPT_SOUND_SLIDER_WIDTH, 0}, DLG_OPT_SOUND_DIMS_FIXED);
        layout->AddSpace(gap, 0, 0);
    }
    layout->AddFrame(DLG_OPT_SOUND_CHILD_MUTE_BACKGROUND, 0, 0, 1);
    layout->AddSpace(gap, 0, 0);
    for (const uint32_t code : {DLG_OPT_SOUND_CHILD_VOLUME_NOTE, DLG_OPT_SOUND_CHILD_QUALITY_NOTE,
                                DLG_OPT_SOUND_CHILD_QUALITY_LABEL})
        layout->AddFrame(code, 0, 0, 1);
    layout->AddFrame(DLG_OPT_SOUND_CHILD_QUALITY, 0, 0, 1)
        ->SetDims({DLG_OPT_SOUND_SLIDER_WIDTH, 0}, DLG_OPT_SOUND_DIMS_FIXED);
    layout->End();
    layout->AddSpace(gap * 2, 0, 0);
    layout->BeginColumn(0, 0, 1);
    const uint32_t right[] = {DLG_OPT_SOUND_CHILD_MUTE_BACKGROUND, DLG_OPT_SOUND_CHILD_SOFTWARE_3D,
                              DLG_OPT_SOUND_CHILD_STEREO,          DLG_OPT_SOUND_CHILD_SPEAKERS,
                              DLG_OPT_SOUND_CHILD_DEFAULTS,        DLG_OPT_SOUND_CHILD_STATUS};
    // The gap goes before each control but the first, so the column neither starts nor ends with
    // empty space.
    for (unsigned i = 0; i < sizeof(right) / sizeof(right[0]); ++i) {
        if (i) layout->AddSpace(gap, 0, 0);
        layout->AddFrame(right[i], 0, 0, 1);
    }
    layout->End();
    layout->End();
    DlgOptPageEndWrap(layout, wrapped);
}

// Creation builds the page object, the children, their values and the layout, in that order. After
// that, notifications carry the user's changes to the engine and the preferences, while the
// measure and layout messages are answered from the stored layout.
int32_t DlgOptSoundProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        // Why first: the children tell the page of their creation while it is still being built.
        DlgOptSoundPage* page = CtlInstance::Create<DlgOptSoundPage>(hdr);
        DlgOptSoundCreateChildren(hdr->frameId);
        DlgOptSoundRead(hdr->frameId);
        page->BuildLayout(&page->m_layout);
        // The layout was filled only after the children were created, so the toolkit is asked to
        // lay the page out again with it.
        FrameInvalidateLayout(hdr->frameId);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlInstance::Destroy<DlgOptSoundPage>(hdr);
        return 0;
    // The notification still goes on to the base procedure after the page has acted on it.
    case FRAME_MSG_NOTIFY:
        DlgOptSoundNotify(hdr->frameId, *(const FrameNotifyRecord*)msg);
        break;
    // The base answers first, because the page then overwrites the result. When the page's layout
    // needs nothing, the base's size stays.
    case FRAME_MSG_MEASURE: {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        DlgOptPageMeasure(*CtlInstance::Get<DlgOptSoundPage>(hdr), msg);
        return answer;
    }
    case FRAME_MSG_LAYOUT:
        DlgOptPageArrange(*CtlInstance::Get<DlgOptSoundPage>(hdr), msg);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Hands the messages to the status class above, whose handlers create the icon and measure it. The
// page passes this procedure when it creates its status child.
int32_t DlgOptSoundStatusProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<DlgOptSoundStatus>::Proc(hdr, msg, result);
}
