// GmContextStandIn.cpp: the game view's UI context until the game view is built: each call reports to the
// stand-in log.
#include "Vq/Ui/Game/GmContext.h"

#include "Base/Rtl/StandIn.h"

void GmContextCreate() {
    StandInCall("GmContextCreate", "%s", "");
}

void GmContextDestroy() {
    StandInCall("GmContextDestroy", "%s", "");
}

void GmContextReset() {
    StandInCall("GmContextReset", "%s", "");
}
