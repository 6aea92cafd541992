// SmxCpuTimer.h: the share of wall-clock time one recurring piece of work takes, smoothed over its runs
// (the mixer's block, the stream pass, the system update).
#pragma once

#include "Smx/Smx.h"

#include <cstdint>

namespace Smx {

class CpuTimer {
public:
    uint32_t startTime = 0; // microseconds of the OS layer's clock
    uint32_t stopTime = 0;
    uint32_t pauseStart = 0;
    uint32_t pauseEnd = 0;
    uint32_t lastStop = 0;
    uint32_t lastStopCopy = 0;
    float rawUsage = 0;
    float interval = 0; // decaying sum of the intervals between stops, microseconds
    float usage = 0;    // percent
    uint8_t lastPauseArg = 0;
    uint32_t pausedTotal = 0;
    int pauseDepth = 0;
    uint8_t running = 0;

    Result start();
    // Ends one run; smoothingPercent is the weight of the past (every caller passes 95).
    Result stop(float smoothingPercent);
    // Time between pause(true) and the matching pause(false) is not busy; nesting counts once. Only
    // between start and stop.
    Result pause(bool paused);
    Result getUsage(float* out) const; // RESULT_BAD_ARGUMENT without out
};

} // namespace Smx
