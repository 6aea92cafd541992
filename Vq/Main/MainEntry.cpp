// MainEntry.cpp: the process entry: quit and frame-dump requests from the system, the start-up, the run,
// the shut-down.
#include "Vq/Main/Main.h"
#include "Vq/Main/MainLocal.h"

#include "Base/Os/Win32/Exe/Exe.h"
#include "Platform/Signal/PlatSignal.h"

static void OnQuitSignal() {
    EventPostQuit();
}

int main() {
    // Why first: the request must be blocked before any other thread starts, so that it reaches the watch.
    PlatSignalWatchQuit(OnQuitSignal, MainFrameDumpRequest);
    // The I/O layer starts itself at its first use (the archive, the client context), so "-exit" and
    // "-diag" never start its workers.
    MainStartup();
    ExeRun();
    MainShutdown();
    return MainGetExitCode();
}
