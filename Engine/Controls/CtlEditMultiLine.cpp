// CtlEditMultiLine.cpp: the edit with several lines: its text wrapped at the box's width, a window of whole
// lines scrolled by keys, the wheel and its scroll bar, the cursor moved up and down at a kept x, and Enter
// typing a line feed.
#include "Engine/Controls/CtlEditLocal.h"

#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlView.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Event/Event.h"

namespace {

// The keys that KeyDown treats itself; any other key goes on to CCtlEdit::KeyDown.
enum : uint32_t {
    MULTILINE_KEY_ENTER = 20,
    MULTILINE_KEY_END = 23,
    MULTILINE_KEY_HOME = 24,
    MULTILINE_KEY_PAGE_DOWN = 26,
    MULTILINE_KEY_PAGE_UP = 27,
    MULTILINE_KEY_DOWN = 28,
    MULTILINE_KEY_UP = 31,
    MULTILINE_KEY_PAD_ENTER = 105,
};

// The same numbers as the selection and caret layers in CtlEditDraw.cpp, with which they must
// agree.
constexpr unsigned SELECTION_LAYER = 8, CARET_LAYER = 7;

// A window of lines: the display-text offsets of its first line's start and of its last line's end.
struct SWindow {
    uint32_t min = 0, max = 0;
    bool operator==(const SWindow& other) const { return min == other.min && max == other.max; }
    // Both ends count as inside, so a cursor after the text's last character is held by the window
    // that ends there.
    bool Holds(uint32_t index) const { return index >= min && index <= max; }
};

// One laid-out line: where it starts, the characters shown, where the next one starts, its edges (from the
// top of the text, downward negative) and its width.
struct SLine {
    // Characters from start + shown up to next belong to the line without being shown on it. The
    // last line's next is the text's length.
    uint32_t start, shown, next;
    float bottom, top;
};

// BuildContent wraps the text, picks the window to show and prepares the windows and lines next to
// it. Keys, the wheel and the scroll bar then choose among these prepared values without a new
// layout, and invalidate; the next build turns displayed.min back into a first line and prepares
// new neighbours.
class CCtlEditMultiLine final : public CCtlEdit {
public:
    explicit CCtlEditMultiLine(uint32_t frameId) : CCtlEdit(frameId) { CtlWheelAccumInit(&wheel, 120, 1); }

    unsigned SetCursorFromPoint(const MathVec2& point) override;
    void SetText(const wchar* text) override;
    void BuildContent(const FrameMsgContent& content) override;
    void AfterCreate() override;
    void KeyDown(const FrameMsgKey& key) override;
    void MouseWheel(const FrameMsgMouse& mouse) override;
    void ChildNotify(const FrameNotifyRecord& record) override;

private:
    void Layout(const wchar* display, unsigned chars, float width, TArray<SLine>* lines) const;
    unsigned LineOf(const TArray<SLine>& lines, uint32_t index) const;
    // The last line shown when first is the first, in a box height tall.
    unsigned LastFit(const TArray<SLine>& lines, unsigned first) const;
    SWindow WindowFrom(const TArray<SLine>& lines, unsigned first) const;
    void ScrollTo(const SWindow& window);
    void FollowCursor(const SWindow& preferred);
    void MoveToLine(const SLine& line, bool shift);

    // Windows are kept as text offsets, not line numbers, so after a change of width the view
    // still begins at the line holding the same character.
    SWindow displayed, lineBefore, lineAfter, pageBefore, pageAfter, cursorWindow;
    // Copies from the last build: the cursor's line and its neighbours. At the first or last line
    // the missing neighbour equals cursorLine.
    SLine cursorLine = {}, previousLine = {}, nextLine = {};
    // The line the scroll bar asked for, or -1 for none; the next build uses it up.
    int32_t requestedFirstLine = -1;
    // Set when the cursor lies in none of the prepared windows tried; the next build then looks
    // for a window itself.
    uint32_t followCursor = 0;
    // The x that Up and Down aim at, measured from the text's left edge. It stays the same across
    // short lines, so the cursor returns to its column on a longer one.
    float desiredX = 0;
    // The caret's x is known after a layout, so a cursor move sets this flag and the build fills
    // in desiredX.
    uint32_t recomputeDesiredX = 0;
    // The text's box at the last build; clicks and the End key rely on it between builds.
    MathRect textRect = {0, 0, 0, 0};
    float boxHeight = 0;
    CtlWheelAccum wheel;
    TArray<wchar> lastDisplay; // the display text of the last build, for the keys between builds
};

void CCtlEditMultiLine::Layout(const wchar* display, unsigned chars, float width,
                               TArray<SLine>* lines) const {
    TArray<FrameTextLine> data;
    FrameTextParams params = {FRAME_TEXT_WANT_LINES, nullptr, nullptr, &data, nullptr};
    MathVec2 size;
    FrameMeasureText(&size, frame, display, chars, {0, -1e6f, width, 0}, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                     &params);
    lines->Trim(0);
    for (unsigned i = 0; i < data.Count(); ++i) {
        // A measured line points into display, so the difference of the pointers is its character
        // offset.
        const uint32_t start = (uint32_t)(data[i].start - display);
        // next is first set to the text's end and corrected once a following line exists; the last
        // line keeps it.
        lines->Add({start, data[i].chars, chars, data[i].rect.y0, data[i].rect.y1});
        if (i) (*lines)[i - 1].next = start;
    }
    // An empty text, or one that ends with a line feed, still has a line for the caret after it.
    const float height = FrameGetTextHeight(frame);
    if (!lines->Count()) {
        lines->Add({0, 0, chars, -height, 0});
    } else if (chars && display[chars - 1] == '\n' && lines->Top()->start + lines->Top()->shown < chars) {
        const SLine& last = *lines->Top();
        lines->Top()->next = chars;
        // Read before Add changes the array that last refers into. For "ab\n" with a line bottom
        // of -20 and a height of 20, the added line starts at offset 3 and reaches from -22 down
        // to -42.
        const float top = last.bottom - 2;
        lines->Add({chars, 0, chars, top - height, top});
    }
}

unsigned CCtlEditMultiLine::LineOf(const TArray<SLine>& lines, uint32_t index) const {
    unsigned line = 0;
    while (line + 1 < lines.Count() && lines[line + 1].start <= index) ++line;
    return line;
}

unsigned CCtlEditMultiLine::LastFit(const TArray<SLine>& lines, unsigned first) const {
    unsigned last = first;
    while (last + 1 < lines.Count() && lines[first].top - lines[last + 1].bottom <= boxHeight) ++last;
    return last;
}

SWindow CCtlEditMultiLine::WindowFrom(const TArray<SLine>& lines, unsigned first) const {
    return {lines[first].start, lines[LastFit(lines, first)].next};
}

void CCtlEditMultiLine::BuildContent(const FrameMsgContent& content) {
    // Kept in a member because MoveToLine measures against it after this build.
    GetDisplayText(&lastDisplay);
    const wchar* display = lastDisplay.Ptr();
    const unsigned chars = lastDisplay.Count() - 1;
    const CtlEditCaret caret = GetCaret(chars);
    const float h = FrameGetTextHeight(frame), margin = IndicatorMargin();
    const uint32_t scroll = FrameGetChild(frame, CTL_EDIT_CHILD_SCROLL);
    if (!scroll) ASSERT_TEXT("scrollFrameId");
    // The margin is limited to the content's width, so the box cannot get a negative width.
    textRect = {margin < content.width ? margin : content.width, 0, content.width, content.height};
    if (FrameIsShown(scroll)) {
        MathVec2 bar;
        FrameMeasure(&bar, scroll, {content.width, content.height});
        // The text ends a quarter of a text height before the bar: content 300 wide, a bar of 16
        // and a height of 20 give 279. A hidden bar takes no room.
        float right = content.width - bar.x;
        if (right < textRect.x0) right = textRect.x0;
        right -= 0.25f * h;
        textRect.x1 = right > textRect.x0 ? right : textRect.x0;
    }
    // LastFit and WindowFrom read boxHeight, so it must be set before any window is worked out.
    boxHeight = textRect.y1 - textRect.y0;
    TArray<SLine> lines;
    Layout(display, chars, textRect.x1 - textRect.x0, &lines);
    const unsigned count = lines.Count();

    unsigned first = 0, last = count - 1;
    if (lines[0].top - lines[count - 1].bottom <= boxHeight) {
        CtlScrollSetSize(scroll, count);
        CtlScrollSetRange(scroll, {0, (int32_t)count - 1});
        // With all lines in view every window is the same, so ScrollTo finds nothing to change for
        // the wheel, the keys and the bar.
        displayed = lineBefore = lineAfter = pageBefore = pageAfter = cursorWindow = {0, chars};
        requestedFirstLine = -1;
        followCursor = 0;
    } else {
        // Lines whose tops lie within a box height of the last line's top are counted back from the end; the
        // last page starts after the last one counted.
        unsigned counted = count - 1;
        while (counted > 0 && lines[counted - 1].top - lines[count - 1].top < boxHeight) --counted;
        const unsigned lastPage = counted + 1 < count ? counted + 1 : count - 1;
        CtlScrollSetSize(scroll, 1);
        CtlScrollSetRange(scroll, {0, (int32_t)lastPage});
        const unsigned cursorAt = LineOf(lines, caret.cursor);
        // Walks up from the cursor's line as long as that line still fits, which gives the window
        // that has the cursor at its bottom.
        unsigned cursorFirst = cursorAt;
        while (cursorFirst > 0 && lines[cursorFirst - 1].top - lines[cursorAt].bottom <= boxHeight)
            --cursorFirst;
        if (followCursor) {
            // The cursor went where no window prepared at the last build reached: show its line.
            first = cursorAt < LineOf(lines, displayed.min) ? cursorAt : cursorFirst;
            followCursor = 0;
        } else if (requestedFirstLine >= 0) {
            // The request may come from a time when the text had more lines.
            first = (unsigned)requestedFirstLine < count ? (unsigned)requestedFirstLine : count - 1;
            requestedFirstLine = -1;
        } else {
            // Keeps the view at the same character; the offset is limited because the text may
            // have become shorter.
            first = LineOf(lines, displayed.min < chars ? displayed.min : chars);
        }
        if (first > lastPage) first = lastPage;
        // Sent after the limit, so the bar shows the line really used.
        CtlScrollSetPos(scroll, (int32_t)first);
        last = LastFit(lines, first);
        displayed = {lines[first].start, lines[last].next};
        // At either end of the text the missing neighbour is the shown window itself, which makes
        // scrolling further do nothing.
        lineBefore = first ? WindowFrom(lines, first - 1) : displayed;
        lineAfter = last + 1 < count ? WindowFrom(lines, first + 1) : displayed;
        unsigned pageTop = first;
        while (pageTop > 0 && lines[pageTop - 1].top - lines[first - 1].bottom <= boxHeight) --pageTop;
        pageBefore = first ? WindowFrom(lines, pageTop) : displayed;
        // Limited to the last page, so paging down leaves no empty space beyond what that page
        // has.
        pageAfter =
            last + 1 < count ? WindowFrom(lines, last + 1 < lastPage ? last + 1 : lastPage) : displayed;
        cursorWindow = cursorAt < first ? WindowFrom(lines, cursorAt) : WindowFrom(lines, cursorFirst);
    }
    ASSERT(displayed.min <= chars && displayed.max <= chars);

    // Uses cursorIndex and not caret.cursor, because the keys move the real cursor while a prompt
    // or a composition may draw the caret elsewhere.
    const unsigned cursorAt = LineOf(lines, cursorIndex);
    cursorLine = lines[cursorAt];
    previousLine = cursorAt ? lines[cursorAt - 1] : cursorLine;
    nextLine = cursorAt + 1 < count ? lines[cursorAt + 1] : cursorLine;

    // Lines are placed from the box's top: line k's edges move by the first line's top.
    const float shift = textRect.y1 - lines[first].top;
    // The shown piece is wrapped again as it is drawn, so it needs the same width as Layout used;
    // otherwise the lines would not match the selection and the caret.
    if (content.layerMask & (1u << 6))
        FrameSendTextMsg(frame, CTL_EDIT_MSG_DRAW_TEXT, display + displayed.min,
                         displayed.max - displayed.min, textRect, 0, 0, 0, nullptr, nullptr);
    const uint32_t low = caret.cursor < caret.selection ? caret.cursor : caret.selection;
    const uint32_t high = caret.cursor < caret.selection ? caret.selection : caret.cursor;
    const unsigned selectionLayer = caret.blinkSelection ? CARET_LAYER : SELECTION_LAYER;
    if (low != high && (content.layerMask & (1u << selectionLayer))) {
        for (unsigned k = first; k <= last; ++k) {
            const SLine& line = lines[k];
            // Each line gets its part of the selection. With a selection of 3-12, a line that
            // starts at 5 and shows 4 characters takes 5-9; a line outside the selection ends with
            // from >= to and is skipped.
            const uint32_t from = low > line.start ? low : line.start;
            const uint32_t to = high < line.start + line.shown ? high : line.start + line.shown;
            if (from >= to) continue;
            const float x0 = textRect.x0 + CtlEditTextWidth(frame, display + line.start, from - line.start);
            const float x1 = textRect.x0 + CtlEditTextWidth(frame, display + line.start, to - line.start);
            FrameContentDraw(frame, CTL_EDIT_KIND_SELECTION, 0,
                             {x0, line.bottom + shift, x1, line.top + shift}, selectionLayer, nullptr);
        }
    }
    const unsigned caretLine = LineOf(lines, caret.cursor);
    // Worked out even when the caret is not drawn, since the input-method anchor and desiredX need
    // it too.
    const float caretX =
        CtlEditTextWidth(frame, display + lines[caretLine].start, caret.cursor - lines[caretLine].start);
    const bool caretShown = caretLine >= first && caretLine <= last;
    if (caret.showCaret && caretShown && (content.layerMask & (1u << CARET_LAYER))) {
        const float x = textRect.x0 + caretX;
        FrameContentDraw(frame, CTL_EDIT_KIND_CARET, 0,
                         {x - 1, lines[caretLine].bottom + shift, x + 1, lines[caretLine].top + shift},
                         CARET_LAYER, nullptr);
    }
    // Layer 4 is the one DrawMarks draws on.
    if (content.layerMask & (1u << 4)) {
        TArray<CtlEditLineSpan> spans;
        for (unsigned k = first; k <= last; ++k)
            spans.Add({lines[k].start,
                       lines[k].shown,
                       {textRect.x0, lines[k].bottom + shift, textRect.x1, lines[k].top + shift},
                       textRect.x0});
        DrawMarks(display, chars, spans.Ptr(), spans.Count());
    }
    if (imeLanguage) {
        // While the caret's line is scrolled out of view, the anchor takes the bottom of the text
        // box as its height.
        caretAnchor = {textRect.x0 + caretX,
                       caretShown ? textRect.y0 + lines[caretLine].bottom + shift : textRect.y0};
        PlaceImeWindows(content.width);
    }
    if (recomputeDesiredX) {
        desiredX = caretX;
        recomputeDesiredX = 0;
    }
}

// Moves just cursorIndex and leaves the selection's other end as it was. The text is laid out
// afresh, as it may have changed since the last build, but with the box of that build.
unsigned CCtlEditMultiLine::SetCursorFromPoint(const MathVec2& point) {
    recomputeDesiredX = 1;
    // The prompt's characters are not part of the text, so a click on them means position 0.
    if (PromptShown()) {
        cursorIndex = 0;
        return 1;
    }
    TArray<wchar> display;
    GetDisplayText(&display);
    TArray<SLine> lines;
    Layout(display.Ptr(), display.Count() - 1, textRect.x1 - textRect.x0, &lines);
    const unsigned first = LineOf(lines, displayed.min);
    const float shift = textRect.y1 - lines[first].top;
    unsigned k = first;
    while (k + 1 < lines.Count() && lines[k].bottom + shift > point.y) ++k;
    const SLine& line = lines[k];
    cursorIndex =
        line.start + CtlEditHitTest(frame, display.Ptr() + line.start, line.shown, point.x - textRect.x0);
    return 1;
}

// Empty windows make the next build start at the top, with any line asked for by the bar dropped.
void CCtlEditMultiLine::SetText(const wchar* newText) {
    desiredX = 0;
    displayed = lineBefore = lineAfter = pageBefore = pageAfter = cursorWindow = {};
    requestedFirstLine = -1;
    CCtlEdit::SetText(newText);
    // Set after the base call, so the cursor ends at the start wherever that call left it.
    cursorIndex = selectionTermIndex = 0;
    ReportSelection();
}

// Creates the scroll bar that BuildContent expects as a child. The default procedures are filled
// in first, so a class on top can replace the bar's.
void CCtlEditMultiLine::AfterCreate() {
    CtlEditChildProcs procs = CtlEditDefaultChildProcs();
    FrameSendMsg(frame, CTL_EDIT_MSG_GET_CHILD_PROCS, 0, &procs);
    const uint32_t scroll = FrameCreate(frame, 0, CTL_EDIT_CHILD_SCROLL, procs.scroll, 0, nullptr);
    // The bar is hidden but still created: BuildContent keeps sending it sizes and positions and
    // gives its room to the text.
    if (Styles() & CTL_EDIT_STYLE_HIDE_SCROLLBAR) FrameShow(scroll, 0);
    FrameLayoutAdd(frame, CTL_EDIT_CHILD_SCROLL, FRAME_LAYOUT_IN_PARENT | FRAME_LAYOUT_ALIGN_RIGHT,
                   FRAME_LAYOUT_PREVIOUS);
    FrameSetMouseMask(frame, FRAME_MOUSE_WHEEL, 0);
    CCtlEdit::AfterCreate();
}

// displayed changes at once, while the neighbouring windows stay those of the last build until the
// next one.
void CCtlEditMultiLine::ScrollTo(const SWindow& window) {
    if (window == displayed) return;
    displayed = window;
    Invalidate();
}

// Scrolls just when the cursor has left the view: first to the window the caller expects, then to
// the one prepared around the cursor's line, and failing both it leaves the choice to the next
// build.
void CCtlEditMultiLine::FollowCursor(const SWindow& preferred) {
    if (displayed.Holds(cursorIndex)) return;
    if (preferred.Holds(cursorIndex)) {
        ScrollTo(preferred);
    } else if (cursorWindow.Holds(cursorIndex)) {
        ScrollTo(cursorWindow);
    } else {
        followCursor = 1;
        Invalidate();
    }
}

void CCtlEditMultiLine::MoveToLine(const SLine& line, bool shift) {
    const wchar* display = lastDisplay.Count() ? lastDisplay.Ptr() : u"";
    // The line must lie within the display text of the last build; otherwise no characters are
    // measured and the hit test returns 0. Count() includes the terminator, so a line that ends at
    // the text's end passes.
    const unsigned shown = line.start + line.shown < lastDisplay.Count() ? line.shown : 0;
    cursorIndex = line.start + CtlEditHitTest(frame, display + line.start, shown, desiredX);
    // The display text may be the prompt, which can be longer than the real text.
    if (cursorIndex > Length()) cursorIndex = Length();
    // Without Shift the selection collapses to the cursor.
    if (!shift) selectionTermIndex = cursorIndex;
}

void CCtlEditMultiLine::KeyDown(const FrameMsgKey& key) {
    const bool ctrl = key.modifiers & EVENT_MOD_CTRL, shift = key.modifiers & EVENT_MOD_SHIFT;
    if (key.modifiers & EVENT_MOD_ALT) return;
    const uint32_t before = cursorIndex;
    // Copied because some cases change displayed directly; the comparison at the end then decides
    // whether to rebuild.
    const SWindow windowBefore = displayed;
    switch (key.key) {
    case MULTILINE_KEY_ENTER:
    case MULTILINE_KEY_PAD_ENTER: {
        const FrameMsgChar lineFeed = {'\n', 0, key.modifiers};
        // The insertion may destroy the frame and this object with it, so the check afterwards
        // uses a local copy and not the member.
        const uint32_t frameId = frame;
        InsertChar(lineFeed);
        if (!FrameIsValid(frameId) || FrameIsDestroying(frameId)) return;
        Notify(CTL_EDIT_NOTIFY_ENTER);
        return;
    }
    case MULTILINE_KEY_END:
    case MULTILINE_KEY_HOME:
        // End aims at the right edge and Home at the left, so Up and Down afterwards keep to the
        // ends or the starts of lines.
        desiredX = key.key == MULTILINE_KEY_END ? textRect.x1 - textRect.x0 : 0;
        if (ctrl) {
            CCtlEdit::KeyDown(key);
            FollowCursor(cursorWindow);
            return;
        }
        cursorIndex = key.key == MULTILINE_KEY_END ? cursorLine.start + cursorLine.shown : cursorLine.start;
        if (cursorIndex > Length()) cursorIndex = Length();
        if (!shift) selectionTermIndex = cursorIndex;
        break;
    case MULTILINE_KEY_PAGE_DOWN:
        // The cursor goes to the first character of the following page, and the view moves with
        // it.
        cursorIndex = pageAfter.min < Length() ? pageAfter.min : Length();
        if (!shift) selectionTermIndex = cursorIndex;
        // Assigned directly, without ScrollTo, since the end of the method invalidates once for
        // both cursor and view.
        displayed = pageAfter;
        break;
    case MULTILINE_KEY_PAGE_UP:
        if (!cursorIndex) return;
        cursorIndex = pageBefore.min < Length() ? pageBefore.min : Length();
        if (!shift) selectionTermIndex = cursorIndex;
        displayed = pageBefore;
        break;
    case MULTILINE_KEY_DOWN:
        // On the last line nextLine is the same line, so the cursor moves to desiredX within it.
        MoveToLine(nextLine, shift);
        FollowCursor(lineAfter);
        break;
    case MULTILINE_KEY_UP:
        // On the first line Up still moves the cursor to desiredX, unless it already stands at 0.
        if (previousLine.start == cursorLine.start && !cursorIndex) return;
        MoveToLine(previousLine, shift);
        FollowCursor(lineBefore);
        break;
    default: {
        const uint32_t frameId = frame;
        CCtlEdit::KeyDown(key);
        // The base handling may have ended the frame; members must not be touched after that.
        if (!FrameIsValid(frameId) || FrameIsDestroying(frameId)) return;
        if (displayed.Holds(cursorIndex)) {
            recomputeDesiredX = 1;
        } else {
            // A cursor that just ran past the bottom, as typing at the end does, is usually in the
            // window one line down.
            FollowCursor(lineAfter);
        }
        return;
    }
    }
    // Paging can change the view while the cursor stays, so both are compared; the text services
    // hear of cursor moves alone.
    if (cursorIndex != before || !(displayed == windowBefore)) Invalidate();
    if (cursorIndex != before) ReportSelection();
}

// The accumulator turns wheel amounts into steps; a negative result shows later lines. One message
// moves by one line at most, however many steps it gives.
void CCtlEditMultiLine::MouseWheel(const FrameMsgMouse& mouse) {
    const float steps = CtlWheelAccumAdd(&wheel, mouse.amount);
    if (steps < 0) ScrollTo(lineAfter);
    if (steps > 0) ScrollTo(lineBefore);
}

void CCtlEditMultiLine::ChildNotify(const FrameNotifyRecord& record) {
    // The reading and candidate windows are children too, and their notifications mean nothing
    // here.
    if (record.childCode != CTL_EDIT_CHILD_SCROLL) return;
    switch (record.notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_NEXT:
        ScrollTo(lineAfter);
        break;
    case CTL_SCROLL_NOTIFY_LINE_PREV:
        ScrollTo(lineBefore);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_NEXT:
        ScrollTo(pageAfter);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_PREV:
        ScrollTo(pageBefore);
        break;
    case CTL_SCROLL_NOTIFY_POSITION:
        // The bar reports a line of its own range; a negative one means the top.
        requestedFirstLine = (int32_t)record.wparam < 0 ? 0 : (int32_t)record.wparam;
        // The window is picked by the next build, where a cursor waiting to be followed comes
        // before this request.
        Invalidate();
        break;
    default:
        break;
    }
}

} // namespace

// The class is local to this file, so this is the way to make one. The caller gets the new object
// as a CCtlEdit, whose virtual destructor allows deleting it through that type.
CCtlEdit* CtlEditCreateMultiLine(uint32_t frameId) {
    return new CCtlEditMultiLine(frameId);
}
