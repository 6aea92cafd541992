// CtlTextSelectable.cpp: the selectable text item: its text, number column and highlight, the presses it
// reports to its list, and the natural order of item texts.
#include "Engine/Controls/CtlTextSelectable.h"

#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"

#include <algorithm>

namespace {

// Runs a selectable text item as a frame procedure whose state is an SItem stored in the frame's
// param slot. CtlTextSelectableProc creates and frees that state, hands control messages to
// ItemMessage, and lets FrameMessage act on frame messages before the base procedure sees them.
// Presses do not change the selection here: the item notifies, and m_selected changes when the
// list answers with its selected or deselected message. Drawing is split into messages the item
// sends to its own frame, which ItemMessage answers by default. The public functions wrap these
// messages, and the comparison at the end orders two items by their shown text.
constexpr unsigned TEXTSEL_TEXT_LAYER = 6;
constexpr unsigned HIGHLIGHT_LAYER = 0;
constexpr uint32_t DISABLED_COLOUR = 0xFF808080;
constexpr uint32_t HIGHLIGHT_MATERIAL_FLAGS = 0x20003E0;

// One item's state, allocated at frame creation and deleted at frame destruction. A number of -1
// means there is no number column, and numberWidth then plays no part in drawing or measuring.
struct SItem {
    uint32_t frame;
    uint32_t m_selected = 0;
    uint32_t m_selectable = 1;
    CtlTextHolder text; // decodedStart is the offset of the display text: -1 pending, 0 plain
    uint32_t textFlags = 0;
    int32_t number = -1;
    float numberWidth = 0;
};

// True while decoding is pending (-1) as well as after it (a positive offset), so a language
// change or a decoded reply acts on both. An emptied item is not coded, and a reply arriving after
// the text was cleared is ignored.
bool IsCoded(const SItem& item) {
    return item.text.buffer.Count() && item.text.decodedStart != 0;
}

void Rebuild(uint32_t frameId) {
    FrameContentInvalidate(frameId);
}

// For changes that can alter the item's extent: the text layer is redrawn and the size is asked
// for again. Changes of selection or hover use Rebuild instead, since they affect the highlight
// and not the size.
void Remeasure(uint32_t frameId) {
    FrameContentInvalidateLayers(frameId, 1u << TEXTSEL_TEXT_LAYER);
    FrameInvalidateSize(frameId);
}

// Compares with the start of the buffer, which for coded text is the coded string and not the
// decoded display text that follows it.
bool SameText(const SItem& item, const wchar* text) {
    return item.text.buffer.Count() && StrCmp(item.text.First(), text) == 0;
}

// ---- Drawing and size ----

void DrawSelectable(const FrameMsgHdr* hdr, const SItem& item, const FrameMsgContent& content) {
    if (content.layerMask & (1u << TEXTSEL_TEXT_LAYER)) {
        MathRect box = content.client;
        if (item.number != -1) {
            wchar digits[16];
            StrPrintf(digits, 16, u"%i", item.number);
            // The column is cut at the right edge and the text starts where it ends. With a box
            // from 0 to 100 and a width of 30, the number gets 0 to 30 and the text 30 to 100; in
            // a box only 20 wide the number takes it all.
            const MathRect column = {box.x0, box.y0, std::min(box.x0 + item.numberWidth, box.x1), box.y1};
            FrameSendTextMsg(hdr->frameId, CTL_TEXTSEL_MSG_DRAW_NUMBER, digits, (uint32_t)-1, column, 0, 0, 0,
                             nullptr, nullptr);
            box.x0 = column.x1;
        }
        if (const wchar* shown = item.text.Shown(); shown && FrameIsValid(hdr->frameId))
            FrameSendTextMsg(hdr->frameId, CTL_TEXTSEL_MSG_DRAW_TEXT, shown, (uint32_t)-1, box,
                             item.textFlags, 0, 0, nullptr, nullptr);
    }
    // Sent on every content pass, whatever the layer mask, because DrawHighlight tests its own
    // layer. The validity test is needed because handlers of the earlier draw messages may have
    // destroyed the frame.
    if (FrameIsValid(hdr->frameId))
        FrameSendMsg(hdr->frameId, CTL_TEXTSEL_MSG_DRAW_HIGHLIGHT, (uintptr_t)&content, nullptr);
}

void DrawText(uint32_t frameId, const FrameTextMsg& record) {
    // The colour depends on the enabled state, which is why FRAME_MSG_ENABLE invalidates the text
    // layer.
    const uint32_t colour = FrameIsEnabled(frameId) ? 0 : DISABLED_COLOUR;
    FrameContentAddText(frameId, record.text, record.value, record.rect, record.a, FRAME_TEXT_STYLE_DEFAULT,
                        record.b, colour, (FrameTextParams*)record.data, (TArray<HGrModel>*)record.out,
                        TEXTSEL_TEXT_LAYER);
}

// Selected items are grey and turn lighter under the mouse; unselected ones get a darker grey
// under the mouse and nothing otherwise. The early returns come before the material is created, so
// they leave no handle to close.
void DrawHighlight(uint32_t frameId, const SItem& item, const FrameMsgContent& content) {
    if (!(content.layerMask & (1u << HIGHLIGHT_LAYER)) || !item.m_selectable) return;
    const bool hover = FrameHasMouseFocus(frameId);
    uint32_t colour;
    if (item.m_selected)
        colour = hover ? 0xFF969696 : 0xFF808080;
    else if (hover)
        colour = 0xFF404040;
    else
        return;
    HGrMaterial material = GrMaterialCreateColorEx(&colour, HIGHLIGHT_MATERIAL_FLAGS, 0);
    FrameContentAddMaterial(frameId, content.window, material, {0, 0}, {1, 1}, HIGHLIGHT_LAYER, nullptr);
    HandleClose(material);
}

// Adds the number column to the text's width, capped at the width offered: with 100 available,
// text of 50 and a column of 30 give 80, while text of 80 gives 100. An empty item still takes one
// line's height if it is single-line or has a number; otherwise it measures zero.
void MeasureSelectable(const FrameMsgHdr* hdr, const SItem& item, const FrameMsgMeasure& measure) {
    MathVec2 size = {0, 0};
    if (const wchar* shown = item.text.Shown()) {
        const MathRect box = {0, 0, measure.width, measure.height};
        FrameMeasureText(&size, hdr->frameId, shown, (unsigned)-1, box, item.textFlags,
                         FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    } else if (hdr->styles & CTL_TEXTSEL_STYLE_SINGLE_LINE) {
        size.y = std::min(FrameGetTextHeight(hdr->frameId), measure.height);
    }
    if (item.number != -1) {
        size.x = std::min(size.x + item.numberWidth, measure.width);
        size.y = std::max(size.y, std::min(FrameGetTextHeight(hdr->frameId), measure.height));
    }
    *measure.result = size;
}

// ---- Input ----

void SelectableMouseDown(const FrameMsgHdr* hdr, SItem* item, const FrameMsgMouse& mouse) {
    if (!item->m_selectable || mouse.button != 0) return;
    const uint32_t frameId = hdr->frameId;
    if (!item->m_selected) {
        FrameNotify(frameId, CTL_TEXTSEL_NOTIFY_SELECT, 0, 0);
        // The receiver of the select notification may destroy this frame, and no activation must
        // follow then.
        if (!FrameIsValid(frameId)) return;
    }
    if (!(hdr->styles & CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE))
        FrameNotify(frameId, CTL_TEXTSEL_NOTIFY_ACTIVATE, (uintptr_t)&mouse, 0);
}

// Activation waits for the release only in this style, and a release away from the item is
// dropped, so the user can cancel by dragging off. The style tests here and in SelectableMouseDown
// are opposites, which keeps one click from activating twice.
void SelectableMouseUp(const FrameMsgHdr* hdr, const SItem& item, const FrameMsgMouse& mouse) {
    if (item.m_selectable && (hdr->styles & CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE) && mouse.over &&
        mouse.button == 0)
        FrameNotify(hdr->frameId, CTL_TEXTSEL_NOTIFY_ACTIVATE, (uintptr_t)&mouse, 0);
}

// ---- Control messages ----

void SetSelectable(uint32_t frameId, SItem* item, uint32_t selectable) {
    // Both sides are reduced to true or false, so passing 2 to an item holding 1 counts as no
    // change.
    if (!!selectable == !!item->m_selectable) return;
    item->m_selectable = selectable ? 1 : 0;
    Rebuild(frameId);
    // Sent last, once the new state is stored. m_selected stays set until the list replies with
    // the deselected message.
    if (!item->m_selectable && item->m_selected) FrameNotify(frameId, CTL_TEXTSEL_NOTIFY_DESELECT, 0, 0);
}

// A null text empties the item, and emptying an empty item costs no remeasure. Setting the string
// already held returns early too, which avoids decoding and measuring it again.
void SetItemText(uint32_t frameId, SItem* item, const wchar* text, bool coded) {
    if (!text) {
        if (!item->text.buffer.Count()) return;
        item->text.buffer.Trim(0);
        item->text.decodedStart = 0;
        Remeasure(frameId);
        return;
    }
    if (SameText(*item, text)) return;
    if (coded)
        item->text.SetCoded(frameId, text, 0);
    else
        item->text.SetLiteral(text, ~0u);
    Remeasure(frameId);
}

// Yields the displayed text, not the coded string. The copy includes the terminator, so an item
// with nothing to show gives an array of one zero character and callers can use it as a string.
void GetText(const SItem& item, TArray<wchar>* out) {
    const wchar* shown = item.text.Shown();
    if (!shown) shown = u"";
    out->Assign(shown, StrLen(shown) + 1);
}

int32_t ItemMessage(const FrameMsgHdr* hdr, SItem* item, uintptr_t msg, void* result) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    // The list must keep these two messages paired: deselecting an unselected item, or selecting
    // one that is selected or not selectable, trips an assertion.
    case CTL_FRAMELIST_ITEM_MSG_DESELECTED:
        if (!item->m_selected) ASSERT_TEXT("m_selected");
        item->m_selected = 0;
        Rebuild(frameId);
        return 0;
    case CTL_FRAMELIST_ITEM_MSG_SELECTED:
        if (item->m_selected) ASSERT_TEXT("!m_selected");
        if (!item->m_selectable) ASSERT_TEXT("m_selectable");
        item->m_selected = 1;
        Rebuild(frameId);
        return 0;
    case CTL_TEXTSEL_MSG_GET_NUMBER:
        if (!result) ASSERT_TEXT("param");
        *(CtlTextSelectableNumber*)result = {item->number, item->numberWidth};
        return 0;
    case CTL_TEXTSEL_MSG_IS_SELECTABLE:
        *(uint32_t*)result = item->m_selectable;
        return 0;
    case CTL_TEXTSEL_MSG_IS_SELECTED:
        *(uint32_t*)result = item->m_selected;
        return 0;
    case CTL_TEXTSEL_MSG_GET_TEXT:
        GetText(*item, (TArray<wchar>*)result);
        return 0;
    case CTL_TEXTSEL_MSG_SET_NUMBER: {
        const CtlTextSelectableNumber& number = *(const CtlTextSelectableNumber*)msg;
        // Both values must match to skip the work, since a new width moves the text even when the
        // number stays.
        if (number.number == item->number && number.width == item->numberWidth) return 0;
        item->number = number.number;
        item->numberWidth = number.width;
        Remeasure(frameId);
        return 0;
    }
    case CTL_TEXTSEL_MSG_SET_SELECTABLE:
        SetSelectable(frameId, item, (uint32_t)msg);
        return 0;
    case CTL_TEXTSEL_MSG_SET_TEXT:
    case CTL_TEXTSEL_MSG_SET_LITERAL:
        SetItemText(frameId, item, (const wchar*)msg, hdr->msgId == CTL_TEXTSEL_MSG_SET_TEXT);
        return 0;
    // Sent by DrawSelectable to this same frame, so the number and the text share one drawing path
    // and differ in string and rectangle.
    case CTL_TEXTSEL_MSG_DRAW_TEXT:
    case CTL_TEXTSEL_MSG_DRAW_NUMBER:
        DrawText(frameId, *(const FrameTextMsg*)msg);
        return 0;
    case CTL_TEXTSEL_MSG_DRAW_HIGHLIGHT:
        DrawHighlight(frameId, *item, *(const FrameMsgContent*)msg);
        return 0;
    default:
        return FrameCallBaseProc(hdr, msg, result);
    }
}

// The frame messages the item handles before its base sees them.
void FrameMessage(const FrameMsgHdr* hdr, SItem* item, uintptr_t msg, void* result) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CONTENT:
        DrawSelectable(hdr, *item, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_ENABLE:
        FrameContentInvalidateLayers(frameId, 1u << TEXTSEL_TEXT_LAYER);
        // A zero msg means the item is being disabled, and a disabled item asks to give up its
        // selection.
        if (!msg && item->m_selected) FrameNotify(frameId, CTL_TEXTSEL_NOTIFY_DESELECT, 0, 0);
        break;
    case FRAME_MSG_GET_INSETS:
        if (!result) ASSERT_TEXT("param");
        *(MathRect*)result = {1, 0, 1, 2};
        break;
    case FRAME_MSG_MOUSE_DOWN:
        SelectableMouseDown(hdr, item, *(const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_MOUSE_HOVER:
        // Hover changes only the highlight, which unselectable items never draw.
        if (item->m_selectable) Rebuild(frameId);
        break;
    case FRAME_MSG_MOUSE_MOVE:
        // Repeats on each move until the list has marked the item selected.
        if (item->m_selectable && !item->m_selected && (hdr->styles & CTL_TEXTSEL_STYLE_SELECT_ON_HOVER))
            FrameNotify(frameId, CTL_TEXTSEL_NOTIFY_SELECT, 0, 0);
        break;
    case FRAME_MSG_MOUSE_UP:
        SelectableMouseUp(hdr, *item, *(const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_MEASURE:
        MeasureSelectable(hdr, *item, *(const FrameMsgMeasure*)msg);
        break;
    case FRAME_MSG_TEXT_STYLE:
        Remeasure(frameId);
        break;
    case FRAME_MSG_TEXT_DECODED:
        if (IsCoded(*item)) {
            const FrameMsgTextDecoded& decoded = *(const FrameMsgTextDecoded*)msg;
            item->text.Decoded(decoded.text);
            Remeasure(frameId);
            // Notified after the decoded text is stored, so a receiver that reads or compares the
            // item sees the new text.
            FrameNotify(frameId, CTL_TEXTSEL_NOTIFY_DECODED, decoded.code, 0);
        }
        break;
    case FRAME_MSG_LANGUAGE:
        if (IsCoded(*item) && item->text.Redecode(frameId, ((const FrameMsgLanguage*)msg)->flag))
            Remeasure(frameId);
        break;
    default:
        break;
    }
}

} // namespace

// Control messages return straight from ItemMessage, which calls the base only for ids it does not
// know. Frame messages go on to the base after FrameMessage, provided the frame survived.
int32_t CtlTextSelectableProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    SItem* item = hdr->param ? (SItem*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_CREATE: {
        if (*hdr->param) ASSERT_TEXT("!*hdr.param");
        item = new SItem;
        item->frame = hdr->frameId;
        *hdr->param = (uintptr_t)item;
        if (hdr->styles & CTL_TEXTSEL_STYLE_SINGLE_LINE) item->textFlags = FRAME_TEXT_SINGLE_LINE;
        // The creation data points to a coded text pointer; when that is null the item starts
        // empty.
        if (const wchar* coded = (const wchar*)*(const uintptr_t*)msg)
            item->text.SetCoded(hdr->frameId, coded, 0);
        FrameSubscribeMsg(hdr->frameId, FRAME_MSG_LANGUAGE);
        return FrameCallBaseProc(hdr, msg, result);
    }
    case FRAME_MSG_DESTROY:
        delete item;
        *hdr->param = 0;
        return FrameCallBaseProc(hdr, msg, result);
    default:
        break;
    }
    if (!hdr->frameId) return FrameCallBaseProc(hdr, msg, result); // the class registry's messages
    if (!item) ASSERT_TEXT("ptr");
    if (hdr->msgId >= FRAME_MSG_EX) return ItemMessage(hdr, item, msg, result);
    FrameMessage(hdr, item, msg, result);
    // A notification sent while handling the message may have destroyed the frame, and the base
    // must not be called for it then.
    if (!FrameIsValid(hdr->frameId)) return 0;
    return FrameCallBaseProc(hdr, msg, result);
}

// ---- Thin functions ----

CtlTextSelectableNumber CtlTextSelectableGetNumber(uint32_t frameId) {
    // Preset to "no number", which is what the caller gets if the message goes unanswered.
    CtlTextSelectableNumber number = {-1, 0};
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_GET_NUMBER, 0, &number);
    return number;
}

uint32_t CtlTextSelectableIsSelectable(uint32_t frameId) {
    uint32_t selectable = 0;
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_IS_SELECTABLE, 0, &selectable);
    return selectable;
}

uint32_t CtlTextSelectableIsSelected(uint32_t frameId) {
    uint32_t selected = 0;
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_IS_SELECTED, 0, &selected);
    return selected;
}

void CtlTextSelectableGetText(uint32_t frameId, TArray<wchar>* unencodedText) {
    if (!unencodedText) ASSERT_TEXT("unencodedText");
    unencodedText->Trim(0);
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_GET_TEXT, 0, unencodedText);
}

void CtlTextSelectableSetNumber(uint32_t frameId, int32_t number, float width) {
    // A local is enough here because the handler copies both values before the send returns.
    const CtlTextSelectableNumber msg = {number, width};
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_SET_NUMBER, (uintptr_t)&msg, nullptr);
}

void CtlTextSelectableSetSelectable(uint32_t frameId, uint32_t selectable) {
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_SET_SELECTABLE, selectable, nullptr);
}

void CtlTextSelectableSetText(uint32_t frameId, const wchar* codedText) {
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_SET_TEXT, (uintptr_t)codedText, nullptr);
}

void CtlTextSelectableSetLiteral(uint32_t frameId, const wchar* text) {
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_SET_LITERAL, (uintptr_t)text, nullptr);
}

// ---- Natural order ----

namespace {

// Returns 16 for anything that is not a hexadecimal digit; as no base exceeds 16, that value ends
// the loop in ReadNumber.
unsigned DigitValue(wchar c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return 16;
}

// Reads the number at text (a digit) as C's unsigned conversion with base 0 does: "0x" and a hexadecimal
// digit read hexadecimal, a leading 0 octal, else decimal; saturates at the 32-bit maximum. Moves text on.
uint32_t ReadNumber(const wchar** text) {
    const wchar* p = *text;
    unsigned base = 10;
    if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16) {
        base = 16;
        p += 2;
    } else if (p[0] == u'0') {
        // An 8 or 9 after a leading 0 ends the number: "08" reads as 0 and leaves the 8 to be
        // compared as a character.
        base = 8;
    }
    uint64_t value = 0;
    // The cap is applied at each digit, so the 64-bit product cannot overflow however long the
    // digits run.
    for (unsigned digit; (digit = DigitValue(*p)) < base; ++p)
        value = std::min<uint64_t>(value * base + digit, 0xFFFFFFFFu);
    *text = p;
    return (uint32_t)value;
}

bool IsDigit(wchar c) {
    return c >= u'0' && c <= u'9';
}

int Sign(uint32_t a, uint32_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace

// Compares character by character, but reads a number wherever both strings have a digit. A
// difference in numbers is held back while the following characters match: "item2" against
// "item10" reaches the end and gives -1, while "2b" against "10a" gives 1 because b and a differ
// first. Different texts can tie, as "0x10" and "16" do.
int CtlTextNaturalCompare(const wchar* str1, const wchar* str2) {
    if (!str1) ASSERT_TEXT("str1");
    if (!str2) ASSERT_TEXT("str2");
    uint32_t number1 = 0, number2 = 0;
    for (;;) {
        if (IsDigit(*str1) && IsDigit(*str2)) {
            // A held difference must be settled before the next pair overwrites it: "1.5" against
            // "2.3" returns -1 here, at the 5 and the 3. Both numbers start at 0, so the first
            // pair passes.
            if (number1 != number2) return Sign(number1, number2);
            number1 = ReadNumber(&str1);
            number2 = ReadNumber(&str2);
        }
        // Also handles a digit facing a non-digit, and a string that ends early, whose terminator
        // sorts first.
        if (*str1 != *str2) return *str1 < *str2 ? -1 : 1;
        if (!*str1) return Sign(number1, number2);
        ++str1;
        ++str2;
    }
}

// Answers whether itemA belongs after itemB; ties give 0, so equal items do not ask to be swapped.
uint32_t CtlTextSelectableCompare(uint32_t itemA, uint32_t itemB) {
    TArray<wchar> a, b;
    CtlTextSelectableGetText(itemA, &a);
    CtlTextSelectableGetText(itemB, &b);
    return CtlTextNaturalCompare(a.Ptr(), b.Ptr()) > 0 ? 1 : 0;
}
