// DlgDevSound.cpp: the sound tuning dialog: sliders for the 3D distance model, handed to the sound engine as
// they move, the default distances they give, and a volume offset per sound category.
#include "Vq/Ui/Dialog/DlgDev.h"

#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"

#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"

#include <algorithm>

namespace {

constexpr uint32_t DLG_DEV_SOUND_STYLE = FRAME_STYLE_POPUP;
constexpr uint32_t DLG_DEV_SOUND_FIRST_NAME_STYLE = 0x120000;
constexpr unsigned DLG_DEV_LITERAL_TEXT = 8; // a literal parameter shown as it stands
constexpr const wchar* DLG_DEV_SOUND_FORM = u"GmView-DlgDevSound";
// The columns join without gaps: names run from 20 to 84, sliders from 84 to 340 and values from
// 340 to 404, which is also the dialog's width. Changing one width means moving what lies to its
// right.
constexpr int32_t DLG_DEV_SOUND_ROW = 24;
constexpr int32_t DLG_DEV_SOUND_NAME_X = 20, DLG_DEV_SOUND_NAME_W = 64;
constexpr int32_t DLG_DEV_SOUND_SLIDER_X = 84, DLG_DEV_SOUND_SLIDER_W = 256;
constexpr int32_t DLG_DEV_SOUND_VALUE_X = 340, DLG_DEV_SOUND_VALUE_W = 64;
constexpr int32_t DLG_DEV_SOUND_DERIVED_W = 192;
constexpr int32_t DLG_DEV_SOUND_WIDTH = 404;
// Four value rows, one row for the two derived distances and 23 category rows make 28 rows, so the
// dialog is 28 x 24 = 672 high.
constexpr unsigned DLG_DEV_SOUND_ROWS = DLG_DEV_SOUND_VALUES + 1 + DLG_DEV_SOUND_CATEGORIES;
constexpr int32_t DLG_DEV_SOUND_CATEGORY_MIN = -4000, DLG_DEV_SOUND_CATEGORY_MAX = 0;
// The default distance is kept in feet but handed to the sound engine in inches: 40 feet becomes
// 480.
constexpr float DLG_DEV_SOUND_INCHES_PER_FOOT = 12;
constexpr unsigned DLG_DEV_SOUND_TEXT_CHARS = 64;

// The range sets up the slider and also clamps whatever is stored; initial is what
// DlgDevSoundTestReset puts back.
struct DlgDevSoundValue {
    const wchar* name;
    int32_t min, max;
    uint32_t initial;
};
// Indexed by the DLG_DEV_SOUND_ value constants, so the order must match them. The initial numbers
// are repeated in s_devSoundValues and have to be changed in both places.
constexpr DlgDevSoundValue DLG_DEV_SOUND_VALUE_INFO[DLG_DEV_SOUND_VALUES] = {
    {u"FallOff", 0, 300, 150}, {u"MinDist", 0, 100, 30}, {u"MaxDist", 1, 1000, 400}, {u"DefDist", 1, 500, 40}};

struct DlgDevSoundCategory {
    const wchar* name;
    uint32_t key; // the name's first four letters, as a four-character code
    int32_t offset;
};
template <size_t N> constexpr uint32_t DlgDevSoundKey(const char (&name)[N]) {
    static_assert(N > 4, "every category name has four letters or more");
    return (uint32_t)(uint8_t)name[0] | (uint32_t)(uint8_t)name[1] << 8 | (uint32_t)(uint8_t)name[2] << 16 |
           (uint32_t)(uint8_t)name[3] << 24;
}
// Joining the empty u"" literal with n turns the whole into a wide literal, so each name is
// written once.
#define DLG_DEV_SOUND_CATEGORY(n) {u"" n, DlgDevSoundKey(n), 0}
// The position in this table is the category number r, which fixes the child codes 14 + 3r to 16 +
// 3r and the argument of DlgDevSoundGetCategoryOffset. Reordering the entries renumbers the
// categories for callers.
DlgDevSoundCategory s_devSoundCategories[DLG_DEV_SOUND_CATEGORIES] = {
    DLG_DEV_SOUND_CATEGORY("default"), DLG_DEV_SOUND_CATEGORY("fires"),   DLG_DEV_SOUND_CATEGORY("watfall"),
    DLG_DEV_SOUND_CATEGORY("shrine"),  DLG_DEV_SOUND_CATEGORY("skillb"),  DLG_DEV_SOUND_CATEGORY("skills"),
    DLG_DEV_SOUND_CATEGORY("skillw"),  DLG_DEV_SOUND_CATEGORY("axehit"),  DLG_DEV_SOUND_CATEGORY("hamhit"),
    DLG_DEV_SOUND_CATEGORY("swohit"),  DLG_DEV_SOUND_CATEGORY("arrhit"),  DLG_DEV_SOUND_CATEGORY("maghit"),
    DLG_DEV_SOUND_CATEGORY("woosh"),   DLG_DEV_SOUND_CATEGORY("plyvoc"),  DLG_DEV_SOUND_CATEGORY("monvoc"),
    DLG_DEV_SOUND_CATEGORY("ambloop"), DLG_DEV_SOUND_CATEGORY("ambone"),  DLG_DEV_SOUND_CATEGORY("feet"),
    DLG_DEV_SOUND_CATEGORY("chamhit"), DLG_DEV_SOUND_CATEGORY("caxehit"), DLG_DEV_SOUND_CATEGORY("cmaghit"),
    DLG_DEV_SOUND_CATEGORY("carrhit"), DLG_DEV_SOUND_CATEGORY("speech"),
};
#undef DLG_DEV_SOUND_CATEGORY

// Held outside the dialog, in slider units, so the tuning survives closing and reopening it and
// can be read with no dialog open.
uint32_t s_devSoundValues[DLG_DEV_SOUND_VALUES] = {150, 30, 400, 40};
// Counts live dialogs: 1 while one is open, otherwise 0. Creation and destruction both assert on
// it.
unsigned s_instance;
// The open dialog's frame, or 0 when there is none; DlgDevSoundOpen uses it to find the dialog
// again.
uint32_t s_devSoundFrame;
// DlgDevSoundApply calls through this pointer, so a test can receive the four numbers in place of
// the sound engine. It is never null, since the setter replaces null with SndSet3dParams.
void (*s_set3dParams)(float, float, float, float) = SndSet3dParams;

DlgDevSoundCategory* DlgDevSoundCategories() {
    return s_devSoundCategories;
}

const wchar* DlgDevLiteral(const wchar* text) {
    return TextFormat(DLG_DEV_LITERAL_TEXT, TEXT_PARAM_STR1, text);
}

void DlgDevSoundSetText(uint32_t frameId, uint32_t childCode, const wchar* text) {
    if (const uint32_t child = FrameGetChild(frameId, childCode)) CtlTextSetLiteral(child, text);
}

// Shows the stored number in its own unit: a fall-off of 150 reads "1.50", a default distance of
// 40 reads "40'", and the two percentages read like "30%".
void DlgDevSoundShowValue(uint32_t frameId, unsigned value) {
    wchar text[DLG_DEV_SOUND_TEXT_CHARS];
    const uint32_t v = s_devSoundValues[value];
    switch (value) {
    case DLG_DEV_SOUND_FALL_OFF: StrPrintf(text, DLG_DEV_SOUND_TEXT_CHARS, u"%.2f", v / 100.0); break;
    case DLG_DEV_SOUND_DEF_DIST: StrPrintf(text, DLG_DEV_SOUND_TEXT_CHARS, u"%u'", v); break;
    default: StrPrintf(text, DLG_DEV_SOUND_TEXT_CHARS, u"%u%%", v); break;
    }
    DlgDevSoundSetText(frameId, 3 * value + 2, text);
}

// The minimum and maximum are percentages of the default distance. With 40 feet, 30% and 400% the
// texts give 12.00' and 160.00'. The arithmetic is in double, so 33% of 41 feet shows as 13.53'
// and is not cut to whole feet.
void DlgDevSoundShowDerived(uint32_t frameId) {
    wchar text[DLG_DEV_SOUND_TEXT_CHARS];
    const double def = s_devSoundValues[DLG_DEV_SOUND_DEF_DIST];
    StrPrintf(text, DLG_DEV_SOUND_TEXT_CHARS, u"DefMinDist: %.2f'", def * s_devSoundValues[DLG_DEV_SOUND_MIN_DIST] / 100);
    DlgDevSoundSetText(frameId, DLG_DEV_SOUND_CHILD_DEF_MIN, text);
    StrPrintf(text, DLG_DEV_SOUND_TEXT_CHARS, u"DefMaxDist: %.2f'", s_devSoundValues[DLG_DEV_SOUND_MAX_DIST] * def / 100);
    DlgDevSoundSetText(frameId, DLG_DEV_SOUND_CHILD_DEF_MAX, text);
}

void DlgDevSoundShowCategory(uint32_t frameId, unsigned category) {
    wchar text[DLG_DEV_SOUND_TEXT_CHARS];
    StrPrintf(text, DLG_DEV_SOUND_TEXT_CHARS, u"%d", DlgDevSoundCategories()[category].offset);
    // The value text follows its slider by one: category 2 has its slider at 15 + 6 = 21 and its
    // text at 22.
    DlgDevSoundSetText(frameId, DLG_DEV_SOUND_CHILD_CATEGORY_SLIDER + 3 * category + 1, text);
}

// Sends the whole model at once, converted from slider units: the initial values 150, 30, 400 and
// 40 go out as 1.5, 0.3, 4 and 480.
void DlgDevSoundApply() {
    s_set3dParams(s_devSoundValues[DLG_DEV_SOUND_FALL_OFF] / 100.0f, s_devSoundValues[DLG_DEV_SOUND_MIN_DIST] / 100.0f,
                  s_devSoundValues[DLG_DEV_SOUND_MAX_DIST] / 100.0f,
                  s_devSoundValues[DLG_DEV_SOUND_DEF_DIST] * DLG_DEV_SOUND_INCHES_PER_FOOT);
}

// Appends three controls for one row and moves the caller's count on by three; the array must have
// room for them.
void DlgDevSoundAddRow(FrameFormControl* controls, unsigned* count, uint32_t name, uint32_t slider, uint32_t value,
                       int32_t row) {
    const int32_t y = row * DLG_DEV_SOUND_ROW;
    constexpr uint32_t flags = FRAME_FORM_LEFT | FRAME_FORM_TOP;
    controls[(*count)++] = {name, DLG_DEV_SOUND_NAME_X, y, DLG_DEV_SOUND_NAME_W, DLG_DEV_SOUND_ROW, flags, 0, 0};
    controls[(*count)++] = {slider, DLG_DEV_SOUND_SLIDER_X, y, DLG_DEV_SOUND_SLIDER_W, DLG_DEV_SOUND_ROW, flags, 0, 0};
    controls[(*count)++] = {value, DLG_DEV_SOUND_VALUE_X, y, DLG_DEV_SOUND_VALUE_W, DLG_DEV_SOUND_ROW, flags, 0, 0};
}

void DlgDevSoundApplyForm(uint32_t frameId) {
    FrameFormControl controls[DLG_DEV_SOUND_CONTROLS];
    unsigned count = 0;
    for (unsigned v = 0; v < DLG_DEV_SOUND_VALUES; ++v) DlgDevSoundAddRow(controls, &count, 3 * v, 3 * v + 1, 3 * v + 2, (int32_t)v);
    constexpr uint32_t flags = FRAME_FORM_LEFT | FRAME_FORM_TOP;
    // The derived distances share row 4, at y 96, directly below the four values. The categories
    // therefore start at row 5, y 120, which is why their row number has the extra 1.
    const int32_t derivedY = DLG_DEV_SOUND_VALUES * DLG_DEV_SOUND_ROW;
    controls[count++] = {DLG_DEV_SOUND_CHILD_DEF_MIN, DLG_DEV_SOUND_NAME_X, derivedY, DLG_DEV_SOUND_DERIVED_W,
                         DLG_DEV_SOUND_ROW, flags, 0, 0};
    controls[count++] = {DLG_DEV_SOUND_CHILD_DEF_MAX, DLG_DEV_SOUND_NAME_X + DLG_DEV_SOUND_DERIVED_W, derivedY,
                         DLG_DEV_SOUND_DERIVED_W, DLG_DEV_SOUND_ROW, flags, 0, 0};
    for (unsigned r = 0; r < DLG_DEV_SOUND_CATEGORIES; ++r) {
        const uint32_t slider = DLG_DEV_SOUND_CHILD_CATEGORY_SLIDER + 3 * r;
        DlgDevSoundAddRow(controls, &count, slider - 1, slider, slider + 1, (int32_t)(DLG_DEV_SOUND_VALUES + 1 + r));
    }
    // 4 x 3 value controls, 2 derived texts and 23 x 3 category controls make 83. The constant
    // also sizes the array above, so it has to grow together with the rows.
    ASSERT(count == DLG_DEV_SOUND_CONTROLS);
    const int32_t height = (int32_t)DLG_DEV_SOUND_ROWS * DLG_DEV_SOUND_ROW;
    FrameRegisterForm(frameId, DLG_DEV_SOUND_FORM, {DLG_DEV_SOUND_WIDTH, height}, count, controls);
    FrameSetRect(frameId, {0, 0}, {(float)DLG_DEV_SOUND_WIDTH, (float)height});
}

// With a null literal the text starts without content, for the DlgDevSoundShow functions to fill
// in later.
uint32_t DlgDevSoundCreateText(uint32_t frameId, uint32_t childCode, uint32_t style, const wchar* literal) {
    const uint32_t text = FrameCreate(frameId, style, childCode, CtlTextProc, 0, nullptr);
    if (literal) CtlTextSetLiteral(text, literal);
    return text;
}

void DlgDevSoundCreateSlider(uint32_t frameId, uint32_t childCode, int32_t min, int32_t max) {
    const CtlSliderRange range = {min, max};
    // The range is a local variable, so the slider can rely on its address only during this call.
    FrameCreate(frameId, 0, childCode, UiCtlSliderSkinProc, (uintptr_t)&range, nullptr);
}

// Works in three stages: all children are created, the form then places them by child code, and
// last the sliders and texts receive their values. The last stage looks the children up by code,
// so it cannot come before the first.
void DlgDevSoundCreate(uint32_t frameId) {
    // The increment happens after the test, so the first creation sees 0 and passes, and a second
    // one while the dialog is open sees 1 and asserts.
    if (s_instance++) ASSERT_TEXT("!s_instance++");
    s_devSoundFrame = frameId;
    FrameSetTitle(frameId, DlgDevLiteral(u"DlgDevSound"));
    for (unsigned v = 0; v < DLG_DEV_SOUND_VALUES; ++v) {
        const DlgDevSoundValue& info = DLG_DEV_SOUND_VALUE_INFO[v];
        DlgDevSoundCreateText(frameId, 3 * v, v ? 0 : DLG_DEV_SOUND_FIRST_NAME_STYLE, info.name);
        DlgDevSoundCreateSlider(frameId, 3 * v + 1, info.min, info.max);
        DlgDevSoundCreateText(frameId, 3 * v + 2, 0, nullptr);
    }
    DlgDevSoundCreateText(frameId, DLG_DEV_SOUND_CHILD_DEF_MIN, 0, nullptr);
    DlgDevSoundCreateText(frameId, DLG_DEV_SOUND_CHILD_DEF_MAX, 0, nullptr);
    DlgDevSoundCategory* categories = DlgDevSoundCategories();
    for (unsigned r = 0; r < DLG_DEV_SOUND_CATEGORIES; ++r) {
        const uint32_t slider = DLG_DEV_SOUND_CHILD_CATEGORY_SLIDER + 3 * r;
        DlgDevSoundCreateText(frameId, slider - 1, 0, categories[r].name);
        DlgDevSoundCreateSlider(frameId, slider, DLG_DEV_SOUND_CATEGORY_MIN, DLG_DEV_SOUND_CATEGORY_MAX);
        DlgDevSoundCreateText(frameId, slider + 1, 0, nullptr);
    }
    DlgDevSoundApplyForm(frameId);

    for (unsigned v = 0; v < DLG_DEV_SOUND_VALUES; ++v) {
        const DlgDevSoundValue& info = DLG_DEV_SOUND_VALUE_INFO[v];
        // Values kept from an earlier opening are brought into the table's range before the slider
        // is set, so the stored number, the slider and the text agree.
        s_devSoundValues[v] = (uint32_t)std::clamp((int32_t)s_devSoundValues[v], info.min, info.max);
        CtlSliderSetValue(FrameGetChild(frameId, 3 * v + 1), (int32_t)s_devSoundValues[v]);
        DlgDevSoundShowValue(frameId, v);
    }
    DlgDevSoundShowDerived(frameId);
    // Unlike the four tuning values, the category offsets do not survive reopening: every creation
    // sets them back to 0.
    for (unsigned r = 0; r < DLG_DEV_SOUND_CATEGORIES; ++r) {
        // The categories' current offsets have no source in the sound engine: each starts from 0.
        categories[r].offset = std::clamp(0, DLG_DEV_SOUND_CATEGORY_MIN, DLG_DEV_SOUND_CATEGORY_MAX);
        CtlSliderSetValue(FrameGetChild(frameId, DLG_DEV_SOUND_CHILD_CATEGORY_SLIDER + 3 * r), categories[r].offset);
        DlgDevSoundShowCategory(frameId, r);
    }
}

// Finds out from the child code alone which slider moved. The category sliders must be tested
// first, because the test for the value sliders rejects all codes above 10.
void DlgDevSoundNotify(uint32_t frameId, const FrameNotifyRecord& record) {
    if (record.notifyId != CTL_SLIDER_NOTIFY_CHANGED) return;
    const int32_t v = (int32_t)record.wparam;
    const uint32_t code = record.childCode;
    const uint32_t lastCategorySlider = DLG_DEV_SOUND_CHILD_CATEGORY_SLIDER + 3 * (DLG_DEV_SOUND_CATEGORIES - 1);
    // Category sliders have the codes 15, 18 and so on up to 15 + 3 x 22 = 81. Code 21 passes,
    // since 21 - 15 = 6 divides by 3, and gives category 2; the texts at 20 and 22 do not pass.
    if (code >= DLG_DEV_SOUND_CHILD_CATEGORY_SLIDER && code <= lastCategorySlider &&
        (code - DLG_DEV_SOUND_CHILD_CATEGORY_SLIDER) % 3 == 0) {
        const unsigned r = (code - DLG_DEV_SOUND_CHILD_CATEGORY_SLIDER) / 3;
        DlgDevSoundCategories()[r].offset = std::clamp(v, DLG_DEV_SOUND_CATEGORY_MIN, DLG_DEV_SOUND_CATEGORY_MAX);
        DlgDevSoundShowCategory(frameId, r);
        return;
    }
    // The value sliders are 1, 4, 7 and 10, the codes up to 10 that leave 1 when divided by 3.
    // Code 7 gives 7 / 3 = 2, the maximum distance.
    if (code > 3 * (DLG_DEV_SOUND_VALUES - 1) + 1 || code % 3 != 1) return;
    const unsigned value = code / 3;
    const DlgDevSoundValue& info = DLG_DEV_SOUND_VALUE_INFO[value];
    // Clamped while still signed: a negative value becomes the range's minimum instead of a huge
    // unsigned number.
    s_devSoundValues[value] = (uint32_t)std::clamp(v, info.min, info.max);
    DlgDevSoundShowValue(frameId, value);
    // The fall-off plays no part in the derived distances, so their texts are left alone when it
    // moves.
    if (value != DLG_DEV_SOUND_FALL_OFF) DlgDevSoundShowDerived(frameId);
    DlgDevSoundApply();
}

} // namespace

int32_t DlgDevSoundProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        *create->style |= DLG_DEV_SOUND_STYLE;
        create->baseProc = UiCtlTipProc;
        return 0;
    }
    case FRAME_MSG_CREATE:
        DlgDevSoundCreate(hdr->frameId);
        return 0;
    case FRAME_MSG_DESTROY:
        // Asserts both when no creation was counted and when a dialog would still be counted after
        // this one goes.
        if (!s_instance || --s_instance) ASSERT_TEXT("!--s_instance");
        // Cleared so that the next DlgDevSoundOpen creates a new dialog instead of activating this
        // frame.
        s_devSoundFrame = 0;
        return 0;
    case FRAME_MSG_NOTIFY:
        DlgDevSoundNotify(hdr->frameId, *(const FrameNotifyRecord*)msg);
        // Leaves the switch rather than returning, so the base procedure also sees the
        // notification after the dialog has dealt with it.
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// The arguments matter only when a dialog is created. One that is already open keeps its parent,
// style and child code and is just activated.
uint32_t DlgDevSoundOpen(uint32_t parent, uint32_t style, uint32_t childCode) {
    // Why not a second creation: the dialog is one at a time, and a second key press must not end the client.
    if (s_devSoundFrame && FrameIsValid(s_devSoundFrame) && !FrameIsDestroying(s_devSoundFrame)) {
        FrameActivate(s_devSoundFrame);
        return s_devSoundFrame;
    }
    return FrameCreate(parent, style, childCode, DlgDevSoundProc, 0, nullptr);
}

// Gives the number in slider units, not the converted one the sound engine receives: a fall-off of
// 1.5 is returned as 150.
uint32_t DlgDevSoundGetValue(unsigned value) {
    ASSERT(value < DLG_DEV_SOUND_VALUES);
    return s_devSoundValues[value];
}

int32_t DlgDevSoundGetCategoryOffset(unsigned category) {
    ASSERT(category < DLG_DEV_SOUND_CATEGORIES);
    return DlgDevSoundCategories()[category].offset;
}

// Takes effect from the next slider change on; the current values are not sent to the new receiver
// here.
void DlgDevSoundTestSet3dParams(void (*set3dParams)(float, float, float, float)) {
    s_set3dParams = set3dParams ? set3dParams : SndSet3dParams;
}

// Changes the stored numbers alone. The sliders and texts of an open dialog stay as they are,
// nothing is sent to the sound engine, and a receiver set by DlgDevSoundTestSet3dParams remains in
// place.
void DlgDevSoundTestReset() {
    for (unsigned v = 0; v < DLG_DEV_SOUND_VALUES; ++v) s_devSoundValues[v] = DLG_DEV_SOUND_VALUE_INFO[v].initial;
    for (DlgDevSoundCategory& category : s_devSoundCategories) category.offset = 0;
}
