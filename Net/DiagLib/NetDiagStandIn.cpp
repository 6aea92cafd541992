// NetDiagStandIn.cpp: the network diagnostic until it is built: nothing is probed; one Debug line.
#include "Net/DiagLib/NetDiag.h"

#include "Base/Rtl/Log.h"

void NetDiagRun(const wchar* logPath) {
    LogMsg(LOG_DEBUG, u"NetDiagRun(%s): the network diagnostic is not built yet", logPath);
}
