// PlatSleep.cpp: nanosleep, resumed after signals.
#include "Platform/Kernel/PlatSleep.h"

#include <cerrno>
#include <ctime>

void PlatThreadSleep(unsigned ms) {
    timespec rest = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
        // interrupted by a signal: sleep the rest
    }
}
