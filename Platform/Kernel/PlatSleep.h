// PlatSleep.h: sleeping the calling thread; part of the platform core, below the runtime.
#pragma once

// Sleeps the calling thread for ms milliseconds, going on after a signal interrupts it. Async-signal-safe.
void PlatThreadSleep(unsigned ms);
