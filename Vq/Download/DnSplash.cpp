// DnSplash.cpp: the splash window of the start-up update (progress, bytes and rate, files left, and the
// connection failure with its "OK"), and the update loop that asks for the program file id, then the new
// program file (or, for an installation, the program file to install) or the start-up files, while it pumps
// its window.
#include "Vq/Download/DnSplash.h"

#include "Vq/Download/DnArt.h"
#include "Vq/Download/Download.h"

#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Window/PlatWindow.h"
#include "Vq/Const/Const.h"

#include <cmath>
#include <cstdarg>
#include <string>

namespace {

constexpr unsigned TEXT_UNABLE_TO_CONNECT = 8;
constexpr unsigned TEXT_OK = 13;
constexpr unsigned TEXT_CONNECTING = 14;
constexpr unsigned TEXT_DOWNLOADING_MB = 17;
constexpr unsigned TEXT_DOWNLOADING_KB = 18;
constexpr unsigned TEXT_DECOMPRESSING = 19;
constexpr unsigned TEXT_LOADING = 20;
constexpr unsigned TEXT_FAILED = 21;
constexpr unsigned TEXT_FILE_REMAINING = 22;
constexpr unsigned TEXT_FILES_REMAINING = 23;

constexpr unsigned STATUS_CHARS = 64;
constexpr uint32_t TEXT_EVERY_MS = 200;
// Why 1,024,000: the bytes shown as one megabyte, as players have always seen them counted.
constexpr uint32_t SHOWN_MEGABYTE = 1024000;
constexpr uint32_t PASS_MS = 10;

constexpr unsigned STARTUP_MANIFEST = 0;
constexpr uint32_t MANIFEST_REQUEST = 0x2;
constexpr uint32_t MANIFEST_IMAGE_REQUEST = 0x2 | FC_REQUEST_ALL_FILES;

DnUpdateWindow* s_dlg;
bool s_setupMode; // the loop runs in installer mode (its window is a DnSetupWindow)
void (*s_screenSize)(unsigned* width, unsigned* height);

std::string Utf8(const wchar* text) {
    char out[1024];
    StrToUtf8(out, text, sizeof(out));
    return out;
}

// An embedded text with its numbers, cut to the status line's 64 characters.
std::string Format(unsigned index, ...) {
    wchar text[STATUS_CHARS];
    va_list args;
    va_start(args, index);
    StrPrintfV(text, STATUS_CHARS, ConstTxtEmbGetText(index), args);
    va_end(args);
    return Utf8(text);
}

// Whether a player can see the kit's windows: under the window system's dummy and offscreen drivers a
// window is made, but nobody could read it or press its buttons.
bool Seen(const DnDialog& dialog) {
    return dialog.HasWindow() && PlatWindowIsX11();
}

void ScreenSize(unsigned* width, unsigned* height) {
    if (s_screenSize) return s_screenSize(width, height);
    OsGetScreenSize(width, height);
}

uint32_t IsSmall() {
    unsigned width = 0, height = 0;
    ScreenSize(&width, &height);
    const float scale = OsGetUiScale();
    return std::ceil(1280.0f * scale) > (float)width || std::ceil(800.0f * scale) > (float)height;
}

// Why shared: windows that show the same art at the same time (and a caller that holds it) decode it once.
std::shared_ptr<const DnPictureData> Art(const DnArtBytes& art) {
    return DnPictureShared(art.bytes, art.count);
}

} // namespace

// ---- The window ----

DnUpdateWindow::DnUpdateWindow(unsigned designWidth, unsigned designHeight)
    : DnDialog(DN_TITLE, designWidth, designHeight, true) {
    ITrackBegin(0, 0);
}

DnUpdateWindow::~DnUpdateWindow() {
    ITrackEnd();
}

DnSplashWindow::DnSplashWindow() : DnSplashWindow(IsSmall()) {}

DnSplashWindow::DnSplashWindow(uint32_t small)
    : DnUpdateWindow(small ? 640 : 1280, small ? 400 : 800), small(small) {}

DnRect DnSplashWindow::Design(int left, int top, int right, int bottom) const {
    const int shift = small ? 1 : 0;
    return {left >> shift, top >> shift, right >> shift, bottom >> shift};
}

uint32_t DnSplashWindow::TextFlags(uint32_t flags) const {
    return flags | (small ? DN_TEXT_SIZE1 : DN_TEXT_SIZE3);
}

void DnSplashWindow::BuildProgressView() {
    const std::string connecting = Utf8(ConstTxtEmbGetText(TEXT_CONNECTING));
    AddControls({
        new DnPicture(DN_SPLASH_ID_BACKGROUND, Design(0, 0, 1280, 800), Art(DN_ART_SPLASH)),
        new DnPicture(DN_SPLASH_ID_LOGO, Design(0, 20, 740, 270), Art(DN_ART_LOGO)),
        new DnText(DN_SPLASH_ID_STATUS, Design(60, 645, 1225, 715), 0xFFFFFFFF, TextFlags(DN_TEXT_BOLD),
                   connecting.c_str()),
        new DnText(DN_SPLASH_ID_FILES, Design(60, 645, 1225, 715), 0xFFFFFFFF,
                   TextFlags(DN_TEXT_BOLD | DN_TEXT_RIGHT), ""),
        new DnFillImage(DN_SPLASH_ID_FILL, Design(60, 715, 1225, 740), 0xFF1F2433, Art(DN_ART_BAR)),
    });
}

void DnSplashWindow::ShowFailure(int32_t fileClientState) {
    ASSERT(fileClientState == FILECLI_STATE_CONNECT_FAILURE);
    const std::string message = Utf8(ConstTxtEmbGetText(TEXT_UNABLE_TO_CONNECT));
    const std::string ok = Utf8(ConstTxtEmbGetText(TEXT_OK));
    AddControls({
        new DnFill(0, Design(60, 260, 1220, 620), 0xC0C02040),
        new DnFrame(0, Design(60, 260, 1220, 620), 0xFFC02040),
        new DnText(0, Design(76, 276, 1180, 604), 0xFFFFFFE0, TextFlags(DN_TEXT_BOLD | DN_TEXT_WRAP),
                   message.c_str()),
        new DnButton(DN_SPLASH_ID_OK, Design(1096, 564, 1204, 604), 0xE0E0E0C0, 0x20202020, DN_STATE_DEFAULT,
                     ok.c_str()),
    });
    std::string line = message;
    for (char& c : line)
        if (c == '\n') c = ' ';
    LogMsg(LOG_ERROR, "DnSplashWindow: no file server answered: %s", line.c_str());
}

void DnSplashWindow::Update(int32_t fileClientState, const FcProgress* progress) {
    uint32_t change, percent, phase, bytes, rate;
    int32_t filesLeft;
    ITrackGetState(fileClientState, progress, &change, &percent, nullptr, &phase, &bytes, &rate, &filesLeft);
    const uint32_t now = TimeGetRealMs();
    if (now - lastTime < TEXT_EVERY_MS && percent != 100) return;
    if (change == lastChange) return;
    lastChange = change;
    lastTime = now;
    SetControlData(DN_SPLASH_ID_FILL, &percent, sizeof(percent));
    const uint32_t kbPerSecond = (rate + 512) >> 10;
    std::string status;
    switch (phase) {
    case DOWNLOAD_PHASE_CONNECTING:
        status = Utf8(ConstTxtEmbGetText(TEXT_CONNECTING));
        break;
    case DOWNLOAD_PHASE_DOWNLOADING:
        status = bytes < SHOWN_MEGABYTE ? Format(TEXT_DOWNLOADING_KB, bytes >> 10, kbPerSecond)
                                        : Format(TEXT_DOWNLOADING_MB, bytes / SHOWN_MEGABYTE,
                                                 (bytes / (SHOWN_MEGABYTE / 10)) % 10, kbPerSecond);
        break;
    case DOWNLOAD_PHASE_DECOMPRESSING:
        status = Utf8(ConstTxtEmbGetText(TEXT_DECOMPRESSING));
        break;
    case DOWNLOAD_PHASE_LOADING:
        status = Utf8(ConstTxtEmbGetText(TEXT_LOADING));
        break;
    case DOWNLOAD_PHASE_FAILED:
        status = Utf8(ConstTxtEmbGetText(TEXT_FAILED));
        break;
    default:
        break;
    }
    SetControlText(DN_SPLASH_ID_STATUS, status.c_str());
    const std::string files = filesLeft < 0    ? std::string()
                              : filesLeft == 1 ? Format(TEXT_FILE_REMAINING, 1u)
                                               : Format(TEXT_FILES_REMAINING, (uint32_t)filesLeft);
    SetControlText(DN_SPLASH_ID_FILES, files.c_str());
    if (fileClientState > (int32_t)FILECLI_STATE_COMPLETE) {
        ShowFailure(fileClientState);
        view = DN_SPLASH_VIEW_FAILED;
    }
}

uint32_t DnSplashWindow::Step(int32_t fileClientState, const FcProgress* progress) {
    switch (view) {
    case DN_SPLASH_VIEW_START:
        BuildProgressView();
        if (HasWindow()) OsWindowRedraw(this);
        view = DN_SPLASH_VIEW_PROGRESS;
        [[fallthrough]];
    case DN_SPLASH_VIEW_PROGRESS:
        Update(fileClientState, progress);
        break;
    case DN_SPLASH_VIEW_FAILED:
        // Why: nobody can see a window of the dummy or offscreen driver, so nobody could press its OK.
        if (!Seen(*this)) view = DN_SPLASH_VIEW_ACKNOWLEDGED;
        break;
    default:
        break;
    }
    if (view == DN_SPLASH_VIEW_ACKNOWLEDGED) return 0;
    // Why: without a window (no display) there is nothing to close; the pump then answers 0 at once.
    const bool open = OsWindowPump(false);
    return !HasWindow() || open ? 1 : 0;
}

void DnSplashWindow::OnCommand(uint32_t id) {
    if (id == DN_SPLASH_ID_OK) view = DN_SPLASH_VIEW_ACKNOWLEDGED;
}

// ---- The loop ----

namespace {

enum : uint32_t {
    LOOP_ASK_PROGRAM = 0,
    LOOP_PROGRAM = 1,
    LOOP_PROGRAM_DONE = 2,
    LOOP_MANIFEST = 4,
    LOOP_DONE = 5,
    LOOP_FAILED = 6,
};

constexpr int32_t COMPLETE = FILECLI_STATE_COMPLETE;

// The update ends on a quit request (the system's interrupt or termination): the window closes and the
// client shuts down in order, as it would from any other point.
uint32_t Quit() {
    LogMsg(LOG_DEBUG, "DnSplashUpdateLoop: the program is asked to quit; the update stops");
    DnSplashDestroy();
    return DOWNLOAD_UPDATE_QUIT;
}

// The update stops with message: logged at Error, and shown when a player can see it (under the dummy or
// offscreen driver nobody could read the dialog or press its OK). A quit request that closed the dialog
// ends the program as from any other point.
uint32_t Stop(const char* message) {
    LogMsg(LOG_ERROR, "DnSplashUpdateLoop: %s", message);
    if (PlatWindowIsX11()) DnErrorShow(message);
    return EventQuitRequested() ? Quit() : DOWNLOAD_UPDATE_STOP;
}

wchar s_programPath[MAX_PATH];

// The running executable's path (the real name, whatever copy runs).
const wchar* ProgramPath() {
    if (s_programPath[0]) return s_programPath;
    static wchar path[MAX_PATH];
    wchar dir[MAX_PATH];
    PathGetProgramDir(dir, arrsize(dir));
    PathCombine(path, dir, ProductShortName(), arrsize(path));
    return path;
}

// Polls the file client and reads the task's state, once more when the progress says everything arrived
// while the task still runs.
int32_t PollTask(const DnFileClient& fc, uint32_t task, FcProgress* progress) {
    fc.archivePoll();
    EFileCliState st = fc.getTaskState(task);
    if (fc.getProgress(progress) >= FILECLI_STATE_COMPLETE && st < FILECLI_STATE_COMPLETE)
        st = fc.getTaskState(task);
    return (int32_t)st;
}

} // namespace

uint32_t DnSplashUpdateLoop(uint32_t notInstalled, uint32_t image, uint32_t updateOrRepair, uint32_t patchArg) {
    const DnFileClient& fc = DnFc();
    // Why installer mode needs the switch: installing starts the program file the server sends, which
    // nothing proves is ours; without it a copy that is not installed runs where it is.
    s_setupMode = notInstalled && !DnArchiveGetSnapshotInterface() && DownloadGetRunDownloadedProgram();
    const bool setupMode = s_setupMode;
    if (notInstalled && !setupMode)
        LogMsg(LOG_DEBUG, "DnSplashUpdateLoop: not installed; this copy runs where it is");
    if (setupMode && !InCheckAdmin()) return DOWNLOAD_UPDATE_STOP;
    if (setupMode) DnSetupResetInstallDir();
    uint32_t state = LOOP_ASK_PROGRAM, task = 0, programId = 0;
    int32_t fcState = -1;
    for (;;) {
        // Why each pass: the loop holds the client context's thread, whose context cannot see a quit request
        // until the loop returns; a box waiting for its OK closes as if cancelled.
        if (EventQuitRequested()) return Quit();
        FcProgress progress{};
        if (state == LOOP_ASK_PROGRAM) {
            fc.archivePoll();
            uint32_t id = 0;
            fcState = fc.getProgramFileId(&id);
            if (fc.getProgress(&progress) >= FILECLI_STATE_COMPLETE && fcState < COMPLETE)
                fc.getProgramFileId(&id);
            if (fcState > COMPLETE) state = LOOP_FAILED;
            const bool newProgram = id != ConstProgramFileId();
            if (fcState == COMPLETE && (newProgram || setupMode)) {
                if (!DnProgramMayFetch(id, "DnSplashUpdateLoop")) return Stop(DN_NEW_VERSION_REQUIRED);
                // Why the probe: a folder the player cannot write stops here, before the download, with
                // the install check's own message.
                if (newProgram && !DnProgramProbeFolder(ProgramPath(), InCheckAdmin))
                    return DOWNLOAD_UPDATE_STOP;
                programId = id;
                state = LOOP_PROGRAM;
            } else if (fcState == COMPLETE) {
                if (updateOrRepair) {
                    DnSplashDestroy();
                    if (!DnArchiveInstallFromDisc())
                        return EventQuitRequested() ? Quit() : DOWNLOAD_UPDATE_STOP;
                }
                state = LOOP_MANIFEST;
            }
        }
        if (state == LOOP_PROGRAM) {
            if (!task) task = fc.requestProgramFile();
            fcState = PollTask(fc, task, &progress);
            if (fcState >= COMPLETE) {
                state = fcState > COMPLETE ? LOOP_FAILED : LOOP_PROGRAM_DONE;
                task = 0;
            }
        } else if (state == LOOP_MANIFEST) {
            if (!task) {
                unsigned count = 0;
                const uint32_t* ids = ConstManifestGet(STARTUP_MANIFEST, &count);
                task = fc.requestFiles(ids, count, image ? MANIFEST_IMAGE_REQUEST : MANIFEST_REQUEST);
            }
            fcState = PollTask(fc, task, &progress);
            if (fcState >= COMPLETE) {
                state = fcState > COMPLETE ? LOOP_FAILED : LOOP_DONE;
                task = 0;
            }
        } else if (state != LOOP_ASK_PROGRAM) {
            fc.getProgress(&progress);
        }
        if (!s_dlg) s_dlg = setupMode ? (DnUpdateWindow*)new DnSetupWindow : new DnSplashWindow;
        ASSERT(fcState != -1);
        if (!s_dlg->Step(fcState, &progress)) {
            DnSplashDestroy();
            return DOWNLOAD_UPDATE_STOP;
        }
        if (state == LOOP_PROGRAM_DONE && s_dlg->ReadyToInstall()) {
            if (DnInstallProgramFile(programId, patchArg)) {
                // Why closed here: the client does not start, and the shut-down runs on another thread
                // than the one that owns the window.
                DnSplashDestroy();
                return DOWNLOAD_UPDATE_PATCHED;
            }
            if (!setupMode) {
                DnSplashDestroy();
                return Stop("Download failed!");
            }
            static_cast<DnSetupWindow*>(s_dlg)->ShowInstallFailure();
            state = LOOP_FAILED;
        }
        if (state == LOOP_DONE) {
            if (s_dlg->HasWindow()) OsWindowRedraw(s_dlg);
            // Why closed here with "image": the client does not start, and the shut-down runs on another
            // thread than the one that owns the window.
            if (image) DnSplashDestroy();
            return image ? DOWNLOAD_UPDATE_STOP : DOWNLOAD_UPDATE_START;
        }
        PlatClockSleep(PASS_MS);
    }
}

uint32_t DnInstallProgramFile(uint32_t programFileId, uint32_t patchArg) {
    if (s_setupMode)
        return DnProgramInstall(programFileId, DnSetupGetInstallDir(), patchArg) ? 1 : 0;
    return DnProgramRun(programFileId, patchArg) ? 1 : 0;
}

DnUpdateWindow* DnSplashGet() {
    return s_dlg;
}

void DnSplashDestroy() {
    LogMsg(LOG_DEBUG, "DnSplashDestroy()");
    if (!s_dlg) return;
    delete s_dlg;
    s_dlg = nullptr;
}

void DnSplashTestSetScreenSize(void (*proc)(unsigned* width, unsigned* height)) {
    s_screenSize = proc;
}

void DnSplashTestSetProgramPath(const wchar* path) {
    StrCopy(s_programPath, path ? path : u"", arrsize(s_programPath));
}
