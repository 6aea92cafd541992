// OsRestartStandIn.cpp: the restart of the program file until it is built: reported, and no copy started,
// so that callers keep the running client.
#include "Base/Os/Win32/OsRestart.h"

#include "Base/Rtl/StandIn.h"

unsigned OsRestartProgram() {
    StandInCall("OsRestartProgram", "%s", "");
    return 0;
}
