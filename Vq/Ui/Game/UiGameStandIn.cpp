// UiGameStandIn.cpp: the least bodies of UiGameStandIn.h: each keeps its value and logs it at Debug.
#include "Vq/Ui/Game/UiGameStandIn.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

namespace {

UiGameStandInState s_uiGameStandIn;

} // namespace

void GmCamSetFov(float fov) {
    s_uiGameStandIn.fov = fov;
    LogMsg(LOG_DEBUG, "GmCamSetFov(%g): no game camera yet", (double)fov);
}

void GmCamSetRotationSpeed(float factor) {
    s_uiGameStandIn.rotationSpeed = factor;
    LogMsg(LOG_DEBUG, "GmCamSetRotationSpeed(%g): no game camera yet", (double)factor);
}

const UiGameStandInState& UiGameStandInGet() {
    return s_uiGameStandIn;
}

void UiGameStandInResetForTest() {
    MemZero(&s_uiGameStandIn, sizeof(s_uiGameStandIn));
}
