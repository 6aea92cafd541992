// SmxThread.cpp: the library's thread loop.
#include "Smx/src/SmxThread.h"

#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxString.h"

#include "Platform/Kernel/PlatSleep.h"

namespace Smx {

Result Thread::initThread(const char* name, FThreadCallback callback, void* userData, int priority,
                          int stackSize, int unused, bool useWake, unsigned sleepMs) {
    // Why: checked before anything is made, so a refused priority leaves nothing behind.
    if (priority < -2 || priority > 3) return RESULT_BAD_ARGUMENT;
    m_callback = callback;
    m_userData = userData;
    m_sleepMs = sleepMs;
    m_started = false;
    if (useWake) {
        Result result = osSemaphoreCreate(&m_wakeSemaphore);
        if (result != RESULT_OK) return result;
    }
    m_name[0] = 0;
    strAppendN(m_name, name ? name : "?????", sizeof(m_name) - 1);
    Result result = osThreadCreate(m_name, entry, this, priority, stackSize, unused, &m_handle);
    if (result != RESULT_OK) {
        if (m_wakeSemaphore) osSemaphoreFree(m_wakeSemaphore);
        m_wakeSemaphore = nullptr;
        return result;
    }
    // Why a handshake and no polling nap: a network file starts a thread on each open, and a millisecond's
    // sleep there costs a short stream a large share of its time. It reads no clock, fake or real.
    m_started.wait(false);
    return RESULT_OK;
}

Result Thread::closeThread() {
    if (!m_started) return RESULT_OK;
    Result result = osSemaphoreCreate(&m_stoppedSemaphore);
    if (result != RESULT_OK) return result;
    m_started = false;
    if (m_wakeSemaphore) osSemaphoreSignal(m_wakeSemaphore);
    osSemaphoreWait(m_stoppedSemaphore);
    osThreadWait(m_handle);
    osSemaphoreFree(m_stoppedSemaphore);
    m_stoppedSemaphore = nullptr;
    if (m_wakeSemaphore) osSemaphoreFree(m_wakeSemaphore);
    m_wakeSemaphore = nullptr;
    osThreadClose(m_handle);
    m_handle = nullptr;
    return RESULT_OK;
}

Result Thread::wake() {
    if (m_wakeSemaphore) osSemaphoreSignal(m_wakeSemaphore);
    return RESULT_OK;
}

unsigned Thread::entry(void* param) {
    Thread* thread = (Thread*)param;
    threadSlot(0);
    thread->m_started = true;
    thread->m_started.notify_all();
    while (thread->m_started) {
        if (thread->m_wakeSemaphore) osSemaphoreWait(thread->m_wakeSemaphore);
        if (!thread->m_started) break;
        if (thread->m_callback)
            thread->m_callback(thread->m_userData);
        else
            thread->threadFunc();
        // Why a real sleep: a background loop must not move a test's fake clock, which only the test moves.
        if (thread->m_sleepMs) PlatThreadSleep(thread->m_sleepMs);
    }
    releaseThreadSlot(0);
    osSemaphoreSignal(thread->m_stoppedSemaphore);
    return 0;
}

} // namespace Smx
