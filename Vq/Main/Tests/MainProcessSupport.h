// MainProcessSupport.h: what the process tests share: the built program run in a program folder of its own
// with a file server of its own, and the test servers' program as scripts/run --peers starts it.
#pragma once

#include "Base/Rtl/Str.h"
#include "Base/Services/DnsName.h"
#include "Net/Peers/PeerFile.h"
#include "Vq/Const/Const.h"
#include "Vq/Const/ConstLoad.h"
#include "Vq/Const/ConstText.h"
#include "Vq/Ui/Account/ActDlgEula.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>


constexpr const char* PEERS_DOMAIN = "peers.invalid";
constexpr uint32_t DEP_TABLE_FILE_ID = 0x00F00001;
constexpr unsigned STARTUP_FILES = 4;

// The file server the program's update talks to: loopback only, named by the folder's Vq.ini. Peers: none
// in the test; the program VqPeers writes the folder's Vq.ini. Closed: a port bound but not listening, so
// that every connect is refused.
enum class EServer { Current, NewProgram, Peers, Closed };

// What the folder's file server does besides serving (Current and NewProgram): faults queued on it, each
// made once in order, and its standing fault; and a second sound server behind the names of the client's
// server groups 1 and 2, whose hello waits secondLatencyMs.
struct FileServerFaults {
    std::vector<EPeerFileFault> once;
    EPeerFileFault standing = PEER_FILE_FAULT_NONE;
    bool second = false;
    unsigned secondLatencyMs = 0;
};

// Runs path with args and env; input (when not empty) is its standard input, output (when not empty) the
// file its standard output and error go to. Its process id.
inline pid_t Spawn(const std::string& path, const std::vector<std::string>& args, std::vector<std::string> env,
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
        // Why: a test program that aborts (a sanitizer's report) runs no destructor, and servers it started
        // would otherwise live on, holding their ports.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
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
    explicit CProgramFolder(EServer server = EServer::Current, const FileServerFaults& faults = {}) {
        // Why: the program reads its manifests from the table image compiled into it; the file servers here
        // must name the same files.
        static const bool tablesLoaded = ConstLoadBuiltInTables();
        EXPECT_TRUE(tablesLoaded);
        char folder[] = "/tmp/VqProcess.XXXXXX";
        if (!mkdtemp(folder)) return;
        m_root = folder;
        for (const char* sub : {"/prog", "/home", "/config", "/run"}) std::filesystem::create_directory(m_root + sub);
        chmod((m_root + "/run").c_str(), 0700);
        std::filesystem::copy_file(VQ_PROGRAM, Program());
        if (server == EServer::Peers) {
            AcceptPeersLicence();
            return;
        }
        DnsNameSetBase(0, PEERS_DOMAIN);
        if (server == EServer::Closed) {
            m_closed = std::make_unique<PeerRefusedPort>();
            PeerWriteHostsIni(File("Vq.ini").c_str(), PEERS_DOMAIN, m_closed->port);
            return;
        }
        PeerFileOptions options = {};
        options.compress = true;
        options.depFileId = DEP_TABLE_FILE_ID;
        options.programFileId = server == EServer::NewProgram ? ConstProgramFileId() + 1 : 0;
        options.fault = faults.standing;
        m_peer = ServingPeer(options);
        for (EPeerFileFault fault : faults.once) PeerFileQueueFault(m_peer, fault);
        if (faults.second) {
            options.fault = PEER_FILE_FAULT_NONE;
            options.latencyMs = faults.secondLatencyMs;
            m_second = ServingPeer(options);
        }
        PeerWriteHostsIni(File("Vq.ini").c_str(), PEERS_DOMAIN, PeerFilePort(m_peer),
                          m_second ? PeerFilePort(m_second) : 0);
    }
    ~CProgramFolder() {
        if (m_peer) PeerFileDestroy(m_peer);
        if (m_second) PeerFileDestroy(m_second);
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }
    PeerFile* Peer() const { return m_peer; }
    PeerFile* Second() const { return m_second; }
    std::string Root() const { return m_root; }
    std::string Program() const { return m_root + "/prog/Vq"; }
    std::string File(const std::string& name) const { return m_root + "/prog/" + name; }
    bool Has(const std::string& name) const { return std::filesystem::exists(File(name)); }
    std::string Log() const {
        std::ifstream file(File("Vq.log"), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The test servers' account (territory 2 in VqPeers) has accepted its territory's licence on this
    // computer, so a log-in goes on to the characters; the licence dialog and its gate have tests of their own.
    void AcceptPeersLicence() const {
        wchar name[ACT_EULA_VALUE_CHARS];
        ActEulaValueName(u"player@peers.invalid", name);
        char value[80];
        snprintf(value, sizeof(value), "\"%s\"=dword:%08x\n", std::string(name, name + StrLen(name)).c_str(),
                 ConstEulaGetData(2)->value);
        std::filesystem::create_directories(m_root + "/config/Tarnholm");
        std::ofstream registry(m_root + "/config/Tarnholm/Registry.txt");
        registry << "[\"Software\"]\n[\"Software\\\\Corvane\"]\n[\"Software\\\\Corvane\\\\Licences\"]\n" << value;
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
    int RunBounded(const std::vector<std::string>& args) const { return WaitBounded(Start(args)); }
    // Wait, but as RunBounded for a program still running after boundSeconds.
    static int WaitBounded(pid_t pid, unsigned boundSeconds = 120) {
        for (unsigned i = 0; i < boundSeconds * 100; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        Wait(pid);
        return -1;
    }
    // Waits (a handshake with the program, bounded at 60 s unless given) until the log holds text.
    bool WaitForLog(const std::string& text, unsigned boundSeconds = 60) const {
        for (unsigned i = 0; i < boundSeconds * 100; ++i) {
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
    // A file server that serves a few files of the start-up manifest.
    static PeerFile* ServingPeer(const PeerFileOptions& options) {
        PeerFile* peer = PeerFileCreate(&options);
        PeerFileAddContent(peer, DEP_TABLE_FILE_ID, ConstManifestGet(0, nullptr), STARTUP_FILES, 4096);
        return peer;
    }

    std::string m_root;
    PeerFile* m_peer = nullptr;
    PeerFile* m_second = nullptr;
    std::unique_ptr<PeerRefusedPort> m_closed;
};

// True when every entry of expected appears in lines, in that order (other lines may come between).
inline bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    size_t next = 0;
    for (const std::string& line : lines)
        if (next < expected.size() && line.rfind(expected[next], 0) == 0) ++next;
    return next == expected.size();
}

// The test servers' program as scripts/run --peers starts it, with the demo account's password on its
// standard input and args after its own (a fault to make); it writes the folder's Vq.ini.
class CPeersProgram {
public:
    // The demo account's password and the second account's (empty: the first with "-second" after it).
    CPeersProgram(const CProgramFolder& folder, const std::string& password,
                  std::vector<std::string> args = {}, const std::string& secondPassword = "")
        : m_output(folder.Root() + "/VqPeers.out") {
        args.insert(args.begin(), {"--ini", folder.File("Vq.ini")});
        const std::string second = secondPassword.empty() ? password + "-second" : secondPassword;
        m_pid = Spawn(VQ_PEERS_PROGRAM, args, folder.Env(), password + "\n" + second + "\n", m_output);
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
