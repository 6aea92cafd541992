// PlatBrowser.cpp: the desktop's URL opener run with posix_spawn and an argument list.
#include "Platform/Browser/PlatBrowser.h"

#include "Platform/Error/PlatError.h"
#include "Platform/Kernel/PlatCritSect.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Openers not yet reaped that are remembered; beyond it one stays a zombie until the process ends.
constexpr unsigned MAX_CHILDREN = 16;

// The full path of program on PATH, or false.
bool FindOnPath(const char* program, char* path, size_t bytes) {
    const char* list = getenv("PATH");
    if (!list || !*list) list = "/usr/local/bin:/usr/bin:/bin";
    while (*list) {
        const char* end = strchr(list, ':');
        size_t length = end ? (size_t)(end - list) : strlen(list);
        // Why: an empty or relative entry would run a program from the current folder.
        if (length && list[0] == '/' && length + 1 + strlen(program) < bytes) {
            memcpy(path, list, length);
            path[length] = '/';
            strcpy(path + length + 1, program);
            if (access(path, X_OK) == 0) return true;
        }
        if (!end) break;
        list = end + 1;
    }
    return false;
}

class CPlatBrowserSystem final : public CPlatBrowser {
public:
    bool Open(const char* url) override {
        CPlatCritSectScope scope(m_lock);
        Reap();
        char opener[PATH_MAX];
        if (!FindOnPath("xdg-open", opener, sizeof(opener))) {
            PlatErrorSetLast(PlatErrorFromErrno(ENOENT));
            return false;
        }
        const char* argv[] = {opener, url, nullptr};
        pid_t child;
        int result = posix_spawn(&child, opener, nullptr, nullptr, const_cast<char* const*>(argv), environ);
        if (result != 0) {
            PlatErrorSetLast(PlatErrorFromErrno(result));
            return false;
        }
        if (m_count < MAX_CHILDREN) m_children[m_count++] = child;
        return true;
    }

private:
    // Why: an opener that has ended stays a zombie until its parent waits for it.
    void Reap() {
        unsigned kept = 0;
        for (unsigned i = 0; i < m_count; ++i)
            if (waitpid(m_children[i], nullptr, WNOHANG) == 0) m_children[kept++] = m_children[i];
        m_count = kept;
    }

    CPlatCritSect m_lock;
    pid_t m_children[MAX_CHILDREN] = {};
    unsigned m_count = 0;
};

} // namespace

CPlatBrowser* PlatBrowserSystem() {
    static CPlatBrowserSystem s_system;
    return &s_system;
}
