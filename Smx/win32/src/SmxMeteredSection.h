// SmxMeteredSection.h: the counting semaphore of the library's threads: an available count up to a
// maximum, with waiters woken as counts are added.
#pragma once

#include <condition_variable>
#include <mutex>

namespace Smx {

constexpr unsigned METERED_WAIT_INFINITE = 0xFFFFFFFF;

class MeteredSection {
public:
    // Null when maximum <= 0, maximum < initial or initial < 0, or out of memory.
    static MeteredSection* create(int initial, int maximum);
    static void destroy(MeteredSection* section); // null is ignored

    // Takes one count, waiting up to timeoutMs for one (METERED_WAIT_INFINITE: without a limit): 0, or
    // WAIT_TIMEOUT (258) when the time ran out. A count added before the wait is kept, so it is not lost.
    int enter(unsigned timeoutMs);
    // Adds count and wakes as many waiters: 1; 0 (nothing changed) when count is negative or the available
    // count would pass the maximum. The available count before the call goes to *previous when given.
    int leave(int count, int* previous);

    MeteredSection(int initial, int maximum) : m_available(initial), m_maximum(maximum) {}

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    int m_waiting = 0;
    int m_available;
    int m_maximum;
    int m_wakeups = 0; // wake-ups given to waiters and not yet taken
};

} // namespace Smx
