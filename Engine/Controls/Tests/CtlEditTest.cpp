// CtlEditTest.cpp: the edit's character filter and capacity, pasting, editing keys and word jumps, focus and
// selection, password fields, parents that destroy the edit from a notification, the drawn text, caret,
// selection, prompt and marks with the horizontal scroll, and the input method's composition.
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlEditLocal.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include "Base/Services/ClipboardLocal.h"
#include "Engine/Event/Event.h"
#include "Platform/Clipboard/PlatClipboardFake.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Drives single-line and multi-line edits with messages and checks the resulting text, selection,
// notifications, drawn rectangles and input-method calls. The fixture swaps the surroundings for
// recorders: a fake clipboard, a table of input-method functions, a parent that logs notification
// ids and a skin class that logs what is drawn before passing it on. Notified and Ime empty their
// logs when read, so a check covers what happened since the previous one. Drawing is different: a
// test changes the edit, calls Redraw to clear the log and rebuild the content, and then reads
// DrawnOf, m_shown or m_textBox. The multi-line fixture adds an edit sized in line pitches.
enum : uint32_t {
    KEY_CAPS = 5,
    KEY_BACKSPACE = 18,
    KEY_DELETE = 19,
    KEY_ENTER = 20,
    KEY_END = 23,
    KEY_HOME = 24,
    KEY_LEFT = 29,
    KEY_RIGHT = 30,
    KEY_A = 65,
    KEY_C = 67,
    KEY_V = 86,
    KEY_X = 88,
};

// The log is a global because the operations table holds plain functions, which have no access to
// the fixture. SetUp clears it for the next test.
std::vector<std::string> s_ime; // the input-method calls, as "cmd 6 0 0", "text ab", "sel 1 1 0", "rect"

void RecordCommand(unsigned command, uint32_t a, uint32_t b) {
    s_ime.push_back("cmd " + std::to_string(command) + " " + std::to_string(a) + " " + std::to_string(b));
}
// The count includes the terminator, which is left out here, so an empty text arrives as 1 and
// logs "text " with nothing after it. The form i + 1 < chars also copes with a count of 0.
void RecordText(const wchar* text, unsigned chars) {
    std::string entry = "text ";
    for (unsigned i = 0; i + 1 < chars; ++i) entry += (char)text[i];
    s_ime.push_back(entry);
}
void RecordSelection(unsigned caret, unsigned start, unsigned end) {
    s_ime.push_back("sel " + std::to_string(caret) + " " + std::to_string(start) + " " + std::to_string(end));
}
// The coordinates are dropped, as the tests ask just whether the edit reported a rectangle at all.
void RecordRect(int, int, int, int) {
    s_ime.push_back("rect");
}
// The table is handed over by address and has static lifetime, so it stays valid until TearDown
// takes it out.
const CtlEditImeOps RECORDER = {RecordCommand, RecordText, RecordSelection, RecordRect};

// One draw-layer message, copied because the record it came in belongs to the sender.
struct Drawn {
    uint32_t kind;
    unsigned layer;
    MathRect rect;
};

class CtlEditTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        // A font whose glyph file is absent: every character takes the default advance, (14 + 3) / 4 = 4
        // pixels, so that positions in the text are whole multiples of one width.
        static const wchar* const NAMES[1] = {u"Absent glyphs"};
        static const FrameFontRange RANGES[1] = {{0x20, 0xffff}};
        // Earlier registrations are removed first, so the font registered below is the one the
        // edits measure with.
        FrameFontTestReset();
        FrameTextStyleTestReset();
        FrameFontRegister(0, 0, 0, 0, {7, 14}, 1, NAMES, RANGES, 0);
        s_ime.clear();
        // From here on Ctrl+C, Ctrl+X and Ctrl+V reach the fixture's fake. TearDown must detach
        // it, because it is a member and dies with the fixture.
        ClipboardSetPlatform(&m_clipboard);
        CtlEditSetImeOps(&RECORDER);
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            // Ids below FRAME_NOTIFY_EX are skipped. The log then holds the controls' own
            // notifications, such as 7 for a changed text, 8 and 9 for focus gained and lost, and
            // 10 for Enter.
            if (record->notifyId < FRAME_NOTIFY_EX) return 0;
            m_notified += (m_notified.empty() ? "" : " ") + std::to_string(record->notifyId);
            if (m_onNotify) m_onNotify(*record);
            return 0;
        });
    }
    void TearDown() override {
        // The frames go first, while the recorders are still installed, so an edit that is torn
        // down here does not reach the real clipboard or input method.
        FrameDestroy(m_parent);
        CtlEditSetImeOps(nullptr);
        ClipboardSetPlatform(nullptr);
        // SDL keeps the modifier state for the whole process, so a Caps Lock set by one test would
        // otherwise reach the next.
        SDL_SetModState(KMOD_NONE);
        FrameInputTest::TearDown();
        FrameFontTestReset();
    }

    // An edit of w x 20 at (100, 100) with a skin class on top that records what the edit draws.
    uint32_t Edit(uint32_t style, float w = 200) {
        const uint32_t edit = FrameCreate(m_parent, style, 0, CtlEditProc, 0, nullptr);
        FrameSetRect(edit, {100, 100}, {w, 20});
        // The extra class sits above the edit's own and gets the messages first. The handlers
        // below are attached to it with the level 1.
        FrameAddClass(edit, FrameTestProc(1), 0);
        On(
            edit, FRAME_MSG_DRAW_LAYER,
            [this](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
                const FrameMsgDrawLayer* layer = (const FrameMsgDrawLayer*)msg;
                // Layers of kind 0 are not logged. The message still goes on to the base class, so
                // the edit draws as it would without the recorder.
                if (layer->kind) m_drawn.push_back({layer->kind, layer->layer, layer->rect});
                return FrameCallBaseProc(hdr, msg, result);
            },
            1);
        On(
            edit, CTL_EDIT_MSG_DRAW_TEXT,
            [this](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
                const FrameTextMsg* record = (const FrameTextMsg*)msg;
                // The text is copied by its count and not up to a terminator. In a multi-line edit
                // it holds just the lines that are drawn.
                m_shown = std::u16string(record->text, record->value);
                m_textBox = record->rect;
                return FrameCallBaseProc(hdr, msg, result);
            },
            1);
        // Gives the new edit its first layout and drawing before the test touches it.
        Pass();
        return edit;
    }
    static int32_t Send(uint32_t edit, unsigned msgId, uintptr_t msg, void* result = nullptr) {
        // The handler runs inside this call. Records on the caller's stack are therefore enough,
        // and the effect on text and selection can be checked right after it.
        return FrameMsgSend(FrameFromId(edit), msgId, msg, result);
    }
    static void Type(uint32_t edit, const std::u16string& chars) {
        for (char16_t c : chars) {
            const FrameMsgChar ch = {c, 0, 0};
            Send(edit, FRAME_MSG_CHAR, (uintptr_t)&ch);
        }
    }
    static void Press(uint32_t edit, uint32_t key, uint32_t modifiers = 0) {
        const FrameMsgKey record = {key, 0, modifiers};
        Send(edit, FRAME_MSG_KEY_DOWN, (uintptr_t)&record);
    }
    static std::u16string Text(uint32_t edit) {
        // The buffer must have space for the terminator as well, because the return value is built
        // up to the first null.
        wchar buffer[300];
        CtlEditGetText(edit, 300, buffer);
        return buffer;
    }
    // Finds the CCtlEdit behind the frame through the class entry whose proc is CtlEditProc, since
    // skin classes may share the frame. The cursor is the moving end of the selection and
    // selectionTermIndex the fixed one; equal values mean nothing is selected.
    static CtlEditSelection Selection(uint32_t edit) {
        const TArray<FrameClassEntry>& classes = FrameFromId(edit)->msg.m_classes;
        for (unsigned i = 0; i < classes.Count(); ++i) {
            if (classes[i].proc != CtlEditProc) continue;
            const CCtlEdit* object = (const CCtlEdit*)classes[i].param;
            return {object->cursorIndex, object->selectionTermIndex};
        }
        return {~0u, ~0u};
    }
    // Reading empties the log, so the next call reports just what came after this one. Calling it
    // without using the result discards notifications that a test is not interested in.
    std::string Notified() {
        std::string text = m_notified;
        m_notified.clear();
        return text;
    }
    // The rectangles drawn of kind since the last look, as "layer:x0-x1".
    std::string DrawnOf(uint32_t kind) {
        std::string text;
        for (const Drawn& d : m_drawn)
            if (d.kind == kind)
                text += (text.empty() ? "" : " ") + std::to_string(d.layer) + ":" +
                        std::to_string((int)d.rect.x0) + "-" + std::to_string((int)d.rect.x1);
        return text;
    }
    // Rebuilds the edit's content and forgets what was drawn before.
    void Redraw(uint32_t edit) {
        // The log is cleared before the pass that draws, so it holds this rebuild alone. DrawnOf
        // leaves the log as it is, which lets a test ask for several kinds after one Redraw.
        m_drawn.clear();
        FrameContentInvalidate(edit);
        Pass();
    }
    // "layer:x0-x1" as DrawnOf writes it.
    static std::string At(unsigned layer, float x0, float x1) {
        // Edges are cut to whole numbers in the same way as in DrawnOf, so fractional positions
        // compare equal on both sides.
        return std::to_string(layer) + ":" + std::to_string((int)x0) + "-" + std::to_string((int)x1);
    }
    // The width of one character in the edit's font (every character of the headless font is as wide).
    static float Advance(uint32_t edit) { return CtlEditTextWidth(edit, u"m", 1); }
    // Joins the logged calls and empties the log. Rectangle reports are left out, because they
    // come with drawing and would clutter the exact sequences the tests compare.
    static std::string Ime() {
        std::string text;
        for (const std::string& entry : s_ime)
            if (entry != "rect") text += (text.empty() ? "" : ", ") + entry;
        s_ime.clear();
        return text;
    }

    uint32_t m_parent = 0;
    std::string m_notified;
    std::function<void(const FrameNotifyRecord&)> m_onNotify;
    CPlatClipboardFake m_clipboard;
    std::vector<Drawn> m_drawn;
    std::u16string m_shown;
    // The box of the drawn text. Its x0 is 0 for an unscrolled text and turns negative as the text
    // scrolls left.
    MathRect m_textBox = {};
};

} // namespace

TEST_F(CtlEditTest, TheFilterFollowsTheStylesAndTheCapacity) {
    struct Case {
        const char* name;
        uint32_t style;
        // The capacity counts the terminator, so 5 leaves four characters.
        uint32_t maxChars;
        std::u16string typed;
        std::u16string text;
        // The length must agree with the text that is read back, so a trailing space hidden by the
        // multi-word style is not counted: "ab " gives 2.
        unsigned length;
    };
    const uint32_t words = CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA;
    // Either flag alone forces one case. Together they capitalise words: the first letter of a
    // word goes up and the rest go down, so "hELLO wORLD" becomes "Hello World".
    const uint32_t capitals = CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE;
    // The literal with the control character is split in two because a hexadecimal escape takes as
    // many hex digits as follow: written in one piece, "\x01b" would be a single character and the
    // "b" would be lost.
    const Case cases[] = {
        {"capacity 5 keeps four", CTL_EDIT_STYLE_ALPHA, 5, u"abcdef", u"abcd", 4},
        {"single spaces between words", words, 0xFFFF, u" a  b", u"a b", 3},
        {"a trailing space is not read back", words, 0xFFFF, u"ab ", u"ab", 2},
        {"words capitalised", capitals, 0xFFFF, u"hELLO wORLD", u"Hello World", 11},
        {"lower case", CTL_EDIT_STYLE_LOWERCASE, 0xFFFF, u"AbC", u"abc", 3},
        {"upper case", CTL_EDIT_STYLE_UPPERCASE, 0xFFFF, u"aBc", u"ABC", 3},
        {"digits only", CTL_EDIT_STYLE_NUMERIC, 0xFFFF, u"a1 b2", u"12", 2},
        {"letters and digits", CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC, 0xFFFF, u"a1-\u00e92",
         u"a1\u00e92", 4},
        {"no white space", CTL_EDIT_STYLE_NO_WHITESPACE, 0xFFFF, u"a b\tc", u"abc", 3},
        {"control characters become spaces", 0, 0xFFFF,
         u"a\x01"
         u"b\x7f",
         u"a b ", 4},
        {"a single line turns a line feed into a space", CTL_EDIT_STYLE_NO_LINEFEED, 0xFFFF, u"a\nb", u"a b",
         3},
        {"several lines keep line feeds", CTL_EDIT_STYLE_MULTILINE, 0xFFFF, u"a\nb", u"a\nb", 3},
        {"unless they are rejected", CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_NO_LINEFEED, 0xFFFF, u"a\nb",
         u"ab", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t edit = Edit(c.style);
        CtlEditSetMaxChars(edit, c.maxChars);
        Type(edit, c.typed);
        EXPECT_EQ(Text(edit), c.text);
        EXPECT_EQ(CtlEditGetTextLength(edit), c.length);
        FrameDestroy(edit);
    }
}

TEST_F(CtlEditTest, ASelectionAddsItsLengthToTheRoomAndSetTextIsFilteredAgain) {
    const uint32_t edit = Edit(CTL_EDIT_STYLE_ALPHA);
    CtlEditSetMaxChars(edit, 5);
    Type(edit, u"abcd");
    Type(edit, u"e");
    EXPECT_EQ(Text(edit), u"abcd");
    // The cursor at 2 and the anchor at 1 select the "b". The edit is full with four characters,
    // but replacing the selection frees one place, so the "x" fits.
    CtlEditSetSelection(edit, 2, 1);
    Type(edit, u"x");
    EXPECT_EQ(Text(edit), u"axcd");
    // Four notifications come from "abcd" and one from "x". The refused "e" changed nothing and
    // adds none.
    EXPECT_EQ(Notified(), "7 7 7 7 7");

    // Setting the text or a lower capacity notifies nothing; both re-filter and cut.
    const uint32_t capitals = Edit(CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE);
    CtlEditSetText(capitals, u"x y");
    EXPECT_EQ(Text(capitals), u"X Y");
    // Capacity 3 leaves two characters, so "X Y" is cut to "X " and the cursor has to lie inside
    // what is left, at 2. The space stays readable here because the multi-word style is not set.
    CtlEditSetMaxChars(capitals, 3);
    EXPECT_EQ(Text(capitals), u"X ");
    EXPECT_EQ(Selection(capitals).cursorIndex, 2u);
    EXPECT_EQ(Notified(), "");
}

TEST_F(CtlEditTest, APasteIsFilteredAndStopsAtTheRoom) {
    struct Case {
        const char* name;
        uint32_t style;
        uint32_t maxChars;
        std::u16string before;
        std::u16string clipboard;
        std::u16string after;
    };
    // The room is the capacity less the terminator and the present text: capacity 4 with "ab"
    // leaves one place, so "xyz" adds just its "x", and capacity 3 leaves none. The control
    // character is again in a literal of its own, because the "c" or "b" after it is a hex digit
    // and would join the escape.
    const Case cases[] = {
        {"control characters become spaces", 0, 0xFFFF, u"",
         u"a\tb\x01"
         u"c",
         u"a b c"},
        {"control characters are dropped by a letter filter", CTL_EDIT_STYLE_ALPHA, 0xFFFF, u"",
         u"a\x01"
         u"b",
         u"ab"},
        {"the paste stops at the room", 0, 4, u"ab", u"xyz", u"abx"},
        {"no room: nothing", 0, 3, u"ab", u"xyz", u"ab"},
        {"an empty clipboard inserts nothing", 0, 0xFFFF, u"ab", u"", u"ab"},
        {"no paste style", CTL_EDIT_STYLE_NO_PASTE, 0xFFFF, u"ab", u"xyz", u"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t edit = Edit(c.style);
        CtlEditSetMaxChars(edit, c.maxChars);
        // The capacity is set first, so this text is already subject to it. The cursor ends up
        // behind the text, which is why the paste is appended.
        CtlEditSetText(edit, c.before.c_str());
        // An empty string stands for a clipboard without text, which the fake reports through its
        // own flag.
        m_clipboard.hasText = !c.clipboard.empty();
        m_clipboard.text = c.clipboard;
        Press(edit, KEY_V, EVENT_MOD_CTRL);
        EXPECT_EQ(Text(edit), c.after);
        FrameDestroy(edit);
    }
}

TEST_F(CtlEditTest, EditingKeysMoveTheCursorAndDeleteAndWordsJumpByTheirStarts) {
    const uint32_t edit = Edit(0);
    CtlEditSetText(edit, u"ab cd");
    struct Step {
        uint32_t key, modifiers;
        uint32_t cursor, anchor;
    };
    CtlEditSetSelection(edit, 4, 4); // inside the second word
    // A step starts from the state the previous one left. Shift+End selects 3 to 5, so the plain
    // Left after it goes to 3 without moving a further character, and the plain Right after
    // Shift+Home does the same at the upper end. The last row expects the selection of Ctrl+A
    // untouched.
    const Step steps[] = {
        {KEY_LEFT, EVENT_MOD_CTRL, 3, 3},                  // its start
        {KEY_LEFT, EVENT_MOD_CTRL, 0, 0},                  // the first word's start
        {KEY_RIGHT, EVENT_MOD_CTRL, 3, 3},                 // the second word's start
        {KEY_END, EVENT_MOD_SHIFT, 5, 3},                  // Shift keeps the anchor
        {KEY_LEFT, 0, 3, 3},                               // a selection collapses to its lower end
        {KEY_HOME, EVENT_MOD_SHIFT, 0, 3},                 //
        {KEY_RIGHT, 0, 3, 3},                              // ... or to its higher end
        {KEY_RIGHT, 0, 4, 4},                              //
        {KEY_A, EVENT_MOD_CTRL, 5, 0},                     // select all
        {KEY_LEFT, EVENT_MOD_ALT | EVENT_MOD_SHIFT, 5, 0}, // Alt: ignored
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        Press(edit, s.key, s.modifiers);
        EXPECT_EQ(Selection(edit).cursorIndex, s.cursor);
        EXPECT_EQ(Selection(edit).selectionTermIndex, s.anchor);
    }
    // Moving the cursor and selecting are not changes of the text, so nothing was notified.
    EXPECT_EQ(Notified(), "");

    // Backspace and Delete notify a change even when nothing could be deleted.
    Press(edit, KEY_BACKSPACE);
    EXPECT_EQ(Text(edit), u"");
    Press(edit, KEY_BACKSPACE);
    Press(edit, KEY_DELETE);
    EXPECT_EQ(Notified(), "7 7 7");
    CtlEditSetText(edit, u"abc");
    // With the cursor behind the "a", Delete removes the "b" after it and Backspace the "a" before
    // it, leaving "c" with the cursor at 0.
    CtlEditSetSelection(edit, 1, 1);
    Press(edit, KEY_DELETE);
    Press(edit, KEY_BACKSPACE);
    EXPECT_EQ(Text(edit), u"c");
    EXPECT_EQ(Selection(edit).cursorIndex, 0u);
    EXPECT_EQ(Notified(), "7 7");

    // A read-only edit ignores typing and deleting.
    Send(edit, CTL_EDIT_MSG_SET_READ_ONLY, 1);
    Type(edit, u"x");
    Press(edit, KEY_DELETE);
    EXPECT_EQ(Text(edit), u"c");
    EXPECT_EQ(Notified(), "");
}

TEST_F(CtlEditTest, CopyCutAndTheClipboard) {
    const uint32_t edit = Edit(0);
    CtlEditSetText(edit, u"hello");
    // The cursor lies below the anchor here, so the copy must order the two ends itself: 1 to 3 is
    // "el".
    CtlEditSetSelection(edit, 1, 3);
    Press(edit, KEY_C, EVENT_MOD_CTRL);
    EXPECT_EQ(m_clipboard.text, u"el");
    Press(edit, KEY_X, EVENT_MOD_CTRL);
    EXPECT_EQ(Text(edit), u"hlo");
    EXPECT_EQ(Notified(), "7");
    // With the log of calls cleared, the check below shows that the clipboard is not touched at
    // all, rather than being overwritten with an empty text. The cut above already collapsed the
    // selection.
    m_clipboard.calls.clear();
    Press(edit, KEY_C, EVENT_MOD_CTRL); // nothing selected
    Press(edit, KEY_X, EVENT_MOD_CTRL);
    EXPECT_TRUE(m_clipboard.calls.empty());
    EXPECT_EQ(Notified(), "");
}

TEST_F(CtlEditTest, FocusSelectsAllUnlessReadOnlyOrKeepSelectionAndLeavingCollapses) {
    struct Case {
        const char* name;
        uint32_t style;
        uint32_t readOnly;
        // The cursor is expected to stay at 4 throughout, so the anchor tells what happened. An
        // anchor of 0 means everything is selected, 2 that the earlier selection survived, and 4
        // that it collapsed onto the cursor.
        uint32_t gainedAnchor;
        uint32_t lostAnchor;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 4},
        {"read-only", 0, 1, 2, 4},
        {"keep selection", CTL_EDIT_STYLE_KEEP_SELECTION, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t edit = Edit(c.style);
        CtlEditSetText(edit, u"abcd");
        // Selects the last two characters before the focus arrives, a state that differs from both
        // a full and a collapsed selection.
        CtlEditSetSelection(edit, 4, 2);
        Send(edit, CTL_EDIT_MSG_SET_READ_ONLY, c.readOnly);
        FrameSetKeyFocus(edit);
        EXPECT_EQ(Selection(edit).cursorIndex, 4u);
        EXPECT_EQ(Selection(edit).selectionTermIndex, c.gainedAnchor);
        FrameSetKeyFocus(0);
        EXPECT_EQ(Selection(edit).selectionTermIndex, c.lostAnchor);
        // One gain and one loss, with no change notification between them, as the text itself was
        // not touched.
        EXPECT_EQ(Notified(), "8 9");
        FrameDestroy(edit);
    }
}

TEST_F(CtlEditTest, APasswordShowsAsterisksIsNeverCopiedAndIsWipedWhenFreed) {
    const uint32_t edit = Edit(CTL_EDIT_STYLE_PASSWORD);
    Type(edit, u"abcd");
    Redraw(edit);
    EXPECT_EQ(m_shown, u"****");
    CtlEditSetSelection(edit, 0, 4);
    Press(edit, KEY_C, EVENT_MOD_CTRL);
    Press(edit, KEY_X, EVENT_MOD_CTRL);
    // Neither key may reach the clipboard, and the refused cut must also leave the text in place,
    // as the next line checks.
    EXPECT_TRUE(m_clipboard.calls.empty());
    EXPECT_EQ(Text(edit), u"abcd");

    // Every block that held the password is zero when it is released: grown, replaced and freed.
    static std::vector<std::u16string> s_freed;
    s_freed.clear();
    CtlEditSetSecretFreeObserver([](const wchar* block, unsigned chars) {
        // The contents are copied at once, because the block is about to be released.
        std::u16string content(block, chars);
        s_freed.push_back(content);
    });
    // Far longer than the four characters typed, so the old block cannot hold it and has to be
    // replaced.
    std::u16string longer(300, u'x');
    CtlEditSetText(edit, longer.c_str());
    FrameDestroy(edit);
    // Detached before the checks, so blocks released by later tests are not collected.
    CtlEditSetSecretFreeObserver(nullptr);
    // Without this lower bound the loop below would also pass if the observer had not been called
    // at all.
    ASSERT_GE(s_freed.size(), 2u);
    for (const std::u16string& block : s_freed)
        EXPECT_EQ(block.find_first_not_of(u'\0'), std::u16string::npos);
}

TEST_F(CtlEditTest, TheCapsLockWarningAppearsOnlyWhenASkinGivesItACaption) {
    // Makes SDL report Caps Lock as on without any key event, so the edit finds it on when the
    // focus arrives.
    SDL_SetModState(KMOD_CAPS);
    const uint32_t plain = Edit(CTL_EDIT_STYLE_PASSWORD);
    FrameSetKeyFocus(plain);
    EXPECT_EQ(FrameGetChild(plain, CTL_EDIT_CHILD_CAPS_WARNING), 0u);

    const uint32_t skinned = Edit(CTL_EDIT_STYLE_PASSWORD);
    // The skin class answers the edit's request by filling in the creation parameter. The plain
    // edit above has no such answer and so creates no warning.
    On(
        skinned, CTL_EDIT_MSG_GET_CAPS_WARNING,
        [](const FrameMsgHdr*, uintptr_t, void* result) {
            ((CtlEditCapsWarning*)result)->createParam = (uintptr_t)u"CAPS";
            return 0;
        },
        1);
    FrameSetKeyFocus(skinned);
    const uint32_t warning = FrameGetChild(skinned, CTL_EDIT_CHILD_CAPS_WARNING);
    EXPECT_NE(warning, 0u);
    // The layout hangs it left of the edit and below it, at its measured size.
    Pass();
    MathVec2 position, size, measured;
    FrameGetGeometry(warning, &position, &size, nullptr, nullptr);
    // Measured with the edit's width of 200 as the constraint, to compare with the size the layout
    // chose.
    FrameMeasure(&measured, warning, {200, 0});
    EXPECT_EQ(size.x, measured.x);
    // The position is relative to the edit. The warning's right edge lies at -16, a gap of 16 to
    // the left of the edit, and its top at 0, level with the edit's bottom, since heights grow
    // upward.
    EXPECT_EQ(position.x, -measured.x - 16);
    EXPECT_EQ(position.y, -measured.y);
    // Caps Lock going off fades it out; the warning stays for the next time.
    SDL_SetModState(KMOD_NONE);
    // The key message makes the edit look at the modifier state again; changing the SDL state
    // alone would tell it nothing.
    Press(skinned, KEY_CAPS);
    // Lets enough time pass for the fade to finish, so the opacity can be compared with exactly 0.
    Pass(500);
    EXPECT_EQ(FrameGetChild(skinned, CTL_EDIT_CHILD_CAPS_WARNING), warning);
    EXPECT_EQ(FrameGetOpacity(warning), 0.0f);
}

TEST_F(CtlEditTest, AParentThatDestroysTheEditFromANotificationIsSafe) {
    struct Case {
        const char* name;
        unsigned notifyId;
        std::function<void(CtlEditTest*, uint32_t)> act;
    };
    // In these cases the dialog, and the edit with it, is destroyed while the edit is still inside
    // the code that sent the notification. After each notification the edit must therefore check
    // that it still exists before touching its own state. The last case has no action because the
    // focus call in the loop already triggers it.
    const Case cases[] = {
        {"Enter closes the dialog", CTL_EDIT_NOTIFY_ENTER,
         [](CtlEditTest* t, uint32_t) {
             // This key goes through the fixture's event input instead of straight to the edit, so
             // the destruction also happens underneath the event dispatch.
             t->Key(EVENT_KEY_DOWN, KEY_ENTER);
             t->Pass();
         }},
        {"a change closes the dialog", CTL_EDIT_NOTIFY_CHANGED,
         [](CtlEditTest*, uint32_t edit) { Type(edit, u"a"); }},
        {"losing the focus closes the dialog", CTL_EDIT_NOTIFY_FOCUS_LOST,
         [](CtlEditTest*, uint32_t) { FrameSetKeyFocus(0); }},
        {"focus arriving closes the dialog", CTL_EDIT_NOTIFY_FOCUS_GAINED, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t dialog = Box(m_parent, 0, 0, 400, 400);
        // The input method is enabled so that gaining and losing the focus also run that part of
        // the edit around the notification.
        const uint32_t edit = FrameCreate(dialog, CTL_EDIT_STYLE_ENABLE_IME, 0, CtlEditProc, 0, nullptr);
        FrameSetRect(edit, {10, 10}, {200, 20});
        // The dialog id and the case are captured by value, so the handler does not depend on the
        // loop's variables.
        On(dialog, FRAME_MSG_NOTIFY, [dialog, c](const FrameMsgHdr*, uintptr_t msg, void*) {
            if (((const FrameNotifyRecord*)msg)->notifyId == c.notifyId) FrameDestroy(dialog);
            return 0;
        });
        Pass();
        FrameSetKeyFocus(edit);
        if (c.act) c.act(this, edit);
        EXPECT_FALSE(FrameIsValid(edit));
        FrameDestroy(dialog);
    }
}

TEST_F(CtlEditTest, AFittingTextNeverScrollsALongOneScrollsInStepsOf80) {
    // The text area is 192 wide, the edit's 200 less 4 on either side. With the 4-pixel advance
    // described in SetUp, the ten characters below end at 40 and the caret covers 39 to 41.
    const uint32_t edit = Edit(0, 200);
    FrameSetKeyFocus(edit);
    const float a = Advance(edit);
    ASSERT_GT(a, 0);
    CtlEditSetText(edit, u"abcdefghij");
    Redraw(edit);
    EXPECT_EQ(m_textBox.x0, 0);
    EXPECT_EQ(DrawnOf(CTL_EDIT_KIND_CARET), At(7, 10 * a - 1, 10 * a + 1));

    // Width 192 inside the insets. With the cursor at the end of a long text, the end is held at the right
    // edge (no gap), and the caret there is moved inward to stay whole.
    const unsigned chars = (unsigned)(3 * 192 / a);
    CtlEditSetText(edit, std::u16string(chars, u'm').c_str());
    Redraw(edit);
    EXPECT_EQ(m_textBox.x0, 192 - chars * a);
    EXPECT_EQ(DrawnOf(CTL_EDIT_KIND_CARET), At(7, 190, 192));
    // From the start, a cursor past the right edge scrolls by the smallest multiple of 80 that shows it.
    CtlEditSetSelection(edit, 0, 0);
    Redraw(edit);
    // A position about 100 pixels past the right edge. At 4 pixels the index is 73 and its x is
    // 292; the missing 100 pixels are rounded up to two steps, so the box starts at -160 and the
    // caret covers 131 to 133.
    const unsigned index = (unsigned)((192 + 100) / a);
    CtlEditSetSelection(edit, index, index);
    Redraw(edit);
    const float scroll = -std::ceil((index * a - 192) / 80) * 80;
    EXPECT_EQ(m_textBox.x0, scroll);
    EXPECT_EQ(std::fmod(-m_textBox.x0, 80.0f), 0.0f);
    EXPECT_EQ(DrawnOf(CTL_EDIT_KIND_CARET), At(7, scroll + index * a - 1, scroll + index * a + 1));

    // Home brings the start back, and the start never moves right of the margin.
    Press(edit, KEY_HOME);
    Redraw(edit);
    EXPECT_EQ(m_textBox.x0, 0);
    // A caret centred on 0 would begin at -1, so it is moved inward to 0 to 2 and stays whole, as
    // it does at the right edge.
    EXPECT_EQ(DrawnOf(CTL_EDIT_KIND_CARET), "7:0-2");
    // A selection draws no caret, its rectangle clipped to the box.
    CtlEditSetSelection(edit, chars, 0);
    Redraw(edit);
    EXPECT_EQ(DrawnOf(CTL_EDIT_KIND_CARET), "");
    EXPECT_EQ(DrawnOf(CTL_EDIT_KIND_SELECTION), "8:0-192");
}

TEST_F(CtlEditTest, ReadOnlyEditsDrawNoCaretAndMarksDrawBehindTheirCharacters) {
    const uint32_t edit = Edit(0);
    CtlEditSetText(edit, u"abcdef");
    // One value for each character, 0 meaning no mark. Neighbours with the same value share one
    // rectangle: the two 1s cover a to 3a, which is 4 to 12 at 4 pixels, and the single 2 covers
    // 16 to 20. The value is added to CTL_EDIT_KIND_MARK to form the kind that is drawn.
    const uint32_t marks[] = {0, 1, 1, 0, 2, 0};
    CtlEditSetMarks(edit, 6, marks);
    Redraw(edit);
    const float a = Advance(edit);
    EXPECT_EQ(DrawnOf(CTL_EDIT_KIND_MARK + 1), At(4, a, 3 * a));
    EXPECT_EQ(DrawnOf(CTL_EDIT_KIND_MARK + 2), At(4, 4 * a, 5 * a));
    // The edit has not been focused in this test, so the caret rectangle depends on the edit being
    // writable and not on the focus.
    EXPECT_NE(DrawnOf(CTL_EDIT_KIND_CARET), "");
    Send(edit, CTL_EDIT_MSG_SET_READ_ONLY, 1);
    // A count of 0 removes the marks that were set before.
    CtlEditSetMarks(edit, 0, nullptr);
    Redraw(edit);
    EXPECT_EQ(DrawnOf(CTL_EDIT_KIND_CARET), "");
    EXPECT_EQ(DrawnOf(CTL_EDIT_KIND_MARK + 1), "");
}

TEST_F(CtlEditTest, AnEmptyFocusedEditDrawsItsPromptSelectedWithTheCaretAtItsEnd) {
    const uint32_t edit = Edit(0);
    On(
        edit, FRAME_MSG_TEXT_DECODED, [](const FrameMsgHdr*, uintptr_t, void*) { return 0; }, 0);
    // The prompt is handed over as a coded string, and the edit shows it once the decoded text
    // arrives. The test delivers that message itself, so no text pack is needed.
    Send(edit, CTL_EDIT_MSG_SET_PROMPT, (uintptr_t)u"coded");
    const FrameMsgTextDecoded decoded = {0, u"Name"};
    Send(edit, FRAME_MSG_TEXT_DECODED, (uintptr_t)&decoded);
    FrameSetKeyFocus(edit);
    Redraw(edit);
    EXPECT_EQ(m_shown, u"Name");
    const float a = Advance(edit);
    // The selection spans the four characters of "Name", 0 to 16 at 4 pixels, and the caret sits
    // at its end, at 15 to 17. Caret and selection are drawn together here, unlike with a
    // selection in real text.
    EXPECT_EQ(DrawnOf(CTL_EDIT_KIND_SELECTION), At(8, 0, 4 * a));
    EXPECT_EQ(DrawnOf(CTL_EDIT_KIND_CARET), At(7, 4 * a - 1, 4 * a + 1));
    // The prompt is what Ctrl+C copies; typing hides it.
    Press(edit, KEY_C, EVENT_MOD_CTRL);
    EXPECT_EQ(m_clipboard.text, u"Name");
    Type(edit, u"x");
    Redraw(edit);
    EXPECT_EQ(m_shown, u"x");
}

TEST_F(CtlEditTest, LosingTheFocusMidCompositionCancelsItClosesTheWindowsAndSwitchesOff) {
    const uint32_t edit = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    // The skin names the classes for the candidate and reading windows; the test classes are
    // enough, as the test looks just at whether the window exists.
    On(
        edit, CTL_EDIT_MSG_GET_CHILD_PROCS,
        [](const FrameMsgHdr*, uintptr_t, void* result) {
            ((CtlEditChildProcs*)result)->candidates = FrameTestProc(2);
            ((CtlEditChildProcs*)result)->reading = FrameTestProc(3);
            return 0;
        },
        1);
    FrameSetKeyFocus(edit);
    // Gaining the focus switches the input method on and sends it the edit's present state, here
    // an empty text with the cursor at 0.
    EXPECT_EQ(Ime(), "cmd 1 0 0, text , sel 0 0 0");
    EXPECT_EQ(EventGetImeLang(), CTL_EDIT_IME_LANGUAGE_PENDING);

    // Language 0 ignores a composition.
    const wchar text[] = u"ab";
    // A clause is a start, an end and an attribute. The second one covers the "b" with attribute
    // 3.
    const CtlEditImeAttr clauses[] = {{0, 1, 0}, {1, 2, 3}};
    const FrameMsgImeComposition record = {{2, 2, 0, 1, 0}, text, 3, clauses, 2};
    Send(edit, FRAME_MSG_IME_COMPOSITION, (uintptr_t)&record);
    EXPECT_EQ(Text(edit), u"");
    // The status message gives the edit a language. The very same composition record that was
    // ignored above is then accepted.
    const FrameMsgImeStatus status = {1, 2};
    Send(edit, FRAME_MSG_IME_STATUS, (uintptr_t)&status);
    Send(edit, FRAME_MSG_IME_COMPOSITION, (uintptr_t)&record);
    EXPECT_EQ(Text(edit), u"ab");
    // Drops the notifications of the composition, so the later checks begin with an empty log.
    Notified();
    const FrameMsgImeCandidates candidates = {};
    Send(edit, FRAME_MSG_IME_CAND_OPEN, (uintptr_t)&candidates);
    EXPECT_NE(FrameGetChild(edit, CTL_EDIT_CHILD_CANDIDATES), 0u);

    // The target clause (attribute 3) draws as the selection; the caret stays as computed.
    Redraw(edit);
    // Just the layer is compared, as the rectangle's position is not what this test is about.
    EXPECT_EQ(DrawnOf(CTL_EDIT_KIND_SELECTION).substr(0, 2), "8:");
    EXPECT_NE(DrawnOf(CTL_EDIT_KIND_COMPOSITION + 3), "");

    // Typing completes the composition first.
    Ime();
    Type(edit, u"c");
    EXPECT_EQ(Ime().substr(0, 9), "cmd 6 0 0");

    Notified();
    FrameSetKeyFocus(0);
    // The order is part of the contract: the composition is cancelled, the candidate window
    // closed, and the input method switched off last.
    EXPECT_EQ(Ime(), "cmd 5 0 0, cmd 2 0 0, cmd 0 0 0");
    EXPECT_EQ(FrameGetChild(edit, CTL_EDIT_CHILD_CANDIDATES), 0u);
    EXPECT_EQ(EventGetImeLang(), 0u);
    // The change of the text is reported before the loss of the focus, so a parent that reads the
    // edit on losing the focus finds the final text.
    EXPECT_EQ(Notified(), "7 9");
}

TEST_F(CtlEditTest, OutOfRangeCompositionIndicesAreClamped) {
    const uint32_t edit = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetKeyFocus(edit);
    const FrameMsgImeStatus status = {0, 2};
    Send(edit, FRAME_MSG_IME_STATUS, (uintptr_t)&status);
    const wchar text[] = u"abc";
    // The first clause starts past the text and ends before its own start; the second ends far
    // beyond the text.
    const CtlEditImeAttr clauses[] = {{5, 2, 1}, {1, 90, 3}};
    // The stated length of 400 exceeds the text, which ends at its terminator after three
    // characters. The cursor of 40 is limited to 3 in the same way.
    const FrameMsgImeComposition record = {{40, 7, 0, 1, 0}, text, 400, clauses, 2};
    Send(edit, FRAME_MSG_IME_COMPOSITION, (uintptr_t)&record);
    EXPECT_EQ(Text(edit), u"abc");
    EXPECT_EQ(Selection(edit).cursorIndex, 3u);
    EXPECT_EQ(Selection(edit).selectionTermIndex, 3u);
    // The values past the end come down to 3, while the 1 is valid and stays, leaving "bc"
    // selected.
    const FrameMsgImeSelection selection = {9, 1, 9};
    Send(edit, FRAME_MSG_IME_SELECTION, (uintptr_t)&selection);
    EXPECT_EQ(Selection(edit).cursorIndex, 3u);
    EXPECT_EQ(Selection(edit).selectionTermIndex, 1u);
    Redraw(edit); // draws inside the text
    // A record without its text changes nothing.
    const FrameMsgImeComposition empty = {{0, 0, 0, 1, 0}, nullptr, 0, nullptr, 0};
    Send(edit, FRAME_MSG_IME_COMPOSITION, (uintptr_t)&empty);
    EXPECT_EQ(Text(edit), u"abc");
}

// ---- Several lines ----

namespace {

// Adds an edit whose height is given in lines, so a test can state how many lines fit without
// knowing the font. The height follows from the pitch, and the pitch can be asked for only once
// the edit exists, so the frame is created first and resized afterwards.
class CtlEditMultiLineTest : public CtlEditTest {
protected:
    // A multi-line edit whose text area is lines line pitches high.
    uint32_t MultiLine(uint32_t style, float lines) {
        const uint32_t edit = Edit(CTL_EDIT_STYLE_MULTILINE | style);
        // The pitch is the text height plus a gap of 2 between lines.
        m_pitch = FrameGetTextHeight(edit) + 2;
        // The extra 8 is the inset of 4 above and below the text, so the text area comes out at
        // exactly the given number of pitches.
        FrameSetRect(edit, {100, 100}, {200, lines * m_pitch + 8});
        Pass();
        return edit;
    }
    float m_pitch = 0;
};

} // namespace

TEST_F(CtlEditMultiLineTest, FiveLinesInABoxTwoAndAHalfHighScrollToShowTheLastTwoWhole) {
    const uint32_t edit = MultiLine(0, 2.5f);
    const uint32_t bar = FrameGetChild(edit, CTL_EDIT_CHILD_SCROLL);
    ASSERT_NE(bar, 0u);
    CtlEditSetText(edit, u"a\nb\nc\nd\ne");
    Redraw(edit);
    EXPECT_EQ(Selection(edit).cursorIndex, 0u); // setting the text puts the cursor at the start
    // Two and a half lines fit, but the half line is not drawn. The line feed that ends a line
    // belongs to the drawn text.
    EXPECT_EQ(m_shown, u"a\nb\n");
    CtlScrollRange range = {};
    CtlScrollGetRange(bar, &range);
    EXPECT_EQ(range.min, 0);
    // The last position that still fills the box is 5 lines less the 2 whole ones, so the range
    // runs from 0 to 3.
    EXPECT_EQ(range.max, 3);

    // Page Down starts with the first line not shown, and moves the cursor there; Page Up comes back; the
    // wheel scrolls by one line.
    Press(edit, 26);
    Redraw(edit);
    EXPECT_EQ(m_shown, u"c\nd\n");
    // The "c" starts at index 4, after two lines of one character and one line feed each.
    EXPECT_EQ(Selection(edit).cursorIndex, 4u);
    Press(edit, 27);
    Redraw(edit);
    EXPECT_EQ(m_shown, u"a\nb\n");
    EXPECT_EQ(Selection(edit).cursorIndex, 0u);
    FrameMsgMouse wheel = {};
    // A negative amount turns the wheel down, one notch being 120.
    wheel.amount = -120;
    Send(edit, FRAME_MSG_MOUSE_WHEEL, (uintptr_t)&wheel);
    Redraw(edit);
    EXPECT_EQ(m_shown, u"b\nc\n");

    // The end shows lines 3 and 4; the bar's position follows.
    Press(edit, KEY_END, EVENT_MOD_CTRL);
    Redraw(edit);
    EXPECT_EQ(m_shown, u"d\ne");
    EXPECT_EQ(CtlScrollGetPos(bar), 3);
    // The bar asks for a line; setting the text shows the first line again.
    FrameNotify(bar, CTL_SCROLL_NOTIFY_POSITION, 1, 0);
    Redraw(edit);
    EXPECT_EQ(m_shown, u"b\nc\n");
    CtlEditSetText(edit, u"p\nq\nr\ns");
    Redraw(edit);
    EXPECT_EQ(m_shown, u"p\nq\n");
}

TEST_F(CtlEditMultiLineTest, ATextThatFitsNeverScrolls) {
    const uint32_t edit = MultiLine(0, 4);
    const uint32_t bar = FrameGetChild(edit, CTL_EDIT_CHILD_SCROLL);
    CtlEditSetText(edit, u"a\nb\nc");
    Redraw(edit);
    // Three lines in a box of four. The bar reports three lines, and with nothing beyond the box
    // the Page Down and the wheel below must leave the view alone.
    EXPECT_EQ(CtlScrollGetSize(bar), 3u);
    const FrameMsgKey pageDown = {26, 0, 0};
    Send(edit, FRAME_MSG_KEY_DOWN, (uintptr_t)&pageDown);
    FrameMsgMouse wheel = {};
    wheel.amount = -120;
    Send(edit, FRAME_MSG_MOUSE_WHEEL, (uintptr_t)&wheel);
    Redraw(edit);
    EXPECT_EQ(m_shown, u"a\nb\nc");
}

TEST_F(CtlEditMultiLineTest, DownKeepsTheDesiredX) {
    const uint32_t edit = MultiLine(0, 5);
    // The lines start at 0, 7 and 10, as a line feed counts as one character.
    CtlEditSetText(edit, u"abcdef\nab\nabcdef");
    Redraw(edit);
    CtlEditSetSelection(edit, 3, 3);
    Press(edit, KEY_RIGHT); // a key of the single line: the next build takes the cursor's x
    Redraw(edit);
    const uint32_t down = 28;
    Press(edit, down);
    // The cursor wants x 4, but "ab" is shorter, so it stops at 7 + 2 = 9. The wish itself is
    // kept, and the next Down reaches 10 + 4 = 14. If the short line's end had replaced it, the
    // result would be 12.
    EXPECT_EQ(Selection(edit).cursorIndex, 9u); // the short line's end
    // The line positions are rebuilt between the presses, since moving up or down relies on the
    // lines of the last build.
    Redraw(edit);
    Press(edit, down);
    EXPECT_EQ(Selection(edit).cursorIndex, 14u); // back at x 4
    Redraw(edit);
    Press(edit, 31); // Up
    EXPECT_EQ(Selection(edit).cursorIndex, 9u);
}

TEST_F(CtlEditMultiLineTest, EnterTypesALineFeedAndNotifies) {
    struct Case {
        const char* name;
        uint32_t style;
        std::u16string text;
        const char* notified;
    };
    // Typing "a" gives 7. Enter gives 7 for the inserted line feed and then 10, or 10 alone when
    // line feeds are rejected, because the text did not change. Typing "b" gives the last 7.
    const Case cases[] = {
        {"a line feed", 0, u"a\nb", "7 7 10 7"},
        {"no line feed", CTL_EDIT_STYLE_NO_LINEFEED, u"ab", "7 10 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t edit = MultiLine(c.style, 3);
        Type(edit, u"a");
        Press(edit, KEY_ENTER);
        Type(edit, u"b");
        EXPECT_EQ(Text(edit), c.text);
        EXPECT_EQ(Notified(), c.notified);
        FrameDestroy(edit);
    }
}

TEST_F(CtlEditTest, TheReadingWindowShowsItsStringsInAColumnAtLeastFourLinesTallOrInARow) {
    const uint32_t edit = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetKeyFocus(edit);
    const float h = FrameGetTextHeight(edit);
    // The built-in font is proportional: the strings' own widths.
    const float ab = CtlEditTextWidth(edit, u"ab", 2), cde = CtlEditTextWidth(edit, u"cde", 3);
    // The strings are packed back to back. The written null ends "ab", and the literal's own
    // terminator ends "cde".
    const wchar strings[] = u"ab\0cde";
    struct Case {
        const char* name;
        uint32_t horizontal;
        uint32_t count;
        MathVec2 size; // without the insets 3, 2, 3, 2
    };
    // The column is as wide as its widest string but not narrower than a line is high, and it has
    // four lines with gaps of 2 even for two strings or none. The row adds the two widths and a
    // gap of 3.
    const Case cases[] = {
        {"two strings in a column (at least a line high wide): four lines, three gaps", 0, 2,
         {std::max({ab, cde, h}), 4 * h + 3 * 2}},
        {"in a row, 3 apart", 1, 2, {ab + cde + 3, h}},
        {"none: an empty column", 0, 0, {h, 4 * h + 3 * 2}},
    };
    // The window is not closed between the cases, so a message must replace the strings and the
    // direction of the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameMsgImeReading record = {{c.horizontal, c.count, 0, 0}, strings};
        Send(edit, FRAME_MSG_IME_READING, (uintptr_t)&record);
        const uint32_t reading = FrameGetChild(edit, CTL_EDIT_CHILD_READING);
        ASSERT_NE(reading, 0u);
        MathVec2 size;
        FrameMeasure(&size, reading, {0, 0});
        // The insets add 3 on the left and right, and 2 above and below.
        EXPECT_EQ(size.x, c.size.x + 6);
        EXPECT_EQ(size.y, c.size.y + 4);
    }
    // A count without its text changes nothing; closing destroys the window.
    const FrameMsgImeReading broken = {{0, 3, 0, 0}, nullptr};
    Send(edit, FRAME_MSG_IME_READING, (uintptr_t)&broken);
    Send(edit, FRAME_MSG_IME_READING_CLOSE, 0);
    EXPECT_EQ(FrameGetChild(edit, CTL_EDIT_CHILD_READING), 0u);
    Send(edit, FRAME_MSG_IME_READING_CLOSE, 0); // already gone: ignored
}

TEST_F(CtlEditTest, ClicksPlaceTheCursorAtTheNearerEdgeDragsSelectAndDoubleClicksTakeAWord) {
    const uint32_t edit = Edit(0);
    CtlEditSetText(edit, u"ab cd");
    FrameSetKeyFocus(edit); // a click on an edit without the focus gives it the focus, which selects all
    Redraw(edit);
    const float a = Advance(edit);
    // Sends one mouse record with the left button held. The y of 10 is halfway up the 20-high
    // edit, and x is measured in the same units as the character widths.
    auto mouse = [&](unsigned msgId, float x, uint32_t flags, uint32_t modifiers) {
        FrameMsgMouse record = {};
        record.button = 0;
        record.flags = flags;
        record.x = x;
        record.y = 10;
        record.buttonState = 1;
        record.modifiers = modifiers;
        Send(edit, msgId, (uintptr_t)&record);
    };
    struct Step {
        const char* name;
        unsigned msgId;
        float x;
        uint32_t flags, modifiers;
        uint32_t cursor, anchor;
    };
    // The steps share one selection, so the anchor of 5 in the Shift click comes from the click
    // before it, and the drag keeps it as well. A position is rounded to the nearer character
    // edge: 1.6 widths gives 2, 1.4 gives 1 and 3.9 gives 4. The double click at 3.9 falls into
    // "cd", which covers 3 to 5, and leaves the cursor at the word's end.
    const Step steps[] = {
        {"nearer the right edge of b", FRAME_MSG_MOUSE_DOWN, 1.6f * a, 0, 0, 2, 2},
        {"nearer the left edge of b", FRAME_MSG_MOUSE_DOWN, 1.4f * a, 0, 0, 1, 1},
        {"left of the text", FRAME_MSG_MOUSE_DOWN, -3, 0, 0, 0, 0},
        {"right of the box", FRAME_MSG_MOUSE_DOWN, 500, 0, 0, 5, 5},
        {"shift keeps the anchor", FRAME_MSG_MOUSE_DOWN, 1.1f * a, 0, EVENT_MOD_SHIFT, 1, 5},
        {"a drag moves the cursor only", FRAME_MSG_MOUSE_MOVE, 3.9f * a, 0, 0, 4, 5},
        {"a double click takes the word", FRAME_MSG_MOUSE_DOWN, 3.9f * a, FRAME_MOUSE_DOUBLE_CLICK, 0, 5, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        mouse(s.msgId, s.x, s.flags, s.modifiers);
        EXPECT_EQ(Selection(edit).cursorIndex, s.cursor);
        EXPECT_EQ(Selection(edit).selectionTermIndex, s.anchor);
    }
}

TEST_F(CtlEditTest, TheInputMethodsWindowsHangAtTheCaretInsideTheEditsWidth) {
    const uint32_t edit = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetKeyFocus(edit);
    const FrameMsgImeStatus status = {0, 2};
    Send(edit, FRAME_MSG_IME_STATUS, (uintptr_t)&status);
    // The text is all 'x': each takes the same width.
    const float a = CtlEditTextWidth(edit, u"x", 1), margin = 1.2f * FrameGetTextHeight(edit);
    struct Case {
        const char* name;
        unsigned textChars, readingChars;
        float x; // the window's left in the edit's content (192 wide); < 0: at the right edge
    };
    const Case cases[] = {
        {"at the caret", 3, 4, margin + 3 * a},
        {"moved left to end at the right edge", ~0u, 4, -1}, // as many characters as fit
        {"never left of 0", 0, 60, 0}, // wider than the edit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For ~0u the text is as long as it can be without scrolling, one pixel being kept back.
        // The caret then stands close to the right edge and a window of four characters would
        // stick out.
        const unsigned chars = c.textChars != ~0u ? c.textChars : (unsigned)((192 - margin - 1) / a);
        CtlEditSetText(edit, std::u16string(chars, u'x').c_str());
        // The explicit null ends the one string in the record. The string object outlives the Send
        // below, as the record just points into it.
        const std::u16string strings = std::u16string(c.readingChars, u'r') + u'\0';
        const FrameMsgImeReading record = {{1, 1, 0, 0}, strings.c_str()};
        Send(edit, FRAME_MSG_IME_READING, (uintptr_t)&record);
        Redraw(edit);
        // The window is placed from the caret found by the redraw, so the layout gets another pass
        // before the position is read.
        Pass();
        MathVec2 position, size;
        FrameGetGeometry(FrameGetChild(edit, CTL_EDIT_CHILD_READING), &position, &size, nullptr, nullptr);
        // A window that would stick out is moved left until its right edge meets 192. For the 60
        // characters that rule alone would give a negative position, and 0 wins. The margin is a
        // fraction of the text height, hence the comparison with tolerance.
        EXPECT_FLOAT_EQ(position.x, c.x < 0 ? 192 - size.x : c.x);
    }
    // The focused edit tells the text services where its text is.
    EXPECT_NE(std::find(s_ime.begin(), s_ime.end(), "rect"), s_ime.end());
}

TEST_F(CtlEditMultiLineTest, AMarkRunOverALineBreakIsDrawnOnEachLine) {
    const uint32_t edit = MultiLine(0, 3);
    CtlEditSetText(edit, u"ab\ncd");
    // The marks run from the "b" over the line feed at index 2 to the "d". The feed has no width,
    // so the first line gets a to 2a and the second 0 to 2a, at 4 pixels 4 to 8 and 0 to 8.
    const uint32_t marks[] = {0, 1, 1, 1, 1};
    CtlEditSetMarks(edit, 5, marks);
    Redraw(edit);
    const float a = Advance(edit);
    EXPECT_EQ(DrawnOf(CTL_EDIT_KIND_MARK + 1), At(4, a, 2 * a) + " " + At(4, 0, 2 * a));
}
