// PlatSignal.cpp: SIGINT and SIGTERM (and SIGUSR1 when asked for) turned into calls on a waiting thread.
#include "Platform/Signal/PlatSignal.h"

#include "Base/Rtl/Log.h"

#include <atomic>
#include <pthread.h>
#include <signal.h>

static FPlatSignalQuit s_quitProc;
static std::atomic<bool> s_quitRequested{false};
static FPlatSignalQuit s_userProc;

static sigset_t QuitSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (s_userProc) sigaddset(&set, SIGUSR1);
    return set;
}

static void* WatchThread(void*) {
    const sigset_t set = QuitSignals();
    for (;;) {
        int signal = 0;
        // Why sigwait: the request arrives as an ordinary call on this thread, where taking locks is safe.
        if (sigwait(&set, &signal) != 0) continue;
        if (signal == SIGUSR1) {
            s_userProc();
            continue;
        }
        // Why before the procedure: it may block on a lock a crashed thread holds, and the crash dialog
        // still has to see the request.
        s_quitRequested.store(true);
        s_quitProc();
    }
    return nullptr;
}

bool PlatSignalWatchQuit(FPlatSignalQuit proc, FPlatSignalQuit userProc) {
    if (!proc || s_quitProc) return false;
    s_userProc = userProc;
    const sigset_t set = QuitSignals();
    // Why the default action first: a process started in the background of a script inherits these
    // requests ignored, and an ignored request is dropped before sigwait could see it.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    if (userProc) sigaction(SIGUSR1, &action, nullptr);
    if (int error = pthread_sigmask(SIG_BLOCK, &set, nullptr)) {
        LogMsg(LOG_ERROR, "PlatSignalWatchQuit: cannot block the quit signals (error %d)", error);
        return false;
    }
    s_quitProc = proc;
    pthread_t thread;
    if (int error = pthread_create(&thread, nullptr, WatchThread, nullptr)) {
        LogMsg(LOG_ERROR, "PlatSignalWatchQuit: cannot start the watch thread (error %d)", error);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        s_quitProc = nullptr;
        s_userProc = nullptr;
        return false;
    }
    pthread_detach(thread);
    return true;
}

bool PlatSignalQuitRequested() {
    return s_quitRequested.load();
}
