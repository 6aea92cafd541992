// CtlTextMl.cpp: the marked-up text control: its coded and decoded text, drawing, measuring, the image and
// anchor children of each layout, anchor clicks and the anchor report.
#include "Engine/Controls/CtlTextMl.h"

#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Controls/CtlTextLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"

#include <string>
#include <vector>

using namespace CtlTextMl;

namespace {

// Shows marked-up text by walking it through Markup with different callbacks for each job. Walk
// starts every pass over the decoded text: MeasureSnippet finds the extent, DrawSnippet paints,
// ChildSnippet and ChildImage build anchor buttons and image frames on layout, and CollectSnippet
// gathers the anchors for the parent. The callbacks lay runs out with the same flags and text
// style, which keeps the passes aligned. New text enters through SetText and, once decoded,
// MarkupDecoded, which invalidates everything so that the passes run again. Clicks on children
// come back to Notified, which turns them into anchor values.
constexpr unsigned TEXTML_TEXT_LAYER = 6;
// The child codes tell Notified and AnchorText what a child is; a plain image has its own code, so
// notifications from it are ignored.
constexpr uint32_t CODE_IMAGE = 0, CODE_ANCHOR_IMAGE = 1, CODE_ANCHOR_TEXT = 2;
constexpr unsigned NOTIFY_IMAGE_PRESS = 8; // the image control's press
constexpr float UNBOUNDED = 1e6f;

// One record for each anchor button, thus for each line of an anchor: an anchor broken over three
// lines has three records with the same value and text.
struct AnchorParam {
    int32_t anchorValue;
    wchar anchorText[ANCHOR_TEXT_CHARS + 1];
};

struct SControl {
    CtlTextHolder text;
    unsigned filter = 0;
    uint32_t frameId = 0;
    TextStyle base = {};
    // Why indices: a frame's user data is 32 bits, so an anchor button keeps its record's index here.
    std::vector<AnchorParam> anchorParams;
    std::vector<HGrMaterial> images;

    SControl() {
        base.anchorValue = 0;
        base.anchorColor = 0xFF64BEEB;
        base.anchorTextFlags = TEXT_FLAG_UNDERLINE;
        base.anchorHoverColor = 0xFF78D2FF;
        base.textStyle = FRAME_TEXT_STYLE_DEFAULT;
    }
    // A start above 0 means a decoded text behind its coded string; a pending decode (-1) gives
    // null.
    const wchar* Decoded() const { return text.decodedStart > 0 ? text.Shown() : nullptr; }
};

// What a walk needs besides the control: the frame's styles and what it collects.
struct Pass {
    SControl* control;
    uint32_t styles;
    std::vector<std::pair<int32_t, std::u16string>>* anchors; // collecting only
};

uint32_t LayoutFlags(uint32_t styles) {
    return styles & CTLTEXTML_STYLE_SINGLE_LINE_FLAG ? (uint32_t)FRAME_TEXT_SINGLE_LINE : 0u;
}
// Inside an anchor its flags are added to the text's own, whereas Colour replaces the text colour
// with the anchor's.
uint32_t FontFlags(const TextStyle& style) {
    return style.insideAnchor ? style.textFlags | style.anchorTextFlags : style.textFlags;
}
uint32_t Colour(const TextStyle& style) {
    return style.insideAnchor ? style.anchorColor : style.textColor;
}

// Lays count characters out without drawing; the lines are appended to lines when given.
void MeasureRun(const Pass& pass, const TextStyle& style, const MathRect& rect, MathVec2* pen,
                MathRect* bounds, unsigned* chars, const wchar* text, TArray<FrameTextLine>* lines) {
    // chars works both ways: its value is the number of characters to lay out, and through params
    // its address receives the toolkit's count. bounds and pen are handed over by address too, so
    // the caller finds them updated for this run.
    FrameTextParams params = {FRAME_TEXT_WANT_BOUNDS | FRAME_TEXT_WANT_CHARS | FRAME_TEXT_WANT_PEN, bounds,
                              chars, lines, pen};
    if (lines) params.flags |= FRAME_TEXT_WANT_LINES;
    MathVec2 size;
    FrameMeasureText(&size, pass.control->frameId, text, *chars, rect, LayoutFlags(pass.styles),
                     style.textStyle, FontFlags(style), &params);
}

void MeasureSnippet(const TextStyle& style, const MathRect& rect, MathVec2* pen, MathRect* bounds,
                    unsigned* chars, const wchar* text, void* state) {
    MeasureRun(*(const Pass*)state, style, rect, pen, bounds, chars, text, nullptr);
}

void DrawSnippet(const TextStyle& style, const MathRect& rect, MathVec2* pen, MathRect* bounds,
                 unsigned* chars, const wchar* text, void* state) {
    const Pass& pass = *(const Pass*)state;
    // Reported anchors are not shown; their place is kept.
    if (style.insideAnchor && (pass.styles & CTLTEXTML_STYLE_REPORT_ANCHORS)) {
        // Measuring still moves the pen past the hidden run, so the text after it lands where the
        // other passes put it.
        MeasureRun(pass, style, rect, pen, bounds, chars, text, nullptr);
        return;
    }
    FrameTextParams params = {FRAME_TEXT_WANT_BOUNDS | FRAME_TEXT_WANT_CHARS | FRAME_TEXT_WANT_PEN, bounds,
                              chars, nullptr, pen};
    FrameContentAddText(pass.control->frameId, text, *chars, rect, LayoutFlags(pass.styles), style.textStyle,
                        FontFlags(style), Colour(style), &params, nullptr, TEXTML_TEXT_LAYER);
}

void CollectSnippet(const TextStyle& style, const MathRect& rect, MathVec2* pen, MathRect* bounds,
                    unsigned* chars, const wchar* text, void* state) {
    const Pass& pass = *(const Pass*)state;
    // Measured first, because *chars then holds the count laid out, which is what the copy below
    // takes. The run has no terminator of its own, hence the copy into a string.
    MeasureRun(pass, style, rect, pen, bounds, chars, text, nullptr);
    if (style.insideAnchor) pass.anchors->emplace_back(style.anchorValue, std::u16string(text, *chars));
}

void ChildSnippet(const TextStyle& style, const MathRect& rect, MathVec2* pen, MathRect* bounds,
                  unsigned* chars, const wchar* text, void* state) {
    const Pass& pass = *(const Pass*)state;
    // No child is made here: plain text is painted by DrawSnippet, and reported anchors are left
    // to the parent. The run is still measured to move the pen.
    if (!style.insideAnchor || (pass.styles & CTLTEXTML_STYLE_REPORT_ANCHORS)) {
        MeasureRun(pass, style, rect, pen, bounds, chars, text, nullptr);
        return;
    }
    TArray<FrameTextLine> lines;
    MeasureRun(pass, style, rect, pen, bounds, chars, text, &lines);
    SControl* control = pass.control;
    AnchorParam param = {style.anchorValue, {}};
    StrCopy(param.anchorText, style.anchorText, ANCHOR_TEXT_CHARS + 1);
    const uint32_t buttonStyle =
        pass.styles & CTLTEXTML_STYLE_ANCHOR_ON_PRESS ? CTL_TEXTBTN_STYLE_NOTIFY_ON_PRESS : 0;
    // A button is one rectangle, so a wrapped anchor gets one for each line. Line breaks at the
    // end are cut: 6 characters ending in a carriage return and a line feed leave 4, and a line of
    // nothing but breaks gets no button.
    for (unsigned i = 0; i < lines.Count(); ++i) {
        const FrameTextLine& line = lines[i];
        unsigned count = line.chars;
        while (count && (line.start[count - 1] == '\n' || line.start[count - 1] == '\r')) --count;
        if (!count) continue;
        const uint32_t button =
            FrameCreate(control->frameId, buttonStyle, CODE_ANCHOR_TEXT, CtlTextBtnProc, 0, nullptr);
        // The record goes in first, so its index is size - 1. LayoutMarkup clears the records
        // together with the children, which keeps the indices matched to the buttons.
        control->anchorParams.push_back(param);
        FrameSetUserData(button, (uint32_t)control->anchorParams.size() - 1);
        // line.start has no terminator at the line's end; count bounds it, and the button copies
        // the characters into its own buffer.
        CtlTextBtnSetLiteral(button, line.start, count);
        FrameSendMsg(button, CTLTEXTBTN_MSG_SET_COLOR, (uintptr_t)&style.anchorColor, nullptr);
        FrameSendMsg(button, CTLTEXTBTN_MSG_SET_HOVER_COLOR, (uintptr_t)&style.anchorHoverColor, nullptr);
        CtlTextBtnSetTextFlags(button, style.anchorTextFlags);
        FrameSetRect(button, {line.rect.x0, line.rect.y0},
                     {line.rect.x1 - line.rect.x0, line.rect.y1 - line.rect.y0});
    }
}

void ChildImage(const TextStyle& style, HGrMaterial material, const MathVec2& position, const MathVec2& size,
                const MathVec2& artSize, const MathVec2& viewPos, const MathVec2& viewSize, void* state) {
    const Pass& pass = *(const Pass*)state;
    const bool anchor = style.insideAnchor != 0;
    const uint32_t image = FrameCreate(pass.control->frameId, 0, anchor ? CODE_ANCHOR_IMAGE : CODE_IMAGE,
                                       CtlImgProc, 0, nullptr);
    FrameSetRect(image, position, size);
    // The view is given in the units of artSize and becomes fractions: a view of 128 x 64 at (64,
    // 32) in art of 256 x 128 gives an extent of (0.5, 0.5) and an offset of (0.25, 0.25). artSize
    // must not be 0 on either axis.
    CtlImgSetImage(image, material, size, {viewSize.x / artSize.x, viewSize.y / artSize.y},
                   {viewPos.x / artSize.x, viewPos.y / artSize.y});
    if (anchor) {
        FrameSetMouseMask(image, 0x11, 0);
        // An image stores the anchor value itself, where a button stores the index of a record.
        FrameSetUserData(image, (uint32_t)style.anchorValue);
    } else {
        FrameSetMouseMask(image, 0, 0xFFFFFFFF);
    }
}

// One walk over the decoded text in {0, 0, size}; answers the bounds.
MathRect Walk(SControl* control, uint32_t styles, const MathVec2& size, FSnippet snippet, FImage image,
              std::vector<std::pair<int32_t, std::u16string>>* anchors = nullptr) {
    Pass pass = {control, styles, anchors};
    // An inverted rectangle stands for nothing laid out. FRAME_MSG_MEASURE tests for it and then
    // leaves its result alone, which also covers a pending decode.
    MathRect bounds = {0, 0, -1, -1};
    const wchar* text = control->Decoded();
    if (!text) return bounds;
    Markup(control->base, FrameGetTextHeight(control->frameId), {0, 0, size.x, size.y}, &bounds, text,
           control->images.data(), (unsigned)control->images.size(), image, snippet, &pass);
    return bounds;
}

// All three are needed: the layout rebuilds the anchor and image children, the size is measured
// anew, and the content repaints the text.
void InvalidateAll(uint32_t frameId) {
    FrameInvalidateLayout(frameId);
    FrameInvalidateSize(frameId);
    FrameContentInvalidate(frameId);
}

void ReleaseImages(SControl* control) {
    for (HGrMaterial material : control->images) HandleCloseIfValid(material);
    control->images.clear();
}

void SetText(SControl* control, const wchar* coded, unsigned imageCount, const wchar* const* files) {
    if (!coded) ASSERT_TEXT("codedText");
    if (imageCount && !files) ASSERT_TEXT("imageFiles");
    ReleaseImages(control);
    for (unsigned i = 0; i < imageCount; ++i) {
        if (!files[i]) ASSERT_TEXT("imageFiles[i]");
        HGrTexture texture = GrTextureCreateFromFile(files[i], 48);
        const uint32_t operation = 7, layerFlags = 410;
        // An image whose material cannot be made stays empty; its index still counts.
        control->images.push_back(
            texture ? GrMaterialCreate(1, &texture, &operation, &layerFlags, 0, 0, 0x20003E0, 0) : nullptr);
        HandleCloseIfValid(texture);
    }
    // From here until the decode's answer Decoded() is null, so the passes that follow
    // InvalidateAll clear away the old text and its children.
    control->text.SetCoded(control->frameId, coded, 0);
    InvalidateAll(control->frameId);
}

void MarkupDecoded(const FrameMsgHdr* hdr, SControl* control, const FrameMsgTextDecoded& decoded) {
    const uint32_t frameId = hdr->frameId;
    // Stored before the parent is asked, so the decoded text is in place if the filter's handler
    // leaves nothing usable behind.
    control->text.Decoded(decoded.text);
    if (control->filter) {
        // The parent edits this copy in place. The second Decoded() below replaces the first text
        // but keeps the coded string in front, so a later decode offers the text to the filter
        // again.
        TArray<wchar> offered;
        offered.Assign(decoded.text, StrLen(decoded.text) + 1);
        FrameNotify(frameId, CTLTEXTML_NOTIFY_FILTER, 0, (uintptr_t)&offered);
        // The handler may have destroyed the frame, and control with it, so control must not be
        // touched before this test.
        if (!FrameIsValid(frameId)) return;
        // What the parent left must be a terminated text; anything else keeps the decoded text.
        if (offered.Count() && offered[offered.Count() - 1] == 0) control->text.Decoded(offered.Ptr());
    }
    InvalidateAll(frameId);
    FrameNotify(frameId, CTLTEXTML_NOTIFY_DECODED, decoded.code, 0);
    if (!FrameIsValid(frameId) || !FrameTestStyles(frameId, CTLTEXTML_STYLE_REPORT_ANCHORS)) return;
    std::vector<std::pair<int32_t, std::u16string>> anchors;
    // The box is so large that its width does not wrap the text, so the report does not depend on
    // the frame's size.
    Walk(control, hdr->styles, {UNBOUNDED, UNBOUNDED}, CollectSnippet, nullptr, &anchors);
    std::vector<CtlTextMlAnchorSnippet> snippets;
    // The snippets point into the strings of anchors, which does not grow any more. They are valid
    // during the notification; a parent that needs them later has to copy them.
    for (const auto& anchor : anchors) snippets.push_back({anchor.first, anchor.second.c_str()});
    const CtlTextMlAnchorList list = {snippets.data(), (unsigned)snippets.size()};
    FrameNotify(frameId, CTLTEXTML_NOTIFY_ANCHORS, 0, (uintptr_t)&list);
}

void LayoutMarkup(const FrameMsgHdr* hdr, SControl* control, const FrameMsgLayout& layout) {
    // Children and records are dropped together and built anew, so the frame id of an anchor
    // button does not outlast a layout.
    control->anchorParams.clear();
    FrameDestroyChildren(hdr->frameId);
    Walk(control, hdr->styles, {layout.width, layout.height}, ChildSnippet, ChildImage);
}

// Copies what anchor buttons with value show (all joined, or only the first's "text=") into dest.
void AnchorText(const SControl* control, const CtlTextMlAnchorQuery& query, wchar* dest, bool paramText) {
    if (!dest) ASSERT_TEXT("dest");
    // With a size of 0 there is no room for a terminator. Otherwise dest is terminated before the
    // search, so an unknown value answers an empty string.
    if (!query.maxChars) return;
    dest[0] = 0;
    unsigned used = 0;
    for (uint32_t child = FrameGetRelated(control->frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelated(control->frameId, FRAME_REL_CHILD_NEXT, child)) {
        if (FrameGetChildCode(child) != CODE_ANCHOR_TEXT) continue;
        const uint32_t index = FrameGetUserData(child);
        if (index >= control->anchorParams.size() ||
            control->anchorParams[index].anchorValue != query.anchorValue)
            continue;
        if (paramText) {
            StrCopy(dest, control->anchorParams[index].anchorText, query.maxChars);
            return;
        }
        // One place stays reserved for the terminator. With maxChars 8 and a first line "north"
        // used is 5, and the next button can add 2 characters; used is then 7 and the loop ends
        // here.
        if (used + 1 >= query.maxChars) return;
        CtlTextBtnGetText(child, dest + used, query.maxChars - used);
        used += StrLen(dest + used);
    }
}

void Notified(const FrameMsgHdr* hdr, const SControl* control, const FrameNotifyRecord& record) {
    int32_t value = 0;
    if (record.childCode == CODE_ANCHOR_IMAGE && record.notifyId == NOTIFY_IMAGE_PRESS) {
        value = (int32_t)FrameGetUserData(record.childId);
    } else if (record.childCode == CODE_ANCHOR_TEXT && record.notifyId == CTLTEXTBTN_NOTIFY_CLICK) {
        const uint32_t index = FrameGetUserData(record.childId);
        if (index >= control->anchorParams.size()) return;
        value = control->anchorParams[index].anchorValue;
    } else {
        return;
    }
    // The sign survives the 32-bit user data and the widening: -1 is stored as 0xFFFFFFFF, read
    // back as -1 and passed through intptr_t.
    FrameNotify(hdr->frameId, CTLTEXTML_NOTIFY_ANCHOR, (uintptr_t)(intptr_t)value, record.lparam);
}

// Setting the same value again does no layout work. T is deduced from both field and value, so
// their types must match, hence the casts at the callers.
template <class T> void SetIfChanged(uint32_t frameId, T* field, T value) {
    if (*field == value) return;
    *field = value;
    InvalidateAll(frameId);
}

int32_t MarkupMessage(const FrameMsgHdr* hdr, SControl* control, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case CTLTEXTML_MSG_REDECODE:
        // Sends the text through the filter again by way of a new decode. While one is pending
        // nothing is asked, as its answer meets the filter anyway.
        if (control->filter && control->Decoded()) control->text.Redecode(hdr->frameId, 0);
        return 0;
    case CTLTEXTML_MSG_GET_ANCHOR_TEXT:
    case CTLTEXTML_MSG_GET_ANCHOR_PARAM_TEXT:
        if (!msg) ASSERT_TEXT("query");
        AnchorText(control, *(const CtlTextMlAnchorQuery*)msg, (wchar*)result,
                   hdr->msgId == CTLTEXTML_MSG_GET_ANCHOR_PARAM_TEXT);
        return 0;
    case CTLTEXTML_MSG_GET_DECODED_TEXT: {
        if (!result) ASSERT_TEXT("dest");
        const wchar* decoded = control->Decoded();
        if (!decoded) decoded = u"";
        ((TArray<wchar>*)result)->Assign(decoded, StrLen(decoded) + 1);
        return 0;
    }
    case CTLTEXTML_MSG_GET_CODED_TEXT: {
        if (!result) ASSERT_TEXT("dest");
        const wchar* coded = control->text.First();
        ((TArray<wchar>*)result)->Assign(coded, StrLen(coded) + 1);
        return 0;
    }
    case CTLTEXTML_MSG_SET_ANCHOR_COLOR:
        SetIfChanged(hdr->frameId, &control->base.anchorColor, *(const uint32_t*)msg);
        return 0;
    case CTLTEXTML_MSG_SET_ANCHOR_TEXT_FLAGS:
        SetIfChanged(hdr->frameId, &control->base.anchorTextFlags, (uint32_t)msg);
        return 0;
    case CTLTEXTML_MSG_SET_ANCHOR_HOVER_COLOR:
        SetIfChanged(hdr->frameId, &control->base.anchorHoverColor, *(const uint32_t*)msg);
        return 0;
    case CTLTEXTML_MSG_SET_COLOR:
        SetIfChanged(hdr->frameId, &control->base.textColor, *(const uint32_t*)msg);
        return 0;
    case CTLTEXTML_MSG_SET_FILTER:
        // Takes effect with the next decode; a text already shown goes through the filter after
        // CTLTEXTML_MSG_REDECODE.
        control->filter = (unsigned)msg;
        return 0;
    case CTLTEXTML_MSG_SET_TEXT_FLAGS:
        SetIfChanged(hdr->frameId, &control->base.textFlags, (uint32_t)msg);
        return 0;
    case CTLTEXTML_MSG_SET_TEXT:
        SetText(control, (const wchar*)msg, 0, nullptr);
        return 0;
    case CTLTEXTML_MSG_SET_TEXT_IMAGES: {
        if (!msg) ASSERT_TEXT("textImages");
        const CtlTextMlTextImages* in = (const CtlTextMlTextImages*)msg;
        SetText(control, in->codedText, in->imageCount, in->imageFiles);
        return 0;
    }
    default:
        // A negative answer marks a message that is not the control's, and CtlTextMlProc then
        // passes it to the base; handled messages end with their 0.
        return -1;
    }
}

} // namespace

int32_t CtlTextMlProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    SControl* control = hdr->param ? (SControl*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        control = new SControl;
        control->frameId = hdr->frameId;
        *hdr->param = (uintptr_t)control;
        const wchar* coded = (const wchar*)*(const uintptr_t*)msg;
        if (coded) SetText(control, coded, 0, nullptr);
        FrameSubscribeMsg(hdr->frameId, FRAME_MSG_LANGUAGE);
        FrameSetGamepadFlags(hdr->frameId, 0, 0x30);
        return FrameCallBaseProc(hdr, msg, result);
    }
    case FRAME_MSG_DESTROY:
        if (control) {
            ReleaseImages(control);
            delete control;
            *hdr->param = 0;
        }
        return FrameCallBaseProc(hdr, msg, result);
    default:
        break;
    }
    if (!control) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        if (content.layerMask & (1u << TEXTML_TEXT_LAYER))
            Walk(control, hdr->styles, {content.width, content.height}, DrawSnippet, nullptr);
        break;
    }
    case FRAME_MSG_LAYOUT:
        LayoutMarkup(hdr, control, *(const FrameMsgLayout*)msg);
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)msg;
        const MathRect bounds =
            Walk(control, hdr->styles, {measure.width, measure.height}, MeasureSnippet, nullptr);
        if (bounds.x1 >= bounds.x0 && bounds.y1 >= bounds.y0)
            *measure.result = {bounds.x1 - bounds.x0, bounds.y1 - bounds.y0};
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        InvalidateAll(hdr->frameId);
        break;
    case FRAME_MSG_TEXT_DECODED:
        // The base is not called afterwards, as a handler in the parent may have closed the frame
        // during the notifications.
        MarkupDecoded(hdr, control, *(const FrameMsgTextDecoded*)msg);
        return 0;
    case FRAME_MSG_NOTIFY:
        Notified(hdr, control, *(const FrameNotifyRecord*)msg);
        return 0;
    case FRAME_MSG_LANGUAGE:
        // The user value is 0 as in SetText, so CTLTEXTML_NOTIFY_DECODED carries 0 after a
        // language change too. MarkupDecoded invalidates once the new text is in.
        control->text.Redecode(hdr->frameId, 0);
        break;
    default:
        if (hdr->msgId >= FRAME_MSG_EX) {
            const int32_t answer = MarkupMessage(hdr, control, msg, result);
            if (answer >= 0) return answer;
        }
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void CtlTextMlRedecode(uint32_t frameId) {
    FrameSendMsg(frameId, CTLTEXTML_MSG_REDECODE, 0, nullptr);
}
void CtlTextMlGetAnchorText(uint32_t frameId, int32_t anchorValue, wchar* dest, unsigned maxChars) {
    const CtlTextMlAnchorQuery query = {anchorValue, maxChars};
    FrameSendMsg(frameId, CTLTEXTML_MSG_GET_ANCHOR_TEXT, (uintptr_t)&query, dest);
}
void CtlTextMlGetAnchorParamText(uint32_t frameId, int32_t anchorValue, wchar* dest, unsigned maxChars) {
    const CtlTextMlAnchorQuery query = {anchorValue, maxChars};
    FrameSendMsg(frameId, CTLTEXTML_MSG_GET_ANCHOR_PARAM_TEXT, (uintptr_t)&query, dest);
}
void CtlTextMlGetDecodedText(uint32_t frameId, TArray<wchar>* dest) {
    FrameSendMsg(frameId, CTLTEXTML_MSG_GET_DECODED_TEXT, 0, dest);
}
void CtlTextMlGetCodedText(uint32_t frameId, TArray<wchar>* dest) {
    FrameSendMsg(frameId, CTLTEXTML_MSG_GET_CODED_TEXT, 0, dest);
}
void CtlTextMlSetAnchorColor(uint32_t frameId, uint32_t color) {
    FrameSendMsg(frameId, CTLTEXTML_MSG_SET_ANCHOR_COLOR, (uintptr_t)&color, nullptr);
}
void CtlTextMlSetAnchorTextFlags(uint32_t frameId, uint32_t flags) {
    // Flags travel in the message value itself, while the colour setters send an address, because
    // MarkupMessage reads colours through a pointer.
    FrameSendMsg(frameId, CTLTEXTML_MSG_SET_ANCHOR_TEXT_FLAGS, flags, nullptr);
}
void CtlTextMlSetAnchorHoverColor(uint32_t frameId, uint32_t color) {
    FrameSendMsg(frameId, CTLTEXTML_MSG_SET_ANCHOR_HOVER_COLOR, (uintptr_t)&color, nullptr);
}
void CtlTextMlSetColor(uint32_t frameId, uint32_t color) {
    FrameSendMsg(frameId, CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&color, nullptr);
}
void CtlTextMlSetFilter(uint32_t frameId, unsigned filter) {
    FrameSendMsg(frameId, CTLTEXTML_MSG_SET_FILTER, filter, nullptr);
}
void CtlTextMlSetTextFlags(uint32_t frameId, uint32_t flags) {
    FrameSendMsg(frameId, CTLTEXTML_MSG_SET_TEXT_FLAGS, flags, nullptr);
}
void CtlTextMlSetText(uint32_t frameId, const wchar* codedText) {
    if (!codedText) ASSERT_TEXT("codedText");
    FrameSendMsg(frameId, CTLTEXTML_MSG_SET_TEXT, (uintptr_t)codedText, nullptr);
}
void CtlTextMlSetTextImages(uint32_t frameId, const wchar* codedText, unsigned imageCount,
                            const wchar* const* imageFiles) {
    // SetText checks the string, the array and each file name, so nothing is asserted here.
    const CtlTextMlTextImages in = {codedText, imageCount, imageFiles};
    FrameSendMsg(frameId, CTLTEXTML_MSG_SET_TEXT_IMAGES, (uintptr_t)&in, nullptr);
}
