// CtlEdit.cpp: the edit's messages, its character filter, editing keys, clipboard, mouse selection, focus,
// prompt, Caps Lock warning and on-screen keyboard.
#include "Engine/Controls/CtlEdit.h"

#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlEditLocal.h"
#include "Engine/Controls/CtlText.h"

#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Char.h"
#include "Base/Services/Clipboard.h"
#include "Engine/Event/Event.h"

#include <cmath>
#include <cstring>

namespace {

// Runs a text edit inside the frame system: CtlEditProc keeps one CCtlEdit in the frame's
// parameter slot and passes it keys, characters, mouse, focus and set or get messages. The text is
// an array ending in a zero, and the cursor and the selection's other end are indices into it.
// Typed, pasted and set text goes through FilterChar or Refilter, which apply the style rules,
// move both indices and cut to the maximum length. User edits then redraw and notify the parent
// last, because the parent may destroy the edit while it handles the notification.
enum : uint32_t {
    EDIT_KEY_CAPS_LOCK = 5,
    EDIT_KEY_ESCAPE = 9,
    EDIT_KEY_BACKSPACE = 18,
    EDIT_KEY_DELETE = 19,
    EDIT_KEY_ENTER = 20,
    EDIT_KEY_TAB = 22,
    EDIT_KEY_END = 23,
    EDIT_KEY_HOME = 24,
    EDIT_KEY_LEFT = 29,
    EDIT_KEY_RIGHT = 30,
    EDIT_KEY_A = 65,
    EDIT_KEY_C = 67,
    EDIT_KEY_V = 86,
    EDIT_KEY_X = 88,
    EDIT_KEY_PAD_ENTER = 105,
};

// With none of these set, FilterChar can still turn control characters into spaces and change
// case, but it drops nothing.
constexpr uint32_t FILTER_STYLES = CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD |
                                   CTL_EDIT_STYLE_NO_LINEFEED | CTL_EDIT_STYLE_NO_WHITESPACE |
                                   CTL_EDIT_STYLE_NUMERIC;
// Styles that make Refilter run after a small edit. Under multi-word, or with both case bits set,
// a character's result depends on its neighbours, so an insertion or deletion beside it can change
// it.
constexpr uint32_t CONTEXT_STYLES =
    CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE;
constexpr float CAPS_FADE_SECONDS = 0.15f;

// Shared by all edits; ShowOsk does nothing while it is zero.
unsigned s_oskEnabled = 0;
// Called by WipeText with the password block after it has been zeroed; null when nobody listens.
void (*s_secretFreeObserver)(const wchar*, unsigned) = nullptr;

// Null before FRAME_MSG_CREATE has filled the slot and after FRAME_MSG_DESTROY has cleared it.
CCtlEdit* Edit(const FrameMsgHdr* hdr) {
    return hdr->param ? (CCtlEdit*)*hdr->param : nullptr;
}

// Goes back over white space first, then to the first character of the word before it. In "one
// two", index 3 (the space) steps to 2 and ends at 0, while index 4 stays at 4 because a space
// precedes it. The index may equal the length, since the terminator there is readable and is not a
// space.
unsigned WordStart(const TArray<wchar>& text, unsigned index) {
    unsigned p = index;
    while (p > 0 && CtlEditIsSpace(text[p])) --p;
    while (p > 0 && !CtlEditIsSpace(text[p - 1])) --p;
    return p;
}

// Skips the rest of the word and then the white space after it, so it lands on the next word's
// start or on the length. In "one two", index 1 runs to 3 and ends at 4.
unsigned WordEnd(const TArray<wchar>& text, unsigned index) {
    const unsigned length = text.Count() - 1;
    unsigned p = index;
    while (p < length && !CtlEditIsSpace(text[p])) ++p;
    while (p < length && CtlEditIsSpace(text[p])) ++p;
    return p;
}

// Rejects style pairs that contradict each other: IME with a password, multi-word without letters
// or digits to form words, and multi-word with white space forbidden.
void CheckClassStyles(uint32_t styles) {
    if ((styles & CTL_EDIT_STYLE_ENABLE_IME) && (styles & CTL_EDIT_STYLE_PASSWORD))
        ASSERT_TEXT(
            "!( (*msg.styles & CTL_EDIT_STYLE_ENABLE_IME) && (*msg.styles & CTL_EDIT_STYLE_PASSWORD) )");
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && !(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        ASSERT_TEXT("!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && !(*msg.styles & (CTL_EDIT_STYLE_ALPHA | "
                    "CTL_EDIT_STYLE_NUMERIC)) )");
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && (styles & CTL_EDIT_STYLE_NO_WHITESPACE))
        ASSERT_TEXT(
            "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && (*msg.styles & CTL_EDIT_STYLE_NO_WHITESPACE) )");
}

// The text length the getters report: a multi-word edit's last white-space character does not count.
unsigned ReportedLength(const CCtlEdit& edit) {
    // FilterChar lets one trailing space stand so that the user can go on to the next word. "ab "
    // is therefore stored with length 3 but reported as 2.
    unsigned length = edit.Length();
    if ((edit.Styles() & CTL_EDIT_STYLE_MULTIWORD) && length && CtlEditIsSpace(edit.text[length - 1]))
        --length;
    return length;
}

} // namespace

bool CtlEditIsSpace(wchar ch) {
    return (ch >= 9 && ch <= 13) || ch == 32;
}

// One observer serves all edits, and null removes it. It is also called when SetText wipes a
// password block that then stays in use.
void CtlEditSetSecretFreeObserver(void (*observer)(const wchar* block, unsigned chars)) {
    s_secretFreeObserver = observer;
}

// ---- The object ----

CCtlEdit::CCtlEdit(uint32_t frameId) : frame(frameId) {
    imeAttrs.SetChunk(21);
    text.SetChunk(128);
    marks.SetChunk(64);
    // From here on the text holds at least its terminator, so Count() is the length plus one and
    // text[Length()] can be read.
    text.Add(0);
}

// The wipe has to run in this body, because the text array releases its block once the body ends.
CCtlEdit::~CCtlEdit() {
    ImeEnd(false);
    if (oskShown) OsInputOskHide();
    WipeText();
}

void CCtlEdit::WipeText() {
    if (!(Styles() & CTL_EDIT_STYLE_PASSWORD) || !text.Ptr()) return;
    // The whole allocation is cleared and not just Count() characters, because deletions leave old
    // characters beyond the current end. Count() itself does not change.
    MemZeroSecure(text.Ptr(), text.Alloc() * (unsigned)sizeof(wchar));
    if (s_secretFreeObserver) s_secretFreeObserver(text.Ptr(), text.Alloc());
}

// Call this before making the text longer. When a password needs a bigger block, it is copied to a
// new one and the old block is zeroed before release; other texts are left to the array's own
// growth.
void CCtlEdit::ReserveText(unsigned count) {
    if (count <= text.Alloc() || !(Styles() & CTL_EDIT_STYLE_PASSWORD)) return;
    // Why: growing in place would release the old block with the password still in it.
    TArray<wchar> grown;
    grown.SetChunk(128);
    grown.SetAlloc(count);
    grown.Assign(text.Ptr(), text.Count());
    // This must follow the copy into grown, since it zeroes the source.
    WipeText();
    text = static_cast<TArray<wchar>&&>(grown);
}

// Gives how many characters can be inserted if the selection is replaced. The maximum and Count()
// both include the terminator: with a maximum of 10, "abcde" (Count() 6) and 2 characters
// selected, 2 + 10 - 6 = 6, which gives 3 + 6 = 9 characters and the terminator.
unsigned CCtlEdit::Room() const {
    const uint32_t selection = cursorIndex > selectionTermIndex ? cursorIndex - selectionTermIndex
                                                                : selectionTermIndex - cursorIndex;
    ASSERT(selection < text.Count());
    const uint32_t free = selection + m_maxCharCount;
    // The comparison keeps the unsigned subtraction from wrapping when the text is already over
    // the limit.
    return free > text.Count() ? free - text.Count() : 0;
}

// Returns the character to store, or 0 to drop it. Previous is 0 at the start of the text and next
// is 0 at its end; neither counts as white space.
wchar CCtlEdit::FilterChar(wchar ch, wchar previous, wchar next) const {
    const uint32_t styles = Styles();
    // This comes before the style tests, so a tab or a delete character is judged as a space
    // below. A line feed survives only in a multi-line edit.
    if ((ch < 32 && !(ch == 10 && (styles & CTL_EDIT_STYLE_MULTILINE))) || ch == 127) ch = 32;
    const uint32_t caseBits = styles & (CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE);
    // The names tell which change is possible: upper is set for a lower-case letter and lower for
    // an upper-case one. Only ASCII letters change case.
    const bool upper = ch >= 'a' && ch <= 'z', lower = ch >= 'A' && ch <= 'Z';
    if (caseBits == CTL_EDIT_STYLE_LOWERCASE) {
        if (lower) ch += 32;
    } else if (caseBits == CTL_EDIT_STYLE_UPPERCASE) {
        if (upper) ch -= 32;
    } else if (caseBits) {
        // Both case bits together capitalise words: "hELLO wORLD" becomes "Hello World".
        const bool wordStart = !previous || CtlEditIsSpace(previous);
        if (wordStart && upper) ch -= 32;
        if (!wordStart && lower) ch += 32;
    }
    if (!(styles & FILTER_STYLES)) return ch;
    if ((styles & CTL_EDIT_STYLE_NO_LINEFEED) && ch == 10) return 0;
    const bool space = CtlEditIsSpace(ch);
    if ((styles & CTL_EDIT_STYLE_NO_WHITESPACE) && space) return 0;
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && space) {
        // A space must follow a word and must not stand before another space, which rules out
        // leading and doubled spaces. One at the very end passes because next is then the
        // terminator.
        if (!previous || CtlEditIsSpace(previous) || CtlEditIsSpace(next)) return 0;
        return 32;
    }
    if (!(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC))) return ch;
    // Letters and digits are tested one after the other, so with both styles set either kind
    // passes.
    if ((styles & CTL_EDIT_STYLE_ALPHA) && StrIsLetter(ch)) return ch;
    if ((styles & CTL_EDIT_STYLE_NUMERIC) && ch >= '0' && ch <= '9') return ch;
    return 0;
}

// Passes the stored text through FilterChar again, then enforces the length limit. With styledOnly
// set, the filter is skipped unless a context style is on, which suits edits whose new characters
// were already filtered; pasted and set text needs the full pass. With report set, the text and
// selection are reported even if neither filter nor cut ran.
void CCtlEdit::Refilter(bool styledOnly, bool report) {
    const uint32_t styles = Styles();
    // Filtering waits while a composition is active, so its characters are not dropped or changed
    // halfway.
    const bool filter = !composing && (!styledOnly || (styles & CONTEXT_STYLES));
    if (filter) {
        const unsigned length = Length();
        // The loop moves the members, so it compares against these copies, which still refer to
        // the unfiltered text.
        const uint32_t cursor = cursorIndex, anchor = selectionTermIndex;
        unsigned kept = 0;
        wchar previous = 0;
        for (unsigned i = 0; i < length; ++i) {
            // Compacting in place works because kept never passes i, so text[i + 1] is still
            // unfiltered. In a multi-word "a  b" the first space is dropped because a space
            // follows it, and the second is kept, giving "a b"; a cursor at 2 moves to 1.
            const wchar ch = FilterChar(text[i], previous, text[i + 1]);
            if (ch) {
                text[kept++] = ch;
                previous = ch;
                continue;
            }
            if (i < cursor) --cursorIndex;
            if (i < anchor) --selectionTermIndex;
        }
        text[kept] = 0;
        text.Trim(kept + 1);
    }
    unsigned counted = text.Count();
    if (composing) {
        const uint32_t selection = cursorIndex > selectionTermIndex ? cursorIndex - selectionTermIndex
                                                                    : selectionTermIndex - cursorIndex;
        // During a composition the selected characters do not count towards the limit. The result
        // is at least 1, for the terminator.
        counted = selection < counted ? counted - selection : 1;
    }
    const bool cut = m_maxCharCount < counted;
    if (cut) {
        // One place of the maximum belongs to the terminator, so a maximum of 5 leaves 4
        // characters. The maximum must be at least 1, or this subtraction would wrap.
        const unsigned length = m_maxCharCount - 1 < Length() ? m_maxCharCount - 1 : Length();
        text[length] = 0;
        text.Trim(length + 1);
        if (cursorIndex > length) cursorIndex = length;
        if (selectionTermIndex > length) selectionTermIndex = length;
    }
    // The clauses describe the composition's characters; they never reach past a shorter text.
    for (unsigned i = 0; i < imeAttrs.Count(); ++i) {
        CtlEditImeAttr& attr = imeAttrs[i];
        // The end is clamped before the start so that a clause can become empty but never
        // inverted: in a text of 5, the clause 3 to 8 becomes 3 to 5, and 6 to 8 becomes 5 to 5.
        if (attr.end > Length()) attr.end = Length();
        if (attr.start > attr.end) attr.start = attr.end;
    }
    if (!filter && !cut && !report) return;
    ReportText();
    ReportSelection();
}

// Takes the two ends in either order and returns the lower one. It leaves the cursor and the
// selection end alone, so a caller whose indices lie beyond that point must set them to the
// result.
unsigned CCtlEdit::DeleteRange(uint32_t a, uint32_t b) {
    const uint32_t start = a < b ? a : b, end = a < b ? b : a;
    ASSERT(start <= end);
    ASSERT(end <= Length());
    const unsigned removed = end - start;
    // The count from end onwards includes the terminator, so the shortened text stays terminated.
    memmove(text.Ptr() + start, text.Ptr() + end, (text.Count() - end) * (unsigned)sizeof(wchar));
    text.Trim(text.Count() - removed);
    return start;
}

// Does nothing for an empty selection. It does not notify the parent; the callers do that when
// their whole edit is finished.
void CCtlEdit::DeleteSelection() {
    if (cursorIndex == selectionTermIndex) return;
    cursorIndex = selectionTermIndex = DeleteRange(cursorIndex, selectionTermIndex);
    // Removing a range can join two spaces or change which letter starts a word, so the context
    // rules are applied again.
    Refilter(true, true);
    Invalidate();
}

// Inserts at the cursor and leaves an empty selection behind the new characters. It neither
// filters nor removes the selection, so callers first make room, delete the selection and refilter
// afterwards.
void CCtlEdit::Insert(const wchar* source, unsigned chars) {
    ASSERT(Length() + chars < m_maxCharCount);
    ASSERT(cursorIndex <= Length());
    ReserveText(text.Count() + chars);
    // The tail is measured before the count grows and includes the terminator, so the move also
    // carries the text's end.
    const unsigned tail = text.Count() - cursorIndex;
    text.SetCount(text.Count() + chars);
    memmove(text.Ptr() + cursorIndex + chars, text.Ptr() + cursorIndex, tail * (unsigned)sizeof(wchar));
    MemCopy(text.Ptr() + cursorIndex, source, chars * (unsigned)sizeof(wchar));
    cursorIndex += chars;
    selectionTermIndex = cursorIndex;
}

void CCtlEdit::InsertChar(const FrameMsgChar& ch) {
    if (readOnly) return;
    if (Styles() & CTL_EDIT_STYLE_PASSWORD) FadeCapsWarning();
    if (!Room()) return;
    const wchar previous = cursorIndex ? text[cursorIndex - 1] : 0;
    // The character is judged before the selection is deleted, so a refused one leaves the
    // selection in place.
    const wchar filtered = FilterChar((wchar)ch.character, previous, text[cursorIndex]);
    if (!filtered) return;
    CompleteComposition();
    DeleteSelection();
    Insert(&filtered, 1);
    // The first check saw the neighbours from before the deletion. With both case bits set and all
    // of "Abc" selected with the cursor at its end, a typed x follows c and stays small; now it
    // stands at the start and becomes X.
    Refilter(true, true);
    Invalidate();
    Notify(CTL_EDIT_NOTIFY_CHANGED);
}

void CCtlEdit::Invalidate() {
    FrameContentInvalidate(frame);
    FrameInvalidateSize(frame);
}

// Returns false when the parent destroyed the edit in response. The id is copied because this
// object may be gone after the call; on false, a caller must not touch any member.
bool CCtlEdit::Notify(unsigned notifyId) {
    const uint32_t frameId = frame;
    FrameNotify(frameId, notifyId, 0, 0);
    return FrameIsValid(frameId) && !FrameIsDestroying(frameId);
}

void CCtlEdit::SelectAll() {
    // Goes through the message, whose handler also redraws and reports the selection. The cursor
    // ends up behind the last character.
    CtlEditSetSelection(frame, Length(), 0);
}

// ---- Clipboard ----

void CCtlEdit::Copy() {
    if (Styles() & CTL_EDIT_STYLE_PASSWORD) return;
    if (PromptShown()) {
        ClipboardSetText(prompt.Shown());
        return;
    }
    if (cursorIndex == selectionTermIndex) return;
    const uint32_t start = cursorIndex < selectionTermIndex ? cursorIndex : selectionTermIndex;
    const uint32_t end = cursorIndex < selectionTermIndex ? selectionTermIndex : cursorIndex;
    TArray<wchar> selected;
    selected.Assign(text.Ptr() + start, end - start);
    // The slice out of the text has no terminator of its own.
    selected.Add(0);
    ClipboardSetText(selected.Ptr());
}

void CCtlEdit::Cut() {
    if (readOnly || (Styles() & CTL_EDIT_STYLE_PASSWORD)) return;
    if (cursorIndex == selectionTermIndex && !PromptShown()) return;
    Copy();
    DeleteSelection();
    Invalidate();
    Notify(CTL_EDIT_NOTIFY_CHANGED);
}

void CCtlEdit::Paste() {
    const uint32_t styles = Styles();
    if (readOnly || (styles & CTL_EDIT_STYLE_NO_PASTE)) return;
    CompleteComposition();
    // Room already counts the selection as free, so it can be asked before the selection is
    // deleted. If nothing fits, the selection stays.
    const unsigned room = Room();
    if (!room) return;
    TArray<wchar> pasted;
    // The extra place is for the terminator, which keeps the inserted length within what Insert
    // asserts.
    ClipboardGetText(room + 1, &pasted);
    DeleteSelection();
    Insert(pasted.Ptr(), StrLen(pasted.Ptr()));
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        MemZeroSecure(pasted.Ptr(), pasted.Alloc() * (unsigned)sizeof(wchar));
    // Clipboard text went in unfiltered, so every character is checked here, whatever the styles.
    Refilter(false, true);
    Invalidate();
    Notify(CTL_EDIT_NOTIFY_CHANGED);
}

// ---- Display text and prompt ----

bool CCtlEdit::PromptShown() const {
    const wchar* shown = prompt.Shown();
    return text.Count() < 2 && !composing && shown && prompt.buffer.Count() > 1;
}

// Fills display with what the user sees, terminator included. A password gives one star per
// character, so an index into the display text is also an index into the real text, which the
// mouse hit test relies on.
void CCtlEdit::GetDisplayText(TArray<wchar>* display) const {
    if (PromptShown()) {
        const wchar* shown = prompt.Shown();
        display->Assign(shown, StrLen(shown) + 1);
    } else if (Styles() & CTL_EDIT_STYLE_PASSWORD) {
        display->SetCount(text.Count());
        for (unsigned i = 0; i + 1 < text.Count(); ++i) (*display)[i] = '*';
        (*display)[text.Count() - 1] = 0;
    } else {
        display->Assign(text.Ptr(), text.Count());
    }
    ASSERT(*display->Top() == 0);
}

// A null or empty string removes the prompt. Otherwise the edit also subscribes to language
// changes, which reach PromptRedecode and have the prompt decoded again.
void CCtlEdit::SetPrompt(const wchar* coded) {
    if (coded && *coded) {
        FrameSubscribeMsg(frame, FRAME_MSG_LANGUAGE);
        prompt.SetCoded(frame, coded, 0);
        return;
    }
    prompt.buffer.Clear();
    prompt.decodedStart = CtlTextHolder::DECODE_PENDING;
    Invalidate();
}

void CCtlEdit::PromptDecoded(const FrameMsgTextDecoded& decoded) {
    // A decoded text can still arrive after the prompt was cleared; the empty buffer shows that it
    // is no longer wanted.
    if (decoded.code != 0 || !prompt.buffer.Count()) return;
    prompt.Decoded(decoded.text);
    if (text.Count() < 2) Invalidate();
}

void CCtlEdit::PromptRedecode() {
    if (prompt.buffer.Count()) prompt.Redecode(frame, 0);
}

// ---- Text ----

void CCtlEdit::SetText(const wchar* newText) {
    const unsigned chars = StrLen(newText);
    // The old password is cleared even when its block is big enough to be reused, because a
    // shorter new text would leave the rest of it behind.
    WipeText();
    ReserveText(chars + 1);
    text.Assign(newText, chars);
    text.Add(0);
    cursorIndex = selectionTermIndex = chars;
    CompleteComposition();
    Refilter(false, true);
    Invalidate();
}

void CCtlEdit::AfterCreate() {
    FrameSetContentOffset(frame, {0, 0});
    FrameSetGamepadFlags(frame, 57, 0);
}

// ---- Keys ----

void CCtlEdit::KeyDown(const FrameMsgKey& key) {
    const uint32_t mods = key.modifiers;
    // Combinations with Alt are ignored, so Ctrl+Alt+V does not paste.
    if (mods & EVENT_MOD_ALT) return;
    const bool ctrl = mods & EVENT_MOD_CTRL, shift = mods & EVENT_MOD_SHIFT;
    const uint32_t low = cursorIndex < selectionTermIndex ? cursorIndex : selectionTermIndex;
    const uint32_t high = cursorIndex < selectionTermIndex ? selectionTermIndex : cursorIndex;
    // Shift keeps the selection's other end where it is and so extends the selection; without it
    // the selection collapses at the new cursor.
    auto moveTo = [&](uint32_t index) {
        cursorIndex = index;
        if (!shift) selectionTermIndex = index;
        ReportSelection();
        Invalidate();
    };
    switch (key.key) {
    case EDIT_KEY_CAPS_LOCK:
        UpdateCapsWarning(FrameIsOsKeyToggled(EDIT_KEY_CAPS_LOCK));
        Invalidate();
        return;
    case EDIT_KEY_ESCAPE:
        Notify(CTL_EDIT_NOTIFY_ESCAPE);
        return;
    case EDIT_KEY_BACKSPACE:
    case EDIT_KEY_DELETE:
        if (readOnly) return;
        if (cursorIndex != selectionTermIndex) {
            cursorIndex = selectionTermIndex = DeleteRange(cursorIndex, selectionTermIndex);
        } else if (key.key == EDIT_KEY_BACKSPACE && cursorIndex) {
            cursorIndex = selectionTermIndex = DeleteRange(cursorIndex - 1, cursorIndex);
        } else if (key.key == EDIT_KEY_DELETE && cursorIndex < Length()) {
            // The cursor stays in front of the removed character, so neither index needs a change.
            DeleteRange(cursorIndex, cursorIndex + 1);
        }
        Refilter(true, true);
        Invalidate();
        Notify(CTL_EDIT_NOTIFY_CHANGED);
        return;
    case EDIT_KEY_ENTER:
    case EDIT_KEY_PAD_ENTER:
        Notify(CTL_EDIT_NOTIFY_ENTER);
        return;
    case EDIT_KEY_TAB:
        Notify(CTL_EDIT_NOTIFY_TAB);
        return;
    case EDIT_KEY_END:
        moveTo(Length());
        return;
    case EDIT_KEY_HOME:
        moveTo(0);
        return;
    case EDIT_KEY_LEFT:
        if (ctrl) {
            // Starting one character back takes a cursor at a word's start to the previous word:
            // in "one two", 4 searches from 3 and reaches 0.
            moveTo(cursorIndex ? WordStart(text, cursorIndex - 1) : 0);
        } else if (low != high && !shift) {
            // A plain arrow key collapses a selection to its edge instead of moving one character:
            // with 2 to 5 selected, Left goes to 2 and Right to 5.
            cursorIndex = selectionTermIndex = low;
            ReportSelection();
            Invalidate();
        } else {
            moveTo(cursorIndex ? cursorIndex - 1 : 0);
        }
        return;
    case EDIT_KEY_RIGHT:
        if (ctrl) {
            moveTo(cursorIndex < Length() ? WordEnd(text, cursorIndex + 1) : cursorIndex);
        } else if (low != high && !shift) {
            cursorIndex = selectionTermIndex = high;
            ReportSelection();
            Invalidate();
        } else {
            moveTo(cursorIndex < Length() ? cursorIndex + 1 : cursorIndex);
        }
        return;
    case EDIT_KEY_A:
    case EDIT_KEY_C:
    case EDIT_KEY_V:
    case EDIT_KEY_X:
        break;
    default:
        return;
    }
    if (!ctrl) {
        // Without Ctrl these are ordinary letters, and their text arrives separately through
        // FRAME_MSG_CHAR.
        if (key.key != EDIT_KEY_C) Invalidate();
        return;
    }
    switch (key.key) {
    case EDIT_KEY_A:
        SelectAll();
        ReportSelection();
        Invalidate();
        break;
    case EDIT_KEY_C:
        Copy();
        break;
    case EDIT_KEY_V:
        Paste();
        break;
    default:
        Cut();
        break;
    }
}

// ---- Mouse ----

unsigned CCtlEdit::SetCursorFromPoint(const MathVec2& point) {
    if (PromptShown()) {
        // What is visible is the prompt, so a position in it means nothing for the empty text.
        cursorIndex = 0;
        return 1;
    }
    MathVec2 position, size;
    FrameGetGeometry(frame, &position, &size, nullptr, nullptr);
    MathRect insets;
    FrameGetInsets(&insets, frame);
    float inner = size.x - insets.x0 - insets.x1;
    if (inner < 0) inner = 0;
    // Undoes the horizontal scroll, giving a position measured from the start of the text.
    const float x = point.x - scrollOffset;
    if (x <= 0) {
        cursorIndex = 0;
    } else if (point.x > inner) {
        cursorIndex = Length();
    } else {
        TArray<wchar> display;
        GetDisplayText(&display);
        // The displayed text is measured, so a password is hit by the widths of its stars.
        cursorIndex = CtlEditHitTest(frame, display.Ptr(), display.Count() - 1, x);
    }
    return 1;
}

void CCtlEdit::MouseDown(const FrameMsgMouse& mouse) {
    if (composing) {
        // The press that ends a composition does nothing else; it does not move the cursor.
        CompleteComposition();
        return;
    }
    if (mouse.button != 0) return;
    pressPoint = {mouse.x, mouse.y};
    if (mouse.flags & FRAME_MOUSE_DOUBLE_CLICK) {
        // The cursor still stands where the first click put it, and the start must be found before
        // the next line overwrites it. A double click at index 1 of "one two" selects 0 to 4, the
        // space included.
        selectionTermIndex = WordStart(text, cursorIndex);
        cursorIndex = WordEnd(text, cursorIndex);
    } else {
        SetCursorFromPoint(pressPoint);
        if (!(mouse.modifiers & EVENT_MOD_SHIFT)) selectionTermIndex = cursorIndex;
        if (FrameHasKeyFocus(frame)) ShowOsk();
    }
    Invalidate();
    ReportSelection();
}

void CCtlEdit::MouseMove(const FrameMsgMouse& mouse) {
    if (composing || !(mouse.buttonState & 1)) return;
    const float dx = mouse.x - pressPoint.x, dy = mouse.y - pressPoint.y;
    // A move report at the press position is no drag. Without this test it would set the cursor
    // again and spoil the word just selected by a double click.
    if (dx * dx + dy * dy <= 1.0f / (1 << 23)) return;
    if (!SetCursorFromPoint({mouse.x, mouse.y})) return;
    Invalidate();
    ReportSelection();
}

// ---- Focus, Caps Lock warning, on-screen keyboard ----

void CCtlEdit::Focus(bool gained) {
    const uint32_t styles = Styles();
    if (gained) {
        // Set before the parent is notified, so the IME code already sees this edit as focused.
        g_ctlEditImeFocus = frame;
        UpdateCapsWarning(FrameIsOsKeyToggled(EDIT_KEY_CAPS_LOCK));
        if (!readOnly && !(styles & CTL_EDIT_STYLE_KEEP_SELECTION)) {
            selectionTermIndex = 0;
            cursorIndex = Length();
        }
        Invalidate();
        // The edit may be gone at this point, so nothing after a false result may use it.
        if (!Notify(CTL_EDIT_NOTIFY_FOCUS_GAINED)) return;
        if (styles & CTL_EDIT_STYLE_ENABLE_IME) ImeOn();
        ShowOsk();
        return;
    }
    g_ctlEditImeFocus = 0;
    if (styles & CTL_EDIT_STYLE_PASSWORD) FadeCapsWarning();
    // Ending the composition can also lead to the edit's destruction, so the test after it uses a
    // copy of the id.
    const uint32_t frameId = frame;
    ImeEnd(true);
    if (!FrameIsValid(frameId) || FrameIsDestroying(frameId)) return;
    if (oskShown) {
        OsInputOskHide();
        oskShown = 0;
    }
    if (!(styles & CTL_EDIT_STYLE_KEEP_SELECTION)) selectionTermIndex = cursorIndex;
    Invalidate();
    Notify(CTL_EDIT_NOTIFY_FOCUS_LOST);
}

void CCtlEdit::FadeCapsWarning() {
    if (const uint32_t warning = FrameGetChild(frame, CTL_EDIT_CHILD_CAPS_WARNING))
        FrameFadeOpacity(warning, 1, 0, CAPS_FADE_SECONDS, 0);
}

// Creates the warning on first need. The edit sends itself a query that starts with no create
// parameter, and if nobody fills it in there is no warning. Later changes reuse the child and only
// fade it in or out.
void CCtlEdit::UpdateCapsWarning(bool on) {
    if (!(Styles() & CTL_EDIT_STYLE_PASSWORD)) return;
    uint32_t warning = FrameGetChild(frame, CTL_EDIT_CHILD_CAPS_WARNING);
    if (on && !warning) {
        CtlEditCapsWarning query = {0, nullptr};
        FrameSendMsg(frame, CTL_EDIT_MSG_GET_CAPS_WARNING, 0, &query);
        if (!query.createParam) return;
        warning =
            FrameCreate(frame, 0x120, CTL_EDIT_CHILD_CAPS_WARNING, CtlTextProc, query.createParam, nullptr);
        if (query.classProc) FrameAddClass(warning, query.classProc, 0);
        // It starts invisible so that the fade below does not begin with a flash.
        FrameSetOpacity(warning, 0);
    }
    if (!warning) return;
    if (on) {
        FrameFadeOpacity(warning, 0, 1, CAPS_FADE_SECONDS, 0);
    } else {
        FadeCapsWarning();
    }
}

void CCtlEdit::LayoutCapsWarning(const FrameMsgLayout&) {
    const uint32_t warning = FrameGetChild(frame, CTL_EDIT_CHILD_CAPS_WARNING);
    if (!warning) return;
    MathVec2 size;
    FrameMeasure(&size, warning, {200, 0});
    // Places the warning to the left of the edit with a gap of 16: a width of 120 gives x = -136,
    // and its right edge is at -16.
    FrameSetRect(warning, {-size.x - 16, -size.y}, size);
}

// Returns 1 only if the keyboard was shown. Before the first layout the edit has no usable place,
// so the request is noted and the layout message repeats it.
unsigned CCtlEdit::ShowOsk() {
    if (!s_oskEnabled) return 0;
    if (!laidOut) {
        oskPending = 1;
        return 0;
    }
    MathVec2 position, size, first, second, root;
    FrameGetGeometry(frame, &position, &size, nullptr, nullptr);
    FrameMapPoint(&first, frame, position, 0);
    FrameMapPoint(&second, frame, {position.x + size.x, position.y + size.y}, 0);
    FrameGetRootSize(&root);
    const float p = FrameGetPixelSize();
    // Converts to pixels and turns y over, since frame y grows upwards here and the keyboard's
    // rectangle is measured from the top. With a root height of 600, a pixel size of 1 and an edit
    // from y 100 to 130, the vertical values are 470 and 500.5.
    const OsInputOskRect rect = {first.x / p, (root.y - second.y) / p, second.x / p,
                                 (root.y - first.y) / p + 0.5f};
    if (!OsInputOskShow(rect)) return 0;
    oskShown = 1;
    return 1;
}

// ---- The procedure ----

int32_t CtlEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    CCtlEdit* edit = Edit(hdr);
    // These messages come first because they must work while no object exists; everything after
    // this switch needs one.
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        CheckClassStyles(*create->style);
        create->baseProc = CtlDefProc;
        *create->style |= CTL_STYLE_TAB_STOP;
        return FrameCallBaseProc(hdr, msg, result);
    }
    case FRAME_MSG_CREATE:
        if (edit) ASSERT_TEXT("!obj");
        *hdr->param = (uintptr_t)CtlEditCreateObject(hdr->frameId, hdr->styles);
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_DESTROY:
        if (!edit) ASSERT_TEXT("obj");
        // The object belongs to the frame's slot. Clearing the slot afterwards sends later
        // messages straight to the base class.
        delete edit;
        *hdr->param = 0;
        return FrameCallBaseProc(hdr, msg, result);
    default:
        break;
    }
    if (!edit) return FrameCallBaseProc(hdr, msg, result);
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_LAYER:
        return CtlEditDrawLayer(hdr, *(const FrameMsgDrawLayer*)msg);
    case FRAME_MSG_CHAR:
        edit->InsertChar(*(const FrameMsgChar*)msg);
        break;
    case FRAME_MSG_CONTENT:
        edit->BuildContent(*(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_POST_CREATE:
        edit->AfterCreate();
        break;
    case FRAME_MSG_GAMEPAD_BUTTON:
        // Action 1 asks for the on-screen keyboard, and a result of 1 is written only if it really
        // appeared.
        if (((const FrameMsgGamepadButton*)msg)->action == 1 && edit->ShowOsk() && result)
            *(uint32_t*)result = 1;
        break;
    case FRAME_MSG_GET_INSETS:
        if (!result) ASSERT_TEXT("param");
        *(MathRect*)result = {4, 4, 4, 4};
        break;
    case FRAME_MSG_IME_CAND_CHANGE:
    case FRAME_MSG_IME_CAND_OPEN:
        edit->ImeChildOpen(CTL_EDIT_CHILD_CANDIDATES, (const void*)msg);
        break;
    case FRAME_MSG_IME_CAND_CLOSE:
        edit->ImeChildClose(CTL_EDIT_CHILD_CANDIDATES);
        break;
    case FRAME_MSG_IME_READING:
        edit->ImeChildOpen(CTL_EDIT_CHILD_READING, (const void*)msg);
        break;
    case FRAME_MSG_IME_READING_CLOSE:
        edit->ImeChildClose(CTL_EDIT_CHILD_READING);
        break;
    case FRAME_MSG_IME_STATUS:
        edit->ImeStatus(*(const FrameMsgImeStatus*)msg);
        break;
    case FRAME_MSG_IME_SELECTION:
        edit->ImeSelection(*(const FrameMsgImeSelection*)msg);
        break;
    case FRAME_MSG_IME_COMPOSITION:
        edit->ImeComposition(*(const FrameMsgImeComposition*)msg);
        break;
    case FRAME_MSG_KEY_DOWN:
        edit->KeyDown(*(const FrameMsgKey*)msg);
        break;
    case FRAME_MSG_KEY_FOCUS:
        edit->Focus(msg != 0);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        edit->MouseDown(*(const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_MOUSE_MOVE:
        edit->MouseMove(*(const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_MOUSE_WHEEL:
        edit->MouseWheel(*(const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_NOTIFY:
        edit->ChildNotify(*(const FrameNotifyRecord*)msg);
        break;
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)msg;
        edit->LayoutCapsWarning(layout);
        edit->PlaceImeWindows(layout.width);
        // This must be set before the pending request is repeated, or ShowOsk would just postpone
        // it again.
        edit->laidOut = 1;
        if (edit->oskPending) {
            edit->oskPending = 0;
            edit->ShowOsk();
        }
        break;
    }
    case FRAME_MSG_MEASURE:
        edit->Measure(*(const FrameMsgMeasure*)msg);
        break;
    case FRAME_MSG_TEXT_STYLE:
        edit->Invalidate();
        break;
    case FRAME_MSG_TEXT_DECODED:
        edit->PromptDecoded(*(const FrameMsgTextDecoded*)msg);
        break;
    case FRAME_MSG_LANGUAGE:
        edit->PromptRedecode();
        break;
    case CTL_EDIT_MSG_IS_READ_ONLY:
        if (!result) ASSERT_TEXT("readOnly");
        *(uint32_t*)result = edit->readOnly;
        return 0;
    case CTL_EDIT_MSG_GET_TEXT: {
        if (!result) ASSERT_TEXT("text");
        const unsigned size = (unsigned)msg;
        unsigned chars = ReportedLength(*edit);
        // The size includes the terminator: "hello" with size 4 gives "hel" and a zero. Testing
        // size first keeps size - 1 from wrapping, and a size of 0 writes nothing.
        if (size && chars > size - 1) chars = size - 1;
        if (!size) return 0;
        MemCopy(result, edit->text.Ptr(), chars * (unsigned)sizeof(wchar));
        ((wchar*)result)[chars] = 0;
        return 0;
    }
    case CTL_EDIT_MSG_GET_TEXT_LENGTH:
        if (!result) ASSERT_TEXT("textLen");
        if (!edit->text.Count()) ASSERT_TEXT("m_text.Count()");
        *(uint32_t*)result = ReportedLength(*edit);
        return 0;
    case CTL_EDIT_MSG_SET_MARKS: {
        const CtlEditMarks& marks = *(const CtlEditMarks*)msg;
        // Setting the same marks again returns early and so avoids rebuilding the content.
        if (marks.count == edit->marks.Count() &&
            (!marks.count || !MemCompare(marks.entries, edit->marks.Ptr(), marks.count * 4)))
            return 0;
        if (marks.count) {
            edit->marks.Assign(marks.entries, marks.count);
        } else {
            edit->marks.Clear();
        }
        FrameContentInvalidate(frameId);
        return 0;
    }
    case CTL_EDIT_MSG_SET_MAX_CHARS:
        if ((uint32_t)msg < 1) ASSERT_TEXT("charCount >= 1");
        edit->m_maxCharCount = (uint32_t)msg;
        // A lower limit cuts the present text at once; a higher one needs no work.
        if (edit->text.Count() > edit->m_maxCharCount) {
            edit->Refilter(true, true);
            edit->Invalidate();
        }
        return 0;
    case CTL_EDIT_MSG_SET_READ_ONLY:
        edit->readOnly = msg ? 1 : 0;
        // A composition in progress is completed, so it does not go on across the change of mode.
        edit->CompleteComposition();
        edit->Invalidate();
        return 0;
    case CTL_EDIT_MSG_SET_PROMPT:
        edit->SetPrompt((const wchar*)msg);
        return 0;
    case CTL_EDIT_MSG_SET_SELECTION: {
        const CtlEditSelection& selection = *(const CtlEditSelection*)msg;
        // An index may equal the length, which is the place behind the last character, because
        // Count() includes the terminator.
        if (selection.cursorIndex >= edit->text.Count())
            ASSERT_TEXT("selection.cursorIndex < m_text.Count()");
        if (selection.selectionTermIndex >= edit->text.Count())
            ASSERT_TEXT("selection.selectionTermIndex < m_text.Count()");
        edit->cursorIndex = selection.cursorIndex;
        edit->selectionTermIndex = selection.selectionTermIndex;
        edit->Invalidate();
        edit->ReportSelection();
        return 0;
    }
    case CTL_EDIT_MSG_SET_TEXT:
        if (!msg) ASSERT_TEXT("text");
        edit->SetText((const wchar*)msg);
        return 0;
    case CTL_EDIT_MSG_DRAW_TEXT:
        FrameContentAddTextRecord(frameId, (const FrameTextMsg*)msg);
        return 0;
    default:
        break;
    }
    // A notification above may have destroyed the frame; the base class then finds nothing to do.
    return FrameCallBaseProc(hdr, msg, result);
}

// ---- Wrappers ----

void CtlEditGetText(uint32_t frameId, unsigned maxChars, wchar* text) {
    if (!text) ASSERT_TEXT("text");
    FrameSendMsg(frameId, CTL_EDIT_MSG_GET_TEXT, maxChars, text);
}

unsigned CtlEditGetTextLength(uint32_t frameId) {
    // Preset so that the result is 0 if no edit answers.
    uint32_t length = 0;
    FrameSendMsg(frameId, CTL_EDIT_MSG_GET_TEXT_LENGTH, 0, &length);
    return length;
}

// The edit keeps its own copy of the entries, so the array is needed only during the call.
void CtlEditSetMarks(uint32_t frameId, unsigned count, const uint32_t* entries) {
    const CtlEditMarks marks = {count, entries};
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_MARKS, (uintptr_t)&marks, nullptr);
}

// The limit includes the terminator and must be at least 1, which allows just an empty text.
void CtlEditSetMaxChars(uint32_t frameId, unsigned maxChars) {
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_MAX_CHARS, maxChars, nullptr);
}

void CtlEditSetSelection(uint32_t frameId, uint32_t cursorIndex, uint32_t selectionTermIndex) {
    const CtlEditSelection selection = {cursorIndex, selectionTermIndex};
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_SELECTION, (uintptr_t)&selection, nullptr);
}

void CtlEditSetText(uint32_t frameId, const wchar* text) {
    if (!text) ASSERT_TEXT("text");
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)text, nullptr);
}

// Turning it off does not hide a keyboard that is already shown; that happens when its edit loses
// focus or is destroyed.
void CtlEditEnableOsk(unsigned enable) {
    s_oskEnabled = enable ? 1 : 0;
}

// The caller owns the new object; CtlEditProc stores it in the frame's slot and deletes it on
// FRAME_MSG_DESTROY.
CCtlEdit* CtlEditCreateObject(uint32_t frameId, uint32_t styles) {
    return styles & CTL_EDIT_STYLE_MULTILINE ? CtlEditCreateMultiLine(frameId) : new CCtlEdit(frameId);
}
