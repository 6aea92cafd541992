// EdDialog.cpp: the crash dialog on the native window kit: the player's notes and choice, the send step
// with its countdown, the details box, and the crash report's hand-over to it when a display exists.
#include "Base/Os/Win32/Exe/ErrDump/EdDialog.h"

#include "Base/Os/Win32/Exe/ErrDump/ErrDumpLocal.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Path/PlatPath.h"
#include "Platform/Signal/PlatSignal.h"

#include <cstdlib>
#include <cstring>

namespace {

// Dialog units of the template (an 8-point font) in 96-DPI units.
constexpr int DluX(int x) {
    // Integer division truncates, so 399 units give 598, not 598.5; the full width of 420 gives
    // 630.
    return x * 3 / 2;
}
constexpr int DluY(int y) {
    // Truncates like DluX: the folded height of 122 becomes 198 and the unfolded 252 becomes 409.
    return y * 13 / 8;
}

struct Template {
    unsigned id;
    int x, y, width, height;
};
// Right and bottom edges are x + width and y + height, so the notes box ends at 84 + 33 = 117 and
// the details box at 121 + 126 = 247. DETAILS_GROWTH repeats these figures by hand and must change
// with them.
constexpr Template s_controls[] = {
    {ED_ID_STATIC_FIRST, 10, 3, 399, 24},   {ED_ID_STATIC_SECOND, 10, 30, 399, 16},
    {ED_ID_DETAILS, 10, 49, 66, 14},        {ED_ID_SEND, 212, 49, 120, 14},
    {ED_ID_DONT_SEND, 339, 49, 70, 14},     {ED_ID_INCLUDE_REPLY, 212, 64, 185, 10},
    {ED_ID_NOTES_LABEL, 10, 73, 399, 8},    {ED_ID_NOTES, 10, 84, 399, 33},
    {ED_ID_DETAILS_BOX, 10, 121, 399, 126},
};
static_assert(arrsize(s_controls) == 9, "the dialog has nine controls");

// The order that Tab follows.
constexpr unsigned s_tabOrder[] = {ED_ID_DETAILS,       ED_ID_SEND,  ED_ID_DONT_SEND,
                                   ED_ID_INCLUDE_REPLY, ED_ID_NOTES, ED_ID_DETAILS_BOX};

// The folded height leaves 5 units below the notes box (117 + 5). The details box starts at 121
// and needs the taller window.
constexpr int DIALOG_WIDTH = 420, DIALOG_HEIGHT = 122;
// The details box shows: the dialog grows by the distance from the notes box's bottom to its own.
constexpr int DETAILS_GROWTH = (121 + 126) - (84 + 33);
constexpr int FONT_HEIGHT = 13;
constexpr unsigned LINE_BYTES = 1024;
constexpr unsigned SERVER_BYTES = 160;

// Null selects the platform's own message box.
FEdMessageBox s_messageBox;

bool ShowMessage(const char* title, const char* text) {
    return s_messageBox ? s_messageBox(title, text) : PlatWindowMessageBox(title, text);
}

// The check box is left out on purpose: Space toggles it, while Enter on it falls through to Send.
bool IsButton(unsigned id) {
    return id == ED_ID_SEND || id == ED_ID_DONT_SEND || id == ED_ID_DETAILS;
}

// Why: a headless window system has nobody to press a button, and the report would wait for ever.
bool DisplayPresent() {
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (driver && (!strcmp(driver, "dummy") || !strcmp(driver, "offscreen"))) return false;
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as absent; either display system is enough.
    return (x11 && x11[0]) || (wayland && wayland[0]);
}

} // namespace

// Only pointers are kept, so the strings and the crash text must outlive the dialog; painting and
// scrolling read the text directly. The send label is copied because the countdown later
// overwrites it.
CEdDialog::CEdDialog(const char* caption, const char* label, const char* sourcePath, unsigned line,
                     unsigned textCapacity, char* crashText)
    : m_caption(caption), m_label(label), m_sourcePath(sourcePath), m_line(line),
      m_textCapacity(textCapacity), m_crashText(crashText) {
    StrCopy(m_sendLabel, ErrorDumpGetText(0), sizeof(m_sendLabel));
}

CEdDialog::~CEdDialog() {
    Destroy();
}

// Runs once for the folded dialog and again for the unfolded one. Notes, focus and countdown live
// in members, so they carry over to the second window.
bool CEdDialog::MakeWindow(unsigned height) {
    if (!OsWindowCreate(this, m_caption, (unsigned)DluX(DIALOG_WIDTH), height, true)) return false;
    m_window = OsWindowGetActive();
    m_font = OsWindowAddFont(this, FONT_HEIGHT, false, false);
    // A timer goes with its window; if the details are opened during a send, the new window needs
    // one or the countdown would stand still.
    if (m_timer) OsWindowSetTimer(this, ED_TIMER_MS);
    return true;
}

bool CEdDialog::Create() {
    // The game's window makes way: a full-screen one would hide the dialog, and its captured mouse would
    // leave the player without a cursor.
    const HPlatWindow game = PlatWindowGetFocus();
    if (PlatWindowIsWindow(game)) {
        PlatWindowSetRelativeMouse(game, false);
        if (PlatWindowGetFlags(game) & PLAT_WINDOW_FULLSCREEN) PlatWindowMinimize(game);
    }
    return MakeWindow((unsigned)DluY(DIALOG_HEIGHT));
}

bool CEdDialog::Step(bool wait) {
    if (m_done) return false;
    if (!PlatWindowIsWindow(m_window)) {
        // The close box.
        m_done = true;
        return false;
    }
    OsWindowPump(wait);
    // The pump may have closed the dialog after Details was pressed; a finished dialog is not
    // built again.
    if (m_expandPending && !m_done) {
        m_expandPending = false;
        OsWindowDestroy(this);
        // If the larger window cannot be made, the dialog ends with its initial result,
        // ED_RESULT_CLOSED.
        if (!MakeWindow((unsigned)DluY(DIALOG_HEIGHT + DETAILS_GROWTH))) m_done = true;
    }
    if (!PlatWindowIsWindow(m_window)) m_done = true;
    return !m_done;
}

// Resets the mail handle and the window, since ErrorDumpDialog calls this explicitly and the
// destructor calls it again. The destructor alone covers the path where Create fails.
void CEdDialog::Destroy() {
    ErrorMailClose(m_mail);
    m_mail = nullptr;
    if (m_slot != ~0u) OsWindowDestroy(this);
    m_window = PLAT_WINDOW_NONE;
}

OsWindowRect CEdDialog::ControlRect(unsigned id) const {
    // The far edges are converted as sums instead of adding converted sizes, so rounding cannot
    // pile up. Send spans 212 to 332 units, which gives 318 to 498.
    for (const Template& t : s_controls)
        if (t.id == id) return OsWindowRect{DluX(t.x), DluY(t.y), DluX(t.x + t.width), DluY(t.y + t.height)};
    ASSERT(!"a control of the crash dialog");
    return OsWindowRect{};
}

// The labels and the notes box have no flag and fall to the default, so they stay visible for the
// dialog's whole life.
bool CEdDialog::IsVisible(unsigned id) const {
    switch (id) {
    case ED_ID_SEND:
        return m_sendVisible;
    case ED_ID_DONT_SEND:
        return m_dontSendVisible;
    case ED_ID_INCLUDE_REPLY:
        return m_checkVisible;
    case ED_ID_DETAILS:
        return m_detailsVisible;
    case ED_ID_DETAILS_BOX:
        return m_detailsShown;
    default:
        return true;
    }
}

// Buttons are hidden when they no longer apply, never disabled; only the check box and the notes
// can be greyed.
bool CEdDialog::IsEnabled(unsigned id) const {
    if (id == ED_ID_INCLUDE_REPLY) return m_checkEnabled;
    if (id == ED_ID_NOTES) return m_notesEnabled;
    return true;
}

// Searches the tab order, so the labels cannot be hit. 0 is free to mean "nothing" because the
// control ids start at 1. A disabled control is still reported, and callers test IsEnabled where
// it matters.
unsigned CEdDialog::HitTest(int x, int y) const {
    for (unsigned id : s_tabOrder)
        if (IsVisible(id) && OsDialogHit(ControlRect(id), x, y)) return id;
    return 0;
}

void CEdDialog::SetSendLabelSeconds() {
    // Subtracting first and then reading the result as signed survives the 32-bit tick counter
    // wrapping: a deadline of 0x10 seen at 0xFFFFFFF0 still gives 32 ms left.
    const int32_t left = (int32_t)(m_deadline - PlatClockTickMs());
    // Rounded down, so 59950 ms shows 59 and the last 999 ms show 0.
    m_secondsShown = left > 0 ? (unsigned)left / 1000 : 0;
    // Text 8 is itself the format string; a replacement given to ErrorDumpSetText must keep its
    // single %u.
    StrPrintf(m_sendLabel, sizeof(m_sendLabel), ErrorDumpGetText(8), m_secondsShown);
}

// False means only that the attempt is used up. A mail that fails to start still returns true and
// is left in m_mailNotStarted for the next Tick to report.
bool CEdDialog::SendStep() {
    // The table of servers has one entry: a second attempt never starts.
    if (m_attempts >= 1) return false;
    ErrorMailClose(m_mail);
    m_mail = nullptr;
    if (++m_attempts == 1) {
        OsWindowSetTimer(this, ED_TIMER_MS);
        // Also tells MakeWindow to start the timer again on a rebuilt window.
        m_timer = true;
    }
    // Send stays visible, because from here on it serves as the cancel button.
    m_checkVisible = m_dontSendVisible = false;
    const bool includeReply = m_checked;
    m_checkEnabled = false;
    char notes[ED_NOTES_BYTES];
    m_notes.Utf8(notes, sizeof(notes));
    m_notesEnabled = false;
    char server[SERVER_BYTES];
    ErrorDumpGetMailServer(server, sizeof(server));
    const ErrorMailReport report = {m_caption, m_label,        m_sourcePath, m_line,
                                    notes,     m_textCapacity, m_crashText};
    unsigned code;
    m_mail = ErrorMailSend(report, server, ED_MAIL_TIMEOUT_MS, false, includeReply, &code);
    m_mailNotStarted = !m_mail;
    // The dialog keeps its own deadline of the same length as the mail's time-out, so it gives up
    // even if the mail never reports an end.
    m_deadline = PlatClockTickMs() + ED_MAIL_TIMEOUT_MS;
    SetSendLabelSeconds();
    // Focus starts in the notes, which have just been disabled; without this move the keyboard
    // would be left on a dead control.
    if (!IsVisible(m_focus) || !IsEnabled(m_focus)) m_focus = ED_ID_SEND;
    return true;
}

// Leaves the dialog open so the player can still read the details. Send, Don't send and the check
// box are all gone by now, so Escape or the close box ends it.
void CEdDialog::ShowFailure() {
    OsWindowKillTimer(this);
    // With this cleared, a tick that still arrives returns at once and cannot report the failure
    // twice.
    m_timer = false;
    m_sendVisible = false;
    // The focused button has just vanished; focus goes to whichever details control is showing,
    // and 0 means no control has it.
    if (m_focus == ED_ID_SEND)
        m_focus = m_detailsVisible ? (unsigned)ED_ID_DETAILS
                  : m_detailsShown ? (unsigned)ED_ID_DETAILS_BOX
                                   : 0u;
    OsWindowRedraw(this);
    ShowMessage(m_caption, ErrorDumpGetText(7));
}

void CEdDialog::Tick() {
    if (!m_timer) return;
    const int32_t left = (int32_t)(m_deadline - PlatClockTickMs());
    const unsigned seconds = left > 0 ? (unsigned)left / 1000 : 0;
    if (seconds != m_secondsShown) SetSendLabelSeconds();
    // Starts as a failure, so only a mail that really reports 0 counts as sent.
    unsigned code = 1;
    // A mail that never started counts as ended, so the player sees the failure on the next tick
    // instead of after 60 seconds.
    const bool ended = m_mailNotStarted || (m_mail && ErrorMailIsDone(m_mail, &code));
    if (ended && !m_mailNotStarted && code == 0) {
        OsWindowKillTimer(this);
        m_timer = false;
        m_sendVisible = false;
        OsWindowRedraw(this);
        ShowMessage(m_caption, ErrorDumpGetText(6));
        // Comes after the message, so the dialog stays up until the player has dismissed it.
        Close(ED_RESULT_SENT);
        return;
    }
    if (ended || left <= 0) {
        // The single attempt was used when Send was pressed, so this returns false and the failure
        // follows.
        if (SendStep()) return;
        // The mail thread, if still running, goes on until the dialog is destroyed.
        ShowFailure();
        return;
    }
    PlatWindowInvalidate(m_window);
}

// Only marks the end. Input handlers run inside the pump, so the window is left for Destroy; Step
// returns false once the pump returns.
void CEdDialog::Close(unsigned result) {
    m_result = result;
    m_done = true;
}

void CEdDialog::Press(unsigned id) {
    switch (id) {
    case ED_ID_SEND:
        // The second press cancels. m_attempts covers a mail that could not start, where m_mail is
        // null; a running mail is closed later by Destroy.
        if (m_mail || m_attempts)
            Close(ED_RESULT_CLOSED);
        else
            SendStep();
        break;
    case ED_ID_DONT_SEND:
        Close(ED_RESULT_CLOSED);
        break;
    case ED_ID_INCLUDE_REPLY:
        if (m_checkEnabled) m_checked = !m_checked;
        break;
    case ED_ID_DETAILS:
        // One way only: the button disappears and nothing folds the box up again.
        m_detailsVisible = false;
        m_detailsShown = true;
        m_focus = ED_ID_DETAILS_BOX;
        // Why: the window is made anew at its new size, which must not happen inside its own procedure.
        m_expandPending = true;
        break;
    default:
        break;
    }
}

void CEdDialog::MoveFocus(bool backwards) {
    const unsigned count = arrsize(s_tabOrder);
    unsigned at = 0;
    for (unsigned i = 0; i < count; ++i)
        if (s_tabOrder[i] == m_focus) at = i;
    for (unsigned step = 1; step <= count; ++step) {
        // Adding count - step walks backwards without going below zero: from index 0 of 6, step 1
        // gives 5, the details box, and if that is hidden step 2 gives 4, the notes. The last step
        // returns to the start, so focus stays put when nothing else qualifies.
        const unsigned id = s_tabOrder[(at + (backwards ? count - step : step)) % count];
        if (IsVisible(id) && IsEnabled(id)) {
            m_focus = id;
            return;
        }
    }
}

// Moves by lines of the text, not by wrapped rows, and keeps m_detailsTop at the start of a line.
void CEdDialog::ScrollDetails(int lines) {
    const char* text = m_crashText;
    unsigned at = m_detailsTop;
    for (; lines > 0; --lines) {
        const char* feed = StrChr(text + at, '\n');
        // Stops on the last line, so the box can never be scrolled to empty.
        if (!feed || !feed[1]) break;
        at = (unsigned)(feed + 1 - text);
    }
    for (; lines < 0 && at; ++lines) {
        // In "ab\ncd" with at = 3, this step gives 2, the line feed, and the loop below then walks
        // back to 0.
        --at; // onto the line feed ending the previous line
        while (at && text[at - 1] != '\n') --at;
    }
    m_detailsTop = at;
}

void CEdDialog::OnKey(unsigned key) {
    const bool notes = m_focus == ED_ID_NOTES && m_notesEnabled;
    switch (OsDialogKey(key)) {
    case OS_DIALOG_KEY_ESCAPE:
        Close(ED_RESULT_CLOSED);
        break;
    case OS_DIALOG_KEY_TAB:
        MoveFocus(OsInputIsShiftDown(OS_KEY_SHIFT));
        break;
    case OS_DIALOG_KEY_ENTER:
        // Enter makes a new line in editable notes; elsewhere it presses the focused button, or
        // else Send, which cancels once a send has begun.
        if (notes)
            m_notes.Type(u'\n');
        else if (IsButton(m_focus) && IsVisible(m_focus))
            Press(m_focus);
        else if (m_sendVisible)
            Press(ED_ID_SEND);
        break;
    case OS_DIALOG_KEY_SPACE:
        // A space meant for the notes passes by here and is typed from its OS_MSG_CHAR.
        if ((IsButton(m_focus) || m_focus == ED_ID_INCLUDE_REPLY) && IsVisible(m_focus)) Press(m_focus);
        break;
    case OS_DIALOG_KEY_BACKSPACE:
        if (notes) m_notes.Backspace();
        break;
    case OS_DIALOG_KEY_UP:
        if (m_focus == ED_ID_DETAILS_BOX) ScrollDetails(-1);
        break;
    case OS_DIALOG_KEY_DOWN:
        if (m_focus == ED_ID_DETAILS_BOX) ScrollDetails(1);
        break;
    case OS_DIALOG_KEY_PAGE_UP:
        if (m_focus == ED_ID_DETAILS_BOX) ScrollDetails(-10);
        break;
    case OS_DIALOG_KEY_PAGE_DOWN:
        if (m_focus == ED_ID_DETAILS_BOX) ScrollDetails(10);
        break;
    default:
        return;
    }
    if (!m_done) PlatWindowInvalidate(m_window);
}

void CEdDialog::OnInput(const OsMsg& msg) {
    switch (msg.type) {
    case OS_MSG_TIMER:
        Tick();
        return;
    case OS_MSG_KEY_DOWN:
        OnKey(msg.a);
        return;
    case OS_MSG_CHAR:
        // Enter, Tab and the other control keys come as key presses.
        if (m_focus != ED_ID_NOTES || !m_notesEnabled || msg.a < 0x20) return;
        m_notes.Type((wchar)msg.a);
        break;
    case OS_MSG_MOUSE_DOWN: {
        if (msg.a != 0) return;
        // Pressing only remembers the control; the action waits for a release over the same one,
        // so sliding off cancels the click.
        m_pressed = HitTest(msg.x, msg.y);
        if (m_pressed && IsEnabled(m_pressed)) m_focus = m_pressed;
        break;
    }
    case OS_MSG_MOUSE_UP: {
        if (msg.a != 0) return;
        const unsigned id = HitTest(msg.x, msg.y);
        if (id && id == m_pressed && (IsButton(id) || id == ED_ID_INCLUDE_REPLY)) Press(id);
        m_pressed = 0;
        break;
    }
    case OS_MSG_MOUSE_WHEEL:
        // The cast keeps a downward turn negative: 120 scrolls three lines up, -120 three down,
        // and less than 40 either way does nothing.
        if (HitTest(msg.x, msg.y) == ED_ID_DETAILS_BOX) ScrollDetails(-(int32_t)msg.a / 40);
        break;
    default:
        return;
    }
    if (!m_done) PlatWindowInvalidate(m_window);
}

void CEdDialog::OnPaint(uint8_t* pixels, unsigned width, unsigned height) {
    const OsDialogCanvas canvas = OsDialogBeginPaint(this, pixels, width, height, m_font);
    char label[ERROR_DUMP_TEXT_CHARS];
    OsDialogDrawText(canvas, ControlRect(ED_ID_STATIC_FIRST), ErrorDumpGetText(2), OS_DIALOG_BLACK);
    OsDialogDrawText(canvas, ControlRect(ED_ID_STATIC_SECOND), ErrorDumpGetText(3), OS_DIALOG_BLACK);
    if (m_detailsVisible)
        OsDialogDrawButton(canvas, ControlRect(ED_ID_DETAILS), ErrorDumpGetText(9), false,
                           m_focus == ED_ID_DETAILS);
    if (m_sendVisible)
        OsDialogDrawButton(canvas, ControlRect(ED_ID_SEND), m_sendLabel, true, m_focus == ED_ID_SEND);
    if (m_dontSendVisible)
        OsDialogDrawButton(canvas, ControlRect(ED_ID_DONT_SEND), ErrorDumpGetText(1), false,
                           m_focus == ED_ID_DONT_SEND);
    if (m_checkVisible)
        OsDialogDrawCheck(canvas, ControlRect(ED_ID_INCLUDE_REPLY), ErrorDumpGetText(5), m_checked,
                          m_checkEnabled, m_focus == ED_ID_INCLUDE_REPLY);
    OsDialogLabel(label, sizeof(label), ErrorDumpGetText(4));
    OsDialogDrawText(canvas, ControlRect(ED_ID_NOTES_LABEL), label, OS_DIALOG_BLACK);
    char notes[ED_NOTES_BYTES];
    m_notes.Utf8(notes, sizeof(notes));
    OsDialogDrawEdit(canvas, ControlRect(ED_ID_NOTES), notes, true, m_notesEnabled, m_focus == ED_ID_NOTES);
    if (!m_detailsShown) return;

    const OsWindowRect box = ControlRect(ED_ID_DETAILS_BOX);
    OsDialogFill(canvas, box, OS_DIALOG_WHITE);
    OsDialogFrame(canvas, box, m_focus == ED_ID_DETAILS_BOX ? OS_DIALOG_BLACK : OS_DIALOG_SHADOW, 1);
    const int lineHeight = (int)OsWindowGetFontHeight(this, m_font);
    int top = box.top + 3;
    const char* at = m_crashText + m_detailsTop;
    char line[LINE_BYTES];
    // Only rows that fit completely are drawn, with a 3-pixel margin at top and bottom.
    while (*at && top + lineHeight <= box.bottom - 3) {
        const char* feed = StrChr(at, '\n');
        unsigned bytes = feed ? (unsigned)(feed - at) : StrLen(at);
        const char* next = feed ? feed + 1 : at + bytes;
        // The report ends its lines with CR LF; the CR is not to be drawn.
        if (bytes && at[bytes - 1] == '\r') --bytes;
        // Longer lines are cut to 1023 bytes. The next line's start was worked out before the cut,
        // so no later line is affected.
        if (bytes >= sizeof(line)) bytes = sizeof(line) - 1;
        MemCopy(line, at, bytes);
        line[bytes] = 0;
        // A long line wraps onto the rows below it.
        const char* part = line;
        // The body runs at least once, so an empty line still takes up a row.
        do {
            const char* rest = part;
            OsWindowDrawText(this, m_font, OS_DIALOG_BLACK,
                             OsWindowRect{box.left + 3, top, box.right - 3, top + lineHeight},
                             OS_WINDOW_TEXT_WRAP, part, &rest);
            top += lineHeight;
            // Nothing was consumed, for an empty line or a part that cannot advance; without this
            // test the loop would repeat the same text down the box.
            if (rest == part) break;
            part = rest;
        } while (*part && top + lineHeight <= box.bottom - 3);
        at = next;
    }
}

void EdSetMessageBox(FEdMessageBox proc) {
    s_messageBox = proc;
}

unsigned ErrorDumpDialog(const char* caption, const char* label, const char* sourcePath, unsigned line,
                         unsigned textCapacity, char* crashText) {
    ASSERT(caption && label && sourcePath && crashText);
    if (!PlatWindowInit()) return ED_RESULT_NOT_SHOWN;
    CEdDialog dialog(caption, label, sourcePath, line, textCapacity, crashText);
    if (!dialog.Create()) return ED_RESULT_NOT_SHOWN;
    // Why not waiting in the pump: a quit request wakes no window, and it closes the dialog as "Don't send"
    // does, so a crashed program still ends when the system asks it to.
    while (!PlatSignalQuitRequested() && dialog.Step(false)) PlatClockSleep(10);
    dialog.Destroy();
    // A quit request outranks the dialog's own result, even when the report has been sent.
    return PlatSignalQuitRequested() ? ED_RESULT_CLOSED : dialog.Result();
}

bool EdShowDialog(EdBlock* block, const char* label, const char* sourcePath, unsigned line) {
    // Without a block there is no report text to show. False makes the crash handlers fall back to
    // EdNotice.
    if (!block || !DisplayPresent()) return false;
    char program[PLAT_PATH_NATIVE_BYTES];
    if (!PlatPathGetModuleFile(nullptr, program, sizeof(program))) StrCopy(program, "Vq", sizeof(program));
    // The caption is the part after the last slash, so "/opt/game/run" gives "run"; a name without
    // a slash is used whole.
    const char* caption = StrChrR(program, '/');
    caption = caption ? caption + 1 : program;
    return ErrorDumpDialog(caption, label, sourcePath, line, ED_TEXT_BYTES, block->text) !=
           ED_RESULT_NOT_SHOWN;
}
