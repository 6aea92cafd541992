// PlatInstance.cpp: the per-user lock file held with flock, and the local socket whose listening thread
// hands raise requests to the window's procedure.
#include "Platform/Instance/PlatInstance.h"

#include "Base/Rtl/Log.h"
#include "Platform/Error/PlatError.h"
#include "Platform/Kernel/PlatCritSect.h"
#include "Platform/Kernel/PlatThread.h"
#include "Platform/Path/PlatPath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {

// Longest request: a window title and its line feed.
constexpr unsigned REQUEST_BYTES = 257;
// How long either side waits for the other's bytes.
constexpr int ANSWER_WAIT_MS = 250;
// Step of the lock wait.
constexpr unsigned WAIT_STEP_MS = 10;

CPlatCritSect s_raiseLock;
FPlatInstanceRaise s_raiseProc = nullptr;
void* s_raiseParam = nullptr;

bool AskRaiseProc(const char* title) {
    CPlatCritSectScope scope(s_raiseLock);
    return s_raiseProc && s_raiseProc(title, s_raiseParam);
}

// folder + name (characters that cannot stand in a file name replaced, cut to stay a valid name) + suffix.
bool MakePath(char* dest, unsigned bytes, const char* folder, const char* name, const char* suffix) {
    char clean[241];
    unsigned length = 0;
    for (const char* p = name; *p && length < sizeof(clean) - 1; ++p)
        clean[length++] = (*p == '/' || (unsigned char)*p < 0x20) ? '_' : *p;
    clean[length] = 0;
    int written = snprintf(dest, bytes, "%s%s%s", folder, clean, suffix);
    return written > 0 && (unsigned)written < bytes;
}

bool SocketAddress(struct sockaddr_un* address, const char* path) {
    memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (strlen(path) >= sizeof(address->sun_path)) return false;
    strcpy(address->sun_path, path);
    return true;
}

class CPlatInstanceSystem final : public CPlatInstance {
public:
    unsigned Lock(const char* name) override;
    unsigned WaitLock(unsigned ms) override;
    bool AskToRaise(const char* title) override;
    void Release() override;

private:
    unsigned TryLock();
    void Listen();
    void Serve(int connection);
    static unsigned ListenProc(void* param);

    int m_lockFile = -1;
    int m_listen = -1;
    int m_wake = -1;
    PlatThread* m_thread = nullptr;
    char m_lockPath[PLAT_PATH_NATIVE_BYTES] = {};
    char m_socketPath[PLAT_PATH_NATIVE_BYTES] = {};
};

unsigned CPlatInstanceSystem::Lock(const char* name) {
    Release();
    char folder[PLAT_PATH_NATIVE_BYTES];
    if (!PlatPathGetRuntimeDir(folder, sizeof(folder)) ||
        !MakePath(m_lockPath, sizeof(m_lockPath), folder, name, ".lock") ||
        !MakePath(m_socketPath, sizeof(m_socketPath), folder, name, ".sock")) {
        PlatErrorSetLast(PLAT_ERROR_PATH_NOT_FOUND);
        return PLAT_INSTANCE_FAILED;
    }
    // Why: the folder is the user's own, and the file is never followed through a link or opened to
    // others, so no other account can hold the lock and keep this user's game from starting.
    m_lockFile = open(m_lockPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFile < 0) {
        PlatErrorSetLastFromErrno();
        return PLAT_INSTANCE_FAILED;
    }
    return TryLock();
}

unsigned CPlatInstanceSystem::TryLock() {
    if (m_lockFile < 0) return PLAT_INSTANCE_FAILED;
    if (flock(m_lockFile, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return PLAT_INSTANCE_HELD;
        PlatErrorSetLastFromErrno();
        return PLAT_INSTANCE_FAILED;
    }
    Listen();
    return PLAT_INSTANCE_OWNED;
}

unsigned CPlatInstanceSystem::WaitLock(unsigned ms) {
    for (unsigned waited = 0;; waited += WAIT_STEP_MS) {
        if (TryLock() == PLAT_INSTANCE_OWNED) return PLAT_INSTANCE_OWNED;
        if (waited >= ms) return PLAT_INSTANCE_HELD;
        struct timespec step = {0, (long)WAIT_STEP_MS * 1000000l};
        nanosleep(&step, nullptr);
    }
}

void CPlatInstanceSystem::Listen() {
    struct sockaddr_un address;
    if (!SocketAddress(&address, m_socketPath)) {
        LogMsg(LOG_ERROR,
               "PlatInstance: the socket path '%s' is too long; a second copy cannot raise this one",
               m_socketPath);
        return;
    }
    // A socket left behind by an owner that died is stale: the lock is ours now.
    unlink(m_socketPath);
    m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_wake = eventfd(0, EFD_CLOEXEC);
    if (m_listen < 0 || m_wake < 0 || bind(m_listen, (struct sockaddr*)&address, sizeof(address)) != 0 ||
        chmod(m_socketPath, 0600) != 0 || listen(m_listen, 4) != 0) {
        LogMsg(LOG_ERROR,
               "PlatInstance: cannot listen on '%s' (errno %d); a second copy cannot raise this one",
               m_socketPath, errno);
        if (m_listen >= 0) close(m_listen);
        if (m_wake >= 0) close(m_wake);
        m_listen = m_wake = -1;
        return;
    }
    m_thread = PlatThreadCreate(ListenProc, this, "OsInstance", false, nullptr);
    if (!m_thread)
        LogMsg(LOG_ERROR,
               "PlatInstance: cannot start the socket's thread; a second copy cannot raise this one");
}

unsigned CPlatInstanceSystem::ListenProc(void* param) {
    CPlatInstanceSystem* self = (CPlatInstanceSystem*)param;
    for (;;) {
        struct pollfd fds[2] = {{self->m_listen, POLLIN, 0}, {self->m_wake, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (fds[1].revents) return 0;
        if (!(fds[0].revents & POLLIN)) continue;
        int connection = accept4(self->m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            self->Serve(connection);
            close(connection);
        }
    }
}

void CPlatInstanceSystem::Serve(int connection) {
    char request[REQUEST_BYTES + 1];
    unsigned length = 0;
    // Why: a client that sends nothing must not hold the thread; each read waits a bounded time.
    while (length < REQUEST_BYTES) {
        struct pollfd fd = {connection, POLLIN, 0};
        if (poll(&fd, 1, ANSWER_WAIT_MS) <= 0) return;
        ssize_t got = recv(connection, request + length, REQUEST_BYTES - length, 0);
        if (got <= 0) return;
        length += (unsigned)got;
        if (memchr(request, '\n', length)) break;
    }
    char* end = (char*)memchr(request, '\n', length);
    if (!end) return;
    *end = 0;
    char answer = AskRaiseProc(request) ? '1' : '0';
    send(connection, &answer, 1, MSG_NOSIGNAL);
}

bool CPlatInstanceSystem::AskToRaise(const char* title) {
    struct sockaddr_un address;
    if (!m_socketPath[0] || !SocketAddress(&address, m_socketPath)) return false;
    int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connection < 0) return false;
    bool raised = false;
    char request[REQUEST_BYTES + 1];
    int length = snprintf(request, sizeof(request), "%.255s\n", title);
    if (connect(connection, (struct sockaddr*)&address, sizeof(address)) == 0 &&
        send(connection, request, (size_t)length, MSG_NOSIGNAL) == length) {
        struct pollfd fd = {connection, POLLIN, 0};
        char answer = 0;
        raised = poll(&fd, 1, ANSWER_WAIT_MS) > 0 && recv(connection, &answer, 1, 0) == 1 && answer == '1';
    }
    close(connection);
    return raised;
}

void CPlatInstanceSystem::Release() {
    if (m_thread) {
        uint64_t one = 1;
        if (write(m_wake, &one, sizeof(one)) != sizeof(one))
            LogMsg(LOG_ERROR, "PlatInstance: cannot wake the socket's thread");
        PlatThreadWait(m_thread, 0xFFFFFFFF);
        PlatThreadClose(m_thread);
        m_thread = nullptr;
    }
    if (m_listen >= 0) {
        close(m_listen);
        unlink(m_socketPath);
    }
    if (m_wake >= 0) close(m_wake);
    m_listen = m_wake = -1;
    // Why: the lock file itself stays: removing it while another copy opens it would let two copies lock
    // two different files.
    if (m_lockFile >= 0) close(m_lockFile);
    m_lockFile = -1;
}

} // namespace

CPlatInstance* PlatInstanceSystem() {
    static CPlatInstanceSystem s_system;
    return &s_system;
}

void PlatInstanceSetRaiseProc(FPlatInstanceRaise proc, void* param) {
    CPlatCritSectScope scope(s_raiseLock);
    s_raiseProc = proc;
    s_raiseParam = param;
}
