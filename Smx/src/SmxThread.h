// SmxThread.h: the one thread class of every background thread of the library: a loop that waits for a
// wake or sleeps a period between calls of its work.
#pragma once

#include "Smx/win32/src/SmxOs.h"

#include <atomic>

namespace Smx {

typedef Result (*FThreadCallback)(void* userData);

class Thread {
public:
    virtual ~Thread() = default;
    // The work of one turn when no callback was given.
    virtual Result threadFunc() { return RESULT_OK; }

    // Starts the thread (priority -2 to 3, else RESULT_BAD_ARGUMENT and no thread) named name, or "?????"
    // without one; returns once the thread runs. With useWake each turn waits for wake(); a non-zero
    // sleepMs sleeps that long after each turn. Host thread.
    Result initThread(const char* name, FThreadCallback callback, void* userData, int priority, int stackSize,
                      int unused, bool useWake, unsigned sleepMs);
    // Stops the thread and waits for it to end; at once when it never started.
    Result closeThread();
    Result wake(); // lets a thread that waits for wakes run one turn

    const char* name() const { return m_name; }

private:
    static unsigned entry(void* param);

    char m_name[256] = {};
    OsThread* m_handle = nullptr;
    std::atomic<bool> m_started{false};
    void* m_userData = nullptr;
    OsSemaphore* m_wakeSemaphore = nullptr;
    OsSemaphore* m_stoppedSemaphore = nullptr;
    FThreadCallback m_callback = nullptr;
    unsigned m_sleepMs = 0;
};

} // namespace Smx
