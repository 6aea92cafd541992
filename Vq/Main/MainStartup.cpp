// MainStartup.cpp: the start-up sequence on the main thread and the shut-down after the run.
#include "Vq/Main/MainLocal.h"

#include "Base/Os/OsLogDir.h"
#include "Base/Os/Win32/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/OsPatch.h"
#include "Base/Os/Win32/OsPath.h"
#include "Base/Os/Win32/OsSysInfo.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Url.h"
#include "Net/DiagLib/Diag.h"
#include "Net/FileCli/FcCli.h"
#include "Platform/File/PlatFile.h"
#include "Vq/Const/Const.h"
#include "Vq/Const/ConstLoad.h"
#include "Vq/Diag/DiagDialog.h"
#include "Vq/Download/Download.h"
#include "Vq/Main/VqIni.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Net/Cli/GcPortal.h"
#include "Vq/Param/Param.h"

namespace {

LogQueue s_logQueue;
unsigned s_logFile;
uint32_t s_downloadStarted;
int s_exitCode;

// The game's installation identifier (the implementer's value).
constexpr Guid INSTALL_GUID = {0x5A3C1E27, 0x9B44, 0x4D1F, {0x8E, 0x61, 0x2C, 0x07, 0xB3, 0x95, 0xD4, 0x1A}};

// Narrow copies of embedded texts for the crash dialog and the installer, kept for the whole process.
char s_crashTexts[ERROR_DUMP_TEXTS][ERROR_DUMP_TEXT_CHARS];
char s_installTexts[IN_TEXTS][512];

void HandCrashTexts() {
    for (unsigned i = 0; i < ERROR_DUMP_TEXTS; ++i) {
        StrToUtf8(s_crashTexts[i], ConstTxtEmbGetText(42 + i), sizeof(s_crashTexts[i]));
        ErrorDumpSetText(i, s_crashTexts[i]);
    }
}

void InitInstallation() {
    const char* texts[IN_TEXTS];
    for (unsigned i = 0; i < IN_TEXTS; ++i) {
        StrToUtf8(s_installTexts[i], ConstTxtEmbGetText(27 + i), sizeof(s_installTexts[i]));
        texts[i] = s_installTexts[i];
    }
    InInit(texts, INSTALL_GUID);
}

void ProgramFile(wchar* dest, const wchar* ext) {
    wchar dir[MAX_PATH];
    PathGetProgramDir(dir, arrsize(dir));
    PathCombine(dest, dir, ProductShortName(), MAX_PATH);
    PathSetDefaultExtension(dest, dest, ext, MAX_PATH);
}

void OpenLogFile() {
    wchar path[MAX_PATH];
    ProgramFile(path, u".log");
    // Why: a copy started by the update (or by the copy, or a relaunch) carries on the run that started it;
    // a fresh log would lose that run's last lines.
    s_logFile = OsPatchContinuesRun() ? LogFileAppend(path) : LogFileOpen(path);
}

void SetWebGate() {
    char host[256];
    unsigned port;
    VqIniGetWebGate(host, sizeof(host), &port);
    GcPortalSetWebGate(host, port);
}

void LoadSettings() {
    wchar dir[MAX_PATH], path[MAX_PATH];
    PathGetProgramDir(dir, arrsize(dir));
    PathCombine(path, dir, u"Vq.ini", arrsize(path));
    VqIniLoad(path);
    // Why: a deployment (or a local run against the test servers) names its file servers in "Hosts".
    FcSrvSetHostOverride(VqIniLookupHost);
    SetWebGate();
    DownloadSetRunDownloadedProgram(VqIniGetRunDownloadedProgram());
}

// The diagnostic's hosts: keys of Vq.ini's Diag section, one host name each.
struct DiagHostKey {
    unsigned test;
    const wchar* key;
};
constexpr DiagHostKey DIAG_HOST_KEYS[] = {
    {DIAG_TEST_HTTP, u"AddressService"}, {DIAG_TEST_SERVER, u"DiagHost"},
    {DIAG_TEST_SERVER, u"FileServer"},   {DIAG_TEST_SERVER, u"AccountServer"},
    {DIAG_TEST_SERVER, u"LoginGateway"}, {DIAG_TEST_TRACE, u"TraceHost"},
};

void SetDiagHosts() {
    for (unsigned test : {DIAG_TEST_HTTP, DIAG_TEST_SERVER, DIAG_TEST_TRACE}) {
        char names[4][256];
        const char* hosts[4];
        unsigned count = 0;
        for (const DiagHostKey& entry : DIAG_HOST_KEYS) {
            if (entry.test != test) continue;
            StrToUtf8(names[count], VqIniGetString(u"Diag", entry.key, u""), sizeof(names[count]));
            hosts[count] = names[count];
            ++count;
        }
        DiagSetHosts(test, hosts, count);
    }
}

// Why: the command line is read before any log is open, so its Error lines would reach nobody.
unsigned WriteErrorToTerminal(unsigned severity, const wchar* text) {
    if (severity < LOG_ERROR) return 0;
    char line[LOG_MAX_CHARS * 3 + 16];
    const int chars = StrPrintf(line, sizeof(line), "%s: %S\n", LogTypeName(severity), text);
    PlatFileWriteAll(PLAT_FILE_STDERR, line, (size_t)chars);
    return 0;
}

// The command line: true when the program goes on; else the exit code is set (0 for a request for help,
// 2 for a word the program does not know), the options were written to standard error, and it quits.
bool ParseCommandLine() {
    LogAddHandler(WriteErrorToTerminal);
    const EParamParse result = ParamParse();
    LogRemoveHandler(WriteErrorToTerminal);
    if (result == PARAM_PARSE_OK) return true;
    char usage[4096];
    PlatFileWriteAll(PLAT_FILE_STDERR, usage, ParamGetUsage(usage, sizeof(usage)));
    s_exitCode = result == PARAM_PARSE_HELP ? 0 : 2;
    EventPostQuit();
    return false;
}

// The constant tables from the image compiled into the program. Why its Error lines go to standard error
// too: a start that stops here has no window, and without "-log" no log file, to say why.
bool LoadTables() {
    LogAddHandler(WriteErrorToTerminal);
    const bool loaded = ConstLoadBuiltInTables();
    LogRemoveHandler(WriteErrorToTerminal);
    return loaded;
}

void RunDiagnostic(const wchar* userData) {
    wchar path[MAX_PATH];
    PathCombine(path, userData, DiagGetReportName(), arrsize(path));
    SetDiagHosts();
    LogMsg(LOG_DEBUG, u"RunDiagnostic: the report goes to %s", PathShow(path).text);
    DiagRun(path);
}

} // namespace

void MainFail() {
    s_exitCode = 1;
    EventPostQuit();
}

int MainGetExitCode() {
    return s_exitCode;
}

void MainStartup() {
    PathSetCurrentToProgramDir();
    OsSetLanguage(OsGetUserLanguage());
    // Why here: an alert's link or a help key may ask for an address from the first window on.
    UrlSetLanguage((int)OsGetLanguage());
    HandCrashTexts();
    WatchdogStart(WATCHDOG_FLAG_KEY_DUMP, 0);
    if (!ParseCommandLine()) return;
    s_logQueue = LogQueueCreate(0);
    if (ParamGetFlag(PARAM_LOG)) OpenLogFile();
    if (!LoadTables()) {
        MainFail();
        return;
    }
    if (ParamGetFlag(PARAM_EXIT)) {
        EventPostQuit();
        return;
    }
    LoadSettings();
    InitInstallation();
    wchar userData[MAX_PATH];
    InGetUserDataPath(userData, arrsize(userData));
    OsSetLogDir(userData);
    ErrorDumpSetDir(userData);
    if (ParamGetFlag(PARAM_DIAG)) {
        RunDiagnostic(userData);
        EventPostQuit();
        return;
    }
    if (!MainInstCheck(0)) {
        EventPostQuit();
        return;
    }
    if (const wchar* server = ParamGetString(PARAM_AUTHSRV); server[0]) GcSetAuthServer(server);
    s_downloadStarted = 1;
    DownloadSetEnabled(1);
    if (!DownloadStartup()) {
        MainFail();
        return;
    }
    EventContextCreate(ClientOnCreate, 0, nullptr, nullptr);
}

void MainShutdown() {
    if (s_downloadStarted) {
        s_downloadStarted = 0;
        DownloadShutdown();
    }
    if (s_logQueue) {
        LogQueueDestroy(s_logQueue);
        s_logQueue = nullptr;
    }
    if (s_logFile) {
        LogFileClose(s_logFile);
        s_logFile = 0;
    }
    // The media-centre shell and the elevated restart do not exist here: nothing to start again.
}

LogQueue* MainGetLogQueue() {
    return &s_logQueue;
}
