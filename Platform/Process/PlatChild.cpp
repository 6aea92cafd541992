// PlatChild.cpp: posix_spawnp with its standard output and error on pipes, waitid and kill.
#include "Platform/Process/PlatChild.h"

#include "Platform/Error/PlatError.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Start hands the caller the read ends of two pipes and the program's id; Read drains a pipe until
// it answers 0, and Reap collects the exit code and closes both. A program blocks once a pipe
// nobody reads is full, so both need draining before a wait for its end. WaitEnd leaves the id
// reserved, which lets another thread still call Kill until Reap runs.
extern char** environ;

namespace {

// Setting -1 makes a second call on the same descriptor do nothing.
void CloseIf(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

} // namespace

bool PlatChildStart(const char* const* argv, PlatChild* child, int* error) {
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    int result = 0;
    // Why close-on-exec: a program another thread starts meanwhile must not hold these pipes open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) result = errno;
    posix_spawn_file_actions_t actions;
    bool actionsMade = false;
    if (!result) {
        result = posix_spawn_file_actions_init(&actions);
        actionsMade = result == 0;
    }
    if (!result) result = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made as 1 and 2 lose close-on-exec, while the pipe's own descriptors close when
    // the program starts.
    if (!result) result = posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (!result) result = posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    if (!result)
        result = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    if (actionsMade) posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, a reader would never see the 0 that marks the end.
    CloseIf(&out[1]);
    CloseIf(&err[1]);
    if (error) *error = result;
    if (result) {
        CloseIf(&out[0]);
        CloseIf(&err[0]);
        PlatErrorSetLast(PlatErrorFromErrno(result));
        return false;
    }
    child->pid = pid;
    child->out = out[0];
    child->err = err[0];
    return true;
}

int PlatChildRead(int pipe, void* buffer, unsigned bytes) {
    for (;;) {
        const ssize_t got = read(pipe, buffer, bytes);
        if (got >= 0) return (int)got;
        if (errno != EINTR) return -1;
    }
}

void PlatChildWaitEnd(const PlatChild* child) {
    siginfo_t info;
    // WNOWAIT reports the end without reaping.
    while (waitid(P_PID, (id_t)child->pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

void PlatChildKill(const PlatChild* child) {
    if (child->pid > 0) kill(child->pid, SIGKILL);
}

bool PlatChildReap(PlatChild* child, int* exitCode) {
    int status = 0;
    pid_t done;
    do {
        done = waitpid(child->pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    child->pid = -1;
    CloseIf(&child->out);
    CloseIf(&child->err);
    if (done < 0 || !WIFEXITED(status)) return false;
    *exitCode = WEXITSTATUS(status);
    return true;
}
