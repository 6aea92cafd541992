// DlgMsg.cpp: the message box: its children by child code, results to the parent, the layout of icon, text,
// check box and button row, its measure, and the shared icon list.
#include "Engine/Controls/DlgMsg.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Event/Event.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>

namespace {

// Any one of these bits makes CreateDialog add the icon child; which bit it is only matters later,
// when SetIcon picks the image.
constexpr uint32_t ICON_STYLES = DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_ICON_1 | DLG_MSG_STYLE_ICON_2;
// All four share 0x440300. Enter adds 0x4000 and Escape adds 0x2000, so BTN_BOTH is 0x440300 +
// 0x6000 = 0x446300.
constexpr uint32_t BTN_ENTER = 0x444300, BTN_ESCAPE = 0x442300, BTN_BOTH = 0x446300, BTN_NEITHER = 0x440300;
constexpr uint32_t TEXT_VIEW_STYLE = 0x20300, CHECK_STYLE = 0x10300;
constexpr float MIN_BUTTON_WIDTH = 120, ICON_SIZE = 56;
// The button row's order of placement, from the right.
constexpr uint32_t ROW[] = {DLG_MSG_BTN_CANCEL, DLG_MSG_BTN_OK, DLG_MSG_BTN_NO, DLG_MSG_BTN_YES};

// Holds this file's own duplicate of the list, or null before DlgMsgSetImageList is called and
// after the quit event. Users must test it for null.
HFrameImageList s_icons = nullptr;

struct Button {
    uint32_t code, style;
};
// The buttons a style asks for, in creation order; answers their number.
unsigned Buttons(uint32_t style, Button (&out)[3]) {
    const bool ok = style & DLG_MSG_STYLE_BTN_OK, cancel = style & DLG_MSG_STYLE_BTN_CANCEL;
    const bool yes = style & DLG_MSG_STYLE_BTN_YES, no = style & DLG_MSG_STYLE_BTN_NO;
    // The order of the tests decides mixed styles: OK with CANCEL wins even if YES and NO are also
    // set.
    if (ok && cancel) {
        out[0] = {DLG_MSG_BTN_OK, BTN_ENTER};
        out[1] = {DLG_MSG_BTN_CANCEL, BTN_ESCAPE};
        return 2;
    }
    // Must come before the test for YES and NO alone, which would also match here and drop the
    // Cancel button.
    if (yes && no && cancel) {
        out[0] = {DLG_MSG_BTN_YES, BTN_ENTER};
        // Cancel owns Escape in this set, so No answers neither key; without Cancel, No takes
        // Escape.
        out[1] = {DLG_MSG_BTN_NO, BTN_NEITHER};
        out[2] = {DLG_MSG_BTN_CANCEL, BTN_ESCAPE};
        return 3;
    }
    if (yes && no) {
        out[0] = {DLG_MSG_BTN_YES, BTN_ENTER};
        out[1] = {DLG_MSG_BTN_NO, BTN_ESCAPE};
        return 2;
    }
    // The fallback guarantees at least one button, so the box can be answered. YES without NO, or
    // no button style at all, gives Cancel; OK with YES gives OK.
    out[0] = {ok ? DLG_MSG_BTN_OK : DLG_MSG_BTN_CANCEL, BTN_BOTH};
    return 1;
}

// Handler for EVENT_QUIT. Clearing the variable keeps a later DlgMsgSetImageList from closing the
// same handle twice and makes SetIcon do nothing.
void ReleaseIcons(const EventHdr*, const void*) {
    HandleCloseIfValid(s_icons);
    s_icons = nullptr;
}

// The text child is a scrolling view, and the text control is the page inside it, so text must be
// set on the page and not on the child. Answers 0 if there is no view.
uint32_t TextPage(uint32_t frameId) {
    const uint32_t view = FrameGetChild(frameId, DLG_MSG_TEXT);
    return view ? CtlViewGetPage(view) : 0;
}

void SetIcon(uint32_t icon, uint32_t style) {
    if (!s_icons) return;
    // With several icon bits set, 2 beats 0 and 0 beats 1: ICON_0 with ICON_1 shows image 0.
    const unsigned index = style & DLG_MSG_STYLE_ICON_2 ? 2 : style & DLG_MSG_STYLE_ICON_0 ? 0 : 1;
    MathVec2 dims = {}, extent = {}, origin = {};
    FrameImageListGetImageDims(&dims, s_icons);
    // This function owns the material handle it gets here and closes it once the message has
    // returned; desc, on the stack, lasts no longer.
    HGrMaterial material = FrameImageListGetImage(s_icons, index, &extent, &origin);
    const CtlImgDesc desc = {material, extent, origin, dims};
    FrameSendMsg(icon, CTL_IMG_MSG_SET_IMAGE, (uintptr_t)&desc, nullptr);
    HandleCloseIfValid(material);
}

// Creates the children first and fills them afterwards, because both the text and the icon are set
// by looking up a child that must already exist.
void CreateDialog(const FrameMsgHdr* hdr, uintptr_t msg) {
    const uint32_t dialog = hdr->frameId, style = hdr->styles;
    if (style & ICON_STYLES) FrameCreate(dialog, 0, DLG_MSG_ICON, CtlImgProc, 0, nullptr);
    const CtlViewPageDesc page = {0, CtlTextMlProc, 0};
    FrameCreate(dialog, TEXT_VIEW_STYLE, DLG_MSG_TEXT, CtlViewProc, (uintptr_t)&page, nullptr);
    Button buttons[3];
    const unsigned count = Buttons(style, buttons);
    for (unsigned i = 0; i < count; ++i)
        FrameCreate(dialog, buttons[i].style, buttons[i].code, CtlBtnProc, 0, nullptr);
    if (style & DLG_MSG_STYLE_BTN_CHECK)
        FrameCreate(dialog, CHECK_STYLE, DLG_MSG_CHECK, CtlBtnProc, 0, nullptr);

    // The first word at msg is the create parameter. It may be null, as may its text; the text
    // page is then left as created.
    const DlgMsgCreateParam* param = (const DlgMsgCreateParam*)*(const uintptr_t*)msg;
    if (param && param->codedText) CtlTextMlSetText(TextPage(dialog), param->codedText);
    if (const uint32_t icon = FrameGetChild(dialog, DLG_MSG_ICON)) SetIcon(icon, style);
}

// The skin starts zeroed, so if no class answers the query both members stay null and nothing is
// added. It runs after creation, when the children are there to receive the classes.
void AddSkin(uint32_t dialog) {
    DlgMsgSkin skin = {};
    FrameSendMsg(dialog, DLG_MSG_MSG_GET_SKIN, 0, &skin);
    // Codes 2 to 6 include DLG_MSG_CHECK (3), so the check box gets the button class too. Codes
    // the style did not create are skipped.
    if (skin.buttonClass)
        for (uint32_t code = DLG_MSG_BTN_CANCEL; code <= DLG_MSG_BTN_YES; ++code)
            if (const uint32_t child = FrameGetChild(dialog, code)) FrameAddClass(child, skin.buttonClass, 0);
    if (skin.textClass)
        if (const uint32_t view = FrameGetChild(dialog, DLG_MSG_TEXT)) FrameAddClass(view, skin.textClass, 0);
}

// Reports before destroying, so the parent can still query the box, for example its check state,
// while handling the result. The styles are read only once the frame is known to be alive.
void Result(uint32_t dialog, unsigned result, uintptr_t wparam) {
    FrameNotify(dialog, result, wparam, 0);
    // The parent may have destroyed the box while it handled the result.
    if (FrameIsValid(dialog) && !FrameIsDestroying(dialog) &&
        !FrameTestStyles(dialog, DLG_MSG_STYLE_KEEP_OPEN))
        FrameDestroy(dialog);
}

void DialogNotified(uint32_t dialog, const FrameNotifyRecord& record) {
    switch (record.childCode) {
    case DLG_MSG_TEXT:
        // A link goes through Result like a button, so following one also closes the box unless it
        // has the keep-open style.
        if (record.notifyId == CTLTEXTML_NOTIFY_ANCHOR) Result(dialog, DLG_MSG_RESULT_LINK, record.wparam);
        return;
    // A check box sends its new state and then a click. Only the state is passed on, directly and
    // not through Result, and the return drops the click, so toggling never closes the box.
    case DLG_MSG_CHECK:
        if (record.notifyId == CTL_BTN_NOTIFY_CHECKED) FrameNotify(dialog, DLG_MSG_RESULT_CHECK, 1, 0);
        if (record.notifyId == CTL_BTN_NOTIFY_UNCHECKED) FrameNotify(dialog, DLG_MSG_RESULT_CHECK, 0, 0);
        return;
    default:
        break;
    }
    if (record.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
    switch (record.childCode) {
    case DLG_MSG_BTN_CANCEL:
        Result(dialog, DLG_MSG_RESULT_CANCEL, 0);
        break;
    case DLG_MSG_BTN_NO:
        Result(dialog, DLG_MSG_RESULT_NO, 0);
        break;
    case DLG_MSG_BTN_OK:
        Result(dialog, DLG_MSG_RESULT_OK, 0);
        break;
    case DLG_MSG_BTN_YES:
        Result(dialog, DLG_MSG_RESULT_YES, 0);
        break;
    default:
        break;
    }
}

// Places (or, with occupied, measures) child inside margins.
void Fit(uint32_t child, uint32_t flags, MathRect* margins, MathVec2* occupied, FrameMarginsParams* params) {
    if (occupied)
        FrameMarginsMeasure(child, flags, margins, occupied, params);
    else
        FrameMarginsPlace(child, flags, margins, params);
}
// The counterpart of Fit for an empty strip: it takes amount off one edge of the margins, and when
// measuring charges it to occupied.
void Take(float amount, uint32_t edge, MathRect* margins, MathVec2* occupied) {
    if (occupied)
        FrameMarginsConsume(amount, edge, margins, occupied);
    else
        FrameMarginsShrink(amount, edge, margins);
}

// What a layout or a measure occupies, by part.
struct Parts {
    // Gaps are charged to the part they belong to: icon includes the space beside it, check the
    // space above and below it (or the plain gap when there is no check box), and gaps only the
    // text's top and right space.
    MathVec2 buttons, icon, check, gaps, text;
};

// Arranges the children in width x height; measuring moves nothing and fills parts.
void Arrange(uint32_t dialog, float width, float height, Parts* parts) {
    const bool measuring = parts != nullptr;
    MathRect m = {0, 0, width, height};
    // Y grows upwards from the bottom edge, so a button's top is its y plus its height: one placed
    // at y 0 and 30 high gives 30.
    float rowTop = 0;
    // Each button takes its width off the right edge, so Yes, No and Cancel end up with Cancel
    // rightmost, No beside it and Yes on the left.
    for (uint32_t code : ROW) {
        const uint32_t button = FrameGetChild(dialog, code);
        if (!button) continue;
        FrameMarginsParams params = {FRAME_MARGINS_INPUT_MIN_WIDTH, MIN_BUTTON_WIDTH, 0, {}, {}};
        Fit(button, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X, &m,
            measuring ? &parts->buttons : nullptr, &params);
        rowTop = std::max(rowTop, params.placedPosition.y + params.placedSize.y);
    }
    // The row used up width, so the margins start afresh: full width again, with the bottom raised
    // above the buttons. A measure takes that height from the buttons part instead of from placed
    // positions.
    m = {0, measuring ? parts->buttons.y : rowTop, width, height};
    if (const uint32_t icon = FrameGetChild(dialog, DLG_MSG_ICON)) {
        FrameMarginsParams params = {
            FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, ICON_SIZE, ICON_SIZE, {}, {}};
        Fit(icon, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_X, &m,
            measuring ? &parts->icon : nullptr, &params);
        Take(10, FRAME_MARGINS_LEFT, &m, measuring ? &parts->icon : nullptr);
    }
    if (const uint32_t check = FrameGetChild(dialog, DLG_MSG_CHECK)) {
        // Works upwards from the button row: 10 of space, the check box, then 16 before the text
        // area.
        Take(10, FRAME_MARGINS_BOTTOM, &m, measuring ? &parts->check : nullptr);
        Fit(check, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_Y, &m,
            measuring ? &parts->check : nullptr, nullptr);
        Take(16, FRAME_MARGINS_BOTTOM, &m, measuring ? &parts->check : nullptr);
    } else {
        Take(14, FRAME_MARGINS_BOTTOM, &m, measuring ? &parts->check : nullptr);
    }
    Take(10, FRAME_MARGINS_TOP, &m, measuring ? &parts->gaps : nullptr);
    if (FrameGetChild(dialog, DLG_MSG_ICON))
        Take(20, FRAME_MARGINS_RIGHT, &m, measuring ? &parts->gaps : nullptr);
    // The text comes last because it gets whatever the other children and gaps have left.
    if (const uint32_t view = FrameGetChild(dialog, DLG_MSG_TEXT))
        Fit(view, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_Y, &m,
            measuring ? &parts->text : nullptr, nullptr);
}

// Arranges the children in a trial width (360, or 560 when wide, plus 40 with an icon), then
// builds the size from the parts they occupied.
void MeasureDialog(const FrameMsgHdr* hdr, const FrameMsgMeasure& measure) {
    float base = hdr->styles & DLG_MSG_STYLE_WIDE ? 560 : 360;
    if (FrameGetChild(hdr->frameId, DLG_MSG_ICON)) base += 40;
    Parts parts = {};
    Arrange(hdr->frameId, base, measure.height, &parts);
    // Check box, buttons and the icon-and-text row lie one above another, so the widest counts;
    // within that row the widths add up. Buttons 240 against text 200 + gaps 20 + icon 66 = 286
    // gives 286, raised to the minimum of 330.
    const float width =
        std::max({parts.check.x, parts.buttons.x, parts.text.x + parts.gaps.x + parts.icon.x});
    // Heights stack, except that icon and text stand side by side and the taller counts. Check 14,
    // buttons 30, icon 56 and text 40 + gaps 10 give 14 + 30 + 56 = 100, raised to 130.
    const float height =
        parts.check.y + parts.buttons.y + std::max(parts.icon.y, parts.text.y + parts.gaps.y);
    *measure.result = {std::max(width, 330.0f), std::max(height, 130.0f)};
}

// A caption for a button this style did not create is ignored.
void SetCaption(uint32_t dialog, uint32_t code, const wchar* caption) {
    if (const uint32_t child = FrameGetChild(dialog, code)) CtlBtnSetText(child, caption);
}

void RequireCheck(uint32_t dialog) {
    if (!FrameTestStyles(dialog, DLG_MSG_STYLE_BTN_CHECK))
        ASSERT_TEXT("FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
}

} // namespace

// Notifications and measuring are answered here and return at once; all other messages, handled or
// not, go on to the base procedure at the end.
int32_t DlgMsgProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t dialog = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        create->baseProc = CtlDefDlgProc;
        *create->style |= 0x30; // 0x20: a popup
        break;
    }
    case FRAME_MSG_CREATE:
        CreateDialog(hdr, msg);
        break;
    case FRAME_MSG_POST_CREATE:
        AddSkin(dialog);
        break;
    case FRAME_MSG_NOTIFY:
        DialogNotified(dialog, *(const FrameNotifyRecord*)msg);
        return 0;
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)msg;
        // Null parts make Arrange move the children instead of measuring them.
        Arrange(dialog, layout.width, layout.height, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE:
        MeasureDialog(hdr, *(const FrameMsgMeasure*)msg);
        return 0;
    case DLG_MSG_MSG_IS_CHECKED: {
        if (!result) ASSERT_TEXT("isChecked");
        RequireCheck(dialog);
        *(uint32_t*)result = CtlBtnIsChecked(FrameGetChild(dialog, DLG_MSG_CHECK));
        break;
    }
    case DLG_MSG_MSG_SET_TEXT:
        CtlTextMlSetText(TextPage(dialog), (const wchar*)msg);
        FrameContentInvalidate(dialog);
        break;
    case DLG_MSG_MSG_SET_CANCEL_TEXT:
        SetCaption(dialog, DLG_MSG_BTN_CANCEL, (const wchar*)msg);
        FrameContentInvalidate(dialog);
        break;
    case DLG_MSG_MSG_SET_CHECKED:
        RequireCheck(dialog);
        CtlBtnSetChecked(FrameGetChild(dialog, DLG_MSG_CHECK), (unsigned)msg);
        break;
    case DLG_MSG_MSG_SET_CHECK_TEXT:
        SetCaption(dialog, DLG_MSG_CHECK, (const wchar*)msg);
        break;
    case DLG_MSG_MSG_SET_NO_TEXT:
        SetCaption(dialog, DLG_MSG_BTN_NO, (const wchar*)msg);
        break;
    case DLG_MSG_MSG_SET_OK_TEXT:
        SetCaption(dialog, DLG_MSG_BTN_OK, (const wchar*)msg);
        break;
    case DLG_MSG_MSG_SET_YES_TEXT:
        SetCaption(dialog, DLG_MSG_BTN_YES, (const wchar*)msg);
        break;
    case DLG_MSG_MSG_SET_ICON:
        // A box created without an icon style has no such child, and the message then changes
        // nothing here.
        if (const uint32_t icon = FrameGetChild(dialog, DLG_MSG_ICON)) {
            FrameSendMsg(icon, CTL_IMG_MSG_SET_IMAGE, msg, nullptr);
            FrameContentInvalidate(dialog);
        }
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// The caller keeps its own handle, since only a duplicate is stored. Icons are picked at creation,
// so boxes already open keep theirs.
void DlgMsgSetImageList(HFrameImageList imageList) {
    if (!imageList) ASSERT_TEXT("imageList");
    HandleCloseIfValid(s_icons);
    s_icons = HandleCast<HFrameImageList>(HandleDuplicate(imageList));
    // Unregistering first leaves a single registration however often the list is replaced.
    EventUnregisterHandler(EVENT_QUIT, ReleaseIcons);
    EventRegisterHandler(EVENT_QUIT, ReleaseIcons, 0);
}

// Starts from 0, so a frame that does not answer the message reads as unchecked.
unsigned DlgMsgIsChecked(uint32_t frameId) {
    uint32_t checked = 0;
    FrameSendMsg(frameId, DLG_MSG_MSG_IS_CHECKED, 0, &checked);
    return checked;
}
// Sets the state without a click, so the parent gets no DLG_MSG_RESULT_CHECK for it.
void DlgMsgSetChecked(uint32_t frameId, unsigned checked) {
    FrameSendMsg(frameId, DLG_MSG_MSG_SET_CHECKED, checked, nullptr);
}
void DlgMsgSetText(uint32_t frameId, const wchar* codedText) {
    FrameSendMsg(frameId, DLG_MSG_MSG_SET_TEXT, (uintptr_t)codedText, nullptr);
}
