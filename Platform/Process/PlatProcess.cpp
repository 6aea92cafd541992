// PlatProcess.cpp: posix_spawn, /proc/self/cmdline, fchmod and flock.
#include "Platform/Process/PlatProcess.h"

#include "Platform/Error/PlatError.h"
#include "Platform/Process/PlatProcessLocal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// These are independent helpers over system calls, tied together only by the environment and by
// the test procedure that can stand in for a start. A mark put into a started program's
// environment by PlatProcessSpawn is what PlatProcessHasMark looks for in that program. A lock
// taken here lives as long as its descriptor, so the caller keeps that until the release.
extern char** environ;

namespace {

FPlatProcessSpawn s_spawnForTest = nullptr;

} // namespace

// An ignored signal stays ignored across exec, so programs started later inherit this setting.
bool PlatProcessIgnoreBrokenPipes() {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGPIPE, &action, nullptr) == 0;
}

bool PlatProcessSpawn(const char* path, const char* const* argv, const char* mark, int* error) {
    if (s_spawnForTest) {
        const int result = s_spawnForTest(path, argv, mark);
        if (error) *error = result;
        if (result != 0) PlatErrorSetLast(PlatErrorFromErrno(result));
        return result == 0;
    }
    std::vector<char*> env;
    // An entry equal to mark is skipped here and added once below, so it does not appear twice.
    // The list borrows the environment's strings and owns none of them.
    for (char** entry = environ; *entry; ++entry)
        if (!mark || strcmp(*entry, mark) != 0) env.push_back(*entry);
    if (mark) env.push_back(const_cast<char*>(mark));
    env.push_back(nullptr);
    pid_t child;
    const int result =
        posix_spawn(&child, path, nullptr, nullptr, const_cast<char* const*>(argv), env.data());
    if (error) *error = result;
    if (result != 0) {
        PlatErrorSetLast(PlatErrorFromErrno(result));
        return false;
    }
    return true;
}

void PlatProcessTestSetSpawn(FPlatProcessSpawn spawn) {
    s_spawnForTest = spawn;
}

bool PlatProcessHasMark(const char* mark) {
    for (char** entry = environ; *entry; ++entry)
        if (strcmp(*entry, mark) == 0) return true;
    return false;
}

unsigned PlatProcessGetArgs(char* dest, unsigned bytes) {
    const int file = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    unsigned used = 0;
    for (;;) {
        // A full buffer is still right when nothing follows: with bytes 8 and 8 bytes of arguments
        // the probe reads 0 and 8 is returned; a ninth byte gives 0.
        if (used == bytes) {
            // Why: arguments cut short would start the next program with different ones.
            char probe;
            const ssize_t more = read(file, &probe, 1);
            close(file);
            return more == 0 ? used : 0;
        }
        const ssize_t got = read(file, dest + used, bytes - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(file);
            return 0;
        }
        if (got == 0) break;
        used += (unsigned)got;
    }
    close(file);
    // The last argument must end with its terminator, or the list is not whole.
    return used && dest[used - 1] == 0 ? used : 0;
}

// fchmod takes no notice of the umask, so the mode comes out exactly as given.
bool PlatProcessSetImageMode(int file) {
    if (fchmod(file, 0755) == 0) return true;
    PlatErrorSetLastFromErrno();
    return false;
}

int PlatProcessLockTake(const char* path) {
    // Why: a started program that inherited the descriptor would share this process's lock and wait on
    // its own copy of it for ever.
    int lock = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A lock file that this user may only read still locks.
    if (lock < 0 && (errno == EACCES || errno == EROFS)) lock = open(path, O_RDONLY | O_CLOEXEC);
    if (lock < 0) {
        PlatErrorSetLastFromErrno();
        return -1;
    }
    while (flock(lock, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        PlatErrorSetLastFromErrno();
        close(lock);
        return -1;
    }
    return lock;
}

void PlatProcessLockRelease(int lock) {
    if (lock < 0) return;
    // Unlocking acts on the open file itself, so the lock goes even if a duplicate of the
    // descriptor is still open.
    flock(lock, LOCK_UN);
    close(lock);
}

bool PlatProcessReadStdinLine(char* dest, unsigned bytes) {
    if (!dest || !bytes) return false;
    unsigned used = 0;
    bool any = false;
    for (;;) {
        char ch;
        // One byte at a time, so that input after the line break stays unread for the next reader.
        ssize_t got = read(STDIN_FILENO, &ch, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // An empty line also counts as read, which tells it from the end of the input.
        any = true;
        if (ch == '\n') break;
        // One byte is kept for the terminator: with bytes 4, three are stored and the rest of the
        // line is read and dropped.
        if (used + 1 < bytes) dest[used++] = ch;
    }
    // Why: a line typed on a Windows-style terminal ends with a carriage return too.
    if (used && dest[used - 1] == '\r') --used;
    dest[used] = 0;
    return any;
}
