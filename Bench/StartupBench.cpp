// StartupBench.cpp: the program started with "-exit" and waited for, wall time, in a program folder of its
// own (home, configuration and runtime folders beside it, as the process tests isolate it), against its
// target of 50 ms ("no peer": no other program does the client's start and shut-down). Starting /bin/true
// the same way, with the same environment, is measured as the floor of any process start on this machine.
#include "Bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

// A fresh folder tree for one benchmark: prog/ with a copy of the program, home/, config/ and run/.
class CStartupFolder {
public:
    CStartupFolder() {
        const char* base = getenv("BENCH_DIR");
        std::string pattern = std::string(base ? base : "/tmp") + "/StartupBench.XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        m_root = pattern;
        std::error_code error;
        for (const char* sub : {"/prog", "/home", "/config", "/run"})
            std::filesystem::create_directory(m_root + sub, error);
        chmod((m_root + "/run").c_str(), 0700);
        if (!std::filesystem::copy_file(VQ_PROGRAM, Program(), error)) m_root.clear();
    }
    ~CStartupFolder() {
        std::error_code error;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, error);
    }
    bool Ok() const { return !m_root.empty(); }
    std::string Program() const { return m_root + "/prog/Vq"; }
    // The environment of a run in this folder: nothing of the developer's own session reaches the program.
    std::vector<std::string> Env() const {
        return {"HOME=" + m_root + "/home", "XDG_CONFIG_HOME=" + m_root + "/config",
                "XDG_RUNTIME_DIR=" + m_root + "/run", "SDL_VIDEODRIVER=dummy"};
    }

private:
    std::string m_root;
};

// Starts path with one argument (none when null) and env, waits for it; its exit code, -1 when it could not
// be started or did not exit normally. Why posix_spawn: a fork of the benchmark process would copy its page
// tables first, which neither program asks for.
int StartupRun(const std::string& path, const char* arg, std::vector<std::string> env) {
    std::vector<char*> argv = {const_cast<char*>(path.c_str())};
    if (arg) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void StartupMeasure(benchmark::State& state, const std::string& path, const char* arg) {
    CStartupFolder folder;
    if (!folder.Ok()) return state.SkipWithError("no program folder");
    const std::string program = path.empty() ? folder.Program() : path;
    const std::vector<std::string> env = folder.Env();
    for (auto _ : state)
        if (StartupRun(program, arg, env) != 0) return state.SkipWithError("the program did not exit with 0");
}

void BM_VqExit(benchmark::State& state) {
    StartupMeasure(state, "", "-exit");
    state.counters["target_ms"] = 50;
    state.SetLabel("no peer");
}
BENCHMARK(BM_VqExit)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TrueStart(benchmark::State& state) {
    StartupMeasure(state, "/bin/true", nullptr);
    state.SetLabel("floor: /bin/true started and waited for the same way");
}
BENCHMARK(BM_TrueStart)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
