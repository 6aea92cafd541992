// OsPatchHelper.cpp: a small program that the self-patch tests copy and start: each process of a patch
// cycle reports over a socket on 127.0.0.1 what it is, what it was given and what the patch step did.
//
// Arguments (handed on unchanged by every relaunch): --report=<port>
// --mode=<cycle|finish|restart|default-folder> [--refuse=<name>] [--delete-self] and anything else. "cycle":
// a process started without "-image" writes its own image (with a marker at its end) as the new executable
// and starts it. "finish": the process only runs the start-up step. "restart": the first process restarts
// the program file (deleting it first with --delete-self), takes a while to end, and reports
// "restart=<answer> locked=<holds the patch lock>" just before it ends. "default-folder": reports the
// proposed install folder (display name "Tarnholm").
#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/OsPatch.h"
#include "Base/Os/Win32/OsRestart.h"

#include "Base/Os/Win32/OsPatchLocal.h"
#include "Base/Rtl/Path.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

const char* s_refuse;

bool Refuse(const wchar* path, bool) {
    std::string name;
    for (const wchar* at = path; *at; ++at) name += (char)*at;
    const size_t slash = name.find_last_of("\\/");
    return name.substr(slash == std::string::npos ? 0 : slash + 1) == s_refuse;
}

// Whether this process holds a descriptor of the patch lock (at its start: one it did not open itself).
bool HoldsLock() {
    DIR* dir = opendir("/proc/self/fd");
    bool found = false;
    while (dirent* entry = dir ? readdir(dir) : nullptr) {
        char link[512], target[4096];
        snprintf(link, sizeof(link), "/proc/self/fd/%s", entry->d_name);
        const ssize_t length = readlink(link, target, sizeof(target) - 1);
        if (length <= 0) continue;
        target[length] = 0;
        if (strstr(target, "CV-Mutex-OsPatch")) found = true;
    }
    if (dir) closedir(dir);
    return found;
}

void Report(int port, const std::string& line) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in name = {};
    name.sin_family = AF_INET;
    name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    name.sin_port = htons((uint16_t)port);
    if (connect(fd, (sockaddr*)&name, sizeof(name)) == 0) {
        const std::string text = line + "\n";
        (void)!write(fd, text.data(), text.size());
    }
    close(fd);
}

std::vector<char> ReadSelf() {
    std::vector<char> image;
    FILE* file = fopen("/proc/self/exe", "rb");
    if (!file) return image;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
        image.insert(image.end(), buffer, buffer + got);
    fclose(file);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string mode, args;
    bool image = false, deleteSelf = false;
    for (int i = 0; i < argc; ++i) {
        if (!strncmp(argv[i], "--report=", 9)) port = atoi(argv[i] + 9);
        if (!strncmp(argv[i], "--mode=", 7)) mode = argv[i] + 7;
        if (!strncmp(argv[i], "--refuse=", 9)) s_refuse = argv[i] + 9;
        if (!strcmp(argv[i], "-image")) image = true;
        if (!strcmp(argv[i], "--delete-self")) deleteSelf = true;
        args += std::string(i ? "|" : "") + argv[i];
    }
    if (mode == "default-folder") {
        const char* texts[IN_TEXTS] = {"Tarnholm", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};
        InInit(texts, Guid{});
        wchar folder[MAX_PATH];
        InGetDefaultFolder(MAX_PATH, folder);
        std::string text;
        for (const wchar* at = folder; *at; ++at) text += (char)*at; // the tests' paths are ASCII
        Report(port, "folder=" + text);
        return 0;
    }
    const bool inherited = HoldsLock();
    if (s_refuse) OsPatchSetRefuse(Refuse);
    const bool carryOn = OsPatchFinish();
    char exe[4096] = "";
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length > 0) exe[length] = 0;
    Report(port, std::string("exe=") + exe + " finish=" + (carryOn ? "1" : "0") +
                     " inherited=" + (inherited ? "1" : "0") +
                     " continues=" + (OsPatchContinuesRun() ? "1" : "0") + " args=" + args);
    if (mode == "restart" && carryOn && !OsPatchContinuesRun()) {
        if (deleteSelf) unlink(exe);
        const unsigned restarted = OsRestartProgram();
        // A client's shut-down takes a while: its successor must not go on before it has ended.
        usleep(300000);
        Report(port, "restart=" + std::to_string(restarted) + " locked=" + (HoldsLock() ? "1" : "0"));
        return 0;
    }
    if (!carryOn || mode != "cycle" || image) return 0;
    std::vector<char> self = ReadSelf();
    const char marker[] = "NEW-IMAGE-MARKER";
    self.insert(self.end(), marker, marker + sizeof(marker) - 1);
    OsPatchWriteAndRun(self.data(), (unsigned)self.size(), nullptr, true);
    return 0;
}
