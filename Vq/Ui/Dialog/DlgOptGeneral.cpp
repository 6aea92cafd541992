// DlgOptGeneral.cpp: the general options page: its languages with their native names, the chat filter,
// clock and pregame scene lists, the behaviour check boxes and the camera and floating-text sliders, each
// written to its preference as it changes.
#include "Vq/Ui/Dialog/DlgOptGeneral.h"

#include "Vq/Lang/Lang.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Dialog/DlgOptPage.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/UiError.h"
#include "Vq/Ui/UiLanguage.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"

#include <algorithm>

namespace {

// Builds a page from constant tables of rows, check boxes, sliders and lists, and uses the same
// tables to turn a notification back into the preference it belongs to. The two language lists
// start disabled while each language's own name is requested; the names come back one by one as
// messages and are kept in the page object, and the last one enables and refills the lists. A
// change in a child's size starts a timer that rebuilds the layout once, and a language message
// refills the lists and rebuilds at once. Children must exist before they are filled or measured.
constexpr unsigned DLG_OPT_GENERAL_TEXT_HEADER = 38702;
constexpr unsigned DLG_OPT_GENERAL_TEXT_AUDIO_MATCH = 56291;
constexpr int32_t DLG_OPT_GENERAL_HEADER_TEXT_STYLE = 8;
constexpr uint32_t DLG_OPT_GENERAL_CHECK_STYLE = CTL_BTN_STYLE_CHECKBOX; // 0x10000
constexpr unsigned DLG_OPT_GENERAL_NAME_CHUNK = 128;
// The timer code the page uses for its delayed layout rebuild.
constexpr uint32_t DLG_OPT_GENERAL_RELAYOUT_TIMER = 0;
constexpr uint32_t DLG_OPT_GENERAL_LAST_LABEL = 33; // children below the header report their size changes
constexpr float DLG_OPT_GENERAL_LABEL_EXTRA = 10;
constexpr float DLG_OPT_GENERAL_ROW_SPACING = 3;
constexpr float DLG_OPT_GENERAL_END_SPACE = 16;
// The language left out of both the text and the audio list.
constexpr uint32_t DLG_OPT_GENERAL_CHAT_NOT_OFFERED = 7;
// The one account territory in which the check box with code 12 is created.
constexpr uint32_t DLG_OPT_GENERAL_TERRITORY_KOREA = 1;
// Layout placement codes: 0 left or top, 1 centred, 3 filling.
constexpr unsigned DLG_OPT_GENERAL_START = 0, DLG_OPT_GENERAL_CENTRE = 1, DLG_OPT_GENERAL_FILL = 3;
constexpr unsigned DLG_OPT_GENERAL_DIMS_FIXED = 2;

// Flag preferences of the page that have no name in the preferences' header.
enum : uint32_t {
    DLG_OPT_GENERAL_FLAG_KOREAN_RATINGS = 18,
    // While this flag is set the audio language follows the text language, and the audio list
    // shows its first item.
    DLG_OPT_GENERAL_FLAG_AUDIO_MATCH_TEXT = 19,
};

// One check box: its child code, frame name, label text and the flag preference it shows. Creation
// and notification both search this table, so a new box needs just an entry here.
struct DlgOptGeneralCheck {
    uint32_t code;
    const wchar* name;
    unsigned textId;
    uint32_t flag;
    bool inverted; // checked while the flag is 0
};
// In layout order.
constexpr DlgOptGeneralCheck DLG_OPT_GENERAL_CHECKS[] = {
    {7, u"CheckHideAccountName", 79621, 107, false},
    {8, u"CheckCompassLock", 78871, 92, false},
    {10, u"CheckMouseDisableWalk", 1393, 23, true},
    {11, u"CheckMouseInvertVertical", 1394, 22, false},
    {26, u"CheckWalkDoubleTap", 1415, 66, false},
    {9, u"CheckMouseDisableAction", 1392, 21, true},
    {24, u"CheckTargetHighlight", 1405, 59, false},
    {27, u"CheckWindowDisableClose", 55111, 69, false},
    {17, u"CheckSkillHotkeyDisableTip", 55110, 52, false},
    {16, u"CheckSkillEffectDisableTip", 55297, 51, false},
    {28, u"CheckFloaterSkillShowText", 56289, 17, false},
    {22, u"CheckTargetEnableAutoForCombat", 73529, 57, false},
    {23, u"CheckTargetEnableAutoForNonCombat", 73530, 58, false},
    {25, u"CheckTargetTagDistanceFadeEnable", 78225, 60, true},
    {13, u"CheckSkillDescriptionUseConciseText", 76863, 50, false},
    {14, u"CheckIgnoreNonFriendWhispers", 100269, 85, false},
    {15, u"CheckChatTimestamps", 100271, 86, false},
    {18, u"CheckInventoryCollapseBags", 100286, 87, false},
    {19, u"CheckInventoryShowRarity", 100287, 88, false},
    {20, u"CheckNameplatesShowOther", 1476, 89, false},
    {21, u"CheckNameplatesShowTargets", 1478, 90, false},
    {12, u"CheckShowKoreanRatings", 73953, DLG_OPT_GENERAL_FLAG_KOREAN_RATINGS, false},
    {29, u"CheckDialogPinning", 79622, 103, false},
    {30, u"CheckStartMenuDragging", 79623, 105, false},
};
constexpr uint32_t DLG_OPT_GENERAL_CHECK_KOREAN_RATINGS = 12;

// A labelled row: the label, the control beside it.
struct DlgOptGeneralRow {
    // Also the label's child code. It has to stay below DLG_OPT_GENERAL_CHILD_HEADER, or the
    // label's size changes would not lead to a new layout.
    uint32_t labelCode;
    const wchar* labelName;
    unsigned textId;
    uint32_t controlCode;
    const wchar* controlName;
};
constexpr DlgOptGeneralRow DLG_OPT_GENERAL_ROWS[] = {
    {0, u"LanguagesText", 1377, DLG_OPT_GENERAL_CHILD_LANGUAGE, u"LanguagesDropList"},
    {1, u"LanguagesAudioText", 56290, DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO, u"LanguagesAudioDropList"},
    {2, u"FilterText", 1378, DLG_OPT_GENERAL_CHILD_FILTER, u"FilterDropList"},
    {3, u"ClockText", 78873, DLG_OPT_GENERAL_CHILD_CLOCK, u"ClockDropList"},
    {5, u"PregameSceneText", 79794, DLG_OPT_GENERAL_CHILD_PREGAME_SCENE, u"PregameSceneDropList"},
    {31, u"FloaterScaleLabel", 31686, DLG_OPT_GENERAL_CHILD_FLOATER_SCALE, u"FloaterScaleSlider"},
    {32, u"CameraFovLabel", 100272, DLG_OPT_GENERAL_CHILD_CAMERA_FOV, u"CameraFovSlider"},
    {33, u"CameraRotateLabel", 100273, DLG_OPT_GENERAL_CHILD_CAMERA_ROTATE, u"CameraRotateSlider"},
};

// A slider and its preference, which holds the slider's value unchanged. Both limits are allowed
// values; they serve as the control's range and also bound what is read from and written to the
// preference.
struct DlgOptGeneralSlider {
    uint32_t code;
    uint32_t pref;
    int32_t min, max;
};
constexpr DlgOptGeneralSlider DLG_OPT_GENERAL_SLIDERS[] = {
    {DLG_OPT_GENERAL_CHILD_FLOATER_SCALE, PREF_VALUE_FLOATER_SCALE, 0, 100},
    {DLG_OPT_GENERAL_CHILD_CAMERA_FOV, PREF_VALUE_CAMERA_FOV, 50, 100},
    {DLG_OPT_GENERAL_CHILD_CAMERA_ROTATE, PREF_VALUE_CAMERA_ROTATION_SPEED, 25, 175},
};

// The lists whose stored value is the item's index.
struct DlgOptGeneralChoice {
    uint32_t code;
    unsigned texts[4];
    // How many of the four texts are in use. The entries past it are 0 and must not be looked up.
    unsigned count;
};
constexpr DlgOptGeneralChoice DLG_OPT_GENERAL_FILTER = {DLG_OPT_GENERAL_CHILD_FILTER, {1379, 1380, 1381}, 3};
constexpr DlgOptGeneralChoice DLG_OPT_GENERAL_CLOCK = {DLG_OPT_GENERAL_CHILD_CLOCK, {78874, 78875, 78876}, 3};
constexpr DlgOptGeneralChoice DLG_OPT_GENERAL_SCENE = {
    DLG_OPT_GENERAL_CHILD_PREGAME_SCENE, {91, 92, 51763, 57877}, 4};

// Asked once each time a page is created. It is a pointer so that a test can put another source in
// place of the account's territory.
uint32_t (*s_territory)() = GcGetAccountTerritory;

// The state that outlives a single message: the native names received so far and whether a layout
// rebuild is already due.
class DlgOptGeneralPage : public DlgOptPage {
public:
    explicit DlgOptGeneralPage(uint32_t frameId) : DlgOptPage(frameId) {
        for (TArray<wchar>& name : m_decodedNativeLanguageNames) name.SetChunk(DLG_OPT_GENERAL_NAME_CHUNK);
    }
    void BuildLayout(Ui::CLayout* layout) override;

    // Indexed by language. An entry is empty until its name arrives and is a terminated string
    // from then on.
    TArray<wchar> m_decodedNativeLanguageNames[DLG_OPT_GENERAL_NATIVE_NAMES];
    // 1 from the start of the rebuild timer until it fires, which keeps a burst of size changes
    // down to one timer.
    uint32_t relayoutPending = 0;
};

uint32_t DlgOptGeneralChild(uint32_t page, uint32_t code) {
    return FrameGetChild(page, code);
}

// Also false for a language beyond the array, so callers may pass any language number.
bool DlgOptGeneralHasNativeName(const DlgOptGeneralPage& page, uint32_t language) {
    if (language >= DLG_OPT_GENERAL_NATIVE_NAMES) return false;
    const TArray<wchar>& name = page.m_decodedNativeLanguageNames[language];
    // The count alone is not enough: a received name always gets its terminator, so an empty one
    // has a count of 1 and is told apart by its first character.
    return name.Count() > 0 && name[0] != 0;
}

bool DlgOptGeneralAllNamesArrived(const DlgOptGeneralPage& page) {
    for (uint32_t language = 0; language < DLG_OPT_GENERAL_NATIVE_NAMES; ++language)
        if (!DlgOptGeneralHasNativeName(page, language)) return false;
    return true;
}

// The item index whose data is data, -1 when none.
int32_t DlgOptGeneralFindData(uint32_t list, uint32_t data) {
    const uint32_t count = CtlDropListGetCount(list);
    // The first item with the data wins.
    for (uint32_t i = 0; i < count; ++i)
        if (CtlDropListGetItemData(list, i) == data) return (int32_t)i;
    return -1;
}

// Selects by item data instead of position. When no item carries the data the selection stays as
// it was and the answer is false, which the language handlers use to leave out the refusal box.
bool DlgOptGeneralSelectData(uint32_t list, uint32_t data) {
    const int32_t index = DlgOptGeneralFindData(list, data);
    if (index < 0) return false;
    CtlDropListSetSelection(list, index);
    return true;
}

// ---- Languages ----

const wchar* DlgOptGeneralLanguageText(const DlgOptGeneralPage& page, uint32_t language) {
    const wchar* name = TextGet(LangGetNameTextId(language));
    // The language the interface is using needs no second name, as its native name would repeat
    // the first. A language whose native name is still missing gets the plain name too, so the
    // lists can be filled before the names are in.
    if (language == UiLanguageGet(LANGUAGE_USE_TEXT) || !DlgOptGeneralHasNativeName(page, language))
        return name;
    return TextFormat(DLG_OPT_GENERAL_TEXT_NATIVE, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_STR1 + 1,
                      page.m_decodedNativeLanguageNames[language].Ptr());
}

// Rebuilds both lists from nothing and selects what the settings say. It runs at creation, when
// the last native name arrives and when the language changes. Clearing first is what allows it to
// be repeated.
void DlgOptGeneralFillLanguages(const DlgOptGeneralPage& page) {
    const uint32_t textList = DlgOptGeneralChild(page.m_frameId, DLG_OPT_GENERAL_CHILD_LANGUAGE);
    const uint32_t audioList = DlgOptGeneralChild(page.m_frameId, DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO);
    CtlDropListClear(textList);
    for (uint32_t i = 0; i < LangGetEnumCount(); ++i) {
        // The language becomes the item's data. Positions cannot stand for languages, because
        // those left out shift the ones after them.
        const uint32_t language = LangGetEnum(i);
        if (language == DLG_OPT_GENERAL_CHAT_NOT_OFFERED) continue;
        if (UiLanguageCheck(language, LANGUAGE_USE_TEXT, nullptr))
            CtlDropListAddItem(textList, DlgOptGeneralLanguageText(page, language), language);
    }
    DlgOptGeneralSelectData(textList, UiLanguageGet(LANGUAGE_USE_TEXT));

    CtlDropListClear(audioList);
    // Must be added first: selecting item 0 is how this page shows that audio follows text.
    CtlDropListAddItem(audioList, TextGet(DLG_OPT_GENERAL_TEXT_AUDIO_MATCH),
                       DLG_OPT_GENERAL_AUDIO_MATCH_TEXT);
    for (uint32_t i = 0; i < LangGetEnumCount(); ++i) {
        const uint32_t language = LangGetEnum(i);
        if (language == DLG_OPT_GENERAL_CHAT_NOT_OFFERED || !LangIsTextLanguage(language)) continue;
        if (UiLanguageCheck(language, LANGUAGE_USE_AUDIO, nullptr))
            CtlDropListAddItem(audioList, DlgOptGeneralLanguageText(page, language), language);
    }
    // The flag decides before the language does. The audio language may well equal a listed one
    // while it follows the text language, and the list should still show that it follows.
    if (PrGetFlag(DLG_OPT_GENERAL_FLAG_AUDIO_MATCH_TEXT))
        CtlDropListSetSelection(audioList, 0);
    else
        DlgOptGeneralSelectData(audioList, UiLanguageGet(LANGUAGE_USE_AUDIO));
}

// Each language's name in its own language: the text system speaks that language while the request is made.
void DlgOptGeneralDecodeNativeNames(uint32_t page) {
    const unsigned previous = TextGetLanguage();
    // Counts down without an unsigned wrap: the test compares before the decrement, so with a
    // count of 3 the body sees 2, 1 and 0, then the loop ends.
    for (uint32_t language = DLG_OPT_GENERAL_NATIVE_NAMES; language-- > 0;) {
        TextSetLanguage(language);
        // The language doubles as the request's code, which comes back in the decoded message and
        // picks the array entry there.
        FrameDecodeText(page, language, TextGet(LangGetNameTextId(language)));
    }
    // The text language is shared by the whole interface, so it must be put back before other
    // texts are fetched.
    TextSetLanguage(previous);
}

void DlgOptGeneralOnNativeName(DlgOptGeneralPage* page, const FrameMsgTextDecoded& decoded) {
    if (decoded.code >= DLG_OPT_GENERAL_NATIVE_NAMES)
        ASSERT_TEXT("language < arrsize(m_decodedNativeLanguageNames)");
    TArray<wchar>& name = page->m_decodedNativeLanguageNames[decoded.code];
    // A name delivered again replaces the former one instead of growing it.
    name.Clear();
    // Why filtered: the name goes into coded strings as a literal, which may hold no character below 10.
    for (const wchar* c = decoded.text; c && *c; ++c)
        if (*c >= STRING_CHAR_FIRST) name.Add(*c);
    // Added even when the text is null or nothing passes the filter. Such an entry then counts as
    // a name that has not arrived.
    name.Add(0);
    // Until the last name is in, the lists stay disabled and keep their plain names; a refill for
    // each arrival would rebuild them many times over.
    if (!DlgOptGeneralAllNamesArrived(*page)) return;
    FrameEnable(DlgOptGeneralChild(page->m_frameId, DLG_OPT_GENERAL_CHILD_LANGUAGE), 1);
    FrameEnable(DlgOptGeneralChild(page->m_frameId, DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO), 1);
    // The refill swaps in the labels with native names and restores the selection from the
    // settings.
    DlgOptGeneralFillLanguages(*page);
}

void DlgOptGeneralOnTextLanguage(uint32_t list, uint32_t index) {
    const uint32_t language = CtlDropListGetItemData(list, index);
    const uint32_t current = UiLanguageGet(LANGUAGE_USE_TEXT);
    // Picking the language already in use does nothing. This also ends the matter if a selection
    // put back by code is reported like one made by the player.
    if (language == current) return;
    uint32_t reason = 0;
    if (!UiLanguageTrySet(language, LANGUAGE_USE_TEXT, &reason)) {
        // The list goes back to the language still in force before the refusal is shown. If that
        // language is not among the items there is nothing to go back to, and no box appears.
        if (!DlgOptGeneralSelectData(list, current)) return;
        DlgOptGeneralShowRefusal(reason, language);
        return;
    }
    // Why the fallback and the check: the audio languages are fewer than the text ones; making an
    // unavailable one the audio language would be a fatal assertion.
    if (PrGetFlag(DLG_OPT_GENERAL_FLAG_AUDIO_MATCH_TEXT))
        UiLanguageTrySet(LangValidate(language), LANGUAGE_USE_AUDIO, nullptr);
}

// The first item turns following on; any other item turns it off and names a language. For
// example, with the flag at 1 the player picks language 2: the flag becomes 0 and language 2 is
// tried. If it is refused, the flag returns to 1, item 0 is selected again and the refusal is
// shown.
void DlgOptGeneralOnAudioLanguage(uint32_t list, uint32_t index) {
    const uint32_t data = CtlDropListGetItemData(list, index);
    const bool match = data == DLG_OPT_GENERAL_AUDIO_MATCH_TEXT;
    const bool followed = PrGetFlag(DLG_OPT_GENERAL_FLAG_AUDIO_MATCH_TEXT) != 0;
    // Following is already on, so neither the flag nor the language can change.
    if (match && followed) return;
    PrSetFlag(DLG_OPT_GENERAL_FLAG_AUDIO_MATCH_TEXT, match ? 1 : 0);
    const uint32_t language = match ? UiLanguageGet(LANGUAGE_USE_TEXT) : data;
    // The flag written above stays: switching between following and naming the same language
    // changes the setting without changing what is heard.
    if (language == UiLanguageGet(LANGUAGE_USE_AUDIO)) return;
    uint32_t reason = 0;
    if (UiLanguageTrySet(language, LANGUAGE_USE_AUDIO, &reason)) return;
    // Why the flag goes back either way: a refused choice leaves the settings as they were.
    PrSetFlag(DLG_OPT_GENERAL_FLAG_AUDIO_MATCH_TEXT, followed ? 1 : 0);
    // Matches the restored flag: item 0 when audio followed text before, otherwise the audio
    // language still in use.
    if (followed)
        CtlDropListSetSelection(list, 0);
    else if (!DlgOptGeneralSelectData(list, UiLanguageGet(LANGUAGE_USE_AUDIO)))
        return;
    DlgOptGeneralShowRefusal(reason, language);
}

// ---- Creation ----

void DlgOptGeneralFillChoice(uint32_t page, const DlgOptGeneralChoice& choice, uint32_t value) {
    const uint32_t list = DlgOptGeneralChild(page, choice.code);
    for (unsigned i = 0; i < choice.count; ++i) CtlDropListAddItem(list, TextGet(choice.texts[i]), i);
    // A stored value past the end shows the last item, so 9 in a list of three selects item 2. The
    // preference itself is not corrected. A list needs at least one item, as count - 1 would wrap
    // at 0.
    CtlDropListSetSelection(list, (int32_t)std::min(value, choice.count - 1));
}

// Creates the labels of all rows but just the drop lists among the controls. The lists are still
// empty here; DlgOptGeneralCreate fills them later.
void DlgOptGeneralCreateRows(uint32_t page) {
    for (const DlgOptGeneralRow& row : DLG_OPT_GENERAL_ROWS) {
        FrameCreate(page, 0, row.labelCode, CtlTextProc, (uintptr_t)TextGet(row.textId), row.labelName);
        // Depends on the order of the child codes: the sliders' codes start at
        // DLG_OPT_GENERAL_CHILD_FLOATER_SCALE and the drop lists' lie below it.
        // DlgOptGeneralNotify makes the same assumption.
        const bool slider = row.controlCode >= DLG_OPT_GENERAL_CHILD_FLOATER_SCALE;
        if (slider) continue; // after the check boxes
        const bool language = row.controlCode == DLG_OPT_GENERAL_CHILD_LANGUAGE ||
                              row.controlCode == DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO;
        // The language lists start disabled and are enabled when the last native name arrives.
        FrameCreate(page, language ? (uint32_t)FRAME_STYLE_DISABLED : 0u, row.controlCode,
                    UiCtlDropListSkinProc, 0, row.controlName);
    }
}

void DlgOptGeneralCreateChecks(uint32_t page, uint32_t territory) {
    for (const DlgOptGeneralCheck& check : DLG_OPT_GENERAL_CHECKS) {
        if (check.code == DLG_OPT_GENERAL_CHECK_KOREAN_RATINGS &&
            territory != DLG_OPT_GENERAL_TERRITORY_KOREA)
            continue;
        const uint32_t box =
            FrameCreate(page, DLG_OPT_GENERAL_CHECK_STYLE, check.code, UiCtlBtnProc, 0, check.name);
        CtlBtnSetText(box, TextGet(check.textId));
        const bool set = PrGetFlag(check.flag) != 0;
        // The comparison flips the flag for inverted entries. Flag 0 with inverted set gives a
        // checked box, flag 1 an empty one; without inverted the box equals the flag.
        CtlBtnSetChecked(box, set != check.inverted ? 1 : 0);
    }
}

void DlgOptGeneralCreateSliders(uint32_t page) {
    for (const DlgOptGeneralSlider& slider : DLG_OPT_GENERAL_SLIDERS) {
        // Looks up the row for the control's frame name. Each slider needs a row with the same
        // control code, since the pointer is used without a test.
        const DlgOptGeneralRow* row = nullptr;
        for (const DlgOptGeneralRow& r : DLG_OPT_GENERAL_ROWS)
            if (r.controlCode == slider.code) row = &r;
        const CtlSliderRange range = {slider.min, slider.max};
        const uint32_t frame =
            FrameCreate(page, 0, slider.code, UiCtlSliderSkinProc, (uintptr_t)&range, row->controlName);
        // Why clamped: the slider asserts a value inside its range; the preference's rows bound these, but
        // the page should not be the one to stop the game over a stored value.
        CtlSliderSetValue(frame, std::clamp((int32_t)PrGetValue(slider.pref), slider.min, slider.max));
    }
}

// Order matters: frames first, because the fill functions find their lists by child code, then the
// name requests, then the contents. The page object is already in place, so names can be stored as
// soon as they arrive.
void DlgOptGeneralCreate(DlgOptGeneralPage* page) {
    const uint32_t frameId = page->m_frameId;
    const uint32_t territory = s_territory();
    const uint32_t header = FrameCreate(frameId, 0, DLG_OPT_GENERAL_CHILD_HEADER, CtlTextProc,
                                        (uintptr_t)TextGet(DLG_OPT_GENERAL_TEXT_HEADER), u"HeaderText");
    FrameSetTextStyle(header, DLG_OPT_GENERAL_HEADER_TEXT_STYLE);
    DlgOptGeneralCreateRows(frameId);
    DlgOptGeneralCreateChecks(frameId, territory);
    DlgOptGeneralCreateSliders(frameId);
    // In territories 5 and 6 the chat filter list is visible and filled like the others, but
    // cannot be changed.
    if (territory == 5 || territory == 6)
        FrameEnable(DlgOptGeneralChild(frameId, DLG_OPT_GENERAL_CHILD_FILTER), 0);

    DlgOptGeneralDecodeNativeNames(frameId);

    DlgOptGeneralFillChoice(frameId, DLG_OPT_GENERAL_CLOCK, PrGetValue(PREF_VALUE_CLOCK_MODE));
    DlgOptGeneralFillChoice(frameId, DLG_OPT_GENERAL_FILTER, PrGetChatLanguageMode());
    DlgOptGeneralFillChoice(frameId, DLG_OPT_GENERAL_SCENE, PrGetValue(PREF_VALUE_PREGAME_SCENE));
    // A first fill, so that the lists show the current choice while the native names are still on
    // their way.
    DlgOptGeneralFillLanguages(*page);
    // Without the subscription the page would keep its old label widths and language names after a
    // language change.
    FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE);
}

// ---- Notifications ----

bool DlgOptGeneralOnCheck(const FrameNotifyRecord& record) {
    // Returns true when the notification was a check box's and has been stored; on false the
    // caller goes on to the other kinds of control.
    if (record.notifyId != CTL_BTN_NOTIFY_CHECKED && record.notifyId != CTL_BTN_NOTIFY_UNCHECKED)
        return false;
    for (const DlgOptGeneralCheck& check : DLG_OPT_GENERAL_CHECKS) {
        if (check.code != record.childCode) continue;
        const bool checked = record.notifyId == CTL_BTN_NOTIFY_CHECKED;
        // The same flip as at creation, in the other direction. Checking an inverted box stores 0
        // and clearing it stores 1.
        PrSetFlag(check.flag, checked != check.inverted ? 1 : 0);
        return true;
    }
    return false;
}

// Stores the clamped value and, for the two camera sliders, passes it to the camera at once so
// that the change can be seen without a restart of the view.
void DlgOptGeneralOnSlider(uint32_t code, int32_t value) {
    for (const DlgOptGeneralSlider& slider : DLG_OPT_GENERAL_SLIDERS) {
        if (slider.code != code) continue;
        const uint32_t stored = (uint32_t)std::clamp(value, slider.min, slider.max);
        PrSetValue(slider.pref, stored);
        if (code == DLG_OPT_GENERAL_CHILD_CAMERA_FOV) GmCamSetFov((float)stored);
        // The slider counts in hundredths: 150 becomes a sensitivity of 1.5, and the range of 25
        // to 175 becomes 0.25 to 1.75.
        if (code == DLG_OPT_GENERAL_CHILD_CAMERA_ROTATE) GmCamSetLookSensitivity((float)stored / 100);
    }
}

void DlgOptGeneralNotify(DlgOptGeneralPage* page, const FrameNotifyRecord& record) {
    // Size changes come first and go no further. Other notifications from the same children, such
    // as a check box being checked, fall through to the handlers below.
    if (record.childCode < DLG_OPT_GENERAL_CHILD_HEADER && record.notifyId == FRAME_NOTIFY_SIZE) {
        // The rebuild is put off to a timer with no delay. If eight labels change size together,
        // the first starts the timer, the other seven find the flag set, and the layout is built
        // once.
        if (!page->relayoutPending) FrameSetTimer(page->m_frameId, DLG_OPT_GENERAL_RELAYOUT_TIMER, 0);
        page->relayoutPending = 1;
        return;
    }
    if (DlgOptGeneralOnCheck(record)) return;
    const uint32_t index = (uint32_t)record.wparam;
    // Sliders count on release alone, so a drag in progress neither writes preferences nor moves
    // the camera.
    if (record.notifyId == CTL_SLIDER_NOTIFY_RELEASED &&
        record.childCode >= DLG_OPT_GENERAL_CHILD_FLOATER_SCALE) {
        DlgOptGeneralOnSlider(record.childCode, (int32_t)record.wparam);
        return;
    }
    if (record.notifyId != CTL_DROPLIST_NOTIFY_SELECTED) return;
    switch (record.childCode) {
    case DLG_OPT_GENERAL_CHILD_CLOCK:
        PrSetValue(PREF_VALUE_CLOCK_MODE, index);
        break;
    case DLG_OPT_GENERAL_CHILD_PREGAME_SCENE:
        PrSetValue(PREF_VALUE_PREGAME_SCENE, index);
        break;
    case DLG_OPT_GENERAL_CHILD_FILTER: {
        // Stored before the broadcast, so a receiver that asks the preferences already finds the
        // new mode.
        PrSetChatLanguageMode(index);
        uint32_t mode = index;
        // The message carries the address of a local variable; a receiver that needs the mode
        // later has to copy it.
        FrameBroadcastMsg(UI_MSG_CHAT_LANGUAGE_MODE, (uintptr_t)&mode, nullptr);
        break;
    }
    case DLG_OPT_GENERAL_CHILD_LANGUAGE:
        DlgOptGeneralOnTextLanguage(record.childId, index);
        break;
    case DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO:
        DlgOptGeneralOnAudioLanguage(record.childId, index);
        break;
    default:
        break;
    }
}

// The old layout is cleared first because BuildLayout adds to what it is given. The frame's size
// is invalidated along with its layout, since other label widths can change how much room the page
// needs.
void DlgOptGeneralRelayout(DlgOptGeneralPage* page) {
    page->m_layout.Clear();
    page->BuildLayout(&page->m_layout);
    FrameInvalidateLayout(page->m_frameId);
    FrameInvalidateSize(page->m_frameId);
}

} // namespace

// The header; a column of labels as wide as the widest plus 10, each beside its control; the check boxes.
void DlgOptGeneralPage::BuildLayout(Ui::CLayout* layout) {
    // Measures the labels anew on each build, which is why a size or language change needs a full
    // rebuild. With a widest label of 142 the column becomes 152. The labels must have been
    // created by now; one that does not exist adds nothing to the width.
    float labelWidth = 0;
    for (const DlgOptGeneralRow& row : DLG_OPT_GENERAL_ROWS) {
        const uint32_t label = FrameGetChild(m_frameId, row.labelCode);
        if (!label) continue;
        MathVec2 size;
        FrameMeasure(&size, label, {0, 0});
        labelWidth = std::max(labelWidth, size.x);
    }
    labelWidth += DLG_OPT_GENERAL_LABEL_EXTRA;

    const bool wrapped = DlgOptPageBeginWrap(layout);
    layout->BeginColumn(DLG_OPT_GENERAL_FILL, DLG_OPT_GENERAL_START, 1);
    layout->AddFrame(DLG_OPT_GENERAL_CHILD_HEADER, DLG_OPT_GENERAL_FILL, DLG_OPT_GENERAL_START, 1);
    for (const DlgOptGeneralRow& row : DLG_OPT_GENERAL_ROWS) {
        layout->BeginRow(DLG_OPT_GENERAL_FILL, DLG_OPT_GENERAL_START, 1);
        // Each label gets the same fixed width, so the controls beside them line up whatever the
        // label's own length.
        layout->AddFrame(row.labelCode, DLG_OPT_GENERAL_START, DLG_OPT_GENERAL_CENTRE, 1)
            ->SetDims({labelWidth, 0}, DLG_OPT_GENERAL_DIMS_FIXED);
        layout->AddFrame(row.controlCode, DLG_OPT_GENERAL_FILL, DLG_OPT_GENERAL_CENTRE, 1);
        layout->End();
        layout->AddSpace(DLG_OPT_GENERAL_ROW_SPACING, DLG_OPT_GENERAL_START, DLG_OPT_GENERAL_START);
    }
    for (const DlgOptGeneralCheck& check : DLG_OPT_GENERAL_CHECKS) {
        layout->AddFrame(check.code, DLG_OPT_GENERAL_START, DLG_OPT_GENERAL_START, 1);
        layout->AddSpace(DLG_OPT_GENERAL_ROW_SPACING, DLG_OPT_GENERAL_START, DLG_OPT_GENERAL_START);
    }
    layout->AddSpace(DLG_OPT_GENERAL_END_SPACE, DLG_OPT_GENERAL_START, DLG_OPT_GENERAL_START);
    layout->End();
    DlgOptPageEndWrap(layout, wrapped);
}

// Returns the message box's frame id, or 0 when the reason has no text of its own; in that case no
// box is created. The language's name is put into the message.
uint32_t DlgOptGeneralShowRefusal(uint32_t reason, uint32_t language) {
    unsigned textId;
    if (reason == LANGUAGE_REFUSED_TERRITORY_7)
        textId = DLG_OPT_GENERAL_TEXT_REFUSED_TERRITORY;
    else if (reason == LANGUAGE_REFUSED_STORE)
        textId = DLG_OPT_GENERAL_TEXT_REFUSED_STORE;
    else
        return 0;
    const wchar* coded = TextFormat(textId, TEXT_PARAM_SEGMENT1, TextGet(LangGetNameTextId(language)));
    return UiCreateMessageBox(0, DLG_OPT_GENERAL_REFUSAL_BOX, coded, false, false);
}

void DlgOptGeneralSetTerritoryForTest(uint32_t (*territory)()) {
    // Null brings back the account's territory. A page reads the source while it is being created,
    // so a change has no effect on one that is already open.
    s_territory = territory ? territory : GcGetAccountTerritory;
}

// Works in two stages. The first switch deals with messages that come before the page object
// exists, create or destroy it, or concern the class; the second fetches the object and may rely
// on it.
int32_t DlgOptGeneralProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        // The object comes before the children, whose messages during creation already look for
        // it.
        DlgOptGeneralPage* page = CtlInstance::Create<DlgOptGeneralPage>(hdr);
        DlgOptGeneralCreate(page);
        // Comes after the children, because the layout takes its label width from them.
        page->BuildLayout(&page->m_layout);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlInstance::Destroy<DlgOptGeneralPage>(hdr);
        return 0;
    // Sent for the class and not for a page, so they must leave before the object is fetched
    // below.
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return FrameCallBaseProc(hdr, msg, result);
    default:
        break;
    }
    DlgOptGeneralPage* page = CtlInstance::Get<DlgOptGeneralPage>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_NOTIFY:
        DlgOptGeneralNotify(page, *(const FrameNotifyRecord*)msg);
        return 0;
    case FRAME_MSG_LAYOUT:
        DlgOptPageArrange(*page, msg);
        return 0;
    case FRAME_MSG_MEASURE: {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        // Follows the base's measure and works on the same message, while the base's answer is
        // returned.
        DlgOptPageMeasure(*page, msg);
        return answer;
    }
    case FRAME_MSG_TEXT_DECODED:
        DlgOptGeneralOnNativeName(page, *(const FrameMsgTextDecoded*)msg);
        return 0;
    case FRAME_MSG_TIMER:
        // A timer with another code is left to the base procedure.
        if (((const FrameMsgTimer*)msg)->code != DLG_OPT_GENERAL_RELAYOUT_TIMER) break;
        // Cleared before the rebuild, so that a size change the rebuild causes can start a new
        // timer instead of being dropped.
        page->relayoutPending = 0;
        DlgOptGeneralRelayout(page);
        return 0;
    case FRAME_MSG_LANGUAGE:
        // The native names are not requested again, as they do not depend on the interface's
        // language. What changes is the plain name in each label and which language goes without
        // its native one.
        DlgOptGeneralFillLanguages(*page);
        DlgOptGeneralRelayout(page);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
