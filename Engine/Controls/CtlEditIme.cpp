// CtlEditIme.cpp: the edit's side of the input method: switching it on and off with the focus, taking the
// composition into the text, completing it before other edits, the candidate and reading windows as
// children, and what the text services hear of the text, the selection and where the text is.
#include "Engine/Controls/CtlEditLocal.h"

#include "Engine/Controls/CtlImeCand.h"
#include "Engine/Controls/CtlImeReading.h"
#include "Engine/Controls/CtlScroll.h"

#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameLocal.h"

// Connects an edit to the input method in both directions, with outgoing calls going through the
// table at s_ops. ImeOn enables the input method and reports text and selection, and ImeEnd takes
// everything down again. Incoming status, selection and composition records are checked against
// the text's length and stored in the fields that drawing reads. This variable must already name
// the edit's frame when ImeOn runs, because the reports are dropped for any other frame.
uint32_t g_ctlEditImeFocus = 0;

namespace {

// Asks for the frame device at every call instead of keeping it, so a command goes to the device
// current at that moment.
void DeviceCommand(unsigned command, uint32_t a, uint32_t b) {
    GrDeviceImeCommand(FrameDevice(), command, a, b);
}

// Filled by position: the order must match the fields of CtlEditImeOps.
const CtlEditImeOps REAL_OPS = {DeviceCommand, OsInputImeSetText, OsInputImeSetSelection,
                                OsInputImeSetTextRect};
// Holds the caller's pointer, not a copy, so a table given to CtlEditSetImeOps must live as long
// as it is in use.
const CtlEditImeOps* s_ops = &REAL_OPS;

constexpr unsigned CHILD_MSG_UPDATE = 85;

// The limit itself is a valid result, since a caret may stand after the last character.
uint32_t ClampToLimit(uint32_t value, uint32_t limit) {
    return value < limit ? value : limit;
}

} // namespace

CtlEditChildProcs CtlEditDefaultChildProcs() {
    return {CtlImeCandProc, CtlImeReadingProc, CtlScrollProc};
}

void CtlEditSetImeOps(const CtlEditImeOps* ops) {
    s_ops = ops ? ops : &REAL_OPS;
}

const CtlEditImeOps& CtlEditIme() {
    return *s_ops;
}

bool CCtlEdit::IsImeFocus() const {
    return g_ctlEditImeFocus == frame;
}

// Just asks for completion: composing stays set here until a composition record or ImeEnd changes
// it.
void CCtlEdit::CompleteComposition() {
    if (IsImeFocus() && imeOn && composing) s_ops->command(GR_IME_COMPLETE_COMPOSITION, 0, 0);
}

void CCtlEdit::ReportText() const {
    if (IsImeFocus() && (Styles() & CTL_EDIT_STYLE_ENABLE_IME)) s_ops->setText(text.Ptr(), text.Count());
}

// The range is given from the cursor to the selection's other end, so start is the larger number
// when the cursor stands after that end.
void CCtlEdit::ReportSelection() const {
    if (IsImeFocus() && (Styles() & CTL_EDIT_STYLE_ENABLE_IME))
        s_ops->setSelection(cursorIndex, cursorIndex, selectionTermIndex);
}

// May be called again while on: enabling is then skipped, but text and selection are reported once
// more.
void CCtlEdit::ImeOn() {
    if (!imeOn) {
        imeOn = 1;
        s_ops->command(GR_IME_ENABLE, 0, 0);
        EvtOsSetImeStatus(imeStatus, CTL_EDIT_IME_LANGUAGE_PENDING);
    }
    ReportText();
    ReportSelection();
}

// Does nothing unless ImeOn ran before. The composed characters stay in the text; just their
// clauses and the composing state go.
void CCtlEdit::ImeEnd(bool notify) {
    if (!imeOn) return;
    if (composing) {
        // Cleared before the command goes out, so code that the command reaches finds no
        // composition left on this edit.
        composing = 0;
        imeAttrs.Clear();
        s_ops->command(GR_IME_CANCEL_COMPOSITION, 0, 0);
    }
    if (const uint32_t candidates = FrameGetChild(frame, CTL_EDIT_CHILD_CANDIDATES)) {
        FrameDestroy(candidates);
        s_ops->command(GR_IME_CLOSE_CANDIDATES, 0, 0);
    }
    if (const uint32_t reading = FrameGetChild(frame, CTL_EDIT_CHILD_READING)) FrameDestroy(reading);
    imeOn = 0;
    s_ops->command(GR_IME_DISABLE, 0, 0);
    // imeStatus keeps its value, and ImeOn hands it back the next time.
    EvtOsSetImeStatus(imeStatus, 0);
    // Without a language the indicator's margin becomes 0 and ImeComposition ignores further
    // records.
    imeLanguage = 0;
    if (!notify) return; // the destructor: the frame is going
    Invalidate();
    // Comes last because a receiver may destroy the frame during the notification.
    Notify(CTL_EDIT_NOTIFY_CHANGED);
}

void CCtlEdit::ImeStatus(const FrameMsgImeStatus& status) {
    if (status.status == imeStatus && status.language == imeLanguage) return;
    imeStatus = status.status;
    imeLanguage = status.language;
    // The language decides the indicator's margin, so the text may have to move.
    Invalidate();
}

void CCtlEdit::ImeSelection(const FrameMsgImeSelection& selection) {
    const unsigned length = Length();
    if (selection.caret > length || selection.start > length || selection.end > length)
        LogMsg(LOG_ERROR, "Edit: input-method selection %u, %u, %u beyond the text's %u characters; clamped.",
               selection.caret, selection.start, selection.end, length);
    cursorIndex = ClampToLimit(selection.caret, length);
    // Picks the end of the range that is not the caret: caret 5 in 2-5 gives 2, caret 2 in 2-5
    // gives 5.
    selectionTermIndex =
        ClampToLimit(selection.end == selection.caret ? selection.start : selection.end, length);
    Invalidate();
}

// Each accepted record replaces the whole text, not a piece at the cursor, so its indices count
// from the text's start.
void CCtlEdit::ImeComposition(const FrameMsgImeComposition& record) {
    if (readOnly || !imeLanguage) return;
    if (!record.text || !record.chars || (record.clauseCount && !record.clauses)) {
        LogMsg(LOG_ERROR, "Edit: composition record without its text or clauses; ignored.");
        return;
    }
    // The text ends at its first terminator, wherever the count says it ends.
    unsigned chars = 0;
    while (chars < record.chars && record.text[chars]) ++chars;
    const uint32_t cursor = record.head[CTL_EDIT_IME_CURSOR], anchor = record.head[CTL_EDIT_IME_ANCHOR];
    bool clamped = cursor > chars || anchor > chars;
    cursorIndex = ClampToLimit(cursor, chars);
    selectionTermIndex = ClampToLimit(anchor, chars);
    composing = record.head[CTL_EDIT_IME_COMPOSING] ? 1 : 0;
    targetAsSelection = record.head[CTL_EDIT_IME_TARGET_AS_SELECTION] ? 1 : 0;
    text.Assign(record.text, chars);
    // Restores the terminator that Length() subtracts.
    text.Add(0);
    imeAttrs.Assign((const CtlEditImeAttr*)record.clauses, record.clauseCount);
    for (unsigned i = 0; i < imeAttrs.Count(); ++i) {
        CtlEditImeAttr& attr = imeAttrs[i];
        clamped = clamped || attr.start > chars || attr.end > chars || attr.start > attr.end;
        // The end is limited first and the start then to that end, so start <= end holds
        // afterwards. In 6 characters, 4-9 becomes 4-6 and the reversed 8-4 becomes the empty 4-4.
        attr.end = ClampToLimit(attr.end, chars);
        attr.start = ClampToLimit(attr.start, attr.end);
    }
    if (clamped) LogMsg(LOG_ERROR, "Edit: composition indices beyond its %u characters; clamped.", chars);
    Refilter(true, false);
    Invalidate();
    Notify(CTL_EDIT_NOTIFY_CHANGED);
}

void CCtlEdit::ImeChildOpen(uint32_t childCode, const void* record) {
    uint32_t child = FrameGetChild(frame, childCode);
    if (!child) {
        // Starts from the default procedures and lets the message replace them; a null procedure
        // means that no window is made.
        CtlEditChildProcs procs = CtlEditDefaultChildProcs();
        FrameSendMsg(frame, CTL_EDIT_MSG_GET_CHILD_PROCS, 0, &procs);
        const FrameProc proc = childCode == CTL_EDIT_CHILD_CANDIDATES ? procs.candidates : procs.reading;
        if (!proc) return; // no class draws this window
        child = FrameCreate(frame, 0x120, childCode, proc, 0, nullptr);
    }
    // Sent to a new child and an existing one alike, so a repeated open refreshes the window in
    // place.
    FrameSendMsg(child, CHILD_MSG_UPDATE, (uintptr_t)record, nullptr);
}

void CCtlEdit::ImeChildClose(uint32_t childCode) {
    if (const uint32_t child = FrameGetChild(frame, childCode)) FrameDestroy(child);
}

// Lines up the reading window and then the candidate window from the caret's x, hanging below
// caretAnchor. Any edit places its children, but just the one with the input-method focus reports
// its rectangle.
void CCtlEdit::PlaceImeWindows(float contentWidth) {
    float x = caretAnchor.x;
    for (uint32_t code : {CTL_EDIT_CHILD_READING, CTL_EDIT_CHILD_CANDIDATES}) {
        const uint32_t child = FrameGetChild(frame, code);
        if (!child) continue;
        MathVec2 size;
        FrameMeasure(&size, child, {0, 0});
        // The right limit comes before the left one, so a window wider than the content starts at
        // 0. With content 300 wide, x = 280 and a window of 60, x becomes 240.
        if (x > contentWidth - size.x) x = contentWidth - size.x;
        if (x < 0) x = 0;
        FrameSetRect(child, {x, caretAnchor.y - size.y}, size);
        x += size.x;
    }
    if (!IsImeFocus() || !(Styles() & CTL_EDIT_STYLE_ENABLE_IME)) return;
    MathVec2 position, size, first, second, root;
    FrameGetGeometry(frame, &position, &size, nullptr, nullptr);
    // first is the top left corner, at the caret's x and the edit's top; second is the bottom
    // right, at the edit's right edge and the caret line's bottom.
    FrameMapPoint(&first, frame, {caretAnchor.x, position.y + size.y}, 0);
    FrameMapPoint(&second, frame, {position.x + size.x, caretAnchor.y}, 0);
    FrameGetRootSize(&root);
    const float p = FrameGetPixelSize();
    // Converts to whole pixels counted downward from the root's top: with a root height of 600 and
    // a pixel size of 1, y = 500 becomes 100. Adding 0.5 rounds the bottom to the nearest pixel,
    // where the cast alone would cut it off.
    s_ops->setTextRect((int)(first.x / p), (int)((root.y - first.y) / p), (int)(second.x / p),
                       (int)((root.y - second.y) / p + 0.5f));
}
