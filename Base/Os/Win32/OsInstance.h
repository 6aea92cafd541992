// OsInstance.h: the check that only one copy of the game runs for the user.
#pragma once

class CPlatInstance;

// 0 when this copy may run (it then holds the lock until it ends); 1 when another copy runs: at once when
// that copy brought its window titled title forward, else after up to 60,000 ms of waiting for it to end
// (timedOut then 1). Also 1 with timedOut 1 when the lock cannot be had at all (logged at Error). title is
// narrow text; the lock's name is "CV-Mutex-Window-" + title, at most 255 characters. Main thread, once.
unsigned OsSingleInstanceCheck(const char* title, unsigned* timedOut);
