// MainProcessTest.cpp: the built program in a temporary program folder of its own: "-exit", "-log",
// "-diag", the order of start-up and shut-down, a quit request from the system, a second copy, the update's
// failures (a new program, no file server answering) with and without the splash, and the local
// preferences kept in archive file 3 across runs.
#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/DnsName.h"
#include "Net/Peers/PeerFile.h"
#include "Platform/Registry/PlatRegistry.h"
#include "Platform/Registry/PlatRegistryLocal.h"
#include "Vq/Const/Const.h"
#include "Vq/Param/ParamLocal.h"
#include "Vq/Pref/PrefLocal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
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

// The file server the program's update talks to: loopback only, named by the folder's Vq.ini. Peers: none
// in the test; the program VqPeers writes the folder's Vq.ini. Closed: a port bound but not listening, so
// that every connect is refused.
enum class EServer { Current, NewProgram, Peers, Closed };

// Runs path with args and env; input (when not empty) is its standard input, output (when not empty) the
// file its standard output and error go to. Its process id.
pid_t Spawn(const std::string& path, const std::vector<std::string>& args, std::vector<std::string> env,
            const std::string& input, const std::string& output) {
    std::vector<char*> argv = {const_cast<char*>(path.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    if (!input.empty() && pipe(pipeFds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (pipeFds[0] >= 0) {
            dup2(pipeFds[0], 0);
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        if (!output.empty()) {
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (pipeFds[0] >= 0) {
        close(pipeFds[0]);
        if (write(pipeFds[1], input.data(), input.size()) != (ssize_t)input.size()) ADD_FAILURE() << "stdin";
        close(pipeFds[1]);
    }
    return pid;
}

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
        if (server == EServer::Peers) return;
        DnsNameSetBase(0, PEERS_DOMAIN);
        if (server == EServer::Closed) {
            m_closed = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in name = {};
            name.sin_family = AF_INET;
            name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(m_closed, (sockaddr*)&name, sizeof(name));
            socklen_t length = sizeof(name);
            getsockname(m_closed, (sockaddr*)&name, &length);
            PeerWriteHostsIni(File("Vq.ini").c_str(), PEERS_DOMAIN, ntohs(name.sin_port));
            return;
        }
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
        if (m_closed >= 0) close(m_closed);
        std::error_code error;
        fs::remove_all(m_root, error);
    }
    PeerFile* Peer() const { return m_peer; }
    std::string Root() const { return m_root; }
    std::string Program() const { return m_root + "/prog/Vq"; }
    std::string File(const std::string& name) const { return m_root + "/prog/" + name; }
    bool Has(const std::string& name) const { return fs::exists(File(name)); }
    std::string Log() const {
        std::ifstream file(File("Vq.log"), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The environment of a program run in this folder.
    std::vector<std::string> Env() const {
        std::vector<std::string> env = {"HOME=" + m_root + "/home", "XDG_CONFIG_HOME=" + m_root + "/config",
                                        "XDG_RUNTIME_DIR=" + m_root + "/run", "SDL_VIDEODRIVER=dummy"};
        if (const char* asan = getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
        env.push_back(std::string("LSAN_OPTIONS=suppressions=") + VQ_LSAN_SUPPRESSIONS);
        return env;
    }
    // Starts the program with args (input, when given, on its standard input); its process id.
    pid_t Start(const std::vector<std::string>& args, const std::string& input = "") const {
        // Why: the client dials the account server at start; a closed local port keeps it off the network
        // (a host name would be looked up), unless args name a server.
        std::vector<std::string> all;
        if (std::find(args.begin(), args.end(), "-authsrv") == args.end()) all = {"-authsrv", "127.0.0.1:9"};
        all.insert(all.end(), args.begin(), args.end());
        return Spawn(Program(), all, Env(), input, "");
    }
    // The exit code (a signal as 128 + its number).
    static int Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    int Run(const std::vector<std::string>& args) const { return Wait(Start(args)); }
    // Run, but a program still running after 120 s is killed and answers -1 (a bound that only keeps a
    // hanging program from hanging the test).
    int RunBounded(const std::vector<std::string>& args) const {
        const pid_t pid = Start(args);
        for (int i = 0; i < 12000; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        Wait(pid);
        return -1;
    }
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
    int m_closed = -1;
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
                                "ModelSetKeepUnusedFiles(1)",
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

TEST(MainProcess, TheUpdateFetchesTheStartupFilesTheServerNamesWithAndWithoutTheSplash) {
    for (bool splash : {false, true}) {
        SCOPED_TRACE(splash ? "splash" : "windowless");
        CProgramFolder folder;
        const pid_t pid =
            folder.Start(splash ? std::vector<std::string>{"-log"} : std::vector<std::string>{"-nopatchui", "-log"});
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
        // Only the windowless update logs its progress; the splash shows it.
        EXPECT_EQ(log.find("Download manifest progress: ") != std::string::npos, !splash) << log;
        EXPECT_NE(log.find("UiInitialize("), std::string::npos) << log;
        EXPECT_EQ(log.find("-1 files remaining"), std::string::npos) << log; // an unknown count is not shown
        EXPECT_EQ(log.find("Executable patched"), std::string::npos) << log;
    }
}

TEST(MainProcess, UpdateFailureQuitsNonZeroWithoutStartingTheClient) {
    char unableToConnect[256];
    StrToUtf8(unableToConnect, ConstTxtEmbGetText(8), sizeof(unableToConnect));
    *std::find(unableToConnect, unableToConnect + sizeof(unableToConnect) - 1, '\n') = 0; // the first line
    struct Case {
        const char* name;
        EServer server;
        bool splash;
        const char* why;
    };
    const Case cases[] = {
        {"a new program", EServer::NewProgram, false, "A new version of the client is required."},
        {"a new program, splash", EServer::NewProgram, true, "A new version of the client is required."},
        {"no file server answers", EServer::Closed, false, "Download failed, shutting down."},
        {"no file server answers, splash", EServer::Closed, true, unableToConnect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProgramFolder folder(c.server);
        const int code =
            folder.RunBounded(c.splash ? std::vector<std::string>{"-log"} : std::vector<std::string>{"-nopatchui", "-log"});
        EXPECT_GT(code, 0) << "a clean non-zero exit, not a hang (-1)";
        EXPECT_LT(code, 128) << "not a signal";
        const std::string log = folder.Log();
        if (!c.splash) {
            EXPECT_NE(log.find("Download progress: connecting"), std::string::npos) << log;
            EXPECT_NE(log.find("Download failed, shutting down."), std::string::npos) << log;
        }
        EXPECT_NE(log.find(c.why), std::string::npos) << log;
        EXPECT_EQ(log.find("UiInitialize("), std::string::npos) << log;
        // The new program file was never asked for, so nothing could be written or started.
        if (folder.Peer())
            for (const PeerFileRequest& request : PeerFileGetStats(folder.Peer()).requests)
                EXPECT_NE(request.fileId, ConstProgramFileId() + 1);
        EXPECT_FALSE(folder.Has("Vq.exe"));
    }
}

// The test servers' program as scripts/run --peers starts it, with the demo account's password on its
// standard input; it writes the folder's Vq.ini.
class CPeersProgram {
public:
    CPeersProgram(const CProgramFolder& folder, const std::string& password)
        : m_output(folder.Root() + "/VqPeers.out") {
        m_pid = Spawn(VQ_PEERS_PROGRAM, {"--ini", folder.File("Vq.ini")}, folder.Env(), password + "\n", m_output);
    }
    ~CPeersProgram() { Stop(); }
    // Waits (a handshake, bounded at 60 s) until it is ready; its router's port, 0 when it never was.
    unsigned WaitReady() const {
        const std::string lead = "services on 127.0.0.1:";
        for (int i = 0; i < 6000; ++i) {
            const std::string text = Output();
            if (const size_t at = text.find(lead); at != std::string::npos && text.find('\n', at) != std::string::npos)
                return (unsigned)std::stoul(text.substr(at + lead.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    // Asks it to end; its exit code.
    int Stop() {
        if (m_pid <= 0) return -1;
        kill(m_pid, SIGTERM);
        const int code = CProgramFolder::Wait(m_pid);
        m_pid = 0;
        return code;
    }
    std::string Output() const {
        std::ifstream file(m_output, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The account messages it printed as received when it ended.
    std::vector<uint32_t> Received() const {
        const std::string text = Output();
        const std::string lead = "the account server received messages";
        const size_t at = text.find(lead);
        std::vector<uint32_t> ids;
        if (at == std::string::npos) return ids;
        std::istringstream line(text.substr(at + lead.size(), text.find('\n', at) - at - lead.size()));
        for (uint32_t id; line >> id;) ids.push_back(id);
        return ids;
    }

private:
    std::string m_output;
    pid_t m_pid = 0;
};

TEST(MainProcess, LogsInAsTheRunsAccountAgainstTheTestServersAndShutsDownInOrder) {
    CProgramFolder folder(EServer::Peers);
    const std::string password = "run-password-7f3a";
    CPeersProgram peers(folder, password);
    const unsigned port = peers.WaitReady();
    ASSERT_NE(port, 0u) << peers.Output();
    const pid_t pid = folder.Start({"-nopatchui", "-log", "-authsrv", "127.0.0.1:" + std::to_string(port), "-portal",
                                    "127.0.0.1", "-email", "player@peers.invalid", "-password", "-"},
                                   password + "\n");
    // Why no early return: the program must be asked to quit however the login went.
    EXPECT_TRUE(folder.WaitForLog("UiLoginEnded(")) << folder.Log();
    kill(pid, SIGINT);
    EXPECT_EQ(CProgramFolder::Wait(pid), 0);
    EXPECT_EQ(peers.Stop(), 0);
    const std::vector<std::string> lines = folder.DebugLines();
    EXPECT_TRUE(InOrder(lines, {"Download progress: connecting", "Download manifest progress: ", "GcInitialize(",
                                "UiInitialize(", "UiLogin()", "DnSplashDestroy()", "UiLoginEnded(0)", "UiShutdown()",
                                "AgentShutdown(1)", "GcShutdown()", "CompositeShutdown()", "DownloadShutdown()"}))
        << folder.Log();
    const std::vector<uint32_t> received = peers.Received();
    for (uint32_t id : {1u, 2u, 35u, 56u})
        EXPECT_NE(std::find(received.begin(), received.end(), id), received.end()) << id << "\n" << peers.Output();
    // The password reached the portal only; neither program wrote it anywhere.
    EXPECT_EQ(folder.Log().find(password), std::string::npos);
    EXPECT_EQ(peers.Output().find(password), std::string::npos);
    std::ifstream ini(folder.File("Vq.ini"), std::ios::binary);
    std::stringstream iniText;
    iniText << ini.rdbuf();
    EXPECT_EQ(iniText.str().find(password), std::string::npos);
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
