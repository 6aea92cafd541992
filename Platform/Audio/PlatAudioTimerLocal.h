// PlatAudioTimerLocal.h: test seam of the multimedia timer: timers that tick only when a test says.
#pragma once

#include "Platform/Audio/PlatAudioTimer.h"

// From true on, timers started afterwards run no thread; PlatAudioTimerStepAll ticks them. Timers started
// before keep their threads.
void PlatAudioTimerSetManual(bool manual);
// Calls the procedure of every running manual timer once, in the order they were started; returns how
// many ticked. The caller's thread runs the procedures.
int PlatAudioTimerStepAll();
