// MainProcessTest.cpp: the built program in a temporary program folder of its own: "-exit", "-log",
// "-diag", the order of start-up and shut-down, a quit request from the system, a second copy, and the
// local preferences kept in archive file 3 across runs.
#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Services/DnsName.h"
#include "Net/Peers/PeerFile.h"
#include "Platform/Registry/PlatRegistry.h"
#include "Platform/Registry/PlatRegistryLocal.h"
#include "Vq/Const/Const.h"
#include "Vq/Param/ParamLocal.h"
#include "Vq/Pref/PrefLocal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* PEERS_DOMAIN = "peers.invalid";
constexpr uint32_t DEP_TABLE_FILE_ID = 0x00F00001;
constexpr unsigned STARTUP_FILES = 4;

// The file server the program's update talks to: loopback only, named by the folder's Vq.ini.
enum class EServer { Current, NewProgram };

// A program folder with a copy of Vq, and a home, configuration and runtime folder of its own, so that
// nothing is shared with another test or with a copy the developer runs; and a file server of its own
// that serves a few files of the start-up manifest.
class CProgramFolder {
public:
    explicit CProgramFolder(EServer server = EServer::Current) {
        char folder[] = "/tmp/VqProcess.XXXXXX";
        if (!mkdtemp(folder)) return;
        m_root = folder;
        for (const char* sub : {"/prog", "/home", "/config", "/run"}) fs::create_directory(m_root + sub);
        chmod((m_root + "/run").c_str(), 0700);
        fs::copy_file(VQ_PROGRAM, Program());
        DnsNameSetBase(0, PEERS_DOMAIN);
        {
            PeerFileOptions options = {};
            options.compress = true;
            options.depFileId = DEP_TABLE_FILE_ID;
            options.programFileId = server == EServer::NewProgram ? ConstProgramFileId() + 1 : 0;
            m_peer = PeerFileCreate(&options);
            PeerFileAddContent(m_peer, DEP_TABLE_FILE_ID, ConstManifestGet(0, nullptr), STARTUP_FILES, 4096);
        }
        PeerWriteHostsIni(File("Vq.ini").c_str(), PEERS_DOMAIN, PeerFilePort(m_peer));
    }
    ~CProgramFolder() {
        if (m_peer) PeerFileDestroy(m_peer);
        std::error_code error;
        fs::remove_all(m_root, error);
    }
    PeerFile* Peer() const { return m_peer; }
    std::string Program() const { return m_root + "/prog/Vq"; }
    std::string File(const std::string& name) const { return m_root + "/prog/" + name; }
    bool Has(const std::string& name) const { return fs::exists(File(name)); }
    std::string Log() const {
        std::ifstream file(File("Vq.log"), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Starts the program with args; its process id.
    pid_t Start(const std::vector<std::string>& args) const {
        std::vector<std::string> env = {"HOME=" + m_root + "/home", "XDG_CONFIG_HOME=" + m_root + "/config",
                                        "XDG_RUNTIME_DIR=" + m_root + "/run", "SDL_VIDEODRIVER=dummy"};
        if (const char* asan = getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
        env.push_back(std::string("LSAN_OPTIONS=suppressions=") + VQ_LSAN_SUPPRESSIONS);
        // Why: the client dials the account server at start; a closed local port keeps it off the network
        // (a host name would be looked up).
        std::vector<char*> argv = {const_cast<char*>("Vq"), const_cast<char*>("-authsrv"),
                                   const_cast<char*>("127.0.0.1:9")};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const std::string program = Program();
        pid_t pid = fork();
        if (pid == 0) {
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        return pid;
    }
    // The exit code (a signal as 128 + its number).
    static int Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    int Run(const std::vector<std::string>& args) const { return Wait(Start(args)); }
    // Waits (a handshake with the program, bounded at 60 s) until the log holds text.
    bool WaitForLog(const std::string& text) const {
        for (int i = 0; i < 6000; ++i) {
            if (Log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The Debug lines of the log, without their severity.
    std::vector<std::string> DebugLines() const {
        std::vector<std::string> lines;
        std::istringstream text(Log());
        for (std::string line; std::getline(text, line);)
            if (line.rfind("Debug: ", 0) == 0) lines.push_back(line.substr(7));
        return lines;
    }

private:
    std::string m_root;
    PeerFile* m_peer = nullptr;
};

// True when every entry of expected appears in lines, in that order (other lines may come between).
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    size_t next = 0;
    for (const std::string& line : lines)
        if (next < expected.size() && line.rfind(expected[next], 0) == 0) ++next;
    return next == expected.size();
}

TEST(MainProcess, ExitEndsAtOnceWithoutAnArchive) {
    CProgramFolder folder;
    EXPECT_EQ(folder.Run({"-exit"}), 0);
    EXPECT_FALSE(folder.Has("Vq.dat"));
    EXPECT_FALSE(folder.Has("Vq.log"));
    EXPECT_EQ(folder.Run({"-log", "-exit"}), 0);
    EXPECT_TRUE(folder.Has("Vq.log"));
    EXPECT_FALSE(folder.Has("Vq.dat"));
}

TEST(MainProcess, DiagWritesItsReportInTheUserDataFolderAndOpensNoArchive) {
    CProgramFolder folder;
    EXPECT_EQ(folder.Run({"-log", "-diag"}), 0);
    EXPECT_FALSE(folder.Has("Vq.dat"));
    const std::string log = folder.Log();
    const std::string lead = "RunDiagnostic: the report goes to ";
    const size_t at = log.find(lead);
    ASSERT_NE(at, std::string::npos) << log;
    std::string path = log.substr(at + lead.size(), log.find('\n', at) - at - lead.size());
    for (char& c : path)
        if (c == '\\') c = '/';
    EXPECT_EQ(fs::path(path).filename(), "NetworkDiag.log");
    EXPECT_EQ(fs::path(path).parent_path().filename(), "Tarnholm") << path; // the user-data folder
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string report = text.str();
    EXPECT_EQ(report.rfind("Corvane diagnostic utility [", 0), 0u) << report;
    EXPECT_NE(report.find("= Gathering adapter settings\r\n"), std::string::npos) << report;
    const std::string end = "Test complete\r\n<EOF>\r\n";
    ASSERT_GE(report.size(), end.size());
    EXPECT_EQ(report.substr(report.size() - end.size()), end);
}

TEST(MainProcess, StartsAndShutsDownInOrderOnATerminationRequest) {
    CProgramFolder folder;
    const pid_t pid = folder.Start({"-nopatchui", "-log"});
    ASSERT_TRUE(folder.WaitForLog("DnSplashDestroy()"));
    kill(pid, SIGTERM);
    EXPECT_EQ(CProgramFolder::Wait(pid), 0);
    EXPECT_TRUE(folder.Has("Vq.dat"));
    const std::vector<std::string> lines = folder.DebugLines();
    EXPECT_TRUE(InOrder(lines, {"DownloadStartup()",
                                "TextSetSecureStrings(100298)",
                                "ModelSetKeepBuildCache(1)",
                                "Download progress: connecting",
                                "Download manifest progress: ",
                                "CompositeInitialize()",
                                "GcInitialize(6112)",
                                "UiInitialize(",
                                "SndLoadCategories(175192)",
                                "SndLoadReverbPresets(175191)",
                                "SndInitialize(0)",
                                "UiRootCreate()",
                                "DnSplashDestroy()",
                                "UiShutdown()",
                                "AgentShutdown(1)",
                                "GcShutdown()",
                                "CompositeShutdown()",
                                "ModelShutdown()",
                                "SndDestroy()",
                                "DownloadShutdown()"}))
        << folder.Log();
    EXPECT_TRUE(InOrder(lines, {"SndDestroy()", "DownloadShutdown()"}));
}

TEST(MainProcess, ASecondCopyQuitsNonZeroAndTheFirstRunsOn) {
    CProgramFolder folder;
    const pid_t first = folder.Start({"-nopatchui", "-log"});
    ASSERT_TRUE(folder.WaitForLog("DnSplashDestroy()"));
    EXPECT_EQ(folder.Run({"-nopatchui"}), 1);
    int status = 0;
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0); // still running
    kill(first, SIGINT);
    EXPECT_EQ(CProgramFolder::Wait(first), 0);
}

TEST(MainProcess, WindowlessUpdateFetchesTheStartupFilesTheServerNames) {
    CProgramFolder folder;
    const pid_t pid = folder.Start({"-nopatchui", "-log"});
    ASSERT_TRUE(folder.WaitForLog("DnSplashDestroy()"));
    kill(pid, SIGTERM);
    EXPECT_EQ(CProgramFolder::Wait(pid), 0);
    const PeerFileStats stats = PeerFileGetStats(folder.Peer());
    std::vector<uint32_t> asked;
    for (const PeerFileRequest& request : stats.requests) asked.push_back(request.fileId);
    std::vector<uint32_t> expected = {DEP_TABLE_FILE_ID};
    const uint32_t* ids = ConstManifestGet(0, nullptr);
    for (unsigned n = 0; n < STARTUP_FILES; ++n) expected.push_back(PeerContentFileId(ids[n]));
    std::sort(asked.begin(), asked.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(asked, expected);
    const std::string log = folder.Log();
    EXPECT_NE(log.find("Download manifest progress: "), std::string::npos) << log;
    EXPECT_EQ(log.find("-1 files remaining"), std::string::npos) << log; // an unknown count is not shown
    EXPECT_EQ(log.find("Executable patched"), std::string::npos) << log;
}

TEST(MainProcess, UpdateFailureQuitsNonZeroWithoutStartingTheClient) {
    struct Case {
        const char* name;
        EServer server;
        const char* why;
    };
    const Case cases[] = {
        {"a new program", EServer::NewProgram, "A new version of the client is required."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProgramFolder folder(c.server);
        EXPECT_NE(folder.Run({"-nopatchui", "-log"}), 0);
        const std::string log = folder.Log();
        EXPECT_NE(log.find("Download progress: connecting"), std::string::npos) << log;
        EXPECT_NE(log.find(c.why), std::string::npos) << log;
        EXPECT_NE(log.find("Download failed, shutting down."), std::string::npos) << log;
        EXPECT_EQ(log.find("UiInitialize("), std::string::npos) << log;
        // The new program file was never asked for, so nothing could be written or started.
        for (const PeerFileRequest& request : PeerFileGetStats(folder.Peer()).requests)
            EXPECT_NE(request.fileId, ConstProgramFileId() + 1);
        EXPECT_FALSE(folder.Has("Vq.exe"));
    }
}

// Writes VolMusic 33 into the local copy (archive file 3 of the folder's Vq.dat) through the store.
void WriteLocalCopy(const CProgramFolder& folder) {
    ExeInitialize();
    const std::string native = folder.File("Vq.dat");
    const std::u16string path(native.begin(), native.end());
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(archive, nullptr);
    ArchiveSetDefault(archive);
    PrefResetForTest();
    PrefSeams seams = PrefGetSeams();
    seams.broadcast = [](uint32_t, const PrefMsg*) {};
    seams.setTimer = [](uint32_t, uint32_t) {};
    seams.killTimer = [](uint32_t) {};
    seams.isPlayback = [] { return 0u; };
    seams.getAdapter = [](uint32_t*, uint32_t*) { return false; };
    PrefSetSeams(&seams);
    PrInitialize();
    PrSetValue(PREF_VALUE_VOL_MUSIC, 33);
    PrFlushLocal();
    PrefSetSeams(nullptr);
    PrefResetForTest();
    EXPECT_TRUE(ArchiveFlush(archive, true));
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
}

TEST(MainProcess, TheLocalCopyComesBackFromTheArchiveUnlessReset) {
    CProgramFolder folder;
    ParamResetForTest();
    WriteLocalCopy(folder);
    for (const char* reset : {"", "-prefresetlocal"}) {
        SCOPED_TRACE(reset);
        std::vector<std::string> args = {"-nopatchui", "-log"};
        if (reset[0]) args.push_back(reset);
        fs::remove(folder.File("Vq.log")); // the last run's lines must not answer this run's wait
        const pid_t pid = folder.Start(args);
        ASSERT_TRUE(folder.WaitForLog("DnSplashDestroy()"));
        kill(pid, SIGINT);
        EXPECT_EQ(CProgramFolder::Wait(pid), 0);
        const bool kept = !reset[0];
        EXPECT_NE(folder.Log().find(kept ? "volMusic 33" : "volMusic 75"), std::string::npos) << folder.Log();
    }
}

// Registers path as the installation's "Path" in the store beside the program, as an installation does.
void RegisterInstallation(const CProgramFolder& folder, const std::string& path) {
    const std::string store = folder.File("");
    PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, store.c_str());
    const char16_t* key = u"Software\\Corvane\\Tarnholm";
    ASSERT_TRUE(PlatRegKeyCreate(PLAT_REG_LOCAL_MACHINE, key));
    const std::u16string wide(path.begin(), path.end());
    ASSERT_TRUE(PlatRegValueSetString(PLAT_REG_LOCAL_MACHINE, key, u"Path", wide.c_str()));
    PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
}

// Runs the program with the splash path (no "-nopatchui") until the client start, then asks it to quit;
// the log's update line tells whether it counted as installed.
std::string UpdateLine(const CProgramFolder& folder) {
    fs::remove(folder.File("Vq.log"));
    const pid_t pid = folder.Start({"-log"});
    EXPECT_TRUE(folder.WaitForLog("DnSplashDestroy()"));
    kill(pid, SIGTERM);
    EXPECT_EQ(CProgramFolder::Wait(pid), 0);
    for (const std::string& line : folder.DebugLines())
        if (line.rfind("DownloadRunUpdate(", 0) == 0) return line.substr(0, 20);
    return "";
}

TEST(MainProcess, TheInstallCheckCountsInstalledCopies) {
    CProgramFolder folder;
    EXPECT_EQ(UpdateLine(folder), "DownloadRunUpdate(1,"); // no installation: installer mode
    fs::remove(folder.File("Vq.dat"));
    RegisterInstallation(folder, folder.Program());
    EXPECT_EQ(UpdateLine(folder), "DownloadRunUpdate(0,"); // the registered program itself
    RegisterInstallation(folder, "/opt/elsewhere/Vq");
    EXPECT_EQ(UpdateLine(folder), "DownloadRunUpdate(0,"); // its own archive beside it (from the last run)
    fs::remove(folder.File("Vq.dat"));
    EXPECT_EQ(UpdateLine(folder), "DownloadRunUpdate(1,"); // the installer's choice: run here, not installed
    EXPECT_NE(folder.Log().find("DownloadInstallDialog("), std::string::npos);
    fs::remove(folder.File("Vq.dat"));
    std::ofstream(folder.File("Vq.snapshot")) << "";
    EXPECT_EQ(UpdateLine(folder), "DownloadRunUpdate(0,"); // the snapshot marker
}

} // namespace
