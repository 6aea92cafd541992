// MainSplashTest.cpp: the built program's start-up update with [Update] RunDownloadedProgram=1, with and
// without a display, ending in the new program started or in a clear failure; and quit requests from the
// system at points of the splash, each ending the program in order with exit code 0.
#include "Vq/Main/Tests/MainProcessSupport.h"

#include <memory>

namespace {

// Lets the folder's program fetch and start a new program file, as a deployment that trusts its file
// servers does (the settings file is UTF-16 with a byte-order mark; the lines go after the peer's).
void SplashAllowDownloadedPrograms(const CProgramFolder& folder) {
    std::ofstream ini(folder.File("Vq.ini"), std::ios::binary | std::ios::app);
    for (char16_t c : std::u16string(u"[Update]\r\nRunDownloadedProgram = 1\r\n"))
        ini.put((char)(c & 0xFF)).put((char)(c >> 8));
}

std::string SplashReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Waits (a handshake, bounded at 60 s) until path exists.
bool SplashWaitForFile(const std::string& path) {
    for (int i = 0; i < 6000; ++i) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The exit code, or -1 when the program has not ended within 20 s of a quit request (then it is killed).
// Why 20 s: the check is that it quits, with room for a loaded machine, not how fast.
int SplashWaitAfterQuit(pid_t pid) {
    for (int i = 0; i < 2000; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    CProgramFolder::Wait(pid);
    return -1;
}

// The last line of the log that starts with lead, without the severity; empty when there is none.
std::string SplashLastLine(const CProgramFolder& folder, const std::string& lead) {
    std::string last;
    for (const std::string& line : folder.DebugLines())
        if (line.rfind(lead, 0) == 0) last = line;
    return last;
}

struct SplashProgramRun {
    const char* name;
    bool display; // the splash path under the dummy driver; else "-nopatchui"
    bool program; // the server hands out a program for this machine; else a shell script
};

TEST(MainSplash, RunDownloadedProgramEndsInTheStartedProgramOrAClearFailure) {
    const SplashProgramRun runs[] = {
        // Not installed, with a display: the installer's window installs the program here and starts it.
        {"a program, with a display", true, true},
        {"a program, without a display", false, true},
        {"a script, with a display", true, false},
        {"a script, without a display", false, false},
    };
    const std::string program = SplashReadFile(VQ_SPLASH_PROGRAM);
    ASSERT_FALSE(program.empty());
    const std::string script = "#!/bin/sh\ntouch \"$0.ran\"\n";
    struct Started {
        std::unique_ptr<CProgramFolder> folder;
        pid_t pid;
    };
    std::vector<Started> started;
    for (const SplashProgramRun& run : runs) {
        auto folder = std::make_unique<CProgramFolder>(EServer::NewProgram);
        const std::string& bytes = run.program ? program : script;
        PeerFileAdd(folder->Peer(), ConstProgramFileId() + 1, bytes.data(), (unsigned)bytes.size());
        SplashAllowDownloadedPrograms(*folder);
        const pid_t pid = folder->Start(run.display ? std::vector<std::string>{"-log"}
                                                    : std::vector<std::string>{"-nopatchui", "-log"});
        started.push_back({std::move(folder), pid});
    }
    for (size_t i = 0; i < started.size(); ++i) {
        const SplashProgramRun& run = runs[i];
        const CProgramFolder& folder = *started[i].folder;
        SCOPED_TRACE(run.name);
        const int code = CProgramFolder::WaitBounded(started[i].pid);
        const std::string log = folder.Log();
        std::vector<uint32_t> asked;
        for (const PeerFileRequest& request : PeerFileGetStats(folder.Peer()).requests)
            asked.push_back(request.fileId);
        EXPECT_NE(std::find(asked.begin(), asked.end(), ConstProgramFileId() + 1), asked.end())
            << "the new program file was fetched";
        EXPECT_EQ(log.find("UiInitialize("), std::string::npos) << "the client never started\n" << log;
        if (run.program) {
            EXPECT_EQ(code, 0) << log;
            EXPECT_NE(log.find("Executable patched, shutting down."), std::string::npos) << log;
            if (!run.display) // the windowless progress ends at the finished download
                EXPECT_EQ(SplashLastLine(folder, "Download executable progress:"),
                          "Download executable progress: 100%");
            // The copy beside the program holds the bytes served, and it ran with the client's arguments.
            EXPECT_TRUE(SplashReadFile(folder.File("Vq.tmp")) == program) << "the bytes served";
            ASSERT_TRUE(SplashWaitForFile(folder.File("Vq.tmp.ran"))) << log;
            EXPECT_NE(SplashReadFile(folder.File("Vq.tmp.ran")).find("-log\n"), std::string::npos);
        } else {
            EXPECT_EQ(code, 1) << log;
            EXPECT_NE(log.find("is no program for this machine; nothing runs"), std::string::npos) << log;
            EXPECT_EQ(log.find("Executable patched"), std::string::npos) << log;
            EXPECT_TRUE(SplashReadFile(folder.File("Vq.tmp")) != script) << "the script was never written";
            EXPECT_FALSE(folder.Has("Vq.tmp.ran"));
        }
    }
}

TEST(MainSplash, TheWindowlessProgressLogEndsWithEveryFileStored) {
    CProgramFolder folder;
    const pid_t pid = folder.Start({"-nopatchui", "-log"});
    ASSERT_TRUE(folder.WaitForLog("DnSplashDestroy()"));
    kill(pid, SIGTERM);
    EXPECT_EQ(CProgramFolder::WaitBounded(pid), 0);
    EXPECT_EQ(SplashLastLine(folder, "Download manifest progress:"),
              "Download manifest progress: 0 files remaining (100%)")
        << folder.Log();
}

// A file server whose hellos wait until released, named by the folder's Vq.ini.
class CSplashHeldServer {
public:
    explicit CSplashHeldServer(const CProgramFolder& folder) {
        DnsNameSetBase(0, PEERS_DOMAIN);
        PeerFileOptions options = {};
        options.depFileId = DEP_TABLE_FILE_ID;
        options.holdHello = true;
        m_peer = PeerFileCreate(&options);
        PeerFileAddContent(m_peer, DEP_TABLE_FILE_ID, ConstManifestGet(0, nullptr), STARTUP_FILES, 4096);
        PeerWriteHostsIni(folder.File("Vq.ini").c_str(), PEERS_DOMAIN, PeerFilePort(m_peer));
    }
    ~CSplashHeldServer() { PeerFileDestroy(m_peer); }
    PeerFile* Peer() const { return m_peer; }

private:
    PeerFile* m_peer;
};

struct SplashQuitRun {
    const char* name;
    int signal;
    bool installer; // not installed, downloaded programs allowed: the installer's window
    bool stall;     // the start-up files come from a server whose transfer stalls; else a held hello
};

bool SplashConnected(const PeerFileStats& stats, void*) {
    return stats.connections > 0;
}

bool SplashStalled(const PeerFileStats& stats, void*) {
    return stats.faultsMade > 0;
}

TEST(MainSplash, AQuitRequestEndsTheProgramInOrderAtEveryPointOfTheSplash) {
    const SplashQuitRun runs[] = {
        {"connecting, interrupt", SIGINT, false, false},
        {"connecting, termination request", SIGTERM, false, false},
        {"the installer's window connecting, interrupt", SIGINT, true, false},
        {"a transfer that stalled, interrupt", SIGINT, false, true},
    };
    // Why one run at a time: a held hello ends the splash after the client's 10-s wait, so a run started
    // beside others could reach that wait before the test turned to it on a loaded machine.
    for (const SplashQuitRun& run : runs) {
        SCOPED_TRACE(run.name);
        std::unique_ptr<CProgramFolder> folder;
        std::unique_ptr<CSplashHeldServer> held;
        if (run.stall) {
            folder = std::make_unique<CProgramFolder>(EServer::Current, FileServerFaults{{PEER_FILE_FAULT_STALL}});
        } else {
            folder = std::make_unique<CProgramFolder>(EServer::Peers);
            held = std::make_unique<CSplashHeldServer>(*folder);
        }
        if (run.installer) SplashAllowDownloadedPrograms(*folder);
        const pid_t pid = folder->Start({"-log"});
        PeerFile* peer = run.stall ? folder->Peer() : held->Peer();
        // The point: the splash runs its loop, and the server holds its hello or has stalled a transfer.
        EXPECT_TRUE(folder->WaitForLog("DownloadRunUpdate(")) << folder->Log();
        EXPECT_TRUE(PeerFileWait(peer, run.stall ? SplashStalled : SplashConnected, nullptr, 60000));
        kill(pid, run.signal);
        EXPECT_EQ(SplashWaitAfterQuit(pid), 0) << folder->Log();
        const std::vector<std::string> lines = folder->DebugLines();
        EXPECT_TRUE(InOrder(lines, {"DownloadRunUpdate(", "DnSplashUpdateLoop: the program is asked to quit",
                                    "DnSplashDestroy()", "DownloadShutdown()"}))
            << folder->Log();
        EXPECT_EQ(folder->Log().find("UiInitialize("), std::string::npos) << "the client never started";
    }
}

} // namespace
