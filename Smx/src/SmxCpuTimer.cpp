// SmxCpuTimer.cpp: the smoothed busy share of a recurring piece of work.
#include "Smx/src/SmxCpuTimer.h"

#include "Smx/win32/src/SmxOs.h"

namespace Smx {

Result CpuTimer::start() {
    osTimeMicroseconds(&startTime);
    running = 1;
    return RESULT_OK;
}

Result CpuTimer::stop(float smoothingPercent) {
    const float k = smoothingPercent * 0.01f;
    uint32_t now = 0;
    osTimeMicroseconds(&now);
    stopTime = lastStopCopy = now;
    const uint32_t elapsed = now >= lastStop ? now - lastStop : 0;
    interval = float(elapsed) + k * interval;
    rawUsage = k * rawUsage;
    const float weighted = (1.0f - k) * interval;
    // Why: with no time between stops (or no smoothing weight left) there is no share to add; dividing
    // by zero would leave the meter at infinity for good.
    if (now > startTime && weighted > 0) {
        const uint32_t busy = now - pausedTotal - startTime;
        rawUsage += float(busy) * 100.0f / weighted;
    }
    lastStop = now;
    pausedTotal = 0;
    pauseDepth = 0;
    running = 0;
    usage = (1.0f - k) * rawUsage;
    return RESULT_OK;
}

Result CpuTimer::pause(bool paused) {
    if (!running) return RESULT_OK;
    uint32_t now = 0;
    osTimeMicroseconds(&now);
    if (paused) {
        if (pauseDepth == 0) pauseStart = now;
        ++pauseDepth;
    } else if (pauseDepth > 0) {
        if (--pauseDepth == 0) {
            pauseEnd = now;
            if (pauseEnd > pauseStart) pausedTotal += pauseEnd - pauseStart;
        }
    }
    lastPauseArg = paused ? 1 : 0;
    return RESULT_OK;
}

Result CpuTimer::getUsage(float* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = usage;
    return RESULT_OK;
}

} // namespace Smx
