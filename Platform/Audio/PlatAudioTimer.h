// PlatAudioTimer.h: the periodic multimedia timer that feeds sound devices: a thread of its own that calls
// one procedure every period of the monotonic clock, one call at a time.
#pragma once

struct PlatAudioTimer;
typedef void (*FPlatAudioTimerProc)(void* param);

// Starts calling proc(param) every periodMs milliseconds (at least 1), the first call one period from now.
// The deadlines are fixed steps of the monotonic clock, so a slow call shortens the next wait rather than
// drifting the rate. Null when no thread can be started. Any thread.
PlatAudioTimer* PlatAudioTimerStart(unsigned periodMs, FPlatAudioTimerProc proc, void* param);
// Stops the timer and waits out a call in progress; no call starts afterwards. From the timer's own
// procedure it only stops (the thread then ends by itself). Null is ignored; the pointer is invalid after.
void PlatAudioTimerStop(PlatAudioTimer* timer);
unsigned PlatAudioTimerPeriodMs(const PlatAudioTimer* timer); // the period it was started with
