// PlatSignal.cpp: SIGINT and SIGTERM turned into calls on a waiting thread.
#include "Platform/Signal/PlatSignal.h"

#include "Base/Rtl/Log.h"

#include <pthread.h>
#include <signal.h>

static FPlatSignalQuit s_quitProc;

static sigset_t QuitSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

static void* WatchThread(void*) {
    const sigset_t set = QuitSignals();
    for (;;) {
        int signal = 0;
        // Why sigwait: the request arrives as an ordinary call on this thread, where taking locks is safe.
        if (sigwait(&set, &signal) == 0) s_quitProc();
    }
    return nullptr;
}

bool PlatSignalWatchQuit(FPlatSignalQuit proc) {
    if (!proc || s_quitProc) return false;
    const sigset_t set = QuitSignals();
    // Why the default action first: a process started in the background of a script inherits these
    // requests ignored, and an ignored request is dropped before sigwait could see it.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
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
        return false;
    }
    pthread_detach(thread);
    return true;
}
