// SmxMeteredSection.cpp: the semaphore over a mutex and a condition variable.
#include "Smx/win32/src/SmxMeteredSection.h"

#include "Smx/Smx.h"
#include "Smx/src/SmxMemory.h"

#include <chrono>

namespace Smx {

MeteredSection* MeteredSection::create(int initial, int maximum) {
    if (maximum <= 0 || maximum < initial || initial < 0) return nullptr;
    return memNew<MeteredSection>(__FILE__, __LINE__, 0, initial, maximum);
}

void MeteredSection::destroy(MeteredSection* section) {
    memDelete(section, __FILE__, __LINE__);
}

int MeteredSection::enter(unsigned timeoutMs) {
    std::unique_lock<std::mutex> hold(m_lock);
    // Why: counts already promised to woken waiters are theirs, not a newcomer's.
    if (m_available - m_wakeups > 0) {
        --m_available;
        return 0;
    }
    ++m_waiting;
    auto woken = [this] { return m_wakeups > 0; };
    if (timeoutMs == METERED_WAIT_INFINITE) {
        m_wake.wait(hold, woken);
    } else if (!m_wake.wait_for(hold, std::chrono::milliseconds(timeoutMs), woken)) {
        --m_waiting;
        return WAIT_TIMEOUT;
    }
    // Why: a leave that counted this waiter left the count in m_available for it; it takes it here.
    --m_wakeups;
    --m_available;
    return 0;
}

int MeteredSection::leave(int count, int* previous) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (previous) *previous = m_available;
    if (count < 0 || m_available + count > m_maximum) return 0;
    m_available += count;
    int woken = count < m_waiting ? count : m_waiting;
    m_waiting -= woken;
    m_wakeups += woken;
    for (int i = 0; i < woken; ++i) m_wake.notify_one();
    return 1;
}

} // namespace Smx
