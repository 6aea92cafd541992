// DnSetup.cpp: the installer's window of the start-up update: a bar that fills while the file server is
// reached, the install folder to confirm or change while the program file downloads, the download's
// progress, and the failures to connect or to install.
#include "Vq/Download/DnSplash.h"

#include "Vq/Download/DnArt.h"

#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/OsWindow.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Platform/Window/PlatWindow.h"
#include "Vq/Const/Const.h"

#include <string>

namespace {

constexpr unsigned TEXT_SETUP_UNABLE_TO_CONNECT = 8;
constexpr unsigned TEXT_UNABLE_TO_INSTALL = 9;
constexpr unsigned TEXT_CHANGE = 12;
constexpr unsigned TEXT_SETUP_OK = 13;
constexpr unsigned TEXT_SETUP_CONNECTING = 15;
constexpr unsigned TEXT_DOWNLOADING = 16;

// The controls created with id 0 are never addressed afterwards. These ids either receive data
// through SetControlData (shine, bar) or come back in OnCommand (the three buttons).
constexpr uint32_t ID_SHINE = 1, ID_CHANGE = 2, ID_FOLDER_OK = 3, ID_FAILURE_OK = 4, ID_BAR = 5;
constexpr uint32_t GREY = 0xFF464646, BLACK = 0xFF000000, FACE = 0xFFD4D0C8;
constexpr uint32_t BAR_FULL = 4096;
constexpr int32_t STATE_CONNECTED = FILECLI_STATE_CONNECTED, STATE_COMPLETE = FILECLI_STATE_COMPLETE;
// The shine starts no earlier than 750 ms after the first Animate and lasts 500 ms, so even an
// instant connection keeps the connecting view up for about 1.25 seconds.
constexpr uint32_t SHINE_AFTER_MS = 750, SHINE_MS = 500;

// Shared with the update loop, which resets it before the window exists; DnInstallProgramFile
// reads it through DnSetupGetInstallDir when the install starts, so it must hold the confirmed
// folder by then.
wchar s_installDir[MAX_PATH];

std::string Text(unsigned index) {
    char out[1024];
    StrToUtf8(out, ConstTxtEmbGetText(index), sizeof(out));
    return out;
}

// Whether a player can see the window and answer it (not under the dummy or offscreen driver).
bool CanAnswer(const DnDialog& dialog) {
    return dialog.HasWindow() && PlatWindowIsX11();
}

// The bar's value after elapsed ms of waiting: fast at first, slower as it fills, never full.
uint32_t WaitingBar(uint32_t elapsed) {
    // Walks the bar up one unit at a time, paying for each out of the elapsed time. g is the price
    // of a unit in 1/4096 ms and grows by about 1/1024 per unit, which slows the bar. For 1 ms the
    // price rounds down to 0 ms for 32 units, until g reaches 4096; the 33rd takes the millisecond
    // and the result is 33.
    uint32_t d = 0;
    // The cast matters: in 32 bits the product would wrap after 1,048,575 ms, about 17 minutes.
    if ((uint64_t)elapsed * BAR_FULL < 4000) return d;
    uint64_t g = 4000, left = elapsed;
    while (d < BAR_FULL) {
        // Clamped at zero, since left is unsigned and would otherwise wrap to a huge remainder.
        left -= g >> 12 <= left ? g >> 12 : left;
        ++d;
        g += g >> 10;
        if (left * BAR_FULL / g == 0) break;
    }
    return d;
}

} // namespace

void DnSetupResetInstallDir() {
    InGetDefaultFolder(arrsize(s_installDir), s_installDir);
}

const wchar* DnSetupGetInstallDir() {
    return s_installDir;
}

DnSetupWindow::DnSetupWindow() : DnUpdateWindow(512, 360) {}

// Clearing first means every view must add its own controls again, the bar included.
void DnSetupWindow::Rebuild() {
    ClearControls();
    DnAddBackground(this, {0, 0, 512, 360});
    DnAddHeader(this);
}

void DnSetupWindow::AddMark() {
    AddControls({DnImageFromRecord(0, {415, 292, 495, 356}, DN_ART_MARK)});
}

void DnSetupWindow::ShowBarView(unsigned text) {
    Rebuild();
    AddControls({new DnBar(ID_BAR, {80, 330, 404, 334}, GREY),
                 new DnText(0, {60, 298, 502, 326}, GREY, DN_TEXT_SIZE2, Text(text).c_str())});
}

void DnSetupWindow::ShowFolder() {
    // A UTF-16 unit needs at most three bytes in UTF-8, so a full path fits.
    char folder[MAX_PATH * 3];
    StrToUtf8(folder, s_installDir, sizeof(folder));
    Rebuild();
    AddControls({
        new DnFill(0, {22, 230, 406, 256}, 0xFFD4D0C8),
        new DnFrame(0, {22, 230, 406, 256}, 0xFF404040),
        DnImageFromRecord(0, {22, 234, 38, 252}, DN_ART_FOLDER),
        new DnText(0, {42, 234, 402, 252}, BLACK, 0, folder),
        new DnButton(ID_CHANGE, {417, 230, 496, 254}, FACE, BLACK, 0, Text(TEXT_CHANGE).c_str()),
        new DnButton(ID_FOLDER_OK, {417, 258, 496, 282}, FACE, BLACK, DN_STATE_DEFAULT,
                     Text(TEXT_SETUP_OK).c_str()),
    });
    AddMark();
    view = DN_SETUP_VIEW_FOLDER;
}

// The folder is not checked here: the view set here makes the next Step do it.
void DnSetupWindow::ShowDownloading() {
    ShowBarView(TEXT_DOWNLOADING);
    AddMark();
    view = DN_SETUP_VIEW_DOWNLOADING;
}

void DnSetupWindow::ShowFailure(bool install) {
    Rebuild();
    const std::string message = Text(install ? TEXT_UNABLE_TO_INSTALL : TEXT_SETUP_UNABLE_TO_CONNECT);
    AddControls({
        new DnFill(0, {32, 158, 480, 294}, 0xF0804040),
        new DnFrame(0, {32, 158, 480, 294}, BLACK),
        new DnText(0, {36, 162, 458, 290}, 0xFFFFFFFF, DN_TEXT_BOLD | DN_TEXT_WRAP, message.c_str()),
        new DnButton(ID_FAILURE_OK, {388, 258, 468, 282}, FACE, BLACK, DN_STATE_DEFAULT,
                     Text(TEXT_SETUP_OK).c_str()),
    });
    if (install) AddMark();
    // Line breaks become spaces so that the message stays one line in the log.
    std::string line = message;
    for (char& c : line)
        if (c == '\n') c = ' ';
    LogMsg(LOG_ERROR, "DnSetupWindow: %s", line.c_str());
    view = install ? DN_SETUP_VIEW_INSTALL_FAILED : DN_SETUP_VIEW_CONNECT_FAILED;
}

void DnSetupWindow::ShowInstallFailure() {
    ShowFailure(true);
}

void DnSetupWindow::SendBar(uint32_t value) {
    if (value == bar) return;
    bar = value;
    SetControlData(ID_BAR, &value, sizeof(value));
}

// True once the connection stands and the shine has run its time. If the first call is at 1000 ms
// and the connection comes at 1200, the bar keeps creeping until 1750, the shine runs from there,
// and the answer turns true at 2250.
bool DnSetupWindow::Animate(bool connected) {
    const uint32_t now = TimeGetRealMs();
    if (connected && startTime && now - startTime >= SHINE_AFTER_MS) {
        if (!shineTime) {
            // Zero means not started, so a clock reading of 0 is stored as 1.
            shineTime = now ? now : 1;
            // The shine has the mark's rectangle and is added before it, so the mark lies on top.
            AddControls({new DnShine(ID_SHINE, {415, 292, 495, 356}, 0xFFE0E0E0, 0xFF404040, 0xFF6A6A6A)});
            AddMark();
        }
        const uint32_t offset = (now - shineTime) / 2;
        SetControlData(ID_SHINE, &offset, sizeof(offset));
        SendBar(BAR_FULL);
        return now - shineTime >= SHINE_MS;
    }
    if (!startTime) startTime = now ? now : 1;
    SendBar(WaitingBar(now - startTime));
    return false;
}

uint32_t DnSetupWindow::Step(int32_t fileClientState, const FcProgress* progress) {
    switch (view) {
    case DN_SETUP_VIEW_START:
        ShowBarView(TEXT_SETUP_CONNECTING);
        bar = startTime = shineTime = 0;
        view = DN_SETUP_VIEW_CONNECTING;
        [[fallthrough]];
    case DN_SETUP_VIEW_CONNECTING: {
        // Tested before Animate because failure states lie above the complete state and would also
        // pass its test for connected.
        if (fileClientState > STATE_COMPLETE) {
            ShowFailure(false);
            break;
        }
        if (!Animate(fileClientState >= STATE_CONNECTED)) break;
        wchar path[MAX_PATH];
        if (InGetPath(arrsize(path), path))
            ShowDownloading();
        else
            ShowFolder();
        break;
    }
    case DN_SETUP_VIEW_FOLDER:
        // Why: nobody can answer a window of the dummy or offscreen driver; the proposed folder stands.
        if (!CanAnswer(*this)) ShowDownloading();
        break;
    case DN_SETUP_VIEW_DOWNLOADING:
        if (InCheckFolder(PLAT_WINDOW_NONE, arrsize(s_installDir), s_installDir)) {
            ShowDownloading();
            // Must follow ShowDownloading, which sets the view back to the unchecked one. From
            // here ReadyToInstall answers true, so a download that finishes early waits for the
            // folder.
            view = DN_SETUP_VIEW_INSTALL;
        } else {
            ShowFolder();
        }
        break;
    case DN_SETUP_VIEW_INSTALL:
        if (fileClientState > STATE_COMPLETE) {
            ShowFailure(false);
        } else {
            uint32_t change, value, phase, bytes, rate;
            int32_t filesLeft;
            // Asks for the bar's value and passes null for the percentage, the reverse of the
            // splash window.
            ITrackGetState(fileClientState, progress, &change, nullptr, &value, &phase, &bytes, &rate,
                           &filesLeft);
            SendBar(value);
        }
        break;
    case DN_SETUP_VIEW_CONNECT_FAILED:
    case DN_SETUP_VIEW_INSTALL_FAILED:
        if (!CanAnswer(*this)) view = DN_SETUP_VIEW_END;
        break;
    default:
        break;
    }
    // The update loop takes 0 as the end: it destroys this window and stops the update.
    if (view == DN_SETUP_VIEW_END) return 0;
    // Why never waiting for a message: a quit request wakes no window, and the loop sleeps between passes.
    const bool open = OsWindowPump(false);
    return !HasWindow() || open ? 1 : 0;
}

uint32_t DnSetupWindow::ReadyToInstall() {
    return view == DN_SETUP_VIEW_INSTALL;
}

void DnSetupWindow::OnCommand(uint32_t id) {
    switch (id) {
    case ID_CHANGE:
        // When no folder is chosen the view stays as it is; otherwise it is rebuilt to show the
        // new path.
        if (InChooseFolder(arrsize(s_installDir), s_installDir)) ShowFolder();
        break;
    case ID_FOLDER_OK:
        ShowDownloading();
        break;
    case ID_FAILURE_OK:
        view = DN_SETUP_VIEW_END;
        break;
    default:
        break;
    }
}
