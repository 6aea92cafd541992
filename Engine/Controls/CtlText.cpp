// CtlText.cpp: the static label: a coded string and its decoded text (or a plain text) in one buffer,
// drawn in content layer 6 and measured with the toolkit's text layout.
#include "Engine/Controls/CtlText.h"

#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlTextLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"

namespace {

// Runs a label frame from one SLabel, allocated on create and kept in the frame's param slot. The
// CtlText functions turn their arguments into messages to CtlTextProc, which changes the label and
// invalidates its content and, where the extent can change, its size. A coded string makes a round
// trip: SetCoded asks for the decode, FRAME_MSG_TEXT_DECODED brings the text back, and until then
// Shown() is null and nothing is drawn. CtlTextHolder at the end also serves the text button and
// the marked-up text.
constexpr unsigned LABEL_TEXT_LAYER = 6;

struct SLabel {
    CtlTextHolder text;
    uint32_t colour = 0;
    uint32_t textFlags = 0;
};

// Each style bit is tested on its own, so combinations add up: styles 0x14000 hold 0x4000 and
// 0x10000 and give 1 | 8 = 9. Drawing and measuring both take their flags from here, which keeps
// the two in step.
uint32_t DrawFlags(uint32_t styles) {
    static const uint32_t MAP[][2] = {{0x4000, 1}, {0x8000, 2}, {0x10000, 8}, {0x20000, 4}, {0x80000, 0x10}};
    uint32_t flags = 0;
    for (const auto& entry : MAP)
        if (styles & entry[0]) flags |= entry[1];
    return flags;
}

void InvalidateLabel(uint32_t frameId) {
    FrameContentInvalidateLayers(frameId, 1u << LABEL_TEXT_LAYER);
    FrameInvalidateSize(frameId);
}

void DrawLabel(const FrameMsgHdr* hdr, const SLabel* label, const FrameMsgContent& content) {
    const wchar* text = label->text.Shown();
    if (!text || !(content.layerMask & (1u << LABEL_TEXT_LAYER))) return;
    const MathRect box = {0, 0, content.width, content.height};
    FrameContentAddText(hdr->frameId, text, (unsigned)-1, box, DrawFlags(hdr->styles),
                        FRAME_TEXT_STYLE_DEFAULT, label->textFlags, label->colour, nullptr, nullptr,
                        LABEL_TEXT_LAYER);
}

// Without a shown text the label is 0 wide, and under CTLTEXT_STYLE_ONE_LINE still one line high,
// so a row keeps its height while a decode is pending. An empty plain text counts as shown and is
// measured by the toolkit.
void MeasureLabel(const FrameMsgHdr* hdr, const SLabel& label, const FrameMsgMeasure& measure) {
    const wchar* text = label.text.Shown();
    if (text) {
        const MathRect box = {0, 0, measure.width, measure.height};
        FrameMeasureText(measure.result, hdr->frameId, text, (unsigned)-1, box, DrawFlags(hdr->styles),
                         FRAME_TEXT_STYLE_DEFAULT, label.textFlags, nullptr);
    } else {
        *measure.result = {0, hdr->styles & CTLTEXT_STYLE_ONE_LINE ? FrameGetTextHeight(hdr->frameId) : 0};
    }
}

} // namespace

int32_t CtlTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The slot can be missing, or still empty before FRAME_MSG_CREATE; label is null then, and the
    // check after the first switch sends such messages to the base.
    SLabel* label = hdr->param ? (SLabel*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_CREATE: {
        label = new SLabel;
        *hdr->param = (uintptr_t)label;
        const wchar* coded = (const wchar*)*(const uintptr_t*)msg;
        if (coded) label->text.SetCoded(hdr->frameId, coded, 0);
        FrameSetMouseMask(hdr->frameId, 0, 0xFFFFFFFF); // a label never catches the mouse
        FrameSetGamepadFlags(hdr->frameId, 0, 0x30);
        FrameSubscribeMsg(hdr->frameId, FRAME_MSG_LANGUAGE);
        return FrameCallBaseProc(hdr, msg, result);
    }
    case FRAME_MSG_DESTROY:
        if (label) {
            delete label;
            *hdr->param = 0;
        }
        return FrameCallBaseProc(hdr, msg, result);
    default:
        break;
    }
    if (!label) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case FRAME_MSG_CONTENT:
        DrawLabel(hdr, label, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_MEASURE:
        MeasureLabel(hdr, *label, *(const FrameMsgMeasure*)msg);
        break;
    case FRAME_MSG_TEXT_STYLE:
        FrameContentInvalidate(hdr->frameId);
        FrameInvalidateSize(hdr->frameId);
        break;
    case FRAME_MSG_TEXT_DECODED: {
        const FrameMsgTextDecoded* decoded = (const FrameMsgTextDecoded*)msg;
        label->text.Decoded(decoded->text);
        InvalidateLabel(hdr->frameId);
        FrameNotify(hdr->frameId, CTLTEXT_NOTIFY_DECODED, decoded->code, 0);
        break;
    }
    case FRAME_MSG_LANGUAGE:
        // The broadcast's flag goes in as the decode's user value and comes back as the wparam of
        // CTLTEXT_NOTIFY_DECODED. Redecode takes the old text away, so the label is invalidated
        // now and again when the new text arrives.
        if (label->text.Redecode(hdr->frameId, ((const FrameMsgLanguage*)msg)->flag))
            InvalidateLabel(hdr->frameId);
        break;
    case CTLTEXT_MSG_GET_CODED_TEXT: {
        // A decoded text may follow in the same buffer; StrLen stops at the first terminator, so
        // just the coded or plain text is copied.
        const wchar* first = label->text.First();
        ((TArray<wchar>*)result)->Assign(first, StrLen(first) + 1);
        return 0;
    }
    case CTLTEXT_MSG_GET_COLOR:
        *(uint32_t*)result = label->colour;
        return 0;
    case CTLTEXT_MSG_GET_DECODED_TEXT: {
        const wchar* shown = label->text.Shown();
        ((TArray<wchar>*)result)->Assign(shown ? shown : u"", shown ? StrLen(shown) + 1 : 1);
        return 0;
    }
    case CTLTEXT_MSG_SET_COLOR: {
        const uint32_t colour = *(const uint32_t*)msg;
        if (colour == label->colour) return 0;
        label->colour = colour;
        // A colour leaves the extent as it was, so the size stays valid; text flags can change it
        // and invalidate both.
        FrameContentInvalidateLayers(hdr->frameId, 1u << LABEL_TEXT_LAYER);
        return 0;
    }
    case CTLTEXT_MSG_SET_TEXT_FLAGS:
        if ((uint32_t)msg == label->textFlags) return 0;
        label->textFlags = (uint32_t)msg;
        FrameContentInvalidateLayers(hdr->frameId, 1u << LABEL_TEXT_LAYER);
        FrameInvalidateSize(hdr->frameId);
        return 0;
    case CTLTEXT_MSG_SET_TEXT:
        label->text.SetCoded(hdr->frameId, (const wchar*)msg, 0);
        InvalidateLabel(hdr->frameId);
        return 0;
    case CTLTEXT_MSG_SET_LITERAL:
        label->text.SetLiteral((const wchar*)msg, ~0u);
        InvalidateLabel(hdr->frameId);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void CtlTextGetCodedText(uint32_t frameId, TArray<wchar>* codedText) {
    if (!codedText) ASSERT_TEXT("codedText");
    FrameSendMsg(frameId, CTLTEXT_MSG_GET_CODED_TEXT, 0, codedText);
}

uint32_t CtlTextGetColor(uint32_t frameId) {
    uint32_t colour = 0;
    FrameSendMsg(frameId, CTLTEXT_MSG_GET_COLOR, 0, &colour);
    return colour;
}

void CtlTextGetDecodedText(uint32_t frameId, TArray<wchar>* decodedText) {
    if (!decodedText) ASSERT_TEXT("decodedText");
    // Emptied first, so that a frame that does not answer the message leaves no old text behind.
    decodedText->Trim(0);
    FrameSendMsg(frameId, CTLTEXT_MSG_GET_DECODED_TEXT, 0, decodedText);
}

void CtlTextSetColor(uint32_t frameId, uint32_t color) {
    FrameSendMsg(frameId, CTLTEXT_MSG_SET_COLOR, (uintptr_t)&color, nullptr);
}

void CtlTextSetTextFlags(uint32_t frameId, uint32_t flags) {
    FrameSendMsg(frameId, CTLTEXT_MSG_SET_TEXT_FLAGS, flags, nullptr);
}

void CtlTextSetText(uint32_t frameId, const wchar* codedText) {
    if (!codedText) ASSERT_TEXT("codedText");
    FrameSendMsg(frameId, CTLTEXT_MSG_SET_TEXT, (uintptr_t)codedText, nullptr);
}

void CtlTextSetLiteral(uint32_t frameId, const wchar* text) {
    if (!text) ASSERT_TEXT("text");
    FrameSendMsg(frameId, CTLTEXT_MSG_SET_LITERAL, (uintptr_t)text, nullptr);
}

// ---- The text both text controls hold ----

const wchar* CtlTextHolder::Shown() const {
    // Both tests are needed: a holder that was given no text has an empty buffer, and one that
    // waits for a decode holds just the coded string, which must not be shown.
    return buffer.Count() && decodedStart != DECODE_PENDING ? buffer.Ptr() + decodedStart : nullptr;
}

const wchar* CtlTextHolder::First() const {
    return buffer.Count() ? buffer.Ptr() : u"";
}

// The state turns to pending before the request goes out, so Decoded() finds it right whenever the
// answer comes.
void CtlTextHolder::SetCoded(uint32_t frameId, const wchar* coded, uint32_t code) {
    buffer.Assign(coded, StrLen(coded) + 1);
    decodedStart = DECODE_PENDING;
    FrameDecodeText(frameId, code, buffer.Ptr());
}

// maxChars also bounds the read, so text needs no terminator within that many characters. With
// "north" and 3 the buffer becomes "nor" and a terminator, 4 elements.
void CtlTextHolder::SetLiteral(const wchar* text, unsigned maxChars) {
    unsigned chars = 0;
    while (chars < maxChars && text[chars]) ++chars;
    buffer.Assign(text, chars);
    buffer.Add(0);
    decodedStart = 0;
}

// Behind a coded string of 5 characters the decoded text starts at 6, and 3 decoded characters
// bring the count to 10. A further call without a new request trims back to 6 first, so decoded
// texts do not pile up; CtlTextMl uses this to put a filtered text in place of the decoded one.
void CtlTextHolder::Decoded(const wchar* text) {
    // The coded string stays in front: a later language change decodes it again.
    if (decodedStart != DECODE_PENDING) buffer.Trim(StrLen(buffer.Ptr()) + 1);
    decodedStart = (int32_t)buffer.Count();
    buffer.Add(text, StrLen(text) + 1);
}

bool CtlTextHolder::Redecode(uint32_t frameId, uint32_t code) {
    // A start of 0 marks a plain text, which has no coded form to decode. A decode that is still
    // pending is simply asked for again.
    if (!buffer.Count() || decodedStart == 0) return false;
    buffer.Trim(StrLen(buffer.Ptr()) + 1);
    decodedStart = DECODE_PENDING;
    FrameDecodeText(frameId, code, buffer.Ptr());
    return true;
}
