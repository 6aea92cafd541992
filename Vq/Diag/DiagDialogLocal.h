// DiagDialogLocal.h: the diagnostic's dialog, apart from its loop so that tests drive it, and the seam of
// the program that opens the report.
#pragma once

#include "Vq/Diag/DiagDialog.h"
#include "Vq/Download/DnDialog.h"

#include <mutex>
#include <vector>

class CPlatBrowser;

// Control ids: the button, and per test its label (2000 + test) and status (3000 + test).
enum : uint32_t {
    DIAG_ID_BUTTON = 2,
    DIAG_ID_LABEL = 2000,
    DIAG_ID_STATUS = 3000,
};

// Button states: running, cancelling, finished.
enum : unsigned { DIAG_STATE_RUNNING = 0, DIAG_STATE_CANCELING = 1, DIAG_STATE_FINISHED = 2 };

class CDiagDialog : public DnDialog {
public:
    CDiagDialog();
    // The button, and the window's close box: cancel while running, nothing while cancelling, end with 1
    // once finished.
    void OnCommand(uint32_t id) override;
    // Queues a post of the test thread (any thread); Drain applies the queued ones (the dialog's thread).
    static void Post(void* dialog, unsigned msg, unsigned a, unsigned b);
    void Drain();
    void SetState(unsigned state);
    const char* ButtonText() const;

    unsigned state = DIAG_STATE_RUNNING;
    int result = -1; // what the dialog ended with; -1 while it runs

private:
    struct Message {
        unsigned msg, a, b;
    };
    std::mutex m_lock;
    std::vector<Message> m_posted;
};

// Test seam: the program that opens the report (null: the desktop's opener).
void DiagSetOpener(CPlatBrowser* opener);
