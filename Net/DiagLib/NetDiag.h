// NetDiag.h: the network diagnostic utility that the option "diag" runs instead of the client.
#pragma once

#include "Base/Rtl/Types.h"

// Runs the diagnostic, writing its findings to logPath; returns when the player closes it. Main thread.
void NetDiagRun(const wchar* logPath);
