// EdDialog.h: the crash dialog as an object, so that the modal loop and the tests can drive it one step
// of the window kit's pump at a time.
#pragma once

#include "Base/Os/Win32/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Win32/OsDialog.h"
#include "Base/Os/Win32/OsWindow.h"

// Control ids, as the dialog's template numbers them.
enum : unsigned {
    ED_ID_SEND = 1,
    ED_ID_DONT_SEND = 2,
    ED_ID_STATIC_FIRST = 1000,
    ED_ID_STATIC_SECOND = 1001,
    ED_ID_NOTES_LABEL = 1002,
    ED_ID_DETAILS_BOX = 1003,
    ED_ID_NOTES = 1004,
    ED_ID_INCLUDE_REPLY = 1005,
    ED_ID_DETAILS = 1006,
};

// What ErrorDumpDialog answers.
enum : unsigned { ED_RESULT_NOT_SHOWN = 0, ED_RESULT_SENT = 1, ED_RESULT_CLOSED = 2 };

// The send step's table of servers and time-outs: one entry, for the first attempt.
constexpr unsigned ED_MAIL_TIMEOUT_MS = 60000;
constexpr unsigned ED_TIMER_MS = 50;
constexpr unsigned ED_NOTES_CHARS = 512;
constexpr unsigned ED_NOTES_BYTES = 1536;

class CEdDialog final : public OsWindow {
public:
    CEdDialog(const char* caption, const char* label, const char* sourcePath, unsigned line,
              unsigned textCapacity, char* crashText);
    ~CEdDialog();

    bool Create();        // the window; false when the kit cannot make one
    bool Step(bool wait); // one step of the kit's pump and what it asked for; false once the dialog is done
    unsigned Result() const { return m_result; }
    void Destroy(); // stops a mail still going and destroys the window

    // For the tests: where a control is (96-DPI units) and what it shows.
    OsWindowRect ControlRect(unsigned id) const;
    bool IsVisible(unsigned id) const;
    bool IsEnabled(unsigned id) const;
    const char* SendLabel() const { return m_sendLabel; }
    const wchar* Notes() const { return m_notes.Text(); }
    HPlatWindow Window() const { return m_window; }
    unsigned Focus() const { return m_focus; }

    void OnInput(const OsMsg& msg) override;
    void OnPaint(uint8_t* pixels, unsigned width, unsigned height) override;

private:
    bool MakeWindow(unsigned height);
    bool SendStep();
    void Tick();
    void Press(unsigned id);
    void Close(unsigned result);
    void ShowFailure();
    void MoveFocus(bool backwards);
    void OnKey(unsigned key);
    void ScrollDetails(int lines);
    void SetSendLabelSeconds();
    unsigned HitTest(int x, int y) const;

    const char* m_caption;
    const char* m_label;
    const char* m_sourcePath;
    unsigned m_line;
    unsigned m_textCapacity;
    char* m_crashText;

    HPlatWindow m_window = PLAT_WINDOW_NONE;
    unsigned m_font = 0;
    unsigned m_attempts = 0;
    HErrorMail m_mail = nullptr;
    bool m_mailNotStarted = false; // the last attempt could not start its thread
    bool m_timer = false;
    uint32_t m_deadline = 0;
    unsigned m_secondsShown = ~0u;
    char m_sendLabel[ERROR_DUMP_TEXT_CHARS];

    bool m_sendVisible = true, m_dontSendVisible = true, m_checkVisible = true, m_detailsVisible = true;
    bool m_detailsShown = false, m_checkEnabled = true, m_notesEnabled = true, m_checked = true;
    bool m_expandPending = false, m_done = false;
    unsigned m_result = ED_RESULT_CLOSED;
    unsigned m_focus = ED_ID_NOTES;
    unsigned m_pressed = 0;
    unsigned m_detailsTop = 0; // byte offset of the first line shown in the details box
    COsDialogEdit m_notes{ED_NOTES_CHARS, true};
};
