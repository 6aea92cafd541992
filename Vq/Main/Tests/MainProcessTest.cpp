// MainProcessTest.cpp: the built program in a temporary program folder of its own: "-exit" (and the
// libraries it loads, and a malformed table image that stops it), "-log", "-diag", the order of start-up
// and shut-down, a quit request from the system, a second copy, the update's failures (a new program, no
// file server answering) with and without the splash, and the local preferences kept in archive file 3
// across runs.
#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/DnsName.h"
#include "Base/Services/Riff.h"
#include "Net/Peers/PeerFile.h"
#include "Platform/Registry/PlatRegistry.h"
#include "Platform/Registry/PlatRegistryLocal.h"
#include "Tools/Pack/PackComposite.h"
#include "Vq/Const/Const.h"
#include "Vq/Const/ConstLoad.h"
#include "Vq/Main/Tests/MainProcessSupport.h"
#include "Vq/Param/ParamLocal.h"
#include "Vq/Pref/PrefLocal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(MainProcess, ExitEndsAtOnceWithoutAnArchive) {
    CProgramFolder folder;
    EXPECT_EQ(folder.Run({"-exit"}), 0);
    EXPECT_FALSE(folder.Has("Vq.dat"));
    EXPECT_FALSE(folder.Has("Vq.log"));
    EXPECT_EQ(folder.Run({"-log", "-exit"}), 0);
    EXPECT_TRUE(folder.Has("Vq.log"));
    EXPECT_FALSE(folder.Has("Vq.dat"));
}

// The program with the table image compiled into it spoiled in its file (found by the image's own bytes): the
// skill table one record short stops the start, before "-exit" is handled, with an Error line naming the
// table in the log and on standard error, and exit code 1.
TEST(MainProcess, AMalformedTableImageStopsTheStartWithExitCode1) {
    CProgramFolder folder;
    unsigned imageBytes = 0;
    const uint8_t* imageData = ConstImageBuiltIn(&imageBytes);
    // Why read in one piece, searched with memmem and patched in place: the sanitized program is well over
    // 100 MB, which a string stream and a rewrite of the whole file took seconds to copy.
    std::vector<char> program(fs::file_size(folder.Program()));
    std::ifstream(folder.Program(), std::ios::binary).read(program.data(), (std::streamsize)program.size());
    const char* found = (const char*)memmem(program.data(), program.size(), imageData, imageBytes);
    ASSERT_NE(found, nullptr) << "the program holds the image";
    // The skill table's chunk: its count word one less.
    const ConstTable& skills = ConstSkillTables().tables[0];
    const size_t start = (size_t)(found - program.data()), end = start + imageBytes;
    size_t at = start + RIFF_HEADER_BYTES;
    for (; at + RIFF_CHUNK_HEADER_BYTES <= end;) {
        ConstReader header((const uint8_t*)&program[at], RIFF_CHUNK_HEADER_BYTES);
        const uint32_t id = header.U32(), bytes = header.U32();
        if (id == skills.chunkId) break;
        at += RIFF_CHUNK_HEADER_BYTES + bytes;
    }
    ASSERT_LE(at + RIFF_CHUNK_HEADER_BYTES + 4, end) << "the image holds the skill table";
    at += RIFF_CHUNK_HEADER_BYTES;
    const uint32_t shorter = skills.count - 1;
    char count[4];
    for (unsigned i = 0; i < 4; ++i) count[i] = (char)(shorter >> (8 * i));
    std::fstream patched(folder.Program(), std::ios::binary | std::ios::in | std::ios::out);
    patched.seekp((std::streamoff)at);
    ASSERT_TRUE(patched.write(count, sizeof(count)).flush());
    patched.close();

    const std::string output = folder.Root() + "/output.txt";
    EXPECT_EQ(CProgramFolder::Wait(Spawn(folder.Program(), {"-log", "-exit"}, folder.Env(), "", output)), 1);
    const std::string line = "Error: ConstLoadTables: table \"" + std::string(skills.name) + "\" holds " +
                             std::to_string(shorter) + " records, not " + std::to_string(skills.count);
    EXPECT_NE(folder.Log().find(line), std::string::npos) << folder.Log();
    std::ifstream file(output, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find(line), std::string::npos) << text.str();
}

// The window system's, HTTP and credential-store libraries (and the many each brings) are loaded at their
// first use, so a start that ends at once never loads them: the dynamic loader's own account of the run.
TEST(MainProcess, ExitLoadsNoWindowHttpOrCredentialLibrary) {
    CProgramFolder folder;
    std::vector<std::string> env = folder.Env();
    env.push_back("LD_DEBUG=libs");
    const std::string output = folder.Root() + "/loader.txt";
    ASSERT_EQ(CProgramFolder::Wait(Spawn(folder.Program(), {"-exit"}, env, "", output)), 0);
    std::ifstream file(output, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    ASSERT_NE(text.str().find("libc.so.6"), std::string::npos) << "the loader's account is there";
    for (const char* library : {"libSDL2", "libcurl", "libsecret"})
        EXPECT_EQ(text.str().find(library), std::string::npos) << library;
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
    // The interface came up on the GL ES 3 device under the dummy driver: no alert, no failed start.
    const std::string log = folder.Log();
    EXPECT_EQ(log.find("UiInitialize: no graphics device"), std::string::npos) << log;
    EXPECT_EQ(log.find("did not start"), std::string::npos) << log;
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
        const pid_t pid = folder.Start(splash ? std::vector<std::string>{"-log"}
                                              : std::vector<std::string>{"-nopatchui", "-log"});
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
    // Why side by side: a run that no file server answers waits out the pool's 10 s retry time before it
    // gives up; one after another the runs took the sum of those waits.
    struct Started {
        std::unique_ptr<CProgramFolder> folder;
        pid_t pid;
    };
    std::vector<Started> started;
    for (const Case& c : cases) {
        auto folder = std::make_unique<CProgramFolder>(c.server);
        const pid_t pid = folder->Start(c.splash ? std::vector<std::string>{"-log"}
                                                 : std::vector<std::string>{"-nopatchui", "-log"});
        started.push_back({std::move(folder), pid});
    }
    for (size_t i = 0; i < started.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const CProgramFolder& folder = *started[i].folder;
        const int code = CProgramFolder::WaitBounded(started[i].pid);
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
        if (folder.Peer()) {
            for (const PeerFileRequest& request : PeerFileGetStats(folder.Peer()).requests)
                EXPECT_NE(request.fileId, ConstProgramFileId() + 1);
        }
        EXPECT_FALSE(folder.Has("Vq.exe"));
    }
}

TEST(MainProcess, LogsInAsTheRunsAccountAgainstTheTestServersAndShutsDownInOrder) {
    CProgramFolder folder(EServer::Peers);
    const std::string password = "run-password-7f3a";
    CPeersProgram peers(folder, password);
    const unsigned port = peers.WaitReady();
    ASSERT_NE(port, 0u) << peers.Output();
    const pid_t pid = folder.Start({"-nopatchui", "-log", "-authsrv", "127.0.0.1:" + std::to_string(port),
                                    "-portal", "127.0.0.1", "-email", "player@peers.invalid", "-password",
                                    "-", "-character", "Wanderer"},
                                   password + "\n");
    // Why no early return: the program must be asked to quit however the login went.
    EXPECT_TRUE(folder.WaitForLog("UiCharSelect: ")) << folder.Log();
    kill(pid, SIGINT);
    EXPECT_EQ(CProgramFolder::Wait(pid), 0);
    EXPECT_EQ(peers.Stop(), 0);
    const std::vector<std::string> lines = folder.DebugLines();
    EXPECT_TRUE(InOrder(
        lines, {"Download progress: connecting", "Download manifest progress: ", "GcInitialize(",
                "UiInitialize(", "DnSplashDestroy()", "UiCharSelect: 1 characters in 2 slots", "UiShutdown()",
                "AgentShutdown(1)", "GcShutdown()", "CompositeShutdown()", "DownloadShutdown()"}))
        << folder.Log();
    const std::vector<uint32_t> received = peers.Received();
    for (uint32_t id : {1u, 2u, 35u, 56u})
        EXPECT_NE(std::find(received.begin(), received.end(), id), received.end()) << id << "\n"
                                                                                   << peers.Output();
    // The password reached the portal only; neither program wrote it anywhere.
    EXPECT_EQ(folder.Log().find(password), std::string::npos);
    EXPECT_EQ(peers.Output().find(password), std::string::npos);
    std::ifstream ini(folder.File("Vq.ini"), std::ios::binary);
    std::stringstream iniText;
    iniText << ini.rdbuf();
    EXPECT_EQ(iniText.str().find(password), std::string::npos);
}

// The account server takes the log-in and never answers it: the log-in ends at its time-out in the log-in
// screen's error box, with one Error line, and the program still quits at once on an interrupt there.
TEST(MainProcess, ALogInTheAccountServerNeverAnswersEndsInAnErrorAndTheProgramStillQuits) {
    CProgramFolder folder(EServer::Peers);
    const std::string password = "run-password-7f3a";
    CPeersProgram peers(folder, password, {"--silent", "56"});
    const unsigned port = peers.WaitReady();
    ASSERT_NE(port, 0u) << peers.Output();
    const pid_t pid = folder.Start({"-nopatchui", "-log", "-authsrv", "127.0.0.1:" + std::to_string(port),
                                    "-portal", "127.0.0.1", "-email", "player@peers.invalid", "-password",
                                    "-", "-character", "Wanderer"},
                                   password + "\n");
    const std::string timedOut = "Error: GcTransTimeout: operation 1 had no answer within 30000 ms";
    // Why 120 s: the start and the update come before the log-in's 30 s.
    EXPECT_TRUE(folder.WaitForLog(timedOut, 120)) << folder.Log();
    EXPECT_TRUE(folder.WaitForLog("OnAccountLogin err=7")) << folder.Log();
    kill(pid, SIGINT);
    // Why bounded: the interrupt at the log-in screen must end the program (a device whose frames were never
    // submitted took tens of seconds to go).
    EXPECT_EQ(CProgramFolder::WaitBounded(pid, 60), 0);
    EXPECT_EQ(peers.Stop(), 0);
    const std::string log = folder.Log();
    size_t lines = 0;
    for (size_t at = log.find(timedOut); at != std::string::npos; at = log.find(timedOut, at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_EQ(log.find("UiCharSelect: "), std::string::npos) << log;
    const std::vector<uint32_t> received = peers.Received();
    EXPECT_EQ(std::count(received.begin(), received.end(), 56u), 1) << peers.Output();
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

// A composite data file cut short ends the start before the login (exit code 1, no crash report) and leaves
// the archive, so that the next start fetches it again and reaches the login.
TEST(MainProcess, ACorruptCompositeDataFileEndsTheStartAndIsFetchedAgain) {
    CProgramFolder folder;
    const uint32_t served = PeerContentFileId(PACK_CPS_DATA_FILE_ID);
    const uint8_t cut[] = {1, 0}; // one race group, then its lists cut off
    PeerFileAdd(folder.Peer(), served, cut, sizeof(cut));
    EXPECT_EQ(folder.RunBounded({"-nopatchui", "-log"}), 1);
    const std::string log = folder.Log();
    EXPECT_NE(log.find("Error: CpsDataLoad: composite data file 13290 is corrupt; removed from the archive"),
              std::string::npos) << log;
    EXPECT_NE(log.find("CompositeInitialize()"), std::string::npos) << log;
    EXPECT_EQ(log.find("GcInitialize("), std::string::npos) << log;
    EXPECT_EQ(log.find("UiInitialize("), std::string::npos) << log;
    EXPECT_FALSE(folder.Has("Crash.dmp"));

    const std::vector<uint8_t> whole = PackCpsFixtureDataFile();
    PeerFileAdd(folder.Peer(), served, whole.data(), (unsigned)whole.size());
    const pid_t pid = folder.Start({"-nopatchui", "-log"});
    ASSERT_TRUE(folder.WaitForLog("UiRootCreate()")); // (the first run's log ends before it)
    kill(pid, SIGTERM);
    EXPECT_EQ(CProgramFolder::Wait(pid), 0);
    unsigned asked = 0;
    for (const PeerFileRequest& request : PeerFileGetStats(folder.Peer()).requests)
        asked += request.fileId == served;
    EXPECT_EQ(asked, 2u);
}

TEST(MainProcess, AnAccountNameThatIsNoAddressIsRefusedBeforeTheLogInIsSent) {
    CProgramFolder folder(EServer::Peers);
    const std::string password = "run-password-7f3a";
    CPeersProgram peers(folder, password);
    const unsigned port = peers.WaitReady();
    ASSERT_NE(port, 0u) << peers.Output();
    const pid_t pid = folder.Start({"-nopatchui", "-log", "-authsrv", "127.0.0.1:" + std::to_string(port),
                                    "-portal", "127.0.0.1", "-email", "player", "-password", "-", "-character",
                                    "Wanderer"},
                                   password + "\n");
    EXPECT_TRUE(folder.WaitForLog("DlgStart: the account name is not an address (name@domain); the log-in is "
                                  "not sent"))
        << folder.Log();
    kill(pid, SIGINT);
    EXPECT_EQ(CProgramFolder::Wait(pid), 0);
    EXPECT_EQ(peers.Stop(), 0);
    const std::string log = folder.Log();
    EXPECT_EQ(log.find("UiCharSelect: "), std::string::npos) << log;
    EXPECT_EQ(log.find("player"), std::string::npos) << "the name stays out of the log\n" << log;
    EXPECT_EQ(log.find(password), std::string::npos);
}

} // namespace
