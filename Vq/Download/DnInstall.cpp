// DnInstall.cpp: the installer's choice dialog: run (or patch) the registered copy, reinstall here, or
// uninstall.
#include "Vq/Download/DnArt.h"
#include "Vq/Download/DnSplash.h"
#include "Vq/Download/Download.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Window/PlatWindow.h"
#include "Vq/Const/Const.h"

#include <string>

namespace {

// Asks what to do with a registered copy and returns the choice as a number. The DnInstallWindow
// constructor lays out the path and the options, OnCommand turns an activated option into the
// result, and DownloadInstallDialog pumps events until that result is no longer negative or the
// dialog is closed.
constexpr unsigned TEXT_INSTALLED_AT = 0;
constexpr unsigned TEXT_WHAT_TO_DO = 1;
constexpr unsigned TEXT_CAFE_SETUP = 2;
constexpr unsigned TEXT_RUN = 3;
constexpr unsigned TEXT_REINSTALL = 4;
constexpr unsigned TEXT_UNINSTALL = 5;
constexpr unsigned TEXT_PATCH = 6;
constexpr unsigned PATH_BYTES = 780;
constexpr uint32_t CHOICE_GREY = 0xFF464646, FOCUS = 0xFFE0E0E0, PATH_BLACK = 0xFF000000, CAFE = 0xFFCF0000;
constexpr uint32_t ID_RUN = 1, ID_REINSTALL = 2, ID_UNINSTALL = 3;
constexpr uint32_t RESULT_CLOSED = 3;

std::string ChoiceText(unsigned index) {
    char out[512];
    StrToUtf8(out, ConstTxtEmbGetText(index), sizeof(out));
    return out;
}

} // namespace

// A null path is shown as empty text. The options are added in the order they are listed from top
// to bottom, which is also the order in which the keyboard focus moves through them.
DnInstallWindow::DnInstallWindow(const wchar* path, uint32_t offerUninstallOnly, uint32_t cafeSetup)
    : DnDialog(DN_TITLE, 512, 360, true) {
    char narrow[PATH_BYTES];
    StrToUtf8(narrow, path ? path : u"", sizeof(narrow));
    DnAddBackground(this, {0, 0, 512, 360});
    DnAddHeader(this);
    AddControls({
        new DnText(0, {54, 180, 502, 204}, CHOICE_GREY, DN_TEXT_SIZE1, ChoiceText(TEXT_INSTALLED_AT).c_str()),
        new DnFill(0, {54, 204, 466, 228}, 0xFF949088),
        new DnFrame(0, {54, 204, 466, 228}, 0xFF404040),
        DnImageFromRecord(0, {61, 208, 77, 224}, DN_ART_FOLDER),
        new DnText(0, {81, 208, 464, 226}, PATH_BLACK, 0, narrow),
    });
    // A nonzero offerUninstallOnly leaves out just the run option; reinstall and uninstall are
    // still added below, and cafeSetup then has no effect.
    if (offerUninstallOnly) {
        AddControls({new DnText(0, {54, 264, 502, 288}, CHOICE_GREY, DN_TEXT_SIZE1,
                                ChoiceText(TEXT_WHAT_TO_DO).c_str())});
    } else {
        AddControls({
            new DnText(0, {54, 240, 502, 264}, cafeSetup ? CAFE : CHOICE_GREY, DN_TEXT_SIZE1,
                       ChoiceText(cafeSetup ? TEXT_CAFE_SETUP : TEXT_WHAT_TO_DO).c_str()),
            new DnOption(ID_RUN, {54, 264, 502, 288}, CHOICE_GREY, FOCUS, DN_TEXT_SIZE1, 0,
                         ChoiceText(cafeSetup ? TEXT_PATCH : TEXT_RUN).c_str()),
        });
    }
    AddControls({
        new DnOption(ID_REINSTALL, {54, 288, 502, 312}, CHOICE_GREY, FOCUS, DN_TEXT_SIZE1, 0,
                     ChoiceText(TEXT_REINSTALL).c_str()),
        new DnOption(ID_UNINSTALL, {54, 312, 502, 336}, CHOICE_GREY, FOCUS, DN_TEXT_SIZE1, 0,
                     ChoiceText(TEXT_UNINSTALL).c_str()),
    });
}

// The three ids must stay consecutive: 1, 2 and 3 become results 0, 1 and 2, just below
// RESULT_CLOSED at 3. Other ids leave the result alone.
void DnInstallWindow::OnCommand(uint32_t id) {
    if (id >= ID_RUN && id <= ID_UNINSTALL) result = (int32_t)(id - ID_RUN);
}

// Returns 0 to run or patch, 1 to reinstall, 2 to uninstall and 3 when closed. The 1 returned when
// nobody could choose is the same value as the reinstall choice, so a caller can't tell the two
// apart.
uint32_t DownloadInstallDialog(const wchar* registeredPath, uint32_t offerUninstallOnly, uint32_t cafeSetup) {
    LogMsg(LOG_DEBUG, "DownloadInstallDialog(%u, %u)", offerUninstallOnly, cafeSetup);
    DnInstallWindow dialog(registeredPath, offerUninstallOnly, cafeSetup);
    // Why 1 (this copy runs where it is, not installed): under the window system's dummy or offscreen
    // driver, or without a display, nobody could choose.
    if (!dialog.HasWindow() || !PlatWindowIsX11()) return 1;
    // Why not waiting in the pump: a quit request wakes no window, and it closes the dialog as its close box.
    while (dialog.result < 0) {
        if (EventQuitRequested() || !OsWindowPump(false)) return RESULT_CLOSED;
        PlatClockSleep(10);
    }
    return (uint32_t)dialog.result;
}
