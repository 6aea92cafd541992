// DnSplash.h: the splash window of the start-up update and the loop that drives it, built apart so that
// tests step the window with scripted progress and read what it draws.
#pragma once

#include "Vq/Download/DnDialog.h"
#include "Vq/Download/DnLocal.h"

#include <cstdint>

// Views of the splash window.
enum : uint32_t {
    DN_SPLASH_VIEW_START = 0,
    DN_SPLASH_VIEW_PROGRESS = 1,
    DN_SPLASH_VIEW_FAILED = 2,       // the failure box waits for OK
    DN_SPLASH_VIEW_ACKNOWLEDGED = 3, // OK was pressed: the next step ends the window
};

// Control ids of the splash window.
enum : uint32_t {
    DN_SPLASH_ID_BACKGROUND = 0,
    DN_SPLASH_ID_LOGO = 1,
    DN_SPLASH_ID_FILL = 2,
    DN_SPLASH_ID_STATUS = 3,
    DN_SPLASH_ID_FILES = 4,
    DN_SPLASH_ID_OK = 6,
};

// The base of the start-up update's windows: tracking runs from its creation to its destruction.
class DnUpdateWindow : public DnDialog {
public:
    DnUpdateWindow(unsigned designWidth, unsigned designHeight);
    ~DnUpdateWindow() override;
    // One pass: 0 when the player closed the window or acknowledged a failure.
    virtual uint32_t Step(int32_t fileClientState, const FcProgress* progress) = 0;
    // Nonzero when the downloaded program file may be installed now.
    virtual uint32_t ReadyToInstall() = 0;

    uint32_t view = DN_SPLASH_VIEW_START;
};

// The splash: the background picture, the logo, the status and files texts and the fill bar; on a
// connection failure a box with the failure text and "OK" over it. 1280 x 800 design units, or 640 x 400
// (every coordinate halved) when the DPI-scaled 1280 x 800 does not fit the screen.
class DnSplashWindow : public DnUpdateWindow {
public:
    DnSplashWindow();
    uint32_t Step(int32_t fileClientState, const FcProgress* progress) override;
    uint32_t ReadyToInstall() override { return view == DN_SPLASH_VIEW_PROGRESS; }
    void OnCommand(uint32_t id) override;

    uint32_t small;
    uint32_t lastChange = 0;
    uint32_t lastTime = 0; // ms tick of the last text update

private:
    explicit DnSplashWindow(uint32_t small);
    DnRect Design(int left, int top, int right, int bottom) const;
    uint32_t TextFlags(uint32_t flags) const;
    void BuildProgressView();
    void Update(int32_t fileClientState, const FcProgress* progress);
    void ShowFailure(int32_t fileClientState);
};

// Views of the installer's window.
enum : uint32_t {
    DN_SETUP_VIEW_START = 0,
    DN_SETUP_VIEW_CONNECTING = 1,     // the bar fills while the file server is reached
    DN_SETUP_VIEW_FOLDER = 2,         // the install folder waits for OK or Change...
    DN_SETUP_VIEW_DOWNLOADING = 3,    // the next step checks the folder
    DN_SETUP_VIEW_INSTALL = 4,        // the folder passed: the download's progress; ready to install
    DN_SETUP_VIEW_CONNECT_FAILED = 5, // the failure boxes wait for OK
    DN_SETUP_VIEW_INSTALL_FAILED = 6,
    DN_SETUP_VIEW_END = 7,
};

// The installer's window (512 x 360): the striped background and header, a bar that fills while the file
// server is reached, then the install folder to confirm or change (unless an installation is recorded),
// the folder's check, the download's progress, and the boxes of a failure to connect or to install. Under
// the dummy or offscreen driver nobody could answer it: the proposed folder stands and a failure ends it.
class DnSetupWindow : public DnUpdateWindow {
public:
    DnSetupWindow();
    uint32_t Step(int32_t fileClientState, const FcProgress* progress) override;
    uint32_t ReadyToInstall() override;
    void OnCommand(uint32_t id) override;
    void ShowInstallFailure();

    uint32_t bar = 0;       // the last value sent to the bar
    uint32_t startTime = 0; // ms ticks; 0: not yet
    uint32_t shineTime = 0;

private:
    void Rebuild();
    void AddMark();
    void ShowBarView(unsigned text);
    void ShowFolder();
    void ShowDownloading();
    void ShowFailure(bool install);
    void SendBar(uint32_t value);
    bool Animate(bool connected); // true when the connecting animation is done
};
// The install folder: the proposed one (InGetDefaultFolder) again, and the folder as chosen and checked.
void DnSetupResetInstallDir();
const wchar* DnSetupGetInstallDir();

// The update run behind the splash: DOWNLOAD_UPDATE_START when the client may start; DOWNLOAD_UPDATE_PATCHED
// when a new program file was fetched and started (downloaded programs allowed, and it passed
// DnProgramRun's checks); DOWNLOAD_UPDATE_STOP when it must not start (no file server, the window closed, a
// new program refused or failing its checks, or with image after the start-up files). On the client context's
// thread; blocks it, pumping the window and sleeping 10 ms a pass.
uint32_t DnSplashUpdateLoop(uint32_t notInstalled, uint32_t image, uint32_t updateOrRepair, uint32_t patchArg);
// Starts the program file (patchArg: the new program's "image" flag) through DnProgramRun, or in installer
// mode installs it into the chosen folder through DnProgramInstall: 1 when it was started and the client
// must shut down, 0 when nothing ran.
uint32_t DnInstallProgramFile(uint32_t programFileId, uint32_t patchArg);
// The splash window while one is open, else null.
DnUpdateWindow* DnSplashGet();

// Test seam: the running executable's path for the probe of its folder (null: the real one again).
void DnSplashTestSetProgramPath(const wchar* path);
// Test seam: the primary screen's size in pixels instead of the window system's (null: that again).
void DnSplashTestSetScreenSize(void (*proc)(unsigned* width, unsigned* height));

// ---- The installer's choice ----

// The choice dialog: the registered path in a box, and the options "run from here" (or "patch" for a
// café setup; left out when only uninstalling is offered), "reinstall here" and "uninstall".
class DnInstallWindow : public DnDialog {
public:
    DnInstallWindow(const wchar* path, uint32_t offerUninstallOnly, uint32_t cafeSetup);
    void OnCommand(uint32_t id) override;

    int32_t result = -1; // 0 run or patch, 1 reinstall, 2 uninstall
};
