// Alert.cpp: the alert's two forms, its commands and its modal loop.
#include "Vq/Alert/AlertLocal.h"

#include "Base/Rtl/Str.h"
#include "Base/Services/Url.h"
#include "Engine/Gr/Gr.h"
#include "Vq/Const/Const.h"

namespace {

// Runs a blocking alert on the dialog kit and hands back the player's answer. AlertShow and
// AlertAsk first offer the alert to s_answer; with none set, they build a CAlertDialog on the
// stack, fill it with one of the two build functions and pump window events in RunModal. A pressed
// control comes back as its id in OnCommand, which either opens the help page or sets answer and
// done, and done ends the loop.
constexpr unsigned DESIGN_WIDTH = 600, DESIGN_HEIGHT = 200;
constexpr unsigned TEXT_TITLE = 52, TEXT_YES = 53, TEXT_NO = 54, TEXT_OK = 55;
constexpr uint32_t FACE = 0xFFECE9D8, BLACK = 0xFF000000;
constexpr uint32_t LINK_COLOUR = 0xFF003399, LINK_HOVER = 0xFFFF3300;
constexpr unsigned URL_CHARS = 260;

FAlertMinimize s_minimize;
FAlertAnswer s_answer;

// Returned by value, so a caller's c_str() stays valid until the end of the full expression that
// uses it.
std::string Embedded(unsigned index) {
    char text[256];
    StrToUtf8(text, ConstTxtEmbGetText(index), sizeof(text));
    return text;
}

DnLink* Link(uint32_t urlId, const DnRect& rect) {
    char url[URL_CHARS];
    UrlGet(urlId, URL_CHARS, url);
    return new DnLink(ALERT_ID_LINK, rect, LINK_COLOUR, LINK_HOVER, 0, url);
}

DnButton* Button(uint32_t id, const DnRect& rect, uint32_t flags, unsigned text) {
    return new DnButton(id, rect, FACE, BLACK, DN_STATE_HOVERABLE | flags, Embedded(text).c_str());
}

} // namespace

CAlertDialog::CAlertDialog(uint32_t urlId)
    : DnDialog(Embedded(TEXT_TITLE).c_str(), DESIGN_WIDTH, DESIGN_HEIGHT, false), urlId(urlId) {}

void CAlertDialog::OnCommand(uint32_t id) {
    if (id == ALERT_ID_LINK) {
        // An alert can be up with no device made, and then there is no window to minimise.
        if (GrDeviceIsCreated()) {
            const HPlatWindow window = (HPlatWindow)GrDeviceGetWindow(nullptr);
            s_minimize ? s_minimize(window) : OsWindowMinimize(window);
        }
        // Leaves done at 0, so the loop goes on and the alert can still be answered.
        UrlOpen(urlId);
        return;
    }
    // Fills and texts carry id 0 and must not end the dialog.
    if (id != ALERT_ID_YES && id != ALERT_ID_NO) return;
    OsWindowClose(this);
    done = 1;
    answer = id == ALERT_ID_YES;
}

void AlertBuildShow(CAlertDialog* dialog, const char* message) {
    dialog->AddControls({new DnFill(0, {0, 0, 600, 200}, FACE),
                         new DnText(0, {16, 16, 584, 128}, BLACK, DN_TEXT_WRAP, message),
                         Button(ALERT_ID_YES, {262, 167, 338, 190}, DN_STATE_DEFAULT, TEXT_OK),
                         Link(dialog->urlId, {16, 128, 584, 144})});
}

// The link lies between message and question but is added last, so Tab reaches it after both
// buttons.
void AlertBuildAsk(CAlertDialog* dialog, const char* message, const char* question) {
    dialog->AddControls({new DnFill(0, {0, 0, 600, 200}, FACE),
                         new DnText(0, {16, 16, 584, 96}, BLACK, DN_TEXT_WRAP, message),
                         new DnText(0, {16, 128, 584, 144}, BLACK, DN_TEXT_WRAP, question),
                         Button(ALERT_ID_YES, {220, 167, 296, 190}, DN_STATE_DEFAULT, TEXT_YES),
                         Button(ALERT_ID_NO, {304, 167, 380, 190}, 0, TEXT_NO),
                         Link(dialog->urlId, {16, 96, 584, 128})});
}

void AlertSetMinimizeProc(FAlertMinimize proc) {
    s_minimize = proc;
}

void AlertSetAnswerProc(FAlertAnswer proc) {
    s_answer = proc;
}

namespace {

// Why the pump's answer ends the loop: a window closed by the system (or never made) counts as "No".
uint32_t RunModal(CAlertDialog* dialog) {
    // done is tested first, so an answered dialog never enters the pump again.
    while (!dialog->done && OsWindowPump(true)) {
    }
    return dialog->answer;
}

} // namespace

void AlertShow(const char* message, uint32_t urlId) {
    if (s_answer) {
        s_answer(message, nullptr, urlId);
        return;
    }
    CAlertDialog dialog(urlId);
    AlertBuildShow(&dialog, message);
    RunModal(&dialog);
}

uint32_t AlertAsk(const char* message, const char* question, uint32_t urlId) {
    // Folds any nonzero answer to 1: 7 gives 1.
    if (s_answer) return s_answer(message, question, urlId) ? 1 : 0;
    CAlertDialog dialog(urlId);
    AlertBuildAsk(&dialog, message, question);
    return RunModal(&dialog);
}
