// AvStandIns.cpp: the API's operations whose view side is not built yet (see AgentView.h), each reporting its
// call to the stand-in log.
#include "Base/Rtl/StandIn.h"
#include "Vq/AgentView/AgentView.h"

void AvCharReset(uint32_t agent) {
    StandInCall("AvCharReset", "%u", agent);
}
