// SmxOutputTimer.h: the feed of outputs that a periodic timer drives instead of the mixer thread: each tick
// mixes every block the device has consumed, through the output's own position, lock and unlock callbacks.
#pragma once

#include "Smx/src/SmxOutput.h"

#include <atomic>

struct PlatAudioTimer;

namespace Smx {

struct OsCrit;

// Held by an output's own object; `output` is the output whose callbacks and mix entry it drives.
class OutputTimer {
public:
    Output* output = nullptr;
    unsigned periodMs = 0; // the timer's period: mixerPeriodMs of the block length and rate
    PlatAudioTimer* timerId = nullptr;
    std::atomic<bool> running{false}; // ticks do work only while set
    bool threadRaised = false;        // the timer thread has asked for the audio scheduling class
    OsCrit* lock = nullptr;           // held around every tick and around stop
    int nextBlock = 0;                // the next block of the device ring to mix

    // From the output's start once its device runs: RESULT_DEVICE_UNAVAILABLE when no timer can be made.
    Result startFeed();
    // From the output's stop: no tick runs once it returns, and none does work afterwards.
    Result stopFeed();
    // The timer procedure: the mix step under `lock`. Its errors end the tick; the next tick retries.
    static void tick(void* param);
    // One mix step, under `lock`; what tick runs. Returns the first error of the output's callbacks.
    Result mixStep();
};

} // namespace Smx
