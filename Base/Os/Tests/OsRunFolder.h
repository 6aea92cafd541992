// OsRunFolder.h: a temporary folder beside the test program, for tests that run programs from it (a
// temporary folder of the system may forbid running anything), and environment variables set for one
// test.
#pragma once

#include "Base/Os/Tests/OsTestFolder.h"
#include "Platform/Path/PlatPath.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class COsRunFolder {
public:
    COsRunFolder() {
        char program[PLAT_PATH_NATIVE_BYTES];
        PlatPathGetModuleFile(nullptr, program, sizeof(program));
        std::string pattern = std::filesystem::path(program).parent_path().string() + "/OsRunTest.XXXXXX";
        if (mkdtemp(pattern.data())) m_native = pattern;
    }
    ~COsRunFolder() {
        std::error_code error;
        std::filesystem::remove_all(m_native, error);
    }
    COsRunFolder(const COsRunFolder&) = delete;
    COsRunFolder& operator=(const COsRunFolder&) = delete;

    bool Ok() const { return !m_native.empty(); }
    std::string Native(const std::string& rest = "") const {
        return rest.empty() ? m_native : m_native + "/" + rest;
    }
    // Windows form: "\" separators.
    std::u16string Wide(const std::string& rest = "") const {
        std::u16string wide = OsTestWide(Native(rest));
        for (char16_t& ch : wide)
            if (ch == u'/') ch = u'\\';
        return wide;
    }

private:
    std::string m_native;
};

// Environment variables changed for the life of the object; the old values come back afterwards.
class COsTestEnv {
public:
    COsTestEnv() = default;
    COsTestEnv(const COsTestEnv&) = delete;
    COsTestEnv& operator=(const COsTestEnv&) = delete;
    ~COsTestEnv() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }
    void Set(const char* name, const std::string& value) {
        Save(name);
        setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name) {
        Save(name);
        unsetenv(name);
    }

private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    void Save(const char* name) {
        const char* value = getenv(name);
        m_saved.push_back({name, value ? value : "", value != nullptr});
    }
    std::vector<Saved> m_saved;
};

// Copies the helper program (Tests/OsPatchHelper.cpp) to folder/name and runs it with "--report=<port>"
// and args, in this process's environment; returns the lines that count processes report back (fewer
// when one has not reported within 30 s), each without its line end.
inline std::vector<std::string> OsRunHelper(const COsRunFolder& folder, const std::string& name,
                                            const std::vector<std::string>& args, unsigned count) {
    constexpr int REPORT_WAIT_MS = 30000;
    std::vector<std::string> lines;
    const std::string program = folder.Native(name);
    std::filesystem::copy_file(OS_PATCH_HELPER, program, std::filesystem::copy_options::overwrite_existing);
    chmod(program.c_str(), 0755);

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listener, (sockaddr*)&address, sizeof(address)), 0);
    EXPECT_EQ(listen(listener, 8), 0);
    socklen_t length = sizeof(address);
    getsockname(listener, (sockaddr*)&address, &length);

    std::vector<std::string> all = {program, "--report=" + std::to_string(ntohs(address.sin_port))};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child;
    EXPECT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    for (unsigned i = 0; i < count; ++i) {
        pollfd wait = {listener, POLLIN, 0};
        if (poll(&wait, 1, REPORT_WAIT_MS) != 1) break;
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        timeval limit = {REPORT_WAIT_MS / 1000, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        std::string line;
        char buffer[1024];
        ssize_t got;
        while ((got = recv(fd, buffer, sizeof(buffer), 0)) > 0) line.append(buffer, (size_t)got);
        close(fd);
        while (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(listener);
    return lines;
}
