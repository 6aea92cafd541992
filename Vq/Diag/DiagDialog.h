// DiagDialog.h: the network diagnostic's dialog: the six tests with their state, and a button that cancels
// them or, once they are done, opens the report.
#pragma once

#include "Base/Rtl/Types.h"

// Runs the tests into the report at reportPath while the dialog shows them, until the player closes it:
// 1 when the player chose to view the results (the report is then opened), 0 when the run was cancelled or
// the window closed. Without a display the tests run to their end, the report is written and 0 is
// answered. The thread that owns the kit's windows; it is blocked meanwhile.
int DiagRun(const wchar* reportPath);
