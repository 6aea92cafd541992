// CtlTextBtn.cpp: the text link button: its text (coded or plain), its colours, pressing and clicking with
// the mouse or with Enter and Space.
#include "Engine/Controls/CtlTextBtn.h"

#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlTextLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"

namespace {

// Keeps a link button's state in one SButton from create to destroy and turns presses into clicks.
// CtlTextBtnProc offers a message first to TextButtonMessage, which serves the control's own
// getters and setters, and then handles drawing, input and decoding itself. The pressed flag links
// the input events: a down event sets it, dragging updates it, and the up event clicks if it is
// still set. Under CTL_TEXTBTN_STYLE_NOTIFY_ON_PRESS the click goes out on the down event and the
// up event just clears the flag.
constexpr unsigned TEXTBTN_TEXT_LAYER = 6;
constexpr uint32_t KEY_ENTER = 20, KEY_SPACE = 21, KEY_PAD_ENTER = 105;
constexpr unsigned CURSOR_LINK = 1;

struct SButton {
    // True while a key or the first mouse button is held on the text; it also holds back
    // CTLTEXTBTN_MSG_CLICK.
    bool pressed = false;
    CtlTextHolder text;
    uint32_t colour = 0xFF64BEEB;
    uint32_t hoverColour = 0xFF78D2FF;
    uint32_t textFlags = 0x100;
};

bool IsPressKey(uint32_t key) {
    return key == KEY_ENTER || key == KEY_SPACE || key == KEY_PAD_ENTER;
}

void InvalidateTextButton(uint32_t frameId) {
    FrameContentInvalidate(frameId);
    FrameInvalidateSize(frameId);
}

void Click(uint32_t frameId, uintptr_t lparam) {
    FrameNotify(frameId, CTLTEXTBTN_NOTIFY_CLICK, 0, lparam);
}

// The colour is picked at paint time from the mouse focus and SButton keeps no hover state, so
// FRAME_MSG_MOUSE_HOVER has to invalidate the content for a change to show.
void DrawTextButton(const FrameMsgHdr* hdr, const SButton& button, const FrameMsgContent& content) {
    const wchar* text = button.text.Shown();
    if (!text) return;
    const uint32_t colour = FrameHasMouseFocus(hdr->frameId) ? button.hoverColour : button.colour;
    FrameContentAddText(hdr->frameId, text, (unsigned)-1, content.client, 4, FRAME_TEXT_STYLE_DEFAULT,
                        button.textFlags, colour, nullptr, nullptr, TEXTBTN_TEXT_LAYER);
}

void MeasureTextButton(const FrameMsgHdr* hdr, const SButton& button, const FrameMsgMeasure& measure) {
    const wchar* text = button.text.Shown();
    if (!text) return; // (0, 0)
    const MathRect box = {0, 0, measure.width, measure.height};
    FrameMeasureText(measure.result, hdr->frameId, text, (unsigned)-1, box, 0, FRAME_TEXT_STYLE_DEFAULT,
                     button.textFlags, nullptr);
}

// Handles a message of the control's own; false for others.
bool TextButtonMessage(const FrameMsgHdr* hdr, SButton* button, uintptr_t msg) {
    switch (hdr->msgId) {
    case CTLTEXTBTN_MSG_CLICK:
        if (!button->pressed) Click(hdr->frameId, 0);
        return true;
    case CTLTEXTBTN_MSG_GET_COLOR:
        *(uint32_t*)msg = button->colour;
        return true;
    case CTLTEXTBTN_MSG_GET_HOVER_COLOR:
        *(uint32_t*)msg = button->hoverColour;
        return true;
    case CTLTEXTBTN_MSG_GET_TEXT: {
        const CtlTextBtnText* out = (const CtlTextBtnText*)msg;
        if (!out || !out->text) ASSERT_TEXT("text");
        const wchar* shown = button->text.Shown();
        // A size of 0 has no room even for a terminator, so nothing is written then.
        if (out->chars) StrCopy(out->text, shown ? shown : u"", out->chars);
        return true;
    }
    case CTLTEXTBTN_MSG_GET_TEXT_LENGTH: {
        if (!msg) ASSERT_TEXT("textLen");
        const wchar* shown = button->text.Shown();
        *(uint32_t*)msg = shown ? StrLen(shown) : 0;
        return true;
    }
    case CTLTEXTBTN_MSG_SET_COLOR:
        button->colour = *(const uint32_t*)msg;
        // Colours do not affect the extent, so a repaint is enough; text flags and a new coded
        // text also invalidate the size.
        FrameContentInvalidate(hdr->frameId);
        return true;
    case CTLTEXTBTN_MSG_SET_TEXT_FLAGS:
        button->textFlags = *(const uint32_t*)msg;
        InvalidateTextButton(hdr->frameId);
        return true;
    case CTLTEXTBTN_MSG_SET_HOVER_COLOR:
        button->hoverColour = *(const uint32_t*)msg;
        FrameContentInvalidate(hdr->frameId);
        return true;
    case CTLTEXTBTN_MSG_SET_TEXT:
        // msg points to the string pointer here, unlike the label's message, which carries the
        // string itself.
        button->text.SetCoded(hdr->frameId, *(const wchar* const*)msg, 0);
        InvalidateTextButton(hdr->frameId);
        return true;
    case CTLTEXTBTN_MSG_SET_LITERAL: {
        const CtlTextBtnText* in = (const CtlTextBtnText*)msg;
        button->text.SetLiteral(in->text, in->chars);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

int32_t CtlTextBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    SButton* button = hdr->param ? (SButton*)*hdr->param : nullptr;
    const uint32_t frameId = hdr->frameId;
    const bool onPress = hdr->styles & CTL_TEXTBTN_STYLE_NOTIFY_ON_PRESS;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_CREATE: {
        button = new SButton;
        // Marks the empty holder as plain. Shown() is still null because the buffer is empty, and
        // SetCoded below turns the state to pending.
        button->text.decodedStart = 0;
        *hdr->param = (uintptr_t)button;
        const wchar* coded = (const wchar*)*(const uintptr_t*)msg;
        if (coded) button->text.SetCoded(frameId, coded, 0);
        FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE);
        FrameSetCursor(frameId, CURSOR_LINK);
        return FrameCallBaseProc(hdr, msg, result);
    }
    case FRAME_MSG_DESTROY:
        delete button;
        if (hdr->param) *hdr->param = 0;
        return FrameCallBaseProc(hdr, msg, result);
    default:
        break;
    }
    if (!button) return FrameCallBaseProc(hdr, msg, result);
    // The control's own messages still go on to the base procedure after they are handled.
    if (TextButtonMessage(hdr, button, msg)) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case FRAME_MSG_CONTENT:
        DrawTextButton(hdr, *button, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_MEASURE:
        MeasureTextButton(hdr, *button, *(const FrameMsgMeasure*)msg);
        break;
    case FRAME_MSG_KEY_DOWN:
        if (!IsPressKey(((const FrameMsgKey*)msg)->key)) break;
        button->pressed = true;
        if (onPress) Click(frameId, 0);
        return 0; // the press is the button's alone
    case FRAME_MSG_KEY_UP:
        // The up event needs a press the button holds itself: a key that went down while another
        // frame had the focus does not click here.
        if (IsPressKey(((const FrameMsgKey*)msg)->key) && button->pressed) {
            button->pressed = false;
            if (!onPress) Click(frameId, 0);
        }
        break;
    case FRAME_MSG_KEY_FOCUS:
        FrameContentInvalidate(frameId);
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)msg;
        if (mouse->button != 0) break;
        button->pressed = true;
        if (onPress) Click(frameId, mouse->flags & 1);
        if (!FrameIsValid(frameId)) return 0; // the click's handler closed the button
        break;
    }
    case FRAME_MSG_MOUSE_HOVER:
        FrameContentInvalidate(frameId);
        FrameNotify(frameId, CTLTEXTBTN_NOTIFY_HOVER, msg, 0);
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)msg;
        // While bit 0 of the button state is set the flag follows the pointer: leaving the text
        // clears it, so a release outside clicks nothing, and coming back before the release sets
        // it again.
        if (mouse->buttonState & 1) button->pressed = mouse->over != 0;
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)msg;
        if (mouse->button != 0 || !button->pressed) break;
        // Cleared before the click, as the parent's handler may close the button and so delete
        // this object.
        button->pressed = false;
        // The pointer's place is tested here too, as the flag is no newer than the last down or
        // move message.
        if (mouse->over && !onPress) Click(frameId, 0);
        if (!FrameIsValid(frameId)) return 0;
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        InvalidateTextButton(frameId);
        break;
    case FRAME_MSG_TEXT_DECODED: {
        const FrameMsgTextDecoded* decoded = (const FrameMsgTextDecoded*)msg;
        button->text.Decoded(decoded->text);
        InvalidateTextButton(frameId);
        FrameNotify(frameId, CTLTEXTBTN_NOTIFY_DECODED, decoded->code, 0);
        break;
    }
    case FRAME_MSG_LANGUAGE:
        // A plain or empty text answers false and needs no repaint. Otherwise the old text is gone
        // until FRAME_MSG_TEXT_DECODED, so content and size are invalidated both now and then.
        if (button->text.Redecode(frameId, ((const FrameMsgLanguage*)msg)->flag))
            InvalidateTextButton(frameId);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void CtlTextBtnGetText(uint32_t frameId, wchar* text, unsigned chars) {
    if (!text) ASSERT_TEXT("text");
    CtlTextBtnText out = {text, chars};
    FrameSendMsg(frameId, CTLTEXTBTN_MSG_GET_TEXT, (uintptr_t)&out, nullptr);
}

void CtlTextBtnSetTextFlags(uint32_t frameId, uint32_t flags) {
    // The message takes an address, so the local argument has to live until FrameSendMsg returns;
    // the getters and setters below work the same way.
    FrameSendMsg(frameId, CTLTEXTBTN_MSG_SET_TEXT_FLAGS, (uintptr_t)&flags, nullptr);
}

void CtlTextBtnSetText(uint32_t frameId, const wchar* codedText) {
    if (!codedText) ASSERT_TEXT("codedText");
    FrameSendMsg(frameId, CTLTEXTBTN_MSG_SET_TEXT, (uintptr_t)&codedText, nullptr);
}

// maxChars lets a caller pass part of a longer string, as CtlTextMl does with a single line of its
// decoded text.
void CtlTextBtnSetLiteral(uint32_t frameId, const wchar* text, unsigned maxChars) {
    if (!text) ASSERT_TEXT("text");
    // The cast drops const to share the getter's struct; the set message reads the text and does
    // not write to it.
    CtlTextBtnText in = {(wchar*)text, maxChars};
    FrameSendMsg(frameId, CTLTEXTBTN_MSG_SET_LITERAL, (uintptr_t)&in, nullptr);
}
