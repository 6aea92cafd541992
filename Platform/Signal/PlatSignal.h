// PlatSignal.h: the operating system's requests to end the program (the terminal's interrupt and the
// polite termination request), and the first user-defined signal, delivered to procedures on a thread of
// their own.
#pragma once

// The procedure run for each such request; it runs on the watch thread, never in a signal handler.
typedef void (*FPlatSignalQuit)();

// Blocks the requests on the calling thread and on every thread it starts later, then starts the watch
// thread that waits for them and calls proc. Call it first thing on the main thread, before any other thread
// starts. False, logged at Error, when the watch cannot be set up (the requests then end the process as the
// system's default does). Once per process. userProc (may be null) is called the same way for each SIGUSR1,
// which is watched only when it is given.
bool PlatSignalWatchQuit(FPlatSignalQuit proc, FPlatSignalQuit userProc = nullptr);
// True once a quit request has reached the watch (set before its procedure runs). For loops that run
// outside the program's event contexts (the crash dialog, the installer's folder chooser), which the
// procedure cannot reach.
bool PlatSignalQuitRequested();
