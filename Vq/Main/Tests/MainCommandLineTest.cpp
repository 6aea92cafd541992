// MainCommandLineTest.cpp: the built program as a new user first meets it: what its command line answers
// on standard error and with its exit code, the folders its log names, and the program folder a run leaves.
#include "Vq/Main/Tests/MainProcessSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

std::string CommandLineReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What one run printed, apart, and how it ended.
struct CommandLineRun {
    int code;
    std::string out, err;
};

// Runs the program in folder with args, its standard output and error kept apart (a shell sends each to a
// file of its own before it runs the program). A program still running after 60 s (one that took its
// command line for a start) is killed and answers -1.
CommandLineRun CommandLineRunProgram(const CProgramFolder& folder, const std::vector<std::string>& args) {
    const std::string out = folder.Root() + "/stdout.txt", err = folder.Root() + "/stderr.txt";
    std::vector<std::string> shellArgs = {"-c", "exec \"$@\" >" + out + " 2>" + err, "sh", folder.Program()};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    const pid_t pid = Spawn("/bin/sh", shellArgs, folder.Env(), "", "");
    int code = -1;
    for (int i = 0; i < 6000 && code < 0; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (code < 0) {
        kill(pid, SIGKILL);
        CProgramFolder::Wait(pid);
    }
    return {code, CommandLineReadFile(out), CommandLineReadFile(err)};
}

std::set<std::string> CommandLineFolderNames(const std::string& path) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) names.insert(entry.path().filename());
    return names;
}

TEST(MainCommandLine, AWordThatIsNoOptionShowsTheOptionsAndEndsWith2AndHelpWith0) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* named; // what the Error line on standard error names; null: no Error line
    };
    const Case cases[] = {
        {{"-log", "-frobnicate"}, 2, "-frobnicate"},
        {{"-log", "stray"}, 2, "stray"},
        {{"-log", "-fps=fast"}, 2, "fast"},
        {{"-log", "--help"}, 0, nullptr},
        {{"-help"}, 0, nullptr},
        {{"-?"}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        CProgramFolder folder;
        const CommandLineRun run = CommandLineRunProgram(folder, c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_EQ(run.out, "");
        // The options, one line each, from the head line on.
        EXPECT_NE(run.err.find("usage: Vq "), std::string::npos) << run.err;
        for (const char* line :
             {"\n  -authsrv <text>\n", "\n  -log\n", "\n  -port <number>\n", "\n  -windowed\n"})
            EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
        if (c.named) {
            const size_t error = run.err.find("Error: ParamParse: ");
            ASSERT_NE(error, std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.named, error), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err.find("Error:"), std::string::npos) << run.err;
        }
        // It stopped before anything else: no log opened though "-log" came first, no archive.
        EXPECT_EQ(CommandLineFolderNames(folder.Root() + "/prog"), (std::set<std::string>{"Vq", "Vq.ini"}));
    }
}

TEST(MainCommandLine, APasswordWrittenOnTheCommandLineIsRefusedOnStandardError) {
    CProgramFolder folder;
    const CommandLineRun run = CommandLineRunProgram(folder, {"-password", "hunter2", "-exit"});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.err.find("Error: ParamParse: a password written on the command line is ignored"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("hunter2"), std::string::npos);
    EXPECT_EQ(run.err.find("usage:"), std::string::npos) << "a refused password is no unknown word";
}

TEST(MainCommandLine, TheLogNamesFoldersInTheSystemsForm) {
    CProgramFolder folder;
    const CommandLineRun run = CommandLineRunProgram(folder, {"-log", "-diag"});
    EXPECT_EQ(run.code, 0) << run.err;
    const std::string log = folder.Log();
    const std::string report = "RunDiagnostic: the report goes to " + folder.Root() +
                               "/home/Documents/Tarnholm/" + "NetworkDiag.log\n";
    EXPECT_NE(log.find(report), std::string::npos) << log;
    std::string windowsRoot = folder.Root();
    for (char& ch : windowsRoot)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(log.find(windowsRoot), std::string::npos) << log;
}

// A whole run (update, client start, quit) leaves beside the program only what belongs there: no copy of
// the program, no lock file; and the log names the archive's files by their ids.
TEST(MainCommandLine, ARunLeavesNoStrayFilesInTheProgramFolder) {
    CProgramFolder folder;
    const pid_t pid = folder.Start({"-nopatchui", "-log"});
    ASSERT_TRUE(folder.WaitForLog("DnSplashDestroy()")) << folder.Log();
    kill(pid, SIGTERM);
    EXPECT_EQ(CProgramFolder::Wait(pid), 0);
    EXPECT_EQ(CommandLineFolderNames(folder.Root() + "/prog"),
              (std::set<std::string>{"Vq", "Vq.dat", "Vq.ini", "Vq.log"}));
    EXPECT_EQ(CommandLineFolderNames(folder.Root() + "/run").count("CV-Mutex-OsPatch.lock"), 1u);

    std::istringstream lines(folder.Log());
    for (std::string line; std::getline(lines, line);) {
        if (line.find("ProfileLoad:") == std::string::npos) continue;
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char ch) { return (ch & 0x80) == 0; }))
            << "an id shown as characters: " << line;
    }
    std::string windowsRoot = folder.Root();
    for (char& ch : windowsRoot)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(folder.Log().find(windowsRoot), std::string::npos) << folder.Log();
}

} // namespace
