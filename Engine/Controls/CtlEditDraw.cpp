// CtlEditDraw.cpp: how the edit turns its text, caret, selection, marks and composition into content: the
// caret rule, the horizontal scroll in steps of 80 units, the colours of its own drawing kinds and its size.
#include "Engine/Controls/CtlEditLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"

#include <cmath>

namespace {

// Horizontal scrolling jumps by this much, so a caret that crosses an edge gains room for further
// moves before the next jump. BuildContent then limits the result so that no gap opens after the
// text's end.
constexpr float SCROLL_STEP = 80;
constexpr uint32_t EDIT_MATERIAL_FLAGS = 0x20003E0;
// The layer numbers are bit positions in FrameMsgContent::layerMask. CtlEditMultiLine.cpp uses the
// same values for its own layers, so a change here has to be made there too.
constexpr unsigned EDIT_MARK_LAYER = 4, EDIT_TEXT_LAYER = 6, EDIT_CARET_LAYER = 7, EDIT_SELECTION_LAYER = 8,
                   EDIT_INDICATOR_LAYER = 9;
// BuildContent uses these flags both for drawing the text and for measuring the line behind the
// marks; different flags would put the marks beside their characters.
constexpr uint32_t SINGLE_LINE_FLAGS = 20; // one line, centred vertically

// Indexed by clause attribute, 0 to 6. DrawMarks stores attribute + 1 and draws from
// CTL_EDIT_KIND_COMPOSITION - 1, so attribute 2 arrives as CTL_EDIT_KIND_COMPOSITION + 2 and picks
// entry 2.
constexpr uint32_t COMPOSITION_COLOURS[] = {0x80C8C832, 0xFF64C864, 0x8064C864, 0xFF32C8C8,
                                            0x80FA3232, 0x4032C8C8, 0x40C8C832};

bool InMask(const FrameMsgContent& content, unsigned layer) {
    return content.layerMask & (1u << layer);
}

// One pass of the scroll rule: the offset that brings position x into view, moving in whole steps.
float ScrollPass(float s, float x, float width, float margin, bool roundUpRight) {
    // d is how far x lies beyond the right edge. With s = 0, x = 250 and width = 200, d is 50, one
    // step is taken, s becomes -80 and x shows at 170.
    const float d = s + x - width;
    if (d > 0) return s - std::ceil(d / SCROLL_STEP) * SCROLL_STEP;
    // e is how far x lies left of the margin. With margin = 0, s = -160 and x = 100, e is 60:
    // rounding up gives s = -80 and shows x at 20, while rounding down leaves s alone and x stays
    // hidden at -60.
    const float e = margin - (s + x);
    if (e > 0)
        return s + (roundUpRight ? std::ceil(e / SCROLL_STEP) : std::floor(e / SCROLL_STEP)) * SCROLL_STEP;
    return s;
}

// Runs of equal nonzero values over the characters [0, chars), each drawn as kind base + value over its
// characters on line's height (extended by 1), narrowed by inset on both sides.
void DrawRuns(uint32_t frameId, const wchar* display, const uint32_t* values, unsigned chars, float xOffset,
              const MathRect& line, uint32_t kindBase, float inset) {
    // display and values must begin at the same character, and xOffset is that character's x,
    // because the widths are measured from display's start. Values {0, 2, 2, 0, 3} give the runs
    // [1, 3) and [4, 5).
    unsigned start = 0;
    while (start < chars) {
        unsigned end = start + 1;
        while (end < chars && values[end] == values[start]) ++end;
        if (values[start]) {
            const float x0 = xOffset + CtlEditTextWidth(frameId, display, start) + inset;
            const float x1 = xOffset + CtlEditTextWidth(frameId, display, end) - inset;
            // The inset can use up a narrow run: at inset 1, a run at most 2 wide draws nothing.
            if (x1 > x0)
                FrameContentDraw(frameId, kindBase + values[start], 0, {x0, line.y0 - 1, x1, line.y1 + 1},
                                 EDIT_MARK_LAYER, nullptr);
        }
        start = end;
    }
}

// Every case that finds a colour returns with known still true; leaving the switch means the kind
// has no colour here, and the returned 0 must then be ignored.
uint32_t KindColour(const FrameMsgHdr* hdr, const CCtlEdit& edit, uint32_t kind, bool* known) {
    *known = true;
    switch (kind) {
    case CTL_EDIT_KIND_BACKGROUND:
        return FrameHasKeyFocus(hdr->frameId) && !edit.readOnly ? 0xFF555555 : 0xFF464646;
    case CTL_EDIT_KIND_CARET:
        return 0xFFF0F0F0;
    case CTL_EDIT_KIND_MARK:
        // DrawRuns skips runs of value 0, so a mark's kind starts at CTL_EDIT_KIND_MARK + 1 and
        // the bare base value is not expected.
        ASSERT_TEXT("kind != 2");
        break;
    case CTL_EDIT_KIND_MARK + 1:
        return 0x80FA3232;
    case CTL_EDIT_KIND_SELECTION:
        return 0x60A096DC;
    default:
        // The 7 is the number of entries in COMPOSITION_COLOURS and has to change with the table.
        if (kind >= CTL_EDIT_KIND_COMPOSITION && kind < CTL_EDIT_KIND_COMPOSITION + 7)
            return COMPOSITION_COLOURS[kind - CTL_EDIT_KIND_COMPOSITION];
        break;
    }
    *known = false;
    return 0;
}

} // namespace

// Measures just the first chars characters and returns where the pen stops after them. The box is
// so large that its width does not limit the line. With chars 0 it returns before text is used.
float CtlEditTextWidth(uint32_t frameId, const wchar* text, unsigned chars) {
    if (!chars) return 0;
    MathVec2 size, pen = {0, 0};
    FrameTextParams params = {FRAME_TEXT_WANT_PEN, nullptr, nullptr, nullptr, &pen};
    const MathRect box = {0, 0, 1e9f, 1e9f};
    FrameMeasureText(&size, frameId, text, chars, box, FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                     &params);
    return pen.x;
}

// A binary search over prefix widths, each step measuring from the start of text, followed by a
// choice between the two edges of the character found.
unsigned CtlEditHitTest(uint32_t frameId, const wchar* text, unsigned chars, float x) {
    // The widths of the prefixes grow with their length: the last prefix that ends at or left of x.
    unsigned low = 0, high = chars;
    while (low < high) {
        // Rounding up is what ends the loop: with low = 0 and high = 1 the middle is 1, so either
        // branch closes the range. Rounding down would give 0 and could repeat forever.
        const unsigned middle = (low + high + 1) / 2;
        if (CtlEditTextWidth(frameId, text, middle) <= x) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    // Covers an x at or past the text's end and an empty text; past this point low + 1 is a valid
    // prefix length.
    if (low >= chars) return chars;
    const float left = CtlEditTextWidth(frameId, text, low), right = CtlEditTextWidth(frameId, text, low + 1);
    // With edges at 10 and 18, x = 15 is 5 from the left and 3 from the right, so the right edge
    // wins. A tie goes to the left edge, and an x left of the text gives 0.
    return x - left > right - x ? low + 1 : low;
}

// Scrolling follows primary and secondary, while the caret and the selection are drawn from cursor
// and selection. Outside a composition, primary and secondary both equal the cursor, so the view
// follows the cursor.
CtlEditCaret CCtlEdit::GetCaret(unsigned displayChars) const {
    CtlEditCaret caret = {cursorIndex, cursorIndex, cursorIndex, selectionTermIndex, 0, 1};
    if (readOnly || cursorIndex != selectionTermIndex) caret.showCaret = 0;
    // A prompt shown with the key focus is drawn as wholly selected, from 0 to its end, while
    // primary and secondary at 0 keep its beginning in view.
    if (PromptShown() && FrameGetKeyFocus() == frame) {
        caret.primary = caret.secondary = 0;
        caret.cursor = displayChars;
        caret.selection = 0;
        return caret;
    }
    if (composing) {
        if (targetAsSelection) {
            // The roles of the two ends are swapped here, and blinkSelection moves the selection
            // to the caret's layer in place of the caret.
            caret.cursor = selectionTermIndex;
            caret.selection = cursorIndex;
            caret.blinkSelection = 1;
            caret.showCaret = 0;
        } else {
            // The target spans from the start of the first clause with attribute 1 or 3 to the end
            // of the last such clause. Clauses 0-2 (attribute 2), 2-5 (1) and 5-6 (3) give cursor
            // 2 and selection 6. Without such a clause the plain cursor and selection stay.
            unsigned i = 0;
            while (i < imeAttrs.Count() && imeAttrs[i].attribute != 1 && imeAttrs[i].attribute != 3) ++i;
            if (i < imeAttrs.Count()) {
                caret.cursor = imeAttrs[i].start;
                for (unsigned j = i; j < imeAttrs.Count(); ++j)
                    if (imeAttrs[j].attribute == 1 || imeAttrs[j].attribute == 3)
                        caret.selection = imeAttrs[j].end;
            }
        }
        caret.primary = caret.cursor;
        caret.secondary = caret.selection;
    }
    // The indices index the display text; its length bounds them whatever the input method reported.
    for (uint32_t* index : {&caret.primary, &caret.secondary, &caret.cursor, &caret.selection})
        if (*index > displayChars) *index = displayChars;
    return caret;
}

// Room kept free left of the text for the input-method indicator: a text height of 20 gives 24,
// and no input language gives 0.
float CCtlEdit::IndicatorMargin() const {
    return imeLanguage ? 1.2f * FrameGetTextHeight(frame) : 0;
}

// The scroll offset is settled first, whichever layers are asked for, because the text, selection,
// caret and marks are all placed from it.
void CCtlEdit::BuildContent(const FrameMsgContent& content) {
    TArray<wchar> display;
    GetDisplayText(&display);
    const unsigned chars = display.Count() - 1;
    const CtlEditCaret caret = GetCaret(chars);
    const float margin = IndicatorMargin(), width = content.width, height = content.height;
    const wchar* shown = display.Ptr();
    const float textWidth = CtlEditTextWidth(frame, shown, chars);
    const float primaryX = CtlEditTextWidth(frame, shown, caret.primary);
    const float secondaryX = CtlEditTextWidth(frame, shown, caret.secondary);
    const float cursorX = CtlEditTextWidth(frame, shown, caret.cursor);
    const float selectionX = CtlEditTextWidth(frame, shown, caret.selection);

    float s = scrollOffset;
    if (textWidth < width - margin) {
        s = margin;
    } else {
        // The primary pass comes second, so its position wins when both cannot be in view.
        s = ScrollPass(s, secondaryX, width, margin, false);
        s = ScrollPass(s, primaryX, width, margin, true);
        // Keeps the text's end from leaving a gap at the right. With width 200, text width 250 and
        // the caret at the end, the passes give -80 and this line makes it -50. The next limit
        // cannot undo it, since in this branch width - textWidth is at most margin.
        if (s < width - textWidth) s = width - textWidth;
        if (s > margin) s = margin;
    }
    // The next build starts from this offset, so the text stays still while the caret moves inside
    // the view.
    scrollOffset = s;

    if (InMask(content, EDIT_TEXT_LAYER))
        FrameSendTextMsg(frame, CTL_EDIT_MSG_DRAW_TEXT, shown, chars, {s, 0, width, height},
                         SINGLE_LINE_FLAGS, 0, 0, nullptr, nullptr);
    const unsigned selectionLayer = caret.blinkSelection ? EDIT_CARET_LAYER : EDIT_SELECTION_LAYER;
    if (caret.selection != caret.cursor && InMask(content, selectionLayer)) {
        // The cursor may stand on either side of the selection's other end, so the two x values
        // are put in order first.
        const float low = selectionX < cursorX ? selectionX : cursorX;
        const float high = selectionX < cursorX ? cursorX : selectionX;
        // Clips the selection to the box: s = -50 with low = 20 and high = 120 gives 0 to 70.
        const MathRect rect = {s + low > 0 ? s + low : 0, 0, s + high < width ? s + high : width, height};
        FrameContentDraw(frame, CTL_EDIT_KIND_SELECTION, 0, rect, selectionLayer, nullptr);
    }
    if (caret.showCaret && InMask(content, EDIT_CARET_LAYER)) {
        const float p = FrameGetPixelSize(), x = s + cursorX;
        MathRect rect = {x - p, 0, x + p, height};
        // The caret reaches one pixel to each side of x; at a box edge it moves inward by one
        // pixel, so at x = 0 it covers 0 to 2p and keeps its full width.
        if (rect.x0 < 0) {
            rect.x0 += p;
            rect.x1 += p;
        } else if (rect.x1 > width) {
            rect.x0 -= p;
            rect.x1 -= p;
        }
        FrameContentDraw(frame, CTL_EDIT_KIND_CARET, 0, rect, EDIT_CARET_LAYER, nullptr);
    }
    if (imeLanguage) {
        const float p = FrameGetPixelSize(), textHeight = FrameGetTextHeight(frame);
        const float side = 16 * p > textHeight ? 16 * p : textHeight;
        const float left = content.window.x0 + 1;
        if (InMask(content, EDIT_INDICATOR_LAYER))
            FrameContentDraw(frame, CTL_EDIT_KIND_IME_INDICATOR, 0,
                             {left, height / 2 - side / 2, left + side, height / 2 + side / 2},
                             EDIT_INDICATOR_LAYER, nullptr);
        // PlaceImeWindows reads caretAnchor, so it has to be set before the call.
        caretAnchor = {s + cursorX, 0};
        PlaceImeWindows(width);
    }
    if (InMask(content, EDIT_MARK_LAYER) && (marks.Count() || composing)) {
        TArray<FrameTextLine> lines;
        FrameTextParams params = {FRAME_TEXT_WANT_LINES, nullptr, nullptr, &lines, nullptr};
        MathVec2 size;
        const MathRect box = {s, 0, width, height};
        FrameMeasureText(&size, frame, shown, chars, box, SINGLE_LINE_FLAGS, FRAME_TEXT_STYLE_DEFAULT, 0,
                         &params);
        // The whole text is one span, whose characters start at the scroll offset. Without a
        // measured line the full box stands in for its rectangle.
        const CtlEditLineSpan span = {0, chars, lines.Count() ? lines[0].rect : box, s};
        DrawMarks(shown, chars, &span, 1);
    }
}

void CCtlEdit::DrawMarks(const wchar* display, unsigned chars, const CtlEditLineSpan* spans,
                         unsigned spanCount) const {
    if (!marks.Count() && !(composing && imeAttrs.Count())) return;
    TArray<uint32_t> clauses; // attribute + 1 per character, 0 outside every clause
    if (composing) {
        clauses.SetCount(chars);
        for (unsigned i = 0; i < chars; ++i) clauses[i] = 0;
        for (unsigned a = 0; a < imeAttrs.Count(); ++a) {
            const CtlEditImeAttr& attr = imeAttrs[a];
            // Attributes above 6 have no entry in COMPOSITION_COLOURS; their characters keep the
            // value they had.
            if (attr.attribute > 6) continue;
            // Where clauses overlap, the later one wins.
            for (uint32_t i = attr.start; i < attr.end && i < chars; ++i) clauses[i] = attr.attribute + 1;
        }
    }
    // Runs are drawn line by line: a run that continues on the next line gets a rectangle there too.
    for (unsigned k = 0; k < spanCount; ++k) {
        const CtlEditLineSpan& span = spans[k];
        if (span.start >= chars) continue;
        // Cuts a span that reaches past the text: start 10 with 8 characters in a text of 15
        // leaves 5.
        const unsigned shown = span.start + span.chars <= chars ? span.chars : chars - span.start;
        // marks may be shorter than the text; characters beyond its end count as unmarked.
        const unsigned marked = marks.Count() > span.start ? marks.Count() - span.start : 0;
        // Why: without marks the array has no storage, and an offset from its null pointer is undefined.
        if (marked)
            DrawRuns(frame, display + span.start, marks.Ptr() + span.start, marked < shown ? marked : shown,
                     span.x, span.rect, CTL_EDIT_KIND_MARK, 0);
        // The inset of 1 on both sides leaves a visible gap between neighbouring clauses.
        if (composing)
            DrawRuns(frame, display + span.start, clauses.Ptr() + span.start, shown, span.x, span.rect,
                     CTL_EDIT_KIND_COMPOSITION - 1, 1);
    }
}

void CCtlEdit::Measure(const FrameMsgMeasure& measure) const {
    TArray<wchar> display;
    GetDisplayText(&display);
    // A count below 2 means just the terminator. The edit then asks for a square of one text
    // height, so an empty edit without a prompt does not shrink to nothing.
    if (display.Count() < 2) {
        const float height = FrameGetTextHeight(frame);
        *measure.result = {height, height};
        return;
    }
    FrameMeasureText(measure.result, frame, display.Ptr(), display.Count() - 1,
                     {0, 0, measure.width, measure.height}, FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT,
                     0, nullptr);
}

int32_t CtlEditDrawLayer(const FrameMsgHdr* hdr, const FrameMsgDrawLayer& layer) {
    const CCtlEdit& edit = *(const CCtlEdit*)*hdr->param;
    bool known = false;
    const uint32_t colour = KindColour(hdr, edit, layer.kind, &known);
    // Returns before a material is created, so there is no handle to close on this path.
    if (!known) return 0;
    MathRect rect = layer.rect;
    // The background stays one unit inside its rectangle on every side; the other kinds fill
    // theirs.
    if (layer.kind == CTL_EDIT_KIND_BACKGROUND) rect = {rect.x0 + 1, rect.y0 + 1, rect.x1 - 1, rect.y1 - 1};
    HGrMaterial material = GrMaterialCreateColorEx(&colour, EDIT_MATERIAL_FLAGS, 0);
    FrameContentAddMaterial(hdr->frameId, rect, material, {0, 0}, {1, 1}, layer.layer, layer.outModel);
    HandleClose(material);
    return 0;
}
