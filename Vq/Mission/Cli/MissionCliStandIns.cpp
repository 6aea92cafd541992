// MissionCliStandIns.cpp: what the mission module asks of layers not built yet, each reporting its call to
// the stand-in log until it is built: whether the loaded map's path data matches the game server's.
#include "Base/Rtl/StandIn.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"

bool MissionCliPathDataInSync() {
    StandInCall("MissionCliPathDataInSync", "%s", "");
    return true;
}
