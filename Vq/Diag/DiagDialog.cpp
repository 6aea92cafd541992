// DiagDialog.cpp: the diagnostic's dialog: its controls, the posts of the test thread, its button states and
// its loop.
#include "Vq/Diag/DiagDialogLocal.h"

#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Os/Win32/OsDialog.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Net/DiagLib/Diag.h"
#include "Platform/Browser/PlatBrowser.h"
#include "Platform/Path/PlatPath.h"
#include "Platform/Window/PlatWindow.h"
#include "Vq/Const/Const.h"

namespace {

// Twice the dialog units of the window's layout, so that every position stays whole.
constexpr unsigned DESIGN_WIDTH = 380, DESIGN_HEIGHT = 200;
constexpr uint32_t FACE = 0xFFECE9D8, BLACK = 0xFF000000, GREY = 0xFF808080;

// The dialog's embedded texts: a caption for each test, then the statuses and the button's three captions.
enum : unsigned {
    DIAG_TEXT_FIRST_TEST = 61,
    DIAG_TEXT_TESTING = 67,
    DIAG_TEXT_COMPLETE = 68,
    DIAG_TEXT_CANCEL = 69,
    DIAG_TEXT_CANCELING = 70,
    DIAG_TEXT_VIEW_RESULTS = 71,
};
static_assert(DIAG_TEXT_FIRST_TEST + DIAG_TESTS == DIAG_TEXT_TESTING);

CPlatBrowser* s_opener;

// An embedded text as the kit shows it: UTF-8, without the mnemonic markers of the button's captions.
std::string DiagText(unsigned index) {
    char utf8[256], shown[256];
    StrToUtf8(utf8, ConstTxtEmbGetText(index), sizeof(utf8));
    OsDialogLabel(shown, sizeof(shown), utf8);
    return shown;
}

std::string Title() {
    char title[128];
    StrToUtf8(title, ExeGetProductTitle(), sizeof(title));
    return title;
}

void OpenReport(const wchar* reportPath) {
    char path[PLAT_PATH_NATIVE_BYTES];
    CPlatBrowser* opener = s_opener ? s_opener : PlatBrowserSystem();
    // Why the desktop's opener: it shows a local file as readily as a web page, and takes it as one argument.
    if (!PlatPathToNative(path, sizeof(path), reportPath) || !opener->Open(path))
        LogMsg(LOG_ERROR, u"DiagRun: cannot open the report %s", reportPath);
}

} // namespace

CDiagDialog::CDiagDialog() : DnDialog(Title().c_str(), DESIGN_WIDTH, DESIGN_HEIGHT, true) {
    AddControls({new DnFill(0, {0, 0, (int)DESIGN_WIDTH, (int)DESIGN_HEIGHT}, FACE),
                 new DnButton(DIAG_ID_BUTTON, {140, 160, 240, 184}, FACE, BLACK, DN_STATE_DEFAULT, "")});
    for (unsigned test = 0; test < DIAG_TESTS; ++test) {
        const int top = 20 + 20 * (int)test;
        const std::string label = DiagText(DIAG_TEXT_FIRST_TEST + test);
        AddControls(
            {new DnText(DIAG_ID_LABEL + test, {20, top, 280, top + 16}, BLACK, 0, label.c_str()),
             new DnText(DIAG_ID_STATUS + test, {280, top, (int)DESIGN_WIDTH, top + 16}, BLACK, 0, "")});
    }
    SetState(DIAG_STATE_RUNNING);
}

const char* CDiagDialog::ButtonText() const {
    for (DnControl* control : Controls())
        if (control->id == DIAG_ID_BUTTON) return (const char*)control->data.data();
    return "";
}

void CDiagDialog::SetState(unsigned newState) {
    DnButton* button = nullptr;
    for (DnControl* control : Controls())
        if (control->id == DIAG_ID_BUTTON) button = (DnButton*)control;
    switch (newState) {
    case DIAG_STATE_RUNNING:
        SetControlText(DIAG_ID_BUTTON, DiagText(DIAG_TEXT_CANCEL).c_str());
        break;
    case DIAG_STATE_CANCELING:
        SetControlText(DIAG_ID_BUTTON, DiagText(DIAG_TEXT_CANCELING).c_str());
        break;
    case DIAG_STATE_FINISHED:
        SetControlText(DIAG_ID_BUTTON, DiagText(DIAG_TEXT_VIEW_RESULTS).c_str());
        break;
    default:
        ASSERT(!"No valid case for switch variable 'state'");
    }
    // Why grey and not clickable: the kit has no disabled controls; this is how one looks and behaves.
    button->textColour = newState == DIAG_STATE_CANCELING ? GREY : BLACK;
    if (newState == DIAG_STATE_CANCELING)
        button->state &= ~DN_STATE_CLICKABLE;
    else
        button->state |= DN_STATE_CLICKABLE;
    state = newState;
    m_dirty = true;
}

void CDiagDialog::OnCommand(uint32_t id) {
    if (id != DIAG_ID_BUTTON) return;
    if (state == DIAG_STATE_RUNNING) {
        DiagTestsCancel();
        SetState(DIAG_STATE_CANCELING);
    } else if (state == DIAG_STATE_FINISHED) {
        result = 1;
    }
}

void CDiagDialog::Post(void* dialog, unsigned msg, unsigned a, unsigned b) {
    CDiagDialog* self = (CDiagDialog*)dialog;
    std::lock_guard<std::mutex> hold(self->m_lock);
    self->m_posted.push_back({msg, a, b});
}

void CDiagDialog::Drain() {
    std::vector<Message> posted;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        posted.swap(m_posted);
    }
    for (const Message& m : posted) {
        if (m.msg == DIAG_MSG_CANCELED) result = 0;
        if (m.msg == DIAG_MSG_TEST)
            SetControlText(DIAG_ID_STATUS + m.a,
                           DiagText(m.b ? DIAG_TEXT_COMPLETE : DIAG_TEXT_TESTING).c_str());
        if (m.msg == DIAG_MSG_STATE) SetState(m.a);
    }
}

void DiagSetOpener(CPlatBrowser* opener) {
    s_opener = opener;
}

int DiagRun(const wchar* reportPath) {
    const HPlatWindow hidden = OsWindowGetActive();
    if (hidden != PLAT_WINDOW_NONE) OsWindowMinimize(hidden);
    int result;
    {
        CDiagDialog dialog;
        // Why the window system's driver too: under the dummy and offscreen drivers a window is made but
        // nobody sees it, so nobody could close it.
        const bool shown =
            OsWindowGetActive() != PLAT_WINDOW_NONE && OsWindowGetActive() != hidden && PlatWindowIsX11();
        DiagTestsStart(CDiagDialog::Post, &dialog, reportPath);
        while (dialog.result < 0) {
            dialog.Drain();
            if (!shown && dialog.state == DIAG_STATE_FINISHED) dialog.result = 0; // nobody to ask
            // Why: a window closed by the system ends the dialog as the close box does, cancelling a run.
            if (shown && dialog.result < 0 && !OsWindowPump(false)) {
                if (dialog.state == DIAG_STATE_FINISHED) break;
                if (dialog.state == DIAG_STATE_RUNNING) dialog.OnCommand(DIAG_ID_BUTTON);
                dialog.result = 0;
            }
            if (dialog.result < 0) ExeSleep(10);
        }
        DiagTestsStop();
        result = dialog.result < 0 ? 0 : dialog.result;
    }
    if (hidden != PLAT_WINDOW_NONE && result <= 0) OsWindowRestore(hidden);
    if (result == 1) OpenReport(reportPath);
    return result;
}
