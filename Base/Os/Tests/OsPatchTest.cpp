// OsPatchTest.cpp: the self-patch: its file names, writing an image with the move-aside fall-back, and
// whole patch cycles and restarts across processes of a small helper program that report back over a socket.
#include "Base/Os/Win32/OsPatch.h"

#include "Base/Os/Tests/OsRunFolder.h"
#include "Base/Os/Win32/OsPatchLocal.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Platform/Path/PlatPath.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

unsigned Mode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (unsigned)(info.st_mode & 07777) : 0;
}

// What one process of a cycle reported: its argv[0], the start-up step's answer, whether it inherited the
// patch lock, whether it knew itself started by another to carry on its run, and its arguments.
struct HelperReport {
    std::string line, program, finish, inherited, continues, args;
};

// Runs the helper as folder/App with args, and reads count reports.
std::vector<HelperReport> RunHelper(const COsRunFolder& folder, const std::vector<std::string>& args,
                                    unsigned count) {
    // The patch lock lives in the runtime folder: one of the test's own, so that no test shares it.
    COsTestFolder runtime;
    COsTestEnv env;
    env.Set("XDG_RUNTIME_DIR", runtime.Native());
    std::vector<HelperReport> reports;
    for (const std::string& line : OsRunHelper(folder, "App", args, count)) {
        HelperReport report;
        report.line = line;
        const size_t finish = line.find(" finish="), inherited = line.find(" inherited="),
                     continues = line.find(" continues="), rest = line.find(" args=");
        if (finish != std::string::npos && inherited != std::string::npos && continues != std::string::npos &&
            rest != std::string::npos) {
            report.finish = line.substr(finish + 8, inherited - finish - 8);
            report.inherited = line.substr(inherited + 11, continues - inherited - 11);
            report.continues = line.substr(continues + 11, rest - continues - 11);
            report.args = line.substr(rest + 6);
            report.program = report.args.substr(0, report.args.find('|'));
        }
        reports.push_back(report);
    }
    return reports;
}

TEST(OsPatch, CopiesAndTheRealNameMapOntoEachOther) {
    struct Case {
        const char16_t* path;
        const char16_t* ext;
        const char16_t* sibling;
        bool isCopy;
    };
    const Case cases[] = {
        {u"\\opt\\game\\Vq", u".tmp", u"\\opt\\game\\Vq.tmp", false},
        {u"\\opt\\game\\Vq.tmp", u"", u"\\opt\\game\\Vq", true},
        {u"\\opt\\game\\Vq.TMP", u".000", u"\\opt\\game\\Vq.000", true},
        {u"\\opt\\game\\Vq.003", u".004", u"\\opt\\game\\Vq.004", true},
        {u"\\opt\\game\\Vq.x86", u".tmp", u"\\opt\\game\\Vq.x86.tmp", false}, // not a copy's extension
        {u"\\opt\\game\\Vq.1000", u"", u"\\opt\\game\\Vq.1000", false},
        {u"\\opt\\v1.2\\Vq", u".001", u"\\opt\\v1.2\\Vq.001", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(OsTestNarrow(c.path));
        EXPECT_EQ(OsPatchIsCopy(c.path), c.isCopy);
        wchar dest[MAX_PATH];
        ASSERT_TRUE(OsPatchSiblingPath(dest, MAX_PATH, c.path, c.ext));
        EXPECT_EQ(std::u16string(dest), std::u16string(c.sibling));
    }
    wchar small[8];
    EXPECT_FALSE(OsPatchSiblingPath(small, 8, u"\\opt\\Vq", u".tmp"));
    EXPECT_EQ(small[0], 0);
}

TEST(OsPatch, AnImageIsWrittenWholeAsAnExecutableOnlyItsOwnerMayChange) {
    COsTestFolder folder;
    const std::string path = folder.Native("Vq");
    WriteAll(path, std::string(300000, 'o'));
    chmod(path.c_str(), 0666);
    std::string image(200000, 0);
    for (size_t i = 0; i < image.size(); ++i) image[i] = (char)(i * 7);
    EXPECT_TRUE(OsPatchWriteFile(folder.Wide("Vq").c_str(), image.data(), (unsigned)image.size(), 0));
    EXPECT_EQ(ReadAll(path), image); // the longer old file is cut to the image
    EXPECT_EQ(Mode(path), 0755u);
    EXPECT_TRUE(OsPatchWriteFile(folder.Wide("Vq").c_str(), nullptr, 0, 0));
    EXPECT_EQ(ReadAll(path), "");
    EXPECT_FALSE(OsPatchWriteFile(folder.Wide("missing/Vq").c_str(), "x", 1, 0));
}

unsigned s_refusals;
bool RefuseOnce(const wchar*, bool move) {
    return !move && s_refusals++ == 0;
}
bool RefuseAlways(const wchar*, bool) {
    return true;
}

TEST(OsPatch, AFileThatCannotBeOpenedIsMovedAsideFirst) {
    COsTestFolder folder;
    WriteAll(folder.Native("Vq"), "old image");
    WriteAll(folder.Native("Vq.000"), "stale copy");
    s_refusals = 0;
    OsPatchSetRefuse(RefuseOnce);
    EXPECT_TRUE(OsPatchWriteFile(folder.Wide("Vq").c_str(), "new image", 9, 0));
    OsPatchSetRefuse(nullptr);
    EXPECT_EQ(ReadAll(folder.Native("Vq")), "new image");
    EXPECT_EQ(ReadAll(folder.Native("Vq.000")), "old image");

    // Held for good: the move is refused too, and the write fails without a wait.
    OsPatchSetRefuse(RefuseAlways);
    EXPECT_EQ(OsPatchOpenFile(folder.Wide("Vq").c_str(), true, 0), -1);
    OsPatchSetRefuse(nullptr);
    EXPECT_EQ(ReadAll(folder.Native("Vq")), "new image");
}

TEST(OsPatch, ARunningProgramIsMovedAsideAndWrittenFresh) {
    COsRunFolder folder;
    ASSERT_TRUE(folder.Ok());
    std::string busy = folder.Native("Busy");
    std::filesystem::copy_file("/bin/sleep", busy);
    chmod(busy.c_str(), 0755);
    const std::string old = ReadAll(busy);
    char* argv[] = {busy.data(), (char*)"300", nullptr};
    pid_t child;
    ASSERT_EQ(posix_spawn(&child, busy.c_str(), nullptr, nullptr, argv, environ), 0);
    // The program is running once its image is mapped: a write-open is then refused by the system.
    for (unsigned i = 0; i < 1000000; ++i) {
        const std::string exe = "/proc/" + std::to_string(child) + "/exe";
        char target[4096];
        const ssize_t length = readlink(exe.c_str(), target, sizeof(target) - 1);
        if (length > 0 && std::string(target, (size_t)length) == busy) break;
        sched_yield();
    }
    EXPECT_TRUE(OsPatchWriteFile(folder.Wide("Busy").c_str(), "new image", 9, 0));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(ReadAll(busy), "new image");
    EXPECT_EQ(ReadAll(folder.Native("Busy.000")), old);
}

TEST(OsPatchCycle, ThreeProcessesPutTheNewImageInPlaceAndRelaunchWithImage) {
    COsRunFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::vector<HelperReport> reports = RunHelper(folder, {"--mode=cycle", "-windowed"}, 3);
    ASSERT_EQ(reports.size(), 3u);
    const std::string app = folder.Native("App");
    // The old client, the copy (which waited for it, put itself in place and started the real name), and
    // the new client, each with the arguments the first was started with.
    EXPECT_EQ(reports[0].program, app);
    EXPECT_EQ(reports[0].finish, "1");
    EXPECT_EQ(reports[1].program, app + ".tmp");
    EXPECT_EQ(reports[1].finish, "0");
    EXPECT_EQ(reports[2].program, app);
    EXPECT_EQ(reports[2].finish, "1");
    const std::string tail = "|--mode=cycle|-windowed";
    EXPECT_NE(reports[0].args.find(tail), std::string::npos);
    EXPECT_EQ(reports[1].args.substr(reports[1].args.size() - tail.size() - 7), tail + "|-image");
    EXPECT_EQ(reports[2].args.substr(reports[2].args.size() - tail.size() - 7), tail + "|-image");
    for (const HelperReport& report : reports) EXPECT_EQ(report.inherited, "0");
    // The first was started by the test; the copy and the new client each carry on the run that started them.
    EXPECT_EQ(reports[0].continues, "0");
    EXPECT_EQ(reports[1].continues, "1");
    EXPECT_EQ(reports[2].continues, "1");

    const std::string image = ReadAll(app);
    EXPECT_EQ(image.substr(image.size() - 16), "NEW-IMAGE-MARKER");
    EXPECT_EQ(Mode(app), 0755u);
    // The new client deleted the copy, and the lock left no file beside the program.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Native()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"App"});
}

TEST(OsPatchCycle, ACopyNameThatCannotBeWrittenFallsBackToNumberedOnes) {
    COsRunFolder folder;
    ASSERT_TRUE(folder.Ok());
    WriteAll(folder.Native("App.tmp"), "held by another process");
    const std::vector<HelperReport> reports = RunHelper(folder, {"--mode=cycle", "--refuse=App.tmp"}, 3);
    ASSERT_EQ(reports.size(), 3u);
    const std::string app = folder.Native("App");
    EXPECT_EQ(reports[1].program, app + ".000");
    EXPECT_EQ(reports[1].finish, "0");
    EXPECT_EQ(reports[2].program, app);
    const std::string image = ReadAll(app);
    EXPECT_EQ(image.substr(image.size() - 16), "NEW-IMAGE-MARKER");
    EXPECT_FALSE(Exists(app + ".000"));
}

TEST(OsPatchCycle, ANormalStartCleansUpToTheFirstMissingCopy) {
    COsRunFolder folder;
    ASSERT_TRUE(folder.Ok());
    for (const char* name : {"App.tmp", "App.000", "App.001", "App.003"})
        WriteAll(folder.Native(name), "old");
    const std::vector<HelperReport> reports = RunHelper(folder, {"--mode=finish"}, 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].finish, "1");
    EXPECT_FALSE(Exists(folder.Native("App.000")));
    EXPECT_FALSE(Exists(folder.Native("App.001")));
    EXPECT_TRUE(Exists(folder.Native("App.003")));
    EXPECT_FALSE(Exists(folder.Native("App.tmp")));
}

TEST(OsPatchRestart, TheProgramFileStartsAgainWithItsArgumentsOnlyOnceThisProcessHasEnded) {
    COsRunFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::vector<HelperReport> reports =
        RunHelper(folder, {"--mode=restart", "-windowed", "two words"}, 3);
    ASSERT_EQ(reports.size(), 3u);
    const std::string app = folder.Native("App");
    EXPECT_EQ(reports[0].program, app);
    EXPECT_EQ(reports[0].continues, "0");
    // The first process started the copy and kept the patch lock; it reported that as it ended, and only
    // then did the copy's start-up go on (a copy that went on at once would have reported in between).
    EXPECT_EQ(reports[1].line, "restart=1 locked=1");
    // The copy is the same program file with the same arguments, each one word as given (no shell split
    // "two words"), carrying on the run; it inherited no lock and went on as the client.
    EXPECT_EQ(reports[2].program, app);
    EXPECT_EQ(reports[2].args, reports[0].args);
    EXPECT_NE(reports[2].args.find("|-windowed|two words"), std::string::npos);
    EXPECT_EQ(reports[2].finish, "1");
    EXPECT_EQ(reports[2].continues, "1");
    EXPECT_EQ(reports[2].inherited, "0");
}

TEST(OsPatchRestart, AProgramFileThatIsGoneStartsNothingAndLetsTheLockGo) {
    COsRunFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::vector<HelperReport> reports = RunHelper(folder, {"--mode=restart", "--delete-self"}, 2);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].finish, "1");
    // The client keeps running, and a copy started later does not wait for its end.
    EXPECT_EQ(reports[1].line, "restart=0 locked=0");
}

TEST(OsPatchDeathTest, APatchThatCannotBeWrittenAnywhereIsFatal) {
    COsTestFolder folder;
    const std::u16string target = folder.Wide("missing/App");
    EXPECT_EXIT(OsPatchWriteAndRun("image", 5, target.c_str(), false), ::testing::ExitedWithCode(1),
                "Unable to write patch file");
}

} // namespace
