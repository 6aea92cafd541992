// AvStandIns.cpp: the API's operations whose view side is not built yet (see AgentView.h), each reporting its
// call to the stand-in log.
#include "Base/Rtl/StandIn.h"
#include "Vq/AgentView/AgentView.h"

void AvCharReset(uint32_t agent) {
    StandInCall("AvCharReset", "%u", agent);
}
void AvMannequinSet(uint32_t slot, uint32_t appearance, uint32_t count,
                    const uint32_t compositeIds[AV_MANNEQUIN_ITEMS],
                    const uint32_t dyeColors[AV_MANNEQUIN_ITEMS],
                    const uint32_t dyeBytes[AV_MANNEQUIN_ITEMS]) {
    StandInCall("AvMannequinSet", "%u %u %u %s %s %s", slot, appearance, count,
                CStandInList(AV_MANNEQUIN_ITEMS, compositeIds).Str(),
                CStandInList(AV_MANNEQUIN_ITEMS, dyeColors).Str(),
                CStandInList(AV_MANNEQUIN_ITEMS, dyeBytes).Str());
}
void AvMannequinClear(uint32_t slot) {
    StandInCall("AvMannequinClear", "%u", slot);
}
void AvMannequinPlace(uint32_t slot, MathVec2 facing, MathVec3 position) {
    StandInCall("AvMannequinPlace", "%u %g,%g %g,%g,%g", slot, (double)facing.x, (double)facing.y,
                (double)position.x, (double)position.y, (double)position.z);
}
