// OsRestart.cpp: starting the program file again when the interface's restart box asks for it.
#include "Base/Os/Win32/OsRestart.h"

#include "Base/Os/Win32/OsPatch.h"

unsigned OsRestartProgram() {
    return OsPatchRelaunch() ? 1 : 0;
}
